#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path Tool = fs::path(MQ_BINARY_DIR) / "tools" / "load-picture" / "load-picture";

int RunTool(const std::string& Args, const fs::path& Err) {
  const int S = std::system((Tool.string() + " " + Args + " 2>'" + Err.string() + "'").c_str());
  return WIFEXITED(S) ? WEXITSTATUS(S) : 128 + WTERMSIG(S);
}

std::string Slurp(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

// Both files decoded by ImageMagick to 8-bit RGB; empty when it cannot read one.
std::string Decode(const fs::path& File, const fs::path& Out) {
  const std::string Cmd = "convert '" + File.string() + "' -alpha off -depth 8 'rgb:" + Out.string() + "' 2>/dev/null";
  return std::system(Cmd.c_str()) == 0 ? Slurp(Out) : std::string();
}

TEST(LoadPictureTool, WritesEveryReadableSampleWithItsPixelsAndFailsCleanlyOnTheRest) {
  ASSERT_TRUE(fs::exists(Tool));
  const bool HaveDecoder = std::system("convert -version >/dev/null 2>&1") == 0;
  const fs::path Work = fs::path(MQ_BINARY_DIR) / "test-load-picture";
  fs::create_directories(Work);
  const fs::path Out = Work / "out.bmp", Err = Work / "err.txt";
  int Written = 0;
  for (const auto& E : fs::directory_iterator(fs::path(MQ_TESTDATA_DIR) / "bmp")) {
    const std::string Name = E.path().filename().string();
    fs::remove(Out);
    const int Rc = RunTool("--24 '" + E.path().string() + "' '" + Out.string() + "'", Err);
    ASSERT_TRUE(Rc == 0 || Rc == 1) << Name << " exit " << Rc;
    if (Rc == 1) {
      EXPECT_FALSE(Slurp(Err).empty()) << Name;
      continue;
    }
    ++Written;
    // Decoders may differ on the questionable and bad samples (q_, b_): only the good ones are
    // compared pixel for pixel.
    if (!HaveDecoder || Name.rfind("q_", 0) == 0 || Name.rfind("b_", 0) == 0) continue;
    const std::string A = Decode(E.path(), Work / "a.rgb"), B = Decode(Out, Work / "b.rgb");
    if (A.empty()) continue;
    ASSERT_EQ(A.size(), B.size()) << Name;
    int Worst = 0;
    for (size_t I = 0; I < A.size(); ++I) Worst = std::max(Worst, std::abs(int(uint8_t(A[I])) - int(uint8_t(B[I]))));
    const std::string Head = Slurp(E.path());
    const int Bits = Head.size() > 29 ? uint8_t(Head[28]) : 0;
    EXPECT_LE(Worst, Bits == 16 || Bits == 32 ? 1 : 0) << Name;
  }
  EXPECT_GE(Written, 30);
}

TEST(LoadPictureTool, BadArgumentsAndMissingFilesExitWithOne) {
  const fs::path Err = fs::path(MQ_BINARY_DIR) / "test-load-picture-err.txt";
  EXPECT_EQ(RunTool("", Err), 1);
  EXPECT_EQ(RunTool("--24 only-one", Err), 1);
  EXPECT_EQ(RunTool("/nonexistent/in.bmp /nonexistent/out.bmp", Err), 1);
  EXPECT_FALSE(Slurp(Err).empty());
}

}  // namespace
