/*
 * Runs the built load-picture tool as a child process and judges it from outside, by its exit
 * code, its stderr text and the BMP it writes. The sample test hands CompareEverySample a callback
 * that runs the tool on one sample and decodes the result; the other test covers bad arguments and
 * missing files.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/platform/gdiplus/IndependentDecoder.h"

namespace {

namespace fs = std::filesystem;

const fs::path Tool = fs::path(MQ_BINARY_DIR) / "tools" / "load-picture" / "load-picture";

int RunTool(const std::string& Args, const fs::path& Err) {
  const int S = std::system((Tool.string() + " " + Args + " 2>'" + Err.string() + "'").c_str());
  // Death by a signal is folded into the shell's own convention, 128 plus the signal number, so a
  // segmentation fault (11) gives 139 and cannot pass for the tool's orderly exit with 1.
  return WIFEXITED(S) ? WEXITSTATUS(S) : 128 + WTERMSIG(S);
}

std::string Slurp(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

// Every sample of every format the program loads: a readable one becomes a 24-bit BMP that the
// independent decoder shows with the sample's pixels; a broken one exits with 1 and a message.
TEST(LoadPictureTool, WritesEveryReadableSampleWithItsPixelsAndFailsCleanlyOnTheRest) {
  ASSERT_TRUE(fs::exists(Tool));
  const fs::path Work = fs::path(MQ_BINARY_DIR) / "test-load-picture";
  fs::create_directories(Work);
  const fs::path Out = Work / "out.bmp", Err = Work / "err.txt";
  const int Compared = mqtest::CompareEverySample([&](const std::string& Key, mqtest::Rgb& Ours) {
    // Without this, a run that exits with 0 but writes nothing would be compared using the
    // previous sample's picture.
    fs::remove(Out);
    const int Rc = RunTool("--24 '" + mqtest::TestData(Key) + "' '" + Out.string() + "'", Err);
    EXPECT_TRUE(Rc == 0 || Rc == 1) << "exit " << Rc;
    if (Rc != 0) {
      EXPECT_FALSE(Slurp(Err).empty());
      return false;
    }
    EXPECT_TRUE(mqtest::DecodeIndependently(Out.string(), Ours));
    return true;
  });
  EXPECT_GT(Compared, 100);
}

TEST(LoadPictureTool, BadArgumentsAndMissingFilesExitWithOne) {
  const fs::path Err = fs::path(MQ_BINARY_DIR) / "test-load-picture-err.txt";
  EXPECT_EQ(RunTool("", Err), 1);
  EXPECT_EQ(RunTool("--24 only-one", Err), 1);
  EXPECT_EQ(RunTool("/nonexistent/in.bmp /nonexistent/out.bmp", Err), 1);
  EXPECT_FALSE(Slurp(Err).empty());
}

}  // namespace
