/*
 * Converts between day-count TDateTime values and calendar fields, reads the clock as local time
 * and formats a moment by a pattern. Decoding and formatting go through SplitDateTime, which
 * rejects values out of range and yields whole days plus the milliseconds of the day; DaysToDate
 * then turns the days into a date. EncodeDate and EncodeTime go the other way and raise on bad
 * fields, whereas decoding reports an unusable value as zeros.
 */
#include "platform/core/DateTime.h"

#include <cmath>
#include <ctime>

#include "platform/core/SysUtils.h"

namespace mq {

// FormatDateTime reads both separators on each call, so a change shows in the next text it makes.
char DateSeparator = '/';
char TimeSeparator = ':';

namespace {

constexpr int64_t MSecsPerDay = 86400000;
constexpr int64_t DateDelta = 693594;  // days from 0001-01-01 to 1899-12-30
// The dates that exist in the calendar the class library knows: 0001-01-01 .. 9999-12-31.
constexpr double MinDateTime = -693593.0;
// An exclusive bound: 9999-12-31 is day 2958465, and its hours lie just below this value.
constexpr double MaxDateTime = 2958466.0;

bool IsLeapYear(int Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

// Month must be 1 to 12 because it indexes the table directly.
int DaysInMonth(int Year, int Month) {
  static const int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return Month == 2 && IsLeapYear(Year) ? 29 : Days[Month - 1];
}

// Whole days and the milliseconds of the day. Before 1899-12-30 the fraction still counts
// forward from midnight (-1.25 is 1899-12-29 06:00), as the class library has it.
bool SplitDateTime(TDateTime D, int64_t& Days, int64_t& MSec) {
  if (!std::isfinite(D) || D < MinDateTime || D >= MaxDateTime) return false;
  // Rounding the whole value to milliseconds lets a fraction just short of midnight carry into the
  // next day. 1.5 gives 129600000 ms, so day 1 and 43200000 ms, which is noon.
  if (D >= 0) {
    const int64_t Total = Round(static_cast<long double>(D) * MSecsPerDay);
    Days = Total / MSecsPerDay;
    MSec = Total % MSecsPerDay;
  } else {
    Days = Trunc(D);
    MSec = Round(std::fabs(static_cast<long double>(D) - Days) * MSecsPerDay);
    // A negative value does not carry: a fraction that rounds up to a full day stays at
    // 23:59:59.999 of its own day.
    if (MSec >= MSecsPerDay) MSec = MSecsPerDay - 1;
  }
  return true;
}

void DaysToDate(int64_t Days, int& Year, int& Month, int& Day) {
  int64_t T = Days + DateDelta - 1;  // days since 0001-01-01, 0-based
  if (T < 0) {
    Year = Month = Day = 0;
    return;
  }
  constexpr int64_t D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
  int64_t Y = 1;
  Y += (T / D400) * 400;
  T %= D400;
  int64_t I = T / D100;
  T %= D100;
  // A 400-year cycle is one day longer than four centuries, so its last day, T = 146096, gives I =
  // 4 with a rest of 0. Stepping back to I = 3 and T = 36524 keeps it as December 31 of year 400.
  if (I == 4) {
    --I;
    T += D100;
  }
  Y += I * 100;
  Y += (T / D4) * 4;
  T %= D4;
  I = T / D1;
  T %= D1;
  // The same for the last day of a leap year: T = 1460 gives I = 4, which becomes the fourth year
  // with T = 365, the 0-based number of its 366th day.
  if (I == 4) {
    --I;
    T += D1;
  }
  Y += I;
  Year = static_cast<int>(Y);
  Month = 1;
  while (T >= DaysInMonth(Year, Month)) {
    T -= DaysInMonth(Year, Month);
    ++Month;
  }
  Day = static_cast<int>(T) + 1;
}

// Digits is a minimum: 7 with 2 gives "07", and 0 means no padding.
void AppendNumber(std::string& Out, int Value, int Digits) {
  std::string S = std::to_string(Value);
  if (static_cast<int>(S.size()) < Digits) S.insert(0, static_cast<size_t>(Digits) - S.size(), '0');
  Out += S;
}

const char* const ShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const LongMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
const char* const ShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const LongDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

}  // namespace

TDateTime EncodeDate(int Year, int Month, int Day) {
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInMonth(Year, Month))
    throw EConvertError("Invalid argument to date encode");
  int64_t Days = Day;
  for (int M = 1; M < Month; ++M) Days += DaysInMonth(Year, M);
  const int64_t Y = Year - 1;
  // Adds the full years before this one with their leap days, then shifts to the 1899-12-30
  // origin. For 2000-01-01 that is 1 + 729635 + 499 - 19 + 4 - 693594 = 36526.
  Days += Y * 365 + Y / 4 - Y / 100 + Y / 400 - DateDelta;
  return static_cast<TDateTime>(Days);
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec) {
  if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999)
    throw EConvertError("Invalid argument to time encode");
  const int64_t Ms = ((static_cast<int64_t>(Hour) * 60 + Min) * 60 + Sec) * 1000 + MSec;
  return static_cast<TDateTime>(Ms) / static_cast<TDateTime>(MSecsPerDay);
}

void DecodeDate(TDateTime D, int& Year, int& Month, int& Day) {
  int64_t Days = 0, MSec = 0;
  if (!SplitDateTime(D, Days, MSec)) {
    Year = Month = Day = 0;
    return;
  }
  DaysToDate(Days, Year, Month, Day);
}

void DecodeTime(TDateTime D, int& Hour, int& Min, int& Sec, int& MSec) {
  int64_t Days = 0, Ms = 0;
  // A value out of range reads as midnight.
  if (!SplitDateTime(D, Days, Ms)) Ms = 0;
  Hour = static_cast<int>(Ms / 3600000);
  Min = static_cast<int>(Ms / 60000 % 60);
  Sec = static_cast<int>(Ms / 1000 % 60);
  MSec = static_cast<int>(Ms % 1000);
}

TDateTime UnixToLocalDateTime(int64_t Seconds, long Nanoseconds) {
  const time_t T = static_cast<time_t>(Seconds);
  struct tm Tm {};
  if (localtime_r(&T, &Tm) == nullptr) return 0;
  const int Year = Tm.tm_year + 1900;
  // A year that EncodeDate would reject returns 0 here instead of raising.
  if (Year < 1 || Year > 9999) return 0;
  const TDateTime Day = EncodeDate(Year, Tm.tm_mon + 1, Tm.tm_mday);
  int MSec = static_cast<int>(Nanoseconds / 1000000);
  if (MSec < 0) MSec = 0;
  if (MSec > 999) MSec = 999;
  // A leap second can arrive as second 60, which EncodeTime would refuse with an exception.
  const TDateTime Time = EncodeTime(Tm.tm_hour, Tm.tm_min, Tm.tm_sec > 59 ? 59 : Tm.tm_sec, MSec);
  // Before the origin the time is subtracted, to match SplitDateTime: day -1 at 06:00 is -1.25,
  // whereas -0.75 would read back as 18:00 on day 0.
  return Day >= 0 ? Day + Time : Day - Time;
}

TDateTime Now() {
  struct timespec Ts {};
  clock_gettime(CLOCK_REALTIME, &Ts);
  return UnixToLocalDateTime(Ts.tv_sec, Ts.tv_nsec);
}

TDateTime Date() { return static_cast<TDateTime>(Trunc(Now())); }

std::string FormatDateTime(std::string_view Pattern, TDateTime D) {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0, MSec = 0;
  DecodeDate(D, Year, Month, Day);
  DecodeTime(D, Hour, Min, Sec, MSec);
  int64_t Days = 0, Ms = 0;
  int DayOfWeek = 0;  // 0 = Sunday; 1899-12-30 was a Saturday
  // The added 7 and second remainder keep days before the origin in 0..6: day -1 gives 5, a
  // Friday.
  if (SplitDateTime(D, Days, Ms)) DayOfWeek = static_cast<int>(((Days + 6) % 7 + 7) % 7);

  std::string Out;
  char LastToken = 0;
  size_t I = 0;
  const size_t N = Pattern.size();
  while (I < N) {
    const char Raw = Pattern[I];
    const char Token = (Raw >= 'a' && Raw <= 'z') ? static_cast<char>(Raw - 32) : Raw;
    size_t Count = 1;
    if (Token == 'Y' || Token == 'M' || Token == 'D' || Token == 'H' || Token == 'N' || Token == 'S' ||
        Token == 'Z') {
      while (I + Count < N && (Pattern[I + Count] == Raw || Pattern[I + Count] == Token ||
                               Pattern[I + Count] == static_cast<char>(Token + 32)))
        ++Count;
    }
    switch (Token) {
      case 'Y':
        if (Count <= 2)
          AppendNumber(Out, Year % 100, 2);
        else
          AppendNumber(Out, Year, 4);
        break;
      case 'M':
        // Separators and quoted text leave LastToken alone, so the m of "hh:mm" still follows the
        // hour and means minutes. In "hh:nn mm" the n comes between, and mm is the month.
        if (LastToken == 'H' && Count <= 2) {
          AppendNumber(Out, Min, Count == 1 ? 0 : 2);
        } else if (Count <= 2) {
          AppendNumber(Out, Month, Count == 1 ? 0 : 2);
        } else if (Month >= 1) {
          // Month is 0 for a value that could not be decoded; no name is written then, as the
          // index would be -1.
          Out += Count == 3 ? ShortMonthNames[Month - 1] : LongMonthNames[Month - 1];
        }
        break;
      case 'D':
        if (Count <= 2)
          AppendNumber(Out, Day, Count == 1 ? 0 : 2);
        else
          Out += Count == 3 ? ShortDayNames[DayOfWeek] : LongDayNames[DayOfWeek];
        break;
      case 'H':
        AppendNumber(Out, Hour, Count == 1 ? 0 : 2);
        break;
      case 'N':
        AppendNumber(Out, Min, Count == 1 ? 0 : 2);
        break;
      case 'S':
        AppendNumber(Out, Sec, Count == 1 ? 0 : 2);
        break;
      case 'Z':
        AppendNumber(Out, MSec, Count < 3 ? 0 : 3);
        break;
      case '/':
        Out += DateSeparator;
        break;
      case ':':
        Out += TimeSeparator;
        break;
      case '\'':
      case '"': {
        // The text ends at the same kind of quote that opened it, so the other kind can stand
        // inside. Without a closing quote it runs to the end of the pattern.
        const size_t End = Pattern.find(Raw, I + 1);
        const size_t Stop = End == std::string_view::npos ? N : End;
        Out.append(Pattern.substr(I + 1, Stop - I - 1));
        Count = (End == std::string_view::npos ? N : End + 1) - I;
        break;
      }
      default:
        Out += Raw;
        break;
    }
    if (Token == 'Y' || Token == 'M' || Token == 'D' || Token == 'H' || Token == 'N' || Token == 'S' ||
        Token == 'Z')
      LastToken = Token;
    I += Count;
  }
  return Out;
}

}  // namespace mq
