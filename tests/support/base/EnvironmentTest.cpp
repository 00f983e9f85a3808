/*
 * Tests the message boxes, program paths, error texts, version lookup, folder write check and
 * Windows version detection that the program builds on. Box tests swap in a scripted ui host and
 * read back the requests it recorded. The folder tests work on real files and judge the write
 * check both by its answer and by what it leaves on disk. For read-only folders the check may run
 * in a forked child, whose exit code carries the answer back. Version detection is fed hand-filled
 * records, so its table can be tested on a system that is none of those listed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "PrivateRuntime.h"
#include "platform/core/DateTime.h"
#include "platform/system/SystemInfo.h"
#include "platform/ui/UiSeam.h"
#include "support/UApplicationCommon.h"
#include "support/UPlatform.h"

namespace mq {
namespace {

namespace fs = std::filesystem;

class ScriptedBoxes : public ::testing::Test {
 protected:
  // SetUi returns the host that was in place. It is kept and put back in TearDown, since Ui_ dies
  // with the fixture and later tests would otherwise reach a destroyed host.
  void SetUp() override { Old_ = SetUi(&Ui_); }
  void TearDown() override { SetUi(Old_); }
  TScriptedUi Ui_;
  IUiHost* Old_ = nullptr;
};

TEST_F(ScriptedBoxes, ConfirmBoxAsksYesOrNo) {
  // One answer is scripted for two calls: the first box takes mrYes, and the second finds none
  // left and falls back to its EscapeResult.
  Ui_.MessageAnswers = {mrYes};
  EXPECT_EQ(ConfirmBox("中止しますか。"), mrYes);
  EXPECT_EQ(ConfirmBox("again"), mrNo);  // Escape answers No
  ASSERT_EQ(Ui_.Messages.size(), 2u);
  const TMessageRequest& R = Ui_.Messages[0];
  EXPECT_EQ(R.Text, "中止しますか。");
  EXPECT_EQ(R.Caption, "確認");
  EXPECT_EQ(R.Type, TMsgDlgType::mtConfirmation);
  EXPECT_EQ(R.Buttons, unsigned{mbYes | mbNo});
  EXPECT_EQ(R.DefaultResult, mrYes);
  EXPECT_EQ(R.EscapeResult, mrNo);
}

TEST_F(ScriptedBoxes, OtherBoxesCarryTheirCaptionsAndIcons) {
  InformationBox("i");
  ErrorBox("e");
  ErrorBoxFmt("%d files, %s", {3, "x"});
  WarningBox("w");
  struct Expected {
    const char* Text;
    const char* Caption;
    TMsgDlgType Type;
  } Cases[] = {{"i", "情報", TMsgDlgType::mtInformation},
               {"e", "エラー", TMsgDlgType::mtError},
               {"3 files, x", "エラー", TMsgDlgType::mtError},
               {"w", "警告", TMsgDlgType::mtWarning}};
  ASSERT_EQ(Ui_.Messages.size(), 4u);
  // Messages are recorded in call order, so the rows of Cases must stay in the order of the four
  // calls above.
  for (std::size_t I = 0; I < 4; ++I) {
    EXPECT_EQ(Ui_.Messages[I].Text, Cases[I].Text);
    EXPECT_EQ(Ui_.Messages[I].Caption, Cases[I].Caption);
    EXPECT_EQ(Ui_.Messages[I].Type, Cases[I].Type);
    EXPECT_EQ(Ui_.Messages[I].Buttons, unsigned{mbOK});
  }
}

TEST_F(ScriptedBoxes, ForegroundGoesThroughTheSeam) {
  // The address of this local serves as a window handle that nothing else can share, so the
  // recorded pointer proves that the same handle was passed on.
  int Window = 0;
  ForceForegroundWindow(&Window);
  EXPECT_EQ(Ui_.Raised, std::vector<TWindowHandle>{&Window});
}

TEST(Environment, PathsComeFromTheExecutable) {
  const std::string Exe = ExecutablePath();
  const std::string Dir = Exe.substr(0, Exe.rfind('/'));
  // The expected name is that of the test executable itself, so renaming the build target breaks
  // this check and the ini path below.
  EXPECT_EQ(ApplicationBaseName(), "support_base_tests");
  EXPECT_EQ(ApplicationDir(false), Dir);
  EXPECT_EQ(ApplicationDir(true), Dir + "/");
  EXPECT_EQ(ApplicationIniPath(), Dir + "/support_base_tests.ini");
  EXPECT_TRUE(PathExists(Exe));
  EXPECT_TRUE(PathExists(Dir));
  EXPECT_FALSE(PathExists(Dir + "/no such file"));
  EXPECT_FALSE(PathExists(""));
}

TEST(Environment, ErrorsAndTexts) {
  struct Case {
    std::function<void()> Raise;
    const char* Message;
  } Cases[] = {
      {[] { RaiseError(""); }, "Test exception raise."},
      {[] { RaiseError("boom"); }, "boom"},
      {[] { RaiseErrorFmt("%s:%d", {"a", 7}); }, "a:7"},
  };
  // A call that returns normally reaches ADD_FAILURE, so a missing exception is reported with the
  // message it should have carried, and the loop goes on to the next case.
  for (const auto& C : Cases) {
    try {
      C.Raise();
      ADD_FAILURE() << "no exception for " << C.Message;
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), C.Message);
      EXPECT_STREQ(E.ClassName(), "Exception");
    }
  }
  std::string Text;
  AppendWindowsError(5, "", Text);
  EXPECT_EQ(Text, "Windows Error Code = 5," + std::string(strerror(5)));
  // Text still holds the previous message here, yet the expected result has no trace of it: the
  // call replaces the string.
  AppendWindowsError(ENOENT, "Open", Text);
  EXPECT_EQ(Text, "Open,Windows Error Code = 2,No such file or directory");
  SystemErrorText(EACCES, Text);
  EXPECT_EQ(Text, "Permission denied");
}

// Styles 0 and 1 give the same long notice, style 2 a short one without the reserved phrase, and
// style 3 leaves the caller's string untouched.
TEST(Environment, RightsNotices) {
  std::string Long, Short, Other = "unchanged";
  RightsNoticeText("2008-2009", 0, Long);
  RightsNoticeText("2008-2009", 2, Short);
  RightsNoticeText("2008-2009", 3, Other);
  EXPECT_NE(Long.find("2008-2009"), std::string::npos);
  EXPECT_NE(Short.find("2008-2009"), std::string::npos);
  EXPECT_TRUE(Long.ends_with("All rights reserved."));
  EXPECT_EQ(Short.find("reserved"), std::string::npos);
  EXPECT_EQ(Other, "unchanged");
  std::string Style1, Current;
  RightsNoticeText("2008-2009", 1, Style1);
  EXPECT_EQ(Style1, Long);
  RightsNoticeText("", 2, Current);
  EXPECT_NE(Current.find(FormatDateTime("yyyy", Now())), std::string::npos);
}

TEST(Environment, ProductVersionOfAFile) {
  EXPECT_EQ(ProductVersionText(MQ_VERSIONED_FIXTURE), "2.34.5");
  EXPECT_EQ(ProductVersionText(ExecutablePath()), "1.01.0");  // the project's own 1.0.1.0
  const std::string Plain = test::MakeTempDir("plain") + "/readme.txt";
  std::ofstream(Plain) << "no version data\n";
  EXPECT_EQ(ProductVersionText(Plain), "");
  EXPECT_EQ(ProductVersionText(Plain + ".missing"), "");
}

TEST(Environment, MediaCheckNeverFollowsAPlantedLink) {
  const std::string Dir = test::MakeTempDir("media");
  const std::string Target = test::MakeTempDir("target") + "/precious.txt";
  std::ofstream(Target) << "keep me";
  fs::create_symlink(Target, Dir + "/MediaCheck");
  EXPECT_FALSE(MediaCheckFolder(Dir));
  EXPECT_TRUE(fs::is_symlink(Dir + "/MediaCheck"));
  // Reading the target back shows that nothing was written or truncated through the link, which
  // the link's survival alone would not prove.
  std::ifstream In(Target);
  std::string Kept((std::istreambuf_iterator<char>(In)), {});
  EXPECT_EQ(Kept, "keep me");
}

TEST(Environment, MediaCheckLeavesNoProbe) {
  const std::string Dir = test::MakeTempDir("media");
  EXPECT_TRUE(MediaCheckFolder(Dir));
  // symlink_status looks at the entry itself, so a leftover link would be noticed even if it
  // pointed nowhere.
  EXPECT_FALSE(fs::exists(fs::symlink_status(Dir + "/MediaCheck")));
  // A probe left by an earlier run is a plain file: it is removed and the check goes on.
  std::ofstream(Dir + "/MediaCheck") << "";
  EXPECT_TRUE(MediaCheckFolder(Dir));
  EXPECT_FALSE(fs::exists(Dir + "/MediaCheck"));
  // A folder of that name is not ours to remove.
  fs::create_directory(Dir + "/MediaCheck");
  EXPECT_FALSE(MediaCheckFolder(Dir));
  EXPECT_TRUE(fs::is_directory(Dir + "/MediaCheck"));
  EXPECT_FALSE(MediaCheckFolder(Dir + "/missing"));
  // The program folder of this test is writable.
  EXPECT_TRUE(MediaCheck());
  // ApplicationDir(true) already ends in a slash, so the name is appended directly.
  EXPECT_FALSE(fs::exists(ApplicationDir(true) + "MediaCheck"));
}

// The answer of MediaCheckFolder(Dir) from a user that the folder's mode binds: root writes
// read-only folders, so as root the check runs in a child that has become another user.
bool MediaCheckAsUser(const std::string& Dir) {
  if (geteuid() != 0) return MediaCheckFolder(Dir);
  pid_t Child = fork();
  if (Child == 0) {
    // The group must change first: once the user id is given up, the process no longer has the
    // right to change its group.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    // Exit codes are 1 for writable, 0 for not writable and 2 for a failed change of user. _exit
    // skips the exit handlers and stream buffers copied from the parent test process.
    _exit(MediaCheckFolder(Dir) ? 1 : 0);
  }
  int Status = -1;
  waitpid(Child, &Status, 0);
  // Codes above 1 and deaths by signal fail the test here, so they can't pass for a "not writable"
  // answer.
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) <= 1) << "the check did not run";
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 1;
}

TEST(Environment, MediaCheckOnAReadOnlyFolder) {
  struct {
    mode_t Mode;
    bool Writable;
  } const Cases[] = {{0555, false}, {0777, true}};
  for (const auto& C : Cases) {
    // Below /tmp, so that another user can reach it.
    char Template[] = "/tmp/mq-media-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so Template must be a writable array,
    // filled afresh in each round.
    ASSERT_NE(mkdtemp(Template), nullptr);
    const std::string Dir = Template;
    // mkdtemp creates the folder with mode 0700 for its owner, so without this the other user
    // could not even enter it.
    ASSERT_EQ(chmod(Dir.c_str(), C.Mode), 0);
    EXPECT_EQ(MediaCheckAsUser(Dir), C.Writable) << std::oct << C.Mode;
    EXPECT_FALSE(fs::exists(fs::symlink_status(Dir + "/MediaCheck"))) << std::oct << C.Mode;
    // Gives the owner full access again, so that an unprivileged run can also clear out a folder
    // that was 0555.
    chmod(Dir.c_str(), 0700);
    fs::remove_all(Dir);
  }
}

// Rows are platform id, major, minor and service text. The text matters for 4.0 and 4.10 under id
// 1: "b" matches in either case and turns 4.0 into wpWin95OSR2, while " B" with its leading space
// stays wpWin95. A minor number between known ones, such as 4.5, gives wpUnknown and is not
// rounded to a neighbour.
TEST(Platform, DetectionByVersionRecord) {
  struct Case {
    uint32_t Id, Major, Minor;
    const char* Csd;
    TWindowsPlatform Expected;
  } Cases[] = {
      {0, 3, 10, "", wpWin32s},
      {1, 4, 0, "", wpWin95},
      {1, 4, 0, " B", wpWin95},  // the whole text must match
      {1, 4, 0, "b", wpWin95OSR2},
      {1, 4, 0, "C", wpWin95OSR2},
      {1, 4, 10, "A", wpWin98SE},
      {1, 4, 10, "", wpWin98},
      {1, 4, 90, "", wpWinMe},
      {1, 4, 5, "", wpUnknown},
      {2, 3, 51, "", wpWinNT3},
      {2, 4, 0, "Service Pack 6", wpWinNT4},
      {2, 5, 0, "", wpWin2000},
      {2, 5, 1, "Service Pack 2", wpWinXP},
      {2, 5, 2, "", wpWin2003},
      {2, 5, 3, "", wpUnknown},
      {2, 6, 0, "", wpUnknown},
      {VER_PLATFORM_LINUX, 6, 1, "", wpUnknown},
  };
  for (const auto& C : Cases) {
    TOSVersionInfo Info;
    Info.dwPlatformId = C.Id;
    Info.dwMajorVersion = C.Major;
    Info.dwMinorVersion = C.Minor;
    Info.szCSDVersion = C.Csd;
    EXPECT_EQ(DetectPlatformFrom(Info), C.Expected) << C.Id << " " << C.Major << "." << C.Minor << " " << C.Csd;
  }
  EXPECT_EQ(DetectPlatform(), wpUnknown);
  TOSVersionInfo Info;
  GetOSVersionInfo(Info);
  // The size matches the Windows ANSI record: five 4-byte fields and 128 characters, 20 + 128 =
  // 148.
  EXPECT_EQ(Info.dwOSVersionInfoSize, 148u);
  // Numbers off either end of the name table have texts of their own: -1 is the unknown platform,
  // while 12, just past the last named one, is taken as a newer Windows.
  EXPECT_EQ(PlatformName(-1), "UNKNOWN PLATFORM");
  EXPECT_EQ(PlatformName(0), "");
  EXPECT_EQ(PlatformName(6), "Win32 on Windows 98 Me");
  EXPECT_EQ(PlatformName(11), "Win32 on Windows 2003");
  EXPECT_EQ(PlatformName(12), "New Windows Series Platform");
}

}  // namespace
}  // namespace mq
