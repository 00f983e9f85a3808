// Every decoder of the imaging layer and the hand-over to the container, from arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz/load/LoadFromMemory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  mq::TPxDIB Picture;
  mqfuzz::LoadFromMemory(Data, Size, Picture);
  return 0;
}
