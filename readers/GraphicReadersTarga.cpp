// Truevision Targa: not read yet. Until the reader is built its content test refuses every file, so
// the registry never picks it, and a load through it fails with the format's invalid-image text.
#include "readers/GraphicReaders.h"

namespace mq {

struct TTargaGraphic::TState {};

MQ_READER_CLASS_INFO(TTargaGraphic);

TTargaGraphic::TTargaGraphic() = default;
TTargaGraphic::~TTargaGraphic() = default;

bool TTargaGraphic::IsReadableStream(TStream& Stream) { return false; }

const char* TTargaGraphic::FormatName() const { return "TGA"; }

bool TTargaGraphic::ReadHeaderProperties(TStream& Stream, uint32_t ImageIndex) {
  return TReaderGraphic::ReadHeaderProperties(Stream, ImageIndex);
}

void TTargaGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  RaiseInvalidImage();
}

void TTargaGraphic::SaveToStream(TStream& Stream) const {
  throw EInvalidGraphicOperation("Saving TGA images is not supported yet");
}

}  // namespace mq
