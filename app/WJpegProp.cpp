/*
 * Moves one quality value through a dialog: showEvent loads Quality into the slider, slider
 * changes refresh the number beside it, and done writes the result back. Quality must be set
 * before the dialog is shown. It does not follow the slider, so it holds the answer only after
 * ShowModal returns.
 */
#include "app/WJpegProp.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>

#include "app/UGeneric.h"
#include "platform/ui/WindowPlacement.h"
#include "platform/ui/UiSeam.h"

namespace mq {

TfrmJpegProperty::TfrmJpegProperty(QWidget* Owner)
    : QDialog(Owner, DialogBorderFlags()) {
  InitDialog(this, QStringLiteral("JPEGファイルの保存条件"), 317, 108);
  CentreWhenShown(this, Owner);
  Panel1 = NewRaisedPanel(this);

  Label2 = new QLabel(QStringLiteral("画質(&Q)"), Panel1);
  Label2->setGeometry(16, 22, 48, 14);
  tbQuality = new QSlider(Qt::Horizontal, Panel1);
  tbQuality->setGeometry(66, 12, 190, 34);
  tbQuality->setRange(50, 100);
  tbQuality->setPageStep(5);
  tbQuality->setSingleStep(1);
  tbQuality->setTickInterval(5);
  tbQuality->setTickPosition(QSlider::TicksBelow);
  tbQuality->setValue(80);
  tbQuality->setToolTip(QStringLiteral("画像の品質"));
  Label2->setBuddy(tbQuality);
  pnlQuality = new QLabel(Panel1);
  pnlQuality->setGeometry(266, 18, 33, 20);
  pnlQuality->setFrameShape(QFrame::Panel);
  pnlQuality->setFrameShadow(QFrame::Sunken);
  pnlQuality->setAlignment(Qt::AlignCenter);
  pnlQuality->setAutoFillBackground(true);
  QPalette Pal = pnlQuality->palette();
  Pal.setColor(QPalette::Window, QColor(255, 255, 255));
  pnlQuality->setPalette(Pal);

  AddOptionButtons(this, Panel1, 70, btnOK, btnCancel);
  connect(tbQuality, &QSlider::valueChanged, this, [this] { tbQualityChange(); });

  Quality = 80;
}

int TfrmJpegProperty::ShowModal() { return exec() == QDialog::Accepted ? mrOk : mrCancel; }

void TfrmJpegProperty::tbQualityChange() { pnlQuality->setText(QString::number(tbQuality->value())); }

void TfrmJpegProperty::showEvent(QShowEvent* E) {
  // A spontaneous show, such as a restore from minimised, must not reload Quality, or the position
  // the user has chosen would be lost.
  if (!E->spontaneous()) {
    SavedQuality = Quality;
    tbQuality->setValue(Quality);  // the slider keeps it within 50..100
    // Called directly because setValue emits no valueChanged when the value stays the same, as
    // with 80 on a first show, and the label would stay empty.
    tbQualityChange();
    tbQuality->setFocus();
  }
  QDialog::showEvent(E);
}

void TfrmJpegProperty::done(int Result) {
  // With 30 handed in the slider stands at 50: accepting gives 50, cancelling gives 30 back.
  Quality = Result == QDialog::Accepted ? static_cast<uint8_t>(tbQuality->value()) : SavedQuality;
  QDialog::done(Result);
}

}  // namespace mq
