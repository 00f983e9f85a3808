/*
 * Spawns a child with the caller's environment and reduces its wait status to one int, on the
 * calling thread or a detached one.
 */
#include "platform/system/Process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace mq {

namespace {

// Exit code 3 gives 3, death by SIGKILL (9) gives 137, and a failed waitpid gives -1.
int WaitChild(pid_t Pid) {
  int Status = 0;
  while (waitpid(Pid, &Status, 0) < 0)
    if (errno != EINTR) return -1;
  if (WIFEXITED(Status)) return WEXITSTATUS(Status);
  if (WIFSIGNALED(Status)) return 128 + WTERMSIG(Status);
  return -1;
}

}  // namespace

bool LaunchProcess(const std::vector<std::string>& Argv, bool Wait, int* ExitCode) {
  if (Argv.empty() || Argv[0].empty()) return false;
  std::vector<char*> Args;
  Args.reserve(Argv.size() + 1);
  for (const auto& A : Argv) Args.push_back(const_cast<char*>(A.c_str()));
  Args.push_back(nullptr);

  pid_t Pid = 0;
  if (posix_spawnp(&Pid, Args[0], nullptr, nullptr, Args.data(), environ) != 0) return false;
  if (Wait) {
    int Code = WaitChild(Pid);
    if (ExitCode) *ExitCode = Code;
  } else {
    // Pid is captured by value because the detached thread can outlive this call.
    std::thread([Pid] { WaitChild(Pid); }).detach();
  }
  return true;
}

}  // namespace mq
