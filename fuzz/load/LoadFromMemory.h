// The loading road of a source file, fed from memory: the imaging layer decodes the bytes by
// content and hands its bitmap to the picture container as a BMP image. Shared by the fuzz
// target and the test that replays its corpus.
#pragma once

#include <cstddef>
#include <cstdint>

#include "picture/PxDIB.h"
#include "picture/UGdiPlus.h"
#include "platform/gdiplus/GdiPlus.h"

namespace mqfuzz {

inline bool LoadFromMemory(const uint8_t* Data, size_t Size, mq::TPxDIB& Target) {
  auto* Mem = new mq::TMemoryStream;
  mq::IStream* S = mq::CreateStreamAdapter(Mem, true);
  mq::GpImage* Bitmap = nullptr;
  bool Loaded = false;
  try {
    if (Size) Mem->WriteBuffer(Data, static_cast<int64_t>(Size));
    Mem->SetPosition(0);
    if (mq::GdipCreateBitmapFromStream(S, &Bitmap) == mq::Ok && Bitmap) {
      mq::GPImageToGraphic(Bitmap, Target);
      Loaded = true;
    }
  } catch (...) {
    Loaded = false;
  }
  if (Bitmap) mq::GdipDisposeImage(Bitmap);
  S->Release();
  return Loaded;
}

}  // namespace mqfuzz
