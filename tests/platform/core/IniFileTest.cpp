/*
 * Exercises TIniFile on real files in a scratch folder, comparing whole file contents byte for
 * byte after each write. The fixture writes the same sample before each of its tests, and the
 * tests then read through TIniFile or change a key and compare the result with an expected string
 * edited in the same way. This shows both that the change arrived and that the comments, junk
 * lines and blank lines around it survived.
 */
#include "platform/core/IniFiles.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "TempDir.h"

namespace mq {
namespace {

// Each oddity here serves a case below: blanks around a key and value, matching and mixed quotes,
// a commented-out key, a line without '=', and a second [main] that differs from the first only in
// case.
const std::string Sample =
    "; settings of the program\r\n"
    "[Main]\r\n"
    "  Width = 640 \r\n"
    "Name=\"quoted value\"\r\n"
    "Single='x'\r\n"
    "Mixed=\"a'\r\n"
    "Hex=0x10\r\n"
    "Flag=1\r\n"
    ";Width=1\r\n"
    "junk line\r\n"
    "\r\n"
    "[main]\r\n"
    "Width=999\r\n"
    "Other=only here\r\n"
    "[Foreign]\r\n"
    "Key=v\r\n";

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override { test::WriteBytes(Path(), Sample); }
  std::string Path() const { return Dir / "settings.ini"; }
  std::string Contents() const { return test::ReadBytes(Path()); }
  test::TempDir Dir;
};

TEST_F(IniFileTest, ReadsWithProfileSemantics) {
  TIniFile Ini(Path());
  struct {
    const char* Section;
    const char* Key;
    const char* Expected;
  } const Cases[] = {
      {"MAIN", "width", "640"},           // case-insensitive, trimmed, first section wins
      {"Main", "Name", "quoted value"},   // matching quotes removed
      {"Main", "Single", "x"},
      {"Main", "Mixed", "\"a'"},          // quotes that do not match stay
      {"main", "Other", "default"},       // only in the second [main]: not found
      {"Main", "junk line", "default"},
      {"Foreign", "key", "v"},
      {"Nowhere", "Width", "default"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Ini.ReadString(C.Section, C.Key, "default"), C.Expected) << C.Section << "/" << C.Key;

  EXPECT_EQ(Ini.ReadInteger("Main", "Hex", 0), 16);
  EXPECT_EQ(Ini.ReadInteger("Main", "Width", 0), 640);
  // "quoted value" is present but not a number, so the default 7 comes back just as it does for a
  // missing key.
  EXPECT_EQ(Ini.ReadInteger("Main", "Name", 7), 7);
  EXPECT_EQ(Ini.ReadInteger("Main", "Missing", -3), -3);
  EXPECT_TRUE(Ini.ReadBool("Main", "Flag", false));
  EXPECT_TRUE(Ini.ReadBool("Main", "Missing", true));
  EXPECT_FALSE(Ini.ReadBool("Main", "Missing", false));

  TStringList L;
  Ini.ReadSection("main", L);
  // The commented-out Width and the line without '=' are not keys, and Other is absent because it
  // stands in the second section of that name.
  EXPECT_EQ(L.CommaText(), "Width,Name,Single,Mixed,Hex,Flag");
  Ini.ReadSections(L);
  // Sections are listed as they stand in the file, so Main and main both appear although a lookup
  // treats them as one name. The keys from the previous call are gone, so the list is replaced and
  // not extended.
  EXPECT_EQ(L.CommaText(), "Main,main,Foreign");
  Ini.ReadSectionValues("Foreign", L);
  EXPECT_EQ(L.CommaText(), "Key=v");
  EXPECT_TRUE(Ini.ValueExists("MAIN", "HEX"));
  EXPECT_FALSE(Ini.SectionExists("Nowhere"));
}

TEST_F(IniFileTest, WritesChangeOnlyTheirLine) {
  TIniFile Ini(Path());
  std::string Expected = Sample;

  Ini.WriteString("main", "WIDTH", "800");
  // 14 is the length of "  Width = 640 " with its blanks. The whole line is rewritten with the key
  // spelled as the caller gave it, while its line break stays.
  Expected.replace(Expected.find("  Width = 640 "), 14, "WIDTH=800");
  EXPECT_EQ(Contents(), Expected);

  Ini.WriteBool("MAIN", "Added", false);
  // The text found starts at the blank line's own break, so the new key is expected after "junk
  // line" and before the blank line that separates the sections.
  Expected.insert(Expected.find("\r\n[main]"), "Added=0\r\n");
  EXPECT_EQ(Contents(), Expected);

  Ini.WriteInteger("Foreign", "New", 5);
  Expected += "New=5\r\n";
  EXPECT_EQ(Contents(), Expected);

  Ini.WriteString("Fresh", "a", "b");
  // An unknown section is appended at the end of the file together with its first key.
  Expected += "[Fresh]\r\na=b\r\n";
  EXPECT_EQ(Contents(), Expected);
  EXPECT_EQ(Ini.ReadString("fresh", "A", ""), "b");

  Ini.DeleteKey("Main", "Single");
  // 12 counts the ten characters of Single='x' and the two of its line break, so no blank line is
  // left behind.
  Expected.erase(Expected.find("Single='x'\r\n"), 12);
  EXPECT_EQ(Contents(), Expected);

  Ini.EraseSection("Foreign");
  // New=5 was added to this section above, so it goes too; [Fresh], which follows, must stay.
  Expected.erase(Expected.find("[Foreign]"), std::string("[Foreign]\r\nKey=v\r\nNew=5\r\n").size());
  EXPECT_EQ(Contents(), Expected);
}

TEST_F(IniFileTest, MissingFileReadsAsEmptyAndIsCreatedOnWrite) {
  TIniFile Ini(Dir / "new.ini");
  EXPECT_EQ(Ini.ReadString("S", "K", "d"), "d");
  EXPECT_EQ(Ini.ReadInteger("S", "K", 9), 9);
  Ini.WriteString("S", "K", "v");
  EXPECT_EQ(test::ReadBytes(Dir / "new.ini"), "[S]\r\nK=v\r\n");
}

TEST_F(IniFileTest, AValueWithALineBreakCannotForgeLines) {
  TIniFile Ini(Dir / "new.ini");
  Ini.WriteString("S", "Dir", "/tmp/a\n[Evil]\nK=1");
  // The value ends at its first line break. Written whole, it would add a section and a key that a
  // later read would take as real.
  EXPECT_EQ(test::ReadBytes(Dir / "new.ini"), "[S]\r\nDir=/tmp/a\r\n");
  EXPECT_FALSE(Ini.SectionExists("Evil"));
}

TEST_F(IniFileTest, LastLineWithoutBreakGetsOneWhenSomethingFollows) {
  test::WriteBytes(Path(), "[S]\nA=1");
  TIniFile Ini(Path());
  Ini.WriteString("S", "B", "2");
  // The old "\n" is kept as it is; only the break missing after A=1 and the one after the new line
  // are written as CR LF.
  EXPECT_EQ(Contents(), "[S]\nA=1\r\nB=2\r\n");
}

TEST_F(IniFileTest, KeepsTheModeAndRaisesWhenItCannotWrite) {
  // Sets the mode explicitly, because the mode of a new file depends on the umask of whoever runs
  // the tests.
  ASSERT_EQ(::chmod(Path().c_str(), 0640), 0);
  TIniFile(Path()).WriteString("Main", "Width", "1");
  struct stat St {};
  ASSERT_EQ(::stat(Path().c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0640u);

  // A missing parent folder makes the write fail even for root, which a read-only mode would not
  // do.
  const std::string Bad = Dir / "no-such-folder/x.ini";
  try {
    TIniFile(Bad).WriteString("S", "K", "v");
    FAIL();
  } catch (const EIniFileException& E) {
    EXPECT_EQ(E.Message(), "Unable to write to " + Bad);
  }
}

}  // namespace
}  // namespace mq
