// Fits a picture's size into a box keeping its aspect ratio and reports the scale it used.
#pragma once

#include <cstdint>

#include "platform/core/SysUtils.h"
#include "platform/graphics/Graphics.h"

namespace mq {

struct TARSize {
  int32_t Width = 0;
  int32_t Height = 0;
};

class TARAspectRect : public TObject {
 public:
  MQ_CLASSNAME(TARAspectRect)
  TARAspectRect() = default;

  double GetRatio() const { return Ratio_; }
  double Ratio() const { return Ratio_; }
  int32_t Margin() const { return Margin_; }
  void SetMargin(int32_t Value) { Margin_ = Value < 0 ? 0 : Value; }

  // Size is the picture's size on entry and the fitted size on return; Bounds gets the fitted
  // rectangle at the origin (the margin is not added back). A zero side of Size or Box fits
  // nothing: Size and Ratio stay, Bounds is empty. A picture that fits is enlarged only when
  // Enlarge is set.
  void Calculate(const TARSize& Box, TARSize& Size, bool Enlarge, TRect& Bounds);

 private:
  double Ratio_ = 1.0;
  int32_t Margin_ = 0;
};

}  // namespace mq
