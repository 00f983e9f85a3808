// The class library's graphics layer: colours, palettes, TGraphic with its change and progress
// events, TBitmap (bottom-up BGR rows padded to 4 bytes), TCanvas drawing into 24-bit surfaces,
// and the picture registry that maps file extensions to graphic classes. Qt-free: a Qt paint
// device for the viewers is an adapter in app/.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/graphics/DibTypes.h"

namespace mq {

MQ_DECLARE_EXCEPTION(EOutOfResources, EOutOfMemory);
MQ_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
MQ_DECLARE_EXCEPTION(EInvalidGraphicOperation, Exception);

// ---------------------------------------------------------------------------------------------
// Colours: TColor is 0x00BBGGRR; values with the top byte 0xFF are system colours, which
// ColorToRGB resolves to fixed values (there is no Windows colour scheme here).
using TColor = int32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000F);
constexpr TColor clWindow = static_cast<TColor>(0xFF000005);
constexpr TColor clWindowText = static_cast<TColor>(0xFF000008);
constexpr TColor clBackground = static_cast<TColor>(0xFF000001);  // the desktop

inline constexpr uint8_t GetRValue(int32_t C) { return static_cast<uint8_t>(C & 0xFF); }
inline constexpr uint8_t GetGValue(int32_t C) { return static_cast<uint8_t>((C >> 8) & 0xFF); }
inline constexpr uint8_t GetBValue(int32_t C) { return static_cast<uint8_t>((C >> 16) & 0xFF); }
inline constexpr TColor RGB(uint8_t R, uint8_t G, uint8_t B) { return R | (G << 8) | (B << 16); }
// A colour as plain 0x00BBGGRR: system colours become their fixed values.
TColor ColorToRGB(TColor Color);

// ---------------------------------------------------------------------------------------------
// Geometry.
struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
};
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool operator==(const TRect&) const = default;
};
inline TRect Rect(int32_t L, int32_t T, int32_t R, int32_t B) { return TRect{L, T, R, B}; }
inline TRect Bounds(int32_t L, int32_t T, int32_t W, int32_t H) { return TRect{L, T, L + W, T + H}; }

// ---------------------------------------------------------------------------------------------
// Logical palettes. A palette is an object reached by a handle (0 = none); whoever created a
// handle owns it until it is given away, and deletes it with DeletePalette.
struct TPaletteEntry {
  uint8_t peRed = 0;
  uint8_t peGreen = 0;
  uint8_t peBlue = 0;
  uint8_t peFlags = 0;
  bool operator==(const TPaletteEntry&) const = default;
};
struct TPaletteObject {
  std::vector<TPaletteEntry> Entries;
};
using HPALETTE = TPaletteObject*;

HPALETTE CreatePalette(const TPaletteEntry* Entries, int Count);  // Count 1..256, else 0
void DeletePalette(HPALETTE Palette);                             // 0 is accepted
HPALETTE CopyPalette(HPALETTE Palette);                           // 0 gives 0
// Copies at most Count entries from Start; returns the number copied (0 for a 0 handle).
int GetPaletteEntries(HPALETTE Palette, int Start, int Count, TPaletteEntry* Out);
int PaletteEntryCount(HPALETTE Palette);

// ---------------------------------------------------------------------------------------------
// Clipboard blocks: a global memory block is a byte image owned by whoever holds its handle.
// The program registers the clipboard formats but never copies or pastes, so the blocks only
// travel between the graphic classes.
struct TGlobalBlock {
  std::vector<uint8_t> Bytes;
};
using HGLOBAL = TGlobalBlock*;
using THandle = HGLOBAL;
constexpr uint16_t CF_BITMAP = 2;
constexpr uint16_t CF_DIB = 8;
constexpr uint16_t CF_PALETTE = 9;
HGLOBAL GlobalAlloc(uint64_t Size);  // zero-filled; 0 when the size cannot be had
void GlobalFree(HGLOBAL Block);
uint64_t GlobalSize(HGLOBAL Block);
uint8_t* GlobalLock(HGLOBAL Block);

class TCanvas;

// ---------------------------------------------------------------------------------------------
// TGraphic: the abstract picture. Changed sets Modified and fires OnChange; Progress fires
// OnProgress. LoadFromFile and SaveToFile go through a file stream to the stream operations.
enum class TProgressStage { psStarting, psRunning, psEnding };
using TProgressEvent = std::function<void(TObject* Sender, TProgressStage Stage, uint8_t PercentDone,
                                          bool RedrawNow, const TRect& R, const std::string& Msg)>;

class TGraphic : public TPersistent {
 public:
  MQ_CLASSNAME(TGraphic)
  TGraphic() = default;
  ~TGraphic() override = default;
  TGraphic(const TGraphic&) = delete;
  TGraphic& operator=(const TGraphic&) = delete;

  virtual void Draw(TCanvas& ACanvas, const TRect& R) const = 0;
  virtual bool GetEmpty() const = 0;
  virtual int32_t GetWidth() const = 0;
  virtual int32_t GetHeight() const = 0;
  virtual void SetWidth(int32_t Value) = 0;
  virtual void SetHeight(int32_t Value) = 0;
  // The handle stays owned by the graphic.
  virtual HPALETTE GetPalette() const { return nullptr; }
  // The graphic takes ownership of a non-zero Value.
  virtual void SetPalette(HPALETTE Value) { DeletePalette(Value); }
  virtual bool GetTransparent() const { return Transparent_; }
  virtual void SetTransparent(bool Value);

  virtual void LoadFromFile(const std::string& FileName);  // fmOpenRead | fmShareDenyWrite
  virtual void SaveToFile(const std::string& FileName) const;  // fmCreate
  virtual void LoadFromStream(TStream& Stream) = 0;
  virtual void SaveToStream(TStream& Stream) const = 0;
  virtual void LoadFromClipboardFormat(uint16_t AFormat, THandle AData, HPALETTE APalette) = 0;
  // AData becomes the caller's.
  virtual void SaveToClipboardFormat(uint16_t& AFormat, THandle& AData, HPALETTE& APalette) const = 0;

  int32_t Width() const { return GetWidth(); }
  int32_t Height() const { return GetHeight(); }
  bool Empty() const { return GetEmpty(); }

  bool Modified = false;
  bool PaletteModified = false;
  TNotifyEvent OnChange;
  TProgressEvent OnProgress;

  virtual void Changed(TObject* Sender);

 protected:
  void Progress(TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow,
                const TRect& R, const std::string& Msg);

 private:
  bool Transparent_ = false;
};

// ---------------------------------------------------------------------------------------------
// TCanvas: drawing with a brush colour into a 24-bit surface. Rectangles exclude their right and
// bottom edges and are clipped to the surface. A canvas without a surface (or over a bitmap
// that is not 24 bits) refuses to draw with EInvalidGraphicOperation "Canvas does not allow
// drawing".
constexpr int32_t cmSrcCopy = 0x00CC0020;

struct TBrush {
  TColor Color = clWhite;
};
struct TPen {
  TColor Color = clBlack;
  int32_t Width = 1;
};

class TCanvas : public TPersistent {
 public:
  MQ_CLASSNAME(TCanvas)
  TCanvas() = default;
  ~TCanvas() override = default;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TBrush Brush;
  TPen Pen;
  int32_t CopyMode = cmSrcCopy;  // every copy mode copies the source

  void FillRect(const TRect& R);
  // A one-pixel frame in the brush colour along the inside of R.
  void FrameRect(const TRect& R);
  void Draw(int32_t X, int32_t Y, const TGraphic* Graphic);
  void StretchDraw(const TRect& R, const TGraphic* Graphic);
  TColor GetPixel(int32_t X, int32_t Y);  // clNone outside the surface
  void SetPixel(int32_t X, int32_t Y, TColor Color);

  // Whether drawing has somewhere to go now.
  bool HasSurface() { return AcquireSurface(S_); }
  // The surface the next drawing lands in (raises when there is none).
  const TSurface24& Surface();

  TNotifyEvent OnChange;

 protected:
  // Fills S with the current drawing target; false when there is none.
  virtual bool AcquireSurface(TSurface24& S);
  // A canvas over fixed memory (the picture container's canvas) sets it here.
  void SetFixedSurface(const TSurface24& S) { Fixed_ = S; HasFixed_ = true; }
  void ClearFixedSurface() { Fixed_ = {}; HasFixed_ = false; }
  void CanvasChanged();

 private:
  TSurface24 Fixed_;
  bool HasFixed_ = false;
  TSurface24 S_;
};

// ---------------------------------------------------------------------------------------------
// TBitmap: a picture held as DIB rows, bottom-up, padded to 4 bytes. pfDevice is stored as
// 24 bits. Changing PixelFormat converts the pixels (indexed targets take the nearest entry of
// the palette, or of a default palette when there is none). Only 24-bit bitmaps can be drawn
// into through Canvas.
enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
int PixelFormatBits(TPixelFormat Format);  // 24 for pfDevice, 0 for pfCustom

class TBitmap : public TGraphic {
 public:
  MQ_CLASSNAME(TBitmap)
  TBitmap();
  ~TBitmap() override;

  void Assign(const TPersistent* Source) override;
  void Draw(TCanvas& ACanvas, const TRect& R) const override;
  bool GetEmpty() const override { return Width_ == 0 || Height_ == 0; }
  int32_t GetWidth() const override { return Width_; }
  int32_t GetHeight() const override { return Height_; }
  void SetWidth(int32_t Value) override;    // keeps the overlapping pixels; new ones are 0
  void SetHeight(int32_t Value) override;
  void SetSize(int32_t W, int32_t H);
  HPALETTE GetPalette() const override { return Palette_; }
  void SetPalette(HPALETTE Value) override;
  TPixelFormat PixelFormat() const { return Format_; }
  void SetPixelFormat(TPixelFormat Value);
  int BitCount() const { return PixelFormatBits(Format_); }

  // Row Y counted from the top; raises EInvalidGraphicOperation "Scan line index out of range".
  uint8_t* ScanLine(int32_t Y);
  const uint8_t* ScanLine(int32_t Y) const;
  int64_t RowSize() const { return DibRowSize(BitCount(), Width_); }
  TCanvas& Canvas();

  // The pixels as a DIB: header, a colour table of 256 entries (the palette's, rest zero; the
  // three masks for 16-bit data), bottom-up rows of RowSize bytes.
  TBitmapInfoHeader DibHeader() const;
  void DibColors(TRGBQuad (&Colors)[256]) const;
  const uint8_t* DibBits() const { return Bits_.data(); }
  uint64_t DibBitsSize() const { return Bits_.size(); }

  void LoadFromStream(TStream& Stream) override;  // a BMP file image, see SetBitmapStreamReader
  void SaveToStream(TStream& Stream) const override;
  void LoadFromClipboardFormat(uint16_t AFormat, THandle AData, HPALETTE APalette) override;  // raises
  void SaveToClipboardFormat(uint16_t& AFormat, THandle& AData, HPALETTE& APalette) const override;

 private:
  class TBitmapCanvas;
  void Reshape(int32_t W, int32_t H, TPixelFormat F, bool KeepPixels);
  int32_t Width_ = 0;
  int32_t Height_ = 0;
  TPixelFormat Format_ = TPixelFormat::pfDevice;
  std::vector<uint8_t> Bits_;
  HPALETTE Palette_ = nullptr;
  std::unique_ptr<TBitmapCanvas> Canvas_;
};

// The BMP reader behind TBitmap::LoadFromStream lives with the picture container above this
// layer; it installs itself here at start-up. Without it loading raises EInvalidGraphicOperation.
using TBitmapStreamReader = void (*)(TStream& Stream, TBitmap& Bitmap);
void SetBitmapStreamReader(TBitmapStreamReader Reader);

// ---------------------------------------------------------------------------------------------
// The picture registry: file extensions (without the dot, any case) and clipboard formats to
// graphic classes. The last registration of an extension wins; a class unregisters itself at
// exit.
struct TGraphicClassInfo {
  const char* ClassName;
  std::unique_ptr<TGraphic> (*Create)();
};
using TGraphicClass = const TGraphicClassInfo*;

class TPicture : public TPersistent {
 public:
  MQ_CLASSNAME(TPicture)
  TPicture() = default;
  ~TPicture() override = default;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  static void RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                 TGraphicClass Class);
  static void RegisterClipboardFormat(uint16_t Format, TGraphicClass Class);
  static void UnregisterGraphicClass(TGraphicClass Class);
  // 0 when no class reads the extension.
  static TGraphicClass FileFormatClass(const std::string& Extension);
  static std::string FileFormatDescription(const std::string& Extension);
  static TGraphicClass ClipboardFormatClass(uint16_t Format);

  TGraphic* Graphic() const { return Graphic_.get(); }
  void SetGraphic(std::unique_ptr<TGraphic> G) { Graphic_ = std::move(G); }
  // Picks the class by the file's extension; raises EInvalidGraphic "Unknown picture file
  // extension (.%s)".
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName) const;

 private:
  std::unique_ptr<TGraphic> Graphic_;
};

}  // namespace mq
