// A PNG through the program's two roads: the imaging layer reads most files first and applies
// gamma and 16-bit narrowing as the reader does, so both give the same pixels; the files it
// refuses reach the reader through the loading road, which shows the recoverable ones and logs
// the reader's message for the others.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "picture/PxDIB.h"
#include "picture/ULoadGraphic.h"
#include "picture/ULoadImage.h"
#include "platform/gdiplus/GdiPlus.h"
#include "readers/GraphicReaders.h"
#include "support/UApplicationCommon.h"
#include "tests/picture/readers/DibPixels.h"
#include "tests/readers/png/PngFiles.h"

namespace mq {
namespace {

using mqtest::png::TBytes;
using mqtest::png::TChunk;
using mqtest::png::TChunks;

// The reader alone, from the file.
bool ReadWithReader(const std::string& Path, mqtest::Rgb& Out, std::string& Error) {
  // Only the program's own Exception becomes a false result with its text in Error; anything else
  // thrown leaves the function. Out is assigned last, so a failed load leaves the caller's picture
  // as it was.
  try {
    TPNGGraphic G;
    G.LoadFromFile(Path);
    TPxDIB D;
    // The reader's picture goes into a TPxDIB, the type the loading road fills, so RgbOf reads
    // both results in the same way.
    D.Assign(&G);
    Out = mqtest::RgbOf(D);
    return true;
  } catch (const Exception& E) {
    Error = E.Message();
    return false;
  }
}

// Asks the imaging layer alone. Only the status decides the answer, but a bitmap is released
// whenever one was handed out, whatever the status.
bool StandInReads(const std::string& Path) {
  GpBitmap* B = nullptr;
  const GpStatus S = GdipCreateBitmapFromFile(Utf8ToWide(Path), &B);
  if (B) GdipDisposeImage(B);
  return S == Ok;
}

// Loads through the whole road with the application log open; hands back the log.
std::string LoadLogged(TPxDIB& D, const std::string& Path, bool& Result) {
  const std::string Log = (mqtest::FixtureDir() / "png-road.log").string();
  // The log has the same name on every call, so the old file must go first; otherwise a search
  // could find a message left by an earlier load.
  std::filesystem::remove(Log);
  // An EXPECT, because the ASSERT macros return without a value and so cannot stand in a function
  // that returns a string.
  EXPECT_TRUE(OpenApplicationLog(Log));
  Result = LoadImageIntoDIB(D, Path);
  CloseApplicationLog();
  const TBytes B = mqtest::ReadAll(Log);
  return {B.begin(), B.end()};
}

// The file must be one the imaging layer accepts. That is asserted first, because the road hands
// refused files to the reader, and the test would then compare the reader with itself.
void ExpectBothRoadsAgree(const std::string& Path) {
  SCOPED_TRACE(Path);
  ASSERT_TRUE(StandInReads(Path));
  TPxDIB D;
  ASSERT_TRUE(LoadImageIntoDIB(D, Path));
  const mqtest::Rgb Road = mqtest::RgbOf(D);
  mqtest::Rgb Reader;
  std::string Error;
  ASSERT_TRUE(ReadWithReader(Path, Reader, Error)) << Error;
  // Sizes come first and are fatal, so the pixel comparison runs only on pictures of equal shape.
  ASSERT_EQ(Road.W, Reader.W);
  ASSERT_EQ(Road.H, Reader.H);
  EXPECT_EQ(mqtest::MaxDifference(Road, Reader), 0);
}

TEST(PngTwoRoads, EverySampleTheImagingLayerReadsGivesTheReadersPixels) {
  int Compared = 0;
  for (const auto& E : std::filesystem::directory_iterator(mqtest::TestData("png"))) {
    // Names beginning with x are the corrupt samples, which have their own test below.
    if (E.path().filename().string()[0] == 'x') continue;
    ExpectBothRoadsAgree(E.path().string());
    ++Compared;
  }
  // Without the count, a sample folder that had lost files would still pass, as the loop would
  // simply compare less.
  EXPECT_EQ(Compared, 35);
}

TEST(PngTwoRoads, EveryLayoutWithAndWithoutGammaGivesTheReadersPixels) {
  // Pairs of PNG colour type and bits per sample: 0 is grey, 2 RGB, 3 palette, 4 grey with alpha,
  // 6 RGB with alpha. These fifteen are the combinations the PNG standard allows.
  const uint8_t Layouts[][2] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                                {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  for (const auto& L : Layouts)
    for (const bool Interlaced : {false, true}) {
      const std::string Im = mqtest::png::ByImageMagick(L[0], L[1], Interlaced);
      ASSERT_FALSE(Im.empty());
      ExpectBothRoadsAgree(Im);
      // A width of 29 is no multiple of 8, so rows of small samples end inside a byte: at 1 bit,
      // 29 pixels fill three bytes and five bits of a fourth.
      const auto Image = mqtest::png::Pattern(29, 17, L[1], L[0], Interlaced ? 1 : 0);
      const std::string Base = "roads-" + std::to_string(L[0]) + "-" + std::to_string(L[1]) + (Interlaced ? "i" : "");
      // A gAMA chunk stores the gamma times 100000, so 45000 means 0.45. The variants run from no
      // chunk through 1.0, 0.45, 2.2 and zero to a lower-case name and two chunks that disagree.
      // Their index ends the file name, as in roads-3-4i-2.png for the interlaced 4-bit palette
      // picture at 0.45.
      const TChunks Variants[] = {
          mqtest::png::Encode(Image, mqtest::png::EveryFilter),
          mqtest::png::Encode(Image, mqtest::png::EveryFilter, {mqtest::png::Gama(100000)}),
          mqtest::png::Encode(Image, mqtest::png::EveryFilter, {mqtest::png::Gama(45000)}),
          mqtest::png::Encode(Image, mqtest::png::EveryFilter, {mqtest::png::Gama(220000)}),
          mqtest::png::Encode(Image, mqtest::png::EveryFilter, {mqtest::png::Gama(0)}),
          mqtest::png::Encode(Image, mqtest::png::EveryFilter, {mqtest::png::Gama(80000, "gama")}),
          mqtest::png::Encode(Image, mqtest::png::EveryFilter, {mqtest::png::Gama(30000), mqtest::png::Gama(70000)}),
      };
      for (size_t V = 0; V < std::size(Variants); ++V)
        ExpectBothRoadsAgree(mqtest::png::WriteFixture(Base + "-" + std::to_string(V) + ".png",
                                                        mqtest::png::Assemble(Variants[V])));
      // A gAMA after the palette of a palette picture: neither road applies it.
      if (L[0] == 3) {
        TChunks C = mqtest::png::Encode(Image, mqtest::png::EveryFilter, {mqtest::png::Gama(100000)});
        // The extra chunk is encoded between header and palette, so exchanging entries 1 and 2
        // puts it just behind the palette.
        std::swap(C[1], C[2]);
        ExpectBothRoadsAgree(mqtest::png::WriteFixture(Base + "-late.png", mqtest::png::Assemble(C)));
      }
    }
}

TEST(PngTwoRoads, CorruptSamplesReachTheReaderAndFailWithItsMessage) {
  const struct {
    const char* File;
    bool ReachesReader;
    const char* Message;
  } Cases[] = {
      {"xc1n0g08.png", true, "Invalid color format in PNG file."},
      {"xcsn0g01.png", true, "Cannot load image. CRC error found in PNG file."},
      {"xd0n2c08.png", true, "Invalid color format in PNG file."},
      {"xdtn0g01.png", true, "Cannot load image. Invalid or unexpected PNG image format."},
      {"xhdn0g08.png", true, "Cannot load image. CRC error found in PNG file."},
      // Without its signature no reader recognises the file.
      {"xs1n0g01.png", false, ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.File);
    const std::string Path = mqtest::TestData(std::string("png/") + C.File);
    EXPECT_FALSE(StandInReads(Path));
    EXPECT_EQ(DetectFileFormat(Path, false), C.ReachesReader ? gfPNG : gfUnrecognised);
    TPxDIB D;
    bool Result = true;
    const std::string Log = LoadLogged(D, Path, Result);
    EXPECT_FALSE(Result);
    // The message must directly follow the log's exception field, so the same words elsewhere in
    // the log do not count. A file no reader recognises fails too, but without an exception entry.
    if (C.ReachesReader)
      EXPECT_NE(Log.find(std::string(",Exception,") + C.Message), std::string::npos) << Log;
    else
      EXPECT_EQ(Log.find(",Exception,"), std::string::npos) << Log;
  }
}

TEST(PngTwoRoads, FilesTheImagingLayerRefusesButTheReaderShowsComeThroughTheRoad) {
  const auto Image = mqtest::png::Pattern(17, 12, 4, 3);
  // The order of these chunks matters to the cases below, which change them by index: 1 is the
  // gAMA, 2 the palette, 3 the image data.
  const TChunks Base = mqtest::png::Encode(Image, mqtest::png::EveryFilter, {mqtest::png::Gama(100000)});
  const struct {
    const char* Name;
    std::function<void(TChunks&)> Change;
  } Cases[] = {
      {"image data and palette in lower case", [](TChunks& C) {
         // In PNG a lower-case first letter marks a chunk as one a decoder may skip, so IDAT
         // becomes iDAT and PLTE becomes pLTE.
         for (TChunk& K : C)
           if (K.Type == "IDAT" || K.Type == "PLTE") K.Type[0] = char(std::tolower(K.Type[0]));
       }},
      {"a palette longer than 256 entries", [](TChunks& C) { C[2].Data.resize(260 * 3, 9); }},
      {"image data cut short", [](TChunks& C) {
         TBytes& D = C[3].Data;
         // Keeps two thirds of the compressed bytes, 200 of 300 for example, so the last rows lack
         // their data.
         D.resize(D.size() * 2 / 3);
       }},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Each case changes its own copy, so that one damage is not added to the next.
    TChunks C = Base;
    Case.Change(C);
    const std::string Path = mqtest::png::WriteFixture("road-only.png", mqtest::png::Assemble(C));
    // This refusal shows that the picture the road gives further down cannot have come from the
    // imaging layer.
    EXPECT_FALSE(StandInReads(Path));
    mqtest::Rgb Reader;
    std::string Error;
    ASSERT_TRUE(ReadWithReader(Path, Reader, Error)) << Error;
    TPxDIB D;
    bool Result = false;
    const std::string Log = LoadLogged(D, Path, Result);
    ASSERT_TRUE(Result);
    // A recovered file counts as a plain success: the damage must leave no exception in the log.
    EXPECT_EQ(Log.find(",Exception,"), std::string::npos) << Log;
    EXPECT_EQ(mqtest::MaxDifference(mqtest::RgbOf(D), Reader), 0);
  }
}

}  // namespace
}  // namespace mq
