// The texts of the user interface that the code sets at run time, by number and language
// (0 Japanese, 1 English). The program always asks for language 0.
#pragma once

#include <cstdint>
#include <string>

namespace mq {

struct TLocalRecordStringTable {
  int32_t Id;  // -1 ends a table
  const char* JapaneseText;
  const char* EnglishText;
};

extern const TLocalRecordStringTable MessageStringTable[];
extern const TLocalRecordStringTable CaptionStringTable[];

// Text := the row's text for Language, empty for an unknown Id or language; never raises.
void LookupStringTable(int Language, int Id, const TLocalRecordStringTable* Table, std::string& Text);
void GetMessageTableText(int Language, int Id, std::string& Text);
void GetCaptionTableText(int Language, int Id, std::string& Text);
std::string GetMessageTableText(int Language, int Id);
std::string GetCaptionTableText(int Language, int Id);

}  // namespace mq
