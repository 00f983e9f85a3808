// The run's speed work seen from outside: a shrunk decode keeps the file's own size in every
// decision and text, the program's own resampler and enlarging decode at full size, and loads
// done ahead on worker threads give exactly what the one-by-one run gives, cancel included.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "app/UBatch.h"
#include "app/UBatchLoads.h"
#include "picture/PxDIB.h"
#include "picture/UGraphicUtils.h"
#include "picture/ULoadImage.h"
#include "platform/core/DateTime.h"
#include "support/UApplicationCommon.h"
#include "tests/app/batch/BatchTestSupport.h"

namespace mq::test {
namespace {

namespace fs = std::filesystem;

TDateTime FixedClock() { return EncodeDate(2009, 3, 12) + EncodeTime(15, 30, 45, 0); }

// The log's entries without their time stamps and header lines.
std::vector<std::string> LogEntries(const std::string& Path) {
  std::vector<std::string> R;
  std::istringstream In(ReadFile(Path));
  std::string Line;
  while (std::getline(In, Line)) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (Line.empty() || Line[0] == '#') continue;
    const size_t Comma = Line.find(',');
    R.push_back(Comma == std::string::npos ? Line : Line.substr(Comma + 1));
  }
  return R;
}

bool Contains(const std::vector<std::string>& Lines, const std::string& Line) {
  return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
}

// A JPEG of W x H with detail, made once per size in the given folder.
std::string MakeJpeg(const std::string& Path, int W, int H) {
  if (!Exists(Path)) {
    const std::string Size = std::to_string(W) + "x" + std::to_string(H);
    Capture("convert -size " + Size + " -seed 7 plasma:fractal -quality 85 " + Quote(Path));
  }
  return Path;
}

void CopyFile(const std::string& From, const std::string& To) {
  fs::copy_file(From, To, fs::copy_options::overwrite_existing);
}

TBatchSettings Thumbnails(int W, int H) {
  TBatchSettings S;
  S.SurfaceIndex = 1;
  S.WidthText = std::to_string(W);
  S.HeightText = std::to_string(H);
  S.AspectRatio = true;
  S.FormatIndex = 2;  // BMP: the pixels as they were made
  return S;
}

// Everything a person or a log sees of one run.
struct TSeen {
  TBatchOutcome Outcome = TBatchOutcome::boNotRun;
  std::vector<TBatchError> Reported;
  bool Completed = false;
  int Position = 0;
  std::vector<std::string> Statuses, Infos, Log;
  std::vector<TCursor> Cursors;
  std::vector<bool> Buttons;
  std::map<std::string, std::string> Outputs;  // name -> bytes
  int TakenAhead = 0;
};

void ExpectSameSeen(const TSeen& A, const TSeen& B, const std::string& What) {
  EXPECT_EQ(A.Outcome, B.Outcome) << What;
  EXPECT_EQ(A.Reported, B.Reported) << What;
  EXPECT_EQ(A.Completed, B.Completed) << What;
  EXPECT_EQ(A.Position, B.Position) << What;
  EXPECT_EQ(A.Statuses, B.Statuses) << What;
  EXPECT_EQ(A.Infos, B.Infos) << What;
  EXPECT_EQ(A.Log, B.Log) << What;
  EXPECT_EQ(A.Cursors, B.Cursors) << What;
  EXPECT_EQ(A.Buttons, B.Buttons) << What;
  ASSERT_EQ(A.Outputs.size(), B.Outputs.size()) << What;
  for (const auto& [Name, Bytes] : A.Outputs) {
    const auto It = B.Outputs.find(Name);
    ASSERT_NE(It, B.Outputs.end()) << What << " " << Name;
    EXPECT_TRUE(It->second == Bytes) << What << " " << Name;
  }
}

// A folder of sources of every kind, made afresh for each run: pictures that load (a bitmap,
// photos, one that is read on the reader thread, grey, CMYK, a cut-off one, one whose size is
// no multiple of 8), and files that fail at each check: missing, not a picture, an output that
// exists already.
struct TFixture {
  std::string Root, Out;
  TStringList Targets;
};

void MakeMixedFixture(const TScratch& T, TFixture& F) {
  const std::string Cache = T.MakeDir("cache");
  const std::string Odd = MakeJpeg(Cache + "/odd.jpg", 1001, 750);
  F.Root = T.Path("run");
  fs::remove_all(F.Root);
  const std::string Src = F.Root + "/src";
  F.Out = F.Root + "/out";
  fs::create_directories(Src);
  fs::create_directories(F.Out);
  WriteBmp(Src + "/a.bmp", 200, 150);
  CopyFile(TestData("jpeg/Nikon_E990.jpg"), Src + "/photo.jpg");
  std::string Big = ReadFile(TestData("jpeg/Nikon_E990.jpg"));
  Big.resize(5300000, '\0');  // past the reader thread's threshold
  WriteText(Src + "/big.jpg", Big);
  CopyFile(TestData("jpeg/hopper_gray.jpg"), Src + "/gray.jpg");
  CopyFile(TestData("jpeg/pil_sample_cmyk.jpg"), Src + "/cmyk.jpg");
  CopyFile(TestData("jpeg/truncated_jpeg.jpg"), Src + "/cut.jpg");
  CopyFile(TestData("png/basn2c08.png"), Src + "/small.png");
  CopyFile(Odd, Src + "/odd.jpg");
  WriteText(Src + "/text.jpg", "not a picture\n");
  WriteBmp(Src + "/exists.bmp", 64, 64);
  WriteText(F.Out + "/exists.bmp", "old");
  WriteText(F.Out + "/exists.jpg", "old");
  F.Targets.Clear();
  for (const char* N : {"a.bmp", "text.jpg", "photo.jpg", "missing.jpg", "big.jpg", "exists.bmp", "gray.jpg",
                        "odd.jpg", "cmyk.jpg", "cut.jpg", "small.png", "big.jpg"})
    F.Targets.Add(Src + "/" + N);
}

// One run with Workers load workers (-1: none), cancelled at the CancelAt-th status text when
// that is not negative.
TSeen RunSeen(const TScratch& T, const std::function<void(TFixture&)>& Make, const TBatchSettings& S, int Workers,
              int CancelAt = -1) {
  TFixture F;
  Make(F);
  const std::string Log = T.Path("app.log");
  EXPECT_TRUE(OpenApplicationLog(Log));
  TTestHost Host;
  Host.Folder = F.Out;
  int Texts = 0;
  Host.OnStatus = [&](TTestHost& H, const std::string&) {
    if (Texts++ == CancelAt) H.Cancel = true;
  };
  TBatchEngine E(Host);
  E.Clock = FixedClock;
  E.LoadWorkers = Workers;
  TSeen R;
  R.Outcome = E.CreateThumbnail(F.Targets, S);
  CloseApplicationLog();
  R.Reported = Host.Reported;
  R.Completed = Host.Completed;
  R.Position = Host.Position;
  R.Statuses = Host.Statuses;
  R.Infos = Host.Infos;
  R.Cursors = Host.Cursors;
  R.Buttons = Host.CancelButtonStates;
  R.Log = LogEntries(Log);
  R.TakenAhead = E.LoadsTakenAhead();
  for (const auto& Entry : fs::directory_iterator(F.Out))
    R.Outputs[Entry.path().filename().string()] = ReadFile(Entry.path().string());
  return R;
}

// A fixture of one source, a copy of Source.
std::function<void(TFixture&)> OneSource(const TScratch& T, const std::string& Source) {
  return [&T, Source](TFixture& F) {
    F.Root = T.Path("run");
    fs::remove_all(F.Root);
    F.Out = F.Root + "/out";
    fs::create_directories(F.Root + "/src");
    fs::create_directories(F.Out);
    const std::string Copy = F.Root + "/src/" + fs::path(Source).filename().string();
    CopyFile(Source, Copy);
    F.Targets.Clear();
    F.Targets.Add(Copy);
  };
}

// The file's own size decides the fit, the source size and the log line, also when its pixels
// were decoded at a reduced scale (1001 x 750 is no multiple of 8).
TEST(BatchShrinkOnLoad, TheFileSizeGovernsTheFitTheSourceSizeAndTheLog) {
  TScratch T;
  const std::string Odd = MakeJpeg(T.Path("odd.jpg"), 1001, 750);
  const struct {
    int Surface;
    int W, H;
    bool Keep, Zoom;
    const char* Line;
    const char* Size;
  } Cases[] = {
      {1, 160, 120, true, false, "Resampling : 1001 x 750 => 160 x 120 16%", "160 120"},
      {1, 300, 300, true, false, "Resampling : 1001 x 750 => 300 x 225 30%", "300 225"},
      {1, 160, 120, false, false, "Resampling : 1001 x 750 => 160 x 120 -1%", "160 120"},
      {1, 1001, 2000, false, false, "Resampling : 1001 x 750 => 1001 x 750 100%", "1001 750"},
      {0, 0, 0, false, false, "Resampling : 1001 x 750 => 1001 x 750 100%", "1001 750"},
      {2, 0, 0, true, false, "Resampling : 1001 x 750 => 108 x 81 11%", "108 81"},
  };
  for (const auto& C : Cases) {
    TBatchSettings S = Thumbnails(C.W, C.H);
    S.SurfaceIndex = C.Surface;
    S.AspectRatio = C.Keep;
    const TSeen R = RunSeen(T, OneSource(T, Odd), S, -1);
    EXPECT_EQ(R.Outcome, TBatchOutcome::boCompleted) << C.Line;
    EXPECT_TRUE(R.Reported.empty()) << C.Line;
    EXPECT_TRUE(Contains(R.Log, std::string("Information,") + C.Line)) << C.Line;
    EXPECT_EQ(Identify(T.Path("run/out/odd.bmp"), "%w %h"), C.Size) << C.Line;
  }
}

// The loader is told a drawing size only on the shrink road of the imaging layer, and only
// when the thumbnail is smaller in both directions.
TEST(BatchShrinkOnLoad, TheLoaderIsToldOnlyOnTheShrinkRoad) {
  const struct {
    int W, H;
    bool Keep, Enlarge;
    int Mode;
    bool Told;
    int DW, DH;
  } Cases[] = {
      {160, 120, true, false, 7, true, 163, 123},  {160, 120, true, false, 6, true, 163, 123},
      {160, 120, false, false, 7, true, 163, 123}, {160, 120, true, false, 100, false, 0, 0},
      {-1, -1, true, false, 7, false, 0, 0},       {3000, 2000, true, true, 7, false, 0, 0},
      {2000, 100, false, false, 7, false, 0, 0},   {1001, 750, false, false, 7, false, 0, 0},
  };
  for (const auto& C : Cases) {
    TBatchParams P;
    P.Width = C.W;
    P.Height = C.H;
    P.KeepAspect = C.Keep;
    P.AllowEnlarge = C.Enlarge;
    P.ShrinkingMode = C.Mode;
    const TLoadHint Hint = MakeLoadHint(P);
    int32_t DW = 0, DH = 0;
    EXPECT_EQ(Hint.DrawSize(1001, 750, DW, DH), C.Told) << C.W << "x" << C.H << " mode " << C.Mode;
    if (C.Told) EXPECT_EQ(std::make_pair(DW, DH), std::make_pair(C.DW, C.DH)) << C.W;
  }
}

// The program's own resampler and enlarging draw from the full-size decode: the thumbnails are
// those of the full picture, to the byte.
TEST(BatchShrinkOnLoad, OwnResamplerAndEnlargingDecodeAtFullSize) {
  TScratch T;
  const std::string Odd = MakeJpeg(T.Path("odd.jpg"), 1001, 750);
  const struct {
    int W, H;
    bool Zoom;
    int Mode;
  } Cases[] = {{160, 120, false, 100}, {1600, 1200, true, 7}, {1600, 1200, true, 6}};
  for (const auto& C : Cases) {
    TBatchSettings S = Thumbnails(C.W, C.H);
    S.Zoom = C.Zoom;
    S.ShrinkingMode = C.Mode;
    ASSERT_EQ(RunSeen(T, OneSource(T, Odd), S, -1).Outcome, TBatchOutcome::boCompleted);

    TPxDIB Full, Expected, Made;
    ASSERT_TRUE(LoadImageIntoDIB(Full, Odd));
    int Percent = 0;
    ASSERT_EQ(ScaleToThumbnail(Full, Expected, C.W, C.H, 48, 48, true, C.Zoom, nullptr, {}, Percent, C.Mode, false),
              thOK);
    ASSERT_TRUE(LoadImageIntoDIB(Made, T.Path("run/out/odd.bmp")));
    ASSERT_EQ(Made.GetWidth(), Expected.GetWidth()) << C.W;
    ASSERT_EQ(Made.GetHeight(), Expected.GetHeight()) << C.W;
    for (int Y = 0; Y < Made.GetHeight(); ++Y)
      ASSERT_EQ(std::memcmp(Made.GetScanLineRead(Y), Expected.GetScanLineRead(Y), size_t(Made.GetWidth()) * 3), 0)
          << C.W << " mode " << C.Mode << " row " << Y;
  }
}

// Loads done ahead give the outputs, log lines, error lines, statuses and completion list of the
// one-by-one run, bad files and the reader thread's big ones mixed in.
TEST(BatchLoadsAhead, TheSameRunAsOneByOne) {
  TScratch T;
  auto Make = [&](TFixture& F) { MakeMixedFixture(T, F); };
  TBatchSettings S = Thumbnails(160, 120);
  S.Snap = true;
  S.SharpPosition = 2;
  for (int Format : {2, 0}) {
    S.FormatIndex = Format;
    const TSeen One = RunSeen(T, Make, S, -1);
    EXPECT_EQ(One.TakenAhead, 0);
    EXPECT_EQ(One.Reported.size(), 4u) << testing::PrintToString(One.Reported);  // big.jpg twice: its output exists
    EXPECT_TRUE(Contains(One.Log, "Debug,Large size."));
    for (int Workers : {1, 4}) {
      const TSeen Ahead = RunSeen(T, Make, S, Workers);
      EXPECT_GT(Ahead.TakenAhead, 0) << Workers;
      ExpectSameSeen(One, Ahead, "format " + std::to_string(Format) + ", workers " + std::to_string(Workers));
    }
  }
}

// A cancel confirmed at any status text of the run stops it at the same point, with the same
// files written, whether loads run ahead or not.
TEST(BatchLoadsAhead, CancelAtEveryPointLeavesTheSameFiles) {
  TScratch T;
  auto Make = [&](TFixture& F) {
    MakeMixedFixture(T, F);
    TStringList Few;
    for (int I : {0, 1, 2, 4, 7}) Few.Add(F.Targets[I]);  // a.bmp, text.jpg, photo.jpg, big.jpg, odd.jpg
    F.Targets.Clear();
    F.Targets.AddStrings(Few);
  };
  const TBatchSettings S = Thumbnails(160, 120);
  const TSeen Whole = RunSeen(T, Make, S, -1);
  const int Texts = static_cast<int>(Whole.Statuses.size());
  ASSERT_GT(Texts, 10);
  for (int At = 0; At < Texts; ++At) {
    const TSeen One = RunSeen(T, Make, S, -1, At);
    EXPECT_EQ(One.Outcome, TBatchOutcome::boCanceled) << At;
    const TSeen Ahead = RunSeen(T, Make, S, 3, At);
    ExpectSameSeen(One, Ahead, "cancel at status " + std::to_string(At));
  }
}

// An output of the run that replaces a later source is what that source's load reads, as in the
// one-by-one run, even when the load had begun before the output was written.
TEST(BatchLoadsAhead, AnOutputThatReplacesALaterSourceIsReadAgain) {
  TScratch T;
  auto Make = [&](TFixture& F) {
    F.Root = T.Path("run");
    fs::remove_all(F.Root);
    fs::create_directories(F.Root);
    F.Out = F.Root;
    WriteBmp(F.Root + "/a.bmp", 200, 100);
    CopyFile(TestData("jpeg/Nikon_E990.jpg"), F.Root + "/a.bmp.jpg");
    F.Targets.Clear();
    F.Targets.Add(F.Root + "/a.bmp");
    F.Targets.Add(F.Root + "/a.bmp.jpg");
  };
  TBatchSettings S = Thumbnails(160, 120);
  S.FormatIndex = 0;
  S.BaseSuffix = true;
  S.OverWrite = true;
  const TSeen One = RunSeen(T, Make, S, -1);
  ASSERT_EQ(One.Outputs.count("a.bmp.jpg.jpg"), 1u);
  const TSeen Ahead = RunSeen(T, Make, S, 2);
  ExpectSameSeen(One, Ahead, "replaced source");
  // The second thumbnail is made from the first one (160 x 80), not from the photo (4 : 3).
  EXPECT_EQ(Identify(T.Path("run/a.bmp.jpg.jpg"), "%w %h"), "160 80");
}

}  // namespace
}  // namespace mq::test
