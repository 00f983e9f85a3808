// The GIF codec: an object model of a GIF file (header with the logical screen and the global
// colour table, frames with their local tables, extensions and pixel indices, the trailer), the
// LZW and run-length encoders with the sub-block writer, colour lookups and error-diffusion
// ditherers, the octree colour reduction, and TGIFPicture, the graphic class that ties them
// together. The batch uses it to write its GIF thumbnails (GIF87a, one frame, an octree palette
// of 256 colours, Stucki dithering); the GIF viewer reads and animates files with it.
//
// Every object of one image is used by one thread at a time. Errors raise GIFException;
// warnings go to TGIFPicture::Warning (severity 1) and the work goes on.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/core/Thread.h"
#include "platform/graphics/Graphics.h"

namespace mq {

class TGIFPicture;
class TGIFPainter;
class TGIFSubImage;
class TGIFExtension;
class TGIFGraphicControlExtension;
class TGIFWriter;

// ---------------------------------------------------------------------------------------------
// The codec's texts (its resource strings).
inline constexpr const char* sOutOfData = "Premature end of data";
inline constexpr const char* sBadSignature = "Invalid GIF signature";
inline constexpr const char* sBadVersion = "Unsupported GIF version";
inline constexpr const char* sUnknownBlock = "Unknown GIF block type";
inline constexpr const char* sBadTrailer = "Invalid Image trailer";
inline constexpr const char* sTooManyColors = "Color table overflow";
inline constexpr const char* sBadColorIndex = "Invalid color index";
inline constexpr const char* sEmptyColorMap = "Color table is empty";
inline constexpr const char* sNoColorTable = "No global or local color table defined";
inline constexpr const char* sScreenBadWidth = "Image width too small for contained frames";
inline constexpr const char* sScreenBadHeight = "Image height too small for contained frames";
inline constexpr const char* sUnsupportedClass = "Object type not supported for operation";
inline constexpr const char* sUnsupportedClipboard = "Unsupported clipboard data";
inline constexpr const char* sInvalidReduction = "Invalid reduction method";
inline constexpr const char* sEmptyImage = "Image is empty";
inline constexpr const char* sBadPixelCoordinates = "Invalid pixel coordinates";
inline constexpr const char* sBadDimension = "Image exceeds Logical Screen size";
inline constexpr const char* sInvalidColor = "Color not in color table";
inline constexpr const char* sInvalidStream = "Invalid stream operation";
inline constexpr const char* sUnsupportedPixelFormat = "Unsupported PixelFormat";
inline constexpr const char* sInvalidDimensions = "Invalid image dimensions";
inline constexpr const char* sOutOfMemDIB = "Failed to allocate memory for GIF DIB";
inline constexpr const char* sOutOfResources = "Out of system resources";
// Refusals of values that would overrun a table or wrap a size.
inline constexpr const char* sInvalidColorCount = "Invalid number of colors (1 to 256)";
inline constexpr const char* sInvalidColorBits = "Invalid color reduction bits (1 to 8)";
inline constexpr const char* sImageTooLarge = "Image dimensions too large";
// Reading: the decoder and the extensions.
inline constexpr const char* sDecodeTooFewBits = "Decoder bit buffer under-run";
inline constexpr const char* sDecodeCircular = "Circular decoder table entry";
inline constexpr const char* sBadExtensionLabel = "Internal error: Extension Instance does not match Extension Label";
inline constexpr const char* sBadExtensionIntroducer = "Invalid extension introducer";
inline constexpr const char* sUnknownExtension = "Unknown extension type";
inline constexpr const char* sBadAppExtBlockSize = "Unsupported Application Extension block size";
inline constexpr const char* sInvalidData = "Invalid GIF data";
// Refusals of what a hostile file asks for: a code size past the decoder's tables, more pixels
// in all frames together than one picture may hold.
inline constexpr const char* sBadCodeSize = "Invalid LZW minimum code size";
inline constexpr const char* sFramesTooLarge = "Frames too large in total";

// The codec's error (an invalid-graphic error of the class library).
MQ_DECLARE_EXCEPTION(GIFException, EInvalidGraphic);
[[noreturn]] void GIFError(const std::string& Message);

// ---------------------------------------------------------------------------------------------
// Enumerations.
enum TGIFVersion : uint8_t { gvUnknown = 0, gv87a = 1, gv89a = 2 };

enum TGIFColorReduction : uint8_t {
  crNone = 0,             // a 24-bit copy
  crWindows20 = 1,        // the 20 static colours of the system palette
  crWindowsHalftone = 2,  // the halftone palette
  crWindowsGray = 3,      // four greys 00, 80, C0, FF
  crMonochrome = 4,       // black and white
  crGrayScale = 5,        // 256 greys
  crNetscape = 6,         // the 216-colour web palette
  crQuantize = 7,         // an octree palette of 1 shl ReductionBits colours
  crQuantizeWindows = 8,  // 236 octree colours framed by the 20 static colours
  crPalette = 9,          // a copy of the caller's palette
};

enum TGIFDitherMode : uint8_t {
  dmNearest = 0,
  dmFloydSteinberg = 1,
  dmStucki = 2,
  dmSierra = 3,
  dmJaJuNi = 4,
  dmSteveArche = 5,
  dmBurkes = 6,
};

// Any value other than ekRLE means LZW.
enum TGIFEncoderKind : uint8_t { ekLZW = 0, ekRLE = 1 };

// TGIFPicture::DrawOptions bits.
using TGIFDrawOptions = uint16_t;
inline constexpr TGIFDrawOptions drThreaded = 0x0001;
inline constexpr TGIFDrawOptions drTransparent = 0x0002;
inline constexpr TGIFDrawOptions drAnimate = 0x0004;
inline constexpr TGIFDrawOptions drLoop = 0x0008;
inline constexpr TGIFDrawOptions drLoopAlways = 0x0010;
inline constexpr TGIFDrawOptions drCheckCanvas = 0x0020;
inline constexpr TGIFDrawOptions drDirect = 0x0040;
inline constexpr TGIFDrawOptions drClearOnLoop = 0x0080;
inline constexpr TGIFDrawOptions drTile = 0x0100;
inline constexpr TGIFDrawOptions drDither = 0x0200;
inline constexpr TGIFDrawOptions drAutoDither = 0x0400;
inline constexpr TGIFDrawOptions GIFDefaultDrawOptions =
    drThreaded | drTransparent | drAnimate | drLoop | drDither | drAutoDither;

// Warnings: Sender, severity (always 1), text.
using TGIFWarning = std::function<void(TObject* Sender, uint8_t Severity, const std::string& Message)>;

// Whether the screen shows at most 256 colours (a paletted display); never so here.
extern const bool IsPalettedDisplay;

// ---------------------------------------------------------------------------------------------
// Shared routines.
template <class H>
H GDICheck(H Handle) {
  if (Handle == H{}) throw EOutOfResources(sOutOfResources);
  return Handle;
}
// Reads Size bytes; fewer raise sOutOfData.
void ReadCheck(TStream& Stream, void* Buffer, int64_t Size);
// One byte without a check: 0 at the end of the stream.
uint8_t ReadByte(TStream& Stream);
// Whether a byte could be read; B holds it.
inline bool NextByte(TStream& Stream, uint8_t& B) { return Stream.Read(&B, 1) == 1; }
// The bytes after the position (0 past the end).
int64_t Remaining(TStream& Stream);
// Moves forward over N bytes, never past the end of the stream.
void SkipBytes(TStream& Stream, int64_t N);
void WriteByte(TStream& Stream, uint8_t Value);
// Every string cut into data sub-blocks of at most 255 bytes, then a zero byte.
void WriteStrings(TStream& Stream, const TStringList& Strings);
// One string per data sub-block up to the zero block (or the end of the stream).
void ReadStrings(TStream& Stream, TStringList& Strings);
// 0 for 0 colours, 1 for 1 or 2, else the smallest n with 2^n >= Colors.
int ColorsToBits(int Colors);
int64_t BytesPerScanline(int64_t Pixels, int64_t BitsPerPixel, int64_t Alignment);
// The 216-colour web palette: entry r * 36 + g * 6 + b has the levels r, g, b times 51.
HPALETTE CreateWebPalette();
// The class library's MulDiv: (A * B) / C rounded half away from zero, -1 when C is 0.
int32_t MulDiv(int32_t A, int32_t B, int32_t C);

// ---------------------------------------------------------------------------------------------
// A part of a GIF file.
class TGIFItem : public TPersistent {
 public:
  MQ_CLASSNAME(TGIFItem)
  explicit TGIFItem(TGIFPicture* AImage) : Image(AImage) {}
  ~TGIFItem() override = default;
  TGIFItem(const TGIFItem&) = delete;
  TGIFItem& operator=(const TGIFItem&) = delete;

  virtual TGIFVersion GetVersion() const { return gv87a; }
  virtual void Warning(uint8_t Severity, const std::string& Message);
  virtual void SaveToStream(TStream& Stream) = 0;
  virtual void LoadFromStream(TStream& Stream) = 0;
  virtual void SaveToFile(const std::string& FileName);
  virtual void LoadFromFile(const std::string& FileName);

  TGIFPicture* Image;  // the owning image, not owned
};

// An owned list of parts. Deleting an item removes it from the list first, so an item whose
// destructor removes itself (frames, extensions) is never freed twice.
class TGIFList : public TPersistent {
 public:
  MQ_CLASSNAME(TGIFList)
  explicit TGIFList(TGIFPicture* AImage) : Image(AImage) {}
  ~TGIFList() override;
  TGIFList(const TGIFList&) = delete;
  TGIFList& operator=(const TGIFList&) = delete;

  virtual void Warning(uint8_t Severity, const std::string& Message);
  virtual void SaveToStream(TStream& Stream);
  virtual void LoadFromStream(TStream& Stream, TObject* Parent) = 0;

  int Count() const { return static_cast<int>(Items.size()); }
  TGIFItem* GetItem(int Index) const;  // EListError outside 0..Count - 1
  int Add(TGIFItem* Item);             // takes ownership
  void Delete(int Index);              // removes and frees
  void Remove(TGIFItem* Item);         // removes without freeing
  void Clear();
  int IndexOf(const TGIFItem* Item) const;

  std::vector<TGIFItem*> Items;
  TGIFPicture* Image;  // not owned
};

// The frames of an image.
class TGIFPictureList : public TGIFList {
 public:
  MQ_CLASSNAME(TGIFPictureList)
  using TGIFList::TGIFList;
  TGIFSubImage* GetFrame(int Index) const;
  // The block loop up to the trailer (the reading half).
  void LoadFromStream(TStream& Stream, TObject* Parent) override;
  // The pixels of the frames held, kept up by the block loop: a frame being read checks the cap
  // on all of them against it without going over the others again.
  int64_t LoadedPixels = 0;
};

// The extensions of one frame, in file order.
class TGIFExtensionList : public TGIFList {
 public:
  MQ_CLASSNAME(TGIFExtensionList)
  using TGIFList::TGIFList;
  TGIFExtension* GetExtension(int Index) const;
  // The extensions before an image descriptor (the reading half); Parent is the frame.
  void LoadFromStream(TStream& Stream, TObject* Parent) override;
};

// ---------------------------------------------------------------------------------------------
// Colour tables. Invariant: Count <= Capacity <= 256.
struct TGIFColor {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
  bool operator==(const TGIFColor&) const = default;
};

struct TGIFHistogramEntry {
  int64_t Count = 0;
  int32_t Index = 0;
};
using TGIFHistogram = TGIFHistogramEntry[256];
using TGIFColorMapping = uint8_t[256];

class TGIFColorMap : public TPersistent {
 public:
  MQ_CLASSNAME(TGIFColorMap)
  TGIFColorMap() = default;
  ~TGIFColorMap() override = default;
  TGIFColorMap(const TGIFColorMap&) = delete;
  TGIFColorMap& operator=(const TGIFColorMap&) = delete;

  void Assign(const TPersistent* Source) override;
  virtual void Warning(uint8_t Severity, const std::string& Message) = 0;
  // Counts, per index, the pixels of the frames that use this table.
  virtual void BuildHistogram(TGIFHistogram& Histogram) = 0;
  // Renumbers the pixels (and a transparent index) of those frames.
  virtual void MapImages(const TGIFColorMapping& Map) = 0;
  // Sorts the entries by use and drops the unused ones; false when nothing was done.
  virtual bool Optimize() = 0;
  virtual void Changed() = 0;

  void SetCapacity(int N);
  int Add(TColor Color);  // the new index; sTooManyColors at 256 entries
  int AddUnique(TColor Color);
  int IndexOf(TColor Color) const;  // -1 when absent
  void Delete(int Index);
  TColor GetColor(int Index);  // warns outside 0..Count - 1 and uses entry 0
  void Clear();
  void ImportPalette(HPALETTE Palette);
  // The colour table of an indexed DIB: its palette's entries as the DIB lists them.
  void ImportDIBColors(const TBitmap& Bitmap);
  void ImportColorTable(const TRGBQuad* Quads, int N);
  HPALETTE ExportPalette() const;  // 0 for an empty table; the caller owns it
  // Count entries, then zero triples up to 2^BitsPerPixel entries; nothing for an empty table.
  void SaveToStream(TStream& Stream) const;
  // Clears, then reads N entries (ReadCheck).
  void LoadFromStream(TStream& Stream, int N);
  int BitsPerPixel() const { return ColorsToBits(Count); }
  const TGIFColor& Entry(int Index) const { return Data[Index]; }

  std::unique_ptr<TGIFColor[]> Data;
  int32_t Count = 0;
  int32_t Capacity = 0;
  bool Sorted = false;  // entries ordered by use

 protected:
  // The shared sort behind both tables' Optimize.
  bool SortByUse();
};

class TGIFHeader;

class TGIFGlobalColorMap : public TGIFColorMap {
 public:
  MQ_CLASSNAME(TGIFGlobalColorMap)
  explicit TGIFGlobalColorMap(TGIFHeader* AHeader) : Header(AHeader) {}
  void Warning(uint8_t Severity, const std::string& Message) override;
  void BuildHistogram(TGIFHistogram& Histogram) override;
  void MapImages(const TGIFColorMapping& Map) override;
  bool Optimize() override;
  void Changed() override;
  TGIFHeader* Header;
};

class TGIFLocalColorMap : public TGIFColorMap {
 public:
  MQ_CLASSNAME(TGIFLocalColorMap)
  explicit TGIFLocalColorMap(TGIFSubImage* ASubImage) : SubImage(ASubImage) {}
  void Warning(uint8_t Severity, const std::string& Message) override;
  void BuildHistogram(TGIFHistogram& Histogram) override;
  void MapImages(const TGIFColorMapping& Map) override;
  bool Optimize() override;
  void Changed() override;
  TGIFSubImage* SubImage;
};

// Counts Data's pixels per index and renumbers them by Map (the frames' halves of the above).
void CountPixels(const uint8_t* Data, int64_t Size, TGIFHistogram& Histogram);
void RenumberPixels(uint8_t* Data, int64_t Size, const TGIFColorMapping& Map);

// ---------------------------------------------------------------------------------------------
// The logical screen descriptor as the file holds it.
#pragma pack(push, 1)
struct TGIFScreenDescriptor {
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint8_t Flags = 0;
  uint8_t BackgroundIndex = 0;
  uint8_t AspectRatio = 0;
};
// The image descriptor as the file holds it.
struct TGIFImageDescriptor {
  uint8_t Separator = 0x2C;
  uint16_t Left = 0;
  uint16_t Top = 0;
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint8_t Flags = 0;
};
#pragma pack(pop)
static_assert(sizeof(TGIFScreenDescriptor) == 7);
static_assert(sizeof(TGIFImageDescriptor) == 10);

inline constexpr uint8_t ScreenHasColorMap = 0x80;
inline constexpr uint8_t ScreenColorMapSorted = 0x08;
inline constexpr uint8_t ImageHasColorMap = 0x80;
inline constexpr uint8_t ImageInterlaced = 0x40;
inline constexpr uint8_t ImageColorMapSorted = 0x20;
inline constexpr uint8_t ImageReserved = 0x18;

class TGIFHeader : public TGIFItem {
 public:
  MQ_CLASSNAME(TGIFHeader)
  explicit TGIFHeader(TGIFPicture* AImage);

  void Assign(const TPersistent* Source) override;
  TGIFVersion GetVersion() const override;
  void SaveToStream(TStream& Stream) override;
  // Signature, screen descriptor, global table (the reading half).
  void LoadFromStream(TStream& Stream) override;

  void Clear();
  TColor GetBackgroundColor();
  int GetBitsPerPixel() const { return ColorMap.BitsPerPixel(); }
  int GetColorResolution() const { return GetBitsPerPixel() - 1; }
  void PrepareFlags();

  TGIFScreenDescriptor Descriptor;  // Width, Height, Flags, BackgroundIndex, AspectRatio
  TGIFGlobalColorMap ColorMap;
};

class TGIFTrailer : public TGIFItem {
 public:
  MQ_CLASSNAME(TGIFTrailer)
  using TGIFItem::TGIFItem;
  void SaveToStream(TStream& Stream) override;
  void LoadFromStream(TStream& Stream) override;
};

// ---------------------------------------------------------------------------------------------
// Extensions ("!", a label, data sub-blocks). They belong to the frame whose image descriptor
// follows them; the batch writes none, which keeps its files GIF87a.
//
// An extension class is known to the registries by its class record: how to make one for a
// frame, and which more particular class the block at hand asks for (the application
// extensions tell theirs by the identifier that follows the label).
struct TGIFExtensionClassInfo;
using TGIFExtensionClass = const TGIFExtensionClassInfo*;
struct TGIFExtensionClassInfo {
  const char* ClassName;
  TGIFExtension* (*Create)(TGIFSubImage* SubImage);
  // Called with the stream just after the label; gives Self when no other class fits, none when
  // the block cannot be read. The stream position is the caller's to restore.
  TGIFExtensionClass (*FindSubExtension)(TGIFExtensionClass Self, TStream& Stream);
};

class TGIFExtension : public TGIFItem {
 public:
  MQ_CLASSNAME(TGIFExtension)
  explicit TGIFExtension(TGIFSubImage* ASubImage);
  // Removes itself from its frame's extension list.
  ~TGIFExtension() override;

  TGIFVersion GetVersion() const override { return gv89a; }
  // "!" and the label.
  void SaveToStream(TStream& Stream) override;
  // "!" and the label, which must be this class's own.
  void LoadFromStream(TStream& Stream) override;
  virtual uint8_t GetExtensionType() const = 0;
  // The class for the extension whose label is the next byte of Stream (which stands just after
  // the "!" and is left there); none for an unknown label or the end of the stream.
  static TGIFExtensionClass FindExtension(TStream& Stream);
  // The class-level default: no more particular class.
  static TGIFExtensionClass FindSubExtension(TGIFExtensionClass Self, TStream& Stream) { return Self; }

  TGIFSubImage* SubImage;  // not owned
};

inline constexpr uint8_t bsExtensionIntroducer = 0x21;
inline constexpr uint8_t bsImageSeparator = 0x2C;
inline constexpr uint8_t bsTrailer = 0x3B;
inline constexpr uint8_t bsPlainTextExtension = 0x01;
inline constexpr uint8_t bsGraphicControlExtension = 0xF9;
inline constexpr uint8_t bsCommentExtension = 0xFE;
inline constexpr uint8_t bsApplicationExtension = 0xFF;

// The registries: label -> class (0x01 text, 0xF9 graphic control, 0xFE comment, 0xFF
// application) and application identifier (8 bytes of name, 3 of authentication code) ->
// class ("NETSCAPE2.0" and "ANIMEXTS1.0": the loop extension). Both are made on first use; a
// later registration of a label or identifier wins. Register only before files are read.
using TGIFApplicationIdentifier = uint8_t[11];
void RegisterExtension(uint8_t Label, TGIFExtensionClass Class);
TGIFExtensionClass FindExtensionClass(uint8_t Label);  // none when unknown
void RegisterAppExtension(const TGIFApplicationIdentifier& Identifier, TGIFExtensionClass Class);
TGIFExtensionClass FindAppExtensionClass(const TGIFApplicationIdentifier& Identifier);

// Transparency, delay and disposal of a frame. The first one of a frame is its
// GraphicControlExtension, and its transparent bit mirrors into the frame's Transparent.
class TGIFGraphicControlExtension : public TGIFExtension {
 public:
  MQ_CLASSNAME(TGIFGraphicControlExtension)
  explicit TGIFGraphicControlExtension(TGIFSubImage* ASubImage);
  ~TGIFGraphicControlExtension() override;

  uint8_t GetExtensionType() const override { return bsGraphicControlExtension; }
  void SaveToStream(TStream& Stream) override;
  void LoadFromStream(TStream& Stream) override;

  bool GetTransparent() const { return (Block.Packed & 0x01) != 0; }
  void SetTransparent(bool Value);
  uint8_t GetTransparentColorIndex() const { return Block.TransparentColorIndex; }
  // An index outside a non-empty active table warns and becomes 0.
  void SetTransparentColorIndex(int Index);
  uint16_t GetDelay() const { return Block.Delay; }
  void SetDelay(uint16_t Value) { Block.Delay = Value; }
  bool GetUserInput() const { return (Block.Packed & 0x02) != 0; }
  uint8_t GetDisposal() const { return (Block.Packed & 0x1C) >> 2; }
  void SetDisposal(uint8_t Value) {
    Block.Packed = static_cast<uint8_t>((Block.Packed & ~0x1C) | ((Value * 4) & 0x1C));
  }

#pragma pack(push, 1)
  struct TBlock {
    uint8_t BlockSize = 4;
    uint8_t Packed = 0;
    uint16_t Delay = 0;  // hundredths of a second
    uint8_t TransparentColorIndex = 0;
    uint8_t Terminator = 0;
  };
#pragma pack(pop)
  TBlock Block;
  static const TGIFExtensionClassInfo ClassInfo;
};

// Text drawn over the frame: a text grid and its colours, then the text as sub-blocks.
class TGIFTextExtension : public TGIFExtension {
 public:
  MQ_CLASSNAME(TGIFTextExtension)
  explicit TGIFTextExtension(TGIFSubImage* ASubImage) : TGIFExtension(ASubImage) {}

  uint8_t GetExtensionType() const override { return bsPlainTextExtension; }
  void SaveToStream(TStream& Stream) override;
  void LoadFromStream(TStream& Stream) override;

  TStringList Text;  // one string a sub-block
#pragma pack(push, 1)
  struct TBlock {
    uint8_t BlockSize = 12;
    uint16_t Left = 0, Top = 0, Width = 0, Height = 0;
    uint8_t CellWidth = 0, CellHeight = 0, TextFGColorIndex = 0, TextBGColorIndex = 0;
  };
#pragma pack(pop)
  TBlock Block;
  static const TGIFExtensionClassInfo ClassInfo;
};
static_assert(sizeof(TGIFTextExtension::TBlock) == 13);

class TGIFCommentExtension : public TGIFExtension {
 public:
  MQ_CLASSNAME(TGIFCommentExtension)
  explicit TGIFCommentExtension(TGIFSubImage* ASubImage) : TGIFExtension(ASubImage) {}

  uint8_t GetExtensionType() const override { return bsCommentExtension; }
  void SaveToStream(TStream& Stream) override;
  void LoadFromStream(TStream& Stream) override;

  TStringList Text;  // one string a sub-block
  static const TGIFExtensionClassInfo ClassInfo;
};

// An application's block: its 11-byte identifier, then its data, which the subclasses read and
// write. The base class has no data of its own.
class TGIFApplicationExtension : public TGIFExtension {
 public:
  MQ_CLASSNAME(TGIFApplicationExtension)
  explicit TGIFApplicationExtension(TGIFSubImage* ASubImage) : TGIFExtension(ASubImage) {}

  uint8_t GetExtensionType() const override { return bsApplicationExtension; }
  // "!", the label, 11 and the identifier, then SaveData.
  void SaveToStream(TStream& Stream) override;
  // The block size: 10 (the identifier takes the byte after it too) or at least 11 (bytes past
  // the identifier are skipped); any other raises sBadAppExtBlockSize. Then LoadData.
  void LoadFromStream(TStream& Stream) override;
  virtual void SaveData(TStream& Stream);
  virtual void LoadData(TStream& Stream);
  // The registered class of the identifier that follows, else the keeper of unknown data.
  static TGIFExtensionClass FindSubExtension(TGIFExtensionClass Self, TStream& Stream);

  TGIFApplicationIdentifier Identifier = {};
  static const TGIFExtensionClassInfo ClassInfo;
};

// One data sub-block kept as read.
struct TGIFBlock {
  explicit TGIFBlock(int32_t ASize) : Size(ASize), Data(static_cast<size_t>(ASize), 0) {}
  void SaveToStream(TStream& Stream) const;  // the size byte and the data
  void LoadFromStream(TStream& Stream);      // Size bytes (ReadCheck)
  int32_t Size;
  std::vector<uint8_t> Data;
};

// The data of an application this codec does not know: its sub-blocks, written back unchanged.
class TGIFUnknownAppExtension : public TGIFApplicationExtension {
 public:
  MQ_CLASSNAME(TGIFUnknownAppExtension)
  explicit TGIFUnknownAppExtension(TGIFSubImage* ASubImage) : TGIFApplicationExtension(ASubImage) {}
  void SaveData(TStream& Stream) override;
  void LoadData(TStream& Stream) override;

  std::vector<std::unique_ptr<TGIFBlock>> Blocks;
  static const TGIFExtensionClassInfo ClassInfo;
};

// The loop count of an animation ("NETSCAPE2.0", also read as "ANIMEXTS1.0"); Loops 0 loops
// forever.
class TGIFAppExtNSLoop : public TGIFApplicationExtension {
 public:
  MQ_CLASSNAME(TGIFAppExtNSLoop)
  explicit TGIFAppExtNSLoop(TGIFSubImage* ASubImage);
  // Always as "NETSCAPE2.0", whichever identifier was read.
  void SaveToStream(TStream& Stream) override;
  void SaveData(TStream& Stream) override;
  // Sub-blocks of an id byte and its value (1: the loops, 2: a buffer size); a sub-block too
  // short for its id raises sInvalidData. The data ends at a zero block or the stream's end.
  void LoadData(TStream& Stream) override;

  uint16_t Loops = 0;
  uint32_t BufferSize = 0;
  static const TGIFExtensionClassInfo ClassInfo;
};

// ---------------------------------------------------------------------------------------------
// Scan-line access to class-library bitmaps.
TPixelFormat GetBitmapPixelFormat(const TBitmap& Bitmap);
void SetBitmapPixelFormat(TBitmap& Bitmap, TPixelFormat Format);

class TDIB {
 public:
  TDIB(TBitmap& ABitmap, TPixelFormat APixelFormat) : Bitmap(ABitmap), PixelFormat(APixelFormat) {}
  virtual ~TDIB() = default;
  TDIB(const TDIB&) = delete;
  TDIB& operator=(const TDIB&) = delete;
  virtual uint8_t* GetScanline(int32_t Row) = 0;  // rows counted from the top

  TBitmap& Bitmap;  // not owned
  TPixelFormat PixelFormat;
};

// Converts the bitmap to the format asked for (in place) and reads its own rows.
class TDIBReader : public TDIB {
 public:
  TDIBReader(TBitmap& ABitmap, TPixelFormat APixelFormat);
  uint8_t* GetScanline(int32_t Row) override { return Bitmap.ScanLine(Row); }
};

// Builds an 8-bit bitmap (with a 256-entry colour table from Palette, zero entries after the
// palette's) or a 24-bit one of Width x Height in Bitmap. Nothing happens to Bitmap until the
// first row is asked for; the rows are then the bitmap's own.
class TDIBWriter : public TDIB {
 public:
  TDIBWriter(TBitmap& ABitmap, TPixelFormat APixelFormat, int32_t AWidth, int32_t AHeight, HPALETTE APalette);
  uint8_t* GetScanline(int32_t Row) override;

  HPALETTE Palette;  // not owned
  int32_t Height, Width;

 private:
  void CreateDIB();
  bool Created_ = false;
};

// ---------------------------------------------------------------------------------------------
// Colour lookups: the palette index that stands for a colour (and that entry's colour).
class TColorLookup {
 public:
  explicit TColorLookup(HPALETTE Palette) {}
  virtual ~TColorLookup() = default;
  TColorLookup(const TColorLookup&) = delete;
  TColorLookup& operator=(const TColorLookup&) = delete;
  virtual uint8_t Lookup(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) = 0;

  int32_t Colors = 0;  // 0: the lookup is unusable
};

// Any palette: a 15-bit colour key per colour, answered once by a linear nearest search
// (sum of absolute differences, the first of equal candidates) and cached.
class TFastColorLookup final : public TColorLookup {
 public:
  explicit TFastColorLookup(HPALETTE Palette);
  uint8_t Lookup(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) override {
    const uint32_t Key = (Red >> 3) | ((Green & 0xF8u) << 2) | ((Blue & 0xF8u) << 7);
    uint16_t Index = Cache[Key];
    if (Index == 0xFFFF) Index = Cache[Key] = Search(Red, Green, Blue);
    const TPaletteEntry& E = PaletteEntries[Index & 0xFF];
    R = E.peRed;
    G = E.peGreen;
    B = E.peBlue;
    return static_cast<uint8_t>(Index);
  }

  TPaletteEntry PaletteEntries[256] = {};
  std::unique_ptr<uint16_t[]> Cache;  // 32768 entries, 0xFFFF while a key has no answer

 private:
  uint16_t Search(uint8_t Red, uint8_t Green, uint8_t Blue) const;
  // The entries' channels side by side for the search; unused entries lie too far to win.
  int16_t Channels_[3][256];
};

// The web palette's index computed from the colour.
class TNetscapeColorLookup final : public TColorLookup {
 public:
  explicit TNetscapeColorLookup(HPALETTE Palette) : TColorLookup(Palette) { Colors = 216; }
  uint8_t Lookup(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) override {
    const int RL = (Red + 3) / 51, GL = (Green + 3) / 51, BL = (Blue + 3) / 51;
    R = static_cast<uint8_t>(RL * 51);
    G = static_cast<uint8_t>(GL * 51);
    B = static_cast<uint8_t>(BL * 51);
    return static_cast<uint8_t>(RL * 36 + GL * 6 + BL);
  }
};

class TGrayScaleLookup final : public TColorLookup {
 public:
  explicit TGrayScaleLookup(HPALETTE Palette) : TColorLookup(Palette) { Colors = 256; }
  uint8_t Lookup(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) override {
    const uint8_t Grey = static_cast<uint8_t>((77 * Red + 150 * Green + 29 * Blue) >> 8);
    R = G = B = Grey;
    return Grey;
  }
};

class TMonochromeLookup final : public TColorLookup {
 public:
  explicit TMonochromeLookup(HPALETTE Palette) : TColorLookup(Palette) { Colors = 2; }
  uint8_t Lookup(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) override {
    const bool White = 77 * Red + 150 * Green + 29 * Blue > 0x7F00;
    R = G = B = White ? 255 : 0;
    return White ? 1 : 0;
  }
};

// ---------------------------------------------------------------------------------------------
// Ditherers: rows alternate in direction (row 0 left to right); each pixel asks the lookup and,
// in the error-diffusion kinds, spreads the difference over pixels not yet visited. Error sums
// live in arrays with margins wide enough for every kernel offset, one triple (red, green,
// blue, and for the kernels a spare lane) per entry; a position is the entry index of the current
// column.
class TDitherEngine {
 public:
  TDitherEngine(int32_t AWidth, TColorLookup* ALookup);
  virtual ~TDitherEngine() = default;
  TDitherEngine(const TDitherEngine&) = delete;
  TDitherEngine& operator=(const TDitherEngine&) = delete;
  virtual uint8_t Dither(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B);
  virtual void NextLine();

  int32_t Direction = 1;
  int32_t Column = 0;
  TColorLookup* Lookup;  // not owned
  int32_t Width;

 protected:
  void EngineNextLine() {
    Direction = -Direction;
    Column = Direction == 1 ? 0 : Width - 1;
  }
};

class TFloydSteinbergDitherer : public TDitherEngine {
 public:
  TFloydSteinbergDitherer(int32_t AWidth, TColorLookup* ALookup);
  uint8_t Dither(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) override;
  void NextLine() override;
  template <class L>
  uint8_t Step(L& Lk, uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B);

  std::vector<int32_t> Errors;  // (Width + 2) triples
  int32_t Position = 0;
  int32_t Current[3] = {}, BelowNext[3] = {}, BelowPrev[3] = {};
};

// The error-diffusion kernels as weight tables: row 0 is the current row, then the rows below;
// the columns are the offsets -Margin..+Margin along the row's direction (+1 is the column
// visited next). The weights of a kernel add up to Divisor.
struct TStuckiKernel {
  static constexpr int32_t Divisor = 42;
  static constexpr int Rows = 3, Margin = 2;
  static constexpr int8_t Weights[Rows][2 * Margin + 1] = {{0, 0, 0, 8, 4}, {2, 4, 8, 4, 2}, {1, 2, 4, 2, 1}};
};
struct TSierraKernel {
  static constexpr int32_t Divisor = 32;
  static constexpr int Rows = 3, Margin = 2;
  static constexpr int8_t Weights[Rows][2 * Margin + 1] = {{0, 0, 0, 5, 3}, {2, 4, 5, 4, 2}, {0, 2, 3, 2, 0}};
};
struct TJaJuNiKernel {
  static constexpr int32_t Divisor = 48;
  static constexpr int Rows = 3, Margin = 2;
  static constexpr int8_t Weights[Rows][2 * Margin + 1] = {{0, 0, 0, 7, 5}, {3, 5, 7, 5, 3}, {1, 3, 5, 3, 1}};
};
struct TBurkesKernel {
  static constexpr int32_t Divisor = 32;
  static constexpr int Rows = 2, Margin = 2;
  static constexpr int8_t Weights[Rows][2 * Margin + 1] = {{0, 0, 0, 8, 4}, {2, 4, 8, 4, 2}};
};
struct TSteveArcheKernel {
  static constexpr int32_t Divisor = 200;
  static constexpr int Rows = 4, Margin = 3;
  static constexpr int8_t Weights[Rows][2 * Margin + 1] = {
      {0, 0, 0, 0, 0, 32, 0}, {12, 0, 26, 0, 30, 0, 16}, {0, 12, 0, 26, 0, 12, 0}, {5, 0, 12, 0, 12, 0, 5}};
};

// An error as one channel's (an int) or as all of an entry's lanes at once (red, green, blue and
// a spare lane that stays 0).
using TErrorLanes = int32_t __attribute__((vector_size(16)));
inline TErrorLanes LoadLanes(const int32_t* At) {
  TErrorLanes V;
  std::memcpy(&V, At, sizeof V);
  return V;
}
inline void StoreLanes(int32_t* At, TErrorLanes V) { std::memcpy(At, &V, sizeof V); }
inline void KernelTap(int32_t* At, int32_t Weight, int32_t E) { *At += Weight * E; }
inline void KernelTap(int32_t* At, int32_t Weight, TErrorLanes E) { StoreLanes(At, LoadLanes(At) + Weight * E); }

// Adds weight x E at the kernel's offsets: Rows[r] points at the current column's entry in kernel
// row r, D is one column in ints.
template <class K, class E_t>
inline void SpreadError(int32_t* const* Rows, E_t E, int32_t D) {
  for (int R = 0; R < K::Rows; ++R)
    for (int O = -K::Margin; O <= K::Margin; ++O)
      if (K::Weights[R][O + K::Margin] != 0) KernelTap(Rows[R] + O * D, K::Weights[R][O + K::Margin], E);
}

// Error diffusion over N rows of error sums, each with Margin entries on either side of the
// picture's columns (entry of column x: x + Margin).
template <int N, int Margin>
class TKernelDitherer : public TDitherEngine {
 public:
  TKernelDitherer(int32_t AWidth, TColorLookup* ALookup, int32_t ADivisor);
  // The current row is zeroed and becomes the last; the next row becomes current.
  void NextLine() override;

  static constexpr int Lanes = 4;  // red, green, blue, a spare lane
  std::vector<int32_t> Rows[N];    // current row first; (Width + 2 x Margin) entries of Lanes sums
  int32_t Position = Margin;
  int32_t Direction2 = 2, Direction3 = 3;
  int32_t Divisor;

  // One row of the serpentine walk in one go: In holds the row's 24-bit pixels, Out gets the
  // indices; the same steps as Dither for each pixel, with the walk's state kept at hand.
  template <class K, class L>
  void KernelRow(L& Lk, const uint8_t* In, uint8_t* Out);

 protected:
  template <class K, class L>
  uint8_t KernelStep(L& Lk, uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B);

 private:
  template <class K, class L>
  uint8_t PixelStep(L& Lk, int32_t* const* At, int32_t Dir, uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R,
                    uint8_t& G, uint8_t& B) const;
};

// The kernels of five columns and three rows.
class T5by3Ditherer : public TKernelDitherer<3, 2> {
 public:
  using TKernelDitherer::TKernelDitherer;
  // Adds the kernel's shares of Error (one channel) at the offsets from each row's position.
  virtual void Distribute(int32_t* CurrentRow, int32_t* NextRow, int32_t* RowAfter, int32_t Error) = 0;
};

template <class K>
class T5by3KernelDitherer final : public T5by3Ditherer {
 public:
  T5by3KernelDitherer(int32_t AWidth, TColorLookup* ALookup) : T5by3Ditherer(AWidth, ALookup, K::Divisor) {}
  uint8_t Dither(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) override;
  void Distribute(int32_t* CurrentRow, int32_t* NextRow, int32_t* RowAfter, int32_t Error) override;
  template <class L>
  uint8_t Step(L& Lk, uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) {
    return KernelStep<K>(Lk, Red, Green, Blue, R, G, B);
  }
  template <class L>
  void Row(L& Lk, const uint8_t* In, uint8_t* Out) {
    KernelRow<K>(Lk, In, Out);
  }
};

// The kernels of other sizes, straight on the engine.
template <class K, int N, int Margin>
class TWideKernelDitherer final : public TKernelDitherer<N, Margin> {
 public:
  TWideKernelDitherer(int32_t AWidth, TColorLookup* ALookup) : TKernelDitherer<N, Margin>(AWidth, ALookup, K::Divisor) {}
  uint8_t Dither(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) override;
  template <class L>
  uint8_t Step(L& Lk, uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) {
    return this->template KernelStep<K>(Lk, Red, Green, Blue, R, G, B);
  }
  template <class L>
  void Row(L& Lk, const uint8_t* In, uint8_t* Out) {
    this->template KernelRow<K>(Lk, In, Out);
  }
};

using TStuckiDitherer = T5by3KernelDitherer<TStuckiKernel>;
using TSierraDitherer = T5by3KernelDitherer<TSierraKernel>;
using TJaJuNiDitherer = T5by3KernelDitherer<TJaJuNiKernel>;
using TBurkesDitherer = TWideKernelDitherer<TBurkesKernel, 2, 2>;
using TSteveArcheDitherer = TWideKernelDitherer<TSteveArcheKernel, 4, 3>;
extern template class TKernelDitherer<3, 2>;
extern template class TKernelDitherer<2, 2>;
extern template class TKernelDitherer<4, 3>;
extern template class T5by3KernelDitherer<TStuckiKernel>;
extern template class T5by3KernelDitherer<TSierraKernel>;
extern template class T5by3KernelDitherer<TJaJuNiKernel>;
extern template class TWideKernelDitherer<TBurkesKernel, 2, 2>;
extern template class TWideKernelDitherer<TSteveArcheKernel, 4, 3>;

// Maps the rows of a 24-bit source into an 8-bit result through a ditherer and its lookup, in
// the ditherer's serpentine order (row 0 left to right). The per-pixel work is bound statically
// for the module's own ditherers and lookups.
void DitherRows(TDitherEngine& Ditherer, TColorLookup& Lookup, TDIB& Source, TDIB& Result, int32_t Width,
                int32_t Height);

// ---------------------------------------------------------------------------------------------
// Octree colour quantisation. The nodes live in blocks of the quantiser and name each other by
// index (0 for none). Their links are kept apart from their sums, and a leaf links to itself in
// every slot: a pixel's walk is then a fixed number of steps through a small table, whatever
// depth its leaf has.
using TOctreeIndex = uint16_t;
struct TOctreeNode {
  // 64-bit sums: a leaf of a photo-size picture can collect far more than 2^31 / 255 pixels.
  int64_t RedSum = 0, GreenSum = 0, BlueSum = 0;
  uint32_t PixelCount = 0;  // a picture has at most 2^28 pixels
  TOctreeIndex Next = 0;    // the next reducible node of the same level
  bool IsLeaf = false;
};
static_assert(sizeof(TOctreeNode) == 32);
struct TOctreeLinks {
  TOctreeIndex Children[8] = {};  // index red bit x 4 + green bit x 2 + blue bit
};

class TColorQuantizer {
 public:
  // MaxColors 1..256 and ColorBits 1..8, else GIFException.
  TColorQuantizer(int32_t AMaxColors, int32_t AColorBits);
  TColorQuantizer(const TColorQuantizer&) = delete;
  TColorQuantizer& operator=(const TColorQuantizer&) = delete;

  bool ProcessImage(TDIB& Reader);  // every pixel of the reader's 24-bit rows
  // Adds one pixel's colour below the root; gives the leaf that took it.
  TOctreeIndex AddColor(uint8_t Red, uint8_t Green, uint8_t Blue);
  // Merges the newest reducible node of the deepest level into a leaf; false when none is left.
  bool ReduceTree();
  // Leaves in tree order (children 0 to 7, depth first); returns how many entries were written.
  int GetColorTable(TRGBQuad (&Table)[256]) const;

  TOctreeIndex Tree = 0;  // the root (level 0), 0 while no colour was added
  int32_t LeafCount = 0;
  TOctreeIndex ReducibleNodes[8] = {};
  int32_t MaxColors;
  int32_t ColorBits;
  std::vector<TOctreeNode> Nodes;  // entry 0 stands for none
  std::vector<TOctreeLinks> Links;

 private:
  TOctreeIndex NewNode();
  void MakeLeaf(TOctreeIndex Node);
  void FreeNode(TOctreeIndex Node);  // with its children, 7 down to 0
  TOctreeIndex AddColorFromRoot(uint8_t Red, uint8_t Green, uint8_t Blue);
  TOctreeIndex Free_ = 0;
  // Where a walk for a colour's top four bits of each channel gets to after four steps (the
  // node of level 4, or a leaf above it), so that most walks start there. Only a reduction above
  // level 4 changes those places; it clears them.
  static constexpr int ShortcutLevel = 4;
  TOctreeIndex ShortcutNode_[4096] = {};
  uint8_t ShortcutDepth_[4096] = {};
};

// A palette of Colors octree colours of Reader's picture (then zero entries up to Colors); with
// Windows, 236 octree colours between the 20 static colours. The caller owns the handle.
HPALETTE CreateOptimizedPalette(TDIB& Reader, int32_t Colors, int32_t ColorBits, bool Windows);
HPALETTE CreateOptimizedPaletteForBitmap(TBitmap& Bitmap, int32_t Colors, int32_t ColorBits, bool Windows);
// The fixed palettes (the caller owns each handle).
HPALETTE CreateGrayScalePalette();
HPALETTE CreateMonochromePalette();
HPALETTE CreateWindowsGrayPalette();
HPALETTE CreateScreenHalftonePalette();
// The system palette's 20 static colours.
HPALETTE CreateStockDefaultPalette();

// A new 8-bit bitmap (24-bit for crNone) of Bitmap's picture reduced by ColorReduction with
// DitherMode. Bitmap is converted to 24 bits in place first. A reduction or dither mode out of
// range, or a palette without colours, gives an empty bitmap.
std::unique_ptr<TBitmap> ReduceColors(TBitmap& Bitmap, TGIFColorReduction ColorReduction, TGIFDitherMode DitherMode,
                                      int32_t ReductionBits, HPALETTE CustomPalette);

// ---------------------------------------------------------------------------------------------
// The encoders: the frame's pixel indices as GIF image data (a minimum code size, codes packed
// least significant bit first into data sub-blocks of at most 255 bytes, a zero block).

// A write-only stream in front of another: reading and seeking raise sInvalidStream.
class TGIFStream : public TStream {
 public:
  MQ_CLASSNAME(TGIFStream)
  explicit TGIFStream(TStream& AStream) : Stream(AStream) {}
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

  TGIFWarning OnWarning;
  TStream& Stream;  // not owned
  TNotifyEvent OnNotify;
  uint8_t Buffer[256] = {};
  int32_t BufferIndex = 1;
};

// Cuts what it is given into sub-blocks; Flush writes the last, shorter one. No empty block is
// ever written.
class TGIFWriter : public TGIFStream {
 public:
  MQ_CLASSNAME(TGIFWriter)
  using TGIFStream::TGIFStream;
  int64_t Write(const void* Buffer, int64_t Count) override;
  void PutByte(uint8_t Value) {
    Buffer[BufferIndex++] = Value;
    Dirty = true;
    if (BufferIndex == 256) WriteBlock();
  }
  void Flush() {
    if (Dirty) WriteBlock();
  }

  bool Dirty = false;

 private:
  void WriteBlock();
};

class TGIFEncoder {
 public:
  virtual ~TGIFEncoder() = default;
  // Writes the minimum code size, the codes and the block terminator to AStream.
  void Compress(TStream& AStream, uint8_t ABitsPerPixel, int32_t AMaxColor, const uint8_t* AData, bool AInterlace,
                int32_t AHeight, int32_t AWidth);

  virtual void Output(int32_t Code);
  virtual void Clear();
  virtual void DoCompress() = 0;
  // After each pixel read: true while pixels are left (the interlace order moves Pixel).
  bool BumpPixel() {
    if (--PixelsLeft > 0) return true;
    return Interlace && NextInterlacedRow();
  }
  uint8_t ReadPixel() {
    const uint8_t C = *Pixel++;
    if (C >= MaxColor) GIFError(sInvalidColor);
    return C;
  }

  TGIFWarning OnWarning;
  int32_t MaxColor = 0;
  uint8_t BitsPerPixel = 0;
  TStream* Stream = nullptr;
  int32_t Width = 0, Height = 0;
  bool Interlace = false;
  const uint8_t* Data = nullptr;
  TGIFWriter* Writer = nullptr;
  uint32_t BitBuffer = 0;
  int32_t BitCount = 0;
  bool ClearFlag = false;
  int32_t BitSize = 0;
  int32_t InitBits = 0;
  int32_t MaxCode = 0;
  int32_t ClearCode = 0;
  int32_t EOFCode = 0;
  int32_t BaseCode = 0;
  const uint8_t* Pixel = nullptr;
  int64_t PixelsLeft = 0;
  int32_t Row = 0;
  int32_t Pass = 0;

 protected:
  // The base Output, bound statically: the code's bits after those not yet written, whole bytes
  // to the writer; the end code also writes the last, partly filled byte.
  void PutCode(int32_t Code) {
    BitBuffer = BitCount > 0 ? (BitBuffer & ((1u << BitCount) - 1)) | (static_cast<uint32_t>(Code) << BitCount)
                             : static_cast<uint32_t>(Code);
    BitCount += BitSize;
    while (BitCount >= 8) {
      Writer->PutByte(static_cast<uint8_t>(BitBuffer));
      BitBuffer >>= 8;
      BitCount -= 8;
    }
    if (Code == EOFCode) FlushBits();
  }
 private:
  bool NextInterlacedRow();
  void FlushBits();
};

// LZW's string table: 8009 slots of (Key shl 12) or Code, 0xFFFFFFFF for an empty slot. The
// probe walks h -> 2h mod 8009; both cosets of that walk hold 4004 slots, more than one clear
// cycle's 3837 codes, so the bounded probes below always end at an empty slot in practice.
class THashTable {
 public:
  static constexpr int32_t Size = 8009;
  THashTable();
  void Clear();
  // Stores in the first empty slot of the key's probe sequence; false when the sequence holds
  // none (a full table: the encoder then starts a new table).
  bool Insert(uint32_t Key, int32_t Code);
  int32_t Lookup(uint32_t Key) const;  // -1 when absent
  // Lookup and the slot where Insert would store the key (-1 when there is none), in one walk.
  int32_t Find(uint32_t Key, int32_t& EmptySlot) const;
  void Store(int32_t Slot, uint32_t Key, int32_t Code) { Slots[Slot] = (Key << 12) | (static_cast<uint32_t>(Code) & 0xFFF); }

  std::unique_ptr<uint32_t[]> Slots;
};
int32_t HashKey(uint32_t Key);
int32_t NextHashSlot(int32_t Slot);

class TLZWEncoder : public TGIFEncoder {
 public:
  void Output(int32_t Code) override;
  void Clear() override;
  void DoCompress() override;

  int32_t Prefix = 0;
  int32_t FreeEntry = 0;
  std::unique_ptr<THashTable> HashTable;

 private:
  void LZWOutput(int32_t Code);
  void LZWClear();
};

// Writes runs of equal pixels as codes any decoder follows (no string table of its own).
class TRLEEncoder : public TGIFEncoder {
 public:
  void Clear() override;
  void DoCompress() override;

  int32_t MaxOCodes = 0, OutBumpInit = 0, OutClearInit = 0, RunPixel = 0, RunTableMax = 0, RunTablePixel = 0,
          OutCount = 0, OutClear = 0, OutBump = 0;

 private:
  void RLEClear();
  void OutputPlain(int32_t C);
  void RunFlush(int32_t Count);
  void RunFlushFromClear(int32_t Count);
  void ResetOutClear();
  void RunFlushClearOrRepeat(int32_t Count);
  void RunFlushWithTable(int32_t Count);

 public:
  static int32_t TriangleCost(int32_t Count, int32_t N);
};

// ---------------------------------------------------------------------------------------------
// One frame: descriptor, local table, one byte per pixel (rows top down), extensions and, on
// demand, a rendered bitmap with a one-bit transparency bitmap.
class TGIFSubImage : public TGIFItem {
 public:
  MQ_CLASSNAME(TGIFSubImage)
  explicit TGIFSubImage(TGIFPicture* AImage);
  // Leaves its image's frame list first.
  ~TGIFSubImage() override;

  void Assign(const TPersistent* Source) override;
  TGIFVersion GetVersion() const override;
  void SaveToStream(TStream& Stream) override;
  // Extensions, descriptor, local table and data (the reading half).
  void LoadFromStream(TStream& Stream) override;

  // Bounds: 1 Left, 2 Top, 3 Width, 4 Height.
  int32_t GetBoundsField(int Index) const;
  void SetBoundsField(int Index, int32_t Value);
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight);
  TRect BoundsRect() const;
  int32_t Left() const { return Descriptor.Left; }
  int32_t Top() const { return Descriptor.Top; }
  int32_t Width() const { return Descriptor.Width; }
  int32_t Height() const { return Descriptor.Height; }

  bool Empty() const { return Data.empty() || Descriptor.Width == 0 || Descriptor.Height == 0; }
  bool Interlaced() const { return (Descriptor.Flags & ImageInterlaced) != 0; }
  TGIFColorMap& ActiveColorMap();
  int GetBitsPerPixel() const { return ColorMap.BitsPerPixel(); }
  int GetColorResolution() const { return GetBitsPerPixel() - 1; }
  void PrepareFlags();

  // Pixels.
  void NewImage();  // Width x Height zero bytes (none for 0); sImageTooLarge past the limits
  void FreeImage() { Data.clear(); Data.shrink_to_fit(); }
  void NeedImage();
  uint8_t* GetScanline(int32_t Row);
  uint8_t GetPixel(int32_t X, int32_t Y);
  int64_t DataSize() const { return static_cast<int64_t>(Data.size()); }

  // Rendering.
  TBitmap* GetBitmap();
  bool HasBitmap() const { return Bitmap != nullptr; }
  void NewBitmap();
  void FreeBitmap();
  void FreeMask();
  bool HasMask();
  HPALETTE GetPalette();  // owned by the frame, its bitmap or the image
  void SetPalette(HPALETTE Value);

  // Drawing into a canvas at the frame's place inside Rect.
  void Draw(TCanvas& ACanvas, const TRect& Rect, bool DoTile, bool DoTransparent);
  void StretchDraw(TCanvas& ACanvas, const TRect& Rect, bool DoTile, bool DoTransparent);
  TRect ScaleRect(const TRect& Rect) const;

  // Coding.
  void Compress(TStream& Stream);
  void Decompress(TStream& Stream);  // the reading half

  void Clear();
  // Pixels of TransparencyBitmap (read at 8 bits) that are not 0 become a new transparent entry.
  void MakeTransparent(TBitmap& TransparencyBitmap);

  // Frame optimisation. Crop cuts a transparent frame's edges of transparent pixels away (a
  // frame of nothing else is cleared); Merge makes the pixels that equal Previous's under them
  // transparent; CanAddColor tells whether the frame's table has room for one more entry.
  void Crop();
  void Merge(TGIFSubImage* Previous);
  bool CanAddColor();
  // The transparent index, or -1 for an opaque frame.
  int TransparentIndex() const;

  std::unique_ptr<TBitmap> Bitmap;  // the rendering
  std::unique_ptr<TBitmap> Mask;    // 1 bit per pixel, 1 = transparent
  bool NeedMask = true;
  HPALETTE Palette = nullptr;  // owned
  std::vector<uint8_t> Data;   // Width x Height indices, rows top down
  TGIFLocalColorMap ColorMap;
  TGIFImageDescriptor Descriptor;
  TGIFExtensionList Extensions;
  bool Transparent = false;
  TGIFGraphicControlExtension* GraphicControlExtension = nullptr;  // owned by Extensions

 protected:
  void AssignTo(TPersistent* Dest) const override;

 private:
  void AssignFromBitmap(const TBitmap& Source);
  void ImportBitmap8(TDIBReader& Reader);
  void ImportPackedBitmap(TDIBReader& Reader, int Bits);
  void ImportBitmap24(TDIBReader& Reader);
  // A colour of the active table without a warning: entry 0 for an index past it.
  TGIFColor ColorOf(int Index);
  void RenderPlain(TBitmap& Target);
  void RenderDithered(TBitmap& Target);
  void RowProgress(int32_t Row, const char* Message);  // before every 32nd row
};

// ---------------------------------------------------------------------------------------------
// The painters' time and their hand-over to the main thread. A painter thread never runs what
// belongs to the main thread (painting a canvas, the notify events, the image's change
// notification and warnings): it queues those calls through the dispatcher, and every wait of
// the main thread for a painter keeps running the queue, so that no stop or destruction waits
// for a call that only it could run. Both seams are process-wide; tests put a fake clock in.

inline constexpr uint32_t GIFInfinite = 0xFFFFFFFF;

// An auto-reset event: it cuts a painter's wait short (a speed change, a stop).
class TGIFEvent {
 public:
  void Set();
  // Wakes a waiter without setting the event, so that it looks at its deadline again (a clock
  // whose time moved).
  void Wake();
  // Waits until the event is set (true, and the event is reset) or TimeUp() holds (false).
  // TimeUp is asked again at every Wake and after at most Poll of real time; with Poll 0 only
  // Wake and Set wake the waiter.
  bool WaitUntil(const std::function<bool()>& TimeUp, std::chrono::milliseconds Poll);
  // The same against real time: Milliseconds, or GIFInfinite for no limit.
  bool WaitFor(uint32_t Milliseconds);

 private:
  std::mutex M_;
  std::condition_variable CV_;
  bool Set_ = false;
};

class TGIFClock {
 public:
  virtual ~TGIFClock() = default;
  // Milliseconds since some moment, wrapping at 2^32 (the multimedia timer).
  virtual uint32_t Now() = 0;
  // A threaded painter's wait: true when Event was set before Milliseconds (GIFInfinite: no
  // limit) had passed.
  virtual bool Wait(TGIFEvent& Event, uint32_t Milliseconds) = 0;
  // A painter that runs in its caller's thread sleeps in slices of at most 100 ms.
  virtual void Sleep(uint32_t Milliseconds) = 0;
};

// Runs calls of the painter threads on the main thread.
class TGIFDispatcher {
 public:
  virtual ~TGIFDispatcher() = default;
  // Any thread: Call is to run on the main thread (never in place, never on another thread).
  virtual void Queue(std::function<void()> Call) = 0;
  // Main thread: runs the calls queued so far (and those they queue), one at a time, in order.
  // Every wait for a painter calls it, as should the program's event loop.
  virtual void RunQueued() = 0;
  // Main thread, inside a wait for a painter: returns once a call is queued, or after at most
  // Milliseconds.
  virtual void WaitQueued(uint32_t Milliseconds) = 0;
};

// The default dispatcher: calls wait in a queue until the main thread runs it. A program with an
// event loop derives from it and overrides Notify, which Queue calls after every call it queued,
// to have its loop call RunQueued soon.
class TGIFCallQueue : public TGIFDispatcher {
 public:
  void Queue(std::function<void()> Call) override;
  void RunQueued() override;
  void WaitQueued(uint32_t Milliseconds) override;
  bool Empty();

 protected:
  virtual void Notify() {}

 private:
  std::mutex M_;
  std::condition_variable CV_;
  std::deque<std::function<void()>> Calls_;
};

// The installed seams (none given: the system clock and a TGIFCallQueue of the module). An
// installed object must outlive every painter; install before the first painter starts, and
// restore the default (nullptr) only when no painter runs.
void SetGIFClock(TGIFClock* Clock);
TGIFClock& GIFClock();
void SetGIFDispatcher(TGIFDispatcher* Dispatcher);
TGIFDispatcher& GIFDispatcher();
// True on a painter's own thread.
bool InPainterThread();

// TGIFPicture::Optimize's options.
using TGIFOptimizeOptions = uint8_t;
inline constexpr TGIFOptimizeOptions ooCrop = 0x01;          // cut frames to their opaque pixels
inline constexpr TGIFOptimizeOptions ooMerge = 0x02;         // pixels equal to the frame below become transparent
inline constexpr TGIFOptimizeOptions ooCleanup = 0x04;       // drop what no painter needs
inline constexpr TGIFOptimizeOptions ooColorMap = 0x08;      // sort the tables by use
inline constexpr TGIFOptimizeOptions ooReduceColors = 0x10;  // check the reduction

// ---------------------------------------------------------------------------------------------
// The GIF image: header, frames, and how they are reduced, compressed, drawn and animated.
class TGIFPicture : public TGraphic {
 public:
  MQ_CLASSNAME(TGIFPicture)
  TGIFPicture();
  // Stops every painter and waits for it.
  ~TGIFPicture() override;

  void Assign(const TPersistent* Source) override;
  // One frame, or no drAnimate: the first frame. Else the cached bitmap when it exists; else a
  // painter is started on the cached bitmap (or, with drDirect, on ACanvas) and, once it has
  // painted the first frame, the bitmap is drawn into Rect. Call it on the main thread.
  void Draw(TCanvas& ACanvas, const TRect& Rect) const override;
  bool Equals(const TGIFPicture* Other) const { return Other == this; }
  bool GetEmpty() const override { return Images->Count() == 0; }
  int32_t GetWidth() const override { return Header->Descriptor.Width; }
  int32_t GetHeight() const override { return Header->Descriptor.Height; }
  void SetWidth(int32_t Value) override;
  void SetHeight(int32_t Value) override;
  HPALETTE GetPalette() const override;
  void SetPalette(HPALETTE Value) override;
  // Header, frames, trailer. A failure leaves the frames read so far and the stream where the
  // load began.
  void LoadFromStream(TStream& Stream) override;
  // A GIF87a or GIF89a file; an image without frames raises sBadVersion and writes nothing.
  void SaveToStream(TStream& Stream) const override;
  void LoadFromClipboardFormat(uint16_t AFormat, THandle AData, HPALETTE APalette) override;
  void SaveToClipboardFormat(uint16_t& AFormat, THandle& AData, HPALETTE& APalette) const override;
  // Given on a painter's thread, the warning reaches OnWarning on the main thread.
  virtual void Warning(TObject* Sender, uint8_t Severity, const std::string& Message);

  void Clear();
  void NewImage() { Clear(); }
  // A graphic becomes a new frame assigned from it; a frame is taken as it is.
  int Add(TPersistent* Source);
  TBitmap* GetBitmap();
  void NewBitmap();
  // Stops the draw painter and frees the cached bitmap.
  void FreeBitmap();
  // Clamped to 0..1000; a change reaches the draw painter.
  void SetAnimationSpeed(int32_t Value);
  TColor GetBackgroundColor() { return Header->GetBackgroundColor(); }
  TGIFGlobalColorMap& GetColorMap() { return Header->ColorMap; }
  TGIFVersion GetVersion() const;
  int GetColorResolution() const;
  int GetBitsPerPixel() const;
  bool DoDither() const;
  // Crops, merges and cleans up the frames and tables (offered; the program never runs it).
  void Optimize(TGIFOptimizeOptions Options, TGIFColorReduction Reduction, TGIFDitherMode ADitherMode,
                int32_t AReductionBits);

  // Painters. Paint makes a painter for ACanvas's Rect and registers it; a threaded one is
  // returned not yet started (TGIFPainter::Start), one without drThreaded plays the whole
  // animation before Paint returns none. PainterRef holds the painter while it lives.
  TGIFPainter* Paint(TCanvas& ACanvas, const TRect& Rect, TGIFDrawOptions Options, TGIFPainter*& PainterRef);
  // The cached bitmap stretched into Rect (tiled with drTile).
  void PaintBitmap(TCanvas& ACanvas, const TRect& Rect, TBitmap* ABitmap);
  // Stops the draw painter and waits for it, then frees the cached bitmap.
  void StopDraw();
  // Stops every painter and waits for the threaded ones, then frees the cached bitmap.
  void StopAllPainters();
  using TGraphic::Progress;

  bool Drawing = false;
  mutable bool InGetPalette = false;
  std::unique_ptr<TGIFPictureList> Images;
  std::unique_ptr<TGIFHeader> Header;
  mutable HPALETTE GlobalPalette = nullptr;  // owned
  // The running painters, and the lock that guards them and DrawPainter. It is recursive: Draw
  // holds it while it runs the calls its painter queues, and those may take it again.
  struct TPainterList {
    TCriticalSection Lock;
    std::vector<std::shared_ptr<TGIFPainter>> Items;
  } Painters;
  TGIFDrawOptions DrawOptions = GIFDefaultDrawOptions;
  TGIFColorReduction ColorReduction = crNetscape;
  int32_t ReductionBits = 8;
  TGIFDitherMode DitherMode = dmNearest;
  TGIFEncoderKind Compression = ekLZW;
  TGIFWarning OnWarning;
  std::unique_ptr<TBitmap> Bitmap;  // cached rendering
  TGIFPainter* DrawPainter = nullptr;  // the painter of Draw, not owned
  uint8_t ThreadPriority = 3;  // kept and copied; threads here run at the process's priority
  int32_t AnimationSpeed = 100;  // percent, 0..1000
  TColor DrawBackgroundColor = clNone;
  TNotifyEvent OnAnimationStart, OnBeforeFrame, OnAfterFrame, OnLoopRestart, OnAnimationEnd;
  // The most pixels that all frames read from one file may hold together (one byte each).
  int64_t MaxTotalPixels = int64_t{1} << 30;
  // Held while a frame is rendered ahead on a painter's thread and while a painter paints, so
  // that two of them never render one frame (or the image's palette) at once.
  std::recursive_mutex RenderLock;

  static const TGraphicClassInfo ClassInfo;

  // Runs Call with this image on the main thread: at once there, queued from a painter's thread
  // (dropped when the image is gone by then).
  void OnMainThread(std::function<void(TGIFPicture&)> Call);
  // The reaping of a painter whose thread has ended (its end handler): off the lists, its
  // PainterRef cleared, its thread joined.
  void PainterEnded(const std::shared_ptr<TGIFPainter>& Painter);

 protected:
  void AssignTo(TPersistent* Dest) const override;

 private:
  void AssignPicture(const TGIFPicture& Source);
  void SetScreenSide(bool Horizontal, int32_t Value);
  // Stops the draw painter and waits for it (StopDraw without freeing the bitmap).
  void StopDrawPainter();
  // Runs the dispatcher's calls until Done holds (the waits for painters).
  void WaitForPainters(const std::function<bool()>& Done);
  std::shared_ptr<std::atomic<TGIFPicture*>> Alive_;
};

// Plays the frames of an image on a canvas: it waits each frame's delay scaled by the speed,
// keeps the loop count and the disposal methods, and fires the notify events (Sender: the
// painter). A threaded painter runs on a thread of its own, which renders the frames and times
// them; it paints and fires its events through the dispatcher on the main thread and waits for
// each such call. Made by TGIFPicture::Paint; reaped by the image once its thread has ended.
class TGIFPainter : public TObject, public std::enable_shared_from_this<TGIFPainter> {
 public:
  MQ_CLASSNAME(TGIFPainter)
  TGIFPainter(TGIFPicture* AImage, TCanvas* ACanvas, const TRect& ARect, TGIFDrawOptions AOptions,
              TGIFPainter** APainterRef);
  ~TGIFPainter() override;
  TGIFPainter(const TGIFPainter&) = delete;
  TGIFPainter& operator=(const TGIFPainter&) = delete;

  // Starts the thread of a threaded painter.
  void Start();
  // Ends the painter at its next step: sets the terminated flag and wakes its wait.
  void Stop();
  void SetAnimationSpeed(int32_t Value);
  bool Terminated() const { return Terminated_; }
  bool Threaded() const { return (DrawOptions & drThreaded) != 0; }
  // Execute has returned: the thread touches the painter no more.
  bool Ended() const { return Ended_; }
  bool Painted() const { return Painted_; }
  int32_t ActiveImage() const { return ActiveImage_; }
  // Set from an event handler: the frame shown next.
  void SetActiveImage(int32_t Value) { ActiveImage_ = Value; }
  int32_t GetAnimationSpeed() const { return AnimationSpeed_; }
  // Threads of painters now alive in the process (started and not yet joined).
  static int RunningThreads();

  // The loop of the animation (the thread's body, or run in Paint's caller).
  void Execute();

  TGIFPicture* Image;  // not owned; cleared when the image goes first
  TCanvas* Canvas;     // not owned
  const TRect Rect;
  const TGIFDrawOptions DrawOptions;
  uint8_t Disposal = 1;
  uint8_t OldDisposal = 1;
  std::unique_ptr<TBitmap> FrameBuffer, PreviousBuffer, BackgroundBuffer;
  TGIFPainter** PainterRef;
  TNotifyEvent OnAnimationStart, OnBeforeFrame, OnAfterFrame, OnLoopRestart, OnAnimationEnd;
  // The message of an exception that ended the loop; empty normally.
  std::string Failure;

 private:
  friend class TGIFPicture;
  void FireEvent(const TNotifyEvent& Event);
  // Runs Method on the main thread (a threaded painter) or at once; nothing once terminated.
  void DoSynchronize(const std::function<void()>& Method);
  void DoPaint();
  void DoPaintFrame();
  void RestoreBackground(TGIFSubImage& Frame, TCanvas& Buffer);
  // Renders a frame's bitmap ahead of its paint (on the painter's thread).
  void Prepare(TGIFSubImage& Frame);
  bool WaitDelay(uint32_t Delay);
  void Join();
  TGIFSubImage* Frame(int32_t Index) const;

  TGIFClock& Clock_;
  TGIFDispatcher& Dispatcher_;
  std::atomic<int32_t> AnimationSpeed_;
  std::atomic<int32_t> ActiveImage_{-1};
  std::atomic<bool> Terminated_{false}, Restart_{false}, Painted_{false}, Ended_{false};
  bool HasEvent_ = false;
  TColor BackgroundColor_ = clWhite;
  TGIFEvent Event_;
  // A queued call's course, so that a stopped painter need not wait for a call that has not run.
  std::mutex CallM_;
  std::condition_variable CallCV_;
  std::thread Thread_;
  bool Started_ = false;  // on the main thread only, as Reaped_
  bool Reaped_ = false;
};
// Clipboard format "GIF Image" (the program never copies or pastes).
extern const uint16_t CF_GIF;

// The progress reports of one long operation of an image: starting at once, running by Running,
// ending with 100 percent by End, or with 0 when the operation is left by an exception. Nothing
// is reported for a part without an image.
class TGIFProgressReport {
 public:
  TGIFProgressReport(TGIFPicture* AImage, TObject* ASender, const char* AMessage);
  ~TGIFProgressReport();
  TGIFProgressReport(const TGIFProgressReport&) = delete;
  TGIFProgressReport& operator=(const TGIFProgressReport&) = delete;
  void Running(int32_t Percent);
  void End(bool RedrawNow);

 private:
  TGIFPicture* Image_;
  TObject* Sender_;
  const char* Message_;
  bool Ended_ = false;
};

}  // namespace mq
