// The base of the program's own graphic classes: a graphic that names the clipboard format it
// reads and writes.
#pragma once

#include <cstdint>

#include "platform/graphics/Graphics.h"

namespace mq {

class TPxGraphic : public TGraphic {
 public:
  MQ_CLASSNAME(TPxGraphic)
  virtual uint16_t GetClipboardFormat() const = 0;
};

}  // namespace mq
