// Starting other programs: always an argument vector handed to the program itself, never a
// command line for a shell, so that no file name can change what runs.
#pragma once

#include <string>
#include <vector>

namespace mq {

// Starts Argv[0] (looked up in PATH) with Argv. With Wait, waits for its end and stores its exit
// code (128 + signal number when a signal ended it). Without Wait the child is reaped in the
// background so that it never lingers as a zombie. False when it could not be started.
bool LaunchProcess(const std::vector<std::string>& Argv, bool Wait, int* ExitCode = nullptr);

}  // namespace mq
