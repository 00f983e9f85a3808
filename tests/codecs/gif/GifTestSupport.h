// What the GIF tests share: giflib as the independent decoder (lines in stream order and in
// picture order), a minimal file around bare image data, a walk over the codes of image data
// (clear codes, code widths), and bitmap fixtures.
#pragma once

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "codecs/GIFPicture.h"

namespace mq::test {

struct TDecodedFrame {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Interlaced = false;
  std::vector<TGIFColor> Local;
  std::vector<std::vector<uint8_t>> StreamRows;  // in the order the file holds them
  std::vector<uint8_t> Pixels;                   // rows top down
  int TransparentIndex = -1;
};

struct TDecodedGif {
  std::string Signature;
  int ScreenWidth = 0, ScreenHeight = 0;
  std::vector<TGIFColor> Global;
  std::vector<TDecodedFrame> Frames;
};

namespace detail {
struct TGifInput {
  const uint8_t* Data;
  size_t Size, Pos;
};
inline int GifRead(GifFileType* G, GifByteType* Out, int Count) {
  auto* In = static_cast<TGifInput*>(G->UserData);
  const size_t N = std::min(static_cast<size_t>(Count), In->Size - In->Pos);
  std::memcpy(Out, In->Data + In->Pos, N);
  In->Pos += N;
  return static_cast<int>(N);
}
inline std::vector<TGIFColor> Colors(const ColorMapObject* M) {
  std::vector<TGIFColor> C;
  if (M != nullptr)
    for (int I = 0; I < M->ColorCount; ++I) C.push_back({M->Colors[I].Red, M->Colors[I].Green, M->Colors[I].Blue});
  return C;
}
}  // namespace detail

// Decodes every frame with giflib; throws std::runtime_error naming giflib's complaint.
inline TDecodedGif DecodeGif(const void* Data, size_t Size) {
  detail::TGifInput In{static_cast<const uint8_t*>(Data), Size, 0};
  int Err = 0;
  GifFileType* G = DGifOpen(&In, detail::GifRead, &Err);
  if (G == nullptr) throw std::runtime_error(std::string("DGifOpen: ") + GifErrorString(Err));
  struct TCloser {
    GifFileType* G;
    ~TCloser() {
      int E;
      DGifCloseFile(G, &E);
    }
  } Closer{G};
  auto Fail = [&](const char* What) { throw std::runtime_error(std::string(What) + ": " + GifErrorString(G->Error)); };
  TDecodedGif Out;
  Out.Signature.assign(static_cast<const char*>(Data), std::min<size_t>(6, Size));
  Out.ScreenWidth = G->SWidth;
  Out.ScreenHeight = G->SHeight;
  Out.Global = detail::Colors(G->SColorMap);
  int Transparent = -1;
  for (;;) {
    GifRecordType Type;
    if (DGifGetRecordType(G, &Type) == GIF_ERROR) Fail("DGifGetRecordType");
    if (Type == TERMINATE_RECORD_TYPE) break;
    if (Type == EXTENSION_RECORD_TYPE) {
      int Code;
      GifByteType* Ext;
      if (DGifGetExtension(G, &Code, &Ext) == GIF_ERROR) Fail("DGifGetExtension");
      if (Code == GRAPHICS_EXT_FUNC_CODE && Ext != nullptr && Ext[0] >= 4 && (Ext[1] & 1)) Transparent = Ext[4];
      while (Ext != nullptr)
        if (DGifGetExtensionNext(G, &Ext) == GIF_ERROR) Fail("DGifGetExtensionNext");
      continue;
    }
    if (Type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(G) == GIF_ERROR) Fail("DGifGetImageDesc");
    TDecodedFrame F;
    F.Left = G->Image.Left;
    F.Top = G->Image.Top;
    F.Width = G->Image.Width;
    F.Height = G->Image.Height;
    F.Interlaced = G->Image.Interlace;
    F.Local = detail::Colors(G->Image.ColorMap);
    F.TransparentIndex = Transparent;
    Transparent = -1;
    F.Pixels.assign(static_cast<size_t>(F.Width) * F.Height, 0);
    std::vector<int> Order;
    if (F.Interlaced) {
      const int Start[4] = {0, 4, 2, 1}, Step[4] = {8, 8, 4, 2};
      for (int P = 0; P < 4; ++P)
        for (int Y = Start[P]; Y < F.Height; Y += Step[P]) Order.push_back(Y);
    } else {
      for (int Y = 0; Y < F.Height; ++Y) Order.push_back(Y);
    }
    for (int Y : Order) {
      std::vector<uint8_t> Line(static_cast<size_t>(F.Width));
      if (DGifGetLine(G, Line.data(), F.Width) == GIF_ERROR) Fail("DGifGetLine");
      std::memcpy(F.Pixels.data() + static_cast<size_t>(Y) * F.Width, Line.data(), Line.size());
      F.StreamRows.push_back(std::move(Line));
    }
    Out.Frames.push_back(std::move(F));
  }
  return Out;
}

inline TDecodedGif DecodeGif(TMemoryStream& M) { return DecodeGif(M.Memory(), static_cast<size_t>(M.Size())); }

// A GIF89a file of one frame around image data (minimum code size, sub-blocks, terminator),
// with a grey global table of 2^Bits entries.
inline std::vector<uint8_t> WrapImageData(int W, int H, int Bits, bool Interlaced, const std::vector<uint8_t>& Data) {
  std::vector<uint8_t> F = {'G', 'I', 'F', '8', '9', 'a'};
  auto Put16 = [&](int V) {
    F.push_back(static_cast<uint8_t>(V));
    F.push_back(static_cast<uint8_t>(V >> 8));
  };
  Put16(W);
  Put16(H);
  F.push_back(static_cast<uint8_t>(0x80 | 0x70 | (Bits - 1)));
  F.push_back(0);
  F.push_back(0);
  for (int I = 0; I < (1 << Bits); ++I)
    for (int C = 0; C < 3; ++C) F.push_back(static_cast<uint8_t>(I * 255 / ((1 << Bits) - 1)));
  F.push_back(0x2C);
  Put16(0);
  Put16(0);
  Put16(W);
  Put16(H);
  F.push_back(Interlaced ? 0x40 : 0);
  F.insert(F.end(), Data.begin(), Data.end());
  F.push_back(0x3B);
  return F;
}

// The sub-blocks of image data (after its minimum code size byte) as one byte string; Blocks
// gets each block's length. Stops at the terminator; Consumed is the bytes read in all.
struct TSubBlocks {
  std::vector<uint8_t> Bytes;
  std::vector<int> Blocks;
  size_t Consumed = 0;
};
inline TSubBlocks ReadSubBlocks(const uint8_t* P, size_t Size) {
  TSubBlocks S;
  size_t I = 0;
  while (I < Size) {
    const int N = P[I++];
    if (N == 0) break;
    S.Blocks.push_back(N);
    S.Bytes.insert(S.Bytes.end(), P + I, P + I + N);
    I += N;
  }
  S.Consumed = I;
  return S;
}

// Walks the codes of image data as a decoder sees them: how many clear codes came, the widest
// code, and the width of every code in order.
struct TCodeWalk {
  int Clears = 0;
  int MaxWidth = 0;
  std::vector<int> Widths;
  std::vector<int> Codes;
};
inline TCodeWalk WalkCodes(const std::vector<uint8_t>& ImageData) {
  TCodeWalk W;
  const int MinSize = ImageData.at(0);
  const TSubBlocks S = ReadSubBlocks(ImageData.data() + 1, ImageData.size() - 1);
  const int Clear = 1 << MinSize, End = Clear + 1;
  int Width = MinSize + 1, Next = Clear + 2;
  bool First = true;
  size_t Bit = 0;
  while (Bit + Width <= S.Bytes.size() * 8) {
    int Code = 0;
    for (int K = 0; K < Width; ++K, ++Bit) Code |= ((S.Bytes[Bit >> 3] >> (Bit & 7)) & 1) << K;
    W.Codes.push_back(Code);
    W.Widths.push_back(Width);
    W.MaxWidth = std::max(W.MaxWidth, Width);
    if (Code == End) break;
    if (Code == Clear) {
      ++W.Clears;
      Width = MinSize + 1;
      Next = Clear + 2;
      First = true;
      continue;
    }
    if (!First && Next < 4096) {
      ++Next;
      if (Next >= (1 << Width) && Width < 12) ++Width;
    }
    First = false;
  }
  return W;
}

// Image data of a frame's pixels, made by an encoder directly.
inline std::vector<uint8_t> Encode(TGIFEncoder&& E, const std::vector<uint8_t>& Pixels, int W, int H, int Bits,
                                   int MaxColor, bool Interlaced = false) {
  TMemoryStream M;
  E.Compress(M, static_cast<uint8_t>(Bits), MaxColor, Pixels.data(), Interlaced, H, W);
  const auto* P = static_cast<const uint8_t*>(M.Memory());
  return std::vector<uint8_t>(P, P + M.Size());
}

// A 24-bit bitmap whose pixel (X, Y) is Color(X, Y) (red, green, blue in a TColor).
inline std::unique_ptr<TBitmap> MakeBitmap24(int W, int H, const std::function<TColor(int, int)>& Color) {
  auto B = std::make_unique<TBitmap>();
  B->SetPixelFormat(TPixelFormat::pf24bit);
  B->SetSize(W, H);
  for (int Y = 0; Y < H; ++Y) {
    uint8_t* Row = B->ScanLine(Y);
    for (int X = 0; X < W; ++X) {
      const TColor C = Color(X, Y);
      Row[X * 3] = GetBValue(C);
      Row[X * 3 + 1] = GetGValue(C);
      Row[X * 3 + 2] = GetRValue(C);
    }
  }
  return B;
}

// A pseudo-random byte sequence (fixed seed).
inline std::vector<uint8_t> Noise(size_t N, uint32_t Seed = 12345, int Modulo = 256) {
  std::vector<uint8_t> V(N);
  for (auto& B : V) {
    Seed = Seed * 1103515245u + 12345u;
    B = static_cast<uint8_t>((Seed >> 16) % static_cast<uint32_t>(Modulo));
  }
  return V;
}

inline std::vector<uint8_t> Bytes(TMemoryStream& M) {
  const auto* P = static_cast<const uint8_t*>(M.Memory());
  return std::vector<uint8_t>(P, P + M.Size());
}

}  // namespace mq::test
