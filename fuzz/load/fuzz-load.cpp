// The whole loading road from arbitrary bytes: every decoder of the imaging layer with the
// hand-over to the container, then content detection and every reader the file is handed to.
#include <cstddef>
#include <cstdint>

#include "fuzz/load/LoadFromMemory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  mq::TPxDIB Picture;
  mqfuzz::LoadFromMemory(Data, Size, Picture);
  return 0;
}
