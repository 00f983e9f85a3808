// PNG through libpng, read from memory. libpng's errors come back by longjmp into C-style
// functions; the size limits are set before any row is allocated.
#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>

#include "platform/gdiplus/GpImage.h"

namespace mq {

namespace {

struct PngReader {
  png_structp Png;
  png_infop Info;
  const uint8_t* Data;
  size_t Size;
  size_t Pos;
  char Message[128];
  // What the header gave.
  png_uint_32 Width, Height;
  int Depth, ColourType, Interlace;
  bool HasTrns;
  // How the rows arrive.
  PixelFormat Format;
  bool TwoBit;  // 2-bit palette rows, widened to 4 bits after reading
};

extern "C" void PngError(png_structp P, png_const_charp Msg) {
  PngReader* R = static_cast<PngReader*>(png_get_error_ptr(P));
  std::strncpy(R->Message, Msg ? Msg : "error", sizeof R->Message - 1);
  R->Message[sizeof R->Message - 1] = 0;
  png_longjmp(P, 1);
}

extern "C" void PngWarning(png_structp, png_const_charp) {}

extern "C" void PngRead(png_structp P, png_bytep Out, size_t Count) {
  PngReader* R = static_cast<PngReader*>(png_get_io_ptr(P));
  if (Count > R->Size - R->Pos) png_error(P, "unexpected end of file");
  std::memcpy(Out, R->Data + R->Pos, Count);
  R->Pos += Count;
}

// Reads the header and sets the transformations; 0 on success.
int PngStart(PngReader* R) {
  if (setjmp(png_jmpbuf(R->Png))) return 1;
  png_set_user_limits(R->Png, static_cast<png_uint_32>(GpMaxSide), static_cast<png_uint_32>(GpMaxSide));
  png_set_chunk_malloc_max(R->Png, 64u << 20);
  png_set_read_fn(R->Png, R, PngRead);
  png_read_info(R->Png, R->Info);
  png_get_IHDR(R->Png, R->Info, &R->Width, &R->Height, &R->Depth, &R->ColourType, &R->Interlace, nullptr, nullptr);
  if (int64_t(R->Width) * int64_t(R->Height) > GpMaxPixels) png_error(R->Png, "picture size out of range");
  R->HasTrns = png_get_valid(R->Png, R->Info, PNG_INFO_tRNS) != 0;
  R->TwoBit = false;
  if (R->Depth == 16) png_set_scale_16(R->Png);  // rounded, not cut
  switch (R->ColourType) {
    case PNG_COLOR_TYPE_PALETTE:
      if (R->HasTrns) {
        png_set_palette_to_rgb(R->Png);
        png_set_tRNS_to_alpha(R->Png);
        png_set_bgr(R->Png);
        R->Format = PixelFormat32bppARGB;
      } else {
        R->Format = R->Depth == 1 ? PixelFormat1bppIndexed : R->Depth == 8 ? PixelFormat8bppIndexed : PixelFormat4bppIndexed;
        R->TwoBit = R->Depth == 2;
      }
      break;
    case PNG_COLOR_TYPE_GRAY:
      if (R->HasTrns) {
        png_set_expand(R->Png);
        png_set_gray_to_rgb(R->Png);
        png_set_tRNS_to_alpha(R->Png);
        png_set_bgr(R->Png);
        R->Format = PixelFormat32bppARGB;
      } else {
        png_set_expand_gray_1_2_4_to_8(R->Png);
        R->Format = PixelFormat8bppIndexed;
      }
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      png_set_gray_to_rgb(R->Png);
      png_set_bgr(R->Png);
      R->Format = PixelFormat32bppARGB;
      break;
    case PNG_COLOR_TYPE_RGB:
      png_set_bgr(R->Png);
      if (R->HasTrns) {
        png_set_tRNS_to_alpha(R->Png);
        R->Format = PixelFormat32bppARGB;
      } else {
        R->Format = PixelFormat24bppRGB;
      }
      break;
    default:  // RGB with alpha
      png_set_bgr(R->Png);
      R->Format = PixelFormat32bppARGB;
      break;
  }
  png_set_interlace_handling(R->Png);
  png_read_update_info(R->Png, R->Info);
  return 0;
}

int PngRows(PngReader* R, uint8_t** Rows) {
  if (setjmp(png_jmpbuf(R->Png))) return 1;
  png_read_image(R->Png, Rows);
  return 0;
}

// The palette of an indexed picture (0 on success).
int PngPalette(PngReader* R, uint32_t* Out, int* Count) {
  if (setjmp(png_jmpbuf(R->Png))) return 1;
  png_colorp Pal = nullptr;
  int N = 0;
  *Count = 0;
  if (png_get_PLTE(R->Png, R->Info, &Pal, &N) && Pal) {
    if (N > 256) N = 256;
    for (int I = 0; I < N; ++I)
      Out[I] = 0xFF000000u | (uint32_t(Pal[I].red) << 16) | (uint32_t(Pal[I].green) << 8) | Pal[I].blue;
    *Count = N;
  }
  return 0;
}

struct PngDestroyer {
  PngReader* R;
  ~PngDestroyer() {
    if (R->Png) png_destroy_read_struct(&R->Png, R->Info ? &R->Info : nullptr, nullptr);
  }
};

}  // namespace

bool GpIsPng(const GpSource& S) {
  static const uint8_t Sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return S.Size >= 8 && std::memcmp(S.Data, Sig, 8) == 0;
}

void GpDecodePng(const GpSource& S, GpImage& Image) {
  PngReader R{};
  R.Data = S.Data;
  R.Size = S.Size;
  PngDestroyer Guard{&R};
  R.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &R, PngError, PngWarning);
  if (!R.Png) throw GpError(OutOfMemory, "PNG: out of memory");
  R.Info = png_create_info_struct(R.Png);
  if (!R.Info) throw GpError(OutOfMemory, "PNG: out of memory");
  if (PngStart(&R) != 0) throw GpError(InvalidParameter, std::string("PNG: ") + R.Message);
  Image.Allocate(R.Width, R.Height, R.Format, false);
  if (IsIndexedPixelFormat(R.Format)) {
    if (R.ColourType == PNG_COLOR_TYPE_GRAY) {
      Image.SetGreyPalette();
    } else {
      uint32_t Pal[256];
      int N = 0;
      if (PngPalette(&R, Pal, &N) != 0) throw GpError(InvalidParameter, std::string("PNG: ") + R.Message);
      // Indices beyond a short palette show black rather than reading past it.
      Image.Palette.assign(size_t(1) << GetPixelFormatSize(R.Format), 0xFF000000u);
      for (int I = 0; I < N && size_t(I) < Image.Palette.size(); ++I) Image.Palette[I] = Pal[I];
    }
  }
  // 2-bit rows need twice their bytes once widened; they are read into the first half.
  std::vector<uint8_t*> Rows(R.Height);
  for (png_uint_32 Y = 0; Y < R.Height; ++Y) Rows[Y] = Image.Row(static_cast<int32_t>(Y));
  if (PngRows(&R, Rows.data()) != 0) throw GpError(InvalidParameter, std::string("PNG: ") + R.Message);
  if (R.TwoBit) {
    const int64_t W = R.Width;
    for (png_uint_32 Y = 0; Y < R.Height; ++Y) {
      uint8_t* Row = Rows[Y];
      for (int64_t X = W - 1; X >= 0; --X) {
        uint8_t V = (Row[X >> 2] >> (6 - 2 * (X & 3))) & 3;
        uint8_t& D = Row[X >> 1];
        D = (X & 1) ? static_cast<uint8_t>((D & 0xF0) | V) : static_cast<uint8_t>((D & 0x0F) | (V << 4));
      }
    }
  }
}

}  // namespace mq
