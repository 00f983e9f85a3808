// The Photo CD reader from arbitrary bytes, as the loader runs it: LoadFromStream on the file's
// bytes, then the hand-over to the picture container. Only the program's own errors may come out.
#include <cstddef>
#include <cstdint>

#include "picture/PxDIB.h"
#include "readers/GraphicReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace mq;
  try {
    TReadOnlyMemoryStream S(Data, static_cast<int64_t>(Size));
    TPCDGraphic Reader;
    Reader.LoadFromStream(S);
    TPxDIB Target;
    Target.Assign(&Reader);
  } catch (const Exception&) {
  }
  return 0;
}
