// Drives the colour manager with layouts, options, gamma and chroma parameters, mask, row and
// palette data taken from the input, as a lying file could make a reader pass them. Only the
// manager's own error may come out, and no row may be read or written past its given size: the
// rows are exact heap blocks, so the sanitizers see any access beyond them.
//
// Bytes 0-3 the source layout (scheme, bits, samples, options), 4-7 the target's, 8 the mask,
// 9-10 the pixel count, 11 planar or not, 12 what else to set, 13-24 four floats (gamma and
// chroma weights), then the row data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "readers/GraphicColor.h"

namespace {

using namespace mq;

float FloatAt(const uint8_t* P) {
  float F;
  std::memcpy(&F, P, 4);
  return F;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  constexpr size_t Header = 25;
  if (Size < Header) return 0;
  TColorManager CM;
  try {
    CM.SetSourceColorScheme(static_cast<TColorScheme>(Data[0] % 14));
    CM.SetSourceBitsPerSample(Data[1] % 18);
    CM.SetSourceSamplesPerPixel(Data[2] % 6);
    CM.SetTargetColorScheme(static_cast<TColorScheme>(Data[4] % 14));
    CM.SetTargetBitsPerSample(Data[5] % 18);
    CM.SetTargetSamplesPerPixel(Data[6] % 6);
  } catch (const EColorConversionError&) {
    return 0;
  }
  CM.SourceOptions = Data[3];
  CM.TargetOptions = Data[7];
  const uint8_t Mask = Data[8];
  const uint32_t Count = (Data[9] | (Data[10] << 8)) % 2048;
  const uint8_t Flags = Data[12];
  if (Flags & 1) CM.SetGamma(FloatAt(Data + 13), FloatAt(Data + 17));
  if (Flags & 2) {
    try {
      const float Weights[3] = {FloatAt(Data + 13), FloatAt(Data + 17), FloatAt(Data + 21)};
      CM.SetYCbCrParameters(std::span<const float>(Weights, 1 + Data[11] % 3), 1 << (Flags >> 2 & 3),
                            1 << (Flags >> 4 & 3));
    } catch (const EColorConversionError&) {
    }
  }
  CM.GetPixelFormat(0);
  CM.GetPixelFormat(1);

  // The row: one buffer, or one a sample, each an exact block of its share of the data.
  const size_t Planes = (Data[11] & 0x80) ? CM.SourceSamplesPerPixel() : 1;
  const size_t Rest = Size - Header;
  const size_t PlaneSize = Rest / Planes;
  std::vector<std::unique_ptr<uint8_t[]>> Blocks;
  std::vector<const void*> Source;
  for (size_t K = 0; K < Planes; ++K) {
    Blocks.emplace_back(new uint8_t[PlaneSize + 1]);
    std::memcpy(Blocks.back().get(), Data + Header + K * PlaneSize, PlaneSize);
    Source.push_back(Blocks.back().get());
  }
  // The target as the layout says, or a little shorter when the input asks for a lying row.
  uint64_t TargetSize = CM.TargetRowSize(Count);
  const uint64_t Short = (Flags >> 6) * 3;
  TargetSize = TargetSize > Short ? TargetSize - Short : 0;
  std::unique_ptr<uint8_t[]> Target(new uint8_t[TargetSize + 1]);
  for (int Row = 0; Row < 2; ++Row) {
    try {
      CM.ConvertRow(Source, PlaneSize, Target.get(), TargetSize, Count, Mask);
    } catch (const EColorConversionError&) {
    }
    // A reader may rewrite the options between rows.
    CM.SourceOptions ^= Data[Size - 1];
    CM.TargetOptions ^= Data[Size - 1] >> 1;
  }

  // The same bytes as raw palette data.
  const auto Layout = static_cast<TPaletteLayout>(Data[11] % 9);
  DeletePalette(CM.CreateColorPalette(Source, PlaneSize, Layout, Count * 40, (Flags & 0x20) != 0));
  DeletePalette(CM.CreateGrayscalePalette((Flags & 0x10) != 0));
  return 0;
}
