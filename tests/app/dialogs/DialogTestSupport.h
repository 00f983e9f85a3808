// The dialogs' tests: one application object, every box answered by a script, modal dialogs
// driven from a timer that fires inside their loop.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/ui/UiSeam.h"

namespace mq::test {

namespace fs = std::filesystem;

inline void EnsureApplication() {
  if (QApplication::instance()) return;
  static int Argc = 1;
  static char Name[] = "test_app_dialogs";
  static char* Argv[] = {Name, nullptr};
  new QApplication(Argc, Argv);
}

inline std::string ReadFile(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

inline void WriteFile(const fs::path& P, const std::string& Text) {
  std::ofstream Out(P, std::ios::binary);
  Out << Text;
}

// Sends a key press as the user types it (unaccepted keys travel up to the window).
inline void PressKey(QWidget* W, int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier,
                     const QString& Text = QString()) {
  QKeyEvent Press(QEvent::KeyPress, Key, Mods, Text);
  QCoreApplication::sendEvent(W, &Press);
  QKeyEvent Release(QEvent::KeyRelease, Key, Mods, Text);
  QCoreApplication::sendEvent(W, &Release);
}

// Runs Action once the modal loop that follows has started.
inline void WhenModal(std::function<void()> Action) { QTimer::singleShot(0, std::move(Action)); }

// A scripted ui for the test's lifetime and a private folder.
class DialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApplication(); }
  void SetUp() override {
    std::string Pattern = (fs::temp_directory_path() / "mq-dlg-XXXXXX").string();
    ASSERT_NE(mkdtemp(Pattern.data()), nullptr);
    Dir = Pattern;
    SetUi(&Script);
  }
  void TearDown() override {
    SetUi(nullptr);
    std::error_code Ec;
    fs::remove_all(Dir, Ec);
  }
  TScriptedUi Script;
  fs::path Dir;
};

}  // namespace mq::test
