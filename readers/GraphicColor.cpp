// The colour manager: layout setters, converter selection, gamma and chroma tables, palettes.
// The row converters themselves are in GraphicColorConverters.cpp.
#include "readers/GraphicColor.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "platform/graphics/GammaTable.h"
#include "readers/GraphicStrings.h"

namespace mq {

namespace {

[[noreturn]] void RaiseColorError(const char* Message) { throw EColorConversionError(Message); }

bool HasAlpha(TColorScheme Scheme) {
  return Scheme == csGrayAlpha || Scheme == csRGBA || Scheme == csBGRA;
}
// Grey with alpha counts here as a source; SelectRowConverter tests the target without it, so it
// is no valid target for these sources.
bool IsIndexedLike(TColorScheme Scheme) {
  return Scheme == csIndexed || Scheme == csGray || Scheme == csGrayAlpha;
}
bool IsColorDepth(uint8_t Bits) { return Bits == 8 || Bits == 16; }
bool IsSmallDepth(uint8_t Bits) { return Bits >= 1 && Bits <= 8; }

// A table value from a product that hostile coefficients may push anywhere (a zero green
// weight divides by zero): kept within a range whose sums of three cannot wrap.
int32_t RoundTableValue(long double X) {
  // Three values at the limit sum to 1,610,612,736, still below the int32_t maximum of
  // 2,147,483,647.
  constexpr long double Limit = 1 << 29;
  // NaN has to be caught first: both comparisons below are false for it, and converting it to an
  // integer is undefined.
  if (std::isnan(X)) return 0;
  if (X > Limit) return static_cast<int32_t>(Limit);
  if (X < -Limit) return -static_cast<int32_t>(Limit);
  return static_cast<int32_t>(std::nearbyintl(X));
}

// How many of the first Count pixels the cyclic Mask converts.
uint64_t MaskedPixelCount(uint64_t Count, uint8_t Mask) {
  // The mask's top bit stands for the first pixel of each group of eight. With Count 11 and Mask
  // 0xAA, the full group gives 4; Rest is 3, RestMask is 0xE0, and 0xAA & 0xE0 has 2 bits set, so
  // the result is 6.
  const unsigned Rest = static_cast<unsigned>(Count % 8);
  const unsigned RestMask = Rest == 0 ? 0u : (0xFF00u >> Rest) & 0xFFu;
  return (Count / 8) * static_cast<unsigned>(std::popcount(Mask)) +
         static_cast<unsigned>(std::popcount(static_cast<unsigned>(Mask & RestMask)));
}

// Bytes of a row of Pixels single samples of Bits bits, packed as the indexed converters pack
// them (8 div Bits samples a byte, so 3-bit samples go two to a byte).
uint64_t PackedRowSize(uint64_t Pixels, uint8_t Bits) {
  // Bits must be 1 to 8, or this divides by zero or yields zero. Five 3-bit samples take 5 / 2 = 2
  // bytes plus one for the remainder. Adding the remainder separately avoids the overflow that
  // rounding up before the division could cause.
  const uint64_t PerByte = 8 / Bits;
  return Pixels / PerByte + (Pixels % PerByte != 0);
}

// Saturates instead of wrapping, so that an absurd pixel count can only fail the size check.
uint64_t RowSize(uint64_t Pixels, uint8_t Bits, uint8_t Samples) {
  // Only single samples are packed. With several samples a pixel each one fills whole bytes, so
  // three 5-bit samples take 3 bytes and three 12-bit samples take 6.
  if (Samples == 1 && Bits <= 8) return PackedRowSize(Pixels, Bits);
  uint64_t Size;
  if (__builtin_mul_overflow(Pixels, uint64_t{Samples} * ((Bits + 7u) / 8u), &Size)) return UINT64_MAX;
  return Size;
}

}  // namespace

// Zero means that the scheme fixes no count; SelectRowConverter then skips the comparison with the
// samples per pixel.
int ColorSchemeSampleCount(TColorScheme Scheme) {
  switch (Scheme) {
    case csIndexed:
    case csGray:
      return 1;
    case csGrayAlpha:
      return 2;
    case csRGB:
    case csBGR:
    case csCMY:
    case csLab:
    case csYCbCr:
    case csPhotoYCC:
      return 3;
    case csRGBA:
    case csBGRA:
    case csCMYK:
      return 4;
    default:
      return 0;
  }
}

// Builds the gamma table at once, because the palette methods index it without checking whether a
// gamma was ever set.
TColorManager::TColorManager() { SetGamma(1.0f, 2.2f); }

namespace {
// The range check comes before the store, so a refused value leaves the field and the flag as they
// were. Changed is only ever raised here; SelectRowConverter lowers it. Setting the same value
// again costs no new selection.
void SetBits(uint8_t& Field, uint8_t Value, bool& Changed) {
  if (Value < 1 || Value > 16) RaiseColorError(rsInvalidColorDepth);
  if (Field != Value) {
    Field = Value;
    Changed = true;
  }
}
void SetSamples(uint8_t& Field, uint8_t Value, bool& Changed) {
  if (Value < 1 || Value > 4) RaiseColorError(rsSampleCountMismatch);
  if (Field != Value) {
    Field = Value;
    Changed = true;
  }
}
void SetScheme(TColorScheme& Field, TColorScheme Value, bool& Changed) {
  if (Field != Value) {
    Field = Value;
    Changed = true;
  }
}
}  // namespace

// These six setters do not compare their values with each other. Whether depths, sample counts and
// schemes fit together is decided at the next selection, so they may be called in any order.
void TColorManager::SetSourceBitsPerSample(uint8_t Value) { SetBits(SourceBitsPerSample_, Value, Changed_); }
void TColorManager::SetTargetBitsPerSample(uint8_t Value) { SetBits(TargetBitsPerSample_, Value, Changed_); }
void TColorManager::SetSourceSamplesPerPixel(uint8_t Value) { SetSamples(SourceSamplesPerPixel_, Value, Changed_); }
void TColorManager::SetTargetSamplesPerPixel(uint8_t Value) { SetSamples(TargetSamplesPerPixel_, Value, Changed_); }
void TColorManager::SetSourceColorScheme(TColorScheme Value) { SetScheme(SourceScheme_, Value, Changed_); }
void TColorManager::SetTargetColorScheme(TColorScheme Value) { SetScheme(TargetScheme_, Value, Changed_); }

void TColorManager::SetGamma(float MainGamma, float DisplayGamma) {
  MainGamma_ = GammaOrDefault(MainGamma, 1.0f);
  DisplayGamma_ = GammaOrDefault(DisplayGamma, StandardDisplayGamma);
  // The table is built for the depths in force at this moment, and the depth setters do not
  // rebuild it; set the depths first.
  BuildGammaTable(MainGamma_, DisplayGamma_, SourceBitsPerSample_, TargetBitsPerSample_, GammaTable_);
}

void TColorManager::SetYCbCrParameters(std::span<const float> Coefficients,
                                       uint8_t HorizontalSubsampling, uint8_t VerticalSubsampling) {
  // A span shorter than three replaces just the leading coefficients, an empty one keeps all of
  // them, and extra values are ignored.
  for (size_t I = 0; I < Coefficients.size() && I < 3; ++I) YCbCrCoefficients_[I] = Coefficients[I];
  const auto Valid = [](uint8_t V) { return V == 1 || V == 2 || V == 4; };
  if (!Valid(HorizontalSubsampling)) RaiseColorError(rsInvalidSubsampling);
  if (!Valid(VerticalSubsampling)) RaiseColorError(rsInvalidSubsampling);
  // Both factors are checked before either is stored, so the pair stays consistent when a check
  // raises. 2 by 1 and 4 by 2 pass, 1 by 2 does not.
  if (VerticalSubsampling > HorizontalSubsampling) RaiseColorError(rsVerticalSubsamplingError);
  HorizontalSubsampling_ = HorizontalSubsampling;
  VerticalSubsampling_ = VerticalSubsampling;
}

// Index 0 asks for the source, every other value for the target. Two samples a pixel have no
// format of their own and give pfCustom.
TPixelFormat TColorManager::GetPixelFormat(int Index) const {
  const uint8_t Samples = Index == 0 ? SourceSamplesPerPixel_ : TargetSamplesPerPixel_;
  const uint8_t Bits = Index == 0 ? SourceBitsPerSample_ : TargetBitsPerSample_;
  switch (Samples) {
    case 1:
      if (Bits == 1) return TPixelFormat::pf1bit;
      // Depths 2 and 3 share the 4-bit format, while 5 to 7 fall through to pfCustom. A single
      // 16-bit sample is reported as pf8bit.
      if (Bits <= 4) return TPixelFormat::pf4bit;
      if (Bits >= 8) return TPixelFormat::pf8bit;
      return TPixelFormat::pfCustom;
    case 3:
      return Bits <= 5 ? TPixelFormat::pf15bit : TPixelFormat::pf24bit;
    case 4:
      return Bits >= 8 ? TPixelFormat::pf32bit : TPixelFormat::pfCustom;
    default:
      return TPixelFormat::pfCustom;
  }
}

// Fills the tables from the coefficients and source scheme of the moment, so both must be set
// before the converter is selected. Each table is indexed by the raw 8-bit chroma sample.
void TColorManager::BuildYCbCrTables() {
  const long double R = YCbCrCoefficients_[0];
  const long double G = YCbCrCoefficients_[1];
  const long double B = YCbCrCoefficients_[2];
  // With coefficients 0.299, 0.587 and 0.114 the factors are KR 1.402, KB 1.772, KGR about 0.714
  // and KGB about 0.344. A zero G makes the last two infinite or NaN, which RoundTableValue
  // bounds.
  const float KR = ToSingle(2 - 2 * R);
  const float KB = ToSingle(2 - 2 * B);
  const float KGR = ToSingle(R * KR / G);
  const float KGB = ToSingle(B * KB / G);
  const bool Photo = SourceScheme_ == csPhotoYCC;
  CrToRedTable_.resize(256);
  CbToBlueTable_.resize(256);
  CrToGreenTable_.resize(256);
  CbToGreenTable_.resize(256);
  for (int I = 0; I < 256; ++I) {
    // The subtracted number is the sample value that means no colour, where the entry is 0. For
    // YCbCr with KR 1.402, sample 228 gives C = 100 and a red entry of 140. The green entries are
    // stored negated, so with KGR 0.714 the same sample gives -71 there.
    const long double C = Photo ? I - 137 : I - 128;
    const long double D = Photo ? I - 156 : I - 128;
    CrToRedTable_[I] = RoundTableValue(C * KR);
    CbToBlueTable_[I] = RoundTableValue(D * KB);
    CrToGreenTable_[I] = -RoundTableValue(C * KGR);
    CbToGreenTable_[I] = -RoundTableValue(D * KGB);
  }
}

// Clears the old choice first, so a layout that is refused cannot leave a converter for the
// previous one behind. Bad combinations raise; a valid combination that no converter handles just
// leaves the pointer null, which ConvertRow reports.
void TColorManager::SelectRowConverter() {
  RowConversion_ = nullptr;
  // Indexed and grey sources go only to indexed or grey targets, and colour only to colour: RGB to
  // grey raises here.
  if (IsIndexedLike(SourceScheme_) != (TargetScheme_ == csIndexed || TargetScheme_ == csGray))
    RaiseColorError(rsIndexedNotSupported);
  // The converters step through both rows by scheme and the buffers are sized by the sample
  // counts: the two must agree, or a reader that says RGB with one sample reads past its row.
  const int SourceSamples = ColorSchemeSampleCount(SourceScheme_);
  const int TargetSamples = ColorSchemeSampleCount(TargetScheme_);
  if ((SourceSamples != 0 && SourceSamples != SourceSamplesPerPixel_) ||
      (TargetSamples != 0 && TargetSamples != TargetSamplesPerPixel_))
    RaiseColorError(rsSampleCountMismatch);
  SourceHasAlpha_ = HasAlpha(SourceScheme_);
  TargetHasAlpha_ = HasAlpha(TargetScheme_);
  // The alpha bit follows from the scheme and overrides what a caller put there; the other option
  // bits are kept.
  SourceOptions = SourceHasAlpha_ ? (SourceOptions | coHasAlpha) : (SourceOptions & ~coHasAlpha);
  TargetOptions = TargetHasAlpha_ ? (TargetOptions | coHasAlpha) : (TargetOptions & ~coHasAlpha);

  const uint8_t SB = SourceBitsPerSample_;
  const uint8_t TB = TargetBitsPerSample_;
  const bool ToRgb = TargetScheme_ == csRGB || TargetScheme_ == csRGBA;
  const bool ToBgr = TargetScheme_ == csBGR || TargetScheme_ == csBGRA;
  const bool ColorDepths = IsColorDepth(SB) && IsColorDepth(TB);
  const auto Pick = [&](TRowConversion Rgb, TRowConversion Bgr) {
    // Colour converters exist for 8 and 16 bits only. Another depth, or a target that is neither
    // RGB nor BGR, such as CMYK, leaves RowConversion_ null.
    if (ColorDepths) RowConversion_ = ToRgb ? Rgb : (ToBgr ? Bgr : nullptr);
  };
  switch (SourceScheme_) {
    case csIndexed:
      // Depths from 9 to 15 match none of these branches and so end as unsupported.
      if (SB == 16 && TB == 16)
        RowConversion_ = &TColorManager::ConvertRowIndexed16To16;
      else if (SB == 16 && IsSmallDepth(TB))
        RowConversion_ = &TColorManager::ConvertRowIndexed16ToSmall;
      else if (IsSmallDepth(SB) && TB == 16)
        RowConversion_ = &TColorManager::ConvertRowIndexedSmallTo16;
      else if (IsSmallDepth(SB) && IsSmallDepth(TB))
        RowConversion_ = &TColorManager::ConvertRowIndexed8;
      break;
    case csGray:
      // The small-depth test must stay first: 8 to 8 bits satisfies both conditions and belongs to
      // the indexed converter. The grey one gets 8 to 16, 16 to 8 and 16 to 16, while 4 to 16 gets
      // none.
      if (IsSmallDepth(SB) && IsSmallDepth(TB))
        RowConversion_ = &TColorManager::ConvertRowIndexed8;
      else if (ColorDepths)
        RowConversion_ = &TColorManager::ConvertRowGray;
      break;
    case csGrayAlpha:
      if (ColorDepths) RowConversion_ = &TColorManager::ConvertRowGray;
      break;
    case csRGB:
    case csRGBA:
      Pick(&TColorManager::ConvertRowRgbToRgb, &TColorManager::ConvertRowRgbToBgr);
      break;
    case csBGR:
    case csBGRA:
      Pick(&TColorManager::ConvertRowBgrToRgb, &TColorManager::ConvertRowBgrToBgr);
      break;
    case csCMYK:
      Pick(&TColorManager::ConvertRowCmykToRgb, &TColorManager::ConvertRowCmykToBgr);
      break;
    case csLab:
      Pick(&TColorManager::ConvertRowLabToRgb, &TColorManager::ConvertRowLabToBgr);
      break;
    case csYCbCr:
      BuildYCbCrTables();
      Pick(&TColorManager::ConvertRowYCbCrToRgb, &TColorManager::ConvertRowYCbCrToBgr);
      break;
    case csPhotoYCC:
      BuildYCbCrTables();
      Pick(&TColorManager::ConvertRowPhotoYccToRgb, &TColorManager::ConvertRowPhotoYccToBgr);
      break;
    default:
      break;
  }
  // Reached only when no check raised. A refused layout stays marked as changed, so the next
  // ConvertRow checks it again and raises again.
  Changed_ = false;
}

uint64_t TColorManager::SourceRowSize(uint64_t Pixels, int Planes) const {
  // The size is that of one plane, which holds one sample a pixel in at least a whole byte. For
  // 100 pixels of 4 bits a plane needs 100 bytes, whereas a single interleaved row of one sample
  // needs 50.
  if (Planes > 1) return RowSize(Pixels, SourceBitsPerSample_ < 8 ? 8 : SourceBitsPerSample_, 1);
  return RowSize(Pixels, SourceBitsPerSample_, SourceSamplesPerPixel_);
}

uint64_t TColorManager::TargetRowSize(uint64_t Pixels) const {
  return RowSize(Pixels, TargetBitsPerSample_, TargetSamplesPerPixel_);
}

// SourceSize is the size of each plane, not their sum. The source comes either as one interleaved
// row or as exactly one plane a sample.
void TColorManager::CheckRowSizes(std::span<const void* const> Source, size_t SourceSize,
                                  void* Target, size_t TargetSize, uint32_t Count,
                                  uint8_t Mask) const {
  const size_t Planes = Source.size();
  if (Target == nullptr || Planes == 0 || (Planes != 1 && Planes != SourceSamplesPerPixel_))
    RaiseColorError(rsSampleCountMismatch);
  for (const void* P : Source)
    if (P == nullptr) RaiseColorError(rsSampleCountMismatch);
  // The source holds just the pixels that the mask lets through, while the target is the full row
  // they are spread over. For 16 pixels of 8-bit RGB with Mask 0x80, the source needs 2 pixels or
  // 6 bytes and the target 48.
  const uint64_t Converted = MaskedPixelCount(Count, Mask);
  if (SourceRowSize(Converted, static_cast<int>(Planes)) > SourceSize ||
      TargetRowSize(Count) > TargetSize)
    RaiseColorError(rsSampleCountMismatch);
}

void TColorManager::ConvertRow(std::span<const void* const> Source, size_t SourceSize,
                               void* Target, size_t TargetSize, uint32_t Count, uint8_t Mask) {
  // Selection is put off until a row arrives, so a run of setter calls costs one selection. It
  // must precede the null test, which judges its result.
  if (Changed_) SelectRowConverter();
  if (RowConversion_ == nullptr) RaiseColorError(rsConversionUnsupported);
  CheckRowSizes(Source, SourceSize, Target, TargetSize, Count, Mask);
  // Comes after the checks, so a wrong layout or a null buffer is reported even for an empty row.
  if (Count == 0 || Mask == 0) return;
  // The buffer sizes are not handed on; CheckRowSizes is what keeps the converters inside both
  // rows.
  const TRowArgs Args{Source, static_cast<uint8_t*>(Target), Count, Mask};
  (this->*RowConversion_)(Args);
}

// ---------------------------------------------------------------------------------------------
// Palettes.

namespace {

// Reads raw palette entry J of the colour data, or black when the data do not hold it.
class TRawPalette {
 public:
  // Data and Gamma are borrowed and must outlive the object. DataSize covers the whole table for
  // interleaved layouts and each single plane for planar ones. A null Gamma means no correction.
  TRawPalette(std::span<const void* const> Data, size_t DataSize, TPaletteLayout Layout,
              uint32_t ColorCount, bool BlueFirst, bool Swap, const uint8_t* Gamma)
      : Data_(Data), DataSize_(DataSize), Layout_(Layout), ColorCount_(ColorCount),
        BlueFirst_(BlueFirst), Swap_(Swap), Gamma_(Gamma) {}

  TPaletteEntry Entry(uint32_t J) const {
    TPaletteEntry E;
    if (J >= ColorCount_ || Data_.empty() || Data_[0] == nullptr) return E;
    uint16_t R = 0, G = 0, B = 0;
    switch (Layout_) {
      case plTriple8:
      case plQuad8: {
        const uint64_t Stride = Layout_ == plTriple8 ? 3 : 4;
        // The product is taken in 64 bits so that a large J cannot wrap. Only the three colour
        // bytes of a quad are required: 7 bytes still hold entry 1, as 1 × 4 + 3 = 7.
        if (uint64_t{J} * Stride + 3 > DataSize_) return E;
        const uint8_t* P = Bytes(0) + uint64_t{J} * Stride;
        R = BlueFirst_ ? P[2] : P[0];
        G = P[1];
        B = BlueFirst_ ? P[0] : P[2];
        return Make8(R, G, B);
      }
      case plTriple16:
      case plQuad16: {
        const uint64_t Stride = Layout_ == plTriple16 ? 6 : 8;
        if (uint64_t{J} * Stride + 6 > DataSize_) return E;
        const uint8_t* P = Bytes(0) + uint64_t{J} * Stride;
        // The sense of the flag is the other way round for words.
        R = Word(BlueFirst_ ? P : P + 4);
        G = Word(P + 2);
        B = Word(BlueFirst_ ? P + 4 : P);
        return Make16(R, G, B);
      }
      case plPlanar8:
      case plPlanar8Quad:
        // Planes are taken as red, green, blue whatever BlueFirst_ says, and a fourth plane is not
        // read.
        if (!HasPlanes() || J >= DataSize_) return E;
        return Make8(Bytes(0)[J], Bytes(1)[J], Bytes(2)[J]);
      case plPlanar16:
      case plPlanar16Quad:
        if (!HasPlanes() || uint64_t{J} * 2 + 2 > DataSize_) return E;
        return Make16(Word(Bytes(0) + J * 2), Word(Bytes(1) + J * 2), Word(Bytes(2) + J * 2));
      default:
        return E;
    }
  }

 private:
  const uint8_t* Bytes(size_t Plane) const { return static_cast<const uint8_t*>(Data_[Plane]); }
  bool HasPlanes() const {
    // Plane 0 is not tested here because Entry has already done so.
    return Data_.size() >= 3 && Data_[1] != nullptr && Data_[2] != nullptr;
  }
  uint16_t Word(const uint8_t* P) const {
    const uint16_t V = Load16(P);
    // Swapping has to come before Narrow16, since it decides which byte is the high one: 0x1234
    // becomes 0x3412.
    return Swap_ ? Swap16(V) : V;
  }
  uint8_t Component8(uint8_t V) const { return Gamma_ ? Gamma_[V] : V; }
  TPaletteEntry Make8(uint8_t R, uint8_t G, uint8_t B) const {
    return TPaletteEntry{Component8(R), Component8(G), Component8(B), 0};
  }
  TPaletteEntry Make16(uint16_t R, uint16_t G, uint16_t B) const {
    // Going through Make8 applies gamma after narrowing, so the table is indexed with 8-bit values
    // for words too.
    return Make8(Narrow16(R), Narrow16(G), Narrow16(B));
  }

  std::span<const void* const> Data_;
  size_t DataSize_;
  TPaletteLayout Layout_;
  uint32_t ColorCount_;
  bool BlueFirst_;
  bool Swap_;
  const uint8_t* Gamma_;
};

}  // namespace

// Entries that the data do not hold come out black instead of failing, so a short colour map still
// yields a palette of the full count.
HPALETTE TColorManager::CreateColorPalette(std::span<const void* const> Data, size_t DataSize,
                                           TPaletteLayout Layout, uint32_t ColorCount,
                                           bool BlueFirst) {
  const TRawPalette Raw(Data, DataSize, Layout, ColorCount, BlueFirst,
                        (SourceOptions & coSwapBytes) != 0,
                        (TargetOptions & coGammaCorrect) ? GammaTable_.data() : nullptr);
  TPaletteEntry Entries[256];
  const uint32_t SourceMax = (1u << SourceBitsPerSample_) - 1;
  const uint32_t TargetMax = (1u << TargetBitsPerSample_) - 1;
  // Entries has room for 256, so a longer colour map is cut off here.
  uint32_t Count = ColorCount < 256 ? ColorCount : 256;
  if (TargetBitsPerSample_ <= 8 && SourceMax != TargetMax) {
    // Re-spread to the target's index range, as the converters rescale an index v to
    // v × TargetMax / SourceMax. The entries come from the raw data, so a source of more than
    // 8 bits (a 16-bit colour map) reads its own entries instead of past the 256 of a palette.
    Count = TargetMax + 1;
    // Walks the target indices and runs the rescaling backwards to find the source entry. From 4
    // to 8 bits, I = 17 reads entry 17 × 15 / 255 = 1; from 16 to 8 bits, I = 1 reads entry 65535
    // / 255 = 257. Count is at most 256 here, as the target has no more than 8 bits.
    for (uint32_t I = 0; I < Count; ++I)
      Entries[I] = Raw.Entry(MulDiv16(static_cast<uint16_t>(I), static_cast<uint16_t>(SourceMax),
                                      static_cast<uint16_t>(TargetMax)));
  } else {
    for (uint32_t I = 0; I < Count; ++I) Entries[I] = Raw.Entry(I);
  }
  return CreatePalette(Entries, static_cast<int>(Count));
}

HPALETTE TColorManager::CreateGrayscalePalette(bool MinimumIsWhite) {
  const int Product = TargetBitsPerSample_ * TargetSamplesPerPixel_;
  // The cap at 8 bits keeps Max within the 256 entries.
  const int Bits = Product < 8 ? Product : 8;
  const int Max = (1 << Bits) - 1;
  // Two bits give Max 3 and Step 85, hence the levels 0, 85, 170 and 255.
  const int Step = 255 / Max;
  const bool Gamma = (TargetOptions & coGammaCorrect) != 0;
  TPaletteEntry Entries[256];
  for (int I = 0; I <= Max; ++I) {
    const uint8_t Level = Gamma ? GammaTable_[I * Step] : static_cast<uint8_t>(I * Step);
    // Only the position is mirrored, after gamma was applied to the level: with two bits and
    // MinimumIsWhite, level 0 goes to entry 3 and the brightest level to entry 0.
    Entries[MinimumIsWhite ? Max - I : I] = TPaletteEntry{Level, Level, Level, 0};
  }
  return CreatePalette(Entries, Max + 1);
}

}  // namespace mq
