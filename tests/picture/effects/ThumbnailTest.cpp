/*
 * Checks the path from a source picture to a finished thumbnail: fitting a size into a box,
 * scaling with its result codes, then colour texts, frames, drop shadow, rotation, gamma and
 * sharpness. Most picture tests build a TImg, load it into a TPxDIB with ToDIB, run one operation
 * and compare size, pixels or shared data afterwards. Expected pixels come from hand-worked values
 * or from a second route, such as a direct call to Resample or TGEGaussianBlur. The gamma and
 * sharpness effects are cached between calls and hold on to their source, so the test that uses
 * them also releases them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "EffectTestUtil.h"
#include "picture/CAspectRect.h"
#include "picture/UFilter.h"
#include "picture/UGraphicUtils.h"
#include "picture/UResampling.h"

namespace mq::test {
namespace {

// Calculate takes the smaller of the two side ratios, caps it at 1 unless enlarging is allowed,
// and scales both sides by it. For 300x100 in 160x120 the ratios are 0.533 and 1.2, so the result
// is 160x53. For 4000x10 the ratio 0.04 turns the height 0.4 into 0, which is a legal outcome here
// that callers have to handle.
TEST(AspectRect, FitsIntoTheBox) {
  struct Case {
    TARSize Box, Size;
    bool Enlarge;
    TARSize Fitted;
    // Kept as a float because the comparison below is exact: Ratio() has to return the
    // single-precision value widened to double, and 0.4 written as a double would differ.
    float Ratio;
  };
  const Case Cases[] = {
      {{160, 120}, {400, 300}, false, {160, 120}, 0.4f},
      {{160, 120}, {100, 50}, false, {100, 50}, 1.0f},
      {{160, 120}, {100, 50}, true, {160, 80}, 1.6f},
      {{160, 120}, {300, 100}, false, {160, 53}, 160.0f / 300.0f},
      {{160, 120}, {4000, 10}, false, {160, 0}, 0.04f},
      {{996, 996}, {1000, 1000}, false, {996, 996}, 0.996f},
      {{200, 40}, {100, 100}, false, {40, 40}, 0.4f},
  };
  for (const auto& C : Cases) {
    TARAspectRect A;
    TARSize Size = C.Size;
    // Starts with junk values so that a Calculate that leaves Bounds alone is noticed.
    TRect Bounds{9, 9, 9, 9};
    A.Calculate(C.Box, Size, C.Enlarge, Bounds);
    EXPECT_EQ(Size.Width, C.Fitted.Width) << C.Size.Width << "x" << C.Size.Height;
    EXPECT_EQ(Size.Height, C.Fitted.Height) << C.Size.Width << "x" << C.Size.Height;
    EXPECT_EQ(Bounds, (TRect{0, 0, C.Fitted.Width, C.Fitted.Height}));
    EXPECT_EQ(A.Ratio(), double(C.Ratio));
  }
  // A zero side fits nothing and keeps the last ratio; a negative margin is stored as 0.
  TARAspectRect A;
  // Enlarging is allowed in both rounds, so only the zero side can be what stops the fit. The size
  // stays as passed, the bounds become empty, and the ratio is still the 1.0 of a fresh object.
  for (auto [Box, Size] : {std::pair<TARSize, TARSize>{{0, 120}, {10, 10}}, {{160, 120}, {10, 0}}}) {
    TRect Bounds{1, 2, 3, 4};
    TARSize S = Size;
    A.Calculate(Box, S, true, Bounds);
    EXPECT_EQ(S.Width, Size.Width);
    EXPECT_EQ(Bounds, TRect{});
    EXPECT_EQ(A.Ratio(), 1.0);
  }
  A.SetMargin(-5);
  EXPECT_EQ(A.Margin(), 0);
  A.SetMargin(10);
  TARSize S{100, 100};
  TRect Bounds;
  // The margin comes off both ends of each side: 120 - 2 * 10 leaves 100, so the 100x100 size
  // stays as it is although enlarging is allowed.
  A.Calculate({120, 120}, S, true, Bounds);
  EXPECT_EQ(S.Width, 100);
}

// FitSize changes W and H in place and returns the ratio as a rounded percentage. The sides follow
// the unrounded ratio: 1000 into 996 reports 100 percent, yet the sides become 996. A box with a
// zero side reports 100 and leaves the size alone.
TEST(Thumbnail, FitSizePercent) {
  struct Case {
    int32_t BW, BH, W, H;
    bool Enlarge;
    int32_t Percent, FW, FH;
  };
  for (const Case& C : {Case{160, 120, 4000, 10, false, 4, 160, 0}, Case{996, 996, 1000, 1000, false, 100, 996, 996},
                        Case{160, 120, 100, 50, true, 160, 160, 80}, Case{0, 120, 100, 50, true, 100, 100, 50}}) {
    int32_t W = C.W, H = C.H;
    EXPECT_EQ(FitSize(C.BW, C.BH, W, H, C.Enlarge), C.Percent);
    EXPECT_EQ(W, C.FW);
    EXPECT_EQ(H, C.FH);
  }
}

TEST(Thumbnail, ScaleResultCodesAndSizes) {
  struct Case {
    const char* Name;
    int32_t SrcW, SrcH, W, H;
    bool KeepAspect, AllowEnlarge;
    int32_t Mode;
    // Percent is -1 when the sides are scaled without keeping the aspect, as no single ratio
    // describes them. It stays at the caller's value if the frame is refused, but is already set
    // when a later check fails, as with 4 for the zero height and 40 for the bad mode.
    int32_t Result, Percent, OutW, OutH;
    // True where the picture already fits and is not enlarged: the destination then shares the
    // source's pixels. This cannot be decided from the percentage, since 1000x1000 into 996x996
    // also reports 100 but has to be scaled.
    bool SharesSource;
  };
  // With a minimum of 48x48, a frame or a fitted image is refused only if both sides fall short: a
  // 40x40 frame fails while 40x100 passes. 100x100 in a 200x40 frame fits as 40x40 and is
  // therefore too small. Mode 5 is refused when shrinking but ignored when enlarging.
  const Case Cases[] = {
      {"frame too small", 100, 100, 40, 40, true, false, 100, thFrameTooSmall, -7, 0, 0, false},
      {"one side large enough", 100, 100, 40, 100, false, false, 100, thOK, -1, 40, 100, false},
      {"zero height", 4000, 10, 160, 120, true, false, 100, thZeroSize, 4, 0, 0, false},
      {"image too small", 100, 100, 200, 40, true, false, 100, thImageTooSmall, 40, 0, 0, false},
      {"fits, no enlarging", 100, 80, 160, 120, true, false, 100, thOK, 100, 100, 80, true},
      {"enlarge", 100, 50, 160, 120, true, true, 100, thOK, 160, 160, 80, false},
      {"distorted copy", 100, 80, 160, 120, false, false, 100, thOK, 100, 100, 80, true},
      {"distorted shrink", 200, 80, 160, 120, false, false, 100, thOK, -1, 160, 120, false},
      {"rounds to 100", 1000, 1000, 996, 996, true, false, 100, thOK, 100, 996, 996, false},
      {"bad mode shrinking", 400, 300, 160, 120, true, false, 5, thBadMode, 40, 0, 0, false},
      {"bad mode enlarging", 100, 50, 160, 120, true, true, 5, thOK, 160, 160, 80, false},
      {"bilinear", 400, 300, 160, 120, true, false, 6, thOK, 40, 160, 120, false},
      {"bicubic", 400, 300, 160, 120, true, false, 7, thOK, 40, 160, 120, false},
  };
  for (const auto& C : Cases) {
    TPxDIB Src, Dst;
    ToDIB(RandomImg(C.SrcW, C.SrcH, 11), Src);
    // The 3x3 picture is a marker: if the width is still 3 after a failure, the destination was
    // not replaced.
    ToDIB(UniformImg(3, 3, 0, 0, 0), Dst);
    // A value no case expects from the calculation, so an untouched Percent can be told from a
    // computed one.
    int32_t Percent = -7;
    EXPECT_EQ(ScaleToThumbnail(Src, Dst, C.W, C.H, 48, 48, C.KeepAspect, C.AllowEnlarge, nullptr, nullptr, Percent,
                               C.Mode, true),
              C.Result)
        << C.Name;
    EXPECT_EQ(Percent, C.Percent) << C.Name;
    if (C.Result == thOK) {
      EXPECT_EQ(Dst.Width(), C.OutW) << C.Name;
      EXPECT_EQ(Dst.Height(), C.OutH) << C.Name;
      EXPECT_EQ(Dst.SharesDataWith(Src), C.SharesSource) << C.Name;
    } else {
      EXPECT_EQ(Dst.Width(), 3) << C.Name;
    }
  }
}

TEST(Thumbnail, ScaleCancelAndExceptions) {
  TPxDIB Src, Dst;
  ToDIB(RandomImg(400, 300, 12), Src);
  ToDIB(UniformImg(3, 3, 0, 0, 0), Dst);
  const bool Cancel = true;
  int32_t Percent = 0;
  // The flag is set before the call, so the scaling reports thAborted and the destination keeps
  // its old picture.
  EXPECT_EQ(ScaleToThumbnail(Src, Dst, 160, 120, 48, 48, true, false, &Cancel, nullptr, Percent, 100, true), thAborted);
  EXPECT_EQ(Dst.Width(), 3);
  // Not keeping the aspect with a zero width asks the resampler for nothing: its refusal is an
  // exception, logged and passed on when asked, else reported.
  EXPECT_EQ(ScaleToThumbnail(Src, Dst, 0, 120, 48, 48, false, true, nullptr, nullptr, Percent, 100, false), thException);
  EXPECT_THROW(ScaleToThumbnail(Src, Dst, 0, 120, 48, 48, false, true, nullptr, nullptr, Percent, 100, true), Exception);

  // An 8-bit source of the right size is shared as it is; one to be scaled becomes 24 bits.
  TPxDIB Indexed;
  Indexed.SetWidth(50);
  Indexed.SetHeight(50);
  EXPECT_EQ(ScaleToThumbnail(Indexed, Dst, 160, 120, 48, 48, true, false, nullptr, nullptr, Percent, 100, true), thOK);
  EXPECT_EQ(Dst.GetPixelFormat(), pxPf8Bit);
  // Converting to 24 bits happens on the caller's own source, not on a copy, so Indexed has
  // changed format afterwards. The ratio is the smaller of 160 / 50 and 120 / 50, that is 2.4,
  // which gives 120x120.
  EXPECT_EQ(ScaleToThumbnail(Indexed, Dst, 160, 120, 48, 48, true, true, nullptr, nullptr, Percent, 100, true), thOK);
  EXPECT_EQ(Indexed.GetPixelFormat(), pxPf24Bit);
  EXPECT_EQ(Dst.Width(), 120);
}

// TColor keeps red in the lowest byte while the text puts red first, so the bytes swap ends:
// 0x0080FF is red FF, green 80, blue 00 and reads FF8000. The leading # is optional when reading
// and is not written.
TEST(Thumbnail, ColourTexts) {
  const struct {
    TColor Color;
    const char* Text;
  } Pairs[] = {{0x0080FF, "FF8000"}, {clBlue, "0000FF"}, {clRed, "FF0000"}, {0x000000, "000000"},
               {0x0A0B0C, "0C0B0A"}, {clWhite, "FFFFFF"}};
  for (const auto& P : Pairs) {
    EXPECT_EQ(ColorToHtml(P.Color), P.Text);
    EXPECT_EQ(HtmlToColor(P.Text), P.Color) << P.Text;
    EXPECT_EQ(HtmlToColor(std::string("#") + P.Text), P.Color) << P.Text;
  }
  EXPECT_EQ(HtmlToColor("ff8000"), 0x0080FF);
  EXPECT_EQ(ColorToHtml(clWindow).size(), 6u);  // a system colour is resolved first
  // "12 456" has the right length, so checking the length alone is not enough: each character has
  // to be a hex digit.
  for (const char* Bad : {"", "GG0000", "#", "12 456"}) EXPECT_THROW(HtmlToColor(Bad), EConvertError) << Bad;
}

TEST(Thumbnail, FramesAndShadow) {
  const TImg In = RandomImg(10, 6, 13);
  TPxDIB Src, Dst;
  ToDIB(In, Src);

  // The frame adds its width on both ends of each side, so 10x6 with a width of 3 becomes 16x12
  // and source pixel (0, 0) lands at (3, 3).
  ASSERT_TRUE(AddSnapFrame(Src, Dst, 3, clRed));
  TImg Out = FromDIB(Dst);
  ASSERT_EQ(Out.W, 16);
  ASSERT_EQ(Out.H, 12);
  for (int32_t Y = 0; Y < Out.H; ++Y)
    for (int32_t X = 0; X < Out.W; ++X) {
      const bool Inside = X >= 3 && X < 13 && Y >= 3 && Y < 9;
      // Channel 0 of a TImg is blue and channel 2 is red, whereas TColor wants red lowest, hence
      // the reversed order of the shifts.
      const int32_t Want = Inside ? (In.At(X - 3, Y - 3, 2) | In.At(X - 3, Y - 3, 1) << 8 | In.At(X - 3, Y - 3, 0) << 16) : clRed;
      ASSERT_EQ(PixelColor(Dst, X, Y), Want) << X << "," << Y;
    }

  ASSERT_TRUE(AddOutlineFrame(Src, Dst, clBlue));
  ASSERT_EQ(Dst.Width(), 12);
  ASSERT_EQ(Dst.Height(), 8);
  for (auto [X, Y] : {std::pair{0, 0}, {11, 0}, {0, 7}, {11, 7}, {5, 0}, {0, 4}}) EXPECT_EQ(PixelColor(Dst, X, Y), clBlue);
  EXPECT_EQ(PixelColor(Dst, 1, 1), In.At(0, 0, 2) | In.At(0, 0, 1) << 8 | In.At(0, 0, 0) << 16);

  // Without blur the shadow is the plain rectangle from (10, 10) to (110, 60), right and bottom
  // exclusive, under the picture at (7, 7).
  TPxDIB Big, Shadow;
  ToDIB(UniformImg(100, 50, 0, 255, 0), Big);
  // The width is 100 + 2 * 7 + 3 = 117 and the height 50 + 2 * 7 + 3 = 67: a margin at both ends
  // plus room for the shadow's offset.
  ASSERT_TRUE(AddDropShadow(Big, Shadow, 7, 3, 0, clWhite, clGray));
  ASSERT_EQ(Shadow.Width(), 117);
  ASSERT_EQ(Shadow.Height(), 67);
  // The probes sit on both sides of each edge: (106, 56) is the last picture pixel, (107, 57)
  // already shadow, (109, 59) the last shadow pixel, and (110, 59) and (109, 60) are background
  // again.
  const struct {
    int32_t X, Y;
    TColor C;
  } Probes[] = {{6, 6, clWhite}, {7, 7, clLime}, {106, 56, clLime}, {107, 57, clGray}, {109, 59, clGray},
                {110, 59, clWhite}, {109, 60, clWhite}, {9, 58, clWhite}, {10, 58, clGray}};
  for (const auto& P : Probes) EXPECT_EQ(PixelColor(Shadow, P.X, P.Y), P.C) << P.X << "," << P.Y;
  // With blur the edge softens but the picture stays on top.
  ASSERT_TRUE(AddDropShadow(Big, Shadow, 7, 3, 1, clWhite, clBlack));
  EXPECT_EQ(Shadow.Width(), 117);
  EXPECT_EQ(PixelColor(Shadow, 50, 25), clLime);
  // This column is the first one outside the unblurred shadow. A mixed colour here shows that the
  // blur carries shadow beyond the plain rectangle.
  const int32_t Edge = PixelColor(Shadow, 110, 30);
  EXPECT_NE(Edge, clWhite);
  EXPECT_NE(Edge, clBlack);
  EXPECT_FALSE(AddDropShadow(Big, Shadow, 7, 3, 31, clWhite, clBlack));  // radius refused, logged
}

TEST(Thumbnail, DropShadowIsTheBlurredRectangleUnderTheSource) {
  // The reference: the background with the plain shadow rectangle, blurred by the effect, with
  // the source drawn over it at (Margin, Margin).
  const TImg In = RandomImg(20, 9, 16);
  // With these values the plate is 37x26 and the shadow covers columns 10 to 29 and rows 10 to 18.
  const int32_t Margin = 7, Offset = 3, Range = 2;
  // Three different bytes per colour make swapped channels show up. The call below passes the same
  // colours through RGB, which takes red first.
  const uint8_t Back[3] = {0xEE, 0xDD, 0xCC}, Shade[3] = {0x20, 0x40, 0x60};  // blue, green, red
  TImg Plate{20 + 2 * Margin + Offset, 9 + 2 * Margin + Offset, {}};
  Plate.Px.resize(size_t(Plate.W) * Plate.H * 3);
  for (int32_t Y = 0; Y < Plate.H; ++Y)
    for (int32_t X = 0; X < Plate.W; ++X) {
      const bool InShadow = X >= Margin + Offset && X < 20 + Margin + Offset && Y >= Margin + Offset && Y < 9 + Margin + Offset;
      for (int C = 0; C < 3; ++C) Plate.At(X, Y, C) = InShadow ? Shade[C] : Back[C];
    }
  TPxDIB PlateDIB;
  ToDIB(Plate, PlateDIB);
  TGEGaussianBlur Blur;
  Blur.SetRadius(Range);
  Blur.SetSource(&PlateDIB);
  Blur.Execute();
  // The source goes on after the blur; drawn before it, its pixels would be softened and would
  // bleed into the shadow.
  TImg Want = FromDIB(*Blur.Destination());
  for (int32_t Y = 0; Y < In.H; ++Y)
    for (int32_t X = 0; X < In.W; ++X)
      for (int C = 0; C < 3; ++C) Want.At(X + Margin, Y + Margin, C) = In.At(X, Y, C);

  TPxDIB Src, Dst;
  ToDIB(In, Src);
  ASSERT_TRUE(AddDropShadow(Src, Dst, Margin, Offset, Range, RGB(0xCC, 0xDD, 0xEE), RGB(0x60, 0x40, 0x20)));
  EXPECT_EQ(FromDIB(Dst), Want);
  // The source has to come through unchanged, although its pixels are drawn into the result.
  EXPECT_EQ(FromDIB(Src), In);
}

TEST(Thumbnail, ScaleGivesTheResamplersBytes) {
  // Shrinking in mode 100 and enlarging in any mode both go through the program's own resampler.
  const struct {
    // The first case keeps the aspect yet hits its frame exactly: 52 / 64 is 0.8125, and 48 *
    // 0.8125 is 39. That lets the reference below use the frame size directly as its target.
    int32_t SrcW, SrcH, W, H, Mode;
    bool KeepAspect;
  } Cases[] = {{64, 48, 52, 39, 100, true}, {30, 20, 61, 47, 7, false}, {50, 10, 50, 30, 6, false}};
  for (const auto& C : Cases) {
    const TImg In = RandomImg(C.SrcW, C.SrcH, uint32_t(C.W));
    TPxDIB Src, Dst, Ref, Work;
    ToDIB(In, Src);
    // The reference gets its own pixels because Resample replaces the picture it is given, with
    // Work as its scratch buffer.
    ToDIB(In, Ref);
    int32_t Percent = 0;
    ASSERT_EQ(ScaleToThumbnail(Src, Dst, C.W, C.H, 48, 48, C.KeepAspect, true, nullptr, nullptr, Percent, C.Mode, true), thOK);
    Resample(Ref, Work, C.W, C.H, nullptr, nullptr);
    EXPECT_EQ(FromDIB(Dst), FromDIB(Ref)) << C.SrcW << "x" << C.SrcH << " -> " << C.W << "x" << C.H;
  }
}

// Full turns share the source's pixels, quarter turns swap the sides, and a half turn keeps the
// size but makes new pixels.
TEST(Thumbnail, RotateImageChoosesTheEffect) {
  TPxDIB Src, Dst;
  ToDIB(RandomImg(5, 3, 14), Src);
  const struct {
    float Angle;
    int32_t W, H;
    bool Shares;
  } Cases[] = {{0.0f, 5, 3, true}, {720.0f, 5, 3, true}, {-360.0f, 5, 3, true}, {90.0f, 3, 5, false},
               {-90.0f, 3, 5, false}, {180.0f, 5, 3, false}, {45.5f, 7, 7, false}, {45.0f, 7, 7, false}};
  for (const auto& C : Cases) {
    ASSERT_TRUE(RotateImage(Src, Dst, clWhite, C.Angle)) << C.Angle;
    EXPECT_EQ(Dst.Width(), C.W) << C.Angle;
    EXPECT_EQ(Dst.Height(), C.H) << C.Angle;
    EXPECT_EQ(Dst.SharesDataWith(Src), C.Shares) << C.Angle;
  }
  // -90 is a quarter turn the other way: the top row is the right column read top down.
  ASSERT_TRUE(RotateImage(Src, Dst, clWhite, -90.0f));
  for (int32_t X = 0; X < 3; ++X) EXPECT_EQ(PixelColor(Dst, X, 0), PixelColor(Src, 4, X));
  // A whole angle with no 64-bit integer fails instead of handing back a blank picture.
  for (float Far : {std::numeric_limits<float>::infinity(), 1e30f, -0x1p63f}) {
    Dst.Assign(nullptr);
    EXPECT_FALSE(RotateImage(Src, Dst, clWhite, Far)) << Far;
  }
  // The float is exact, since below 2^25 every even integer has one. 372827 leaves 3 when divided
  // by 4, hence 270 degrees, the same turn as -90.
  ASSERT_TRUE(RotateImage(Src, Dst, clWhite, 33554430.0f));  // 90 x 372827: a quarter turn of 270
  EXPECT_EQ(Dst.Width(), 3);
  EXPECT_EQ(PixelColor(Dst, 0, 0), PixelColor(Src, 4, 0));
}

TEST(Thumbnail, CachedFiltersAndTheirRelease) {
  TPxDIB Src, Dst;
  ToDIB(UniformImg(6, 4, 64, 0, 255), Src);
  // Gamma works with the exponent 1 / 2: 255 * sqrt(64 / 255) is about 127.7 and rounds to 128,
  // while 0 and 255 map to themselves.
  ASSERT_TRUE(ApplyGamma(Src, Dst, 2.0f));
  EXPECT_EQ(FromDIB(Dst), UniformImg(6, 4, 128, 0, 255));
  ASSERT_TRUE(ApplySharpness(Src, Dst, 5));
  EXPECT_EQ(FromDIB(Dst), UniformImg(6, 4, 64, 0, 255));
  // One reference is Src's own and two belong to the effects. Until ReleaseFilterImages runs, the
  // source's pixels stay alive even if the caller drops them.
  EXPECT_EQ(Src.Data().RefCount.load(), 3);  // held by both cached effects
  ReleaseFilterImages();
  EXPECT_EQ(Src.Data().RefCount.load(), 1);
  // A level out of range raises an exception instead of returning false, so callers cannot rely on
  // the result alone.
  EXPECT_THROW(ApplySharpness(Src, Dst, 256), Exception);

  // A level of 0 or a gamma of 1.0 changes nothing: the picture comes back as it is, in 24 bits,
  // not as the effect's blank reset picture.
  TPxDIB Indexed;
  Indexed.SetWidth(5);
  Indexed.SetHeight(3);
  const TImg In = RandomImg(7, 5, 17);
  ToDIB(In, Src);
  const std::function<bool(const TPxDIB&)> NoChange[] = {[&](const TPxDIB& P) { return ApplyGamma(P, Dst, 1.0f); },
                                                         [&](const TPxDIB& P) { return ApplySharpness(P, Dst, 0); }};
  for (const auto& Apply : NoChange) {
    // A fresh marker picture, so a call that returns true without writing Dst is caught.
    ToDIB(UniformImg(2, 2, 9, 9, 9), Dst);
    ASSERT_TRUE(Apply(Src));
    EXPECT_EQ(FromDIB(Dst), In);
    ASSERT_TRUE(Apply(Indexed));
    EXPECT_EQ(Dst.GetPixelFormat(), pxPf24Bit);
    // The 8-bit picture only had its size set, so its pixels are expected to come out black after
    // the conversion.
    EXPECT_EQ(FromDIB(Dst), UniformImg(5, 3, 0, 0, 0));
  }
  ReleaseFilterImages();
  TPxDIB* Made = NewTrueColorDIB();
  ASSERT_NE(Made, nullptr);
  EXPECT_EQ(Made->GetPixelFormat(), pxPf24Bit);
  // The caller owns the picture from NewTrueColorDIB. DisposeDIB takes the pointer by reference
  // and clears it, which guards against later use of the old address through this variable.
  DisposeDIB(Made);
  EXPECT_EQ(Made, nullptr);
}

}  // namespace
}  // namespace mq::test
