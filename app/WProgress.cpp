/*
 * Shows how far a run has come and turns the button, Esc and a window close into one question,
 * whose Yes is kept in Cancel. A Yes neither stops the run nor hides the window, so the driving
 * code has to look at the flag. Each fresh show clears the flag, the path line and the bar, but
 * not the step line.
 */
#include "app/WProgress.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>

#include "app/UGeneric.h"
#include "app/VmRRLabel.h"
#include "support/UApplicationCommon.h"
#include "support/UStringTable.h"

namespace mq {

TfrmProgress::TfrmProgress(QWidget* Owner)
    : QDialog(Owner ? Owner->window() : nullptr,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      Owner_(Owner) {
  SetFormFont(this);
  setFixedSize(348, 97);

  lbInfo = new TVmRRLabel(this);
  lbInfo->setGeometry(11, 8, 326, 21);
  lbInfo->SetRound(false);
  lbInfo->SetTextEllipsis(TTextEllipsis::tePath);
  lbStatus = new TVmRRLabel(this);
  lbStatus->setGeometry(11, 33, 326, 21);
  lbStatus->SetRound(false);
  lbStatus->SetTextEllipsis(TTextEllipsis::teNormal);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setGeometry(11, 66, 240, 18);
  ProgressBar->setRange(0, 100);
  ProgressBar->setTextVisible(false);
  btnCancel = new QPushButton(QStringLiteral("中止"), this);
  btnCancel->setGeometry(262, 62, 75, 25);
  // Push buttons in a dialog are auto-default, so without this Enter would press the cancel
  // button.
  btnCancel->setAutoDefault(false);
  connect(btnCancel, &QPushButton::clicked, this, [this] { AskProgressCancel(); });

  // FormCreate
  lbInfo->SetBorderColor(clBtnFace);
  lbStatus->SetBorderColor(clBtnFace);
  Language = 0;
  ConfirmText = GetMessageTableText(0, 108);
}

void TfrmProgress::SetProgressConfirm(const std::string& Text) { ConfirmText = Text; }

void TfrmProgress::SetProgressInfo(const std::string& Text) {
  lbInfo->SetCaption(QString::fromStdString(Text));
}

void TfrmProgress::SetProgressStatus(const std::string& Text) {
  lbStatus->SetCaption(QString::fromStdString(Text));
  // A plain update would wait for the next message pump, which may come only after the step is
  // over.
  lbStatus->repaint();
}

void TfrmProgress::SetProgressLanguage(int Value) { Language = Value; }

void TfrmProgress::AskProgressCancel() {
  if (ConfirmBox(ConfirmText) == mrYes) Cancel = true;
}

void TfrmProgress::SetCaption(const std::string& Text) { setWindowTitle(QString::fromStdString(Text)); }

void TfrmProgress::SetProgressMax(int Value) { ProgressBar->setMaximum(Value); }

void TfrmProgress::SetProgressPosition(int Value) { ProgressBar->setValue(Value); }

int TfrmProgress::ProgressPosition() const { return ProgressBar->value(); }

void TfrmProgress::RepaintNow() { repaint(); }

void TfrmProgress::Finish() { hide(); }

void TfrmProgress::showEvent(QShowEvent* E) {
  if (!E->spontaneous()) {
    // A dialog shown again would otherwise start with the last run's Yes and end the new run at
    // once.
    Cancel = false;
    lbInfo->SetCaption(QString());
    ProgressBar->setValue(0);
    PlaceForm(this, TPosition::poOwnerFormCenter, Owner_);
  }
  QDialog::showEvent(E);
}

void TfrmProgress::keyPressEvent(QKeyEvent* E) {
  if (E->key() == Qt::Key_Escape) {
    // The base class answers Esc by closing the dialog, so the key must not reach it.
    AskProgressCancel();
    return;
  }
  QDialog::keyPressEvent(E);
}

void TfrmProgress::closeEvent(QCloseEvent* E) {
  // The window stays whatever the answer; hiding it is left to Finish.
  E->ignore();
  AskProgressCancel();
}

}  // namespace mq
