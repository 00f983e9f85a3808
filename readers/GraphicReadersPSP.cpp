// Paint Shop Pro: not read yet. Until the reader is built its content test refuses every file, so
// the registry never picks it, and a load through it fails with the format's invalid-image text.
#include "readers/GraphicReaders.h"

namespace mq {

struct TPSPGraphic::TState {};

MQ_READER_CLASS_INFO(TPSPGraphic);

TPSPGraphic::TPSPGraphic() = default;
TPSPGraphic::~TPSPGraphic() = default;

bool TPSPGraphic::IsReadableStream(TStream& Stream) { return false; }

const char* TPSPGraphic::FormatName() const { return "PSP"; }

bool TPSPGraphic::ReadHeaderProperties(TStream& Stream, uint32_t ImageIndex) {
  return TReaderGraphic::ReadHeaderProperties(Stream, ImageIndex);
}

void TPSPGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  RaiseInvalidImage();
}

}  // namespace mq
