#include "picture/UGdiPlus.h"

#include <memory>
#include <vector>

#include "picture/PxDIB.h"
#include "picture/PxStream.h"
#include "platform/gdiplus/LargeBlock.h"

namespace mq {

namespace {

// Started with the program's modules and shut down after them.
struct GdiPlusModule {
  uintptr_t Token = 0;
  GdiPlusModule() {
    GdiplusStartupInput Input;
    if (GdiplusStartup(&Token, &Input, nullptr) != Ok) Token = 0;
  }
  ~GdiPlusModule() {
    if (Token) GdiplusShutdown(Token);
  }
};
GdiPlusModule Module;

constexpr int32_t HandOverBufferSize = 16777216;

// Releases an adapter reference at scope end.
struct StreamRef {
  IStream* S;
  ~StreamRef() {
    if (S) S->Release();
  }
};

// Disposes of a bitmap at scope end.
struct BitmapRef {
  GpImage* B = nullptr;
  ~BitmapRef() {
    if (B) GdipDisposeImage(B);
  }
};

// The size of the BMP image the encoder writes for Image, so that the memory stream is sized once.
int64_t BmpImageSize(GpImage* Image) {
  uint32_t W = 0, H = 0;
  PixelFormat F = PixelFormatUndefined;
  if (GdipGetImageWidth(Image, &W) != Ok || GdipGetImageHeight(Image, &H) != Ok ||
      GdipGetImagePixelFormat(Image, &F) != Ok)
    return 0;
  const int64_t Stride = ((int64_t(W) * GetPixelFormatSize(F) + 31) / 32) * 4;
  const int64_t Colours = IsIndexedPixelFormat(F) ? (int64_t(1) << GetPixelFormatSize(F)) : 0;
  return 14 + 40 + Colours * 4 + Stride * H;
}

}  // namespace

int GetEncoderClsid(const std::string& MimeType, CLSID& Clsid) {
  uint32_t Count = 0, Size = 0;
  if (GdipGetImageEncodersSize(&Count, &Size) != Ok || Size == 0) return -1;
  std::vector<ImageCodecInfo> Encoders(Count);
  if (GdipGetImageEncoders(Count, Size, Encoders.data()) != Ok) return -1;
  for (uint32_t I = 0; I < Count; ++I) {
    if (Encoders[I].MimeType && MimeType == Encoders[I].MimeType) {
      Clsid = Encoders[I].Clsid;
      return static_cast<int>(I);
    }
  }
  return -1;
}

bool LoadWithGdiPlus(TGraphic& Target, const std::string& FileName, const GpDecodeHint* Hint) {
  GpImage* Bitmap = nullptr;
  try {
    const std::wstring Name = Utf8ToWide(FileName);
    const GpStatus Status =
        Hint ? GdipCreateBitmapFromFileHinted(Name, *Hint, &Bitmap) : GdipCreateBitmapFromFile(Name, &Bitmap);
    // A file the imaging layer cannot decode gives no bitmap: that is a failed load as well.
    if (Status != Ok || !Bitmap) {
      if (Bitmap) GdipDisposeImage(Bitmap);
      return false;
    }
    uint32_t FileW = 0, FileH = 0;
    GdipGetImageFileSize(Bitmap, &FileW, &FileH);
    GPImageToGraphic(Bitmap, Target);
    if (auto* Dib = dynamic_cast<TPxDIB*>(&Target)) Dib->SetOwnSize(static_cast<int32_t>(FileW), static_cast<int32_t>(FileH));
    return true;
  } catch (...) {
    if (Bitmap) GdipDisposeImage(Bitmap);
    return false;
  }
}

void GPImageToGraphic(GpImage*& Image, TGraphic& Target) {
  BitmapRef Owned{Image};
  Image = nullptr;
  CLSID Bmp{};
  if (GetEncoderClsid("image/bmp", Bmp) < 0) throw EGdiPlusError("BMP encoder not found");
  if (auto* Dib = dynamic_cast<TPxDIB*>(&Target)) {
    // The BMP image in its two parts: the container reads the headers with its BMP reader and
    // takes the rows over, so the pixels are never copied on the way.
    std::vector<uint8_t> Headers;
    TPixelBlock Rows;
    const GpStatus Status = GdipSaveImageToBmpParts(Owned.B, Headers, Rows);
    GdipDisposeImage(Owned.B);
    Owned.B = nullptr;
    if (Status != Ok) throw EGdiPlusError(std::string("BMP hand-over failed (status ") + std::to_string(Status) + ")");
    TMemoryStream HeaderStream;
    HeaderStream.WriteBuffer(Headers.data(), static_cast<int64_t>(Headers.size()));
    HeaderStream.Seek(0, TSeekOrigin::soBeginning);
    Dib->LoadFromBmpParts(HeaderStream, Rows);
    return;
  }
  // The memory stream is sized once for the whole image.
  TLargeMemoryStream Memory;
  Memory.Reserve(BmpImageSize(Owned.B));
  TPxBufferedStream Buffered(Memory, HandOverBufferSize);
  {
    StreamRef Adapter{CreateStreamAdapter(&Buffered, false)};
    const GpStatus Status = GdipSaveImageToStream(Owned.B, Adapter.S, &Bmp, nullptr);
    GdipDisposeImage(Owned.B);
    Owned.B = nullptr;
    if (Status != Ok) throw EGdiPlusError(std::string("BMP hand-over failed (status ") + std::to_string(Status) + ")");
  }
  Buffered.Seek(0, TSeekOrigin::soBeginning);
  Target.LoadFromStream(Buffered);
}

GpBitmap* GraphicToGPBitmap(const TGraphic& Source) {
  if (const auto* Dib = dynamic_cast<const TPxDIB*>(&Source)) {
    // The bitmap reads the container's rows where they are; a container sharing the data keeps
    // them alive and unchanged for the bitmap's life.
    const TPxDIBInfos& I = Dib->Data().Infos;
    auto Keep = std::make_shared<TPxDIB>();
    Keep->Assign(Dib);
    GpBitmap* Bitmap = nullptr;
    if (GdipCreateBitmapFromGdiDib(&I.Header, I.Colors, I.Bits, I.BitsSize, Keep, &Bitmap) == Ok && Bitmap)
      return Bitmap;
  }
  auto Memory = std::make_unique<TLargeMemoryStream>();
  if (const auto* Dib = dynamic_cast<const TPxDIB*>(&Source)) {
    const TPxDIBInfos& I = Dib->Data().Infos;
    Memory->Reserve(static_cast<int64_t>(14 + sizeof(TBitmapInfoHeader) + 1040 + I.BitsSize));
  }
  Source.SaveToStream(*Memory);
  // The bitmap is read from the start of the image just written.
  Memory->Seek(0, TSeekOrigin::soBeginning);
  StreamRef Adapter{CreateStreamAdapter(Memory.release(), true)};
  GpBitmap* Bitmap = nullptr;
  const GpStatus Status = GdipCreateBitmapFromStream(Adapter.S, &Bitmap);
  if (Status != Ok || !Bitmap) throw EGdiPlusError(std::string("bitmap from picture failed (status ") + std::to_string(Status) + ")");
  return Bitmap;
}

void GdiPlusResize(const TPxDIB& Src, TPxDIB& Dst, int32_t Width, int32_t Height, int32_t InterpolationMode) {
  if (Width < 1 || Height < 1) throw EGdiPlusError("GdiPlusResize: size out of range");
  BitmapRef S{GraphicToGPBitmap(Src)};
  PixelFormat Format = PixelFormatUndefined;
  GdipGetImagePixelFormat(S.B, &Format);
  // A palette bitmap has no graphics context; such a source is drawn in true colour.
  if (IsIndexedPixelFormat(Format)) Format = PixelFormat24bppRGB;
  BitmapRef B;
  GpStatus St = GdipCreateBitmapFromScan0(Width + 3, Height + 3, 0, Format, nullptr, &B.B);
  if (St != Ok) throw EGdiPlusError(std::string("GdiPlusResize: bitmap failed (status ") + std::to_string(St) + ")");
  GpGraphics* G = nullptr;
  St = GdipGetImageGraphicsContext(B.B, &G);
  if (St != Ok) throw EGdiPlusError(std::string("GdiPlusResize: graphics failed (status ") + std::to_string(St) + ")");
  St = GdipSetInterpolationMode(G, InterpolationMode);
  if (St == Ok) St = GdipDrawImageRect(G, S.B, 0.0f, 0.0f, static_cast<float>(Width + 3), static_cast<float>(Height + 3));
  GdipDeleteGraphics(G);
  if (St != Ok) throw EGdiPlusError(std::string("GdiPlusResize: drawing failed (status ") + std::to_string(St) + ")");
  GpBitmap* C = nullptr;
  St = GdipCloneBitmapAreaI(2, 2, Width, Height, Format, B.B, &C);
  if (St != Ok || !C) throw EGdiPlusError(std::string("GdiPlusResize: area copy failed (status ") + std::to_string(St) + ")");
  GPImageToGraphic(C, Dst);
}

}  // namespace mq
