// The batch's GIF writer: the thumbnail through the shared bitmap, an octree palette of 256
// colours with Stucki dithering, one GIF87a frame. The file is encoded into memory first, so a
// failure while encoding leaves no file behind, and written by the shared output writer.
#include "app/UBatch.h"
#include "codecs/GIFPicture.h"

namespace mq {

void SaveGifFile(const std::string& FileName, TPxDIB& Image) {
  TGIFPicture Gif;
  Gif.ColorReduction = crQuantize;
  Gif.DitherMode = dmStucki;
  Gif.Assign(&GetSaveBitmap(Image));
  TMemoryStream Data;
  Gif.SaveToStream(Data);
  WriteOutputFile(FileName, Data);
}

}  // namespace mq
