#include "platform/core/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "platform/core/SysUtils.h"

namespace mq {
namespace {

class ZoneGuard {
 public:
  explicit ZoneGuard(const char* Zone) {
    if (const char* Old = std::getenv("TZ")) Saved_ = Old, HadZone_ = true;
    setenv("TZ", Zone, 1);
    tzset();
  }
  ~ZoneGuard() {
    if (HadZone_)
      setenv("TZ", Saved_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string Saved_;
  bool HadZone_ = false;
};

TEST(DateTime, EncodesAndDecodesTheCalendar) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
  EXPECT_EQ(EncodeDate(2009, 1, 31), 39844);
  struct {
    int Y, M, D;
  } const Dates[] = {{1, 1, 1}, {1600, 2, 29}, {1899, 12, 29}, {1900, 2, 28}, {2000, 2, 29}, {2100, 3, 1}, {9999, 12, 31}};
  for (const auto& C : Dates) {
    int Y = 0, M = 0, D = 0;
    DecodeDate(EncodeDate(C.Y, C.M, C.D), Y, M, D);
    EXPECT_EQ(Y * 10000 + M * 100 + D, C.Y * 10000 + C.M * 100 + C.D);
  }
  EXPECT_THROW(EncodeDate(2001, 2, 29), EConvertError);
  EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);

  int H = 0, N = 0, S = 0, Z = 0;
  DecodeTime(EncodeTime(23, 59, 59, 999), H, N, S, Z);
  EXPECT_EQ(H * 10000000 + N * 100000 + S * 1000 + Z, 235959999);
}

TEST(DateTime, FormatsPatterns) {
  const TDateTime D = EncodeDate(2009, 1, 31) + EncodeTime(14, 5, 9, 7);
  struct {
    const char* Pattern;
    const char* Expected;
  } const Cases[] = {
      {"yyyy/mm/dd hh:nn:ss", "2009/01/31 14:05:09"},
      {"yy-m-d h:n:s.z", "09-1-31 14:5:9.7"},
      {"zzz", "007"},
      {"hh:mm", "14:05"},  // m right after an hour is the minute
      {"mm/dd", "01/31"},
      {"'yyyy' yyyy \"d\"d", "yyyy 2009 d31"},
      {"ddd mmm", "Sat Jan"},
      {"YYYY.MM.DD", "2009.01.31"},
      {"'open", "open"},
  };
  for (const auto& C : Cases) EXPECT_EQ(FormatDateTime(C.Pattern, D), C.Expected) << C.Pattern;

  // Before the base date the fraction still counts forward from midnight.
  EXPECT_EQ(FormatDateTime(StampPattern, -1.25), "1899/12/29 06:00:00");
  // Values outside the calendar give some text rather than a crash.
  FormatDateTime(StampPattern, std::numeric_limits<double>::quiet_NaN());
  FormatDateTime(StampPattern, 1e300);
  FormatDateTime(StampPattern, -1e300);
}

TEST(DateTime, FileTimesAreLocal) {
  struct {
    const char* Zone;
    const char* Expected;
  } const Cases[] = {{"UTC0", "2009/01/31 14:05:09"}, {"JST-9", "2009/01/31 23:05:09"}, {"EST5", "2009/01/31 09:05:09"}};
  for (const auto& C : Cases) {
    ZoneGuard Zone(C.Zone);
    EXPECT_EQ(FormatDateTime(StampPattern, UnixToLocalDateTime(1233410709)), C.Expected) << C.Zone;
  }
  ZoneGuard Zone("UTC0");
  EXPECT_EQ(FormatDateTime("zzz", UnixToLocalDateTime(1233410709, 250000000)), "250");
  const TDateTime N = Now();
  EXPECT_GT(N, EncodeDate(2020, 1, 1));
  EXPECT_EQ(Date(), std::floor(N));
}

}  // namespace
}  // namespace mq
