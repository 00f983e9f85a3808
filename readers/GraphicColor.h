// The colour manager: every reader describes the file's pixel layout (the source) and the
// bitmap's layout (the target), asks the manager for the bitmap's pixel format and palette, and
// then hands it one decoded row at a time. The manager picks one of seventeen row converters
// for the pair of layouts, applies gamma through a lookup table and keeps the chroma tables of
// the YCbCr and Photo YCC converters. It runs on the caller's thread, holds no locks and does
// no input or output.
//
// Hostile files reach the manager through the readers, so every row goes in with the sizes of
// both buffers: a layout whose samples do not fit the scheme, or a row shorter than the layouts
// say, raises EColorConversionError before a byte is read or written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <vector>

#include "platform/core/SysUtils.h"
#include "platform/graphics/Graphics.h"

namespace mq {

// The layout of a source or target pixel; also the colour-scheme field of a reader's header
// record. The samples of each scheme, in the order they are stored:
enum TColorScheme : uint8_t {
  csUnknown = 0,
  csIndexed = 1,    // palette index
  csGray = 2,       // gray
  csGrayAlpha = 3,  // gray, alpha
  csRGB = 4,        // red, green, blue
  csRGBA = 5,       // red, green, blue, alpha
  csBGR = 6,        // blue, green, red (the bitmap's byte order)
  csBGRA = 7,       // blue, green, red, alpha
  csCMY = 8,        // cyan, magenta, yellow (no converter exists)
  csCMYK = 9,       // cyan, magenta, yellow, black
  csLab = 10,       // CIE L*, a*, b*
  csYCbCr = 11,     // Y, Cb, Cr
  csPhotoYCC = 12,  // Photo YCC (Y, C1, C2)
};

// How many samples a pixel of the scheme has; 0 for csUnknown (and any value outside the type).
int ColorSchemeSampleCount(TColorScheme Scheme);

// Option bits, one set for the source and one for the target, held in one byte.
using TColorOptions = uint8_t;
// The layout carries an alpha sample. Converter selection sets or clears it from the scheme.
constexpr TColorOptions coHasAlpha = 1;
// Target: 8-bit colour samples and palette entries go through the gamma table.
constexpr TColorOptions coGammaCorrect = 2;
// Source: 16-bit samples are stored high byte first and are swapped before use.
constexpr TColorOptions coSwapBytes = 4;
// Source: L* is stored over 0..255 and is divided by 2.55.
constexpr TColorOptions coLabFullRangeL = 8;
// Source: a* and b* are stored unsigned with 128 as zero (otherwise as signed bytes).
constexpr TColorOptions coLabUnsignedAB = 16;

// The layout of the raw colour data handed to CreateColorPalette.
enum TPaletteLayout : uint8_t {
  plTriple8 = 0,       // one buffer, 3 bytes an entry
  plQuad8 = 1,         // one buffer, 4 bytes an entry, the fourth skipped
  plPlanar8 = 2,       // three buffers (red, green, blue), 1 byte an entry each
  plPlanar8Quad = 3,   // as plPlanar8 (a fourth buffer is not read)
  plTriple16 = 4,      // one buffer, 3 words an entry
  plQuad16 = 5,        // one buffer, 4 words an entry, the fourth skipped
  plPlanar16 = 6,      // three buffers (red, green, blue), 1 word an entry each
  plPlanar16Quad = 7,  // as plPlanar16
};

// Every failure of the manager.
MQ_DECLARE_EXCEPTION(EColorConversionError, Exception);

// A signed value limited to 0..255.
inline uint8_t ClipToByte(int32_t Value) {
  return static_cast<uint8_t>(Value < 0 ? 0 : (Value > 255 ? 255 : Value));
}
// A × B / C, truncated; C must not be 0. The quotient fits 16 bits wherever the converters use it.
inline uint16_t MulDiv16(uint16_t A, uint16_t B, uint16_t C) {
  return static_cast<uint16_t>(static_cast<uint32_t>(A) * B / C);
}
// The sample rules of the converters: 16 to 8 bits is v × 255 / 65535 truncated, 8 to 16 bits
// v × 65535 / 255; 16-bit samples are machine-order words, read from any alignment.
inline uint8_t Narrow16(uint16_t V) { return static_cast<uint8_t>(MulDiv16(V, 255, 65535)); }
inline uint16_t Widen8(uint8_t V) { return static_cast<uint16_t>(V * 257u); }
inline uint16_t Swap16(uint16_t V) { return static_cast<uint16_t>((V >> 8) | (V << 8)); }
inline uint16_t Load16(const uint8_t* P) {
  uint16_t V;
  std::memcpy(&V, P, 2);
  return V;
}
inline void Store16(uint8_t* P, uint16_t V) { std::memcpy(P, &V, 2); }

class TColorManager : public TObject {
 public:
  MQ_CLASSNAME(TColorManager)
  // Source and target 8 bits per sample and 3 samples per pixel, source csRGB, target csBGR,
  // gamma 1.0 against a display of 2.2, luma weights 0.299, 0.587, 0.114, subsampling 1 and 1,
  // empty option sets.
  TColorManager();

  // The layout. A setter that stores a new value makes the next ConvertRow select a converter
  // again. Bits per sample outside 1..16 raise "Color depth is invalid. Bits per sample must be
  // 1, 2, 4, 8 or 16."; samples per pixel outside 1..4 raise "Sample count per pixel does not
  // correspond to the given color scheme.". Schemes are checked against the sample counts when
  // the converter is selected.
  void SetSourceBitsPerSample(uint8_t Value);
  void SetTargetBitsPerSample(uint8_t Value);
  void SetSourceSamplesPerPixel(uint8_t Value);
  void SetTargetSamplesPerPixel(uint8_t Value);
  void SetSourceColorScheme(TColorScheme Value);
  void SetTargetColorScheme(TColorScheme Value);
  uint8_t SourceBitsPerSample() const { return SourceBitsPerSample_; }
  uint8_t TargetBitsPerSample() const { return TargetBitsPerSample_; }
  uint8_t SourceSamplesPerPixel() const { return SourceSamplesPerPixel_; }
  uint8_t TargetSamplesPerPixel() const { return TargetSamplesPerPixel_; }
  TColorScheme SourceColorScheme() const { return SourceScheme_; }
  TColorScheme TargetColorScheme() const { return TargetScheme_; }
  // A layout value changed since the last converter selection.
  bool Changed() const { return Changed_; }

  // Written by the readers directly; changing them selects no converter.
  TColorOptions SourceOptions = 0;
  TColorOptions TargetOptions = 0;

  // Stores the file's and the display's gamma (a value that is not above 0 gives 1.0 and 2.2)
  // and rebuilds the gamma table for the current source and target depths.
  void SetGamma(float MainGamma, float DisplayGamma);
  float MainGamma() const { return MainGamma_; }
  float DisplayGamma() const { return DisplayGamma_; }
  const std::array<uint8_t, 256>& GammaTable() const { return GammaTable_; }

  // The luma weights of red, green and blue (only those given are stored, first of all) and
  // the chroma subsampling; each subsampling value must be 1, 2 or 4 ("Subsampling value is
  // invalid. Allowed are 1, 2 and 4.") and the vertical one at most the horizontal one
  // ("Vertical subsampling value must be <= horizontal subsampling value.").
  void SetYCbCrParameters(std::span<const float> Coefficients, uint8_t HorizontalSubsampling,
                          uint8_t VerticalSubsampling);
  void SetYCbCrParameters(std::initializer_list<float> Coefficients, uint8_t HorizontalSubsampling,
                          uint8_t VerticalSubsampling) {
    SetYCbCrParameters(std::span<const float>(Coefficients.begin(), Coefficients.size()),
                       HorizontalSubsampling, VerticalSubsampling);
  }
  const std::array<float, 3>& YCbCrCoefficients() const { return YCbCrCoefficients_; }
  uint8_t HorizontalSubsampling() const { return HorizontalSubsampling_; }
  uint8_t VerticalSubsampling() const { return VerticalSubsampling_; }

  // The bitmap pixel format of the source layout (Index 0) or the target layout (any other
  // Index; the readers pass 1), from samples per pixel and bits per sample:
  //   1 sample: 1 bit pf1bit, 2..4 bits pf4bit, 8..16 bits pf8bit, 5..7 bits pfCustom;
  //   3 samples: 1..5 bits pf15bit, 6 and more pf24bit;
  //   4 samples: 8 and more pf32bit, fewer pfCustom; 2 samples: pfCustom.
  TPixelFormat GetPixelFormat(int Index) const;

  // Converts one row of Count target pixels. Source holds one buffer for interleaved samples,
  // or one buffer per sample for planar data (as many as the source has samples); each of them
  // may be read for SourceSize bytes. Target may be written for TargetSize bytes. Mask is an
  // 8-bit pattern applied cyclically from the row's first pixel, most significant bit first:
  // target pixel i is written only when bit 7 - (i mod 8) is set, each from the next source
  // pixel; the others keep their bytes. 0xFF converts every pixel.
  //
  // After a layout change the converter is selected first. That raises "Conversion between
  // indexed and non-indexed pixel formats is not supported." for an indexed or gray source with
  // a colour target or the other way round, "Sample count per pixel does not correspond to the
  // given color scheme." when a side's samples per pixel are not its scheme's, and "Color
  // conversion failed. Could not find a proper method." when no converter writes the pair of
  // layouts (the colour converters take 8 and 16 bits per sample only, the indexed ones 1..8 and
  // 16). Sizes smaller than the row needs, or a buffer count that is neither 1 nor the source's
  // sample count, raise the sample-count text.
  void ConvertRow(std::span<const void* const> Source, size_t SourceSize, void* Target,
                  size_t TargetSize, uint32_t Count, uint8_t Mask);
  void ConvertRow(std::initializer_list<const void*> Source, size_t SourceSize, void* Target,
                  size_t TargetSize, uint32_t Count, uint8_t Mask) {
    ConvertRow(std::span<const void* const>(Source.begin(), Source.size()), SourceSize, Target,
               TargetSize, Count, Mask);
  }
  void ConvertRow(const void* Source, size_t SourceSize, void* Target, size_t TargetSize,
                  uint32_t Count, uint8_t Mask) {
    ConvertRow(std::span<const void* const>(&Source, 1), SourceSize, Target, TargetSize, Count,
               Mask);
  }

  // The bytes ConvertRow reads from each source buffer for Pixels converted pixels (Planes 1 for
  // interleaved data, else one buffer a sample), and writes for a target row of Pixels pixels,
  // for the current layouts.
  uint64_t SourceRowSize(uint64_t Pixels, int Planes = 1) const;
  uint64_t TargetRowSize(uint64_t Pixels) const;

  // A palette of min(ColorCount, 256) entries from raw colour data in Layout (one buffer, or
  // three planes for the planar layouts), each buffer DataSize bytes long; entries the data do
  // not hold are black. With BlueFirst the 8-bit triples and quads are blue, green, red; the
  // 16-bit ones have the opposite sense (set: red first). 16-bit values are narrowed (swapped
  // first with coSwapBytes in SourceOptions); coGammaCorrect in TargetOptions applies the gamma
  // table. When the target has at most 8 bits and its index range differs from the source's,
  // the palette is re-spread to the target's range as the indexed converters rescale indices.
  // The caller owns the handle (0 when there are no entries).
  HPALETTE CreateColorPalette(std::span<const void* const> Data, size_t DataSize,
                              TPaletteLayout Layout, uint32_t ColorCount, bool BlueFirst);
  HPALETTE CreateColorPalette(std::initializer_list<const void*> Data, size_t DataSize,
                              TPaletteLayout Layout, uint32_t ColorCount, bool BlueFirst) {
    return CreateColorPalette(std::span<const void* const>(Data.begin(), Data.size()), DataSize,
                              Layout, ColorCount, BlueFirst);
  }
  HPALETTE CreateColorPalette(const void* Data, size_t DataSize, TPaletteLayout Layout,
                              uint32_t ColorCount, bool BlueFirst) {
    return CreateColorPalette(std::span<const void* const>(&Data, 1), DataSize, Layout,
                              ColorCount, BlueFirst);
  }
  // A gray ramp of 2^(target bits × target samples, at most 8) entries, black first, or white
  // first with MinimumIsWhite; gamma-corrected with coGammaCorrect. The caller owns the handle.
  HPALETTE CreateGrayscalePalette(bool MinimumIsWhite);

 private:
  struct TRowArgs {
    std::span<const void* const> Source;
    uint8_t* Target;
    uint32_t Count;
    uint8_t Mask;
  };
  using TRowConversion = void (TColorManager::*)(const TRowArgs& Args);

  void SelectRowConverter();
  void BuildYCbCrTables();
  void CheckRowSizes(std::span<const void* const> Source, size_t SourceSize, void* Target,
                     size_t TargetSize, uint32_t Count, uint8_t Mask) const;

  // The row converters.
  void ConvertRowRgbToRgb(const TRowArgs& Args);
  void ConvertRowRgbToBgr(const TRowArgs& Args);
  void ConvertRowBgrToRgb(const TRowArgs& Args);
  void ConvertRowBgrToBgr(const TRowArgs& Args);
  void ConvertRowCmykToRgb(const TRowArgs& Args);
  void ConvertRowCmykToBgr(const TRowArgs& Args);
  void ConvertRowLabToRgb(const TRowArgs& Args);
  void ConvertRowLabToBgr(const TRowArgs& Args);
  void ConvertRowYCbCrToRgb(const TRowArgs& Args);
  void ConvertRowYCbCrToBgr(const TRowArgs& Args);
  void ConvertRowPhotoYccToRgb(const TRowArgs& Args);
  void ConvertRowPhotoYccToBgr(const TRowArgs& Args);
  void ConvertRowGray(const TRowArgs& Args);
  void ConvertRowIndexed8(const TRowArgs& Args);
  void ConvertRowIndexed16To16(const TRowArgs& Args);
  void ConvertRowIndexed16ToSmall(const TRowArgs& Args);
  void ConvertRowIndexedSmallTo16(const TRowArgs& Args);
  // What the colour families share: the order of the target's colour samples differs only.
  void ConvertRowColor(const TRowArgs& Args, bool SourceBlueFirst, bool TargetBlueFirst);
  void ConvertRowCmyk(const TRowArgs& Args, bool TargetBlueFirst);
  void ConvertRowLab(const TRowArgs& Args, bool TargetBlueFirst);
  void ConvertRowYcc(const TRowArgs& Args, bool TargetBlueFirst);

  bool Changed_ = true;
  uint8_t SourceBitsPerSample_ = 8;
  uint8_t TargetBitsPerSample_ = 8;
  uint8_t SourceSamplesPerPixel_ = 3;
  uint8_t TargetSamplesPerPixel_ = 3;
  float MainGamma_ = 1.0f;
  float DisplayGamma_ = 2.2f;
  std::array<uint8_t, 256> GammaTable_{};
  std::array<float, 3> YCbCrCoefficients_{0.299f, 0.587f, 0.114f};
  uint8_t HorizontalSubsampling_ = 1;
  uint8_t VerticalSubsampling_ = 1;
  std::vector<int32_t> CrToRedTable_;
  std::vector<int32_t> CbToBlueTable_;
  std::vector<int32_t> CrToGreenTable_;
  std::vector<int32_t> CbToGreenTable_;
  TColorScheme SourceScheme_ = csRGB;
  TColorScheme TargetScheme_ = csBGR;
  TRowConversion RowConversion_ = nullptr;
  // Alpha as the selected schemes have it; the converters step by these, not by the option
  // bits a reader may rewrite between rows.
  bool SourceHasAlpha_ = false;
  bool TargetHasAlpha_ = false;
};

}  // namespace mq
