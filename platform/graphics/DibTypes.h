// The device-independent bitmap as the Windows API lays it out: file header, info header,
// colour-table entries, and the few routines that read such data (run-length decoding and the
// stretching blit used by every Draw). Headers are plain little-endian records; the program
// runs on little-endian machines only, which the static_asserts below pin down.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace mq {

static_assert(std::endian::native == std::endian::little, "DIB records are read as little-endian");

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

#pragma pack(push, 1)
struct TBitmapFileHeader {
  uint16_t bfType;
  uint32_t bfSize;
  uint16_t bfReserved1;
  uint16_t bfReserved2;
  uint32_t bfOffBits;
};

struct TBitmapInfoHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};

struct TBitmapCoreHeader {
  uint32_t bcSize;
  uint16_t bcWidth;
  uint16_t bcHeight;
  uint16_t bcPlanes;
  uint16_t bcBitCount;
};

struct TRGBQuad {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
};

struct TRGBTriple {
  uint8_t rgbtBlue;
  uint8_t rgbtGreen;
  uint8_t rgbtRed;
};
#pragma pack(pop)

static_assert(sizeof(TBitmapFileHeader) == 14);
static_assert(sizeof(TBitmapInfoHeader) == 40);
static_assert(sizeof(TBitmapCoreHeader) == 12);
static_assert(sizeof(TRGBQuad) == 4);

// The limits of every picture this program makes or reads: checked before any allocation.
constexpr int64_t MaxPictureSide = 65535;
constexpr int64_t MaxPicturePixels = int64_t{1} << 28;
inline bool PictureSizeAllowed(int64_t Width, int64_t Height) {
  return Width >= 1 && Height >= 1 && Width <= MaxPictureSide && Height <= MaxPictureSide &&
         Width * Height <= MaxPicturePixels;
}

// Bytes of one uncompressed row: padded to 4 bytes, computed in 64 bits.
inline int64_t DibRowSize(int64_t BitCount, int64_t Width) { return ((BitCount * Width + 31) / 32) * 4; }

// One channel of a bit-field pixel: the mask's top bit lands in bit 7 after the shift, and the
// channel is scaled so that the full mask reads as 255.
struct TMaskChannel {
  uint32_t Mask = 0;
  int32_t Shift = 0;  // right shift when positive, left shift by -Shift when negative
  uint32_t Max = 0;
};
// False for a zero mask.
bool MakeMaskChannel(uint32_t Mask, TMaskChannel& Channel);
inline uint8_t MaskChannelValue(uint32_t V, const TMaskChannel& C) {
  uint32_t M = V & C.Mask;
  M = C.Shift >= 0 ? (M >> C.Shift) : (M << -C.Shift);
  return static_cast<uint8_t>(M * 255u / C.Max);
}

// Run-length decoding into an uncompressed block of Rows rows of RowSize bytes, stream row 0 at
// memory row 0 (bottom-up data). Dest must be zero already: pixels the stream never sets stay 0.
// Returns rleOK, or which check failed; the decoder never reads past SrcSize nor writes past
// the block. Data that ends without an end-of-bitmap mark gives rleNoEnd.
enum TRleResult : int {
  rleOK = 0,
  rleEndOfLine = 1,   // an end of line past the last row
  rleDelta = 2,       // a delta past the right edge or the last row
  rleAbsolute = 3,    // an absolute run past the row or after the last row
  rleEncoded = 4,     // an encoded run past the row or after the last row
  rleNoEnd = 5,       // the data ended before its end-of-bitmap mark
};
TRleResult DecodeRle(bool Rle4, const uint8_t* Src, uint64_t SrcSize, uint8_t* Dest, int32_t Width,
                     int32_t Rows, int64_t RowSize);

// Where drawing lands: a 24-bit surface, Top is the first byte of the top row and Stride the
// step to the next row down (negative for bottom-up memory).
struct TSurface24 {
  uint8_t* Top = nullptr;
  int64_t Stride = 0;
  int32_t Width = 0;
  int32_t Height = 0;
};

// Nearest-neighbour stretch of a DIB (1/4/8/16/24/32 bits, bottom-up or top-down, RLE8/RLE4)
// into the destination rectangle (DX, DY, DW, DH) of Surface, clipped to the surface; a negative
// DW or DH mirrors. The source rectangle is (SX, SY, SW, SH) in picture coordinates, row 0 at the
// top. Colors holds the colour table (biClrUsed entries, at least; 256 are read for indexed
// data so a bad index reads a defined entry). BitsSize bounds every read of Bits.
void StretchDibToSurface(const TSurface24& Surface, int32_t DX, int32_t DY, int32_t DW, int32_t DH,
                         int32_t SX, int32_t SY, int32_t SW, int32_t SH, const uint8_t* Bits,
                         uint64_t BitsSize, const TBitmapInfoHeader& Header, const TRGBQuad* Colors);

}  // namespace mq
