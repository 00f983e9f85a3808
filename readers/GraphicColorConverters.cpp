// The seventeen row converters of the colour manager. ConvertRow has checked the layouts and
// the sizes of both rows before any of them runs, so each one only walks its rows: it picks its
// sample functions and pointer steps once, then runs one loop per depth combination.
#include <cmath>
#include <cstring>

#include "readers/GraphicColor.h"

namespace mq {

namespace {

// Calls Fn(i) for each target pixel i that Mask converts, in order.
template <class F>
inline void ForEachPixel(uint32_t Count, uint8_t Mask, F&& Fn) {
  if (Mask == 0xFF) {
    for (uint32_t I = 0; I < Count; ++I) Fn(I);
    return;
  }
  for (uint32_t I = 0; I < Count; ++I)
    if (Mask & (0x80u >> (I & 7))) Fn(I);
}

// The samples of the source pixels: sample k of the n-th converted pixel lies at
// P[k] + n × Step, for interleaved rows (one buffer) and planar ones (a buffer a sample).
struct TSourceWalk {
  const uint8_t* P[4] = {};
  size_t Step = 0;
  TSourceWalk(std::span<const void* const> Source, int Samples, int BytesPerSample) {
    if (Source.size() > 1) {
      for (int K = 0; K < Samples && K < static_cast<int>(Source.size()); ++K)
        P[K] = static_cast<const uint8_t*>(Source[K]);
      Step = BytesPerSample;
    } else {
      const auto* Base = static_cast<const uint8_t*>(Source[0]);
      for (int K = 0; K < Samples; ++K) P[K] = Base + K * BytesPerSample;
      Step = static_cast<size_t>(Samples) * BytesPerSample;
    }
  }
};

// One packed sample of Bits bits (8 div Bits to a byte, most significant first).
inline uint32_t Unpack(const uint8_t* Row, uint64_t Index, unsigned Bits) {
  const unsigned PerByte = 8 / Bits;
  const unsigned Shift = 8 - Bits * (static_cast<unsigned>(Index % PerByte) + 1);
  return (Row[Index / PerByte] >> Shift) & ((1u << Bits) - 1);
}
// Puts a packed sample, leaving the other bits of its byte as they are.
inline void Pack(uint8_t* Row, uint64_t Index, unsigned Bits, uint32_t Value) {
  const unsigned PerByte = 8 / Bits;
  const unsigned Shift = 8 - Bits * (static_cast<unsigned>(Index % PerByte) + 1);
  const unsigned Max = (1u << Bits) - 1;
  uint8_t& B = Row[Index / PerByte];
  B = static_cast<uint8_t>((B & ~(Max << Shift)) | ((Value & Max) << Shift));
}

template <int TB>
inline void Put(uint8_t* T, uint16_t V) {
  if constexpr (TB == 8)
    *T = static_cast<uint8_t>(V);
  else
    Store16(T, V);
}

// Runs Fn.template operator()<SB, TB>() for the depths of the colour converters (8 or 16 each).
template <class F>
inline void WithDepths(uint8_t SB, uint8_t TB, F&& Fn) {
  if (SB == 8 && TB == 8) Fn.template operator()<8, 8>();
  else if (SB == 8 && TB == 16) Fn.template operator()<8, 16>();
  else if (SB == 16 && TB == 8) Fn.template operator()<16, 8>();
  else if (SB == 16 && TB == 16) Fn.template operator()<16, 16>();
}

// The component function of the RGB and BGR converters; Gamma is null when not applied.
template <int SB, int TB>
inline uint16_t Component(const uint8_t* P, bool Swap, const uint8_t* Gamma) {
  if constexpr (SB == 8 && TB == 8) {
    return Gamma ? Gamma[*P] : *P;
  } else if constexpr (SB == 16 && TB == 8) {
    const uint16_t V = Swap ? Swap16(Load16(P)) : Load16(P);
    const uint8_t N = Narrow16(V);
    return Gamma ? Gamma[N] : N;
  } else if constexpr (SB == 8 && TB == 16) {
    const uint16_t W = Widen8(Gamma ? Gamma[*P] : *P);
    return Swap ? Swap16(W) : W;
  } else {
    const uint16_t V = Load16(P);
    return Swap ? Swap16(V) : V;
  }
}

// Where the colour samples of a target pixel go: byte offsets of red, green and blue, and the
// step to the next pixel (over an alpha sample the converter may not write).
struct TTargetOrder {
  size_t R, G, B, Step;
  TTargetOrder(bool BlueFirst, int BytesPerSample, bool Alpha)
      : R((BlueFirst ? 2 : 0) * BytesPerSample), G(BytesPerSample),
        B((BlueFirst ? 0 : 2) * BytesPerSample), Step((Alpha ? 4 : 3) * BytesPerSample) {}
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// RGB and BGR.

void TColorManager::ConvertRowColor(const TRowArgs& A, bool SourceBlueFirst, bool TargetBlueFirst) {
  const int SBytes = SourceBitsPerSample_ / 8;
  const int TBytes = TargetBitsPerSample_ / 8;
  const TSourceWalk W(A.Source, SourceHasAlpha_ ? 4 : 3, SBytes);
  const int RI = SourceBlueFirst ? 2 : 0;
  const int BI = SourceBlueFirst ? 0 : 2;
  const bool CopyAlpha = SourceHasAlpha_ && TargetHasAlpha_;
  const TTargetOrder O(TargetBlueFirst, TBytes, TargetHasAlpha_);
  const size_t AlphaAt = static_cast<size_t>(3) * TBytes;
  const bool Swap = (SourceOptions & coSwapBytes) != 0;
  const uint8_t* Gamma = (TargetOptions & coGammaCorrect) ? GammaTable_.data() : nullptr;
  WithDepths(SourceBitsPerSample_, TargetBitsPerSample_, [&]<int SB, int TB>() {
    size_t Off = 0;
    ForEachPixel(A.Count, A.Mask, [&](uint32_t I) {
      uint8_t* T = A.Target + static_cast<size_t>(I) * O.Step;
      Put<TB>(T + O.R, Component<SB, TB>(W.P[RI] + Off, Swap, Gamma));
      Put<TB>(T + O.G, Component<SB, TB>(W.P[1] + Off, Swap, Gamma));
      Put<TB>(T + O.B, Component<SB, TB>(W.P[BI] + Off, Swap, Gamma));
      if (CopyAlpha) Put<TB>(T + AlphaAt, Component<SB, TB>(W.P[3] + Off, Swap, nullptr));
      Off += W.Step;
    });
  });
}

void TColorManager::ConvertRowRgbToRgb(const TRowArgs& A) { ConvertRowColor(A, false, false); }
void TColorManager::ConvertRowRgbToBgr(const TRowArgs& A) { ConvertRowColor(A, false, true); }
void TColorManager::ConvertRowBgrToRgb(const TRowArgs& A) { ConvertRowColor(A, true, false); }
void TColorManager::ConvertRowBgrToBgr(const TRowArgs& A) { ConvertRowColor(A, true, true); }

// ---------------------------------------------------------------------------------------------
// CMYK: x from C, M, Y against the black K of the same pixel; all products truncated.

namespace {
template <int SB, int TB>
inline uint16_t CmykComponent(const uint8_t* X, const uint8_t* K) {
  if constexpr (SB == 8) {
    const uint32_t XV = *X, KV = *K;
    const uint8_t C = ClipToByte(255 - static_cast<int32_t>(XV - XV * KV / 255 + KV));
    if constexpr (TB == 8) return C;
    else return Widen8(C);
  } else {
    const uint32_t XV = Load16(X), KV = Load16(K);
    const uint32_t Sum = XV - XV * KV / 65535 + KV;
    if constexpr (TB == 8) {
      const uint16_t T = static_cast<uint16_t>(Sum);
      return ClipToByte(255 - static_cast<int32_t>(T * 255u / 65535u));
    } else {
      return static_cast<uint16_t>(65535u - Sum);
    }
  }
}
}  // namespace

void TColorManager::ConvertRowCmyk(const TRowArgs& A, bool TargetBlueFirst) {
  const int TBytes = TargetBitsPerSample_ / 8;
  const TSourceWalk W(A.Source, 4, SourceBitsPerSample_ / 8);
  const TTargetOrder O(TargetBlueFirst, TBytes, TargetHasAlpha_);
  WithDepths(SourceBitsPerSample_, TargetBitsPerSample_, [&]<int SB, int TB>() {
    size_t Off = 0;
    ForEachPixel(A.Count, A.Mask, [&](uint32_t I) {
      uint8_t* T = A.Target + static_cast<size_t>(I) * O.Step;
      const uint8_t* K = W.P[3] + Off;
      Put<TB>(T + O.R, CmykComponent<SB, TB>(W.P[0] + Off, K));
      Put<TB>(T + O.G, CmykComponent<SB, TB>(W.P[1] + Off, K));
      Put<TB>(T + O.B, CmykComponent<SB, TB>(W.P[2] + Off, K));
      Off += W.Step;
    });
  });
}

void TColorManager::ConvertRowCmykToRgb(const TRowArgs& A) { ConvertRowCmyk(A, false); }
void TColorManager::ConvertRowCmykToBgr(const TRowArgs& A) { ConvertRowCmyk(A, true); }

// ---------------------------------------------------------------------------------------------
// CIE L*a*b* through XYZ, in extended precision.

namespace {
inline uint8_t LabChannel(long double V) {
  V *= 255;
  if (!(V > 0)) return 0;  // NaN as well
  if (V > 255) return 255;
  return static_cast<uint8_t>(std::nearbyintl(V));
}
}  // namespace

void TColorManager::ConvertRowLab(const TRowArgs& A, bool TargetBlueFirst) {
  const int SBytes = SourceBitsPerSample_ / 8;
  const int TBytes = TargetBitsPerSample_ / 8;
  const TSourceWalk W(A.Source, 3, SBytes);
  const TTargetOrder O(TargetBlueFirst, TBytes, TargetHasAlpha_);
  const bool FullRangeL = (SourceOptions & coLabFullRangeL) != 0;
  const bool UnsignedAB = (SourceOptions & coLabUnsignedAB) != 0;
  const auto Sample = [SBytes](const uint8_t* P) -> long double {
    return SBytes == 1 ? *P : Load16(P);
  };
  const auto Chroma = [&](const uint8_t* P) -> long double {
    if (UnsignedAB) return Sample(P) - 128;
    return static_cast<int8_t>(*P);
  };
  size_t Off = 0;
  ForEachPixel(A.Count, A.Mask, [&](uint32_t I) {
    long double L = Sample(W.P[0] + Off);
    if (FullRangeL) L /= 2.55L;
    const long double AV = Chroma(W.P[1] + Off);
    const long double BV = Chroma(W.P[2] + Off);
    Off += W.Step;
    long double X, Y, Z;
    if (L < 7.9996L) {
      Y = L / 903.3L;
      X = AV / 3893.5L + Y;
      Z = Y - BV / 1557.4L;
    } else {
      const long double F = (L + 16) / 116;
      const long double FX = F + AV / 500;
      const long double FZ = F - BV / 200;
      X = FX * FX * FX;
      Y = F * F * F;
      Z = FZ * FZ * FZ;
    }
    const uint8_t R = LabChannel(2.998L * X - 1.458L * Y - 0.541L * Z);
    const uint8_t G = LabChannel(-0.952L * X + 1.893L * Y + 0.059L * Z);
    const uint8_t B = LabChannel(0.099L * X - 0.198L * Y + 1.099L * Z);
    uint8_t* T = A.Target + static_cast<size_t>(I) * O.Step;
    if (TBytes == 1) {
      T[O.R] = R;
      T[O.G] = G;
      T[O.B] = B;
    } else {
      Store16(T + O.R, Widen8(R));
      Store16(T + O.G, Widen8(G));
      Store16(T + O.B, Widen8(B));
    }
  });
}

void TColorManager::ConvertRowLabToRgb(const TRowArgs& A) { ConvertRowLab(A, false); }
void TColorManager::ConvertRowLabToBgr(const TRowArgs& A) { ConvertRowLab(A, true); }

// ---------------------------------------------------------------------------------------------
// YCbCr and Photo YCC: the same code; the chroma tables made at selection differ.

namespace {
// Rounded and stored as a word as it comes: the 16-bit path does not clip.
inline uint16_t WordOf(long double V) {
  return static_cast<uint16_t>(static_cast<int64_t>(std::nearbyintl(V)));
}
}  // namespace

void TColorManager::ConvertRowYcc(const TRowArgs& A, bool TargetBlueFirst) {
  const int TBytes = TargetBitsPerSample_ / 8;
  const TSourceWalk W(A.Source, 3, SourceBitsPerSample_ / 8);
  const TTargetOrder O(TargetBlueFirst, TBytes, TargetHasAlpha_);
  const int32_t* CrR = CrToRedTable_.data();
  const int32_t* CbB = CbToBlueTable_.data();
  const int32_t* CrG = CrToGreenTable_.data();
  const int32_t* CbG = CbToGreenTable_.data();
  WithDepths(SourceBitsPerSample_, TargetBitsPerSample_, [&]<int SB, int TB>() {
    size_t Off = 0;
    ForEachPixel(A.Count, A.Mask, [&](uint32_t I) {
      uint8_t* T = A.Target + static_cast<size_t>(I) * O.Step;
      const uint8_t* PY = W.P[0] + Off;
      const uint8_t* PCb = W.P[1] + Off;
      const uint8_t* PCr = W.P[2] + Off;
      Off += W.Step;
      if constexpr (SB == 16 && TB == 16) {
        const long double Y = 1.3584L * Load16(PY);
        const long double C1 = static_cast<int32_t>(Load16(PCb)) - 40092;
        const long double C2 = static_cast<int32_t>(Load16(PCr)) - 35209;
        Store16(T + O.B, WordOf(Y + 2.2179L * C1));
        Store16(T + O.G, WordOf(Y - 0.9271435L * C2 - 0.4302726L * C1));
        Store16(T + O.R, WordOf(Y + 1.8215L * C2));
      } else {
        int32_t Y, Cb, Cr;
        if constexpr (SB == 8) {
          Y = *PY;
          Cb = *PCb;
          Cr = *PCr;
        } else {
          Y = Narrow16(Load16(PY));
          Cb = Narrow16(Load16(PCb));
          Cr = Narrow16(Load16(PCr));
        }
        const uint8_t R = ClipToByte(Y + CrR[Cr]);
        const uint8_t G = ClipToByte(Y + CbG[Cb] + CrG[Cr]);
        const uint8_t B = ClipToByte(Y + CbB[Cb]);
        Put<TB>(T + O.R, TB == 8 ? R : Widen8(R));
        Put<TB>(T + O.G, TB == 8 ? G : Widen8(G));
        Put<TB>(T + O.B, TB == 8 ? B : Widen8(B));
      }
    });
  });
}

void TColorManager::ConvertRowYCbCrToRgb(const TRowArgs& A) { ConvertRowYcc(A, false); }
void TColorManager::ConvertRowYCbCrToBgr(const TRowArgs& A) { ConvertRowYcc(A, true); }
void TColorManager::ConvertRowPhotoYccToRgb(const TRowArgs& A) { ConvertRowYcc(A, false); }
void TColorManager::ConvertRowPhotoYccToBgr(const TRowArgs& A) { ConvertRowYcc(A, true); }

// ---------------------------------------------------------------------------------------------
// Gray of 8 or 16 bits, with or without alpha (which is skipped); one gray sample out.

void TColorManager::ConvertRowGray(const TRowArgs& A) {
  const int TBytes = TargetBitsPerSample_ / 8;
  const TSourceWalk W(A.Source, SourceHasAlpha_ ? 2 : 1, SourceBitsPerSample_ / 8);
  const bool Swap = (SourceOptions & coSwapBytes) != 0;
  WithDepths(SourceBitsPerSample_, TargetBitsPerSample_, [&]<int SB, int TB>() {
    size_t Off = 0;
    ForEachPixel(A.Count, A.Mask, [&](uint32_t I) {
      uint8_t* T = A.Target + static_cast<size_t>(I) * TBytes;
      const uint8_t* P = W.P[0] + Off;
      Off += W.Step;
      if constexpr (SB == 8 && TB == 8) {
        *T = *P;
      } else if constexpr (SB == 8) {
        Store16(T, Widen8(*P));
      } else {
        const uint16_t V = Swap ? Swap16(Load16(P)) : Load16(P);
        Put<TB>(T, TB == 8 ? Narrow16(V) : V);
      }
    });
  });
}

// ---------------------------------------------------------------------------------------------
// Indices (and gray of 1..8 bits): unpack, rescale, repack. No gamma and no palette lookup:
// the palette is re-spread to match.

void TColorManager::ConvertRowIndexed8(const TRowArgs& A) {
  const unsigned SB = SourceBitsPerSample_;
  const unsigned TB = TargetBitsPerSample_;
  const auto* S = static_cast<const uint8_t*>(A.Source[0]);
  if (SB == TB && A.Mask == 0xFF) {
    std::memcpy(A.Target, S, TargetRowSize(A.Count));
    return;
  }
  const uint32_t SMax = (1u << SB) - 1;
  const uint32_t TMax = (1u << TB) - 1;
  uint64_t K = 0;
  ForEachPixel(A.Count, A.Mask, [&](uint32_t I) {
    Pack(A.Target, I, TB, Unpack(S, K++, SB) * TMax / SMax);
  });
}

void TColorManager::ConvertRowIndexed16To16(const TRowArgs& A) {
  const auto* S = static_cast<const uint8_t*>(A.Source[0]);
  const bool Swap = (SourceOptions & coSwapBytes) != 0;
  if (A.Mask == 0xFF && !Swap) {
    std::memcpy(A.Target, S, static_cast<size_t>(A.Count) * 2);
    return;
  }
  size_t Off = 0;
  ForEachPixel(A.Count, A.Mask, [&](uint32_t I) {
    const uint16_t V = Load16(S + Off);
    Off += 2;
    Store16(A.Target + static_cast<size_t>(I) * 2, Swap ? Swap16(V) : V);
  });
}

void TColorManager::ConvertRowIndexed16ToSmall(const TRowArgs& A) {
  const auto* S = static_cast<const uint8_t*>(A.Source[0]);
  const bool Swap = (SourceOptions & coSwapBytes) != 0;
  const unsigned TB = TargetBitsPerSample_;
  const uint32_t TMax = (1u << TB) - 1;
  size_t Off = 0;
  ForEachPixel(A.Count, A.Mask, [&](uint32_t I) {
    const uint16_t V = Swap ? Swap16(Load16(S + Off)) : Load16(S + Off);
    Off += 2;
    Pack(A.Target, I, TB, V * TMax / 65535u);
  });
}

void TColorManager::ConvertRowIndexedSmallTo16(const TRowArgs& A) {
  const auto* S = static_cast<const uint8_t*>(A.Source[0]);
  const bool Swap = (SourceOptions & coSwapBytes) != 0;
  const unsigned SB = SourceBitsPerSample_;
  const uint32_t SMax = (1u << SB) - 1;
  uint64_t K = 0;
  ForEachPixel(A.Count, A.Mask, [&](uint32_t I) {
    const auto V = static_cast<uint16_t>(Unpack(S, K++, SB) * 65535u / SMax);
    Store16(A.Target + static_cast<size_t>(I) * 2, Swap ? Swap16(V) : V);
  });
}

}  // namespace mq
