// The window as a person meets it first: the order of its start-up steps, a key handled once,
// and every text of the window shown whole.
#include <QFrame>
#include <QListWidget>

#include "support/UApplicationCommon.h"
#include "tests/app/dialogs/TextFit.h"
#include "tests/app/main/MainTestSupport.h"

namespace mq::test {
namespace {

class LifeCycleTest : public MainWindowTest {
 protected:
  // The messages the application log holds since the last window was made, in order.
  static std::vector<std::string> LoggedSinceCreation() {
    std::vector<std::string> Lines;
    if (!ApplicationLog) return Lines;
    std::istringstream In(ReadFile(ApplicationLog->FileName()));
    for (std::string Line; std::getline(In, Line);) {
      if (!Line.empty() && Line.back() == '\r') Line.pop_back();
      // "date time,Level,message"
      const size_t Level = Line.find(',');
      const size_t Message = Level == std::string::npos ? Level : Line.find(',', Level + 1);
      if (Message == std::string::npos) continue;
      Lines.push_back(Line.substr(Message + 1));
      if (Lines.back() == "OnCreate.") Lines = {"OnCreate."};
    }
    return Lines;
  }
  static long Count(const std::vector<std::string>& Lines, const std::string& Text) {
    return std::count(Lines.begin(), Lines.end(), Text);
  }
  static long IndexOf(const std::vector<std::string>& Lines, const std::string& Text) {
    const auto It = std::find(Lines.begin(), Lines.end(), Text);
    return It == Lines.end() ? -1 : It - Lines.begin();
  }
};

// A box runs a message loop of its own, as the class library's boxes do.
class TLoopingUi : public TScriptedUi {
 public:
  int MessageBox(const TMessageRequest& R) override {
    QCoreApplication::processEvents();
    return TScriptedUi::MessageBox(R);
  }
};

TEST_F(LifeCycleTest, ABoxWhileTheWindowIsMadeKeepsShowBeforeTheFirstIdle) {
  WriteFile(IniPath, "[Style]\r\nFrameColor=zz\r\n");
  TLoopingUi Looping;
  SetUi(&Looping);
  Window = std::make_unique<TfrmMain>(IniPath);
  ASSERT_EQ(Looping.Messages.size(), 1u);  // the bad colour was reported while the window was made
  if (!ApplicationLog) GTEST_SKIP() << "no application log in this folder";
  EXPECT_EQ(Count(LoggedSinceCreation(), "OnIdle."), 0);
  Window->show();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  const std::vector<std::string> Lines = LoggedSinceCreation();
  const long Show = IndexOf(Lines, "OnShow."), Idle = IndexOf(Lines, "OnIdle.");
  ASSERT_GE(Show, 0);
  ASSERT_GE(Idle, 0);
  EXPECT_LT(Show, Idle);
  EXPECT_EQ(IndexOf(Lines, "Form Initialize."), Idle + 1);
  EXPECT_EQ(Count(Lines, "OnIdle."), 1);
  Window.reset();
  SetUi(&Ui);
}

TEST_F(LifeCycleTest, OneEscPressIsHandledOnce) {
  TfrmMain& W = Open();
  W.ListBox->addItem("entry");
  W.show();
  W.activateWindow();
  QCoreApplication::processEvents();
  if (!ApplicationLog) GTEST_SKIP() << "no application log in this folder";
  for (QWidget* Target : {static_cast<QWidget*>(W.ListBox), static_cast<QWidget*>(&W)}) {
    if (!W.isVisible()) {
      W.show();
      W.activateWindow();
      QCoreApplication::processEvents();
    }
    Target->setFocus();
    if (QApplication::focusWidget() != Target && Target != &W) GTEST_SKIP() << "no keyboard focus here";
    const long Before = Count(LoggedSinceCreation(), "Pushed key : ESC");
    PressKey(Target, Qt::Key_Escape);
    const std::vector<std::string> Lines = LoggedSinceCreation();
    EXPECT_EQ(Count(Lines, "Pushed key : ESC"), Before + 1);
    EXPECT_FALSE(W.isVisible());
  }
  EXPECT_EQ(Count(LoggedSinceCreation(), "OnClose."), 1);  // the second close finds it closed
}

TEST_F(LifeCycleTest, EveryTextOfTheWindowIsShownWhole) {
  TfrmMain& W = Open();
  W.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(TextsThatDoNotFit(&W), QStringList());
  W.ListBox->addItem("entry");
  W.pnlListBoxInfo->hide();
  W.SetFileCountPanel("5000 ﾌｧｲﾙ");
  EXPECT_EQ(TextsThatDoNotFit(&W), QStringList());
}

}  // namespace
}  // namespace mq::test
