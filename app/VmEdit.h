// The program's own edit control: a line edit with a text alignment and a digits-only mode. The
// main window's numeric fields (width, height, angle, sharpness, gamma) use it.
#pragma once

#include <QLineEdit>

#include "app/VmRRLabel.h"

namespace mq {

class TVmEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TVmEdit(QWidget* Parent = nullptr);

  TAlignment Alignment() const { return Alignment_; }
  void SetAlignment(TAlignment Value);
  // Digits only refuses every typed character that is not 0-9; text set by the program or
  // pasted by the user is taken as it is, as the system's digits-only edit does.
  bool NumlOnly() const { return NumlOnly_; }
  void SetNumlOnly(bool Value);
  // The most characters the user can type or paste in (0: no limit). Unlike the line edit's own
  // limit, a longer text set by the program stays whole, as the system's edit keeps it: a
  // settings value must not turn into another number by losing its end.
  int MaxLength() const { return MaxLength_; }
  void SetMaxLength(int Value);

 protected:
  void keyPressEvent(QKeyEvent* E) override;
  void inputMethodEvent(QInputMethodEvent* E) override;

 private:
  TAlignment Alignment_ = TAlignment::taLeftJustify;
  bool NumlOnly_ = false;
  int MaxLength_ = 0;
};

}  // namespace mq
