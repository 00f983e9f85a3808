// The Photo CD reader from arbitrary bytes, as the loader runs it: LoadFromStream on the file's
// bytes, then the hand-over to the picture container. Only the program's own errors may come out.
#include <cstddef>
#include <cstdint>

#include "fuzz/ReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  mq::TPCDGraphic Reader;
  mqfuzz::LoadAndHandOver(Reader, Data, Size);
  return 0;
}
