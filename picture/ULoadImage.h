// Loading a source file into the picture container: the imaging layer first, the program's own
// readers for what it cannot read.
#pragma once

#include <string>

#include "platform/gdiplus/GdiPlus.h"

namespace mq {

class TPxDIB;

// What the caller of a load knows of what follows it: the size the picture will be drawn at when
// it will only be shrunk, and a place to wait for memory (see GpDecodeHint). The imaging layer's
// road uses it; the program's own readers always load at full size.
using TLoadHint = GpDecodeHint;

// True when Target holds the file's picture; never raises for a bad file. With a hint the
// picture may be a reduced decode whose own size (TPxDIB::OwnWidth) is the file's.
bool LoadImageIntoDIB(TPxDIB& Target, const std::string& FileName, const TLoadHint* Hint = nullptr);

}  // namespace mq
