// Colour lookups, the ditherers' exact arithmetic and kernels, the octree palette and
// ReduceColors with its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "tests/codecs/gif/GifTestSupport.h"

namespace mq::test {
namespace {

// Owns one palette handle for the scope it lives in, so a test that leaves early through an ASSERT
// still frees it. The second constructor takes over a handle made elsewhere; nothing else may
// delete that handle afterwards.
struct TPaletteHolder {
  HPALETTE P;
  explicit TPaletteHolder(std::vector<TPaletteEntry> E) : P(CreatePalette(E.data(), static_cast<int>(E.size()))) {}
  explicit TPaletteHolder(HPALETTE H) : P(H) {}
  ~TPaletteHolder() { DeletePalette(P); }
};

// Asks for the entry count first and sizes the vector by it, so the copy covers the whole palette.
// The handle stays with the caller.
std::vector<TPaletteEntry> Entries(HPALETTE P) {
  std::vector<TPaletteEntry> E(static_cast<size_t>(PaletteEntryCount(P)));
  GetPaletteEntries(P, 0, static_cast<int>(E.size()), E.data());
  return E;
}

// Keeps only the index and drops the colour the lookup hands back. The int parameters spare the
// tests a cast per channel.
uint8_t Look(TColorLookup& L, int R, int G, int B) {
  uint8_t r, g, b;
  return L.Lookup(static_cast<uint8_t>(R), static_cast<uint8_t>(G), static_cast<uint8_t>(B), r, g, b);
}

// ---------------------------------------------------------------------------------------------
// Lookups.

TEST(GifLookup, FastLookupAnswersByBucket) {
  {
    // Both entries share key 1: the bucket belongs to entry 0, although entry 1 is nearer.
    TPaletteHolder P({{9, 0, 0, 0}, {15, 0, 0, 0}});
    TFastColorLookup L(P.P);
    EXPECT_EQ(L.Colors, 2);
    // 14 is 1 away from entry 1 and 5 away from entry 0, but 9, 14 and 15 all give key 1 when
    // divided by 8, and the bucket was already taken by entry 0.
    EXPECT_EQ(Look(L, 14, 0, 0), 0);
  }
  {
    // No entry owns the key of (8, 0, 0) and (15, 0, 0): the first one looked up decides both.
    TPaletteHolder P({{0, 0, 0, 0}, {40, 0, 0, 0}, {12, 0, 0, 0}});
    TFastColorLookup A(P.P), B(P.P);
    // Here the distances agree with the bucket: 8 is 4 away from entry 2 and 8 from entry 0, and
    // 15 is 3 away from entry 2.
    EXPECT_EQ(Look(A, 8, 0, 0), 2);
    EXPECT_EQ(Look(A, 15, 0, 0), 2);
    TPaletteHolder Q({{0, 0, 0, 0}, {40, 0, 0, 0}, {24, 0, 0, 0}});
    TFastColorLookup C(Q.P);
    // The order of these two lookups matters. Asked first, 8 would find entry 0 (8 away against
    // 16), and 15 would then get entry 0 as well.
    EXPECT_EQ(Look(C, 15, 0, 0), 2);  // 9 from entry 2, 15 from entry 0
    EXPECT_EQ(Look(C, 8, 0, 0), 2);   // nearer to entry 0, but the bucket is answered
  }
  {
    // Two entries at equal distance: the lower index.
    TPaletteHolder P({{100, 0, 0, 0}, {0, 0, 0, 0}, {200, 0, 0, 0}});
    TFastColorLookup L(P.P);
    // 150 lies 50 from both 100 and 200, so a search that replaced its best match on a tie would
    // answer 2 here.
    EXPECT_EQ(Look(L, 150, 0, 0), 0);
    uint8_t R, G, B;
    EXPECT_EQ(L.Lookup(150, 0, 0, R, G, B), 0);
    // The colour handed back is the palette entry's, not the input's; the ditherers depend on that
    // to compute their error.
    EXPECT_EQ(R, 100);
  }
  TFastColorLookup Empty(nullptr);
  EXPECT_EQ(Empty.Colors, 0);
}

TEST(GifLookup, ComputedLookups) {
  TNetscapeColorLookup N(nullptr);
  EXPECT_EQ(N.Colors, 216);
  // The steps lie at 48, 99, 150, 201 and 252, which is (V + 3) div 51. This is not rounding to
  // the nearest level: 47 is only 4 below 51 and still gives level 0.
  struct {
    int V, Level;
  } Levels[] = {{0, 0}, {47, 0}, {48, 1}, {98, 1}, {99, 2}, {149, 2}, {150, 3}, {200, 3}, {201, 4}, {251, 4}, {252, 5}, {255, 5}};
  for (auto C : Levels) {
    uint8_t R, G, B;
    EXPECT_EQ(N.Lookup(static_cast<uint8_t>(C.V), 0, 0, R, G, B), C.Level * 36) << C.V;
    EXPECT_EQ(R, C.Level * 51);
  }
  EXPECT_EQ(Look(N, 255, 255, 255), 215);
  // Red counts 36, green 6 and blue 1. Green 60 is level (60 + 3) div 51 = 1 and blue 255 is level
  // 5, so the index is 11.
  EXPECT_EQ(Look(N, 0, 60, 255), 0 * 36 + 1 * 6 + 5);

  TGrayScaleLookup G(nullptr);
  EXPECT_EQ(G.Colors, 256);
  EXPECT_EQ(Look(G, 255, 255, 255), 255);
  // The channels are weighted, not averaged: an average would give 85 for pure blue.
  EXPECT_EQ(Look(G, 0, 0, 255), 28);

  TMonochromeLookup M(nullptr);
  EXPECT_EQ(M.Colors, 2);
  uint8_t R, Gr, B;
  // 128 is the lowest grey that turns white. The dithering tests below work out their expected
  // pixels from this threshold.
  EXPECT_EQ(M.Lookup(128, 128, 128, R, Gr, B), 1);
  EXPECT_EQ(R, 255);
  EXPECT_EQ(M.Lookup(127, 127, 127, R, Gr, B), 0);
  EXPECT_EQ(R, 0);
}

// ---------------------------------------------------------------------------------------------
// Ditherers.

std::vector<uint8_t> ResultPixels(const TBitmap& B) {
  // Joins the rows from top to bottom, taking Width bytes of each so that row padding stays out.
  // Only meaningful for 8-bit bitmaps, where one byte is one pixel.
  std::vector<uint8_t> P;
  for (int Y = 0; Y < B.Height(); ++Y) P.insert(P.end(), B.ScanLine(Y), B.ScanLine(Y) + B.Width());
  return P;
}

TColor Grey(int V) { return RGB(static_cast<uint8_t>(V), static_cast<uint8_t>(V), static_cast<uint8_t>(V)); }

// Worked by hand: a grey of 128 becomes white with an error of -127; the next pixel gets
// (-1016 + 21) div 42 = -23 and turns black with error 105; the third gets
// (-508 + 840 + 21) div 42 = 8 and is white again.
TEST(GifDither, StuckiOnThreeGreyPixels) {
  auto B = MakeBitmap24(3, 1, [](int, int) { return Grey(128); });
  auto R = ReduceColors(*B, crMonochrome, dmStucki, 8, nullptr);
  ASSERT_EQ(R->PixelFormat(), TPixelFormat::pf8bit);
  // The 21 is half the divisor, and the division truncates towards zero: -995 / 42 is -23.69 and
  // gives -23, where rounding down would give -24. The three values looked up are 128, 128 - 23 =
  // 105 and 128 + 8 = 136.
  EXPECT_EQ(ResultPixels(*R), (std::vector<uint8_t>{1, 0, 1}));
}

// Row 1 runs right to left: its right pixel (sum 400 + 952) comes first and turns white, and
// its error moves the left pixel below the threshold. Read left to right, row 1 would give 1, 0.
TEST(GifDither, StuckiSerpentineTwoByTwo) {
  auto B = MakeBitmap24(2, 2, [](int, int) { return Grey(100); });
  auto R = ReduceColors(*B, crMonochrome, dmStucki, 8, nullptr);
  // Row 0 looks up 100 and 119, both black. In row 1 the right pixel gets (1352 + 21) div 42 = 32,
  // and 132 is white with error -123. The left one holds 800 + 476 - 984 = 292, which adds 7, and
  // 107 stays black.
  EXPECT_EQ(ResultPixels(*R), (std::vector<uint8_t>{0, 0, 0, 1}));
}

TEST(GifDither, RowsAlternateInDirection) {
  TMonochromeLookup L(nullptr);
  TDitherEngine D(4, &L);
  EXPECT_EQ(D.Direction, 1);
  EXPECT_EQ(D.Column, 0);
  uint8_t R, G, B;
  D.Dither(0, 0, 0, R, G, B);
  EXPECT_EQ(D.Column, 1);
  // Only one of the four pixels has been dithered. NextLine does not need a finished row: it flips
  // the direction and sets the column to that direction's first pixel.
  D.NextLine();
  EXPECT_EQ(D.Direction, -1);
  EXPECT_EQ(D.Column, 3);
  D.Dither(0, 0, 0, R, G, B);
  EXPECT_EQ(D.Column, 2);
  D.NextLine();
  EXPECT_EQ(D.Direction, 1);
  EXPECT_EQ(D.Column, 0);
}

// One pixel's error goes to the kernel's offsets with the kernel's weights, mirrored on a row
// that runs right to left. The lookup answers black, so the error is the input itself.
TEST(GifDither, KernelsSpreadTheirWeights) {
  // Describes one kernel as the test expects it, independent of the ditherer's own code. Offsets
  // count in the direction of travel, so one table serves both directions.
  struct TKernel {
    const char* Name;
    std::function<std::unique_ptr<TDitherEngine>(int, TColorLookup*)> Make;
    // Divisor is the sum of all weights. Margin is the number of extra cells on each side of an
    // error row, which take what a kernel writes beyond the picture's edges.
    int Divisor, Margin;
    std::vector<std::map<int, int>> Rows;  // offset -> weight, per row from the current one
  };
  // An offset that is not listed must receive nothing. SteveArche, for one, skips the direct
  // neighbour and gives its first 32 parts to offset 2.
  const std::vector<TKernel> Kernels = {
      {"Stucki", [](int W, TColorLookup* L) { return std::make_unique<TStuckiDitherer>(W, L); }, 42, 2,
       {{{1, 8}, {2, 4}}, {{-2, 2}, {-1, 4}, {0, 8}, {1, 4}, {2, 2}}, {{-2, 1}, {-1, 2}, {0, 4}, {1, 2}, {2, 1}}}},
      {"Sierra", [](int W, TColorLookup* L) { return std::make_unique<TSierraDitherer>(W, L); }, 32, 2,
       {{{1, 5}, {2, 3}}, {{-2, 2}, {-1, 4}, {0, 5}, {1, 4}, {2, 2}}, {{-1, 2}, {0, 3}, {1, 2}}}},
      {"JaJuNi", [](int W, TColorLookup* L) { return std::make_unique<TJaJuNiDitherer>(W, L); }, 48, 2,
       {{{1, 7}, {2, 5}}, {{-2, 3}, {-1, 5}, {0, 7}, {1, 5}, {2, 3}}, {{-2, 1}, {-1, 3}, {0, 5}, {1, 3}, {2, 1}}}},
      {"Burkes", [](int W, TColorLookup* L) { return std::make_unique<TBurkesDitherer>(W, L); }, 32, 2,
       {{{1, 8}, {2, 4}}, {{-2, 2}, {-1, 4}, {0, 8}, {1, 4}, {2, 2}}}},
      {"SteveArche", [](int W, TColorLookup* L) { return std::make_unique<TSteveArcheDitherer>(W, L); }, 200, 3,
       {{{2, 32}}, {{-3, 12}, {-1, 26}, {1, 30}, {3, 16}}, {{-2, 12}, {0, 26}, {2, 12}}, {{-3, 5}, {-1, 12}, {1, 12}, {3, 5}}}},
  };
  TPaletteHolder Black({{0, 0, 0, 0}});
  TFastColorLookup L(Black.P);
  // Column 4 is the middle of 9, so it is reached from either end and even an offset of 3 stays
  // inside the row on both sides.
  const int W = 9, Column = 4;
  for (const TKernel& K : Kernels) {
    for (int Dir : {1, -1}) {
      SCOPED_TRACE(std::string(K.Name) + (Dir == 1 ? " left to right" : " right to left"));
      auto D = K.Make(W, &L);
      if (Dir == -1) D->NextLine();
      while (D->Column != Column) {
        uint8_t R, G, B;
        // Black input matches the only palette entry, so these steps move the column and leave
        // every sum at zero.
        D->Dither(0, 0, 0, R, G, B);  // no error on the way
      }
      uint8_t R, G, B;
      // A different value in each channel makes swapped channels show up.
      D->Dither(10, 20, 30, R, G, B);
      int Total = 0;
      for (size_t Row = 0; Row < K.Rows.size(); ++Row) {
        const std::vector<int32_t>* A = nullptr;
        // The error rows are not reachable through TDitherEngine, so the cast picks the class that
        // holds them. Stucki, Sierra and JaJuNi share T5by3Ditherer. Rows[0] has to be the current
        // row, also after NextLine.
        if (auto* T = dynamic_cast<T5by3Ditherer*>(D.get())) A = &T->Rows[Row];
        if (auto* T = dynamic_cast<TBurkesDitherer*>(D.get())) A = &T->Rows[Row];
        if (auto* T = dynamic_cast<TSteveArcheDitherer*>(D.get())) A = &T->Rows[Row];
        ASSERT_NE(A, nullptr);
        for (int X = -K.Margin; X < W + K.Margin; ++X) {
          // Mirrors the distance on a row that runs right to left: column 3 is then (3 - 4) * -1 =
          // offset 1, and Stucki's weight 8 puts 80 into its red sum.
          const int Offset = (X - Column) * Dir;
          const auto It = K.Rows[Row].find(Offset);
          const int Weight = It == K.Rows[Row].end() ? 0 : It->second;
          // Each cell is four integers: red, green, blue and one that stays 0. The margin shifts
          // the index, so with a margin of 2 column 4 starts at 24. The loop also covers the
          // margins and unlisted cells, which catches stray writes.
          const size_t E = static_cast<size_t>(X + K.Margin) * 4;
          EXPECT_EQ((*A)[E], 10 * Weight) << "row " << Row << " column " << X;
          EXPECT_EQ((*A)[E + 1], 20 * Weight);
          EXPECT_EQ((*A)[E + 2], 30 * Weight);
          EXPECT_EQ((*A)[E + 3], 0);
          Total += Weight;
        }
      }
      // Each cell was counted once, so the weights must add up to the divisor; this also catches a
      // slip in the table above.
      EXPECT_EQ(Total, K.Divisor);
    }
  }
}

// The batch's row walk (DitherRows) and Dither pixel by pixel give the same indices and leave the
// same error sums, for every ditherer.
TEST(GifDither, RowWalkMatchesPixelWalk) {
  constexpr int W = 23, H = 7;
  auto Src = MakeBitmap24(W, H, [](int X, int Y) {
    const std::vector<uint8_t> N = Noise(3, static_cast<uint32_t>(X * 31 + Y * 7 + 1));
    return RGB(N[0], N[1], N[2]);
  });
  // Five colours against noise leave an error at nearly every pixel, so the sums under comparison
  // are not trivially zero.
  TPaletteHolder P({{0, 0, 0, 0}, {255, 255, 255, 0}, {200, 30, 40, 0}, {20, 90, 220, 0}, {120, 200, 60, 0}});
  using TMake = std::function<std::unique_ptr<TDitherEngine>(TColorLookup*)>;
  const std::vector<std::pair<const char*, TMake>> Kinds = {
      {"nearest", [&](TColorLookup* L) { return std::make_unique<TDitherEngine>(W, L); }},
      {"FloydSteinberg", [&](TColorLookup* L) { return std::make_unique<TFloydSteinbergDitherer>(W, L); }},
      {"Stucki", [&](TColorLookup* L) { return std::make_unique<TStuckiDitherer>(W, L); }},
      {"Sierra", [&](TColorLookup* L) { return std::make_unique<TSierraDitherer>(W, L); }},
      {"JaJuNi", [&](TColorLookup* L) { return std::make_unique<TJaJuNiDitherer>(W, L); }},
      {"SteveArche", [&](TColorLookup* L) { return std::make_unique<TSteveArcheDitherer>(W, L); }},
      {"Burkes", [&](TColorLookup* L) { return std::make_unique<TBurkesDitherer>(W, L); }},
  };
  for (const auto& [Name, Make] : Kinds) {
    SCOPED_TRACE(Name);
    // Each walk needs its own lookup. A fast lookup's answer for a bucket can depend on the first
    // colour asked for, so a shared one would carry answers from one walk into the other.
    TFastColorLookup L1(P.P), L2(P.P);
    auto D1 = Make(&L1), D2 = Make(&L2);
    TBitmap Out;
    {
      TDIBReader Reader(*Src, TPixelFormat::pf24bit);
      TDIBWriter Writer(Out, TPixelFormat::pf8bit, W, H, P.P);
      DitherRows(*D1, L1, Reader, Writer, W, H);
    }
    std::vector<uint8_t> ByPixel(static_cast<size_t>(W * H));
    for (int Y = 0; Y < H; ++Y) {
      const uint8_t* In = Src->ScanLine(Y);
      // Ends a row in either direction: the column runs to W on a row from left to right and to -1
      // on one from right to left.
      while (D2->Column >= 0 && D2->Column < W) {
        // Taken before the call because Dither moves Column; reading it afterwards would store the
        // index one pixel off.
        const int X = D2->Column;
        uint8_t R, G, B;
        // A 24-bit row stores blue, green, red, so red is read at offset 2.
        ByPixel[static_cast<size_t>(Y * W + X)] = D2->Dither(In[X * 3 + 2], In[X * 3 + 1], In[X * 3], R, G, B);
      }
      D2->NextLine();
    }
    EXPECT_EQ(ResultPixels(Out), ByPixel);
    EXPECT_EQ(D1->Column, D2->Column);
    // Collects the sums still waiting for rows below the last one, which the pixels alone cannot
    // show. Plain nearest matching keeps none, so its empty lists compare equal.
    auto RowsOf = [](TDitherEngine& D) -> std::vector<std::vector<int32_t>> {
      if (auto* T = dynamic_cast<T5by3Ditherer*>(&D)) return {T->Rows[0], T->Rows[1], T->Rows[2]};
      if (auto* T = dynamic_cast<TBurkesDitherer*>(&D)) return {T->Rows[0], T->Rows[1]};
      if (auto* T = dynamic_cast<TSteveArcheDitherer*>(&D)) return {T->Rows[0], T->Rows[1], T->Rows[2], T->Rows[3]};
      if (auto* T = dynamic_cast<TFloydSteinbergDitherer*>(&D)) return {T->Errors};
      return {};
    };
    EXPECT_EQ(RowsOf(*D1), RowsOf(*D2));
  }
}

// Colours that are all in the palette make no error: every ditherer gives the plain lookup.
TEST(GifDither, ExactColoursGiveThePlainLookup) {
  auto B = MakeBitmap24(37, 23, [](int X, int Y) { return (X * 7 + Y * 3) % 5 == 0 ? clWhite : clBlack; });
  // Counts through the enumeration, so the dither modes have to stay consecutive from dmNearest to
  // dmBurkes.
  for (int Mode = dmNearest; Mode <= dmBurkes; ++Mode) {
    auto R = ReduceColors(*B, crMonochrome, static_cast<TGIFDitherMode>(Mode), 8, nullptr);
    std::vector<uint8_t> Expected;
    for (int Y = 0; Y < 23; ++Y)
      for (int X = 0; X < 37; ++X) Expected.push_back((X * 7 + Y * 3) % 5 == 0 ? 1 : 0);
    EXPECT_EQ(ResultPixels(*R), Expected) << Mode;
  }
}

// A one-pixel-wide picture: every kernel's writes land in its margins.
TEST(GifDither, OnePixelWidePictures) {
  auto B = MakeBitmap24(1, 40, [](int, int Y) { return Grey(Y * 6); });
  for (int Mode = dmNearest; Mode <= dmBurkes; ++Mode) {
    auto R = ReduceColors(*B, crGrayScale, static_cast<TGIFDitherMode>(Mode), 8, nullptr);
    // Only the size is checked: the point is that each ditherer gets through 40 rows with no
    // neighbour to either side.
    ASSERT_EQ(R->Height(), 40) << Mode;
    EXPECT_EQ(R->Width(), 1);
  }
}

// ---------------------------------------------------------------------------------------------
// The octree.

uint32_t Morton(TGIFColor C) {
  // Interleaves the channel bits from the highest down, three per tree level with red first, so
  // the key is the path from the root to the colour's leaf. Pure red takes child 4 at every level.
  // Sorting by it gives tree order.
  uint32_t K = 0;
  for (int Bit = 7; Bit >= 0; --Bit) K = K << 3 | ((C.Red >> Bit) & 1) << 2 | ((C.Green >> Bit) & 1) << 1 | ((C.Blue >> Bit) & 1);
  return K;
}

std::vector<TGIFColor> PaletteOf(const TBitmap& B) {
  std::vector<TGIFColor> C;
  for (const TPaletteEntry& E : Entries(B.GetPalette())) C.push_back({E.peRed, E.peGreen, E.peBlue});
  return C;
}

// Fewer distinct colours than 256: one leaf each, in tree order, then black up to 256 entries.
TEST(GifQuantize, FewColoursInTreeOrderThenBlack) {
  std::vector<TGIFColor> Colors;
  // Green falls by 2 each time, from 255 to 57, so all 100 colours differ. Those whose green
  // shares a bucket of 8 are at least 37 apart in red, so no two share a lookup key.
  for (int I = 0; I < 100; ++I)
    Colors.push_back({static_cast<uint8_t>(I * 37 % 256), static_cast<uint8_t>(255 - I * 2), static_cast<uint8_t>(I * 91 % 256)});
  auto B = MakeBitmap24(10, 10, [&](int X, int Y) {
    const TGIFColor& C = Colors[static_cast<size_t>(Y * 10 + X)];
    return RGB(C.Red, C.Green, C.Blue);
  });
  auto R = ReduceColors(*B, crQuantize, dmNearest, 8, nullptr);
  std::vector<TGIFColor> Expected = Colors;
  std::sort(Expected.begin(), Expected.end(), [](TGIFColor A, TGIFColor C) { return Morton(A) < Morton(C); });
  Expected.resize(256);
  EXPECT_EQ(PaletteOf(*R), Expected);
  // Every pixel finds its own colour.
  const std::vector<uint8_t> P = ResultPixels(*R);
  for (int I = 0; I < 100; ++I) EXPECT_EQ(Expected[P[static_cast<size_t>(I)]], Colors[static_cast<size_t>(I)]);
}

TEST(GifQuantize, OneColour) {
  auto B = MakeBitmap24(17, 9, [](int, int) { return RGB(12, 200, 77); });
  auto R = ReduceColors(*B, crQuantize, dmStucki, 8, nullptr);
  std::vector<TGIFColor> Expected(256);
  Expected[0] = {12, 200, 77};
  EXPECT_EQ(PaletteOf(*R), Expected);
  EXPECT_EQ(ResultPixels(*R), std::vector<uint8_t>(17 * 9, 0));
}

// 256 colours with a level-7 node each, then a 257th that shares the node of the last one:
// that node (the newest of level 7) is merged into one leaf holding the weighted average.
TEST(GifQuantize, The257thColourMergesTheNewestNode) {
  std::vector<TGIFColor> Colors;
  // All values are even, so no two of these colours differ in bit 0 alone and none shares its
  // level-7 node. Extra is (255, 2, 0) against Last's (254, 2, 0): only bit 0 differs, so it joins
  // that node.
  for (int I = 0; I < 256; ++I) Colors.push_back({static_cast<uint8_t>(2 * (I % 128)), static_cast<uint8_t>(2 * (I / 128)), 0});
  const TGIFColor Last = Colors.back(), Extra = {static_cast<uint8_t>(Last.Red + 1), Last.Green, 0};
  // The last colour three times, the extra one once.
  auto B = MakeBitmap24(259, 1, [&](int X, int) {
    // Last appears at 255, 256 and 257 and Extra at 258. The extra colour has to come last, when
    // the 256 leaves are already taken.
    const TGIFColor C = X < 256 ? Colors[static_cast<size_t>(X)] : X < 258 ? Last : Extra;
    return RGB(C.Red, C.Green, C.Blue);
  });
  auto R = ReduceColors(*B, crQuantize, dmNearest, 8, nullptr);
  std::vector<TGIFColor> Expected(Colors.begin(), Colors.end() - 1);
  // (3 * 254 + 255) div 4 = 1017 div 4 = 254: the average is weighted by pixel count and
  // truncated.
  Expected.push_back({static_cast<uint8_t>((3 * Last.Red + Extra.Red) / 4), Last.Green, 0});
  std::sort(Expected.begin(), Expected.end(), [](TGIFColor A, TGIFColor C) { return Morton(A) < Morton(C); });
  EXPECT_EQ(PaletteOf(*R), Expected);
}

// More than 8421504 white pixels in one leaf: the sums need more than 32 bits.
TEST(GifQuantize, LargeWhitePictureKeepsItsColour) {
  // 4096 * 2100 = 8601600 pixels times 255 is 2193408000 per channel, above the signed 32-bit
  // maximum of 2147483647.
  auto B = MakeBitmap24(4096, 2100, [](int, int) { return clWhite; });
  TDIBReader Reader(*B, TPixelFormat::pf24bit);
  TPaletteHolder P(CreateOptimizedPalette(Reader, 256, 8, false));
  const std::vector<TPaletteEntry> E = Entries(P.P);
  ASSERT_EQ(E.size(), 256u);
  EXPECT_EQ(E[0], (TPaletteEntry{255, 255, 255, 0}));
  EXPECT_EQ(E[1], (TPaletteEntry{0, 0, 0, 0}));
}

TEST(GifQuantize, WindowsFrameAroundQuantisedColours) {
  // 256 distinct colours are 20 more than the 236 free places, so the tree must merge.
  auto B = MakeBitmap24(16, 16, [](int X, int Y) { return RGB(static_cast<uint8_t>(X * 16), static_cast<uint8_t>(Y * 16), 99); });
  auto R = ReduceColors(*B, crQuantizeWindows, dmNearest, 8, nullptr);
  const std::vector<TGIFColor> P = PaletteOf(*R);
  ASSERT_EQ(P.size(), 256u);
  TPaletteHolder Stock(CreateStockDefaultPalette());
  const std::vector<TPaletteEntry> S = Entries(Stock.P);
  ASSERT_EQ(S.size(), 20u);
  for (int I = 0; I < 10; ++I) {
    EXPECT_EQ(P[static_cast<size_t>(I)], (TGIFColor{S[I].peRed, S[I].peGreen, S[I].peBlue}));
    // The second half of the stock palette goes to the very end, 246 to 255, leaving 10 to 245 for
    // the quantised colours.
    EXPECT_EQ(P[static_cast<size_t>(246 + I)], (TGIFColor{S[10 + I].peRed, S[10 + I].peGreen, S[10 + I].peBlue}));
  }
  // 256 source colours in 236 leaves.
  std::set<uint32_t> Quantised;
  for (int I = 10; I < 246; ++I) Quantised.insert(Morton(P[static_cast<size_t>(I)]));
  // The bound is loose because one merge can remove several leaves at once, and unused places are
  // filled with black.
  EXPECT_GT(Quantised.size(), 200u);
}

TEST(GifQuantize, RefusesCountsAndDepthsOutsideTheTable) {
  auto B = MakeBitmap24(4, 4, [](int X, int) { return RGB(static_cast<uint8_t>(X * 50), 0, 0); });
  for (int Bits : {0, 9, -1, 31}) {
    try {
      ReduceColors(*B, crQuantize, dmNearest, Bits, nullptr);
      ADD_FAILURE() << Bits;
    } catch (const GIFException& E) {
      EXPECT_STREQ(E.what(), sInvalidColorBits);
    }
  }
  TDIBReader Reader(*B, TPixelFormat::pf24bit);
  // Valid counts are 1 to 256 and valid depths 1 to 8; the quantizer's constructor checks the
  // depth by itself as well.
  for (int Colors : {0, -5, 257}) EXPECT_THROW(CreateOptimizedPalette(Reader, Colors, 8, false), GIFException) << Colors;
  EXPECT_THROW(TColorQuantizer(16, 0), GIFException);
  EXPECT_THROW(TColorQuantizer(16, 9), GIFException);
}

// ---------------------------------------------------------------------------------------------
// ReduceColors.

TEST(GifReduce, ModesAndTheirResults) {
  auto B = MakeBitmap24(20, 10, [](int X, int Y) { return RGB(static_cast<uint8_t>(X * 12), static_cast<uint8_t>(Y * 25), 128); });
  {
    // Without reduction the dither mode is not looked at, so even an unknown one gives a plain
    // copy.
    auto R = ReduceColors(*B, crNone, static_cast<TGIFDitherMode>(9), 8, nullptr);
    EXPECT_EQ(R->PixelFormat(), TPixelFormat::pf24bit);
    for (int Y = 0; Y < 10; ++Y) EXPECT_EQ(std::memcmp(R->ScanLine(Y), B->ScanLine(Y), 60), 0);
  }
  // An unknown dither mode or reduction gives an empty bitmap, no error.
  EXPECT_TRUE(ReduceColors(*B, crQuantize, static_cast<TGIFDitherMode>(7), 8, nullptr)->Empty());
  EXPECT_TRUE(ReduceColors(*B, static_cast<TGIFColorReduction>(10), dmNearest, 8, nullptr)->Empty());
  // A caller's palette without colours gives an empty bitmap too.
  EXPECT_TRUE(ReduceColors(*B, crPalette, dmNearest, 8, nullptr)->Empty());
  {
    TPaletteHolder P({{255, 0, 0, 0}, {0, 0, 255, 0}});
    auto R = ReduceColors(*B, crPalette, dmNearest, 8, P.P);
    const std::vector<TGIFColor> Pal = PaletteOf(*R);
    ASSERT_EQ(Pal.size(), 256u);
    EXPECT_EQ(Pal[0], (TGIFColor{255, 0, 0}));
    EXPECT_EQ(Pal[1], (TGIFColor{0, 0, 255}));
    // The two given colours are padded with black to a full 256-entry table.
    EXPECT_EQ(Pal[2], (TGIFColor{0, 0, 0}));
  }
  for (int Mode : {crWindows20, crWindowsHalftone, crWindowsGray, crMonochrome, crGrayScale, crNetscape, crQuantize}) {
    auto R = ReduceColors(*B, static_cast<TGIFColorReduction>(Mode), dmFloydSteinberg, 4, nullptr);
    EXPECT_EQ(R->PixelFormat(), TPixelFormat::pf8bit) << Mode;
    EXPECT_EQ(R->Width(), 20);
    EXPECT_EQ(PaletteEntryCount(R->GetPalette()), 256) << Mode;
  }
  // ReductionBits 4: sixteen colours.
  auto R = ReduceColors(*B, crQuantize, dmNearest, 4, nullptr);
  const std::vector<uint8_t> P = ResultPixels(*R);
  // The palette has 256 entries whatever the depth, so the limit of 2^4 = 16 colours shows only in
  // the indices, which stay within 0 to 15.
  EXPECT_LT(*std::max_element(P.begin(), P.end()), 16);
}

TEST(GifReduce, LargeSourceEndsAsEightBits) {
  auto B = MakeBitmap24(1000, 600, [](int X, int Y) { return RGB(static_cast<uint8_t>(X), static_cast<uint8_t>(Y), 0); });
  auto R = ReduceColors(*B, crNetscape, dmNearest, 8, nullptr);
  EXPECT_EQ(R->PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_EQ(R->Height(), 600);
  // An empty result of such a source keeps the first step's 1 bit per pixel.
  auto E = ReduceColors(*B, crNetscape, static_cast<TGIFDitherMode>(8), 8, nullptr);
  EXPECT_TRUE(E->Empty());
  // No row is ever written for an unknown mode, and the writer changes its target only when asked
  // for a row, so the switch to 8 bits never happens.
  EXPECT_EQ(E->PixelFormat(), TPixelFormat::pf1bit);
}

TEST(GifReduce, OtherFormatsAreConvertedInPlace) {
  auto B = MakeBitmap24(8, 8, [](int X, int) { return RGB(static_cast<uint8_t>(X * 30), 0, 0); });
  B->SetPixelFormat(TPixelFormat::pf32bit);
  auto R = ReduceColors(*B, crQuantize, dmNearest, 8, nullptr);
  // ReduceColors converts the bitmap it is given. A caller that must keep its format has to pass a
  // copy, whereas TGIFPicture's Assign leaves its source as it was.
  EXPECT_EQ(B->PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(R->PixelFormat(), TPixelFormat::pf8bit);
}

TEST(GifReduce, ZeroSizeIsRefused) {
  TBitmap B;
  B.SetPixelFormat(TPixelFormat::pf24bit);
  B.SetSize(0, 5);
  try {
    ReduceColors(B, crQuantize, dmStucki, 8, nullptr);
    ADD_FAILURE();
  } catch (const GIFException& E) {
    EXPECT_STREQ(E.what(), "Invalid image dimensions");
  }
  TBitmap T;
  // The constructor itself refuses, before any row is requested: first for a depth it does not
  // write, then for a height of 0.
  EXPECT_THROW(TDIBWriter(T, TPixelFormat::pf4bit, 4, 4, nullptr), GIFException);
  EXPECT_THROW(TDIBWriter(T, TPixelFormat::pf8bit, 4, 0, nullptr), GIFException);
}

// The writer leaves its target alone until it is asked for a row.
TEST(GifReduce, WriterTouchesItsTargetOnlyWhenUsed) {
  auto T = MakeBitmap24(3, 3, [](int, int) { return clRed; });
  { TDIBWriter W(*T, TPixelFormat::pf8bit, 10, 10, nullptr); }
  EXPECT_EQ(T->Width(), 3);
  EXPECT_EQ(T->PixelFormat(), TPixelFormat::pf24bit);
  {
    TPaletteHolder P({{1, 2, 3, 4}});
    TDIBWriter W(*T, TPixelFormat::pf8bit, 10, 10, P.P);
    // This first request resizes the target, changes its format and sets the palette. Row 9 exists
    // only in the new 10 x 10 size.
    W.GetScanline(9)[0] = 7;
  }
  EXPECT_EQ(T->Width(), 10);
  EXPECT_EQ(T->PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_EQ(T->ScanLine(9)[0], 7);
  const std::vector<TPaletteEntry> E = Entries(T->GetPalette());
  ASSERT_EQ(E.size(), 256u);
  // The flag byte 4 given above is not carried over, and the table is filled up with black.
  EXPECT_EQ(E[0], (TPaletteEntry{1, 2, 3, 0}));
  EXPECT_EQ(E[1], (TPaletteEntry{0, 0, 0, 0}));
}

TEST(GifReduce, FixedPalettes) {
  struct {
    HPALETTE P;
    std::vector<int> Greys;
  } Cases[] = {{CreateMonochromePalette(), {0, 255}}, {CreateWindowsGrayPalette(), {0, 0x80, 0xC0, 0xFF}}};
  for (auto& C : Cases) {
    // The holder takes over the handle from the table, so the table must not delete it.
    TPaletteHolder H(C.P);
    const std::vector<TPaletteEntry> E = Entries(H.P);
    ASSERT_EQ(E.size(), C.Greys.size());
    for (size_t I = 0; I < E.size(); ++I) {
      const uint8_t G = static_cast<uint8_t>(C.Greys[I]);
      EXPECT_EQ(E[I], (TPaletteEntry{G, G, G, 4}));
    }
  }
  TPaletteHolder Grey(CreateGrayScalePalette());
  EXPECT_EQ(Entries(Grey.P)[200], (TPaletteEntry{200, 200, 200, 4}));
  TPaletteHolder Web(CreateWebPalette());
  const std::vector<TPaletteEntry> W = Entries(Web.P);
  ASSERT_EQ(W.size(), 216u);
  // Levels 2, 3 and 4 times 51 give 102, 153 and 204. This is the order in which
  // TNetscapeColorLookup computes its index without a palette, so the two must change together.
  EXPECT_EQ(W[2 * 36 + 3 * 6 + 4], (TPaletteEntry{102, 153, 204, 0}));
  TPaletteHolder Half(CreateScreenHalftonePalette());
  EXPECT_EQ(PaletteEntryCount(Half.P), 256);
}

}  // namespace
}  // namespace mq::test
