// TDateTime as the class library has it: days since 1899-12-30 with the time of day as the
// fraction, always in local time.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace mq {

using TDateTime = double;

// The system's date and time separators, which "/" and ":" of a pattern stand for.
extern char DateSeparator;
extern char TimeSeparator;

TDateTime Now();
TDateTime Date();
TDateTime EncodeDate(int Year, int Month, int Day);  // raises EConvertError on an invalid date
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);
void DecodeDate(TDateTime D, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime D, int& Hour, int& Min, int& Sec, int& MSec);
// A moment of the file system (seconds and nanoseconds since the epoch) as local time.
TDateTime UnixToLocalDateTime(int64_t Seconds, long Nanoseconds = 0);

// Patterns: yyyy yy, m mm (month, or minutes after h/hh), d dd, h hh, n nn, s ss, z zzz,
// "/" and ":" for the separators, quoted text kept as it stands.
std::string FormatDateTime(std::string_view Pattern, TDateTime D);

// The program's stamp pattern for every date and time it shows or logs.
inline constexpr std::string_view StampPattern = "yyyy/mm/dd hh:nn:ss";

}  // namespace mq
