#include "app/WAboutEx.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>

#include "app/UGeneric.h"

namespace mq {

TfrmAboutEx::TfrmAboutEx(QWidget* Owner)
    : QDialog(Owner, DialogBorderFlags()) {
  InitDialog(this, QStringLiteral(" バージョン情報"), 394, 276);

  imgApplicationIcon = new QLabel(this);
  imgApplicationIcon->setGeometry(16, 14, 32, 32);
  lblApplicationTitle = new QLabel(this);
  lblApplicationTitle->setTextFormat(Qt::PlainText);
  lblApplicationTitle->setGeometry(63, 17, 320, 14);
  lblCopyright = new QLabel(this);
  lblCopyright->setTextFormat(Qt::PlainText);
  lblCopyright->setGeometry(63, 32, 320, 14);
  lblExInfo = new QLabel(this);
  lblExInfo->setTextFormat(Qt::PlainText);
  lblExInfo->setGeometry(63, 48, 320, 14);
  Label1 = new QLabel(QStringLiteral("Information"), this);
  Label1->setGeometry(16, 71, 120, 14);
  moUnitInfo = new QPlainTextEdit(this);
  moUnitInfo->setGeometry(14, 89, 365, 128);
  moUnitInfo->setReadOnly(true);
  moUnitInfo->setFocusPolicy(Qt::ClickFocus);  // not a tab stop
  moUnitInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Bevel1 = new QFrame(this);
  Bevel1->setFrameShape(QFrame::HLine);
  Bevel1->setGeometry(14, 226, 365, 2);
  Bevel1->hide();
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setGeometry(159, 236, 75, 25);
  btnOK->setDefault(true);
  btnOK->setCursor(Qt::PointingHandCursor);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

  // FormCreate
  SetAboutTitle("%s Version %s", {QCoreApplication::applicationName().toStdString(), "1.00.0"});
  lblCopyright->setText(QStringLiteral("Copyright (C)"));
  lblExInfo->clear();
}

void TfrmAboutEx::SetAboutTitle(std::string_view Fmt, const TVarRecs& Args) {
  lblApplicationTitle->setText(QString::fromStdString(Format(Fmt, Args)));
  lblApplicationTitle->adjustSize();
}

void TfrmAboutEx::SetAboutCopyright(const std::string& Text) {
  lblCopyright->setText(QString::fromStdString(Text));
  lblCopyright->adjustSize();
}

void TfrmAboutEx::SetAboutExInfo(const std::string& Text) {
  lblExInfo->setText(QString::fromStdString(Text));
  lblExInfo->adjustSize();
  lblExInfo->setToolTip(QString::fromStdString(Text));
}

void TfrmAboutEx::SetAboutIcon(const QIcon& Icon) {
  imgApplicationIcon->setPixmap(Icon.pixmap(32, 32));
}

void TfrmAboutEx::showEvent(QShowEvent* E) {
  if (!E->spontaneous()) {
    QStringList Lines;
    for (int I = 0; I < UnitInfo.Count(); ++I) Lines << QString::fromStdString(UnitInfo[I]);
    moUnitInfo->setPlainText(Lines.join(QLatin1Char('\n')));
  }
  QDialog::showEvent(E);
}

void TfrmAboutEx::done(int Result) {
  UnitInfo.Clear();
  QDialog::done(Result);
}

}  // namespace mq
