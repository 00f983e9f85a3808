// The help window: the program's local HTML help pages in a text browser, with back, forward,
// home and a button that brings the main window to the front. At most one exists; a request for
// another page reuses it. Its placement is kept in the section "Help Environment" of the settings
// file. A page that does not exist shows the help folder's missing-page page instead.
//
//   SetHelpHomeUrl(GetHelpDirectory() + "1000.htm");          // at every show of the main window
//   ShowHelpDocument(Main, GetHelpDirectory() + "1020.htm", "marrowquill Help");
//   BringHelpToFront();
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTextBrowser>
#include <string>

class QAction;
class QStatusBar;
class QToolBar;

namespace mq {

class TfrmWHelp;

void SetHelpHomeUrl(const std::string& Url);
const std::string& HelpHomeUrl();
// Backslashes of Url become slashes; the window is made when there is none (Owner: the window
// that "メイン" brings back, may be null); a non-empty Caption becomes its title; the URL is
// logged; the page is shown and a hidden window is shown.
void ShowHelpDocument(QWidget* Owner, const std::string& Url, const std::string& Caption);
// Forces the help window to the front, when there is one.
void BringHelpToFront();
// Shows Url in the help window, when there is one. Url is a file path or a file URL.
void NavigateHelp(const std::string& Url);
// The one help window, or null.
TfrmWHelp* HelpForm();
// The settings file that keeps the placement; empty (the default) is the program's settings file.
void SetHelpSettingsFile(const std::string& Path);
std::string HelpSettingsFile();
// The page shown in place of a missing one: "notfound.htm" of the folder of the missing page.
constexpr const char* HelpMissingPageName = "notfound.htm";

// The browser: a missing local page is replaced by the missing-page page.
class THelpBrowser : public QTextBrowser {
  Q_OBJECT
 public:
  explicit THelpBrowser(QWidget* Parent = nullptr);
  // True while the missing-page page stands in for the page asked for.
  bool ShowsMissingPage() const { return Missing_; }

 protected:
  void doSetSource(const QUrl& Name, QTextDocument::ResourceType Type) override;

 private:
  bool Missing_ = false;
};

class TfrmWHelp : public QMainWindow {
  Q_OBJECT
 public:
  explicit TfrmWHelp(QWidget* Owner);
  ~TfrmWHelp() override;

  QToolBar* ToolBar1 = nullptr;
  QAction* tbPrev = nullptr;  // "戻る"
  QAction* tbNext = nullptr;  // "進む"
  QAction* tbHome = nullptr;  // "ホーム"
  QAction* tbMain = nullptr;  // "メイン"
  THelpBrowser* WebBrowser = nullptr;
  QStatusBar* StatusBar = nullptr;

  QWidget* Owner() const { return Owner_; }
  void tbPrevClick();
  void tbNextClick();
  void tbHomeClick();
  void tbMainClick();

 protected:
  void keyPressEvent(QKeyEvent* E) override;

 private:
  void ReadPlacement();
  void WritePlacement();
  void DocumentComplete();
  // Back or forward in the history; with no page that way the failure is logged.
  void HistoryStep(bool Forward);
  QPointer<QWidget> Owner_;
};

}  // namespace mq
