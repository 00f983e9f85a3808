/*
 * Fills a version record from the running kernel, maps such a record to one of the twelve platform
 * numbers, and turns a number into display text. DetectPlatform chains the first two steps, while
 * DetectPlatformFrom depends on its argument alone, so any record can be put through the same
 * rule. The number doubles as the index into the name table.
 */
#include "support/UPlatform.h"

#include "platform/core/SysUtils.h"
#include "platform/system/SystemInfo.h"

namespace mq {

// Indexed by the wp constants, so the order must follow their values: wpWin98SE is 5 and finds
// "Win32 on Windows 98 SE".
const char* const PlatformNames[12] = {
    "",
    "Win32s on Windows 3.1",
    "Win32 on Windows 95",
    "Win32 on Windows 95 OSR2",
    "Win32 on Windows 98",
    "Win32 on Windows 98 SE",
    "Win32 on Windows 98 Me",
    "Win32 on Windows 3.x",
    "Win32 on Windows NT4.0",
    "Win32 on Windows 2000",
    "Win32 on Windows XP",
    "Win32 on Windows 2003",
};

void GetOSVersionInfo(TOSVersionInfo& Info) {
  Info = TOSVersionInfo{};
  Info.dwOSVersionInfoSize = 148;
  TKernelVersion K = KernelVersion();
  Info.dwMajorVersion = K.Major;
  Info.dwMinorVersion = K.Minor;
  Info.dwBuildNumber = K.Build;
  // No case in DetectPlatformFrom matches this identifier, so its outer default yields wpUnknown
  // whatever the kernel's version numbers are.
  Info.dwPlatformId = VER_PLATFORM_LINUX;
  Info.szCSDVersion = K.Extra;
}

TWindowsPlatform DetectPlatformFrom(const TOSVersionInfo& Info) {
  switch (Info.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
      return wpWin32s;
    case VER_PLATFORM_WIN32_WINDOWS:
      // The major version is not consulted in this family; minor 10 with the text "A" gives
      // wpWin98SE.
      switch (Info.dwMinorVersion) {
        case 0:
          return SameText(Info.szCSDVersion, "B") || SameText(Info.szCSDVersion, "C") ? wpWin95OSR2
                                                                                       : wpWin95;
        case 10:
          return SameText(Info.szCSDVersion, "A") ? wpWin98SE : wpWin98;
        case 90:
          return wpWinMe;
        default:
          return wpUnknown;
      }
    case VER_PLATFORM_WIN32_NT:
      switch (Info.dwMajorVersion) {
        case 3: return wpWinNT3;
        case 4: return wpWinNT4;
        case 5:
          switch (Info.dwMinorVersion) {
            case 0: return wpWin2000;
            case 1: return wpWinXP;
            case 2: return wpWin2003;
            default: return wpUnknown;
          }
        default:
          return wpUnknown;
      }
    default:
      return wpUnknown;
  }
}

TWindowsPlatform DetectPlatform() {
  TOSVersionInfo Info;
  GetOSVersionInfo(Info);
  return DetectPlatformFrom(Info);
}

// Accepts any Index: -1 and 12 get fixed texts, and 0 gives the empty first entry.
void PlatformName(int Index, std::string& Text) {
  if (Index < 0) Text = "UNKNOWN PLATFORM";
  else if (Index >= 12) Text = "New Windows Series Platform";
  else Text = PlatformNames[Index];
}

std::string PlatformName(int Index) {
  std::string Text;
  PlatformName(Index, Text);
  return Text;
}

}  // namespace mq
