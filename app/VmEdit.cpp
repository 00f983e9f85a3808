#include "app/VmEdit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QValidator>

namespace mq {

namespace {

// Refuses an edit that makes the text longer than the limit. The line edit asks it only for the
// user's edits, never for a text the program sets.
class TLengthValidator : public QValidator {
 public:
  TLengthValidator(int Limit, QObject* Parent) : QValidator(Parent), Limit_(Limit) {}
  State validate(QString& Input, int&) const override {
    return Input.size() <= Limit_ ? Acceptable : Invalid;
  }

 private:
  int Limit_;
};

}  // namespace

static bool AllDigits(const QString& Text) {
  for (const QChar C : Text)
    if (C < QLatin1Char('0') || C > QLatin1Char('9')) return false;
  return true;
}

TVmEdit::TVmEdit(QWidget* Parent) : QLineEdit(Parent) {
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TVmEdit::SetAlignment(TAlignment Value) {
  if (Value == Alignment_) return;
  Alignment_ = Value;
  const Qt::Alignment H = Value == TAlignment::taRightJustify ? Qt::AlignRight
                          : Value == TAlignment::taCenter     ? Qt::AlignHCenter
                                                              : Qt::AlignLeft;
  setAlignment(H | Qt::AlignVCenter);
}

void TVmEdit::SetNumlOnly(bool Value) {
  NumlOnly_ = Value;
  // Composed input (full-width digits from an input method) is no digit either.
  setAttribute(Qt::WA_InputMethodEnabled, !Value);
}

void TVmEdit::SetMaxLength(int Value) {
  MaxLength_ = Value > 0 ? Value : 0;
  const QValidator* Old = validator();
  setValidator(MaxLength_ > 0 ? new TLengthValidator(MaxLength_, this) : nullptr);
  if (Old && Old->parent() == this) delete Old;
}

void TVmEdit::keyPressEvent(QKeyEvent* E) {
  // Only printable input is refused; editing and navigation keys and shortcuts (paste
  // included) go through.
  const bool Shortcut = E->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (NumlOnly_ && !Shortcut && !E->text().isEmpty() && E->text().at(0).isPrint() &&
      !AllDigits(E->text())) {
    E->ignore();
    return;
  }
  QLineEdit::keyPressEvent(E);
}

void TVmEdit::inputMethodEvent(QInputMethodEvent* E) {
  if (NumlOnly_ && !AllDigits(E->commitString())) {
    E->ignore();
    return;
  }
  QLineEdit::inputMethodEvent(E);
}

}  // namespace mq
