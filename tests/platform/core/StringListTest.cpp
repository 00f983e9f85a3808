/*
 * Tests TStringList as a list, as comma text, as name=value pairs and as a text file. Most checks
 * flatten the list with Joined and compare one string. Sorting, duplicate handling and change
 * notices depend on properties set on the list beforehand, so the order of calls within a test
 * matters.
 */
#include <gtest/gtest.h>

#include "TempDir.h"
#include "platform/core/Classes.h"

namespace mq {
namespace {

// Puts "|" between items, so empty ones stay visible: "a|" is an "a" followed by an empty item. An
// empty list and a list of one empty item both give "", which is why the comma text cases check
// Count as well.
std::string Joined(const TStringList& L) {
  std::string R;
  for (int I = 0; I < L.Count(); ++I) R += (I ? "|" : "") + L[I];
  return R;
}

// Blanks separate items just as commas do, unless the item is quoted. A closing quote also ends
// its item, so "a"b gives two, and a doubled quote inside quotes stands for one.
TEST(StringList, ReadsCommaTextAsTheClassLibrary) {
  struct {
    const char* Text;
    int Count;
    const char* Items;
  } const Cases[] = {
      {"a b,c", 3, "a|b|c"},
      {"\"a b\",c", 2, "a b|c"},
      {"  a , b ", 2, "a|b"},
      {"a,,b", 3, "a||b"},
      {"a,", 2, "a|"},
      {"a, ", 1, "a"},  // the empty item is added only when the comma is the very last character
      {",a", 2, "|a"},
      {"\"x\"\"y\",z", 2, "x\"y|z"},
      {"\"\"", 1, ""},
      {"", 0, ""},
      {" \t ", 0, ""},
      {"\"open", 1, "open"},
      {"\"a\"b", 2, "a|b"},
      {"\xE6\x97\xA5\xE6\x9C\xAC,x", 2, "\xE6\x97\xA5\xE6\x9C\xAC|x"},
  };
  for (const auto& C : Cases) {
    TStringList L;
    L.SetCommaText(C.Text);
    EXPECT_EQ(L.Count(), C.Count) << C.Text;
    EXPECT_EQ(Joined(L), C.Items) << C.Text;
  }
}

TEST(StringList, WritesCommaTextQuotingWhatNeedsIt) {
  TStringList L;
  for (const char* S : {"a", "b c", "d\"e", "", "f,g", "tab\there"}) L.Add(S);
  const std::string Text = L.CommaText();
  // Blanks, commas, tabs and quotes force quoting. The empty item is written as "" so that it can
  // be told from no item at all, and reading the text back must restore the six items.
  EXPECT_EQ(Text, "a,\"b c\",\"d\"\"e\",\"\",\"f,g\",\"tab\there\"");
  TStringList Back;
  Back.SetCommaText(Text);
  EXPECT_EQ(Joined(Back), Joined(L));
  EXPECT_EQ(TStringList().CommaText(), "");
}

TEST(StringList, SortedListsKeepOrderAndApplyDuplicates) {
  TStringList L;
  L.SetSorted(true);
  for (const char* S : {"pear", "Apple", "fig", "apple"}) L.Add(S);
  // With Duplicates left at its default, the second spelling is dropped without an error and the
  // first one stays.
  EXPECT_EQ(Joined(L), "Apple|fig|pear");  // "apple" is a duplicate without regard to case
  EXPECT_EQ(L.IndexOf("PEAR"), 2);
  // A position chosen by the caller could break the sort order, so Insert raises on a sorted list.
  EXPECT_THROW(L.Insert(0, "x"), EListError);

  L.SetDuplicates(TDuplicates::dupError);
  EXPECT_THROW(L.Add("FIG"), EListError);
  L.SetDuplicates(TDuplicates::dupAccept);
  L.Add("fig");
  // Three items were left after the ignored and the refused duplicate; dupAccept lets a second
  // "fig" in.
  EXPECT_EQ(L.Count(), 4);

  TStringList C;
  C.SetCaseSensitive(true);
  C.Add("Key");
  EXPECT_EQ(C.IndexOf("key"), -1);
  EXPECT_EQ(C.IndexOf("Key"), 0);
}

TEST(StringList, SortingAnUnsortedList) {
  TStringList L;
  for (const char* S : {"d", "B", "a", "C", "b2"}) L.Add(S);
  L.Sort();
  EXPECT_EQ(Joined(L), "a|B|b2|C|d");
}

TEST(StringList, IndexOutOfBoundsNamesTheIndex) {
  TStringList L;
  L.Add("x");
  try {
    L.Strings(5);
    FAIL();
  } catch (const EListError& E) {
    EXPECT_EQ(E.Message(), "List index out of bounds (5)");
  }
  EXPECT_THROW(L.Delete(-1), EListError);
}

TEST(StringList, NamesAndValues) {
  TStringList L;
  L.SetText("Width=640\nname=a=b\nplain\n");
  // The name ends at the first '=', so the value may contain more of them.
  EXPECT_EQ(L.Values("NAME"), "a=b");
  EXPECT_EQ(L.Names(0), "Width");
  EXPECT_EQ(L.Names(2), "");
  EXPECT_EQ(L.ValueFromIndex(2), "");
  L.SetValue("width", "800");
  // The name is found without regard to case, and the line is rewritten with the caller's
  // spelling.
  EXPECT_EQ(L[0], "width=800");
  L.SetValue("Name", "");
  // Setting an empty value deletes the line, so "plain" moves up to index 1 and the next new name
  // lands at index 2.
  EXPECT_EQ(Joined(L), "width=800|plain");
  L.SetValue("New", "1");
  EXPECT_EQ(L[2], "New=1");
}

TEST(StringList, TextSplitsEveryLineBreakAndFilesUseCrLf) {
  TStringList L;
  L.SetText("a\r\nb\nc\rd\r\n\r\ne");
  // CR LF counts as one break, so only the doubled one before "e" produces an empty item.
  EXPECT_EQ(Joined(L), "a|b|c|d||e");
  L.SetText("one\n");
  // A break at the end closes the last line and does not start an empty one.
  EXPECT_EQ(L.Count(), 1);

  test::TempDir Dir;
  TStringList S;
  S.Add("first");
  S.Add("");
  S.Add("last");
  S.LineBreak = "\n";
  S.SaveToFile(Dir / "list.txt");
  // SaveToFile writes CR LF although LineBreak was set to "\n", and it ends the last line too.
  EXPECT_EQ(test::ReadBytes(Dir / "list.txt"), "first\r\n\r\nlast\r\n");
  TStringList Back;
  Back.LoadFromFile(Dir / "list.txt");
  EXPECT_EQ(Joined(Back), "first||last");
  EXPECT_THROW(Back.LoadFromFile(Dir / "missing.txt"), EFOpenError);
}

TEST(StringList, AssignCopiesAndForeignSourcesRaise) {
  TStringList A, B;
  A.Add("x");
  B.Assign(&A);
  EXPECT_EQ(Joined(B), "x");
  try {
    B.Assign(nullptr);
    FAIL();
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), "Cannot assign a nil to a TStringList");
  }
  // A plain TPersistent does not know how to take over a list; the message names the source class
  // first and the target second.
  TPersistent P;
  try {
    P.Assign(&A);
    FAIL();
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), "Cannot assign a TStringList to a TPersistent");
  }
}

TEST(StringList, OnChangeWaitsForEndUpdate) {
  TStringList L;
  int Calls = 0;
  L.OnChange = [&](TObject*) { ++Calls; };
  L.BeginUpdate();
  L.Add("a");
  L.Add("b");
  EXPECT_EQ(Calls, 0);
  L.EndUpdate();
  // The two additions inside the update are reported by a single call when it ends.
  EXPECT_EQ(Calls, 1);
}

}  // namespace
}  // namespace mq
