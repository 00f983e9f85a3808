// The run-length codecs of BMP data (BI_RLE8 with 8 bits, BI_RLE4 with 4 bits).
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "picture/PxConvert.h"

namespace mq {

namespace {

// Heights of zero or below are refused, so top-down RLE data never reaches DecodeRle. A bad stream
// throws after Dst has received its block, so the caller's record has to free it, as
// TPxInfosHolder does.
void Decode(bool Rle4, const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping) {
  const char* Name = Rle4 ? "Convert4BitRLETo4BitRGB" : "Convert8BitRLETo8BitRGB";
  const int Bits = Rle4 ? 4 : 8;
  const TBitmapInfoHeader& H = Src.Header;
  if (H.biBitCount != Bits || H.biCompression != (Rle4 ? BI_RLE4 : BI_RLE8) || H.biHeight <= 0 ||
      !PictureSizeAllowed(H.biWidth, H.biHeight))
    throw EPxDIBBadDIBType(std::string(Name) + ": Invalid Bitcount & Compression Combination");
  const int64_t RowSize = DibRowSize(Bits, H.biWidth);
  // Pixels the stream never sets must read as index 0.
  BeginDest(Src, Dst, static_cast<uint64_t>(RowSize * H.biHeight), UseFileMapping, true);
  const TRleResult R = DecodeRle(Rle4, Src.Bits, Src.Bits == nullptr ? 0 : Src.BitsSize, Dst.Bits, H.biWidth,
                                 H.biHeight, RowSize);
  if (R == rleNoEnd) throw EPxDIBInvalidDIB(std::string(Name) + ": Bad RLE Data (no end of bitmap)");
  if (R != rleOK) throw EPxDIBInvalidDIB(std::string(Name) + ": Bad RLE Data " + std::to_string(R + (Rle4 ? 4 : 0)));
  Dst.Header.biCompression = BI_RGB;
  Dst.Header.biSizeImage = 0;
}

// Builds the stream in a fixed buffer. The space checks for runs and literals hold back 4 bytes, 2
// for the end of line and 2 for the end of bitmap, so both marks still fit. StartRow must come
// before a row's first write, because four-bit counts are cut to the pixels left.
class TRleWriter {
 public:
  TRleWriter(bool Rle4, int64_t Capacity, const char* Name)
      : Rle4_(Rle4), Cap_(Capacity), Buf_(new uint8_t[static_cast<size_t>(Capacity)]), Name_(Name) {}

  void StartRow(int64_t Width) { Left_ = Width; }

  // R counts bytes. With four bits a byte is two pixels, so the count is 2 * R, less one where an
  // odd row ends: three equal bytes at width 5 give 5, not 6.
  void RLEWriteRun(int64_t R, uint8_t P) {
    Need(6);
    int64_t Count = R;
    if (Rle4_) {
      Count = std::min<int64_t>(2 * R, Left_);
      Left_ -= Count;
    }
    Put(static_cast<uint8_t>(Count));
    Put(P);
  }

  void RLEWriteLiteral(const uint8_t* L, int64_t N) {
    // After a zero byte the values 0, 1 and 2 are escapes (end of line, end of bitmap, move), so a
    // literal needs at least 3 pixels. Two four-bit bytes hold 3 or 4; anything shorter goes out
    // as runs of one byte.
    if (N < (Rle4_ ? 2 : 3)) {
      for (int64_t I = 0; I < N; ++I) RLEWriteRun(1, L[I]);
      return;
    }
    Need((N + 1) / 2 * 2 + 6);
    int64_t Count = N;
    if (Rle4_) {
      Count = std::min<int64_t>(2 * N, Left_);
      Left_ -= Count;
    }
    Put(0);
    Put(static_cast<uint8_t>(Count));
    for (int64_t I = 0; I < N; ++I) Put(L[I]);
    // Literal data is padded to an even number of bytes, which Need has already counted: N = 5
    // takes 2 + 6.
    if (N & 1) Put(0);
  }

  void EndOfLine() {
    Need(4);
    Put(0);
    Put(0);
  }

  void EndOfBitmap() {
    Need(2);
    Put(0);
    Put(1);
  }

  int64_t Size() const { return Pos_; }
  const uint8_t* Data() const { return Buf_.get(); }

 private:
  int64_t RLEFreeSpace() const { return Cap_ - Pos_; }
  void Need(int64_t N) {
    if (RLEFreeSpace() < N) throw EPxDIBCompressionFailed(std::string(Name_) + ": Compression Failed");
  }
  void Put(uint8_t B) { Buf_[static_cast<size_t>(Pos_++)] = B; }

  bool Rle4_;
  int64_t Cap_;
  int64_t Pos_ = 0;
  int64_t Left_ = 0;
  std::unique_ptr<uint8_t[]> Buf_;
  const char* Name_;
};

// The buffer is as large as the uncompressed pixels, so data that would grow raises
// EPxDIBCompressionFailed before Dst is touched. Tiny pictures fail this way: 1 x 1 with eight
// bits has 4 bytes and needs 6.
void Encode(bool Rle4, const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping) {
  const char* Name = Rle4 ? "Convert4BitRGBTo4BitRLE" : "Convert8BitRGBTo8BitRLE";
  const int Bits = Rle4 ? 4 : 8;
  CheckSource(Src, Bits, BI_RGB, (std::string(Name) + ": Invalid Bitcount & Compression Combination").c_str());
  const int64_t W = InfosWidth(Src), H = InfosRows(Src);
  const int64_t RowSize = DibRowSize(Bits, W);
  const bool TopDown = Src.Header.biHeight < 0;
  // Four-bit rows are compared byte by byte, so a run repeats a pair of pixels; 127 pairs are 254
  // pixels, which still fits a one-byte count.
  const int64_t Units = Rle4 ? (W + 1) / 2 : W;
  const int64_t M = Rle4 ? 127 : 255;
  TRleWriter Out(Rle4, RowSize * H, Name);
  uint8_t L[256];

  for (int64_t K = 0; K < H; ++K) {
    // RLE rows are stored bottom first, so top-down rows are read from the end of the block and
    // the height is stored as positive below.
    const uint8_t* Row = Src.Bits + (TopDown ? H - 1 - K : K) * RowSize;
    Out.StartRow(W);
    enum { Single, Run, Literal } State = Single;
    uint8_t P = Row[0];
    int64_t R = 0, N = 1;
    L[0] = P;
    for (int64_t I = 1; I < Units; ++I) {
      const uint8_t U = Row[I];
      switch (State) {
        case Single:
          if (U == P) {
            R = 2;
            State = Run;
          } else {
            L[0] = P;
            L[1] = U;
            N = 2;
            State = Literal;
          }
          break;
        case Run:
          if (U == P && R < M) {
            ++R;
          } else {
            Out.RLEWriteRun(R, P);
            P = U;
            N = 1;
            State = Single;
          }
          break;
        case Literal:
          if (N < M && U != L[N - 1]) {
            L[N++] = U;
          } else if (U == L[N - 1]) {
            // The last literal byte equals this one, so it is taken back to begin a run of 2: 1 2
            // 3 4 4 writes the literal 1 2 3, then a run of 4s.
            --N;
            Out.RLEWriteLiteral(L, N);
            P = L[N];
            R = 2;
            State = Run;
          } else {
            Out.RLEWriteLiteral(L, N);
            P = U;
            N = 1;
            State = Single;
          }
          break;
      }
    }
    switch (State) {
      case Single: Out.RLEWriteRun(1, P); break;
      case Run: Out.RLEWriteRun(R, P); break;
      case Literal: Out.RLEWriteLiteral(L, N); break;
    }
    Out.EndOfLine();
  }
  Out.EndOfBitmap();

  BeginDest(Src, Dst, static_cast<uint64_t>(Out.Size()), UseFileMapping, false);
  std::memcpy(Dst.Bits, Out.Data(), static_cast<size_t>(Out.Size()));
  TBitmapInfoHeader& DH = Dst.Header;
  DH.biSizeImage = static_cast<uint32_t>(Out.Size());
  DH.biHeight = static_cast<int32_t>(H);
  DH.biBitCount = static_cast<uint16_t>(Bits);
  DH.biCompression = Rle4 ? BI_RLE4 : BI_RLE8;
}

}  // namespace

void Convert8BitRLETo8BitRGB(const TPxDIBInfos& S, TPxDIBInfos& D, bool F) { Decode(false, S, D, F); }
void Convert4BitRLETo4BitRGB(const TPxDIBInfos& S, TPxDIBInfos& D, bool F) { Decode(true, S, D, F); }
void Convert8BitRGBTo8BitRLE(const TPxDIBInfos& S, TPxDIBInfos& D, bool F) { Encode(false, S, D, F); }
void Convert4BitRGBTo4BitRLE(const TPxDIBInfos& S, TPxDIBInfos& D, bool F) { Encode(true, S, D, F); }

}  // namespace mq
