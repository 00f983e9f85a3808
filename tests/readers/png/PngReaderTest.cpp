// The PNG reader on its own: every sample and an ImageMagick fixture of every colour type and
// depth against netpbm's decoding (with the gamma the reader applies), files of its own encoder
// for each filter and Adam7 pass, chunk surgery, and the hostile files it must refuse without
// reading past anything.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "picture/PxDIB.h"
#include "readers/GraphicReaders.h"
#include "tests/picture/readers/DibPixels.h"
#include "tests/readers/CaseName.h"
#include "tests/readers/png/PngFiles.h"

namespace mq {
namespace {

using mqtest::png::TBytes;
using mqtest::png::TChunk;
using mqtest::png::TChunks;

// The tests compare these texts whole, so any change of wording in the reader has to be made here
// too. The case tables below hold references to them, which works because they live at namespace
// scope and outlast every table.
const std::string InvalidImage = "Cannot load image. Invalid or unexpected PNG image format.";
const std::string CRCError = "Cannot load image. CRC error found in PNG file.";
const std::string CompressionError = "Cannot load image. Compression error found in PNG file.";
const std::string ExtraData = "Cannot load image. Extra compressed data found in PNG file.";
const std::string InvalidPalette = "Cannot load image. Palette in PNG file is invalid.";
const std::string CriticalChunk = "Cannot load PNG image. Unexpected but critical chunk detected.";
const std::string InvalidColorFormat = "Invalid color format in PNG file.";
const std::string NotSupported = "Cannot load image. The compression scheme is not supported for PNG files.";

// One load through the reader and the hand-over into the picture container.
struct TRead {
  std::string Error;  // empty when it loaded
  mqtest::Rgb Pixels;
  int Bits = 0;
  bool Transparent = false;
  TImageProperties Props;
};

// Loads the bytes with a fresh reader, then copies the result into a TPxDIB and takes the RGB
// pixels from that, so the hand-over is tested along with the decoding. An Exception from either
// step ends up in Error and leaves the fields not yet assigned at their defaults. Anything else
// thrown escapes and fails the test.
TRead ReadPng(const TBytes& Bytes) {
  TRead R;
  TReadOnlyMemoryStream S(Bytes.data(), int64_t(Bytes.size()));
  TPNGGraphic G;
  try {
    G.LoadFromStream(S);
    TPxDIB D;
    D.Assign(&G);
    R.Pixels = mqtest::RgbOf(D);
    R.Bits = G.BitCount();
    R.Transparent = G.GetTransparent();
    R.Props = G.ImageProperties;
  } catch (const Exception& E) {
    R.Error = E.Message();
    if (R.Error.empty()) R.Error = "(empty message)";
  }
  return R;
}
// Assemble computes each length and CRC that a chunk does not override, so a test that edits a
// chunk's data still gets a consistent file unless it sets CRC or Length itself.
TRead ReadPng(const TChunks& Chunks) { return ReadPng(mqtest::png::Assemble(Chunks)); }

// netpbm's decoding of the bytes, corrected as the reader corrects (see DecodeIndependently).
mqtest::Rgb Reference(const TBytes& Bytes) {
  mqtest::Rgb R;
  // Each call overwrites the same fixture file. That works because the decoding is finished and
  // held in R before the function returns.
  EXPECT_TRUE(mqtest::DecodeIndependently(mqtest::png::WriteFixture("reference.png", Bytes), R));
  return R;
}

// The tolerance is zero, so rounding in the reduction to 8 bits and in the gamma correction has to
// agree with the reference as well. A failed ASSERT leaves only this helper: the calling test goes
// on with its next case.
void ExpectSamePicture(const mqtest::Rgb& Got, const mqtest::Rgb& Want) {
  ASSERT_EQ(Got.W, Want.W);
  ASSERT_EQ(Got.H, Want.H);
  EXPECT_EQ(mqtest::MaxDifference(Got, Want), 0);
}

// ---------------------------------------------------------------------------------------------
// Samples.

// Sample files whose reduced significant bits netpbm and ImageMagick bring back to 8 bits another
// way than the file's own samples say.
bool SignificantBitsRescaled(const std::string& Name) { return Name == "cs3n3p08.png"; }

TEST(PngSamples, EveryGoodSampleDecodesAsNetpbmReadsIt) {
  int Compared = 0;
  for (const auto& E : std::filesystem::directory_iterator(mqtest::TestData("png"))) {
    const std::string Name = E.path().filename().string();
    // Names starting with x are the corrupt samples, which the next test loads.
    if (Name[0] == 'x') continue;
    SCOPED_TRACE(Name);
    const TBytes File = mqtest::ReadAll(E.path().string());
    const TRead R = ReadPng(File);
    ASSERT_EQ(R.Error, "");
    // The exempt file still has to load without an error; only the comparison of its pixels is
    // skipped.
    if (SignificantBitsRescaled(Name)) continue;
    mqtest::Rgb Want;
    ASSERT_TRUE(mqtest::DecodeIndependently(E.path().string(), Want));
    ExpectSamePicture(R.Pixels, Want);
    ++Compared;
  }
  // Without this count an empty or incomplete sample directory would pass, as the loop would have
  // little or nothing to check. It leaves out the x files and the exempt one, and has to be
  // changed when samples are added or removed.
  EXPECT_EQ(Compared, 34);
}

TEST(PngSamples, CorruptSamplesFailWithTheReadersMessage) {
  const struct {
    const char* File;
    const std::string& Message;
  } Cases[] = {
      {"xc1n0g08.png", InvalidColorFormat},  // colour type 1
      {"xcsn0g01.png", CRCError},            // IDAT CRC
      {"xd0n2c08.png", InvalidColorFormat},  // bit depth 0
      {"xdtn0g01.png", InvalidImage},        // no IDAT
      {"xhdn0g08.png", CRCError},            // IHDR CRC
      {"xs1n0g01.png", InvalidImage},        // signature
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.File);
    EXPECT_EQ(ReadPng(mqtest::ReadAll(mqtest::TestData(std::string("png/") + C.File))).Error, C.Message);
  }
}

TEST(PngSamples, HeaderPropertiesComeFromIHDRAndTheFirstGamma) {
  const struct {
    const char* File;
    uint32_t W, H;
    TColorScheme Scheme;
    uint8_t Bits, Samples;
    bool Interlaced, Alpha;
    float Gamma;
  } Cases[] = {
      {"basn0g01.png", 32, 32, csGray, 1, 1, false, false, 1.0f},
      {"basi4a16.png", 32, 32, csGrayAlpha, 16, 2, true, true, 1.0f},
      {"basn6a08.png", 32, 32, csRGBA, 8, 4, false, true, 1.0f},
      {"g04n2c08.png", 32, 32, csRGB, 8, 3, false, false, 0.45f},
      {"s09n3p02.png", 9, 9, csIndexed, 2, 1, false, false, 1.0f},
      {"z09n2c08.png", 32, 32, csRGB, 8, 3, false, false, 1.0f},  // no gAMA
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.File);
    const TBytes File = mqtest::ReadAll(mqtest::TestData(std::string("png/") + C.File));
    TReadOnlyMemoryStream S(File.data(), int64_t(File.size()));
    TPNGGraphic G;
    // Only the header is read here, with no picture loaded, so the properties have to be filled in
    // by this call alone.
    ASSERT_TRUE(G.ReadHeaderProperties(S, 0));
    const TImageProperties& P = G.ImageProperties;
    EXPECT_EQ(P.Width, C.W);
    EXPECT_EQ(P.Height, C.H);
    EXPECT_EQ(P.ColorScheme, C.Scheme);
    EXPECT_EQ(P.BitsPerSample, C.Bits);
    EXPECT_EQ(P.SamplesPerPixel, C.Samples);
    // For basi4a16.png this is 16 * 2 = 32 bits. It describes the file's pixels, not the bitmap,
    // which for 16-bit gray-alpha has 8 bits (see Layouts).
    EXPECT_EQ(P.BitsPerPixel, C.Bits * C.Samples);
    EXPECT_EQ(P.Interlaced, C.Interlaced);
    EXPECT_EQ(P.HasAlpha, C.Alpha);
    EXPECT_EQ(P.Compression, icDeflate);
    // Masked, because other option bits may be set beside this one.
    EXPECT_EQ(P.Options & ifBigEndian, ifBigEndian);
    EXPECT_FLOAT_EQ(P.FileGamma, C.Gamma);
  }
}

TEST(PngContentTest, TheSignatureWithMoreBehindItAndThePositionPutBack) {
  TBytes B = {0, 0};
  B.insert(B.end(), mqtest::png::Signature().begin(), mqtest::png::Signature().end());
  TReadOnlyMemoryStream Exact(B.data(), int64_t(B.size()));
  // Two bytes precede the signature, so the check has to start at the current position and not at
  // the start of the stream. From here exactly the eight signature bytes are left.
  Exact.SetPosition(2);
  EXPECT_FALSE(TPNGGraphic::IsReadableStream(Exact));  // nothing after the signature
  B.push_back(0);
  // push_back may have moved the vector's storage, so the first stream may point to freed memory.
  // A new stream is made instead of using that one again.
  TReadOnlyMemoryStream More(B.data(), int64_t(B.size()));
  More.SetPosition(2);
  EXPECT_TRUE(TPNGGraphic::IsReadableStream(More));
  EXPECT_EQ(More.Position(), 2);
  // Index 3 is the second signature byte, the P after 0x89. The signature is compared with regard
  // to case, unlike the chunk types, which may be written in lower case.
  B[3] = 'p';
  TReadOnlyMemoryStream Lower(B.data(), int64_t(B.size()));
  Lower.SetPosition(2);
  EXPECT_FALSE(TPNGGraphic::IsReadableStream(Lower));
  // The registry picks the reader for a PNG file.
  const TBytes File = mqtest::ReadAll(mqtest::TestData("png/basn2c08.png"));
  TReadOnlyMemoryStream S(File.data(), int64_t(File.size()));
  EXPECT_EQ(GraphicFormatList().ClassByContent(S), &TPNGGraphic::ClassInfo);
}

// ---------------------------------------------------------------------------------------------
// Every colour type and depth, interlaced or not.

struct TLayout {
  std::string Name;
  uint8_t ColorType, Depth;
  int Bits;  // of the bitmap
};
// The fifteen pairs of colour type and depth that PNG allows. The bitmap's depth often differs
// from the file's: 2-bit samples become 4 bits per pixel, 16-bit samples are reduced to 8, and
// gray-alpha ends as 8 bits per pixel, while RGBA keeps 32. So grayalpha16, with 32 bits per pixel
// in the file, gives an 8-bit bitmap.
const TLayout Layouts[] = {
    {"gray1", 0, 1, 1},    {"gray2", 0, 2, 4},   {"gray4", 0, 4, 4},   {"gray8", 0, 8, 8},
    {"gray16", 0, 16, 8},  {"rgb8", 2, 8, 24},   {"rgb16", 2, 16, 24}, {"palette1", 3, 1, 1},
    {"palette2", 3, 2, 4}, {"palette4", 3, 4, 4}, {"palette8", 3, 8, 8}, {"grayalpha8", 4, 8, 8},
    {"grayalpha16", 4, 16, 8}, {"rgba8", 6, 8, 32}, {"rgba16", 6, 16, 32},
};

class PngLayouts : public ::testing::TestWithParam<TLayout> {};

TEST_P(PngLayouts, ImageMagickFilesDecodeAsNetpbmReadsThem) {
  const TLayout& L = GetParam();
  for (const bool Interlaced : {false, true}) {
    SCOPED_TRACE(Interlaced ? "Adam7" : "not interlaced");
    const std::string Path = mqtest::png::ByImageMagick(L.ColorType, L.Depth, Interlaced);
    // The path is also empty when ImageMagick ran but chose another colour type, depth or
    // interlacing. This fails the test rather than skipping it, so the layouts cannot go unchecked
    // unnoticed.
    ASSERT_FALSE(Path.empty()) << "ImageMagick did not write the layout";
    const TRead R = ReadPng(mqtest::ReadAll(Path));
    ASSERT_EQ(R.Error, "");
    EXPECT_EQ(R.Bits, L.Bits);
    mqtest::Rgb Want;
    ASSERT_TRUE(mqtest::DecodeIndependently(Path, Want));
    ExpectSamePicture(R.Pixels, Want);
  }
}

TEST_P(PngLayouts, EveryFilterTypeAndEveryPassOfOddSizes) {
  const TLayout& L = GetParam();
  // Sizes that leave passes empty (1 x 1 has pass 1 only) or cut the groups of eight short.
  const uint32_t Sizes[][2] = {{1, 1}, {2, 1}, {1, 5}, {3, 3}, {5, 9}, {9, 2}, {13, 17}};
  for (const auto& Size : Sizes)
    for (const uint8_t Interlace : {0, 1}) {
      SCOPED_TRACE(std::to_string(Size[0]) + "x" + std::to_string(Size[1]) + (Interlace ? " Adam7" : ""));
      // With Adam7 a 2 x 1 picture has one pixel in pass 1 and one in pass 6, and the other five
      // passes hold no bytes at all, not even a filter byte. A reader that expects a row from an
      // empty pass loses its place in the data.
      const auto Image = mqtest::png::Pattern(Size[0], Size[1], L.Depth, L.ColorType, Interlace);
      // EveryFilter adds the pass number to the row, so the passes start with different filter
      // types: the first pass with 0, the second with 1, and so on modulo 5.
      const TBytes File = mqtest::png::Assemble(mqtest::png::Encode(Image, mqtest::png::EveryFilter));
      const TRead R = ReadPng(File);
      ASSERT_EQ(R.Error, "");
      ExpectSamePicture(R.Pixels, Reference(File));
    }
}

// Filter types 2, 3 and 4 refer to the row above, and the first row of each pass has none. A
// reader that still held the last row of the pass before would decode these rows wrongly. At 19 x
// 11 all seven passes have pixels, so each change from one pass to the next is covered.
TEST_P(PngLayouts, ThePassesFirstRowsTakeZerosAsTheRowAbove) {
  const TLayout& L = GetParam();
  for (const uint8_t Filter : {2, 3, 4}) {
    SCOPED_TRACE(int(Filter));
    const auto Image = mqtest::png::Pattern(19, 11, L.Depth, L.ColorType, 1);
    // Row starts again at 0 in each pass, so the filter under test falls on the first row of every
    // pass. The remaining rows are unfiltered and do not depend on the row above, which keeps an
    // error in the row where it arose.
    const TBytes File = mqtest::png::Assemble(mqtest::png::Encode(Image, [&](int, uint32_t Row) {
      return Row == 0 ? Filter : uint8_t(0);
    }));
    const TRead R = ReadPng(File);
    ASSERT_EQ(R.Error, "");
    ExpectSamePicture(R.Pixels, Reference(File));
  }
}

INSTANTIATE_TEST_SUITE_P(All, PngLayouts, ::testing::ValuesIn(Layouts), test::TCaseName());

// The pairs are colour type and depth; types 5 and 7 do not exist in PNG. As a plain TEST this
// runs once under the suite name PngLayouts, whereas the parameterized tests run under
// All/PngLayouts.
TEST(PngLayouts, DepthsAColourTypeDoesNotAllowFailWithTheColourText) {
  const uint8_t Bad[][2] = {{0, 3}, {0, 32}, {2, 4}, {3, 16}, {4, 1}, {6, 2}, {5, 8}, {7, 8}};
  for (const auto& B : Bad) {
    SCOPED_TRACE(std::to_string(B[0]) + "/" + std::to_string(B[1]));
    auto Chunks = mqtest::png::Encode(mqtest::png::Pattern(4, 4, 8, 0), mqtest::png::EveryFilter);
    // Only the header is replaced, with its CRC computed anew, and the rest stays that of an 8-bit
    // gray picture. The colour error therefore has to come before any complaint about what
    // follows: colour type 3 with depth 16 also lacks a PLTE, yet the palette text is not what is
    // expected. Ihdr takes the depth first, hence the swapped indices.
    Chunks[0] = mqtest::png::Ihdr(4, 4, B[1], B[0]);
    EXPECT_EQ(ReadPng(Chunks).Error, InvalidColorFormat);
  }
}

// ---------------------------------------------------------------------------------------------
// Chunk surgery on one file.

TChunks BaseFile() {
  auto Image = mqtest::png::Pattern(23, 13, 8, 3, 1);
  // The chunks come out as IHDR, gAMA, PLTE, IDAT, IEND. The changes in the tests below address
  // them by position, such as begin() + 2 for PLTE and end() - 2 for IDAT, so another chunk here
  // would make them hit the wrong one. The gamma of 0.5 alters the palette's colours, so that a
  // lost or replaced gAMA shows in the pixels.
  return mqtest::png::Encode(Image, mqtest::png::EveryFilter, {mqtest::png::Gama(50000)});
}

// Returns the first chunk of exactly this type, case included. The pointer goes into the vector
// and is invalid after an insert or erase. The callers dereference it unchecked, so the type has
// to be present.
TChunk* Find(TChunks& C, const std::string& Type) {
  for (TChunk& K : C)
    if (K.Type == Type) return &K;
  return nullptr;
}

TEST(PngChunks, TheSameImageHowEverItsChunksAreWritten) {
  const TChunks Base = BaseFile();
  const TRead Want = ReadPng(Base);
  ASSERT_EQ(Want.Error, "");
  // netpbm confirms the base file once. The variants are compared with the reader's own result for
  // it, so they need not be files that netpbm would accept.
  ExpectSamePicture(Want.Pixels, Reference(mqtest::png::Assemble(Base)));
  const struct {
    const char* Name;
    std::function<void(TChunks&)> Change;
  } Cases[] = {
      {"IDAT in pieces of one byte with empty ones between", [](TChunks& C) { C = mqtest::png::Rechunked(C, 1); }},
      {"IDAT in pieces of 7 bytes", [](TChunks& C) { C = mqtest::png::Rechunked(C, 7); }},
      {"types in lower case", [](TChunks& C) {
         // In PNG a lower-case first letter marks a chunk as ancillary, so the reader has to
         // recognise plte and idat by name before it goes by that letter. Assemble computes the
         // CRC over the changed name, which keeps the chunks intact.
         for (TChunk& K : C)
           if (K.Type != "IHDR")
             for (char& Ch : K.Type) Ch = char(std::tolower(Ch));
       }},
      {"ancillary chunks of no known type anywhere", [](TChunks& C) {
         // The three land after IHDR, between PLTE and IDAT, and between IDAT and IEND. Their
         // lower-case first letters allow a reader to ignore them.
         C.insert(C.begin() + 1, TChunk{"abCd", {1, 2, 3}, {}, {}});
         C.insert(C.end() - 2, TChunk{"zzZZ", {}, {}, {}});
         C.insert(C.end() - 1, TChunk{"tEXt", {'a', 0, 'b'}, {}, {}});
       }},
      {"an ancillary chunk with a wrong CRC is passed over unread", [](TChunks& C) {
         C.insert(C.begin() + 1, TChunk{"tEXt", {'k', 0, 'v'}, 0x12345678u, {}});
       }},
      {"a second run of image data is passed over", [](TChunks& C) {
         // The tEXt chunk goes in first so that it separates the two runs of IDAT. Without it the
         // four bytes would continue the first run and fail as extra data after the zlib stream.
         C.insert(C.end() - 1, TChunk{"tEXt", {'k', 0}, {}, {}});
         C.insert(C.end() - 1, TChunk{"IDAT", {1, 2, 3, 4}, {}, {}});
       }},
      {"the file ends after the image data", [](TChunks& C) { C.pop_back(); }},
      {"a gAMA after the image data changes nothing", [](TChunks& C) {
         // Had this gamma of 1.0 been applied in place of the base file's 0.5, the palette's
         // colours would come out different.
         C.insert(C.end() - 1, mqtest::png::Gama(100000));
       }},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TChunks C = Base;
    Case.Change(C);
    const TRead R = ReadPng(C);
    ASSERT_EQ(R.Error, "");
    ExpectSamePicture(R.Pixels, Want.Pixels);
  }
}

TEST(PngChunks, DamagedOrUnknownCriticalChunksFail) {
  // Where a case sets neither CRC nor Length, Assemble writes correct ones, so the reader has to
  // object to the content itself. In the IHDR data, bytes 0 to 3 are the width and byte 10 is the
  // compression method. The width of 23 fits in byte 3, so clearing that byte gives 0, and 00 01
  // 11 70 is 65536 + 4464 = 70000.
  const struct {
    const char* Name;
    std::function<void(TChunks&)> Change;
    const std::string& Message;
  } Cases[] = {
      {"a flipped bit in the IDAT CRC", [](TChunks& C) { Find(C, "IDAT")->CRC = mqtest::png::ChunkCRC("IDAT", Find(C, "IDAT")->Data) ^ 1; }, CRCError},
      {"a flipped bit in the IHDR CRC", [](TChunks& C) { C[0].CRC = mqtest::png::ChunkCRC("IHDR", C[0].Data) ^ 0x80000000u; }, CRCError},
      {"a flipped bit in the PLTE CRC", [](TChunks& C) { Find(C, "PLTE")->CRC = 0; }, CRCError},
      {"a flipped bit in the gAMA CRC", [](TChunks& C) { Find(C, "gAMA")->CRC = 7; }, CRCError},
      {"a flipped data bit", [](TChunks& C) {
         TChunk& I = *Find(C, "IDAT");
         // Taken before the bit is flipped, since Assemble would otherwise compute a CRC that fits
         // the damaged data. The expected text is the CRC error, not a compression error from the
         // same damage.
         const uint32_t Crc = mqtest::png::ChunkCRC("IDAT", I.Data);
         I.Data[I.Data.size() / 2] ^= 4;
         I.CRC = Crc;
       }, CRCError},
      {"an unknown critical chunk", [](TChunks& C) { C.insert(C.begin() + 1, TChunk{"ABCD", {0}, {}, {}}); }, CriticalChunk},
      {"an unknown critical chunk after the image", [](TChunks& C) { C.insert(C.end() - 1, TChunk{"QQQQ", {}, {}, {}}); }, CriticalChunk},
      {"a second IHDR", [](TChunks& C) { C.insert(C.begin() + 1, C[0]); }, CriticalChunk},
      {"a PLTE of 769 bytes", [](TChunks& C) { Find(C, "PLTE")->Data.resize(769, 0); }, InvalidPalette},
      {"an empty PLTE", [](TChunks& C) { Find(C, "PLTE")->Data.clear(); }, InvalidPalette},
      {"no PLTE in a palette picture", [](TChunks& C) { C.erase(C.begin() + 2); }, InvalidPalette},
      {"compression method 1", [](TChunks& C) { C[0].Data[10] = 1; }, NotSupported},
      {"no image data", [](TChunks& C) { C.erase(C.end() - 2); }, InvalidImage},
      {"image data that is no zlib stream", [](TChunks& C) { Find(C, "IDAT")->Data = {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF}; }, CompressionError},
      {"image data that ends before the first row", [](TChunks& C) { Find(C, "IDAT")->Data.resize(2); }, CompressionError},
      {"a zlib stream shorter than the picture", [](TChunks& C) {
         // A complete, valid stream of 40 bytes, while the picture takes 23 * 13 = 299 index bytes
         // and 26 filter bytes, 325 in all. The first row of pass 1 needs only 4 bytes, so unlike
         // in the case above some rows do arrive, and the text expected is the one for extra data.
         Find(C, "IDAT")->Data = mqtest::png::Deflate(TBytes(40, 0));
       }, ExtraData},
      {"bytes after the zlib stream", [](TChunks& C) { Find(C, "IDAT")->Data.push_back(0); }, ExtraData},
      {"an IHDR of 12 bytes", [](TChunks& C) { C[0].Data.pop_back(); }, InvalidImage},
      {"IHDR not first", [](TChunks& C) { std::swap(C[0], C[1]); }, InvalidImage},
      {"a width of 0", [](TChunks& C) { C[0].Data[3] = 0; }, InvalidImage},
      {"a width of 70000", [](TChunks& C) { C[0].Data[1] = 1, C[0].Data[2] = 0x11, C[0].Data[3] = 0x70; }, InvalidImage},
      {"a chunk length of 4 GiB - 1", [](TChunks& C) { Find(C, "IDAT")->Length = 0xFFFFFFFFu; }, InvalidImage},
      {"a chunk length past the end of the file", [](TChunks& C) { Find(C, "gAMA")->Length = 200000; }, InvalidImage},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TChunks C = BaseFile();
    Case.Change(C);
    EXPECT_EQ(ReadPng(C).Error, Case.Message);
  }
  // A chunk header cut short: five of the twelve bytes of IEND.
  TBytes Cut = mqtest::png::Assemble(BaseFile());
  // What is left of IEND is its length and one letter of its type. A file may end between two
  // chunks, as the test above shows by dropping IEND altogether, but not inside a chunk's header.
  Cut.resize(Cut.size() - 7);
  EXPECT_EQ(ReadPng(Cut).Error, InvalidImage);
}

TEST(PngChunks, PaletteIndicesPastThePaletteShowBlackAndLongPalettesAreCut) {
  auto Image = mqtest::png::Pattern(16, 16, 8, 3);
  for (uint32_t I = 0; I < 256; ++I) Image.Samples[I] = uint16_t(I);
  // Three entries for 256 indices.
  Image.Palette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  TRead R = ReadPng(mqtest::png::Encode(Image, mqtest::png::EveryFilter));
  ASSERT_EQ(R.Error, "");
  EXPECT_EQ(std::vector<uint8_t>(R.Pixels.At(1, 0), R.Pixels.At(1, 0) + 3), (std::vector<uint8_t>{40, 50, 60}));
  for (int I = 3; I < 256; ++I) {
    const uint8_t* P = R.Pixels.At(I % 16, I / 16);
    ASSERT_EQ(P[0] | P[1] | P[2], 0) << I;
  }
  // 257 entries: the 256 an 8-bit index reaches count.
  Image.Palette.assign(257 * 3, 0);
  // These 771 bytes are accepted although they exceed 256 entries, whereas the 769 bytes in the
  // test above are refused: 769 is not a multiple of three.
  for (size_t I = 0; I < Image.Palette.size(); ++I) Image.Palette[I] = uint8_t(I * 7);
  R = ReadPng(mqtest::png::Encode(Image, mqtest::png::EveryFilter));
  ASSERT_EQ(R.Error, "");
  // The last pixel has index 255, whose blue value is byte 767 of the palette: 767 * 7 = 5369,
  // which is 249 modulo 256. There is no gAMA, so the value arrives unchanged.
  EXPECT_EQ(R.Pixels.At(15, 15)[2], uint8_t((255 * 3 + 2) * 7));
  // Two-bit indices into a palette of two: indices 2 and 3 are black.
  auto Small = mqtest::png::Pattern(8, 1, 2, 3);
  Small.Samples = {0, 1, 2, 3, 3, 2, 1, 0};
  Small.Palette = {255, 0, 0, 0, 255, 0};
  R = ReadPng(mqtest::png::Encode(Small, mqtest::png::EveryFilter));
  ASSERT_EQ(R.Error, "");
  EXPECT_EQ(R.Pixels.Px, (std::vector<uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0,
                                              0, 0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0}));
}

TEST(PngChunks, APaletteInATrueColourPictureIsPassedOver) {
  const auto Image = mqtest::png::Pattern(9, 5, 8, 2);
  TChunks C = mqtest::png::Encode(Image, mqtest::png::EveryFilter);
  const TRead Plain = ReadPng(C);
  C.insert(C.begin() + 1, TChunk{"PLTE", {1, 2, 3, 4, 5, 6}, {}, {}});
  const TRead R = ReadPng(C);
  ASSERT_EQ(R.Error, "");
  EXPECT_EQ(R.Bits, 24);
  ExpectSamePicture(R.Pixels, Plain.Pixels);
}

TEST(PngChunks, FilterTypesAboveFourLeaveTheRowAsStored) {
  auto Image = mqtest::png::Pattern(4, 2, 8, 0);
  Image.Samples = {10, 20, 30, 40, 50, 60, 70, 80};
  // For types 5 and 200 Filtered predicts 0 and stores the samples as they are, so the reader must
  // add nothing either.
  const TRead R = ReadPng(mqtest::png::Encode(Image, [](int, uint32_t Row) { return uint8_t(Row == 0 ? 5 : 200); }));
  ASSERT_EQ(R.Error, "");
  // Px holds three bytes per pixel. The picture is gray, so the first of them is enough to
  // compare.
  for (int I = 0; I < 8; ++I) EXPECT_EQ(R.Pixels.Px[size_t(I) * 3], Image.Samples[size_t(I)]);
}

// ---------------------------------------------------------------------------------------------
// Short ancillary chunks, background and transparency.

TEST(PngAncillary, ShortChunksAreNotReadPast) {
  // Each chunk exactly as long as its data, so that the sanitizer build sees any over-read.
  const struct {
    uint8_t ColorType, Depth;
    TChunk Chunk;
  } Cases[] = {
      {0, 8, {"gAMA", {0, 1, 0}, {}, {}}},       {2, 8, {"bKGD", {0, 1}, {}, {}}},
      {0, 16, {"bKGD", {7}, {}, {}}},            {3, 4, {"bKGD", {}, {}, {}}},
      {0, 8, {"tRNS", {9}, {}, {}}},             {2, 16, {"tRNS", {0, 1, 0, 2, 0}, {}, {}}},
      {6, 8, {"bKGD", {1, 2, 3, 4, 5}, {}, {}}}, {4, 8, {"tRNS", {}, {}, {}}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Chunk.Type + " for colour type " + std::to_string(C.ColorType));
    const auto Image = mqtest::png::Pattern(6, 3, C.Depth, C.ColorType);
    const TChunks Plain = mqtest::png::Encode(Image, mqtest::png::EveryFilter);
    const TRead Want = ReadPng(Plain);
    TChunks With = Plain;
    // Inserted directly after IHDR, so in a palette picture the short bKGD comes before the PLTE.
    With.insert(With.begin() + 1, C.Chunk);
    const TRead R = ReadPng(With);
    ASSERT_EQ(R.Error, "");
    ExpectSamePicture(R.Pixels, Want.Pixels);
    // A tRNS too short for its colour type counts as absent and does not switch transparency on.
    EXPECT_FALSE(R.Transparent);
  }
}

TEST(PngAncillary, TransparentColoursMakeTheBitmapTransparent) {
  const struct {
    uint8_t ColorType, Depth;
    // For gray and RGB, tRNS holds one 16-bit big-endian number per channel whatever the depth: 0,
    // 3 is level 3, white at two bits. Only the flag is checked here, not which colour becomes
    // transparent.
    TBytes Data;
    bool Transparent;
  } Cases[] = {
      {0, 16, {0xFF, 0xFF}, true},  // white
      {0, 2, {0, 3}, true},
      {2, 8, {0, 1, 0, 2, 0, 3}, true},
      {3, 8, {0, 128, 255}, false},  // the table of an indexed picture has no use here
      {6, 8, {0, 1, 0, 2, 0, 3}, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(int(C.ColorType));
    TChunks Chunks = mqtest::png::Encode(mqtest::png::Pattern(5, 5, C.Depth, C.ColorType), mqtest::png::EveryFilter);
    Chunks.insert(Chunks.end() - 2, TChunk{"tRNS", C.Data, {}, {}});
    const TRead R = ReadPng(Chunks);
    ASSERT_EQ(R.Error, "");
    EXPECT_EQ(R.Transparent, C.Transparent);
  }
}

// Image data whose zlib stream stops after the first rows (the chunks themselves are whole):
// the rows that arrived are shown, the others keep the background.
TChunks CutAfterRows(const mqtest::png::TImage& Image, size_t Rows, const TChunks& Extra) {
  const TBytes Raw = mqtest::png::Filtered(Image, mqtest::png::EveryFilter);
  // Dividing by the height works only without interlacing, where all rows are equally long. The
  // filter byte is included: an 11 pixel row of 8-bit RGB takes 1 + 33 = 34 bytes.
  const size_t RowBytes = Raw.size() / Image.H;
  // Half a row more than asked for, so that the reader is left with a row it has begun but cannot
  // finish. For three rows of 34 bytes that makes 102 + 17 = 119. Rows has to stay below the
  // picture's height.
  TBytes Part(Raw.begin(), Raw.begin() + long(RowBytes * Rows + RowBytes / 2));
  z_stream Z{};
  deflateInit(&Z, 9);
  // The margin lets the single deflate call below deliver everything. With a full output buffer a
  // flush would have to be continued by further calls.
  TBytes Out(Part.size() + 64);
  Z.next_in = Part.data();
  Z.avail_in = uInt(Part.size());
  Z.next_out = Out.data();
  Z.avail_out = uInt(Out.size());
  // A sync flush makes all the input so far decodable but writes neither a final block nor the
  // checksum, so to the reader the stream just stops.
  deflate(&Z, Z_SYNC_FLUSH);  // everything so far, without an end
  Out.resize(Out.size() - Z.avail_out);
  // Frees the compressor's state even though the stream was never finished.
  deflateEnd(&Z);
  TChunks C = mqtest::png::Encode(Image, mqtest::png::EveryFilter, Extra);
  Find(C, "IDAT")->Data = Out;
  return C;
}

TEST(PngAncillary, RowsTheDataDoesNotReachKeepTheBackground) {
  const struct {
    const char* Name;
    uint8_t ColorType, Depth;
    TChunks Extra;
    // The colour expected in the rows that are missing. 16-bit levels are scaled and cut, not
    // shortened to their high byte: 0x8000 is 32768 / 257 = 127.5 and gives 127, not 128. A 2-bit
    // level of 2 gives 2 * 85 = 170. Palette index 2 is 2 * 29, 255 - 2 * 13 and 2 * 2, that is
    // 58, 229, 4. At a file gamma of 1.0, 128 becomes 255 * (128 / 255) ^ (1 / 2.2) = 186.
    uint8_t R, G, B;
  } Cases[] = {
      {"RGB, white without bKGD", 2, 8, {}, 255, 255, 255},
      {"RGB with a bKGD colour", 2, 16, {{"bKGD", {0x12, 0x34, 0x80, 0x00, 0xFF, 0xFF}, {}, {}}}, 0x12, 0x7F, 0xFF},
      {"RGBA with a bKGD colour", 6, 8, {{"bKGD", {0, 10, 0, 20, 0, 30}, {}, {}}}, 10, 20, 30},
      {"gray 8 with a bKGD level", 0, 8, {{"bKGD", {0, 77}, {}, {}}}, 77, 77, 77},
      {"gray 2 with a bKGD level", 0, 2, {{"bKGD", {0, 2}, {}, {}}}, 170, 170, 170},
      {"gray 4, white without bKGD", 0, 4, {}, 255, 255, 255},
      {"gray-alpha 16 with a bKGD level", 4, 16, {{"bKGD", {0x80, 0x00}, {}, {}}}, 127, 127, 127},
      {"palette with a bKGD index", 3, 2, {{"bKGD", {2}, {}, {}}}, 58, 229, 4},
      {"a colour out of range is passed over", 2, 8, {{"bKGD", {1, 0, 0, 0, 0, 0}, {}, {}}}, 255, 255, 255},
      {"gamma applies to a background colour", 2, 8, {mqtest::png::Gama(100000), {"bKGD", {0, 128, 0, 0, 0, 255}, {}, {}}}, 186, 0, 255},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const auto Image = mqtest::png::Pattern(11, 8, C.Depth, C.ColorType);
    const TChunks Whole = mqtest::png::Encode(Image, mqtest::png::EveryFilter, C.Extra);
    // The same picture with its data complete and the same extra chunks, which gives the expected
    // pixels for the rows that did arrive.
    const TRead Full = ReadPng(Whole);
    ASSERT_EQ(Full.Error, "");
    const TRead R = ReadPng(CutAfterRows(Image, 3, C.Extra));
    ASSERT_EQ(R.Error, "");
    ASSERT_EQ(R.Pixels.H, 8);
    for (int Y = 0; Y < 8; ++Y)
      for (int X = 0; X < 11; ++X) {
        const uint8_t* P = R.Pixels.At(X, Y);
        // Rows 0 to 2 are complete. Row 3 is the one that arrived by half, and it has to show the
        // background over its full width, like the rows below it.
        if (Y < 3) {
          ASSERT_EQ(std::memcmp(P, Full.Pixels.At(X, Y), 3), 0) << X << "," << Y;
        } else {
          ASSERT_EQ(P[0], C.R) << X << "," << Y;
          ASSERT_EQ(P[1], C.G);
          ASSERT_EQ(P[2], C.B);
        }
      }
  }
}

// ---------------------------------------------------------------------------------------------
// Gamma.

TEST(PngGamma, TheFilesGammaAgainstADisplayOf22) {
  const struct {
    const char* Name;
    uint8_t ColorType, Depth;
    TChunks Before;
    bool AfterPalette;  // the gAMA chunk follows PLTE
  } Cases[] = {
      {"gamma 1.0 on RGB", 2, 8, {mqtest::png::Gama(100000)}, false},
      {"gamma 0.45 on RGB 16", 2, 16, {mqtest::png::Gama(45000)}, false},
      {"gamma 2.5 on gray 4", 0, 4, {mqtest::png::Gama(250000)}, false},
      {"gamma 1.0 on gray 16", 0, 16, {mqtest::png::Gama(100000)}, false},
      {"gamma 0.7 on gray-alpha", 4, 8, {mqtest::png::Gama(70000)}, false},
      {"gamma 0.3 on RGBA 16", 6, 16, {mqtest::png::Gama(30000)}, false},
      {"gamma 1.0 on a palette", 3, 8, {mqtest::png::Gama(100000)}, false},
      {"gamma 0.45455, a table of no change", 2, 8, {mqtest::png::Gama(45455)}, false},
      {"a gAMA of 0 counts as 1.0", 2, 8, {mqtest::png::Gama(0)}, false},
      {"a lower-case gama", 0, 8, {mqtest::png::Gama(100000, "gama")}, false},
      {"the last of two", 2, 8, {mqtest::png::Gama(100000), mqtest::png::Gama(200000)}, false},
      {"after the palette of a palette picture: none", 3, 4, {mqtest::png::Gama(100000)}, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const auto Image = mqtest::png::Pattern(21, 9, C.Depth, C.ColorType, 1);
    TChunks Chunks = mqtest::png::Encode(Image, mqtest::png::EveryFilter, C.Before);
    // With a single chunk in Before the order is IHDR, gAMA, PLTE, so this swap puts the gAMA
    // behind the palette.
    if (C.AfterPalette) std::swap(Chunks[1], Chunks[2]);
    const TBytes File = mqtest::png::Assemble(Chunks);
    const TRead R = ReadPng(File);
    ASSERT_EQ(R.Error, "");
    ExpectSamePicture(R.Pixels, Reference(File));
    // The flag records that the file has a gAMA chunk, not that colours changed: it is expected as
    // well for the table of no change and for the gAMA that follows the palette.
    EXPECT_NE(R.Props.Options & ifHasGamma, 0);
  }
}

TEST(PngGamma, OneReaderLoadsOneFileAfterAnotherAsFreshOnes) {
  const TBytes Gray1 = mqtest::png::Assemble(mqtest::png::Encode(mqtest::png::Pattern(7, 7, 1, 0), mqtest::png::EveryFilter, {mqtest::png::Gama(60000)}));
  const TBytes Rgb = mqtest::png::Assemble(mqtest::png::Encode(mqtest::png::Pattern(7, 7, 8, 2), mqtest::png::EveryFilter, {mqtest::png::Gama(100000)}));
  const TBytes Plain = mqtest::png::Assemble(mqtest::png::Encode(mqtest::png::Pattern(7, 7, 16, 2), mqtest::png::EveryFilter));
  TPNGGraphic G;
  // The order is chosen for what one load could leave to the next: a gamma of 1.0 before a file
  // without gAMA, a 1-bit gray picture before an RGB one, and at the end the first file again
  // after two of other formats. ReadPng makes a new reader for each comparison.
  for (const TBytes* File : {&Gray1, &Rgb, &Plain, &Gray1}) {
    TReadOnlyMemoryStream S(File->data(), int64_t(File->size()));
    G.LoadFromStream(S);
    TPxDIB D;
    D.Assign(&G);
    ExpectSamePicture(mqtest::RgbOf(D), ReadPng(*File).Pixels);
  }
}

}  // namespace
}  // namespace mq
