/*
 * Lists or counts what a folder holds, letting the windows process their messages before each
 * entry. ReadFolder takes a sorted snapshot of one folder; Walk goes through it, adds paths to the
 * caller's list and calls itself for subfolders. The nested walks share the abort flag and a stack
 * of folder identities, which stops links from leading round in circles.
 */
#include "support/UFindDir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/ui/UiSeam.h"
#include "support/UApplicationCommon.h"

namespace mq {

namespace {

// Dev and Ino together identify the folder behind a name, whatever path led to it; they stay 0
// when the entry cannot be examined.
struct TEntry {
  std::string Name;
  bool IsFolder = false;
  dev_t Dev = 0;
  ino_t Ino = 0;
};

// The entries of a folder in name order (readdir's order is the file system's whim), without
// "." and "..". Links are followed to tell folders from files; a dangling link counts as a file.
std::vector<TEntry> ReadFolder(const std::string& D) {
  // The folder is read to its end and closed before the caller goes on, so a deep walk does not
  // hold one open directory per level.
  std::vector<TEntry> Entries;
  DIR* Dir = opendir(D.c_str());
  if (!Dir) return Entries;
  const int Fd = dirfd(Dir);
  while (dirent* E = readdir(Dir)) {
    if (std::strcmp(E->d_name, ".") == 0 || std::strcmp(E->d_name, "..") == 0) continue;
    TEntry T;
    T.Name = E->d_name;
    struct stat St {};
    if (fstatat(Fd, E->d_name, &St, 0) == 0) {
      T.IsFolder = S_ISDIR(St.st_mode);
      T.Dev = St.st_dev;
      T.Ino = St.st_ino;
    }
    Entries.push_back(std::move(T));
  }
  closedir(Dir);
  std::sort(Entries.begin(), Entries.end(), [](const TEntry& A, const TEntry& B) { return A.Name < B.Name; });
  return Entries;
}

using TPathIds = std::vector<std::pair<dev_t, ino_t>>;

// The device has to match too, because inode numbers are unique only within one file system.
bool OnPath(const TPathIds& Ids, const TEntry& E) {
  return std::find(Ids.begin(), Ids.end(), std::make_pair(E.Dev, E.Ino)) != Ids.end();
}

void Walk(const std::string& Dir, TStringList* List, TFindDirMode Mode, bool Recursive, bool* AbortFlag,
          const std::string& ConfirmText, TPathIds& Ids) {
  const std::string D = IncludeTrailingPathDelimiter(Dir);
  if (Mode == fdmAll || Mode == fdmFolders) List->Add(D);
  struct stat Self {};
  // Returns before anything is pushed, which keeps the push and the pop below in balance.
  if (stat(D.c_str(), &Self) != 0) return;
  Ids.emplace_back(Self.st_dev, Self.st_ino);
  for (const TEntry& E : ReadFolder(D)) {
    Ui().ProcessMessages();
    if (AbortFlag && *AbortFlag) {
      // A nested walk has an empty ConfirmText and leaves the flag set when it stops, so each
      // caller sees it at its own next entry, up to the outermost walk.
      if (ConfirmText.empty() || ConfirmBox(ConfirmText) == mrYes) break;
      *AbortFlag = false;
    }
    const std::string Path = D + E.Name;
    if (E.IsFolder) {
      // The nested walk lists the folder once more, with its trailing "/", as the original does.
      if (Mode == fdmAll || Mode == fdmFolders) List->Add(Path);
      // Only folders on the current path are refused: a link to the start folder is not entered,
      // but a folder reachable by two separate routes is walked twice.
      if (Recursive && !OnPath(Ids, E)) Walk(Path, List, Mode, Recursive, AbortFlag, "", Ids);
    } else if (Mode == fdmAll || Mode == fdmFiles) {
      List->Add(Path);
    }
  }
  // Reached after a break as well, so the caller finds the stack as it left it.
  Ids.pop_back();
}

}  // namespace

void FindFiles(const std::string& Dir, TStringList* List, TFindDirMode Mode, bool Recursive, bool* AbortFlag,
               const std::string& ConfirmText) {
  // The list is added to and not emptied first, and a flag already set takes effect at the first
  // entry.
  if (!List) return;
  TPathIds Ids;
  Walk(Dir, List, Mode, Recursive, AbortFlag, ConfirmText, Ids);
}

int CountFolderEntries(const std::string& Dir, TFindDirMode Mode) {
  int Count = 0;
  for (const TEntry& E : ReadFolder(IncludeTrailingPathDelimiter(Dir))) {
    Ui().ProcessMessages();
    if (E.IsFolder ? (Mode == fdmAll || Mode == fdmFolders) : (Mode == fdmAll || Mode == fdmFiles)) ++Count;
  }
  return Count;
}

}  // namespace mq
