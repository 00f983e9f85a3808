/*
 * Builds byte lookup tables that carry samples from one bit depth to another along a power curve,
 * the exponent being narrowed through ToSingle first.
 */
#include "platform/graphics/GammaTable.h"

#include <cmath>
#include <limits>

namespace mq {

namespace {
// 4 bits give 15; deeper sources stop at 255 so that indices stay inside the 256 slots.
int GammaBound(int Bits) { return Bits >= 8 ? 255 : (1 << Bits) - 1; }
}  // namespace

float PngGamma(uint32_t Value) { return static_cast<float>(static_cast<long double>(Value) / 100000.0L); }

float ToSingle(long double X) {
  constexpr long double Max = std::numeric_limits<float>::max();
  if (X > Max) return std::numeric_limits<float>::infinity();
  if (X < -Max) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(X);
}

void BuildGammaTable(float MainGamma, float DisplayGamma, int SourceBits, int TargetBits,
                     std::array<uint8_t, 256>& Table) {
  const float Exponent = ToSingle(1.0L / (static_cast<long double>(MainGamma) * DisplayGamma));
  const int SourceBound = GammaBound(SourceBits);
  const int TargetBound = GammaBound(TargetBits);
  for (int I = 0; I <= SourceBound; ++I) {
    const long double V =
        std::pow(static_cast<long double>(I) / SourceBound, static_cast<long double>(Exponent)) *
        TargetBound;
    Table[I] = static_cast<uint8_t>(std::nearbyintl(V));
  }
  // A 1-bit source fills slots 0 and 1, then repeats slot 1 through 255.
  for (int I = SourceBound + 1; I < 256; ++I) Table[I] = Table[SourceBound];
}

}  // namespace mq
