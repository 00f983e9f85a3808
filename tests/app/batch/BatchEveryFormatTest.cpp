// A run over samples of every source format the program reads, its own readers' formats
// included, written in every output format: each source gives a thumbnail or a failure line, and
// loads done ahead on worker threads (where the readers run side by side) give byte for byte the
// files of the one-by-one run.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "app/UBatch.h"
#include "tests/app/batch/BatchTestSupport.h"

namespace mq::test {
namespace {

namespace fs = std::filesystem;

// One or two samples of each folder, read by the imaging layer (BMP, GIF, JPEG, most PNG and
// TIFF) or by the program's own readers (the rest), and files each road refuses.
const char* const Loadable[] = {
    "bmp/g_pal8rle.bmp",         "gif/hopper.gif",           "jpeg/hopper_gray.jpg",    "png/basn3p04.png",
    "tiff/hopper_g4.tif",       "cel/ZIN.CEL",              "eps/1.eps",               "pcd/hopper.pcd",
    "pcx/pil184.pcx",           "pcx/p_4_planes.pcx",       "pnm/hopper_8bit.ppm",     "pnm/16_bit_binary.pgm",
    "psd/hopper.psd",           "psd/4x4_8bit_cmyk.psd",    "psp/exif_PSP.psp",        "rla/ginsu_rgb_nc8.rla",
    "sgi/hopper16.rgb",         "sgi/transparent.sgi",      "tga/200x32_p_tl_rle.tga", "tga/rgba16.tga",
};
const char* const Refused[] = {
    "bmp/b_shortfile.bmp", "psd/32bit5x5.psd", "tga/cross_scan_line_truncated.tga", "png/xcsn0g01.png",
};

struct TRun {
  std::vector<TBatchError> Reported;
  std::map<std::string, std::string> Outputs;  // name -> bytes
  int TakenAhead = 0;
};

TRun RunBatch(const TStringList& Targets, const std::string& Out, int Format, int Workers) {
  fs::remove_all(Out);
  fs::create_directories(Out);
  TTestHost Host;
  Host.Folder = Out;
  TBatchEngine E(Host);
  E.LoadWorkers = Workers;
  TBatchSettings S;
  S.SurfaceIndex = 1;
  S.WidthText = "96";
  S.HeightText = "72";
  S.AspectRatio = true;
  S.Snap = true;
  S.SharpPosition = 2;
  S.FormatIndex = Format;
  TRun R;
  EXPECT_EQ(E.CreateThumbnail(Targets, S), TBatchOutcome::boCompleted);
  R.Reported = Host.Reported;
  R.TakenAhead = E.LoadsTakenAhead();
  for (const auto& Entry : fs::directory_iterator(Out))
    R.Outputs[Entry.path().filename().string()] = ReadFile(Entry.path().string());
  return R;
}

TEST(BatchEveryFormat, LoadsAheadWriteTheOneByOneFilesInEveryOutputFormat) {
  TScratch T;
  // Copies named after their folder, so that no two outputs share a name.
  const std::string Src = T.MakeDir("src");
  TStringList Targets;
  std::vector<std::string> RefusedPaths;
  auto Add = [&](const std::string& Rel, bool Loads) {
    const std::string Copy = Src + "/" + fs::path(Rel).parent_path().string() + "-" + fs::path(Rel).filename().string();
    fs::copy_file(TestData(Rel), Copy, fs::copy_options::overwrite_existing);
    Targets.Add(Copy);
    if (!Loads) RefusedPaths.push_back(Copy);
  };
  for (const char* Rel : Loadable) Add(Rel, true);
  for (const char* Rel : Refused) Add(Rel, false);

  for (int Format = 0; Format < 5; ++Format) {
    SCOPED_TRACE("format " + std::to_string(Format));
    const TRun One = RunBatch(Targets, T.Path("one"), Format, -1);
    // Every source has its thumbnail or its failure line, and only the refused ones fail.
    EXPECT_EQ(One.Outputs.size(), std::size(Loadable));
    std::vector<std::string> Failed;
    for (const TBatchError& E : One.Reported) Failed.push_back(E.Path);
    EXPECT_EQ(Failed, RefusedPaths);
    for (const auto& [Name, Bytes] : One.Outputs) EXPECT_GT(Bytes.size(), 0u) << Name;

    const TRun Ahead = RunBatch(Targets, T.Path("ahead"), Format, 3);
    EXPECT_GT(Ahead.TakenAhead, 0);
    EXPECT_EQ(Ahead.Reported, One.Reported);
    ASSERT_EQ(Ahead.Outputs.size(), One.Outputs.size());
    for (const auto& [Name, Bytes] : One.Outputs) {
      const auto It = Ahead.Outputs.find(Name);
      ASSERT_NE(It, Ahead.Outputs.end()) << Name;
      EXPECT_TRUE(It->second == Bytes) << Name;
    }
  }
}

}  // namespace
}  // namespace mq::test
