// The bitmap behind the flat API and the codec entry points (inside platform/gdiplus only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdiplus/GdiPlus.h"

namespace mq {

// The decoders' size limits: a side and the whole picture.
constexpr int64_t GpMaxSide = 65535;
constexpr int64_t GpMaxPixels = int64_t(1) << 28;

// A decoder's or encoder's failure; caught inside the API and turned into a status.
class GpError : public Exception {
 public:
  GpError(GpStatus S, std::string Message) : Exception(std::move(Message)), Status(S) {}
  const char* ClassName() const override { return "GpError"; }
  GpStatus Status;
};

// Frees a pixel block of the given size (see LargeBlock.h).
struct GpBlockFree {
  size_t Size;
  void operator()(uint8_t* P) const;
};

class GpImage {
 public:
  GpImage() = default;
  ~GpImage();
  GpImage(const GpImage&) = delete;
  GpImage& operator=(const GpImage&) = delete;

  // Shapes the bitmap with rows of its own, bottom-up in memory as a BMP file keeps them.
  // Clear false leaves them as they come, for decoders that fill every row. Raises GpError.
  void Allocate(int64_t W, int64_t H, PixelFormat F, bool Clear);
  // Rows that live in a stream's memory (which the bitmap keeps referenced); Step may be
  // negative. Writers call MakeWritable first.
  void Borrow(int32_t W, int32_t H, PixelFormat F, const uint8_t* Top, int64_t Step, IStream* Keep);
  void MakeWritable();
  bool Borrowed() const { return Keep_ != nullptr; }

  uint8_t* Row(int32_t Y) { return Top_ + Y * Step_; }
  const uint8_t* Row(int32_t Y) const { return Top_ + Y * Step_; }
  // Bytes of one row's pixels (without padding) and of a row with padding.
  int64_t RowBytes() const { return (int64_t(Width) * GetPixelFormatSize(Format) + 7) / 8; }
  static int64_t Stride(int64_t W, PixelFormat F) { return ((W * GetPixelFormatSize(F) + 31) / 32) * 4; }
  // The pixel rows as one bottom-up block of Stride x Height bytes, when they are stored so.
  const uint8_t* BottomUpBlock() const;

  int32_t Width = 0;
  int32_t Height = 0;
  PixelFormat Format = PixelFormatUndefined;
  std::vector<uint32_t> Palette;  // 0xAARRGGBB
  // Grey palette of 256 entries for 8-bit grey pictures.
  void SetGreyPalette();

 private:
  std::unique_ptr<uint8_t[], GpBlockFree> Own_{nullptr, GpBlockFree{0}};
  uint8_t* Top_ = nullptr;
  int64_t Step_ = 0;
  IStream* Keep_ = nullptr;
};

// Bytes to decode: a view of a file's or a stream's contents.
struct GpSource {
  const uint8_t* Data = nullptr;
  size_t Size = 0;
};

// Decoders: each fills Image or raises GpError (no other exception leaves them).
bool GpIsBmp(const GpSource& S);
bool GpIsJpeg(const GpSource& S);
bool GpIsPng(const GpSource& S);
bool GpIsGif(const GpSource& S);
bool GpIsTiff(const GpSource& S);
// Keep: when not null, an uncompressed BMP may borrow its rows from S (owned by Keep).
void GpDecodeBmp(const GpSource& S, GpImage& Image, IStream* Keep);
void GpDecodeJpeg(const GpSource& S, GpImage& Image);
void GpDecodePng(const GpSource& S, GpImage& Image);
void GpDecodeGif(const GpSource& S, GpImage& Image);
void GpDecodeTiff(const GpSource& S, GpImage& Image);

// Encoders write to Out and raise GpError (InvalidParameter for a bad parameter).
void GpEncodeBmp(const GpImage& Image, TStream& Out);
void GpEncodeJpeg(const GpImage& Image, int32_t Quality, TStream& Out);
void GpEncodeTiff(const GpImage& Image, TStream& Out);

// One row of the picture as 32-bit BGRA (palette resolved), for encoders and the scaler.
void GpRowToBGRA(const GpImage& Image, int32_t Y, uint8_t* Out);

// The scaler behind the graphics context: draws Src over the rectangle of Dst given by the
// destination origin and size (already rounded), clipped to Dst.
void GpDrawScaled(GpImage& Dst, const GpImage& Src, int64_t X, int64_t Y, int64_t W, int64_t H, int32_t Mode);

}  // namespace mq
