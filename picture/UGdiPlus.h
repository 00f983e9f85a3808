// The picture code's use of the imaging layer: start-up with the program, encoders by MIME
// type, loading a file, the hand-over of pictures in both directions as in-memory BMP images,
// and scaling through a graphics context.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/SysUtils.h"
#include "platform/gdiplus/GdiPlus.h"

namespace mq {

class TGraphic;
class TPxDIB;

// An imaging call that failed where a caller must not go on with a blank or partial picture.
MQ_DECLARE_EXCEPTION(EGdiPlusError, Exception);

// The class identifier of the first encoder whose MIME type is exactly MimeType: its index in
// the encoder list, or -1 (Clsid then untouched) when there is none.
int GetEncoderClsid(const std::string& MimeType, CLSID& Clsid);

// True when Target (every caller passes a TPxDIB) holds the file's picture; never raises. With a
// hint the picture may arrive as a reduced decode (TPxDIB::OwnWidth keeps the file's size).
bool LoadWithGdiPlus(TGraphic& Target, const std::string& FileName, const GpDecodeHint* Hint = nullptr);
// Hands Image to Target as the BMP image the imaging layer writes of it and disposes of Image
// (set to null), also when the hand-over raises. A TPxDIB takes the rows over without a copy.
void GPImageToGraphic(GpImage*& Image, TGraphic& Target);
// A new bitmap of Source's picture; the caller disposes of it. The bitmap of an uncompressed
// TPxDIB reads the container's own rows and shares its data (a later write to the container
// copies first, as for any sharer).
GpBitmap* GraphicToGPBitmap(const TGraphic& Source);
// Src drawn at (Width + 3) x (Height + 3) with InterpolationMode, of which the Width x Height
// area from (2, 2) becomes Dst. A failed step raises EGdiPlusError.
void GdiPlusResize(const TPxDIB& Src, TPxDIB& Dst, int32_t Width, int32_t Height, int32_t InterpolationMode);

}  // namespace mq
