// Rotations: quarter turns pixel for pixel, and any angle with bilinear sampling.
#include <cmath>
#include <cstring>
#include <numbers>

#include "picture/CGraphicEffect.h"
#include "picture/CGraphicEffectKernels.h"
#include "platform/core/SysUtils.h"
#include "support/UApplicationCommon.h"

namespace mq {

namespace {

void CopyPixel(const uint8_t* From, uint8_t* To) {
  To[0] = From[0];
  To[1] = From[1];
  To[2] = From[2];
}

void FillRow(uint8_t* Row, int32_t Width, const uint8_t (&BGR)[3]) {
  for (int32_t X = 0; X < Width; ++X) CopyPixel(BGR, Row + 3 * int64_t{X});
}

// Degrees are converted in long double, so an angle is narrowed to single precision only after its
// sine or cosine has been taken.
long double Radians(long double Degrees) { return Degrees * (std::numbers::pi_v<long double> / 180.0L); }

}  // namespace

void TGERotate::Execute() {
  TGECustomGraphicEffect::Execute();
  // The remainder keeps the sign of Angle_, so negative turns are lifted into 0..359 below: 450
  // becomes 90, and -90 becomes 270.
  int32_t A = Angle_ % 360;
  if (A == 0) return;
  if (A < 0) A += 360;
  if (A != 90 && A != 180 && A != 270) SetInvalidParameter(ClassName(), true);
  RunWork([this, A] {
    const int32_t W = Source_->GetWidth(), H = Source_->GetHeight();
    if (A == 180)
      Destination_->ResizeImage(W, H);
    else
      Destination_->ResizeImage(H, W);
    // Both line tables are built before the rows are handed out, because every range indexes them
    // directly.
    Source_->BuildReadLineCache();
    Destination_->BuildLineCache();
    const auto& Out = Destination_->LineCache;
    ForEachRow(
        H,
        [&](int64_t Begin, int64_t End) {
          for (int64_t Y = Begin; Y < End; ++Y) {
            const uint8_t* S = Source_->ReadLineCache[Y];
            for (int32_t X = 0; X < W; ++X) {
              const uint8_t* P = S + 3 * int64_t{X};
              if (A == 90)
                CopyPixel(P, Out[X] + 3 * (H - 1 - Y));
              else if (A == 180)
                CopyPixel(P, Out[H - 1 - Y] + 3 * int64_t{W - 1 - X});
              else
                CopyPixel(P, Out[W - 1 - X] + 3 * Y);
            }
          }
        });
    Notify(gpkPosition, H);
  });
}

void TGERotateEx::Execute() {
  TGECustomGraphicEffect::Execute();
  if (Angle_ == 0.0f) return;
  const long double Turns = static_cast<long double>(Angle_) / 360.0L;
  // Whole turns such as 360 or -720 leave no fraction and are reported as invalid, whereas an
  // angle of exactly zero has already returned without a report.
  if (Turns - std::trunc(Turns) == 0.0L) {
    SetInvalidParameter(ClassName(), false);
    return;
  }
  RunWork([this] {
    const int32_t W = Source_->GetWidth(), H = Source_->GetHeight();
    const TColor Back = ColorToRGB(BackColor_);
    const uint8_t BGR[3] = {GetBValue(Back), GetGValue(Back), GetRValue(Back)};

    // The source gets a one-pixel frame of the background colour, so that a point just outside
    // the picture blends with it.
    {
      TGEInternalGraphic Padded;
      Padded.Make24Bit();
      Padded.SetWidth(W + 2);
      Padded.SetHeight(H + 2);
      Padded.BuildLineCache();
      Source_->BuildReadLineCache();
      ParallelFor(int64_t{H} + 2, [&](int64_t Begin, int64_t End) {
        for (int64_t Y = Begin; Y < End; ++Y) {
          uint8_t* Row = Padded.LineCache[Y];
          if (Y == 0 || Y == H + 1) {
            FillRow(Row, W + 2, BGR);
          } else {
            CopyPixel(BGR, Row);
            // Source row Y - 1 goes to padded row Y, three bytes in, so source pixel (x, y) is
            // found at (x + 1, y + 1) from here on.
            std::memcpy(Row + 3, Source_->ReadLineCache[Y - 1], 3 * static_cast<size_t>(W));
            CopyPixel(BGR, Row + 3 * (int64_t{W} + 1));
          }
        }
      });
      // Source_ now holds the framed picture of W + 2 by H + 2, while W and H keep the unpadded
      // size. Its line table has to be built again before sampling.
      Source_->Assign(&Padded);
    }

    const long double T = Radians(-static_cast<long double>(Angle_));
    const float CT = static_cast<float>(std::cos(T)), ST = static_cast<float>(std::sin(T));
    // The first corner always turns to (0, 0), so these starting values are always replaced and
    // the minima end at or below zero.
    float MinX = 100000.0f, MinY = 100000.0f, MaxX = -100000.0f, MaxY = -100000.0f;
    const float Corners[4][2] = {{0.0f, 0.0f}, {float(W), 0.0f}, {float(W), float(H)}, {0.0f, float(H)}};
    for (const auto& C : Corners) {
      const float XR = C[0] * CT + C[1] * ST;
      const float YR = -C[0] * ST + C[1] * CT;
      if (XR < MinX) MinX = XR;
      if (XR > MaxX) MaxX = XR;
      if (YR < MinY) MinY = YR;
      if (YR > MaxY) MaxY = YR;
    }
    // A 4 by 2 picture turned by 90 spans -2..0 across and 0..4 down, which gives 3 by 5. The size
    // stays in 64 bits until PictureSizeAllowed has passed it; only then is it narrowed.
    const int64_t NewW = Round(static_cast<long double>(MaxX) - MinX + 1);
    const int64_t NewH = Round(static_cast<long double>(MaxY) - MinY + 1);
    if (!PictureSizeAllowed(NewW, NewH)) RaiseError("ResizeImage,Invalid size");
    Destination_->SetWidth(static_cast<int32_t>(NewW));
    Destination_->SetHeight(static_cast<int32_t>(NewH));

    // The corners were turned with the negated angle; sampling takes the angle itself, because it
    // goes from a destination place back to the source.
    const long double A = Radians(Angle_);
    const float CA = static_cast<float>(std::cos(A)), SA = static_cast<float>(std::sin(A));
    Notify(gpkMaximum, static_cast<int32_t>(NewH));
    Source_->BuildReadLineCache();
    Destination_->BuildLineCache();
    const auto& In = Source_->ReadLineCache;
    const int32_t Rows = static_cast<int32_t>(NewH), Columns = static_cast<int32_t>(NewW);
    TRotateExGeometry G{W, H, Columns, MinX, MinY, CA, SA, {BGR[0], BGR[1], BGR[2]}};
    // The count is H + 2 because the table includes both frame rows.
    SetRotateExRows(G, In.data(), H + 2);
    const int32_t Done = ForEachTile(Rows, Columns, 128, [&](int32_t Y0, int32_t Y1, int32_t X0, int32_t X1) {
      RotateExTile(G, Y0, Y1, X0, X1, In.data(), Destination_->LineCache.data());
    });
    // The rows not reached keep the background the new picture was filled with.
    for (int32_t Y = Done; Y < Rows; ++Y) FillRow(Destination_->LineCache[Y], Columns, BGR);
    Notify(gpkPosition, static_cast<int32_t>(NewH));
  });
}

}  // namespace mq
