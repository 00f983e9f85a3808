// The Paint Shop Pro reader from arbitrary bytes, as the loader runs it: the reader's load, then the
// hand-over of its picture to the picture container. Only the program's own errors may come out.
#include <cstddef>
#include <cstdint>

#include "fuzz/ReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  mq::TPSPGraphic Reader;
  mqfuzz::LoadAndHandOver(Reader, Data, Size);
  return 0;
}
