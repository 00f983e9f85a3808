// The full-screen window on its own: it refuses to show without a picture, lays the picture out
// on the scripted screen in each mode, scrolls by the wheel, and closes on any key but F5 and F6
// and on the second click after its popup.
#include <QMenu>

#include "app/ViewerControls.h"
#include "app/WBorderless.h"
#include "tests/app/viewers/ViewerTestSupport.h"

namespace mq::test {
namespace {

using Borderless = ViewerTest;

// A 24-bit picture handed to the window.
void SetPicture(TfrmBorderless& F, int W, int H) {
  TBitmap B;
  B.SetPixelFormat(TPixelFormat::pf24bit);
  B.SetSize(W, H);
  F.SetBorderlessImage(B);
}

TEST_F(Borderless, RefusesToShowWithoutAPicture) {
  TfrmBorderless F;
  try {
    F.ShowModal();
    ADD_FAILURE() << "shown without a picture";
  } catch (const EBLTypeBorderless& E) {
    EXPECT_STREQ(E.what(), "画像が設定されていません。");
  }
  EXPECT_FALSE(F.isVisible());
}

TEST_F(Borderless, KeysSwitchOrClose) {
  const struct {
    int Key;
    bool Closes;
  } Keys[] = {{Qt::Key_F5, false}, {Qt::Key_F6, false}, {Qt::Key_F7, true}, {Qt::Key_Escape, true},
              {Qt::Key_A, true},   {Qt::Key_Return, true}, {Qt::Key_Space, true}};
  for (const auto& K : Keys) {
    SCOPED_TRACE(K.Key);
    TfrmBorderless F;
    F.SetBorderlessMode(dmActualSize);
    SetPicture(F, 300, 200);
    bool Open = false;
    InModal(F, [&] {
      PressKey(F.ScrollBox, K.Key);
      Open = F.isVisible();
      if (Open) F.pmClose->trigger();
    });
    EXPECT_EQ(Open, !K.Closes);
    EXPECT_EQ(F.DisplayMode(), K.Key == Qt::Key_F5 ? dmStretch : K.Key == Qt::Key_F6 ? dmAspect : dmActualSize);
    EXPECT_TRUE(F.BorderlessImage().Empty());  // closing lets the copy go
  }
}

TEST_F(Borderless, ALargePictureScrollsAndTheWheelMovesIt) {
  TfrmBorderless F;
  F.SetBorderlessMode(dmActualSize);
  SetPicture(F, 2000, 3000);
  int HRange = 0, VRange = 0;
  std::vector<int> Positions;
  bool Aligned = true;
  InModal(F, [&] {
    HRange = F.ScrollBox->HorzRange();
    VRange = F.ScrollBox->VertRange();
    Wheel(F.PaintBox, false);
    Positions.push_back(F.ScrollBox->VertPosition());
    Wheel(F.PaintBox, false);
    Positions.push_back(F.ScrollBox->VertPosition());
    Wheel(F.PaintBox, true);
    Positions.push_back(F.ScrollBox->VertPosition());
    PressKey(&F, Qt::Key_F5);  // stretched: nothing scrolls
    Aligned = F.ScrollBox->ContentAligned();
    Positions.push_back(F.ScrollBox->VertPosition());
    F.mPopupMenu->popup(QPoint(1, 1));
    F.mPopupMenu->hide();
    Click(F.ScrollBox->viewport());
    Click(F.PaintBox);
  });
  EXPECT_EQ(HRange, 2000);
  EXPECT_EQ(VRange, 3000);
  EXPECT_EQ(Positions, (std::vector<int>{16, 32, 16, 0}));
  EXPECT_TRUE(Aligned);
  EXPECT_EQ(F.DisplayMode(), dmStretch);
}

}  // namespace
}  // namespace mq::test
