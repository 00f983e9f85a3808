// The gamma lookup table of the readers' colour manager. The imaging layer's PNG decoder builds
// its table with the same routine, so that a PNG with a gAMA chunk gives the same pixels
// whichever road reads it.
#pragma once

#include <array>
#include <cstdint>

namespace mq {

// The display gamma the readers correct against.
constexpr float StandardDisplayGamma = 2.2f;

// A gamma as the colour manager takes it: a value that is not above 0 (NaN too) gives Default.
inline float GammaOrDefault(float Value, float Default) { return Value > 0 ? Value : Default; }

// The gamma a PNG gAMA chunk stores as 100,000 times its value.
float PngGamma(uint32_t Value);

// An extended value held as a single; beyond the single range it is infinite (a plain cast
// would be undefined there, and hostile gammas and coefficients reach it).
float ToSingle(long double X);

// Table[i] := Round((i / SourceBound) ^ (1 / (MainGamma × DisplayGamma)) × TargetBound), halves
// to even, for i = 0..SourceBound, where a bound is 255 for 8 bits and more, else 2^bits - 1;
// the exponent is worked out in extended precision and held as a single. Palettes and gray
// ramps look entries up on the 0..255 scale even for narrow sources, so the entries above
// SourceBound take the top value. Both gammas must be above 0 (see GammaOrDefault).
void BuildGammaTable(float MainGamma, float DisplayGamma, int SourceBits, int TargetBits,
                     std::array<uint8_t, 256>& Table);

}  // namespace mq
