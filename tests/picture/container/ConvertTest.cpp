/*
 * Converts pictures between the pixel formats of TPxDIB and checks the result by colour, by index
 * and, for the run-length encoder, byte by byte. The work happens inside SetPixelFormat, so
 * options such as MaskColor and ReductionQuality have to be set before that call. Comparisons by
 * colour go through Colours, which widens a sharing copy to 24 bits. The encoder is held to exact
 * streams, the decoder to hand-written good and broken ones, and a random round trip then joins
 * the two.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "BmpBuilder.h"
#include "picture/PxDIB.h"

namespace mq {
namespace {

using test::Make;

void SetColours(TPxDIB& D, std::initializer_list<TColor> Colours) {
  std::vector<TPaletteEntry> E;
  for (TColor C : Colours) E.push_back({GetRValue(C), GetGValue(C), GetBValue(C), 0});
  // SetPalette takes over the handle and sets the colour count to the number of entries, so two
  // colours give biClrUsed 2.
  D.SetPalette(CreatePalette(E.data(), static_cast<int>(E.size())));
}

// The colours of a picture, top row first, as 0x00RRGGBB.
std::vector<uint32_t> Colours(const TPxDIB& Source) {
  // The conversion below separates D from the shared data, so Source keeps its format and pixels.
  TPxDIB D;
  D.Assign(&Source);
  D.SetPixelFormat(pxPf24Bit);
  std::vector<uint32_t> Out;
  for (int Y = 0; Y < D.Height(); ++Y)
    for (int X = 0; X < D.Width(); ++X) {
      const uint8_t* P = D.GetScanLineRead(Y) + 3 * X;
      Out.push_back(static_cast<uint32_t>(P[2] << 16 | P[1] << 8 | P[0]));
    }
  return Out;
}

TEST(Convert, EveryRouteKeepsABlackAndWhitePicture) {
  // Black and white survives every route: reductions find both colours exactly, the mask of
  // white is the picture itself.
  TPxDIB Original;
  Make(Original, 24, 41, 5, [](int X, int Y) { return ((X / 7 + Y) % 2) ? 0xFFFFFFu : 0u; });
  const std::vector<uint32_t> Expect = Colours(Original);
  for (uint8_t Quality : {0, 1})
    for (int From = pxPf1Bit; From <= pxPf24Bit; ++From)
      for (int To = pxPf1Bit; To <= pxPf24Bit; ++To) {
        TPxDIB D;
        // Each route starts from the original again, so a loss on one route can't spread to the
        // next.
        D.Assign(&Original);
        D.ReductionQuality = Quality;
        D.SetPixelFormat(static_cast<TPxPixelFormat>(From));
        ASSERT_EQ(D.GetPixelFormat(), From);
        D.SetPixelFormat(static_cast<TPxPixelFormat>(To));
        EXPECT_EQ(D.GetPixelFormat(), To) << From << "->" << To;
        EXPECT_EQ(Colours(D), Expect) << From << "->" << To << " quality " << int(Quality);
      }
}

TEST(Convert, WideningReadsTheColourTableAndKeepsIt) {
  TPxDIB D;
  Make(D, 1, 9, 2, [](int X, int) { return X % 2u; });
  SetColours(D, {clBlack, clWhite});
  D.SetPixelFormat(pxPf24Bit);
  EXPECT_EQ(D.Data().Infos.Header.biClrUsed, 2u);
  EXPECT_EQ(test::Bgr(D, 8, 1), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(test::Bgr(D, 7, 1), (std::vector<int>{255, 255, 255}));

  // Odd width: the last pixel is the high nibble of the last byte.
  TPxDIB F;
  // The three pixels pack into the bytes 0x11 and 0x50, and index 5 must come from the high half
  // of the second.
  Make(F, 4, 3, 1, [](int X, int) { return X == 2 ? 5u : 1u; });
  std::vector<TPaletteEntry> E(16);
  E[5] = {1, 2, 3, 0};
  F.SetPalette(CreatePalette(E.data(), 16));
  F.SetPixelFormat(pxPf8Bit);
  EXPECT_EQ(F.GetScanLineRead(0)[2], 5);
  F.SetPixelFormat(pxPf24Bit);
  EXPECT_EQ(test::Bgr(F, 2, 0), (std::vector<int>{3, 2, 1}));
}

TEST(Convert, MaskMarksOnlyTheMaskColour) {
  struct TCase {
    TColor Mask;
    std::vector<int> Bits;
  };
  // 0xFE0000 is one step away from red and catches a match that is merely close. The indexed cases
  // list the same four colours in their table, in this order.
  const uint32_t Pixels[4] = {0xFF0000, 0xFE0000, 0xFFFFFF, 0x0000FF};  // as 0x00RRGGBB
  const TCase Cases[] = {{clRed, {1, 0, 0, 0}}, {clWhite, {0, 0, 1, 0}}, {clBlue, {0, 0, 0, 1}}};
  for (const TCase& C : Cases)
    for (int Bits : {24, 8, 4}) {
      TPxDIB D;
      if (Bits == 24) {
        Make(D, 24, 4, 1, [&](int X, int) { return Pixels[X]; });
      } else {
        Make(D, Bits, 4, 1, [](int X, int) { return static_cast<uint32_t>(X); });
        SetColours(D, {clRed, RGB(0xFE, 0, 0), clWhite, clBlue});
      }
      D.MaskColor = C.Mask;
      D.SetPixelFormat(pxPf1Bit);
      // The leftmost pixel is the highest bit: for white, the third pixel sets bit 7 - 2 = 5.
      const uint8_t Row = D.GetScanLineRead(0)[0];
      for (int X = 0; X < 4; ++X) EXPECT_EQ((Row >> (7 - X)) & 1, C.Bits[X]) << Bits << " " << X;
      EXPECT_EQ(D.Data().Infos.Header.biClrUsed, 2u);
      // Full green in entry 1, even for a red or blue mask, shows that the table isn't built from
      // the mask colour.
      EXPECT_EQ(D.Data().Infos.Colors[1].rgbGreen, 255);
    }
}

// --- run-length codecs ------------------------------------------------------------------------

// The compressed bytes of the stream's first row for a picture whose other rows are zero (they
// compress well, which gives the first row room).
std::vector<uint8_t> EncodeFirstRow(int Bits, const std::vector<uint8_t>& Units, int Width) {
  TPxDIB D;
  const int H = 4;
  Make(D, Bits, Width, H, [&](int X, int Y) -> uint32_t {
    // The last row is the bottom one, and a bottom-up stream begins with it.
    if (Y != H - 1) return 0;
    return Bits == 8 ? Units[X] : ((X % 2 == 0) ? Units[X / 2] >> 4 : Units[X / 2] & 15);
  });
  D.SetPixelFormat(Bits == 8 ? pxPf8BitRLE : pxPf4BitRLE);
  const uint8_t* P = D.Data().Infos.Bits;
  std::vector<uint8_t> Row;
  for (size_t I = 0;; I += 2) {
    Row.push_back(P[I]);
    Row.push_back(P[I + 1]);
    if (P[I] == 0 && P[I + 1] == 0) return Row;
    if (P[I] == 0 && P[I + 1] >= 3) {
      // At four bits the count is in pixels: {0, 6} means (6 + 1) / 2 = 3 bytes, padded to 4.
      // These bytes must be skipped as a block, since a pair of zeros inside them would pass for
      // the end of the row.
      const size_t N = Bits == 8 ? P[I + 1] : (P[I + 1] + 1) / 2;
      const size_t Padded = (N + 1) / 2 * 2;
      Row.insert(Row.end(), P + I + 2, P + I + 2 + Padded);
      I += Padded;
    }
  }
}

TEST(RunLength, EncoderCases) {
  struct TCase {
    const char* Name;
    int Bits;
    int Width;
    std::vector<uint8_t> Units;
    std::vector<uint8_t> Expect;
  };
  // A unit is one pixel at eight bits and two at four. A run stops at 255, so 300 pixels become
  // 255 + 45. A literal is zero, count and data padded to an even length: three bytes need a pad,
  // four don't. After a zero, the counts 0 to 2 are escape codes, so a literal of two is written
  // as two runs of one. At four bits, ten units of 0x77 make a run of 20, and the 21st pixel gets
  // its own.
  const TCase Cases[] = {
      {"300 equal", 8, 300, std::vector<uint8_t>(300, 9), {255, 9, 45, 9, 0, 0}},
      {"literal of three", 8, 8, {1, 2, 3, 4, 4, 4, 4, 4}, {0, 3, 1, 2, 3, 0, 5, 4, 0, 0}},
      {"literal of four", 8, 9, {1, 2, 3, 5, 4, 4, 4, 4, 4}, {0, 4, 1, 2, 3, 5, 5, 4, 0, 0}},
      {"literal of two", 8, 8, {1, 2, 4, 4, 4, 4, 4, 4}, {1, 1, 1, 2, 6, 4, 0, 0}},
      {"run leaves a literal", 8, 5, {1, 2, 3, 3, 3}, {1, 1, 1, 2, 3, 3, 0, 0}},
      {"last run cut", 4, 21, {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x70}, {20, 0x77, 1, 0x70, 0, 0}},
      {"nibble literal", 4, 12, {0x12, 0x34, 0x56, 0x00, 0x00, 0x00}, {0, 6, 0x12, 0x34, 0x56, 0, 6, 0, 0, 0}},
  };
  for (const TCase& C : Cases) EXPECT_EQ(EncodeFirstRow(C.Bits, C.Units, C.Width), C.Expect) << C.Name;
}

TEST(RunLength, EncoderGivesUpWhenTheStreamWouldNotFit) {
  for (int Bits : {8, 4}) {
    TPxDIB D;
    Make(D, Bits, 1, 1, [](int, int) { return 3u; });
    try {
      D.SetPixelFormat(Bits == 8 ? pxPf8BitRLE : pxPf4BitRLE);
      ADD_FAILURE();
    } catch (const EPxDIBCompressionFailed& E) {
      EXPECT_EQ(E.Message(), Bits == 8 ? "Convert8BitRGBTo8BitRLE: Compression Failed" : "Convert4BitRGBTo4BitRLE: Compression Failed");
    }
    // Giving up must leave the picture in its plain format, still usable.
    EXPECT_EQ(D.GetPixelFormat(), Bits == 8 ? pxPf8Bit : pxPf4Bit);
  }
}

TEST(RunLength, DecoderCases) {
  struct TCase {
    const char* Name;
    int Bits;
    int Width;
    std::vector<uint8_t> Stream;
    const char* Error;             // or nullptr
    std::vector<uint8_t> Bottom;   // the first row's pixel indices when it decodes
  };
  // Zero followed by 0 ends a line, by 1 the bitmap, by 2 moves right and up by the next two
  // bytes, and by 3 or more copies that many pixels. Two line ends may step past both rows if
  // nothing is drawn there; a third is error 1. Errors 1 to 4 stand for line end, move, literal
  // and run at eight bits, 5 to 8 for the same at four.
  const TCase Cases[] = {
      {"run and end", 8, 4, {4, 7, 0, 1}, nullptr, {7, 7, 7, 7}},
      {"end before all pixels", 8, 4, {2, 7, 0, 1}, nullptr, {7, 7, 0, 0}},
      {"end of line after the last row", 8, 4, {4, 1, 0, 0, 4, 2, 0, 0, 0, 1}, nullptr, {1, 1, 1, 1}},
      {"absolute run", 8, 4, {0, 3, 5, 6, 7, 0, 1, 8, 0, 1}, nullptr, {5, 6, 7, 8}},
      {"end of line past the rows", 8, 4, {0, 0, 0, 0, 0, 0, 0, 1}, "Convert8BitRLETo8BitRGB: Bad RLE Data 1", {}},
      {"delta past the last row", 8, 4, {0, 2, 0, 3, 0, 1}, "Convert8BitRLETo8BitRGB: Bad RLE Data 2", {}},
      {"delta past the edge", 8, 4, {0, 2, 5, 0, 0, 1}, "Convert8BitRLETo8BitRGB: Bad RLE Data 2", {}},
      {"absolute past the row", 8, 4, {0, 5, 1, 2, 3, 4, 5, 0, 0, 1}, "Convert8BitRLETo8BitRGB: Bad RLE Data 3", {}},
      {"run past the row", 8, 4, {5, 1, 0, 1}, "Convert8BitRLETo8BitRGB: Bad RLE Data 4", {}},
      {"pixel after the last row", 8, 4, {0, 0, 0, 0, 1, 5, 0, 1}, "Convert8BitRLETo8BitRGB: Bad RLE Data 4", {}},
      {"no end of bitmap", 8, 4, {4, 1}, "Convert8BitRLETo8BitRGB: Bad RLE Data (no end of bitmap)", {}},
      {"absolute data cut", 8, 4, {0, 4, 1, 2}, "Convert8BitRLETo8BitRGB: Bad RLE Data (no end of bitmap)", {}},
      {"delta cut", 8, 4, {0, 2, 1}, "Convert8BitRLETo8BitRGB: Bad RLE Data (no end of bitmap)", {}},
      {"nibble delta to column 5", 4, 8, {0, 2, 5, 0, 1, 0x90, 0, 1}, nullptr, {0, 0, 0, 0, 0, 9, 0, 0}},
      {"nibble absolute", 4, 8, {0, 3, 0x12, 0x30, 0, 1}, nullptr, {1, 2, 3, 0, 0, 0, 0, 0}},
      {"nibble end of line past", 4, 8, {0, 0, 0, 0, 0, 0, 0, 1}, "Convert4BitRLETo4BitRGB: Bad RLE Data 5", {}},
      {"nibble delta past", 4, 8, {0, 2, 9, 0, 0, 1}, "Convert4BitRLETo4BitRGB: Bad RLE Data 6", {}},
      {"nibble absolute past", 4, 8, {0, 9, 1, 2, 3, 4, 5, 0, 0, 1}, "Convert4BitRLETo4BitRGB: Bad RLE Data 7", {}},
      {"nibble run past", 4, 8, {9, 0x11, 0, 1}, "Convert4BitRLETo4BitRGB: Bad RLE Data 8", {}},
      {"nibble no end", 4, 8, {8, 0x11}, "Convert4BitRLETo4BitRGB: Bad RLE Data (no end of bitmap)", {}},
  };
  for (const TCase& C : Cases) {
    test::TBmp B;
    B.BitCount = static_cast<uint16_t>(C.Bits);
    B.Compression = C.Bits == 8 ? BI_RLE8 : BI_RLE4;
    B.Width = C.Width;
    B.Height = 2;
    // Four bytes for each colour: 4 << 4 = 64 bytes for 16 colours, 4 << 8 = 1024 for 256.
    B.Table.assign(4u << C.Bits, 0);
    B.Pixels = C.Stream;
    TPxDIB D;
    // Loading stays outside the try block: a broken stream must load, and fail only when it is
    // decoded.
    test::Load(D, B.Bytes());
    try {
      D.SetPixelFormat(C.Bits == 8 ? pxPf8Bit : pxPf4Bit);
      // Reached only when decoding succeeds, so a case that should have failed is reported here.
      EXPECT_EQ(C.Error, nullptr) << C.Name;
      std::vector<uint8_t> Row;
      for (int X = 0; X < C.Width; ++X) {
        // Row 1 is the lower of the two rows, the one the stream fills first.
        const uint8_t* P = D.GetScanLineRead(1);
        Row.push_back(static_cast<uint8_t>(C.Bits == 8 ? P[X] : (X % 2 == 0 ? P[X / 2] >> 4 : P[X / 2] & 15)));
      }
      EXPECT_EQ(Row, C.Bottom) << C.Name;
    } catch (const EPxDIBInvalidDIB& E) {
      EXPECT_STREQ(E.Message().c_str(), C.Error ? C.Error : "(none)") << C.Name;
    }
  }
}

TEST(RunLength, EncodeThenDecodeGivesThePictureBack) {
  std::mt19937 Rng(20261229);
  int Encoded = 0;
  for (int Round = 0; Round < 400; ++Round) {
    const int Bits = Round % 2 ? 8 : 4;
    const int W = 1 + static_cast<int>(Rng() % 300), H = 1 + static_cast<int>(Rng() % 6);
    const bool TopDown = Rng() % 2;
    // Runs of random length, so that most pictures compress.
    std::vector<uint32_t> Px(static_cast<size_t>(W) * H);
    uint32_t V = 0;
    for (auto& P : Px) {
      // A new value is drawn for about one pixel in four, which gives runs of roughly four pixels.
      if (Rng() % 4 == 0) V = Rng() % (Bits == 8 ? 256 : 16);
      P = V;
    }
    TPxDIB D;
    Make(D, Bits, W, TopDown ? -H : H, [&](int X, int Y) { return Px[static_cast<size_t>(Y) * W + X]; });
    const std::vector<uint32_t> Before = Colours(D);
    TPxDIB Copy;
    Copy.Assign(&D);
    try {
      Copy.SetPixelFormat(Bits == 8 ? pxPf8BitRLE : pxPf4BitRLE);
    } catch (const EPxDIBCompressionFailed&) {
      continue;
    }
    ++Encoded;
    // The encoded picture is bottom-up even when the source was top-down.
    EXPECT_GT(Copy.Data().Infos.Header.biHeight, 0);
    Copy.SetPixelFormat(Bits == 8 ? pxPf8Bit : pxPf4Bit);
    // Rows are matched by number, since a top-down source and its decoded copy can differ in
    // memory order. The length leaves out the row padding: five pixels of four bits take (20 + 7)
    // / 8 = 3 bytes.
    for (int Y = 0; Y < D.Height(); ++Y)
      ASSERT_EQ(std::memcmp(Copy.GetScanLineRead(Y), D.GetScanLineRead(Y), static_cast<size_t>((W * Bits + 7) / 8)), 0)
          << "round " << Round << " row " << Y;
  }
  // Rounds that don't compress are skipped, so this keeps the test from passing with hardly
  // anything compared.
  EXPECT_GT(Encoded, 200);
}

}  // namespace
}  // namespace mq
