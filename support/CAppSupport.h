// Plain-text log files that are appended one line at a time: each line is written with one
// open-append-close, so that it is on disk when the call returns. A named mutex named after the
// MD5 digest of the path marks a file as in use, so that a second writer appends instead of
// emptying it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Classes.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Thread.h"

namespace mq {

class TNamedMutex;

// Path := Dir without a trailing "/", "/", Name without its extension, "_", Kind, ".", Ext.
void MakeLogFileName(const std::string& Dir, const std::string& Name, const std::string& Kind,
                     const std::string& Ext, std::string& Path);
std::string MakeLogFileName(const std::string& Dir, const std::string& Name, const std::string& Kind,
                            const std::string& Ext);

// The clock that stamps lines written "now"; tests fix it. Returns the previous one.
using TLogClock = TDateTime (*)();
TLogClock SetLogClock(TLogClock Clock);  // null restores Now
TDateTime LogNow();

class TASPrivateLogManager : public TObject {
 public:
  MQ_CLASSNAME(TASPrivateLogManager)
  // Raises "<class>:Create()  Directory is not specified." when the folder of FileName does not
  // exist, "<class>:Create()  File name is not specified." when it names no file.
  explicit TASPrivateLogManager(const std::string& FileName);
  ~TASPrivateLogManager() override;
  TASPrivateLogManager(const TASPrivateLogManager&) = delete;
  TASPrivateLogManager& operator=(const TASPrivateLogManager&) = delete;

  // Mode 1 starts a new file, mode 0 keeps an existing one; when another holder has the file in
  // use it is appended to either way. Errors are shown in an error box and answer false.
  virtual bool OpenReport(uint8_t Mode);
  // Line := S; appends S while active and while the file exists.
  virtual void WriteReport(const std::string& S, std::string& Line);
  virtual void WriteReportFmt(std::string_view Fmt, const TVarRecs& Args, std::string& Line);
  // Appends "<stamp>,S" with When as the stamp.
  virtual void WriteReportStamped(const std::string& S, std::string& Line, TDateTime When);
  // Appends every line of Lines under one opening; the number of lines, or 0 when nothing was
  // written (inactive, no file, empty list).
  virtual int Report(const TStringList& Lines);

  bool Active() const { return Active_; }
  const std::string& FileName() const { return FileName_; }

 protected:
  // For descendants: the class name that their error texts carry.
  TASPrivateLogManager(const std::string& FileName, const char* Name);

 private:
  void Validate(const char* Name);
  void PutLog(const std::string& S);
  bool Active_ = false;
  std::string FileName_;
  std::unique_ptr<TNamedMutex> Mutex_;
  TCriticalSection Lock_;
};

// The application log's class.
class TASDebugUtils : public TASPrivateLogManager {
 public:
  MQ_CLASSNAME(TASDebugUtils)
  explicit TASDebugUtils(const std::string& FileName);
  ~TASDebugUtils() override;
};

// Line := S, then S is written as a stamped line of the current time.
void WriteLogLine(TASPrivateLogManager& Log, const std::string& S, std::string& Line);

}  // namespace mq
