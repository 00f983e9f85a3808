// Netpbm: not read yet. Until the reader is built its content test refuses every file, so
// the registry never picks it, and a load through it fails with the format's invalid-image text.
#include "readers/GraphicReaders.h"

namespace mq {

struct TPPMGraphic::TState {};

MQ_READER_CLASS_INFO(TPPMGraphic);

TPPMGraphic::TPPMGraphic() = default;
TPPMGraphic::~TPPMGraphic() = default;

bool TPPMGraphic::IsReadableStream(TStream& Stream) { return false; }

const char* TPPMGraphic::FormatName() const { return "PBM, PGM or PPM"; }

bool TPPMGraphic::ReadHeaderProperties(TStream& Stream, uint32_t ImageIndex) {
  return TReaderGraphic::ReadHeaderProperties(Stream, ImageIndex);
}

void TPPMGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  RaiseInvalidImage();
}

}  // namespace mq
