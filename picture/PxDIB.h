// TPxDIB, the picture container: every image between loading and saving is one. A DIB (info
// header, colour table, pixel rows) whose data lives in a separate, reference-counted
// TPxInternalDIB: assigning one container to another shares the data, and every writer takes a
// private copy first (copy on write).
//
// Reading and writing pixels:
//   GetScanLineRead(Y) / GetScanLine(Y) const  - read only; never copies, even when shared.
//   GetScanLine(Y)                             - for writing; takes a private copy first when
//                                                the data is shared (once; later calls are free).
// Row 0 is always the top row of the picture, whatever the row order in memory. A container may
// be used by one thread at a time; the data's reference count is atomic so that containers that
// share data may live on different threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "picture/PxGraph.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/PixelBlock.h"

namespace mq {

MQ_DECLARE_EXCEPTION(EPxDIBError, Exception);
MQ_DECLARE_EXCEPTION(EPxDIBInvalidDIB, EPxDIBError);
MQ_DECLARE_EXCEPTION(EPxDIBInvalidDIBFile, EPxDIBError);
MQ_DECLARE_EXCEPTION(EPxDIBInvalidDIBPara, EPxDIBError);
MQ_DECLARE_EXCEPTION(EPxDIBBadDIBType, EPxDIBError);
MQ_DECLARE_EXCEPTION(EPxDIBPixelPositionRange, EPxDIBError);
MQ_DECLARE_EXCEPTION(EPxDIBInvalidPalette, EPxDIBError);
MQ_DECLARE_EXCEPTION(EPxDIBCompressionFailed, EPxDIBError);
MQ_DECLARE_EXCEPTION(EPxDIBCanvasFailed, EPxDIBError);

// The pixel formats GetPixelFormat reports (0..5) and SetPixelFormat accepts (0..7).
enum TPxPixelFormat : uint8_t {
  pxPf1Bit = 0,        // 1 bit, BI_RGB
  pxPf4Bit = 1,        // 4 bits, BI_RGB
  pxPf4BitRLE = 2,     // 4 bits, BI_RLE4
  pxPf8Bit = 3,        // 8 bits, BI_RGB
  pxPf8BitRLE = 4,     // 8 bits, BI_RLE8
  pxPf24Bit = 5,       // 24 bits, BI_RGB: the format all image code works in
  pxPfHalftone = 6,    // conversion target only: 8 bits on the 215-colour halftone palette
  pxPfBlackWhite = 7,  // conversion target only: 1 bit, dithered black and white
};

// Where every container's first data puts its pixels: true = page-mapped blocks for large ones
// (shared with the imaging layer and reused between pictures, see PixelBlock.h), false = the heap.
extern const bool PxDIBUseFileMapping;

// The DIB info record: copied whole wherever data is duplicated. Header followed by Colors is a
// BITMAPINFO. While a bit-field file is read its three masks stand ahead of the colours.
struct TPxDIBInfos {
  uint64_t BitsSize = 0;       // bytes of the pixel block
  uint64_t MappingHandle = 0;  // non-zero: the block is a page mapping of this many bytes
  uint8_t* Bits = nullptr;
  TBitmapInfoHeader Header{};
  TRGBQuad Colors[260]{};
};

// Pixel blocks. ZeroFill false leaves the memory as it comes, for blocks the caller fills
// whole. Failures raise EOutOfResources "GetMemory: Cannot
// Make File Mapping Object" (mapping) or EOutOfMemory (heap).
void GetMemory(TPxDIBInfos& Infos, uint64_t Size, bool UseFileMapping, bool ZeroFill = true);
void FreeMemory(TPxDIBInfos& Infos);  // frees as allocated and zeroes Bits, BitsSize, MappingHandle

// A record that owns its pixel block until Release(): a converter builds its result in one so
// that an exception frees the block.
class TPxInfosHolder {
 public:
  TPxInfosHolder() = default;
  ~TPxInfosHolder() { FreeMemory(Infos); }
  TPxInfosHolder(const TPxInfosHolder&) = delete;
  TPxInfosHolder& operator=(const TPxInfosHolder&) = delete;
  TPxDIBInfos Infos;
  TPxDIBInfos Release() {
    TPxDIBInfos R = Infos;
    Infos.Bits = nullptr;
    Infos.BitsSize = 0;
    Infos.MappingHandle = 0;
    return R;
  }
};

// The colour count that goes with a bit count: 2, 16, 256, else 0.
int32_t ColorCountOfBitCount(int32_t BitCount);

// The shared, reference-counted pixel data. Not a graphic.
class TPxInternalDIB : public TObject {
 public:
  MQ_CLASSNAME(TPxInternalDIB)
  explicit TPxInternalDIB(bool UseFileMapping);
  ~TPxInternalDIB() override;  // FreeDIB
  TPxInternalDIB(const TPxInternalDIB&) = delete;
  TPxInternalDIB& operator=(const TPxInternalDIB&) = delete;

  std::atomic<int32_t> RefCount{1};
  int32_t Width = 0;   // pixels
  int32_t Height = 0;  // rows: always |biHeight|
  HPALETTE PaletteHandle = nullptr;  // cached palette of the colour table; owned
  TPxDIBInfos Infos;
  bool PaletteChanged = false;
  const bool UseFileMapping;
  // Non-zero when the pixels are a reduced decode of a picture of this size (a JPEG decoded at a
  // smaller scale for a thumbnail that only shrinks it); see TPxDIB::OwnWidth.
  int32_t OwnWidth = 0;
  int32_t OwnHeight = 0;

  // Shapes new blank data: raises EPxDIBInvalidDIBPara "TPxInternalDIB.CreateDIB: Invalid
  // Parameters" for bad values or sizes beyond the picture limits. A negative Height makes
  // top-down rows. The caller frees earlier data first.
  void CreateDIB(int32_t AWidth, int32_t AHeight, int32_t BitCount, int32_t ColorCount);
  void FreeDIB();
  TPxPixelFormat GetPixelFormat() const;
  // Drops a cached palette handle and sets PaletteChanged.
  void SetPaletteChanged();
  // The cached palette of the colour table (made on demand); 0 without colours.
  HPALETTE GetPaletteFromDIBInfos();
  // Replaces the record (pixel block included) with Source, which the data now owns.
  void Install(const TPxDIBInfos& Source);

  // A BMP file image; on any error the data is unchanged.
  void LoadFromStream(TStream& Stream);
  // The same image in two parts: the headers and colour table, then the rows, which are taken
  // over without a copy when they are the whole block the headers describe (Rows is then empty).
  void LoadFromBmpParts(TStream& Headers, TPixelBlock& Rows);
  void SaveToStream(TStream& Stream) const;
  // A CF_DIB block (info header, table, pixels); bounded by the block's size.
  void LoadFromClipboardFormat(HGLOBAL Handle);
  void SaveToClipboardFormat(HGLOBAL& Handle) const;
  // The same, from bytes in memory.
  void LoadFromDibBlock(const uint8_t* Data, uint64_t Size);
};

class TPxDIBCanvas;

class TPxDIB : public TPxGraphic {
 public:
  MQ_CLASSNAME(TPxDIB)
  // 1 x 1 pixel, 8 bits, 256 zero colours.
  TPxDIB();
  ~TPxDIB() override;

  static std::unique_ptr<TGraphic> NewGraphic();  // for the picture registry
  static const TGraphicClassInfo ClassInfo;

  void Assign(const TPersistent* Source) override;
  void Draw(TCanvas& ACanvas, const TRect& R) const override;
  bool GetEmpty() const override { return false; }
  int32_t GetWidth() const override;
  int32_t GetHeight() const override;
  void SetWidth(int32_t Value) override;   // a new width gives new blank data
  void SetHeight(int32_t Value) override;  // negative: top-down rows
  void SetBitCount(int32_t Value);         // 1, 4, 8 or 24: new blank data
  int32_t GetBitCount() const;
  HPALETTE GetPalette() const override;     // stays owned by the container or the module
  void SetPalette(HPALETTE Value) override;  // takes ownership of a non-zero Value

  void LoadFromStream(TStream& Stream) override;
  // A BMP file image in two parts (see TPxInternalDIB::LoadFromBmpParts): the imaging layer's
  // hand-over, whose rows move in instead of being copied.
  void LoadFromBmpParts(TStream& Headers, TPixelBlock& Rows);
  void SaveToStream(TStream& Stream) const override;
  void LoadFromClipboardFormat(uint16_t AFormat, THandle AData, HPALETTE APalette) override;
  void SaveToClipboardFormat(uint16_t& AFormat, THandle& AData, HPALETTE& APalette) const override;
  uint16_t GetClipboardFormat() const override { return CF_DIB; }

  // Writing access: takes a private copy first when the data is shared. Raises
  // EPxDIBPixelPositionRange "TPxDIB.GetScanLine: y is Out of Range" and, for RLE data,
  // EPxDIBBadDIBType "TPxDIB.GetScanLine: Bad DIB Type". Writes do not call Changed.
  uint8_t* GetScanLine(int32_t Y);
  // Reading access: never copies; the same checks and texts.
  const uint8_t* GetScanLineRead(int32_t Y) const;
  const uint8_t* GetScanLine(int32_t Y) const { return GetScanLineRead(Y); }
  int64_t RowSize() const;  // bytes of one uncompressed row

  TPxPixelFormat GetPixelFormat() const;
  void SetPixelFormat(TPxPixelFormat Value);
  void MakeUnique();

  // The size of the picture the pixels show. It is Width x Height, but for a reduced decode: a
  // JPEG that the batch decoded at a smaller scale because its thumbnail only shrinks it keeps
  // its file's size here, and that size governs every decision and text about the picture
  // (the fit, the source size, the limits, the log). The size travels with the data: sharing
  // keeps it, new data (a new size, a load) drops it.
  int32_t OwnWidth() const;
  int32_t OwnHeight() const;
  bool Reduced() const;
  void SetOwnSize(int32_t Width, int32_t Height);  // the loader's; the pixels' own size clears it

  // The data as held (read only): header, colour table, block.
  const TPxInternalDIB& Data() const { return *InternalDIB_; }
  bool SharesDataWith(const TPxDIB& Other) const { return InternalDIB_ == Other.InternalDIB_; }

  uint8_t ReductionQuality = 0;  // 0 low, 1 high
  TColor MaskColor = clWhite;    // the colour that becomes bit 1 on conversion to 1 bit
  uint8_t PaletteMode = 0;       // 0 own palette, 1 halftone, 2 black and white
  // The conversion under way (SetPixelFormat): steps done and expected, and the text every
  // progress event carries.
  int32_t ProgressCount = 0;
  int32_t ProgressMax = 0;
  std::string ProgressMessage;

 protected:
  void AssignTo(TPersistent* Dest) const override;

 private:
  friend class TPxDIBCanvas;
  void Release();
  void Take(TPxInternalDIB* Data);
  void InstallData(TPxInternalDIB* Data);  // Take, the palette hand-over, Changed
  void PaletteChangedHandOver();
  void Reshape(int32_t W, int32_t H, int32_t BitCount, int32_t ColorCount);
  void ProgressStep();
  void AssignFromBitmap(const TBitmap& Bitmap);
  void DrawOwn(TCanvas& ACanvas, const TRect& R) const;

  TPxInternalDIB* InternalDIB_ = nullptr;
};

// A canvas that draws straight into a container's pixels (24-bit data). Creating it makes the
// container's data unique; destroying it passes a palette change on and calls Changed.
// Raises EPxDIBCanvasFailed "TPxDIBCanvas.Create: Cannot Create Canvas" for no container or data
// flagged for heap blocks, EOutOfResources "TPxDIBCanvas.Create: Cannot Create Memory DC" for RLE
// data. Drawing into data of another depth than 24 bits raises the canvas's own error.
class TPxDIBCanvas : public TCanvas {
 public:
  MQ_CLASSNAME(TPxDIBCanvas)
  explicit TPxDIBCanvas(TPxDIB* DIB);
  ~TPxDIBCanvas() override;

 protected:
  bool AcquireSurface(TSurface24& S) override;

 private:
  TPxDIB* DIB_;
};

// The pixel-format dispatcher: converts Data in place (its record is replaced and PaletteChanged
// set); on an exception Data keeps its previous pixels. Step is called by the colour reducers,
// MaskRGB is the mask conversions' colour as 0x00BBGGRR.
void ConvertPixelFormat(TPxInternalDIB& Data, TPxPixelFormat NewFormat, uint8_t Quality,
                        const std::function<void()>& Step, TColor MaskRGB);

// The shared palettes (owned by the module).
HPALETTE PxHalftonePalette();
HPALETTE PxBlackWhitePalette();

}  // namespace mq
