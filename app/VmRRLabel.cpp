/*
 * Draws one line of text inside a rounded or square frame and shortens it when it is too long.
 * Most setters store a value, rebuild what depends on it (SetRRLabelFlags for the text flags,
 * UpdateRRLabelRegion for the geometry) and ask for a repaint. Painting and the geometry getters
 * go through Synced first, so they never work from a frame made for an older size. The two
 * ellipsis functions stand alone and keep no state.
 */
#include "app/VmRRLabel.h"

#include <QEnterEvent>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

namespace mq {

// System colours are resolved before the bytes are split, because red sits in the low byte:
// 0x0000FF becomes QColor(255, 0, 0).
QColor QColorOfTColor(TColor Color) {
  const TColor C = ColorToRGB(Color);
  return QColor(GetRValue(C), GetGValue(C), GetBValue(C));
}

static const QString kEllipsis = QStringLiteral("...");

// The result can still be wider than Width: when not even "..." fits, Head runs empty and the bare
// "..." comes back.
QString EndEllipsis(const QString& Text, const QFontMetrics& Metrics, int Width) {
  if (Metrics.horizontalAdvance(Text) <= Width) return Text;
  // Whole characters are dropped from the end until the rest and "..." fit.
  QString Head = Text;
  while (!Head.isEmpty() && Metrics.horizontalAdvance(Head + kEllipsis) > Width) Head.chop(1);
  return Head + kEllipsis;
}

// "/a/bcd/file.txt" splits into the head "/a/bcd" and the tail "/file.txt"; the first try is
// "/a/bc.../file.txt", then "/a/b.../file.txt", and so on.
QString PathEllipsis(const QString& Text, const QFontMetrics& Metrics, int Width) {
  if (Metrics.horizontalAdvance(Text) <= Width) return Text;
  const qsizetype Slash = Text.lastIndexOf(QLatin1Char('/'));
  if (Slash < 0) return EndEllipsis(Text, Metrics, Width);
  const QString Tail = Text.mid(Slash);  // the last component with its separator
  QString Head = Text.left(Slash);
  // The last pass runs with an empty Head and so tries "..." and the tail alone. When the only
  // slash is the first character, Head starts empty and the loop is skipped.
  while (!Head.isEmpty()) {
    Head.chop(1);
    const QString Candidate = Head + kEllipsis + Tail;
    if (Metrics.horizontalAdvance(Candidate) <= Width) return Candidate;
  }
  return EndEllipsis(kEllipsis + Tail, Metrics, Width);
}

// The region is made here explicitly because the resize event of a hidden widget arrives only when
// it is shown.
TVmRRLabel::TVmRRLabel(QWidget* Parent) : QWidget(Parent) {
  resize(80, 30);
  SetRRLabelFlags();
  UpdateRRLabelRegion();
}

void TVmRRLabel::SetCaption(const QString& Text) {
  if (Text == Caption_) return;
  Caption_ = Text;
  UpdateRRLabelRegion();
  update();
}

void TVmRRLabel::SetColor(TColor Value) {
  Color_ = Value;
  update();
}

void TVmRRLabel::SetBorderColor(TColor Value) {
  BorderColor_ = Value;
  update();
}

// Painting reads DrawFlags_, not Alignment_, so the flags must be rebuilt before the repaint. The
// same holds for the layout and the ellipsis mode.
void TVmRRLabel::SetAlignment(TAlignment Value) {
  if (Value == Alignment_) return;
  Alignment_ = Value;
  SetRRLabelFlags();
  update();
}

void TVmRRLabel::SetLayout(TTextLayout Value) {
  if (Value == Layout_) return;
  Layout_ = Value;
  SetRRLabelFlags();
  update();
}

void TVmRRLabel::SetTextEllipsis(TTextEllipsis Value) {
  if (Value == TextEllipsis_) return;
  TextEllipsis_ = Value;
  SetRRLabelFlags();
  update();
}

void TVmRRLabel::SetRound(bool Value) {
  if (Value == Round_) return;
  Round_ = Value;
  UpdateRRLabelRegion();
  update();
}

void TVmRRLabel::SetAutoRound(bool Value) {
  if (Value == AutoRound_) return;
  AutoRound_ = Value;
  UpdateRRLabelRegion();
  update();
}

void TVmRRLabel::SetTransparent(bool Value) {
  if (Value == Transparent_) return;
  Transparent_ = Value;
  update();
}

void TVmRRLabel::SetAlign(TAlign Value) {
  if (Value == Align_) return;
  Align_ = Value;
  UpdateRRLabelRegion();
  update();
}

// Left and top have no bit of their own; they are the absence of the others. A new label gets
// DT_SINGLELINE | DT_VCENTER, which is 0x24.
void TVmRRLabel::SetRRLabelFlags() {
  uint32_t Flags = DT_SINGLELINE;
  if (TextEllipsis_ == TTextEllipsis::teEnd) Flags |= DT_END_ELLIPSIS;
  else if (TextEllipsis_ == TTextEllipsis::tePath) Flags |= DT_PATH_ELLIPSIS;
  if (Alignment_ == TAlignment::taRightJustify) Flags |= DT_RIGHT;
  else if (Alignment_ == TAlignment::taCenter) Flags |= DT_CENTER;
  if (Layout_ == TTextLayout::tlCenter) Flags |= DT_VCENTER;
  else if (Layout_ == TTextLayout::tlBottom) Flags |= DT_BOTTOM;
  DrawFlags_ = Flags;
}

// Only the size is compared here. A setter that changes anything else the geometry depends on,
// such as Round_ or Align_, has to call UpdateRRLabelRegion itself.
const TVmRRLabel& TVmRRLabel::Synced() const {
  if (FrameSize_ != size()) const_cast<TVmRRLabel*>(this)->UpdateRRLabelRegion();
  return *this;
}

void TVmRRLabel::UpdateRRLabelRegion() {
  // Recorded before the early return below, so an empty control does not make Synced recompute on
  // every call.
  FrameSize_ = size();
  FrameLeft_ = 0;
  FrameRight_ = width();
  FrameTop_ = 0;
  FrameBottom_ = height();
  // QRect's second point is inclusive, hence the extra -1: at 80 x 30 the corners are (4, 3) and
  // (75, 26), which is 72 x 24.
  TextRect_ = QRect(QPoint(FrameLeft_ + 4, FrameTop_ + 3), QPoint(FrameRight_ - 4 - 1, FrameBottom_ - 3 - 1));
  if (!Round_) {
    CornerWidth_ = CornerHeight_ = 0;
  } else if (!AutoRound_) {
    CornerWidth_ = CornerHeight_ = 15;
  } else {
    // Half of the side across the docking direction: a 200 x 20 label docked at the top gets 10.
    // Undocked and client-aligned labels use half the shorter side.
    int Corner;
    if (Align_ == TAlign::alTop || Align_ == TAlign::alBottom) Corner = height() / 2;
    else if (Align_ == TAlign::alLeft || Align_ == TAlign::alRight) Corner = width() / 2;
    else Corner = width() < height() ? width() / 2 : height() / 2;
    CornerWidth_ = CornerHeight_ = Corner;
  }
  // An empty control has no region; the last good one stays, as a failed region call leaves it.
  if (FrameRight_ <= FrameLeft_ || FrameBottom_ <= FrameTop_) return;
  QPainterPath Path;
  const QRectF Frame(FrameLeft_, FrameTop_, FrameRight_ - FrameLeft_, FrameBottom_ - FrameTop_);
  // The corner values are full ellipse widths and heights while Qt takes radii, so 15 becomes a
  // radius of 7.5.
  if (CornerWidth_ > 0 || CornerHeight_ > 0)
    Path.addRoundedRect(Frame, CornerWidth_ / 2.0, CornerHeight_ / 2.0);
  else
    Path.addRect(Frame);
  FrameRegion_ = Path;
  HasRegion_ = true;
}

// The text is shortened anew on each call and not stored, so a font change needs no more than a
// repaint.
QString TVmRRLabel::DisplayText() const {
  Synced();
  const QFontMetrics Metrics(font());
  const int Width = TextRect_.width();
  if (DrawFlags_ & DT_PATH_ELLIPSIS) return PathEllipsis(Caption_, Metrics, Width);
  if (DrawFlags_ & DT_END_ELLIPSIS) return EndEllipsis(Caption_, Metrics, Width);
  return Caption_;
}

void TVmRRLabel::paintEvent(QPaintEvent*) {
  Synced();
  if (!HasRegion_) return;
  QPainter P(this);
  if (!Transparent_) P.fillPath(FrameRegion_, QColorOfTColor(Color_));
  // The frame is the one-pixel rim just inside the region.
  P.setClipPath(FrameRegion_);
  QPen Pen(QColorOfTColor(BorderColor_));
  Pen.setWidth(1);
  P.setPen(Pen);
  P.setBrush(Qt::NoBrush);
  // A one-pixel pen is centred on its path, so the half-pixel inset puts the line exactly on the
  // outermost pixels: at 80 x 30 the rim starts at 0.5, 0.5 and measures 79 x 29.
  const QRectF Rim(FrameLeft_ + 0.5, FrameTop_ + 0.5, FrameRight_ - FrameLeft_ - 1.0,
                   FrameBottom_ - FrameTop_ - 1.0);
  if (CornerWidth_ > 0 || CornerHeight_ > 0)
    P.drawRoundedRect(Rim, CornerWidth_ / 2.0, CornerHeight_ / 2.0);
  else
    P.drawRect(Rim);
  P.setClipping(false);
  if (Caption_.isEmpty()) return;
  int Flags = Qt::TextSingleLine;
  Flags |= (DrawFlags_ & DT_RIGHT) ? Qt::AlignRight : (DrawFlags_ & DT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
  Flags |= (DrawFlags_ & DT_VCENTER) ? Qt::AlignVCenter : (DrawFlags_ & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
  P.setFont(font());
  P.setPen(palette().color(QPalette::WindowText));
  // In teNormal mode a long caption is not shortened, and this clip keeps it from running over the
  // frame.
  P.setClipRect(TextRect_);
  P.drawText(TextRect_, Flags, DisplayText());
}

void TVmRRLabel::resizeEvent(QResizeEvent* E) {
  QWidget::resizeEvent(E);
  UpdateRRLabelRegion();
}

void TVmRRLabel::enterEvent(QEnterEvent* E) {
  QWidget::enterEvent(E);
  emit mouseEntered();
}

void TVmRRLabel::leaveEvent(QEvent* E) {
  QWidget::leaveEvent(E);
  emit mouseLeft();
}

void TVmRRLabel::changeEvent(QEvent* E) {
  QWidget::changeEvent(E);
  if (E->type() == QEvent::FontChange || E->type() == QEvent::PaletteChange) update();
}

}  // namespace mq
