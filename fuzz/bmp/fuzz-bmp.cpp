// Feeds arbitrary bytes to the BMP and clipboard readers and runs what a loaded picture goes
// through next: drawing, the conversions, writing. Only the readers' own errors may come out.
#include <cstddef>
#include <cstdint>

#include "picture/PxDIB.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace mq;
  try {
    TPxDIB D;
    TReadOnlyMemoryStream S(Data, static_cast<int64_t>(Size));
    D.LoadFromStream(S);
    TBitmap Target;
    Target.SetPixelFormat(TPixelFormat::pf24bit);
    Target.SetSize(13, 7);
    Target.Canvas().StretchDraw(Rect(0, 0, 13, 7), &D);
    // Small pictures also go through a conversion the last byte picks, and back to 24 bits.
    if (int64_t{D.Width()} * D.Height() <= 4096 && Size > 0) {
      TPxDIB Other;
      Other.Assign(&D);
      Other.ReductionQuality = Data[Size - 1] >> 7;
      try {
        Other.SetPixelFormat(static_cast<TPxPixelFormat>(Data[Size - 1] % 8));
        Other.SetPixelFormat(pxPf24Bit);
      } catch (const EPxDIBCompressionFailed&) {
      }
    }
    D.SetPixelFormat(pxPf24Bit);
    TMemoryStream Out;
    D.SaveToStream(Out);
  } catch (const EPxDIBError&) {
  } catch (const EStreamError&) {
  }
  if (Size > 14) {
    try {
      TPxInternalDIB Clip(false);
      Clip.LoadFromDibBlock(Data + 14, Size - 14);
    } catch (const EPxDIBError&) {
    }
  }
  return 0;
}
