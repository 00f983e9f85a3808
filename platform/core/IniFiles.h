// TIniFile with the semantics of the Windows profile functions, not QSettings: sections and keys
// are found without regard to case, the first match wins, values are trimmed (and a value
// wholly in matching quotes loses them), and every write goes through to the file at once,
// leaving every other line of the file as it was. Lines end in CR LF.
#pragma once

#include <string>

#include "platform/core/Classes.h"

namespace mq {

class TIniFile : public TObject {
 public:
  MQ_CLASSNAME(TIniFile)
  explicit TIniFile(std::string FileName);
  const std::string& FileName() const { return FileName_; }

  std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) const;
  // Raises EIniFileException "Unable to write to %s" (the file name) when the file cannot be written.
  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
  // The text as a number (decimal, "$hex" or "0xhex"); Default when it is missing or not a number.
  int ReadInteger(const std::string& Section, const std::string& Ident, int Default) const;
  void WriteInteger(const std::string& Section, const std::string& Ident, int Value);
  // ReadInteger(..., Default ? 1 : 0) != 0; written as "1" or "0".
  bool ReadBool(const std::string& Section, const std::string& Ident, bool Default) const;
  void WriteBool(const std::string& Section, const std::string& Ident, bool Value);

  void ReadSection(const std::string& Section, TStringList& Idents) const;
  void ReadSections(TStringList& Sections) const;
  void ReadSectionValues(const std::string& Section, TStringList& Values) const;
  bool SectionExists(const std::string& Section) const;
  bool ValueExists(const std::string& Section, const std::string& Ident) const;
  void EraseSection(const std::string& Section);
  void DeleteKey(const std::string& Section, const std::string& Ident);
  void UpdateFile() {}  // writes are immediate

 private:
  std::string FileName_;
};

MQ_DECLARE_EXCEPTION(EIniFileException, Exception);

}  // namespace mq
