/*
 * Gives dialogs a common font, border, size and button row, and keeps one progress form behind
 * plain functions. InitDialog has to run before NewRaisedPanel, and that before AddOptionButtons,
 * as each reads a size set earlier. The progress functions share one pointer, which the form
 * itself sets and clears; without a form, updating, closing and polling do nothing or answer false
 * or null.
 */
#include "app/UGeneric.h"

#include <QDialog>
#include <QFont>
#include <QFrame>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include "app/WStdProgress.h"
#include "platform/ui/WindowPlacement.h"

namespace mq {

void SetFormFont(QWidget* Form) {
  QFont F;
  F.setFamilies(QStringList{QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                            QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                            QStringLiteral("Noto Sans CJK JP")});
  F.setPixelSize(12);
  Form->setFont(F);
}

Qt::WindowFlags DialogBorderFlags() {
  // CustomizeWindowHint drops the default title bar buttons, so there is no minimise or maximise
  // button.
  return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
         Qt::WindowCloseButtonHint;
}

void InitDialog(QDialog* Dialog, const QString& Caption, int ClientWidth, int ClientHeight) {
  SetFormFont(Dialog);
  Dialog->setWindowTitle(Caption);
  Dialog->setFixedSize(ClientWidth, ClientHeight);
}

QFrame* NewRaisedPanel(QDialog* Dialog) {
  auto* Panel = new QFrame(Dialog);
  Panel->setGeometry(0, 0, Dialog->width(), Dialog->height());
  Panel->setFrameShape(QFrame::Panel);
  Panel->setFrameShadow(QFrame::Raised);
  return Panel;
}

void AddOptionButtons(QDialog* Dialog, QWidget* Panel, int Top, QPushButton*& Ok, QPushButton*& Cancel) {
  // With a panel 300 wide, Right is 289: Ok spans 123 to 203 and Cancel 209 to 289, leaving a gap
  // of 6.
  const int Right = Panel->width() - 11;
  Ok = new QPushButton(QStringLiteral("適用(&A)"), Panel);
  Ok->setGeometry(Right - 166, Top, 80, 25);
  Ok->setDefault(true);
  Cancel = new QPushButton(QStringLiteral("取消し(&C)"), Panel);
  Cancel->setGeometry(Right - 80, Top, 80, 25);
  QObject::connect(Ok, &QPushButton::clicked, Dialog, &QDialog::accept);
  QObject::connect(Cancel, &QPushButton::clicked, Dialog, &QDialog::reject);
}

void PlaceForm(QWidget* Form, TPosition Position, QWidget* Owner) {
  switch (Position) {
    case TPosition::poOwnerFormCenter:
    case TPosition::poMainFormCenter:
      CentreAndSettle(Form, Owner);
      break;
    case TPosition::poScreenCenter:
    case TPosition::poDesktopCenter:
      CentreAndSettle(Form, nullptr);
      break;
    default:
      break;
  }
}

namespace {
TfrmStdProgress* GStdProgressForm = nullptr;
}

TfrmStdProgress* StdProgressForm() { return GStdProgressForm; }

// Called by the form: the variable never outlives it.
void StdProgressFormCreated(TfrmStdProgress* Form) { GStdProgressForm = Form; }
void StdProgressFormFreed(TfrmStdProgress* Form) {
  // The comparison keeps an older form that is freed late from clearing the pointer to a newer
  // one.
  if (GStdProgressForm == Form) GStdProgressForm = nullptr;
}

void CreateStdProgress(QWidget* Owner, TPosition Position, bool DialogStyle) {
  // The result is dropped because the form must report itself through StdProgressFormCreated
  // during construction; ShowStdProgress uses the variable straight after this call.
  new TfrmStdProgress(Owner, Position, DialogStyle);
}

void ShowStdProgress(QWidget* Owner, TPosition Position, const std::string& Info, bool DialogStyle,
                     const std::string& Caption) {
  if (!GStdProgressForm) CreateStdProgress(Owner, Position, DialogStyle);
  TfrmStdProgress* Form = GStdProgressForm;
  Form->SetInformation(Info);
  Form->setWindowTitle(QString::fromStdString(Caption));
  if (!Form->isVisible()) {
    Form->show();
    Form->raise();
  }
}

void ShowStdProgress(QWidget* Owner, const std::string& Info, bool DialogStyle, const std::string& Caption) {
  ShowStdProgress(Owner, TPosition::poOwnerFormCenter, Info, DialogStyle, Caption);
}

void UpdateStdProgress(const std::string& Info, const std::string& Caption) {
  if (!GStdProgressForm) return;
  GStdProgressForm->SetInformation(Info);
  if (!Caption.empty()) GStdProgressForm->setWindowTitle(QString::fromStdString(Caption));
}

void CloseStdProgress() {
  if (!GStdProgressForm) return;
  TfrmStdProgress* Form = GStdProgressForm;
  Form->hide();
  delete Form;  // clears the variable
}

// The flag goes with the form, so read it before CloseStdProgress: afterwards the answer is false
// even if the user cancelled.
bool StdProgressCanceled() { return GStdProgressForm && GStdProgressForm->Cancel; }

void ResetStdProgressCancel() {
  if (GStdProgressForm) GStdProgressForm->Cancel = false;
}

// The address is valid only while the form lives, so a loop must drop it once the form is freed.
bool* StdProgressCancelFlag() { return GStdProgressForm ? &GStdProgressForm->Cancel : nullptr; }

}  // namespace mq
