#include "platform/gdiplus/GpImage.h"

#include <cstring>
#include <new>

#include "platform/gdiplus/LargeBlock.h"

namespace mq {

void GpBlockFree::operator()(uint8_t* P) const { FreeLargeBlock(P, Size); }

GpImage::~GpImage() {
  if (Keep_) Keep_->Release();
}

void GpImage::Allocate(int64_t W, int64_t H, PixelFormat F, bool Clear) {
  if (W < 1 || H < 1 || W > GpMaxSide || H > GpMaxSide || W * H > GpMaxPixels)
    throw GpError(InvalidParameter, "picture size out of range");
  int64_t S = Stride(W, F);
  uint64_t Bytes = static_cast<uint64_t>(S) * static_cast<uint64_t>(H);
  std::unique_ptr<uint8_t[], GpBlockFree> Block(AllocateLargeBlock(Bytes), GpBlockFree{Bytes});
  if (!Block) throw GpError(OutOfMemory, "out of memory");
  if (Clear) std::memset(Block.get(), 0, Bytes);
  if (Keep_) {
    Keep_->Release();
    Keep_ = nullptr;
  }
  Own_ = std::move(Block);
  Width = static_cast<int32_t>(W);
  Height = static_cast<int32_t>(H);
  Format = F;
  Step_ = -S;
  Top_ = Own_.get() + (H - 1) * S;
}

void GpImage::Borrow(int32_t W, int32_t H, PixelFormat F, const uint8_t* Top, int64_t Step, IStream* Keep) {
  Keep->AddRef();
  if (Keep_) Keep_->Release();
  Keep_ = Keep;
  Own_.reset();
  Width = W;
  Height = H;
  Format = F;
  Top_ = const_cast<uint8_t*>(Top);
  Step_ = Step;
}

void GpImage::MakeWritable() {
  if (!Keep_) return;
  int32_t W = Width, H = Height;
  const uint8_t* Top = Top_;
  int64_t Step = Step_;
  int64_t Bytes = RowBytes();
  IStream* Old = Keep_;
  Keep_ = nullptr;  // Allocate must not drop the rows we are about to copy
  try {
    Allocate(W, H, Format, false);
  } catch (...) {
    Keep_ = Old;
    throw;
  }
  for (int32_t Y = 0; Y < H; ++Y) std::memcpy(Row(Y), Top + Y * Step, static_cast<size_t>(Bytes));
  Old->Release();
}

const uint8_t* GpImage::BottomUpBlock() const {
  if (Step_ != -Stride(Width, Format)) return nullptr;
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
    uint32_t C = Index < Image.Palette.size() ? Image.Palette[Index] : 0xFF000000u;
    D[0] = static_cast<uint8_t>(C);
    D[1] = static_cast<uint8_t>(C >> 8);
    D[2] = static_cast<uint8_t>(C >> 16);
    D[3] = static_cast<uint8_t>(C >> 24);
  };
  switch (Image.Format) {
    case PixelFormat1bppIndexed:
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
