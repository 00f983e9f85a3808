// Dr. Halo CUT: not read yet. Until the reader is built its content test refuses every file, so
// the registry never picks it, and a load through it fails with the format's invalid-image text.
#include "readers/GraphicReaders.h"

namespace mq {

struct TCUTGraphic::TState {};

MQ_READER_CLASS_INFO(TCUTGraphic);

TCUTGraphic::TCUTGraphic() = default;
TCUTGraphic::~TCUTGraphic() = default;

bool TCUTGraphic::IsReadableStream(TStream& Stream) { return false; }

const char* TCUTGraphic::FormatName() const { return "CUT"; }

bool TCUTGraphic::ReadHeaderProperties(TStream& Stream, uint32_t ImageIndex) {
  return TReaderGraphic::ReadHeaderProperties(Stream, ImageIndex);
}

void TCUTGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  RaiseInvalidImage();
}

}  // namespace mq
