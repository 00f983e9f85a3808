// What the reading tests share: a builder of GIF files byte by byte, a packer of LZW codes into
// image data (with the code widths a decoder follows), and loading with the warnings collected.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/codecs/gif/GifTestSupport.h"

namespace mq::test {

using TBytes = std::vector<uint8_t>;

// Image data: the minimum code size, the codes packed least significant bit first with the
// widths a decoder reads them at, cut into sub-blocks of BlockSize bytes, and the zero block
// unless Terminate is false.
inline TBytes PackCodes(int MinCodeSize, const std::vector<int>& Codes, size_t BlockSize = 255, bool Terminate = true) {
  const int Clear = 1 << MinCodeSize, End = Clear + 1;
  int Width = MinCodeSize + 1, Free = Clear + 2, Max = 2 * Clear;
  bool AfterClear = true;
  TBytes Bits;
  uint32_t Acc = 0;
  int N = 0;
  for (int C : Codes) {
    Acc |= static_cast<uint32_t>(C) << N;
    N += Width;
    while (N >= 8) {
      Bits.push_back(static_cast<uint8_t>(Acc));
      Acc >>= 8;
      N -= 8;
    }
    if (C == Clear) {
      Width = MinCodeSize + 1;
      Free = Clear + 2;
      Max = 2 * Clear;
      AfterClear = true;
    } else if (C != End) {
      if (AfterClear) {
        AfterClear = false;
      } else if (Free < 4096) {
        ++Free;
        if (Free >= Max && Max < 4096) {
          Max *= 2;
          ++Width;
        }
      }
    }
  }
  if (N > 0) Bits.push_back(static_cast<uint8_t>(Acc));
  TBytes Out = {static_cast<uint8_t>(MinCodeSize)};
  for (size_t I = 0; I < Bits.size(); I += BlockSize) {
    const size_t Len = std::min(BlockSize, Bits.size() - I);
    Out.push_back(static_cast<uint8_t>(Len));
    Out.insert(Out.end(), Bits.begin() + static_cast<long>(I), Bits.begin() + static_cast<long>(I + Len));
  }
  if (Terminate) Out.push_back(0);
  return Out;
}

// Literal codes for every pixel, a clear code first and the end code last: data any decoder
// reads as Pixels (the table fills but is never used).
inline TBytes LiteralData(int MinCodeSize, const TBytes& Pixels) {
  const int Clear = 1 << MinCodeSize;
  std::vector<int> Codes = {Clear};
  int Since = 0;
  for (uint8_t P : Pixels) {
    Codes.push_back(P);
    // Start again before the widths would pass 12 bits.
    if (++Since == 4000) {
      Codes.push_back(Clear);
      Since = 0;
    }
  }
  Codes.push_back(Clear + 1);
  return PackCodes(MinCodeSize, Codes);
}

// A GIF file put together block by block.
class TGifBuilder {
 public:
  // The signature, the screen and a global table of 2^GlobalBits entries (none for 0): the
  // colours given, then greys.
  TGifBuilder(int W, int H, int GlobalBits = 1, const char* Signature = "GIF89a", uint8_t Background = 0,
              const std::vector<TGIFColor>& Global = {}) {
    Bytes.assign(Signature, Signature + 6);
    Word(W);
    Word(H);
    Byte(static_cast<uint8_t>(GlobalBits > 0 ? 0x80 | 0x70 | (GlobalBits - 1) : 0x70));
    Byte(Background);
    Byte(0);
    if (GlobalBits > 0) Table(GlobalBits, Global);
  }
  TGifBuilder& Byte(uint8_t B) {
    Bytes.push_back(B);
    return *this;
  }
  TGifBuilder& Word(int V) {
    Bytes.push_back(static_cast<uint8_t>(V));
    Bytes.push_back(static_cast<uint8_t>(V >> 8));
    return *this;
  }
  TGifBuilder& Raw(const TBytes& B) {
    Bytes.insert(Bytes.end(), B.begin(), B.end());
    return *this;
  }
  // Entry i of 2^Bits entries: grey i * 255 / (2^Bits - 1), or the colours given.
  TGifBuilder& Table(int Bits, const std::vector<TGIFColor>& Colors = {}) {
    const int N = 1 << Bits;
    for (int I = 0; I < N; ++I) {
      if (I < static_cast<int>(Colors.size())) {
        Byte(Colors[I].Red).Byte(Colors[I].Green).Byte(Colors[I].Blue);
      } else {
        const auto G = static_cast<uint8_t>(N == 1 ? 0 : I * 255 / (N - 1));
        Byte(G).Byte(G).Byte(G);
      }
    }
    return *this;
  }
  // A graphic control extension; Transparent -1 for none.
  TGifBuilder& Control(int Disposal, int Delay, int Transparent = -1) {
    Raw({0x21, 0xF9, 4, static_cast<uint8_t>((Disposal << 2) | (Transparent >= 0 ? 1 : 0))});
    Word(Delay);
    return Byte(static_cast<uint8_t>(Transparent >= 0 ? Transparent : 0)).Byte(0);
  }
  TGifBuilder& Loop(int Loops, const char* Identifier = "NETSCAPE2.0") {
    Raw({0x21, 0xFF, 11});
    Bytes.insert(Bytes.end(), Identifier, Identifier + 11);
    Raw({3, 1});
    return Word(Loops).Byte(0);
  }
  TGifBuilder& Comment(const std::string& Text) {
    Raw({0x21, 0xFE});
    for (size_t I = 0; I < Text.size(); I += 255) {
      const size_t N = std::min<size_t>(255, Text.size() - I);
      Byte(static_cast<uint8_t>(N));
      Bytes.insert(Bytes.end(), Text.begin() + static_cast<long>(I), Text.begin() + static_cast<long>(I + N));
    }
    return Byte(0);
  }
  // An image descriptor (with a local table of 2^LocalBits entries when LocalBits > 0) and its
  // image data as given.
  TGifBuilder& Image(int L, int T, int W, int H, const TBytes& Data, bool Interlaced = false, int LocalBits = 0,
                     const std::vector<TGIFColor>& Local = {}) {
    Byte(0x2C).Word(L).Word(T).Word(W).Word(H);
    Byte(static_cast<uint8_t>((Interlaced ? 0x40 : 0) | (LocalBits > 0 ? 0x80 | (LocalBits - 1) : 0)));
    if (LocalBits > 0) Table(LocalBits, Local);
    return Raw(Data);
  }
  // An image of Pixels (row by row) in literal codes.
  TGifBuilder& Pixels(int L, int T, int W, int H, const TBytes& P, int MinCodeSize = 2, bool Interlaced = false,
                      int LocalBits = 0, const std::vector<TGIFColor>& Local = {}) {
    return Image(L, T, W, H, LiteralData(MinCodeSize, P), Interlaced, LocalBits, Local);
  }
  TGifBuilder& Trailer() { return Byte(0x3B); }

  TBytes Bytes;
};

// A load with its outcome: the error text (empty when none) and every warning in order.
struct TLoaded {
  std::unique_ptr<TGIFPicture> Gif = std::make_unique<TGIFPicture>();
  std::string Error;
  std::vector<std::string> Warnings;
  int64_t EndPosition = 0;
  int Count(const std::string& Warning) const { return static_cast<int>(std::count(Warnings.begin(), Warnings.end(), Warning)); }
  TGIFSubImage* Frame(int I) const { return Gif->Images->GetFrame(I); }
};

inline TLoaded Load(const TBytes& File) {
  TLoaded R;
  R.Gif->OnWarning = [&R](TObject*, uint8_t, const std::string& M) { R.Warnings.push_back(M); };
  TReadOnlyMemoryStream S(File.data(), static_cast<int64_t>(File.size()));
  try {
    R.Gif->LoadFromStream(S);
  } catch (const GIFException& E) {
    R.Error = E.Message();
  }
  R.EndPosition = S.Position();
  R.Gif->OnWarning = nullptr;
  return R;
}

// A 24-bit bitmap of one colour: a canvas to draw on.
inline std::unique_ptr<TBitmap> FilledBitmap(int W, int H, TColor Fill) {
  auto B = std::make_unique<TBitmap>();
  B->SetPixelFormat(TPixelFormat::pf24bit);
  B->SetSize(W, H);
  B->Canvas().Brush.Color = Fill;
  B->Canvas().FillRect(Rect(0, 0, W, H));
  return B;
}

inline TBytes ReadFile(const std::string& Path) {
  TMemoryStream M;
  M.LoadFromFile(Path);
  const auto* P = static_cast<const uint8_t*>(M.Memory());
  return TBytes(P, P + M.Size());
}

// giflib's reading of the same bytes, or its complaint.
struct TOracle {
  TDecodedGif Gif;
  std::string Error;
};
inline TOracle Oracle(const TBytes& File) {
  TOracle O;
  try {
    O.Gif = DecodeGif(File.data(), File.size());
  } catch (const std::exception& E) {
    O.Error = E.what();
  }
  return O;
}

// Every frame with pixels equals giflib's frame of the same place: bounds, interlace flag, local
// table and indices.
inline void ExpectSameAsGiflib(const TLoaded& L, const TDecodedGif& D, const std::string& Name) {
  SCOPED_TRACE(Name);
  EXPECT_EQ(L.Gif->GetWidth(), D.ScreenWidth);
  EXPECT_EQ(L.Gif->GetHeight(), D.ScreenHeight);
  std::vector<TGIFColor> Global(L.Gif->Header->ColorMap.Data.get(),
                                L.Gif->Header->ColorMap.Data.get() + L.Gif->Header->ColorMap.Count);
  EXPECT_EQ(Global, D.Global);
  size_t J = 0;
  for (int I = 0; I < L.Gif->Images->Count(); ++I) {
    const TGIFSubImage* F = L.Frame(I);
    if (F->Empty()) continue;
    ASSERT_LT(J, D.Frames.size());
    const TDecodedFrame& G = D.Frames[J++];
    EXPECT_EQ(F->Left(), G.Left);
    EXPECT_EQ(F->Top(), G.Top);
    EXPECT_EQ(F->Width(), G.Width);
    EXPECT_EQ(F->Height(), G.Height);
    EXPECT_EQ(F->Interlaced(), G.Interlaced);
    std::vector<TGIFColor> Local(F->ColorMap.Data.get(), F->ColorMap.Data.get() + F->ColorMap.Count);
    EXPECT_EQ(Local, G.Local);
    EXPECT_EQ(F->TransparentIndex(), G.TransparentIndex);
    EXPECT_TRUE(F->Data == G.Pixels) << "pixels of frame " << I;
  }
  EXPECT_EQ(J, D.Frames.size());
}

}  // namespace mq::test
