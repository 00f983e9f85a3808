// Photoshop: not read yet. Until the reader is built its content test refuses every file, so
// the registry never picks it, and a load through it fails with the format's invalid-image text.
#include "readers/GraphicReaders.h"

namespace mq {

struct TPSDGraphic::TState {};

MQ_READER_CLASS_INFO(TPSDGraphic);

TPSDGraphic::TPSDGraphic() = default;
TPSDGraphic::~TPSDGraphic() = default;

bool TPSDGraphic::IsReadableStream(TStream& Stream) { return false; }

const char* TPSDGraphic::FormatName() const { return "PSD or PDD"; }

bool TPSDGraphic::ReadHeaderProperties(TStream& Stream, uint32_t ImageIndex) {
  return TReaderGraphic::ReadHeaderProperties(Stream, ImageIndex);
}

void TPSDGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  RaiseInvalidImage();
}

}  // namespace mq
