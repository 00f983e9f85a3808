// The PNG option dialog: asks the compression choice before a PNG run. The choice index is the
// value (0 none, 1 standard, 2 speed first, 3 best); the batch turns it into a deflate level with
// GetPngCompressLevel (app/UBatch.h). A cancel gives back the value handed in.
//
//   TfrmPngProperty D(Main);
//   D.SetPngCompress(PngCompressIndex);
//   if (D.ShowModal() == mrOk) { PngCompressIndex = D.Compress;
//                                PngCompressLevel = GetPngCompressLevel(PngCompressIndex); }
#pragma once

#include <QDialog>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

namespace mq {

class TfrmPngProperty : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmPngProperty(QWidget* Owner = nullptr);

  QFrame* Panel1 = nullptr;
  QLabel* Label2 = nullptr;
  QComboBox* cbCompress = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

  int Compress = 1;       // -1 after OK with nothing chosen
  int SavedCompress = 1;

  void SetPngCompress(int Value) { Compress = Value; }
  int ShowModal();  // mrOk or mrCancel

  void done(int Result) override;

 protected:
  void showEvent(QShowEvent* E) override;
};

}  // namespace mq
