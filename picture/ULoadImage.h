// Loading a source file into the picture container: the imaging layer first, the program's own
// readers for what it cannot read.
#pragma once

#include <string>

namespace mq {

class TPxDIB;

// True when Target holds the file's picture; never raises for a bad file.
bool LoadImageIntoDIB(TPxDIB& Target, const std::string& FileName);

}  // namespace mq
