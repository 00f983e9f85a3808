/*
 * Checks how TPxDIB holds, shares, reshapes and draws its picture, and how it trades pictures with
 * TBitmap. The tests build a source with Make or the setters, change it along one path, and read
 * pixels back through scan lines or test::Bgr, in the order blue, green, red. Much turns on the
 * reference-counted data block: Assign lets two containers hold one block, and a writer must get
 * its own before it changes a byte. Error texts are compared in full, so rewording a message in
 * the container breaks its test.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "BmpBuilder.h"
#include "picture/PxDIB.h"

namespace mq {
namespace {

using test::Make;

TEST(Container, NewContainerIsOnePixelOfEightBitsWithAZeroTable) {
  TPxDIB D;
  EXPECT_EQ(D.Width(), 1);
  EXPECT_EQ(D.Height(), 1);
  EXPECT_EQ(D.GetPixelFormat(), pxPf8Bit);
  EXPECT_EQ(D.Data().Infos.Header.biClrUsed, 256u);
  EXPECT_FALSE(D.GetEmpty());
  D.SetPixelFormat(pxPf24Bit);
  EXPECT_EQ(D.Data().Infos.Header.biClrUsed, 256u) << "widening keeps the table";
}

TEST(Container, AssignSharesAndWritersSeparate) {
  TPxDIB A;
  Make(A, 24, 4, 3, [](int X, int Y) { return 0x102030u + X + Y * 16; });
  TPxDIB B;
  B.Assign(&A);
  EXPECT_TRUE(B.SharesDataWith(A));
  EXPECT_EQ(A.Data().RefCount.load(), 2);

  // Reading never copies.
  const uint8_t* ReadA = A.GetScanLineRead(1);
  EXPECT_EQ(ReadA, B.GetScanLineRead(1));
  EXPECT_TRUE(B.SharesDataWith(A));

  // Writing through a scan line gives the writer a private copy, once.
  uint8_t* W = B.GetScanLine(1);
  EXPECT_FALSE(B.SharesDataWith(A));
  EXPECT_NE(W, ReadA);
  EXPECT_EQ(B.GetScanLine(1), W);
  W[0] = 0xEE;
  // Make built pixel (0, 1) as 0x102030 + 0 + 1 * 16 = 0x102040, and its blue byte 0x40 comes
  // first in memory. Had B written into the shared block, 0xEE would show here.
  EXPECT_EQ(A.GetScanLineRead(1)[0], 0x40) << "the other holder keeps the old picture";
  EXPECT_EQ(A.Data().RefCount.load(), 1);

  // Setting a shape on a shared container leaves the other one alone.
  TPxDIB C;
  C.Assign(&A);
  C.SetWidth(9);
  EXPECT_EQ(A.Width(), 4);
  EXPECT_EQ(test::Bgr(A, 0, 0), (std::vector<int>{0x30, 0x20, 0x10}));
}

// The first holder goes before the threads start, so the block must live on through the eight
// holds left. Each thread takes and drops a hold 200 times and then writes, so the counter moves
// from several threads at once; a counter that isn't atomic could lose a step and free the block
// too early.
TEST(Container, SharedDataOutlivesItsFirstHolderAcrossThreads) {
  auto* A = new TPxDIB;
  Make(*A, 24, 8, 8, [](int X, int Y) { return 0x0000FFu; });
  std::vector<TPxDIB> Holders(8);
  for (auto& H : Holders) H.Assign(A);
  delete A;
  std::vector<std::thread> T;
  for (auto& H : Holders)
    T.emplace_back([&H] {
      for (int I = 0; I < 200; ++I) {
        TPxDIB Local;
        Local.Assign(&H);
      }
      H.GetScanLine(0)[0] = 1;  // each holder separates
    });
  for (auto& Th : T) Th.join();
  for (auto& H : Holders) EXPECT_EQ(H.Data().RefCount.load(), 1);
}

TEST(Container, ShapeSettersGiveBlankDataOnlyWhenTheValueChanges) {
  TPxDIB D;
  Make(D, 24, 5, 10, [](int, int) { return 0xABCDEFu; });
  D.SetWidth(5);
  EXPECT_EQ(test::Bgr(D, 4, 9)[0], 0xEF);
  D.SetHeight(10);
  EXPECT_EQ(test::Bgr(D, 4, 9)[0], 0xEF);
  D.SetWidth(6);
  // Pixel (4, 9) exists at width 5 and at width 6, so zeros here mean that the old pixels weren't
  // carried over.
  EXPECT_EQ(test::Bgr(D, 4, 9), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(D.Data().Infos.Header.biHeight, 10);

  // A negative height is never the current one: -10 on 10 rows gives new, blank top-down data.
  Make(D, 24, 5, 10, [](int, int) { return 0xABCDEFu; });
  D.SetHeight(-10);
  EXPECT_EQ(D.Height(), 10);
  EXPECT_EQ(D.Data().Infos.Header.biHeight, -10);
  EXPECT_EQ(test::Bgr(D, 4, 9), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(D.GetScanLineRead(0), D.Data().Infos.Bits);

  // A negative height on a new height gives top-down rows: row 0 is the first in memory.
  D.SetHeight(-7);
  EXPECT_EQ(D.Height(), 7);
  EXPECT_EQ(D.Data().Infos.Header.biHeight, -7);
  EXPECT_EQ(D.GetScanLineRead(0), D.Data().Infos.Bits);
  // A positive height turns the rows bottom-up again: with 8 rows, row 7 is now the first in
  // memory.
  D.SetHeight(8);
  EXPECT_EQ(D.GetScanLineRead(7), D.Data().Infos.Bits);
}

TEST(Container, ErrorsOfTheSetters) {
  struct TCase {
    std::function<void(TPxDIB&)> Do;
    const char* Text;
  };
  // Each action gets a fresh 1 x 1 container of eight bits, so row 0 is its one valid row. Such a
  // picture can't be run-length encoded: its raw row takes 4 bytes, while a single pixel costs a
  // run and end markers of two bytes each. At 65535 x 65535 each row pads to 65536 bytes, and the
  // total of about 4.29 billion is more than a signed 32-bit size can hold.
  const TCase Cases[] = {
      {[](TPxDIB& D) { D.SetWidth(0); }, "TPxDIB.SetWidth: Invalid Width"},
      {[](TPxDIB& D) { D.SetHeight(0); }, "TPxDIB.SetWidth: Invalid Height"},
      {[](TPxDIB& D) { D.SetBitCount(16); }, "TPxDIB.SetBitCount: Invalid BitCount"},
      {[](TPxDIB& D) { D.SetWidth(70000); }, "TPxInternalDIB.CreateDIB: Invalid Parameters"},
      {[](TPxDIB& D) { D.SetWidth(65535); D.SetHeight(65535); }, "TPxInternalDIB.CreateDIB: Invalid Parameters"},
      {[](TPxDIB& D) { D.GetScanLine(1); }, "TPxDIB.GetScanLine: y is Out of Range"},
      {[](TPxDIB& D) { D.GetScanLineRead(-1); }, "TPxDIB.GetScanLine: y is Out of Range"},
      {[](TPxDIB& D) { D.SetPixelFormat(pxPf8BitRLE); D.GetScanLine(0); }, "Convert8BitRGBTo8BitRLE: Compression Failed"},
      {[](TPxDIB& D) { TPxDIBCanvas C(nullptr); }, "TPxDIBCanvas.Create: Cannot Create Canvas"},
  };
  for (const TCase& C : Cases) {
    TPxDIB D;
    try {
      C.Do(D);
      ADD_FAILURE() << "no error, expected " << C.Text;
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), C.Text);
    }
  }
}

// Compressed rows differ in length, so a row has no fixed address to hand out and a canvas has no
// plain pixels to draw on.
TEST(Container, RunLengthDataHasNoScanLinesAndNoCanvas) {
  TPxDIB D;
  Make(D, 8, 16, 4, [](int X, int) { return X < 8 ? 1u : 2u; });
  D.SetPixelFormat(pxPf8BitRLE);
  EXPECT_THROW(D.GetScanLineRead(0), EPxDIBBadDIBType);
  EXPECT_THROW(TPxDIBCanvas C(&D), EOutOfResources);
}

TEST(Container, SetPixelFormatToTheCurrentFormatKeepsSharing) {
  TPxDIB A, B;
  A.SetPixelFormat(pxPf24Bit);
  B.Assign(&A);
  int Changes = 0;
  // Hooked up after Assign, so the counter sees nothing but the call under test.
  B.OnChange = [&](TObject*) { ++Changes; };
  B.SetPixelFormat(pxPf24Bit);
  EXPECT_TRUE(B.SharesDataWith(A));
  EXPECT_EQ(Changes, 0);
}

TEST(Container, FailedConversionKeepsThePicture) {
  TPxDIB D;
  test::TBmp F;
  F.BitCount = 8;
  F.Width = 4;
  F.Height = 2;
  F.Compression = BI_RLE8;
  F.Table.assign(256 * 4, 0);
  // The pair {4, 7} fills the first row's four pixels, so the failure comes when part of the
  // picture is already decoded.
  F.Pixels = {4, 7, 0, 0, 9, 7};  // the second row's run is longer than the row
  test::Load(D, F.Bytes());
  const uint8_t* Before = D.Data().Infos.Bits;
  try {
    D.SetPixelFormat(pxPf24Bit);
    ADD_FAILURE();
  } catch (const EPxDIBInvalidDIB& E) {
    EXPECT_EQ(E.Message(), "Convert8BitRLETo8BitRGB: Bad RLE Data 4");
  }
  EXPECT_EQ(D.GetPixelFormat(), pxPf8BitRLE);
  // The unchanged address means that the failed attempt neither replaced nor moved the block in
  // use.
  EXPECT_EQ(D.Data().Infos.Bits, Before);
}

TEST(Container, AssignFromBitmapsKeepsDepthAndWidensSixteenAndThirtyTwo) {
  struct TCase {
    TPixelFormat Format;
    TPxPixelFormat Expect;
    uint32_t ClrUsed;
  };
  const TCase Cases[] = {{TPixelFormat::pf1bit, pxPf1Bit, 2},     {TPixelFormat::pf4bit, pxPf4Bit, 16},
                         {TPixelFormat::pf8bit, pxPf8Bit, 256},   {TPixelFormat::pf16bit, pxPf24Bit, 0},
                         {TPixelFormat::pf24bit, pxPf24Bit, 0},   {TPixelFormat::pf32bit, pxPf24Bit, 0}};
  for (const TCase& C : Cases) {
    TBitmap B;
    B.SetPixelFormat(TPixelFormat::pf24bit);
    B.SetSize(5, 3);
    B.Canvas().Brush.Color = clWhite;
    B.Canvas().FillRect(Rect(0, 0, 5, 3));
    B.Canvas().Brush.Color = clRed;
    B.Canvas().FillRect(Rect(0, 0, 2, 1));
    // Painting comes before the change of depth, so the brush colours enter the bitmap exactly and
    // each case starts from the same picture.
    if (C.Format != TPixelFormat::pf24bit) B.SetPixelFormat(C.Format);
    TPxDIB D;
    D.Assign(&B);
    EXPECT_EQ(D.GetPixelFormat(), C.Expect) << int(C.Format);
    EXPECT_EQ(D.Data().Infos.Header.biClrUsed, C.ClrUsed) << int(C.Format);
    // Widening gives each pixel three bytes, so one check serves all depths. Rectangles leave out
    // their right and bottom edges: red covers x 0 and 1 of row 0, and (4, 2) stays white.
    D.SetPixelFormat(pxPf24Bit);
    EXPECT_EQ(test::Bgr(D, 4, 2), (std::vector<int>{0xFF, 0xFF, 0xFF})) << int(C.Format);
    if (C.Format != TPixelFormat::pf1bit) {  // one bit has only black and white for red
      EXPECT_EQ(test::Bgr(D, 1, 0), (std::vector<int>{0, 0, 0xFF})) << int(C.Format);
    }
  }
}

TEST(Container, AssignToBitmapDecodesRunLengthData) {
  TPxDIB D;
  Make(D, 4, 41, 3, [](int X, int Y) { return static_cast<uint32_t>((X / 10 + Y) % 3); });
  D.SetPixelFormat(pxPf4BitRLE);
  TBitmap B;
  B.Assign(&D);
  EXPECT_EQ(B.PixelFormat(), TPixelFormat::pf4bit);
  ASSERT_EQ(B.Width(), 41);
  for (int Y = 0; Y < 3; ++Y)
    for (int X = 0; X < 41; ++X) {
      const uint8_t Byte = B.ScanLine(Y)[X / 2];
      // Even columns sit in the high nibble, odd ones in the low: x = 25 on row 1 is the low
      // nibble of byte 12 and should hold (2 + 1) % 3 = 0.
      EXPECT_EQ((X % 2 == 0) ? Byte >> 4 : Byte & 15, (X / 10 + Y) % 3) << X << "," << Y;
    }
}

TEST(Container, AssignToAnUnknownClassRaisesTheConversionError) {
  TPxDIB D;
  TStringList L;
  EXPECT_THROW(L.Assign(&D), EConvertError);
}

TEST(Container, SetPaletteSetsTheColourCountAndOwnsTheHandle) {
  TPxDIB D;
  TPaletteEntry E[16];
  for (int I = 0; I < 16; ++I) E[I] = {static_cast<uint8_t>(I * 16), 0, 0, 0};
  // The container takes over the handle, so the test must not delete it. Entry 15 has red 15 * 16
  // = 240.
  D.SetPalette(CreatePalette(E, 16));
  EXPECT_EQ(D.Data().Infos.Header.biClrUsed, 16u);
  EXPECT_EQ(D.Data().Infos.Colors[15].rgbRed, 240);
  D.SetPalette(CreatePalette(E, 4));  // replaces the cached handle without leaking it
  EXPECT_EQ(PaletteEntryCount(D.GetPalette()), 4);
  D.SetPalette(nullptr);
  EXPECT_EQ(D.Data().Infos.Header.biClrUsed, 0u);
  D.PaletteMode = 1;
  EXPECT_EQ(PaletteEntryCount(D.GetPalette()), 215);
  D.PaletteMode = 2;
  EXPECT_EQ(PaletteEntryCount(D.GetPalette()), 2);
}

TEST(Container, CanvasDrawsIntoThePixelsOfEitherRowOrder) {
  for (int H : {4, -4}) {
    TPxDIB D;
    D.SetPixelFormat(pxPf24Bit);
    D.SetWidth(6);
    D.SetHeight(H);
    TPxDIB Other;
    // Other holds D's block before the canvas opens, so the canvas has to separate D first, or the
    // drawing would show up in Other too.
    Other.Assign(&D);
    {
      TPxDIBCanvas C(&D);
      C.Brush.Color = clBlue;
      C.FillRect(Rect(1, 0, 3, 1));
      C.Brush.Color = clLime;
      C.FrameRect(Rect(0, 2, 6, 4));
    }
    EXPECT_FALSE(D.SharesDataWith(Other));
    EXPECT_EQ(test::Bgr(D, 1, 0), (std::vector<int>{0xFF, 0, 0})) << H;
    EXPECT_EQ(test::Bgr(D, 0, 0), (std::vector<int>{0, 0, 0})) << H;
    EXPECT_EQ(test::Bgr(D, 5, 3), (std::vector<int>{0, 0xFF, 0})) << H;
    EXPECT_EQ(test::Bgr(Other, 1, 0), (std::vector<int>{0, 0, 0})) << H;
  }
}

TEST(Container, DrawAndStretchDrawOfEveryFormat) {
  // A 2 x 2 picture of four colours, in each format, stretched to 4 x 4 on a 24-bit target.
  const uint32_t Colours[4] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  for (TPxPixelFormat F : {pxPf1Bit, pxPf4Bit, pxPf4BitRLE, pxPf8Bit, pxPf8BitRLE, pxPf24Bit}) {
    TPxDIB Src;
    // Relies on the enum being sorted by depth, with each run-length format placed between its
    // plain depth and the next one.
    const int Bits = F == pxPf1Bit ? 1 : F <= pxPf4BitRLE ? 4 : F <= pxPf8BitRLE ? 8 : 24;
    const int N = Bits == 1 ? 2 : 4;
    if (Bits == 24) {
      Make(Src, 24, 2, 2, [&](int X, int Y) { return Colours[(Y * 2 + X) % N]; });
    } else {
      Make(Src, Bits, 2, 2, [&](int X, int Y) { return static_cast<uint32_t>((Y * 2 + X) % N); });
      TPaletteEntry E[4];
      // Colours holds 0x00RRGGBB, but GetRValue reads the lowest byte, so red is fetched with
      // GetBValue: 0xFF0000 gives 0xFF there.
      for (int I = 0; I < N; ++I) E[I] = {GetBValue(Colours[I]), GetGValue(Colours[I]), GetRValue(Colours[I]), 0};
      Src.SetPalette(CreatePalette(E, N));
      if (F == pxPf4BitRLE || F == pxPf8BitRLE) {
        Src.SetWidth(40);  // room for the runs' reserves
        // Each row is now two halves of 20 equal pixels, so the corners of the stretched picture
        // match those of the 2 x 2 one.
        Make(Src, Bits, 40, 2, [&](int X, int Y) { return static_cast<uint32_t>((Y * 2 + X / 20) % N); });
        Src.SetPalette(CreatePalette(E, N));
        Src.SetPixelFormat(F);
      }
    }
    ASSERT_EQ(Src.GetPixelFormat(), F);
    TBitmap Target;
    Target.SetPixelFormat(TPixelFormat::pf24bit);
    Target.SetSize(4, 4);
    Target.Canvas().StretchDraw(Rect(0, 0, 4, 4), &Src);
    auto At = [&](int X, int Y) {
      const uint8_t* P = Target.ScanLine(Y) + 3 * X;
      return static_cast<uint32_t>(P[2] << 16 | P[1] << 8 | P[0]);
    };
    // Each quarter of the source covers 2 x 2 target pixels, and the index y * 2 + x wraps at N.
    // With one bit N is 2, so the lower right corner is Colours[3 % 2], which is red.
    EXPECT_EQ(At(0, 0), Colours[0]) << int(F);
    EXPECT_EQ(At(3, 0), Colours[1 % N]) << int(F);
    EXPECT_EQ(At(1, 3), Colours[2 % N]) << int(F);
    EXPECT_EQ(At(3, 3), Colours[3 % N]) << int(F);
  }
}

TEST(Container, DitheredPaletteModesDrawOnlyPaletteColours) {
  TPxDIB D;
  Make(D, 24, 8, 8, [](int X, int Y) { return 0x808080u; });
  for (uint8_t Mode : {1, 2}) {
    D.PaletteMode = Mode;
    TBitmap T;
    T.SetPixelFormat(TPixelFormat::pf24bit);
    T.SetSize(8, 8);
    T.Canvas().Draw(0, 0, &D);
    const uint8_t* P = T.ScanLine(7);  // the bottom row is dithered first
    // In mode 2 the grey turns white: 128 is 127 away from 255 but 128 away from 0.
    if (Mode == 1) EXPECT_EQ((std::vector<int>{P[0], P[1], P[2]}), (std::vector<int>{128, 128, 153}));
    else EXPECT_EQ((std::vector<int>{P[0], P[1], P[2]}), (std::vector<int>{255, 255, 255}));
  }
}

// The extension is looked up in upper and lower case, so the registry must ignore case.
TEST(Container, RegisteredForDibFilesAndTheClipboard) {
  EXPECT_EQ(TPicture::FileFormatClass("DIB"), &TPxDIB::ClassInfo);
  EXPECT_EQ(TPicture::FileFormatDescription("dib"), "Device Independent Bitmap");
  EXPECT_EQ(TPicture::ClipboardFormatClass(CF_DIB), &TPxDIB::ClassInfo);
}

}  // namespace
}  // namespace mq
