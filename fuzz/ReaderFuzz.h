// What the fuzz targets of the registry's readers share: a reader loads arbitrary bytes from a
// memory stream, as the loader runs it, and hands its picture to the picture container. Only
// the program's own errors may come out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "picture/PxDIB.h"
#include "readers/GraphicReaders.h"

namespace mqfuzz {

// False when the reader (or the hand-over) raised.
template <class T>
bool LoadAndHandOver(T& Reader, const uint8_t* Data, size_t Size) {
  try {
    mq::TReadOnlyMemoryStream S(Data, static_cast<int64_t>(Size));
    Reader.LoadFromStream(S);
    mq::TPxDIB Target;
    Target.Assign(&Reader);
  } catch (const mq::Exception&) {
    return false;
  }
  return true;
}

}  // namespace mqfuzz
