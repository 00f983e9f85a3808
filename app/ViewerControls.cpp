/*
 * Paints pictures through an off-screen image and scrolls, frames and reports mouse input for the
 * windows that show them. A paint event builds a TWidgetCanvas for the exposed part, lets OnPaint
 * draw into it, then copies it to the widget. In the scroll box, changes of content, range or size
 * go through UpdateBars, which settles the bars and then calls PositionContent; scrolling calls
 * PositionContent alone. ConnectPictureMouse joins the signals of both controls to one menu and
 * one click handler.
 */
#include "app/ViewerControls.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QSizeGrip>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

namespace mq {

QColor ToQColor(TColor Color) {
  const TColor C = ColorToRGB(Color);
  return QColor(GetRValue(C), GetGValue(C), GetBValue(C));
}

// ---- TWidgetCanvas ----

TWidgetCanvas::TWidgetCanvas(const QRect& Part, TColor Background) : Part_(Part) {
  // An empty part, or a failed allocation below, leaves Image_ null; the draw calls and PaintTo
  // test for that and do nothing.
  if (Part.width() <= 0 || Part.height() <= 0) return;
  // Blue, green, red bytes: the order every surface of the graphics layer holds.
  Image_ = QImage(Part.size(), QImage::Format_BGR888);
  if (Image_.isNull()) return;
  Image_.fill(ToQColor(Background));
  TSurface24 S;
  // The surface points straight into the pixels of Image_, so the image must not be replaced or
  // resized while the canvas is in use. Rows are padded to four bytes: a width of 5 takes 15 bytes
  // but a stride of 16.
  S.Top = Image_.bits();
  S.Stride = Image_.bytesPerLine();
  S.Width = Image_.width();
  S.Height = Image_.height();
  SetFixedSurface(S);
}

void TWidgetCanvas::DrawAt(int32_t X, int32_t Y, const TGraphic* Graphic) {
  if (Image_.isNull() || Graphic == nullptr) return;
  // Widget coordinates become image coordinates: with the part starting at 100, a graphic at X 30
  // is drawn at -70, so its column 70 lands on the image's first column.
  Draw(X - Part_.left(), Y - Part_.top(), Graphic);
}

void TWidgetCanvas::StretchDrawAt(const TRect& R, const TGraphic* Graphic) {
  if (Image_.isNull() || Graphic == nullptr) return;
  const int32_t L = Part_.left(), T = Part_.top();
  StretchDraw(Rect(R.Left - L, R.Top - T, R.Right - L, R.Bottom - T), Graphic);
}

void TWidgetCanvas::PaintTo(QPainter& Painter) const {
  if (!Image_.isNull()) Painter.drawImage(Part_.topLeft(), Image_);
}

// ---- TViewerPaintBox ----

TViewerPaintBox::TViewerPaintBox(QWidget* Parent) : QWidget(Parent) {
  // Qt then skips erasing the widget before a paint. That relies on the canvas filling the whole
  // exposed rectangle with Color before OnPaint runs.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TViewerPaintBox::paintEvent(QPaintEvent* E) {
  TWidgetCanvas Canvas(E->rect(), Color);
  // A paint that fails leaves the background: nothing may leave a paint event.
  try {
    if (OnPaint) OnPaint(Canvas);
  } catch (...) {
  }
  QPainter P(this);
  Canvas.PaintTo(P);
}

void TViewerPaintBox::contextMenuEvent(QContextMenuEvent* E) {
  // Accepting stops the request from travelling on to a surrounding scroll box, which would ask
  // for the popup a second time.
  E->accept();
  emit popupRequested(E->globalPos());
}

void TViewerPaintBox::mousePressEvent(QMouseEvent* E) {
  if (E->button() == Qt::LeftButton) LeftDown_ = true;
  E->accept();
}

void TViewerPaintBox::mouseReleaseEvent(QMouseEvent* E) {
  if (E->button() != Qt::LeftButton) return;
  // A release counts only after a left press that began here, and only inside the control, so
  // dragging in or out gives no click.
  const bool Click = LeftDown_ && rect().contains(E->position().toPoint());
  LeftDown_ = false;
  E->accept();
  if (Click) emit clicked();
}

// ---- TViewerScrollBox ----

TViewerScrollBox::TViewerScrollBox(QWidget* Parent) : QAbstractScrollArea(Parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  horizontalScrollBar()->setTracking(true);
  verticalScrollBar()->setTracking(true);
  viewport()->setAutoFillBackground(true);
  SetColor(Color_);
}

void TViewerScrollBox::SetContent(QWidget* Content) {
  Content_ = Content;
  // The viewport becomes the parent and so deletes the content with itself. Qt hides a widget when
  // its parent changes, so the content may need showing afterwards.
  if (Content_) Content_->setParent(viewport());
  UpdateBars();
}

void TViewerScrollBox::SetColor(TColor Color) {
  Color_ = Color;
  QPalette P = viewport()->palette();
  P.setColor(QPalette::Window, ToQColor(Color));
  P.setColor(QPalette::Base, ToQColor(Color));  // a scroll area's viewport fills with Base
  viewport()->setPalette(P);
}

void TViewerScrollBox::SetAutoScroll(bool Auto) {
  Auto_ = Auto;
  UpdateBars();
}

void TViewerScrollBox::SetRanges(int32_t Horizontal, int32_t Vertical) {
  HorzFixed_ = std::max(0, Horizontal);
  VertFixed_ = std::max(0, Vertical);
  UpdateBars();
}

void TViewerScrollBox::AlignContent() {
  Aligned_ = true;
  UpdateBars();
}

void TViewerScrollBox::PlaceContent(const TRect& R) {
  Aligned_ = false;
  Place_ = R;
  UpdateBars();
}

int32_t TViewerScrollBox::HorzRange() const {
  if (!Auto_) return HorzFixed_;
  // The range is the right edge, not the width: content placed from 20 to 500 gives 500, so the
  // left margin scrolls too. Fixed ranges, by contrast, apply even to aligned content.
  return Aligned_ || !Content_ ? 0 : std::max(0, Place_.Right);
}

int32_t TViewerScrollBox::VertRange() const {
  if (!Auto_) return VertFixed_;
  return Aligned_ || !Content_ ? 0 : std::max(0, Place_.Bottom);
}

int32_t TViewerScrollBox::HorzPosition() const { return horizontalScrollBar()->value(); }
int32_t TViewerScrollBox::VertPosition() const { return verticalScrollBar()->value(); }
void TViewerScrollBox::SetHorzPosition(int32_t Value) { horizontalScrollBar()->setValue(Value); }
void TViewerScrollBox::SetVertPosition(int32_t Value) { verticalScrollBar()->setValue(Value); }

// The size hint is used because it is available while the bar is hidden, when UpdateBars has to
// decide whether to show it.
int TViewerScrollBox::HorzBarHeight() const { return horizontalScrollBar()->sizeHint().height(); }
int TViewerScrollBox::VertBarWidth() const { return verticalScrollBar()->sizeHint().width(); }

void TViewerScrollBox::ScrollByWheel(int AngleDelta) {
  const int Notches = WheelNotches(AngleDelta, WheelRest_);
  if (Notches != 0) SetVertPosition(VertPosition() - 16 * Notches);
}

// The bars are decided here rather than by Qt, so that they follow the ranges exactly: a bar
// shows when its range exceeds the client size, which the other bar, once shown, narrows.
void TViewerScrollBox::UpdateBars() {
  // Changing a bar policy can resize the viewport and lead back here through resizeEvent; the flag
  // ends that nested call.
  if (Updating_) return;
  Updating_ = true;
  // This is the full size of the box, not the viewport's, which has already lost the space of the
  // bars now showing.
  const int64_t A = width(), B = height();
  const int64_t HS = HorzBarHeight(), VS = VertBarWidth();
  const int64_t HR = HorzRange(), VR = VertRange();
  bool H = HR > A, V = VR > B;
  // With a 400 by 300 box, bars of 16 and content of 410 by 290, the horizontal bar is needed and
  // leaves 284, so the vertical one shows too. The client area is then 384 by 284 and the
  // positions end at 26 and 6.
  if (H && !V) V = VR > B - HS;
  if (V && !H) H = HR > A - VS;
  HorzVisible_ = H;
  VertVisible_ = V;
  setHorizontalScrollBarPolicy(H ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(V ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  const int64_t CW = std::max<int64_t>(0, A - (V ? VS : 0));
  const int64_t CH = std::max<int64_t>(0, B - (H ? HS : 0));
  QScrollBar* HB = horizontalScrollBar();
  QScrollBar* VB = verticalScrollBar();
  HB->setRange(0, static_cast<int>(std::max<int64_t>(0, HR - CW)));
  HB->setPageStep(static_cast<int>(std::max<int64_t>(1, CW)));
  HB->setSingleStep(1);
  VB->setRange(0, static_cast<int>(std::max<int64_t>(0, VR - CH)));
  VB->setPageStep(static_cast<int>(std::max<int64_t>(1, CH)));
  VB->setSingleStep(1);
  Updating_ = false;
  // Needed even when no bar value changed, since the content's rectangle or the viewport's size
  // may have.
  PositionContent();
}

void TViewerScrollBox::PositionContent() {
  if (!Content_) return;
  if (Aligned_)
    Content_->setGeometry(0, 0, viewport()->width(), viewport()->height());
  else
    Content_->setGeometry(Place_.Left - HorzPosition(), Place_.Top - VertPosition(), std::max(0, Place_.Width()),
                          std::max(0, Place_.Height()));
}

void TViewerScrollBox::resizeEvent(QResizeEvent* E) {
  QAbstractScrollArea::resizeEvent(E);
  // The bars are settled before the signal, so a handler of resized sees the new ranges and
  // positions.
  UpdateBars();
  emit resized();
}

// The deltas are ignored because the place is worked out afresh from the bar values.
void TViewerScrollBox::scrollContentsBy(int, int) { PositionContent(); }

bool TViewerScrollBox::viewportEvent(QEvent* E) {
  switch (E->type()) {
    case QEvent::MouseButtonPress: {
      auto* M = static_cast<QMouseEvent*>(E);
      if (M->button() == Qt::LeftButton) LeftDown_ = true;
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* M = static_cast<QMouseEvent*>(E);
      if (M->button() != Qt::LeftButton) return true;
      const bool Click = LeftDown_ && viewport()->rect().contains(M->position().toPoint());
      LeftDown_ = false;
      if (Click) emit clicked();
      return true;
    }
    case QEvent::ContextMenu:
      emit popupRequested(static_cast<QContextMenuEvent*>(E)->globalPos());
      return true;
    default: return QAbstractScrollArea::viewportEvent(E);
  }
}

// Ignored events pass on to the parent widget; the base class would scroll by itself.
void TViewerScrollBox::wheelEvent(QWheelEvent* E) { E->ignore(); }
void TViewerScrollBox::keyPressEvent(QKeyEvent* E) { E->ignore(); }

// ---- TViewerStatusBar ----

TViewerStatusBar::TViewerStatusBar(QWidget* Parent) : QFrame(Parent), Grip_(new QSizeGrip(this)) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QLabel* TViewerStatusBar::AddPanel(const QString& Text, int Width, Qt::Alignment Align) {
  auto* Panel = new QLabel(Text, this);
  Panel->setFrameShape(QFrame::Panel);
  Panel->setFrameShadow(QFrame::Sunken);
  Panel->setAlignment(Align | Qt::AlignVCenter);
  Panels_.emplace_back(Panel, Width);
  // The grip is created before the panels, so without this each new label would cover it.
  Grip_->raise();
  PlacePanels();
  return Panel;
}

QSize TViewerStatusBar::sizeHint() const {
  int Width = 0;
  for (const auto& [Panel, W] : Panels_) Width += W;
  return QSize(Width, fontMetrics().height() + 7);
}

void TViewerStatusBar::resizeEvent(QResizeEvent* E) {
  QFrame::resizeEvent(E);
  PlacePanels();
}

void TViewerStatusBar::PlacePanels() {
  const int H = height();
  int Left = 0;
  for (size_t I = 0; I < Panels_.size(); ++I) {
    auto [Panel, W] = Panels_[I];
    // W is a copy, so the stored width stays. With panels of 100 and 80, a bar 300 wide stretches
    // the last to 200, while one 150 wide leaves it at 80 and cuts it off.
    if (I + 1 == Panels_.size()) W = std::max(W, width() - Left);
    Panel->setGeometry(Left, 2, W - 2, H - 2);
    Left += W;
  }
  const QSize G = Grip_->sizeHint();
  Grip_->setGeometry(width() - G.width(), H - G.height(), G.width(), G.height());
}

bool PopupClosedByClickOn(const QWidget* Area) {
  // This reads the button state at the moment of the call, so it must be asked while the press is
  // still held.
  if (!Area || !(QGuiApplication::mouseButtons() & Qt::LeftButton)) return false;
  return Area->rect().contains(Area->mapFromGlobal(QCursor::pos()));
}

void ConnectPictureMouse(QWidget* Window, TViewerScrollBox* ScrollBox, TViewerPaintBox* PaintBox, QMenu* Menu,
                         bool& PopupShown, const std::function<void()>& Click) {
  QObject::connect(Menu, &QMenu::aboutToHide, Window, [ScrollBox, &PopupShown] {
    // The viewport contains the paint box when that is the content, so one test covers both
    // controls.
    if (PopupClosedByClickOn(ScrollBox->viewport())) PopupShown = false;
  });
  auto Popup = [Menu](const QPoint& Global) { Menu->popup(Global); };
  QObject::connect(PaintBox, &TViewerPaintBox::popupRequested, Window, Popup);
  QObject::connect(ScrollBox, &TViewerScrollBox::popupRequested, Window, Popup);
  QObject::connect(PaintBox, &TViewerPaintBox::clicked, Window, Click);
  QObject::connect(ScrollBox, &TViewerScrollBox::clicked, Window, Click);
}

int WheelNotches(int AngleDelta, int& Rest) {
  Rest += AngleDelta;
  // Three turns of 50 add up to 150, giving one notch and a rest of 30. Division truncates towards
  // zero, so -50 gives no notch and stays in Rest.
  const int N = Rest / 120;
  Rest -= N * 120;
  return N;
}

}  // namespace mq
