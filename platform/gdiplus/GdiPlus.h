// The flat imaging API the picture code calls: start-up, bitmaps decoded by content from a file
// or a stream, empty bitmaps, a graphics context that draws scaled, area copies, encoders found
// by MIME type and saving. It runs over the Linux codec libraries; no C++ exception ever leaves
// one of these functions: every failure is a status.
//
// Bitmaps hold rows of 1, 4 or 8 palette bits, 24-bit BGR or 32-bit BGRA, 4-byte aligned.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/graphics/DibTypes.h"
#include "platform/graphics/PixelBlock.h"

namespace mq {

enum GpStatus : int32_t {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
  GdiplusNotInitialized = 18,
  PropertyNotFound = 19,
  PropertyNotSupported = 20,
};

// Pixel formats: the low byte is the bit count.
using PixelFormat = int32_t;
constexpr PixelFormat PixelFormatIndexed = 0x0100;
constexpr PixelFormat PixelFormatAlpha = 0x0200;
constexpr PixelFormat PixelFormatUndefined = 0;
constexpr PixelFormat PixelFormat1bppIndexed = 0x0101;
constexpr PixelFormat PixelFormat4bppIndexed = 0x0104;
constexpr PixelFormat PixelFormat8bppIndexed = 0x0108;
constexpr PixelFormat PixelFormat24bppRGB = 0x0018;
constexpr PixelFormat PixelFormat32bppRGB = 0x0020;
constexpr PixelFormat PixelFormat32bppARGB = 0x0220;
inline int32_t GetPixelFormatSize(PixelFormat F) { return F & 0xFF; }
inline bool IsIndexedPixelFormat(PixelFormat F) { return (F & PixelFormatIndexed) != 0; }
inline bool IsAlphaPixelFormat(PixelFormat F) { return (F & PixelFormatAlpha) != 0; }

// Interpolation modes by their usual numbers; 6 and 7 are the prefiltered high-quality ones.
enum InterpolationMode : int32_t {
  InterpolationModeInvalid = -1,
  InterpolationModeDefault = 0,
  InterpolationModeLowQuality = 1,
  InterpolationModeHighQuality = 2,
  InterpolationModeBilinear = 3,
  InterpolationModeBicubic = 4,
  InterpolationModeNearestNeighbor = 5,
  InterpolationModeHighQualityBilinear = 6,
  InterpolationModeHighQualityBicubic = 7,
};

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
  bool operator==(const GUID&) const = default;
};
using CLSID = GUID;

// EncoderQuality: one value of type EncoderParameterValueTypeLong, 0..100.
constexpr GUID EncoderQuality = {0x1d5be4b5, 0xfa4a, 0x452d, {0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb}};
constexpr uint32_t EncoderParameterValueTypeLong = 4;

struct EncoderParameter {
  GUID Guid;
  uint32_t NumberOfValues;
  uint32_t Type;
  void* Value;
};
struct EncoderParameters {
  uint32_t Count;
  EncoderParameter Parameter[1];
};

// One encoder as GdipGetImageEncoders lists it. The texts are static.
struct ImageCodecInfo {
  CLSID Clsid;
  GUID FormatID;
  const char* CodecName;
  const char* FormatDescription;
  const char* FilenameExtension;
  const char* MimeType;
};

// The COM stream a bitmap is made from or saved to: a reference-counted adapter over an mq
// stream. A bitmap made from a stream keeps a reference to it for its life.
class IStream {
 public:
  // Owns: the adapter frees Stream when its last reference goes.
  IStream(TStream* Stream, bool Owns) : Stream_(Stream), Owns_(Owns) {}
  IStream(const IStream&) = delete;
  IStream& operator=(const IStream&) = delete;
  uint32_t AddRef() { return ++Refs_; }
  uint32_t Release();
  TStream& Stream() { return *Stream_; }

 private:
  ~IStream();
  TStream* Stream_;
  bool Owns_;
  std::atomic<uint32_t> Refs_{1};
};
// A new adapter with one reference (the caller's, given up with Release).
IStream* CreateStreamAdapter(TStream* Stream, bool Owns);

class GpImage;
using GpBitmap = GpImage;
class GpGraphics;

struct GdiplusStartupInput {
  uint32_t GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  bool SuppressBackgroundThread = false;
  bool SuppressExternalCodecs = false;
};

GpStatus GdiplusStartup(uintptr_t* Token, const GdiplusStartupInput* Input, void* Output);
void GdiplusShutdown(uintptr_t Token);

GpStatus GdipGetImageEncodersSize(uint32_t* NumEncoders, uint32_t* Size);
GpStatus GdipGetImageEncoders(uint32_t NumEncoders, uint32_t Size, ImageCodecInfo* Encoders);

// Decoding by content: BMP, JPEG, PNG, GIF (first frame), TIFF (first page). Only regular files
// are opened. Every bitmap made here is given back with GdipDisposeImage.
GpStatus GdipCreateBitmapFromFile(const std::wstring& FileName, GpBitmap** Bitmap);
GpStatus GdipCreateBitmapFromFileICM(const std::wstring& FileName, GpBitmap** Bitmap);
// What a caller that only shrinks the picture tells the decoder. Given the picture's own size
// (its file's), DrawSize answers the size it will be drawn at when that is smaller in both
// directions, or false. A JPEG is then decoded at the smallest DCT scale (n / 8) that still
// leaves at least twice that size in each direction; every other format ignores it. The limits
// and the size the bitmap reports as its file's stay those of the file.
using GpDrawSize = std::function<bool(int32_t Width, int32_t Height, int32_t& DrawWidth, int32_t& DrawHeight)>;
struct GpDecodeHint {
  GpDrawSize DrawSize;
  // Called on the decoding thread with the bytes of the pixels about to be allocated; it may
  // wait there (a caller that decodes several files at once bounds their memory so).
  std::function<void(uint64_t Bytes)> Reserve;
};
GpStatus GdipCreateBitmapFromFileHinted(const std::wstring& FileName, const GpDecodeHint& Hint, GpBitmap** Bitmap);
// The picture's size in its file: the bitmap's own size, but for a JPEG decoded reduced.
GpStatus GdipGetImageFileSize(GpImage* Image, uint32_t* Width, uint32_t* Height);
// Reads from the stream's current position; the bitmap keeps the adapter referenced.
GpStatus GdipCreateBitmapFromStream(IStream* Stream, GpBitmap** Bitmap);
GpStatus GdipCreateBitmapFromStreamICM(IStream* Stream, GpBitmap** Bitmap);
// A new bitmap of cleared pixels. Stride and Scan0 must be 0 and null: caller memory is not
// supported.
GpStatus GdipCreateBitmapFromScan0(int32_t Width, int32_t Height, int32_t Stride, PixelFormat Format,
                                   uint8_t* Scan0, GpBitmap** Bitmap);

GpStatus GdipGetImageWidth(GpImage* Image, uint32_t* Width);
GpStatus GdipGetImageHeight(GpImage* Image, uint32_t* Height);
GpStatus GdipGetImagePixelFormat(GpImage* Image, PixelFormat* Format);

// Graphics contexts draw into 24- and 32-bit bitmaps; an indexed bitmap has none.
GpStatus GdipGetImageGraphicsContext(GpImage* Image, GpGraphics** Graphics);
GpStatus GdipSetInterpolationMode(GpGraphics* Graphics, int32_t Mode);
GpStatus GdipGetInterpolationMode(GpGraphics* Graphics, int32_t* Mode);
GpStatus GdipDrawImageRect(GpGraphics* Graphics, GpImage* Image, float X, float Y, float Width, float Height);
GpStatus GdipDrawImageRectI(GpGraphics* Graphics, GpImage* Image, int32_t X, int32_t Y, int32_t Width,
                            int32_t Height);
GpStatus GdipDeleteGraphics(GpGraphics* Graphics);

// A new bitmap of the area in Format (indexed formats only from the same indexed format).
GpStatus GdipCloneBitmapAreaI(int32_t X, int32_t Y, int32_t Width, int32_t Height, PixelFormat Format,
                              GpBitmap* Source, GpBitmap** Result);

GpStatus GdipSaveImageToStream(GpImage* Image, IStream* Stream, const CLSID* Encoder,
                               const EncoderParameters* Params);
// A file that could not be written whole is removed again.
GpStatus GdipSaveImageToFile(GpImage* Image, const std::wstring& FileName, const CLSID* Encoder,
                             const EncoderParameters* Params);

GpStatus GdipDisposeImage(GpImage* Image);

// The hand-over of pictures without copying their pixels, where a BMP image in memory would
// only carry them from one side to the other:
// A bitmap of a device-independent bitmap held in memory (uncompressed 1, 4, 8 or 24 bits;
// anything else is NotImplemented): the very bitmap that decoding the BMP file image of Header,
// Colors and Bits would give, its rows read where they are. Keep holds that memory for the
// bitmap's life; the caller does not change it meanwhile.
GpStatus GdipCreateBitmapFromGdiDib(const TBitmapInfoHeader* Header, const TRGBQuad* Colors, const uint8_t* Bits,
                                    uint64_t BitsSize, std::shared_ptr<const void> Keep, GpBitmap** Bitmap);
// The BMP file image that GdipSaveImageToStream with the BMP encoder writes, in two parts: the
// headers and colour table (Headers), and the pixel rows that follow them (Rows). The rows move
// out of the bitmap when it holds them in that order, and the bitmap is then good only for
// disposing of; otherwise they are copied.
GpStatus GdipSaveImageToBmpParts(GpImage* Image, std::vector<uint8_t>& Headers, TPixelBlock& Rows);

// Reading pixels back (tests, tools): the row Y (0 = top) and the palette as 0xAARRGGBB.
GpStatus GdipGetImageRow(GpImage* Image, int32_t Y, const uint8_t** Row);
GpStatus GdipGetImagePaletteEntries(GpImage* Image, const uint32_t** Entries, int32_t* Count);

// For tests of the callers' error paths: hides the encoder of this MIME type from the list
// (Available false) or shows it again.
void GdipSetEncoderAvailable(const std::string& MimeType, bool Available);

// Paths: the program's texts are UTF-8, the API takes wide strings.
std::wstring Utf8ToWide(const std::string& S);
std::string WideToUtf8(const std::wstring& S);

}  // namespace mq
