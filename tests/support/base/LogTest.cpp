/*
 * Exercises the log manager classes and the application-wide log functions on real files in a
 * fresh temporary folder, then compares the files byte for byte. The fixture installs a scripted
 * UI host and a fixed clock before each test and puts the former ones back afterwards, so stamps
 * and message boxes are predictable. The write calls hand the line back through a string argument,
 * which is checked apart from the file because the two can differ by stamp and line end. State
 * shared between holders of one path shows up as a named mutex and in whether opening empties the
 * file.
 */
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "PrivateRuntime.h"
#include "platform/core/DateTime.h"
#include "platform/system/NamedMutex.h"
#include "platform/system/SystemInfo.h"
#include "platform/ui/UiSeam.h"
#include "support/CAppSupport.h"
#include "support/UApplicationCommon.h"
#include "support/UMd5.h"

namespace mq {
namespace {

namespace fs = std::filesystem;

// Binary mode and stream-buffer iterators keep every CR, LF and blank as stored. A file that
// cannot be opened also reads as "", so an empty result alone does not prove that the file exists.
std::string ReadAll(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(In)), {});
}

// The one-digit month, minute and second make zero padding visible: the stamp must read 2009/01/31
// 14:05:09.
TDateTime FixedMoment() { return EncodeDate(2009, 1, 31) + EncodeTime(14, 5, 9, 0); }

// Every test gets scripted boxes, a fixed clock and no application log left behind.
class LogTest : public ::testing::Test {
 protected:
  // Both setters return what was installed before, which TearDown needs to undo the change.
  void SetUp() override {
    OldUi_ = SetUi(&Ui_);
    OldClock_ = SetLogClock(&FixedMoment);
    Dir_ = test::MakeTempDir("log");
    Path_ = Dir_ + "/marrowquill_Application.log";
  }
  // The log is closed while the scripted host and fixed clock are still installed. The host must
  // be put back here because Ui_ is a member and dies with the fixture.
  void TearDown() override {
    CloseApplicationLog();
    SetLogClock(OldClock_);
    SetUi(OldUi_);
  }
  TScriptedUi Ui_;
  IUiHost* OldUi_ = nullptr;
  TLogClock OldClock_ = nullptr;
  std::string Dir_, Path_;
};

// The two forms differ in more than the result argument: one folder ends in a slash and the other
// does not, and the program name loses its extension in the first, so marrowquill.bin gives
// marrowquill_.
TEST_F(LogTest, FileNamesFollowThePattern) {
  EXPECT_EQ(MakeLogFileName("/opt/mq/", "marrowquill.bin", "Application", "log"),
            "/opt/mq/marrowquill_Application.log");
  std::string Path;
  MakeLogFileName("/opt/mq", "marrowquill", "Exec", "log", Path);
  EXPECT_EQ(Path, "/opt/mq/marrowquill_Exec.log");
}

TEST_F(LogTest, StampedAndPlainLinesByteForByte) {
  TASPrivateLogManager Log(Path_);
  ASSERT_TRUE(Log.OpenReport(1));
  std::string Line;
  Log.WriteReportStamped("Exception,Out of memory", Line, FixedMoment());
  EXPECT_EQ(Line, "2009/01/31 14:05:09,Exception,Out of memory");
  Log.WriteReportFmt("%s\t%s", {"画像の読込みに失敗しました", "/a b.png"}, Line);
  EXPECT_EQ(Line, "画像の読込みに失敗しました\t/a b.png");
  // No moment is passed, so the stamp in the file comes from the fixture's clock. The returned
  // line stays bare here, while WriteReportStamped above returns it with the stamp.
  WriteLogLine(Log, "launch viewer", Line);
  EXPECT_EQ(Line, "launch viewer");
  EXPECT_EQ(ReadAll(Path_),
            "2009/01/31 14:05:09,Exception,Out of memory\r\n"
            "画像の読込みに失敗しました\t/a b.png\r\n"
            "2009/01/31 14:05:09,launch viewer\r\n");
}

TEST_F(LogTest, ApplicationLogHeaderAndLevels) {
  // The temporary stream is destroyed at the end of this statement, so the old bytes are in the
  // file before the log opens it.
  std::ofstream(Path_) << "old run\r\n";
  ASSERT_TRUE(OpenApplicationLog(Path_));
  std::string Line;
  // The last two cases use numbers that match no named level. They are still written, with nothing
  // before the comma.
  const struct {
    TLogLevel Level;
    const char* Line;
  } Cases[] = {{llInformation, "Information,text"}, {llWarning, "Warning,text"},
               {llError, "Error,text"},             {llException, "Exception,text"},
               {llFatal, "Fatal,text"},             {llMessage, "Message,text"},
               {llEvent, "Event,text"},             {llDebug, "Debug,text"},
               {2, ",text"},                        {-1, ",text"}};
  std::string Expected;
  for (const auto& C : Cases) {
    WriteLog(C.Level, "text", Line);
    EXPECT_EQ(Line, C.Line);
    Expected += std::string("2009/01/31 14:05:09,") + C.Line + "\r\n";
  }
  WriteLogFmt(llInformation, "File count : %d", {12}, Line);
  EXPECT_EQ(Line, "Information,File count : 12");
  Expected += "2009/01/31 14:05:09,Information,File count : 12\r\n";
  LogLine("plain", Line);
  EXPECT_EQ(Line, "plain");
  Expected += "2009/01/31 14:05:09,plain\r\n";

  // The kernel's release as the header reports it: major.minor, the patch as the build and the
  // rest as the service-pack text.
  struct utsname U {};
  ASSERT_EQ(uname(&U), 0);
  unsigned Major = 0, Minor = 0, Patch = 0;
  int Used = 0;
  // Two numbers are enough, since %n does not count in the result. Used is set only when the patch
  // was read too; otherwise it stays 0 and Rest is empty. For "5.15.0-91-generic" the numbers are
  // 5, 15 and 0, Used is 6 and Rest starts as "-91-generic".
  ASSERT_GE(std::sscanf(U.release, "%u.%u.%u%n", &Major, &Minor, &Patch, &Used), 2);
  std::string Rest = Used > 0 ? U.release + Used : "";
  // Just one separator goes, so "-91-generic" becomes "91-generic" and its inner hyphen stays.
  if (!Rest.empty() && std::string("-.+_").find(Rest[0]) != std::string::npos) Rest.erase(0, 1);
  const std::string Header = "#Platform : \r\n#Operating System Version : " + std::to_string(Major) + "." +
                             std::to_string(Minor) + " (Build " + std::to_string(Patch) + ": " + Rest +
                             ")\r\n#Path : " + ExecutablePath() + "\r\n";
  EXPECT_EQ(ReadAll(Path_), Header + Expected);  // emptied at the start: "old run" is gone
}

TEST_F(LogTest, NothingIsWrittenWithoutALog) {
  // The preset text shows that the call clears the argument instead of leaving it alone.
  std::string Line = "stale";
  WriteLog(llEvent, "OnCreate.", Line);
  EXPECT_EQ(Line, "");
  Line = "stale";
  WriteLogFmt(llInformation, "%d", {"not even formatted"}, Line);  // a mismatch would raise
  EXPECT_EQ(Line, "");
  Line = "stale";
  LogLine("x", Line);
  EXPECT_EQ(Line, "");
  EXPECT_TRUE(fs::is_empty(Dir_));
}

TEST_F(LogTest, ASecondHolderAppendsALaterOneStartsAfresh) {
  // The mutex name is the hex MD5 of the path's bytes, so the test can look for it without asking
  // the log object.
  const std::string Mutex = MD5Buffer(Path_.data(), Path_.size());
  std::string Line;
  {
    TASPrivateLogManager First(Path_);
    ASSERT_TRUE(First.OpenReport(1));
    EXPECT_TRUE(TNamedMutex::Exists(Mutex));
    First.WriteReport("one", Line);
    // Opened with mode 1 like First, yet "one" survives: the file is emptied only when no other
    // holder has the path.
    TASPrivateLogManager Second(Path_);
    ASSERT_TRUE(Second.OpenReport(1));
    Second.WriteReport("two", Line);
    // First writes again after Second, and its line must land behind "two" and not over it.
    First.WriteReport("three", Line);
    EXPECT_EQ(ReadAll(Path_), "one\r\ntwo\r\nthree\r\n");
  }
  // Leaving the block destroyed both holders, and the mutex went with them.
  EXPECT_FALSE(TNamedMutex::Exists(Mutex));
  {
    TASPrivateLogManager Keeper(Path_);
    ASSERT_TRUE(Keeper.OpenReport(0));  // mode 0 keeps what is there
    EXPECT_EQ(ReadAll(Path_), "one\r\ntwo\r\nthree\r\n");
  }
  TASPrivateLogManager Later(Path_);
  ASSERT_TRUE(Later.OpenReport(1));
  EXPECT_EQ(ReadAll(Path_), "");
  EXPECT_TRUE(Ui_.Messages.empty());
}

// The application log counts as the first holder, so mode 1 does not empty the file. Searching for
// both lines as one piece skips the header in front and shows that nothing was put between them.
TEST_F(LogTest, ReopeningTheApplicationLogAppends) {
  ASSERT_TRUE(OpenApplicationLog(Path_));
  WriteLog(llEvent, "first");
  TASDebugUtils Other(Path_);
  ASSERT_TRUE(Other.OpenReport(1));
  std::string Line;
  Other.WriteReport("other", Line);
  EXPECT_NE(ReadAll(Path_).find("Event,first\r\nother\r\n"), std::string::npos);
}

TEST_F(LogTest, PathsOfAnyLength) {
  // Each round adds 151 bytes until at least 2000 are reached. The 150-character names stay below
  // the usual 255-byte limit for one name, so only the total length is put to the test.
  std::string Deep = Dir_;
  while (Deep.size() < 2000) Deep += "/" + std::string(150, 'd');
  fs::create_directories(Deep);
  const std::string Path = Deep + "/long.log";
  ASSERT_GT(Path.size(), 2000u);
  TASPrivateLogManager Log(Path);
  ASSERT_TRUE(Log.OpenReport(1));
  EXPECT_TRUE(TNamedMutex::Exists(MD5Buffer(Path.data(), Path.size())));
  std::string Line;
  Log.WriteReport("deep", Line);
  EXPECT_EQ(ReadAll(Path), "deep\r\n");
}

TEST_F(LogTest, ADeletedFileStaysDeleted) {
  TASPrivateLogManager Log(Path_);
  ASSERT_TRUE(Log.OpenReport(1));
  std::string Line;
  Log.WriteReport("kept", Line);
  fs::remove(Path_);
  // With the file gone, the call neither raises nor creates it again, but still hands the text
  // back. Report shows the same loss by counting 0 lines.
  EXPECT_NO_THROW(Log.WriteReport("lost", Line));
  EXPECT_EQ(Line, "lost");
  EXPECT_FALSE(fs::exists(Path_));
  TStringList Lines;
  Lines.Add("also lost");
  EXPECT_EQ(Log.Report(Lines), 0);
  EXPECT_FALSE(fs::exists(Path_));
}

TEST_F(LogTest, ReportAppendsAListAndCountsIt) {
  TASPrivateLogManager Log(Path_);
  TStringList Lines;
  Lines.Add("a");
  Lines.Add("b");
  EXPECT_EQ(Log.Report(Lines), 0);  // not active yet
  ASSERT_TRUE(Log.OpenReport(1));
  EXPECT_EQ(Log.Report(TStringList()), 0);
  EXPECT_EQ(Log.Report(Lines), 2);
  EXPECT_EQ(ReadAll(Path_), "a\r\nb\r\n");
}

TEST_F(LogTest, FailuresCarryTheClassAndTheOperation) {
  // Turns a raised Exception into its text. The fixed sentence at the end makes a call that raised
  // nothing fail the comparison.
  auto MessageOf = [](const std::function<void()>& F) {
    try {
      F();
    } catch (const Exception& E) {
      return E.Message();
    }
    return std::string("no exception");
  };
  EXPECT_EQ(MessageOf([&] { TASPrivateLogManager L(Dir_ + "/missing/x.log"); }),
            "TASPrivateLogManager:Create()  Directory is not specified.");
  // The trailing slash leaves a folder without a file name. The prefix also changes to the derived
  // class's name.
  EXPECT_EQ(MessageOf([&] { TASDebugUtils L(Dir_ + "/"); }), "TASDebugUtils:Create()  File name is not specified.");
  EXPECT_EQ(MessageOf([&] { TASPrivateLogManager L(Path_); L.OpenReport(2); }),
            "TASPrivateLogManager:OpenReport()  Parameter error.");
  // A link put in place of the open log is not followed: the line fails loudly.
  TASPrivateLogManager Log(Path_);
  ASSERT_TRUE(Log.OpenReport(1));
  const std::string Elsewhere = Dir_ + "/elsewhere.txt";
  std::ofstream(Elsewhere) << "untouched";
  fs::remove(Path_);
  fs::create_symlink(Elsewhere, Path_);
  std::string Line;
  const std::string M = MessageOf([&] { Log.WriteReport("x", Line); });
  // rfind with position 0 tests for a prefix only, so the rest of the message is left open.
  EXPECT_EQ(M.rfind("TASPrivateLogManager:PutLog()  ", 0), 0u) << M;
  EXPECT_EQ(ReadAll(Elsewhere), "untouched");
}

TEST_F(LogTest, AnUnusableLogIsReportedInABox) {
  // The constructor's exception does not reach the caller: it becomes a false result, a null
  // ApplicationLog and one box.
  EXPECT_FALSE(OpenApplicationLog(Dir_ + "/missing/app.log"));
  EXPECT_EQ(ApplicationLog, nullptr);
  // The file cannot be made where a folder stands.
  fs::create_directory(Path_);
  EXPECT_FALSE(OpenApplicationLog(Path_));
  EXPECT_EQ(ApplicationLog, nullptr);
  ASSERT_EQ(Ui_.Messages.size(), 2u);
  EXPECT_EQ(Ui_.Messages[0].Text, "TASDebugUtils:Create()  Directory is not specified.");
  EXPECT_EQ(Ui_.Messages[0].Caption, "エラー");
  EXPECT_EQ(Ui_.Messages[1].Caption, "エラー");
  EXPECT_EQ(Ui_.Messages[1].Buttons, unsigned{mbOK});
}

TEST_F(LogTest, ConcurrentLinesStayWhole) {
  TASPrivateLogManager Log(Path_);
  ASSERT_TRUE(Log.OpenReport(1));
  constexpr int Threads = 8, PerThread = 500;
  std::vector<std::thread> Workers;
  // All threads share Log, but each has its own Line to receive the text. T is captured by value
  // because the loop goes on changing it.
  for (int T = 0; T < Threads; ++T)
    Workers.emplace_back([&Log, T] {
      std::string Line;
      for (int I = 0; I < PerThread; ++I)
        Log.WriteReportStamped(Format("thread %d line %d ", {T, I}) + std::string(200, char('a' + T)), Line,
                               FixedMoment());
    });
  for (auto& W : Workers) W.join();
  std::ifstream In(Path_, std::ios::binary);
  // The back-reference asks for 199 more of the captured letter, 200 in all, so a line mixed with
  // another thread's text fails. The \r is part of the pattern because getline removes only the
  // \n.
  const std::regex Whole(R"(2009/01/31 14:05:09,thread (\d) line (\d+) ([a-h])\3{199}\r)");
  std::set<std::pair<int, int>> Seen;
  std::string L;
  while (std::getline(In, L)) {
    std::smatch M;
    ASSERT_TRUE(std::regex_match(L, M, Whole)) << L;
    // Ties the filler to its thread: thread 3 must carry the letter d.
    EXPECT_EQ(M[3].str()[0], char('a' + std::stoi(M[1].str())));
    Seen.insert({std::stoi(M[1].str()), std::stoi(M[2].str())});
  }
  // The set holds thread and line pairs, so a lost line leaves fewer than 8 * 500 = 4000.
  EXPECT_EQ(Seen.size(), size_t{Threads * PerThread});
}

}  // namespace
}  // namespace mq
