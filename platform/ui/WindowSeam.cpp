/*
 * Answers requests to measure, move, enable, drag and open to drops the windows behind opaque
 * handles, either on live Qt widgets or on a script that records them. WindowSeam() chooses at
 * each call: the object held in Current, else a Qt one built on first use. Window positions mean
 * the corner of the outer frame, both measured and moved, so a rectangle read here can be fed back
 * into a move. CentredOver is pure arithmetic and needs no seam.
 */
#include "platform/ui/WindowSeam.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <atomic>

#include "platform/ui/WindowPlacement.h"

namespace mq {

namespace {

// QRect::right() is left + width - 1, so the exclusive edge is summed from the width: 1024 pixels
// from 0 give Right 1024, not 1023.
TScreenRect FromQt(const QRect& R) { return {R.left(), R.top(), R.left() + R.width(), R.top() + R.height()}; }

QWidget* WidgetOf(TWindowHandle W) { return static_cast<QWidget*>(W); }

class TQtWindows final : public IWindowSeam {
 public:
  bool ScreenAreas(TScreenRect& S, TScreenRect& A) override {
    // The cast fails for a null instance and for a plain QCoreApplication, neither of which has
    // screens to ask.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    QScreen* Screen = QGuiApplication::primaryScreen();
    if (!Screen) return false;
    S = FromQt(Screen->geometry());
    A = FromQt(Screen->availableGeometry());
    return true;
  }
  bool WindowRect(TWindowHandle W, TScreenRect& R) override {
    if (!W) return false;
    // A window not framed yet is measured with the frame it is going to get.
    R = FromQt(ExpectedFrameGeometry(WidgetOf(W)));
    return true;
  }
  void MoveWindow(TWindowHandle W, int Left, int Top) override {
    if (W) MoveFrameTo(WidgetOf(W), QPoint(Left, Top));
  }
  void EnableWindow(TWindowHandle W, bool Enable) override {
    if (W) WidgetOf(W)->setEnabled(Enable);
  }
  bool StartWindowDrag(TWindowHandle W) override {
    if (!W) return false;
    QWidget* Widget = WidgetOf(W);
    // The grab of the pressed button goes first, as the original releases its capture.
    if (QWidget* Grabber = QWidget::mouseGrabber()) Grabber->releaseMouse();
    // W may be a child widget, so its top-level window is used; windowHandle() is null until that
    // window is created natively.
    QWindow* Handle = Widget->window()->windowHandle();
    return Handle && Handle->startSystemMove();
  }
  void AcceptDrops(TWindowHandle W, bool Accept) override {
    if (W) WidgetOf(W)->setAcceptDrops(Accept);
  }
};

TQtWindows& DefaultSeam() {
  static TQtWindows Seam;
  return Seam;
}

// Only the pointer swap is atomic. An installed seam must outlive its last use here.
std::atomic<IWindowSeam*> Current{nullptr};

}  // namespace

IWindowSeam& WindowSeam() {
  IWindowSeam* S = Current.load();
  return S ? *S : DefaultSeam();
}

IWindowSeam* SetWindowSeam(IWindowSeam* Seam) {
  IWindowSeam* Old = Current.exchange(Seam);
  // Gives the default's address instead of null, so the result can always be passed back to
  // restore the earlier state.
  return Old ? Old : &DefaultSeam();
}

void CentredOver(const TScreenRect& Owner, int Width, int Height, const TScreenRect& Area, int& Left,
                 int& Top) {
  const auto Fit = [](int Start, int Size, int AreaStart, int AreaEnd) {
    // The far edge is fitted first so that the near edge wins for an oversized frame: height 800
    // in 0..738 gives -62, then 0.
    if (Start + Size > AreaEnd) Start = AreaEnd - Size;
    return Start < AreaStart ? AreaStart : Start;
  };
  Left = Fit(Owner.Left + (Owner.Width() - Width) / 2, Width, Area.Left, Area.Right);
  Top = Fit(Owner.Top + (Owner.Height() - Height) / 2, Height, Area.Top, Area.Bottom);
}

bool TScriptedWindows::ScreenAreas(TScreenRect& S, TScreenRect& A) {
  if (!HasScreen) return false;
  S = Screen;
  A = Available;
  return true;
}

bool TScriptedWindows::WindowRect(TWindowHandle W, TScreenRect& R) {
  if (!W) return false;
  R = Window;
  return true;
}

void TScriptedWindows::MoveWindow(TWindowHandle W, int Left, int Top) {
  Moves.push_back({W, Left, Top});
  // One rectangle serves all handles, so moving one changes what WindowRect reports for the
  // others.
  Window = {Left, Top, Left + Window.Width(), Top + Window.Height()};
}

void TScriptedWindows::EnableWindow(TWindowHandle W, bool Enable) { Enables.emplace_back(W, Enable); }

bool TScriptedWindows::StartWindowDrag(TWindowHandle W) {
  Drags.push_back(W);
  return W != nullptr;
}

void TScriptedWindows::AcceptDrops(TWindowHandle W, bool Accept) { DropSwitches.emplace_back(W, Accept); }

}  // namespace mq
