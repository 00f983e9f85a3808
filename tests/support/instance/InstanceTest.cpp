// The single-instance guard between real processes (a helper that behaves as the program's
// entry), and its channel within one process.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/SysUtils.h"
#include "platform/ui/InstanceChannel.h"
#include "support/UAppDupchk.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A private runtime folder for one test, removed afterwards.
class TRuntimeDir {
 public:
  TRuntimeDir() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char Template[] = "/tmp/mq-dupchk-XXXXXX";
    Path = mkdtemp(Template);
  }
  ~TRuntimeDir() { fs::remove_all(Path); }
  std::string Instances() const { return Path + "/marrowquill/instances"; }
  std::string Path;
};

// A helper process with its standard input and output on pipes.
class TChild {
 public:
  // Starts the helper with its input and output on pipes and a changed environment, then keeps
  // only the parent's ends.
  TChild(const std::string& Exe, const std::string& RuntimeDir) {
    int In[2], Out[2];
    // Close-on-exec keeps these ends out of other helpers started later. If one inherited the
    // write end of this input, CloseInput would not give this child its end of input. The copies
    // made by dup2 on 0 and 1 do not carry the flag.
    EXPECT_EQ(pipe2(In, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(Out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, In[0], 0);
    posix_spawn_file_actions_adddup2(&Actions, Out[1], 1);
    // Both variables are left out of the copy and added again below, so that the child does not
    // see two values for one name. Each prefix, with its equals sign, is 16 characters long.
    std::vector<std::string> Env;
    for (char** E = environ; *E; ++E)
      if (std::strncmp(*E, "XDG_RUNTIME_DIR=", 16) != 0 && std::strncmp(*E, "QT_QPA_PLATFORM=", 16) != 0)
        Env.emplace_back(*E);
    Env.push_back("XDG_RUNTIME_DIR=" + RuntimeDir);
    Env.push_back("QT_QPA_PLATFORM=offscreen");
    // Filled only once Env is complete, since these pointers lead into its strings and a growing
    // vector would move them.
    std::vector<char*> EnvP;
    for (auto& E : Env) EnvP.push_back(E.data());
    EnvP.push_back(nullptr);
    std::string Arg0 = Exe;
    char* Argv[] = {Arg0.data(), nullptr};
    EXPECT_EQ(posix_spawn(&Pid, Exe.c_str(), &Actions, nullptr, Argv, EnvP.data()), 0);
    posix_spawn_file_actions_destroy(&Actions);
    close(In[0]);
    // While the parent held this write end, reading OutFd would never report the end of output
    // after the child exits.
    close(Out[1]);
    InFd = In[1];
    OutFd = Out[0];
  }
  ~TChild() {
    // Wait and Kill set Pid to -1 once the child is reaped. The test matters because kill with -1
    // would signal every process this user may reach.
    if (Pid > 0) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
    CloseInput();
    if (OutFd >= 0) close(OutFd);
  }
  // A copy would kill the same process and close the same descriptors a second time.
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;

  // The next line of output, or "" when none comes in time.
  std::string ReadLine(int TimeoutMs = 10000) {
    // The deadline is fixed once, so output that trickles in without a line end cannot extend the
    // wait.
    auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    for (;;) {
      // The buffer is searched before polling because one read may bring several lines, such as an
      // alert and a message together. The rest waits here for the next call.
      size_t Nl = Buffer.find('\n');
      if (Nl != std::string::npos) {
        std::string Line = Buffer.substr(0, Nl);
        Buffer.erase(0, Nl + 1);
        return Line;
      }
      auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(End - std::chrono::steady_clock::now());
      if (Left.count() <= 0) return "";
      pollfd P{OutFd, POLLIN, 0};
      // A timeout and an interrupted poll both go back to the deadline check, which decides
      // whether to give up.
      if (poll(&P, 1, static_cast<int>(Left.count())) <= 0) continue;
      char Chunk[256];
      ssize_t N = read(OutFd, Chunk, sizeof Chunk);
      // The end of output gives "" just as a timeout does; a last piece without a line end is not
      // returned.
      if (N <= 0) return "";
      Buffer.append(Chunk, static_cast<size_t>(N));
    }
  }
  // The helper takes the end of its input as the signal to print its totals and quit. Resetting
  // InFd makes a second call harmless, as when the destructor follows.
  void CloseInput() {
    if (InFd >= 0) close(InFd);
    InFd = -1;
  }
  // The exit code, or -1 when the process did not end in time (it is then killed).
  int Wait(int TimeoutMs = 10000) {
    // Polls every 10 ms. On a timeout Pid stays set, and it is the destructor that then sends the
    // SIGKILL.
    auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (std::chrono::steady_clock::now() < End) {
      int Status = 0;
      if (waitpid(Pid, &Status, WNOHANG) == Pid) {
        Pid = -1;
        // Death by a signal is kept apart from ordinary exit codes: SIGKILL, number 9, gives 137.
        return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
      }
      usleep(10000);
    }
    return -1;
  }
  void Kill() {
    kill(Pid, SIGKILL);
    // Reaping matters here: until then the dead process still occupies its id, and the next copy
    // could take it for a running one.
    waitpid(Pid, nullptr, 0);
    Pid = -1;
  }
  pid_t Pid = -1;

 private:
  int InFd = -1, OutFd = -1;
  std::string Buffer;
};

const std::string Helper = MQ_DUPCHK_HELPER;

std::string RecordOf(const TRuntimeDir& D, const std::string& Name, pid_t Pid) {
  return D.Instances() + "/" + Name + "." + std::to_string(Pid);
}

// Reads the first copy's lines until the alert and the message of one later copy have come.
void ExpectOneAlertAndMessage(TChild& First) {
  bool Alert = false, Message = false;
  while (!(Alert && Message)) {
    std::string Line = First.ReadLine();
    ASSERT_FALSE(Line.empty()) << "alert " << Alert << ", message " << Message;
    if (Line == "alert") {
      EXPECT_FALSE(Alert) << "a second alert";
      Alert = true;
    } else {
      // 31043 is 0x7943, the value of WM_APPDUPCHK, printed in decimal by the helper.
      EXPECT_EQ(Line, "message 31043 0 0");
      EXPECT_FALSE(Message) << "a second message";
      Message = true;
    }
  }
}

TEST(SingleInstance, LaterCopiesFindTheFirstWhichGetsOneAlertAndOneMessageEach) {
  TRuntimeDir Rt;
  TChild First(Helper, Rt.Path);
  ASSERT_EQ(First.ReadLine(), "ready " + std::to_string(First.Pid));
  const std::string Record = RecordOf(Rt, "mq_dupchk_helper", First.Pid);
  EXPECT_TRUE(fs::exists(Record));

  for (int Copy = 0; Copy < 2; ++Copy) {  // the second, then a third after it ended
    TChild Later(Helper, Rt.Path);
    EXPECT_EQ(Later.ReadLine(), "found " + std::to_string(First.Pid));
    EXPECT_EQ(Later.Wait(), 3);
    EXPECT_TRUE(fs::exists(Record)) << "a later copy removed the first copy's record";
    ExpectOneAlertAndMessage(First);
  }

  First.CloseInput();
  // Messages and alerts, one of each from both later copies.
  EXPECT_EQ(First.ReadLine(), "total 2 2");
  EXPECT_EQ(First.Wait(), 0);
  EXPECT_FALSE(fs::exists(Record));
  // Looks for leftovers named after the process, such as its socket. The dot keeps process 123
  // from matching a file of process 1234.
  for (const auto& E : fs::directory_iterator(Rt.Instances()))
    EXPECT_NE(E.path().filename().string().rfind(std::to_string(First.Pid) + ".", 0), 0u) << E.path();
}

TEST(SingleInstance, AKilledFirstCopyLeavesTheNextStartFree) {
  TRuntimeDir Rt;
  TChild First(Helper, Rt.Path);
  ASSERT_EQ(First.ReadLine(), "ready " + std::to_string(First.Pid));
  // Kept apart because Kill resets First.Pid to -1.
  const pid_t Dead = First.Pid;
  First.Kill();
  // A killed process cannot clean up, so its record must still be there for the next start to deal
  // with.
  ASSERT_TRUE(fs::exists(RecordOf(Rt, "mq_dupchk_helper", Dead)));

  TChild Next(Helper, Rt.Path);
  EXPECT_EQ(Next.ReadLine(), "ready " + std::to_string(Next.Pid));
  EXPECT_FALSE(fs::exists(RecordOf(Rt, "mq_dupchk_helper", Dead))) << "the stale record stayed";
  Next.CloseInput();
  EXPECT_EQ(Next.ReadLine(), "total 0 0");
  EXPECT_EQ(Next.Wait(), 0);
}

TEST(SingleInstance, ACopyUnderAnotherNameRunsBeside) {
  TRuntimeDir Rt;
  // The same program under another file name: both copies share the runtime folder and yet each
  // becomes a first copy.
  const std::string Other = Rt.Path + "/other-tool";
  fs::copy_file(Helper, Other);
  fs::permissions(Other, fs::perms::owner_all);
  TChild First(Helper, Rt.Path);
  ASSERT_EQ(First.ReadLine(), "ready " + std::to_string(First.Pid));
  TChild Beside(Other, Rt.Path);
  EXPECT_EQ(Beside.ReadLine(), "ready " + std::to_string(Beside.Pid));
  for (TChild* C : {&First, &Beside}) {
    C->CloseInput();
    EXPECT_EQ(C->ReadLine(), "total 0 0");
    EXPECT_EQ(C->Wait(), 0);
  }
}

// Within one process: the channel's own checks.
class InstanceChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* Old = std::getenv("XDG_RUNTIME_DIR");
    Saved = Old ? Old : "";
    // Tells an unset variable from an empty one, so that TearDown can restore either.
    HadOld = Old != nullptr;
    setenv("XDG_RUNTIME_DIR", Rt.Path.c_str(), 1);
  }
  void TearDown() override {
    // Withdrawn first, while XDG_RUNTIME_DIR still names this test's folder and before Rt removes
    // it.
    mq::WithdrawInstance();
    if (HadOld)
      setenv("XDG_RUNTIME_DIR", Saved.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
  }
  std::vector<int64_t> Found(const std::string& Name) {
    std::vector<int64_t> Pids;
    mq::EnumInstances(Name, [&](int64_t Pid) {
      Pids.push_back(Pid);
      return true;
    });
    return Pids;
  }
  TRuntimeDir Rt;
  std::string Saved;
  bool HadOld = false;
};

TEST_F(InstanceChannel, RequestsFromThisUserArriveWholeAndGarbageIsDropped) {
  ASSERT_TRUE(mq::PublishInstance("tool", 77));
  struct stat St {};
  // The socket name holds the process id and the hash as eight hex digits: 77 is 0000004d.
  const std::string Socket = mq::InstanceFolder() + "/" + std::to_string(getpid()) + ".0000004d.sock";
  ASSERT_EQ(stat(Socket.c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0600u);
  uint32_t Hash = 0;
  ASSERT_TRUE(mq::InstanceRecordHash("tool", getpid(), Hash));
  EXPECT_EQ(Hash, 77u);

  mq::TInstanceRequest R;
  R.Alert = true;
  R.HasMessage = true;
  R.Msg = mq::WM_APPDUPCHK;
  R.WParam = 5;
  R.LParam = -6;
  // Sender and receiver are the same thread here, so sending must return without waiting for an
  // answer; the request stays in the socket until ServeInstanceRequests runs below.
  ASSERT_TRUE(mq::SendInstanceRequest(getpid(), 77, R));
  // The right process but another hash finds no one to receive the request.
  EXPECT_FALSE(mq::SendInstanceRequest(getpid(), 78, R));

  // A peer that sends half a request, and one that sends a wrong tag.
  for (const std::string& Junk : {std::string("MQ"), std::string(32, 'x')}) {
    int Fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un A{};
    A.sun_family = AF_UNIX;
    // The extra byte copies the terminating zero. The path must fit in sun_path, 108 bytes on
    // Linux, which the short folder under /tmp allows.
    std::memcpy(A.sun_path, Socket.c_str(), Socket.size() + 1);
    ASSERT_EQ(connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
    ASSERT_EQ(write(Fd, Junk.data(), Junk.size()), static_cast<ssize_t>(Junk.size()));
    close(Fd);
  }
  std::vector<mq::TInstanceRequest> Got;
  // Three connections are waiting, and the result counts only the one that was delivered.
  EXPECT_EQ(mq::ServeInstanceRequests([&](const mq::TInstanceRequest& Q) { Got.push_back(Q); }), 1);
  ASSERT_EQ(Got.size(), 1u);
  EXPECT_TRUE(Got[0].Alert);
  EXPECT_TRUE(Got[0].HasMessage);
  EXPECT_EQ(Got[0].Msg, 0x7943u);
  EXPECT_EQ(Got[0].WParam, 5u);
  // A negative value shows that LParam keeps its sign on the way.
  EXPECT_EQ(Got[0].LParam, -6);
  EXPECT_EQ(mq::ServeInstanceRequests([](const mq::TInstanceRequest&) {}), 0);
}

// A well-formed request from another user is dropped; the same request from this user arrives.
// The folders and the socket are opened up for the test so that the other user can connect.
TEST_F(InstanceChannel, ARequestFromAnotherUserIsDropped) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ASSERT_TRUE(mq::PublishInstance("tool", 77));
  const std::string Folder = mq::InstanceFolder();
  const std::string Socket = Folder + "/" + std::to_string(getpid()) + ".0000004d.sock";
  // With 0711 others may pass through a folder without listing it, and every folder on the way
  // needs that. Connecting also takes write permission on the socket itself.
  for (const std::string& D : {Rt.Path, Rt.Path + "/marrowquill", Folder}) ASSERT_EQ(chmod(D.c_str(), 0711), 0);
  ASSERT_EQ(chmod(Socket.c_str(), 0666), 0);

  // The request as it travels: tag, flags (alert and message), message, reserved, wParam, lParam.
  unsigned char Wire[32] = {'M', 'Q', 'I', 'R'};
  // Flags 3 sets both bits, 1 and 2. Bytes 12 to 31 stay zero, which makes reserved, wParam and
  // lParam 0.
  const uint32_t Flags = 3, Msg = mq::WM_APPDUPCHK;
  std::memcpy(Wire + 4, &Flags, 4);
  std::memcpy(Wire + 8, &Msg, 4);
  sockaddr_un A{};
  A.sun_family = AF_UNIX;
  std::memcpy(A.sun_path, Socket.c_str(), Socket.size() + 1);
  auto SendAs = [&](bool Nobody) {
    pid_t Child = fork();
    if (Child == 0) {
      // The group goes first: once the user id has been given up, the process may no longer change
      // its group. The exit codes 2, 3 and 4 tell which step failed.
      if (Nobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
      int Fd = socket(AF_UNIX, SOCK_STREAM, 0);
      if (Fd < 0 || connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) _exit(3);
      // _exit ends the forked child without running the test program's own exit handlers and
      // destructors.
      _exit(write(Fd, Wire, sizeof Wire) == static_cast<ssize_t>(sizeof Wire) ? 0 : 4);
    }
    int Status = -1;
    waitpid(Child, &Status, 0);
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  };
  // Exit code 0 proves that the request was written, so the 0 served below means it was dropped
  // and not that it never came.
  ASSERT_EQ(SendAs(true), 0) << "the other user could not reach the socket";
  EXPECT_EQ(mq::ServeInstanceRequests([](const mq::TInstanceRequest&) {}), 0);
  ASSERT_EQ(SendAs(false), 0);
  EXPECT_EQ(mq::ServeInstanceRequests([](const mq::TInstanceRequest&) {}), 1);
}

TEST_F(InstanceChannel, RecordsOfEndedProcessesAreRemovedOthersKept) {
  // A child that has ended gives a process id that is surely dead; pid 1 lives but did not
  // write a record with this start time, so it is a reused id.
  pid_t Child = fork();
  if (Child == 0) _exit(0);
  // Until it is reaped, the ended child would still hold its process id.
  waitpid(Child, nullptr, 0);
  const std::string Folder = mq::InstanceFolder();
  std::ofstream(Folder + "/tool." + std::to_string(Child)) << "MQI1 77 12345\n";
  std::ofstream(Folder + "/tool.1") << "MQI1 77 1\n";
  // The part after the dot is no process id, so the cleaning must leave this file alone.
  std::ofstream(Folder + "/tool.notapid") << "MQI1 77 1\n";
  // Publishing is what sweeps out the stale records of this name.
  ASSERT_TRUE(mq::PublishInstance("tool", 77));
  EXPECT_FALSE(fs::exists(Folder + "/tool." + std::to_string(Child)));
  EXPECT_FALSE(fs::exists(Folder + "/tool.1"));
  EXPECT_TRUE(fs::exists(Folder + "/tool.notapid"));
  EXPECT_EQ(Found("tool"), std::vector<int64_t>{getpid()});
  // The name must match in full: "tool" is not found when asking for "tool2".
  EXPECT_TRUE(Found("tool2").empty());
  // A stale record under another name whose id is now ours: cleaning it keeps our socket.
  std::ofstream(Folder + "/other." + std::to_string(getpid())) << "MQI1 99 1\n";
  EXPECT_TRUE(Found("other").empty());
  EXPECT_FALSE(fs::exists(Folder + "/other." + std::to_string(getpid())));
  EXPECT_TRUE(fs::exists(Folder + "/" + std::to_string(getpid()) + ".0000004d.sock"));
  mq::WithdrawInstance();
  EXPECT_TRUE(Found("tool").empty());
}

TEST(NameHash, IsFixedPerNameAndRefusesAnEmptyName) {
  // The names differ in case, length or order of letters, and include a very long one and one
  // outside ASCII.
  const std::vector<std::string> Names = {"marrowquill", "Marrowquill", "marrowquil", "a", "ab", "ba",
                                          std::string(5000, 'z'), "画像"};
  std::vector<uint32_t> Seen;
  for (const auto& N : Names) {
    const uint32_t H = mq::NameHash(N);
    // Hashing a fresh copy shows that the value depends on the characters and not on where they
    // are stored.
    EXPECT_EQ(H, mq::NameHash(std::string(N))) << N;
    EXPECT_NE(H, 0u) << N;
    // Counted before H is added, or it would find itself.
    EXPECT_EQ(std::count(Seen.begin(), Seen.end(), H), 0) << N;
    Seen.push_back(H);
  }
  try {
    mq::NameHash("");
    FAIL() << "no error";
  } catch (const mq::Exception& E) {
    EXPECT_EQ(E.Message(), "ハッシュの生成元文字列が不正です。");
  }
}

}  // namespace
