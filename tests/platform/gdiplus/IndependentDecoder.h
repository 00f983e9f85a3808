// Test helpers: an independent decoder (ImageMagick's convert, run with an argument vector) and
// fixture files made by Debian tools. Header-only, shared by the imaging and loading tests.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace mqtest {

// Runs Argv, returns its standard output; Ok tells whether it exited with 0.
inline std::string RunCapture(const std::vector<std::string>& Argv, bool& Ok) {
  Ok = false;
  int Pipe[2];
  if (pipe(Pipe) != 0) return {};
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 1);
  posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
  posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", 0x1 /* O_WRONLY */, 0);
  std::vector<char*> Args;
  for (const auto& A : Argv) Args.push_back(const_cast<char*>(A.c_str()));
  Args.push_back(nullptr);
  pid_t Pid = 0;
  int Rc = posix_spawnp(&Pid, Args[0], &Actions, nullptr, Args.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  close(Pipe[1]);
  std::string Out;
  if (Rc == 0) {
    char Buf[65536];
    ssize_t N;
    while ((N = read(Pipe[0], Buf, sizeof Buf)) > 0) Out.append(Buf, static_cast<size_t>(N));
    int Status = 0;
    waitpid(Pid, &Status, 0);
    Ok = WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
  }
  close(Pipe[0]);
  return Out;
}

inline bool Run(const std::vector<std::string>& Argv) {
  bool Ok;
  RunCapture(Argv, Ok);
  return Ok;
}

// A picture as 8-bit RGB, top row first.
struct Rgb {
  int W = 0, H = 0;
  std::vector<uint8_t> Px;
  const uint8_t* At(int X, int Y) const { return Px.data() + (size_t(Y) * W + X) * 3; }
};

// The first frame or page as the independent decoder sees it (alpha ignored); false when it
// cannot read the file.
inline const std::filesystem::path& FixtureDir();

// PNG files go through netpbm first, which applies no gamma (the imaging layer applies none).
inline bool DecodeIndependently(const std::string& Path, Rgb& Out) {
  bool Ok;
  std::string Source = Path + "[0]";
  if (Path.size() > 4 && Path.compare(Path.size() - 4, 4, ".png") == 0) {
    std::string Pnm = RunCapture({"pngtopam", Path}, Ok);
    if (!Ok) return false;
    Source = (FixtureDir() / "independent.pnm").string();
    FILE* F = std::fopen(Source.c_str(), "wb");
    if (!F) return false;
    std::fwrite(Pnm.data(), 1, Pnm.size(), F);
    std::fclose(F);
  }
  std::string P = RunCapture({"convert", Source, "-depth", "8", "ppm:-"}, Ok);
  if (!Ok || P.size() < 2 || P[0] != 'P' || P[1] != '6') return false;
  size_t I = 2;
  int Vals[3];
  for (int K = 0; K < 3; ++K) {
    while (I < P.size() && (isspace(static_cast<unsigned char>(P[I])) || P[I] == '#')) {
      if (P[I] == '#')
        while (I < P.size() && P[I] != '\n') ++I;
      else
        ++I;
    }
    Vals[K] = 0;
    while (I < P.size() && isdigit(static_cast<unsigned char>(P[I]))) Vals[K] = Vals[K] * 10 + (P[I++] - '0');
  }
  ++I;
  if (Vals[2] != 255) return false;
  Out.W = Vals[0];
  Out.H = Vals[1];
  size_t Need = size_t(Out.W) * Out.H * 3;
  if (P.size() < I + Need) return false;
  Out.Px.assign(P.begin() + static_cast<long>(I), P.begin() + static_cast<long>(I + Need));
  return true;
}

// A private folder for fixtures, removed at the end of the test program.
inline const std::filesystem::path& FixtureDir() {
  static struct Dir {
    std::filesystem::path P;
    Dir() {
      char T[] = "/tmp/mq-gdip-XXXXXX";
      P = mkdtemp(T);
    }
    ~Dir() {
      std::error_code E;
      std::filesystem::remove_all(P, E);
    }
  } D;
  return D.P;
}

inline std::vector<uint8_t> ReadAll(const std::string& Path) {
  std::ifstream F(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(F), {}};
}

inline std::string TestData(const std::string& Rel) { return std::string(MQ_TESTDATA_DIR) + "/" + Rel; }

// Sample files on which the imaging layer and the independent decoder part, each for a known
// reason; any other difference is a fault.
inline const std::map<std::string, const char*>& KnownDisagreements() {
  static const std::map<std::string, const char*> M = {
      {"bmp/b_badheadersize.bmp", "a header size of no BMP version: refused"},
      {"bmp/b_rletopdown.bmp", "RLE with top-down rows is invalid: refused"},
      {"bmp/b_badrle.bmp", "runs past a row end are dropped, not wrapped"},
      {"bmp/q_rgb16-231.bmp", "bit fields are scaled to the full range, not shifted"},
      {"bmp/q_rgba16-4444.bmp", "bit fields are scaled to the full range, not shifted"},
      {"gif/gif_animation.gif", "the first frame on the logical screen, not the frame alone"},
      {"gif/mixed-disposal.gif", "the first frame on the logical screen, not the frame alone"},
      {"png/cs3n3p08.png", "significant-bits scaling of the other decoder"},
      {"tiff/12bit.cropped.tif", "12-bit grey: left to the program's own TIFF reader"},
      {"tiff/flower-separated-contig-16.tif", "16-bit CMYK: left to the program's own TIFF reader"},
      {"tiff/testfax3_bug54_1dnoEOL.tif", "a damaged fax strip that libtiff refuses"},
      {"tiff/lab.tif", "CIE Lab converted differently"},
      {"tiff/minisblack-2c-8b-alpha.tiff", "premultiplied alpha taken back to straight colour"},
      {"tiff/strike.tif", "premultiplied alpha taken back to straight colour"},
      {"tiff/ycbcr-cat.tif", "the other decoder misreads subsampled YCbCr"},
      {"tiff/smallliz.tif", "the other decoder misreads old-style JPEG"},
      {"tiff/ojpeg_zackthecat_subsamp22_single_strip.tiff", "the other decoder misreads old-style JPEG"},
  };
  return M;
}

// The sample whose independent decoding a sample (folder/name) is compared with: itself, except
// where the independent decoder misreads a file that holds the same picture as another sample.
// The 64-byte header's colour table has 4-byte entries (its bfOffBits leaves room for 252 x 4
// bytes), which the other decoder reads as 3-byte ones; the file is the 40-byte sample's picture.
inline std::string ReferenceFor(const std::string& Key) {
  static const std::map<std::string, std::string> M = {{"bmp/q_pal8os2v2.bmp", "bmp/g_pal8.bmp"}};
  const auto It = M.find(Key);
  return It == M.end() ? Key : It->second;
}

// The sample folders the imaging layer decodes, each with the largest difference per channel
// allowed against the independent decoder: JPEG arithmetic, and one step where 16-bit samples or
// 5- and 6-bit fields are brought to 8 bits with another rounding.
inline const std::map<std::string, int>& SampleTolerances() {
  static const std::map<std::string, int> M = {{"jpeg", 2}, {"png", 1}, {"gif", 0}, {"tiff", 1}, {"bmp", 1}};
  return M;
}

// Every sample of those folders as (folder/name, tolerance), sorted. A BMP of 1 to 8 or 24 bits
// per pixel holds its colours exactly: only bit-field rows get the folder's step.
inline std::vector<std::pair<std::string, int>> SampleFiles() {
  std::vector<std::pair<std::string, int>> Files;
  for (const auto& [Folder, Tol] : SampleTolerances())
    for (const auto& E : std::filesystem::directory_iterator(TestData(Folder))) {
      int T = Tol;
      if (Folder == "bmp") {
        std::ifstream F(E.path(), std::ios::binary);
        uint8_t H[30] = {};
        F.read(reinterpret_cast<char*>(H), sizeof H);
        const int Bits = H[14] == 12 ? H[24] : H[28];
        T = Bits == 16 || Bits == 32 ? Tol : 0;
      }
      Files.emplace_back(Folder + "/" + E.path().filename().string(), T);
    }
  std::sort(Files.begin(), Files.end());
  return Files;
}

// The largest difference of one channel between two pictures of the same size.
inline int MaxDifference(const Rgb& A, const Rgb& B) {
  int M = 0;
  for (size_t I = 0; I < A.Px.size() && I < B.Px.size(); ++I) M = std::max(M, std::abs(int(A.Px[I]) - int(B.Px[I])));
  return M;
}

// Every sample through one of our loading roads: Decode(Key, Ours) fills Ours and gives true, or
// gives false for a failed load. A failure is allowed only where the independent decoder cannot
// read the sample or the two are known to part; every other sample must match within its
// folder's tolerance. Returns how many samples were compared.
template <typename DecodeFn>
int CompareEverySample(DecodeFn Decode) {
  int Compared = 0;
  for (const auto& [Key, Tol] : SampleFiles()) {
    SCOPED_TRACE(Key);
    Rgb Theirs, Ours;
    const bool TheyRead = DecodeIndependently(TestData(ReferenceFor(Key)), Theirs);
    const bool Known = KnownDisagreements().count(Key) != 0;
    if (!Decode(Key, Ours)) {
      EXPECT_TRUE(!TheyRead || Known);
      continue;
    }
    if (!TheyRead || Known) continue;
    EXPECT_EQ(Ours.W, Theirs.W);
    EXPECT_EQ(Ours.H, Theirs.H);
    if (Ours.W != Theirs.W || Ours.H != Theirs.H) continue;
    EXPECT_LE(MaxDifference(Ours, Theirs), Tol);
    ++Compared;
  }
  return Compared;
}

}  // namespace mqtest
