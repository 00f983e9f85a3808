// The PNG image class: a graphic held as an ordered list of chunk objects, the pixels kept as a
// DIB (bottom-up rows padded to 4 bytes, with a 256-entry colour table) owned by the header
// chunk. Writing turns the DIB into signature, IHDR, PLTE, tRNS, IDAT and IEND; reading checks
// the chunk structure (signature, lengths against what the stream holds, CRCs, the header's
// limits, palettes) and keeps the chunks, but leaves the image data undecoded: the program
// reads PNG sources through its readers, never through this class.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codecs/pngtexts.h"
#include "platform/core/ByteOrder.h"
#include "platform/core/Classes.h"
#include "platform/graphics/DibTypes.h"
#include "platform/graphics/Graphics.h"

namespace mq {

MQ_DECLARE_EXCEPTION(EPNGMissingMultipleIDAT, Exception);
MQ_DECLARE_EXCEPTION(EPNGZLIBError, Exception);
MQ_DECLARE_EXCEPTION(EPNGInvalidPalette, Exception);
MQ_DECLARE_EXCEPTION(EPNGInvalidFileHeader, Exception);
MQ_DECLARE_EXCEPTION(EPNGIHDRNotFirst, Exception);
MQ_DECLARE_EXCEPTION(EPNGSizeExceeds, Exception);
MQ_DECLARE_EXCEPTION(EPngError, Exception);
MQ_DECLARE_EXCEPTION(EPNGUnknownCriticalChunk, Exception);
MQ_DECLARE_EXCEPTION(EPNGUnknownCompression, Exception);
MQ_DECLARE_EXCEPTION(EPNGUnknownInterlace, Exception);
MQ_DECLARE_EXCEPTION(EPngUnexpectedEnd, Exception);
MQ_DECLARE_EXCEPTION(EPNGNoImageData, Exception);
MQ_DECLARE_EXCEPTION(EPNGOutMemory, Exception);
MQ_DECLARE_EXCEPTION(EPNGHeaderNotPresent, Exception);
MQ_DECLARE_EXCEPTION(EPNGInvalidNewSize, Exception);
MQ_DECLARE_EXCEPTION(EPngInvalidCRC, Exception);
MQ_DECLARE_EXCEPTION(EPngInvalidIHDR, Exception);

// Raises E with the text of resource number Id.
template <class E>
[[noreturn]] void RaisePng(int Id) {
  throw E(PngText(Id));
}

// Big-endian numbers of the chunk layout.
inline void PutBE32(uint8_t* P, uint32_t V) {
  P[0] = static_cast<uint8_t>(V >> 24);
  P[1] = static_cast<uint8_t>(V >> 16);
  P[2] = static_cast<uint8_t>(V >> 8);
  P[3] = static_cast<uint8_t>(V);
}

// The row filters by their PNG filter type; a set of them is one byte, bit t for type t.
enum TPNGFilter : uint8_t { pfNone = 0, pfSub = 1, pfUp = 2, pfAverage = 3, pfPaeth = 4 };
using TPNGFilters = uint8_t;
constexpr TPNGFilters FilterBit(TPNGFilter F) { return static_cast<TPNGFilters>(1u << F); }

// CRC-32 of ISO 3309 / ITU-T V.42 as PNG uses it: UpdateCRC runs the register over Buf (start
// with 0xFFFFFFFF and invert the result). The table is built on first use.
uint32_t UpdateCRC(uint32_t Crc, const uint8_t* Buf, size_t Len);
inline uint32_t PngCRC(const uint8_t* Buf, size_t Len) { return UpdateCRC(0xFFFFFFFFu, Buf, Len) ^ 0xFFFFFFFFu; }

// A zero-filled block, large ones straight from the system (pages only touched when used).
class TZeroBlock {
 public:
  TZeroBlock() = default;
  explicit TZeroBlock(uint64_t Size);  // raises EPNGOutMemory when the memory cannot be had
  uint8_t* Data() const { return P_.get(); }
  uint64_t Size() const { return Size_; }
  bool Empty() const { return Size_ == 0; }

 private:
  struct TFree {
    void operator()(uint8_t* P) const;
  };
  std::unique_ptr<uint8_t, TFree> P_;
  uint64_t Size_ = 0;
};

class TPNGPicture;
class TChunk;

// A chunk class of the registry: its class name ("TChunk" and the four letters of its type)
// and how to make one.
struct TChunkClassInfo {
  const char* ClassName;
  std::unique_ptr<TChunk> (*Create)(TPNGPicture* Owner);
};
using TChunkClass = const TChunkClassInfo*;
// The four letters after "TChunk" in the class's name; empty when there are not exactly four.
std::string GetChunkType(TChunkClass Class);

using TChunkType = std::array<char, 4>;
inline std::string TypeName(const TChunkType& T) { return std::string(T.data(), 4); }

// The base of all chunks: its type code and data. SaveToStream frames the data: 4-byte
// big-endian length, the type, the data, the CRC over type and data.
class TChunk : public TObject {
 public:
  MQ_CLASSNAME(TChunk)
  static const TChunkClassInfo ClassInfo;
  explicit TChunk(TPNGPicture* AOwner) : TChunk(AOwner, &ClassInfo) {}
  ~TChunk() override = default;
  TChunk(const TChunk&) = delete;
  TChunk& operator=(const TChunk&) = delete;

  virtual TChunkClass ChunkClass() const { return &ClassInfo; }
  // Copies type code and data of Source.
  virtual void Assign(const TChunk& Source);
  // Reads Size data bytes and the CRC and checks it (EPngInvalidCRC); false ends the reading.
  virtual bool LoadFromStream(TStream& Stream, const TChunkType& ATypeCode, uint32_t Size);
  virtual bool SaveToStream(TStream& Stream);

  uint32_t DataSize() const { return static_cast<uint32_t>(Data.size()); }
  TPNGPicture* Owner() const { return Owner_; }

  std::vector<uint8_t> Data;
  TChunkType TypeCode{};

 protected:
  TChunk(TPNGPicture* AOwner, TChunkClass Class);
  // The framing of SaveToStream, for chunks that first make their data.
  void WriteFramed(TStream& Stream);

 private:
  TPNGPicture* Owner_;
};

// The DIB of the header chunk: the info header and a full 256-entry colour table.
struct TPNGDIBInfo {
  TBitmapInfoHeader Header{};
  TRGBQuad Colors[256]{};
};

class TChunkIHDR : public TChunk {
 public:
  MQ_CLASSNAME(TChunkIHDR)
  static const TChunkClassInfo ClassInfo;
  explicit TChunkIHDR(TPNGPicture* AOwner);
  ~TChunkIHDR() override;
  TChunkClass ChunkClass() const override { return &ClassInfo; }
  void Assign(const TChunk& Source) override;  // another class raises EPngError
  bool LoadFromStream(TStream& Stream, const TChunkType& ATypeCode, uint32_t Size) override;
  bool SaveToStream(TStream& Stream) override;

  // Releases the earlier image and makes a blank DIB for Width, Height, ColorType and BitDepth.
  void PrepareImageData();
  // Takes the palette (the chunk owns a non-zero Palette afterwards, or deletes it).
  void SetPalette(HPALETTE Palette);
  int DIBBits() const { return DIBInfo.Header.biBitCount; }
  // Row Y of the DIB counted from the picture's top.
  uint8_t* Row(int32_t Y) const { return PixelData.Data() + (int64_t{Height} - 1 - Y) * RowStride; }

  HPALETTE PaletteHandle = nullptr;
  bool UsesPalette = false;
  TPNGDIBInfo DIBInfo;
  TZeroBlock ExtraData;  // 16-bit images only
  TZeroBlock PixelData;
  TZeroBlock AlphaData;  // colour types 4 and 6 only
  int32_t Width = 0, Height = 0;
  uint8_t BitDepth = 0, ColorType = 0, CompressionMethod = 0, FilterMethod = 0, InterlaceMethod = 0;
  int32_t RowStride = 0;
};

// The image data. Writing encodes the header's DIB; reading keeps the chunk's bytes.
class TChunkIDAT : public TChunk {
 public:
  MQ_CLASSNAME(TChunkIDAT)
  static const TChunkClassInfo ClassInfo;
  explicit TChunkIDAT(TPNGPicture* AOwner) : TChunk(AOwner, &ClassInfo) {}
  TChunkClass ChunkClass() const override { return &ClassInfo; }
  // One zlib stream of the filtered rows cut into IDAT chunks of MaxIdatSize bytes; raises
  // EPNGZLIBError with zlib's message when zlib fails.
  bool SaveToStream(TStream& Stream) override;

  TChunkIHDR* Header = nullptr;
  int32_t ImageWidth = 0, ImageHeight = 0;
  int32_t RowBytes = 0;
  int32_t PixelOffset = 0;
  // 0 the previous raw row (then the current one), 1-4 the current row filtered that way, 5 the
  // current raw row.
  std::vector<uint8_t> FilterRows[6];

  // The filter type of the current row (buffer 5), after the owner's Filters.
  uint8_t FilterRow();
  // Bytes of a PNG row of N pixels, and the distance to the byte of the pixel to the left.
  static int64_t BytesForPixels(int64_t N, uint8_t ColorType, uint8_t BitDepth);
  static int32_t PixelOffsetFor(uint8_t ColorType, uint8_t BitDepth);
};

class TChunkIEND : public TChunk {
 public:
  MQ_CLASSNAME(TChunkIEND)
  static const TChunkClassInfo ClassInfo;
  explicit TChunkIEND(TPNGPicture* AOwner) : TChunk(AOwner, &ClassInfo) {}
  TChunkClass ChunkClass() const override { return &ClassInfo; }
};

class TChunkPLTE : public TChunk {
 public:
  MQ_CLASSNAME(TChunkPLTE)
  static const TChunkClassInfo ClassInfo;
  explicit TChunkPLTE(TPNGPicture* AOwner) : TChunk(AOwner, &ClassInfo) {}
  TChunkClass ChunkClass() const override { return &ClassInfo; }
  void Assign(const TChunk& Source) override;  // another class raises EPngError
  bool LoadFromStream(TStream& Stream, const TChunkType& ATypeCode, uint32_t Size) override;
  bool SaveToStream(TStream& Stream) override;
  // Entry Index of the header's palette; beyond PaletteCount raises EPngError.
  TRGBQuad GetPaletteItem(int Index) const;

  int32_t PaletteCount = 0;
};

class TChunktRNS : public TChunk {
 public:
  MQ_CLASSNAME(TChunktRNS)
  static const TChunkClassInfo ClassInfo;
  explicit TChunktRNS(TPNGPicture* AOwner) : TChunk(AOwner, &ClassInfo) { TransparencyData.fill(255); }
  TChunkClass ChunkClass() const override { return &ClassInfo; }
  void Assign(const TChunk& Source) override;
  bool LoadFromStream(TStream& Stream, const TChunkType& ATypeCode, uint32_t Size) override;
  bool SaveToStream(TStream& Stream) override;

  bool BitTransparency = false;
  std::array<uint8_t, 256> TransparencyData{};
};

class TChunkgAMA : public TChunk {
 public:
  MQ_CLASSNAME(TChunkgAMA)
  static const TChunkClassInfo ClassInfo;
  explicit TChunkgAMA(TPNGPicture* AOwner);
  TChunkClass ChunkClass() const override { return &ClassInfo; }
  void Assign(const TChunk& Source) override;  // another class raises EPngError
  // Sets the owner's gamma tables from the gamma value.
  bool LoadFromStream(TStream& Stream, const TChunkType& ATypeCode, uint32_t Size) override;
  uint32_t Gamma() const;  // gamma x 100000; 1 when the data is not 4 bytes
};

class TChunkpHYs : public TChunk {
 public:
  MQ_CLASSNAME(TChunkpHYs)
  static const TChunkClassInfo ClassInfo;
  explicit TChunkpHYs(TPNGPicture* AOwner) : TChunk(AOwner, &ClassInfo) {}
  TChunkClass ChunkClass() const override { return &ClassInfo; }
  void Assign(const TChunk& Source) override;
  bool LoadFromStream(TStream& Stream, const TChunkType& ATypeCode, uint32_t Size) override;
  bool SaveToStream(TStream& Stream) override;

  uint32_t PixelsPerUnitX = 0, PixelsPerUnitY = 0;
  uint8_t UnitType = 0;
};

class TChunktIME : public TChunk {
 public:
  MQ_CLASSNAME(TChunktIME)
  static const TChunkClassInfo ClassInfo;
  explicit TChunktIME(TPNGPicture* AOwner) : TChunk(AOwner, &ClassInfo) {}
  TChunkClass ChunkClass() const override { return &ClassInfo; }
  void Assign(const TChunk& Source) override;
  bool LoadFromStream(TStream& Stream, const TChunkType& ATypeCode, uint32_t Size) override;
  bool SaveToStream(TStream& Stream) override;

  uint16_t Year = 0;
  uint8_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

class TChunktEXt : public TChunk {
 public:
  MQ_CLASSNAME(TChunktEXt)
  static const TChunkClassInfo ClassInfo;
  explicit TChunktEXt(TPNGPicture* AOwner) : TChunk(AOwner, &ClassInfo) {}
  TChunkClass ChunkClass() const override { return &ClassInfo; }
  void Assign(const TChunk& Source) override;
  bool LoadFromStream(TStream& Stream, const TChunkType& ATypeCode, uint32_t Size) override;
  bool SaveToStream(TStream& Stream) override;

  std::string Keyword, TextString;

 protected:
  TChunktEXt(TPNGPicture* AOwner, TChunkClass Class) : TChunk(AOwner, Class) {}
};

class TChunkzTXt : public TChunktEXt {
 public:
  MQ_CLASSNAME(TChunkzTXt)
  static const TChunkClassInfo ClassInfo;
  explicit TChunkzTXt(TPNGPicture* AOwner) : TChunktEXt(AOwner, &ClassInfo) {}
  TChunkClass ChunkClass() const override { return &ClassInfo; }
  bool LoadFromStream(TStream& Stream, const TChunkType& ATypeCode, uint32_t Size) override;
  bool SaveToStream(TStream& Stream) override;  // the text deflated at the owner's level
};

using TPNGList = std::vector<std::unique_ptr<TChunk>>;

class TPNGPicture : public TGraphic {
 public:
  MQ_CLASSNAME(TPNGPicture)
  static const TGraphicClassInfo GraphicClass;
  TPNGPicture();
  ~TPNGPicture() override;

  // None clears the chunks; another TPNGPicture is copied deeply; a TBitmap goes to
  // AssignHandle with its transparency; anything else to the inherited Assign.
  void Assign(const TPersistent* Source) override;
  // Builds the chunks from a bitmap: IHDR, [PLTE], [tRNS], IDAT, IEND. Bitmaps under 16 bits
  // per pixel become palette images of their depth, all others 8-bit RGB.
  void AssignHandle(const TBitmap& Bitmap, bool Transparent, TColor TransparentColour);

  void Draw(TCanvas& ACanvas, const TRect& R) const override;
  bool GetEmpty() const override { return Chunks.empty(); }
  int32_t GetWidth() const override;
  int32_t GetHeight() const override;
  void SetWidth(int32_t Value) override;   // EPNGInvalidNewSize below 1
  void SetHeight(int32_t Value) override;
  HPALETTE GetPalette() const override;
  void SetPalette(HPALETTE Value) override;
  bool GetTransparent() const override;
  // Signature, IHDR (13 bytes, CRC over type and data), then the rest; EPNGInvalidFileHeader,
  // EPNGIHDRNotFirst, EPngUnexpectedEnd, EPNGUnknownCriticalChunk, EPngInvalidCRC and the
  // chunks' own errors, EPNGNoImageData without IDAT.
  void LoadFromStream(TStream& Stream) override;
  // The signature and every chunk in list order; an empty picture raises EPNGHeaderNotPresent.
  void SaveToStream(TStream& Stream) const override;
  void LoadFromClipboardFormat(uint16_t AFormat, THandle AData, HPALETTE APalette) override;
  void SaveToClipboardFormat(uint16_t& AFormat, THandle& AData, HPALETTE& APalette) const override;
  // The colour of a pixel (0 outside the image), and setting it (nothing outside).
  TColor GetPixels(int32_t X, int32_t Y) const;
  void SetPixels(int32_t X, int32_t Y, TColor Colour);

  // The first chunk as header; EPNGHeaderNotPresent when there is none.
  TChunkIHDR& GetHeader() const;
  // Both gamma tables back to the identity, every chunk freed.
  void ClearChunks();
  TCanvas& Canvas() const;

  int32_t MaxIdatSize() const { return MaxIdatSize_; }
  void SetMaxIdatSize(int32_t Value) { MaxIdatSize_ = Value < 65535 ? 65535 : Value; }

  // The chunk registry: RegisterChunkClass appends (start-up only); CreateChunkByType makes the
  // first registered class of that type, or a plain TChunk, with the type code stored.
  static void RegisterChunkClass(TChunkClass Class);
  static std::unique_ptr<TChunk> CreateChunkByType(TPNGPicture* Owner, const TChunkType& TypeCode);

  std::array<uint8_t, 256> InverseGammaTable{};
  TPNGFilters Filters = FilterBit(pfSub);
  uint8_t CompressionLevel = 7;
  uint8_t InterlaceMethod = 0;
  TPNGList Chunks;
  std::array<uint8_t, 256> GammaTable{};

 protected:
  void AssignTo(TPersistent* Dest) const override;

 private:
  enum class TTransparency { ptmNone, ptmBit, ptmPartial };
  TTransparency TransparencyMode() const;
  TChunk* FindChunk(TChunkClass Class) const;
  void Resize(int32_t W, int32_t H);
  class TPNGCanvas;
  std::unique_ptr<TPNGCanvas> Canvas_;
  int32_t MaxIdatSize_ = 65535;
};

}  // namespace mq
