// The second PCX reader: 256-colour (8 bits, one plane) and 16-colour (1 bit, four planes) PCX
// files, turned into a BMP file image in memory and loaded as such. The loader tries it first for
// every PCX file and falls back on the registry's PCX reader when it refuses one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/graphics/Graphics.h"

namespace mq {

#pragma pack(push, 1)
// The first 70 bytes of the 128-byte PCX header.
struct TPCXHeader {
  uint8_t Manufacturer;  // 10
  uint8_t Version;
  uint8_t Encoding;
  uint8_t BitsPerPixel;  // per plane
  int16_t XMin;
  int16_t YMin;
  int16_t XMax;
  int16_t YMax;
  uint16_t HorizontalResolution;
  uint16_t VerticalResolution;
  uint8_t Palette16[48];  // 16 triples red, green, blue
  uint8_t Reserved;
  uint8_t Planes;
  uint16_t BytesPerLine;  // per plane
  uint16_t PaletteInfo;
};
#pragma pack(pop)
static_assert(sizeof(TPCXHeader) == 70);

// The run-length decoders of this reader; unrelated to the decoder family of the registry's
// readers, hence a namespace of their own.
namespace pcxctrl {

class TDecoder {
 public:
  TDecoder();
  virtual ~TDecoder() = default;
  TDecoder(const TDecoder&) = delete;
  TDecoder& operator=(const TDecoder&) = delete;

  // Reads the palette (from Stream) and fills the info header and colour table.
  std::vector<uint8_t>& BuildBitmapInfo(TStream& Stream);
  virtual void FillInfoHeader(uint8_t* Header) = 0;
  virtual void ReadPalette(TStream& Stream, uint8_t* BitmapInfo) = 0;
  virtual uint16_t PaletteSize() const = 0;
  // Writes the BMP file image of the PCX file into Dest; 1 when it did, 0 for a size no BMP
  // image may have. Stream read errors (data ending early) pass on.
  virtual int Decode(TStream& Stream, const TPCXHeader& Header, TMemoryStream& Dest) = 0;

  void FillFileHeader(uint8_t* Header) const;  // 14 bytes
  int64_t ImageSize() const { return int64_t{Height} * RowSize; }
  // At least Count bytes of run-length data into Target from its first byte on (a run may carry
  // it past Count; Target grows for those, and keeps what lies behind the bytes written).
  // Raises the stream read error when the data ends first.
  void DecodeRleRow(TStream& Stream, int64_t Count, std::vector<uint8_t>& Target);

  int32_t Height = 0;
  int32_t Width = 0;
  int32_t RowSize = 0;
  uint8_t Buffer[1024];
  int32_t BufferPos = 0;
  uint16_t InfoSize = 0;
  int32_t BitsOffset = 0;
  std::vector<uint8_t> BitmapInfo;

 protected:
  // Sizes from the header; false when the picture or its BMP image would pass the limits, or
  // the file is too short to hold that much run-length data.
  bool SetSizes(TStream& Stream, const TPCXHeader& Header, int64_t RowBytes);
  void WriteHeaders(TStream& Stream, TMemoryStream& Dest);
  // The 40-byte info header (resolutions and important colours 0).
  void FillInfo(uint8_t* Header, uint16_t BitCount, uint32_t ColoursUsed) const;
  // The shared part of Decode: rows of RowBytes bytes (all planes), merged from four planes of
  // one bit when Planes.
  int DecodeRows(TStream& Stream, const TPCXHeader& Header, TMemoryStream& Dest, int64_t RowBytes, bool Planes);

 private:
  uint8_t NextByte(TStream& Stream);
  int32_t BufferFill_ = 0;  // bytes of Buffer the last fill delivered
  bool Filled_ = false;
};

class TDecoder256 : public TDecoder {
 public:
  void FillInfoHeader(uint8_t* Header) override;
  void ReadPalette(TStream& Stream, uint8_t* BitmapInfo) override;
  uint16_t PaletteSize() const override { return 1024; }
  int Decode(TStream& Stream, const TPCXHeader& Header, TMemoryStream& Dest) override;
};

class TDecoder16 : public TDecoder {
 public:
  void FillInfoHeader(uint8_t* Header) override;
  void ReadPalette(TStream& Stream, uint8_t* BitmapInfo) override;
  uint16_t PaletteSize() const override { return 64; }
  int Decode(TStream& Stream, const TPCXHeader& Header, TMemoryStream& Dest) override;
};

// Four plane rows of BytesPerLine bytes, one after another, as one row of 4-bit pixels
// (4 x BytesPerLine bytes).
void MergePlanes(const uint8_t* Planes, int32_t BytesPerLine, uint8_t* Row);

}  // namespace pcxctrl

int32_t AlignToFour(int32_t N);

class TPCXBitmap : public TBitmap {
 public:
  MQ_CLASSNAME(TPCXBitmap)
  TPCXBitmap() = default;

  void LoadFromStream(TStream& Stream) override;
  // The BMP file image of a 256- or 16-colour PCX file, positioned at 0; none for any other file.
  std::unique_ptr<TMemoryStream> ConvertToBmpStream(TStream& Stream);

  TPCXHeader Header = {};
  bool Is256Colours = false;
};

}  // namespace mq
