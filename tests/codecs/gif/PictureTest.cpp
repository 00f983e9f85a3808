// The image and its frames: the file written for a bitmap byte for byte, version rules, sizes,
// assigning, imports of every bitmap depth, transparency, rendering and drawing.
#include <gtest/gtest.h>

#include "tests/codecs/gif/GifTestSupport.h"

namespace mq::test {
namespace {

std::unique_ptr<TBitmap> Photo(int W, int H) {
  return MakeBitmap24(W, H, [](int X, int Y) {
    return RGB(static_cast<uint8_t>(X * 255 / 63), static_cast<uint8_t>(Y * 255 / 47), static_cast<uint8_t>((X * Y) & 0xFF));
  });
}

uint16_t Word(const std::vector<uint8_t>& B, size_t At) { return static_cast<uint16_t>(B[At] | B[At + 1] << 8); }

// A 24-bit bitmap of W x H, reduced as the batch does: the signature, the screen, flags 77,
// one descriptor with flags 87, 256 colours, the LZW data, the trailer and nothing else.
TEST(GifPicture, BatchLayoutByteForByte) {
  const int W = 64, H = 48;
  auto B = Photo(W, H);
  TGIFPicture Gif;
  Gif.ColorReduction = crQuantize;
  Gif.DitherMode = dmStucki;
  std::vector<std::string> Warnings;
  Gif.OnWarning = [&](TObject*, uint8_t, const std::string& M) { Warnings.push_back(M); };
  Gif.Assign(B.get());
  TMemoryStream M;
  Gif.SaveToStream(M);
  const std::vector<uint8_t> G = Bytes(M);
  EXPECT_TRUE(Warnings.empty());
  ASSERT_GT(G.size(), 13u + 10 + 768 + 1);
  EXPECT_EQ(std::string(G.begin(), G.begin() + 6), "GIF87a");
  EXPECT_EQ(Word(G, 6), W);
  EXPECT_EQ(Word(G, 8), H);
  EXPECT_EQ(G[10], 0x77);
  EXPECT_EQ(G[11], 0);
  EXPECT_EQ(G[12], 0);
  EXPECT_EQ(G[13], 0x2C);
  EXPECT_EQ(Word(G, 14), 0);
  EXPECT_EQ(Word(G, 16), 0);
  EXPECT_EQ(Word(G, 18), W);
  EXPECT_EQ(Word(G, 20), H);
  EXPECT_EQ(G[22], 0x87);
  // The colour table is the reduced palette, in its order.
  TGIFSubImage* F = Gif.Images->GetFrame(0);
  ASSERT_EQ(F->ColorMap.Count, 256);
  for (int I = 0; I < 256; ++I) {
    const TGIFColor& C = F->ColorMap.Entry(I);
    ASSERT_EQ((std::vector<uint8_t>{G[23 + I * 3], G[24 + I * 3], G[25 + I * 3]}), (std::vector<uint8_t>{C.Red, C.Green, C.Blue}));
  }
  EXPECT_EQ(G[23 + 768], 8);  // minimum code size
  const TSubBlocks S = ReadSubBlocks(G.data() + 23 + 768 + 1, G.size() - (23 + 768 + 1));
  EXPECT_EQ(23 + 768 + 1 + S.Consumed + 1, G.size());
  EXPECT_EQ(G.back(), 0x3B);
  // giflib reads the same picture.
  const TDecodedGif D = DecodeGif(M);
  ASSERT_EQ(D.Frames.size(), 1u);
  EXPECT_EQ(D.ScreenWidth, W);
  EXPECT_EQ(D.Frames[0].Width, W);
  EXPECT_FALSE(D.Frames[0].Interlaced);
  EXPECT_EQ(D.Frames[0].Pixels, F->Data);
  // Every pixel's colour is near the source's (the ditherer spreads small errors).
  int64_t Diff = 0;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const TGIFColor& C = D.Frames[0].Local[D.Frames[0].Pixels[static_cast<size_t>(Y * W + X)]];
      const uint8_t* P = B->ScanLine(Y) + X * 3;
      Diff += std::abs(C.Red - P[2]) + std::abs(C.Green - P[1]) + std::abs(C.Blue - P[0]);
    }
  EXPECT_LT(Diff / (W * H * 3), 12);
}

TEST(GifPicture, SavingWithoutFramesWritesNothing) {
  TGIFPicture Gif;
  TMemoryStream M;
  try {
    Gif.SaveToStream(M);
    ADD_FAILURE();
  } catch (const GIFException& E) {
    EXPECT_STREQ(E.what(), "Unsupported GIF version");
  }
  EXPECT_EQ(M.Size(), 0);
  EXPECT_TRUE(Gif.Empty());
  EXPECT_EQ(Gif.GetVersion(), gvUnknown);
}

TEST(GifPicture, DefaultsOfANewImage) {
  TGIFPicture Gif;
  EXPECT_EQ(Gif.DrawOptions, 0x060F);
  EXPECT_EQ(Gif.ColorReduction, crNetscape);
  EXPECT_EQ(Gif.ReductionBits, 8);
  EXPECT_EQ(Gif.DitherMode, dmNearest);
  EXPECT_EQ(Gif.Compression, ekLZW);
  EXPECT_EQ(Gif.ThreadPriority, 3);
  EXPECT_EQ(Gif.AnimationSpeed, 100);
  EXPECT_EQ(Gif.DrawBackgroundColor, clNone);
  EXPECT_EQ(Gif.Width(), 0);
  EXPECT_FALSE(Gif.DoDither());  // only on a paletted display
  Gif.SetAnimationSpeed(5000);
  EXPECT_EQ(Gif.AnimationSpeed, 1000);
  Gif.SetAnimationSpeed(-3);
  EXPECT_EQ(Gif.AnimationSpeed, 0);
  EXPECT_EQ(TPicture::FileFormatClass("gif"), &TGIFPicture::ClassInfo);
}

// Imports keep an indexed bitmap's colour table and pixels: no reduction, no dithering.
TEST(GifPicture, IndexedBitmapsAreImportedUnchanged) {
  struct TCase {
    TPixelFormat Format;
    int Colors;
  };
  for (TCase C : {TCase{TPixelFormat::pf8bit, 200}, TCase{TPixelFormat::pf4bit, 16}, TCase{TPixelFormat::pf1bit, 2}}) {
    SCOPED_TRACE(C.Colors);
    const int W = 37, H = 11;
    TBitmap B;
    B.SetPixelFormat(C.Format);
    std::vector<TPaletteEntry> Pal;
    for (int I = 0; I < C.Colors; ++I)
      Pal.push_back({static_cast<uint8_t>(I * 3), static_cast<uint8_t>(255 - I), static_cast<uint8_t>(I * 7), 0});
    B.SetPalette(CreatePalette(Pal.data(), C.Colors));
    B.SetSize(W, H);
    const std::vector<uint8_t> Px = Noise(static_cast<size_t>(W * H), 31, C.Colors);
    for (int Y = 0; Y < H; ++Y) {
      uint8_t* Row = B.ScanLine(Y);
      for (int X = 0; X < W; ++X) {
        const uint8_t V = Px[static_cast<size_t>(Y * W + X)];
        if (C.Format == TPixelFormat::pf8bit) Row[X] = V;
        if (C.Format == TPixelFormat::pf4bit) Row[X >> 1] |= static_cast<uint8_t>(X & 1 ? V : V << 4);
        if (C.Format == TPixelFormat::pf1bit) Row[X >> 3] |= static_cast<uint8_t>(V << (7 - (X & 7)));
      }
    }
    TGIFPicture Gif;
    Gif.ColorReduction = crQuantize;
    Gif.DitherMode = dmStucki;
    Gif.Assign(&B);
    TGIFSubImage* F = Gif.Images->GetFrame(0);
    EXPECT_EQ(F->Data, Px);
    ASSERT_EQ(F->ColorMap.Count, C.Colors);
    EXPECT_EQ(F->ColorMap.GetColor(C.Colors - 1), RGB(Pal.back().peRed, Pal.back().peGreen, Pal.back().peBlue));
    EXPECT_EQ(B.PixelFormat(), C.Format) << "the source stays as it was";
    TMemoryStream M;
    Gif.SaveToStream(M);
    const TDecodedGif D = DecodeGif(M);
    ASSERT_EQ(D.Frames.size(), 1u);
    EXPECT_EQ(D.Frames[0].Pixels, Px);
    EXPECT_EQ(D.Frames[0].Local.size(), size_t{1} << ColorsToBits(C.Colors));
    EXPECT_EQ(Bytes(M)[23 + (size_t{3} << ColorsToBits(C.Colors))], std::max(2, ColorsToBits(C.Colors)));
  }
}

// Without reduction a 24-bit bitmap builds its table in the order the colours first occur, and
// a 257th colour overflows it.
TEST(GifPicture, TrueColourImportWithoutReduction) {
  auto B = MakeBitmap24(4, 2, [](int X, int Y) { return (X + Y) % 3 == 0 ? clBlue : (X + Y) % 3 == 1 ? clRed : clLime; });
  TGIFPicture Gif;
  Gif.ColorReduction = crNone;
  Gif.Assign(B.get());
  TGIFSubImage* F = Gif.Images->GetFrame(0);
  ASSERT_EQ(F->ColorMap.Count, 3);
  EXPECT_EQ(F->ColorMap.GetColor(0), clBlue);
  EXPECT_EQ(F->ColorMap.GetColor(1), clRed);
  EXPECT_EQ(F->ColorMap.GetColor(2), clLime);
  EXPECT_EQ(F->Data, (std::vector<uint8_t>{0, 1, 2, 0, 1, 2, 0, 1}));

  auto Many = MakeBitmap24(257, 1, [](int X, int) { return RGB(static_cast<uint8_t>(X), static_cast<uint8_t>(X >> 8), 0); });
  try {
    Gif.Assign(Many.get());
    ADD_FAILURE();
  } catch (const GIFException& E) {
    EXPECT_STREQ(E.what(), "Color table overflow");
  }
}

TEST(GifPicture, OtherFormatsGoThroughTheReduction) {
  auto B = Photo(20, 20);
  B->SetPixelFormat(TPixelFormat::pf32bit);
  TGIFPicture Gif;
  Gif.ColorReduction = crQuantize;
  Gif.Assign(B.get());
  EXPECT_EQ(B->PixelFormat(), TPixelFormat::pf32bit) << "the caller's bitmap is not converted";
  EXPECT_EQ(Gif.Images->GetFrame(0)->ColorMap.Count, 256);
}

TEST(GifPicture, ScreenSizeRules) {
  TGIFPicture Gif;
  std::vector<std::string> W;
  Gif.OnWarning = [&](TObject*, uint8_t, const std::string& M) { W.push_back(M); };
  auto B = Photo(30, 20);
  Gif.Assign(B.get());
  EXPECT_EQ(Gif.Width(), 30);
  EXPECT_EQ(Gif.Height(), 20);
  EXPECT_TRUE(W.empty()) << "a screen of size 0 grows silently";
  try {
    Gif.SetWidth(29);
    ADD_FAILURE();
  } catch (const GIFException& E) {
    EXPECT_STREQ(E.what(), "Image width too small for contained frames");
  }
  EXPECT_EQ(Gif.Width(), 30);
  EXPECT_THROW(Gif.SetHeight(10), GIFException);
  Gif.SetWidth(40);
  EXPECT_EQ(Gif.Width(), 40);
  // A frame that reaches beyond a screen that is not empty enlarges it with warnings.
  TGIFSubImage* F = Gif.Images->GetFrame(0);
  F->SetBounds(20, 0, 30, 20);
  EXPECT_EQ(Gif.Width(), 50);
  EXPECT_EQ(W, (std::vector<std::string>{"Image width too small for contained frames", "Image exceeds Logical Screen size"}));
  EXPECT_THROW(F->SetBounds(0, 0, 70000, 1), GIFException);
}

TEST(GifPicture, VersionRules) {
  TGIFPicture Gif;
  auto B = Photo(8, 8);
  Gif.ColorReduction = crQuantize;
  Gif.Assign(B.get());
  EXPECT_EQ(Gif.GetVersion(), gv87a);
  // A sorted local table: flags A7 and GIF89a.
  TGIFSubImage* F = Gif.Images->GetFrame(0);
  F->ColorMap.Sorted = true;
  TMemoryStream M;
  Gif.SaveToStream(M);
  EXPECT_EQ(std::string(static_cast<const char*>(M.Memory()), 6), "GIF89a");
  EXPECT_EQ(Bytes(M)[22], 0xA7);
  F->ColorMap.Sorted = false;
  // An extension makes the file GIF89a too.
  F->Extensions.Add(new TGIFGraphicControlExtension(F));
  EXPECT_EQ(Gif.GetVersion(), gv89a);
  TMemoryStream E;
  Gif.SaveToStream(E);
  const std::vector<uint8_t> G = Bytes(E);
  EXPECT_EQ(std::string(G.begin(), G.begin() + 6), "GIF89a");
  EXPECT_EQ((std::vector<uint8_t>(G.begin() + 13, G.begin() + 21)), (std::vector<uint8_t>{0x21, 0xF9, 4, 0, 0, 0, 0, 0}));
  EXPECT_EQ(DecodeGif(E).Frames.size(), 1u);
}

// A frame with a local table is always written without interlace; one without keeps the flag
// and is written in interlace order.
TEST(GifPicture, InterlaceFlagOfWrittenFrames) {
  TGIFPicture Gif;
  auto B = Photo(9, 7);
  Gif.ColorReduction = crQuantize;
  Gif.Assign(B.get());
  TGIFSubImage* F = Gif.Images->GetFrame(0);
  F->Descriptor.Flags |= ImageInterlaced;
  TMemoryStream A;
  Gif.SaveToStream(A);
  EXPECT_FALSE(DecodeGif(A).Frames.at(0).Interlaced);
  // The table moves to the image.
  Gif.Header->ColorMap.Assign(&F->ColorMap);
  F->ColorMap.Clear();
  F->Descriptor.Flags = ImageInterlaced;
  TMemoryStream I;
  Gif.SaveToStream(I);
  const TDecodedGif D = DecodeGif(I);
  EXPECT_TRUE(D.Frames.at(0).Interlaced);
  EXPECT_EQ(D.Frames[0].Pixels, F->Data);
}

TEST(GifPicture, RunLengthCompressionOfAFrame) {
  TGIFPicture Gif;
  Gif.Compression = ekRLE;
  Gif.ColorReduction = crWindowsGray;
  auto B = Photo(100, 60);
  Gif.Assign(B.get());
  TMemoryStream M;
  Gif.SaveToStream(M);
  EXPECT_EQ(DecodeGif(M).Frames.at(0).Pixels, Gif.Images->GetFrame(0)->Data);
}

// Copies frames, header and drawing settings, but not ReductionBits or Compression; the events
// borrowed for the copy are cleared afterwards.
TEST(GifPicture, AssignFromAnotherImage) {
  TGIFPicture Src;
  Src.ColorReduction = crQuantize;
  Src.DitherMode = dmSierra;
  Src.ReductionBits = 5;
  Src.Compression = ekRLE;
  Src.DrawOptions = drLoop;
  Src.ThreadPriority = 1;
  Src.DrawBackgroundColor = clRed;
  auto B = Photo(12, 10);
  Src.Assign(B.get());
  Src.Header->Descriptor.AspectRatio = 49;
  int Progress = 0;
  Src.OnProgress = [&](TObject*, TProgressStage, uint8_t, bool, const TRect&, const std::string& Msg) {
    EXPECT_EQ(Msg, "Copying...");
    ++Progress;
  };
  TGIFPicture Dst;
  Dst.Assign(&Src);
  EXPECT_GE(Progress, 2);
  EXPECT_FALSE(Dst.OnProgress);
  EXPECT_FALSE(Dst.OnWarning);
  EXPECT_EQ(Dst.Images->Count(), 1);
  EXPECT_EQ(Dst.Images->GetFrame(0)->Data, Src.Images->GetFrame(0)->Data);
  EXPECT_EQ(Dst.Header->Descriptor.AspectRatio, 49);
  EXPECT_EQ(Dst.Width(), 12);
  EXPECT_EQ(Dst.ColorReduction, crQuantize);
  EXPECT_EQ(Dst.DitherMode, dmSierra);
  EXPECT_EQ(Dst.DrawOptions, drLoop);
  EXPECT_EQ(Dst.ThreadPriority, 1);
  EXPECT_EQ(Dst.DrawBackgroundColor, clRed);
  EXPECT_EQ(Dst.ReductionBits, 8);
  EXPECT_EQ(Dst.Compression, ekLZW);
  // Frames, empty sources and foreign objects.
  EXPECT_EQ(Dst.Add(new TGIFSubImage(&Dst)), 1);
  // A frame of another image moves: it leaves that image's list.
  EXPECT_EQ(Dst.Add(Src.Images->GetFrame(0)), 2);
  EXPECT_EQ(Src.Images->Count(), 0);
  EXPECT_EQ(Dst.Images->GetFrame(2)->Image, &Dst);
  Dst.Assign(nullptr);
  EXPECT_TRUE(Dst.Empty());
  TStringList NotAPicture;
  EXPECT_THROW(Dst.Add(&NotAPicture), GIFException);
}

// A transparent bitmap: its bottom-left colour becomes a new black entry, a graphic control
// extension names it, and the file is GIF89a.
TEST(GifPicture, TransparentBitmapBecomesTransparentFrame) {
  auto B = MakeBitmap24(6, 4, [](int X, int Y) { return X < 2 ? clWhite : (Y % 2 ? clRed : clBlue); });
  B->SetTransparent(true);
  TGIFPicture Gif;
  Gif.ColorReduction = crNone;
  Gif.Assign(B.get());
  TGIFSubImage* F = Gif.Images->GetFrame(0);
  ASSERT_TRUE(F->Transparent);
  ASSERT_NE(F->GraphicControlExtension, nullptr);
  const int T = F->GraphicControlExtension->GetTransparentColorIndex();
  EXPECT_EQ(T, F->ColorMap.Count - 1);
  EXPECT_EQ(F->ColorMap.GetColor(T), clBlack);
  TMemoryStream M;
  Gif.SaveToStream(M);
  const TDecodedGif D = DecodeGif(M);
  EXPECT_EQ(D.Signature, "GIF89a");
  ASSERT_EQ(D.Frames.size(), 1u);
  EXPECT_EQ(D.Frames[0].TransparentIndex, T);
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 6; ++X) {
      const uint8_t P = D.Frames[0].Pixels[static_cast<size_t>(Y * 6 + X)];
      if (X < 2)
        EXPECT_EQ(P, T);
      else
        EXPECT_EQ(F->ColorMap.GetColor(P), Y % 2 ? clRed : clBlue);
    }
  // Drawn with transparency, the transparent pixels leave the canvas as it was.
  TBitmap Canvas;
  Canvas.SetPixelFormat(TPixelFormat::pf24bit);
  Canvas.SetSize(6, 4);
  Canvas.Canvas().Brush.Color = clLime;
  Canvas.Canvas().FillRect(Rect(0, 0, 6, 4));
  F->Draw(Canvas.Canvas(), Rect(0, 0, 6, 4), false, true);
  EXPECT_EQ(Canvas.Canvas().GetPixel(0, 0), clLime);
  EXPECT_EQ(Canvas.Canvas().GetPixel(3, 0), clBlue);
  EXPECT_EQ(Canvas.Canvas().GetPixel(3, 1), clRed);
  // Without transparency the transparent entry's black shows.
  F->Draw(Canvas.Canvas(), Rect(0, 0, 6, 4), false, false);
  EXPECT_EQ(Canvas.Canvas().GetPixel(0, 0), clBlack);
}

// The plain rendering: an 8-bit bitmap of the frame's indices with its table as palette.
TEST(GifPicture, PlainRendering) {
  for (int W : {40, 1000}) {
    const int H = W == 40 ? 30 : 600;
    auto B = Photo(W, H);
    TGIFPicture Gif;
    Gif.ColorReduction = crQuantize;
    Gif.Assign(B.get());
    TGIFSubImage* F = Gif.Images->GetFrame(0);
    F->FreeBitmap();
    TBitmap* R = F->GetBitmap();
    ASSERT_NE(R, nullptr);
    EXPECT_EQ(R->PixelFormat(), TPixelFormat::pf8bit);
    ASSERT_EQ(R->Width(), W);
    for (int Y = 0; Y < H; Y += 7) EXPECT_EQ(std::memcmp(R->ScanLine(Y), F->GetScanline(Y), static_cast<size_t>(W)), 0) << Y;
    TPaletteEntry E[256];
    ASSERT_EQ(GetPaletteEntries(R->GetPalette(), 0, 256, E), 256);
    EXPECT_EQ(RGB(E[5].peRed, E[5].peGreen, E[5].peBlue), F->ColorMap.GetColor(5));
    // The image's own bitmap is the frame's rendering, and drawing it gives the colours.
    TBitmap* Whole = Gif.GetBitmap();
    ASSERT_NE(Whole, nullptr);
    EXPECT_EQ(Whole->Width(), W);
    TBitmap Target;
    Target.SetPixelFormat(TPixelFormat::pf24bit);
    Target.SetSize(W, H);
    Gif.Draw(Target.Canvas(), Rect(0, 0, W, H));
    EXPECT_EQ(Target.Canvas().GetPixel(W - 1, H - 1), F->ColorMap.GetColor(F->GetPixel(W - 1, H - 1)));
  }
}

TEST(GifPicture, PixelAccessRefusesOutsideTheFrame) {
  TGIFPicture Gif;
  auto B = Photo(5, 5);
  Gif.ColorReduction = crQuantize;
  Gif.Assign(B.get());
  TGIFSubImage* F = Gif.Images->GetFrame(0);
  EXPECT_THROW(F->GetPixel(5, 0), GIFException);
  EXPECT_THROW(F->GetScanline(-1), GIFException);
  EXPECT_EQ(F->GetBoundsField(3), 5);
  EXPECT_EQ(F->GetBoundsField(9), 0);
  EXPECT_EQ(F->BoundsRect(), Rect(0, 0, 5, 5));
  TGIFSubImage Empty(&Gif);
  EXPECT_THROW(Empty.NeedImage(), GIFException);
  // A frame of 65535 x 65535 would need more than the picture limit.
  EXPECT_THROW(Empty.SetBounds(0, 0, 65535, 65535), GIFException);
}

}  // namespace
}  // namespace mq::test
