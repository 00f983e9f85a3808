/*
 * Answers where the program lives and whether its folder can be written, shows message boxes,
 * builds version and error texts, and fronts the application log. The boxes meet in ShowBox, which
 * hands one request to Ui(). For the log, OpenApplicationLog must come first: it fills the shared
 * ApplicationLog pointer that the writers test, and while that is null they write nothing. An open
 * log takes a line at once, unless the calling thread has a hold set; then the line is stored
 * there until WriteHeldLog sends it through the same writers.
 */
#include "support/UApplicationCommon.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/DateTime.h"
#include "platform/system/SystemInfo.h"
#include "platform/system/VersionData.h"
#include "support/UPlatform.h"

namespace mq {

TASDebugUtils* ApplicationLog = nullptr;

namespace {

// Not owned: the list belongs to whoever set it and must outlive its use here. Being per thread,
// it needs no lock.
thread_local TLogHold* ThreadLogHold = nullptr;

int ShowBox(const std::string& Text, const char* Caption, TMsgDlgType Type, unsigned Buttons,
            int DefaultResult, int EscapeResult) {
  TMessageRequest R;
  R.Text = Text;
  R.Caption = Caption;
  R.Type = Type;
  R.Buttons = Buttons;
  R.DefaultResult = DefaultResult;
  R.EscapeResult = EscapeResult;
  return Ui().MessageBox(R);
}

// The module's finalization: the log is closed at exit even when nobody closed it.
struct TFinalization {
  ~TFinalization() { CloseApplicationLog(); }
} Finalization;

}  // namespace

std::string ApplicationBaseName() { return ChangeFileExt(ExtractFileName(ExecutablePath()), ""); }

std::string ApplicationDir(bool WithBackslash) {
  std::string Dir = ExtractFileDir(ExecutablePath());
  return WithBackslash ? IncludeTrailingPathDelimiter(Dir) : Dir;
}

std::string ApplicationIniPath() { return ChangeFileExt(ExecutablePath(), ".ini"); }

bool PathExists(const std::string& Path) {
  // stat follows links, so a link whose target is gone counts as not existing.
  struct stat St {};
  return !Path.empty() && stat(Path.c_str(), &St) == 0;
}

bool MediaCheck() {
  try {
    return MediaCheckFolder(ApplicationDir(true));
  } catch (...) {
    return false;
  }
}

bool MediaCheckFolder(const std::string& Dir) {
  const std::string Probe = IncludeTrailingPathDelimiter(Dir) + "MediaCheck";
  // A leftover probe of an earlier run is removed; anything else of that name (a link, a
  // folder, a device) is left alone and the answer is no, so the probe can never be turned
  // against another file.
  struct stat St {};
  if (lstat(Probe.c_str(), &St) == 0) {
    if (!S_ISREG(St.st_mode) || unlink(Probe.c_str()) != 0) return false;
  } else if (errno != ENOENT) {
    return false;
  }
  // O_EXCL makes the open fail if something took the name after the lstat above, so an existing
  // file is never opened as the probe.
  int Fd = open(Probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (Fd < 0) return false;
  // The result is kept rather than returned at once, so that the probe is removed even when
  // closing fails.
  bool Ok = close(Fd) == 0;
  // Only the file made here is removed.
  unlink(Probe.c_str());
  return Ok;
}

int ConfirmBox(const std::string& Text) {
  return ShowBox(Text, "確認", TMsgDlgType::mtConfirmation, mbYes | mbNo, mrYes, mrNo);
}

void InformationBox(const std::string& Text) {
  ShowBox(Text, "情報", TMsgDlgType::mtInformation, mbOK, mrOk, mrOk);
}

void ErrorBox(const std::string& Text) { ShowBox(Text, "エラー", TMsgDlgType::mtError, mbOK, mrOk, mrOk); }

void ErrorBoxFmt(std::string_view Fmt, const TVarRecs& Args) { ErrorBox(Format(Fmt, Args)); }

void WarningBox(const std::string& Text) {
  ShowBox(Text, "警告", TMsgDlgType::mtWarning, mbOK, mrOk, mrOk);
}

void RaiseError(const std::string& Text) { throw Exception(Text.empty() ? "Test exception raise." : Text); }

void RaiseErrorFmt(std::string_view Fmt, const TVarRecs& Args) { throw Exception(Format(Fmt, Args)); }

void ForceForegroundWindow(TWindowHandle Window) { Ui().BringToFront(Window); }

void ProductVersionText(const std::string& FileName, std::string& Text) {
  Text.clear();
  if (auto V = ReadVersionData(FileName)) Text = Format("%d.%d%d.%d", {(*V)[0], (*V)[1], (*V)[2], (*V)[3]});
}

std::string ProductVersionText(const std::string& FileName) {
  std::string Text;
  ProductVersionText(FileName, Text);
  return Text;
}

void RightsNoticeText(const std::string& Years, uint8_t Style, std::string& Text) {
  const std::string Y = Years.empty() ? FormatDateTime("yyyy", Now()) : Years;
  if (Style == 0 || Style == 1)
    Text = Format("Copyright (C) %s Marrowquill Project. All rights reserved.", {Y});
  else if (Style == 2)
    Text = Format("Copyright (C) %s Marrowquill Project", {Y});
}

void SystemErrorText(int Code, std::string& Text) { Text = SystemErrorText(Code); }

void AppendWindowsError(int Code, const std::string& Text, std::string& Result) {
  Result = Text;
  if (!Text.empty()) Result += ",";
  Result += Format("Windows Error Code = %d,%s", {Code, SystemErrorText(Code)});
}

std::string LogLevelWord(TLogLevel Level) {
  switch (Level) {
    case llInformation: return "Information";
    case llWarning: return "Warning";
    case llError: return "Error";
    case llException: return "Exception";
    case llFatal: return "Fatal";
    case llMessage: return "Message";
    case llEvent: return "Event";
    case llDebug: return "Debug";
    default: return "";
  }
}

bool OpenApplicationLog(const std::string& FileName) {
  try {
    // An object that already exists is kept and FileName is then not looked at. If the constructor
    // throws, the pointer stays null.
    if (!ApplicationLog)
      ApplicationLog = new TASDebugUtils(
          FileName.empty() ? MakeLogFileName(ApplicationDir(false), ApplicationBaseName(), "Application", "log")
                           : FileName);
  } catch (const std::exception& E) {
    ErrorBox(E.what());
    return false;
  }
  // OpenReport has already shown its error box, so only the object is dropped here, which puts the
  // writers back to doing nothing.
  if (!ApplicationLog->OpenReport(1)) {
    CloseApplicationLog();
    return false;
  }
  TOSVersionInfo Info;
  GetOSVersionInfo(Info);
  std::string Line;
  ApplicationLog->WriteReportFmt("#Platform : %s", {PlatformName(DetectPlatform())}, Line);
  ApplicationLog->WriteReportFmt("#Operating System Version : %d.%d (Build %d: %s)",
                                 {Info.dwMajorVersion, Info.dwMinorVersion, Info.dwBuildNumber, Info.szCSDVersion},
                                 Line);
  ApplicationLog->WriteReportFmt("#Path : %s", {ExecutablePath()}, Line);
  return true;
}

void CloseApplicationLog() {
  // Deleting null does nothing, so repeated calls are harmless. The object's destructor also lets
  // go of the named mutex it may hold.
  delete ApplicationLog;
  ApplicationLog = nullptr;
}

void WriteLog(TLogLevel Level, const std::string& Text, std::string& Line) {
  if (!ApplicationLog) {
    Line.clear();
    return;
  }
  // Level 1 with "Disk full" gives "Warning,Disk full"; a level without a word, such as 2, gives
  // ",Disk full".
  Line = LogLevelWord(Level) + "," + Text;
  if (ThreadLogHold) {
    // Text is held without its word, because WriteHeldLog passes it through WriteLog again, which
    // adds the word then.
    ThreadLogHold->push_back({true, Level, Text});
    return;
  }
  std::string Own;
  // The stamped line goes to Own, so the caller's Line keeps the form without a stamp.
  ApplicationLog->WriteReportStamped(Line, Own, LogNow());
}

void WriteLog(TLogLevel Level, const std::string& Text) {
  std::string Line;
  WriteLog(Level, Text, Line);
}

void WriteLogFmt(TLogLevel Level, std::string_view Fmt, const TVarRecs& Args, std::string& Line) {
  if (!ApplicationLog) {
    Line.clear();
    return;
  }
  WriteLog(Level, Format(Fmt, Args), Line);
}

void WriteLogFmt(TLogLevel Level, std::string_view Fmt, const TVarRecs& Args) {
  std::string Line;
  WriteLogFmt(Level, Fmt, Args, Line);
}

void LogLine(const std::string& Text, std::string& Line) {
  if (!ApplicationLog) {
    Line.clear();
    return;
  }
  if (ThreadLogHold) {
    // The 0 is only a filler: HasLevel false sends the entry back through LogLine, which ignores
    // the level.
    ThreadLogHold->push_back({false, 0, Text});
    Line = Text;
    return;
  }
  WriteLogLine(*ApplicationLog, Text, Line);
}

void LogLine(const std::string& Text) {
  std::string Line;
  LogLine(Text, Line);
}

void SetThreadLogHold(TLogHold* Hold) { ThreadLogHold = Hold; }

// The calling thread must not have this same Hold set, or the writers would append to the vector
// being walked. Entries carry no time, so their stamps show when they are written here, not when
// they were held.
void WriteHeldLog(const TLogHold& Hold) {
  for (const TLogEntry& E : Hold) {
    if (E.HasLevel)
      WriteLog(E.Level, E.Text);
    else
      LogLine(E.Text);
  }
}

}  // namespace mq
