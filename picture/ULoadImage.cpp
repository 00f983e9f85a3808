/*
 * Loads in two tries: LoadWithGdiPlus with the hint, then, on false, LoadByDetectedFormat without
 * it.
 */
#include "picture/ULoadImage.h"

#include "picture/PxDIB.h"
#include "picture/UGdiPlus.h"
#include "picture/ULoadGraphic.h"

namespace mq {

bool LoadImageIntoDIB(TPxDIB& Target, const std::string& FileName, const TLoadHint* Hint) {
  if (LoadWithGdiPlus(Target, FileName, Hint)) return true;
  return LoadByDetectedFormat(Target, FileName);
}

}  // namespace mq
