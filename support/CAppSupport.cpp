#include "support/CAppSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "platform/system/NamedMutex.h"
#include "platform/system/SystemInfo.h"
#include "platform/system/UniqueFd.h"
#include "support/UApplicationCommon.h"
#include "support/UMd5.h"

namespace mq {

namespace {

std::atomic<TLogClock> Clock{nullptr};

// A failed system call, with the system's own words.
[[noreturn]] void RaiseSystem(const std::string& What, int Code) {
  throw EInOutError(What + ": " + SystemErrorText(Code));
}

// Closing reports late write errors, so a line is not counted as written before that.
void CloseLog(TUniqueFd& Fd, const std::string& FileName) {
  if (!Fd.Close() && errno != EINTR) RaiseSystem("Cannot close \"" + FileName + "\"", errno);
}

// Opens the log for appending without ever creating it: a file deleted while the program runs
// stays deleted. Returns -1 when it is gone. Links are not followed, and a FIFO put in its place
// cannot block the writer.
int OpenForAppend(const std::string& FileName) {
  int Fd = open(FileName.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (Fd < 0) {
    if (errno == ENOENT) return -1;
    RaiseSystem("Cannot open \"" + FileName + "\"", errno);
  }
  return Fd;
}

void WriteAll(int Fd, const std::string& Data, const std::string& FileName) {
  std::size_t Done = 0;
  while (Done < Data.size()) {
    ssize_t N = write(Fd, Data.data() + Done, Data.size() - Done);
    if (N < 0) {
      if (errno == EINTR) continue;
      RaiseSystem("Cannot write \"" + FileName + "\"", errno);
    }
    Done += static_cast<std::size_t>(N);
  }
}

std::string MutexName(const std::string& FileName) { return MD5Buffer(FileName.data(), FileName.size()); }

}  // namespace

void MakeLogFileName(const std::string& Dir, const std::string& Name, const std::string& Kind,
                     const std::string& Ext, std::string& Path) {
  Path = Format("%s/%s_%s.%s", {ExcludeTrailingPathDelimiter(Dir), ChangeFileExt(Name, ""), Kind, Ext});
}

std::string MakeLogFileName(const std::string& Dir, const std::string& Name, const std::string& Kind,
                            const std::string& Ext) {
  std::string Path;
  MakeLogFileName(Dir, Name, Kind, Ext, Path);
  return Path;
}

TLogClock SetLogClock(TLogClock C) {
  TLogClock Old = Clock.exchange(C);
  return Old ? Old : &Now;
}

TDateTime LogNow() {
  TLogClock C = Clock.load();
  return C ? C() : Now();
}

TASPrivateLogManager::TASPrivateLogManager(const std::string& FileName) : FileName_(FileName) {
  Validate("TASPrivateLogManager");
}

TASPrivateLogManager::TASPrivateLogManager(const std::string& FileName, const char* Name)
    : FileName_(FileName) {
  Validate(Name);
}

void TASPrivateLogManager::Validate(const char* Name) {
  if (!DirectoryExists(ExtractFileDir(FileName_)))
    throw Exception(Format("%s:Create()  %s", {Name, "Directory is not specified."}));
  if (ExtractFileName(FileName_).empty())
    throw Exception(Format("%s:Create()  %s", {Name, "File name is not specified."}));
}

TASPrivateLogManager::~TASPrivateLogManager() = default;

bool TASPrivateLogManager::OpenReport(uint8_t Mode) {
  Active_ = false;
  if (Mode != 0 && Mode != 1) throw Exception(Format("%s:OpenReport()  Parameter error.", {ClassName()}));
  try {
    if (!FileName_.empty()) {
      // The test and the taking of the mutex are one step, so that two writers opening the
      // same file at once cannot both empty it. A holder found makes this one append without
      // a mutex of its own.
      bool Existed = false;
      auto Mutex = TNamedMutex::Create(MutexName(FileName_), &Existed);
      if (!Existed) {
        // Mode 1 starts the file afresh; mode 0 only makes it when it is missing.
        int Flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (Mode == 1 ? O_TRUNC : 0);
        TUniqueFd Fd(open(FileName_.c_str(), Flags, 0666));
        if (Fd.Get() < 0) RaiseSystem("Cannot create \"" + FileName_ + "\"", errno);
        CloseLog(Fd, FileName_);
        Mutex_ = std::move(Mutex);
      }
    }
    Active_ = true;
    return true;
  } catch (const std::exception& E) {
    ErrorBox(E.what());
    return false;
  }
}

void TASPrivateLogManager::PutLog(const std::string& S) {
  Lock_.Enter();
  try {
    // Every line goes out in one write, so lines of concurrent writers never mix.
    if (FileExists(FileName_)) {
      TUniqueFd Fd(OpenForAppend(FileName_));
      if (Fd.Get() >= 0) {
        WriteAll(Fd.Get(), S + "\r\n", FileName_);
        CloseLog(Fd, FileName_);
      }
    }
  } catch (const std::exception& E) {
    Lock_.Leave();
    throw Exception(Format("%s:PutLog()  %s", {ClassName(), E.what()}));
  }
  Lock_.Leave();
}

void TASPrivateLogManager::WriteReport(const std::string& S, std::string& Line) {
  Line = S;
  if (Active_) PutLog(S);
}

void TASPrivateLogManager::WriteReportFmt(std::string_view Fmt, const TVarRecs& Args, std::string& Line) {
  WriteReport(Format(Fmt, Args), Line);
}

void TASPrivateLogManager::WriteReportStamped(const std::string& S, std::string& Line, TDateTime When) {
  WriteReportFmt("%s,%s", {FormatDateTime(StampPattern, When), S}, Line);
}

int TASPrivateLogManager::Report(const TStringList& Lines) {
  if (!Active_ || !FileExists(FileName_) || Lines.Count() == 0) return 0;
  try {
    TUniqueFd Fd(OpenForAppend(FileName_));
    if (Fd.Get() < 0) return 0;
    std::string All;
    for (int I = 0; I < Lines.Count(); ++I) All += Lines[I] + "\r\n";
    WriteAll(Fd.Get(), All, FileName_);
    CloseLog(Fd, FileName_);
    return Lines.Count();
  } catch (const std::exception& E) {
    throw Exception(Format("%s:Report()  %s", {ClassName(), E.what()}));
  }
}

TASDebugUtils::TASDebugUtils(const std::string& FileName) : TASPrivateLogManager(FileName, "TASDebugUtils") {}

TASDebugUtils::~TASDebugUtils() = default;

void WriteLogLine(TASPrivateLogManager& Log, const std::string& S, std::string& Line) {
  Line = S;
  std::string Own;
  Log.WriteReportStamped(S, Own, LogNow());
}

}  // namespace mq
