// Builds a small bitmap from the input (depth, size, palette, pixels, transparency), writes it as
// a GIF with the reduction, ditherer and encoder the input picks, and reads the file back with
// the imaging layer's GIF decoder: the decoded indices and colours must be the frame's. Only the
// codec's own refusals may come out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "codecs/GIFPicture.h"
#include "platform/gdiplus/GdiPlus.h"

namespace {

using namespace mq;

struct TInput {
  const uint8_t* Data;
  size_t Size, Pos = 0;
  uint8_t Next() { return Size == 0 ? 0 : Data[Pos++ % Size]; }
};

void Check(bool Ok) {
  if (!Ok) std::abort();
}

// The written file decoded: the screen's indices and palette must be the frame's.
void ReadBack(TMemoryStream& File, TGIFPicture& Gif) {
  static const bool Started = [] {
    uintptr_t Token = 0;
    const GdiplusStartupInput Input;
    return GdiplusStartup(&Token, &Input, nullptr) == Ok;
  }();
  Check(Started);
  auto* Copy = new TMemoryStream;
  Copy->WriteBuffer(File.Memory(), File.Size());
  Copy->SetPosition(0);
  IStream* S = CreateStreamAdapter(Copy, true);
  GpImage* Image = nullptr;
  const GpStatus Status = GdipCreateBitmapFromStream(S, &Image);
  S->Release();
  Check(Status == Ok && Image != nullptr);
  TGIFSubImage* F = Gif.Images->GetFrame(0);
  uint32_t W = 0, H = 0;
  GdipGetImageWidth(Image, &W);
  GdipGetImageHeight(Image, &H);
  Check(W == static_cast<uint32_t>(F->Width()) && H == static_cast<uint32_t>(F->Height()));
  const uint32_t* Pal = nullptr;
  int32_t Count = 0;
  GdipGetImagePaletteEntries(Image, &Pal, &Count);
  TGIFColorMap& Map = F->ActiveColorMap();
  for (int I = 0; I < Map.Count && I < Count; ++I) {
    const TGIFColor& C = Map.Entry(I);
    Check((Pal[I] & 0xFFFFFF) == (uint32_t{C.Red} << 16 | uint32_t{C.Green} << 8 | C.Blue));
  }
  for (int32_t Y = 0; Y < F->Height(); ++Y) {
    const uint8_t* Row = nullptr;
    GdipGetImageRow(Image, Y, &Row);
    Check(std::memcmp(Row, F->GetScanline(Y), static_cast<size_t>(F->Width())) == 0);
  }
  GdipDisposeImage(Image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 8) return 0;
  static const TPixelFormat Formats[] = {TPixelFormat::pf1bit,  TPixelFormat::pf4bit,  TPixelFormat::pf8bit,
                                         TPixelFormat::pf24bit, TPixelFormat::pf32bit, TPixelFormat::pf16bit};
  const TPixelFormat Format = Formats[Data[0] % 6];
  const int W = 1 + Data[1] % 48, H = 1 + Data[2] % 48;
  const auto Reduction = static_cast<TGIFColorReduction>(Data[3] % 11);
  const auto Dither = static_cast<TGIFDitherMode>(Data[4] % 8);
  const auto Compression = static_cast<TGIFEncoderKind>(Data[5] & 1);
  const int Bits = Data[6] % 10;
  const uint8_t Flags = Data[7];
  TInput In{Data + 8, Size - 8};

  TBitmap B;
  B.SetPixelFormat(Format);
  const int Depth = PixelFormatBits(Format);
  if (Depth <= 8) {
    const int N = 1 + In.Next() % (1 << Depth);
    TPaletteEntry P[256];
    for (int I = 0; I < N; ++I) P[I] = {In.Next(), In.Next(), In.Next(), 0};
    B.SetPalette(CreatePalette(P, N));
  }
  B.SetSize(W, H);
  for (int32_t Y = 0; Y < H; ++Y) {
    uint8_t* Row = B.ScanLine(Y);
    for (int64_t X = 0; X < B.RowSize(); ++X) Row[X] = In.Next();
  }
  B.SetTransparent((Flags & 1) != 0);

  TGIFPicture Gif;
  Gif.ColorReduction = Reduction;
  Gif.DitherMode = Dither;
  Gif.Compression = Compression;
  Gif.ReductionBits = Bits;
  try {
    Gif.Assign(&B);
  } catch (const GIFException&) {
    return 0;  // more than 256 colours without reduction, or a depth outside 1..8
  }
  if (Gif.Images->GetFrame(0)->Empty()) return 0;
  // Now and then the table moves to the image, so that the frame keeps an interlace flag.
  if (Flags & 2) {
    TGIFSubImage* F = Gif.Images->GetFrame(0);
    Gif.Header->ColorMap.Assign(&F->ColorMap);
    F->ColorMap.Clear();
    F->Descriptor.Flags = ImageInterlaced;
  }
  TMemoryStream File;
  try {
    Gif.SaveToStream(File);
  } catch (const GIFException&) {
    return 0;  // an indexed pixel beyond its palette, or an empty colour table
  }
  ReadBack(File, Gif);
  return 0;
}
