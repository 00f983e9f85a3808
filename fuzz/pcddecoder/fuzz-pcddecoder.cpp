// The Photo CD residual decoder from arbitrary bytes: the first three give the image's width
// (2 bytes, little-endian, 1 to 4096) and height (1 byte, doubled, 2 to 512), the rest is the
// coded stream. The planes lie inside guard bytes that must come out as they went in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/core/Classes.h"
#include "readers/GraphicCompression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace mq;
  if (Size < 3) return 0;
  const int64_t W = 1 + (Data[0] | Data[1] << 8) % 4096;
  const int64_t H = 2 * (1 + Data[2] % 256);
  constexpr size_t Guard = 32;
  std::vector<uint8_t> Memory[3];
  TPCDPlane Planes[3];
  for (int P = 0; P < 3; ++P) {
    Memory[P].assign(size_t(W * H) + 2 * Guard, 0xA5);
    Planes[P] = {Memory[P].data() + Guard, P == 0 ? W : W / 2, P == 0 ? H : H / 2, W};
  }
  TReadOnlyMemoryStream S(Data + 3, static_cast<int64_t>(Size - 3));
  TPCDDecoder Decoder(S);
  try {
    Decoder.DecodePlanes(Planes, W, H);
  } catch (const EAbort&) {
  }
  for (const std::vector<uint8_t>& M : Memory)
    for (size_t I = 0; I < Guard; ++I)
      if (M[I] != 0xA5 || M[M.size() - 1 - I] != 0xA5) std::abort();
  return 0;
}
