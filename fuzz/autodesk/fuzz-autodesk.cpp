// The Autodesk CEL/PIC reader from arbitrary bytes, as the loader runs it: LoadFromStream on the
// file's bytes, then the hand-over to the picture container. Only the program's own errors may come
// out.
#include <cstddef>
#include <cstdint>

#include "fuzz/ReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace mq;
  // A cel may claim far more pixels than it holds (the rest stays blank), and a picture of a
  // quarter gigabyte costs only time: cels of more than 2^18 pixels are left to the tests.
  if (Size >= 6 && int64_t(Data[2] | Data[3] << 8) * (Data[4] | Data[5] << 8) > (int64_t{1} << 18)) return 0;
  TAutodeskGraphic Reader;
  mqfuzz::LoadAndHandOver(Reader, Data, Size);
  return 0;
}
