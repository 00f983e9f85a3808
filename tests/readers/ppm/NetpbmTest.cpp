// The Netpbm reader: the samples of the shared collection, plain and raw files of ImageMagick
// and netpbm against ImageMagick's decoding, headers and rasters built here (comments, one-line
// headers, line ends, maximum values), and files cut short or lying.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "picture/ULoadImage.h"
#include "readers/GraphicReaders.h"
#include "tests/readers/CaseName.h"
#include "tests/readers/ReaderFixtures.h"

namespace mq {
namespace {

using mqtest::Rgb;
using mqtest::TBytes;

// The format's name as it stands in the reader's messages; the text for invalid images is built
// from it below.
const std::string PpmText = "PBM, PGM or PPM";
// Expected wherever the file ends before the header or the samples are complete, as opposed to a
// header whose values are refused.
const std::string ReadError = "Stream read error in PPM file.";

// ---------------------------------------------------------------------------------------------
// The samples.

TEST(NetpbmSamples, EveryFileLoadsAsImageMagickReadsIt) {
  // "P632 35888888632!": a height far beyond the limits, and the file ends before its maximum.
  const std::map<std::string, std::string> Refused = {{"negative_size.ppm", ReadError}};
  int Compared = 0;
  for (const auto& E : std::filesystem::directory_iterator(mqtest::TestData("pnm"))) {
    const std::string Name = E.path().filename().string(), Path = E.path().string();
    SCOPED_TRACE(Name);
    const TBytes Bytes = mqtest::ReadAll(Path);
    if (const auto R = Refused.find(Name); R != Refused.end()) {
      // A refused sample must fail with exactly this text. It is not counted, so the total at the
      // end covers compared pictures only.
      EXPECT_EQ(mqtest::LoadError<TPPMGraphic>(Bytes), R->second);
      continue;
    }
    TReadOnlyMemoryStream S(Bytes.data(), int64_t(Bytes.size()));
    // The registry has to choose this reader from the bytes alone, without help from the file
    // name.
    EXPECT_EQ(GraphicFormatList().ClassByContent(S), &TPPMGraphic::ClassInfo);
    Rgb Theirs;
    ASSERT_TRUE(mqtest::Independent(Path, Theirs));
    mqtest::ExpectSamePicture(mqtest::ReadWith<TPPMGraphic>(Bytes), Theirs);
    TPxDIB D;
    // The same file once more through the general loading road, which must give the picture the
    // reader gave when called directly.
    ASSERT_TRUE(LoadImageIntoDIB(D, Path));
    mqtest::ExpectSamePicture(mqtest::RgbOf(D), Theirs);
    ++Compared;
  }
  EXPECT_EQ(Compared, 10);
}

// ---------------------------------------------------------------------------------------------
// Files of ImageMagick and netpbm.

struct TToolCase {
  const char* Name;
  std::vector<std::string> Argv;  // a filter of the raw pixel map (its file follows), or convert
  // The two characters the written file must begin with.
  std::string Magic;
  int Tolerance;  // maximum values other than 1, 255 and 65535 are scaled with other roundings
};

// For convert, the first entry is the program and the last the output format with its colon;
// whatever stands between is passed as options. The test relies on this order when it takes the
// list apart.
const TToolCase ToolCases[] = {
    {"magick plain bitmap", {"convert", "-compress", "none", "pbm:"}, "P1", 0},
    {"magick raw bitmap", {"convert", "pbm:"}, "P4", 0},
    {"magick plain grey", {"convert", "-compress", "none", "pgm:"}, "P2", 0},
    {"magick raw grey", {"convert", "pgm:"}, "P5", 0},
    {"magick raw 16-bit grey", {"convert", "-depth", "16", "pgm:"}, "P5", 0},
    {"magick plain colour", {"convert", "-compress", "none", "ppm:"}, "P3", 0},
    {"magick raw colour", {"convert", "ppm:"}, "P6", 0},
    {"magick raw 16-bit colour", {"convert", "-depth", "16", "ppm:"}, "P6", 0},
    {"magick plain 16-bit colour", {"convert", "-depth", "16", "-compress", "none", "ppm:"}, "P3", 0},
    {"netpbm plain colour", {"pnmtoplainpnm"}, "P3", 0},
    {"netpbm fifteen levels", {"pnmdepth", "15"}, "P6", 0},
    {"netpbm a thousand levels", {"pnmdepth", "1000"}, "P6", 1},
};

class NetpbmTools : public ::testing::TestWithParam<TToolCase> {};

TEST_P(NetpbmTools, ReadAsImageMagickReadsThem) {
  const TToolCase& C = GetParam();
  // With 53 pixels a raw bitmap row takes seven bytes and leaves three bits unused, so a reader
  // that does not start each row on a new byte would shift the picture.
  const std::string In = mqtest::WriteFixture("tool.ppm", mqtest::PatternPpm(53, 11));
  const std::string Out = mqtest::FixturePath("tool.pnm");
  if (C.Argv[0] == "convert") {
    std::vector<std::string> Options(C.Argv.begin() + 1, C.Argv.end() - 1);
    std::string Format = C.Argv.back();
    // Drops the colon, so "pgm:" is handed over as "pgm".
    Format.pop_back();
    ASSERT_TRUE(mqtest::Convert(In, Options, Out, Format));
  } else {
    std::vector<std::string> Argv = C.Argv;
    Argv.push_back(In);
    // The filter's output is stored under the name Out points to, so both branches leave their
    // file in the same place for the checks below.
    mqtest::WriteFixture("tool.pnm", mqtest::Filter(Argv));
  }
  const TBytes F = mqtest::ReadAll(Out);
  // Fatal, because the next line reads the first two bytes without a check of its own.
  ASSERT_GT(F.size(), 2u);
  // Makes sure the tool wrote the kind the case is named for; a grey case that came out as P6
  // would otherwise pass without testing P5.
  ASSERT_EQ(std::string(F.begin(), F.begin() + 2), C.Magic);
  Rgb Theirs;
  ASSERT_TRUE(mqtest::Independent(Out, Theirs));
  mqtest::ExpectSamePicture(mqtest::ReadWith<TPPMGraphic>(F), Theirs, C.Tolerance);
}

INSTANTIATE_TEST_SUITE_P(Files, NetpbmTools, ::testing::ValuesIn(ToolCases), test::TCaseName());

// ---------------------------------------------------------------------------------------------
// Headers and rasters built here.

struct TBuiltCase {
  const char* Name;
  // A file that holds a zero byte is given with an explicit length, because a string made from a
  // bare literal ends at the first zero.
  std::string File;
  std::vector<uint8_t> Pixels;  // RGB, top row first
  int W, H;
};

// Repeats each level for red, green and blue, so Grey({7, 8}) is 7, 7, 7, 8, 8, 8.
std::vector<uint8_t> Grey(std::initializer_list<int> Levels) {
  std::vector<uint8_t> P;
  for (int L : Levels) P.insert(P.end(), 3, uint8_t(L));
  return P;
}

// Samples are scaled to 0..255 and rounded down: 7 of 15 gives 119, 50 of 100 gives 127 (from
// 127.5), 256 of 1023 gives 63. Values above the maximum count as the maximum. In bitmaps a set
// bit is black: in the row of nine, 0x80 0x80 makes the first and ninth pixels black, and the last
// seven bits are padding.
const TBuiltCase BuiltCases[] = {
    {"header on the magic's line", "P6 2 1 255\n\x01\x02\x03\x04\x05\x06", {1, 2, 3, 4, 5, 6}, 2, 1},
    {"comments after comments", "P2\n# one\n# two 99 99\n#three\n2 1\n# four\n255\n7 # five\n8\n", Grey({7, 8}), 2, 1},
    {"a comment right after the magic", "P2#x 5 5\n1 1 255 9", Grey({9}), 1, 1},
    {"carriage returns and line feeds", "P5\r\n2 1\r\n255\n\x10\x20", Grey({16, 32}), 2, 1},
    {"plain bits together and apart", "P1\n5 2\n01101\n1 0\t0\n0 1\n", Grey({255, 0, 0, 255, 0, 0, 255, 255, 255, 0}), 5, 2},
    {"plain bits with a comment among them", "P1 3 1 1# 0 0\n 0 1", Grey({0, 255, 0}), 3, 1},
    {"raw bits of a row of nine", std::string("P4\n9 2\n\x80\x80\x7F\x00", 12),
     Grey({0, 255, 255, 255, 255, 255, 255, 255, 0, 255, 0, 0, 0, 0, 0, 0, 0, 255}), 9, 2},
    {"fifteen levels", "P2 3 1 15 0 7 15", Grey({0, 119, 255}), 3, 1},
    {"values above the maximum", "P3 1 1 100 200 50 100000000000000", {255, 127, 255}, 1, 1},
    {"two bytes a sample above 255", std::string("P5 2 1 65535 \xFF\xFF\x80\x00", 17), Grey({255, 127}), 2, 1},
    {"two bytes a colour sample", std::string("P6 1 1 1023 \x03\xFF\x01\x00\x00\x01", 18), {255, 63, 0}, 1, 1},
    {"the last number at the file's end", "P2 2 1 255 4 5", Grey({4, 5}), 2, 1},
};

class NetpbmBuilt : public ::testing::TestWithParam<TBuiltCase> {};

TEST_P(NetpbmBuilt, ReadsWhatTheFileHolds) {
  const TBuiltCase& C = GetParam();
  const Rgb Ours = mqtest::ReadWith<TPPMGraphic>(mqtest::Text(C.File));
  EXPECT_EQ(Ours.W, C.W);
  EXPECT_EQ(Ours.H, C.H);
  EXPECT_EQ(Ours.Px, C.Pixels);
}

INSTANTIATE_TEST_SUITE_P(Files, NetpbmBuilt, ::testing::ValuesIn(BuiltCases), test::TCaseName());

TEST(NetpbmBuilt, BitmapsAreOneBitWithZeroWhite) {
  TPPMGraphic G;
  // The second argument passes in the reader object, so its pixel format and palette can be
  // examined after the load.
  mqtest::ReadWith<TPPMGraphic>(mqtest::Text("P1 2 1 0 1"), &G);
  EXPECT_EQ(G.PixelFormat(), TPixelFormat::pf1bit);
  TPaletteEntry E[2];
  ASSERT_EQ(GetPaletteEntries(G.GetPalette(), 0, 2, E), 2);
  // The file's bits can be kept as they are because the palette carries the meaning: index 0 is
  // white and index 1 black.
  EXPECT_EQ(E[0], (TPaletteEntry{255, 255, 255, 0}));
  EXPECT_EQ(E[1], (TPaletteEntry{0, 0, 0, 0}));
}

// ---------------------------------------------------------------------------------------------
// The content test, files cut short and lying headers.

TEST(NetpbmContent, TakesPAndADigitFromOneToSix) {
  // The P7 and P0 heads are as long as the accepted P6 one, so only the digit can decide. The last
  // head has a good magic but stops after six characters, which shows that the magic alone is not
  // enough.
  for (const auto& [Head, Accepted] : std::vector<std::pair<std::string, bool>>{
           {"P1 1 1 0 0 0", true}, {"P6 1 1 255 ", true}, {"P7 1 1 255 ", false}, {"P0 1 1 255 ", false},
           {"p6 1 1 255 ", false}, {"P6 1 1", false}}) {
    const TBytes B = mqtest::Text(Head);
    TReadOnlyMemoryStream S(B.data(), int64_t(B.size()));
    EXPECT_EQ(TPPMGraphic::IsReadableStream(S), Accepted) << Head;
    // The test only peeks: the stream must stand where it stood, so that whoever reads next starts
    // at the magic.
    EXPECT_EQ(S.Position(), 0);
  }
}

struct THostileCase {
  const char* Name;
  std::string File;
  std::string Message;
};

// Must stay below PpmText and above the table that uses it: these constants are built at run time,
// in the order in which they stand in the file.
const std::string Invalid = mqtest::InvalidImage(PpmText);

// Data that run out give the read error: 4 x 4 grey needs 16 bytes and has 15, 2 x 2 at 16 bits
// needs 8 and has 7. Header values outside the limits give the invalid-image text instead, even
// when pixel data are missing too, as with 65535 x 65535. The long plain case holds 2500 of its
// 3000 numbers, 5000 characters.
const THostileCase HostileCases[] = {
    {"raw rows cut short", "P5 4 4 255 " + std::string(15, 'x'), ReadError},
    {"raw 16-bit rows cut short", "P5 2 2 65535 " + std::string(7, 'x'), ReadError},
    {"plain numbers running out", "P2 3 3 255 1 2 3 4 5 ", ReadError},
    {"a header without its height", "P6 3", ReadError},
    // More than 4096 characters, so that an earlier block sits in the buffer when the file ends.
    {"plain numbers running out after a block", "P2 3000 1 255 " + [] {
       std::string S;
       for (int I = 0; I < 2500; ++I) S += "9 ";
       return S;
     }(), ReadError},
    {"a number too long for any size", "P5 99999999999999999999999 1 255 x", Invalid},
    {"no width", "P5 0 1 255 x", Invalid},
    {"too many pixels", "P5 65535 65535 255 x", Invalid},
    {"a maximum of 0", "P5 1 1 0 x", Invalid},
    {"a maximum above 65535", "P5 1 1 65536 xx", Invalid},
    {"a seventh kind", "P7 1 1 255 x", Invalid},
    {"no P", "Q6 1 1 255 x", Invalid},
};

class NetpbmHostileFiles : public ::testing::TestWithParam<THostileCase> {};

TEST_P(NetpbmHostileFiles, FailWithTheReadersText) {
  // The whole message is compared, so a file refused for the wrong reason fails here as well.
  EXPECT_EQ(mqtest::LoadError<TPPMGraphic>(mqtest::Text(GetParam().File)), GetParam().Message);
}

INSTANTIATE_TEST_SUITE_P(Files, NetpbmHostileFiles, ::testing::ValuesIn(HostileCases), test::TCaseName());

}  // namespace
}  // namespace mq
