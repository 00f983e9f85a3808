// The small services every window uses: where the program lives and its settings file, whether
// its folder is writable, the four message boxes, the program's general error, bringing a window
// to the front, the product-version, rights-notice and system-error texts, and the front end of
// the application log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Format.h"
#include "platform/core/SysUtils.h"
#include "platform/ui/UiSeam.h"
#include "support/CAppSupport.h"

namespace mq {

// Paths, all from the running executable's full path.
std::string ApplicationBaseName();                 // file name without folder and extension
std::string ApplicationDir(bool WithBackslash);    // the folder; with a trailing "/" when asked
std::string ApplicationIniPath();                  // the executable's path with ".ini"
bool PathExists(const std::string& Path);          // a file or folder of that name exists
// True when the program folder can be written: an empty probe "MediaCheck" is made there and
// removed again. Never raises.
bool MediaCheck();
// The same probe in a given folder.
bool MediaCheckFolder(const std::string& Dir);

// Modal boxes, centred on the screen.
int ConfirmBox(const std::string& Text);  // "確認", Yes (default) / No (Escape): mrYes 6 or mrNo 7
void InformationBox(const std::string& Text);  // "情報"
void ErrorBox(const std::string& Text);        // "エラー"
void ErrorBoxFmt(std::string_view Fmt, const TVarRecs& Args);
void WarningBox(const std::string& Text);      // "警告"

// The program's general error; an empty Text becomes "Test exception raise.".
[[noreturn]] void RaiseError(const std::string& Text);
[[noreturn]] void RaiseErrorFmt(std::string_view Fmt, const TVarRecs& Args);

// Brings a window of the program to the front, even while another program is active.
void ForceForegroundWindow(TWindowHandle Window);

// "%d.%d%d.%d" of the product version that FileName embeds (1.0.1.0 reads 1.01.0); empty for
// a file without version data.
void ProductVersionText(const std::string& FileName, std::string& Text);
std::string ProductVersionText(const std::string& FileName);
// The owner notice: Style 0 or 1 the long one, 2 the short one, any other leaves Text as it is.
// An empty Years is the current year.
void RightsNoticeText(const std::string& Years, uint8_t Style, std::string& Text);
// The system's text for an error code (errno values here).
void SystemErrorText(int Code, std::string& Text);
// Result := Text, a comma when Text is not empty, then "Windows Error Code = <code>,<text>".
void AppendWindowsError(int Code, const std::string& Text, std::string& Result);

// The application log.
using TLogLevel = int;
constexpr TLogLevel llInformation = 0, llWarning = 1, llError = 3, llException = 5, llFatal = 7,
                    llMessage = 9, llEvent = 11, llDebug = 99;
// "Information", "Warning", ...; empty for a number without a word.
std::string LogLevelWord(TLogLevel Level);

// The one application log object; null while no application log is open.
extern TASDebugUtils* ApplicationLog;

// MakeLogFileName comes with CAppSupport.h, included above.

// Opens the application log at FileName, or when it is empty at
// "<program folder>/<base name>_Application.log"; empties it unless another holder has it, and
// writes the header lines. False (after an error box) when it cannot be opened.
bool OpenApplicationLog(const std::string& FileName = "");
void CloseApplicationLog();
// Line := "<word>,<Text>" and that is logged with the time stamp; Line := "" and nothing is
// written while no log is open.
void WriteLog(TLogLevel Level, const std::string& Text, std::string& Line);
void WriteLog(TLogLevel Level, const std::string& Text);
// Formats only while a log is open.
void WriteLogFmt(TLogLevel Level, std::string_view Fmt, const TVarRecs& Args, std::string& Line);
void WriteLogFmt(TLogLevel Level, std::string_view Fmt, const TVarRecs& Args);
// A stamped line without a level word; Line := "" and nothing written while no log is open.
void LogLine(const std::string& Text, std::string& Line);
void LogLine(const std::string& Text);

// A thread's entries can be held back and written later in their order (the batch loads files
// ahead on worker threads and writes their lines where a one-by-one run would). While a hold is
// set on the calling thread, the three above append to it instead of writing (and only while a
// log is open, as they would write).
struct TLogEntry {
  bool HasLevel;
  TLogLevel Level;
  std::string Text;
};
using TLogHold = std::vector<TLogEntry>;
void SetThreadLogHold(TLogHold* Hold);  // null: the thread writes again
void WriteHeldLog(const TLogHold& Hold);

}  // namespace mq
