// The container's elementary pixel converters. Each reads one DIB info record and fills another
// with a newly allocated block; the caller holds the destination in a TPxInfosHolder so that an
// exception frees it, and the source is never touched.
#pragma once

#include <cstdint>
#include <functional>

#include "picture/PxDIB.h"

namespace mq {

using TPxStep = std::function<void()>;

// Widening.
void Convert1BitRGBTo4BitRGB(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping);
void Convert1BitRGBTo8BitRGB(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping);
void Convert4BitRGBTo8BitRGB(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping);
void Convert1BitRGBToTrueColor(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping);
void Convert4BitRGBToTrueColor(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping);
void Convert8BitRGBToTrueColor(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping);
// Masks: 1 where the colour equals MaskRGB (0x00BBGGRR).
void ConvertTrueColorTo1BitRGB(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping, TColor MaskRGB);
void Convert8BitTo1BitRGB(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping, TColor MaskRGB);
void Convert4BitRGBTo1BitRGB(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping, TColor MaskRGB);
// Run-length codecs.
void Convert8BitRLETo8BitRGB(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping);
void Convert4BitRLETo4BitRGB(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping);
void Convert8BitRGBTo8BitRLE(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping);
void Convert4BitRGBTo4BitRLE(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping);
// Colour reduction; Step is called once per leaf of the split (2^depth times in all).
void ConvertTrueColorTo8BitRGBLow(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping, const TPxStep& Step);
void ConvertTrueColorTo4BitRGBLow(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping, const TPxStep& Step);
void ConvertTrueColorTo8BitRGBHigh(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping, const TPxStep& Step);
void ConvertTrueColorTo4BitRGBHigh(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping, const TPxStep& Step);
void Convert8BitRGBTo4BitRGB(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping, const TPxStep& Step);
// Dithered targets.
void ConvertToHalftone(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping);
void ConvertToBlackWhite(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping);

// Shared by the converters.
inline int64_t InfosWidth(const TPxDIBInfos& I) { return I.Header.biWidth; }
inline int64_t InfosRows(const TPxDIBInfos& I) {
  return I.Header.biHeight < 0 ? -int64_t{I.Header.biHeight} : int64_t{I.Header.biHeight};
}
// Index of pixel X in a 1-, 4- or 8-bit row, most significant bits first.
inline int PixelIndex(const uint8_t* Row, int Bits, int64_t X) {
  switch (Bits) {
    case 1: return (Row[X >> 3] >> (7 - (X & 7))) & 1;
    case 4: return (X & 1) == 0 ? Row[X >> 1] >> 4 : Row[X >> 1] & 0x0F;
    default: return Row[X];
  }
}
// Raises EPxDIBBadDIBType Message unless Src is BitCount bits with one of the compressions and
// its block holds every row it claims (so that no converter reads past it).
void CheckSource(const TPxDIBInfos& Src, int BitCount, uint32_t Compression, const char* Message);
// Dst := Src's record with a new block of Size bytes (zero-filled when asked).
void BeginDest(const TPxDIBInfos& Src, TPxDIBInfos& Dst, uint64_t Size, bool UseFileMapping, bool ZeroFill);

}  // namespace mq
