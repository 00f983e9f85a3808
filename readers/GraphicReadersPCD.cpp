// Kodak Photo CD: not read yet. Until the reader is built its content test refuses every file, so
// the registry never picks it, and a load through it fails with the format's invalid-image text.
#include "readers/GraphicReaders.h"

namespace mq {

struct TPCDGraphic::TState {};

MQ_READER_CLASS_INFO(TPCDGraphic);

TPCDGraphic::TPCDGraphic() = default;
TPCDGraphic::~TPCDGraphic() = default;

bool TPCDGraphic::IsReadableStream(TStream& Stream) { return false; }

const char* TPCDGraphic::FormatName() const { return "PCD"; }

bool TPCDGraphic::ReadHeaderProperties(TStream& Stream, uint32_t ImageIndex) {
  return TReaderGraphic::ReadHeaderProperties(Stream, ImageIndex);
}

void TPCDGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  RaiseInvalidImage();
}

}  // namespace mq
