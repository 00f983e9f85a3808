/*
 * Shows one line of text during a piece of work and notes in Cancel that the user wants to stop.
 * Esc sets the flag, as does a close while the form is not modal; both leave the form open. The
 * form reports its making and its end to two routines declared here.
 */
#include "app/WStdProgress.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QShowEvent>

#include "app/VmRRLabel.h"

namespace mq {

// Called first in the constructor body, when rrlInformation and lblInformation are still null, so
// the receiver may keep the pointer but not yet set a text.
void StdProgressFormCreated(TfrmStdProgress* Form);
void StdProgressFormFreed(TfrmStdProgress* Form);

static Qt::WindowFlags StdProgressFlags(bool DialogStyle, bool OnTop) {
  Qt::WindowFlags F = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  F |= DialogStyle ? (Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) : Qt::Tool;
  // The constructor asks for this when there is no owner, as the form then has no window to stay
  // above.
  if (OnTop) F |= Qt::WindowStaysOnTopHint;
  return F;
}

TfrmStdProgress::TfrmStdProgress(QWidget* Owner, TPosition Position, bool DialogStyle)
    : QDialog(Owner ? Owner->window() : nullptr, StdProgressFlags(DialogStyle, Owner == nullptr)),
      Position_(Position),
      DialogStyle_(DialogStyle),
      Owner_(Owner) {
  StdProgressFormCreated(this);
  SetFormFont(this);
  setFixedSize(300, 72);
  setCursor(Qt::BusyCursor);
  setWindowTitle(QString());
  rrlInformation = new TVmRRLabel(this);
  rrlInformation->setGeometry(10, 23, 280, 26);
  rrlInformation->SetAlignment(TAlignment::taCenter);
  rrlInformation->SetBorderColor(clBtnFace);
  rrlInformation->SetRound(false);
  rrlInformation->SetTextEllipsis(TTextEllipsis::teEnd);
  lblInformation = new QLabel(QStringLiteral("中断するにはESCキーを押下して下さい。"), this);
  lblInformation->setGeometry(0, 72 - 12, 300, 12);
  lblInformation->hide();
}

TfrmStdProgress::~TfrmStdProgress() { StdProgressFormFreed(this); }

void TfrmStdProgress::SetInformation(const std::string& Text) {
  rrlInformation->SetCaption(QString::fromStdString(Text));
  rrlInformation->repaint();
}

std::string TfrmStdProgress::Information() const { return rrlInformation->Caption().toStdString(); }

void TfrmStdProgress::showEvent(QShowEvent* E) {
  // Only a fresh show clears the flag; a restore by the window system must not lose a cancel
  // already asked for.
  if (!E->spontaneous()) {
    Cancel = false;
    PlaceForm(this, Position_, Owner_);
  }
  QDialog::showEvent(E);
}

void TfrmStdProgress::closeEvent(QCloseEvent* E) {
  // Shown without a modal loop, a close (Alt+F4, the close box) is only a cancel request.
  if (!isModal()) {
    E->ignore();
    Cancel = true;
    return;
  }
  QDialog::closeEvent(E);
}

void TfrmStdProgress::keyPressEvent(QKeyEvent* E) {
  if (E->key() == Qt::Key_Escape) {
    Cancel = true;  // no question, and the window stays
    return;
  }
  QDialog::keyPressEvent(E);
}

}  // namespace mq
