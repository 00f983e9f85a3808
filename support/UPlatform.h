// The name of the platform the program runs on, for the application log's header and the main
// window's information text. The table is the original platform's; this system is none of its
// members, so it is reported as wpUnknown with an empty name, as newer systems always were.
#pragma once

#include <cstdint>
#include <string>

namespace mq {

using TWindowsPlatform = int;
constexpr TWindowsPlatform wpUnknown = 0, wpWin32s = 1, wpWin95 = 2, wpWin95OSR2 = 3, wpWin98 = 4,
                           wpWin98SE = 5, wpWinMe = 6, wpWinNT3 = 7, wpWinNT4 = 8, wpWin2000 = 9,
                           wpWinXP = 10, wpWin2003 = 11;

extern const char* const PlatformNames[12];

// Platform identifiers of the version record: the original's three, and this system's own.
constexpr uint32_t VER_PLATFORM_WIN32s = 0, VER_PLATFORM_WIN32_WINDOWS = 1,
                   VER_PLATFORM_WIN32_NT = 2, VER_PLATFORM_LINUX = 16;

// The system's version record; here filled from the kernel's release (uname).
struct TOSVersionInfo {
  uint32_t dwOSVersionInfoSize = 0;
  uint32_t dwMajorVersion = 0;
  uint32_t dwMinorVersion = 0;
  uint32_t dwBuildNumber = 0;
  uint32_t dwPlatformId = 0;
  std::string szCSDVersion;  // the service-pack text; here the rest of the release text
};

void GetOSVersionInfo(TOSVersionInfo& Info);
TWindowsPlatform DetectPlatform();
// The rule of DetectPlatform for a given record.
TWindowsPlatform DetectPlatformFrom(const TOSVersionInfo& Info);
void PlatformName(int Index, std::string& Text);
std::string PlatformName(int Index);

}  // namespace mq
