#include "app/UBatch.h"
#include "support/UApplicationCommon.h"

namespace mq {

void SavePngFile(const std::string& FileName, TPxDIB& Image, int CompressLevel) {
  RaiseError("Png writer not available.");
}

}  // namespace mq
