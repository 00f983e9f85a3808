// The run's parameters, the refusals before any file, and output naming.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/UBatch.h"
#include "tests/app/batch/BatchTestSupport.h"

namespace mq::test {
namespace {

// Runs tables of settings through the parsing and naming helpers and checks each value together
// with its refusal code. Two tests drive the whole engine through a new TTestHost per row, showing
// that a refused setting or a cancelled question returns boNotRun before the progress window
// opens. The naming test needs real files, since a name without extension may be judged by
// content.
TEST(BatchParameters, SurfaceSizes) {
  // The texts count only at index 1: {2, "x", "x"} still gives 108 x 81. Width is judged before
  // height, so "abc" with "47" reports the width alone. A successful -1 x -1 stands for the source
  // size, so callers must go by the return value, not the sign.
  struct Case {
    int Index;
    const char *W, *H;
    bool Ok;
    int Width, Height;
    TBatchRefusal Refusal;
  } Cases[] = {
      {0, "0", "0", true, -1, -1, TBatchRefusal::brNone},
      {1, "48", "48", true, 48, 48, TBatchRefusal::brNone},
      {1, "640", " 480", true, 640, 480, TBatchRefusal::brNone},
      {1, "47", "100", false, 0, 0, TBatchRefusal::brWidthTooSmall},
      {1, "100", "47", false, 0, 0, TBatchRefusal::brHeightTooSmall},
      {1, "-5", "-5", false, 0, 0, TBatchRefusal::brWidthTooSmall},
      {1, "abc", "47", false, 0, 0, TBatchRefusal::brWidthNotInteger},
      {1, "100", "1.5", false, 0, 0, TBatchRefusal::brHeightNotInteger},
      {2, "x", "x", true, 108, 81, TBatchRefusal::brNone},
      {7, "", "", true, 320, 240, TBatchRefusal::brNone},
      {8, "", "", true, 480, 360, TBatchRefusal::brNone},
      {9, "", "", true, -1, -1, TBatchRefusal::brNone},  // the table's end row: the source size
      {10, "", "", false, 0, 0, TBatchRefusal::brNoSurface},
      {-1, "", "", false, 0, 0, TBatchRefusal::brNoSurface},
  };
  for (const Case& C : Cases) {
    TBatchSettings S;
    S.SurfaceIndex = C.Index;
    S.WidthText = C.W;
    S.HeightText = C.H;
    int W = 0, H = 0;
    // R has no initial value, so GetSurfaceSize must set it on success too, to brNone, for the
    // comparison below to hold.
    TBatchRefusal R;
    EXPECT_EQ(GetSurfaceSize(S, W, H, R), C.Ok) << C.Index << " " << C.W << " " << C.H;
    EXPECT_EQ(R, C.Refusal) << C.Index << " " << C.W << " " << C.H;
    if (C.Ok) EXPECT_EQ(std::make_pair(W, H), std::make_pair(C.Width, C.Height)) << C.Index;
  }
}

TEST(BatchParameters, Angles) {
  struct Case {
    const char* Text;
    bool Ok;
    // The remainder keeps the sign of the angle: -370 gives -10, and 9999 - 27 * 360 gives 279.
    // Text too large for an int, such as 99999999999, counts as no integer rather than as out of
    // range.
    int Reduced;
    TBatchRefusal Refusal;
  } Cases[] = {
      {"0", true, 0, TBatchRefusal::brNone},
      {"", true, 0, TBatchRefusal::brNone},
      {"725", true, 5, TBatchRefusal::brNone},
      {"-370", true, -10, TBatchRefusal::brNone},
      {"360", true, 0, TBatchRefusal::brNone},
      {"-720", true, 0, TBatchRefusal::brNone},
      {"9999", true, 279, TBatchRefusal::brNone},
      {"-9999", true, -279, TBatchRefusal::brNone},
      {"10000", false, 0, TBatchRefusal::brAngleOutOfRange},
      {"-10000", false, 0, TBatchRefusal::brAngleOutOfRange},
      {"abc", false, 0, TBatchRefusal::brAngleNotInteger},
      {"12.5", false, 0, TBatchRefusal::brAngleNotInteger},
      {"99999999999", false, 0, TBatchRefusal::brAngleNotInteger},
  };
  for (const Case& C : Cases) {
    int A = 0;
    TBatchRefusal R;
    EXPECT_EQ(GetAngle(C.Text, A, R), C.Ok) << C.Text;
    EXPECT_EQ(R, C.Refusal) << C.Text;
    // GetAngle checks the limit on the angle as typed and reduction comes after it, so 725 passes
    // and becomes 5, while 10000 is refused although it would reduce as well.
    if (C.Ok) EXPECT_EQ(ReduceAngle(A), C.Reduced) << C.Text;
  }
}

TEST(BatchParameters, SnapFrameSizeAndPrefixPattern) {
  // The longer side decides, whichever argument it is. The sizes match 3 % of it rounded down, 34
  // * 3 / 100 = 1 and 199 * 3 / 100 = 5, and stay at 6 from 200 on.
  const std::pair<int, int> Sides[] = {{33, 0}, {34, 1}, {100, 3}, {199, 5}, {200, 6}, {5000, 6}};
  for (auto [Side, Size] : Sides) {
    EXPECT_EQ(GetSnapFrameSize(Side, 10), Size) << Side;
    EXPECT_EQ(GetSnapFrameSize(10, Side), Size) << Side;
  }
  const TDateTime T = EncodeDate(2009, 3, 12) + EncodeTime(15, 30, 45, 0);
  // The second argument sets the precision by its digit count, so 150 gives %.3d and number 7
  // would later print as 007.
  EXPECT_EQ(MakePrefixPattern(T, 150), "090312_153045_%.3d");
  EXPECT_EQ(MakePrefixPattern(T, 9), "090312_153045_%.1d");
  EXPECT_EQ(MakePrefixPattern(T, 10), "090312_153045_%.2d");
}

TEST(BatchParameters, OutputFormatsByItem) {
  const std::pair<int, uint8_t> Items[] = {{0, ofJPG}, {1, ofPNG},  {2, ofBMP},  {3, ofGIF},
                                           {4, ofTIF}, {5, ofNone}, {-1, ofNone}};
  for (auto [Index, Id] : Items) EXPECT_EQ(GetOutputFormat(Index), Id) << Index;
}

// Refused settings end the run with their box before the folder question.
TEST(BatchParameters, RefusalsShowTheirBoxAndAskNothing) {
  // Surface 0 ignores the width text "0", which lets the last two rows get as far as the angle
  // check. A missing surface is refused without a box.
  struct Case {
    int Surface;
    const char *W, *Angle;
    const char* Box;  // "" = no box
    bool Focus;
  } Cases[] = {
      {1, "47", "0", "幅が最小値(48pix)以下です。", false},
      {1, "abc", "0", "幅が整数では有りません。", true},
      {-1, "100", "0", "", false},
      {0, "0", "abc", "回転角度が整数では有りません。", true},
      {0, "0", "10000", "回転角度が制限値を超えています。", true},
  };
  for (const Case& C : Cases) {
    TScriptedUi Ui;
    SetUi(&Ui);
    TTestHost Host;
    Host.Folder = "/tmp";
    TBatchEngine E(Host);
    TBatchSettings S;
    S.SurfaceIndex = C.Surface;
    S.WidthText = C.W;
    S.HeightText = "100";
    S.AngleText = C.Angle;
    TStringList Targets;
    Targets.Add("/nonexistent/a.bmp");
    EXPECT_EQ(E.CreateThumbnail(Targets, S), TBatchOutcome::boNotRun);
    // Ui is local to this pass, so it is detached before the ASSERT below, which leaves the test
    // at once when it fails.
    SetUi(nullptr);
    EXPECT_EQ(Host.FolderQuestions, 0) << C.Box;
    EXPECT_EQ(Host.Opened, 0) << C.Box;
    if (*C.Box) {
      ASSERT_EQ(Ui.Messages.size(), 1u) << C.Box;
      EXPECT_EQ(Ui.Messages[0].Text, C.Box);
      EXPECT_EQ(Ui.Messages[0].Caption, "エラー");
    } else {
      EXPECT_TRUE(Ui.Messages.empty());
    }
    EXPECT_EQ(Host.Focused.size(), C.Focus ? 1u : 0u) << C.Box;
  }
}

// A cancelled folder or option question ends the run before any file; the format decides
// which dialog is asked.
TEST(BatchParameters, QuestionsBeforeTheRun) {
  // Jpeg and Png are the expected numbers of dialogs. An empty folder answer gives 0 for both, so
  // the folder is asked first; formats 2 and 4 run although both answers are no, because neither
  // dialog is shown.
  struct Case {
    int Format;
    const char* Folder;
    bool JpegAnswer, PngAnswer;
    bool Runs;
    int Jpeg, Png;
  } Cases[] = {
      {0, "", true, true, false, 0, 0},      {0, "/tmp", false, true, false, 1, 0},
      {1, "/tmp", true, false, false, 0, 1}, {2, "/tmp", false, false, true, 0, 0},
      {4, "/tmp", false, false, true, 0, 0}, {-1, "/tmp", true, true, false, 0, 0},
  };
  for (const Case& C : Cases) {
    TTestHost Host;
    Host.Folder = C.Folder;
    Host.JpegAnswer = C.JpegAnswer;
    Host.PngAnswer = C.PngAnswer;
    TBatchEngine E(Host);
    TBatchSettings S;
    S.FormatIndex = C.Format;
    TStringList Targets;
    // A missing source is enough: it becomes an error entry and the run still completes, with
    // nothing written to /tmp.
    Targets.Add("/nonexistent/a.bmp");
    const TBatchOutcome O = E.CreateThumbnail(Targets, S);
    EXPECT_EQ(O, C.Runs ? TBatchOutcome::boCompleted : TBatchOutcome::boNotRun) << C.Format;
    EXPECT_EQ(Host.Opened, C.Runs ? 1 : 0) << C.Format;
    EXPECT_EQ(Host.Locks, Host.Unlocks) << C.Format;
    EXPECT_EQ(Host.JpegQuestions, C.Jpeg) << C.Format;
    EXPECT_EQ(Host.PngQuestions, C.Png) << C.Format;
  }
}

TEST(BatchNaming, OutputFileNames) {
  TScratch T;
  // Sources without extension are looked at by content.
  std::filesystem::copy_file(TestData("jpeg/hopper.jpg"), T.Path("a"));
  WriteBmp(T.Path("b"), 4, 4);
  WriteText(T.Path("c"), "no picture at all");
  // Keep puts the source's extension before the new one. Without an extension the content supplies
  // it, so "a" becomes a.jpg.gif, and unknown content leaves it empty, as in c..jpg. Without Keep
  // the name is cut at its last dot, which leaves nothing of ".hidden".
  struct Case {
    const char* Name;
    uint8_t Format;
    bool Keep;
    const char* Expected;
  } Cases[] = {
      {"photo.jpeg", ofJPG, false, "photo.jpg"},
      {"scan.tif", ofPNG, false, "scan.png"},
      {"a.bmp", ofPNG, false, "a.png"},
      {"a.bmp", ofPNG, true, "a.bmp.png"},
      {"photo.bmp", ofJPG, true, "photo.bmp.jpg"},
      {"x.jpg", ofTIF, false, "x.tif"},
      {"x.jpg", ofBMP, false, "x.bmp"},
      {"x.jpg", ofGIF, false, "x.gif"},
      {"README", ofJPG, false, "README.jpg"},
      {"a", ofGIF, true, "a.jpg.gif"},
      {"b", ofJPG, true, "b.bmp.jpg"},
      {"c", ofJPG, true, "c..jpg"},
      {"my.holiday.photo.jpeg", ofJPG, false, "my.holiday.photo.jpg"},
      {"my.holiday.photo.jpeg", ofJPG, true, "my.holiday.photo.jpeg.jpg"},
      {"name.", ofJPG, false, "name.jpg"},
      {"name.", ofJPG, true, "name..jpg"},
      {".hidden", ofJPG, false, ".jpg"},
      {"写真.JPG", ofBMP, false, "写真.bmp"},
      {"\xff\xfe.bmp", ofJPG, false, "\xff\xfe.jpg"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(MakeOutputFileName(T.Path(C.Name), C.Name, C.Format, C.Keep), C.Expected) << C.Name << " " << C.Keep;
}

TEST(BatchNaming, ErrorLineEscapesEveryBlank) {
  const TBatchError E{"a message", "/my pictures/a b.jpg"};
  EXPECT_EQ(E.Line(), "a@#$message,/my@#$pictures/a@#$b.jpg");
}

}  // namespace
}  // namespace mq::test
