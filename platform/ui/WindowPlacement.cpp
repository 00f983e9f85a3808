#include "platform/ui/WindowPlacement.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <functional>

#if MQ_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include "platform/ui/WindowSeam.h"

namespace mq {

namespace {

TScreenRect FromQt(const QRect& R) { return {R.left(), R.top(), R.left() + R.width(), R.top() + R.height()}; }

// Posted to a window when the window manager has told (again) what frame it gave it.
const QEvent::Type FrameToldEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

#if MQ_HAVE_XCB
// On X11 the window manager tells a window's frame in _NET_FRAME_EXTENTS. Qt reads it too, but
// when it looks before the window manager has written it, it can keep a frame of none for the
// window's whole life; so the frame is read here from the property itself.
xcb_connection_t* XConnection() {
  auto* X11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return X11 ? X11->connection() : nullptr;
}

xcb_atom_t FrameExtentsAtom(xcb_connection_t* C) {
  static xcb_atom_t Atom = XCB_ATOM_NONE;
  if (Atom == XCB_ATOM_NONE) {
    static const char Name[] = "_NET_FRAME_EXTENTS";
    if (xcb_intern_atom_reply_t* R = xcb_intern_atom_reply(C, xcb_intern_atom(C, 1, sizeof Name - 1, Name), nullptr)) {
      Atom = R->atom;
      std::free(R);
    }
  }
  return Atom;
}

bool ToldFrame(const QWidget* W, QMargins& Margins) {
  xcb_connection_t* C = XConnection();
  const WId Id = W->internalWinId();
  if (!C || !Id) return false;
  const xcb_atom_t Atom = FrameExtentsAtom(C);
  if (Atom == XCB_ATOM_NONE) return false;
  xcb_get_property_reply_t* R = xcb_get_property_reply(
      C, xcb_get_property(C, 0, static_cast<xcb_window_t>(Id), Atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
  bool Told = R && R->type == XCB_ATOM_CARDINAL && R->format == 32 && xcb_get_property_value_length(R) == 16;
  if (Told) {
    // Left, right, top, bottom; a side beyond any screen is no frame a window manager gives.
    const auto* V = static_cast<const uint32_t*>(xcb_get_property_value(R));
    for (int I = 0; I < 4; ++I) Told = Told && V[I] <= 0xFFFF;
    if (Told) Margins = QMargins(int(V[0]), int(V[2]), int(V[1]), int(V[3]));
  }
  std::free(R);
  return Told;
}

// Every change of a window's _NET_FRAME_EXTENTS reaches the window as a FrameToldEvent, after Qt
// has seen the change itself.
class TFrameExtentsWatch final : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& Type, void* Message, qintptr*) override {
    if (Type != "xcb_generic_event_t") return false;
    const auto* E = static_cast<const xcb_generic_event_t*>(Message);
    if ((E->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
    const auto* P = static_cast<const xcb_property_notify_event_t*>(Message);
    xcb_connection_t* C = XConnection();
    if (C && P->atom == FrameExtentsAtom(C))
      if (QWidget* W = QWidget::find(static_cast<WId>(P->window))) QCoreApplication::postEvent(W, new QEvent(FrameToldEvent));
    return false;
  }
};

void WatchFrameExtents() {
  static TFrameExtentsWatch Watch;
  static const QCoreApplication* WatchedBy = nullptr;
  if (XConnection() && WatchedBy != qApp) {
    qApp->installNativeEventFilter(&Watch);
    WatchedBy = qApp;
  }
}
#else
bool ToldFrame(const QWidget*, QMargins&) { return false; }
void WatchFrameExtents() {}
#endif

// The frame W has: the window manager's word where there is one, else what Qt knows of it.
QMargins FrameMargins(const QWidget* W) {
  QMargins Told;
  if (ToldFrame(W, Told)) return Told;
  const QRect F = W->frameGeometry(), G = W->geometry();
  return {G.left() - F.left(), G.top() - F.top(), F.right() - G.right(), F.bottom() - G.bottom()};
}

// A window counts as framed once the window manager has told its frame.
bool Framed(const QWidget* W) { return W && W->isVisible() && !FrameMargins(W).isNull(); }

// The frame the window manager gives a window like W: W's own once known (some platforms tell it
// as soon as the window exists, before it is shown), else Like's, else the first framed top-level
// window's (all the program's windows get the same decoration).
QMargins ExpectedMargins(const QWidget* W, const QWidget* Like) {
  if (W->windowFlags() & (Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) ||
      W->windowType() == Qt::Popup || W->windowType() == Qt::ToolTip)
    return {};
  if (W->testAttribute(Qt::WA_WState_Created))
    if (const QMargins Own = FrameMargins(W); !Own.isNull()) return Own;
  if (Framed(Like)) return FrameMargins(Like);
  for (const QWidget* T : QApplication::topLevelWidgets())
    if (T != W && !(T->windowType() == Qt::Popup || T->windowType() == Qt::ToolTip) && Framed(T))
      return FrameMargins(T);
  return {};
}

// Placing reckons with the window's own frame where the platform already knows it.
void EnsureCreated(QWidget* Window) {
  if (!Window->testAttribute(Qt::WA_WState_Created)) (void)Window->winId();
}

// Qt moves a window by the frame it knows of (before the window manager has framed it, and at
// times for good, that is none), and its client area goes where it is moved to less that frame.
// The client is placed so that a frame of Margins lands on Corner.
void PlaceFrame(QWidget* Window, const QPoint& Corner, const QMargins& Margins) {
  const QPoint Known = Window->geometry().topLeft() - Window->pos();
  Window->move(Corner + QPoint(Margins.left(), Margins.top()) - Known);
}

const QWidget* ShownWindow(const QWidget* W) {
  const QWidget* Top = W ? W->window() : nullptr;
  return Top && Top->isVisible() ? Top : nullptr;
}

// Places its window (at every show when asked to) and once more when the window manager's frame
// differs from the one reckoned with.
class TPlacing final : public QObject {
 public:
  explicit TPlacing(QWidget* Window) : QObject(Window) {}
  // Places the window and returns the frame margins it reckoned with.
  std::function<QMargins(QWidget*)> Place;
  bool AtEveryShow = false;

  void PlaceNow(QWidget* W) {
    Reckoned_ = Place(W);
    Watching_ = true;
  }

  // Places the window once more, from the loop, when its frame is known and is not the one
  // reckoned with.
  void Settle(QWidget* W) {
    if (!Watching_ || !W->isVisible()) return;
    const QMargins Margins = FrameMargins(W);
    if (Margins.isNull()) return;
    Watching_ = false;
    if (Margins != Reckoned_) QMetaObject::invokeMethod(this, [this, W] { Place(W); }, Qt::QueuedConnection);
  }

  bool eventFilter(QObject* Object, QEvent* Event) override {
    auto* W = qobject_cast<QWidget*>(Object);
    if (!W || !W->isWindow()) return false;
    switch (Event->type()) {
      case QEvent::Show:
        if (AtEveryShow && !Event->spontaneous()) PlaceNow(W);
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
        // The window manager's frame comes to be known with no Qt event of its own (typically
        // by the first paint); the first of these that sees it settles the place.
        Settle(W);
        break;
      default:
        // On X11 the window manager's word on the frame can come after all of them.
        if (Event->type() == FrameToldEvent) Settle(W);
        break;
    }
    return false;
  }

 private:
  QMargins Reckoned_;
  bool Watching_ = false;
};

TPlacing& PlacingOf(QWidget* Window, std::function<QMargins(QWidget*)> Place) {
  TPlacing* P = nullptr;
  for (QObject* Child : Window->children())
    if ((P = dynamic_cast<TPlacing*>(Child))) break;
  if (!P) {
    P = new TPlacing(Window);
    Window->installEventFilter(P);
    WatchFrameExtents();
  }
  P->Place = std::move(Place);
  return *P;
}

TPlacing& CentringOf(QWidget* Window, QWidget* Owner) {
  return PlacingOf(Window, [Owner = QPointer<QWidget>(Owner)](QWidget* W) { return CentreOverOwner(W, Owner); });
}

QMargins PlaceFrameAt(QWidget* Window, const QPoint& Corner) {
  EnsureCreated(Window);
  const QMargins Margins = ExpectedMargins(Window, nullptr);
  PlaceFrame(Window, Corner, Margins);
  return Margins;
}

}  // namespace

QRect ExpectedFrameGeometry(const QWidget* Window, const QWidget* Like) {
  return Window->geometry().marginsAdded(ExpectedMargins(Window, Like));
}

QMargins CentreOverOwner(QWidget* Window, const QWidget* Owner) {
  EnsureCreated(Window);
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

void MoveFrameTo(QWidget* Window, const QPoint& Corner) { PlaceFrameAt(Window, Corner); }

void MoveFrameAndSettle(QWidget* Window, const QPoint& Corner) {
  if (Window) PlacingOf(Window, [Corner](QWidget* W) { return PlaceFrameAt(W, Corner); }).PlaceNow(Window);
}

void CentreWhenShown(QWidget* Window, QWidget* Owner) {
  if (Window) CentringOf(Window, Owner).AtEveryShow = true;
}

void CentreAndSettle(QWidget* Window, QWidget* Owner) {
  if (Window) CentringOf(Window, Owner).PlaceNow(Window);
}

}  // namespace mq
