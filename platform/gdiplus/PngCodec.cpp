// PNG through libpng, read from memory. libpng's errors come back by longjmp into C-style
// functions; the size limits are set before any row is allocated. Gamma and 16-bit samples are
// taken as the program's own PNG reader takes them, so that a PNG gives the same pixels
// whichever road reads it.
#include <array>
#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "platform/gdiplus/GpImage.h"
#include "platform/graphics/GammaTable.h"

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

// 16-bit samples to 8 bits as v × 255 / 65535, truncated, as the own reader's colour manager
// narrows them (libpng's own reductions round or cut to the high byte). Runs after libpng's
// transformations, on each row or pass row.
extern "C" void PngNarrow16(png_structp, png_row_infop Row, png_bytep Data) {
  if (Row->bit_depth != 16) return;
  const size_t Samples = size_t(Row->width) * Row->channels;
  for (size_t I = 0; I < Samples; ++I)
    Data[I] = static_cast<uint8_t>(((uint32_t(Data[2 * I]) << 8) | Data[2 * I + 1]) * 255u / 65535u);
  Row->bit_depth = 8;
  Row->pixel_depth = static_cast<png_byte>(8 * Row->channels);
  Row->rowbytes = Samples;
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
  if (R->Depth == 16) {
    png_set_read_user_transform_fn(R->Png, PngNarrow16);
    png_set_user_transform_info(R->Png, nullptr, 8, 0);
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

uint32_t BigEndian32(const uint8_t* P) {
  return (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | P[3];
}

// Chunk types as the own reader compares them: bit 5 (the letter case) of each byte ignored.
bool SameType(const uint8_t* Type, const char* Name) {
  for (int I = 0; I < 4; ++I)
    if (((Type[I] ^ static_cast<uint8_t>(Name[I])) & ~0x20) != 0) return false;
  return true;
}

// The gamma the own reader applies to the file, by its rules: the last gAMA chunk (in any letter
// case, of at least 4 bytes) before the image data; for a palette picture the last one before
// the palette, whose colours are fixed when it is read. A gAMA whose CRC is wrong is passed over,
// as libpng passes over damaged ancillary chunks. False when no gamma applies.
bool FindGamma(const GpSource& S, bool Indexed, float& Gamma) {
  bool Have = false, PaletteHave = false, SawPalette = false;
  uint32_t Value = 0, PaletteValue = 0;
  for (size_t P = 8; S.Size - P >= 8;) {
    const uint32_t Length = BigEndian32(S.Data + P);
    const uint8_t* Type = S.Data + P + 4;
    if (SameType(Type, "IDAT") || SameType(Type, "IEND") || uint64_t(Length) + 12 > S.Size - P) break;
    const uint8_t* Data = Type + 4;
    if (SameType(Type, "gAMA") && Length >= 4 &&
        crc32(crc32(0, Type, 4), Data, Length) == BigEndian32(Data + Length)) {
      Have = true;
      Value = BigEndian32(Data);
    } else if (SameType(Type, "PLTE")) {
      SawPalette = true;
      PaletteHave = Have;
      PaletteValue = Value;
    }
    P += 12 + size_t(Length);
  }
  if (Indexed) {
    Have = SawPalette && PaletteHave;
    Value = PaletteValue;
  }
  if (!Have) return false;
  Gamma = GammaOrDefault(PngGamma(Value), 1.0f);
  return true;
}

// The colour manager's table for that gamma against the display's, on the colour samples
// (palette entries, or blue, green and red of each pixel; alpha as it is).
void ApplyGamma(GpImage& Image, float Gamma) {
  std::array<uint8_t, 256> Table;
  BuildGammaTable(Gamma, StandardDisplayGamma, 8, 8, Table);
  if (IsIndexedPixelFormat(Image.Format)) {
    for (uint32_t& E : Image.Palette)
      E = (E & 0xFF000000u) | (uint32_t(Table[(E >> 16) & 0xFF]) << 16) | (uint32_t(Table[(E >> 8) & 0xFF]) << 8) |
          Table[E & 0xFF];
    return;
  }
  const int64_t Step = GetPixelFormatSize(Image.Format) / 8;
  for (int32_t Y = 0; Y < Image.Height; ++Y) {
    uint8_t* Row = Image.Row(Y);
    for (int64_t X = 0; X < Image.Width; ++X, Row += Step)
      for (int C = 0; C < 3; ++C) Row[C] = Table[Row[C]];
  }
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
  float Gamma;
  if (FindGamma(S, R.ColourType == PNG_COLOR_TYPE_PALETTE, Gamma)) ApplyGamma(Image, Gamma);
}

}  // namespace mq
