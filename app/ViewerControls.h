// What the picture viewer and the full-screen window are built of: a scroll box that scrolls one
// control as the class library's scroll box does (a range is the extent of the content, a
// position never leaves 0..range less the client size), a paint box that reports left clicks
// and draws through a callback, and a canvas over a Qt image, through which the program's
// graphics draw into a widget.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QFrame>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "platform/graphics/Graphics.h"

class QLabel;
class QMenu;
class QPainter;
class QSizeGrip;

namespace mq {

QColor ToQColor(TColor Color);

// A canvas over the part Part of a widget. The draw calls here take widget coordinates; what
// falls outside the part is clipped away, so that a large picture costs no more to paint than
// the part of it that is exposed. The part starts filled with Background.
class TWidgetCanvas : public TCanvas {
 public:
  MQ_CLASSNAME(TWidgetCanvas)
  TWidgetCanvas(const QRect& Part, TColor Background);

  // The graphic at its own size with its top left corner at (X, Y).
  void DrawAt(int32_t X, int32_t Y, const TGraphic* Graphic);
  // The graphic stretched over R.
  void StretchDrawAt(const TRect& R, const TGraphic* Graphic);
  void PaintTo(QPainter& Painter) const;

 private:
  QRect Part_;
  QImage Image_;
};

// A control that draws through OnPaint and reports a left click (press and release on it) and a
// request for its popup menu.
class TViewerPaintBox : public QWidget {
  Q_OBJECT
 public:
  explicit TViewerPaintBox(QWidget* Parent = nullptr);
  std::function<void(TWidgetCanvas&)> OnPaint;
  TColor Color = clBackground;

 signals:
  void clicked();
  void popupRequested(const QPoint& Global);

 protected:
  void paintEvent(QPaintEvent* E) override;
  void contextMenuEvent(QContextMenuEvent* E) override;
  void mousePressEvent(QMouseEvent* E) override;
  void mouseReleaseEvent(QMouseEvent* E) override;

 private:
  bool LeftDown_ = false;
};

// A scroll box without border over one content control. The content is either aligned to the
// client area (nothing scrolls) or placed at a rectangle in content coordinates. The ranges are
// the content's right and bottom edge (automatic scrolling) or set by the owner; a bar shows
// when its range exceeds the client size that the other bar leaves. Keys and the wheel are the
// owner's: the box handles neither.
class TViewerScrollBox : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit TViewerScrollBox(QWidget* Parent = nullptr);

  void SetContent(QWidget* Content);
  QWidget* Content() const { return Content_; }
  void SetColor(TColor Color);
  TColor Color() const { return Color_; }
  void SetAutoScroll(bool Auto);
  // The ranges while automatic scrolling is off.
  void SetRanges(int32_t Horizontal, int32_t Vertical);
  void AlignContent();
  void PlaceContent(const TRect& R);
  bool ContentAligned() const { return Aligned_; }

  int32_t HorzRange() const;
  int32_t VertRange() const;
  int32_t HorzPosition() const;
  int32_t VertPosition() const;
  // Kept within 0..range less the client size.
  void SetHorzPosition(int32_t Value);
  void SetVertPosition(int32_t Value);
  bool HorzBarVisible() const { return HorzVisible_; }
  bool VertBarVisible() const { return VertVisible_; }
  // The height of a horizontal bar and the width of a vertical one.
  int HorzBarHeight() const;
  int VertBarWidth() const;
  // The owner's wheel: 16 pixels a notch, up for the wheel turned away from the user (AngleDelta
  // positive); the remainder of a fine-grained wheel is kept for its next turn.
  void ScrollByWheel(int AngleDelta);

 signals:
  void clicked();  // a left click on the area the content leaves
  void popupRequested(const QPoint& Global);
  void resized();

 protected:
  void resizeEvent(QResizeEvent* E) override;
  void scrollContentsBy(int Dx, int Dy) override;
  bool viewportEvent(QEvent* E) override;
  void wheelEvent(QWheelEvent* E) override;
  void keyPressEvent(QKeyEvent* E) override;

 private:
  void UpdateBars();
  void PositionContent();

  QWidget* Content_ = nullptr;
  TColor Color_ = clBackground;
  bool Auto_ = true;
  bool Aligned_ = false;
  TRect Place_;
  int32_t HorzFixed_ = 0, VertFixed_ = 0;
  bool HorzVisible_ = false, VertVisible_ = false;
  bool Updating_ = false;
  bool LeftDown_ = false;
  int WheelRest_ = 0;
};

// A status bar of panels of fixed widths side by side from the left, the last one reaching to
// the right edge, with a size grip. A window narrower than the panels cuts them off at its
// edge instead of squeezing them together.
class TViewerStatusBar : public QFrame {
  Q_OBJECT
 public:
  explicit TViewerStatusBar(QWidget* Parent = nullptr);
  QLabel* AddPanel(const QString& Text, int Width, Qt::Alignment Align);
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* E) override;

 private:
  void PlacePanels();
  std::vector<std::pair<QLabel*, int>> Panels_;
  QSizeGrip* Grip_;
};

// Whether a popup menu that is closing was closed by a press of the left button over Area. Qt
// on Linux keeps that press from the window under the menu, where the picture windows count it
// as the click that follows their popup; they ask this when the menu hides.
bool PopupClosedByClickOn(const QWidget* Area);

// The mouse of a picture window (the viewer, the full-screen window): a request for the popup on
// the paint box or on the scroll box around it opens Menu, a left click on either calls Click,
// and a press over the picture that closes Menu clears PopupShown, as it is the click that
// follows the popup. PopupShown lives as long as Window.
void ConnectPictureMouse(QWidget* Window, TViewerScrollBox* ScrollBox, TViewerPaintBox* PaintBox, QMenu* Menu,
                         bool& PopupShown, const std::function<void()>& Click);

// Whole notches of a wheel event, keeping the remainder of fine-grained wheels in Rest; positive
// for the wheel turned away from the user.
int WheelNotches(int AngleDelta, int& Rest);

}  // namespace mq
