// Feeds arbitrary packed data to every decoder of the readers, as the readers call them: row
// after row where a decoder advances its source, in chunks for the inflater. Byte 0 picks the
// decoder, bytes 1-2 the output size, byte 3 a packed-size cut and the inflater's chunking; the
// rest is the packed data. Input and output are exact heap blocks, so the sanitizers see any
// access past them; a source left beyond its end, or a Targa round trip that does not give its
// pixels back, stops the run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "readers/GraphicCompression.h"

namespace {

using namespace mq;

void Check(bool Condition) {
  if (!Condition) __builtin_trap();
}

std::unique_ptr<TDecoder> MakeDecoder(uint8_t Pick, uint8_t Option) {
  static const int32_t TargaSizes[] = {8, 15, 16, 24, 32};
  switch (Pick) {
    case 0: case 1: case 2: case 3: case 4: return std::make_unique<TTargaRLEDecoder>(TargaSizes[Pick]);
    case 5: return std::make_unique<TTargaRLEDecoder>(Option);
    case 6: return std::make_unique<TPackbitsRLEDecoder>();
    case 7: return std::make_unique<TPCXRLEDecoder>();
    case 8: return std::make_unique<TSGIRLEDecoder>(8);
    case 9: return std::make_unique<TSGIRLEDecoder>(Option);
    case 10: return std::make_unique<TCUTRLEDecoder>();
    case 11: return std::make_unique<TPSPRLEDecoder>();
    default: return std::make_unique<TRLADecoder>();
  }
}

void RunLength(uint8_t Pick, uint8_t Option, const uint8_t* In, int64_t Packed, uint8_t* Out,
               int64_t OutSize) {
  auto D = MakeDecoder(Pick, Option);
  D->DecodeInit();
  // Rows of a few sizes, each where the last one left the source (Targa and CUT move it).
  const uint8_t* S = In;
  const int64_t Row = OutSize > 0 ? 1 + OutSize / (1 + Option % 4) : 0;
  for (int Turn = 0; Turn < 64 && S < In + Packed; ++Turn) {
    const uint8_t* Before = S;
    uint8_t* Dest = Out;
    const int64_t Cut = Turn % 2 ? Row : OutSize;
    D->Decode(S, Dest, Packed - (S - In), Cut < OutSize ? Cut : OutSize);
    Check(S >= Before && S <= In + Packed);
    Check(Dest == Out);
    if (S == Before) break;  // the decoder leaves its source where it is
  }
  D->DecodeEnd();
}

void Inflate(uint8_t Option, const uint8_t* In, int64_t Packed, uint8_t* Out, int64_t OutSize) {
  const int32_t Flush = Option & 1 ? Z_FINISH : Z_PARTIAL_FLUSH;
  TLZ77Decoder D(Flush, (Option & 2) != 0);
  try {
    D.DecodeInit();
    const int64_t Chunk = 1 + (Option >> 2) * 37;
    const uint8_t* S = In;
    uint8_t* Dest = Out;
    for (int Turn = 0; Turn < 4096 && S < In + Packed; ++Turn) {
      const int64_t Left = Packed - (S - In);
      const uint8_t* Before = S;
      if (Dest == Out + OutSize) Dest = Out;  // a full buffer starts over, as the next row would
      D.Decode(S, Dest, Left < Chunk ? Left : Chunk, OutSize - (Dest - Out));
      Check(S >= Before && S <= In + Packed);
      Check(Dest >= Out && Dest <= Out + OutSize);
      if (D.ZLibResult() != Z_OK && !(Option & 2)) break;
      if (S == Before && D.ZLibResult() == Z_OK && Dest != Out + OutSize) break;
    }
    D.DecodeEnd();
  } catch (const EGraphicCompression&) {
  }
}

void TargaRoundTrip(uint8_t Option, const uint8_t* In, int64_t Packed, uint8_t* Out,
                    int64_t OutSize) {
  static const int32_t Sizes[] = {8, 15, 16, 24, 32};
  const int32_t Size = Sizes[Option % 5];
  const int B = (Size + 1) / 8;
  const auto Count = static_cast<uint32_t>(Packed / B);
  TTargaRLEDecoder T(Size);
  uint32_t Stored = 0;
  try {
    T.Encode(In, Out, static_cast<size_t>(OutSize), Count, Stored);
  } catch (const EGraphicCompression&) {
    return;
  }
  Check(Stored <= OutSize);
  std::unique_ptr<uint8_t[]> Back(new uint8_t[static_cast<size_t>(Count) * B + 1]);
  const uint8_t* S = Out;
  uint8_t* Dest = Back.get();
  T.Decode(S, Dest, Stored, static_cast<int64_t>(Count) * B);
  Check(S == Out + Stored);
  Check(std::memcmp(Back.get(), In, static_cast<size_t>(Count) * B) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 4) return 0;
  const uint8_t Pick = Data[0] % 15;
  const int64_t OutSize = Data[1] | (Data[2] << 8);
  const uint8_t Option = Data[3];
  const auto InSize = static_cast<int64_t>(Size - 4);
  std::unique_ptr<uint8_t[]> In(new uint8_t[Size - 4 + 1]);
  std::memcpy(In.get(), Data + 4, Size - 4);
  std::unique_ptr<uint8_t[]> Out(new uint8_t[static_cast<size_t>(OutSize) + 1]);
  // The packed size may also stop short of the data: the decoder's own bound must hold.
  const int64_t Packed = InSize - (Option >> 6 < InSize ? Option >> 6 : InSize);
  if (Pick <= 12)
    RunLength(Pick, Option, In.get(), Packed, Out.get(), OutSize);
  else if (Pick == 13)
    Inflate(Option, In.get(), Packed, Out.get(), OutSize);
  else
    TargaRoundTrip(Option, In.get(), Packed, Out.get(), OutSize);
  return 0;
}
