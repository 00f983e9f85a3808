// The one box a reader may raise during a run (JPEG data in a TIFF preview that ends early)
// comes once per file and on the run's own thread, also when that file was loaded ahead by a
// worker: the box belongs to the moment the run reaches the file.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "app/UBatch.h"
#include "readers/GraphicWarnings.h"
#include "tests/app/batch/BatchTestSupport.h"
#include "tests/readers/tiff/TiffSupport.h"

namespace mq::test {
namespace {

// An EPS whose TIFF preview holds three YCbCr JPEG strips, each cut short; only the program's
// own readers read it.
std::string CutJpegEps() {
  mqtest::TTiffBuilder B = mqtest::Basic(false, 64, 48, 3, 8, 7, 6, 16);
  B.Short1(284, 1);
  const std::string In = mqtest::WriteFixture("warn.ppm", mqtest::Netpbm(64, 16, 3, 9));
  for (int I = 0; I < 3; ++I) {
    bool Ok = false;
    const std::string J = mqtest::RunCapture({"cjpeg", "-quality", "90", "-sample", "2x2", In}, Ok);
    EXPECT_TRUE(Ok);
    B.Strip(mqtest::TBytes(J.begin(), J.begin() + static_cast<std::ptrdiff_t>(J.size() * 3 / 4)));
  }
  const mqtest::TBytes Tiff = B.Build();
  std::string E = "\xC5\xD0\xD3\xC6";
  for (const uint32_t F : {0u, 0u, 0u, 0u, 30u, static_cast<uint32_t>(Tiff.size())}) Put32(E, F);
  E += "\xFF\xFF";
  E.append(Tiff.begin(), Tiff.end());
  return E;
}

TEST(BatchWarnings, ComeOncePerFileOnTheRunsThreadWhereTheRunReachesIt) {
  TScratch T;
  const std::string Out = T.MakeDir("out");
  WriteBmp(T.Path("a.bmp"), 120, 90);
  WriteText(T.Path("cut.eps"), CutJpegEps());
  WriteBmp(T.Path("b.bmp"), 120, 90);
  std::vector<std::string> Seen[2];
  for (int Run : {0, 1}) {
    std::mutex Lock;
    const std::thread::id Own = std::this_thread::get_id();
    TTestHost Host;
    Host.Folder = Out;
    bool HeadStart = Run == 1;
    Host.OnStatus = [&](TTestHost&, const std::string& Text) {
      {
        std::lock_guard<std::mutex> G(Lock);
        Seen[Run].push_back(Text);
      }
      // On a busy machine the run could reach all three small files before a worker starts:
      // the workers get a head start at the first status, so that the files after it are
      // loaded ahead.
      if (HeadStart) {
        HeadStart = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
    };
    const TReaderWarningSink Old = SetReaderWarningSink([&](const std::string& Text, const std::string& Caption) {
      std::lock_guard<std::mutex> G(Lock);
      Seen[Run].push_back(std::string(std::this_thread::get_id() == Own ? "run " : "other ") + Caption + ": " + Text);
    });
    TBatchEngine E(Host);
    E.LoadWorkers = Run == 0 ? -1 : 4;
    TBatchSettings S;
    S.SurfaceIndex = 2;
    S.AspectRatio = true;
    S.FormatIndex = 2;  // BMP
    S.OverWrite = true;
    TStringList Targets;
    for (const char* N : {"a.bmp", "cut.eps", "b.bmp"}) Targets.Add(T.Path(N));
    ASSERT_EQ(E.CreateThumbnail(Targets, S), TBatchOutcome::boCompleted);
    SetReaderWarningSink(Old);
    if (Run == 1) EXPECT_GT(E.LoadsTakenAhead(), 0);
  }
  const std::string Box = "run Warning: JPEG decompression error. Unexpected end of input.";
  EXPECT_EQ(std::count(Seen[0].begin(), Seen[0].end(), Box), 1);
  // Among the statuses exactly where the one-by-one run shows it.
  EXPECT_EQ(Seen[1], Seen[0]);
}

}  // namespace
}  // namespace mq::test
