// The GIF animation viewer (offscreen, the painter under a fake clock): its size (the picture
// plus the track bar) and place, the speed it starts at and the track bar's changes, the frames
// it shows as it plays, the keys and clicks that close it and the drag that moves it, the
// launcher's choice between it and the picture viewer by content, what the launcher reports,
// and closing while the animation plays.
#include <QSlider>
#include <QFrame>
#include <QImage>

#include "app/UVistrane2.h"
#include "app/ViewerControls.h"
#include "app/WGifView.h"
#include "tests/app/viewers/ViewerTestSupport.h"
#include "tests/codecs/gifpaint/FakeClock.h"
#include "tests/codecs/gifread/GifReadSupport.h"

namespace mq::test {
namespace {

const std::vector<TGIFColor> Colors = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

// Frames of W x H of one colour each (red, green, blue, white, ...), each with the delay given
// (-1: no graphic control), playing for ever.
TBytes Animation(int W, int H, const std::vector<int>& Delays, int GlobalBits = 2) {
  TGifBuilder B(W, H, GlobalBits, "GIF89a", 0, Colors);
  B.Loop(0);
  for (size_t I = 0; I < Delays.size(); ++I) {
    if (Delays[I] >= 0) B.Control(1, Delays[I]);
    B.Pixels(0, 0, W, H, TBytes(static_cast<size_t>(W) * H, static_cast<uint8_t>(I % 4)));
  }
  return B.Trailer().Bytes;
}

// A fake clock and the program's own dispatcher, so that the painters' calls run from the
// windows' event loops as they do in the program.
class GifView : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    SetGIFClock(&Clock);
    SetGIFDispatcher(&Dispatcher);
  }
  void TearDown() override {
    EXPECT_EQ(TGIFPainter::RunningThreads(), 0);
    SetGIFDispatcher(nullptr);
    SetGIFClock(nullptr);
    ViewerTest::TearDown();
  }
  std::string Gif(const TBytes& Bytes, const std::string& Name = "animation.gif") {
    const fs::path P = Dir / Name;
    WriteFile(P, std::string(Bytes.begin(), Bytes.end()));
    return P.string();
  }
  // Lets the event loop run until Done holds; false (and a failure) when it never does, so that
  // a fault fails the test instead of hanging it.
  bool PumpUntil(const std::function<bool()>& Done, const char* What) {
    const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Done()) {
      QCoreApplication::processEvents();
      if (Done()) break;
      if (std::chrono::steady_clock::now() > Limit) {
        ADD_FAILURE() << "never came: " << What;
        return false;
      }
      Dispatcher.WaitQueued(1);
    }
    return true;
  }
  // The painter's next wait (how long it waits for), once it has begun.
  uint32_t NextWait() {
    if (!PumpUntil([&] { return Clock.Waits().size() > Seen; }, "a wait")) return 0;
    return Clock.Waits()[Seen++];
  }
  TFakeClock Clock;
  TQtGIFDispatcher Dispatcher;
  size_t Seen = 0;
};

// The colour the viewer shows at a point of the picture.
QColor Shown(TfrmGifAnimation& F, QPoint At = QPoint(1, 1)) { return F.Image->grab().toImage().pixelColor(At); }

TEST_F(GifView, TheWindowIsThePictureAndItsTrackBarAndPlaysAtHalfSpeed) {
  TfrmGifAnimation F;
  const std::string File = Gif(Animation(40, 30, {-1, -1, -1}));
  F.SetGifFileName(File);
  EXPECT_EQ(F.GetGifFrameCount(), 3);
  EXPECT_EQ(F.GetBackColor(), clBackground);
  QSize Client;
  QRect ImageBox, Panel, Track;
  int Position = 0;
  int32_t Speed = 0, PainterSpeed = 0;
  uint32_t FirstWait = 0;
  bool Maximised = true;
  InModal(F, [&] {
    Client = F.size();
    ImageBox = F.Image->geometry();
    Panel = F.pnlTrackBase->geometry();
    Track = F.TrackBar1->geometry();
    Position = F.TrackBar1->value();
    Speed = F.Picture()->AnimationSpeed;
    if (F.Picture()->DrawPainter) PainterSpeed = F.Picture()->DrawPainter->GetAnimationSpeed();
    Maximised = F.isMaximized();
    // A frame without a delay of its own stays 10 hundredths: 120 ms at full speed, twice that
    // at the starting speed.
    FirstWait = NextWait();
    PressKey(&F, Qt::Key_Escape);
  });
  EXPECT_EQ(Client, QSize(40, 30 + 29));
  EXPECT_EQ(ImageBox, QRect(0, 0, 40, 30));
  EXPECT_EQ(Panel, QRect(0, 30, 40, 29));
  EXPECT_EQ(Track, QRect(0, 0, 127, 29));
  EXPECT_EQ(F.TrackBar1->minimum(), 10);
  EXPECT_EQ(F.TrackBar1->maximum(), 100);
  EXPECT_EQ(F.TrackBar1->singleStep(), 10);
  EXPECT_EQ(F.TrackBar1->tickInterval(), 10);
  EXPECT_EQ(F.TrackBar1->tickPosition(), QSlider::TicksBelow);
  EXPECT_EQ(F.TrackBar1->toolTip().toStdString(), "アニメーションスピードの調節");
  EXPECT_EQ(Position, 50);
  EXPECT_EQ(Speed, 50);
  EXPECT_EQ(PainterSpeed, 50);
  EXPECT_EQ(FirstWait, 240u);
  EXPECT_FALSE(Maximised);
  EXPECT_EQ(F.windowTitle().toStdString(), File);
  // Centred in the work area (the scripted screen's windows are all 480 x 360).
  ASSERT_FALSE(Screen.Moves.empty());
  EXPECT_EQ(Screen.Moves.back().Left, (1024 - 480) / 2);
  EXPECT_EQ(Screen.Moves.back().Top, (738 - 360) / 2);
  ASSERT_FALSE(Script.Cursors.empty());
  EXPECT_EQ(Script.Cursors.front(), TCursor::crHourGlass);
  EXPECT_EQ(Script.Cursors.back(), TCursor::crDefault);
  EXPECT_TRUE(Script.Messages.empty());
}

TEST_F(GifView, TheTrackBarSetsTheSpeedAndThePictureChangesAsItPlays) {
  TfrmGifAnimation F;
  F.SetGifFileName(Gif(Animation(40, 30, {-1, -1, -1, -1})));
  std::vector<uint32_t> Waits;
  std::vector<int32_t> Speeds;
  std::vector<QColor> Seen;
  InModal(F, [&] {
    Seen.push_back(Shown(F));
    Waits.push_back(NextWait());  // at 50
    F.TrackBar1->setValue(100);   // the wait ends at once, the next has the new speed
    Speeds.push_back(F.Picture()->AnimationSpeed);
    Waits.push_back(NextWait());
    Seen.push_back(Shown(F));
    F.TrackBar1->setValue(10);
    Speeds.push_back(F.Picture()->AnimationSpeed);
    Waits.push_back(NextWait());
    Seen.push_back(Shown(F));
    // The arrow keys move it by its line size.
    PressKey(F.TrackBar1, Qt::Key_Right);
    Speeds.push_back(F.Picture()->AnimationSpeed);
    Waits.push_back(NextWait());
    Seen.push_back(Shown(F));
    // Time passes as the frame asks: the next frame comes by itself, the first one again.
    Clock.Advance(Waits.back());
    Waits.push_back(NextWait());
    Seen.push_back(Shown(F));
    PressKey(&F, Qt::Key_Return);
  });
  EXPECT_EQ(Waits, (std::vector<uint32_t>{240, 120, 1200, 600, 600}));
  EXPECT_EQ(Speeds, (std::vector<int32_t>{100, 10, 20}));
  EXPECT_EQ(F.TrackBar1->value(), 20);
  // Red, green, blue, white, then red again.
  EXPECT_EQ(Seen, (std::vector<QColor>{QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255),
                                       QColor(255, 255, 255), QColor(255, 0, 0)}));
}

TEST_F(GifView, APictureLargerThanTheWorkAreaOpensMaximisedAndDoesNotMove) {
  // The work area is 1024 x 738; the track bar's 29 pixels count.
  const struct {
    const char* Case;
    int W, H;
    bool Maximised;
  } Cases[] = {
      {"fits", 300, 200, false},
      {"fits exactly", 1024, 738 - 29, false},
      {"wider", 1025, 20, true},
      {"higher with the track bar", 100, 738 - 28, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Case);
    Screen.Drags.clear();
    TfrmGifAnimation F;
    F.SetGifFileName(Gif(Animation(C.W, C.H, {-1, -1}, 1)));
    bool Maximised = !C.Maximised, Open = false;
    int32_t HorzRange = 0, VertRange = 0;
    InModal(F, [&] {
      Maximised = F.isMaximized();
      HorzRange = F.ScrollBox->HorzRange();
      VertRange = F.ScrollBox->VertRange();
      if (C.Maximised) {
        // A drag does not move a maximised window; the release still closes it.
        const QPointF From(5, 5), To(40, 15);
        QMouseEvent Press(QEvent::MouseButtonPress, From, F.Image->mapToGlobal(From), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(F.Image, &Press);
        QMouseEvent Move(QEvent::MouseMove, To, F.Image->mapToGlobal(To), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(F.Image, &Move);
        QMouseEvent Release(QEvent::MouseButtonRelease, To, F.Image->mapToGlobal(To), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(F.Image, &Release);
        Open = F.isVisible();
      }
      if (F.isVisible()) PressKey(&F, Qt::Key_Escape);
    });
    EXPECT_EQ(Maximised, C.Maximised);
    EXPECT_EQ(HorzRange, C.W);
    EXPECT_EQ(VertRange, C.H);
    EXPECT_FALSE(Open);
    EXPECT_TRUE(Screen.Drags.empty());
  }
}

// What closes the window and what does not: each action is tried on a new window, which is
// then closed with Esc when the action left it open.
TEST_F(GifView, KeysAndClicksCloseADragMovesTheWindow) {
  auto Mouse = [](QWidget* W, QEvent::Type T, QPoint At, Qt::MouseButton Button, Qt::MouseButtons Held) {
    const QPointF Local(At);
    QMouseEvent E(T, Local, W->mapToGlobal(Local), Button, Held, Qt::NoModifier);
    QCoreApplication::sendEvent(W, &E);
  };
  const struct {
    const char* Case;
    std::function<void(TfrmGifAnimation&)> Act;
    bool Closes;
    size_t Drags;
    int32_t Pressed;  // the mark of a pressed left button, which stays once set
  } Cases[] = {
      {"Esc", [](TfrmGifAnimation& F) { PressKey(&F, Qt::Key_Escape); }, true, 0, 0},
      {"Return on the track bar", [](TfrmGifAnimation& F) { PressKey(F.TrackBar1, Qt::Key_Return); }, true, 0, 0},
      {"Enter", [](TfrmGifAnimation& F) { PressKey(F.Image, Qt::Key_Enter); }, true, 0, 0},
      {"another key", [](TfrmGifAnimation& F) { PressKey(&F, Qt::Key_A); }, false, 0, 0},
      {"a click on the picture", [](TfrmGifAnimation& F) { Click(F.Image, QPoint(10, 10)); }, true, 0, 1},
      {"a click beside the picture",
       [](TfrmGifAnimation& F) {
         F.resize(300, 200);
         Click(F.ScrollBox->viewport(), QPoint(250, 100));
       },
       true, 0, 1},
      {"a right click", [&](TfrmGifAnimation& F) {
         Mouse(F.Image, QEvent::MouseButtonPress, QPoint(5, 5), Qt::RightButton, Qt::RightButton);
         Mouse(F.Image, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::RightButton, Qt::NoButton);
       }, false, 0, 0},
      {"a drag",
       [&](TfrmGifAnimation& F) {
         Mouse(F.Image, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
         Mouse(F.Image, QEvent::MouseMove, QPoint(5, 5), Qt::NoButton, Qt::LeftButton);  // not moved yet
         Mouse(F.Image, QEvent::MouseMove, QPoint(20, 12), Qt::NoButton, Qt::LeftButton);
         Mouse(F.Image, QEvent::MouseMove, QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
         Mouse(F.Image, QEvent::MouseButtonRelease, QPoint(30, 20), Qt::LeftButton, Qt::NoButton);
       },
       false, 1, 1},
      {"a drag, then a click",
       [&](TfrmGifAnimation& F) {
         Mouse(F.Image, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
         Mouse(F.Image, QEvent::MouseMove, QPoint(20, 12), Qt::NoButton, Qt::LeftButton);
         Mouse(F.Image, QEvent::MouseButtonRelease, QPoint(20, 12), Qt::LeftButton, Qt::NoButton);
         Click(F.Image, QPoint(20, 12));
       },
       true, 1, 1},
  };
  const std::string File = Gif(Animation(40, 30, {-1, -1}));
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Case);
    Screen.Drags.clear();
    TfrmGifAnimation F;
    F.SetGifFileName(File);
    bool Open = false;
    int32_t Pressed = -1;
    InModal(F, [&] {
      C.Act(F);
      Open = F.isVisible();
      Pressed = F.GetLeftPressed();
      if (Open) PressKey(&F, Qt::Key_Escape);
    });
    EXPECT_EQ(Open, !C.Closes);
    ASSERT_EQ(Screen.Drags.size(), C.Drags);
    if (C.Drags > 0) EXPECT_EQ(Screen.Drags[0], static_cast<TWindowHandle>(&F));
    EXPECT_EQ(Pressed, C.Pressed);
  }
}

TEST_F(GifView, TheWheelScrollsTheWindow) {
  TfrmGifAnimation F;
  F.SetGifFileName(Gif(Animation(60, 400, {-1, -1}, 1)));
  std::vector<int> Positions;
  InModal(F, [&] {
    F.resize(60, 229);  // 200 of the picture shown
    Wheel(F.Image, false);
    Positions.push_back(F.ScrollBox->VertPosition());
    Wheel(F.TrackBar1, false);  // the window's wheel, not the track bar's
    Positions.push_back(F.ScrollBox->VertPosition());
    Wheel(F.Image, true);
    Positions.push_back(F.ScrollBox->VertPosition());
    PressKey(&F, Qt::Key_Escape);
  });
  EXPECT_EQ(Positions, (std::vector<int>{16, 32, 16}));
  EXPECT_EQ(F.TrackBar1->value(), 50);
}

TEST_F(GifView, AGifIsFoundByItsContentAndShownByItsFrames) {
  // One frame of 1 x 1 pixel under a name that says nothing of it: the picture viewer, with the
  // viewer's own caption and the size without a bit count.
  static const unsigned char OneFrame[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                           0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04,
                                           0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01,
                                           0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
  const std::string Single = Gif(TBytes(std::begin(OneFrame), std::end(OneFrame)), "picture.dat");
  TShown Viewer;
  CloseNextViewer(Viewer);
  ViewPictureFile(Single);
  EXPECT_EQ(Viewer.Title, "Vistrane Version 7.03.00");
  EXPECT_EQ(Viewer.Info, "1 × 1");

  // Two frames under the same kind of name: the animation viewer, captioned with the path.
  const std::string Animated = Gif(Animation(12, 8, {5, 5}), "animation.dat");
  std::string Title;
  int Frames = 0;
  bool Other = true;
  WhenModal([&] {
    Other = ModalWindow<TfrmSimple>() != nullptr;
    if (auto* F = ModalWindow<TfrmGifAnimation>()) {
      Title = F->windowTitle().toStdString();
      Frames = F->GetGifFrameCount();
      F->reject();
    }
  });
  ViewPictureFile(Animated);
  EXPECT_FALSE(Other);
  EXPECT_EQ(Title, Animated);
  EXPECT_EQ(Frames, 2);
  EXPECT_TRUE(Script.Messages.empty());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(GifView, TheLauncherReportsWhatItCannotShow) {
  // Frames cut short still play as far as they go; a file cut inside its screen descriptor has
  // no picture at all.
  TBytes Truncated = Animation(20, 20, {5, 5});
  Truncated.resize(10);
  const TBytes NoFrames = TGifBuilder(4, 4).Trailer().Bytes;
  const TBytes NoTable = Animation(4, 4, {5, 5}, 0);
  const struct {
    const char* Case;
    std::string File;
    bool ByContent;  // through the viewers' launcher (the file must look like a GIF)
    std::string Box;  // empty: whatever the codec says
  } Cases[] = {
      {"cut short", Gif(Truncated, "cut.gif"), true, ""},
      {"no frames", Gif(NoFrames, "empty.gif"), true, "不正な画像オブジェクトです。"},
      {"no colour table", Gif(NoTable, "bare.gif"), true, "No global or local color table defined"},
      {"not a GIF", Gif(TBytes(100, 'x'), "other.gif"), false, ""},
      {"missing", (Dir / "missing.gif").string(), false, ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Case);
    Script.Messages.clear();
    const std::string Before = Log();
    if (C.ByContent)
      ViewPictureFile(C.File);
    else
      ShowGifAnimation(C.File);
    ASSERT_EQ(Script.Messages.size(), 1u);
    const std::string Box = Script.Messages[0].Text;
    if (!C.Box.empty()) EXPECT_EQ(Box, C.Box);
    EXPECT_FALSE(Box.empty());
    EXPECT_EQ(Script.Messages[0].Type, TMsgDlgType::mtError);
    const std::string Added = Log().substr(Before.size());
    EXPECT_TRUE(Added.size() > Box.size() + 3 && Added.substr(Added.size() - Box.size() - 3) == "," + Box + "\r\n")
        << Added;
    // No window was shown, and the cursor is back.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    if (!Script.Cursors.empty()) EXPECT_EQ(Script.Cursors.back(), TCursor::crDefault);
  }
}

TEST_F(GifView, ClosingWhileItPlaysLeavesNoThread) {
  // Under the fake clock, while the painter waits for the next frame.
  {
    TfrmGifAnimation F;
    F.SetGifFileName(Gif(Animation(40, 30, {5, 5, 5})));
    bool Waiting = false;
    InModal(F, [&] {
      NextWait();
      Waiting = Clock.Waiting();
      PressKey(&F, Qt::Key_Escape);
    });
    EXPECT_TRUE(Waiting);
  }
  EXPECT_EQ(TGIFPainter::RunningThreads(), 0);
  // Under the real clock, with the frames coming every few milliseconds and their paints and
  // notices queued for the event loop as the window closes.
  SetGIFClock(nullptr);
  for (int Round = 0; Round < 3; ++Round) {
    int Frames = 0;
    {
      TfrmGifAnimation F;
      F.SetGifFileName(Gif(Animation(40, 30, {1, 1, 1, 1})));
      F.Picture()->OnAfterFrame = [&](TObject*) { ++Frames; };
      InModal(F, [&] {
        PumpUntil([&] { return Frames >= 6; }, "six frames");
        PressKey(&F, Qt::Key_Escape);
      });
    }
    EXPECT_GE(Frames, 6);
    EXPECT_EQ(TGIFPainter::RunningThreads(), 0);
  }
}

}  // namespace
}  // namespace mq::test
