#include "app/UBatch.h"
#include "support/UApplicationCommon.h"

namespace mq {

void SaveGifFile(const std::string& FileName, TPxDIB& Image) {
  RaiseError("Gif writer not available.");
}

}  // namespace mq
