// The program's own resampler for 24-bit pictures: two separable passes, rows first, then
// columns. Enlarging uses a four-tap cubic Lagrange kernel in 20-bit fixed point; shrinking takes
// the exact area average of the covered source pixels (18-bit weights, 22-bit reciprocal scale).
// The three bytes of a pixel are treated alike.
#pragma once

#include <cstdint>
#include <functional>

#include "picture/PxDIB.h"

namespace mq {

// Percentage done, 0..100; may be empty.
using TResampleProgressEvent = std::function<void(int32_t Percent)>;

// Resizes Src (24 bits) to NewWidth x NewHeight (both at least 1); on return Src and Work share
// the result. Cancel (may be null) is read before every column or row; a cancelled row pass
// skips the column pass. Only one Resample may run at a time: the cancel pointer is module state.
void Resample(TPxDIB& Src, TPxDIB& Work, int32_t NewWidth, int32_t NewHeight,
              const TResampleProgressEvent& OnProgress, const bool* Cancel);

// The passes: the row passes write Dst of Src's height, the column passes Dst of Src's width.
// Both pictures must be 24 bits; EPxDIBBadDIBType / EPxDIBInvalidDIBPara otherwise.
void ResampleEnlargeHorz(const TPxDIB& Src, TPxDIB& Dst, const TResampleProgressEvent& OnProgress);
void ResampleShrinkHorz(const TPxDIB& Src, TPxDIB& Dst, const TResampleProgressEvent& OnProgress);
void ResampleEnlargeVert(const TPxDIB& Src, TPxDIB& Dst, const TResampleProgressEvent& OnProgress);
void ResampleShrinkVert(const TPxDIB& Src, TPxDIB& Dst, const TResampleProgressEvent& OnProgress);

// The four Lagrange weights (nodes 0..3) of the fractional position t in [1, 2), times Scale.
void CubicWeights(int32_t (&W)[4], int32_t Scale, long double t);

}  // namespace mq
