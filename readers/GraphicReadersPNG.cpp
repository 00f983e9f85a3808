// PNG: not read yet. Until the reader is built its content test refuses every file, so
// the registry never picks it, and a load through it fails with the format's invalid-image text.
#include "readers/GraphicReaders.h"

namespace mq {

struct TPNGGraphic::TState {};

MQ_READER_CLASS_INFO(TPNGGraphic);

TPNGGraphic::TPNGGraphic() = default;
TPNGGraphic::~TPNGGraphic() = default;

bool TPNGGraphic::IsReadableStream(TStream& Stream) { return false; }

const char* TPNGGraphic::FormatName() const { return "PNG"; }

bool TPNGGraphic::ReadHeaderProperties(TStream& Stream, uint32_t ImageIndex) {
  return TReaderGraphic::ReadHeaderProperties(Stream, ImageIndex);
}

void TPNGGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  RaiseInvalidImage();
}

}  // namespace mq
