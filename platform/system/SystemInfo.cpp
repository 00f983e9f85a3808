#include "platform/system/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/core/SysUtils.h"

namespace mq {

namespace {

// strerror_r comes in two shapes; each overload takes what its shape returns.
[[maybe_unused]] const char* ErrorResult(int R, const char* Buf) { return R == 0 ? Buf : nullptr; }
[[maybe_unused]] const char* ErrorResult(const char* R, const char*) { return R; }

// Reads a decimal number at Pos (at most nine digits, so that it fits); false when none is there.
bool ReadNumber(const std::string& S, std::size_t& Pos, uint32_t& Value) {
  std::size_t Start = Pos;
  uint32_t V = 0;
  while (Pos < S.size() && S[Pos] >= '0' && S[Pos] <= '9' && Pos - Start < 9)
    V = V * 10 + static_cast<uint32_t>(S[Pos++] - '0');
  if (Pos == Start) return false;
  Value = V;
  return true;
}

}  // namespace

std::string ExecutablePath() {
  std::vector<char> Buf(4096);
  for (;;) {
    ssize_t N = readlink("/proc/self/exe", Buf.data(), Buf.size());
    if (N < 0) throw Exception("Cannot read the executable's path: " + SystemErrorText(errno));
    if (static_cast<std::size_t>(N) < Buf.size()) return std::string(Buf.data(), static_cast<std::size_t>(N));
    if (Buf.size() >= (1u << 20)) throw Exception("The executable's path is too long");
    Buf.resize(Buf.size() * 2);
  }
}

std::string SystemErrorText(int Code) {
  char Buf[256] = {};
  const char* Text = ErrorResult(strerror_r(Code, Buf, sizeof Buf), Buf);
  std::string S = Text ? Text : "Unknown error " + std::to_string(Code);
  while (!S.empty() && (S.back() == ' ' || S.back() == '\r' || S.back() == '\n' || S.back() == '\t'))
    S.pop_back();
  return S;
}

TKernelVersion ParseKernelRelease(const std::string& Release) {
  TKernelVersion V;
  std::size_t Pos = 0;
  // major.minor[.patch], each part optional from the left's end; whatever follows is the extra.
  if (ReadNumber(Release, Pos, V.Major) && Pos < Release.size() && Release[Pos] == '.') {
    std::size_t Save = Pos++;
    if (!ReadNumber(Release, Pos, V.Minor)) Pos = Save;
    else if (Pos < Release.size() && Release[Pos] == '.') {
      Save = Pos++;
      if (!ReadNumber(Release, Pos, V.Build)) Pos = Save;
    }
  }
  if (Pos < Release.size() && (Release[Pos] == '-' || Release[Pos] == '.' || Release[Pos] == '+' ||
                               Release[Pos] == '_'))
    ++Pos;
  V.Extra = Release.substr(Pos);
  return V;
}

TKernelVersion KernelVersion() {
  struct utsname U {};
  if (uname(&U) != 0) return {};
  return ParseKernelRelease(U.release);
}

}  // namespace mq
