// The standard progress form: one line of text in a frame; Esc or closing the window only sets
// the cancel flag, without asking. It is reached through the routines of UGeneric.h, which keep
// its one instance.
#pragma once

#include <QDialog>

#include "app/UGeneric.h"

class QLabel;

namespace mq {

class TVmRRLabel;

class TfrmStdProgress : public QDialog {
  Q_OBJECT
 public:
  // Owner: the owner window or null; see CreateStdProgress.
  TfrmStdProgress(QWidget* Owner, TPosition Position, bool DialogStyle);
  ~TfrmStdProgress() override;

  TVmRRLabel* rrlInformation = nullptr;
  QLabel* lblInformation = nullptr;  // "中断するにはESCキーを押下して下さい。", never shown
  bool Cancel = false;

  // The text line; it repaints at once.
  void SetInformation(const std::string& Text);
  std::string Information() const;
  TPosition Position() const { return Position_; }
  bool DialogStyle() const { return DialogStyle_; }

 protected:
  void showEvent(QShowEvent* E) override;
  void closeEvent(QCloseEvent* E) override;
  void keyPressEvent(QKeyEvent* E) override;

 private:
  TPosition Position_;
  bool DialogStyle_;
  QWidget* Owner_;
};

}  // namespace mq
