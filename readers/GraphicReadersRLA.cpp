// Alias/Wavefront RLA and RPF: not read yet. Until the reader is built its content test refuses every file, so
// the registry never picks it, and a load through it fails with the format's invalid-image text.
#include "readers/GraphicReaders.h"

namespace mq {

struct TRLAGraphic::TState {};

MQ_READER_CLASS_INFO(TRLAGraphic);

TRLAGraphic::TRLAGraphic() = default;
TRLAGraphic::~TRLAGraphic() = default;

bool TRLAGraphic::IsReadableStream(TStream& Stream) { return false; }

const char* TRLAGraphic::FormatName() const { return "RLA"; }

bool TRLAGraphic::ReadHeaderProperties(TStream& Stream, uint32_t ImageIndex) {
  return TReaderGraphic::ReadHeaderProperties(Stream, ImageIndex);
}

void TRLAGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  RaiseInvalidImage();
}

}  // namespace mq
