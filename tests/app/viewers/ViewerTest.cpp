// The picture viewer as a window (offscreen): its size against the work area, the display modes
// by key, the popup rule, the wheel and the scroll keys, the full-screen window and back, the
// launchers' failures, "qview.ini" and a picture in memory.
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>

#include "app/UVistrane2.h"
#include "app/ViewerControls.h"
#include "app/WBorderless.h"
#include "app/WVistrane2.h"
#include "platform/core/IniFiles.h"
#include "tests/app/viewers/ViewerTestSupport.h"

namespace mq::test {
namespace {

using Viewer = ViewerTest;

// Each case opens a fresh viewer, measures it while its modal loop runs, and compares the result
// with a size built from the picture plus the window's own parts. The limits are rounded, not cut:
// 738 x 0.97 = 715.86 gives 716.
TEST_F(Viewer, WindowSizeAgainstTheWorkArea) {
  // The work area is 1024 x 738: 0.97 of it is 993 x 716.
  const struct {
    const char* Case;
    int W, H;
    bool HorzBar, VertBar;
  } Cases[] = {
      {"smaller", 200, 100, false, false},
      {"wider", 1500, 200, true, false},
      {"taller", 200, 1500, false, true},
      {"larger", 1200, 900, true, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Case);
    TfrmSimple V;
    V.LoadPicture(Picture(C.W, C.H));
    QSize Size, Box;
    bool H = false, Vb = false;
    InModal(V, [&] {
      Size = V.size();
      Box = V.ScrollBox->size();
      H = V.ScrollBox->HorzBarVisible();
      Vb = V.ScrollBox->VertBarVisible();
      PressKey(&V, Qt::Key_Escape);
    });
    // The heights and widths of the bars come from the widgets themselves, so the expectation
    // holds whatever style draws them.
    const int Status = V.StatusBar->sizeHint().height(), Menu = V.mMainMenu->sizeHint().height();
    const int HBar = V.ScrollBox->HorzBarHeight(), VBar = V.ScrollBox->VertBarWidth();
    // The assignments below override one another, so their order matters. "larger" (1200 x 900)
    // passes all three tests and must end at 993 x 716. A picture too large one way only makes the
    // window grow the other way by the thickness of the scroll bar: "taller" expects 200 + VBar
    // wide.
    QSize Expect(C.W, C.H + Status + Menu);
    if (C.W > 1024) Expect = QSize(993, C.H + Status + Menu + HBar);
    if (C.H > 738) Expect = QSize(C.W + VBar, 716);
    if (C.W > 1024 && C.H > 738) Expect = QSize(993, 716);
    EXPECT_EQ(Size, Expect);
    // The scroll bars lie inside the box, so just the status bar and the menu are taken off.
    EXPECT_EQ(Box, QSize(Expect.width(), Expect.height() - Status - Menu));
    EXPECT_EQ(H, C.HorzBar);
    EXPECT_EQ(Vb, C.VertBar);
    // Centred in the work area (the scripted screen's windows are all 480 x 360).
    ASSERT_FALSE(Screen.Moves.empty());
    EXPECT_EQ(Screen.Moves.back().Left, (1024 - 480) / 2);
    EXPECT_EQ(Screen.Moves.back().Top, (738 - 360) / 2);
    EXPECT_EQ(V.windowTitle().toStdString(), (Dir / "picture.bmp").string());
    EXPECT_EQ(InfoPanel(V).toStdString(), std::to_string(C.W) + " × " + std::to_string(C.H) + "  24bits");
  }
  EXPECT_TRUE(Script.Messages.empty());
  ASSERT_FALSE(Script.Cursors.empty());
  EXPECT_EQ(Script.Cursors.back(), TCursor::crDefault);
}

// F5 switches between actual size and stretch, F6 between actual size and fit. The test also goes
// from one to the other directly, and checks that the fitted picture is made anew when the window
// changes.
TEST_F(Viewer, ModesByKeyAndTheFittedPictureFollowsTheWindow) {
  TfrmSimple V;
  V.LoadPicture(Picture(200, 100));
  std::vector<uint8_t> Modes;
  QRect Actual, Centred;
  QSize Fitted1, Fitted2, Box1;
  bool AlignedInFit = false;
  InModal(V, [&] {
    Modes.push_back(V.DisplayMode());
    PressKey(&V, Qt::Key_F5);
    Modes.push_back(V.DisplayMode());
    PressKey(V.ScrollBox, Qt::Key_F5);  // wherever the focus is
    Modes.push_back(V.DisplayMode());
    Actual = V.PaintBox->geometry();
    // A window larger than the picture centres it at actual size.
    V.resize(600, V.height() + 200);
    // The box has grown from 200 x 100 to 600 x 300, which puts the picture at (600 - 200) / 2 =
    // 200 and (300 - 100) / 2 = 100.
    Centred = V.PaintBox->geometry();
    // F6 is pressed while the stretch mode is on and must lead straight to the fitted mode. The
    // mode between the two keys is not recorded, so Modes has five entries.
    PressKey(&V, Qt::Key_F5);
    PressKey(&V, Qt::Key_F6);
    Modes.push_back(V.DisplayMode());
    AlignedInFit = V.ScrollBox->ContentAligned();
    Box1 = V.ScrollBox->size();
    // The sizes must be read before the viewer closes, since DrawDIB() is null afterwards.
    Fitted1 = QSize(V.DrawDIB()->GetWidth(), V.DrawDIB()->GetHeight());
    // Just the width shrinks: the box becomes 300 x 300, the width now limits the scale to 1.5,
    // and the picture is 300 x 150.
    V.resize(300, V.height());
    Fitted2 = QSize(V.DrawDIB()->GetWidth(), V.DrawDIB()->GetHeight());
    PressKey(&V, Qt::Key_F6);
    Modes.push_back(V.DisplayMode());
    PressKey(&V, Qt::Key_Return);
  });
  EXPECT_EQ(Modes, (std::vector<uint8_t>{dmActualSize, dmStretch, dmActualSize, dmAspect, dmActualSize}));
  EXPECT_EQ(Actual, QRect(0, 0, 200, 100));
  EXPECT_EQ(Centred, QRect(200, 100, 200, 100));
  EXPECT_TRUE(AlignedInFit);
  // Enlarged to the box: 600 x 300 fits 200 x 100 exactly; 300 wide halves it again.
  EXPECT_EQ(Box1, QSize(600, 300));
  EXPECT_EQ(Fitted1, QSize(600, 300));
  EXPECT_EQ(Fitted2, QSize(300, 150));
  EXPECT_EQ(V.DrawDIB(), nullptr);  // closing frees the pictures
}

// The test picture carries its own coordinates in its colours, so the first and last pixels of the
// stretched copy tell which source pixels they came from. The width sets the scale: 500 / 40 =
// 12.5, and 20 x 12.5 = 250 rows, provided the box is at least that high.
TEST_F(Viewer, TheFittedPictureIsTheSourceStretched) {
  TfrmSimple V;
  V.LoadPicture(Picture(40, 20));
  uint8_t Corner[3] = {}, Far[3] = {};
  QSize Size, Box;
  InModal(V, [&] {
    V.resize(500, 400);
    PressKey(&V, Qt::Key_F6);
    Box = V.ScrollBox->size();
    Size = QSize(V.DrawDIB()->GetWidth(), V.DrawDIB()->GetHeight());
    // An empty picture has no last row or column to address; the size check after the modal run
    // then reports it. The pixels are copied out because the bitmap does not outlive the window.
    if (Size.width() > 0 && Size.height() > 0) {
      std::memcpy(Corner, V.DrawDIB()->GetScanLineRead(0), 3);
      // Three bytes a pixel, in the order blue, green, red: at 500 x 250 this is byte 1497 of row
      // 249.
      std::memcpy(Far, V.DrawDIB()->GetScanLineRead(Size.height() - 1) + 3 * (Size.width() - 1), 3);
    }
    PressKey(&V, Qt::Key_Escape);
  });
  // Enlarged to the width of the box.
  EXPECT_EQ(Size, QSize(500, 250));
  EXPECT_GE(Box.height(), 250);
  EXPECT_EQ(Corner[0], 0);  // column 0, row 0
  EXPECT_EQ(Corner[1], 0);
  EXPECT_EQ(Far[0], 39);  // column 39, row 19
  EXPECT_EQ(Far[1], 19);
  EXPECT_EQ(Far[2], 0x80);
}

TEST_F(Viewer, PaintsThePictureOverTheDesktopColour) {
  TfrmSimple V;
  V.LoadPicture(Picture(200, 100));
  QImage Actual, Stretched, Around;
  InModal(V, [&] {
    // The box becomes 400 x 200, so the picture sits at (100, 50) at actual size and is exactly
    // doubled when stretched.
    V.resize(400, V.height() + 100);
    Actual = V.PaintBox->grab().toImage();
    Around = V.ScrollBox->viewport()->grab().toImage();
    PressKey(&V, Qt::Key_F5);
    Stretched = V.PaintBox->grab().toImage();
    PressKey(&V, Qt::Key_Escape);
  });
  ASSERT_EQ(Actual.size(), QSize(200, 100));
  // Blue is the column, green the row.
  EXPECT_EQ(Actual.pixelColor(10, 5), QColor(0x80, 5, 10));
  EXPECT_EQ(Actual.pixelColor(199, 99), QColor(0x80, 99, 199));
  EXPECT_EQ(Around.pixelColor(1, 1), QColor(0, 0, 0));  // the desktop colour is black
  // Less the offset of (100, 50), this is the picture's pixel (50, 50).
  EXPECT_EQ(Around.pixelColor(150, 100), QColor(0x80, 50, 50));
  ASSERT_EQ(Stretched.size(), QSize(400, 200));
  // Halved and rounded down, (21, 11) is the source pixel (10, 5), the same one as checked at
  // actual size.
  EXPECT_EQ(Stretched.pixelColor(21, 11), QColor(0x80, 5, 10));
}

// Showing the popup menu sets a mark. The next click just clears it, so that a click to dismiss
// the menu does not close the viewer as well; the click after that closes it.
TEST_F(Viewer, APopupThenAClickKeepsTheViewerASecondClickClosesIt) {
  for (bool OnBackground : {false, true}) {
    SCOPED_TRACE(OnBackground ? "background" : "picture");
    TfrmSimple V;
    V.LoadPicture(Picture(100, 50));
    bool Marked = false, OpenAfterFirst = false, MarkCleared = false, StretchChecked = false;
    InModal(V, [&] {
      V.resize(400, 300);  // room around the picture
      // Pressed twice, F5 ends at actual size again, so the popup must not show the stretch item
      // as checked.
      PressKey(&V, Qt::Key_F5);
      PressKey(&V, Qt::Key_F5);
      QWidget* Target = OnBackground ? V.ScrollBox->viewport() : static_cast<QWidget*>(V.PaintBox);
      V.mPopupMenu->popup(V.mapToGlobal(QPoint(20, 20)));
      Marked = V.PopupShown();
      StretchChecked = V.pmStretch->isChecked();
      V.mPopupMenu->hide();
      Click(Target);
      OpenAfterFirst = V.isVisible();
      MarkCleared = !V.PopupShown();
      // No key follows: this click itself has to close the viewer.
      Click(Target);
    });
    EXPECT_TRUE(Marked);
    EXPECT_FALSE(StretchChecked);
    EXPECT_TRUE(OpenAfterFirst);
    EXPECT_TRUE(MarkCleared);
  }
}

TEST_F(Viewer, MenusCheckTheCurrentMode) {
  TfrmSimple V;
  V.LoadPicture(Picture(100, 50));
  bool Stretch = false, Aspect = true, PopupAspect = false;
  InModal(V, [&] {
    PressKey(&V, Qt::Key_F5);
    // Called directly, with no menu opened. One call updates the items of both the main menu and
    // the popup; with true, as below, it also leaves the popup's mark set.
    V.MenuPopup(false);
    Stretch = V.mStretch->isChecked() && V.pmStretch->isChecked();
    PressKey(&V, Qt::Key_F6);
    V.MenuPopup(true);
    Aspect = V.mAspect->isChecked() && !V.mStretch->isChecked();
    PopupAspect = V.pmAspect->isChecked() && V.PopupShown();
    PressKey(&V, Qt::Key_F6);  // a command clears the popup's mark
    EXPECT_FALSE(V.PopupShown());
    V.pmClose->trigger();
  });
  EXPECT_TRUE(Stretch);
  EXPECT_TRUE(Aspect);
  EXPECT_TRUE(PopupAspect);
  EXPECT_FALSE(V.mSaveAs->isEnabled());  // the launchers' setting: save-as is never offered
  EXPECT_EQ(V.mSaveAs->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
  EXPECT_EQ(V.mStretch->shortcut(), QKeySequence(Qt::Key_F5));
  EXPECT_FALSE(V.mtest->isVisible());
}

// The steps are 16 for a wheel notch, 1 for an arrow key, and 200 for Shift with an arrow or for a
// page key. Each entry of Positions follows one action, so the expected list reads as a running
// sum.
TEST_F(Viewer, WheelAndKeysScrollByTheirSteps) {
  TfrmSimple V;
  V.LoadPicture(Picture(300, 2000));
  std::vector<int> Positions;
  int Range = 0, Horizontal = -1;
  InModal(V, [&] {
    auto Pos = [&] { Positions.push_back(V.ScrollBox->VertPosition()); };
    // The range is the full height of the picture, not the furthest position it can scroll to.
    Range = V.ScrollBox->VertRange();
    Wheel(V.PaintBox, true);  // at the top nothing moves
    Pos();
    Wheel(V.PaintBox, false);
    Pos();
    Wheel(V.ScrollBox->viewport(), false);
    Pos();
    Wheel(V.StatusBar, true);  // the whole window's wheel
    Pos();
    PressKey(&V, Qt::Key_Down);
    Pos();
    PressKey(&V, Qt::Key_Down, Qt::ShiftModifier);
    Pos();
    PressKey(&V, Qt::Key_PageDown);
    Pos();
    PressKey(&V, Qt::Key_Up);
    Pos();
    PressKey(&V, Qt::Key_PageUp);
    Pos();
    PressKey(&V, Qt::Key_Up, Qt::ShiftModifier);
    Pos();
    PressKey(&V, Qt::Key_Up, Qt::ShiftModifier);  // at 16: it would go below 0 and stops there
    Pos();
    PressKey(&V, Qt::Key_Up);  // below 1: nothing
    Pos();
    PressKey(&V, Qt::Key_Right);  // no horizontal room
    // Horizontal starts at -1, so the 0 expected below can come just from this reading.
    Horizontal = V.ScrollBox->HorzPosition();
    PressKey(&V, Qt::Key_Escape);
  });
  EXPECT_EQ(Range, 2000);
  EXPECT_EQ(Positions, (std::vector<int>{0, 16, 32, 16, 17, 217, 417, 416, 216, 16, 0, 0}));
  EXPECT_EQ(Horizontal, 0);
}

// The viewer enters full screen in the fitted mode, the mode is changed there, and the viewer must
// come back with the changed one.
TEST_F(Viewer, FullScreenTakesTheModeAndGivesItBack) {
  TfrmSimple V;
  V.LoadPicture(Picture(200, 100));
  QRect FittedBox, ActualBox;
  bool FullScreen = false, PopupKept = false;
  uint8_t Back = 99;
  bool ViewerAligned = true;
  InModal(V, [&] {
    PressKey(&V, Qt::Key_F6);
    // Set up before F7 is pressed, because the full-screen window runs its own modal loop inside
    // that key press. Back is read once it has closed.
    WhenModal([&] {
      auto* F = ModalWindow<TfrmBorderless>();
      if (!F) return;
      FullScreen = F->windowState() & Qt::WindowFullScreen;
      FittedBox = F->PaintBox->geometry();
      PressKey(F, Qt::Key_F6);  // fitted -> actual size
      ActualBox = F->PaintBox->geometry();
      // As in the viewer, a popup shown and hidden uses up the next click, so the window must stay
      // open.
      F->mPopupMenu->popup(QPoint(5, 5));
      F->mPopupMenu->hide();
      Click(F->PaintBox);
      PopupKept = F->isVisible();
      PressKey(F, Qt::Key_A);  // any other key closes
    });
    PressKey(&V, Qt::Key_F7);
    Back = V.DisplayMode();
    ViewerAligned = V.ScrollBox->ContentAligned();
    PressKey(&V, Qt::Key_Escape);
  });
  EXPECT_TRUE(FullScreen);
  // The scripted screen is 1024 x 768.
  EXPECT_EQ(FittedBox, QRect(0, 128, 1024, 512));
  // (1024 - 200) / 2 = 412 and (768 - 100) / 2 = 334. The fitted box above is scaled by 1024 / 200
  // = 5.12 to 512 rows, leaving 128 above and below.
  EXPECT_EQ(ActualBox, QRect(412, 334, 200, 100));
  EXPECT_TRUE(PopupKept);
  EXPECT_EQ(Back, dmActualSize);
  EXPECT_FALSE(ViewerAligned);
  EXPECT_TRUE(Script.Messages.empty());
}

// Each failure must give exactly one error box. The same text must end the log, except for a
// missing file given to ViewPictureFile, which logs nothing.
TEST_F(Viewer, LaunchersReportWhatTheyCannotShow) {
  WriteFile(Dir / "garbage.jpg", std::string(300, 'x'));
  const std::string Garbage = (Dir / "garbage.jpg").string();
  const std::string Missing = (Dir / "missing.png").string();
  const struct {
    std::function<void()> Launch;
    std::string Box;
    bool Logged;
  } Cases[] = {
      {[&] { ViewPictureFile(Garbage); }, "Picture not loading.", true},
      {[&] { ShowVistrane(Garbage); }, "Picture not loading.", true},
      {[&] { ViewPictureFile(Missing); }, "ファイルが見つかりません。\n" + Missing, false},
      {[&] { ShowVistrane(Missing); }, "不正なファイル名です。", true},
      {[&] { ShowVistrane(""); }, "不正なファイル名です。", true},
      {[&] { ShowVistrane(Dir.string()); }, "不正なファイル名です。", true},
      {[&] { ShowVistraneGraphic(nullptr); }, "不正な画像オブジェクトです。", true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Box);
    Script.Messages.clear();
    // The log grows from case to case, so just the part added by this launch is compared.
    const std::string Before = Log();
    C.Launch();
    ASSERT_EQ(Script.Messages.size(), 1u);
    EXPECT_EQ(Script.Messages[0].Text, C.Box);
    EXPECT_EQ(Script.Messages[0].Type, TMsgDlgType::mtError);
    const std::string Added = Log().substr(Before.size());
    // A log entry ends with a comma, the text and CR LF, hence the 3. The size is tested first, as
    // the subtraction would wrap round on a shorter entry.
    if (C.Logged)
      EXPECT_TRUE(Added.size() > C.Box.size() + 3 && Added.substr(Added.size() - C.Box.size() - 3) == "," + C.Box + "\r\n")
          << Added;
    else
      EXPECT_EQ(Added, "");
    // The window was never shown, and the cursor is back.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_FALSE(Script.Cursors.empty());
    EXPECT_EQ(Script.Cursors.back(), TCursor::crDefault);
  }
}

// The file gets the defaults from a normal showing, its values are read by a new viewer, and a
// launch that fails recreates it with the defaults.
TEST_F(Viewer, QViewIniKeepsItsValues) {
  const std::string File = Picture(20, 10);
  auto ShowAndClose = [&] {
    // The closing action must be in place first: ShowVistrane returns after the viewer has closed.
    WhenModal([] {
      if (auto* V = ModalWindow<TfrmSimple>()) PressKey(V, Qt::Key_Escape);
    });
    ShowVistrane(File);
  };
  ShowAndClose();
  {
    const TIniFile Ini(QViewIni());
    EXPECT_EQ(Ini.ReadString("CONFIG", "JPGQUALITY", ""), "80");
    EXPECT_EQ(Ini.ReadString("CONFIG", "PNGCOMPRESS", ""), "-1");
  }
  WriteFile(QViewIni(), "[CONFIG]\r\nJPGQUALITY=90\r\nPNGCOMPRESS=6\r\n");
  {
    TfrmSimple V;
    // The viewer need not be shown: the values are there once it is constructed. 90 and 6 differ
    // from the defaults, so they must come from the file.
    EXPECT_EQ(V.JpegQuality(), 90);
    EXPECT_EQ(V.PngCompress(), 6);
  }
  // A failed launch still writes the file back.
  fs::remove(QViewIni());
  ShowVistrane("");
  EXPECT_EQ(ReadFile(QViewIni()), "[CONFIG]\r\nJPGQUALITY=80\r\nPNGCOMPRESS=-1\r\n");
  EXPECT_EQ(Script.Messages.size(), 1u);
}

// A picture with no file has no path for the caption, so the program's title stands there, and the
// size comes without the bit count although the picture has 24 bits.
TEST_F(Viewer, APictureInMemoryHasTheViewersTitle) {
  TPxDIB D;
  D.SetBitCount(24);
  D.SetWidth(64);
  D.SetHeight(32);
  TShown Shown;
  CloseNextViewer(Shown);
  // D is a local object and stays the caller's; the launcher borrows it while the viewer is open.
  ShowVistraneGraphic(&D);
  EXPECT_EQ(Shown.Title, "Vistrane Version 7.03.00");
  EXPECT_EQ(Shown.Info, "64 × 32");
  EXPECT_TRUE(Script.Messages.empty());
}

}  // namespace
}  // namespace mq::test
