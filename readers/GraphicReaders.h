// The framework of the format readers: the reader base class (a bitmap that decodes a file into
// itself), the header record every reader fills, the limits every reader checks before it
// allocates, a few shared helpers, and the registry that picks a reader by a file's content.
// Below the framework, one block per reader class; each reader's code lives in a file of its
// own (GraphicReaders<Format>.cpp), and so does the state it keeps while it reads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/core/Format.h"
#include "platform/graphics/Graphics.h"
#include "readers/GraphicColor.h"

namespace mq {

// ---------------------------------------------------------------------------------------------
// Errors and shared helpers.

// Every reader error is the class library's EInvalidGraphic.
[[noreturn]] void RaiseReaderError(const std::string& Message);
[[noreturn]] void RaiseReaderErrorFmt(std::string_view Message, const TVarRecs& Args);

// In place: the two bytes of each of Count 16-bit values, the four bytes of each of Count
// 32-bit values. A Count of 0 (or less) leaves the data unchanged.
void SwapShortArray(void* P, int64_t Count);
void SwapLongArray(void* P, int64_t Count);
uint32_t SwapLong(uint32_t Value);

// Doubles a plane of Width x Height byte samples at its top left, rows RowStride bytes apart,
// to 2·Width x 2·Height in the same buffer (which must hold 2·Height rows of at least 2·Width
// bytes): new columns and rows are the rounded means of their neighbours, the last row a copy
// of the one above it. Sizes of 0 or less leave the plane as it is.
void UpsamplePlane(int32_t Width, int32_t Height, int64_t RowStride, uint8_t* Plane);

// A × B without wrapping: false (and Product untouched) when the product needs more than 64 bits.
bool CheckedMul(uint64_t A, uint64_t B, uint64_t& Product);

// Exactly Count bytes from the stream into Buffer, or false (and nothing read) when the stream
// holds fewer.
bool ReadExact(TStream& Stream, void* Buffer, int64_t Count);

// ---------------------------------------------------------------------------------------------
// The limits of every picture a reader makes, checked before anything is allocated: at most
// 65,535 pixels a side, 2^28 pixels and 1 GiB of bitmap; every allocation whose size a file
// gives at most what the stream still holds. A reader makes one bound to its stream and format
// name (TReaderGraphic::Limits) and passes it the numbers as it read them from the file, in 64
// bits; a check that fails raises the reader's "Cannot load image. Invalid or unexpected %s
// image format.". Each check hands back the byte count it approved, so that the number
// allocated is the number checked:
//
//   const ReaderLimits Limits = this->Limits();
//   Limits.Picture(Width, Height, 24);
//   std::vector<uint8_t> Table(Limits.Length(Entries, 4));  // read from the file
//   std::vector<uint8_t> Plane(Limits.Buffer(Width, Height));  // decoded, not read
class ReaderLimits {
 public:
  static constexpr int64_t MaxSide = 65535;
  static constexpr int64_t MaxPixels = int64_t{1} << 28;
  static constexpr int64_t MaxBitmapBytes = int64_t{1} << 30;

  ReaderLimits(TStream& Stream, std::string FormatName);

  // A bitmap of Width x Height pixels of BitsPerPixel bits (rows padded to 4 bytes). Answers its
  // byte count.
  uint64_t Picture(int64_t Width, int64_t Height, int64_t BitsPerPixel) const;
  // Count items of Size bytes that are to be read from the stream's current position on.
  uint64_t Length(int64_t Count, int64_t Size = 1) const;
  // Count items of Size bytes of working memory that the reader fills itself (decoded planes,
  // row buffers): at most 1 GiB.
  uint64_t Buffer(int64_t Count, int64_t Size = 1) const;
  // Bytes decoded from what the stream still holds, when every byte of the file can give at
  // most MaxExpansion bytes (run-length and copy schemes): a picture larger than its data can
  // describe is refused before it is allocated.
  uint64_t Decoded(int64_t Bytes, int64_t MaxExpansion) const;
  [[noreturn]] void Fail() const;

  const std::string& FormatName() const { return FormatName_; }

  // The same tests without raising, for the classes outside the registry (the MAG image, the
  // second PCX reader), which fail in their own ways.
  static bool PictureFits(int64_t Width, int64_t Height, int64_t BitsPerPixel);
  // Bytes from the stream's position to its end (0 at or past the end).
  static uint64_t Remaining(TStream& Stream);

 private:
  TStream& Stream_;
  std::string FormatName_;
};

// ---------------------------------------------------------------------------------------------
// The header record.

using TImageFlags = uint8_t;
constexpr TImageFlags ifTiled = 1;
constexpr TImageFlags ifBigEndian = 2;
constexpr TImageFlags ifMinIsWhite = 4;
constexpr TImageFlags ifReversedFillOrder = 8;
constexpr TImageFlags ifHasGamma = 16;

enum TImageCompression : uint8_t {
  icUnknown = 0,
  icNone = 1,
  icRLE = 2,
  icPackbits = 3,
  icLZW = 4,
  icCCITTFax3 = 5,
  icCCITTMH = 6,
  icCCITTFax4 = 7,
  icCCITTMHWordAligned = 8,
  icDeflate = 9,
  icJPEG = 10,
  icOldJPEG = 11,
  icThunderScan = 12,
  icNeXT = 13,
  icIT8CTPad = 14,
  icIT8LW = 15,
  icIT8MP = 16,
  icIT8BL = 17,
  icPixarFilm = 18,
  icPixarLog = 19,
  icKodakDCS = 20,
  icJBIG = 21,
  icPhotoCDHuffman = 22,
};

struct TImageProperties {
  uint32_t Version = 0;
  TImageFlags Options = 0;
  uint32_t Width = 0;
  uint32_t Height = 0;
  TColorScheme ColorScheme = csUnknown;
  uint8_t BitsPerSample = 0;
  uint8_t SamplesPerPixel = 0;
  uint8_t BitsPerPixel = 0;
  TImageCompression Compression = icUnknown;
  float FileGamma = 1.0f;
  float XResolution = 0;
  float YResolution = 0;
  bool Interlaced = false;
  bool HasAlpha = false;
  uint32_t FirstIFD = 0;
  uint32_t PlanarConfig = 0;
  uint32_t CurrentRow = 0;
  uint32_t TileWidth = 0;
  uint32_t TileLength = 0;
  uint32_t BytesPerLine = 0;
  std::vector<uint32_t> RowsPerStrip;
  std::vector<uint8_t> YCbCrSubSampling;
  std::vector<uint8_t> JPEGTables;
  int32_t JPEGColorMode = 0;
  int32_t JPEGTablesMode = 0;
  int32_t CurrentStrip = 0;
  int32_t StripCount = 0;
  int32_t Predictor = 0;
  bool Overview = false;
  uint8_t Rotate = 0;
  uint16_t PhotoCDWord = 0;
  bool BottomUp = false;
  uint8_t ChannelCount = 0;
  uint8_t FilterMode = 0;
};

// ---------------------------------------------------------------------------------------------
// The reader base class.

// A reader class as the registry knows it: the class library's class record plus the class's
// content test.
struct TReaderGraphicClassInfo : TGraphicClassInfo {
  // Reads from the stream's position and puts the position back.
  bool (*IsReadableStream)(TStream& Stream);
  // The content test on a file opened for reading (deny-write sharing).
  bool IsReadableFile(const std::string& FileName) const;
};
using TReaderGraphicClass = const TReaderGraphicClassInfo*;

template <class T>
std::unique_ptr<TGraphic> NewReaderGraphic() {
  return std::make_unique<T>();
}
// The class record of reader class T, to be defined once in the reader's own file.
#define MQ_READER_CLASS_INFO(T) \
  const TReaderGraphicClassInfo T::ClassInfo{{#T, &NewReaderGraphic<T>}, &T::IsReadableStream}

// One decoded row as the colour manager takes it: one buffer for interleaved samples, or one a
// sample for planar data, each of which may be read for Size bytes.
struct TReaderRow {
  const void* Planes[4] = {};
  int PlaneCount = 1;
  size_t Size = 0;
};

class TReaderGraphic : public TBitmap {
 public:
  MQ_CLASSNAME(TReaderGraphic)
  TReaderGraphic();
  ~TReaderGraphic() override;

  // With another reader as the source its header record comes along.
  void Assign(const TPersistent* Source) override;

  // The base's content test refuses everything.
  static bool IsReadableStream(TStream& Stream) { return false; }
  // The base empties the record (FileGamma 1.0) and answers false; every reader calls it first,
  // then parses its header and answers true when it is usable. Only the TIFF reader looks at
  // ImageIndex.
  virtual bool ReadHeaderProperties(TStream& Stream, uint32_t ImageIndex);
  // The reader's own name in its error texts ("TIF/TIFF", "PNG", ...).
  virtual const char* FormatName() const = 0;

  TColorManager ColorManager;
  TImageProperties ImageProperties;
  int64_t BasePosition = 0;    // where the image starts; every offset of the file counts from it
  TStream* Stream = nullptr;   // the stream being read (not owned)
  TRect ProgressRect;

 protected:
  // The limits bound to the stream being read (BeginLoad sets it) and this reader's format name.
  ReaderLimits Limits() const;
  // "Cannot load image. Invalid or unexpected %s image format." with the format name.
  [[noreturn]] void RaiseInvalidImage() const;

  // The steps every reader's LoadFromStream shares, in the order it calls them:
  //
  //   BeginLoad(S);
  //   if (!ReadHeaderProperties(S, 0)) RaiseInvalidImage();  // or return, for some formats
  //   StartPreparing();
  //   ... the header's layout as the colour manager's source, SetColorTarget(...) ...
  //   PrepareBitmap(Palette);
  //   TransferRows([&](uint32_t Row) { ...decode one row...; return TReaderRow{...}; });
  //
  // Empties the bitmap; BasePosition := the stream's position; Stream := the stream.
  void BeginLoad(TStream& S);
  // ProgressRect := (0, 0, Width, 1) and the "Preparing..." notification.
  void StartPreparing();
  // The colour manager's source from the header record (scheme, bits per sample, samples per
  // pixel; coSwapBytes for ifBigEndian) and its target as given.
  void SetColorSource(TColorOptions Options = 0);
  void SetColorTarget(TColorScheme Scheme, uint8_t BitsPerSample, uint8_t SamplesPerPixel,
                      TColorOptions Options = 0);
  // Checks the picture's size against the limits, then gives the bitmap the pixel format the
  // colour manager derives from its target (or Format, when the reader knows better), the
  // header's width and height and Palette (which it takes; for a gray target without one, a
  // gray ramp, white first with ifMinIsWhite). A layout no bitmap format fits raises
  // "Invalid color format in %s file.". Ends with the "Transfering..." notification.
  void PrepareBitmap(HPALETTE Palette = nullptr, TPixelFormat Format = TPixelFormat::pfDevice);
  // Decodes row after row (in file order) through DecodeRow, converts each into its scan line
  // (bottom row first with BottomUp) with progress after each, and ends with the ending
  // notification.
  void TransferRows(const std::function<TReaderRow(uint32_t Row)>& DecodeRow, bool BottomUp = false);
  // A notification with ProgressRect; the running one moves ProgressRect one row down.
  void Notify(TProgressStage Stage, uint8_t PercentDone, bool RedrawNow, const char* Message);
  void NotifyRow(uint32_t Row);
};

// ---------------------------------------------------------------------------------------------
// The registry.

using TFormatKinds = uint8_t;
constexpr TFormatKinds fkLayered = 2;
constexpr TFormatKinds fkMultiImage = 4;
constexpr TFormatKinds fkRaster = 8;
constexpr TFormatKinds fkVector = 16;

struct TClassEntry {
  TGraphicClass GraphicClass = nullptr;
  TReaderGraphicClass ReaderClass = nullptr;  // set when the class is a reader
  std::string Description;
  int32_t Count = 0;  // extension entries that point to it
};

struct TExtensionEntry {
  std::string Extension;  // without a dot
  std::string Description;
  TFormatKinds FileTypes = 0;
  TClassEntry* ClassEntry = nullptr;
};

class TFileFormatList : public TObject {
 public:
  MQ_CLASSNAME(TFileFormatList)
  TFileFormatList() = default;
  ~TFileFormatList() override;  // Clear
  TFileFormatList(const TFileFormatList&) = delete;
  TFileFormatList& operator=(const TFileFormatList&) = delete;

  // Unregisters every class from the picture registry and empties both lists.
  void Clear();
  // Index of the extension (letter case ignored), -1 when none or when Extension is empty.
  int FindExtension(std::string_view Extension) const;
  // Index of the class entry of that very class, -1 when none.
  int FindGraphicClass(TGraphicClass GraphicClass) const;
  // Registers an extension for a class (and with the picture registry). A registered
  // extension raises "Attempt to register %s twice." unless Replace, and changes nothing.
  void AddFormat(const std::string& Extension, const std::string& CommonDescription,
                 const std::string& Description, TFormatKinds FileTypes, bool Replace,
                 TGraphicClass GraphicClass);
  // A reader class registers through its reader record, which makes it one the content
  // tests ask.
  void AddFormat(const std::string& Extension, const std::string& CommonDescription,
                 const std::string& Description, TFormatKinds FileTypes, bool Replace,
                 TReaderGraphicClass ReaderClass);
  // One extension, or with an empty Extension every extension of the class.
  void RemoveFormat(const std::string& Extension, TGraphicClass GraphicClass);

  // The first reader class, in registration order, whose content test accepts the stream;
  // none when no class does. Classes that are no readers are not asked.
  TReaderGraphicClass ClassByContent(TStream& Stream) const;
  // The same on a file opened for reading (deny-write sharing).
  TReaderGraphicClass ClassByFileContent(const std::string& FileName) const;

  const std::vector<std::unique_ptr<TClassEntry>>& ClassList() const { return ClassList_; }
  const std::vector<std::unique_ptr<TExtensionEntry>>& ExtensionList() const { return ExtensionList_; }

 private:
  void Add(const std::string& Extension, const std::string& CommonDescription, const std::string& Description,
           TFormatKinds FileTypes, bool Replace, TGraphicClass GraphicClass, TReaderGraphicClass ReaderClass);
  TClassEntry* Attach(TExtensionEntry& Entry, const std::string& CommonDescription, TGraphicClass GraphicClass,
                      TReaderGraphicClass ReaderClass);
  void RemoveClassEntry(TClassEntry* Entry);

  std::vector<std::unique_ptr<TClassEntry>> ClassList_;
  std::vector<std::unique_ptr<TExtensionEntry>> ExtensionList_;
};

// The one registry: built at module start with the 39 extensions of the readers (and of the
// class library's own picture classes) and torn down at module end; only read in between.
TFileFormatList& GraphicFormatList();

// ---------------------------------------------------------------------------------------------
// The reader classes, in the order the registry asks them. Each declares its content test, its
// header parser and its loader; what it keeps while it reads is its own State, defined in its
// file.

#define MQ_READER_CLASS_COMMON(T)                                                \
 public:                                                                         \
  MQ_CLASSNAME(T)                                                                \
  T();                                                                           \
  ~T() override;                                                                 \
  static const TReaderGraphicClassInfo ClassInfo;                                \
  static bool IsReadableStream(TStream& Stream);                                 \
  const char* FormatName() const override;                                       \
  bool ReadHeaderProperties(TStream& Stream, uint32_t ImageIndex) override;      \
  void LoadFromStream(TStream& Stream) override;                                 \
  struct TState;                                                                 \
                                                                                 \
 private:                                                                        \
  std::unique_ptr<TState> State_;                                                \
                                                                                 \
 public:

// Truevision Targa (GraphicReadersTarga.cpp); also writes.
class TTargaGraphic : public TReaderGraphic {
  MQ_READER_CLASS_COMMON(TTargaGraphic)
  // Run-length encoded, as SaveToStreamCompressed(Stream, true).
  void SaveToStream(TStream& Stream) const override;
  // The bitmap as a Targa file, raw or run-length encoded: colour-mapped for bitmaps of up to 8
  // bits (1- and 4-bit ones widened to 8), else true colour of 16, 24 or 32 bits, top row first.
  void SaveToStreamCompressed(TStream& Stream, bool Compressed) const;
};

// The TIFF predictor (horizontal differencing) undone in place on the bytes of a row:
// UndoDifferencing1 adds each byte to the next one, Count times from the row's first byte;
// UndoDifferencing3 and UndoDifferencing4 add each byte to the one 3 or 4 further on, 3·Count or
// 4·Count times. Modulo 256; a Count of 0 changes nothing. The row must hold (distance)·(Count + 1)
// bytes.
void UndoDifferencing1(uint8_t* Row, uint32_t Count);
void UndoDifferencing3(uint8_t* Row, uint32_t Count);
void UndoDifferencing4(uint8_t* Row, uint32_t Count);

// TIFF, first image (GraphicReadersTIFF.cpp). Strips of every photometric interpretation the
// colour manager converts, uncompressed, PackBits, Deflate, JPEG, CCITT one-dimensional fax
// (2, 3, 32771) and ThunderScan; both byte orders; tiled files are recognised and left empty.
// SaveToStream writes nothing.
class TTIFFGraphic : public TReaderGraphic {
  MQ_READER_CLASS_COMMON(TTIFFGraphic)
  void SaveToStream(TStream& Stream) const override;
};

// The TIFF preview of an EPS file with a binary header (GraphicReadersTIFF.cpp). Errors of the
// preview itself speak of "TIF/TIFF"; a wrong signature of "EPS".
class TEPSGraphic : public TTIFFGraphic {
  MQ_READER_CLASS_COMMON(TEPSGraphic)
};

// ZSoft Paintbrush (GraphicReadersPCX.cpp).
class TPCXGraphic : public TReaderGraphic {
  MQ_READER_CLASS_COMMON(TPCXGraphic)
};

// Alias/Wavefront RLA and RPF (GraphicReadersRLA.cpp).
class TRLAGraphic : public TReaderGraphic {
  MQ_READER_CLASS_COMMON(TRLAGraphic)
};

// SGI images (GraphicReadersSGI.cpp).
class TSGIGraphic : public TReaderGraphic {
  MQ_READER_CLASS_COMMON(TSGIGraphic)
};

// Photoshop PSD and PDD (GraphicReadersPSD.cpp).
class TPSDGraphic : public TReaderGraphic {
  MQ_READER_CLASS_COMMON(TPSDGraphic)
};

// Netpbm PBM, PGM and PPM (GraphicReadersPPM.cpp).
class TPPMGraphic : public TReaderGraphic {
  MQ_READER_CLASS_COMMON(TPPMGraphic)
};

// Autodesk CEL and PIC (GraphicReadersAutodesk.cpp).
class TAutodeskGraphic : public TReaderGraphic {
  MQ_READER_CLASS_COMMON(TAutodeskGraphic)
};

// Kodak Photo CD (GraphicReadersPCD.cpp).
class TPCDGraphic : public TReaderGraphic {
  MQ_READER_CLASS_COMMON(TPCDGraphic)
};

// Dr. Halo CUT (GraphicReadersCUT.cpp).
class TCUTGraphic : public TReaderGraphic {
  MQ_READER_CLASS_COMMON(TCUTGraphic)
  // Takes the companion palette file's name (FileName with ".pal"), then loads the file.
  void LoadFromFile(const std::string& FileName) override;
  // The palette of PaletteFile, or 256 grays when there is no such file; the caller owns it.
  HPALETTE LoadPalette();
  std::string PaletteFile;
};

// Paint Shop Pro (GraphicReadersPSP.cpp).
class TPSPGraphic : public TReaderGraphic {
  MQ_READER_CLASS_COMMON(TPSPGraphic)
};

// PNG (GraphicReadersPNG.cpp).
class TPNGGraphic : public TReaderGraphic {
  MQ_READER_CLASS_COMMON(TPNGGraphic)
 private:
  // Sets the colour manager and the pixel format for a colour type and depth; answers the bytes
  // of a whole pixel.
  uint32_t SetupColorManager(uint8_t ColorType, uint8_t BitDepth);
  void LoadPalette();
  void LoadBackgroundColor();
  void LoadTransparency();
  void FillBackground();
  void LoadIDAT();
  // Count bytes of image data into Dest; false when the data ended before they were all there.
  bool DecodeIDAT(uint8_t* Dest, uint32_t Count);
};

#undef MQ_READER_CLASS_COMMON

}  // namespace mq
