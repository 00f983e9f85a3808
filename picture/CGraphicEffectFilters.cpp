// Sharpness, gamma and Gaussian blur: pixel values change, the size stays.
#include <algorithm>
#include <cmath>
#include <vector>

#include "picture/CGraphicEffect.h"
#include "picture/CGraphicEffectKernels.h"
#include "platform/core/SysUtils.h"

namespace mq {

// Recomputes each colour byte of a picture, through lookup tables for sharpness and gamma and
// through two weighted passes for the blur. Every Execute first runs the base class's common
// set-up, then deals with a parameter that asks for no change, and only then enters RunWork.
// Inside it the tables and row caches are built on the calling thread, so the ranges handed out by
// ForEachRow and ForEachTile share them read-only and each write only their own output.
void TGESharpness::SetSharpness(uint16_t Value) {
  if (Value > 255) SetInvalidParameter(ClassName(), true);
  Sharpness_ = Value;
}

void TGESharpness::Execute() {
  TGECustomGraphicEffect::Execute();
  if (Sharpness_ == 0) {
    SetInvalidParameter(ClassName(), false);
    return;
  }
  RunWork([this] {
    const int32_t W = Source_->GetWidth(), H = Source_->GetHeight();
    Destination_->ResizeImage(W, H);
    const float Factor = static_cast<float>(static_cast<long double>(Sharpness_) * 0.1L);
    // Each new value depends only on the channel value c and the rounded mean m of its
    // neighbourhood, so the per-pixel arithmetic becomes two table lookups.
    std::vector<uint8_t> MeanOfSum(9 * 255 + 1);
    // A ninth of a whole number is never exactly a half, so there are no ties: a sum of 13 gives
    // 1, 14 gives 2.
    for (int32_t S = 0; S <= 9 * 255; ++S)
      MeanOfSum[S] = static_cast<uint8_t>(Round(static_cast<long double>(S) / 9.0L));
    std::vector<uint8_t> Sharpened(256 * 256);
    for (int32_t C = 0; C < 256; ++C)
      for (int32_t M = 0; M < 256; ++M) {
        // The difference is negative where the pixel is darker than its surroundings, which
        // darkens it further. With Sharpness_ 5 the factor is 0.5, so c = 100 and m = 80 give 110;
        // results beyond 0..255 are clamped by ByteOfSingle.
        const int64_t D = C - M;
        const float V = static_cast<float>(static_cast<long double>(D) * Factor + static_cast<long double>(C));
        Sharpened[C * 256 + M] = ByteOfSingle(V);
      }
    Source_->BuildReadLineCache();
    Destination_->BuildLineCache();
    const size_t Bytes = 3 * static_cast<size_t>(W);
    ForEachRow(
        H,
        [&](int64_t Begin, int64_t End) {
          // Allocated per range, because ranges may run at the same time on different threads.
          std::vector<int32_t> ColumnSums(Bytes);
          for (int64_t Y = Begin; Y < End; ++Y) {
            // At the top and bottom edge the row itself stands in for the absent one, so the sum
            // still has nine terms and stays within MeanOfSum.
            const uint8_t* Up = Source_->ReadLineCache[Y > 0 ? Y - 1 : Y];
            const uint8_t* Mid = Source_->ReadLineCache[Y];
            const uint8_t* Down = Source_->ReadLineCache[Y + 1 < H ? Y + 1 : Y];
            // Adding the three rows once per column lets neighbouring pixels reuse the sums, three
            // additions instead of nine.
            for (size_t I = 0; I < Bytes; ++I) ColumnSums[I] = Up[I] + Mid[I] + Down[I];
            uint8_t* Out = Destination_->LineCache[Y];
            for (int32_t X = 0; X < W; ++X) {
              const size_t L = 3 * static_cast<size_t>(X > 0 ? X - 1 : X);
              const size_t Cn = 3 * static_cast<size_t>(X);
              const size_t R = 3 * static_cast<size_t>(X + 1 < W ? X + 1 : X);
              for (int C = 0; C < 3; ++C) {
                const int32_t S = ColumnSums[L + C] + ColumnSums[Cn + C] + ColumnSums[R + C];
                Out[Cn + C] = Sharpened[Mid[Cn + C] * 256 + MeanOfSum[S]];
              }
            }
          }
        });
    Notify(gpkPosition, H);
  });
}

// ---------------------------------------------------------------------------------------------

void TGEGamma::Execute() {
  TGECustomGraphicEffect::Execute();
  // Zero has to raise before the exponent 1 / Gamma_ is formed.
  if (Gamma_ == 0.0f) SetInvalidParameter(ClassName(), true);
  if (Gamma_ == 1.0f) {
    SetInvalidParameter(ClassName(), false);
    return;
  }
  RunWork([this] {
    const int32_t W = Source_->GetWidth(), H = Source_->GetHeight();
    Destination_->ResizeImage(W, H);
    const long double Exponent = 1.0L / static_cast<long double>(Gamma_);
    for (int32_t I = 0; I < 256; ++I) {
      // The added half makes the later Trunc round to nearest. With gamma 2, level 64 gives 127.75
      // + 0.5, stored as 128.
      const long double Curve = std::pow(static_cast<long double>(I) / 255.0L, Exponent) * 255.0L + 0.5L;
      // The operand order matters: a NaN fails the comparison and is passed on to the test below,
      // while an infinite value becomes 255.
      const long double V = 255.0L < Curve ? 255.0L : Curve;
      // A gamma that is not a number gives no curve at all.
      if (!std::isfinite(V)) throw EConvertError("Invalid floating point operation");
      Table_[I] = static_cast<uint8_t>(Trunc(V));
    }
    Source_->BuildReadLineCache();
    Destination_->BuildLineCache();
    const size_t Bytes = 3 * static_cast<size_t>(W);
    ForEachRow(
        H,
        [&](int64_t Begin, int64_t End) {
          for (int64_t Y = Begin; Y < End; ++Y) {
            const uint8_t* In = Source_->ReadLineCache[Y];
            uint8_t* Out = Destination_->LineCache[Y];
            for (size_t I = 0; I < Bytes; ++I) Out[I] = Table_[In[I]];
          }
        });
    Notify(gpkPosition, H);
  });
}

// ---------------------------------------------------------------------------------------------

void TGEGaussianBlur::SetRadius(int32_t Value) {
  if (Value < 1 || Value > 30) SetInvalidParameter(ClassName(), true);
  Radius_ = Value;
}

void TGEGaussianBlur::Execute() {
  TGECustomGraphicEffect::Execute();
  // SetRadius stores only 1..30, so 0 means that no radius was set.
  if (Radius_ == 0) {
    SetInvalidParameter(ClassName(), false);
    return;
  }
  RunWork([this] {
    // The window reaches three radii to each side, where the weight has fallen to exp(-4.5), about
    // 0.011. The weights are not normalised; the kernels divide by the sum of those that fall
    // inside the picture.
    const int32_t N = 3 * Radius_;
    std::vector<float> Weights(static_cast<size_t>(N) + 1);
    for (int32_t D = 0; D <= N; ++D)
      Weights[D] = static_cast<float>(std::exp(-static_cast<long double>(D * D) /
                                               (2.0L * static_cast<long double>(Radius_) * Radius_)));
    Destination_->Assign(Source_.get());
    const int32_t W = Destination_->GetWidth(), H = Destination_->GetHeight();
    // The row pass reads the shared pixels as they are (Destination still holds them) and
    // overwrites every row of Source, so Source takes new blank rows of the same size instead of
    // a copy of pixels about to be replaced.
    Destination_->BuildReadLineCache();
    Source_->Assign(nullptr);
    Source_->Make24Bit();
    Source_->ResizeImage(W, H);
    Source_->BuildLineCache();
    int32_t LastStep = 0;
    const int32_t RowPassDone = ForEachRow(
        H,
        [&](int64_t Begin, int64_t End) {
          // The kernel keeps a converted row as scratch space, so each range needs its own.
          TBlurRowKernel Rows(W, N, Weights.data());
          for (int64_t Y = Begin; Y < End; ++Y) Rows.Run(Destination_->ReadLineCache[Y], Source_->LineCache[Y]);
        },
        [&](int32_t Y) {
          // The two passes share one progress scale: with 100 rows the first reports 0 to 49, and
          // the second continues from 49 to 98.
          LastStep = Y / 2;
          Step(LastStep);
        });
    // After a cancel some rows of Source are still unfilled, and the column pass would blend them
    // into its results.
    if (RowPassDone < H) return;
    Destination_->BuildLineCache();
    // Wide tiles: each converts the rows around it once and builds its weight tables once.
    ForEachTile(
        H, W, 512,
        [&](int32_t Y0, int32_t Y1, int32_t X0, int32_t X1) {
          TBlurColumnKernel Columns(W, H, N, Weights.data(), Source_->ReadLineCache.data());
          // The kernel counts bytes, not pixels: columns 512 to 1024 become 1536 to 3072.
          Columns.Run(Y0, Y1, 3 * static_cast<size_t>(X0), 3 * static_cast<size_t>(X1), Destination_->LineCache.data());
        },
        [&](int32_t Y) { Step(Y / 2 + LastStep); });
    Notify(gpkPosition, H);
  });
}

}  // namespace mq
