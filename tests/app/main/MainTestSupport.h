// A main window on a settings file of the test's own, with every box and dialog answered by a
// script; no display is needed.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/WMain.h"
#include "platform/ui/UiSeam.h"
#include "tests/app/dialogs/DialogTestSupport.h"

namespace mq::test {

// One application object for the whole run, deleted before the process ends so that the
// libraries under Qt give back what they hold.
class TMainApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { EnsureApplication(); }
  void TearDown() override { delete QApplication::instance(); }
};
inline ::testing::Environment* const MainApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new TMainApplicationEnvironment);

class MainWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApplication(); }

  void SetUp() override {
    std::string Pattern = (fs::temp_directory_path() / "mq-main-XXXXXX").string();
    ASSERT_NE(mkdtemp(Pattern.data()), nullptr);
    Dir = Pattern;
    IniPath = (Dir / "marrowquill.ini").string();
    Previous = SetUi(&Ui);
  }

  void TearDown() override {
    Window.reset();
    SetUi(nullptr);
    std::error_code Ec;
    fs::remove_all(Dir, Ec);
  }

  TfrmMain& Open() {
    Window = std::make_unique<TfrmMain>(IniPath);
    Window->SetCaptions();
    return *Window;
  }

  // Closes the window as the user does (settings written) and destroys it.
  void CloseAndDestroy() {
    Window->mCloseClick();
    Window.reset();
  }

  // The texts of the boxes shown so far.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> T;
    for (const TMessageRequest& R : Ui.Messages) T.push_back(R.Text);
    return T;
  }

  fs::path Dir;
  std::string IniPath;
  TScriptedUi Ui;
  IUiHost* Previous = nullptr;
  std::unique_ptr<TfrmMain> Window;
};

}  // namespace mq::test
