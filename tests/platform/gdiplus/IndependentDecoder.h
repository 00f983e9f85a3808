// Test helpers: an independent decoder (ImageMagick's convert, run with an argument vector) and
// fixture files made by Debian tools. Header-only, shared by the imaging and loading tests.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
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

inline const std::filesystem::path& FixtureDir();

namespace detail {

inline uint32_t BigEndian32(const uint8_t* P) {
  return (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | P[3];
}

// Skips blanks and comments of a netpbm header and reads one number.
inline int PnmNumber(const std::string& P, size_t& I) {
  while (I < P.size() && (isspace(static_cast<unsigned char>(P[I])) || P[I] == '#')) {
    if (P[I] == '#')
      while (I < P.size() && P[I] != '\n') ++I;
    else
      ++I;
  }
  int V = 0;
  while (I < P.size() && isdigit(static_cast<unsigned char>(P[I]))) V = V * 10 + (P[I++] - '0');
  return V;
}

// Through ImageMagick to 8-bit RGB.
inline bool ConvertToRgb(const std::string& Source, Rgb& Out) {
  bool Ok;
  std::string P = RunCapture({"convert", Source, "-depth", "8", "ppm:-"}, Ok);
  if (!Ok || P.size() < 2 || P[0] != 'P' || P[1] != '6') return false;
  size_t I = 2;
  Out.W = PnmNumber(P, I);
  Out.H = PnmNumber(P, I);
  if (PnmNumber(P, I) != 255) return false;
  ++I;
  size_t Need = size_t(Out.W) * Out.H * 3;
  if (P.size() < I + Need) return false;
  Out.Px.assign(P.begin() + static_cast<long>(I), P.begin() + static_cast<long>(I + Need));
  return true;
}

}  // namespace detail

// The gamma the program applies to a PNG file: its last gAMA chunk of at least 4 bytes before
// the image data (for a palette picture, before the palette), chunk types in any letter case;
// a value of 0 counts as 1.0. False when the file has none.
inline bool PngGammaOf(const std::string& Path, double& Gamma) {
  const auto Same = [](const uint8_t* T, const char* N) {
    for (int I = 0; I < 4; ++I)
      if (((T[I] ^ uint8_t(N[I])) & ~0x20) != 0) return false;
    return true;
  };
  std::ifstream F(Path, std::ios::binary);
  const std::vector<uint8_t> B{std::istreambuf_iterator<char>(F), {}};
  if (B.size() < 33) return false;
  const bool Indexed = B[25] == 3;
  bool Have = false, AtPalette = false;
  uint32_t Value = 0, PaletteValue = 0;
  for (size_t P = 8; B.size() - P >= 12;) {
    const uint32_t Length = detail::BigEndian32(&B[P]);
    const uint8_t* Type = &B[P + 4];
    if (Same(Type, "IDAT") || Same(Type, "IEND") || uint64_t(Length) + 12 > B.size() - P) break;
    if (Same(Type, "gAMA") && Length >= 4) {
      Have = true;
      Value = detail::BigEndian32(&B[P + 8]);
    }
    if (Same(Type, "PLTE")) {
      AtPalette = Have;
      PaletteValue = Value;
    }
    P += 12 + Length;
  }
  if (Indexed) {
    Have = AtPalette;
    Value = PaletteValue;
  }
  if (!Have) return false;
  Gamma = Value == 0 ? 1.0 : Value / 100000.0;
  return true;
}

// Round((v / 255) ^ (1 / (gamma × 2.2)) × 255) for every sample.
inline void ApplyDisplayGamma(Rgb& Picture, double Gamma) {
  uint8_t Table[256];
  for (int I = 0; I < 256; ++I) Table[I] = uint8_t(std::nearbyint(std::pow(I / 255.0, 1 / (Gamma * 2.2)) * 255));
  for (uint8_t& V : Picture.Px) V = Table[V];
}

// The first frame or page as the independent decoder sees it (alpha ignored); false when it
// cannot read the file. PNG files go through netpbm first, which reads the samples as stored (no gamma, no alpha);
// the program narrows 16-bit samples as v × 255 / 65535, truncated, and corrects by the file's
// gAMA chunk against a display gamma of 2.2, so the reference does the same with netpbm's
// samples. Samples netpbm reduces to fewer significant bits (sBIT) are scaled back by
// ImageMagick.
inline bool DecodeIndependently(const std::string& Path, Rgb& Out) {
  const bool Png = Path.size() > 4 && Path.compare(Path.size() - 4, 4, ".png") == 0;
  if (!Png) return detail::ConvertToRgb(Path + "[0]", Out);
  bool Ok;
  const std::string P = RunCapture({"pngtopam", Path}, Ok);
  if (!Ok || P.size() < 2 || P[0] != 'P' || P[1] < '4' || P[1] > '6') return false;
  size_t I = 2;
  const int W = detail::PnmNumber(P, I), H = detail::PnmNumber(P, I);
  const int Max = P[1] == '4' ? 1 : detail::PnmNumber(P, I);
  ++I;
  const auto Byte = [&](size_t K) { return uint8_t(P[I + K]); };
  Out.W = W;
  Out.H = H;
  Out.Px.clear();
  if (P[1] == '4') {
    // Bits, each row in whole bytes, 1 for black.
    const size_t Row = (size_t(W) + 7) / 8;
    if (P.size() < I + Row * H) return false;
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) Out.Px.insert(Out.Px.end(), 3, (Byte(Row * Y + X / 8) >> (7 - X % 8)) & 1 ? 0 : 255);
  } else if (Max == 255 || Max == 65535) {
    const size_t Channels = P[1] == '6' ? 3 : 1, Bytes = Max > 255 ? 2 : 1;
    const size_t Samples = size_t(W) * H * Channels;
    if (P.size() < I + Samples * Bytes) return false;
    for (size_t K = 0; K < Samples; ++K) {
      const uint8_t V = Bytes == 2 ? uint8_t(((uint32_t(Byte(2 * K)) << 8) | Byte(2 * K + 1)) * 255u / 65535u) : Byte(K);
      Out.Px.insert(Out.Px.end(), Channels == 3 ? 1 : 3, V);
    }
  } else {
    const std::string Pnm = (FixtureDir() / "independent.pnm").string();
    FILE* F = std::fopen(Pnm.c_str(), "wb");
    if (!F) return false;
    std::fwrite(P.data(), 1, P.size(), F);
    std::fclose(F);
    if (!detail::ConvertToRgb(Pnm, Out)) return false;
  }
  double Gamma;
  if (PngGammaOf(Path, Gamma)) ApplyDisplayGamma(Out, Gamma);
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
