// The version dialog: the application icon, a title line, the owner notice, an extra line and a
// read-only memo of information lines that the caller supplies; it computes nothing itself.
//
//   TfrmAboutEx About(Main);
//   About.SetAboutIcon(Main->windowIcon());
//   About.SetAboutTitle("%s Version %s", {Title, Version});
//   About.SetAboutCopyright(Notice);
//   About.UnitInfo.Add("Platform : ...");
//   About.exec();
#pragma once

#include <QDialog>
#include <QIcon>
#include <string>
#include <string_view>

#include "platform/core/Classes.h"
#include "platform/core/Format.h"

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace mq {

class TfrmAboutEx : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmAboutEx(QWidget* Owner = nullptr);

  QLabel* imgApplicationIcon = nullptr;
  QLabel* lblApplicationTitle = nullptr;
  QLabel* lblCopyright = nullptr;
  QLabel* lblExInfo = nullptr;
  QLabel* Label1 = nullptr;
  QPlainTextEdit* moUnitInfo = nullptr;
  QFrame* Bevel1 = nullptr;
  QPushButton* btnOK = nullptr;

  TStringList UnitInfo;  // the information lines, shown when the dialog is shown

  void SetAboutTitle(std::string_view Fmt, const TVarRecs& Args);
  void SetAboutTitle(std::string_view Fmt, std::initializer_list<TVarRec> Args) {
    SetAboutTitle(Fmt, TVarRecs(Args));
  }
  void SetAboutCopyright(const std::string& Text);
  void SetAboutExInfo(const std::string& Text);
  void SetAboutIcon(const QIcon& Icon);

  void done(int Result) override;

 protected:
  void showEvent(QShowEvent* E) override;

 private:
  void FitToTexts();
};

}  // namespace mq
