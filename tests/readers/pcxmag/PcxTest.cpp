// The second PCX reader: 16-colour (four planes) and 256-colour files made by netpbm and
// ImageMagick, compared with ImageMagick's decode; the sample files; and hostile headers and
// data.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "picture/PxDIB.h"
#include "readers/Pcxctrl.h"
#include "tests/picture/readers/DibPixels.h"
#include "tests/platform/gdiplus/IndependentDecoder.h"
#include "tests/readers/pcxmag/FixtureBuilders.h"

namespace mq {
namespace {

using mqtest::BuildPcx;
using mqtest::PcxSpec;

std::string WriteFile(const std::string& Name, const std::vector<uint8_t>& Bytes) {
  const std::string P = (mqtest::FixtureDir() / Name).string();
  std::ofstream(P, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
  return P;
}

std::string WriteFile(const std::string& Name, const std::string& Bytes) {
  return WriteFile(Name, std::vector<uint8_t>(Bytes.begin(), Bytes.end()));
}

// A picture of Colours colours (at most 256) with a pattern that makes runs and single pixels.
std::string PatternPpm(int W, int H, int Colours) {
  std::string P = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const int C = ((X / 3) * 5 + Y * 7 + (X * Y) % 4) % Colours;
      P += char(C * 37 % 256);
      P += char(255 - C * 13 % 256);
      P += char(C * 101 % 256);
    }
  return P;
}

// The picture through the second PCX reader and the container, as the loader takes it.
mqtest::Rgb LoadRgb(const std::string& Path, int* Bits = nullptr) {
  TPCXBitmap B;
  B.LoadFromFile(Path);
  if (Bits) *Bits = B.BitCount();
  TPxDIB D;
  D.Assign(&B);
  return mqtest::RgbOf(D);
}

// The BMP image's bit count and row size, from ConvertToBmpStream.
std::pair<int, int64_t> BmpLayout(const std::string& Path) {
  TFileStream F(Path, fmOpenRead);
  TPCXBitmap B;
  std::unique_ptr<TMemoryStream> M = B.ConvertToBmpStream(F);
  if (!M) return {0, 0};
  const auto* P = static_cast<const uint8_t*>(M->Memory());
  uint16_t BitCount;
  uint32_t ImageSize;
  int32_t Height;
  std::memcpy(&BitCount, P + 14 + 14, 2);
  std::memcpy(&ImageSize, P + 14 + 20, 4);
  std::memcpy(&Height, P + 14 + 8, 4);
  return {BitCount, int64_t(ImageSize) / Height};
}

void ExpectAsIndependent(const std::string& Path, int Bits) {
  mqtest::Rgb Want, Got;
  ASSERT_TRUE(mqtest::DecodeIndependently(Path, Want)) << Path;
  int GotBits = 0;
  ASSERT_NO_THROW(Got = LoadRgb(Path, &GotBits)) << Path;
  EXPECT_EQ(GotBits, Bits) << Path;
  ASSERT_EQ(Got.W, Want.W) << Path;
  ASSERT_EQ(Got.H, Want.H) << Path;
  EXPECT_EQ(mqtest::MaxDifference(Got, Want), 0) << Path;
}

TEST(TPCXBitmap, NetpbmAndImageMagickFilesDecodeAsImageMagickSeesThem) {
  const struct {
    const char* Tool;
    int W, H, Colours, Bits;
    int64_t Row;  // BMP row bytes
  } Cases[] = {
      {"ppmtopcx", 5, 2, 16, 4, 4},        {"ppmtopcx", 7, 5, 16, 4, 4},      {"ppmtopcx", 37, 23, 16, 4, 20},
      {"ppmtopcx", 640, 480, 16, 4, 320}, {"ppmtopcx", 37, 11, 200, 8, 40},  // odd width, even bytes per line
      {"convert", 37, 23, 200, 8, 40},    {"convert", 371, 9, 256, 8, 372},  {"convert", 2, 3, 40, 8, 4},
  };
  for (const auto& C : Cases) {
    const std::string Ppm = WriteFile("pattern.ppm", PatternPpm(C.W, C.H, C.Colours));
    const std::string Name = std::string(C.Tool) + "-" + std::to_string(C.W) + "x" + std::to_string(C.H) + ".pcx";
    std::string Path;
    if (std::string(C.Tool) == "ppmtopcx") {
      bool Ok;
      // Four planes also for pictures of few colours (which it would give fewer planes).
      const std::string Pcx = mqtest::RunCapture(C.Bits == 4 ? std::vector<std::string>{"ppmtopcx", "-planes", "4", Ppm}
                                                             : std::vector<std::string>{"ppmtopcx", Ppm}, Ok);
      ASSERT_TRUE(Ok);
      Path = WriteFile(Name, Pcx);
    } else {
      Path = (mqtest::FixtureDir() / Name).string();
      ASSERT_TRUE(mqtest::Run({"convert", Ppm, "-type", "Palette", "pcx:" + Path}));
    }
    const std::vector<uint8_t> Bytes = mqtest::ReadAll(Path);
    ASSERT_EQ(Bytes[3] * Bytes[65], C.Bits) << Name << ": the tool wrote another layout";
    ExpectAsIndependent(Path, C.Bits);
    EXPECT_EQ(BmpLayout(Path), std::make_pair(C.Bits, C.Row)) << Name;
  }
}

TEST(TPCXBitmap, SampleFiles) {
  // Files of its two layouts decode; every other layout is refused, which sends the loader on.
  ExpectAsIndependent(mqtest::TestData("pcx/p_4_planes.pcx"), 4);
  ExpectAsIndependent(mqtest::TestData("pcx/odd_stride.pcx"), 8);
  for (const char* Refused : {"pcx/pil184.pcx", "pcx/sdl_sample.pcx", "pcx/ossfuzz-4836216264589312.pcx"}) {
    EXPECT_EQ(BmpLayout(mqtest::TestData(Refused)).first, 0) << Refused;
    TPCXBitmap B;
    EXPECT_ANY_THROW(B.LoadFromFile(mqtest::TestData(Refused))) << Refused;
  }
  // 88 pixels a row in 12 bytes a line: the BMP image's rows cannot hold the width, and the
  // bitmap reader refuses it.
  EXPECT_EQ(BmpLayout(mqtest::TestData("pcx/01r_00.pcx")), std::make_pair(8, int64_t{12}));
  TPCXBitmap B;
  EXPECT_ANY_THROW(B.LoadFromFile(mqtest::TestData("pcx/01r_00.pcx")));
}

// A 256-colour header of W x H (bytes per line Bpl) with the data given.
PcxSpec Spec256(int W, int H, int Bpl, std::vector<uint8_t> Data) {
  PcxSpec S;
  S.XMax = int16_t(W - 1);
  S.YMax = int16_t(H - 1);
  S.BytesPerLine = uint16_t(Bpl);
  S.Data = std::move(Data);
  return S;
}

TEST(TPCXBitmap, ShortFilesHaveNoPaletteAndAMissingMarkerLeavesItBlack) {
  // 2 x 2 indices as literal bytes and one run; a file far shorter than the palette block.
  PcxSpec S = Spec256(2, 2, 2, {0x05, 0x07, 0xC2, 0x09});
  for (const bool Block : {false, true}) {
    S.PaletteBlock = Block;
    S.Marker = 11;  // not the marker
    S.Palette256.assign(768, 0x44);
    TPCXBitmap B;
    TMemoryStream M;
    const std::vector<uint8_t> Bytes = BuildPcx(S);
    M.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
    B.LoadFromStream(M);
    ASSERT_EQ(B.BitCount(), 8);
    EXPECT_EQ(B.ScanLine(0)[0], 5);
    EXPECT_EQ(B.ScanLine(0)[1], 7);
    EXPECT_EQ(B.ScanLine(1)[0], 9);
    EXPECT_EQ(B.ScanLine(1)[1], 9);
    for (const TPaletteEntry& E : B.GetPalette()->Entries) EXPECT_EQ(E, (TPaletteEntry{0, 0, 0, 0}));
  }
  // With the marker the table is the block's, red, green, blue per entry.
  S.Marker = 12;
  S.Palette256 = {1, 2, 3, 4, 5, 6};
  TPCXBitmap B;
  TMemoryStream M;
  const std::vector<uint8_t> Bytes = BuildPcx(S);
  M.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
  B.LoadFromStream(M);
  EXPECT_EQ(B.GetPalette()->Entries[1], (TPaletteEntry{4, 5, 6, 0}));
}

TEST(TPCXBitmap, HostileFilesFailWithoutHangingOrOverrunning) {
  struct Case {
    const char* Name;
    PcxSpec Spec;
    bool ReadError;  // else refused before anything is allocated
  };
  std::vector<Case> Cases;
  Cases.push_back({"data ends inside a row", Spec256(100, 3, 100, std::vector<uint8_t>(12, 0x01)), true});
  Cases.push_back({"only empty runs", Spec256(10, 2, 10, std::vector<uint8_t>(600, 0xC0)), true});
  {
    // One row of 1024 bytes of data, ending exactly with it; the next rows find the stream at
    // its end and must not decode what the buffer still holds.
    std::vector<uint8_t> D;
    while (D.size() < 1022) D.insert(D.end(), {0xC0, 0x00});
    D.insert(D.end(), {0xC4, 0x05});
    Cases.push_back({"stream ends at a row's end", Spec256(4, 3, 4, D), true});
  }
  {
    PcxSpec S = Spec256(4, 3, 1, {0xC4, 0xFF, 0xC4, 0x00, 0x01, 0x02});  // two rows and a half
    S.Bits = 1;
    S.Planes = 4;
    Cases.push_back({"16 colours, rows missing", S, true});
  }
  PcxSpec Zero = Spec256(1, 5, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  Zero.XMin = 1;
  Zero.XMax = 0;
  Cases.push_back({"zero width", Zero, false});
  PcxSpec Negative = Spec256(4, 1, 4, {1, 2, 3, 4});
  Negative.YMin = 10;
  Negative.YMax = 2;
  Cases.push_back({"negative height", Negative, false});
  PcxSpec Wide = Spec256(4, 1, 4, std::vector<uint8_t>(64, 1));
  Wide.XMin = -32768;
  Wide.XMax = 32767;
  Cases.push_back({"wider than a side may be", Wide, false});
  // 30000 rows of 60000 bytes (about 1.7 GiB) from a few bytes: refused before allocating.
  Cases.push_back({"larger than a bitmap may be", Spec256(30000, 30000, 60000, std::vector<uint8_t>(64, 0xFF)), false});
  Cases.push_back({"more rows than the data can fill", Spec256(6000, 6000, 6000, std::vector<uint8_t>(2000, 0xFF)), false});
  Cases.push_back({"header only", Spec256(4, 4, 4, {}), false});
  Cases.push_back({"no bytes per line", Spec256(2, 2, 0, std::vector<uint8_t>(900, 7)), false});
  for (const Case& C : Cases) {
    const std::vector<uint8_t> Bytes = BuildPcx(C.Spec);
    TReadOnlyMemoryStream S(Bytes.data(), int64_t(Bytes.size()));
    TPCXBitmap B;
    EXPECT_ANY_THROW(B.LoadFromStream(S)) << C.Name;
    TReadOnlyMemoryStream Again(Bytes.data(), int64_t(Bytes.size()));
    if (C.ReadError)
      EXPECT_THROW(B.ConvertToBmpStream(Again), EReadError) << C.Name;
    else
      EXPECT_EQ(B.ConvertToBmpStream(Again), nullptr) << C.Name;
  }
  // A header shorter than 70 bytes fails on reading it.
  const uint8_t Short[10] = {10, 5, 1, 8};
  TReadOnlyMemoryStream S(Short, sizeof Short);
  TPCXBitmap B;
  EXPECT_THROW(B.LoadFromStream(S), EReadError);
}

}  // namespace
}  // namespace mq
