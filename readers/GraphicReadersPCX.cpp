// ZSoft Paintbrush: not read yet. Until the reader is built its content test refuses every file, so
// the registry never picks it, and a load through it fails with the format's invalid-image text.
#include "readers/GraphicReaders.h"

namespace mq {

struct TPCXGraphic::TState {};

MQ_READER_CLASS_INFO(TPCXGraphic);

TPCXGraphic::TPCXGraphic() = default;
TPCXGraphic::~TPCXGraphic() = default;

bool TPCXGraphic::IsReadableStream(TStream& Stream) { return false; }

const char* TPCXGraphic::FormatName() const { return "PCX or SCR"; }

bool TPCXGraphic::ReadHeaderProperties(TStream& Stream, uint32_t ImageIndex) {
  return TReaderGraphic::ReadHeaderProperties(Stream, ImageIndex);
}

void TPCXGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  RaiseInvalidImage();
}

}  // namespace mq
