// The run-time library's basic services that the rest of the program is written against:
// exceptions with a class name, string and path helpers with the class library's meaning,
// rounding as the original's arithmetic does it.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace mq {

// Base of everything that has a class name the program prints (log lines carry it).
class TObject {
 public:
  virtual ~TObject() = default;
  virtual const char* ClassName() const { return "TObject"; }
};

#define MQ_CLASSNAME(Name) \
  const char* ClassName() const override { return #Name; }

// The class library's base exception: a message and the class name of the raised object.
class Exception : public std::exception, public TObject {
 public:
  explicit Exception(std::string Message) : Message_(std::move(Message)) {}
  const std::string& Message() const { return Message_; }
  void SetMessage(std::string M) { Message_ = std::move(M); }
  const char* what() const noexcept override { return Message_.c_str(); }
  const char* ClassName() const override { return "Exception"; }

 private:
  std::string Message_;
};

// Declares an exception class that adds nothing but its name.
#define MQ_DECLARE_EXCEPTION(Name, Base)                     \
  class Name : public Base {                                 \
   public:                                                   \
    using Base::Base;                                        \
    const char* ClassName() const override { return #Name; } \
  }

MQ_DECLARE_EXCEPTION(EConvertError, Exception);
MQ_DECLARE_EXCEPTION(EInOutError, Exception);
MQ_DECLARE_EXCEPTION(EOutOfMemory, Exception);
MQ_DECLARE_EXCEPTION(EAbort, Exception);
MQ_DECLARE_EXCEPTION(EInvalidOperation, Exception);
MQ_DECLARE_EXCEPTION(EListError, Exception);
MQ_DECLARE_EXCEPTION(EStreamError, Exception);
MQ_DECLARE_EXCEPTION(EReadError, EStreamError);
MQ_DECLARE_EXCEPTION(EWriteError, EStreamError);
MQ_DECLARE_EXCEPTION(EFOpenError, EStreamError);
MQ_DECLARE_EXCEPTION(EFCreateError, EStreamError);

// Rounding as the original does it: Round is half to even, Trunc is toward zero.
int64_t Round(long double X);
int64_t Trunc(long double X);

// Numbers and texts.
std::string IntToStr(int64_t Value);
std::string IntToHex(int64_t Value, int Digits);  // upper-case digits, at least Digits of them
int StrToInt(std::string_view S);                  // raises EConvertError "'%s' is not a valid integer value"
int StrToIntDef(std::string_view S, int Default);
bool TryStrToInt(std::string_view S, int& Value);  // decimal, "$hex" or "0xhex", optional sign, leading blanks
std::string Trim(std::string_view S);              // removes blanks and control characters at both ends
std::string TrimLeft(std::string_view S);
std::string TrimRight(std::string_view S);
std::string UpperCase(std::string_view S);         // ASCII letters only, as the class library does
std::string LowerCase(std::string_view S);
int CompareText(std::string_view A, std::string_view B);  // ASCII case-insensitive, <0, 0, >0
bool SameText(std::string_view A, std::string_view B);
std::string StringReplaceAll(std::string_view S, std::string_view From, std::string_view To,
                             bool IgnoreCase = false);

// Paths: the separator is "/" (see docs/decisions.md); the extension includes its dot.
constexpr char PathDelim = '/';
std::string ExtractFileName(std::string_view Path);
std::string ExtractFilePath(std::string_view Path);  // with the trailing "/"
std::string ExtractFileDir(std::string_view Path);   // without it (but "/" stays "/")
std::string ExtractFileExt(std::string_view Path);   // ".jpg", or empty
std::string ChangeFileExt(std::string_view Path, std::string_view Ext);
std::string IncludeTrailingPathDelimiter(std::string_view Path);
std::string ExcludeTrailingPathDelimiter(std::string_view Path);
bool FileExists(const std::string& Path);       // an existing file that is not a folder
bool DirectoryExists(const std::string& Path);  // an existing folder
bool DeleteFile(const std::string& Path);
bool ForceDirectories(const std::string& Path);

}  // namespace mq
