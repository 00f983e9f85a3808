// The colour manager (bodies follow).
#include "readers/GraphicColor.h"

#include "readers/GraphicStrings.h"

namespace mq {

struct TColorManager::TRowArgs {};

int ColorSchemeSampleCount(TColorScheme Scheme) { return 0; }
TColorManager::TColorManager() {}
void TColorManager::SetSourceBitsPerSample(uint8_t Value) {}
void TColorManager::SetTargetBitsPerSample(uint8_t Value) {}
void TColorManager::SetSourceSamplesPerPixel(uint8_t Value) {}
void TColorManager::SetTargetSamplesPerPixel(uint8_t Value) {}
void TColorManager::SetSourceColorScheme(TColorScheme Value) {}
void TColorManager::SetTargetColorScheme(TColorScheme Value) {}
void TColorManager::SetGamma(float MainGamma, float DisplayGamma) {}
void TColorManager::SetYCbCrParameters(std::span<const float>, uint8_t, uint8_t) {}
TPixelFormat TColorManager::GetPixelFormat(int Index) const { return TPixelFormat::pfCustom; }
void TColorManager::ConvertRow(std::span<const void* const>, size_t, void*, size_t, uint32_t, uint8_t) {
  throw EColorConversionError(rsConversionUnsupported);
}
uint64_t TColorManager::SourceRowSize(uint64_t, int) const { return 0; }
uint64_t TColorManager::TargetRowSize(uint64_t) const { return 0; }
HPALETTE TColorManager::CreateColorPalette(std::span<const void* const>, size_t, TPaletteLayout, uint32_t, bool) {
  return nullptr;
}
HPALETTE TColorManager::CreateGrayscalePalette(bool) { return nullptr; }

}  // namespace mq
