// TIFF and the TIFF preview of EPS files: not read yet. Until the reader is built its content test refuses every file, so
// the registry never picks it, and a load through it fails with the format's invalid-image text.
#include "readers/GraphicReaders.h"

namespace mq {

struct TTIFFGraphic::TState {};

MQ_READER_CLASS_INFO(TTIFFGraphic);

TTIFFGraphic::TTIFFGraphic() = default;
TTIFFGraphic::~TTIFFGraphic() = default;

bool TTIFFGraphic::IsReadableStream(TStream& Stream) { return false; }

const char* TTIFFGraphic::FormatName() const { return "TIF/TIFF"; }

bool TTIFFGraphic::ReadHeaderProperties(TStream& Stream, uint32_t ImageIndex) {
  return TReaderGraphic::ReadHeaderProperties(Stream, ImageIndex);
}

void TTIFFGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  RaiseInvalidImage();
}

void TTIFFGraphic::SaveToStream(TStream& Stream) const {
  throw EInvalidGraphicOperation("Saving TIF/TIFF images is not supported yet");
}

struct TEPSGraphic::TState {};

MQ_READER_CLASS_INFO(TEPSGraphic);

TEPSGraphic::TEPSGraphic() = default;
TEPSGraphic::~TEPSGraphic() = default;

bool TEPSGraphic::IsReadableStream(TStream& Stream) { return false; }

const char* TEPSGraphic::FormatName() const { return "EPS"; }

bool TEPSGraphic::ReadHeaderProperties(TStream& Stream, uint32_t ImageIndex) {
  return TReaderGraphic::ReadHeaderProperties(Stream, ImageIndex);
}

void TEPSGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  RaiseInvalidImage();
}

}  // namespace mq
