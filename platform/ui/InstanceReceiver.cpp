#include "platform/ui/InstanceReceiver.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <memory>

#include "platform/ui/InstanceChannel.h"

namespace mq {

namespace {

struct TReceiver {
  // Owned by the application object, so that it never outlives the event loop it serves.
  QPointer<QSocketNotifier> Notifier;
  ~TReceiver() { delete Notifier.data(); }
  QPointer<QWidget> Window;
  bool AllWindows = false;
  TAppMessageHandler OnMessage;
  TAlertObserver OnAlert;
};
std::unique_ptr<TReceiver> Receiver;

// The stand-in for flashing the window: Qt's attention hint, held until the user activates it
// (as the taskbar button of the original stays marked after its flashes).
void AlertWindows(TReceiver& R) {
  if (R.AllWindows) {
    for (QWidget* W : QApplication::topLevelWidgets())
      if (W->isVisible()) QApplication::alert(W, 0);
  } else if (R.Window) {
    QApplication::alert(R.Window, 0);
  }
  if (R.OnAlert) R.OnAlert();
}

void Serve() {
  ServeInstanceRequests([](const TInstanceRequest& Q) {
    if (!Receiver) return;
    // Copies the handlers: one of them may install another receiver.
    TAppMessageHandler OnMessage = Receiver->OnMessage;
    if (Q.Alert) AlertWindows(*Receiver);
    if (Q.HasMessage && OnMessage) OnMessage(Q.Msg, Q.WParam, Q.LParam);
  });
}

}  // namespace

void InstallInstanceReceiver(TWindowHandle Window, TAppMessageHandler OnMessage,
                             TAlertObserver OnAlert) {
  RemoveInstanceReceiver();
  int Fd = InstanceListenFd();
  if (Fd < 0 || !QCoreApplication::instance()) return;
  auto R = std::make_unique<TReceiver>();
  R->Window = static_cast<QWidget*>(Window);
  R->AllWindows = Window == nullptr;
  R->OnMessage = std::move(OnMessage);
  R->OnAlert = std::move(OnAlert);
  R->Notifier = new QSocketNotifier(Fd, QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(R->Notifier.data(), &QSocketNotifier::activated, [] { Serve(); });
  Receiver = std::move(R);
  // Requests that came while the program was still starting wait in the socket's queue.
  Serve();
}

void RemoveInstanceReceiver() { Receiver.reset(); }

}  // namespace mq
