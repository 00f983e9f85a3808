// Loading and saving around the run: the worker-thread thresholds, the wait for a worker, and
// the writers checked with an independent decoder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/UBatch.h"
#include "picture/PxDIB.h"
#include "support/UApplicationCommon.h"
#include "tests/app/batch/BatchTestSupport.h"

namespace mq::test {
namespace {

void MakeBlank(TPxDIB& D, int W, int H) {
  D.SetPixelFormat(pxPf24Bit);
  D.SetWidth(W);
  D.SetHeight(H);
}

// A source of exactly 5,242,880 bytes is read here; one byte more goes to the reader thread,
// which keeps the messages pumped while it reads.
TEST(BatchWorkers, ReaderThreadThreshold) {
  TScratch T;
  const std::string Jpeg = ReadFile(TestData("jpeg/hopper.jpg"));
  for (int64_t Size : {int64_t{5242880}, int64_t{5242881}}) {
    const std::string Path = T.Path("padded" + std::to_string(Size) + ".jpg");
    std::string Data = Jpeg;
    Data.resize(static_cast<size_t>(Size), '\0');  // bytes after the end of the image are ignored
    WriteText(Path, Data);
    TTestHost Host;
    TBatchEngine E(Host);
    TPxDIB Target;
    EXPECT_TRUE(E.LoadImageFile(Path, Target)) << Size;
    EXPECT_EQ(Target.GetWidth(), 128) << Size;
    EXPECT_EQ(Host.Pumps > 0, Size > 5242880) << Size;
  }
}

// Thumbnails of at least 640 x 480 are written on the saver thread.
TEST(BatchWorkers, SaverThreadThreshold) {
  TScratch T;
  struct Case {
    int W, H;
    bool Worker;
  } Cases[] = {{640, 479, false}, {640, 480, true}, {1000, 400, false}, {479, 640, false}, {800, 600, true}};
  for (const Case& C : Cases) {
    const std::string Path = T.Path(std::to_string(C.W) + "x" + std::to_string(C.H) + ".bmp");
    TTestHost Host;
    TBatchEngine E(Host);
    TPxDIB Image;
    MakeBlank(Image, C.W, C.H);
    EXPECT_TRUE(E.SaveImageFile(Path, ofBMP, Image)) << C.W << "x" << C.H;
    EXPECT_EQ(Host.Pumps > 0, C.Worker) << C.W << "x" << C.H;
    EXPECT_EQ(Identify(Path, "%w %h"), std::to_string(C.W) + " " + std::to_string(C.H));
  }
}

// A cancel confirmed while the saver writes is only acknowledged: hourglass, the button
// disabled, "停止中"; the thumbnail is still written whole, then the button and cursor are
// given back.
TEST(BatchWorkers, CancelDuringAWorkerIsAcknowledged) {
  TScratch T;
  TTestHost Host;
  Host.OnPump = [](TTestHost& H) { H.Cancel = true; };
  TBatchEngine E(Host);
  TPxDIB Image;
  MakeBlank(Image, 1024, 768);
  const std::string Path = T.Path("big.jpg");
  EXPECT_TRUE(E.SaveImageFile(Path, ofJPG, Image));
  EXPECT_EQ(Identify(Path, "%m %w %h"), "JPEG 1024 768");
  EXPECT_EQ(Host.Cursors, (std::vector<TCursor>{TCursor::crHourGlass, TCursor::crDefault}));
  EXPECT_EQ(Host.CancelButtonStates, (std::vector<bool>{false, true}));
  EXPECT_EQ(Host.Statuses, std::vector<std::string>{"停止中"});
  EXPECT_TRUE(Host.CancelButton);
}

// A writer's failure on either thread is false and one line at level Exception.
TEST(BatchWorkers, WriterFailuresBecomeFalseAndOneLogLine) {
  TScratch T;
  ASSERT_EQ(::mkfifo(T.Path("fifo.bmp").c_str(), 0600), 0);
  struct Case {
    std::string Path;
    int W, H;
    uint8_t Format;
  } Cases[] = {
      {T.Path("no/such/folder.bmp"), 100, 100, ofBMP},
      {T.Path("no/such/folder.bmp"), 640, 480, ofBMP},
      {T.Path("no/such/folder.jpg"), 640, 480, ofJPG},
      {T.Path("fifo.bmp"), 100, 100, ofBMP},  // never waits for a reader
      {T.Path("unknown.xyz"), 100, 100, 3},
  };
  for (const Case& C : Cases) {
    const std::string Log = T.Path("app.log");
    ASSERT_TRUE(OpenApplicationLog(Log));
    TTestHost Host;
    TBatchEngine E(Host);
    TPxDIB Image;
    MakeBlank(Image, C.W, C.H);
    EXPECT_FALSE(E.SaveImageFile(C.Path, C.Format, Image)) << C.Path;
    CloseApplicationLog();
    EXPECT_EQ(CountOf(ReadFile(Log), ",Exception,"), 1u) << C.Path << "\n" << ReadFile(Log);
  }
  EXPECT_FALSE(Exists(T.Path("unknown.xyz")));
}

// BMP keeps the picture's pixel format; JPEG and TIFF take any picture, a palette one in colour.
TEST(BatchWriters, FormatsDecodeElsewhere) {
  TScratch T;
  WriteBmp(T.Path("src.bmp"), 160, 120);
  TTestHost Host;
  TBatchEngine E(Host);
  E.Writer.JpegQuality = 55;
  TPxDIB Picture;
  ASSERT_TRUE(E.LoadImageFile(T.Path("src.bmp"), Picture));
  TPxDIB Palette;
  Palette.Assign(&Picture);
  Palette.SetPixelFormat(pxPf8Bit);
  struct Case {
    TPxDIB* Image;
    uint8_t Format;
    const char *Name, *Expected;
    int BmpBits;
  } Cases[] = {
      {&Picture, ofBMP, "a.bmp", "BMP3 160 120 sRGB", 24}, {&Palette, ofBMP, "p.bmp", "BMP3 160 120 sRGB", 8},
      {&Picture, ofJPG, "a.jpg", "JPEG 160 120 sRGB", 0},  {&Palette, ofJPG, "p.jpg", "JPEG 160 120 sRGB", 0},
      {&Picture, ofTIF, "a.tif", "TIFF 160 120 sRGB", 0},  {&Palette, ofTIF, "p.tif", "TIFF 160 120 sRGB", 0},
  };
  for (const Case& C : Cases) {
    EXPECT_TRUE(E.SaveImageFile(T.Path(C.Name), C.Format, *C.Image)) << C.Name;
    EXPECT_EQ(Identify(T.Path(C.Name)), C.Expected) << C.Name;
    if (C.BmpBits) EXPECT_EQ(static_cast<int>(ReadFile(T.Path(C.Name)).at(28)), C.BmpBits) << C.Name;
  }
  EXPECT_EQ(Identify(T.Path("a.jpg"), "%Q"), "55");
}

}  // namespace
}  // namespace mq::test
