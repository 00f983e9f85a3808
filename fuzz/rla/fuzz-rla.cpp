// The RLA reader from arbitrary bytes, as the loader runs it: LoadFromStream on the file's bytes,
// then the hand-over to the picture container. Only the program's own errors may come out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/ReaderFuzz.h"

namespace {
int64_t Short(const uint8_t* P) { return int16_t(P[0] << 8 | P[1]); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace mq;
  // The rows of a file may all share one block, so a small file can make a large picture, which
  // costs only time: pictures of more than 2^18 pixels are left to the tests.
  if (Size >= 16 && (Short(Data + 10) - Short(Data + 8) + 1) * (std::abs(Short(Data + 12) - Short(Data + 14)) + 1) >
                        (int64_t{1} << 18))
    return 0;
  TRLAGraphic Reader;
  mqfuzz::LoadAndHandOver(Reader, Data, Size);
  return 0;
}
