/*
 * Checks the message and caption tables in two ways: through the lookup functions, by language and
 * number, and by walking the raw rows to pin their order.
 */
#include <gtest/gtest.h>

#include <set>

#include "support/UStringTable.h"

namespace mq {
namespace {

// Language 0 is Japanese and 1 is English. An empty result has two causes: 917 exists but has no
// English text, while 999 has no row at all. The number -1 ends the table and must not be found as
// a row.
TEST(StringTable, LooksUpByNumberAndLanguage) {
  struct Case {
    int Language, Id;
    const char* Text;
  } Cases[] = {
      {0, 106, "全てのファイル (*.*)|*.*"},
      {0, 121, "\xEF\xBE\x8C\xEF\xBD\xA7\xEF\xBD\xB2\xEF\xBE\x99"},  // half-width katakana
      {0, 920, "ファイルを\xEF\xBC\x91つだけ選択して下さい。"},                // full-width one
      {0, 124, ""},
      {1, 124, "Drag&&Drop file,directory or"},
      {1, 125, "Select one of following."},
      {0, 128, "%dファイル以下になるようにして下さい。"},
      {0, 917, "入出力が同じファイルです,%s"},
      {1, 917, ""},
      {1, 103, "Delete select item"},
      {0, 999, ""},
      {1, 999, ""},
      {0, -1, ""},
      {2, 100, ""},
      {-1, 100, ""},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(GetMessageTableText(C.Language, C.Id), C.Text) << C.Language << "/" << C.Id;
  EXPECT_EQ(GetCaptionTableText(1, 12), " File &List ");
  EXPECT_EQ(GetCaptionTableText(1, 6), "&Open outpur dir");
  EXPECT_EQ(GetCaptionTableText(0, 1), "");
  EXPECT_EQ(GetCaptionTableText(1, 100), "");
}

TEST(StringTable, RowsStandInTheirOrderOnce) {
  // The order is not numeric: 111 follows 113, 121 follows 123 and 917 follows 919. Comparing the
  // whole list also catches a doubled or missing row.
  const std::vector<int> Order = {
      124, 125, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 112, 113, 111,
      114, 115, 116, 117, 118, 119, 120, 122, 123, 121, 126, 127, 128, 200, 201, 202,
      203, 204, 205, 206, 207, 900, 901, 902, 903, 904, 905, 906, 907, 908, 909, 910,
      911, 912, 913, 914, 915, 916, 918, 919, 917, 920, 925, 921, 922, 923, 924};
  std::vector<int> Ids;
  // The walk relies on the closing row with Id -1; without it the loop would run past the array.
  for (const auto* Row = MessageStringTable; Row->Id != -1; ++Row) Ids.push_back(Row->Id);
  EXPECT_EQ(Ids, Order);
  std::vector<int> Captions;
  for (const auto* Row = CaptionStringTable; Row->Id != -1; ++Row) {
    Captions.push_back(Row->Id);
    EXPECT_STREQ(Row->JapaneseText, "");
  }
  EXPECT_EQ(Captions, (std::vector<int>{1, 2, 3, 4, 5, 6, 12, 13, 14, 15, 16}));
}

}  // namespace
}  // namespace mq
