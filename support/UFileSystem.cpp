/*
 * Answers questions about paths with Linux calls and hands the results back in the units the
 * program keeps: ticks since 1601, local date-times and kilobytes. File times pass from statx
 * through UnixToFileTime into TFileStatus, and FSGetFileAttribute turns them into dates and text.
 * Expanding a path and finding its folder first ask FSGetDriveKind, so a relative path ends there
 * with an empty answer. Nothing is remembered between calls; the environment variables are read
 * afresh when needed. Failure shows as false, -1, zero or an empty text.
 */
#include "support/UFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/core/SysUtils.h"

namespace mq {

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t EpochGap = 11644473600;
constexpr int64_t TicksPerSecond = 10000000;

// A HOME that is unset or not absolute gives an empty text, so no answer comes to depend on the
// current folder.
std::string HomeFolder() {
  const char* H = std::getenv("HOME");
  return H && *H == '/' ? ExcludeTrailingPathDelimiter(H) : std::string();
}

// The entry of Folder that names Name: Name itself when it is there, else the first entry that
// differs from it only in case (a file system that folds case, such as a FAT stick).
std::string SpelledName(const std::string& Folder, const std::string& Name) {
  // Only an exact match ends the search, because a folder may hold both "Docs" and "docs"; a match
  // in other case is merely remembered. A folder that cannot be opened leaves Name as it was
  // given.
  std::string Found;
  if (DIR* D = opendir(Folder.c_str())) {
    while (dirent* E = readdir(D)) {
      std::string N = E->d_name;
      if (N == Name) {
        Found = N;
        break;
      }
      if (Found.empty() && SameText(N, Name)) Found = N;
    }
    closedir(D);
  }
  return Found.empty() ? Name : Found;
}

// Rebuilds the path from the root down: the parent is expanded first, then the last name is looked
// up in it. "/a/B/" loses its slash, "/a" is expanded by way of "/", and "B" is then looked up in
// "/a". An empty result at one level is passed up through the others.
std::string ExpandLong(const std::string& Path) {
  std::string P = Path;
  while (P.size() > 1 && P.back() == '/') P.pop_back();
  if (P == "/") return P;
  struct stat St {};
  // lstat looks at a link itself, so a dangling link still has a spelling and a link is not
  // replaced by its target.
  if (lstat(P.c_str(), &St) != 0) return "";
  const std::string Parent = ExtractFileDir(P);
  const std::string Name = ExtractFileName(P);
  if (Name.empty() || Parent == P) return P;
  std::string Rebuilt = ExpandLong(Parent);
  if (Rebuilt.empty()) return "";
  return IncludeTrailingPathDelimiter(Rebuilt) + SpelledName(Rebuilt, Name);
}

}  // namespace

// Moves the epoch and counts in ticks: second 0 gives 116444736000000000. The upper limit keeps
// the multiplication inside int64_t, with a second to spare for the fraction.
TFileTime UnixToFileTime(int64_t Seconds, long Nanoseconds) {
  // A time before 1601 cannot be told in ticks; it counts as none.
  if (Seconds < -EpochGap || Seconds > (INT64_MAX / TicksPerSecond) - EpochGap - 1) return 0;
  return static_cast<TFileTime>((Seconds + EpochGap) * TicksPerSecond + Nanoseconds / 100);
}

bool FSReadFileStatus(const std::string& Path, TFileStatus& Status) {
  // Cleared before anything can fail, so that false leaves zeros and not the values of an earlier
  // path.
  Status = TFileStatus{};
  if (Path.empty()) return false;
  struct statx X {};
  if (statx(AT_FDCWD, Path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &X) != 0)
    return false;
  Status.IsDirectory = S_ISDIR(X.stx_mode);
  Status.Size = static_cast<int64_t>(X.stx_size);
  // The mask tells whether the file system supplied a birth time; without that bit the field
  // carries no meaning and CreationTime stays 0.
  if (X.stx_mask & STATX_BTIME) Status.CreationTime = UnixToFileTime(X.stx_btime.tv_sec, X.stx_btime.tv_nsec);
  Status.LastWriteTime = UnixToFileTime(X.stx_mtime.tv_sec, X.stx_mtime.tv_nsec);
  Status.LastAccessTime = UnixToFileTime(X.stx_atime.tv_sec, X.stx_atime.tv_nsec);
  return true;
}

TDateTime FSFileTimeToDateTime(TFileTime FileTime) {
  if (FileTime == 0) return 0;
  // The remainder is never negative, so a time before 1970 becomes negative seconds plus a forward
  // fraction.
  const int64_t Seconds = static_cast<int64_t>(FileTime / TicksPerSecond) - EpochGap;
  const long Nanoseconds = static_cast<long>(FileTime % TicksPerSecond) * 100;
  return UnixToLocalDateTime(Seconds, Nanoseconds);
}

bool FSFileTimeToText(TFileTime FileTime, std::string& Text, TDateTime& Time) {
  Text.clear();
  Time = 0;
  if (FileTime == 0) return false;
  Time = FSFileTimeToDateTime(FileTime);
  Text = FormatDateTime(StampPattern, Time);
  return true;
}

bool FSGetFileAttribute(const std::string& Path, TFSRecordFileAttribute& Rec) {
  TFileStatus S;
  // A failed look leaves Rec as the caller had it; it is reset only once there is something to
  // fill in.
  if (!FSReadFileStatus(Path, S)) return false;
  Rec = TFSRecordFileAttribute{};
  // For a folder the times stay 0 and their texts empty, while the size fields below are still
  // filled.
  if (!S.IsDirectory) {
    FSFileTimeToText(S.CreationTime, Rec.CreationTimeText, Rec.CreationTime);
    FSFileTimeToText(S.LastAccessTime, Rec.LastAccessTimeText, Rec.LastAccessTime);
    FSFileTimeToText(S.LastWriteTime, Rec.LastWriteTimeText, Rec.LastWriteTime);
  }
  const uint64_t Size = static_cast<uint64_t>(S.Size);
  const uint32_t Low = static_cast<uint32_t>(Size & 0xFFFFFFFFu);
  Rec.Size = S.Size;
  int64_t KB;
  // From 4 GiB on the size no longer fits SizeLow: exactly 4 GiB gives 4194304 KB and a SizeLow of
  // 0.
  if ((Size >> 32) > 0) {
    KB = Round(static_cast<long double>(Size) / 1024);
    Rec.SizeLow = 0;
  } else {
    // Up to 1024 bytes count as 1 KB, an empty file included; 5000 bytes are 4.88 KB and give 5.
    KB = Low > 1024 ? Round(static_cast<long double>(Low) / 1024) : 1;
    Rec.SizeLow = Low;
  }
  // Beyond 2 TiB the kilobytes no longer fit the 32-bit field; they stop at its largest value.
  Rec.SizeKB = static_cast<int32_t>(KB > INT32_MAX ? INT32_MAX : KB);
  return true;
}

void FSExpandLongPathName(const std::string& Path, std::string& Result) {
  Result.clear();
  if (FSGetDriveKind(Path) < 0) return;
  Result = ExpandLong(Path);
}

bool FSIsDriveReady(char Drive) {
  if (Drive != '/') return false;
  struct statvfs V {};
  return statvfs("/", &V) == 0;
}

int FSGetDriveKind(const std::string& Path) {
  if (Path.empty() || Path[0] != '/') return -1;
  return FSIsDriveReady('/') ? 0 : -1;
}

// Folder must not be the same string as Path, since it is emptied before Path is looked at.
void FSGetExistingFolder(const std::string& Path, std::string& Folder) {
  Folder.clear();
  if (FSGetDriveKind(Path) < 0) return;
  if (DirectoryExists(Path))
    Folder = Path;
  else if (FileExists(Path))
    Folder = ExtractFileDir(Path);
}

bool FSFileOrFolderExists(const std::string& Path) {
  std::string Folder;
  FSGetExistingFolder(Path, Folder);
  return !Folder.empty();
}

void FSGetWindowsFolder(std::string& Folder) {
  Folder = "/usr/bin";
  const char* P = std::getenv("PATH");
  if (!P) return;
  std::stringstream Dirs(P);
  std::string Dir;
  while (std::getline(Dirs, Dir, ':')) {
    // Only absolute entries: a relative one would make the answer depend on the current folder.
    if (Dir.empty() || Dir[0] != '/') continue;
    const std::string Candidate = IncludeTrailingPathDelimiter(Dir) + "xdg-open";
    // The file must also be executable by this process; otherwise the search goes on to the next
    // entry of PATH.
    if (FileExists(Candidate) && access(Candidate.c_str(), X_OK) == 0) {
      Folder = ExcludeTrailingPathDelimiter(Dir);
      return;
    }
  }
}

// With Key "MUSIC" and Home "/home/u", the line XDG_MUSIC_DIR="$HOME/Music" gives "/home/u/Music".
// A line that is malformed or relative is passed over and leaves the result of an earlier good
// line standing.
std::string XdgUserDirFromText(const std::string& Text, const std::string& Key, const std::string& Home) {
  const std::string Wanted = "XDG_" + Key + "_DIR";
  std::string Result;
  std::istringstream Lines(Text);
  std::string Line;
  while (std::getline(Lines, Line)) {
    std::string L = Trim(Line);
    if (L.empty() || L[0] == '#') continue;
    size_t Eq = L.find('=');
    if (Eq == std::string::npos || Trim(L.substr(0, Eq)) != Wanted) continue;
    std::string V = Trim(L.substr(Eq + 1));
    // The length test keeps a lone quote from serving as both the opening and the closing one.
    if (V.size() < 2 || V.front() != '"' || V.back() != '"') continue;
    V = V.substr(1, V.size() - 2);
    std::string Unescaped;
    for (size_t I = 0; I < V.size(); ++I) {
      // A backslash is dropped and the character after it taken as it is; one at the very end has
      // nothing to escape and stays.
      if (V[I] == '\\' && I + 1 < V.size()) ++I;
      Unescaped += V[I];
    }
    // As xdg-user-dirs writes them: an absolute path, or one relative to $HOME.
    if (Unescaped.compare(0, 5, "$HOME") == 0 && (Unescaped.size() == 5 || Unescaped[5] == '/'))
      Unescaped = Home + Unescaped.substr(5);
    else if (Unescaped.empty() || Unescaped[0] != '/')
      continue;
    Result = Unescaped.size() > 1 ? ExcludeTrailingPathDelimiter(Unescaped) : Unescaped;  // the last line wins
  }
  return Result;
}

void FSGetSpecialFolder(int Csidl, std::string& Path) {
  Path.clear();
  const char* Key = nullptr;
  switch (Csidl) {
    case CSIDL_PERSONAL: Key = "DOCUMENTS"; break;
    case CSIDL_DESKTOPDIRECTORY: Key = "DESKTOP"; break;
    case CSIDL_MYMUSIC: Key = "MUSIC"; break;
    case CSIDL_MYVIDEO: Key = "VIDEOS"; break;
    case CSIDL_MYPICTURES: Key = "PICTURES"; break;
    default: return;
  }
  const std::string Home = HomeFolder();
  std::string Config;
  if (const char* C = std::getenv("XDG_CONFIG_HOME"); C && *C == '/')
    Config = C;
  else if (!Home.empty())
    Config = Home + "/.config";
  if (!Config.empty()) {
    std::ifstream F(IncludeTrailingPathDelimiter(Config) + "user-dirs.dirs");
    if (F) {
      std::stringstream Text;
      Text << F.rdbuf();
      Path = XdgUserDirFromText(Text.str(), Key, Home);
    }
  }
  // Catches a missing configuration file as well as a key it does not set; without a usable HOME
  // the answer stays empty.
  if (Path.empty()) Path = Home;
}

}  // namespace mq
