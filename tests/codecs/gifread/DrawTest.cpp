// The loaded image drawn: the cached bitmap of the first frame, transparency over a canvas,
// indices past the table, the clipboard form, and frame optimisation, which must leave every
// composed frame as it was.
#include <gtest/gtest.h>

#include "tests/codecs/gifread/GifReadSupport.h"

namespace mq::test {
namespace {

const std::vector<TGIFColor> Colors = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

TColor ColorAt(int Index) { return RGB(Colors[Index].Red, Colors[Index].Green, Colors[Index].Blue); }

TEST(GifDraw, CachedBitmapOfTheFirstFrame) {
  // The first frame smaller than the screen is drawn at its place.
  TLoaded L = Load(TGifBuilder(4, 3, 2, "GIF89a", 0, Colors).Pixels(1, 1, 2, 2, {0, 1, 2, 3}).Pixels(0, 0, 4, 3, TBytes(12, 1)).Trailer().Bytes);
  ASSERT_EQ(L.Error, "");
  TBitmap* Cached = L.Gif->GetBitmap();
  ASSERT_NE(Cached, nullptr);
  ASSERT_EQ(Cached->Width(), 4);
  ASSERT_EQ(Cached->Height(), 3);
  TBitmap Copy;
  Copy.Assign(Cached);
  Copy.SetPixelFormat(TPixelFormat::pf24bit);
  EXPECT_EQ(Copy.Canvas().GetPixel(1, 1), ColorAt(0));
  EXPECT_EQ(Copy.Canvas().GetPixel(2, 1), ColorAt(1));
  EXPECT_EQ(Copy.Canvas().GetPixel(1, 2), ColorAt(2));
  EXPECT_EQ(Copy.Canvas().GetPixel(2, 2), ColorAt(3));
  // The same bitmap until it is freed.
  EXPECT_EQ(L.Gif->GetBitmap(), Cached);
  // A bitmap destination takes the cached bitmap.
  TBitmap Dest;
  Dest.Assign(L.Gif.get());
  EXPECT_EQ(Dest.Width(), 4);
}

TEST(GifDraw, TransparentPixelsLeaveTheCanvas) {
  TGifBuilder B(3, 1, 2, "GIF89a", 0, Colors);
  B.Control(0, 0, 1).Pixels(0, 0, 3, 1, {0, 1, 2}).Trailer();
  TLoaded L = Load(B.Bytes);
  ASSERT_EQ(L.Error, "");
  auto Target = FilledBitmap(6, 2, clFuchsia);
  L.Gif->Draw(Target->Canvas(), Rect(0, 0, 6, 2));  // stretched twice
  const TColor Expected[6] = {ColorAt(0), ColorAt(0), clFuchsia, clFuchsia, ColorAt(2), ColorAt(2)};
  for (int X = 0; X < 6; ++X)
    for (int Y = 0; Y < 2; ++Y) EXPECT_EQ(Target->Canvas().GetPixel(X, Y), Expected[X]) << X << ", " << Y;
  // Without drTransparent the transparent entry's own colour is drawn.
  L.Gif->DrawOptions &= ~drTransparent;
  L.Gif->Draw(Target->Canvas(), Rect(0, 0, 6, 2));
  EXPECT_EQ(Target->Canvas().GetPixel(2, 0), ColorAt(1));
}

TEST(GifDraw, IndicesPastTheTable) {
  // A table of 2 under pixels of 3, and a transparent index far past it.
  const TBytes File = TGifBuilder(2, 2, 1).Control(0, 0, 200).Pixels(0, 0, 2, 2, {0, 1, 3, 3}).Trailer().Bytes;
  TLoaded L = Load(File);
  ASSERT_EQ(L.Error, "");
  TGIFSubImage* F = L.Frame(0);
  EXPECT_FALSE(F->HasMask());  // no pixel is the transparent index
  auto Target = FilledBitmap(2, 2, clFuchsia);
  L.Gif->Draw(Target->Canvas(), Rect(0, 0, 2, 2));
  EXPECT_EQ(Target->Canvas().GetPixel(1, 0), clWhite);
  EXPECT_EQ(Target->Canvas().GetPixel(0, 1), clBlack);  // past the table: black
  // The dithered renderer asks the table for each colour: past it, a warning and entry 0.
  TLoaded D = Load(File);
  std::vector<std::string> W;
  D.Gif->OnWarning = [&](TObject*, uint8_t, const std::string& M) { W.push_back(M); };
  D.Gif->DrawOptions &= ~drAutoDither;
  ASSERT_TRUE(D.Gif->DoDither());
  TBitmap* R = D.Frame(0)->GetBitmap();
  ASSERT_NE(R, nullptr);
  // Two pixels and the transparent index.
  EXPECT_EQ(std::count(W.begin(), W.end(), std::string(sBadColorIndex)), 3);
  EXPECT_EQ(R->ScanLine(1)[0], 0);  // entry 0 is black: web colour 0
}

TEST(GifDraw, ClipboardFormOfTheFile) {
  const TBytes File = TGifBuilder(2, 2).Pixels(0, 0, 2, 2, {0, 1, 1, 0}).Trailer().Bytes;
  HGLOBAL Block = GlobalAlloc(File.size());
  std::memcpy(GlobalLock(Block), File.data(), File.size());
  TGIFPicture Gif;
  Gif.LoadFromClipboardFormat(CF_GIF, Block, nullptr);
  GlobalFree(Block);
  ASSERT_EQ(Gif.Images->Count(), 1);
  EXPECT_EQ(Gif.Images->GetFrame(0)->Data, TBytes({0, 1, 1, 0}));
  try {
    Gif.LoadFromClipboardFormat(CF_DIB, nullptr, nullptr);
    ADD_FAILURE();
  } catch (const GIFException& E) {
    EXPECT_STREQ(E.what(), sUnsupportedClipboard);
  }
}

// The screen after each frame as a viewer composes it: disposal 2 clears to "no colour" (-1),
// 3 restores what was there before, transparent pixels leave what is under them.
std::vector<std::vector<int32_t>> Compose(TGIFPicture& G) {
  const int W = G.GetWidth(), H = G.GetHeight();
  std::vector<int32_t> Screen(static_cast<size_t>(W * H), -1), Saved;
  std::vector<std::vector<int32_t>> Out;
  const TGIFSubImage* Prev = nullptr;
  for (int I = 0; I < G.Images->Count(); ++I) {
    TGIFSubImage* F = G.Images->GetFrame(I);
    if (F->Empty()) continue;
    if (Prev != nullptr && Prev->GraphicControlExtension != nullptr) {
      const uint8_t D = Prev->GraphicControlExtension->GetDisposal();
      if (D == 2)
        for (int Y = Prev->Top(); Y < Prev->Top() + Prev->Height(); ++Y)
          for (int X = Prev->Left(); X < Prev->Left() + Prev->Width(); ++X) Screen[static_cast<size_t>(Y * W + X)] = -1;
      if (D == 3) Screen = Saved;
    }
    Saved = Screen;
    const int T = F->TransparentIndex();
    for (int Y = 0; Y < F->Height(); ++Y)
      for (int X = 0; X < F->Width(); ++X) {
        const uint8_t P = F->GetScanline(Y)[X];
        if (P == T) continue;
        const TGIFColor C = F->ActiveColorMap().Entry(P);
        Screen[static_cast<size_t>((F->Top() + Y) * W + F->Left() + X)] = RGB(C.Red, C.Green, C.Blue);
      }
    Out.push_back(Screen);
    Prev = F;
  }
  return Out;
}

TEST(GifOptimize, FramesKeepTheirPicture) {
  // Three frames of 8 x 8: the second changes a 2 x 2 block of the first, the third a 3 x 1 row
  // of the second; a comment, a loop and graphic controls that say nothing.
  TBytes P0(64);
  for (int I = 0; I < 64; ++I) P0[static_cast<size_t>(I)] = static_cast<uint8_t>((I * 5 + I / 8) % 4);
  TBytes P1 = P0, P2;
  for (int Y = 2; Y < 4; ++Y)
    for (int X = 5; X < 7; ++X) P1[static_cast<size_t>(Y * 8 + X)] = static_cast<uint8_t>((P0[static_cast<size_t>(Y * 8 + X)] + 1) % 4);
  P2 = P1;
  for (int X = 1; X < 4; ++X) P2[static_cast<size_t>(6 * 8 + X)] = static_cast<uint8_t>((P1[static_cast<size_t>(6 * 8 + X)] + 2) % 4);
  TGifBuilder B(8, 8, 2, "GIF89a", 0, Colors);
  B.Loop(0).Comment("drop me").Control(1, 10).Pixels(0, 0, 8, 8, P0).Control(0, 0).Pixels(0, 0, 8, 8, P1).Control(1, 20).Pixels(0, 0, 8, 8, P2).Trailer();
  TLoaded L = Load(B.Bytes);
  ASSERT_EQ(L.Error, "");
  const auto Before = Compose(*L.Gif);
  L.Gif->Optimize(ooCrop | ooMerge | ooCleanup | ooColorMap, crNone, dmNearest, 8);
  ASSERT_EQ(L.Gif->Images->Count(), 3);
  EXPECT_EQ(Compose(*L.Gif), Before);
  // The second and third frames are cut to what changed.
  EXPECT_EQ(L.Frame(1)->BoundsRect(), Rect(5, 2, 7, 4));
  EXPECT_EQ(L.Frame(2)->BoundsRect(), Rect(1, 6, 4, 7));
  EXPECT_TRUE(L.Frame(1)->Transparent);
  // The comment went; the loop of the first frame stays; the second frame's control is needed
  // for its transparency.
  TGIFSubImage* F0 = L.Frame(0);
  for (TGIFItem* E : F0->Extensions.Items) EXPECT_EQ(dynamic_cast<TGIFCommentExtension*>(E), nullptr);
  EXPECT_NE(dynamic_cast<TGIFAppExtNSLoop*>(F0->Extensions.GetExtension(0)), nullptr);
  // The file written still reads with giflib as the frames say.
  TMemoryStream M;
  L.Gif->SaveToStream(M);
  const TBytes Out = Bytes(M);
  const TLoaded R = Load(Out);
  const TOracle O = Oracle(Out);
  ASSERT_EQ(O.Error, "");
  ExpectSameAsGiflib(R, O.Gif, "optimised");
  EXPECT_EQ(Compose(*R.Gif), Before);
  EXPECT_LT(Out.size(), B.Bytes.size());
  // The reduction that needs a palette is refused.
  try {
    L.Gif->Optimize(ooReduceColors, crPalette, dmNearest, 8);
    ADD_FAILURE();
  } catch (const GIFException& E) {
    EXPECT_STREQ(E.what(), sInvalidReduction);
  }
}

TEST(GifOptimize, CropAndMergeOfOneFrame) {
  // Crop: a transparent border goes; a frame of nothing else is cleared.
  TLoaded L = Load(TGifBuilder(4, 3, 2).Control(0, 0, 3).Pixels(0, 0, 4, 3, {3, 3, 3, 3, 3, 1, 2, 3, 3, 3, 3, 3})
                       .Control(0, 0, 3).Pixels(0, 0, 4, 3, TBytes(12, 3)).Trailer().Bytes);
  ASSERT_EQ(L.Error, "");
  L.Frame(0)->Crop();
  EXPECT_EQ(L.Frame(0)->BoundsRect(), Rect(1, 1, 3, 2));
  EXPECT_EQ(L.Frame(0)->Data, TBytes({1, 2}));
  L.Frame(1)->Crop();
  EXPECT_TRUE(L.Frame(1)->Empty());
  // Merge: pixels equal to those under them become a new transparent entry (black, added to
  // the frame's own table) with a graphic control to say so.
  TLoaded M = Load(TGifBuilder(3, 1, 0).Pixels(0, 0, 3, 1, {0, 1, 2}, 2, false, 2).Pixels(0, 0, 3, 1, {0, 2, 2}, 2, false, 2).Trailer().Bytes);
  ASSERT_EQ(M.Error, "");
  TGIFSubImage* Second = M.Frame(1);
  Second->ColorMap.Delete(3);  // room for the new entry
  Second->Merge(M.Frame(0));
  ASSERT_TRUE(Second->Transparent);
  EXPECT_EQ(Second->TransparentIndex(), 3);
  EXPECT_EQ(Second->Data, TBytes({3, 2, 3}));
  EXPECT_EQ(Second->ColorMap.Entry(3), TGIFColor{});
  // No merge under a frame that is restored afterwards, nor with a full table.
  TLoaded N = Load(TGifBuilder(3, 1, 2).Control(2, 0).Pixels(0, 0, 3, 1, {0, 1, 2}).Pixels(0, 0, 3, 1, {0, 1, 2}).Trailer().Bytes);
  N.Frame(1)->Merge(N.Frame(0));
  EXPECT_FALSE(N.Frame(1)->Transparent);
}

}  // namespace
}  // namespace mq::test
