// The second PCX reader from arbitrary bytes, as the loader runs it: the BMP image it makes,
// read back by the bitmap, then handed to the picture container. Only the program's own errors
// may come out.
#include <cstddef>
#include <cstdint>

#include "fuzz/ReaderFuzz.h"
#include "readers/Pcxctrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  mq::TPCXBitmap Pcx;
  mqfuzz::LoadAndHandOver(Pcx, Data, Size);
  return 0;
}
