#include "picture/CAspectRect.h"

namespace mq {

void TARAspectRect::Calculate(const TARSize& Box, TARSize& Size, bool Enlarge, TRect& Bounds) {
  Bounds = TRect{};
  if (Size.Width == 0 || Size.Height == 0 || Box.Width == 0 || Box.Height == 0) return;
  const int64_t BW = int64_t{Box.Width} - 2 * int64_t{Margin_};
  const int64_t BH = int64_t{Box.Height} - 2 * int64_t{Margin_};
  // The quotients are held in single precision, as the fitted sizes and the ratio rely on.
  const float RX = static_cast<float>(static_cast<long double>(BW) / Size.Width);
  const float RY = static_cast<float>(static_cast<long double>(BH) / Size.Height);
  float Factor = RX > RY ? RY : RX;
  if (BW >= Size.Width && BH >= Size.Height && !Enlarge) Factor = 1.0f;
  Size.Width = static_cast<int32_t>(Round(static_cast<long double>(Size.Width) * Factor));
  Size.Height = static_cast<int32_t>(Round(static_cast<long double>(Size.Height) * Factor));
  Bounds = TRect{0, 0, Size.Width, Size.Height};
  Ratio_ = Factor;
}

}  // namespace mq
