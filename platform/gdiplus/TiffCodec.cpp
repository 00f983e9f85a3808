// TIFF through libtiff: the first page read from memory, TIFF files written with LZW. libtiff's
// messages go to handlers of this handle only (kept as the error text, never printed), and its
// single allocations are capped.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <tiffio.h>

#include "platform/gdiplus/GpImage.h"

namespace mq {

namespace {

// Decodes the first page of a TIFF held in memory and encodes a picture as one, with libtiff doing
// its input and output through callbacks on a TiffIo. GpDecodeTiff opens the data, checks the size
// and tries ReadIndexed, then ReadDirectRgb; what both decline goes through libtiff's RGBA
// conversion. GpEncodeTiff collects the file in a vector and hands it to the stream at the end.
// The TiffIo carries position, size and the first error text, and has to outlive the TiffHandle,
// because closing the handle can still call back into it.
struct TiffIo {
  const uint8_t* Data = nullptr;  // reading
  std::vector<uint8_t>* Out = nullptr;  // writing
  uint64_t Size = 0;
  uint64_t Pos = 0;
  std::string Message;
};

// Keeps only the first message, so that Fail reports where the trouble began. The non-zero return
// tells libtiff the message is dealt with, which keeps its global handlers out of it.
extern "C" int TiffOnError(TIFF*, void* User, const char* Module, const char* Fmt, va_list Ap) {
  TiffIo* Io = static_cast<TiffIo*>(User);
  if (Io && Io->Message.empty()) {
    char Buf[256];
    std::vsnprintf(Buf, sizeof Buf, Fmt, Ap);
    // The assignment may throw, and an exception must not unwind through libtiff's C frames; the
    // text is simply lost then.
    try {
      Io->Message = Buf;
    } catch (...) {
    }
  }
  return 1;
}

// Warnings are dropped, not stored: GpEncodeTiff takes a non-empty Message as a failure, so a mere
// warning must not end up there.
extern "C" int TiffOnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Copies up to Count bytes from Pos and moves Pos on; at or past the end it returns 0. When there
// is an output vector it reads from that, so libtiff can read back what it has written.
extern "C" tmsize_t TiffRead(thandle_t H, void* Buf, tmsize_t Count) {
  TiffIo* Io = static_cast<TiffIo*>(H);
  const uint8_t* Src = Io->Data;
  std::vector<uint8_t>* Out = Io->Out;
  if (Count <= 0 || Io->Pos >= Io->Size) return 0;
  uint64_t N = static_cast<uint64_t>(Count);
  // Pos is below Size here, so the subtraction cannot wrap. With Size 100, Pos 90 and Count 64,
  // ten bytes are copied.
  if (N > Io->Size - Io->Pos) N = Io->Size - Io->Pos;
  std::memcpy(Buf, Out ? Out->data() + Io->Pos : Src + Io->Pos, static_cast<size_t>(N));
  Io->Pos += N;
  return static_cast<tmsize_t>(N);
}

extern "C" tmsize_t TiffWrite(thandle_t H, void* Buf, tmsize_t Count) {
  TiffIo* Io = static_cast<TiffIo*>(H);
  if (!Io->Out || Count < 0) return -1;
  uint64_t End = Io->Pos + static_cast<uint64_t>(Count);
  try {
    // A seek may have left Pos beyond the end; the resize then fills the gap with zeros. Bytes
    // inside the vector are overwritten in place, as when libtiff goes back to patch an offset.
    if (End > Io->Out->size()) Io->Out->resize(static_cast<size_t>(End));
  } catch (...) {
    return -1;  // nothing may escape into the library
  }
  std::memcpy(Io->Out->data() + Io->Pos, Buf, static_cast<size_t>(Count));
  Io->Pos = End;
  // Size is the furthest end written so far, so a later write near the start does not shrink the
  // file.
  if (End > Io->Size) Io->Size = End;
  return Count;
}

// Off is unsigned, so a backward step arrives as a huge value and turns negative again through the
// cast. A target before the start is refused, while one past the end is allowed: TiffRead then
// gives 0 bytes and TiffWrite fills the gap.
extern "C" toff_t TiffSeek(thandle_t H, toff_t Off, int Whence) {
  TiffIo* Io = static_cast<TiffIo*>(H);
  int64_t Base = Whence == SEEK_SET ? 0 : Whence == SEEK_CUR ? static_cast<int64_t>(Io->Pos) : static_cast<int64_t>(Io->Size);
  int64_t To = Base + static_cast<int64_t>(Off);
  if (To < 0) return static_cast<toff_t>(-1);
  Io->Pos = static_cast<uint64_t>(To);
  return static_cast<toff_t>(To);
}

extern "C" int TiffClose(thandle_t) { return 0; }
extern "C" toff_t TiffSize(thandle_t H) { return static_cast<TiffIo*>(H)->Size; }
extern "C" int TiffMap(thandle_t H, void** Base, toff_t* Size) {
  TiffIo* Io = static_cast<TiffIo*>(H);
  if (!Io->Data) return 0;
  *Base = const_cast<uint8_t*>(Io->Data);
  *Size = Io->Size;
  return 1;
}
extern "C" void TiffUnmap(thandle_t, void*, toff_t) {}

// Owns the open TIFF and its options, and releases them on exceptions too. Whoever closes T by
// hand must set it to nullptr, or the destructor closes it a second time.
struct TiffHandle {
  TIFF* T = nullptr;
  TIFFOpenOptions* Options = nullptr;
  ~TiffHandle() {
    if (T) TIFFClose(T);
    if (Options) TIFFOpenOptionsFree(Options);
  }
};

// Stores each object in H as soon as it exists, so the caller's TiffHandle releases it if a later
// step throws. The options have to be complete before the open, which already reads the header and
// may report errors.
void Open(TiffHandle& H, TiffIo& Io, const char* Mode) {
  H.Options = TIFFOpenOptionsAlloc();
  if (!H.Options) throw GpError(OutOfMemory, "TIFF: out of memory");
  // The cap leaves room for a block of four bytes for each of GpMaxPixels pixels, plus 4096 bytes;
  // a damaged file asking for more in one piece gets an error instead of the memory.
  TIFFOpenOptionsSetMaxSingleMemAlloc(H.Options, static_cast<tmsize_t>(GpMaxPixels * 4 + 4096));
  TIFFOpenOptionsSetErrorHandlerExtR(H.Options, TiffOnError, &Io);
  TIFFOpenOptionsSetWarningHandlerExtR(H.Options, TiffOnWarning, &Io);
  H.T = TIFFClientOpenExt("memory", Mode, &Io, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                          Io.Data ? TiffMap : nullptr, TiffUnmap, H.Options);
  if (!H.T) throw GpError(InvalidParameter, "TIFF: " + (Io.Message.empty() ? std::string("cannot open") : Io.Message));
}

// The message libtiff left says more than What, which serves only when there is none.
[[noreturn]] void Fail(const TiffIo& Io, const char* What) {
  throw GpError(InvalidParameter, std::string("TIFF: ") + (Io.Message.empty() ? What : Io.Message));
}

// Palette, bilevel and grey strips keep their indices: 1 and 4 (palette) or 8 bits a pixel.
bool ReadIndexed(TIFF* T, TiffIo& Io, GpImage& Image, int64_t W, int64_t H) {
  uint16_t Photo = 0, Spp = 1, Bps = 1, Planar = PLANARCONFIG_CONTIG;
  TIFFGetField(T, TIFFTAG_PHOTOMETRIC, &Photo);
  TIFFGetFieldDefaulted(T, TIFFTAG_SAMPLESPERPIXEL, &Spp);
  TIFFGetFieldDefaulted(T, TIFFTAG_BITSPERSAMPLE, &Bps);
  TIFFGetFieldDefaulted(T, TIFFTAG_PLANARCONFIG, &Planar);
  uint16_t Comp = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(T, TIFFTAG_COMPRESSION, &Comp);
  const bool Palette = Photo == PHOTOMETRIC_PALETTE;
  const bool Grey = Photo == PHOTOMETRIC_MINISBLACK || Photo == PHOTOMETRIC_MINISWHITE;
  if ((!Palette && !Grey) || Spp != 1 || TIFFIsTiled(T) || Comp == COMPRESSION_OJPEG) return false;
  if (Bps != 1 && Bps != 4 && Bps != 8) return false;
  const int Max = (1 << Bps) - 1;
  std::vector<uint32_t> Pal(size_t(Max) + 1);
  if (Palette) {
    uint16_t *R = nullptr, *G = nullptr, *B = nullptr;
    if (!TIFFGetField(T, TIFFTAG_COLORMAP, &R, &G, &B) || !R || !G || !B) return false;
    // Some writers store 8-bit values in the 16-bit table.
    bool Eight = true;
    for (int I = 0; I <= Max; ++I)
      if (R[I] > 255 || G[I] > 255 || B[I] > 255) Eight = false;
    for (int I = 0; I <= Max; ++I) {
      // Scales 0..65535 to 0..255 with rounding: 65535 gives 255 and 32768 gives 128. A table with
      // no entry above 255 is taken as 8-bit already and passes unchanged.
      auto To8 = [Eight](uint32_t V) { return Eight ? V : (V * 255 + 32767) / 65535; };
      uint32_t r = To8(R[I]), g = To8(G[I]), b = To8(B[I]);
      Pal[I] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  } else {
    for (int I = 0; I <= Max; ++I) {
      uint32_t V = static_cast<uint32_t>(I * 255 / Max);
      if (Photo == PHOTOMETRIC_MINISWHITE) V = 255 - V;
      Pal[I] = 0xFF000000u | (V << 16) | (V << 8) | V;
    }
  }
  // Grey of 4 bits widens to the 8-bit grey picture.
  const bool Widen = Grey && Bps == 4;
  PixelFormat F = Bps == 1 ? PixelFormat1bppIndexed : (Bps == 4 && !Widen) ? PixelFormat4bppIndexed : PixelFormat8bppIndexed;
  tmsize_t Line = TIFFScanlineSize(T);
  // The loop below takes (W * Bps + 7) / 8 bytes from each line, so a shorter line would be read
  // past its end. Ten pixels of 1 bit need 2 bytes.
  if (Line <= 0 || Line < (W * Bps + 7) / 8) Fail(Io, "bad scan line size");
  Image.Allocate(W, H, F, false);
  if (Widen) {
    Image.Palette.resize(256);
    for (int I = 0; I < 256; ++I) {
      uint32_t V = Photo == PHOTOMETRIC_MINISWHITE ? 255 - I : I;
      Image.Palette[I] = 0xFF000000u | (V << 16) | (V << 8) | V;
    }
  } else {
    Image.Palette = Pal;
  }
  std::vector<uint8_t> Buf(static_cast<size_t>(Line));
  // A damaged line (a fax line without its end code, say) keeps what the codec made of it, as
  // the colour road of libtiff does; a page of which no line decodes fails.
  int64_t Decoded = 0;
  for (int64_t Y = 0; Y < H; ++Y) {
    if (TIFFReadScanline(T, Buf.data(), static_cast<uint32_t>(Y), 0) >= 0) ++Decoded;
    uint8_t* D = Image.Row(static_cast<int32_t>(Y));
    if (Widen) {
      // The left pixel of each pair sits in the high four bits. Multiplying by 17 stretches 0..15
      // to 0..255, so 7 becomes 119 and 15 becomes 255, matching the 256-entry grey palette set
      // above.
      for (int64_t X = 0; X < W; ++X) D[X] = static_cast<uint8_t>(((Buf[X >> 1] >> ((X & 1) ? 0 : 4)) & 15) * 17);
    } else {
      std::memcpy(D, Buf.data(), static_cast<size_t>((W * Bps + 7) / 8));
    }
  }
  if (Decoded == 0) Fail(Io, "cannot read a scan line");
  return true;
}

// 8-bit RGB and RGBA strips are taken as they are: libtiff's colour road would premultiply
// straight alpha, and these need no conversion.
bool ReadDirectRgb(TIFF* T, TiffIo& Io, GpImage& Image, int64_t W, int64_t H) {
  uint16_t Photo = 0, Spp = 1, Bps = 1, Planar = PLANARCONFIG_CONTIG, Comp = COMPRESSION_NONE, Extra = 0;
  uint16_t* Kinds = nullptr;
  TIFFGetField(T, TIFFTAG_PHOTOMETRIC, &Photo);
  TIFFGetFieldDefaulted(T, TIFFTAG_SAMPLESPERPIXEL, &Spp);
  TIFFGetFieldDefaulted(T, TIFFTAG_BITSPERSAMPLE, &Bps);
  TIFFGetFieldDefaulted(T, TIFFTAG_PLANARCONFIG, &Planar);
  TIFFGetFieldDefaulted(T, TIFFTAG_COMPRESSION, &Comp);
  TIFFGetFieldDefaulted(T, TIFFTAG_EXTRASAMPLES, &Extra, &Kinds);
  if (Photo != PHOTOMETRIC_RGB || Bps != 8 || Planar != PLANARCONFIG_CONTIG || TIFFIsTiled(T) ||
      Comp == COMPRESSION_OJPEG || Comp == COMPRESSION_JPEG)
    return false;
  // Only straight alpha qualifies. Four samples with any other kind of extra sample are declined
  // and end up in libtiff's RGBA conversion.
  const bool Alpha = Spp == 4 && Extra == 1 && Kinds && Kinds[0] == EXTRASAMPLE_UNASSALPHA;
  if (Spp != 3 && !Alpha) return false;
  tmsize_t Line = TIFFScanlineSize(T);
  if (Line < W * Spp) Fail(Io, "bad scan line size");
  Image.Allocate(W, H, Alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB, false);
  std::vector<uint8_t> Buf(static_cast<size_t>(Line));
  int64_t Decoded = 0;  // damaged lines as in ReadIndexed
  for (int64_t Y = 0; Y < H; ++Y) {
    if (TIFFReadScanline(T, Buf.data(), static_cast<uint32_t>(Y), 0) >= 0) ++Decoded;
    uint8_t* D = Image.Row(static_cast<int32_t>(Y));
    for (int64_t X = 0; X < W; ++X) {
      const uint8_t* S = Buf.data() + X * Spp;
      uint8_t* P = D + X * Spp;
      // The file stores red first, the bitmap blue first, so the outer two samples change places.
      P[0] = S[2];
      P[1] = S[1];
      P[2] = S[0];
      if (Alpha) P[3] = S[3];
    }
  }
  if (Decoded == 0) Fail(Io, "cannot read a scan line");
  return true;
}

}  // namespace

// Accepts both byte orders, "II" for little-endian and "MM" for big-endian, each with version 42
// (classic TIFF) or 43 (BigTIFF) in that order. The size test comes first, so the four bytes read
// are there.
bool GpIsTiff(const GpSource& S) {
  if (S.Size < 8) return false;
  const uint8_t* D = S.Data;
  return (D[0] == 'I' && D[1] == 'I' && (D[2] == 42 || D[2] == 43) && D[3] == 0) ||
         (D[0] == 'M' && D[1] == 'M' && D[2] == 0 && (D[3] == 42 || D[3] == 43));
}

void GpDecodeTiff(const GpSource& S, GpImage& Image) {
  TiffIo Io;
  Io.Data = S.Data;
  Io.Size = S.Size;
  TiffHandle H;
  // The "m" turns off libtiff's memory mapping, so file data comes through TiffRead, which stops
  // at Size.
  Open(H, Io, "rm");
  uint32_t W = 0, Ht = 0;
  TIFFGetField(H.T, TIFFTAG_IMAGEWIDTH, &W);
  TIFFGetField(H.T, TIFFTAG_IMAGELENGTH, &Ht);
  // A missing tag leaves its 0 and is refused here as well. The product is formed in 64 bits, and
  // the test has to precede every allocation made from these sizes.
  if (W < 1 || Ht < 1 || W > GpMaxSide || Ht > GpMaxSide || int64_t(W) * Ht > GpMaxPixels)
    Fail(Io, "picture size out of range");
  // The order matters only in that both readers come before the general road: they keep indices
  // and straight alpha, which the RGBA conversion below would lose.
  if (ReadIndexed(H.T, Io, Image, W, Ht) || ReadDirectRgb(H.T, Io, Image, W, Ht)) return;

  char Why[1024] = {0};
  if (!TIFFRGBAImageOK(H.T, Why)) throw GpError(InvalidParameter, std::string("TIFF: ") + Why);
  uint16_t Extra = 0;
  uint16_t* Kinds = nullptr;
  TIFFGetFieldDefaulted(H.T, TIFFTAG_EXTRASAMPLES, &Extra, &Kinds);
  const bool Alpha = Extra > 0;
  // libtiff's colour road hands every alpha over premultiplied; the bitmap keeps straight alpha.
  const bool Associated = Alpha;
  GpImage Rgba;
  Rgba.Allocate(W, Ht, PixelFormat32bppARGB, true);
  // The 32-bit block is bottom-up and without padding: libtiff fills it in place, bottom row
  // first.
  uint32_t* Raster = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(Rgba.BottomUpBlock()));
  // The final 0 asks libtiff not to stop at the first read error, so a partly damaged picture can
  // still come through.
  if (!TIFFReadRGBAImageOriented(H.T, W, Ht, Raster, ORIENTATION_BOTLEFT, 0)) Fail(Io, "cannot read the picture");
  if (Alpha) {
    Image.Allocate(W, Ht, PixelFormat32bppARGB, false);
    for (uint32_t Y = 0; Y < Ht; ++Y) {
      const uint8_t* S8 = Rgba.Row(static_cast<int32_t>(Y));
      uint8_t* D = Image.Row(static_cast<int32_t>(Y));
      for (uint32_t X = 0; X < W; ++X) {
        // Packs the bytes in libtiff's order, red lowest and alpha highest, as the TIFFGet macros
        // expect. C then lists blue first, as the bitmap stores it.
        uint32_t P = uint32_t(S8[X * 4]) | (uint32_t(S8[X * 4 + 1]) << 8) | (uint32_t(S8[X * 4 + 2]) << 16) |
                     (uint32_t(S8[X * 4 + 3]) << 24);
        uint32_t A = TIFFGetA(P), C[3] = {TIFFGetB(P), TIFFGetG(P), TIFFGetR(P)};
        for (int K = 0; K < 3; ++K) {
          // Undoes the premultiplication with rounding: a value of 64 under alpha 128 gives (64 *
          // 255 + 64) / 128 = 128. Alpha 0 would divide by zero and has no colour left, so it
          // gives 0; the cap at 255 catches values larger than their alpha.
          if (Associated) C[K] = A == 0 ? 0 : std::min<uint32_t>(255, (C[K] * 255 + A / 2) / A);
          D[X * 4 + K] = static_cast<uint8_t>(C[K]);
        }
        D[X * 4 + 3] = static_cast<uint8_t>(A);
      }
    }
    return;
  }
  Image.Allocate(W, Ht, PixelFormat24bppRGB, false);
  for (uint32_t Y = 0; Y < Ht; ++Y) {
    const uint8_t* S8 = Rgba.Row(static_cast<int32_t>(Y));
    uint8_t* D = Image.Row(static_cast<int32_t>(Y));
    for (uint32_t X = 0; X < W; ++X) {
      // Without alpha the fourth byte is dropped and red and blue change places.
      D[X * 3] = S8[X * 4 + 2];
      D[X * 3 + 1] = S8[X * 4 + 1];
      D[X * 3 + 2] = S8[X * 4];
    }
  }
}

// Indexed pictures keep their indices and palette; others are written as 8-bit RGB, or RGBA with
// straight alpha. Out is written only after everything has succeeded, so a failed encode adds
// nothing to the stream.
void GpEncodeTiff(const GpImage& Image, TStream& Out) {
  std::vector<uint8_t> Bytes;
  TiffIo Io;
  Io.Out = &Bytes;
  {
    TiffHandle H;
    Open(H, Io, "w");
    TIFF* T = H.T;
    const int64_t W = Image.Width;
    const bool Indexed = IsIndexedPixelFormat(Image.Format);
    const bool Alpha = IsAlphaPixelFormat(Image.Format);
    const uint16_t Spp = Indexed ? 1 : Alpha ? 4 : 3;
    const uint16_t Bps = Indexed ? static_cast<uint16_t>(GetPixelFormatSize(Image.Format)) : 8;
    TIFFSetField(T, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(Image.Width));
    TIFFSetField(T, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(Image.Height));
    TIFFSetField(T, TIFFTAG_SAMPLESPERPIXEL, Spp);
    TIFFSetField(T, TIFFTAG_BITSPERSAMPLE, Bps);
    TIFFSetField(T, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(T, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(T, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(T, TIFFTAG_XRESOLUTION, 96.0);
    TIFFSetField(T, TIFFTAG_YRESOLUTION, 96.0);
    TIFFSetField(T, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<uint16_t> Map;
    if (Indexed) {
      TIFFSetField(T, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
      size_t N = size_t(1) << Bps;
      // The map holds N reds, then N greens, then N blues. A palette shorter than N leaves the
      // remaining entries black.
      Map.assign(N * 3, 0);
      for (size_t I = 0; I < N && I < Image.Palette.size(); ++I) {
        uint32_t C = Image.Palette[I];
        // Multiplying by 257 carries 8 bits to the full 16: 255 becomes 65535 and 128 becomes
        // 32896. ReadIndexed scales these back to the same 8-bit values.
        Map[I] = static_cast<uint16_t>(((C >> 16) & 0xFF) * 257);
        Map[N + I] = static_cast<uint16_t>(((C >> 8) & 0xFF) * 257);
        Map[2 * N + I] = static_cast<uint16_t>((C & 0xFF) * 257);
      }
      TIFFSetField(T, TIFFTAG_COLORMAP, Map.data(), Map.data() + N, Map.data() + 2 * N);
    } else {
      TIFFSetField(T, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
      if (Alpha) {
        uint16_t Kind = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(T, TIFFTAG_EXTRASAMPLES, 1, &Kind);
      }
    }
    // The default strip size is worked out from the bytes in a line, so width, samples and bits
    // have to be set before this.
    TIFFSetField(T, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(T, 0));
    std::vector<uint8_t> Line(static_cast<size_t>(W) * 4 + 4);
    std::vector<uint8_t> Bgra(static_cast<size_t>(W) * 4);
    for (int32_t Y = 0; Y < Image.Height; ++Y) {
      const uint8_t* S = Image.Row(Y);
      if (Indexed) {
        std::memcpy(Line.data(), S, static_cast<size_t>(Image.RowBytes()));
      } else {
        GpRowToBGRA(Image, Y, Bgra.data());
        for (int64_t X = 0; X < W; ++X) {
          uint8_t* D = Line.data() + X * Spp;
          D[0] = Bgra[X * 4 + 2];
          D[1] = Bgra[X * 4 + 1];
          D[2] = Bgra[X * 4];
          if (Alpha) D[3] = Bgra[X * 4 + 3];
        }
      }
      if (TIFFWriteScanline(T, Line.data(), static_cast<uint32_t>(Y), 0) < 0) Fail(Io, "cannot write a scan line");
    }
    if (!TIFFWriteDirectory(T)) Fail(Io, "cannot write the directory");
    // Closing by hand, inside the block, lets errors from the last flush reach Message before it
    // is tested. TIFFClose returns nothing, so the message is the only sign of them.
    TIFFClose(T);
    H.T = nullptr;
    if (!Io.Message.empty()) Fail(Io, "write failed");
  }
  Out.WriteBuffer(Bytes.data(), static_cast<int64_t>(Io.Size));
}

}  // namespace mq
