#include "platform/ui/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include "platform/ui/WindowSeam.h"

namespace mq {

namespace {

TScreenRect FromQt(const QRect& R) { return {R.left(), R.top(), R.left() + R.width(), R.top() + R.height()}; }

QMargins FrameMargins(const QWidget* W) {
  const QRect F = W->frameGeometry(), G = W->geometry();
  return {G.left() - F.left(), G.top() - F.top(), F.right() - G.right(), F.bottom() - G.bottom()};
}

// A window counts as framed once the window manager has told its frame.
bool Framed(const QWidget* W) { return W && W->isVisible() && !FrameMargins(W).isNull(); }

// The frame the window manager gives a window like W: W's own once known, else Like's, else the
// first framed top-level window's (all the program's windows get the same decoration).
QMargins ExpectedMargins(const QWidget* W, const QWidget* Like) {
  if (W->windowFlags() & (Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) ||
      W->windowType() == Qt::Popup || W->windowType() == Qt::ToolTip)
    return {};
  if (Framed(W)) return FrameMargins(W);
  if (Framed(Like)) return FrameMargins(Like);
  for (const QWidget* T : QApplication::topLevelWidgets())
    if (T != W && !(T->windowType() == Qt::Popup || T->windowType() == Qt::ToolTip) && Framed(T))
      return FrameMargins(T);
  return {};
}

// Qt moves a window by the frame it knows of; before the window manager has framed it, that is
// none, and its client area goes where it is moved to. The client is placed so that a frame of
// Margins lands on Corner.
void PlaceFrame(QWidget* Window, const QPoint& Corner, const QMargins& Margins) {
  if (!Window->testAttribute(Qt::WA_WState_Created)) (void)Window->winId();
  const QPoint Known = Window->geometry().topLeft() - Window->pos();
  Window->move(Corner + QPoint(Margins.left(), Margins.top()) - Known);
}

const QWidget* ShownWindow(const QWidget* W) {
  const QWidget* Top = W ? W->window() : nullptr;
  return Top && Top->isVisible() ? Top : nullptr;
}

// Centres its window (at every show when asked to) and once more when the window manager's frame
// differs from the one reckoned with.
class TCentring final : public QObject {
 public:
  explicit TCentring(QWidget* Window) : QObject(Window) {}
  QPointer<QWidget> Owner;
  bool AtEveryShow = false;

  void Centre(QWidget* W) {
    Reckoned_ = CentreOverOwner(W, Owner);
    Watching_ = true;
  }

  bool eventFilter(QObject* Object, QEvent* Event) override {
    auto* W = qobject_cast<QWidget*>(Object);
    if (!W || !W->isWindow()) return false;
    switch (Event->type()) {
      case QEvent::Show:
        if (AtEveryShow && !Event->spontaneous()) Centre(W);
        break;
      case QEvent::Hide:
        Watching_ = false;
        break;
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::LayoutRequest:
      case QEvent::UpdateRequest:
      case QEvent::Paint:
      case QEvent::WindowActivate:
        // The window manager's frame comes to be known with no event of its own (typically by
        // the first paint); the first of these that sees it settles the place, from the loop.
        if (Watching_ && Framed(W)) {
          Watching_ = false;
          if (FrameMargins(W) != Reckoned_)
            QMetaObject::invokeMethod(this, [this, W] { CentreOverOwner(W, Owner); }, Qt::QueuedConnection);
        }
        break;
      default:
        break;
    }
    return false;
  }

 private:
  QMargins Reckoned_;
  bool Watching_ = false;
};

TCentring& CentringOf(QWidget* Window, QWidget* Owner) {
  TCentring* C = nullptr;
  for (QObject* Child : Window->children())
    if ((C = dynamic_cast<TCentring*>(Child))) break;
  if (!C) {
    C = new TCentring(Window);
    Window->installEventFilter(C);
  }
  C->Owner = Owner;
  return *C;
}

}  // namespace

QRect ExpectedFrameGeometry(const QWidget* Window, const QWidget* Like) {
  return Window->geometry().marginsAdded(ExpectedMargins(Window, Like));
}

QMargins CentreOverOwner(QWidget* Window, const QWidget* Owner) {
  const QWidget* O = ShownWindow(Owner);
  QScreen* Screen = O ? O->screen() : Window->screen();
  if (!Screen) Screen = QGuiApplication::primaryScreen();
  if (!Screen) return {};
  const QRect Area = Screen->availableGeometry();
  const QMargins Margins = ExpectedMargins(Window, O);
  const QSize Frame = Window->size().grownBy(Margins);
  int Left = 0, Top = 0;
  CentredOver(FromQt(O ? O->frameGeometry() : Area), Frame.width(), Frame.height(), FromQt(Area), Left, Top);
  PlaceFrame(Window, QPoint(Left, Top), Margins);
  return Margins;
}

void MoveFrameTo(QWidget* Window, const QPoint& Corner) {
  PlaceFrame(Window, Corner, ExpectedMargins(Window, nullptr));
}

void CentreWhenShown(QWidget* Window, QWidget* Owner) {
  if (Window) CentringOf(Window, Owner).AtEveryShow = true;
}

void CentreAndSettle(QWidget* Window, QWidget* Owner) {
  if (Window) CentringOf(Window, Owner).Centre(Window);
}

}  // namespace mq
