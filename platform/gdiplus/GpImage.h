// The bitmap behind the flat API and the codec entry points (inside platform/gdiplus only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdiplus/GdiPlus.h"
#include "platform/graphics/PixelBlock.h"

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

class GpImage {
 public:
  GpImage() = default;
  ~GpImage() = default;
  GpImage(const GpImage&) = delete;
  GpImage& operator=(const GpImage&) = delete;

  // Shapes the bitmap with rows of its own, bottom-up in memory as a BMP file keeps them.
  // Clear false leaves the pixels as they come (the padding at the end of each row is still
  // cleared), for decoders that fill every row. Raises GpError.
  void Allocate(int64_t W, int64_t H, PixelFormat F, bool Clear);
  // Rows that live in memory someone else owns; Keep holds that memory for the bitmap's life.
  // Step may be negative. Writers call MakeWritable first.
  void Borrow(int32_t W, int32_t H, PixelFormat F, const uint8_t* Top, int64_t Step, std::shared_ptr<const void> Keep);
  void MakeWritable();
  bool Borrowed() const { return Keep_ != nullptr; }
  // The rows as one block in BMP order, handed over whole when the bitmap owns them so (the
  // bitmap then has no pixels left); otherwise a copy in that order. Raises GpError.
  TPixelBlock TakeBmpRows();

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
  // The picture's size in its file: Width x Height, but for a JPEG decoded at a reduced scale.
  int32_t FileWidth = 0;
  int32_t FileHeight = 0;
  // Told the bytes of every pixel block Allocate is about to take (the caller of a decode may
  // wait there to bound the memory of several decodes); may be null.
  const std::function<void(uint64_t)>* Reserve = nullptr;

 private:
  TPixelBlock Own_;
  uint8_t* Top_ = nullptr;
  int64_t Step_ = 0;
  std::shared_ptr<const void> Keep_;
};

// Holds a reference to the stream for as long as the holder lives.
std::shared_ptr<const void> HoldStream(IStream* Stream);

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
// DrawSize, when given, may let a JPEG be decoded at a reduced DCT scale (see GpDecodeHint).
void GpDecodeJpeg(const GpSource& S, GpImage& Image, const GpDrawSize* DrawSize = nullptr);
// The same from an open file: its first bytes (Head) are read already, at most Left more follow.
// The rest is read in small pieces as the decoder asks, never held whole.
void GpDecodeJpegFile(int Fd, int64_t Left, const std::vector<uint8_t>& Head, GpImage& Image, const GpDrawSize* DrawSize);
void GpDecodePng(const GpSource& S, GpImage& Image);
void GpDecodeGif(const GpSource& S, GpImage& Image);
void GpDecodeTiff(const GpSource& S, GpImage& Image);

// Encoders write to Out and raise GpError (InvalidParameter for a bad parameter).
void GpEncodeBmp(const GpImage& Image, TStream& Out);
// The file header, info header and colour table that GpEncodeBmp writes ahead of the rows.
std::vector<uint8_t> GpBmpHeaders(const GpImage& Image);
void GpEncodeJpeg(const GpImage& Image, int32_t Quality, TStream& Out);
void GpEncodeTiff(const GpImage& Image, TStream& Out);

// One row of the picture as 32-bit BGRA (palette resolved), for encoders and the scaler.
void GpRowToBGRA(const GpImage& Image, int32_t Y, uint8_t* Out);

// The scaler behind the graphics context: draws Src over the rectangle of Dst given by the
// destination origin and size (already rounded), clipped to Dst.
void GpDrawScaled(GpImage& Dst, const GpImage& Src, int64_t X, int64_t Y, int64_t W, int64_t H, int32_t Mode);

}  // namespace mq
