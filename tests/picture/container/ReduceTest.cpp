/*
 * Converts small synthetic pictures to fewer colours through SetPixelFormat and checks the
 * palette, the pixel indices and the progress events that come out. Make fills a container from a
 * function of the pixel's position, and IndexAt reads back the palette index a pixel received. The
 * Reduce tests build a palette from the picture and set ReductionQuality before converting; the
 * Dither tests convert to the halftone palette or to black and white.
 */
#include <gtest/gtest.h>

#include <vector>

#include "BmpBuilder.h"
#include "picture/PxDIB.h"

namespace mq {
namespace {

using test::Make;

struct TProgressLog {
  int Starting = 0, Running = 0, Ending = 0;
  std::string Msg;
  void Attach(TPxDIB& D) {
    // The handler keeps a pointer to this log, so the log must stay where it is for as long as D
    // may still report.
    D.OnProgress = [this](TObject*, TProgressStage S, uint8_t, bool, const TRect&, const std::string& M) {
      (S == TProgressStage::psStarting ? Starting : S == TProgressStage::psRunning ? Running : Ending)++;
      Msg = M;
    };
  }
};

// Handles 8-bit rows and treats every other depth as 4-bit, where the left pixel of a pair sits in
// the high half: a byte of 0x12 gives 1 at X = 0 and 2 at X = 1.
int IndexAt(const TPxDIB& D, int X, int Y) {
  const uint8_t* Row = D.GetScanLineRead(Y);
  return D.GetBitCount() == 8 ? Row[X] : (X % 2 == 0 ? Row[X / 2] >> 4 : Row[X / 2] & 15);
}

TEST(Reduce, OneColourGivesOneEntryAndStillReportsEveryLeaf) {
  struct TCase {
    uint8_t Quality;
    TPxPixelFormat Target;
    int Steps;
    const char* Msg;
  };
  const TCase Cases[] = {{0, pxPf8Bit, 256, "PixelFormat 24Bit -> 8Bit"},
                         {1, pxPf8Bit, 256, "PixelFormat 24Bit -> 8Bit"},
                         {0, pxPf4Bit, 16, "PixelFormat 24Bit -> 4Bit"},
                         {1, pxPf4BitRLE, 16, "PixelFormat 24Bit -> 4BitRLE"}};
  for (const TCase& C : Cases) {
    TPxDIB D;
    Make(D, 24, 30, 4, [](int, int) { return 0x8A3C15u; });
    D.ReductionQuality = C.Quality;
    TProgressLog Log;
    Log.Attach(D);
    D.SetPixelFormat(C.Target);
    // biClrUsed counts the colours found, not the room in the palette, so a flat picture gives 1
    // even for an 8-bit target.
    EXPECT_EQ(D.Data().Infos.Header.biClrUsed, 1u);
    const TRGBQuad& E = D.Data().Infos.Colors[0];
    EXPECT_EQ((std::vector<int>{E.rgbRed, E.rgbGreen, E.rgbBlue}), (std::vector<int>{0x8A, 0x3C, 0x15}));
    EXPECT_EQ(Log.Starting, 1);
    // An 8-bit target reports 255 running steps and a 4-bit one 15; the palette size stays the
    // step count however few colours there are.
    EXPECT_EQ(Log.Running, C.Steps - 1) << "the last step ends the run instead";
    EXPECT_EQ(Log.Ending, 1);
    EXPECT_EQ(Log.Msg, C.Msg);
  }
}

TEST(Reduce, TwoColoursFarApartTheGreaterTakesIndexZero) {
  for (uint8_t Quality : {0, 1})
    for (TPxPixelFormat Target : {pxPf8Bit, pxPf4Bit}) {
      TPxDIB D;
      // The dark half comes first in the row, so the order of the indices below follows from the
      // colours and not from which pixel is met first.
      Make(D, 24, 6, 2, [](int X, int) { return X < 3 ? 0x101010u : 0xF0F0F0u; });
      D.ReductionQuality = Quality;
      D.SetPixelFormat(Target);
      ASSERT_EQ(D.Data().Infos.Header.biClrUsed, 2u);
      EXPECT_EQ(D.Data().Infos.Colors[0].rgbRed, 0xF0);
      EXPECT_EQ(D.Data().Infos.Colors[1].rgbRed, 0x10);
      EXPECT_EQ(IndexAt(D, 0, 1), 1);
      EXPECT_EQ(IndexAt(D, 5, 0), 0);
    }
}

TEST(Reduce, LowQualityMapsAFiveSixFiveCellToOneIndex) {
  // (8, 4, 8) and (15, 7, 15) share a cell; high quality tells them apart.
  const uint32_t Px[3] = {0x080408, 0x0F070F, 0xFFFFFF};
  for (uint8_t Quality : {0, 1}) {
    TPxDIB D;
    Make(D, 24, 3, 1, [&](int X, int) { return Px[X]; });
    D.ReductionQuality = Quality;
    D.SetPixelFormat(pxPf8Bit);
    if (Quality == 0) {
      EXPECT_EQ(IndexAt(D, 0, 0), IndexAt(D, 1, 0));
      EXPECT_EQ(D.Data().Infos.Header.biClrUsed, 2u);
      // The cell's colour is the mean of its pixels, truncated: (11, 5, 11).
      EXPECT_EQ(D.Data().Infos.Colors[IndexAt(D, 0, 0)].rgbRed, 11);
    } else {
      EXPECT_NE(IndexAt(D, 0, 0), IndexAt(D, 1, 0));
    }
    EXPECT_NE(IndexAt(D, 2, 0), IndexAt(D, 0, 0));
  }
}

TEST(Reduce, EightToFourBitsKeepsFewColours) {
  TPxDIB D;
  // The pixels use indices 40 to 42 of a 256-entry palette, so the conversion must renumber them
  // to fit into 4 bits.
  Make(D, 8, 9, 3, [](int X, int Y) { return static_cast<uint32_t>(40 + (X + Y) % 3); });
  std::vector<TPaletteEntry> E(256);
  E[40] = {200, 0, 0, 0};
  E[41] = {0, 200, 0, 0};
  E[42] = {0, 0, 200, 0};
  D.SetPalette(CreatePalette(E.data(), 256));
  TProgressLog Log;
  Log.Attach(D);
  D.SetPixelFormat(pxPf4Bit);
  EXPECT_EQ(D.Data().Infos.Header.biClrUsed, 3u);
  EXPECT_EQ(Log.Running, 15);
  D.SetPixelFormat(pxPf24Bit);
  // Bgr lists blue first, so entry 40, red 200, reads back as {0, 0, 200}. Going through 24 bits
  // checks the colours without relying on the order of the new palette.
  EXPECT_EQ(test::Bgr(D, 0, 0), (std::vector<int>{0, 0, 200}));
  EXPECT_EQ(test::Bgr(D, 1, 0), (std::vector<int>{0, 200, 0}));
  EXPECT_EQ(test::Bgr(D, 2, 0), (std::vector<int>{200, 0, 0}));
}

TEST(Dither, HalftoneCases) {
  struct TCase {
    uint32_t Colour;
    std::vector<int> FirstIndices;
  };
  const TCase Cases[] = {
      {0xFFFFFF, {209, 209, 209}},
      {0x000000, {0, 0, 0}},
      {0x808080, {122, 87}},  // (153, 128, 128) leaves a red error of 25: 128 - 9 = 119 is 102
  };
  for (const TCase& C : Cases) {
    TPxDIB D;
    Make(D, 24, 5, 3, [&](int, int) { return C.Colour; });
    D.SetPixelFormat(pxPfHalftone);
    EXPECT_EQ(D.GetBitCount(), 8);
    EXPECT_EQ(D.Data().Infos.Header.biClrUsed, 215u);
    EXPECT_EQ(D.Data().Infos.Colors[122].rgbRed, 153);
    // The first row in memory is the bottom one here (bottom-up data).
    for (size_t X = 0; X < C.FirstIndices.size(); ++X)
      EXPECT_EQ(IndexAt(D, static_cast<int>(X), 2), C.FirstIndices[X]) << std::hex << C.Colour << " " << X;
  }
}

TEST(Dither, BlackAndWhiteCases) {
  struct TCase {
    uint32_t Colour;
    int FirstBit;
    int AllBits;  // -1: mixed
  };
  // The first pixel has no error carried into it and so shows the bare threshold: 0x80 turns white
  // and 0x7F black. Further on, the carried error mixes both values.
  const TCase Cases[] = {{0x000000, 0, 0}, {0xFFFFFF, 1, 1}, {0x808080, 1, -1}, {0x7F7F7F, 0, -1}};
  for (const TCase& C : Cases) {
    TPxDIB D;
    Make(D, 24, 8, 2, [&](int, int) { return C.Colour; });
    D.SetPixelFormat(pxPfBlackWhite);
    EXPECT_EQ(D.GetPixelFormat(), pxPf1Bit);
    // Row 1 of 2 is the bottom row, the first in memory. Its eight pixels fill exactly one byte,
    // with the leftmost in the top bit.
    const uint8_t First = D.GetScanLineRead(1)[0];
    EXPECT_EQ(First >> 7, C.FirstBit) << std::hex << C.Colour;
    if (C.AllBits == 0) {
      EXPECT_EQ(First, 0);
    } else if (C.AllBits == 1) {
      EXPECT_EQ(First, 0xFF);
    } else {
      EXPECT_TRUE(First != 0 && First != 0xFF);
    }
  }
}

TEST(Dither, IndexedSourcesAreReadThroughTheirColours) {
  TPxDIB D;
  Make(D, 4, 4, 1, [](int, int) { return 3u; });
  std::vector<TPaletteEntry> E(16);
  // Index 3 stands for white here, so the result must be 209, the index that 24-bit white gets in
  // HalftoneCases.
  E[3] = {255, 255, 255, 0};
  D.SetPalette(CreatePalette(E.data(), 16));
  D.SetPixelFormat(pxPfHalftone);
  EXPECT_EQ(IndexAt(D, 3, 0), 209);
}

}  // namespace
}  // namespace mq
