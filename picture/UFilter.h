// One sharpness and one gamma effect for the whole program, made on first use.
#pragma once

#include <cstdint>

#include "picture/PxDIB.h"

namespace mq {

// Both let every exception through (a level above 255 raises "無効なパラメータ"). A level of 0
// or a gamma of 1.0 changes nothing: Dst gets the picture unchanged, in 24 bits.
bool ApplySharpness(const TPxDIB& Src, TPxDIB& Dst, uint16_t Level);
bool ApplyGamma(const TPxDIB& Src, TPxDIB& Dst, float Gamma);
// Both effects let go of the last source picture; the effects themselves stay.
void ReleaseFilterImages();

}  // namespace mq
