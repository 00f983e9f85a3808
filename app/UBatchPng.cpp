// The batch's PNG writer: the thumbnail through the shared bitmap into the PNG image class,
// encoded in memory and written as one file.
#include "app/UBatch.h"
#include "codecs/pngpicture.h"
#include "platform/core/Classes.h"

namespace mq {

void SavePngFile(const std::string& FileName, TPxDIB& Image, int CompressLevel) {
  TPNGPicture Png;
  // The level travels as a byte; a value zlib does not know fails the save with zlib's message.
  Png.CompressionLevel = static_cast<uint8_t>(CompressLevel);
  Png.Assign(&GetSaveBitmap(Image));
  TMemoryStream Data;
  Png.SaveToStream(Data);
  WriteOutputFile(FileName, Data);
}

}  // namespace mq
