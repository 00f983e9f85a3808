// Test helpers for bitmaps of the imaging layer: ownership, loading, encoders and comparing rows.
// Header-only, shared by the imaging tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gdiplus/GdiPlus.h"

namespace mq {

// Owns one image and disposes of it at the end of the scope. Hand it on by reference, since a copy
// would dispose of the same image twice.
struct Bitmap {
  GpBitmap* B = nullptr;
  ~Bitmap() {
    if (B) GdipDisposeImage(B);
  }
};

// Out should be a fresh Bitmap: nothing here disposes of an image it already holds.
inline GpStatus Load(const std::string& Path, Bitmap& Out) { return GdipCreateBitmapFromFile(Utf8ToWide(Path), &Out.B); }

inline GpStatus FromBytes(const std::vector<uint8_t>& Bytes, Bitmap& Out) {
  auto* Mem = new TMemoryStream;
  if (!Bytes.empty()) Mem->WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  // Writing left the position at the end, so without this the decoder would find nothing to read.
  Mem->SetPosition(0);
  IStream* S = CreateStreamAdapter(Mem, true);
  GpStatus St = GdipCreateBitmapFromStream(S, &Out.B);
  // Drops this function's reference on success and failure alike. Mem is not deleted here, as the
  // adapter was created with true to take it over.
  S->Release();
  return St;
}

inline CLSID Encoder(const char* Mime) {
  uint32_t N = 0, Size = 0;
  // The first call gives the count and size that the second one needs for its buffer.
  GdipGetImageEncodersSize(&N, &Size);
  std::vector<ImageCodecInfo> E(N);
  GdipGetImageEncoders(N, Size, E.data());
  for (const auto& I : E)
    if (std::strcmp(I.MimeType, Mime) == 0) return I.Clsid;
  ADD_FAILURE() << "no encoder " << Mime;
  return {};
}

inline PixelFormat FormatOf(GpBitmap* B) {
  PixelFormat F = PixelFormatUndefined;
  GdipGetImagePixelFormat(B, &F);
  return F;
}

// Rows of two bitmaps of one format are byte-equal.
inline void ExpectSamePixels(GpBitmap* A, GpBitmap* B) {
  uint32_t W, H, W2, H2;
  GdipGetImageWidth(A, &W);
  GdipGetImageHeight(A, &H);
  GdipGetImageWidth(B, &W2);
  GdipGetImageHeight(B, &H2);
  ASSERT_EQ(W, W2);
  ASSERT_EQ(H, H2);
  ASSERT_EQ(FormatOf(A), FormatOf(B));
  // Rounds the bits of a row up to whole bytes and leaves out any padding: 33 pixels at 1 bit give
  // (33 + 7) / 8 = 5 bytes.
  const size_t Bytes = (size_t(W) * GetPixelFormatSize(FormatOf(A)) + 7) / 8;
  for (uint32_t Y = 0; Y < H; ++Y) {
    const uint8_t *RA, *RB;
    GdipGetImageRow(A, static_cast<int32_t>(Y), &RA);
    GdipGetImageRow(B, static_cast<int32_t>(Y), &RB);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(std::memcmp(RA, RB, Bytes), 0) << "row " << Y;
  }
}

}  // namespace mq
