// The program's entry: one copy at a time; the modules start in their fixed order, the main
// window runs the message loop, and everything stops in the reverse order. The instance marks
// are removed on every way out.
#include <QApplication>
#include <QIcon>
#include <QThread>
#include <exception>

#include "app/WGifView.h"
#include "app/WMain.h"
#include "picture/CGraphicEffect.h"
#include "platform/gdiplus/GdiPlus.h"
#include "platform/ui/InstanceReceiver.h"
#include "platform/ui/QtUi.h"
#include "platform/ui/UiSeam.h"
#include "readers/GraphicWarnings.h"
#include "support/UAppDupchk.h"
#include "support/UApplicationCommon.h"

namespace {

// The modules' start-up in their fixed order and their shut-down in the reverse order: the
// picture registrations are made by their modules before main runs (and undone after it ends),
// then GDI+ starts here and stops before them.
struct TModules {
  TModules() {
    const mq::GdiplusStartupInput Input;
    mq::GdiplusStartup(&GdiplusToken, &Input, nullptr);
  }
  ~TModules() { mq::GdiplusShutdown(GdiplusToken); }
  uintptr_t GdiplusToken = 0;
};

// ReleaseInstance on every path, an exception included.
struct TInstanceRelease {
  ~TInstanceRelease() { mq::ReleaseInstance(); }
};

// The GIF dispatcher of the event loop, installed while it lives (on every way out).
struct TGifDispatch {
  TGifDispatch() { mq::SetGIFDispatcher(&Dispatcher); }
  ~TGifDispatch() { mq::SetGIFDispatcher(nullptr); }
  TGifDispatch(const TGifDispatch&) = delete;
  TGifDispatch& operator=(const TGifDispatch&) = delete;
  mq::TQtGIFDispatcher Dispatcher;
};

int RunProgram(int argc, char** argv) {
  QApplication App(argc, argv);
  // The application's icon: the main window's and the about box's.
  App.setWindowIcon(QIcon(QStringLiteral(":/marrowquill.png")));
  mq::InstallQtUi();
  // Before any window: Qt's own dialogs and buttons speak Japanese from the first box on.
  mq::InstallQtTranslations();
  // Long effects keep the window alive row by row; only the main thread may pump its events.
  mq::SetGraphicEffectPump([] {
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) mq::Ui().ProcessMessages();
  });
  // A reader's warning box (JPEG-in-TIFF data that ends early) comes from whichever thread
  // loads; the box itself is shown by the main thread, which also pumps while it waits for a
  // batch worker.
  mq::SetReaderWarningSink([](const std::string& Text, const std::string& Caption) {
    mq::Ui().RunOnMainThread([Text, Caption] {
      mq::TMessageRequest Box;
      Box.Text = Text;
      Box.Caption = Caption;
      Box.Type = mq::TMsgDlgType::mtWarning;
      mq::Ui().MessageBox(Box);
    });
  });
  // The GIF painters' calls for the main thread run from its event loop; every picture that
  // plays lives inside the block below, so none is left when the dispatcher goes.
  const TGifDispatch GifDispatch;
  int Result = 0;
  {
    mq::TfrmMain Main;
    if (Main.CreationFailed()) return 1;
    // A later copy alerts this window; the message itself gets no handling of its own.
    mq::InstallInstanceReceiver(&Main, [](uint32_t, uint64_t, int64_t) {});
    QObject::connect(&Main, &mq::TfrmMain::closed, &App, &QCoreApplication::quit, Qt::QueuedConnection);
    Main.show();
    Result = App.exec();
    mq::RemoveInstanceReceiver();
  }
  mq::SetGraphicEffectPump(nullptr);
  mq::SetReaderWarningSink(nullptr);
  return Result;
}

}  // namespace

int main(int argc, char** argv) {
  TModules Modules;
  TInstanceRelease Release;
  try {
    if (mq::IsAlreadyRunning(false)) {
      mq::ActivatePrevInstance(true);
      return 0;
    }
    return RunProgram(argc, argv);
  } catch (const std::exception& E) {
    mq::ErrorBox(E.what());
    return 1;
  }
}
