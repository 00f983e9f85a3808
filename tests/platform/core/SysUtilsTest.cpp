/*
 * Table tests for the free functions on numbers, text, paths and files. The conversions and path
 * helpers are pure, so each row stands alone and is named in the failure output. The file test is
 * a sequence instead: it builds folders, puts a file among them and then deletes it, each step
 * relying on the one before.
 */
#include "platform/core/SysUtils.h"

#include <gtest/gtest.h>

#include "TempDir.h"

namespace mq {
namespace {

TEST(SysUtils, RoundsHalfToEvenAndTruncatesTowardZero) {
  struct {
    long double X;
    // 2.5 rounds to 2 and 3.5 to 4, since a tie goes to the even neighbour; -2.7 separates the two
    // functions, rounding to -3 but truncating to -2.
    int64_t Round, Trunc;
  } const Cases[] = {{2.5L, 2, 2}, {3.5L, 4, 3}, {-2.5L, -2, -2}, {0.5L, 0, 0}, {-2.7L, -3, -2}, {1.4999L, 1, 1}};
  for (const auto& C : Cases) {
    EXPECT_EQ(Round(C.X), C.Round) << static_cast<double>(C.X);
    EXPECT_EQ(Trunc(C.X), C.Trunc) << static_cast<double>(C.X);
  }
}

// Leading blanks and a sign ahead of the hex prefix are accepted, trailing blanks are not. Hex
// digits may fill all 32 bits, so $FFFFFFFF reads as -1, while $100000000 needs a 33rd bit and
// fails. The same bit pattern in decimal gets no such allowance: 2147483648 is already too large.
TEST(SysUtils, ConvertsIntegers) {
  struct {
    const char* Text;
    bool Ok;
    int Value;
  } const Cases[] = {
      {"12", true, 12},           {"  -7", true, -7},       {"+3", true, 3},
      {"$FF", true, 255},         {"0x1f", true, 31},       {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},    {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},   {"99999999999999999999", false, 0},
      {"$100000000", false, 0},   {"12x", false, 0},        {"12 ", false, 0},
      {"", false, 0},             {"-", false, 0},          {"$", false, 0},
      {"0x", false, 0},
  };
  for (const auto& C : Cases) {
    int V = 0;
    EXPECT_EQ(TryStrToInt(C.Text, V), C.Ok) << C.Text;
    // After a failure the content of V is not part of what is promised here, so it is checked only
    // on success.
    if (C.Ok) {
      EXPECT_EQ(V, C.Value) << C.Text;
    }
    // -99 is not the value of any row, so a returned default cannot pass for a parsed number.
    EXPECT_EQ(StrToIntDef(C.Text, -99), C.Ok ? C.Value : -99) << C.Text;
  }
  try {
    StrToInt("abc");
    FAIL();
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), "'abc' is not a valid integer value");
  }
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  // The argument is widened to 64 bits, giving sixteen digits, and the digit count is a minimum
  // that never shortens the result.
  EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFFFFFFFFFF");
}

TEST(SysUtils, Texts) {
  EXPECT_EQ(Trim("\t a b \r\n"), "a b");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a "), "  a");
  // Only ASCII letters change case; the two UTF-8 bytes of the accented letter must come through
  // untouched.
  EXPECT_EQ(UpperCase("abc\xC3\xA9"), "ABC\xC3\xA9");
  EXPECT_EQ(LowerCase("ÀBC"), "Àbc");
  EXPECT_EQ(CompareText("abc", "ABD") < 0, true);
  EXPECT_TRUE(SameText("Hello", "hELLO"));
  EXPECT_FALSE(SameText("Hello", "Hello!"));
  // The fourth argument makes the search ignore case, so both X and x are replaced; without it
  // only the x is.
  EXPECT_EQ(StringReplaceAll("aXbxc", "x", "--", true), "a--b--c");
  EXPECT_EQ(StringReplaceAll("aXbxc", "x", "--"), "aXb--c");
}

// FilePath keeps the final slash and Dir drops it, except at the root, where both are "/". The
// extension starts at the last dot of the file name, so rel.tar.gz gives .gz and the dot in
// /d.ir/file does not count.
TEST(SysUtils, Paths) {
  struct {
    const char* Path;
    const char* Name;
    const char* FilePath;
    const char* Dir;
    const char* Ext;
  } const Cases[] = {
      {"/a/b.jpg", "b.jpg", "/a/", "/a", ".jpg"},
      {"/x", "x", "/", "/", ""},
      {"rel.tar.gz", "rel.tar.gz", "", "", ".gz"},
      {"/d.ir/file", "file", "/d.ir/", "/d.ir", ""},
      {"/a/", "", "/a/", "/a", ""},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(ExtractFileName(C.Path), C.Name) << C.Path;
    EXPECT_EQ(ExtractFilePath(C.Path), C.FilePath) << C.Path;
    EXPECT_EQ(ExtractFileDir(C.Path), C.Dir) << C.Path;
    EXPECT_EQ(ExtractFileExt(C.Path), C.Ext) << C.Path;
  }
  EXPECT_EQ(ChangeFileExt("/d.ir/a.bmp", ".jpg"), "/d.ir/a.jpg");
  // With no extension in the name the new one is appended; the dot in the folder name must not be
  // cut at.
  EXPECT_EQ(ChangeFileExt("/d.ir/a", ".jpg"), "/d.ir/a.jpg");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
  // The root keeps its slash, because without it the path would be empty.
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
}

TEST(SysUtils, FilesAndFolders) {
  test::TempDir Dir;
  // None of the three levels exists yet, and the trailing slash must not disturb their creation.
  const std::string Deep = Dir / "one/two/three/";
  EXPECT_TRUE(ForceDirectories(Deep));
  EXPECT_TRUE(DirectoryExists(Dir / "one/two/three"));
  EXPECT_FALSE(FileExists(Dir / "one"));
  test::WriteBytes(Dir / "one/f", "x");
  EXPECT_TRUE(FileExists(Dir / "one/f"));
  EXPECT_FALSE(DirectoryExists(Dir / "one/f"));
  // A regular file stands where a folder is needed, which is reported as false and not as an
  // exception.
  EXPECT_FALSE(ForceDirectories(Dir / "one/f/sub"));
  EXPECT_TRUE(DeleteFile(Dir / "one/f"));
  EXPECT_FALSE(FileExists(Dir / "one/f"));
  EXPECT_FALSE(DeleteFile(Dir / "one/f"));
}

}  // namespace
}  // namespace mq
