// The image-data writer: the header's DIB row by row, from the picture's top, into PNG sample
// order, filtered, through one deflate stream cut into IDAT chunks of MaxIdatSize bytes.
#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "codecs/pngpicture.h"

namespace mq {

int64_t TChunkIDAT::BytesForPixels(int64_t N, uint8_t ColorType, uint8_t BitDepth) {
  switch (ColorType) {
    case 0:
    case 3: return (N * BitDepth + 7) / 8;
    case 2: return N * BitDepth * 3 / 8;
    case 4: return N * BitDepth * 2 / 8;
    case 6: return N * BitDepth * 4 / 8;
    default: return 0;
  }
}

int32_t TChunkIDAT::PixelOffsetFor(uint8_t ColorType, uint8_t BitDepth) {
  switch (ColorType) {
    case 0: return BitDepth == 16 ? 2 : 1;
    case 2: return BitDepth * 3 / 8;
    case 3: return 1;
    case 4: return BitDepth * 2 / 8;
    case 6: return BitDepth * 4 / 8;
    default: return 0;
  }
}

namespace {

// ---------------------------------------------------------------------------------------------
// Row converters: Count pixels of one DIB row, from column First in steps of Step, into one PNG
// row. Colours pass through the inverse gamma table; 16-bit samples are the value and a zero
// byte. One call a row: the choice of converter is made once per image.
struct TRowSource {
  const uint8_t* Pixels;  // the DIB row
  const uint8_t* Alpha;   // the alpha row, colour types 4 and 6
  const uint8_t* Inverse;
  int Bits;  // DIB bits per pixel
};
using TRowConverter = void (*)(const TRowSource& S, uint8_t* Out, int32_t First, int32_t Step, int32_t Count);

template <bool Wide, bool WithAlpha>
void ConvertRGB(const TRowSource& S, uint8_t* Out, int32_t First, int32_t Step, int32_t Count) {
  const uint8_t* Inv = S.Inverse;
  const uint8_t* In = S.Pixels + int64_t{First} * 3;
  const uint8_t* A = WithAlpha ? S.Alpha + First : nullptr;
  const int64_t InStep = int64_t{Step} * 3;
  for (int32_t I = 0; I < Count; ++I, In += InStep) {
    const uint8_t V[4] = {Inv[In[2]], Inv[In[1]], Inv[In[0]], WithAlpha ? *A : uint8_t{0}};
    if constexpr (WithAlpha) A += Step;
    constexpr int N = WithAlpha ? 4 : 3;
    for (int K = 0; K < N; ++K) {
      if constexpr (Wide) {
        *Out++ = V[K];
        *Out++ = 0;
      } else {
        *Out++ = V[K];
      }
    }
  }
}

// The picture's own RGB row with the identity table: a plain swap, the batch's case. Five
// pixels a step through one byte shuffle where the processor has one, else each pixel but the
// last as a 4-byte load, a byte swap and a 4-byte store; the bytes a step writes beyond its
// pixels are written again by the next, and no load or store reaches past the row.
#if defined(__x86_64__)
__attribute__((target("ssse3"))) int32_t SwapFiveAtATime(const uint8_t* In, uint8_t* Out, int32_t Count) {
  const __m128i Order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  int32_t I = 0;
  for (; I + 6 <= Count; I += 5)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + I * 3),
                     _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(In + I * 3)), Order));
  return I;
}
bool HasShuffle() {
  static const bool Has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
  }();
  return Has;
}
#endif

void ConvertRGBPlain(const TRowSource& S, uint8_t* Out, int32_t First, int32_t Step, int32_t Count) {
  if (Step != 1) return ConvertRGB<false, false>(S, Out, First, Step, Count);
  const uint8_t* In = S.Pixels + int64_t{First} * 3;
  int32_t I = 0;
#if defined(__x86_64__)
  if (HasShuffle()) I = SwapFiveAtATime(In, Out, Count);
#endif
  for (; I + 1 < Count; ++I) {
    uint32_t V;
    std::memcpy(&V, In + I * 3, 4);
    V = __builtin_bswap32(V) >> 8;  // B G R x -> R G B 0
    std::memcpy(Out + I * 3, &V, 4);
  }
  if (I < Count) {
    Out[I * 3] = In[I * 3 + 2];
    Out[I * 3 + 1] = In[I * 3 + 1];
    Out[I * 3 + 2] = In[I * 3];
  }
}

inline uint8_t IndexAt(const uint8_t* Row, int64_t X, int Bits) {
  switch (Bits) {
    case 1: return (Row[X >> 3] >> (7 - (X & 7))) & 1;
    case 4: return (X & 1) ? (Row[X >> 1] & 0x0F) : (Row[X >> 1] >> 4);
    default: return Row[X];
  }
}

// Grey and palette samples as the DIB holds them, packed at its depth.
void ConvertIndex(const TRowSource& S, uint8_t* Out, int32_t First, int32_t Step, int32_t Count) {
  const int Bits = S.Bits;
  const int64_t Bytes = (int64_t{Count} * Bits + 7) / 8;
  if (Step == 1 && First == 0) {
    std::memcpy(Out, S.Pixels, static_cast<size_t>(Bytes));
    return;
  }
  std::memset(Out, 0, static_cast<size_t>(Bytes));
  for (int32_t I = 0; I < Count; ++I) {
    const uint8_t V = IndexAt(S.Pixels, First + int64_t{I} * Step, Bits);
    switch (Bits) {
      case 1: Out[I >> 3] |= static_cast<uint8_t>(V << (7 - (I & 7))); break;
      case 4: Out[I >> 1] |= static_cast<uint8_t>((I & 1) ? V : V << 4); break;
      default: Out[I] = V;
    }
  }
}

// 8-bit grey samples (grey at 16 bits, grey with alpha), optionally followed by the alpha byte.
template <bool Wide, bool WithAlpha>
void ConvertGrey(const TRowSource& S, uint8_t* Out, int32_t First, int32_t Step, int32_t Count) {
  for (int32_t I = 0; I < Count; ++I) {
    const int64_t X = First + int64_t{I} * Step;
    *Out++ = S.Pixels[X];
    if constexpr (Wide) *Out++ = 0;
    if constexpr (WithAlpha) {
      *Out++ = S.Alpha[X];
      if constexpr (Wide) *Out++ = 0;
    }
  }
}

TRowConverter ChooseConverter(const TChunkIHDR& H, bool IdentityGamma) {
  const bool Wide = H.BitDepth == 16;
  switch (H.ColorType) {
    case 2:
      if (Wide) return &ConvertRGB<true, false>;
      return IdentityGamma ? &ConvertRGBPlain : &ConvertRGB<false, false>;
    case 6: return Wide ? &ConvertRGB<true, true> : &ConvertRGB<false, true>;
    case 4: return Wide ? &ConvertGrey<true, true> : &ConvertGrey<false, true>;
    default: return Wide ? &ConvertGrey<true, false> : &ConvertIndex;
  }
}

[[noreturn]] void RaiseZlib(const z_stream& Z, int Result) {
  throw EPNGZLIBError(PngText(EPNGZLIBErrorText) + (Z.msg ? Z.msg : zError(Result)));
}

// One IDAT chunk: length, "IDAT", the data, the CRC over type and data.
void WriteIDAT(TStream& Stream, const uint8_t* Buffer, uint32_t Length) {
  uint8_t Head[8] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
  PutBE32(Head, Length);
  uint8_t Tail[4];
  PutBE32(Tail, UpdateCRC(UpdateCRC(0xFFFFFFFFu, Head + 4, 4), Buffer, Length) ^ 0xFFFFFFFFu);
  Stream.WriteBuffer(Head, 8);
  Stream.WriteBuffer(Buffer, Length);
  Stream.WriteBuffer(Tail, 4);
}

// The deflate state: zlib's stream, the output buffer of MaxIdatSize bytes and the stream the
// chunks go to. Rows are gathered into a larger input block first, so that deflate is called
// a few times per image rather than twice per row.
class TZStreamRec2 {
 public:
  TZStreamRec2(TStream& Output, uint8_t Level, int32_t MaxIdatSize, int64_t RowBytes)
      : Output_(Output), Out_(static_cast<size_t>(MaxIdatSize)) {
    InCapacity_ = static_cast<size_t>(std::max<int64_t>(InputBlock, 2 * (RowBytes + 1)));
    In_ = std::make_unique_for_overwrite<uint8_t[]>(InCapacity_);
    // The level is a byte: anything above 9 is refused by zlib here, with its message.
    const int Result = deflateInit(&Z_, Level);
    if (Result != Z_OK) RaiseZlib(Z_, Result);
    Open_ = true;
    ResetOutput();
  }
  ~TZStreamRec2() {
    if (Open_) deflateEnd(&Z_);
  }
  TZStreamRec2(const TZStreamRec2&) = delete;
  TZStreamRec2& operator=(const TZStreamRec2&) = delete;

  // Room for the next row of Length bytes and its filter-type byte, to be filled by the caller.
  uint8_t* Slot(int64_t Length) {
    const size_t N = 1 + static_cast<size_t>(Length);
    if (InSize_ + N > InCapacity_) FlushInput();
    InSize_ += N;
    return In_.get() + InSize_ - N;
  }

  // Everything fed so far through deflate, the stream ended, and the rest written as the last
  // IDAT chunk.
  void Finish() {
    FlushInput();
    FinishIDATZlib();
    Open_ = false;
    const int Result = deflateEnd(&Z_);
    if (Result != Z_OK) RaiseZlib(Z_, Result);
  }

 private:
  static constexpr int64_t InputBlock = 65536;

  void ResetOutput() {
    Z_.next_out = Out_.data();
    Z_.avail_out = static_cast<uInt>(Out_.size());
  }

  void FlushInput() {
    if (InSize_ > 0) IDATZlibWrite(In_.get(), InSize_);
    InSize_ = 0;
  }

  // Deflate never stalls while it has input and output room, so anything but Z_OK is a fault
  // of zlib's, reported rather than looped on.
  void IDATZlibWrite(const uint8_t* Buffer, size_t Length) {
    Z_.next_in = const_cast<Bytef*>(Buffer);
    Z_.avail_in = static_cast<uInt>(Length);
    while (Z_.avail_in > 0) {
      const int Result = deflate(&Z_, Z_NO_FLUSH);
      if (Result != Z_OK) RaiseZlib(Z_, Result);
      if (Z_.avail_out == 0) {
        WriteIDAT(Output_, Out_.data(), static_cast<uint32_t>(Out_.size()));
        ResetOutput();
      }
    }
  }

  // Only a full buffer is written before the end, so every IDAT chunk but the last carries
  // exactly MaxIdatSize bytes; a call that cannot progress returns Z_BUF_ERROR and raises.
  void FinishIDATZlib() {
    Z_.next_in = nullptr;
    Z_.avail_in = 0;
    for (;;) {
      const int Result = deflate(&Z_, Z_FINISH);
      if (Result != Z_OK && Result != Z_STREAM_END) RaiseZlib(Z_, Result);
      const uint32_t Produced = static_cast<uint32_t>(Out_.size() - Z_.avail_out);
      if (Result == Z_STREAM_END) {
        if (Produced > 0) WriteIDAT(Output_, Out_.data(), Produced);
        return;
      }
      if (Z_.avail_out == 0) {
        WriteIDAT(Output_, Out_.data(), Produced);
        ResetOutput();
      }
    }
  }

  TStream& Output_;
  z_stream Z_{};
  bool Open_ = false;
  std::vector<uint8_t> Out_;
  std::unique_ptr<uint8_t[]> In_;  // rows gathered for deflate
  size_t InSize_ = 0, InCapacity_ = 0;
};

// Sub of a raw row straight into the deflate input: the default filter set's whole work.
void SubInto(uint8_t* __restrict Out, const uint8_t* __restrict Raw, int32_t N, int32_t Off) {
  const int32_t Lead = std::min(Off, N);
  for (int32_t J = 0; J < Lead; ++J) Out[J] = Raw[J];
  for (int32_t J = Lead; J < N; ++J) Out[J] = static_cast<uint8_t>(Raw[J] - Raw[J - Off]);
}

uint8_t PaethPredictor(uint8_t A, uint8_t B, uint8_t C) {
  const int P = A + B - C;
  const int PA = std::abs(P - A), PB = std::abs(P - B), PC = std::abs(P - C);
  if (PA <= PB && PA <= PC) return A;
  if (PB <= PC) return B;
  return C;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
uint8_t TChunkIDAT::FilterRow() {
  const TPNGFilters F = Owner()->Filters & 0x1F;
  const uint8_t* Raw = FilterRows[5].data();
  const uint8_t* Above = FilterRows[0].data();
  const int32_t N = RowBytes, Off = std::min(PixelOffset, RowBytes);
  if (F & FilterBit(pfSub)) SubInto(FilterRows[pfSub].data(), Raw, N, Off);
  if (F & FilterBit(pfUp)) {
    uint8_t* D = FilterRows[pfUp].data();
    for (int32_t J = 0; J < N; ++J) D[J] = static_cast<uint8_t>(Raw[J] - Above[J]);
  }
  if (F & FilterBit(pfAverage)) {
    uint8_t* D = FilterRows[pfAverage].data();
    for (int32_t J = 0; J < N; ++J) {
      const unsigned Left = J >= Off ? Raw[J - Off] : 0;
      D[J] = static_cast<uint8_t>(Raw[J] - ((Above[J] + Left) >> 1));
    }
  }
  if (F & FilterBit(pfPaeth)) {
    uint8_t* D = FilterRows[pfPaeth].data();
    for (int32_t J = 0; J < N; ++J) {
      const uint8_t Left = J >= Off ? Raw[J - Off] : 0, UpperLeft = J >= Off ? Above[J - Off] : 0;
      D[J] = static_cast<uint8_t>(Raw[J] - PaethPredictor(Left, Above[J], UpperLeft));
    }
  }
  std::memcpy(FilterRows[0].data(), Raw, static_cast<size_t>(N));
  if (F == 0 || F == FilterBit(pfNone)) return pfNone;
  uint8_t Best = pfNone;
  int64_t BestCount = 0;
  for (uint8_t T = pfNone; T <= pfPaeth; ++T) {
    if (!(F & (1u << T))) continue;
    if (F == (1u << T)) return T;
    // Neighbours that repeat at distance 1 or 2 are what deflate finds cheapest.
    const uint8_t* B = FilterRows[T].data();
    int64_t Count = 0;
    for (int32_t J = 2; J < N; ++J) Count += (B[J] == B[J - 1] || B[J] == B[J - 2]);
    if (Count > BestCount) {
      Best = T;
      BestCount = Count;
    }
  }
  return Best;
}

// The current row (buffer 5) filtered and fed. With Sub alone FilterRow's answer is known, and
// the row is filtered straight into the deflate input (no other buffer is read afterwards).
namespace {
void FeedFiltered(TChunkIDAT& C, TZStreamRec2& Z) {
  uint8_t* Slot = Z.Slot(C.RowBytes);
  if ((C.Owner()->Filters & 0x1F) == FilterBit(pfSub)) {
    Slot[0] = pfSub;
    SubInto(Slot + 1, C.FilterRows[5].data(), C.RowBytes, C.PixelOffset);
    return;
  }
  const uint8_t T = C.FilterRow();
  Slot[0] = T;
  std::memcpy(Slot + 1, C.FilterRows[T].data(), static_cast<size_t>(C.RowBytes));
}
}  // namespace

bool TChunkIDAT::SaveToStream(TStream& Stream) {
  TPNGPicture& P = *Owner();
  Header = &P.GetHeader();
  if (P.InterlaceMethod > 1) RaisePng<EPNGUnknownInterlace>(EPNGUnknownInterlaceText);
  ImageWidth = Header->Width;
  ImageHeight = Header->Height;
  const int64_t FullRow = BytesForPixels(ImageWidth, Header->ColorType, Header->BitDepth);
  RowBytes = static_cast<int32_t>(FullRow);
  PixelOffset = PixelOffsetFor(Header->ColorType, Header->BitDepth);
  const TPNGFilters F = P.Filters & 0x1F;
  for (int T = 0; T < 6; ++T) {
    if (T == 0 || T == 5 || (F & (1u << T)))
      FilterRows[T].assign(static_cast<size_t>(FullRow), 0);
    else
      FilterRows[T].clear();
  }

  bool Identity = true;
  for (int I = 0; I < 256; ++I) Identity = Identity && P.InverseGammaTable[I] == I;
  const TRowConverter Convert = ChooseConverter(*Header, Identity);
  TRowSource Src{nullptr, nullptr, P.InverseGammaTable.data(), Header->DIBBits()};
  const uint8_t* Alpha = Header->AlphaData.Data();

  TZStreamRec2 Z(Stream, P.CompressionLevel, P.MaxIdatSize(), FullRow);
  if (P.InterlaceMethod == 0) {
    // EncodeNonInterlaced: the DIB is bottom-up, so its last row in memory is the top row.
    for (int32_t Y = 0; Y < ImageHeight; ++Y) {
      Src.Pixels = Header->Row(Y);
      Src.Alpha = Alpha ? Alpha + int64_t{Y} * ImageWidth : nullptr;
      Convert(Src, FilterRows[5].data(), 0, 1, ImageWidth);
      FeedFiltered(*this, Z);
    }
  } else {
    // EncodeInterlacedAdam7: the seven passes, each starting from an all-zero row above.
    static constexpr int32_t FirstRow[7] = {0, 0, 4, 0, 2, 0, 1}, FirstCol[7] = {0, 4, 0, 2, 0, 1, 0};
    static constexpr int32_t RowStep[7] = {8, 8, 8, 4, 4, 2, 2}, ColStep[7] = {8, 8, 4, 4, 2, 2, 1};
    for (int Pass = 0; Pass < 7; ++Pass) {
      const int32_t Width = ImageWidth > FirstCol[Pass] ? (ImageWidth - FirstCol[Pass] + ColStep[Pass] - 1) / ColStep[Pass] : 0;
      RowBytes = static_cast<int32_t>(BytesForPixels(Width, Header->ColorType, Header->BitDepth));
      std::memset(FilterRows[0].data(), 0, FilterRows[0].size());
      if (RowBytes == 0) continue;
      for (int32_t Y = FirstRow[Pass]; Y < ImageHeight; Y += RowStep[Pass]) {
        Src.Pixels = Header->Row(Y);
        Src.Alpha = Alpha ? Alpha + int64_t{Y} * ImageWidth : nullptr;
        Convert(Src, FilterRows[5].data(), FirstCol[Pass], ColStep[Pass], Width);
        FeedFiltered(*this, Z);
      }
    }
  }
  Z.Finish();
  for (auto& B : FilterRows) B = std::vector<uint8_t>();
  return true;
}

}  // namespace mq
