// The second PCX reader from arbitrary bytes, as the loader runs it: the BMP image it makes,
// read back by the bitmap, then handed to the picture container. Only the program's own errors
// may come out.
#include <cstddef>
#include <cstdint>

#include "picture/PxDIB.h"
#include "readers/Pcxctrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace mq;
  try {
    TReadOnlyMemoryStream S(Data, static_cast<int64_t>(Size));
    TPCXBitmap Pcx;
    Pcx.LoadFromStream(S);
    TPxDIB Target;
    Target.Assign(&Pcx);
  } catch (const Exception&) {
  }
  return 0;
}
