/*
 * Carries one combo index through a modal question: the caller sets Compress before ShowModal, the
 * show copies it into the combo and keeps it for a cancel, and done leaves the result in Compress.
 */
#include "app/WPngProp.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include "app/UGeneric.h"
#include "platform/ui/WindowPlacement.h"
#include "platform/ui/UiSeam.h"

namespace mq {

TfrmPngProperty::TfrmPngProperty(QWidget* Owner)
    : QDialog(Owner, DialogBorderFlags()) {
  InitDialog(this, QStringLiteral("PNGファイルの保存条件"), 312, 102);
  CentreWhenShown(this, Owner);
  Panel1 = NewRaisedPanel(this);

  Label2 = new QLabel(QStringLiteral("圧縮方法(&M)"), Panel1);
  Label2->setGeometry(16, 24, 80, 14);
  cbCompress = new QComboBox(Panel1);
  cbCompress->setGeometry(100, 20, 196, 22);
  cbCompress->setEditable(false);
  cbCompress->setToolTip(QStringLiteral("ZLIBの圧縮設定"));
  Label2->setBuddy(cbCompress);

  AddOptionButtons(this, Panel1, 64, btnOK, btnCancel);

  Compress = 1;
  cbCompress->addItems({QStringLiteral("圧縮無し"), QStringLiteral("標準圧縮 (推奨)"),
                        QStringLiteral("圧縮速度優先"), QStringLiteral("最高圧縮")});
}

int TfrmPngProperty::ShowModal() { return exec() == QDialog::Accepted ? mrOk : mrCancel; }

void TfrmPngProperty::showEvent(QShowEvent* E) {
  // A spontaneous show, such as a restore after minimising, must not put the combo back over a
  // choice the user has just made.
  if (!E->spontaneous()) {
    SavedCompress = Compress;
    // A stored value outside the list (from the settings file) shows no choice.
    cbCompress->setCurrentIndex(Compress >= 0 && Compress < cbCompress->count() ? Compress : -1);
    cbCompress->setFocus();
  }
  QDialog::showEvent(E);
}

void TfrmPngProperty::done(int Result) {
  // A stored 7 lies outside the four entries and shows as no choice; OK then gives -1, a cancel
  // gives 7 again.
  Compress = Result == QDialog::Accepted ? cbCompress->currentIndex() : SavedCompress;
  QDialog::done(Result);
}

}  // namespace mq
