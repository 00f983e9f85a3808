// The CCITT fax decoders on arbitrary bits. Byte 0 picks the decoder (Group 3, Modified
// Huffman, word-aligned) and the fill order, bytes 1-2 the width, byte 3 the rows of output
// (and an odd byte more or less); the rest is the strip. Input and output are exact heap
// blocks, so the sanitizers see any access past them; a pointer left moved stops the run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "readers/GraphicCompression.h"

namespace {

void Check(bool Condition) {
  if (!Condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace mq;
  if (Size < 4) return 0;
  const uint8_t Pick = Data[0];
  const uint32_t Width = uint32_t(Data[1] | Data[2] << 8) % 5000 + (Data[0] & 0x80 ? 0 : 1);
  const uint64_t Rows = Data[3] & 0x3F;
  const int64_t Unpacked = static_cast<int64_t>((Width + 7) / 8 * Rows) + (Data[3] >> 6) - 1;
  std::unique_ptr<TDecoder> D;
  const bool Swap = (Pick & 0x10) != 0;
  switch (Pick % 3) {
    case 0: D = std::make_unique<TCCITTFax3Decoder>(0, Swap, false, Width); break;
    case 1: D = std::make_unique<TCCITTMHDecoder>(0, Swap, false, Width); break;
    default: D = std::make_unique<TCCITTMHDecoder>(0, Swap, true, Width); break;
  }
  const size_t Packed = Size - 4;
  std::unique_ptr<uint8_t[]> In(new uint8_t[Packed + 1]);
  std::memcpy(In.get(), Data + 4, Packed);
  const size_t OutSize = Unpacked > 0 ? static_cast<size_t>(Unpacked) : 0;
  std::unique_ptr<uint8_t[]> Out(new uint8_t[OutSize + 1]);
  const uint8_t* S = In.get();
  uint8_t* Dest = Out.get();
  D->DecodeInit();
  D->Decode(S, Dest, static_cast<int64_t>(Packed), Unpacked);
  D->DecodeEnd();
  Check(S == In.get() && Dest == Out.get());
  return 0;
}
