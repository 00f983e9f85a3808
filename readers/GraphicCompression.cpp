// The run-length decoders and the Targa encoder. Each loop below consumes at least one input
// byte a turn and checks both ends before every copy, so no input can make it run past a
// buffer or forever.
#include "readers/GraphicCompression.h"

#include <algorithm>
#include <cstring>

#include "readers/GraphicStrings.h"

namespace mq {

void RaiseCompressionError(const char* Message) { throw EGraphicCompression(Message); }

namespace {

// The bytes left to read or write; a negative size is none.
inline size_t Avail(int64_t Size) { return Size > 0 ? static_cast<size_t>(Size) : 0; }

// Where a decoder stands in its input (S, P bytes left) and output (D, U bytes left). Both
// packet kinds work in units of W bytes (a byte, an SGI word, a Targa pixel) and never move
// past either end.
struct TCursor {
  const uint8_t* S;
  size_t P;
  uint8_t* D;
  size_t U;
  TCursor(const uint8_t* Source, int64_t PackedSize, uint8_t* Dest, int64_t UnpackedSize)
      : S(Source), P(Avail(PackedSize)), D(Dest), U(Avail(UnpackedSize)) {}

  uint8_t Next() {
    --P;
    return *S++;
  }
  void Skip(size_t N) {
    N = std::min(N, P);
    S += N;
    P -= N;
  }
  // The next unit repeated N times, cut at the output's end; false when the input has none.
  bool Run(size_t N, size_t W = 1) {
    if (P < W) return false;
    const uint8_t* V = S;
    Skip(W);
    const size_t Put = std::min(N, U / W);
    if (Put == 0) return true;
    if (W == 1)
      std::memset(D, *V, Put);
    else
      for (size_t I = 0; I < Put; ++I) std::memcpy(D + I * W, V, W);
    D += Put * W;
    U -= Put * W;
    return true;
  }
  // N literal units: as many as the input holds are consumed, as many as fit are written.
  // False when the input held fewer than N.
  bool Literal(size_t N, size_t W = 1) {
    const size_t Held = std::min(N, P / W);
    const size_t Put = std::min(Held, U / W) * W;
    if (Put > 0) std::memcpy(D, S, Put);
    D += Put;
    U -= Put;
    Skip(Held * W);
    return Held == N;
  }
};

int TargaPixelBytes(int32_t PixelSize) {
  switch (PixelSize) {
    case 8:
      return 1;
    case 15:
    case 16:
      return 2;
    case 24:
      return 3;
    case 32:
      return 4;
    default:
      return 0;
  }
}

// How many of the Count pixels from P equal the first one, stopping at the first that differs.
uint32_t CountEqualRun(const uint8_t* P, int B, uint32_t Count) {
  uint32_t N = 1;
  while (N < Count && std::memcmp(P + static_cast<size_t>(N) * B, P, B) == 0) ++N;
  return N;
}

// How many neighbours differ before the first equal pair (so n pixels without equal
// neighbours give n - 1: the last of them may start the next run); 1 for a single pixel.
uint32_t CountDistinctRun(const uint8_t* P, int B, uint32_t Count) {
  if (Count == 1) return 1;
  uint32_t N = 0;
  for (uint32_t I = 1; I < Count; ++I) {
    if (std::memcmp(P + static_cast<size_t>(I) * B, P + static_cast<size_t>(I - 1) * B, B) == 0)
      break;
    ++N;
  }
  return N;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Targa.

void TTargaRLEDecoder::Decode(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
                              int64_t UnpackedSize) {
  DecodedSize_ = 0;
  const size_t B = TargaPixelBytes(PixelSize_);
  if (B == 0) return;
  TCursor C(Source, PackedSize, Dest, UnpackedSize);
  // A packet reaching past the row is still consumed whole, so that the next row starts at the
  // next packet; one cut short by the end of the data ends it.
  while (C.U >= B && C.P > 0) {
    const uint8_t Control = C.Next();
    const size_t N = (Control & 0x7Fu) + 1;
    if (!((Control & 0x80) ? C.Run(N, B) : C.Literal(N, B))) {
      C.Skip(C.P);
      break;
    }
  }
  Source = C.S;
  DecodedSize_ = static_cast<int64_t>(Avail(UnpackedSize) - C.U);
}

void TTargaRLEDecoder::Encode(const uint8_t* Source, uint8_t* Dest, size_t DestSize,
                              uint32_t Count, uint32_t& BytesStored) {
  BytesStored = 0;
  const int B = TargaPixelBytes(PixelSize_);
  if (B == 0) return;
  const uint8_t* P = Source;
  size_t Out = 0;
  const auto Room = [&](size_t Bytes) {
    if (DestSize - Out < Bytes) RaiseCompressionError(rsRLEBufferTooSmall);
  };
  while (Count > 0) {
    const uint32_t Limit = std::min<uint32_t>(Count, 128);
    const uint32_t D = CountDistinctRun(P, B, Limit);
    const uint32_t S = CountEqualRun(P, B, Limit);
    if (D > 0) {
      const size_t Bytes = static_cast<size_t>(D) * B;
      Room(Bytes + 1);
      Dest[Out++] = static_cast<uint8_t>(D - 1);
      std::memcpy(Dest + Out, P, Bytes);
      Out += Bytes;
      P += Bytes;
      Count -= D;
    }
    if (S > 1) {
      Room(static_cast<size_t>(B) + 1);
      Dest[Out++] = static_cast<uint8_t>((S - 1) | 0x80);
      std::memcpy(Dest + Out, P, B);
      Out += B;
      P += static_cast<size_t>(S) * B;
      Count -= S;
    }
    BytesStored = static_cast<uint32_t>(Out);
  }
}

// ---------------------------------------------------------------------------------------------
// Packbits.

void TPackbitsRLEDecoder::Decode(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
                                 int64_t UnpackedSize) {
  TCursor C(Source, PackedSize, Dest, UnpackedSize);
  while (C.P > 0 && C.U > 0) {
    const auto Control = static_cast<int8_t>(C.Next());
    if (Control >= 0)
      C.Literal(static_cast<size_t>(Control) + 1);
    else if (Control != -128 && !C.Run(static_cast<size_t>(1 - Control)))
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// PCX.

void TPCXRLEDecoder::Decode(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
                            int64_t UnpackedSize) {
  TCursor C(Source, PackedSize, Dest, UnpackedSize);
  while (C.P > 0 && C.U > 0) {
    const uint8_t Control = C.Next();
    if ((Control & 0xC0) != 0xC0) {
      *C.D++ = Control;
      --C.U;
    } else if (!C.Run(Control & 0x3Fu)) {
      break;
    }
  }
  DecodedSize_ = static_cast<int64_t>(Avail(UnpackedSize) - C.U);
}

// ---------------------------------------------------------------------------------------------
// SGI.

void TSGIRLEDecoder::Decode(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
                            int64_t UnpackedSize) {
  TCursor C(Source, PackedSize, Dest, UnpackedSize);
  // Bytes or big-endian words; the data keep the file's byte order either way.
  const size_t W = SampleSize_ == 8 ? 1 : 2;
  while (C.P >= W && C.U >= W) {
    const unsigned Control = C.S[W - 1];
    C.Skip(W);
    const size_t N = Control & 0x7F;
    if (N == 0) break;
    if (Control & 0x80)
      C.Literal(N, W);
    else if (!C.Run(N, W))
      break;
  }
  DecodedSize_ = static_cast<int64_t>(Avail(UnpackedSize) - C.U);
}

// ---------------------------------------------------------------------------------------------
// Dr. Halo CUT. The rows follow one another in one buffer and the reader goes on where the
// decoder left Source, so a row's packets are read up to its end byte even when they describe
// more pixels than the row holds: the excess is dropped, the next row stays in step.

void TCUTRLEDecoder::Decode(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
                            int64_t UnpackedSize) {
  TCursor C(Source, PackedSize, Dest, UnpackedSize);
  C.Skip(2);
  while (C.P > 0) {
    const uint8_t Control = C.Next();
    if (Control == 0) break;
    const size_t N = Control & 0x7F;
    if (Control & 0x80) {
      if (!C.Run(N)) break;
    } else {
      C.Literal(N);
    }
  }
  Source = C.S;
}

// ---------------------------------------------------------------------------------------------
// Paint Shop Pro and RLA.

void TPSPRLEDecoder::Decode(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
                            int64_t UnpackedSize) {
  TCursor C(Source, PackedSize, Dest, UnpackedSize);
  while (C.P > 0 && C.U > 0) {
    const uint8_t Control = C.Next();
    if (Control < 128)
      C.Literal(Control);
    else if (!C.Run(Control - 128u))
      break;
  }
}

void TRLADecoder::Decode(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
                         int64_t UnpackedSize) {
  TCursor C(Source, PackedSize, Dest, UnpackedSize);
  while (C.P > 0 && C.U > 0) {
    const auto Control = static_cast<int8_t>(C.Next());
    if (Control < 0)
      C.Literal(static_cast<size_t>(-Control));
    else if (!C.Run(static_cast<size_t>(Control) + 1))
      break;
  }
}

}  // namespace mq
