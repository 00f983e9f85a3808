// The Netpbm reader from arbitrary bytes: decoding into its bitmap, then the hand-over to the
// picture container.
#include "fuzz/ReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  mq::TPPMGraphic Reader;
  mqfuzz::LoadAndHandOver(Reader, Data, Size);
  return 0;
}
