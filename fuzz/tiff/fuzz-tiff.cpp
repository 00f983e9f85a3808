// The TIFF reader from arbitrary bytes, and the EPS reader when they start with its signature,
// as the loader runs them: the picture handed to the container afterwards. Only the program's
// own errors may come out.
#include <cstddef>
#include <cstdint>

#include "picture/PxDIB.h"
#include "readers/GraphicReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace mq;
  const bool Eps = Size >= 4 && Data[0] == 0xC5 && Data[1] == 0xD0 && Data[2] == 0xD3 && Data[3] == 0xC6;
  try {
    TReadOnlyMemoryStream S(Data, static_cast<int64_t>(Size));
    if (Eps) {
      (void)TEPSGraphic::IsReadableStream(S);
    } else {
      (void)TTIFFGraphic::IsReadableStream(S);
    }
    std::unique_ptr<TTIFFGraphic> Reader = Eps ? std::make_unique<TEPSGraphic>() : std::make_unique<TTIFFGraphic>();
    Reader->LoadFromStream(S);
    if (!Reader->Empty()) {
      TPxDIB Target;
      Target.Assign(Reader.get());
    }
  } catch (const Exception&) {
  }
  return 0;
}
