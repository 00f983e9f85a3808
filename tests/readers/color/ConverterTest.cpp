// The row converters as a table: layouts, input, mask, the target before and after. Every source
// buffer is a heap block of exactly its size (the sanitizer build sees a read past it), and every
// target buffer is followed by guard bytes that must come back untouched.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "readers/GraphicColor.h"
#include "readers/GraphicStrings.h"
#include "tests/readers/CaseName.h"

namespace mq {
namespace {

using TBytes = std::vector<uint8_t>;

// 16-bit samples in the machine's byte order.
TBytes Words(std::initializer_list<uint16_t> Values) {
  // The low byte goes first, so 0x1234 becomes 34 12. That is the native order of a little-endian
  // machine, and the rows that spell out their 16-bit samples as single bytes count on the same
  // order: FF 00 read unswapped is 0x00FF.
  TBytes Out;
  for (uint16_t V : Values) {
    Out.push_back(static_cast<uint8_t>(V & 0xFF));
    Out.push_back(static_cast<uint8_t>(V >> 8));
  }
  return Out;
}

// One side of a conversion. Bits counts a sample and not a pixel, so 16 bits with 4 samples make 8
// bytes a pixel. Options defaults to 0, which lets a table row stop after three values.
struct TLayout {
  TColorScheme Scheme;
  uint8_t Bits;
  uint8_t Samples;
  TColorOptions Options = 0;
};

// Loads both sides into the manager. Scheme, bits and samples go through setters, which mark the
// selection as changed when a value differs; the options are plain members and do not. They are
// assigned, not merged, so a second call on the same manager leaves no flag of the first.
void Configure(TColorManager& CM, const TLayout& Src, const TLayout& Dst) {
  CM.SetSourceColorScheme(Src.Scheme);
  CM.SetSourceBitsPerSample(Src.Bits);
  CM.SetSourceSamplesPerPixel(Src.Samples);
  CM.SetTargetColorScheme(Dst.Scheme);
  CM.SetTargetBitsPerSample(Dst.Bits);
  CM.SetTargetSamplesPerPixel(Dst.Samples);
  CM.SourceOptions = Src.Options;
  CM.TargetOptions = Dst.Options;
}

// Source planes as exact heap blocks, the target with guard bytes behind it.
class TRowBuffers {
 public:
  // A stray write up to 32 bytes past the row lands in memory the test owns, where GuardIntact
  // finds it even without a sanitizer.
  static constexpr size_t Guard = 32;
  // Before gives the target both its starting contents and its size. It is also kept as a copy,
  // because its length marks where the row ends and the guard begins once both lie in Target_.
  TRowBuffers(const std::vector<TBytes>& Planes, const TBytes& Before) : Before_(Before) {
    for (const TBytes& P : Planes) {
      // An empty plane still gets a block of one byte, so its pointer is a real one, while its
      // reported size stays 0.
      Blocks_.emplace_back(new uint8_t[P.size() ? P.size() : 1]);
      std::copy(P.begin(), P.end(), Blocks_.back().get());
      Pointers_.push_back(Blocks_.back().get());
      // Overwritten by each plane, so the last one's length stands for all. The planes of a case
      // must therefore be equally long, as a longer last plane would announce bytes the earlier
      // ones do not have.
      PlaneSize_ = P.size();
    }
    Target_.assign(Before.begin(), Before.end());
    Target_.insert(Target_.end(), Guard, 0xA5);
  }
  // The span looks into Pointers_, so it is valid as long as this object lives.
  std::span<const void* const> Source() const { return Pointers_; }
  size_t PlaneSize() const { return PlaneSize_; }
  uint8_t* Target() { return Target_.data(); }
  // The row size without the guard. This is what the converter is told it may fill, so a write
  // beyond it is an error even though the memory exists.
  size_t TargetSize() const { return Before_.size(); }
  // A copy of the row alone, so that it compares directly with a case's expected bytes.
  TBytes Written() const { return TBytes(Target_.begin(), Target_.begin() + Before_.size()); }
  bool GuardIntact() const {
    for (size_t I = Before_.size(); I < Target_.size(); ++I)
      if (Target_[I] != 0xA5) return false;
    return true;
  }

 private:
  // Owns the source bytes. When this vector grows, the smart pointers move but the blocks stay
  // put, so the raw addresses already stored in Pointers_ remain valid.
  std::vector<std::unique_ptr<uint8_t[]>> Blocks_;
  std::vector<const void*> Pointers_;
  size_t PlaneSize_ = 0;
  TBytes Before_;
  TBytes Target_;
};

// One row conversion. The table fills these fields by position, so adding or moving one means
// changing every row of the table.
struct TConverterCase {
  const char* Name;
  TLayout Src;
  TLayout Dst;
  // Several buffers mean one per sample: {1, 2}, {3, 4}, {5, 6} are the pixels (1, 3, 5) and (2,
  // 4, 6), which come out as BGR 5 3 1 6 4 2.
  std::vector<TBytes> Planes;  // one buffer: interleaved
  // Counts target pixels, including those the mask leaves out. The case with mask 0x80 has a count
  // of 17 and 51 target bytes, but a source of 9 bytes for its three converted pixels.
  uint32_t Count;
  // One bit a target pixel, highest bit first, repeating every eight pixels. 0xAA is 10101010 and
  // takes pixels 0 and 2 of four. The source moves on only at a set bit, so its pixels lie packed
  // together: the nibbles F and 1 land in bytes 0 and 2.
  uint8_t Mask;
  // A filler such as 0xEE or 0x77 shows which bytes the converter left alone: skipped pixels, the
  // alpha of a target whose source has none, or the unused nibble of a last byte. For three 4-bit
  // pixels 0x0A stays 0x0A, as the third writes a 0 into the high nibble and keeps the A.
  TBytes Before;
  // As long as Before. Depth changes scale by the largest values and drop the fraction: 65280 of
  // 65535 gives 254 of 255, 16 of 255 gives 0 of 15, and 0x8000 gives 7 of 15. Widening 8 to 16
  // bits multiplies by 257, so 0x80 becomes 0x8080.
  TBytes After;
};

// Some expected values by hand. CMYK 100, 0, 200, 50 gives red (255 - 100) * (255 - 50) / 255 =
// 124, fraction dropped. Lab L 50 gives ((50 + 16) / 116) cubed, about 0.184, times 255 = 47; L 4
// falls in the linear part, 4 / 903.3 * 255, about 1. YCbCr 100, 200, 50 gives red 100 + 1.402 *
// (50 - 128), below zero and so clipped to 0, and blue 100 + 1.772 * (200 - 128) = 228 after
// rounding. Gamma takes 128 to 186, which fits an exponent of 1 / 2.2.
const TConverterCase ConverterCases[] = {
    // RGB and BGR.
    {"rgb8 to bgr8", {csRGB, 8, 3}, {csBGR, 8, 3}, {{1, 2, 3, 4, 5, 6}}, 2, 0xFF,
     TBytes(6), {3, 2, 1, 6, 5, 4}},
    {"rgb8 to bgr16 writes blue first", {csRGB, 8, 3}, {csBGR, 16, 3}, {{1, 2, 3}}, 1, 0xFF,
     TBytes(6), Words({3 * 257, 2 * 257, 1 * 257})},
    {"rgb16 swapped to bgr8", {csRGB, 16, 3, coSwapBytes}, {csBGR, 8, 3},
     {{0xFF, 0x00, 0x80, 0x00, 0x00, 0xFF}}, 1, 0xFF, TBytes(3), {0, 127, 254}},
    {"rgb16 unswapped to bgr8", {csRGB, 16, 3}, {csBGR, 8, 3},
     {{0xFF, 0x00, 0x80, 0x00, 0x00, 0xFF}}, 1, 0xFF, TBytes(3), {254, 0, 0}},
    {"rgb16 to rgb16 copied", {csRGB, 16, 3}, {csRGB, 16, 3}, {Words({1, 2, 3})}, 1, 0xFF,
     TBytes(6), Words({1, 2, 3})},
    {"bgr8 to rgb8", {csBGR, 8, 3}, {csRGB, 8, 3}, {{1, 2, 3}}, 1, 0xFF, TBytes(3), {3, 2, 1}},
    {"bgr8 to bgr8", {csBGR, 8, 3}, {csBGR, 8, 3}, {{1, 2, 3}}, 1, 0xFF, TBytes(3), {1, 2, 3}},
    {"planar rgb8 to bgr8", {csRGB, 8, 3}, {csBGR, 8, 3}, {{1, 2}, {3, 4}, {5, 6}}, 2, 0xFF,
     TBytes(6), {5, 3, 1, 6, 4, 2}},
    {"rgba8 to bgr8 skips alpha", {csRGBA, 8, 4}, {csBGR, 8, 3}, {{1, 2, 3, 9, 4, 5, 6, 9}}, 2,
     0xFF, TBytes(6), {3, 2, 1, 6, 5, 4}},
    {"rgb8 to bgra8 keeps the target's alpha", {csRGB, 8, 3}, {csBGRA, 8, 4}, {{1, 2, 3, 4, 5, 6}},
     2, 0xFF, TBytes(8, 0x77), {3, 2, 1, 0x77, 6, 5, 4, 0x77}},
    {"rgba8 to bgra8 copies alpha without gamma", {csRGBA, 8, 4}, {csBGRA, 8, 4, coGammaCorrect},
     {{128, 128, 128, 128}}, 1, 0xFF, TBytes(4), {186, 186, 186, 128}},
    {"planar rgba8 to bgra8", {csRGBA, 8, 4}, {csBGRA, 8, 4}, {{1}, {2}, {3}, {4}}, 1, 0xFF,
     TBytes(4), {3, 2, 1, 4}},
    {"gamma on 8-bit colour", {csRGB, 8, 3}, {csBGR, 8, 3, coGammaCorrect}, {{0, 128, 255}}, 1,
     0xFF, TBytes(3), {255, 186, 0}},
    {"mask 0x80 converts pixels 0, 8 and 16", {csRGB, 8, 3}, {csBGR, 8, 3},
     {{1, 2, 3, 4, 5, 6, 7, 8, 9}}, 17, 0x80, TBytes(51, 0xEE),
     [] {
       // Starts from the same filler as the case's Before, so the fourteen pixels the mask skips
       // are expected unchanged.
       TBytes T(51, 0xEE);
       const uint8_t Px[3][3] = {{3, 2, 1}, {6, 5, 4}, {9, 8, 7}};
       // Converted pixels are eight apart and three bytes wide, hence the step of 24: they start
       // at bytes 0, 24 and 48, and the last ends exactly at the end of the 51-byte row.
       for (int K = 0; K < 3; ++K)
         for (int C = 0; C < 3; ++C) T[K * 24 + C] = Px[K][C];
       return T;
     }()},
    {"mask 0xAA converts every other pixel", {csRGB, 8, 3}, {csBGR, 8, 3}, {{1, 2, 3, 4, 5, 6}}, 4,
     0xAA, TBytes(12, 0xEE), {3, 2, 1, 0xEE, 0xEE, 0xEE, 6, 5, 4, 0xEE, 0xEE, 0xEE}},
    // CMYK.
    {"cmyk zero is white", {csCMYK, 8, 4}, {csBGR, 8, 3}, {{0, 0, 0, 0}}, 1, 0xFF, TBytes(3),
     {255, 255, 255}},
    {"cmyk full black is black", {csCMYK, 8, 4}, {csRGB, 8, 3}, {{10, 200, 90, 255}}, 1, 0xFF,
     TBytes(3), {0, 0, 0}},
    {"cmyk8 mixed", {csCMYK, 8, 4}, {csRGB, 8, 3}, {{100, 0, 200, 50}}, 1, 0xFF, TBytes(3),
     {124, 205, 44}},
    {"cmyk8 to bgr16", {csCMYK, 8, 4}, {csBGR, 16, 3}, {{0, 0, 255, 0}}, 1, 0xFF, TBytes(6),
     Words({0, 65535, 65535})},
    {"cmyk16 to rgb8", {csCMYK, 16, 4}, {csRGB, 8, 3}, {Words({32768, 0, 65535, 0})}, 1, 0xFF,
     TBytes(3), {128, 255, 0}},
    {"cmyk16 to rgb16", {csCMYK, 16, 4}, {csRGB, 16, 3}, {Words({1000, 0, 65535, 0})}, 1, 0xFF,
     TBytes(6), Words({64535, 65535, 0})},
    {"planar cmyk to bgra steps over alpha", {csCMYK, 8, 4}, {csBGRA, 8, 4}, {{0}, {0}, {0}, {0}},
     1, 0xFF, TBytes(4, 7), {255, 255, 255, 7}},
    // L*a*b*.
    {"lab black", {csLab, 8, 3}, {csBGR, 8, 3}, {{0, 0, 0}}, 1, 0xFF, TBytes(3), {0, 0, 0}},
    {"lab L 100 is white", {csLab, 8, 3}, {csBGR, 8, 3}, {{100, 0, 0}}, 1, 0xFF, TBytes(3),
     {255, 255, 255}},
    {"lab full-range L 255 is white", {csLab, 8, 3, coLabFullRangeL}, {csRGB, 8, 3}, {{255, 0, 0}},
     1, 0xFF, TBytes(3), {255, 255, 255}},
    {"lab L 50 gray", {csLab, 8, 3}, {csRGB, 8, 3}, {{50, 0, 0}}, 1, 0xFF, TBytes(3), {47, 47, 47}},
    {"lab dark branch", {csLab, 8, 3}, {csRGB, 8, 3}, {{4, 0, 0}}, 1, 0xFF, TBytes(3), {1, 1, 1}},
    {"lab unsigned chroma", {csLab, 8, 3, coLabUnsignedAB}, {csRGB, 8, 3}, {{50, 128, 128}}, 1,
     0xFF, TBytes(3), {47, 47, 47}},
    {"lab to bgr16", {csLab, 8, 3}, {csBGR, 16, 3}, {{100, 0, 0}}, 1, 0xFF, TBytes(6),
     Words({65535, 65535, 65535})},
    // YCbCr and Photo YCC.
    {"ycbcr gray 128", {csYCbCr, 8, 3}, {csBGR, 8, 3}, {{128, 128, 128}}, 1, 0xFF, TBytes(3),
     {128, 128, 128}},
    {"ycbcr mixed clips red", {csYCbCr, 8, 3}, {csRGB, 8, 3}, {{100, 200, 50}}, 1, 0xFF, TBytes(3),
     {0, 131, 228}},
    {"ycbcr16 narrowed first", {csYCbCr, 16, 3}, {csRGB, 8, 3},
     {Words({128 * 257, 128 * 257, 128 * 257})}, 1, 0xFF, TBytes(3), {128, 128, 128}},
    {"ycbcr8 to bgr16 widened", {csYCbCr, 8, 3}, {csBGR, 16, 3}, {{128, 128, 128}}, 1, 0xFF,
     TBytes(6), Words({128 * 257, 128 * 257, 128 * 257})},
    {"ycbcr16 to rgb16 by the fixed constants", {csYCbCr, 16, 3}, {csRGB, 16, 3},
     {Words({1000, 40092, 35209})}, 1, 0xFF, TBytes(6), Words({1358, 1358, 1358})},
    {"photo ycc offsets", {csPhotoYCC, 8, 3}, {csBGR, 8, 3}, {{100, 156, 137}}, 1, 0xFF, TBytes(3),
     {100, 100, 100}},
    {"planar photo ycc to rgb", {csPhotoYCC, 8, 3}, {csRGB, 8, 3}, {{100}, {156}, {137}}, 1, 0xFF,
     TBytes(3), {100, 100, 100}},
    // Gray.
    {"gray16 to 8 unswapped", {csGray, 16, 1}, {csGray, 8, 1}, {{0xFF, 0x00}}, 1, 0xFF, TBytes(1),
     {0}},
    {"gray16 to 8 swapped", {csGray, 16, 1, coSwapBytes}, {csGray, 8, 1}, {{0xFF, 0x00}}, 1, 0xFF,
     TBytes(1), {254}},
    {"gray8 to 16 widened", {csGray, 8, 1}, {csIndexed, 16, 1}, {{0x80, 0x01}}, 2, 0xFF, TBytes(4),
     Words({0x8080, 0x0101})},
    {"gray16 to 16 swapped", {csGray, 16, 1, coSwapBytes}, {csGray, 16, 1}, {{0x12, 0x34}}, 1,
     0xFF, TBytes(2), {0x34, 0x12}},
    {"gray-alpha8 to gray8 skips alpha", {csGrayAlpha, 8, 2}, {csGray, 8, 1}, {{10, 99, 20, 99}}, 2,
     0xFF, TBytes(2), {10, 20}},
    {"gray-alpha16 to gray8", {csGrayAlpha, 16, 2}, {csGray, 8, 1},
     {Words({65535, 0, 0, 65535})}, 2, 0xFF, TBytes(2), {255, 0}},
    {"gray1 to 8 gives 0 and 255", {csGray, 1, 1}, {csGray, 8, 1}, {{0b10100000}}, 3, 0xFF,
     TBytes(3), {255, 0, 255}},
    // Indices.
    {"indexed8 same depth copied", {csIndexed, 8, 1}, {csIndexed, 8, 1}, {{7, 8, 9}}, 3, 0xFF,
     TBytes(3), {7, 8, 9}},
    {"indexed1 same depth copies whole bytes", {csIndexed, 1, 1}, {csIndexed, 1, 1}, {{0xA5, 0xC0}},
     10, 0xFF, TBytes(2), {0xA5, 0xC0}},
    {"indexed8 to 4 rescales and keeps the other nibble", {csIndexed, 8, 1}, {csIndexed, 4, 1},
     {{255, 17, 16}}, 3, 0xFF, {0x00, 0x0A}, {0xF1, 0x0A}},
    {"indexed2 to 4", {csIndexed, 2, 1}, {csIndexed, 4, 1}, {{0b11100100}}, 4, 0xFF, TBytes(2),
     {0xFA, 0x50}},
    {"indexed4 to 8 with mask 0xAA", {csIndexed, 4, 1}, {csIndexed, 8, 1}, {{0xF1}}, 4, 0xAA,
     TBytes(4, 0xEE), {255, 0xEE, 17, 0xEE}},
    {"indexed16 to 4 packs five pixels into three bytes", {csIndexed, 16, 1}, {csIndexed, 4, 1},
     {Words({0xFFFF, 0x1111, 0, 0x8000, 0x2222})}, 5, 0xFF, {0, 0, 0x0C}, {0xF1, 0x07, 0x2C}},
    {"indexed16 to 8 swapped", {csIndexed, 16, 1, coSwapBytes}, {csIndexed, 8, 1}, {{0xFF, 0x00}},
     1, 0xFF, TBytes(1), {254}},
    {"indexed16 to 16 copied", {csIndexed, 16, 1}, {csIndexed, 16, 1}, {{0x12, 0x34, 0x56, 0x78}}, 2,
     0xFF, TBytes(4), {0x12, 0x34, 0x56, 0x78}},
    {"indexed16 to 16 swapped", {csIndexed, 16, 1, coSwapBytes}, {csIndexed, 16, 1},
     {{0x12, 0x34}}, 1, 0xFF, TBytes(2), {0x34, 0x12}},
    {"indexed16 to 16 masked", {csIndexed, 16, 1}, {csIndexed, 16, 1}, {{0x12, 0x34}}, 2, 0x80,
     TBytes(4, 0xEE), {0x12, 0x34, 0xEE, 0xEE}},
    {"indexed2 to 16", {csIndexed, 2, 1}, {csIndexed, 16, 1}, {{0b11011000}}, 4, 0xFF, TBytes(8),
     Words({65535, 21845, 43690, 0})},
    {"indexed3 to 16 high byte first", {csIndexed, 3, 1, coSwapBytes}, {csIndexed, 16, 1},
     {{0b00100000}}, 1, 0xFF, TBytes(2), {0x24, 0x92}},
};

class ConverterTable : public ::testing::TestWithParam<TConverterCase> {};

// Runs one table row through a fresh manager, so no selection carries over from another case. Both
// checks are non-fatal: a wrong row and an overrun are reported together.
TEST_P(ConverterTable, ConvertsTheRowAndStaysInside) {
  const TConverterCase& C = GetParam();
  TColorManager CM;
  Configure(CM, C.Src, C.Dst);
  TRowBuffers B(C.Planes, C.Before);
  CM.ConvertRow(B.Source(), B.PlaneSize(), B.Target(), B.TargetSize(), C.Count, C.Mask);
  EXPECT_EQ(B.Written(), C.After);
  EXPECT_TRUE(B.GuardIntact());
}

// TCaseName turns "rgb8 to bgr8" into rgb8_to_bgr8. GoogleTest needs unique names within a suite,
// so two cases must not differ in punctuation alone.
INSTANTIATE_TEST_SUITE_P(Rows, ConverterTable, ::testing::ValuesIn(ConverterCases), test::TCaseName());

// Layouts and rows a hostile file can ask for: each raises before a byte moves.
struct THostileCase {
  const char* Name;
  TLayout Src;
  TLayout Dst;
  std::vector<TBytes> Planes;
  // Together with the layout this sets the bytes a row needs. Five 4-bit pixels take 20 bits, so 3
  // bytes, and the case offering 2 must fail; four RGB pixels take 12, so 11 are too few on either
  // side.
  uint32_t Count;
  size_t TargetSize;
  // The exact message expected, which separates a layout or size that does not add up from a pair
  // of formats that has no converter.
  const char* Message;
};

// The sources are all zeros, since their contents do not matter here. In the rows about an
// unsupported conversion the buffers are large enough, so that a size check does not answer in
// place of the error under test.
const THostileCase HostileCases[] = {
    {"rgb with one sample", {csRGB, 8, 1}, {csBGR, 8, 3}, {TBytes(4)}, 4, 12, rsSampleCountMismatch},
    {"bgr target with four samples", {csRGB, 8, 3}, {csBGR, 8, 4}, {TBytes(12)}, 4, 16,
     rsSampleCountMismatch},
    {"gray with three samples", {csGray, 8, 3}, {csGray, 8, 1}, {TBytes(12)}, 4, 4,
     rsSampleCountMismatch},
    {"cmyk with three samples", {csCMYK, 8, 3}, {csBGR, 8, 3}, {TBytes(12)}, 4, 12,
     rsSampleCountMismatch},
    {"lab with four samples", {csLab, 8, 4}, {csBGR, 8, 3}, {TBytes(16)}, 4, 12,
     rsSampleCountMismatch},
    {"source row too short", {csRGB, 8, 3}, {csBGR, 8, 3}, {TBytes(11)}, 4, 12,
     rsSampleCountMismatch},
    {"target row too short", {csRGB, 8, 3}, {csBGR, 8, 3}, {TBytes(12)}, 4, 11,
     rsSampleCountMismatch},
    {"16-bit target into an 8-bit row", {csRGB, 16, 3}, {csBGR, 16, 3}, {TBytes(24)}, 4, 12,
     rsSampleCountMismatch},
    {"packed source too short", {csIndexed, 4, 1}, {csIndexed, 8, 1}, {TBytes(2)}, 5, 5,
     rsSampleCountMismatch},
    {"two planes for rgb", {csRGB, 8, 3}, {csBGR, 8, 3}, {TBytes(4), TBytes(4)}, 4, 12,
     rsSampleCountMismatch},
    {"planes too short", {csRGB, 8, 3}, {csBGR, 8, 3}, {TBytes(3), TBytes(3), TBytes(3)}, 4, 12,
     rsSampleCountMismatch},
    {"5-bit bgr writes nothing, so it fails", {csBGR, 5, 3}, {csBGR, 5, 3}, {TBytes(12)}, 4, 12,
     rsConversionUnsupported},
    {"gray4 to 16 has no converter", {csGray, 4, 1}, {csGray, 16, 1}, {TBytes(2)}, 4, 8,
     rsConversionUnsupported},
    {"12-bit indices have no converter", {csIndexed, 12, 1}, {csIndexed, 8, 1}, {TBytes(8)}, 4, 4,
     rsConversionUnsupported},
    {"indices to 12 bits have no converter", {csIndexed, 8, 1}, {csIndexed, 12, 1}, {TBytes(4)}, 4,
     8, rsConversionUnsupported},
    {"cmy has no converter", {csCMY, 8, 3}, {csBGR, 8, 3}, {TBytes(12)}, 4, 12,
     rsConversionUnsupported},
    {"unknown scheme", {csUnknown, 8, 3}, {csBGR, 8, 3}, {TBytes(12)}, 4, 12,
     rsConversionUnsupported},
    {"cmyk target", {csRGB, 8, 3}, {csCMYK, 8, 4}, {TBytes(12)}, 4, 16, rsConversionUnsupported},
    {"gray-alpha target", {csGray, 8, 1}, {csGrayAlpha, 8, 2}, {TBytes(4)}, 4, 8,
     rsIndexedNotSupported},
    {"indexed to colour", {csIndexed, 8, 1}, {csBGR, 8, 3}, {TBytes(4)}, 4, 12,
     rsIndexedNotSupported},
    {"colour to indexed", {csRGB, 8, 3}, {csIndexed, 8, 1}, {TBytes(12)}, 4, 4,
     rsIndexedNotSupported},
};

class HostileLayouts : public ::testing::TestWithParam<THostileCase> {};

// The same call is made twice on one manager. Were the pending selection marked as done before the
// error is raised, the first row would fail as expected and the second would run with no valid
// converter.
TEST_P(HostileLayouts, RaiseAndLeaveTheTarget) {
  const THostileCase& C = GetParam();
  TColorManager CM;
  Configure(CM, C.Src, C.Dst);
  TRowBuffers B(C.Planes, TBytes(C.TargetSize, 0xEE));
  // Raised for every row, not only the first.
  for (int Row = 0; Row < 2; ++Row) {
    try {
      CM.ConvertRow(B.Source(), B.PlaneSize(), B.Target(), B.TargetSize(), C.Count, 0xFF);
      // Reached when the call returns normally. It records the failure without leaving the loop,
      // so the second row is tried as well. An exception of another type is not caught below and
      // fails the test by itself.
      ADD_FAILURE() << "no error";
    } catch (const EColorConversionError& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
  }
  // Checked after both attempts, so a partial write by either one shows against the filler.
  EXPECT_EQ(B.Written(), TBytes(C.TargetSize, 0xEE));
  EXPECT_TRUE(B.GuardIntact());
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileLayouts, ::testing::ValuesIn(HostileCases), test::TCaseName());

TEST(Converters, OptionsRewrittenBetweenRowsCannotWidenTheSteps) {
  // A reader that sets the alpha bit on a three-sample layout after the first row must not make
  // the converter step four samples through rows sized for three.
  TColorManager CM;
  Configure(CM, {csRGB, 8, 3}, {csBGR, 8, 3});
  TRowBuffers B({{1, 2, 3, 4, 5, 6}}, TBytes(6));
  CM.ConvertRow(B.Source(), B.PlaneSize(), B.Target(), B.TargetSize(), 2, 0xFF);
  // Two pixels at four samples would take 8 bytes from a 6-byte source block and put 8 into a
  // 6-byte target row, reaching the guard. The step chosen at selection has to hold.
  CM.SourceOptions |= coHasAlpha;
  CM.TargetOptions |= coHasAlpha;
  CM.ConvertRow(B.Source(), B.PlaneSize(), B.Target(), B.TargetSize(), 2, 0xFF);
  EXPECT_EQ(B.Written(), (TBytes{3, 2, 1, 6, 5, 4}));
  EXPECT_TRUE(B.GuardIntact());
}

// Changed() tells whether the next row has to select a converter again. A finished row clears it,
// and a layout setter given a different value sets it.
TEST(Converters, SelectionFollowsTheLayoutSettersOnly) {
  TColorManager CM;
  Configure(CM, {csGray, 16, 1}, {csGray, 8, 1});
  TRowBuffers B({{0xFF, 0x00}}, TBytes(1));
  CM.ConvertRow(B.Source(), B.PlaneSize(), B.Target(), B.TargetSize(), 1, 0xFF);
  EXPECT_FALSE(CM.Changed());
  // The same value again changes nothing; options alone do not select again (the swap is read
  // per row all the same).
  CM.SetSourceColorScheme(csGray);
  CM.SetSourceBitsPerSample(16);
  EXPECT_FALSE(CM.Changed());
  // The bytes FF 00 now read as 0xFF00 instead of 0x00FF, so the next row gives 254 where the
  // first gave 0, with the converter already selected.
  CM.SourceOptions = coSwapBytes;
  EXPECT_FALSE(CM.Changed());
  CM.ConvertRow(B.Source(), B.PlaneSize(), B.Target(), B.TargetSize(), 1, 0xFF);
  EXPECT_EQ(B.Written(), TBytes{254});
  CM.SetSourceBitsPerSample(8);
  EXPECT_TRUE(CM.Changed());
}

// Selecting a converter rewrites the alpha bit on both sides. RGBA gains it although the source
// options were 0, and BGR loses the one passed in, so a caller cannot force alpha through the
// options.
TEST(Converters, AlphaOptionFollowsTheSchemeAtSelection) {
  TColorManager CM;
  Configure(CM, {csRGBA, 8, 4}, {csBGR, 8, 3, coHasAlpha});
  TRowBuffers B({{1, 2, 3, 4}}, TBytes(3));
  CM.ConvertRow(B.Source(), B.PlaneSize(), B.Target(), B.TargetSize(), 1, 0xFF);
  EXPECT_TRUE(CM.SourceOptions & coHasAlpha);
  EXPECT_FALSE(CM.TargetOptions & coHasAlpha);
}

// The sizes follow from the layout at once, with no row converted first. Five 4-bit indices round
// up from 20 bits to 3 bytes. Three 16-bit RGBA pixels take 3 * 4 * 2 = 24 bytes interleaved, or 6
// for each of four planes.
TEST(Converters, RowSizesForCallers) {
  TColorManager CM;
  Configure(CM, {csIndexed, 4, 1}, {csIndexed, 8, 1});
  EXPECT_EQ(CM.SourceRowSize(5), 3u);
  EXPECT_EQ(CM.TargetRowSize(5), 5u);
  Configure(CM, {csRGBA, 16, 4}, {csBGRA, 8, 4});
  EXPECT_EQ(CM.SourceRowSize(3), 24u);
  EXPECT_EQ(CM.SourceRowSize(3, 4), 6u);
  EXPECT_EQ(CM.TargetRowSize(3), 12u);
}

// No layout is configured and both sizes are 0, so the call must return without raising over
// either. The filler shows that nothing was written.
TEST(Converters, ZeroCountConvertsNothing) {
  TColorManager CM;
  TRowBuffers B({{1, 2, 3}}, TBytes(3, 0xEE));
  CM.ConvertRow(B.Source(), 0, B.Target(), 0, 0, 0xFF);
  EXPECT_EQ(B.Written(), TBytes(3, 0xEE));
}

}  // namespace
}  // namespace mq
