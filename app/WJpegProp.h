// The JPEG option dialog: asks the quality (50..100) before a JPEG run. The caller hands in the
// current value, shows the dialog modally and reads Quality back; a cancel (button, Esc, close
// box) gives back the value handed in.
//
//   TfrmJpegProperty D(Main);
//   D.SetJpegQuality(JpegQuality);
//   if (D.ShowModal() == mrOk) JpegQuality = D.Quality;
#pragma once

#include <QDialog>
#include <cstdint>

class QFrame;
class QLabel;
class QPushButton;
class QSlider;

namespace mq {

class TfrmJpegProperty : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmJpegProperty(QWidget* Owner = nullptr);

  QFrame* Panel1 = nullptr;
  QLabel* Label2 = nullptr;
  QSlider* tbQuality = nullptr;
  QLabel* pnlQuality = nullptr;  // the slider's position as decimal text
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

  uint8_t Quality = 80;
  uint8_t SavedQuality = 80;

  void SetJpegQuality(uint8_t Value) { Quality = Value; }
  // exec() as the class library's modal results: mrOk or mrCancel.
  int ShowModal();

  void done(int Result) override;

 protected:
  void showEvent(QShowEvent* E) override;

 private:
  void tbQualityChange();
};

}  // namespace mq
