// Reading DIB pixels: bit-field channels, run-length decoding and the stretching blit behind
// every Draw and StretchDraw.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/graphics/DibTypes.h"

namespace mq {

// Draws a DIB, scaled, mirrored and clipped, onto a 24-bit surface. StretchDibToSurface checks the
// header, has DecodeRle unpack run-length data into a zeroed block, and wraps the plain pixels in
// a TDibReader. It then maps the destination columns and rows back to source coordinates with
// MapCoord and fetches each pixel through the reader, or copies whole row pieces when nothing is
// scaled. MakeMaskChannel prepares the shifts and maxima by which 16- and 32-bit pixels are turned
// into bytes.
bool MakeMaskChannel(uint32_t Mask, TMaskChannel& Channel) {
  if (Mask == 0) return false;
  uint32_t V = Mask;
  int32_t S = 0;
  // Moves the mask's top bit to bit 7 from above, or by the next loop from below. 0x7C00 ends as
  // 248 with shift 7, 0x001F as 248 with shift -3.
  while (V >= 256) {
    V >>= 1;
    ++S;
  }
  while (V < 128) {
    V <<= 1;
    --S;
  }
  Channel.Mask = Mask;
  Channel.Shift = S;
  // Max is the value of a full channel after the shift and the divisor in MaskChannelValue: 248 *
  // 255 / 248 gives 255. Bit 7 is set in it, so it cannot be zero.
  Channel.Max = S >= 0 ? (Mask >> S) : (Mask << -S);
  return true;
}

TRleResult DecodeRle(bool Rle4, const uint8_t* Src, uint64_t SrcSize, uint8_t* Dest, int32_t Width,
                     int32_t Rows, int64_t RowSize) {
  // RLE4 rows are checked against the width rounded up to whole bytes.
  const int64_t Limit = Rle4 ? (int64_t{Width} + 1) / 2 * 2 : Width;
  const int64_t H = Rows;
  int64_t X = 0, Y = 0;
  uint64_t P = 0;
  // In RLE4 an even column overwrites the whole byte and an odd one adds the low half, so the
  // columns of a row have to be written from left to right. X only grows within a row, which
  // ensures that.
  auto Put = [&](int64_t Col, uint8_t V) {
    uint8_t* Row = Dest + Y * RowSize;
    if (!Rle4) {
      Row[Col] = V;
    } else if ((Col & 1) == 0) {
      Row[Col >> 1] = static_cast<uint8_t>(V << 4);
    } else {
      Row[Col >> 1] |= static_cast<uint8_t>(V & 0x0F);
    }
  };
  // P never exceeds SrcSize, so this unsigned difference cannot wrap; the same holds for the tests
  // below.
  while (SrcSize - P >= 2) {
    const uint8_t C = Src[P];
    const uint8_t V = Src[P + 1];
    P += 2;
    if (C != 0) {
      // The whole run is checked before its first pixel is written, so a run that does not fit
      // leaves no part behind.
      if (X + C > Limit || Y >= H) return rleEncoded;
      for (int64_t I = 0; I < C; ++I) {
        const uint8_t Pix = !Rle4 ? V : ((I & 1) == 0 ? static_cast<uint8_t>(V >> 4) : static_cast<uint8_t>(V & 0x0F));
        Put(X + I, Pix);
      }
      X += C;
      continue;
    }
    switch (V) {
      case 0:
        X = 0;
        ++Y;
        // Y may equal H, because the last row can have its own end of line before the
        // end-of-bitmap mark. Runs test Y >= H, so nothing is written there.
        if (Y > H) return rleEndOfLine;
        break;
      case 1:
        return rleOK;
      case 2: {
        // The two bytes of the delta lie beyond the pair already read and need their own check.
        if (SrcSize - P < 2) return rleNoEnd;
        X += Src[P];
        Y += Src[P + 1];
        P += 2;
        if (X > Limit || Y > H) return rleDelta;
        break;
      }
      default: {
        if (X + V > Limit || Y >= H) return rleAbsolute;
        // Counts of 0 to 2 are codes, so V is at least 3 here. Five RLE4 pixels take 3 bytes, and
        // P then moves on by 4.
        const uint64_t DataBytes = Rle4 ? (uint64_t{V} + 1) / 2 : V;
        if (SrcSize - P < DataBytes) return rleNoEnd;
        for (int64_t I = 0; I < V; ++I) {
          const uint8_t Pix = !Rle4 ? Src[P + I]
                                    : ((I & 1) == 0 ? static_cast<uint8_t>(Src[P + I / 2] >> 4)
                                                    : static_cast<uint8_t>(Src[P + I / 2] & 0x0F));
          Put(X + I, Pix);
        }
        X += V;
        // The data is padded to an even number of bytes; a missing pad at the very end is
        // caught by the next pair read.
        P += (DataBytes + 1) / 2 * 2;
        if (P > SrcSize) P = SrcSize;
        break;
      }
    }
  }
  return rleNoEnd;
}

namespace {

// Reads source pixels of one uncompressed DIB as blue, green, red.
class TDibReader {
 public:
  // Keeps pointers to the pixels and colours without copying them, so both must outlive the
  // reader.
  TDibReader(const uint8_t* Bits, uint64_t BitsSize, const TBitmapInfoHeader& H, const TRGBQuad* Colors)
      : Bits_(Bits), Size_(BitsSize), Bpp_(H.biBitCount), Colors_(Colors) {
    Width_ = H.biWidth;
    // Widening before the negation matters: the lowest 32-bit height has no positive counterpart
    // in 32 bits.
    Rows_ = H.biHeight < 0 ? -int64_t{H.biHeight} : H.biHeight;
    TopDown_ = H.biHeight < 0;
    RowSize_ = DibRowSize(Bpp_, Width_);
    uint32_t M[3];
    if (H.biCompression == BI_BITFIELDS && (Bpp_ == 16 || Bpp_ == 32)) {
      // With bit fields, the red, green and blue masks stand where the colour table would begin.
      std::memcpy(M, Colors, sizeof M);
    } else if (Bpp_ == 16) {
      M[0] = 0x7C00, M[1] = 0x03E0, M[2] = 0x001F;
    } else {
      M[0] = 0xFF0000, M[1] = 0x00FF00, M[2] = 0x0000FF;
    }
    // Masked_ ends true only if all three masks are non-zero; otherwise Pixel gives black for 16
    // and 32 bits and never divides by a zero Max.
    for (int I = 0; I < 3; ++I) Masked_ = MakeMaskChannel(M[I], Ch_[I]) && (I == 0 || Masked_);
  }

  // The row Y from the top, or nullptr when the block does not hold it.
  const uint8_t* Row(int64_t Y) const {
    if (Y < 0 || Y >= Rows_) return nullptr;
    // Bottom-up data has its last row first: of 10 rows, row 0 from the top is memory row 9.
    const int64_t MemRow = TopDown_ ? Y : Rows_ - 1 - Y;
    const uint64_t Start = static_cast<uint64_t>(MemRow * RowSize_);
    if (Start + static_cast<uint64_t>(RowSize_) > Size_) return nullptr;
    return Bits_ + Start;
  }

  // Row must come from Row() and be non-null, and X must lie within the width; neither is checked
  // here.
  void Pixel(const uint8_t* Row, int64_t X, uint8_t* Bgr) const {
    switch (Bpp_) {
      // The leftmost pixel is the highest bit: X = 10 reads bit 5 of byte 1.
      case 1: Index(Row[X >> 3] >> (7 - (X & 7)) & 1, Bgr); break;
      case 4: Index((X & 1) == 0 ? Row[X >> 1] >> 4 : Row[X >> 1] & 0x0F, Bgr); break;
      case 8: Index(Row[X], Bgr); break;
      case 16:
      case 32: {
        uint32_t V = 0;
        std::memcpy(&V, Row + X * (Bpp_ / 8), Bpp_ / 8);
        if (!Masked_) {
          Bgr[0] = Bgr[1] = Bgr[2] = 0;
          break;
        }
        Bgr[2] = MaskChannelValue(V, Ch_[0]);
        Bgr[1] = MaskChannelValue(V, Ch_[1]);
        Bgr[0] = MaskChannelValue(V, Ch_[2]);
        break;
      }
      default: std::memcpy(Bgr, Row + X * 3, 3); break;
    }
  }

 private:
  void Index(int I, uint8_t* Bgr) const {
    Bgr[0] = Colors_[I].rgbBlue;
    Bgr[1] = Colors_[I].rgbGreen;
    Bgr[2] = Colors_[I].rgbRed;
  }
  const uint8_t* Bits_;
  uint64_t Size_;
  int Bpp_;
  const TRGBQuad* Colors_;
  int64_t Width_ = 0, Rows_ = 0, RowSize_ = 0;
  bool TopDown_ = false;
  TMaskChannel Ch_[3];
  bool Masked_ = false;
};

// Maps destination offsets 0..|D|-1 to source coordinates, nearest neighbour; a negative D
// mirrors.
int64_t MapCoord(int64_t I, int64_t D, int64_t S0, int64_t S) {
  const int64_t AD = D < 0 ? -D : D;
  const int64_t J = D < 0 ? AD - 1 - I : I;
  return S0 + (J * S) / AD;
}

}  // namespace

void StretchDibToSurface(const TSurface24& Surface, int32_t DX, int32_t DY, int32_t DW, int32_t DH,
                         int32_t SX, int32_t SY, int32_t SW, int32_t SH, const uint8_t* Bits,
                         uint64_t BitsSize, const TBitmapInfoHeader& Header, const TRGBQuad* Colors) {
  if (DW == 0 || DH == 0 || SW <= 0 || SH <= 0 || Bits == nullptr || Surface.Top == nullptr) return;
  const int64_t W = Header.biWidth;
  const int64_t H = Header.biHeight < 0 ? -int64_t{Header.biHeight} : Header.biHeight;
  // Has to come before the decoding block is allocated, as its size follows from W and H.
  if (!PictureSizeAllowed(W, H)) return;
  const int Bpp = Header.biBitCount;
  if (Bpp != 1 && Bpp != 4 && Bpp != 8 && Bpp != 16 && Bpp != 24 && Bpp != 32) return;

  // Compressed pictures are decoded whole first; whatever decodes before a fault is drawn.
  std::vector<uint8_t> Decoded;
  TBitmapInfoHeader Plain = Header;
  const uint8_t* Src = Bits;
  uint64_t SrcSize = BitsSize;
  if ((Header.biCompression == BI_RLE8 && Bpp == 8) || (Header.biCompression == BI_RLE4 && Bpp == 4)) {
    const int64_t RowSize = DibRowSize(Bpp, W);
    Decoded.assign(static_cast<size_t>(RowSize * H), 0);
    DecodeRle(Header.biCompression == BI_RLE4, Bits, BitsSize, Decoded.data(), static_cast<int32_t>(W),
              static_cast<int32_t>(H), RowSize);
    Plain.biCompression = BI_RGB;
    // DecodeRle puts the stream's first row at the start of the block, and that is the bottom row,
    // so the height is made positive whatever sign the header had.
    Plain.biHeight = static_cast<int32_t>(H);
    Src = Decoded.data();
    SrcSize = Decoded.size();
  } else if (Header.biCompression != BI_RGB && Header.biCompression != BI_BITFIELDS) {
    return;
  }
  const TDibReader Reader(Src, SrcSize, Plain, Colors);

  const int64_t ADW = DW < 0 ? -int64_t{DW} : DW;
  const int64_t ADH = DH < 0 ? -int64_t{DH} : DH;
  const int64_t Left = DW < 0 ? int64_t{DX} + DW : DX;  // a mirrored rectangle runs leftwards
  const int64_t Top = DH < 0 ? int64_t{DY} + DH : DY;
  const int64_t X0 = std::max<int64_t>(0, Left), X1 = std::min<int64_t>(Surface.Width, Left + ADW);
  const int64_t Y0 = std::max<int64_t>(0, Top), Y1 = std::min<int64_t>(Surface.Height, Top + ADH);
  if (X0 >= X1 || Y0 >= Y1) return;

  std::vector<int64_t> Cols(static_cast<size_t>(X1 - X0));
  // Columns are the same for every row and are worked out once. Offsets count from Left, not from
  // the clipped X0, so clipping cuts the picture without shifting it.
  for (int64_t X = X0; X < X1; ++X) Cols[X - X0] = MapCoord(X - Left, DW, SX, SW);
  const bool Straight24 = Bpp == 24 && DW == SW && DW > 0;

  for (int64_t Y = Y0; Y < Y1; ++Y) {
    uint8_t* Out = Surface.Top + Y * Surface.Stride + X0 * 3;
    const int64_t SrcY = MapCoord(Y - Top, DH, SY, SH);
    const uint8_t* Row = Reader.Row(SrcY);
    // Unscaled columns are consecutive, so checking the first and last covers the whole copy. A
    // row reaching outside the picture takes the pixel loop instead.
    if (Straight24 && Row != nullptr && Cols.front() >= 0 && Cols.back() < W) {
      std::memcpy(Out, Row + Cols.front() * 3, static_cast<size_t>(X1 - X0) * 3);
      continue;
    }
    for (int64_t I = 0; I < X1 - X0; ++I, Out += 3) {
      const int64_t SrcX = Cols[I];
      // Source pixels outside the picture leave the surface as it is.
      if (Row == nullptr || SrcX < 0 || SrcX >= W) continue;
      Reader.Pixel(Row, SrcX, Out);
    }
  }
}

}  // namespace mq
