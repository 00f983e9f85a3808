// Autodesk CEL and PIC: not read yet. Until the reader is built its content test refuses every file, so
// the registry never picks it, and a load through it fails with the format's invalid-image text.
#include "readers/GraphicReaders.h"

namespace mq {

struct TAutodeskGraphic::TState {};

MQ_READER_CLASS_INFO(TAutodeskGraphic);

TAutodeskGraphic::TAutodeskGraphic() = default;
TAutodeskGraphic::~TAutodeskGraphic() = default;

bool TAutodeskGraphic::IsReadableStream(TStream& Stream) { return false; }

const char* TAutodeskGraphic::FormatName() const { return "Autodesk"; }

bool TAutodeskGraphic::ReadHeaderProperties(TStream& Stream, uint32_t ImageIndex) {
  return TReaderGraphic::ReadHeaderProperties(Stream, ImageIndex);
}

void TAutodeskGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  RaiseInvalidImage();
}

}  // namespace mq
