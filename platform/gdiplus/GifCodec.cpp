// The first frame of a GIF through giflib, on the logical screen, as an 8-bit indexed picture.
// The area the frame does not cover takes the transparent index when there is one, else the
// background index. A frame cut short keeps the rows that arrived.
#include <cstring>
#include <vector>

#include <gif_lib.h>

#include "platform/gdiplus/GpImage.h"

namespace mq {

namespace {

// A read cursor over the encoded bytes, which stay the caller's. Pos never passes Size, so Size -
// Pos in GifReadFn cannot wrap around.
struct GifInput {
  const uint8_t* Data;
  size_t Size;
  size_t Pos;
};

// giflib pulls its input through this, with UserData holding the pointer given to DGifOpen. A
// request past the end gets what is left: with Size 10 and Pos 8, a Count of 5 copies 2 bytes.
// giflib takes the short count as a read failure, which the decoder sees as GIF_ERROR.
extern "C" int GifReadFn(GifFileType* G, GifByteType* Out, int Count) {
  GifInput* In = static_cast<GifInput*>(G->UserData);
  if (Count <= 0) return 0;
  size_t N = static_cast<size_t>(Count);
  if (N > In->Size - In->Pos) N = In->Size - In->Pos;
  std::memcpy(Out, In->Data + In->Pos, N);
  In->Pos += N;
  return static_cast<int>(N);
}

// Closes the giflib handle on each way out of GpDecodeGif, exceptions from Fail and Allocate
// included. The colour maps belong to the handle, so Map must not be used after it.
struct GifCloser {
  GifFileType* G = nullptr;
  ~GifCloser() {
    if (G) {
      int E;
      DGifCloseFile(G, &E);
    }
  }
};

[[noreturn]] void Fail(const char* What) { throw GpError(InvalidParameter, std::string("GIF: ") + What); }

}  // namespace

// GIF87a and GIF89a both pass, as only their common first four bytes are compared.
bool GpIsGif(const GpSource& S) { return S.Size >= 6 && std::memcmp(S.Data, "GIF8", 4) == 0; }

void GpDecodeGif(const GpSource& S, GpImage& Image) {
  GifInput In{S.Data, S.Size, 0};
  int Err = 0;
  GifCloser C;
  C.G = DGifOpen(&In, GifReadFn, &Err);
  if (!C.G) Fail("cannot read the header");
  GifFileType* G = C.G;
  int Transparent = -1;
  for (;;) {
    GifRecordType Type;
    if (DGifGetRecordType(G, &Type) == GIF_ERROR) Fail("no picture in the file");
    if (Type == TERMINATE_RECORD_TYPE) Fail("no picture in the file");
    if (Type == EXTENSION_RECORD_TYPE) {
      int Code;
      GifByteType* Ext;
      if (DGifGetExtension(G, &Code, &Ext) == GIF_ERROR) Fail("bad extension");
      // Ext[0] is the length of the sub-block and its data starts at Ext + 1. A later control
      // block ahead of the frame replaces the index of an earlier one; without transparency giflib
      // gives -1, the starting value.
      if (Code == GRAPHICS_EXT_FUNC_CODE && Ext && Ext[0] >= 4) {
        GraphicsControlBlock Gcb;
        if (DGifExtensionToGCB(Ext[0], Ext + 1, &Gcb) == GIF_OK) Transparent = Gcb.TransparentColor;
      }
      // The extension must be read until Ext is null, or the next record would be looked for in
      // the middle of it.
      while (Ext) {
        if (DGifGetExtensionNext(G, &Ext) == GIF_ERROR) Fail("bad extension");
      }
      continue;
    }
    if (Type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(G) == GIF_ERROR) Fail("bad image descriptor");
    break;
  }
  const GifImageDesc& D = G->Image;
  int64_t FW = D.Width, FH = D.Height, FL = D.Left, FT = D.Top;
  if (FW < 1 || FH < 1 || FW > GpMaxSide || FH > GpMaxSide || FW * FH > GpMaxPixels) Fail("frame size out of range");
  int64_t SW = G->SWidth, SH = G->SHeight;
  // Without a usable screen size the screen becomes just large enough for the frame: Left 10 and
  // Width 20 give 30 columns.
  if (SW < 1 || SH < 1) {
    SW = FL + FW;
    SH = FT + FH;
  }
  if (SW > GpMaxSide || SH > GpMaxSide || SW * SH > GpMaxPixels) Fail("screen size out of range");

  const ColorMapObject* Map = D.ColorMap ? D.ColorMap : G->SColorMap;
  Image.Allocate(SW, SH, PixelFormat8bppIndexed, false);
  // Every index has an entry, so that a stray index never reads beyond the table.
  Image.Palette.assign(256, 0xFF000000u);
  if (Map && Map->Colors) {
    int N = Map->ColorCount > 256 ? 256 : Map->ColorCount;
    for (int I = 0; I < N; ++I)
      Image.Palette[I] = 0xFF000000u | (uint32_t(Map->Colors[I].Red) << 16) | (uint32_t(Map->Colors[I].Green) << 8) |
                         Map->Colors[I].Blue;
  } else {
    Image.SetGreyPalette();
  }
  uint8_t Fill = static_cast<uint8_t>(Transparent >= 0 && Transparent < 256 ? Transparent
                                      : (G->SBackGroundColor >= 0 && G->SBackGroundColor < 256 ? G->SBackGroundColor : 0));
  // Allocate leaves the pixels unset, so the whole screen is filled before any line is read; the
  // early return below relies on that for the rows that never came.
  for (int32_t Y = 0; Y < Image.Height; ++Y) std::memset(Image.Row(Y), Fill, static_cast<size_t>(Image.Width));

  std::vector<GifPixelType> Line(static_cast<size_t>(FW));
  auto Store = [&](int64_t Y) {
    int64_t DY = FT + Y;
    if (DY < 0 || DY >= SH) return;
    uint8_t* Row = Image.Row(static_cast<int32_t>(DY));
    for (int64_t X = 0; X < FW; ++X) {
      int64_t DX = FL + X;
      // A frame may reach past the right edge of the screen; those columns are dropped.
      if (DX < SW) Row[DX] = Line[static_cast<size_t>(X)];
    }
  };
  // Interlaced frames arrive in four passes.
  static const int Start[4] = {0, 4, 2, 1}, Step[4] = {8, 8, 4, 2};
  // With FH 10 the passes store rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
  const int Passes = D.Interlace ? 4 : 1;
  int64_t Arrived = 0;
  for (int P = 0; P < Passes; ++P) {
    int64_t From = D.Interlace ? Start[P] : 0, By = D.Interlace ? Step[P] : 1;
    for (int64_t Y = From; Y < FH; Y += By) {
      if (DGifGetLine(G, Line.data(), static_cast<int>(FW)) == GIF_ERROR) {
        if (Arrived == 0) Fail("no pixel data");
        return;  // cut short: the rows that arrived stay
      }
      Store(Y);
      ++Arrived;
    }
  }
}

}  // namespace mq
