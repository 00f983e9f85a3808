// PNG thumbnails of whole runs: the pixels of the BMP thumbnails of the same settings at every
// level of the PNG dialog, palette thumbnails as palette PNGs, the saver thread, and failed
// saves that leave no file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "app/UBatch.h"
#include "picture/PxDIB.h"
#include "support/UApplicationCommon.h"
#include "tests/app/batch/BatchTestSupport.h"

namespace mq::test {
namespace {

// The pixels as ImageMagick decodes them, as plain RGB bytes.
std::string Pixels(const std::string& Path) { return Capture("convert " + Quote(Path) + "[0] -depth 8 rgb:- 2>/dev/null"); }

bool PngcheckAccepts(const std::string& Path) {
  int Status = -1;
  const std::string Out = Capture("pngcheck -vv " + Quote(Path) + " 2>&1", &Status);
  return Status == 0 && Out.find("No errors detected") != std::string::npos;
}

std::vector<std::string> Sources(const TScratch& T) {
  WriteBmp(T.Path("band.bmp"), 203, 117);
  return {T.Path("band.bmp"), TestData("jpeg/cat.jpg"), TestData("gif/hopper.gif")};
}

TStringList TargetList(const std::vector<std::string>& Paths) {
  TStringList L;
  for (const auto& P : Paths) L.Add(P);
  return L;
}

TBatchOutcome RunBatch(const std::string& Out, const std::vector<std::string>& Sources, TBatchSettings S) {
  TTestHost Host;
  Host.Folder = Out;
  TBatchEngine E(Host);
  S.OutputDirectory = Out;
  const TBatchOutcome R = E.CreateThumbnail(TargetList(Sources), S);
  EXPECT_TRUE(Host.Reported.empty()) << Host.Reported.size() << " failures, first: " << Host.Reported[0].Message;
  return R;
}

std::string Stem(const std::string& Path) {
  const std::string Name = Path.substr(Path.rfind('/') + 1);
  return Name.substr(0, Name.rfind('.'));
}

// Every choice of the PNG dialog writes the BMP thumbnails' pixels, at its own zlib level.
TEST(BatchPng, ThumbnailsHoldTheBmpPixelsAtEveryLevel) {
  TScratch T;
  const auto Src = Sources(T);
  TBatchSettings S;
  S.SurfaceIndex = 3;  // 160 x 120
  S.AspectRatio = true;
  S.Snap = true;
  S.SharpPosition = 2;
  S.FormatIndex = 2;  // BMP
  ASSERT_EQ(RunBatch(T.MakeDir("bmp"), Src, S), TBatchOutcome::boCompleted);
  // The zlib header's level field and whether the first block is stored, by dialog index.
  const struct {
    int Index, LevelField;
    bool Stored;
  } Levels[] = {{0, 0, true}, {1, 3, false}, {2, 0, false}, {3, 3, false}};
  for (const auto& L : Levels) {
    const std::string Out = T.MakeDir("png" + std::to_string(L.Index));
    S.FormatIndex = 1;  // PNG
    S.PngCompressIndex = L.Index;
    ASSERT_EQ(RunBatch(Out, Src, S), TBatchOutcome::boCompleted);
    for (const auto& P : Src) {
      const std::string Png = Out + "/" + Stem(P) + ".png", Bmp = T.Path("bmp/" + Stem(P) + ".bmp");
      const std::string Want = Pixels(Bmp);
      ASSERT_FALSE(Want.empty()) << Bmp;
      EXPECT_EQ(Pixels(Png), Want) << Png;
      EXPECT_TRUE(PngcheckAccepts(Png)) << Png;
      const std::string F = ReadFile(Png);
      ASSERT_GT(F.size(), 44u);
      EXPECT_EQ(F.substr(37, 4), "IDAT") << Png;
      EXPECT_EQ(static_cast<uint8_t>(F[42]) >> 6, L.LevelField) << Png;
      EXPECT_EQ((static_cast<uint8_t>(F[43]) & 0x06) == 0, L.Stored) << Png;
    }
  }
}

// A palette source at its own size reaches the writer as a palette picture: a palette PNG with
// the pixels of the 8-bit BMP thumbnail.
TEST(BatchPng, PaletteThumbnailIsAPalettePng) {
  TScratch T;
  const std::vector<std::string> Src = {TestData("gif/hopper.gif")};
  TBatchSettings S;
  S.SurfaceIndex = 0;  // the source's own size, no later step
  S.FormatIndex = 2;
  ASSERT_EQ(RunBatch(T.MakeDir("bmp"), Src, S), TBatchOutcome::boCompleted);
  S.FormatIndex = 1;
  ASSERT_EQ(RunBatch(T.MakeDir("png"), Src, S), TBatchOutcome::boCompleted);
  const std::string Bmp = ReadFile(T.Path("bmp/hopper.bmp")), Png = ReadFile(T.Path("png/hopper.png"));
  ASSERT_GT(Bmp.size(), 30u);
  ASSERT_GT(Png.size(), 30u);
  EXPECT_EQ(static_cast<int>(Bmp[28]), 8);
  EXPECT_EQ(static_cast<int>(Png[24]), 8);  // bit depth
  EXPECT_EQ(static_cast<int>(Png[25]), 3);  // colour type: palette
  EXPECT_EQ(Png.substr(37, 4), "PLTE");
  EXPECT_EQ(Pixels(T.Path("png/hopper.png")), Pixels(T.Path("bmp/hopper.bmp")));
  EXPECT_TRUE(PngcheckAccepts(T.Path("png/hopper.png")));
}

// A thumbnail of 640 x 480 is written as PNG on the saver thread.
TEST(BatchPng, SaverThreadWritesPng) {
  TScratch T;
  TTestHost Host;
  TBatchEngine E(Host);
  E.Writer.PngCompressLevel = 1;
  TPxDIB Image;
  Image.SetPixelFormat(pxPf24Bit);
  Image.SetWidth(640);
  Image.SetHeight(480);
  EXPECT_TRUE(E.SaveImageFile(T.Path("big.png"), ofPNG, Image));
  EXPECT_GT(Host.Pumps, 0);
  EXPECT_TRUE(PngcheckAccepts(T.Path("big.png")));
  EXPECT_EQ(Identify(T.Path("big.png")), "PNG 640 480 sRGB");
}

// A level zlib refuses (-1 arrives as the byte 255) fails the file with zlib's message and
// creates nothing; a write that fails half-way removes what it wrote, for every format.
TEST(BatchPng, FailedSavesLeaveNoFile) {
  TScratch T;
  TPxDIB Image;
  Image.SetPixelFormat(pxPf24Bit);
  Image.SetWidth(200);
  Image.SetHeight(150);
  uint32_t Seed = 7;  // noise, so that no format packs it below the size limit further down
  for (int Y = 0; Y < 150; ++Y)
    for (int X = 0; X < 600; ++X) Image.GetScanLine(Y)[X] = uint8_t((Seed = Seed * 1103515245u + 12345u) >> 16);
  {
    const std::string Log = T.Path("app.log");
    ASSERT_TRUE(OpenApplicationLog(Log));
    TTestHost Host;
    TBatchEngine E(Host);
    E.Writer.PngCompressLevel = -1;
    EXPECT_FALSE(E.SaveImageFile(T.Path("bad.png"), ofPNG, Image));
    CloseApplicationLog();
    const std::string Text = ReadFile(Log);
    EXPECT_EQ(CountOf(Text, ",Exception,"), 1u) << Text;
    EXPECT_EQ(CountOf(Text, "Description: stream error"), 1u) << Text;
    EXPECT_FALSE(Exists(T.Path("bad.png")));
  }
  // Files may grow to 1000 bytes only: the write fails after the first part.
  struct rlimit Old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &Old), 0);
  const auto OldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit Small = Old;
  Small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Small), 0);
  for (uint8_t Format : {ofPNG, ofBMP, ofTIF}) {
    TTestHost Host;
    TBatchEngine E(Host);
    const std::string Path = T.Path("cut." + std::to_string(Format));
    EXPECT_FALSE(E.SaveImageFile(Path, Format, Image)) << int(Format);
    EXPECT_FALSE(Exists(Path)) << int(Format);
  }
  ::setrlimit(RLIMIT_FSIZE, &Old);
  ::signal(SIGXFSZ, OldHandler);
}

}  // namespace
}  // namespace mq::test
