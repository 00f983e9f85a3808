// Whole runs of the engine with a scripted host over small fixtures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/UBatch.h"
#include "platform/core/DateTime.h"
#include "support/UApplicationCommon.h"
#include "tests/app/batch/BatchTestSupport.h"

namespace mq::test {
namespace {

TDateTime FixedClock() { return EncodeDate(2009, 3, 12) + EncodeTime(15, 30, 45, 0); }

TBatchSettings JpegThumbnails() {
  TBatchSettings S;
  S.SurfaceIndex = 2;  // 108 x 81
  S.AspectRatio = true;
  S.FormatIndex = 0;  // JPG
  return S;
}

// One run with the prefix: every check in its order, the exact failures, the numbering (a
// missing source uses no number, an existing output uses one) and names that are bytes.
TEST(BatchRun, ChecksErrorLinesAndPrefixNumbering) {
  TScratch T;
  const std::string Src = T.MakeDir("my sources"), Out = T.MakeDir("out");
  WriteBmp(Src + "/good.bmp", 200, 150);
  WriteBmp(Src + "/exists.bmp", 64, 64);
  WriteText(Src + "/x.jpg", "This is text, not a picture.\n");
  WriteBmp(Src + "/link.bmp", 64, 64);
  WriteBmp(Src + "/日本語.bmp", 96, 64);
  WriteBmp(Src + "/\xff\xfe.bmp", 96, 64);
  WriteText(Out + "/090312_153045_2_exists.jpg", "old");
  // The output name of link.bmp names the source itself through a link.
  ASSERT_EQ(::symlink((Src + "/link.bmp").c_str(), (Out + "/090312_153045_3_link.jpg").c_str()), 0);

  TTestHost Host;
  Host.Folder = Out;
  TBatchEngine E(Host);
  E.Clock = FixedClock;
  TBatchSettings S = JpegThumbnails();
  S.Prefix = true;
  TStringList Targets;
  for (const char* N : {"good.bmp", "missing.bmp", "exists.bmp", "link.bmp", "x.jpg", "日本語.bmp", "\xff\xfe.bmp"})
    Targets.Add(Src + "/" + N);
  ASSERT_EQ(E.CreateThumbnail(Targets, S), TBatchOutcome::boCompleted);

  const std::vector<TBatchError> Expected = {
      {"ファイルが見つかりません", Src + "/missing.bmp"},
      {"既にファイルが存在します", Out + "/090312_153045_2_exists.jpg"},
      {"入出力が同じファイルです", Out + "/090312_153045_3_link.jpg"},
      {"画像の読込みに失敗しました", Src + "/x.jpg"},
  };
  EXPECT_EQ(Host.Reported, Expected);
  EXPECT_TRUE(Host.Completed);
  EXPECT_EQ(Host.CompletedFolder, Out);
  EXPECT_EQ(Host.Reported[0].Line(), "ファイルが見つかりません," + T.Dir() + "/my@#$sources/missing.bmp");

  EXPECT_TRUE(Exists(Out + "/090312_153045_1_good.jpg"));
  EXPECT_EQ(ReadFile(Out + "/090312_153045_2_exists.jpg"), "old");
  EXPECT_EQ(ReadFile(Src + "/link.bmp").substr(0, 2), "BM");
  EXPECT_FALSE(Exists(Out + "/090312_153045_4_x.jpg"));
  EXPECT_TRUE(Exists(Out + "/090312_153045_5_日本語.jpg"));
  EXPECT_TRUE(Exists(Out + "/090312_153045_6_\xff\xfe.jpg"));
  EXPECT_EQ(Host.Infos.size(), Targets.Count() + 0u);
  EXPECT_EQ(Host.Position, Targets.Count());
  EXPECT_EQ(Host.Opened, 1);
  EXPECT_EQ(Host.Freed, 1);
  EXPECT_EQ(Host.Locks, 1);
  EXPECT_EQ(Host.Unlocks, 1);
  ASSERT_FALSE(Host.Cursors.empty());
  EXPECT_EQ(Host.Cursors.front(), TCursor::crAppStart);
  EXPECT_EQ(Host.Cursors.back(), TCursor::crDefault);
}

// Without the prefix: the source compared with its output in any letter case, and OverWrite.
TEST(BatchRun, SameNameInAnyCaseAndOverWrite) {
  TScratch T;
  const std::string Out = T.MakeDir("out");
  WriteBmp(Out + "/X.JPG", 64, 64);  // BMP content under a JPEG name
  WriteBmp(Out + "/y.bmp", 64, 64);
  WriteText(Out + "/y.jpg", "old");
  for (bool OverWrite : {false, true}) {
    TTestHost Host;
    Host.Folder = Out;
    TBatchEngine E(Host);
    TBatchSettings S = JpegThumbnails();
    S.OverWrite = OverWrite;
    TStringList Targets;
    Targets.Add(Out + "/X.JPG");
    Targets.Add(Out + "/y.bmp");
    ASSERT_EQ(E.CreateThumbnail(Targets, S), TBatchOutcome::boCompleted);
    std::vector<TBatchError> Expected = {{"入出力が同じファイルです", Out + "/X.jpg"}};
    if (!OverWrite) Expected.push_back({"既にファイルが存在します", Out + "/y.jpg"});
    EXPECT_EQ(Host.Reported, Expected) << OverWrite;
    EXPECT_EQ(ReadFile(Out + "/X.JPG").substr(0, 2), "BM");
    EXPECT_EQ(ReadFile(Out + "/y.jpg") == "old", !OverWrite);
  }
}

// Sources that are no regular file fail cleanly and never block the run.
TEST(BatchRun, FolderFifoAndDeviceSources) {
  TScratch T;
  const std::string Out = T.MakeDir("out");
  T.MakeDir("folder.bmp");
  ASSERT_EQ(::mkfifo(T.Path("pipe.bmp").c_str(), 0600), 0);
  TTestHost Host;
  Host.Folder = Out;
  TBatchEngine E(Host);
  TBatchSettings S = JpegThumbnails();
  S.BaseSuffix = true;  // a name without extension would be looked at by content
  TStringList Targets;
  Targets.Add(T.Path("folder.bmp"));
  Targets.Add(T.Path("pipe.bmp"));
  Targets.Add("/dev/zero");
  ASSERT_EQ(E.CreateThumbnail(Targets, S), TBatchOutcome::boCompleted);
  const std::vector<TBatchError> Expected = {
      {"ファイルが見つかりません", T.Path("folder.bmp")},
      {"画像の読込みに失敗しました", T.Path("pipe.bmp")},
      {"画像の読込みに失敗しました", "/dev/zero"},
  };
  EXPECT_EQ(Host.Reported, Expected);
}

// Scaler refusals become error lines of a text without "%s", a comma and the path.
TEST(BatchRun, ScalerFailuresAreErrorLines) {
  struct Case {
    int W, H, Surface;
    const char* Message;
  } Cases[] = {
      {40, 30, 0, "描画枠の幅と高さが制限値以下になります。"},     // its own size is below 48 x 48
      {400, 1, 2, "作成サイズの幅または高さが0以下になります。"},  // fitted to 108 x 0
  };
  for (const Case& C : Cases) {
    TScratch T;
    const std::string Out = T.MakeDir("out");
    WriteBmp(T.Path("a.bmp"), C.W, C.H);
    TTestHost Host;
    Host.Folder = Out;
    TBatchEngine E(Host);
    TBatchSettings S = JpegThumbnails();
    S.SurfaceIndex = C.Surface;
    TStringList Targets;
    Targets.Add(T.Path("a.bmp"));
    ASSERT_EQ(E.CreateThumbnail(Targets, S), TBatchOutcome::boCompleted);
    ASSERT_EQ(Host.Reported.size(), 1u) << C.Message;
    EXPECT_EQ(Host.Reported[0].Line(), std::string(C.Message) + "," + T.Path("a.bmp"));
  }
}

// A cancel confirmed while the third of five files is scaled: two thumbnails, no report, and
// the window given back.
TEST(BatchRun, CancelDuringTheThirdOfFive) {
  TScratch T;
  const std::string Out = T.MakeDir("out");
  TStringList Targets;
  for (int I = 1; I <= 5; ++I) {
    WriteBmp(T.Path(std::to_string(I) + ".bmp"), 120, 90);
    Targets.Add(T.Path(std::to_string(I) + ".bmp"));
  }
  TTestHost Host;
  Host.Folder = Out;
  Host.OnStatus = [](TTestHost& H, const std::string& Text) {
    if (H.Position == 3 && Text == "サムネイル作成中") H.Cancel = true;
  };
  TBatchEngine E(Host);
  EXPECT_EQ(E.CreateThumbnail(Targets, JpegThumbnails()), TBatchOutcome::boCanceled);
  for (int I = 1; I <= 5; ++I) EXPECT_EQ(Exists(Out + "/" + std::to_string(I) + ".jpg"), I <= 2) << I;
  EXPECT_FALSE(Host.Completed);
  EXPECT_EQ(Host.Position, 3);
  EXPECT_EQ(Host.Unlocks, 1);
  EXPECT_EQ(Host.Freed, 1);
  EXPECT_EQ(Host.Cursors.back(), TCursor::crDefault);
}

// An exception from the sharpness step ends the whole run: clean-up done, nothing reported,
// one line at level Exception.
TEST(BatchRun, SharpnessExceptionEndsTheRun) {
  TScratch T;
  const std::string Out = T.MakeDir("out");
  WriteBmp(T.Path("a.bmp"), 120, 90);
  WriteBmp(T.Path("b.bmp"), 120, 90);
  const std::string Log = T.Path("app.log");
  ASSERT_TRUE(OpenApplicationLog(Log));
  TTestHost Host;
  Host.Folder = Out;
  TBatchEngine E(Host);
  TBatchSettings S = JpegThumbnails();
  S.SharpPosition = 300;  // beyond what the effect takes
  TStringList Targets;
  Targets.Add(T.Path("a.bmp"));
  Targets.Add(T.Path("b.bmp"));
  EXPECT_EQ(E.CreateThumbnail(Targets, S), TBatchOutcome::boException);
  CloseApplicationLog();
  EXPECT_FALSE(Host.Completed);
  EXPECT_FALSE(Exists(Out + "/a.jpg"));
  EXPECT_FALSE(Exists(Out + "/b.jpg"));
  EXPECT_EQ(Host.Position, 1);
  EXPECT_EQ(Host.Locks, 1);
  EXPECT_EQ(Host.Unlocks, 1);
  EXPECT_EQ(Host.Freed, 1);
  EXPECT_EQ(Host.Cursors.back(), TCursor::crDefault);
  const std::string Text = ReadFile(Log);
  EXPECT_NE(Text.find(",Exception,無効なパラメータ"), std::string::npos) << Text;
}


}  // namespace
}  // namespace mq::test
