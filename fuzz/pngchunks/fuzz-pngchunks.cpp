// Feeds arbitrary bytes to the PNG image class's chunk reader. A small picture that reads is
// then drawn, copied, handed to a bitmap, written and read back: what it wrote must read again.
// Only the class's own errors (and the stream's) may come out.
#include <cstddef>
#include <cstdint>

#include "codecs/pngpicture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace mq;
  TPNGPicture P;
  try {
    TReadOnlyMemoryStream S(Data, static_cast<int64_t>(Size));
    P.LoadFromStream(S);
  } catch (const Exception&) {
    return 0;
  }
  if (int64_t{P.GetWidth()} * P.GetHeight() > 65536) return 0;
  TBitmap Target;
  Target.SetPixelFormat(TPixelFormat::pf24bit);
  Target.SetSize(13, 7);
  P.Draw(Target.Canvas(), Rect(-2, 1, 15, 9));
  TPNGPicture Copy;
  Copy.Assign(&P);
  TBitmap B;
  B.Assign(&Copy);
  TMemoryStream Out;
  Copy.SaveToStream(Out);
  TPNGPicture Again;
  TReadOnlyMemoryStream S(Out.Memory(), Out.Size());
  Again.LoadFromStream(S);  // raises, and so fails the run, when the written file does not read
  if (Again.GetWidth() != P.GetWidth() || Again.GetHeight() != P.GetHeight()) __builtin_trap();
  return 0;
}
