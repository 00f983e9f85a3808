/*
 * Draws into bitmaps and checks the result by reading pixels back, then covers resizing, colour
 * mask scaling, palettes and the registry of picture formats. In the drawing tests White24
 * prepares a white 24-bit target, the call under test paints over it, and PixelOf fetches single
 * pixels to compare. Raw picture data goes straight to a canvas surface through
 * StretchDibToSurface. The registry is reached through static calls and outlives a test, so its
 * test withdraws both classes it registers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/graphics/Graphics.h"

namespace mq {
namespace {

// Steps three bytes per pixel, so B must be a 24-bit bitmap and X must lie inside its width. The
// row holds blue first, which is why the bytes are taken backwards.
std::vector<int> PixelOf(const TBitmap& B, int X, int Y) {
  const uint8_t* P = B.ScanLine(Y) + 3 * X;
  return {P[2], P[1], P[0]};  // red, green, blue
}

// Leaves the canvas brush white, so a test that paints in another colour sets Brush.Color after
// this call.
TBitmap& White24(TBitmap& B, int W, int H) {
  B.SetPixelFormat(TPixelFormat::pf24bit);
  B.SetSize(W, H);
  B.Canvas().Brush.Color = clWhite;
  B.Canvas().FillRect(Rect(0, 0, W, H));
  return B;
}

TEST(Canvas, FillAndFrameAreClippedAndExcludeTheFarEdges) {
  struct TCase {
    bool Frame;
    TRect R;
    std::vector<TPoint> Red, White;
  };
  // Right and bottom edges are not painted: Rect(1, 1, 3, 2) covers columns 1 and 2 of row 1 only.
  // Rect(-5, -5, 1, 1) is cut down to the pixel (0, 0), and Rect(2, 2, 2, 4) has no width and
  // paints nothing. The frame over the whole 5 x 4 bitmap paints columns 0 and 4 and rows 0 and 3.
  const TCase Cases[] = {
      {false, Rect(1, 1, 3, 2), {{1, 1}, {2, 1}}, {{3, 1}, {1, 2}, {0, 0}}},
      {false, Rect(-5, -5, 1, 1), {{0, 0}}, {{1, 0}, {0, 1}}},
      {false, Rect(3, 3, 100, 100), {{3, 3}, {4, 3}}, {{2, 3}}},
      {false, Rect(2, 2, 2, 4), {}, {{2, 2}}},
      {true, Rect(0, 0, 5, 4), {{0, 0}, {4, 0}, {0, 3}, {4, 3}, {2, 0}}, {{1, 1}, {3, 2}}},
  };
  for (const TCase& C : Cases) {
    TBitmap B;
    White24(B, 5, 4);
    B.Canvas().Brush.Color = clRed;
    C.Frame ? B.Canvas().FrameRect(C.R) : B.Canvas().FillRect(C.R);
    for (TPoint P : C.Red) EXPECT_EQ(PixelOf(B, P.X, P.Y), (std::vector<int>{255, 0, 0})) << P.X << "," << P.Y;
    for (TPoint P : C.White) EXPECT_EQ(PixelOf(B, P.X, P.Y), (std::vector<int>{255, 255, 255})) << P.X << "," << P.Y;
  }
}

TEST(Canvas, OnlyTwentyFourBitBitmapsCanBeDrawnInto) {
  TBitmap B;
  B.SetPixelFormat(TPixelFormat::pf8bit);
  B.SetSize(2, 2);
  // Catching by hand lets the message be compared; ADD_FAILURE is reached only if nothing was
  // thrown.
  try {
    B.Canvas().FillRect(Rect(0, 0, 1, 1));
    ADD_FAILURE();
  } catch (const EInvalidGraphicOperation& E) {
    EXPECT_EQ(E.Message(), "Canvas does not allow drawing");
  }
}

TEST(Canvas, StretchDrawOfEveryBitmapDepthNearestNeighbour) {
  // A 2 x 1 bitmap, red then blue, of each depth, stretched to 4 x 2 and mirrored.
  for (TPixelFormat F : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit, TPixelFormat::pf15bit,
                         TPixelFormat::pf16bit, TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
    TBitmap Src;
    White24(Src, 2, 1);
    // The source is black on the left and white on the right, two colours that even one bit per
    // pixel can tell apart, so the same expectations serve each depth.
    Src.Canvas().SetPixel(0, 0, clBlack);
    // The conversion comes after the drawing, because a canvas can refuse other depths, as the
    // test above shows for 8 bits.
    if (F != TPixelFormat::pf24bit) Src.SetPixelFormat(F);
    ASSERT_EQ(Src.PixelFormat(), F);
    TBitmap T;
    White24(T, 4, 2);
    // Red is in neither source pixel, so a target pixel the stretch leaves out cannot pass for a
    // drawn one.
    T.Canvas().Brush.Color = clRed;
    T.Canvas().FillRect(Rect(0, 0, 4, 2));
    T.Canvas().StretchDraw(Rect(0, 0, 4, 2), &Src);
    // Each source pixel covers two target columns. Columns 1 and 2 lie on either side of the seam,
    // where blending instead of nearest neighbour would show.
    EXPECT_EQ(PixelOf(T, 1, 1), (std::vector<int>{0, 0, 0})) << int(F);
    EXPECT_EQ(PixelOf(T, 2, 0), (std::vector<int>{255, 255, 255})) << int(F);
    T.Canvas().StretchDraw(Rect(4, 0, 0, 2), &Src);  // mirrored
    EXPECT_EQ(PixelOf(T, 3, 1), (std::vector<int>{0, 0, 0})) << int(F);
    EXPECT_EQ(PixelOf(T, 0, 0), (std::vector<int>{255, 255, 255})) << int(F);
  }
}

TEST(Canvas, DrawOfDibDataTopDownAndRunLength) {
  TBitmapInfoHeader H{};
  H.biSize = 40;
  H.biWidth = 2;
  // A negative height means that the first row in memory is the top one.
  H.biHeight = -2;
  H.biPlanes = 1;
  H.biBitCount = 8;
  TRGBQuad Colors[256] = {};
  // A TRGBQuad lists blue, green, red, so 255 in third place is red.
  Colors[1] = {0, 0, 255, 0};  // red
  Colors[2] = {255, 0, 0, 0};  // blue
  // Rows are padded to four bytes: two pixels, then two bytes of filling.
  const uint8_t TopDown[8] = {1, 2, 0, 0, 2, 1, 0, 0};
  // Pairs of count and colour index; 0, 0 ends a row and 0, 1 ends the picture.
  const uint8_t Rle[] = {1, 2, 1, 1, 0, 0, 1, 1, 1, 2, 0, 1};  // bottom row 2 1, top row 1 2
  for (bool UseRle : {false, true}) {
    TBitmap T;
    White24(T, 2, 2);
    TBitmapInfoHeader Hd = H;
    // Run-length data is stored bottom row first, so the height turns positive.
    if (UseRle) Hd.biHeight = 2, Hd.biCompression = BI_RLE8;
    StretchDibToSurface(T.Canvas().Surface(), 0, 0, 2, 2, 0, 0, 2, 2, UseRle ? Rle : TopDown,
                        UseRle ? sizeof Rle : sizeof TopDown, Hd, Colors);
    EXPECT_EQ(PixelOf(T, 0, 0), (std::vector<int>{255, 0, 0})) << UseRle;
    EXPECT_EQ(PixelOf(T, 1, 0), (std::vector<int>{0, 0, 255})) << UseRle;
    EXPECT_EQ(PixelOf(T, 0, 1), (std::vector<int>{0, 0, 255})) << UseRle;
  }
}

TEST(Canvas, ABlockShorterThanItsRowsDrawsWhatItHolds) {
  TBitmapInfoHeader H{};
  H.biSize = 40;
  H.biWidth = 1;
  H.biHeight = 2;
  H.biPlanes = 1;
  H.biBitCount = 24;
  // One 24-bit pixel takes three bytes and one of padding, so two rows would need eight bytes.
  // With a positive height the four given here are row 1, and row 0 must keep the white of the
  // target.
  const uint8_t Bits[4] = {0, 0, 255, 0};  // only the bottom row
  TBitmap T;
  White24(T, 1, 2);
  StretchDibToSurface(T.Canvas().Surface(), 0, 0, 1, 2, 0, 0, 1, 2, Bits, sizeof Bits, H, nullptr);
  EXPECT_EQ(PixelOf(T, 0, 1), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(PixelOf(T, 0, 0), (std::vector<int>{255, 255, 255}));
}

TEST(Bitmap, ResizingKeepsTheTopLeftPixels) {
  TBitmap B;
  White24(B, 3, 3);
  B.Canvas().SetPixel(0, 0, clBlue);
  // Wider but lower: the new columns 3 and 4 come out black, not white, and row 2 is gone, so
  // asking for it throws.
  B.SetSize(5, 2);
  EXPECT_EQ(PixelOf(B, 0, 0), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(PixelOf(B, 4, 1), (std::vector<int>{0, 0, 0}));
  EXPECT_THROW(B.ScanLine(2), EInvalidGraphicOperation);
  // Growing one side at a time from nothing keeps nothing (a side of 0 holds no pixels).
  TBitmap G;
  G.SetPixelFormat(TPixelFormat::pf24bit);
  G.SetHeight(4);
  G.SetWidth(3);
  EXPECT_EQ(PixelOf(G, 2, 3), (std::vector<int>{0, 0, 0}));
}

TEST(MaskChannel, ScalesTheFullMaskTo255) {
  struct TCase {
    uint32_t Mask, Value;
    int Expect;
  };
  // A field is scaled by 255 over its largest value: 1 in a five-bit field gives 255 / 31, about
  // 8.2, so 8. Bits outside the mask do not count, as with 0x7FFF under 0x7C00. The 32-bit mask
  // must still give 255, although its value times 255 does not fit in 32 bits.
  const TCase Cases[] = {{0x7C00, 0x7FFF, 255}, {0x001F, 0x0001, 8}, {0x03E0, 0x0020, 8},
                         {0xFF000000, 0x80000000, 128}, {0x1, 0x1, 255}, {0xFFFFFFFF, 0xFFFFFFFF, 255}};
  for (const TCase& C : Cases) {
    TMaskChannel Ch;
    ASSERT_TRUE(MakeMaskChannel(C.Mask, Ch));
    EXPECT_EQ(MaskChannelValue(C.Value, Ch), C.Expect) << std::hex << C.Mask;
  }
  TMaskChannel Ch;
  EXPECT_FALSE(MakeMaskChannel(0, Ch));
}

TEST(Palette, EntriesAreCopiedWithinBounds) {
  const TPaletteEntry E[3] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
  HPALETTE P = CreatePalette(E, 3);
  TPaletteEntry Out[4] = {};
  // Ten entries are asked for from index 1, but only entries 1 and 2 exist; Out[1] is therefore
  // entry 2.
  EXPECT_EQ(GetPaletteEntries(P, 1, 10, Out), 2);
  EXPECT_EQ(Out[1].peBlue, 9);
  EXPECT_EQ(GetPaletteEntries(P, 3, 1, Out), 0);
  EXPECT_EQ(GetPaletteEntries(nullptr, 0, 1, Out), 0);
  EXPECT_EQ(CreatePalette(E, 0), nullptr);
  HPALETTE C = CopyPalette(P);
  EXPECT_EQ(PaletteEntryCount(C), 3);
  DeletePalette(P);
  DeletePalette(C);
}

// Both factories make a TBitmap, so the registrations are told apart only by the addresses of
// these two objects.
const TGraphicClassInfo First{"First", [] { return std::unique_ptr<TGraphic>(std::make_unique<TBitmap>()); }};
const TGraphicClassInfo Second{"Second", [] { return std::unique_ptr<TGraphic>(std::make_unique<TBitmap>()); }};

TEST(PictureRegistry, TheLastRegistrationWinsUntilItIsWithdrawn) {
  TPicture::RegisterFileFormat("xyz", "First kind", &First);
  // The dot and the capitals make no difference: this is the same extension as the line before.
  TPicture::RegisterFileFormat(".XYZ", "Second kind", &Second);
  EXPECT_EQ(TPicture::FileFormatClass("xyz"), &Second);
  EXPECT_EQ(TPicture::FileFormatDescription("Xyz"), "Second kind");
  // First comes back into view, so the later registration hid it and did not replace it.
  TPicture::UnregisterGraphicClass(&Second);
  EXPECT_EQ(TPicture::FileFormatClass("xyz"), &First);
  TPicture::UnregisterGraphicClass(&First);
  EXPECT_EQ(TPicture::FileFormatClass("xyz"), nullptr);
  TPicture Pic;
  try {
    // The file does not exist either, yet the error must name the extension, so that is judged
    // before a failed open is reported.
    Pic.LoadFromFile("/nonexistent/picture.qqq");
    ADD_FAILURE();
  } catch (const EInvalidGraphic& E) {
    EXPECT_EQ(E.Message(), "Unknown picture file extension (.qqq)");
  }
}

}  // namespace
}  // namespace mq
