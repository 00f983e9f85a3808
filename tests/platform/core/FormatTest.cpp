/*
 * Checks Format against tables of format string, arguments and expected text. The first table
 * covers output, the second the two kinds of EConvertError message, and the last test a width
 * argument that is far too large. Both tables share one row type, so in the second one Expected
 * holds the exception's message instead of the output.
 */
#include "platform/core/Format.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace mq {
namespace {

struct FormatCase {
  const char* Fmt;
  TVarRecs Args;
  const char* Expected;
};

// Arguments are taken in turn, and an explicit index moves that turn: in "%1:s %0:s %s" the last
// %s follows index 0, so it takes index 1 and gives "b a b". A star takes its number from the
// arguments ahead of the value, so {4, 7, 3, 8} reads as width 4 for 7, then width 3 for 8.
TEST(Format, ProducesTheClassLibraryText) {
  const FormatCase Cases[] = {
      {"%d files", {3}, "3 files"},
      {"%.3d", {5}, "005"},
      {"%.3d", {-5}, "-005"},
      {"[%5d][%-5d]", {42, 42}, "[   42][42   ]"},
      {"%d", {int64_t{-9223372036854775807LL - 1}}, "-9223372036854775808"},
      {"%u", {-1}, "4294967295"},
      {"%D|%X", {7, 171}, "7|AB"},
      {"%x", {255}, "FF"},
      {"%.4x", {255}, "00FF"},
      {"%x", {-1}, "FFFFFFFF"},
      {"100%%", {}, "100%"},
      {"[%-5s]", {"ab"}, "[ab   ]"},
      {"[%3s]", {"abcdef"}, "[abcdef]"},
      {"%.2s", {"abcdef"}, "ab"},
      {"%s", {'c'}, "c"},
      {"%s", {std::string("x%dy")}, "x%dy"},
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},
      {"[%*d][%-*d]", {4, 7, 3, 8}, "[   7][8  ]"},
      {"%5.1f", {3.14159}, "  3.1"},
      {"%f", {1.0}, "1.00"},
      {"%.0f", {0.5}, "1"},
      {"%.0f", {-2.5}, "-3"},
      {"%.2f", {0.125}, "0.13"},
      {"%.*f", {1, 2.25}, "2.3"},
      // Rounding starts from the value's 18 significant digits.
      {"%.2f", {2.675L}, "2.68"},
      {"%.2f", {2.675}, "2.67"},
      {"%.2f", {-0.001}, "0.00"},
      {"%e", {1000.0}, "1.00000000000000E+003"},
      {"%.3e", {-0.00123}, "-1.23E-003"},
      {"%e", {0.0}, "0.00000000000000E+000"},
      {"%g", {0.5}, "0.5"},
      {"%g", {123456.0}, "123456"},
      {"%g", {1e20}, "1E020"},
      {"%g", {0.00001}, "0.00001"},
      {"%g", {0.000001}, "1E-006"},
      {"%g", {0.0001}, "0.0001"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%.0n", {999.6}, "1,000"},
      {"%m", {-1234.5}, "-$1,234.50"},
      {"%p", {reinterpret_cast<const void*>(uintptr_t{0x1234})}, "00001234"},
  };
  for (const FormatCase& C : Cases) {
    EXPECT_EQ(Format(C.Fmt, C.Args), C.Expected) << C.Fmt;
  }
}

// A wrong type and a missing argument raise the same class with different messages. "%2:d" counts
// as missing because two arguments only have the indexes 0 and 1.
TEST(Format, RaisesOnMismatchOrMissingArgument) {
  const FormatCase Cases[] = {
      {"%d", {"x"}, "Format '%d' invalid or incompatible with argument"},
      {"%d", {1.5}, "Format '%d' invalid or incompatible with argument"},
      {"%d", {true}, "Format '%d' invalid or incompatible with argument"},
      {"%x", {'a'}, "Format '%x' invalid or incompatible with argument"},
      {"%s", {5}, "Format '%s' invalid or incompatible with argument"},
      {"%f", {5}, "Format '%f' invalid or incompatible with argument"},
      {"%p", {5}, "Format '%p' invalid or incompatible with argument"},
      {"%q", {5}, "Format '%q' invalid or incompatible with argument"},
      {"ab%", {}, "Format 'ab%' invalid or incompatible with argument"},
      {"%*d", {"w", 1}, "Format '%*d' invalid or incompatible with argument"},
      {"%d and %d", {1}, "No argument for format '%d and %d'"},
      {"%2:d", {1, 2}, "No argument for format '%2:d'"},
  };
  for (const FormatCase& C : Cases) {
    try {
      Format(C.Fmt, C.Args);
      // Records the missing exception without leaving the loop, so the later rows still run.
      ADD_FAILURE() << C.Fmt << " did not raise";
    } catch (const EConvertError& E) {
      EXPECT_EQ(E.Message(), C.Expected);
      EXPECT_STREQ(E.ClassName(), "EConvertError");
    }
  }
}

TEST(Format, HugeStarWidthIsBounded) {
  const std::string S = Format("%*d", {2000000000, 1});
  // The padding must stay below 1048576 characters, and the final '1' shows that the cut falls on
  // the width and not on the value.
  EXPECT_LT(S.size(), 1u << 20);
  EXPECT_EQ(S.back(), '1');
}

}  // namespace
}  // namespace mq
