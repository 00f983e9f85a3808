#include "platform/ui/InstanceChannel.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/core/SysUtils.h"
#include "platform/system/NamedMutex.h"

namespace mq {

namespace {

constexpr char Magic[4] = {'M', 'Q', 'I', 'R'};
constexpr uint32_t FlagAlert = 1, FlagMessage = 2;

// The request as it travels: fixed size, native byte order (both ends run on this machine).
struct TWire {
  char Magic[4];
  uint32_t Flags;
  uint32_t Msg;
  uint32_t Reserved;
  uint64_t WParam;
  int64_t LParam;
};
static_assert(sizeof(TWire) == 32);

struct TPublished {
  std::string RecordPath;
  std::string SocketPath;
  int ListenFd = -1;
};
// Never destroyed, so that a guard released during the program's own exit still finds it.
TPublished& Published = *new TPublished;

// Record file names carry the name as given where that is safe in a file name; anything else
// becomes "_". Two names that map alike stay apart by their hash.
std::string SafeName(const std::string& Name) {
  std::string Safe;
  for (unsigned char C : Name) {
    bool Ok = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') ||
              C == '.' || C == '_' || C == '-';
    Safe += Ok ? static_cast<char>(C) : '_';
  }
  if (Safe.empty() || Safe.size() > 200) throw Exception("Unusable instance name: " + Name);
  return Safe;
}

// Named by process and hash, so that cleaning up after a dead copy can never take the socket of
// a live process that got the same id and runs under another name.
std::string SocketPathOf(int64_t Pid, uint32_t Hash) {
  char Tail[16];
  std::snprintf(Tail, sizeof Tail, ".%08x.sock", Hash);
  return InstanceFolder() + "/" + std::to_string(Pid) + Tail;
}

// The kernel's start time of a process (clock ticks since boot), which tells a reused process
// id from the process that wrote a record. 0 when the process is gone or a zombie.
uint64_t ProcessStartTime(int64_t Pid) {
  std::ifstream F("/proc/" + std::to_string(Pid) + "/stat");
  if (!F) return 0;
  std::string Line;
  std::getline(F, Line);
  // The command name in parentheses may hold blanks and ")"; the fields start after the last.
  size_t Close = Line.rfind(')');
  if (Close == std::string::npos) return 0;
  std::istringstream Fields(Line.substr(Close + 1));
  std::string State;
  Fields >> State;
  if (State == "Z" || State == "X") return 0;
  std::string Skip;
  for (int I = 0; I < 18 && Fields >> Skip; ++I) {
  }
  uint64_t Start = 0;
  Fields >> Start;
  return Start;
}

struct TRecord {
  std::string Path;
  int64_t Pid = 0;
  uint32_t Hash = 0;
  uint64_t Start = 0;
};

bool ReadRecord(const std::string& Path, TRecord& R) {
  std::ifstream F(Path);
  std::string Tag;
  uint64_t Hash = 0;
  if (!(F >> Tag >> Hash >> R.Start) || Tag != "MQI1" || Hash > 0xFFFFFFFFu) return false;
  R.Hash = static_cast<uint32_t>(Hash);
  return true;
}

bool Alive(const TRecord& R) {
  if (R.Pid <= 0) return false;
  if (kill(static_cast<pid_t>(R.Pid), 0) != 0 && errno != EPERM) return false;
  return ProcessStartTime(R.Pid) == R.Start;
}

void RemoveRecord(const TRecord& R) {
  unlink(R.Path.c_str());
  unlink(SocketPathOf(R.Pid, R.Hash).c_str());
}

// Every record under Name in name order. A record that cannot be read (half written by a copy
// that died, or not ours) is left alone; records of processes that ended are removed.
std::vector<TRecord> LiveRecords(const std::string& Name) {
  const std::string Folder = InstanceFolder();
  const std::string Prefix = SafeName(Name) + ".";
  std::vector<std::string> Names;
  if (DIR* D = opendir(Folder.c_str())) {
    while (dirent* E = readdir(D)) {
      std::string N = E->d_name;
      if (N.size() > Prefix.size() && N.compare(0, Prefix.size(), Prefix) == 0) Names.push_back(N);
    }
    closedir(D);
  }
  std::sort(Names.begin(), Names.end());
  std::vector<TRecord> Live;
  for (const std::string& N : Names) {
    std::string PidText = N.substr(Prefix.size());
    if (PidText.empty() || PidText.size() > 10 ||
        !std::all_of(PidText.begin(), PidText.end(), [](char C) { return C >= '0' && C <= '9'; }))
      continue;
    TRecord R;
    R.Path = Folder + "/" + N;
    R.Pid = std::stoll(PidText);
    if (!ReadRecord(R.Path, R)) continue;
    if (Alive(R))
      Live.push_back(R);
    else
      RemoveRecord(R);
  }
  return Live;
}

bool FillAddress(const std::string& Path, sockaddr_un& A) {
  std::memset(&A, 0, sizeof A);
  A.sun_family = AF_UNIX;
  if (Path.size() >= sizeof A.sun_path) return false;
  std::memcpy(A.sun_path, Path.c_str(), Path.size() + 1);
  return true;
}

bool PeerIs(int Fd, int64_t Pid) {
  ucred C{};
  socklen_t Len = sizeof C;
  if (getsockopt(Fd, SOL_SOCKET, SO_PEERCRED, &C, &Len) != 0) return false;
  return C.uid == geteuid() && (Pid == 0 || C.pid == Pid);
}

void SetTimeout(int Fd, int Option, long Millis) {
  timeval T{Millis / 1000, (Millis % 1000) * 1000};
  setsockopt(Fd, SOL_SOCKET, Option, &T, sizeof T);
}

bool ReadAll(int Fd, void* Buffer, size_t Count) {
  auto* P = static_cast<char*>(Buffer);
  while (Count > 0) {
    ssize_t N = read(Fd, P, Count);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return false;
    P += N;
    Count -= static_cast<size_t>(N);
  }
  return true;
}

bool WriteAll(int Fd, const void* Buffer, size_t Count) {
  auto* P = static_cast<const char*>(Buffer);
  while (Count > 0) {
    ssize_t N = send(Fd, P, Count, MSG_NOSIGNAL);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return false;
    P += N;
    Count -= static_cast<size_t>(N);
  }
  return true;
}

}  // namespace

std::string InstanceFolder() {
  const std::string Path = RuntimeFolder() + "/instances";
  if (mkdir(Path.c_str(), 0700) != 0 && errno != EEXIST)
    throw Exception("Cannot make \"" + Path + "\": " + std::strerror(errno));
  struct stat St {};
  if (lstat(Path.c_str(), &St) != 0 || !S_ISDIR(St.st_mode) || St.st_uid != geteuid() ||
      (St.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    throw Exception("Instance folder \"" + Path + "\" is not private");
  return Path;
}

bool PublishInstance(const std::string& Name, uint32_t Hash) {
  WithdrawInstance();
  try {
    const std::string Folder = InstanceFolder();
    const int64_t Pid = getpid();
    LiveRecords(Name);  // clears what crashed copies left
    TPublished P;
    P.SocketPath = SocketPathOf(Pid, Hash);
    P.RecordPath = Folder + "/" + SafeName(Name) + "." + std::to_string(Pid);
    sockaddr_un A{};
    if (!FillAddress(P.SocketPath, A)) return false;
    int Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (Fd < 0) return false;
    unlink(P.SocketPath.c_str());  // a socket of an earlier process with our id and hash
    if (bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0 || chmod(P.SocketPath.c_str(), 0600) != 0 ||
        listen(Fd, 16) != 0) {
      close(Fd);
      unlink(P.SocketPath.c_str());
      return false;
    }
    // Written aside and renamed, so that a reader never sees half a record.
    const std::string Temp = Folder + "/.tmp." + std::to_string(Pid);
    const std::string Text = "MQI1 " + std::to_string(Hash) + " " + std::to_string(ProcessStartTime(Pid)) + "\n";
    unlink(Temp.c_str());
    int RecordFd = open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool Written = RecordFd >= 0 && write(RecordFd, Text.data(), Text.size()) == static_cast<ssize_t>(Text.size());
    if (RecordFd >= 0) Written = close(RecordFd) == 0 && Written;
    if (!Written || rename(Temp.c_str(), P.RecordPath.c_str()) != 0) {
      unlink(Temp.c_str());
      close(Fd);
      unlink(P.SocketPath.c_str());
      return false;
    }
    P.ListenFd = Fd;
    Published = P;
    return true;
  } catch (const Exception&) {
    return false;
  }
}

void WithdrawInstance() {
  if (Published.ListenFd < 0) return;
  unlink(Published.RecordPath.c_str());
  unlink(Published.SocketPath.c_str());
  close(Published.ListenFd);
  Published = TPublished{};
}

bool InstancePublished() { return Published.ListenFd >= 0; }

void EnumInstances(const std::string& Name, const std::function<bool(int64_t Pid)>& Proc) {
  try {
    for (const TRecord& R : LiveRecords(Name))
      if (!Proc(R.Pid)) return;
  } catch (const Exception&) {
  }
}

bool InstanceRecordHash(const std::string& Name, int64_t Pid, uint32_t& Hash) {
  try {
    TRecord R;
    R.Pid = Pid;
    R.Path = InstanceFolder() + "/" + SafeName(Name) + "." + std::to_string(Pid);
    if (Pid <= 0 || !ReadRecord(R.Path, R) || !Alive(R)) return false;
    Hash = R.Hash;
    return true;
  } catch (const Exception&) {
    return false;
  }
}

bool SendInstanceRequest(int64_t Pid, uint32_t Hash, const TInstanceRequest& R) {
  sockaddr_un A{};
  try {
    if (Pid <= 0 || !FillAddress(SocketPathOf(Pid, Hash), A)) return false;
  } catch (const Exception&) {
    return false;
  }
  int Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Fd < 0) return false;
  SetTimeout(Fd, SO_SNDTIMEO, 1000);
  TWire W{};
  std::memcpy(W.Magic, Magic, sizeof Magic);
  W.Flags = (R.Alert ? FlagAlert : 0) | (R.HasMessage ? FlagMessage : 0);
  W.Msg = R.Msg;
  W.WParam = R.WParam;
  W.LParam = R.LParam;
  bool Ok = connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0 && PeerIs(Fd, Pid) &&
            WriteAll(Fd, &W, sizeof W);
  close(Fd);
  return Ok;
}

int InstanceListenFd() { return Published.ListenFd; }

int ServeInstanceRequests(const std::function<void(const TInstanceRequest&)>& Deliver) {
  int Delivered = 0;
  if (Published.ListenFd < 0) return 0;
  for (;;) {
    int Fd = accept4(Published.ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (Fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;  // nothing more waiting
    }
    TWire W{};
    bool Ok = PeerIs(Fd, 0);
    if (Ok) {
      SetTimeout(Fd, SO_RCVTIMEO, 200);
      Ok = ReadAll(Fd, &W, sizeof W) && std::memcmp(W.Magic, Magic, sizeof Magic) == 0 &&
           (W.Flags & ~(FlagAlert | FlagMessage)) == 0;
    }
    close(Fd);
    if (!Ok) continue;
    TInstanceRequest R;
    R.Alert = (W.Flags & FlagAlert) != 0;
    R.HasMessage = (W.Flags & FlagMessage) != 0;
    R.Msg = W.Msg;
    R.WParam = W.WParam;
    R.LParam = W.LParam;
    ++Delivered;
    if (Deliver) Deliver(R);
  }
  return Delivered;
}

}  // namespace mq
