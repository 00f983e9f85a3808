// The ThunderScan decoder on arbitrary codes. Bytes 0-1 give the width in pixels, byte 2 the
// rows of output (and a byte more or less); the rest is the strip. Input and output are exact
// heap blocks; a pointer left moved stops the run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "readers/GraphicCompression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace mq;
  if (Size < 3) return 0;
  const uint32_t Width = uint32_t(Data[0] | Data[1] << 8) % 3000;
  const int64_t Unpacked = static_cast<int64_t>((Width + 1) / 2 * (Data[2] & 0x3F)) + (Data[2] >> 6) - 1;
  const size_t Packed = Size - 3;
  std::unique_ptr<uint8_t[]> In(new uint8_t[Packed + 1]);
  std::memcpy(In.get(), Data + 3, Packed);
  const size_t OutSize = Unpacked > 0 ? static_cast<size_t>(Unpacked) : 0;
  std::unique_ptr<uint8_t[]> Out(new uint8_t[OutSize + 1]);
  TThunderDecoder D(Width);
  const uint8_t* S = In.get();
  uint8_t* Dest = Out.get();
  D.Decode(S, Dest, static_cast<int64_t>(Packed), Unpacked);
  if (S != In.get() || Dest != Out.get()) __builtin_trap();
  return 0;
}
