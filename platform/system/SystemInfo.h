// What the program asks the operating system about itself: where its executable is, the text of
// an error code and the kernel's version.
#pragma once

#include <cstdint>
#include <string>

namespace mq {

// The running executable's full path (/proc/self/exe); raises Exception when it cannot be read.
std::string ExecutablePath();

// The system's text for an errno value, without trailing blanks and line ends.
std::string SystemErrorText(int Code);

// The kernel's version as the program reports an operating-system version: "6.1.0-18-amd64"
// gives Major 6, Minor 1, Build 0 and Extra "18-amd64" (the rest after one separator).
struct TKernelVersion {
  uint32_t Major = 0;
  uint32_t Minor = 0;
  uint32_t Build = 0;
  std::string Extra;
};
TKernelVersion KernelVersion();
// The same split for a given release text, so that odd releases can be checked.
TKernelVersion ParseKernelRelease(const std::string& Release);

}  // namespace mq
