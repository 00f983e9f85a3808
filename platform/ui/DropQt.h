// A drop onto one of the program's Qt windows as the support library's drop message.
#pragma once

#include <QMimeData>

#include "platform/ui/WindowSeam.h"

namespace mq {

// The local files and folders of the drop in their order; other URLs are not files and are left
// out. Names keep their full length.
TDropMessage DropMessageFrom(const QMimeData* Data);

}  // namespace mq
