/*
 * Shows a modal box with an icon, three text lines and a memo. The constructor builds the controls
 * at fixed places and fills in default texts; each text setter then ends in FitToTexts, which may
 * widen the form. The memo is filled from UnitInfo only at the moment the dialog is shown, and
 * closing empties that list.
 */
#include "app/WAboutEx.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <algorithm>

#include "app/UGeneric.h"
#include "platform/ui/WindowPlacement.h"

namespace mq {

TfrmAboutEx::TfrmAboutEx(QWidget* Owner)
    : QDialog(Owner, DialogBorderFlags()) {
  InitDialog(this, QStringLiteral(" バージョン情報"), 394, 276);
  CentreWhenShown(this, Owner);

  imgApplicationIcon = new QLabel(this);
  imgApplicationIcon->setGeometry(16, 14, 32, 32);
  lblApplicationTitle = new QLabel(this);
  // Plain text keeps characters such as "<" in a caller's line literal instead of letting the
  // label take them as markup.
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
  // These defaults stand until the caller sets its own texts.
  SetAboutCopyright("Copyright (C)");
  SetAboutExInfo("");
}

void TfrmAboutEx::SetAboutTitle(std::string_view Fmt, const TVarRecs& Args) {
  lblApplicationTitle->setText(QString::fromStdString(Format(Fmt, Args)));
  FitToTexts();
}

void TfrmAboutEx::SetAboutCopyright(const std::string& Text) {
  lblCopyright->setText(QString::fromStdString(Text));
  FitToTexts();
}

void TfrmAboutEx::SetAboutExInfo(const std::string& Text) {
  lblExInfo->setText(QString::fromStdString(Text));
  lblExInfo->setToolTip(QString::fromStdString(Text));
  FitToTexts();
}

// The three lines are shown whole: where the font makes one wider than the designed form (the
// notice in a fallback Japanese face), the form widens with it, the memo, the bevel and the button
// keeping their places relative to its edges.
void TfrmAboutEx::FitToTexts() {
  // Starting from the designed width each time lets the form shrink back when a long line is
  // replaced by a short one. A label at x 63 that is 340 wide gives 63 + 340 + 15 = 418, so the
  // memo becomes 389 wide and the button moves to x 171.
  constexpr int DesignedWidth = 394, Height = 276, Margin = 15, MemoLeft = 14, ButtonWidth = 75;
  int Width = DesignedWidth;
  for (QLabel* L : {lblApplicationTitle, lblCopyright, lblExInfo}) {
    // The label must take its text's size first, since the next line reads its width.
    L->adjustSize();
    Width = std::max(Width, L->x() + L->width() + Margin);
  }
  setFixedSize(Width, Height);
  moUnitInfo->resize(Width - MemoLeft - Margin, moUnitInfo->height());
  Bevel1->resize(Width - MemoLeft - Margin, Bevel1->height());
  btnOK->move((Width - ButtonWidth) / 2, btnOK->y());
}

void TfrmAboutEx::SetAboutIcon(const QIcon& Icon) {
  imgApplicationIcon->setPixmap(Icon.pixmap(32, 32));
}

// Lines added to UnitInfo while the dialog is open do not appear until it is shown again.
// Spontaneous show events, such as a restore by the window system, leave the memo alone.
void TfrmAboutEx::showEvent(QShowEvent* E) {
  if (!E->spontaneous()) {
    QStringList Lines;
    for (int I = 0; I < UnitInfo.Count(); ++I) Lines << QString::fromStdString(UnitInfo[I]);
    moUnitInfo->setPlainText(Lines.join(QLatin1Char('\n')));
  }
  QDialog::showEvent(E);
}

// Accepting and rejecting both end here, so a dialog object that is shown a second time needs its
// lines added again.
void TfrmAboutEx::done(int Result) {
  UnitInfo.Clear();
  QDialog::done(Result);
}

}  // namespace mq
