/*
 * Turns mouse and button input into signals and keeps what the controls show in step with their
 * stored values. The link label reports enter and leave but does not recolour itself; that takes a
 * call of SetHot. In the up-down control the buttons and outside callers meet in SetPosition,
 * which holds the range, refreshes the edit and then signals.
 */
#include "app/MqWidgets.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPalette>
#include <QToolButton>
#include <algorithm>

namespace mq {

TMqLinkLabel::TMqLinkLabel(const QString& Text, QWidget* Parent) : QLabel(Text, Parent) {
  setCursor(Qt::PointingHandCursor);
  SetHot(false);
}

void TMqLinkLabel::SetHot(bool Hot) {
  Hot_ = Hot;
  // The link colours for an enabled label only; a disabled one greys out like other text.
  QPalette P = palette();
  const QColor C = Hot ? QColor(Qt::red) : QColor(Qt::blue);
  P.setColor(QPalette::Active, QPalette::WindowText, C);
  P.setColor(QPalette::Inactive, QPalette::WindowText, C);
  setPalette(P);
  QFont F = font();
  F.setUnderline(Hot);
  setFont(F);
}

void TMqLinkLabel::mouseReleaseEvent(QMouseEvent* E) {
  // A press dragged off the label and released outside it is no click.
  if (E->button() == Qt::LeftButton && rect().contains(E->position().toPoint())) emit clicked();
  QLabel::mouseReleaseEvent(E);
}

void TMqLinkLabel::enterEvent(QEnterEvent* E) {
  emit mouseEntered();
  QLabel::enterEvent(E);
}

void TMqLinkLabel::leaveEvent(QEvent* E) {
  emit mouseLeft();
  QLabel::leaveEvent(E);
}

void TMqLabel::mouseDoubleClickEvent(QMouseEvent* E) {
  emit doubleClicked();
  QLabel::mouseDoubleClickEvent(E);
}

TMqColorPanel::TMqColorPanel(QWidget* Parent) : QFrame(Parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setAutoFillBackground(true);
  SetColor(Color_);
}

void TMqColorPanel::SetColor(uint32_t Color) {
  Color_ = Color & 0xFFFFFFu;
  QPalette P = palette();
  // Red sits in the low byte: 0x0000FF becomes QColor(255, 0, 0).
  P.setColor(QPalette::Window, QColor(Color_ & 0xFF, (Color_ >> 8) & 0xFF, (Color_ >> 16) & 0xFF));
  setPalette(P);
}

void TMqColorPanel::mouseDoubleClickEvent(QMouseEvent* E) {
  emit doubleClicked();
  QFrame::mouseDoubleClickEvent(E);
}

// Min must not exceed Max, as std::clamp requires; a range of 5..10 starts at 5.
TMqUpDown::TMqUpDown(int Min, int Max, QWidget* Parent)
    : QWidget(Parent), Min_(Min), Max_(Max), Position_(std::clamp(0, Min, Max)) {
  auto* L = new QHBoxLayout(this);
  L->setContentsMargins(0, 0, 0, 0);
  L->setSpacing(0);
  Down_ = new QToolButton(this);
  Down_->setArrowType(Qt::LeftArrow);
  Down_->setAutoRepeat(true);
  Up_ = new QToolButton(this);
  Up_->setArrowType(Qt::RightArrow);
  Up_->setAutoRepeat(true);
  L->addWidget(Down_);
  L->addWidget(Up_);
  connect(Down_, &QToolButton::clicked, this, [this] { SetPosition(Position_ - 1); });
  connect(Up_, &QToolButton::clicked, this, [this] { SetPosition(Position_ + 1); });
}

// The edit is rewritten even when the position stays the same, so a stray text in it is put back.
// The signal comes only on a real change and after Position_ is stored, so a slot that sets the
// same value again ends there.
void TMqUpDown::SetPosition(int Value) {
  const int V = std::clamp(Value, Min_, Max_);
  const bool Changed = V != Position_;
  Position_ = V;
  ShowPosition();
  if (Changed) emit positionChanged(Position_);
}

void TMqUpDown::SetAssociate(QLineEdit* Edit) {
  Associate_ = Edit;
  ShowPosition();
}

void TMqUpDown::ShowPosition() {
  if (Associate_) Associate_->setText(QString::number(Position_));
}

}  // namespace mq
