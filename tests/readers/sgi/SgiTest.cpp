// The SGI reader: the samples of the shared collection, raw and run-length files of 8 and 16
// bits and 1, 3 or 4 channels made by ImageMagick and netpbm against ImageMagick's decoding,
// files built here for two channels and for rows that end early or never, and hostile headers,
// tables and rows.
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

const std::string SgiText = "sgi, bw or rgb(a)";

// The 512-byte header and what follows it.
TBytes Sgi(uint8_t Storage, uint8_t Bpc, int W, int H, int Z, const TBytes& Body = {}) {
  TBytes F(512, 0);
  mqtest::PutBe16(F, 0, 474);
  F[2] = Storage;
  F[3] = Bpc;
  mqtest::PutBe16(F, 4, Z == 1 ? 2 : 3);
  mqtest::PutBe16(F, 6, W);
  mqtest::PutBe16(F, 8, H);
  mqtest::PutBe16(F, 10, Z);
  F.insert(F.end(), Body.begin(), Body.end());
  return F;
}

// A run-length file of 8-bit rows given as packed bytes, row after row of each channel; the
// tables point at them in that order.
TBytes RleSgi(int W, int H, int Z, const std::vector<TBytes>& Rows) {
  TBytes Tables(size_t(8) * H * Z, 0), Data;
  uint32_t At = 512 + uint32_t(Tables.size());
  for (size_t I = 0; I < Rows.size(); ++I) {
    mqtest::PutBe32(Tables, 4 * I, At);
    mqtest::PutBe32(Tables, 4 * (I + size_t(H) * Z), uint32_t(Rows[I].size()));
    Data.insert(Data.end(), Rows[I].begin(), Rows[I].end());
    At += uint32_t(Rows[I].size());
  }
  Tables.insert(Tables.end(), Data.begin(), Data.end());
  return Sgi(1, 1, W, H, Z, Tables);
}

// ---------------------------------------------------------------------------------------------
// The samples.

TEST(SgiSamples, EveryFileLoadsAsImageMagickReadsIt) {
  const std::map<std::string, std::string> Refused = {
      // 2045 rows whose tables the file cannot hold.
      {"ossfuzz-5730089102868480.sgi", mqtest::InvalidImage(SgiText)},
      // A red row inside the header.
      {"crash-754d9c7ec485ffb76a90eeaab191ef69a2a3a3cd.sgi", mqtest::InvalidImage(SgiText)},
  };
  int Compared = 0;
  for (const auto& E : std::filesystem::directory_iterator(mqtest::TestData("sgi"))) {
    const std::string Name = E.path().filename().string(), Path = E.path().string();
    SCOPED_TRACE(Name);
    const TBytes Bytes = mqtest::ReadAll(Path);
    if (const auto R = Refused.find(Name); R != Refused.end()) {
      EXPECT_EQ(mqtest::LoadError<TSGIGraphic>(Bytes), R->second);
      continue;
    }
    TReadOnlyMemoryStream S(Bytes.data(), int64_t(Bytes.size()));
    EXPECT_EQ(GraphicFormatList().ClassByContent(S), &TSGIGraphic::ClassInfo);
    Rgb Theirs;
    ASSERT_TRUE(mqtest::Independent(Path, Theirs));
    const Rgb Ours = mqtest::ReadWith<TSGIGraphic>(Bytes);
    mqtest::ExpectSamePicture(Ours, Theirs);
    TPxDIB D;
    ASSERT_TRUE(LoadImageIntoDIB(D, Path));
    mqtest::ExpectSamePicture(mqtest::RgbOf(D), Theirs);
    ++Compared;
  }
  EXPECT_EQ(Compared, 5);
}

// ---------------------------------------------------------------------------------------------
// Files of ImageMagick and netpbm.

struct TToolCase {
  const char* Name;
  bool Netpbm;
  std::vector<std::string> Options;  // convert's options, or pnmtosgi's
  bool Grey, Sixteen;                // the input picture
  uint8_t Storage, Bpc, Channels;    // what the file must say
};

const TToolCase ToolCases[] = {
    {"magick raw RGB", false, {"-compress", "None"}, false, false, 0, 1, 3},
    {"magick RLE RGB", false, {"-compress", "RLE"}, false, false, 1, 1, 3},
    {"magick raw 16-bit RGB", false, {"-compress", "None", "-depth", "16"}, false, true, 0, 2, 3},
    {"magick RLE RGBA", false, {"-alpha", "set", "-compress", "RLE"}, false, false, 1, 1, 4},
    {"magick raw RGBA", false, {"-alpha", "set", "-compress", "None"}, false, false, 0, 1, 4},
    {"magick RLE grey", false, {"-type", "Grayscale", "-compress", "RLE"}, true, false, 1, 1, 1},
    {"magick raw 16-bit grey", false, {"-type", "Grayscale", "-depth", "16", "-compress", "None"}, true, true, 0, 2, 1},
    {"netpbm RLE 16-bit RGB", true, {"-rle"}, false, true, 1, 2, 3},
    {"netpbm RLE 16-bit grey", true, {"-rle"}, true, true, 1, 2, 1},
    {"netpbm raw 8-bit grey", true, {"-verbatim"}, true, false, 0, 1, 1},
};

// A picture of 8 or 16 bits a sample, grey or colour, with runs and single samples.
TBytes Netpbm(int W, int H, bool Grey, bool Sixteen) {
  TBytes P = mqtest::Text(std::string(Grey ? "P5\n" : "P6\n") + std::to_string(W) + " " + std::to_string(H) +
                          (Sixteen ? "\n65535\n" : "\n255\n"));
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      for (int C = 0; C < (Grey ? 1 : 3); ++C) {
        const int V = X > W / 2 ? 90 + C : (X * 7 + Y * 13 + C * 50) % 256;
        P.push_back(uint8_t(V));
        if (Sixteen) P.push_back(uint8_t(V * 3 + X));
      }
  return P;
}

class SgiTools : public ::testing::TestWithParam<TToolCase> {};

TEST_P(SgiTools, ReadAsImageMagickReadsThem) {
  const TToolCase& C = GetParam();
  const std::string In = mqtest::WriteFixture("tool.pnm", Netpbm(41, 7, C.Grey, C.Sixteen));
  const std::string Out = mqtest::FixturePath("tool.sgi");
  if (C.Netpbm) {
    std::vector<std::string> Argv = {"pnmtosgi"};
    Argv.insert(Argv.end(), C.Options.begin(), C.Options.end());
    Argv.push_back(In);
    mqtest::WriteFixture("tool.sgi", mqtest::Filter(Argv));
  } else {
    ASSERT_TRUE(mqtest::Convert(In, C.Options, Out, "SGI"));
  }
  const TBytes F = mqtest::ReadAll(Out);
  ASSERT_GT(F.size(), 512u);
  ASSERT_EQ(F[2], C.Storage);
  ASSERT_EQ(F[3], C.Bpc);
  ASSERT_EQ(F[11], C.Channels);
  Rgb Theirs;
  ASSERT_TRUE(mqtest::Independent(Out, Theirs));
  TSGIGraphic G;
  mqtest::ExpectSamePicture(mqtest::ReadWith<TSGIGraphic>(F, &G), Theirs);
  EXPECT_EQ(G.PixelFormat(), C.Channels == 1 ? TPixelFormat::pf8bit
                             : C.Channels == 3 ? TPixelFormat::pf24bit
                                               : TPixelFormat::pf32bit);
}

INSTANTIATE_TEST_SUITE_P(Files, SgiTools, ::testing::ValuesIn(ToolCases), test::TCaseName());

// ---------------------------------------------------------------------------------------------
// Files built here.

TEST(SgiBuilt, TwoChannelsAreGreyAndAlpha) {
  // Raw: the grey rows, then the alpha rows, bottom row first.
  const TBytes F = Sgi(0, 1, 2, 2, 2, {10, 20, 30, 40, 255, 255, 0, 0});
  EXPECT_EQ(mqtest::ReadWith<TSGIGraphic>(F).Px, (TBytes{30, 30, 30, 40, 40, 40, 10, 10, 10, 20, 20, 20}));
  // Run-length: the alpha channel's rows are not needed.
  const TBytes R = RleSgi(2, 1, 2, {{0x82, 5, 6, 0}, {}});
  EXPECT_EQ(mqtest::ReadWith<TSGIGraphic>(R).Px, (TBytes{5, 5, 5, 6, 6, 6}));
}

TEST(SgiBuilt, RowsStopAtTheirWidthAndMayShareTheirBytes) {
  // Bottom row: a run of 127 for three pixels; top row: a literal of three and the end.
  const TBytes F = RleSgi(3, 2, 1, {{0x7F, 9, 0x7F, 8}, {0x83, 4, 5, 6, 0}});
  EXPECT_EQ(mqtest::ReadWith<TSGIGraphic>(F).Px, (TBytes{4, 4, 4, 5, 5, 5, 6, 6, 6, 9, 9, 9, 9, 9, 9, 9, 9, 9}));
  // Two rows of one packed row.
  TBytes Shared = RleSgi(2, 2, 1, {{0x02, 7, 0}, {}});
  mqtest::PutBe32(Shared, 516, 512 + 16);
  mqtest::PutBe32(Shared, 524, 3);
  EXPECT_EQ(mqtest::ReadWith<TSGIGraphic>(Shared).Px, TBytes(12, 7));
}

TEST(SgiBuilt, SixteenBitRowsAreNarrowed) {
  // One channel of 16-bit samples, big-endian, brought to 8 bits as the colour manager does.
  const TBytes F = Sgi(0, 2, 3, 1, 1, {0xFF, 0xFF, 0x80, 0x00, 0x01, 0x02});
  TSGIGraphic G;
  EXPECT_EQ(mqtest::ReadWith<TSGIGraphic>(F, &G).Px, (TBytes{255, 255, 255, 127, 127, 127, 1, 1, 1}));
  EXPECT_EQ(G.PixelFormat(), TPixelFormat::pf8bit);
}

TEST(SgiBuilt, AReaderThatFailedReadsTheNextFileAfresh) {
  // A run-length file that fails in its second row, then a raw one through the same reader.
  TSGIGraphic G;
  const TBytes Broken = RleSgi(3, 2, 1, {{0x83, 1, 2, 3, 0}, {0x81, 4, 0}});
  TReadOnlyMemoryStream S(Broken.data(), int64_t(Broken.size()));
  EXPECT_THROW(G.LoadFromStream(S), EInvalidGraphic);
  EXPECT_EQ(mqtest::ReadWith<TSGIGraphic>(Sgi(0, 1, 2, 1, 1, {5, 6}), &G).Px, (TBytes{5, 5, 5, 6, 6, 6}));
}

// ---------------------------------------------------------------------------------------------
// The content test and hostile files.

TEST(SgiContent, TakesTheMagicOneOrTwoBytesAndThreeDimensions) {
  const struct {
    int Magic, Bpc, Dimension;
    bool Accepted;
  } Cases[] = {{474, 1, 1, true}, {474, 2, 3, true}, {474, 3, 3, false}, {474, 0, 3, false},
               {474, 1, 0, false}, {474, 1, 4, false}, {475, 1, 3, false}};
  for (const auto& C : Cases) {
    TBytes F = Sgi(0, uint8_t(C.Bpc), 1, 1, 1, {0});
    mqtest::PutBe16(F, 0, C.Magic);
    mqtest::PutBe16(F, 4, C.Dimension);
    TReadOnlyMemoryStream S(F.data(), int64_t(F.size()));
    EXPECT_EQ(TSGIGraphic::IsReadableStream(S), C.Accepted) << C.Magic << " " << C.Bpc << " " << C.Dimension;
    EXPECT_EQ(S.Position(), 0);
  }
  const TBytes Header = Sgi(0, 1, 1, 1, 1);
  TReadOnlyMemoryStream S(Header.data(), int64_t(Header.size()));
  EXPECT_FALSE(TSGIGraphic::IsReadableStream(S));
}

struct THostileCase {
  const char* Name;
  TBytes File;
  std::string Message;
};

const std::string Invalid = mqtest::InvalidImage(SgiText);
const std::string SampleCount = "Sample count per pixel does not correspond to the given color scheme.";

TBytes WithBe32(TBytes F, size_t At, uint32_t V) {
  mqtest::PutBe32(F, At, V);
  return F;
}

const THostileCase HostileCases[] = {
    {"no channels", Sgi(0, 1, 1, 1, 0, {0}), SampleCount},
    {"five channels", Sgi(0, 1, 1, 1, 5, TBytes(5, 0)), SampleCount},
    // The tables of 65535 rows of 255 channels are never read: the channels fail first.
    {"255 channels of many rows", Sgi(1, 1, 1, 65535, 255, TBytes(100, 0)), SampleCount},
    {"tables beyond the file", Sgi(1, 1, 1, 2045, 1, TBytes(18, 0)), Invalid},
    {"a row starting beyond the file", WithBe32(RleSgi(1, 1, 1, {{0x81, 1, 0}}), 512, 9999), Invalid},
    {"a row reaching beyond the file", WithBe32(RleSgi(1, 1, 1, {{0x81, 1, 0}}), 516, 4), Invalid},
    {"a row inside the tables", WithBe32(RleSgi(1, 1, 1, {{0x81, 1, 0}}), 512, 514), Invalid},
    // The top row ends after one of its three pixels.
    {"a row ending early", RleSgi(3, 2, 1, {{0x03, 9, 0}, {0x81, 4, 0}}), Invalid},
    // Every row of a large picture ends at once in one shared byte: no picture at all.
    {"rows of nothing", WithBe32(WithBe32(RleSgi(4000, 2, 1, {{0}, {}}), 516, 528), 524, 1), Invalid},
    {"raw rows cut short", Sgi(0, 1, 4, 2, 3, TBytes(23, 1)), Invalid},
    {"no width", Sgi(0, 1, 0, 2, 1, TBytes(2, 1)), Invalid},
    {"three bytes a channel", Sgi(0, 3, 1, 1, 1, TBytes(3, 1)), Invalid},
    {"no magic", WithBe32(Sgi(0, 1, 1, 1, 1, {1}), 0, 0x01DB0001), Invalid},
    {"a header cut short", TBytes(300, 1), Invalid},
};

class SgiHostileFiles : public ::testing::TestWithParam<THostileCase> {};

TEST_P(SgiHostileFiles, FailWithTheReadersText) {
  EXPECT_EQ(mqtest::LoadError<TSGIGraphic>(GetParam().File), GetParam().Message);
}

INSTANTIATE_TEST_SUITE_P(Files, SgiHostileFiles, ::testing::ValuesIn(HostileCases), test::TCaseName());

}  // namespace
}  // namespace mq
