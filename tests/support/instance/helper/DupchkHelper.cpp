// Starts as the program's entry does: a later copy finds the running one, makes it alert and
// sends it the message, then ends with exit code 3 and "found <pid>". A first copy prints
// "ready <pid>", then one line per alert ("alert") and per message ("message <msg> <w> <l>"),
// and when its standard input ends "total <messages> <alerts>".
#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <cinttypes>
#include <cstdio>
#include <unistd.h>

#include "platform/ui/InstanceReceiver.h"
#include "support/UAppDupchk.h"

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (mq::IsAlreadyRunning(false)) {
    const mq::TInstanceWindow Found = mq::ActivatePrevInstance(true);
    std::printf("found %" PRId64 "\n", Found);
    mq::ReleaseInstance();
    return 3;
  }
  int Result = 0;
  {
    QApplication App(argc, argv);
    QWidget Window;
    Window.show();
    int Messages = 0, Alerts = 0;
    mq::InstallInstanceReceiver(
        &Window,
        [&](uint32_t Msg, uint64_t W, int64_t L) {
          ++Messages;
          std::printf("message %u %" PRIu64 " %" PRId64 "\n", Msg, W, L);
        },
        [&] {
          ++Alerts;
          std::printf("alert\n");
        });
    QSocketNotifier Input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&Input, &QSocketNotifier::activated, [&] {
      char Buffer[64];
      if (read(STDIN_FILENO, Buffer, sizeof Buffer) <= 0) App.quit();
    });
    std::printf("ready %d\n", static_cast<int>(getpid()));
    Result = App.exec();
    mq::RemoveInstanceReceiver();
    std::printf("total %d %d\n", Messages, Alerts);
  }
  mq::ReleaseInstance();
  return Result;
}
