// The receiving side of the single-instance guard on the Qt event loop: requests from a later
// copy (see InstanceChannel.h) alert the program's window and hand their message to the
// program's handler. Free of Qt so that the program's entry and the tests include it plainly.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/ui/UiSeam.h"

namespace mq {

using TAppMessageHandler = std::function<void(uint32_t Msg, uint64_t WParam, int64_t LParam)>;
// Called after the window has been asked to alert (the program logs it; tests count it).
using TAlertObserver = std::function<void()>;

// Call once the QApplication exists and after this copy has published itself. Window is the
// window to alert (a QWidget as TWindowHandle); null alerts every visible top-level window.
// Where the display server has no attention hint the alert shows nothing; the message is
// delivered all the same. Installing again replaces the earlier receiver.
void InstallInstanceReceiver(TWindowHandle Window, TAppMessageHandler OnMessage,
                             TAlertObserver OnAlert = {});
// Stops serving (the published record stays until ReleaseInstance withdraws it).
void RemoveInstanceReceiver();

}  // namespace mq
