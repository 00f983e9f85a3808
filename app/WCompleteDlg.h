// The completion dialog after a batch run that was not cancelled: it says the thumbnails were
// made, shows the output folder as a link that opens it, and, when sources failed, unfolds a
// two-column list of the failures. Filling it writes the same failures to the execution log
// "<program>_Exec.log" beside the executable, one line per failure: message, TAB, path.
//
// The batch hands the failures over losslessly as (message, path) pairs:
//   TfrmComplete D(Main);
//   D.SetSaveDirectory(OutputFolder);
//   D.SetEscapeToken("@#$");
//   D.SetResultInfo(Errors);          // the engine's std::vector<TBatchError>, in order
//   D.exec();
// The hand-over by error lines ("message,path" with every blank as the token, see
// TBatchError::Line) is still read by SetResultInfo(const TStrings&).
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "app/UBatch.h"
#include "platform/core/Classes.h"

class QFrame;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace mq {

class TMqLinkLabel;

// One failed file: the message shown under "状況" and the path under "情報".
using TErrorInfo = TBatchError;

// Reads an error line (TBatchError::Line) back: the message ends at the first comma (the one the batch put after
// it; the program's message texts hold none), the path is everything after it, and Token in any
// letter case becomes a blank in both. False for a line without a comma.
bool SplitErrorLine(const std::string& Line, const std::string& Token, TErrorInfo& Info);

// The output folder's display width in the link label.
constexpr int SaveDirectoryDisplayWidth = 382;

class TfrmComplete : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmComplete(QWidget* Owner = nullptr);
  ~TfrmComplete() override;

  QLabel* Label1 = nullptr;
  QFrame* Bevel1 = nullptr;
  QLabel* Label2 = nullptr;
  TMqLinkLabel* lbpSaveDirectory = nullptr;
  QPushButton* btnInfo = nullptr;
  QPushButton* btnClose = nullptr;
  QTreeWidget* lvResultInfo = nullptr;
  QFrame* DmyPanel = nullptr;

  std::string EscapeToken;  // stands for a blank inside an error line
  int Tag = 0;              // the result list: 0 folded, 1 unfolded

  // Shows Path in the link (shortened in its middle when wider than 382 pixels); the link opens
  // the full Path.
  void SetSaveDirectory(const std::string& Path);
  const std::string& SaveDirectory() const;
  void SetEscapeToken(const std::string& Token) { EscapeToken = Token; }
  // One row and one execution-log line per failure, in order. With no failure neither the log
  // nor its file is touched. An error from the log reaches the caller.
  void SetResultInfo(const std::vector<TErrorInfo>& Errors);
  void SetResultInfo(const TStrings& ErrorLines);

  void ExpandResultList();
  void CollapseResultList();
  void btnInfoClick();
  // Opens the output folder (only an existing folder) in the file manager; without failures to
  // show, the dialog then closes.
  void OpenSaveDirectory();
  int ClientHeight() const;

  void done(int Result) override;

 protected:
  void showEvent(QShowEvent* E) override;
  // The dialog previews the keys of its controls: Shift+Enter opens the folder wherever the
  // focus is, before the default button could take the Enter.
  bool eventFilter(QObject* Watched, QEvent* E) override;

 private:
  void SetClientHeight(int Height);
};

// The execution log's path: "<program folder>/<base name>_Exec.log".
std::string ExecLogFileName();

}  // namespace mq
