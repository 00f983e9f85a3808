#include "platform/system/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/core/SysUtils.h"
#include "platform/system/SystemInfo.h"
#include "platform/system/UniqueFd.h"

namespace mq {

namespace {

// The folder must be ours alone: a folder that others can write lets them plant lock files or
// links under our names.
bool IsPrivateDir(const struct stat& St) {
  return S_ISDIR(St.st_mode) && St.st_uid == geteuid() && (St.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

[[noreturn]] void RaiseFolderError(const std::string& Path, const std::string& Why) {
  throw Exception("Runtime folder \"" + Path + "\" is unusable: " + Why);
}

// Makes Path as a 0700 folder when it is missing, then checks what is really there.
std::string EnsurePrivateDir(const std::string& Path, bool RequireExactMode) {
  if (mkdir(Path.c_str(), 0700) != 0 && errno != EEXIST)
    RaiseFolderError(Path, SystemErrorText(errno));
  struct stat St {};
  if (lstat(Path.c_str(), &St) != 0) RaiseFolderError(Path, SystemErrorText(errno));
  if (!S_ISDIR(St.st_mode)) RaiseFolderError(Path, "not a folder");
  if (St.st_uid != geteuid()) RaiseFolderError(Path, "owned by another user");
  if (RequireExactMode ? (St.st_mode & 07777) != 0700 : (St.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    RaiseFolderError(Path, "others may write it");
  return Path;
}

std::string LockFileName(const std::string& Name) {
  if (Name.empty()) throw Exception("A named mutex needs a name");
  std::string Safe;
  Safe.reserve(Name.size());
  for (unsigned char C : Name) {
    bool Ok = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') ||
              C == '.' || C == '_' || C == '-';
    Safe += Ok ? static_cast<char>(C) : '_';
  }
  // Keep well below NAME_MAX with the suffix added.
  if (Safe.size() > 200) throw Exception("Mutex name too long: " + Name);
  return RuntimeFolder() + "/" + Safe + ".lock";
}

int OpenLockFile(const std::string& Path) {
  int Fd = open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (Fd < 0) throw Exception("Cannot open lock file \"" + Path + "\": " + SystemErrorText(errno));
  return Fd;
}

[[noreturn]] void RaiseLockError(const std::string& Path, int Code) {
  throw Exception("Cannot lock \"" + Path + "\": " + SystemErrorText(Code));
}

int Flock(int Fd, int Op) {
  int R;
  do R = flock(Fd, Op);
  while (R != 0 && errno == EINTR);
  return R;
}

// Creating and probing hold one gate for the whole runtime folder, so that a probe's short
// exclusive lock is never mistaken by a creator for another holder, and a creator's step from
// its exclusive test to its shared hold is never seen half-way. Its name cannot clash with a
// mutex, whose files all end in ".lock".
class TGate {
 public:
  TGate() : Fd_(OpenLockFile(RuntimeFolder() + "/.mutex-gate")) {
    if (Flock(Fd_.Get(), LOCK_EX) != 0) RaiseLockError(RuntimeFolder() + "/.mutex-gate", errno);
  }

 private:
  TUniqueFd Fd_;
};

}  // namespace

std::string RuntimeFolder() {
  if (const char* Xdg = std::getenv("XDG_RUNTIME_DIR"); Xdg && *Xdg == '/') {
    struct stat St {};
    if (stat(Xdg, &St) == 0 && IsPrivateDir(St))
      return EnsurePrivateDir(std::string(Xdg) + "/marrowquill", false);
  }
  return EnsurePrivateDir("/tmp/marrowquill-" + std::to_string(geteuid()), true);
}

std::unique_ptr<TNamedMutex> TNamedMutex::Create(const std::string& Name, bool* AlreadyExisted) {
  const std::string Path = LockFileName(Name);
  TGate Gate;
  TUniqueFd Fd(OpenLockFile(Path));
  // Exclusive succeeds only while no other handle holds the file.
  bool Existed = Flock(Fd.Get(), LOCK_EX | LOCK_NB) != 0;
  if (Existed && errno != EWOULDBLOCK) RaiseLockError(Path, errno);
  // Holders share the lock; under the gate only holders' shared locks exist, so this never waits.
  if (Flock(Fd.Get(), LOCK_SH) != 0) RaiseLockError(Path, errno);
  if (AlreadyExisted) *AlreadyExisted = Existed;
  return std::unique_ptr<TNamedMutex>(new TNamedMutex(Name, Fd.Release()));
}

bool TNamedMutex::Exists(const std::string& Name) {
  const std::string Path = LockFileName(Name);
  TGate Gate;
  TUniqueFd Fd(open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!Fd.Valid()) return false;  // never made, so never held
  // Closing the probe's descriptor releases its lock at once.
  return Flock(Fd.Get(), LOCK_EX | LOCK_NB) != 0;
}

TNamedMutex::~TNamedMutex() { close(Fd_); }

}  // namespace mq
