// The registry's PCX reader: the samples of the shared collection, files of 1 to 24 bits made by
// netpbm and ImageMagick against both tools' decoding, the palette rules built byte by byte,
// the 16-colour plane merge, and hostile headers and data.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "picture/ULoadImage.h"
#include "readers/GraphicReaders.h"
#include "tests/readers/CaseName.h"
#include "tests/readers/ReaderFixtures.h"
#include "tests/readers/pcxmag/FixtureBuilders.h"

namespace mq {
namespace {

using mqtest::PcxSpec;
using mqtest::Rgb;
using mqtest::TBytes;

// The name the reader puts into its error text. It must stay above the constants and tables that
// use it, as objects in one source file are initialised from top to bottom.
const std::string PcxText = "PCX or SCR";

// ---------------------------------------------------------------------------------------------
// The samples.

TEST(PcxSamples, EveryFileLoadsAsAnIndependentDecoderReadsIt) {
  // ImageMagick gives a one-plane bitmap whose header palette is black and white the other way
  // round; netpbm (and the header) agree with the reader.
  const std::map<std::string, const char*> ByNetpbm = {{"pil184.pcx", "1 bit, one plane"}};
  // These files must fail with exactly this text. They are not compared with another decoder and
  // do not count in Compared.
  const std::map<std::string, std::string> Refused = {
      {"01r_00.pcx", mqtest::InvalidImage(PcxText)},         // 12 bytes a line for 88 pixels
      {"ossfuzz-4836216264589312.pcx", "Invalid color format in PCX file."},  // two planes of one bit
  };
  int Compared = 0;
  // The directory comes in no fixed order, so the expectations are looked up by file name.
  for (const auto& E : std::filesystem::directory_iterator(mqtest::TestData("pcx"))) {
    const std::string Name = E.path().filename().string(), Path = E.path().string();
    SCOPED_TRACE(Name);
    const TBytes Bytes = mqtest::ReadAll(Path);
    if (const auto R = Refused.find(Name); R != Refused.end()) {
      EXPECT_EQ(mqtest::LoadError<TPCXGraphic>(Bytes), R->second);
      continue;
    }
    Rgb Theirs;
    // Without a second decoder's picture the comparison would mean nothing, so a tool that fails
    // ends the test.
    ASSERT_TRUE(ByNetpbm.count(Name) ? mqtest::NetpbmIndependent("pcxtoppm", Path, Theirs)
                                     : mqtest::Independent(Path, Theirs));
    TReadOnlyMemoryStream S(Bytes.data(), int64_t(Bytes.size()));
    EXPECT_TRUE(TPCXGraphic::IsReadableStream(S));
    mqtest::ExpectSamePicture(mqtest::ReadWith<TPCXGraphic>(Bytes), Theirs);
    // The same file once more through the general loader, which must choose this reader on its own
    // and give the same picture.
    TPxDIB D;
    ASSERT_TRUE(LoadImageIntoDIB(D, Path));
    mqtest::ExpectSamePicture(mqtest::RgbOf(D), Theirs);
    ++Compared;
  }
  // Guards against a loop that ran over too few files and passed without comparing anything.
  // Adding a sample to the folder means changing this number.
  EXPECT_EQ(Compared, 4);
}

// ---------------------------------------------------------------------------------------------
// Files of netpbm and ImageMagick.

// A picture of Colours of sixteen distinct colours, black and white first.
TBytes Picture(int W, int H, int Colours) {
  // A picture of N colours takes the first N entries. Black and white lead because a PCX of one
  // bit can show only these two.
  static const uint8_t Pal[16][3] = {{0, 0, 0},     {255, 255, 255}, {200, 30, 40}, {10, 120, 250},
                                     {90, 90, 0},   {0, 80, 80},     {120, 0, 120}, {250, 250, 0},
                                     {30, 30, 30},  {60, 200, 60},   {130, 130, 130}, {255, 128, 0},
                                     {0, 0, 128},   {128, 0, 0},     {0, 128, 0},   {200, 200, 255}};
  TBytes P = mqtest::Text("P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n");
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      // With 16 colours, X = 4, Y = 1 gives (1 * 5 + 7 + 0) % 16 = 12, the dark blue. In row 0 the
      // colour changes every three pixels, which gives runs; further down X * Y breaks them up, so
      // the files hold both runs and single bytes.
      const uint8_t* C = Pal[((X / 3) * 5 + Y * 7 + (X * Y) % 4) % Colours];
      P.insert(P.end(), C, C + 3);
    }
  return P;
}

struct TToolCase {
  const char* Name;
  int Colours;
  std::vector<std::string> Argv;  // the tool, its options; the input file follows (or "-")
  // The depth and plane count that the tool's file must have in its header, not options passed to
  // the tool.
  uint8_t Bits, Planes;
  // False for one bit with one plane, where ImageMagick shows black and white the other way round.
  bool MagickAgrees;
};

const TToolCase ToolCases[] = {
    {"netpbm 1 bit", 2, {"ppmtopcx", "-packed"}, 1, 1, false},
    {"netpbm 2 bits", 4, {"ppmtopcx", "-packed"}, 2, 1, true},
    {"netpbm 4 bits", 16, {"ppmtopcx", "-packed"}, 4, 1, true},
    {"netpbm 16 colours in four planes", 16, {"ppmtopcx", "-planes", "4"}, 1, 4, true},
    {"netpbm 8 bits", 16, {"ppmtopcx", "-8bit"}, 8, 1, true},
    {"netpbm 24 bits", 16, {"ppmtopcx", "-24bit"}, 8, 3, true},
    {"magick 8 bits", 16, {"convert", "-type", "Palette"}, 8, 1, true},
    {"magick 24 bits", 16, {"convert", "-type", "TrueColor"}, 8, 3, true},
};

class PcxTools : public ::testing::TestWithParam<TToolCase> {};

TEST_P(PcxTools, ReadAsTheToolsReadThem) {
  const TToolCase& C = GetParam();
  // The width of 37 makes rows of 1, 2 and 4 bits end inside a byte: 37, 74 and 148 bits.
  const std::string In = mqtest::WriteFixture("tool.ppm", Picture(37, 9, C.Colours));
  const std::string Out = mqtest::FixturePath("tool.pcx");
  std::vector<std::string> Argv = C.Argv;
  Argv.push_back(In);
  // The two kinds of tool deliver differently: Convert writes the file at Out itself, while Filter
  // returns the bytes, which are then stored under the same name.
  if (Argv[0] == "convert")
    ASSERT_TRUE(mqtest::Convert(In, {C.Argv.begin() + 1, C.Argv.end()}, Out, "PCX"));
  else
    mqtest::WriteFixture("tool.pcx", mqtest::Filter(Argv));
  const TBytes F = mqtest::ReadAll(Out);
  // The header is 128 bytes long, and the checks below index into it.
  ASSERT_GT(F.size(), 128u);
  // Makes sure that the tool wrote the layout the case is named after; otherwise the case would
  // pass while testing another one.
  ASSERT_EQ(F[3], C.Bits);
  ASSERT_EQ(F[65], C.Planes);
  const Rgb Ours = mqtest::ReadWith<TPCXGraphic>(F);
  Rgb Netpbm, Magick;
  ASSERT_TRUE(mqtest::NetpbmIndependent("pcxtoppm", Out, Netpbm));
  mqtest::ExpectSamePicture(Ours, Netpbm);
  ASSERT_TRUE(mqtest::Independent(Out, Magick));
  if (C.MagickAgrees) mqtest::ExpectSamePicture(Ours, Magick);
  // Without run-length encoding: the same picture from the decoded lines.
  TBytes Raw(F.begin(), F.begin() + 128);
  // Byte 2 of the header is the encoding; 0 means that the lines are stored as they are.
  Raw[2] = 0;
  // A decoded line holds all planes one after the other: the plane count at 65 times the bytes per
  // line at 66.
  const int64_t Line = int64_t{F[65]} * mqtest::Le16(F, 66);
  // The bounds in the header are inclusive, hence the 1: rows 0 to 8 are 9 rows.
  const int Rows = mqtest::Le16(F, 10) - mqtest::Le16(F, 6) + 1;
  TBytes Lines;
  size_t I = 128;
  while (int64_t(Lines.size()) < Line * Rows) {
    const uint8_t B = F[I++];
    // With both top bits set the low six bits are a count and the next byte is the value: 0xC8
    // 0x11 is eight times 0x11. Any smaller byte stands for itself.
    if (B >= 0xC0)
      Lines.insert(Lines.end(), B & 0x3F, F[I++]);
    else
      Lines.push_back(B);
  }
  Raw.insert(Raw.end(), Lines.begin(), Lines.end());
  Raw.insert(Raw.end(), F.begin() + int64_t(I), F.end());  // the palette block, if any
  mqtest::ExpectSamePicture(mqtest::ReadWith<TPCXGraphic>(Raw), Ours);
}

INSTANTIATE_TEST_SUITE_P(Files, PcxTools, ::testing::ValuesIn(ToolCases), test::TCaseName());

// ---------------------------------------------------------------------------------------------
// The palette rules, on files built here.

// Two pixels a row of 2 rows, raw, with the indices given; 16 header triples (entry i is
// (i, 2i, 3i) times 5) and a block of 256 (entry i is (i, 255 - i, 7)).
TBytes PaletteFile(uint8_t Bits, uint8_t Version, uint16_t PaletteType, bool Block, const TBytes& Indices) {
  // Changes only what the palette choice depends on: depth, version, palette type and the block at
  // the end. The size stays 2 x 2, as the maxima are inclusive.
  PcxSpec S;
  S.Version = Version;
  S.Encoding = 0;
  S.Bits = Bits;
  S.XMax = 1;
  S.YMax = 1;
  // Two bytes a line are enough for two pixels at 8 bits; at lower depths the rest is padding.
  S.BytesPerLine = 2;
  for (int I = 0; I < 16; ++I) S.Palette16.insert(S.Palette16.end(), {uint8_t(5 * I), uint8_t(10 * I), uint8_t(15 * I)});
  S.Data = Indices;
  // Two rows of two bytes. Cases give only the bytes of interest, and zeros fill up the rest.
  S.Data.resize(4, 0);
  S.PaletteBlock = Block;
  for (int I = 0; I < 256; ++I) S.Palette256.insert(S.Palette256.end(), {uint8_t(I), uint8_t(255 - I), 7});
  TBytes F = mqtest::BuildPcx(S);
  // The type is patched into the finished bytes, at offset 68 of the header.
  mqtest::PutLe16(F, 68, PaletteType);
  return F;
}

struct TPaletteCase {
  const char* Name;
  TBytes File;
  std::vector<uint8_t> Colours;  // RGB of the top row's two pixels
};

// Packed indices start at the high bits. 0x2F at 4 bits is 2 and 15: from the header (10, 20, 30)
// and (75, 150, 225), as grey 2 * 17 = 34 and 15 * 17 = 255. 0x70 at 2 bits begins with 1 and 3,
// 0x40 at 1 bit with 0 and 1. The first version 3 case does have a block, which must be ignored.
const TPaletteCase PaletteCases[] = {
    {"8 bits with its block", PaletteFile(8, 5, 1, true, {3, 200}), {3, 252, 7, 200, 55, 7}},
    {"8 bits without a block is grey", PaletteFile(8, 5, 1, false, {3, 200}), {3, 3, 3, 200, 200, 200}},
    {"8 bits grey type without a block", PaletteFile(8, 5, 2, false, {3, 200}), {3, 3, 3, 200, 200, 200}},
    {"version 3 at 8 bits takes the system colours", PaletteFile(8, 3, 1, true, {9, 200}), {255, 0, 0, 0, 0, 0}},
    {"4 bits from the header", PaletteFile(4, 5, 1, false, {0x2F}), {10, 20, 30, 75, 150, 225}},
    {"4 bits of the grey type", PaletteFile(4, 5, 2, false, {0x2F}), {34, 34, 34, 255, 255, 255}},
    {"version 3 at 4 bits takes the system colours", PaletteFile(4, 3, 1, false, {0x7C}), {192, 192, 192, 0, 0, 255}},
    {"2 bits from the header", PaletteFile(2, 5, 1, false, {0x70}), {5, 10, 15, 15, 30, 45}},
    {"1 bit is black and white whatever the header says", PaletteFile(1, 5, 1, false, {0x40}), {0, 0, 0, 255, 255, 255}},
};

class PcxPalettes : public ::testing::TestWithParam<TPaletteCase> {};

TEST_P(PcxPalettes, FollowTheVersionTheTypeAndTheBlock) {
  const Rgb Ours = mqtest::ReadWith<TPCXGraphic>(GetParam().File);
  ASSERT_EQ(Ours.W, 2);
  // Px holds three bytes a pixel, so the first six are the top row.
  EXPECT_EQ(std::vector<uint8_t>(Ours.Px.begin(), Ours.Px.begin() + 6), GetParam().Colours);
}

INSTANTIATE_TEST_SUITE_P(Files, PcxPalettes, ::testing::ValuesIn(PaletteCases), test::TCaseName());

TEST(PcxPalettes, ABlockIsNotLookedForBeforeTheData) {
  // An 8-bit file of 700 data bytes: 769 bytes before its end lies in the header, where a
  // marker byte is no block.
  PcxSpec S;
  S.Encoding = 0;
  S.XMax = 349;
  S.YMax = 1;
  S.BytesPerLine = 350;
  S.Data = TBytes(700, 77);
  TBytes F = mqtest::BuildPcx(S);
  // The file has 128 + 700 = 828 bytes, so the place where a block's marker would stand is 828 -
  // 769 = 59. The 12 put there looks like a marker but belongs to the header.
  F[F.size() - 769] = 12;
  ASSERT_LT(F.size() - 769, 128u);
  // No block was taken, so index 77 is grey 77: 700 pixels of three equal bytes.
  EXPECT_EQ(mqtest::ReadWith<TPCXGraphic>(F).Px, TBytes(2100, 77));
}

TEST(PcxPlanes, SixteenColoursOfWidthNineTakeTheirNinthPixelFromTheSecondByte) {
  // Four planes of two bytes: pixel x takes bit 7 - x % 8 of byte x / 8 of each plane.
  PcxSpec S;
  S.Bits = 1;
  S.Planes = 4;
  S.Encoding = 0;
  S.XMax = 8;
  S.BytesPerLine = 2;
  // The green part of entry i is i itself, which lets the test read the indices back from the
  // colours.
  for (int I = 0; I < 16; ++I) S.Palette16.insert(S.Palette16.end(), {uint8_t(16 * I), uint8_t(I), uint8_t(255 - I)});
  // One row, two bytes for each plane, the first plane being the lowest bit of the index. Pixel 0
  // has bits 1, 1, 1, 0 and so index 7. Pixel 8 comes from the top bits of 0x80, 0x00, 0x80, 0x80,
  // which give 1 + 4 + 8 = 13.
  S.Data = {0xAA, 0x80, 0xCC, 0x00, 0xF0, 0x80, 0x0F, 0x80};
  TPCXGraphic G;
  const Rgb Ours = mqtest::ReadWith<TPCXGraphic>(mqtest::BuildPcx(S), &G);
  EXPECT_EQ(G.PixelFormat(), TPixelFormat::pf4bit);
  ASSERT_EQ(Ours.W, 9);
  std::vector<int> Indices;
  for (int X = 0; X < 9; ++X) Indices.push_back(Ours.Px[3 * X + 1]);
  EXPECT_EQ(Indices, (std::vector<int>{7, 6, 5, 4, 11, 10, 9, 8, 13}));
}

TEST(PcxPlanes, FourPlanesOfEightBitsCarryAlpha) {
  PcxSpec S;
  S.Bits = 8;
  S.Planes = 4;
  S.Encoding = 0;
  S.XMax = 1;
  S.BytesPerLine = 2;
  // One row as red, green, blue and alpha planes of two bytes each. Pixel 0 takes the first byte
  // of each plane: 10, 20, 30 and alpha 40.
  S.Data = {10, 11, 20, 21, 30, 31, 40, 41};
  TPCXGraphic G;
  EXPECT_EQ(mqtest::ReadWith<TPCXGraphic>(mqtest::BuildPcx(S), &G).Px, (std::vector<uint8_t>{10, 20, 30, 11, 21, 31}));
  EXPECT_EQ(G.PixelFormat(), TPixelFormat::pf32bit);
}

// ---------------------------------------------------------------------------------------------
// The content test and hostile files.

TEST(PcxContent, TakesTheManufacturersVersionsAndEncodings) {
  // A manufacturer byte of 12 passes the content test, but loading such a file is refused, as the
  // hostile case for it shows.
  const struct {
    uint8_t Manufacturer, Version, Encoding;
    bool Accepted;
  } Cases[] = {{10, 5, 1, true}, {12, 5, 1, true}, {10, 0, 0, true}, {10, 2, 1, true}, {10, 3, 1, true},
               {205, 5, 1, false}, {10, 4, 1, false}, {10, 5, 2, false}, {11, 5, 1, false}};
  for (const auto& C : Cases) {
    PcxSpec S;
    S.Manufacturer = C.Manufacturer;
    S.Version = C.Version;
    S.Encoding = C.Encoding;
    // One byte of data is needed, since a header with nothing behind it is turned down whatever it
    // says.
    S.Data = {0};
    const TBytes F = mqtest::BuildPcx(S);
    TReadOnlyMemoryStream M(F.data(), int64_t(F.size()));
    EXPECT_EQ(TPCXGraphic::IsReadableStream(M), C.Accepted) << int(C.Manufacturer) << " " << int(C.Version);
    // The test must leave the stream where it was, for the next reader or for the loading itself.
    EXPECT_EQ(M.Position(), 0);
  }
  // The header alone is too short.
  PcxSpec S;
  const TBytes F = mqtest::BuildPcx(S);
  TReadOnlyMemoryStream M(F.data(), int64_t(F.size()));
  EXPECT_FALSE(TPCXGraphic::IsReadableStream(M));
}

struct THostileCase {
  const char* Name;
  TBytes File;
  std::string Message;
};

// A 4 x 2 picture of 8 bits, run-length encoded, as changed.
TBytes Hostile(void (*Change)(PcxSpec&)) {
  PcxSpec S;
  S.XMax = 3;
  S.YMax = 1;
  S.BytesPerLine = 4;
  // 0xC8 is a run of 8, exactly the 4 x 2 pixels, so the file is complete before the change.
  S.Data = {0xC8, 0x11};
  // The change comes last, so it can override any of the values set above. The lambdas in the
  // table capture nothing and therefore convert to this function pointer.
  Change(S);
  return mqtest::BuildPcx(S);
}

const std::string Invalid = mqtest::InvalidImage(PcxText);
const std::string ColorFormat = "Invalid color format in PCX file.";

// Two rows need their numbers. 9999 gives 10000 x 10000 pixels, which is below 2^28, so it is the
// two bytes of data that cannot fill it. In 16 bits -2 is 65534, which makes both sides 65535:
// allowed for a side, but far too many pixels. Unsupported pairs of depth and planes have a text
// of their own.
const THostileCase HostileCases[] = {
    {"no width", Hostile([](PcxSpec& S) { S.XMin = 4, S.XMax = 3; }), Invalid},
    {"the last row before the first", Hostile([](PcxSpec& S) { S.YMin = 5, S.YMax = 2; }), Invalid},
    {"lines shorter than the width", Hostile([](PcxSpec& S) { S.BytesPerLine = 3; }), Invalid},
    {"lines of no bytes", Hostile([](PcxSpec& S) { S.BytesPerLine = 0; }), Invalid},
    {"one plane of 16 bits", Hostile([](PcxSpec& S) { S.Bits = 16, S.BytesPerLine = 8; }), ColorFormat},
    {"two planes of one bit", Hostile([](PcxSpec& S) { S.Bits = 1, S.Planes = 2; }), ColorFormat},
    {"three planes of one bit", Hostile([](PcxSpec& S) { S.Bits = 1, S.Planes = 3; }), ColorFormat},
    {"run-length data ending early", Hostile([](PcxSpec& S) { S.Data = {0xC5, 0x11}; }), Invalid},
    {"a run without its byte", Hostile([](PcxSpec& S) { S.Data = {0xC4, 0x11, 0xC4}; }), Invalid},
    {"raw data ending early", Hostile([](PcxSpec& S) { S.Encoding = 0, S.Data = TBytes(7, 1); }), Invalid},
    {"a large picture from a few bytes", Hostile([](PcxSpec& S) { S.XMax = S.YMax = 9999, S.BytesPerLine = 10000; }),
     Invalid},
    {"too many pixels", Hostile([](PcxSpec& S) { S.XMax = S.YMax = -2, S.BytesPerLine = 65535; }), Invalid},
    {"a first byte of 12", Hostile([](PcxSpec& S) { S.Manufacturer = 12; }), Invalid},
    {"a header cut short", TBytes(100, 10), Invalid},
};

class PcxHostileFiles : public ::testing::TestWithParam<THostileCase> {};

TEST_P(PcxHostileFiles, FailWithTheReadersText) {
  // LoadError gives the text of the failure, so a case checks which refusal happened and not
  // merely that there was one.
  EXPECT_EQ(mqtest::LoadError<TPCXGraphic>(GetParam().File), GetParam().Message);
}

INSTANTIATE_TEST_SUITE_P(Files, PcxHostileFiles, ::testing::ValuesIn(HostileCases), test::TCaseName());

TEST(PcxHostile, RunsPastTheLastLineStopAtThePicturesEnd) {
  // A run of 63 bytes for a picture of 8, and a spare one after.
  const TBytes F = Hostile([](PcxSpec& S) { S.Data = {0xFF, 0x22, 0xFF, 0x33}; });
  // The first run fills all 8 pixels and its other 55 bytes are dropped; the 0x33 run never shows.
  // Without a palette block index 0x22 is grey, so the result is 8 * 3 equal bytes.
  EXPECT_EQ(mqtest::ReadWith<TPCXGraphic>(F).Px, TBytes(24, 0x22));
}

}  // namespace
}  // namespace mq
