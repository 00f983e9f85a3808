// The picture class, the chunk framing with its CRC, the chunk registry and the module's
// registration with the picture registry.
#include "codecs/pngpicture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace mq {

// ---------------------------------------------------------------------------------------------
namespace {

// The PNG standard's table (reflected 0xEDB88320) and seven derived from it, so that the
// register takes eight bytes a step: the same CRC, without a table lookup per byte dominating
// the writer's time at the fast deflate levels.
struct TCRCTables {
  // T[K][N] is the register after byte N and then K zero bytes have passed through it. UpdateCRC
  // relies on this to look up eight bytes independently and XOR the results.
  uint32_t T[8][256];
  TCRCTables() { MakeCRCTable(); }
  void MakeCRCTable() {
    for (uint32_t N = 0; N < 256; ++N) {
      uint32_t C = N;
      // Each round shifts one bit out and applies the polynomial when that bit was 1. For N = 0x80
      // the first seven rounds only shift, leaving 1, and the eighth gives 0xEDB88320, so
      // T[0][0x80] is the polynomial itself.
      for (int K = 0; K < 8; ++K) C = (C & 1) ? 0xEDB88320u ^ (C >> 1) : C >> 1;
      T[0][N] = C;
    }
    // Each table extends the previous one by one more zero byte, so T[0] must be complete first
    // and K must run upwards.
    for (int K = 1; K < 8; ++K)
      for (int N = 0; N < 256; ++N) T[K][N] = (T[K - 1][N] >> 8) ^ T[0][T[K - 1][N] & 0xFF];
  }
};

// Built on the first call; C++ makes the initialisation of a local static thread-safe, so
// concurrent first callers get one finished set of tables.
const TCRCTables& CRCTables() {
  static const TCRCTables Tables;
  return Tables;
}

// memcpy lets P have any alignment; a cast to uint32_t* would not.
inline uint32_t Load32LE(const uint8_t* P) {
  uint32_t V;
  std::memcpy(&V, P, 4);  // DibTypes.h pins the machine to little-endian
  return V;
}

constexpr uint8_t Signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Compares exactly four bytes, case included, so Name must have at least four characters. Case
// matters because PNG keeps property bits in the letter case.
bool IsType(const TChunkType& T, const char* Name) { return std::memcmp(T.data(), Name, 4) == 0; }

}  // namespace

namespace {

#if defined(__x86_64__)
// Carry-less multiplication folds 64 bytes a step, four lanes of 16 bytes, then one lane, then a
// Barrett reduction to the 32-bit register (the method of Gopal et al., "Fast CRC Computation
// for Generic Polynomials Using PCLMULQDQ", with the bit-reflected constants of the PNG
// polynomial). Len is a multiple of 16, at least 64; the register goes in and comes out as the
// table loop keeps it.
#define MQ_CLMUL __attribute__((target("pclmul,sse4.1")))
MQ_CLMUL inline __m128i Load(const uint8_t* P) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(P)); }
// Carries the 128 bits of X forward over the distance that the constants in K stand for, then
// mixes in the data found there. Selector 0x11 multiplies the two high halves and 0x00 the two low
// halves, so each half of X has its own constant.
MQ_CLMUL inline __m128i Fold(__m128i X, __m128i K, __m128i Next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(X, K, 0x11), _mm_clmulepi64_si128(X, K, 0x00)), Next);
}

// Uses instructions that not every x86-64 processor has, so it may be called only after HasFoldCRC
// has returned true.
MQ_CLMUL uint32_t FoldCRC(uint32_t Crc, const uint8_t* Buf, size_t Len) {
  const __m128i K1K2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i K3K4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i K5 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i Poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  const __m128i Low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  // The incoming register is XORed into the first four bytes of data, as the table loop does. This
  // is what lets a CRC be carried on from an earlier call.
  __m128i X1 = _mm_xor_si128(Load(Buf), _mm_cvtsi32_si128(static_cast<int>(Crc)));
  __m128i X2 = Load(Buf + 16), X3 = Load(Buf + 32), X4 = Load(Buf + 48);
  Buf += 64;
  Len -= 64;
  // The four lanes stay independent here, so the processor can overlap their multiplications. With
  // Len = 176, 112 bytes remain after the first load, this loop runs once, and the 16-byte loop
  // below takes the last 48.
  for (; Len >= 64; Buf += 64, Len -= 64) {
    X1 = Fold(X1, K1K2, Load(Buf));
    X2 = Fold(X2, K1K2, Load(Buf + 16));
    X3 = Fold(X3, K1K2, Load(Buf + 32));
    X4 = Fold(X4, K1K2, Load(Buf + 48));
  }
  // X1 holds the earliest bytes, so it is folded onto X2, that result onto X3 and then onto X4.
  // Another order would give a different CRC.
  X1 = Fold(Fold(Fold(X1, K3K4, X2), K3K4, X3), K3K4, X4);
  for (; Len >= 16; Buf += 16, Len -= 16) X1 = Fold(X1, K3K4, Load(Buf));
  // 128 bits to 64, then to the register by Barrett reduction.
  X1 = _mm_xor_si128(_mm_srli_si128(X1, 8), _mm_clmulepi64_si128(X1, K3K4, 0x10));
  // Folds the lowest 32 bits into the rest, leaving 64 bits for the reduction. Low32 masks out the
  // neighbouring word, which would otherwise enter the product.
  X1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(X1, Low32), K5, 0x00), _mm_srli_si128(X1, 4));
  __m128i X2r = _mm_clmulepi64_si128(_mm_and_si128(X1, Low32), Poly, 0x10);
  X2r = _mm_clmulepi64_si128(_mm_and_si128(X2r, Low32), Poly, 0x00);
  // The reduced register ends up in the second 32-bit word, hence index 1.
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(X1, X2r), 1));
}

#undef MQ_CLMUL

// The processor is asked once and the answer kept. __builtin_cpu_init makes the query valid even
// when the first CRC is computed during static initialisation.
bool HasFoldCRC() {
  static const bool Has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  }();
  return Has;
}
#endif

}  // namespace

// Advances the raw register without the inversions the PNG CRC needs. Callers start with
// 0xFFFFFFFF, may chain calls over separate buffers, and XOR with 0xFFFFFFFF once at the end. A
// Len of 0 returns Crc unchanged.
uint32_t UpdateCRC(uint32_t Crc, const uint8_t* Buf, size_t Len) {
#if defined(__x86_64__)
  if (Len >= 64 && HasFoldCRC()) {
    // Rounds down to a multiple of 16, as FoldCRC requires. For Len = 109 the folding takes 96
    // bytes, the eight-byte loop 8 and the byte loop the last 5.
    const size_t Block = Len & ~size_t{15};
    Crc = FoldCRC(Crc, Buf, Block);
    Buf += Block;
    Len -= Block;
  }
#endif
  const auto& T = CRCTables().T;
  while (Len >= 8) {
    // Only the first four bytes meet the old register, since it is 32 bits wide. The first byte
    // has seven more behind it and so uses T[7]; the last has none and uses T[0].
    const uint32_t Lo = Crc ^ Load32LE(Buf), Hi = Load32LE(Buf + 4);
    Crc = T[7][Lo & 0xFF] ^ T[6][(Lo >> 8) & 0xFF] ^ T[5][(Lo >> 16) & 0xFF] ^ T[4][Lo >> 24] ^ T[3][Hi & 0xFF] ^
          T[2][(Hi >> 8) & 0xFF] ^ T[1][(Hi >> 16) & 0xFF] ^ T[0][Hi >> 24];
    Buf += 8;
    Len -= 8;
  }
  while (Len-- > 0) Crc = T[0][(Crc ^ *Buf++) & 0xFF] ^ (Crc >> 8);
  return Crc;
}

// ---------------------------------------------------------------------------------------------
void TZeroBlock::TFree::operator()(uint8_t* P) const { std::free(P); }

// A size of 0 allocates nothing. Otherwise the block comes from calloc and starts as all zeros,
// which is why TFree releases it with free and not delete.
TZeroBlock::TZeroBlock(uint64_t Size) {
  if (Size == 0) return;
  P_.reset(static_cast<uint8_t*>(std::calloc(Size, 1)));
  if (!P_) RaisePng<EPNGOutMemory>(EPNGOutMemoryText);
  Size_ = Size;
}

// ---------------------------------------------------------------------------------------------
std::string GetChunkType(TChunkClass Class) {
  const std::string Name = Class ? Class->ClassName : "";
  if (Name.size() != 10 || Name.compare(0, 6, "TChunk") != 0) return {};
  return Name.substr(6);
}

namespace {
// The factory stored in each ClassInfo. It lets Create build the right chunk from a class pointer
// alone, both when loading and when copying a picture.
template <class T>
std::unique_ptr<TChunk> MakeChunk(TPNGPicture* Owner) {
  return std::make_unique<T>(Owner);
}
}  // namespace

const TChunkClassInfo TChunk::ClassInfo{"TChunk", &MakeChunk<TChunk>};
const TChunkClassInfo TChunkIEND::ClassInfo{"TChunkIEND", &MakeChunk<TChunkIEND>};
const TChunkClassInfo TChunkIHDR::ClassInfo{"TChunkIHDR", &MakeChunk<TChunkIHDR>};
const TChunkClassInfo TChunkIDAT::ClassInfo{"TChunkIDAT", &MakeChunk<TChunkIDAT>};
const TChunkClassInfo TChunkPLTE::ClassInfo{"TChunkPLTE", &MakeChunk<TChunkPLTE>};
const TChunkClassInfo TChunkgAMA::ClassInfo{"TChunkgAMA", &MakeChunk<TChunkgAMA>};
const TChunkClassInfo TChunktRNS::ClassInfo{"TChunktRNS", &MakeChunk<TChunktRNS>};
const TChunkClassInfo TChunkpHYs::ClassInfo{"TChunkpHYs", &MakeChunk<TChunkpHYs>};
const TChunkClassInfo TChunktIME::ClassInfo{"TChunktIME", &MakeChunk<TChunktIME>};
const TChunkClassInfo TChunktEXt::ClassInfo{"TChunktEXt", &MakeChunk<TChunktEXt>};
const TChunkClassInfo TChunkzTXt::ClassInfo{"TChunkzTXt", &MakeChunk<TChunkzTXt>};

namespace {
// Made on first use, so that no start-up order between modules matters.
struct TChunkRegistry {
  std::mutex Lock;
  // Holds only addresses, so it can be built before the ClassInfo objects themselves are
  // initialised.
  std::vector<TChunkClass> Classes{&TChunkIEND::ClassInfo, &TChunkIHDR::ClassInfo, &TChunkIDAT::ClassInfo,
                                   &TChunkPLTE::ClassInfo, &TChunkgAMA::ClassInfo, &TChunktRNS::ClassInfo,
                                   &TChunkpHYs::ClassInfo, &TChunktIME::ClassInfo, &TChunktEXt::ClassInfo,
                                   &TChunkzTXt::ClassInfo};
};
TChunkRegistry& ChunkRegistry() {
  static TChunkRegistry R;
  return R;
}
}  // namespace

// The class goes to the end of the list and the search takes the first match, so a class for a
// type that is already registered is never chosen.
void TPNGPicture::RegisterChunkClass(TChunkClass Class) {
  auto& R = ChunkRegistry();
  std::lock_guard L(R.Lock);
  R.Classes.push_back(Class);
}

std::unique_ptr<TChunk> TPNGPicture::CreateChunkByType(TPNGPicture* Owner, const TChunkType& TypeCode) {
  // The generic class is the fallback. It keeps the data of an unknown chunk as raw bytes, so the
  // chunk can be written out again on saving.
  TChunkClass Found = &TChunk::ClassInfo;
  {
    auto& R = ChunkRegistry();
    std::lock_guard L(R.Lock);
    const std::string Type = TypeName(TypeCode);
    for (TChunkClass C : R.Classes)
      if (GetChunkType(C) == Type) {
        Found = C;
        break;
      }
  }
  // The lock is released by now, so a chunk constructor does not run while the registry is held.
  std::unique_ptr<TChunk> Chunk = Found->Create(Owner);
  // Needed for the generic class, whose constructor cannot derive a type from its name.
  Chunk->TypeCode = TypeCode;
  return Chunk;
}

// ---------------------------------------------------------------------------------------------
TChunk::TChunk(TPNGPicture* AOwner, TChunkClass Class) : Owner_(AOwner) {
  const std::string Type = GetChunkType(Class);
  // For the base class the type is empty and TypeCode is left alone, to be filled in by
  // CreateChunkByType, Assign or LoadFromStream.
  if (Type.size() == 4) std::memcpy(TypeCode.data(), Type.data(), 4);
}

void TChunk::Assign(const TChunk& Source) {
  TypeCode = Source.TypeCode;
  Data = Source.Data;
}

// Expects the stream just behind the chunk's length and type, and leaves it behind the CRC. The
// data is stored before the CRC is compared, so a chunk that raised must not be used.
bool TChunk::LoadFromStream(TStream& Stream, const TChunkType& ATypeCode, uint32_t Size) {
  TypeCode = ATypeCode;
  // The data and its CRC must be there before anything is allocated for them.
  if (int64_t{Size} + 4 > Stream.Size() - Stream.Position()) RaisePng<EPngUnexpectedEnd>(EPNGUnexpectedEndText);
  Data.resize(Size);
  uint8_t Crc[4];
  if (Stream.Read(Data.data(), Size) != Size || Stream.Read(Crc, 4) != 4)
    RaisePng<EPngUnexpectedEnd>(EPNGUnexpectedEndText);
  // The CRC covers the type and the data but not the length, so the two are chained and the
  // register is inverted only after the second.
  uint32_t C = UpdateCRC(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(TypeCode.data()), 4);
  C = UpdateCRC(C, Data.data(), Data.size()) ^ 0xFFFFFFFFu;
  if (C != GetBE32(Crc)) RaisePng<EPngInvalidCRC>(EPNGInvalidCRCText);
  return true;
}

// Writes length, type, data and CRC. The length counts the data alone: 13 bytes of data take 8 +
// 13 + 4 = 25 bytes in the stream.
void TChunk::WriteFramed(TStream& Stream) {
  uint8_t Head[8];
  PutBE32(Head, DataSize());
  std::memcpy(Head + 4, TypeCode.data(), 4);
  uint32_t C = UpdateCRC(0xFFFFFFFFu, Head + 4, 4);
  C = UpdateCRC(C, Data.data(), Data.size()) ^ 0xFFFFFFFFu;
  uint8_t Tail[4];
  PutBE32(Tail, C);
  Stream.WriteBuffer(Head, 8);
  if (!Data.empty()) Stream.WriteBuffer(Data.data(), static_cast<int64_t>(Data.size()));
  Stream.WriteBuffer(Tail, 4);
}

bool TChunk::SaveToStream(TStream& Stream) {
  WriteFramed(Stream);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Drawing through the canvas lands in the header's DIB when it holds 24-bit pixels.
class TPNGPicture::TPNGCanvas : public TCanvas {
 public:
  explicit TPNGCanvas(const TPNGPicture& P) : P_(P) {}

 protected:
  // Returns false when there is no direct 24-bit surface to offer: no chunks, no header in front,
  // a palette image or no pixels.
  bool AcquireSurface(TSurface24& S) override {
    if (P_.Chunks.empty()) return false;
    const auto* H = dynamic_cast<const TChunkIHDR*>(P_.Chunks.front().get());
    if (H == nullptr || H->DIBBits() != 24 || H->PixelData.Empty()) return false;
    S.Top = H->Row(0);
    // DIB rows are stored bottom-up, so Row(0), the top row, lies last in memory and each
    // following row is one stride lower. Hence the negative stride.
    S.Stride = -int64_t{H->RowStride};
    S.Width = H->Width;
    S.Height = H->Height;
    return true;
  }

 private:
  const TPNGPicture& P_;
};

TPNGPicture::TPNGPicture() : Canvas_(std::make_unique<TPNGCanvas>(*this)) {
  for (int I = 0; I < 256; ++I) InverseGammaTable[I] = GammaTable[I] = static_cast<uint8_t>(I);
}

TPNGPicture::~TPNGPicture() { ClearChunks(); }

TCanvas& TPNGPicture::Canvas() const { return *Canvas_; }

void TPNGPicture::ClearChunks() {
  // Back to the identity mapping, so that gamma tables of a former picture do not carry over to
  // the next.
  for (int I = 0; I < 256; ++I) InverseGammaTable[I] = GammaTable[I] = static_cast<uint8_t>(I);
  Chunks.clear();
}

// Relies on the header being the first chunk, which LoadFromStream, Assign and AssignHandle all
// keep to. It raises on an empty picture, so getters that should answer without one test Chunks
// first.
TChunkIHDR& TPNGPicture::GetHeader() const {
  auto* H = Chunks.empty() ? nullptr : dynamic_cast<TChunkIHDR*>(Chunks.front().get());
  if (H == nullptr) RaisePng<EPNGHeaderNotPresent>(EPNGHeaderNotPresentText);
  return *H;
}

// Matches the exact class, not derived ones, and returns the first hit or null. This exact match
// is what makes the static_cast at the callers valid.
TChunk* TPNGPicture::FindChunk(TChunkClass Class) const {
  for (const auto& C : Chunks)
    if (C->ChunkClass() == Class) return C.get();
  return nullptr;
}

int32_t TPNGPicture::GetWidth() const { return Chunks.empty() ? 0 : GetHeader().Width; }
int32_t TPNGPicture::GetHeight() const { return Chunks.empty() ? 0 : GetHeader().Height; }

HPALETTE TPNGPicture::GetPalette() const { return Chunks.empty() ? nullptr : GetHeader().PaletteHandle; }

// Takes over the handle in either case: an empty picture has nowhere to keep it and deletes it, so
// the caller must not use it afterwards.
void TPNGPicture::SetPalette(HPALETTE Value) {
  if (Chunks.empty()) {
    DeletePalette(Value);
    return;
  }
  GetHeader().SetPalette(Value);
  PaletteModified = true;
  Changed(this);
}

// For grey and RGB images (0 and 2) tRNS names one colour, so a pixel is either transparent or
// opaque. A palette image has a value per entry and may be partial. The remaining types carry an
// alpha channel and always count as partial, even if every pixel is opaque.
TPNGPicture::TTransparency TPNGPicture::TransparencyMode() const {
  if (Chunks.empty()) return TTransparency::ptmNone;
  const auto* T = static_cast<const TChunktRNS*>(FindChunk(&TChunktRNS::ClassInfo));
  switch (GetHeader().ColorType) {
    case 0:
    case 2: return T ? TTransparency::ptmBit : TTransparency::ptmNone;
    case 3:
      if (T == nullptr) return TTransparency::ptmNone;
      return T->BitTransparency ? TTransparency::ptmBit : TTransparency::ptmPartial;
    default: return TTransparency::ptmPartial;
  }
}

bool TPNGPicture::GetTransparent() const { return TransparencyMode() != TTransparency::ptmNone; }

void TPNGPicture::Assign(const TPersistent* Source) {
  if (Source == this) return;
  if (Source == nullptr) {
    ClearChunks();
    Changed(this);
    return;
  }
  if (const auto* P = dynamic_cast<const TPNGPicture*>(Source)) {
    ClearChunks();
    InterlaceMethod = P->InterlaceMethod;
    SetMaxIdatSize(P->MaxIdatSize());
    CompressionLevel = P->CompressionLevel;
    Filters = P->Filters;
    GammaTable = P->GammaTable;
    InverseGammaTable = P->InverseGammaTable;
    // Each copy is created by the source chunk's own class with this picture as owner, then filled
    // by Assign. Copying in list order keeps the header first.
    for (const auto& C : P->Chunks) {
      std::unique_ptr<TChunk> Copy = C->ChunkClass()->Create(this);
      Copy->Assign(*C);
      Chunks.push_back(std::move(Copy));
    }
    Changed(this);
    return;
  }
  if (const auto* B = dynamic_cast<const TBitmap*>(Source)) {
    TColor Colour = clBlack;
    if (B->GetTransparent() && !B->Empty()) {
      // The class library's automatic transparent colour: the bottom-left pixel.
      uint8_t Bgr[3] = {};
      TRGBQuad Colors[256];
      B->DibColors(Colors);
      // Draws one source pixel onto a 1x1 surface, which converts it to blue, green, red from
      // whatever depth the bitmap has.
      StretchDibToSurface(TSurface24{Bgr, 3, 1, 1}, 0, 0, 1, 1, 0, B->Height() - 1, 1, 1, B->DibBits(),
                          B->DibBitsSize(), B->DibHeader(), Colors);
      Colour = RGB(Bgr[2], Bgr[1], Bgr[0]);
    }
    AssignHandle(*B, B->GetTransparent(), Colour);
    return;
  }
  TGraphic::Assign(Source);
}

// Builds a complete picture from a bitmap: header with pixels, palette if needed, optional tRNS,
// IDAT and IEND. An empty bitmap leaves an empty picture.
void TPNGPicture::AssignHandle(const TBitmap& Bitmap, bool Transparent, TColor TransparentColour) {
  ClearChunks();
  if (Bitmap.Empty()) {
    Changed(this);
    return;
  }
  auto Owned = std::make_unique<TChunkIHDR>(this);
  TChunkIHDR& H = *Owned;
  const int Bits = Bitmap.BitCount();
  H.Width = Bitmap.Width();
  H.Height = Bitmap.Height();
  // Bitmaps below 16 bits keep their depth as palette images; all others become 8-bit RGB. A
  // 32-bit bitmap therefore loses its fourth byte.
  if (Bits < 16) {
    H.BitDepth = static_cast<uint8_t>(Bits);
    H.ColorType = 3;
  } else {
    H.BitDepth = 8;
    H.ColorType = 2;
  }
  H.CompressionMethod = 0;
  H.InterlaceMethod = 0;
  // Must follow the size, depth and colour type, as the pixel block, row stride and palette use
  // read below depend on them.
  H.PrepareImageData();
  // The bitmap's pixels in the header's format: rows of the same depth as they are (with the
  // colour table), any other depth converted to 24 bits.
  TRGBQuad Colors[256];
  Bitmap.DibColors(Colors);
  if (Bits == H.DIBBits()) {
    std::memcpy(H.PixelData.Data(), Bitmap.DibBits(), std::min<uint64_t>(H.PixelData.Size(), Bitmap.DibBitsSize()));
    if (H.UsesPalette) std::memcpy(H.DIBInfo.Colors, Colors, sizeof Colors);
  } else {
    StretchDibToSurface(TSurface24{H.Row(0), -int64_t{H.RowStride}, H.Width, H.Height}, 0, 0, H.Width, H.Height, 0,
                        0, H.Width, H.Height, Bitmap.DibBits(), Bitmap.DibBitsSize(), Bitmap.DibHeader(), Colors);
  }
  // Only the pointer moves, not the header, so the reference H stays valid. The same holds for
  // Plte and Trns while the vector grows.
  Chunks.push_back(std::move(Owned));

  TChunkPLTE* Plte = nullptr;
  if (H.UsesPalette) {
    Chunks.push_back(std::make_unique<TChunkPLTE>(this));
    Plte = static_cast<TChunkPLTE*>(Chunks.back().get());
  }
  // The order in the list is the order in the file, and PNG requires PLTE before tRNS and both
  // before IDAT.
  if (Transparent) Chunks.push_back(std::make_unique<TChunktRNS>(this));
  TChunktRNS* Trns = Transparent ? static_cast<TChunktRNS*>(Chunks.back().get()) : nullptr;
  Chunks.push_back(std::make_unique<TChunkIDAT>(this));
  Chunks.push_back(std::make_unique<TChunkIEND>(this));

  if (Plte) {
    Plte->PaletteCount = 1 << H.BitDepth;
    std::vector<TPaletteEntry> Entries(static_cast<size_t>(Plte->PaletteCount));
    for (size_t I = 0; I < Entries.size(); ++I) {
      const TRGBQuad& Q = H.DIBInfo.Colors[I];
      Entries[I] = {Q.rgbRed, Q.rgbGreen, Q.rgbBlue, 0};
    }
    // Comes after the pixels and the colour table are in place, since the entries are read from
    // that table.
    H.SetPalette(CreatePalette(Entries.data(), static_cast<int>(Entries.size())));
  }

  if (Trns) {
    const TColor C = ColorToRGB(TransparentColour);
    const uint8_t R = GetRValue(C), G = GetGValue(C), B = GetBValue(C);
    std::vector<uint8_t> T;
    switch (H.ColorType) {
      case 0: T = {0, R}; break;
      // tRNS stores each sample as two bytes, high byte first, so an 8-bit sample has a leading
      // zero.
      case 2: T = {0, R, 0, G, 0, B}; break;
      default:
        for (int K = 0; K < Plte->PaletteCount; ++K) {
          const TRGBQuad& Q = H.DIBInfo.Colors[K];
          if (Q.rgbRed == R && Q.rgbGreen == G && Q.rgbBlue == B) {
            // One value per palette entry up to the first match: a match at entry 3 gives 255,
            // 255, 255, 0. PNG treats entries beyond the end of the list as opaque, so the list
            // can stop there.
            T.assign(static_cast<size_t>(K), 255);
            T.push_back(0);
            break;
          }
        }
    }
    if (T.empty()) {
      // No palette entry has the colour: no entry can be made transparent, so no tRNS at all.
      std::erase_if(Chunks, [&](const auto& P) { return P.get() == Trns; });
    } else {
      // TransparencyData is what Draw reads, while Data is the chunk's raw content; both must
      // agree.
      std::copy(T.begin(), T.end(), Trns->TransparencyData.begin());
      Trns->Data = T;
      Trns->BitTransparency = true;
    }
  }
  Changed(this);
}

void TPNGPicture::SaveToStream(TStream& Stream) const {
  // Eight bytes of signature alone would be no PNG file at all.
  if (Chunks.empty()) RaisePng<EPNGHeaderNotPresent>(EPNGHeaderNotPresentText);
  Stream.WriteBuffer(Signature, 8);
  for (const auto& C : Chunks) C->SaveToStream(Stream);
}

void TPNGPicture::LoadFromStream(TStream& Stream) {
  // The old picture goes before the signature is even read, so a failed load does not bring it
  // back.
  ClearChunks();
  uint8_t Sig[8];
  if (Stream.Read(Sig, 8) != 8 || std::memcmp(Sig, Signature, 8) != 0)
    RaisePng<EPNGInvalidFileHeader>(EPNGInvalidFileHeaderText);
  bool HasImageData = false;
  for (;;) {
    uint8_t Head[8];
    if (Stream.Read(Head, 4) != 4 || Stream.Read(Head + 4, 4) != 4) RaisePng<EPngUnexpectedEnd>(EPNGUnexpectedEndText);
    const uint32_t Length = GetBE32(Head);
    TChunkType Type;
    std::memcpy(Type.data(), Head + 4, 4);
    // Checked here as well as in the chunk, because the skipping branch below never reaches the
    // chunk's own check. The 64-bit sum keeps a length near 4 GB from wrapping round.
    if (int64_t{Length} + 4 > Stream.Size() - Stream.Position()) RaisePng<EPngUnexpectedEnd>(EPNGUnexpectedEndText);
    if (Chunks.empty() && !IsType(Type, "IHDR")) RaisePng<EPNGIHDRNotFirst>(EPNGIHDRNotFirstText);
    // One header per picture: a second would prepare a second image.
    if (!Chunks.empty() && IsType(Type, "IHDR")) RaisePng<EPngInvalidIHDR>(EPNGInvalidIHDRText);
    if (IsType(Type, "cHRM") || (IsType(Type, "IDAT") && HasImageData)) {
      // Length counts only the data, so 4 more bytes step over the CRC to the next chunk.
      Stream.Seek(int64_t{Length} + 4, TSeekOrigin::soCurrent);
      continue;
    }
    // The chunk joins the list before it loads, so GetHeader and FindChunk already see it while
    // its data is being read.
    Chunks.push_back(CreateChunkByType(this, Type));
    TChunk& C = *Chunks.back();
    // In PNG a capital first letter, bit 0x20 clear, marks a chunk a reader must understand. An
    // unknown "tEST" is kept as raw data, whereas an unknown "TEST" ends the load.
    if (C.ChunkClass() == &TChunk::ClassInfo && (Type[0] & 0x20) == 0)
      RaisePng<EPNGUnknownCriticalChunk>(EPNGUnknownCriticalChunkText);
    if (IsType(Type, "IDAT")) HasImageData = true;
    // IEND ends the loop, so anything that follows it in the stream is left unread.
    if (!C.LoadFromStream(Stream, Type, Length) || IsType(Type, "IEND")) break;
  }
  if (!HasImageData) RaisePng<EPNGNoImageData>(EPNGNoImageDataText);
  Changed(this);
}

namespace {

// The sample of pixel X of a DIB row of Bits bits per pixel (1, 4, 8: the index).
inline uint8_t IndexAt(const uint8_t* Row, int32_t X, int Bits) {
  switch (Bits) {
    // The leftmost pixel is in the highest bit: X = 10 is bit 5 of byte 1. With 4 bits, even
    // pixels are in the high half: X = 5 is the low half of byte 2.
    case 1: return (Row[X >> 3] >> (7 - (X & 7))) & 1;
    case 4: return (X & 1) ? (Row[X >> 1] & 0x0F) : (Row[X >> 1] >> 4);
    default: return Row[X];
  }
}

// Mirrors IndexAt and changes only the bits of pixel X, since its neighbours share the byte.
inline void SetIndexAt(uint8_t* Row, int32_t X, int Bits, uint8_t V) {
  switch (Bits) {
    case 1: {
      const uint8_t M = static_cast<uint8_t>(0x80 >> (X & 7));
      Row[X >> 3] = static_cast<uint8_t>((Row[X >> 3] & ~M) | (V & 1 ? M : 0));
      break;
    }
    case 4:
      Row[X >> 1] = (X & 1) ? static_cast<uint8_t>((Row[X >> 1] & 0xF0) | (V & 0x0F))
                            : static_cast<uint8_t>((Row[X >> 1] & 0x0F) | (V << 4));
      break;
    default: Row[X] = V;
  }
}

}  // namespace

// Returns 0, which is also black, for an empty picture or a position outside it. A DIB stores
// blue, green, red, hence the reversed offsets. Transparency is not taken into account.
TColor TPNGPicture::GetPixels(int32_t X, int32_t Y) const {
  if (Chunks.empty()) return 0;
  const TChunkIHDR& H = GetHeader();
  if (X < 0 || Y < 0 || X >= H.Width || Y >= H.Height || H.PixelData.Empty()) return 0;
  const uint8_t* Row = H.Row(Y);
  if (H.DIBBits() == 24) return RGB(Row[X * 3 + 2], Row[X * 3 + 1], Row[X * 3]);
  const TRGBQuad& Q = H.DIBInfo.Colors[IndexAt(Row, X, H.DIBBits())];
  return RGB(Q.rgbRed, Q.rgbGreen, Q.rgbBlue);
}

// Positions outside the picture are ignored. Only the colour changes; the alpha value of the pixel
// stays as it was.
void TPNGPicture::SetPixels(int32_t X, int32_t Y, TColor Colour) {
  if (Chunks.empty()) return;
  TChunkIHDR& H = GetHeader();
  if (X < 0 || Y < 0 || X >= H.Width || Y >= H.Height || H.PixelData.Empty()) return;
  const TColor C = ColorToRGB(Colour);
  uint8_t* Row = H.Row(Y);
  if (H.DIBBits() == 24) {
    Row[X * 3] = GetBValue(C);
    Row[X * 3 + 1] = GetGValue(C);
    Row[X * 3 + 2] = GetRValue(C);
  } else {
    // The nearest entry of the colour table.
    int Best = 0;
    int64_t BestD = INT64_MAX;
    for (int I = 0; I < (1 << H.DIBBits()); ++I) {
      const TRGBQuad& Q = H.DIBInfo.Colors[I];
      const int64_t DR = Q.rgbRed - GetRValue(C), DG = Q.rgbGreen - GetGValue(C), DB = Q.rgbBlue - GetBValue(C);
      const int64_t D = DR * DR + DG * DG + DB * DB;
      // The strict comparison lets the lowest index win among equally near entries. An exact match
      // has distance 0 and cannot be displaced.
      if (D < BestD) BestD = D, Best = I;
    }
    SetIndexAt(Row, X, H.DIBBits(), static_cast<uint8_t>(Best));
  }
  Changed(this);
}

void TPNGPicture::Draw(TCanvas& ACanvas, const TRect& R) const {
  if (Chunks.empty()) return;
  const TChunkIHDR& H = GetHeader();
  if (H.PixelData.Empty()) return;
  const TTransparency Mode = TransparencyMode();
  if (Mode == TTransparency::ptmNone) {
    StretchDibToSurface(ACanvas.Surface(), R.Left, R.Top, R.Width(), R.Height(), 0, 0, H.Width, H.Height,
                        H.PixelData.Data(), H.PixelData.Size(), H.DIBInfo.Header, H.DIBInfo.Colors);
    return;
  }
  // With transparency: the picture as colours and a coverage per pixel (0 transparent, 255
  // opaque), then blended nearest-neighbour into the rectangle.
  const int64_t W = H.Width, Ht = H.Height;
  std::vector<uint8_t> Rgb(static_cast<size_t>(W * Ht * 3));
  StretchDibToSurface(TSurface24{Rgb.data(), W * 3, H.Width, H.Height}, 0, 0, H.Width, H.Height, 0, 0, H.Width,
                      H.Height, H.PixelData.Data(), H.PixelData.Size(), H.DIBInfo.Header, H.DIBInfo.Colors);
  std::vector<uint8_t> Cover(static_cast<size_t>(W * Ht), 255);
  // For types 0, 2 and 3 this is not null: without a tRNS chunk the mode would be ptmNone and the
  // method would have returned above.
  const auto* T = static_cast<const TChunktRNS*>(FindChunk(&TChunktRNS::ClassInfo));
  for (int64_t Y = 0; Y < Ht; ++Y) {
    const uint8_t* Row = H.Row(static_cast<int32_t>(Y));
    for (int64_t X = 0; X < W; ++X) {
      uint8_t A = 255;
      const int32_t Xi = static_cast<int32_t>(X);
      switch (H.ColorType) {
        case 0: {
          // The tRNS grey as the DIB holds it: the sample at 8 bits or less, the high byte at 16.
          const uint8_t G = H.BitDepth == 16 ? T->TransparencyData[0] : T->TransparencyData[1];
          if (IndexAt(Row, Xi, H.DIBBits()) == G) A = 0;
          break;
        }
        case 2: {
          // Each tRNS sample has two bytes. At 16 bits the DIB holds the high byte, so offset 0 is
          // compared; at 8 bits the value is in the low byte, offset 1.
          const int Lo = H.BitDepth == 16 ? 0 : 1;
          const auto& D = T->TransparencyData;
          if (Row[X * 3 + 2] == D[Lo] && Row[X * 3 + 1] == D[2 + Lo] && Row[X * 3] == D[4 + Lo]) A = 0;
          break;
        }
        case 3: {
          const uint8_t V = T->TransparencyData[IndexAt(Row, Xi, H.DIBBits())];
          // In bit mode any value below 255 counts as fully transparent; otherwise the entry's
          // value is the coverage itself.
          A = Mode == TTransparency::ptmBit ? (V < 255 ? 0 : 255) : V;
          break;
        }
        // The alpha block holds one byte per pixel with the top row first and no padding, unlike
        // the bottom-up rows of the DIB.
        default: A = H.AlphaData.Data()[Y * W + X];
      }
      Cover[static_cast<size_t>(Y * W + X)] = A;
    }
  }
  const TSurface24& S = ACanvas.Surface();
  const int64_t DW = R.Width(), DH = R.Height();
  if (DW <= 0 || DH <= 0) return;
  // Starts at the first row that lies on the surface: R.Top = -5 begins with DY = 5. The scaling
  // still uses the full rectangle, so clipping does not shift the picture.
  for (int64_t DY = std::max<int64_t>(0, -R.Top); DY < DH && R.Top + DY < S.Height; ++DY) {
    // Maps a target row to its source row: with Ht = 10 and DH = 20, DY = 7 reads row 3. As DY is
    // below DH, the result is below Ht.
    const int64_t SY = DY * Ht / DH;
    uint8_t* Out = S.Top + (R.Top + DY) * S.Stride;
    for (int64_t DX = std::max<int64_t>(0, -R.Left); DX < DW && R.Left + DX < S.Width; ++DX) {
      const int64_t SX = DX * W / DW;
      const uint32_t A = Cover[static_cast<size_t>(SY * W + SX)];
      const uint8_t* In = Rgb.data() + (SY * W + SX) * 3;
      uint8_t* D = Out + (R.Left + DX) * 3;
      // Adding 127 rounds to the nearest value. A source of 200 over 100 with A = 128 gives (25600
      // + 12700 + 127) / 255 = 150. A = 255 yields exactly the source and A = 0 leaves the target
      // unchanged.
      for (int K = 0; K < 3; ++K) D[K] = static_cast<uint8_t>((In[K] * A + D[K] * (255 - A) + 127) / 255);
    }
  }
}

void TPNGPicture::Resize(int32_t W, int32_t Ht) {
  if (W < 1 || Ht < 1) RaisePng<EPNGInvalidNewSize>(EPNGInvalidNewSizeText);
  TChunkIHDR& H = GetHeader();
  if (W == H.Width && Ht == H.Height) return;
  // The new image keeps the pixels of the old one where both overlap, and its palette.
  TZeroBlock OldPixels = std::move(H.PixelData), OldAlpha = std::move(H.AlphaData);
  TZeroBlock OldExtra = std::move(H.ExtraData);
  const int32_t OldW = H.Width, OldH = H.Height, OldStride = H.RowStride;
  TRGBQuad OldColors[256];
  std::memcpy(OldColors, H.DIBInfo.Colors, sizeof OldColors);
  // This copy belongs to this method until it is handed to SetPalette, so each other way out has
  // to delete it.
  HPALETTE Palette = CopyPalette(H.PaletteHandle);
  H.Width = W;
  H.Height = Ht;
  try {
    H.PrepareImageData();
  } catch (...) {
    DeletePalette(Palette);
    throw;
  }
  const int64_t Rows = std::min(OldH, Ht);
  // Bounded by both strides, so the copy stays within one row of either image whether the width
  // grows or shrinks.
  const int64_t Bytes = std::min<int64_t>(DibRowSize(H.DIBBits(), std::min(OldW, W)), std::min(OldStride, H.RowStride));
  for (int64_t Y = 0; Y < Rows; ++Y) {
    // OldH - 1 - Y finds row Y counted from the top in the bottom-up block: with OldH = 10, row 0
    // is the tenth in memory. The top-left corner thus stays fixed and a change of height adds or
    // cuts rows at the bottom.
    std::memcpy(H.Row(static_cast<int32_t>(Y)), OldPixels.Data() + (OldH - 1 - Y) * OldStride, static_cast<size_t>(Bytes));
    if (!OldExtra.Empty())
      std::memcpy(H.ExtraData.Data() + (Ht - 1 - Y) * H.RowStride, OldExtra.Data() + (OldH - 1 - Y) * OldStride,
                  static_cast<size_t>(Bytes));
    if (!OldAlpha.Empty())
      std::memcpy(H.AlphaData.Data() + Y * W, OldAlpha.Data() + Y * OldW, static_cast<size_t>(std::min(OldW, W)));
  }
  if (H.UsesPalette) {
    H.SetPalette(Palette);
    // Copied after SetPalette, so the old colour table stands whatever that call put there.
    std::memcpy(H.DIBInfo.Colors, OldColors, sizeof OldColors);
  } else {
    DeletePalette(Palette);
  }
  Changed(this);
}

// Without a header GetHeader raises before the new size is looked at, so an empty picture cannot
// be given a size this way.
void TPNGPicture::SetWidth(int32_t Value) { Resize(Value, GetHeader().Height); }
void TPNGPicture::SetHeight(int32_t Value) { Resize(GetHeader().Width, Value); }

void TPNGPicture::AssignTo(TPersistent* Dest) const {
  auto* B = dynamic_cast<TBitmap*>(Dest);
  if (B == nullptr) {
    TGraphic::AssignTo(Dest);
    return;
  }
  // The target is emptied first, so an empty picture yields an empty bitmap. Only the colours are
  // copied afterwards; tRNS and alpha data do not reach the bitmap.
  B->Assign(nullptr);
  if (Chunks.empty()) return;
  const TChunkIHDR& H = GetHeader();
  B->SetPixelFormat(H.DIBBits() == 1   ? TPixelFormat::pf1bit
                    : H.DIBBits() == 4 ? TPixelFormat::pf4bit
                    : H.DIBBits() == 8 ? TPixelFormat::pf8bit
                                       : TPixelFormat::pf24bit);
  if (H.UsesPalette) {
    std::vector<TPaletteEntry> E(size_t{1} << H.DIBBits());
    for (size_t I = 0; I < E.size(); ++I)
      E[I] = {H.DIBInfo.Colors[I].rgbRed, H.DIBInfo.Colors[I].rgbGreen, H.DIBInfo.Colors[I].rgbBlue, 0};
    B->SetPalette(CreatePalette(E.data(), static_cast<int>(E.size())));
  }
  B->SetSize(H.Width, H.Height);
  // ScanLine and Row both count from the top, so the copy does not depend on how either side
  // stores its rows. The smaller row size limits each copy.
  for (int32_t Y = 0; Y < H.Height; ++Y)
    std::memcpy(B->ScanLine(Y), H.Row(Y), static_cast<size_t>(std::min<int64_t>(B->RowSize(), H.RowStride)));
  B->Changed(B);
}

// Goes through a bitmap and its Assign branch, so the result is a newly built PNG picture, with a
// tRNS chunk only if the bitmap reports itself transparent.
void TPNGPicture::LoadFromClipboardFormat(uint16_t AFormat, THandle AData, HPALETTE APalette) {
  TBitmap B;
  B.LoadFromClipboardFormat(AFormat, AData, APalette);
  Assign(&B);
}

// Exports the bitmap that AssignTo produces, so transparency is not part of what goes to the
// clipboard.
void TPNGPicture::SaveToClipboardFormat(uint16_t& AFormat, THandle& AData, HPALETTE& APalette) const {
  TBitmap B;
  AssignTo(&B);
  B.SaveToClipboardFormat(AFormat, AData, APalette);
}

// ---------------------------------------------------------------------------------------------
namespace {
std::unique_ptr<TGraphic> MakePicture() { return std::make_unique<TPNGPicture>(); }
}  // namespace

const TGraphicClassInfo TPNGPicture::GraphicClass{"TPNGPicture", &MakePicture};

namespace {
// The static object registers the format at start-up and removes it at exit. GraphicClass is
// defined above it in the same file, so it is initialised first and still exists when the
// destructor runs.
struct TPNGRegistration {
  TPNGRegistration() { TPicture::RegisterFileFormat("PNG", "Portable Network Graphics", &TPNGPicture::GraphicClass); }
  ~TPNGRegistration() { TPicture::UnregisterGraphicClass(&TPNGPicture::GraphicClass); }
} Registration;
}  // namespace

}  // namespace mq
