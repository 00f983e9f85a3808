// The reading half of the codec (header, block loop, frames, extensions, LZW decoding) comes
// with the GIF viewer. Until then every read of a GIF stream ends here with the codec's error,
// so a GIF file given to the picture registry fails cleanly.
#include "codecs/GIFPicture.h"

namespace mq {

void TGIFHeader::LoadFromStream(TStream& Stream) { GIFError(sReadingNotAvailable); }

void TGIFPictureList::LoadFromStream(TStream& Stream, TObject* Parent) { GIFError(sReadingNotAvailable); }

void TGIFExtensionList::LoadFromStream(TStream& Stream, TObject* Parent) { GIFError(sReadingNotAvailable); }

void TGIFExtension::LoadFromStream(TStream& Stream) { GIFError(sReadingNotAvailable); }

void TGIFGraphicControlExtension::LoadFromStream(TStream& Stream) { GIFError(sReadingNotAvailable); }

void TGIFSubImage::LoadFromStream(TStream& Stream) { GIFError(sReadingNotAvailable); }

void TGIFSubImage::Decompress(TStream& Stream) { GIFError(sReadingNotAvailable); }

}  // namespace mq
