// The viewers' geometry as plain functions: the viewer window against the work area, the picture
// at actual size in the viewer, fitted pictures, and the full-screen layout.
#include <gtest/gtest.h>

#include "app/WBorderless.h"
#include "app/WVistrane2.h"

namespace mq {
namespace {

TEST(ViewerGeometry, WindowAgainstTheWorkArea) {
  // Work area 1000 x 700, bars 17 pixels.
  const struct {
    const char* Case;
    int W, H, ExpectW, ExpectH;
  } Cases[] = {
      {"smaller", 400, 300, 400, 300},
      {"as large as the work area", 1000, 700, 1000, 700},
      {"wider", 1200, 300, 970, 317},
      {"taller", 400, 900, 417, 679},
      {"larger", 1200, 900, 970, 679},
      // The horizontal bar makes it higher than the work area: the second rule follows.
      {"wider, then higher by its bar", 1200, 690, 987, 679},
      {"one pixel wider", 1001, 300, 970, 317},
  };
  for (const auto& C : Cases) {
    int W = C.W, H = C.H;
    FitViewerWindow(W, H, 1000, 700, 17, 17);
    EXPECT_EQ(W, C.ExpectW) << C.Case;
    EXPECT_EQ(H, C.ExpectH) << C.Case;
  }
  // 0.97 of the work area is rounded to the nearest pixel.
  int W = 2000, H = 2000;
  FitViewerWindow(W, H, 1366, 738, 17, 17);
  EXPECT_EQ(W, 1325);  // 1325.02
  EXPECT_EQ(H, 716);   // 715.86
}

TEST(ViewerGeometry, PictureAtActualSize) {
  // Scroll box 500 x 400, horizontal bar 15 high, vertical bar 16 wide.
  const struct {
    const char* Case;
    int W, H;
    TRect Expect;
  } Cases[] = {
      {"smaller: centred", 100, 50, Bounds(200, 175, 100, 50)},
      {"wider: left, centred above the bar", 800, 100, Bounds(0, 142, 800, 100)},
      {"as wide: left, centred in the whole height", 500, 100, Bounds(0, 150, 500, 100)},
      {"taller: top, centred beside the bar", 100, 600, Bounds(192, 0, 100, 600)},
      {"as high: top, centred in the whole width", 100, 400, Bounds(200, 0, 100, 400)},
      {"larger: at the origin", 800, 600, Bounds(0, 0, 800, 600)},
      {"wider and as high", 800, 400, Bounds(0, 0, 800, 400)},
  };
  for (const auto& C : Cases) EXPECT_EQ(ActualSizeBox(C.W, C.H, 500, 400, 15, 16), C.Expect) << C.Case;
}

TEST(ViewerGeometry, FittedPictures) {
  const struct {
    int W, H, AreaW, AreaH, ExpectW, ExpectH;
  } Cases[] = {
      {400, 300, 160, 120, 160, 120},
      {100, 50, 160, 120, 160, 80},  // enlarged
      {300, 100, 160, 120, 160, 53},
      {100, 300, 160, 120, 40, 120},
      {2000, 1, 300, 200, 300, 1},   // less than a pixel high still draws one row
      {1, 5000, 300, 200, 1, 200},
  };
  for (const auto& C : Cases) {
    const TARSize S = FittedPictureSize(C.W, C.H, C.AreaW, C.AreaH);
    EXPECT_EQ(S.Width, C.ExpectW) << C.W << "x" << C.H;
    EXPECT_EQ(S.Height, C.ExpectH) << C.W << "x" << C.H;
  }
  EXPECT_EQ(CentredOffset(160, 80, 160, 120).Y, 20);
  EXPECT_EQ(CentredOffset(160, 80, 161, 120).X, 0);
  EXPECT_EQ(CentredOffset(200, 80, 160, 120).X, 0);  // never negative
}

TEST(BorderlessGeometry, TheFourActualSizeCasesAndTheOtherModes) {
  // Screen 1024 x 768.
  const struct {
    const char* Case;
    uint8_t Mode;
    int W, H;
    TPictureLayout Expect;
  } Cases[] = {
      {"the screen's size", dmActualSize, 1024, 768, {false, Bounds(0, 0, 1024, 768), 0, 0}},
      {"smaller both ways", dmActualSize, 200, 100, {false, Bounds(412, 334, 200, 100), 0, 0}},
      {"larger both ways", dmActualSize, 2000, 1000, {false, Bounds(0, 0, 2000, 1000), 2000, 1000}},
      {"wider, lower", dmActualSize, 2000, 300, {false, Bounds(0, 234, 2000, 300), 2000, 0}},
      {"higher, narrower", dmActualSize, 300, 1000, {false, Bounds(362, 0, 300, 1000), 0, 1000}},
      {"as wide, lower", dmActualSize, 1024, 300, {false, Bounds(0, 234, 1024, 300), 0, 0}},
      {"as high, wider", dmActualSize, 2000, 768, {false, Bounds(0, 0, 2000, 768), 2000, 0}},
      {"stretched", dmStretch, 200, 100, {true, TRect{}, 0, 0}},
      {"fitted, enlarged to the width", dmAspect, 100, 50, {false, Bounds(0, 128, 1024, 512), 0, 0}},
      {"fitted, shrunk to the height", dmAspect, 1000, 2000, {false, Bounds(320, 0, 384, 768), 0, 0}},
  };
  for (const auto& C : Cases) {
    TPictureLayout L;
    ASSERT_TRUE(BorderlessLayout(C.Mode, 1024, 768, C.W, C.H, L)) << C.Case;
    EXPECT_EQ(L, C.Expect) << C.Case;
  }
  TPictureLayout L;
  EXPECT_FALSE(BorderlessLayout(dmRedrawing, 1024, 768, 100, 100, L));
  EXPECT_FALSE(BorderlessLayout(2, 1024, 768, 100, 100, L));
}

}  // namespace
}  // namespace mq
