// The Targa reader and writer: every sample of the shared collection and ImageMagick's own
// Targa files against ImageMagick's decoding, files built here for what no tool writes (15 and
// 16 bits, top-down and right-to-left rows, long and missing colour maps), the content test,
// hostile files, and the writer's raw and run-length round trips.
#include <gtest/gtest.h>

#include <algorithm>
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

// A Targa file: the header, the ID, the colour map and the pixel bytes as given.
struct TTga {
  uint8_t MapType = 0, Type = 2, EntrySize = 0, Depth = 24, Descriptor = 0;
  int W = 1, H = 1;
  int MapLength = -1;  // -1: as many entries as Map holds
  int IdLength = -1;   // -1: the length of Id
  TBytes Id, Map, Pixels;
};

TBytes Build(const TTga& T) {
  TBytes F(18, 0);
  F[0] = static_cast<uint8_t>(T.IdLength >= 0 ? T.IdLength : int(T.Id.size()));
  F[1] = T.MapType;
  F[2] = T.Type;
  const int EntryBytes = (T.EntrySize + 7) / 8;
  const int Length = T.MapLength >= 0 ? T.MapLength : (EntryBytes ? int(T.Map.size()) / EntryBytes : 0);
  mqtest::PutLe16(F, 5, Length);
  F[7] = T.EntrySize;
  mqtest::PutLe16(F, 12, T.W);
  mqtest::PutLe16(F, 14, T.H);
  F[16] = T.Depth;
  F[17] = T.Descriptor;
  for (const TBytes* Part : {&T.Id, &T.Map, &T.Pixels}) F.insert(F.end(), Part->begin(), Part->end());
  return F;
}

std::string TgaSample(const std::string& Name) { return mqtest::TestData("tga/" + Name); }

// ---------------------------------------------------------------------------------------------
// The samples.

// Samples whose independent decoding is taken from another sample of the same picture: the
// other decoder applies the stored orientation of this grey-alpha file twice.
const std::map<std::string, std::string> SampleReference = {{"200x32_la_bl_rle.tga", "200x32_l_bl_raw.tga"}};
// Samples that are no whole Targa picture, and fail with the reader's text.
const std::map<std::string, const char*> RefusedSamples = {
    {"cross_scan_line_truncated.tga", "run-length data ending 45 rows early"},
    {"p_8.tga", "a header alone, with colour-map entries of 8 bits"},
};

TEST(TargaSamples, EveryFileLoadsAsImageMagickReadsIt) {
  int Compared = 0;
  for (const auto& E : std::filesystem::directory_iterator(mqtest::TestData("tga"))) {
    const std::string Name = E.path().filename().string();
    SCOPED_TRACE(Name);
    const TBytes Bytes = mqtest::ReadAll(E.path().string());
    if (RefusedSamples.count(Name)) {
      EXPECT_EQ(mqtest::LoadError<TTargaGraphic>(Bytes), mqtest::InvalidImage("TGA"));
      Rgb Theirs;
      EXPECT_FALSE(mqtest::Independent(E.path().string(), Theirs, true));
      continue;
    }
    Rgb Theirs;
    const auto Ref = SampleReference.find(Name);
    ASSERT_TRUE(mqtest::Independent(Ref == SampleReference.end() ? E.path().string() : TgaSample(Ref->second), Theirs,
                                    true));
    mqtest::ExpectSamePicture(mqtest::ReadWith<TTargaGraphic>(Bytes), Theirs);
    // The whole road: the imaging layer refuses Targa, content detection finds this reader.
    TPxDIB D;
    ASSERT_TRUE(LoadImageIntoDIB(D, E.path().string()));
    mqtest::ExpectSamePicture(mqtest::RgbOf(D), Theirs);
    ++Compared;
  }
  EXPECT_EQ(Compared, 15);
}

TEST(TargaSamples, TheContentTestTakesEveryFileWithoutAColourMap) {
  // Nearly every true-colour and grey file leaves the colour map's entry size 0.
  int WithoutMap = 0;
  for (const auto& E : std::filesystem::directory_iterator(mqtest::TestData("tga"))) {
    const TBytes B = mqtest::ReadAll(E.path().string());
    if (B[1] != 0) continue;
    ++WithoutMap;
    EXPECT_EQ(B[7], 0) << E.path();
    TReadOnlyMemoryStream S(B.data(), int64_t(B.size()));
    EXPECT_EQ(GraphicFormatList().ClassByContent(S), &TTargaGraphic::ClassInfo) << E.path();
    EXPECT_EQ(S.Position(), 0);
  }
  EXPECT_EQ(WithoutMap, 12);
}

// ---------------------------------------------------------------------------------------------
// The content test.

struct TContentCase {
  const char* Name;
  TTga File;
  bool Accepted;
};

TTga Gray2x1() {
  TTga T;
  T.Type = 3;
  T.Depth = 8;
  T.W = 2;
  T.Pixels = {10, 20};
  return T;
}

TTga With(TTga T, void (*Change)(TTga&)) {
  Change(T);
  return T;
}

const TContentCase ContentCases[] = {
    {"grey without map entry size 0", Gray2x1(), true},
    {"true colour without map entry size 24", With(Gray2x1(), [](TTga& T) { T.EntrySize = 24; }), true},
    {"map with entry size 0", With(Gray2x1(), [](TTga& T) { T.MapType = 1; }), false},
    {"map with entry size 8", With(Gray2x1(), [](TTga& T) { T.MapType = 1, T.EntrySize = 8; }), false},
    {"map of 16-bit entries", With(Gray2x1(), [](TTga& T) { T.MapType = 1, T.EntrySize = 16, T.Map = {0, 0}; }), true},
    {"no map with entry size 7", With(Gray2x1(), [](TTga& T) { T.EntrySize = 7; }), false},
    {"colour-map type 2", With(Gray2x1(), [](TTga& T) { T.MapType = 2; }), false},
    {"image type 4", With(Gray2x1(), [](TTga& T) { T.Type = 4; }), false},
    {"image type 0", With(Gray2x1(), [](TTga& T) { T.Type = 0; }), true},
    {"image type 11", With(Gray2x1(), [](TTga& T) { T.Type = 11; }), true},
    {"pixel depth 12", With(Gray2x1(), [](TTga& T) { T.Depth = 12; }), false},
    {"pixel depth 15", With(Gray2x1(), [](TTga& T) { T.Depth = 15; }), true},
    {"the header alone", With(Gray2x1(), [](TTga& T) { T.Pixels.clear(); }), false},
};

class TargaContent : public ::testing::TestWithParam<TContentCase> {};

TEST_P(TargaContent, AcceptsWhatTheFormatAllows) {
  const TBytes B = Build(GetParam().File);
  // From the middle of a stream, which the test puts back where it was.
  TBytes Padded(5, 0xEE);
  Padded.insert(Padded.end(), B.begin(), B.end());
  TReadOnlyMemoryStream S(Padded.data(), int64_t(Padded.size()));
  S.SetPosition(5);
  EXPECT_EQ(TTargaGraphic::IsReadableStream(S), GetParam().Accepted);
  EXPECT_EQ(S.Position(), 5);
}

INSTANTIATE_TEST_SUITE_P(Headers, TargaContent, ::testing::ValuesIn(ContentCases), test::TCaseName());

// ---------------------------------------------------------------------------------------------
// ImageMagick's Targa files.

struct TMagickCase {
  const char* Name;
  std::vector<std::string> Options;
  uint8_t Type;  // the image type it writes
};

const TMagickCase MagickCases[] = {
    {"colour mapped raw", {"-type", "Palette", "-compress", "None"}, 1},
    {"colour mapped RLE", {"-type", "Palette", "-compress", "RLE"}, 9},
    {"sixteen colours RLE", {"-colors", "16", "-type", "Palette", "-compress", "RLE"}, 9},
    {"true colour raw", {"-type", "TrueColor", "-compress", "None"}, 2},
    {"true colour RLE", {"-type", "TrueColor", "-compress", "RLE"}, 10},
    {"grey raw", {"-type", "Grayscale", "-compress", "None"}, 3},
    {"grey RLE", {"-type", "Grayscale", "-compress", "RLE"}, 11},
    {"with alpha raw", {"-alpha", "set", "-type", "TrueColorAlpha", "-compress", "None"}, 2},
    {"with alpha RLE", {"-alpha", "set", "-type", "TrueColorAlpha", "-compress", "RLE"}, 10},
};

class TargaMagick : public ::testing::TestWithParam<TMagickCase> {};

TEST_P(TargaMagick, ReadsAsImageMagickDoes) {
  const TMagickCase& C = GetParam();
  const std::string In = mqtest::WriteFixture("magick.ppm", mqtest::PatternPpm(203, 37, 40));
  const std::string Out = mqtest::FixturePath("magick.tga");
  ASSERT_TRUE(mqtest::Convert(In, C.Options, Out));
  const TBytes F = mqtest::ReadAll(Out);
  ASSERT_EQ(F[2], C.Type);
  Rgb Theirs;
  ASSERT_TRUE(mqtest::Independent(Out, Theirs, true));
  mqtest::ExpectSamePicture(mqtest::ReadWith<TTargaGraphic>(F), Theirs);
}

INSTANTIATE_TEST_SUITE_P(Files, TargaMagick, ::testing::ValuesIn(MagickCases), test::TCaseName());

// ---------------------------------------------------------------------------------------------
// Files no tool writes.

// A 5-bit field as the picture container widens one.
uint8_t Widen(int V) { return static_cast<uint8_t>(V * 255 / 31); }

// Three pixels of two rows as 5-5-5 words, with bit 15 set on one of them.
const uint16_t Words[2][3] = {{0x7C00, 0x83E0, 0x001F}, {0x4210, 0x7FFF, 0x0421}};

TBytes WordPixels(bool TopRowFirst) {
  TBytes P;
  for (int R = 0; R < 2; ++R)
    for (uint16_t W : Words[TopRowFirst ? R : 1 - R]) P.insert(P.end(), {uint8_t(W), uint8_t(W >> 8)});
  return P;
}

Rgb WordPicture() {
  Rgb R;
  R.W = 3;
  R.H = 2;
  for (const auto& Row : Words)
    for (uint16_t W : Row) R.Px.insert(R.Px.end(), {Widen(W >> 10 & 31), Widen(W >> 5 & 31), Widen(W & 31)});
  return R;
}

TEST(TargaBuilt, FifteenAndSixteenBitPixelsAreWidenedInEitherRowOrder) {
  for (const uint8_t Depth : {15, 16})
    for (const bool TopDown : {false, true})
      for (const bool Rle : {false, true}) {
        SCOPED_TRACE(std::to_string(Depth) + (TopDown ? " top-down" : " bottom-up") + (Rle ? " RLE" : " raw"));
        TTga T;
        T.Depth = Depth;
        T.W = 3;
        T.H = 2;
        T.Descriptor = TopDown ? 0x20 : 0;
        T.Type = Rle ? 10 : 2;
        const TBytes Raw = WordPixels(TopDown);
        if (Rle) {
          // A literal packet of the first row's three pixels, then a run of the next one's first
          // pixel and a literal of the rest crossing nothing.
          T.Pixels = {0x02};
          T.Pixels.insert(T.Pixels.end(), Raw.begin(), Raw.begin() + 6);
          T.Pixels.insert(T.Pixels.end(), {0x80, Raw[6], Raw[7], 0x01});
          T.Pixels.insert(T.Pixels.end(), Raw.begin() + 8, Raw.end());
        } else {
          T.Pixels = Raw;
        }
        const TBytes F = Build(T);
        TTargaGraphic G;
        mqtest::ExpectSamePicture(mqtest::ReadWith<TTargaGraphic>(F, &G), WordPicture());
        EXPECT_EQ(G.PixelFormat(), TPixelFormat::pf24bit);
        EXPECT_EQ(G.ImageProperties.BitsPerSample, 5);
        EXPECT_EQ(G.ImageProperties.SamplesPerPixel, 3);
        Rgb Theirs;
        ASSERT_TRUE(mqtest::Independent(mqtest::WriteFixture("words.tga", F), Theirs, true));
        mqtest::ExpectSamePicture(mqtest::ReadWith<TTargaGraphic>(F), Theirs);
      }
}

TEST(TargaBuilt, RightToLeftRowsAreMirrored) {
  // Bit 4 of the descriptor: the first pixel of a stored row is its rightmost.
  const TTga Bgr = [] {
    TTga T;
    T.W = 3;
    T.H = 2;
    T.Descriptor = 0x30;  // top-down, right to left
    T.Pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    return T;
  }();
  const Rgb Ours = mqtest::ReadWith<TTargaGraphic>(Build(Bgr));
  const std::vector<uint8_t> Want = {9, 8, 7, 6, 5, 4, 3, 2, 1, 18, 17, 16, 15, 14, 13, 12, 11, 10};
  EXPECT_EQ(Ours.Px, Want);
  Rgb Theirs;
  ASSERT_TRUE(mqtest::Independent(mqtest::WriteFixture("mirrored.tga", Build(Bgr)), Theirs, true));
  mqtest::ExpectSamePicture(Ours, Theirs);
}

TEST(TargaBuilt, ALongColourMapOfSixteenBitEntriesGivesItsFirst256) {
  // 300 entries of 16 bits: 600 bytes read, the pixels right after them.
  TTga T;
  T.MapType = 1;
  T.Type = 1;
  T.EntrySize = 16;
  T.Depth = 8;
  T.W = 3;
  T.Id = mqtest::Text("an ID the reader skips");
  for (int I = 0; I < 300; ++I) {
    const int W = (I % 32) << 10 | (31 - I % 32) << 5 | (I / 32);
    T.Map.insert(T.Map.end(), {uint8_t(W), uint8_t(W >> 8)});
  }
  T.Pixels = {0, 37, 255};
  const Rgb Ours = mqtest::ReadWith<TTargaGraphic>(Build(T));
  Rgb Want;
  Want.W = 3;
  Want.H = 1;
  for (int I : {0, 37, 255}) Want.Px.insert(Want.Px.end(), {Widen(I % 32), Widen(31 - I % 32), Widen(I / 32)});
  EXPECT_EQ(Ours.Px, Want.Px);
  Rgb Theirs;
  ASSERT_TRUE(mqtest::Independent(mqtest::WriteFixture("longmap.tga", Build(T)), Theirs, true));
  mqtest::ExpectSamePicture(Ours, Theirs);
}

TEST(TargaBuilt, MapsThePictureHasNoUseForArePassedOver) {
  // A grey picture with a colour map: the map is skipped, the pixels are grey levels.
  TTga Grey = Gray2x1();
  Grey.MapType = 1;
  Grey.EntrySize = 24;
  Grey.Map = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(mqtest::ReadWith<TTargaGraphic>(Build(Grey)).Px, (std::vector<uint8_t>{10, 10, 10, 20, 20, 20}));
  // Indices without a map: grey levels too, rather than a black picture.
  TTga Indexed = Gray2x1();
  Indexed.Type = 1;
  EXPECT_EQ(mqtest::ReadWith<TTargaGraphic>(Build(Indexed)).Px, (std::vector<uint8_t>{10, 10, 10, 20, 20, 20}));
  // A true-colour picture with a map: skipped as well.
  TTga True;
  True.MapType = 1;
  True.EntrySize = 32;
  True.Map = {9, 9, 9, 9};
  True.Pixels = {30, 20, 10};
  EXPECT_EQ(mqtest::ReadWith<TTargaGraphic>(Build(True)).Px, (std::vector<uint8_t>{10, 20, 30}));
}

// ---------------------------------------------------------------------------------------------
// Hostile files: each fails with the reader's text or loads within its bitmap.

TEST(TargaHostile, RunsThatPassThePictureStopAtItsEnd) {
  // Seven one-pixel runs and a literal of 128 pixels for a picture of eight.
  TTga T = Gray2x1();
  T.Type = 11;
  T.W = 4;
  T.H = 2;
  T.Pixels.clear();
  for (int I = 0; I < 7; ++I) T.Pixels.insert(T.Pixels.end(), {0x80, uint8_t(10 * I)});
  T.Pixels.push_back(0x7F);
  for (int I = 0; I < 128; ++I) T.Pixels.push_back(uint8_t(200 + I % 50));
  const Rgb Ours = mqtest::ReadWith<TTargaGraphic>(Build(T));
  // Bottom-up: the first four stored pixels are the bottom row.
  std::vector<uint8_t> Want;
  for (int V : {40, 50, 60, 200, 0, 10, 20, 30}) Want.insert(Want.end(), 3, uint8_t(V));
  EXPECT_EQ(Ours.Px, Want);
}

TEST(TargaHostile, RunsCrossRowsAsTheyRun) {
  // One run of six pixels fills a row of four and half the next.
  TTga T = Gray2x1();
  T.Type = 11;
  T.W = 4;
  T.H = 2;
  T.Descriptor = 0x20;
  T.Pixels = {0x85, 7, 0x01, 8, 9};
  std::vector<uint8_t> Want;
  for (int V : {7, 7, 7, 7, 7, 7, 8, 9}) Want.insert(Want.end(), 3, uint8_t(V));
  EXPECT_EQ(mqtest::ReadWith<TTargaGraphic>(Build(T)).Px, Want);
}

struct THostileCase {
  const char* Name;
  TBytes File;
};

TBytes Hostile(void (*Change)(TTga&)) {
  TTga T;
  T.W = 2;
  T.H = 2;
  T.Pixels = TBytes(12, 0x55);
  Change(T);
  return Build(T);
}

const THostileCase HostileCases[] = {
    {"raw rows cut short", Hostile([](TTga& T) { T.Pixels.resize(11); })},
    {"run-length data ending early", Hostile([](TTga& T) { T.Type = 10, T.Pixels = {0x82, 1, 2, 3}; })},
    {"literal packet cut short", Hostile([](TTga& T) { T.Type = 10, T.Pixels = {0x02, 1, 2, 3}; })},
    {"a large picture from a few bytes", Hostile([](TTga& T) { T.Type = 10, T.W = T.H = 10000, T.Pixels = {0xFF, 1, 2, 3}; })},
    {"too many pixels", Hostile([](TTga& T) { T.W = T.H = 65535; })},
    {"no width", Hostile([](TTga& T) { T.W = 0; })},
    // No image data: a blank picture of the header's size is no picture.
    {"image type 0", Hostile([](TTga& T) { T.Type = 0, T.W = T.H = 9000; })},
    {"colour map beyond the file", Hostile([](TTga& T) { T.MapType = 1, T.EntrySize = 24, T.MapLength = 5000; })},
    {"ID beyond the file", Hostile([](TTga& T) { T.IdLength = 200; })},
    {"colour-map type 7", Hostile([](TTga& T) { T.MapType = 7; })},
    {"pixel depth 12", Hostile([](TTga& T) { T.Depth = 12; })},
    {"a header cut short", TBytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0}},
};

class TargaHostileFiles : public ::testing::TestWithParam<THostileCase> {};

TEST_P(TargaHostileFiles, FailWithTheReadersText) {
  EXPECT_EQ(mqtest::LoadError<TTargaGraphic>(GetParam().File), mqtest::InvalidImage("TGA"));
}

INSTANTIATE_TEST_SUITE_P(Files, TargaHostileFiles, ::testing::ValuesIn(HostileCases), test::TCaseName());

// ---------------------------------------------------------------------------------------------
// The writer.

struct TWriterCase {
  const char* Name;
  TPixelFormat Format;
  int Tolerance;  // 5-6-5 pixels lose the lowest green bit in the format's 5-5-5
};

const TWriterCase WriterCases[] = {
    {"1 bit", TPixelFormat::pf1bit, 0},   {"4 bits", TPixelFormat::pf4bit, 0},
    {"8 bits", TPixelFormat::pf8bit, 0},  {"15 bits", TPixelFormat::pf15bit, 0},
    {"16 bits", TPixelFormat::pf16bit, 9}, {"24 bits", TPixelFormat::pf24bit, 0},
    {"32 bits", TPixelFormat::pf32bit, 0},
};

// A bitmap of the format with a pattern of runs and single pixels in every row.
void Fill(TBitmap& B, TPixelFormat Format) {
  B.SetPixelFormat(Format);
  B.SetSize(151, 9);
  const int Bits = B.BitCount();
  if (Bits <= 8) {
    std::vector<TPaletteEntry> P(size_t{1} << Bits);
    for (size_t I = 0; I < P.size(); ++I) P[I] = {uint8_t(I * 7), uint8_t(255 - I * 3), uint8_t(I * 31), 0};
    B.SetPalette(CreatePalette(P.data(), int(P.size())));
  }
  for (int Y = 0; Y < B.Height(); ++Y) {
    uint8_t* Row = B.ScanLine(Y);
    for (int64_t I = 0; I < B.RowSize(); ++I) Row[I] = uint8_t(I < 60 ? (I / 5) * 17 + Y : (I * 13 + Y * 7));
  }
}

class TargaWriter : public ::testing::TestWithParam<TWriterCase> {};

TEST_P(TargaWriter, RawAndRunLengthFilesReadBackAsTheBitmap) {
  const TWriterCase& C = GetParam();
  TTargaGraphic Source;
  Fill(Source, C.Format);
  TPxDIB Original;
  Original.Assign(&Source);
  const Rgb Want = mqtest::RgbOf(Original);
  for (const bool Compressed : {false, true}) {
    SCOPED_TRACE(Compressed ? "RLE" : "raw");
    TMemoryStream S;
    Source.SaveToStreamCompressed(S, Compressed);
    const auto* P = static_cast<const uint8_t*>(S.Memory());
    const TBytes F(P, P + S.Size());
    const int B = C.Format <= TPixelFormat::pf8bit ? 1 : C.Format <= TPixelFormat::pf16bit ? 2 : C.Format == TPixelFormat::pf24bit ? 3 : 4;
    ASSERT_GE(F.size(), 18u);
    EXPECT_EQ(F[1], B == 1 ? 1 : 0);
    EXPECT_EQ(F[2], (B == 1 ? 1 : 2) + (Compressed ? 8 : 0));
    EXPECT_EQ(mqtest::Le16(F, 5), 256);
    EXPECT_EQ(F[7], 24);
    EXPECT_EQ(mqtest::Le16(F, 12), 151);
    EXPECT_EQ(mqtest::Le16(F, 14), 9);
    EXPECT_EQ(F[16], 8 * B);
    EXPECT_EQ(F[17], 0x20);
    if (!Compressed) {
      EXPECT_EQ(F.size(), 18 + (B == 1 ? 768u : 0u) + 151u * 9 * B);
    }
    const Rgb Back = mqtest::ReadWith<TTargaGraphic>(F);
    mqtest::ExpectSamePicture(Back, Want, C.Tolerance);
    Rgb Theirs;
    ASSERT_TRUE(mqtest::Independent(mqtest::WriteFixture("written.tga", F), Theirs, true));
    mqtest::ExpectSamePicture(Back, Theirs);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, TargaWriter, ::testing::ValuesIn(WriterCases), test::TCaseName());

TEST(TargaWriter, SaveToStreamWritesRunLengthAndAnEmptyBitmapNothing) {
  TTargaGraphic G;
  Fill(G, TPixelFormat::pf24bit);
  TMemoryStream Rle, Same;
  G.SaveToStream(Rle);
  G.SaveToStreamCompressed(Same, true);
  ASSERT_EQ(Rle.Size(), Same.Size());
  EXPECT_EQ(static_cast<const uint8_t*>(Rle.Memory())[2], 10);
  TTargaGraphic Empty;
  TMemoryStream None;
  Empty.SaveToStream(None);
  EXPECT_EQ(None.Size(), 0);
}

TEST(TargaWriter, EntriesThePaletteLacksAreBlack) {
  TTargaGraphic G;
  G.SetPixelFormat(TPixelFormat::pf8bit);
  G.SetSize(2, 1);
  const TPaletteEntry P[2] = {{10, 20, 30, 0}, {40, 50, 60, 0}};
  G.SetPalette(CreatePalette(P, 2));
  TMemoryStream S;
  G.SaveToStreamCompressed(S, false);
  const auto* F = static_cast<const uint8_t*>(S.Memory());
  EXPECT_EQ(TBytes(F + 18, F + 24), (TBytes{30, 20, 10, 60, 50, 40}));
  EXPECT_EQ(TBytes(F + 24, F + 18 + 768), TBytes(762, 0));
}

}  // namespace
}  // namespace mq
