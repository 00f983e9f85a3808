// The headless tool over the sample photos: every thumbnail decodes elsewhere and has the size
// the fit gives; its exit status tells completed, aborted and bad usage apart.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "picture/UGraphicUtils.h"
#include "tests/app/batch/BatchTestSupport.h"

namespace mq::test {
namespace {

// Status starts at -1, a value none of the tests here expects, so a status that was never filled
// in can't pass for a real one.
struct TRun {
  int Status = -1;
  std::string Out;
};

// Args go into the command line as they stand, so callers must pass every path through Quote.
// Standard error is dropped, so Out holds only what the tool prints on standard output, which
// ExitStatus compares byte for byte.
TRun RunTool(const std::string& Args) {
  TRun R;
  R.Out = Capture(std::string(MQ_BINARY_DIR) + "/tools/thumbnail-batch/thumbnail-batch " + Args + " 2>/dev/null",
                  &R.Status);
  return R;
}

TEST(BatchTool, SamplePhotosInEveryWrittenFormat) {
  const std::string Photos = TestData("jpeg");
  std::vector<std::string> Sources;
  for (const auto& E : std::filesystem::directory_iterator(Photos)) Sources.push_back(E.path().string());
  // A directory iterator promises no order; sorting gives the tool the same command line on each
  // run.
  std::sort(Sources.begin(), Sources.end());
  ASSERT_GE(Sources.size(), 5u);
  std::string Files;
  for (const std::string& S : Sources) Files += " " + Quote(S);

  const std::pair<int, const char*> Formats[] = {{2, ".bmp"}, {0, ".jpg"}, {4, ".tif"}};
  for (auto [Index, Ext] : Formats) {
    TScratch T;
    const std::string Out = T.MakeDir("out");
    // The size fields here go together with the 320 x 240 box passed to FitSize below; change one
    // and the other must follow.
    WriteText(T.Path("s.ini"), "[Size]\r\nSurface=7\r\nAspectRatio=1\r\n[Output]\r\nFormat=" + std::to_string(Index) +
                                   "\r\nJpgQuality=70\r\n");
    const TRun R = RunTool("--ini " + Quote(T.Path("s.ini")) + " --out " + Quote(Out) + Files);
    ASSERT_EQ(R.Status, 0) << Ext << "\n" << R.Out;
    size_t Made = 0;
    for (const std::string& S : Sources) {
      const std::string Thumb = Out + "/" + std::filesystem::path(S).stem().string() + Ext;
      if (!Exists(Thumb)) {
        // A source that did not load is listed as "message<TAB>path".
        EXPECT_NE(R.Out.find("\t" + S + "\n"), std::string::npos) << S << Ext;
        continue;
      }
      ++Made;
      // Identify prints the source's own width and height. FitSize turns them in place into the
      // expected thumbnail size, so after the call W and H no longer describe the source.
      std::istringstream Own(Identify(S, "%w %h"));
      int W = 0, H = 0;
      Own >> W >> H;
      FitSize(320, 240, W, H, false);
      EXPECT_EQ(Identify(Thumb, "%w %h"), std::to_string(W) + " " + std::to_string(H)) << Thumb;
    }
    // Up to two sources may fail to load, as long as each is listed in the output: with five
    // photos at least three thumbnails must exist.
    EXPECT_GE(Made + 2, Sources.size()) << Ext << "\n" << R.Out;
  }
}

TEST(BatchTool, ExitStatus) {
  TScratch T;
  const std::string Out = T.MakeDir("out");
  WriteBmp(T.Path("a.bmp"), 64, 64);
  WriteText(T.Path("small.ini"), "[Size]\nSurface=1\nWidth=47\nHeight=100\n");
  // A missing source doesn't stop the run: it is listed and the status is still 0. The width of 47
  // from small.ini ends the run with 1. No --out, an output folder that doesn't exist, no source,
  // a missing ini and an unknown option all give 2. Nothing but the missing file is reported on
  // standard output.
  const struct {
    std::string Args;
    int Status;
    std::string Out;
  } Cases[] = {
      {"--out " + Quote(Out) + " " + Quote(T.Path("a.bmp")) + " " + Quote(T.Path("none.bmp")), 0,
       "ファイルが見つかりません\t" + T.Path("none.bmp") + "\n"},
      {"--ini " + Quote(T.Path("small.ini")) + " --out " + Quote(Out) + " " + Quote(T.Path("a.bmp")), 1, ""},
      {Quote(T.Path("a.bmp")), 2, ""},
      {"--out " + Quote(T.Path("nowhere")) + " " + Quote(T.Path("a.bmp")), 2, ""},
      {"--out " + Quote(Out), 2, ""},
      {"--ini " + Quote(T.Path("none.ini")) + " --out " + Quote(Out) + " " + Quote(T.Path("a.bmp")), 2, ""},
      {"--bogus --out " + Quote(Out) + " " + Quote(T.Path("a.bmp")), 2, ""},
  };
  for (const auto& C : Cases) {
    const TRun R = RunTool(C.Args);
    EXPECT_EQ(R.Status, C.Status) << C.Args;
    EXPECT_EQ(R.Out, C.Out) << C.Args;
  }
  // Comes from the first case, which names no ini file: without one the tool writes .jpg.
  EXPECT_TRUE(Exists(Out + "/a.jpg"));
}

}  // namespace
}  // namespace mq::test
