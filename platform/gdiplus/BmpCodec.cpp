// BMP files of every header size in use (12, 16, 40, 52, 56, 64, 108, 124 bytes): 1/4/8-bit
// palettes, 16/24/32-bit with or without bit fields, RLE4 and RLE8, top-down rows, and the
// rare embedded JPEG or PNG. Every size, offset and count is checked against the file first.
#include <bit>
#include <cstring>
#include <vector>

#include "platform/gdiplus/GpImage.h"

namespace mq {

namespace {

// Reads byte by byte, so the result does not depend on the machine's byte order or on P being
// aligned. The caller has checked that the bytes are there.
uint16_t U16(const uint8_t* P) { return static_cast<uint16_t>(P[0] | (P[1] << 8)); }
uint32_t U32(const uint8_t* P) { return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24); }
void Put16(uint8_t* P, uint32_t V) {
  P[0] = static_cast<uint8_t>(V);
  P[1] = static_cast<uint8_t>(V >> 8);
}
void Put32(uint8_t* P, uint32_t V) {
  for (int I = 0; I < 4; ++I) P[I] = static_cast<uint8_t>(V >> (8 * I));
}

[[noreturn]] void Bad(const char* What) { throw GpError(InvalidParameter, std::string("BMP: ") + What); }

// BI_RGB, BI_RLE8, BI_RLE4 and BI_BITFIELDS come with the DIB records.
constexpr uint32_t BI_JPEG = 4, BI_PNG = 5, BI_ALPHABITFIELDS = 6;

// One channel of a bit-field pixel scaled to 8 bits.
struct Field {
  uint32_t Mask = 0;
  int Shift = 0;
  uint32_t Max = 0;
  // Splits a mask into a shift and the largest value the channel can hold: 0x7C00 gives Shift 10
  // and Max 31. A run of ones plus one shares no bit with the run, which is how a mask with gaps
  // is found. A zero mask means the channel is absent.
  void Set(uint32_t M) {
    Mask = M;
    if (!M) return;
    Shift = std::countr_zero(M);
    uint32_t V = M >> Shift;
    if ((V & (V + 1)) != 0) Bad("bit-field mask is not contiguous");
    Max = V;
  }
  uint8_t Get(uint32_t Pixel) const {
    if (!Mask) return 0;
    uint64_t V = (Pixel & Mask) >> Shift;
    // Scales with rounding so that Max becomes exactly 255. For a 5-bit channel 16 gives (16 * 255
    // + 15) / 31 = 132. V is 64 bits wide because a wide mask times 255 would overflow 32.
    return static_cast<uint8_t>((V * 255 + Max / 2) / Max);
  }
};

// Plays the run-length commands onto rows that the caller has already allocated. Put drops pixels
// outside the picture but still moves X, so the loops only need to keep count and broken input
// cannot write past a row.
void DecodeRle(const uint8_t* P, size_t Len, GpImage& Image, bool Four) {
  int64_t X = 0, Y = 0;  // Y counts from the bottom row
  size_t I = 0;
  const int64_t W = Image.Width, H = Image.Height;
  auto Put = [&](uint32_t Index) {
    if (X < W && Y < H) {
      uint8_t* Row = Image.Row(static_cast<int32_t>(H - 1 - Y));
      if (Four) {
        // Two pixels share a byte, the even X in the high half; the other half has to survive the
        // write.
        int Sh = (X & 1) ? 0 : 4;
        Row[X >> 1] = static_cast<uint8_t>((Row[X >> 1] & ~(0x0F << Sh)) | ((Index & 15) << Sh));
      } else {
        Row[X] = static_cast<uint8_t>(Index);
      }
    }
    ++X;
  };
  // A run that stops early leaves the rest of the picture at index 0, as far as it was read.
  while (I + 1 < Len && Y < H) {
    uint32_t N = P[I], C = P[I + 1];
    I += 2;
    if (N > 0) {
      // In RLE4 the two halves of C alternate from the start of the run, whatever X is: N = 3 with
      // C = 0x12 gives 1, 2, 1.
      for (uint32_t K = 0; K < N && X < W; ++K) Put(Four ? ((K & 1) ? C & 15 : C >> 4) : C);
      continue;
    }
    if (C == 0) {
      X = 0;
      ++Y;
    } else if (C == 1) {
      break;
    } else if (C == 2) {
      if (I + 1 >= Len) break;
      // A jump moves right and up by unsigned amounts and may land outside. Put then ignores X,
      // and the loop ends on Y.
      X += P[I];
      Y += P[I + 1];
      I += 2;
    } else {
      // Literal pixels are padded to an even number of bytes. In RLE4, C = 5 takes 3 bytes and
      // advances by 4. Only the real bytes must be present, so a last run without its pad byte is
      // still drawn.
      size_t Bytes = Four ? (C + 1) / 2 : C;
      size_t Padded = (Bytes + 1) & ~size_t(1);
      if (I + Bytes > Len) break;
      for (uint32_t K = 0; K < C && X < W; ++K) Put(Four ? ((K & 1) ? P[I + K / 2] & 15 : P[I + K / 2] >> 4) : P[I + K]);
      I += Padded;
    }
  }
}

}  // namespace

// 18 bytes is the least GpDecodeBmp needs, because it reads the header size at offsets 14 to 17
// before it makes any length check of its own.
bool GpIsBmp(const GpSource& S) { return S.Size >= 18 && S.Data[0] == 'B' && S.Data[1] == 'M'; }

// Expects a source that passed GpIsBmp. After has to move past the header, then the masks, then
// the colour table, in that order, since it tells where the next part starts. Keep is the stream
// that owns the bytes, or null when they will not outlive the call.
void GpDecodeBmp(const GpSource& S, GpImage& Image, IStream* Keep) {
  const uint8_t* F = S.Data;
  const uint64_t Size = S.Size;
  uint32_t HeaderSize = U32(F + 14);
  switch (HeaderSize) {
    case 12: case 16: case 40: case 52: case 56: case 64: case 108: case 124:
      break;
    default:
      Bad("unknown header size");
  }
  if (14 + uint64_t(HeaderSize) > Size) Bad("header runs past the end of the file");
  const uint8_t* H = F + 14;
  // 64-bit sides let the most negative 32-bit height be negated below and let W * Ht be compared
  // with the limit without overflow.
  int64_t W, Ht;
  uint32_t Planes, Bits, Compression = BI_RGB, ClrUsed = 0;
  if (HeaderSize == 12) {
    W = U16(H + 4);
    Ht = static_cast<int16_t>(U16(H + 6));
    Planes = U16(H + 8);
    Bits = U16(H + 10);
  } else {
    W = static_cast<int32_t>(U32(H + 4));
    Ht = static_cast<int32_t>(U32(H + 8));
    Planes = U16(H + 12);
    Bits = U16(H + 14);
    // Short headers end before these fields. A 16-byte one keeps the defaults: no compression and
    // a full colour table.
    if (HeaderSize >= 20) Compression = U32(H + 16);
    if (HeaderSize >= 36) ClrUsed = U32(H + 32);
  }
  bool TopDown = Ht < 0;
  if (TopDown) Ht = -Ht;
  if (Planes != 1) Bad("plane count is not 1");
  if (W < 1 || Ht < 1 || W > GpMaxSide || Ht > GpMaxSide || W * Ht > GpMaxPixels) Bad("picture size out of range");
  if (HeaderSize == 16 || HeaderSize == 64) {
    // The second OS/2 header numbers its compressions differently; only plain rows and RLE.
    if (Compression != BI_RGB && Compression != BI_RLE8 && Compression != BI_RLE4) Bad("unsupported OS/2 compression");
  }
  uint64_t OffBits = U32(F + 10);
  uint64_t After = 14 + uint64_t(HeaderSize);

  if (Compression == BI_JPEG || Compression == BI_PNG) {
    // Here the offset is taken as it stands, with no fallback to the end of the header. The
    // embedded picture must also carry the signature its compression promises.
    if (OffBits >= Size) Bad("data offset past the end of the file");
    GpSource Inner{F + OffBits, static_cast<size_t>(Size - OffBits)};
    if (Compression == BI_JPEG && GpIsJpeg(Inner)) return GpDecodeJpeg(Inner, Image);
    if (Compression == BI_PNG && GpIsPng(Inner)) return GpDecodePng(Inner, Image);
    Bad("embedded data does not match its compression");
  }

  // Bit fields: in the larger headers, or right after the 40-byte one.
  Field R, G, B, A;
  bool Masks = Compression == BI_BITFIELDS || Compression == BI_ALPHABITFIELDS;
  if (Masks) {
    if (Bits != 16 && Bits != 32) Bad("bit fields need 16 or 32 bits");
    const uint8_t* M;
    uint32_t Count = Compression == BI_ALPHABITFIELDS ? 4 : 3;
    if (HeaderSize >= 52 && HeaderSize != 64) {
      M = H + 40;
      // A 52-byte header has room for three masks, 40 + 12 bytes; from 56 on the alpha mask
      // follows. The OS/2 sizes were refused above for bit fields.
      Count = HeaderSize >= 56 ? 4 : 3;
    } else {
      if (After + Count * 4 > Size) Bad("bit-field masks run past the end of the file");
      M = F + After;
      After += Count * 4;
    }
    R.Set(U32(M));
    G.Set(U32(M + 4));
    B.Set(U32(M + 8));
    if (Count == 4) A.Set(U32(M + 12));
  } else if (Compression == BI_RGB) {
    // Without masks 16-bit pixels are 5-5-5 with the top bit unused, and the fourth byte of a
    // 32-bit pixel is ignored.
    if (Bits == 16) {
      R.Set(0x7C00);
      G.Set(0x03E0);
      B.Set(0x001F);
    } else if (Bits == 32) {
      R.Set(0xFF0000);
      G.Set(0xFF00);
      B.Set(0xFF);
    }
  } else if (Compression == BI_RLE8) {
    if (Bits != 8 || TopDown) Bad("RLE8 needs 8 bits and bottom-up rows");
  } else if (Compression == BI_RLE4) {
    if (Bits != 4 || TopDown) Bad("RLE4 needs 4 bits and bottom-up rows");
  } else {
    Bad("unknown compression");
  }
  if (Bits != 1 && Bits != 4 && Bits != 8 && Bits != 16 && Bits != 24 && Bits != 32) Bad("unsupported bit count");

  // The colour table: as many entries as the header says (at most the bit count allows), as
  // far as the file holds them; missing entries are black.
  if (Bits <= 8) {
    uint32_t Max = 1u << Bits;
    uint32_t Count = (ClrUsed == 0 || ClrUsed > Max) ? Max : ClrUsed;
    uint32_t Entry = HeaderSize == 12 ? 3 : 4;
    // The table gets its full size even when the file lists fewer colours, so no index a pixel can
    // hold falls outside it.
    Image.Palette.assign(Max, 0xFF000000u);
    for (uint32_t I = 0; I < Count; ++I) {
      uint64_t At = After + uint64_t(I) * Entry;
      // An entry needs just its three colour bytes, and must not reach into the pixel data. With a
      // 40-byte header and OffBits 58, only the entry at 54 is read; the next would span 58 to 61.
      if (At + 3 > Size || (OffBits >= After + 3 && At + 3 > OffBits)) break;
      Image.Palette[I] = 0xFF000000u | (uint32_t(F[At + 2]) << 16) | (uint32_t(F[At + 1]) << 8) | F[At];
    }
    After += uint64_t(Count) * Entry;
  }
  if (OffBits < 14 + uint64_t(HeaderSize)) OffBits = After;  // a zero offset: right after the table
  if (OffBits >= Size) Bad("data offset past the end of the file");
  const uint8_t* Data = F + OffBits;
  const uint64_t Left = Size - OffBits;

  PixelFormat Fmt = Bits == 1 ? PixelFormat1bppIndexed
                  : Bits == 4 ? PixelFormat4bppIndexed
                  : Bits == 8 ? PixelFormat8bppIndexed
                  : A.Mask    ? PixelFormat32bppARGB
                              : PixelFormat24bppRGB;

  if (Compression == BI_RLE8 || Compression == BI_RLE4) {
    Image.Allocate(W, Ht, Fmt, true);
    DecodeRle(Data, static_cast<size_t>(Left), Image, Compression == BI_RLE4);
    return;
  }

  const int64_t Stride = GpImage::Stride(W, PixelFormat(Bits));
  const int64_t RowBytes = (W * Bits + 7) / 8;
  // The last row may lack its padding, so it counts with RowBytes and the others with Stride. Ten
  // 1-bit pixels need (10 + 7) / 8 = 2 bytes.
  if (uint64_t(Stride) * uint64_t(Ht - 1) + uint64_t(RowBytes) > Left) Bad("pixel data runs past the end of the file");
  // Y counts from the top of the picture. In a bottom-up file of three rows, Y = 0 is the third
  // stored row.
  auto FileRow = [&](int64_t Y) { return Data + (TopDown ? Y : Ht - 1 - Y) * Stride; };

  const bool Plain = Bits <= 8 || (Bits == 24 && Compression == BI_RGB);
  // Borrowing asks for the last row's padding too; a file that ends without it is copied instead.
  if (Plain && Keep && uint64_t(Stride) * uint64_t(Ht) <= Left) {
    // The rows stay where they are; the bitmap keeps the stream that holds them.
    Image.Borrow(static_cast<int32_t>(W), static_cast<int32_t>(Ht), Fmt, FileRow(0), TopDown ? Stride : -Stride,
                 HoldStream(Keep));
    return;
  }
  Image.Allocate(W, Ht, Fmt, false);
  if (Plain) {
    for (int64_t Y = 0; Y < Ht; ++Y) std::memcpy(Image.Row(static_cast<int32_t>(Y)), FileRow(Y), static_cast<size_t>(RowBytes));
    return;
  }
  // These masks put blue, green and red in the first three bytes, as the 24-bit target has them,
  // so no scaling is needed.
  const bool Fast32 = Bits == 32 && R.Mask == 0xFF0000 && G.Mask == 0xFF00 && B.Mask == 0xFF;
  for (int64_t Y = 0; Y < Ht; ++Y) {
    const uint8_t* Src = FileRow(Y);
    uint8_t* D = Image.Row(static_cast<int32_t>(Y));
    if (Fast32 && !A.Mask) {
      for (int64_t X = 0; X < W; ++X) std::memcpy(D + X * 3, Src + X * 4, 3);
      continue;
    }
    for (int64_t X = 0; X < W; ++X) {
      // Only 16 and 32 bits get this far: 24-bit pixels with bit fields were refused, and plain
      // ones were copied above.
      uint32_t Px = Bits == 16 ? U16(Src + X * 2) : U32(Src + X * 4);
      if (A.Mask) {
        D[X * 4] = B.Get(Px);
        D[X * 4 + 1] = G.Get(Px);
        D[X * 4 + 2] = R.Get(Px);
        D[X * 4 + 3] = A.Get(Px);
      } else {
        D[X * 3] = B.Get(Px);
        D[X * 3 + 1] = G.Get(Px);
        D[X * 3 + 2] = R.Get(Px);
      }
    }
  }
}

// Builds everything that stands before the pixels: 14 + 40 bytes plus four for each colour, so 54
// for a 24-bit picture and 1078 for 256 colours. The height is written positive, which means
// bottom-up rows, and GpEncodeBmp must write them in that order.
std::vector<uint8_t> GpBmpHeaders(const GpImage& Image) {
  const int32_t Bits = GetPixelFormatSize(Image.Format);
  const uint32_t Colours = IsIndexedPixelFormat(Image.Format) ? static_cast<uint32_t>(Image.Palette.size()) : 0;
  const int64_t Stride = GpImage::Stride(Image.Width, Image.Format);
  const uint64_t OffBits = 14 + 40 + uint64_t(Colours) * 4;
  const uint64_t Pixels = uint64_t(Stride) * uint64_t(Image.Height);
  std::vector<uint8_t> Head(static_cast<size_t>(OffBits), 0);
  uint8_t* P = Head.data();
  P[0] = 'B';
  P[1] = 'M';
  Put32(P + 2, static_cast<uint32_t>(OffBits + Pixels));
  Put32(P + 10, static_cast<uint32_t>(OffBits));
  Put32(P + 14, 40);
  Put32(P + 18, static_cast<uint32_t>(Image.Width));
  Put32(P + 22, static_cast<uint32_t>(Image.Height));
  Put16(P + 26, 1);
  Put16(P + 28, static_cast<uint32_t>(Bits));
  Put32(P + 30, BI_RGB);
  Put32(P + 34, static_cast<uint32_t>(Pixels));
  Put32(P + 38, 3780);  // 96 dpi
  Put32(P + 42, 3780);
  Put32(P + 46, Colours);
  Put32(P + 50, Colours);
  // The fourth byte of a table entry is reserved in a BMP, so the opaque alpha kept in memory is
  // cleared.
  for (uint32_t I = 0; I < Colours; ++I) Put32(P + 54 + I * 4, Image.Palette[I] & 0x00FFFFFFu);
  return Head;
}

void GpEncodeBmp(const GpImage& Image, TStream& Out) {
  const std::vector<uint8_t> Head = GpBmpHeaders(Image);
  const int64_t Stride = GpImage::Stride(Image.Width, Image.Format);
  Out.WriteBuffer(Head.data(), static_cast<int64_t>(Head.size()));
  // Rows that already lie bottom-up in one block go out in a single write; otherwise they are
  // gathered one by one from the last.
  if (const uint8_t* Block = Image.BottomUpBlock()) {
    Out.WriteBuffer(Block, Stride * Image.Height);
    return;
  }
  // The row buffer starts at zero and only RowBytes of it are overwritten, so the padding stays
  // zero.
  std::vector<uint8_t> Row(static_cast<size_t>(Stride), 0);
  const int64_t RowBytes = Image.RowBytes();
  for (int32_t Y = Image.Height - 1; Y >= 0; --Y) {
    std::memcpy(Row.data(), Image.Row(Y), static_cast<size_t>(RowBytes));
    Out.WriteBuffer(Row.data(), Stride);
  }
}

}  // namespace mq
