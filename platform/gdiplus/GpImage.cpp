/*
 * Keeps a bitmap's pixel rows, either in a block of its own or borrowed from memory that a shared
 * holder keeps alive, and expands rows to BGRA. Row access goes through a pointer to the top row
 * and a signed step, so readers need not know which kind they have or which way it runs. A
 * borrowed bitmap must be made writable before anything is drawn into it. Handing the rows over
 * for a BMP empties a bitmap that owns them, so that comes last.
 */
#include "platform/gdiplus/GpImage.h"

#include <cstring>
#include <new>

namespace mq {

// The fields change only after the new block is there, so a failure leaves the bitmap as it was.
// Reserve is called before the memory is taken, as it may wait.
void GpImage::Allocate(int64_t W, int64_t H, PixelFormat F, bool Clear) {
  if (W < 1 || H < 1 || W > GpMaxSide || H > GpMaxSide || W * H > GpMaxPixels)
    throw GpError(InvalidParameter, "picture size out of range");
  const int64_t S = Stride(W, F);
  const uint64_t Bytes = static_cast<uint64_t>(S) * static_cast<uint64_t>(H);
  if (Reserve && *Reserve) (*Reserve)(Bytes);
  TPixelBlock Block;
  if (!Block.Allocate(Bytes, Clear)) throw GpError(OutOfMemory, "out of memory");
  Keep_.reset();
  Own_ = std::move(Block);
  Width = static_cast<int32_t>(W);
  Height = static_cast<int32_t>(H);
  FileWidth = Width;
  FileHeight = Height;
  Format = F;
  // The top row lies last in memory: with H 3 and S 8, Row(0) is at byte 16 and Row(2) at byte 0.
  Step_ = -S;
  Top_ = Own_.Data() + (H - 1) * S;
  // Decoders write the pixels of a row, never its padding: cleared here, the rows hand over the
  // same bytes every time.
  const int64_t Used = (W * GetPixelFormatSize(F) + 7) / 8;
  if (!Clear && Used < S)
    for (int64_t Y = 0; Y < H; ++Y) std::memset(Own_.Data() + Y * S + Used, 0, static_cast<size_t>(S - Used));
}

// Keep must not be null, since it is what marks the rows as borrowed. The palette is left alone.
void GpImage::Borrow(int32_t W, int32_t H, PixelFormat F, const uint8_t* Top, int64_t Step,
                     std::shared_ptr<const void> Keep) {
  Keep_ = std::move(Keep);
  Own_.Reset();
  Width = W;
  Height = H;
  FileWidth = W;
  FileHeight = H;
  Format = F;
  Top_ = const_cast<uint8_t*>(Top);
  Step_ = Step;
}

void GpImage::MakeWritable() {
  if (!Keep_) return;
  // Allocate overwrites all of these, the file size included, so they are saved first and the file
  // size is put back afterwards.
  const int32_t W = Width, H = Height, FW = FileWidth, FH = FileHeight;
  const uint8_t* Top = Top_;
  const int64_t Step = Step_;
  const int64_t Bytes = RowBytes();
  // The rows about to be copied stay held until the copy is made.
  std::shared_ptr<const void> Old = Keep_;
  Allocate(W, H, Format, false);
  for (int32_t Y = 0; Y < H; ++Y) std::memcpy(Row(Y), Top + Y * Step, static_cast<size_t>(Bytes));
  FileWidth = FW;
  FileHeight = FH;
}

TPixelBlock GpImage::TakeBmpRows() {
  const int64_t S = Stride(Width, Format);
  if (!Keep_ && Own_ && Step_ == -S) {
    Width = Height = 0;
    Top_ = nullptr;
    Step_ = 0;
    return std::move(Own_);
  }
  TPixelBlock Block;
  const uint64_t Bytes = static_cast<uint64_t>(S) * static_cast<uint64_t>(Height);
  if (!Block.Allocate(Bytes, false)) throw GpError(OutOfMemory, "out of memory");
  const int64_t Used = RowBytes();
  for (int32_t Y = 0; Y < Height; ++Y) {
    // Row 0 goes to the end of the block: with Height 4 it starts at 3 * S.
    uint8_t* D = Block.Data() + int64_t(Height - 1 - Y) * S;
    std::memcpy(D, Row(Y), static_cast<size_t>(Used));
    std::memset(D + Used, 0, static_cast<size_t>(S - Used));
  }
  return Block;
}

// The deleter gives back the reference taken here when the last copy of the pointer goes. Stream
// must not be null.
std::shared_ptr<const void> HoldStream(IStream* Stream) {
  Stream->AddRef();
  return std::shared_ptr<const void>(Stream, [](const void* P) { static_cast<IStream*>(const_cast<void*>(P))->Release(); });
}

const uint8_t* GpImage::BottomUpBlock() const {
  if (Step_ != -Stride(Width, Format)) return nullptr;
  // The lowest address of the block, which is the bottom row; borrowed rows qualify too if their
  // step matches.
  return Top_ + int64_t(Height - 1) * Step_;
}

void GpImage::SetGreyPalette() {
  Palette.resize(256);
  for (uint32_t I = 0; I < 256; ++I) Palette[I] = 0xFF000000u | (I << 16) | (I << 8) | I;
}

void GpRowToBGRA(const GpImage& Image, int32_t Y, uint8_t* Out) {
  const uint8_t* S = Image.Row(Y);
  int32_t W = Image.Width;
  auto FromPalette = [&](uint32_t Index, uint8_t* D) {
    // An index beyond the palette reads as opaque black.
    uint32_t C = Index < Image.Palette.size() ? Image.Palette[Index] : 0xFF000000u;
    D[0] = static_cast<uint8_t>(C);
    D[1] = static_cast<uint8_t>(C >> 8);
    D[2] = static_cast<uint8_t>(C >> 16);
    D[3] = static_cast<uint8_t>(C >> 24);
  };
  switch (Image.Format) {
    case PixelFormat1bppIndexed:
      // The leftmost pixel is the highest bit: X 10 is bit 5 of byte 1.
      for (int32_t X = 0; X < W; ++X) FromPalette((S[X >> 3] >> (7 - (X & 7))) & 1, Out + X * 4);
      break;
    case PixelFormat4bppIndexed:
      for (int32_t X = 0; X < W; ++X) FromPalette((S[X >> 1] >> ((X & 1) ? 0 : 4)) & 15, Out + X * 4);
      break;
    case PixelFormat8bppIndexed:
      for (int32_t X = 0; X < W; ++X) FromPalette(S[X], Out + X * 4);
      break;
    case PixelFormat24bppRGB:
      for (int32_t X = 0; X < W; ++X) {
        Out[X * 4] = S[X * 3];
        Out[X * 4 + 1] = S[X * 3 + 1];
        Out[X * 4 + 2] = S[X * 3 + 2];
        Out[X * 4 + 3] = 255;
      }
      break;
    case PixelFormat32bppRGB:
      for (int32_t X = 0; X < W; ++X) {
        std::memcpy(Out + X * 4, S + X * 4, 3);
        Out[X * 4 + 3] = 255;
      }
      break;
    default:
      std::memcpy(Out, S, size_t(W) * 4);
      break;
  }
}

}  // namespace mq
