// The names of the files and folders dropped onto a window, collected in one list.
#pragma once

#include "platform/core/Classes.h"
#include "platform/ui/UiSeam.h"
#include "platform/ui/WindowSeam.h"

namespace mq {

// Replaces the list with the names of Msg in drop order and returns their number. The drop is
// finished and Handle accepts drops again in every case, also when an error passes on. A null
// Handle raises the general error "UDropFiles : Parameter Error".
int GetDropFiles(TWindowHandle Handle, TDropMessage& Msg, bool Activate);
// The names of the last drop; null before the first drop and after FreeDropFiles.
TStringList* DropFiles();
void FreeDropFiles();

}  // namespace mq
