// The viewers' tests: one application object with the imaging layer started, every box answered
// by a script, a screen of a known size, pictures written by the test itself, and the viewers'
// modal windows driven from timers that fire inside their loops.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>
#include <filesystem>
#include <string>

#include "app/WVistrane2.h"
#include "picture/PxDIB.h"
#include "platform/ui/UiSeam.h"
#include "platform/ui/WindowSeam.h"
#include "support/UApplicationCommon.h"
#include "tests/app/dialogs/DialogTestSupport.h"

namespace mq::test {

// A 24-bit BMP of the given size; every pixel's blue byte is its column, green its row, red 0x80.
inline void WriteTestPicture(const fs::path& Path, int W, int H) {
  TPxDIB D;
  D.SetBitCount(24);
  D.SetWidth(W);
  D.SetHeight(H);
  for (int Y = 0; Y < H; ++Y) {
    uint8_t* Row = D.GetScanLine(Y);
    for (int X = 0; X < W; ++X) {
      Row[3 * X] = static_cast<uint8_t>(X);
      Row[3 * X + 1] = static_cast<uint8_t>(Y);
      Row[3 * X + 2] = 0x80;
    }
  }
  D.SaveToFile(Path.string());
}

// A left click as the user makes it: press and release at Pos.
inline void Click(QWidget* W, QPoint Pos = QPoint(2, 2)) {
  const QPointF Local(Pos), Global(W->mapToGlobal(Pos));
  QMouseEvent Press(QEvent::MouseButtonPress, Local, Global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(W, &Press);
  QMouseEvent Release(QEvent::MouseButtonRelease, Local, Global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(W, &Release);
}

// One wheel notch; Away is the wheel turned away from the user.
inline void Wheel(QWidget* W, bool Away) {
  const QPointF Pos(5, 5);
  QWheelEvent E(Pos, W->mapToGlobal(Pos), QPoint(), QPoint(0, Away ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(W, &E);
}

// The modal window on top, as the type the test expects.
template <class T> T* ModalWindow() { return qobject_cast<T*>(QApplication::activeModalWidget()); }

// Shows Window modally and runs Body inside its loop; a window that Body leaves open is closed
// (and the test fails), so that a broken close never hangs the run.
template <class T> void InModal(T& Window, const std::function<void()>& Body) {
  WhenModal([&Window, Body] {
    Body();
    if (Window.isVisible()) {
      ADD_FAILURE() << "the window is still open";
      Window.reject();
    }
  });
  Window.ShowModal();
}

inline QString InfoPanel(const TfrmSimple& V) { return V.StatusPanels[3]->text(); }

// What the viewer that the launcher opens next shows: its caption and picture information.
struct TShown {
  std::string Title, Info;
};
inline void CloseNextViewer(TShown& Shown) {
  WhenModal([&Shown] {
    if (auto* V = ModalWindow<TfrmSimple>()) {
      Shown = {V->windowTitle().toStdString(), InfoPanel(*V).toStdString()};
      V->reject();
    }
  });
}

// A scripted ui and screen (1024 x 768 with a 30-pixel panel at the bottom), a private folder
// with an application log, and no "qview.ini" left behind.
class ViewerTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    SetWindowSeam(&Screen);
    std::error_code Ec;
    fs::remove(QViewIni(), Ec);
    ASSERT_TRUE(OpenApplicationLog((Dir / "app.log").string()));
  }
  void TearDown() override {
    CloseApplicationLog();
    SetWindowSeam(nullptr);
    std::error_code Ec;
    fs::remove(QViewIni(), Ec);
    DialogTest::TearDown();
  }
  static std::string QViewIni() { return ApplicationDir(true) + "qview.ini"; }
  std::string Log() const { return ReadFile(Dir / "app.log"); }
  std::string Picture(int W, int H, const std::string& Name = "picture.bmp") {
    const fs::path P = Dir / Name;
    WriteTestPicture(P, W, H);
    return P.string();
  }
  TScriptedWindows Screen;
};

}  // namespace mq::test
