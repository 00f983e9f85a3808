// The inner loops of the effects, shared by their source files only. Every kernel keeps the
// order of the single-precision operations its effect fixes, so a wider instruction set changes
// the speed and never a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace mq {

// A single-precision value as a byte: at or above 255 gives 255, at or below 0 (or not a
// number) gives 0, anything between the nearest integer with halves to the even neighbour.
inline uint8_t ByteOfSingle(float V) {
  if (V >= 255.0f) return 255;
  if (!(V > 0.0f)) return 0;
  // Adding 2^23 leaves no fraction bits, so the sum is rounded to an integer in the current
  // (nearest-even) mode; the subtraction is then exact.
  return static_cast<uint8_t>((V + 8388608.0f) - 8388608.0f);
}

// Runs Body over [0, Count) cut into ranges on the picture code's worker threads and the caller,
// and returns when every range is done; the first exception of a range is raised again here.
// Each output byte is computed by exactly one range, so the split never changes a result. Calls
// from several threads take turns; Body must not call ParallelFor itself. The ranges are about
// PartsPerThread per thread, claimed by the threads as they become free.
void ParallelFor(int64_t Count, const std::function<void(int64_t Begin, int64_t End)>& Body,
                 int32_t PartsPerThread = 2);

// The rows [0, Count) of an effect in groups: for each row of a group, in order, Before(row)
// (the pump and the cancel test; false stops there), then the group's accepted rows computed by
// ParallelFor, then After(row) for each of them in order. Returns the rows done: Count unless
// Before stopped the run.
int32_t RowsInGroups(int32_t Count, const std::function<bool(int32_t)>& Before,
                  const std::function<void(int64_t Begin, int64_t End)>& Work,
                  const std::function<void(int32_t)>& After);

// As RowsInGroups, with the accepted rows of each group cut into rectangles of rows and of
// columns [0, Columns) for the threads, for work that reads neighbouring places for neighbouring
// rows and columns. Work(Y0, Y1, X0, X1) computes one rectangle of at most 64 rows and
// TileColumns columns (a multiple of eight), X0 a multiple of TileColumns.
int32_t TilesInGroups(int32_t Count, int32_t Columns, int32_t TileColumns, const std::function<bool(int32_t)>& Before,
                      const std::function<void(int32_t Y0, int32_t Y1, int32_t X0, int32_t X1)>& Work,
                      const std::function<void(int32_t)>& After);

// One row of the blur's row pass: three interleaved channels, weights w[0..N].
class TBlurRowKernel {
 public:
  TBlurRowKernel(int32_t Width, int32_t N, const float* Weights);
  void Run(const uint8_t* In, uint8_t* Out);

 private:
  int32_t W_;
  int32_t N_;
  const float* Weights_;
  float FullSum_ = 0.0f;
  std::vector<float> In_;
};

// Destination rows of the blur's column pass over the rows of a whole picture.
class TBlurColumnKernel {
 public:
  TBlurColumnKernel(int32_t Width, int32_t Height, int32_t N, const float* Weights, const uint8_t* const* Rows);
  // Rows [Y0, Y1) of the result, the values [Begin, End) of each row, into Out[Y0] .. Out[Y1 - 1].
  void Run(int32_t Y0, int32_t Y1, size_t Begin, size_t End, uint8_t* const* Out);

 private:
  int32_t W_;
  int32_t H_;
  int32_t N_;
  const float* Weights_;
  const uint8_t* const* Rows_;
  std::vector<float> Singles_;
};

// The any-angle rotation: sample points from the turned row, bilinear
// reads from the source padded by one pixel (In holds its rows), BackBGR outside.
struct TRotateExGeometry {
  int32_t W, H;      // the unpadded source
  int32_t Columns;   // destination width
  float MinX, MinY;  // where destination (0, 0) lies in turned coordinates
  float Cos, Sin;    // of the angle
  uint8_t BackBGR[3];
  // When every padded row lies Stride bytes after the one before it, starting at Base, and the
  // whole picture is addressable with 32-bit offsets, eight pixels are sampled at a time.
  const uint8_t* Base = nullptr;
  int32_t Stride = 0;
};
// Base and Stride of the padded rows In[0 .. Rows), or Base nil when they are not evenly spaced.
void SetRotateExRows(TRotateExGeometry& G, const uint8_t* const* In, int32_t Rows);
// Destination rows [Y0, Y1), columns [X0, X1), into Out[Y0] .. Out[Y1 - 1].
void RotateExTile(const TRotateExGeometry& G, int32_t Y0, int32_t Y1, int32_t X0, int32_t X1, const uint8_t* const* In,
                  uint8_t* const* Out);

}  // namespace mq
