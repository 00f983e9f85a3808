// The batch progress dialog: a progress bar, the current source path, the current step and a
// cancel button that asks before it sets the cancel flag. It runs no loop of its own: the batch
// pumps messages (Ui().ProcessMessages()) and the dialog answers the user inside those pumps.
//
// How the batch drives it (one dialog per run):
//   auto* P = new TfrmProgress(Main);
//   P->SetCaption(GetMessageText(207));          // "作成中"
//   P->SetProgressMax(Targets.Count());
//   P->SetProgressStatus("");
//   P->SetProgressLanguage(0);
//   P->SetProgressConfirm(GetMessageText(108));  // "中止しますか。"
//   P->show();                                   // non-modal; Cancel becomes false
//   per target i (0-based):
//     Ui().ProcessMessages(); P->SetProgressPosition(i + 1);
//     if (P->Cancel) break;                      // or *P->CancelFlag(), for the scaler
//     P->SetProgressInfo(Path); P->RepaintNow();
//     P->SetProgressStatus(step text) before each step;
//   P->Finish();                                 // hides it
//   delete P;
#pragma once

#include <QDialog>
#include <string>

class QProgressBar;
class QPushButton;

namespace mq {

class TVmRRLabel;

class TfrmProgress : public QDialog {
  Q_OBJECT
 public:
  // Owner: the window it is centred on and kept above; it may be null.
  explicit TfrmProgress(QWidget* Owner);

  TVmRRLabel* lbInfo = nullptr;    // the current source path, shortened in its middle
  TVmRRLabel* lbStatus = nullptr;  // the current step
  QProgressBar* ProgressBar = nullptr;
  QPushButton* btnCancel = nullptr;  // "中止"

  std::string ConfirmText;  // asked before a cancel
  int Language = 0;         // message-table language: 0 Japanese, 1 English
  bool Cancel = false;      // set once the user confirmed the cancel
  bool* CancelFlag() { return &Cancel; }

  void SetProgressConfirm(const std::string& Text);
  void SetProgressInfo(const std::string& Text);
  // Sets the step text and repaints the line at once.
  void SetProgressStatus(const std::string& Text);
  // Stores the language; no text is read again.
  void SetProgressLanguage(int Value);
  // Asks ConfirmText (Yes/No); Yes sets Cancel, No leaves it.
  void AskProgressCancel();

  void SetCaption(const std::string& Text);
  void SetProgressMax(int Value);
  void SetProgressPosition(int Value);
  int ProgressPosition() const;
  // Repaints the whole dialog at once.
  void RepaintNow();
  // Hides the dialog at the end of a run. A close by the user (the window manager's close)
  // asks the cancel question instead, so that the dialog never vanishes in the middle of a run.
  void Finish();

 protected:
  void showEvent(QShowEvent* E) override;
  void keyPressEvent(QKeyEvent* E) override;
  void closeEvent(QCloseEvent* E) override;

 private:
  QWidget* Owner_;
};

}  // namespace mq
