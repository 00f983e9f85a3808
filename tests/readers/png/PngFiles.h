// PNG files for the tests, built and taken apart here: the chunk list of a file (to cut, re-chunk,
// rename or damage chunks and put the file together again with fresh CRCs), a small encoder of
// its own (every filter type, Adam7) over zlib, and fixtures made by ImageMagick. Header-only;
// the stand-in's tests use it too.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/gdiplus/IndependentDecoder.h"

namespace mqtest::png {

using TBytes = std::vector<uint8_t>;

inline void PutBe32(TBytes& B, uint32_t V) {
  for (int S = 24; S >= 0; S -= 8) B.push_back(uint8_t(V >> S));
}
inline void PutBe16(TBytes& B, uint32_t V) {
  B.push_back(uint8_t(V >> 8));
  B.push_back(uint8_t(V));
}
inline uint32_t Be32(const uint8_t* P) {
  return (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | P[3];
}

inline const TBytes& Signature() {
  static const TBytes S = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return S;
}

struct TChunk {
  std::string Type;
  TBytes Data;
  std::optional<uint32_t> CRC;  // when set, written instead of the right one
  std::optional<uint32_t> Length;  // when set, written instead of the data's length
};
using TChunks = std::vector<TChunk>;

inline uint32_t ChunkCRC(const std::string& Type, const TBytes& Data) {
  uLong C = crc32(0, reinterpret_cast<const Bytef*>(Type.data()), 4);
  if (!Data.empty()) C = crc32(C, Data.data(), uInt(Data.size()));
  return uint32_t(C);
}

// The chunks of a well-formed file (what follows its last whole chunk is dropped).
inline TChunks ChunksOf(const TBytes& File) {
  TChunks Out;
  for (size_t P = 8; P + 12 <= File.size();) {
    const uint32_t L = Be32(&File[P]);
    if (P + 12 + L > File.size()) break;
    TChunk C;
    C.Type.assign(reinterpret_cast<const char*>(&File[P + 4]), 4);
    C.Data.assign(File.begin() + long(P + 8), File.begin() + long(P + 8 + L));
    Out.push_back(std::move(C));
    P += 12 + L;
  }
  return Out;
}

inline TBytes Assemble(const TChunks& Chunks) {
  TBytes B = Signature();
  for (const TChunk& C : Chunks) {
    PutBe32(B, C.Length.value_or(uint32_t(C.Data.size())));
    B.insert(B.end(), C.Type.begin(), C.Type.end());
    B.insert(B.end(), C.Data.begin(), C.Data.end());
    PutBe32(B, C.CRC.value_or(ChunkCRC(C.Type, C.Data)));
  }
  return B;
}

inline TChunk Ihdr(uint32_t W, uint32_t H, uint8_t Depth, uint8_t ColorType, uint8_t Interlace = 0,
                   uint8_t Compression = 0) {
  TChunk C{"IHDR", {}, {}, {}};
  PutBe32(C.Data, W);
  PutBe32(C.Data, H);
  C.Data.insert(C.Data.end(), {Depth, ColorType, Compression, 0, Interlace});
  return C;
}
inline TChunk Gama(uint32_t Value, const std::string& Type = "gAMA") {
  TChunk C{Type, {}, {}, {}};
  PutBe32(C.Data, Value);
  return C;
}

inline int SamplesOf(uint8_t ColorType) {
  switch (ColorType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

// A picture to encode: samples in the depth's range, row after row, pixel after pixel.
struct TImage {
  uint32_t W = 0, H = 0;
  uint8_t Depth = 8, ColorType = 0, Interlace = 0;
  std::vector<uint16_t> Samples;
  TBytes Palette;  // RGB triples for colour type 3
  uint16_t At(uint32_t X, uint32_t Y, int C) const { return Samples[(size_t(Y) * W + X) * SamplesOf(ColorType) + C]; }
};

// Samples that change from pixel to pixel and channel to channel, in the depth's range.
inline TImage Pattern(uint32_t W, uint32_t H, uint8_t Depth, uint8_t ColorType, uint8_t Interlace = 0) {
  TImage I{W, H, Depth, ColorType, Interlace, {}, {}};
  const uint32_t Max = Depth == 16 ? 65535 : (1u << Depth) - 1;
  const int N = SamplesOf(ColorType);
  for (uint32_t Y = 0; Y < H; ++Y)
    for (uint32_t X = 0; X < W; ++X)
      for (int C = 0; C < N; ++C) I.Samples.push_back(uint16_t((X * 37 + Y * 91 + C * 53 + X * Y * 7) * 2654435761u % (Max + 1)));
  if (ColorType == 3)
    for (uint32_t E = 0; E <= Max; ++E) I.Palette.insert(I.Palette.end(), {uint8_t(E * 29), uint8_t(255 - E * 13), uint8_t(E * E)});
  return I;
}

struct TPassGeometry {
  uint32_t X0, DX, Y0, DY;
};
inline const TPassGeometry Adam7Passes[7] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                                             {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};

inline uint8_t Paeth(int A, int B, int C) {
  const int P = A + B - C, PA = std::abs(P - A), PB = std::abs(P - B), PC = std::abs(P - C);
  return uint8_t(PA <= PB && PA <= PC ? A : (PB <= PC ? B : C));
}

// The filtered image data: Filter(pass, row within the pass) picks each row's filter type (the
// pass is 0 for a picture without interlacing).
inline TBytes Filtered(const TImage& I, const std::function<uint8_t(int, uint32_t)>& Filter) {
  const int N = SamplesOf(I.ColorType);
  const size_t Bpp = std::max<size_t>(1, size_t(N) * I.Depth / 8);
  TBytes Out;
  const auto Pass = [&](int P, uint32_t X0, uint32_t DX, uint32_t Y0, uint32_t DY) {
    if (X0 >= I.W || Y0 >= I.H) return;
    const uint32_t PW = (I.W - X0 + DX - 1) / DX;
    const size_t RowBytes = (size_t(PW) * N * I.Depth + 7) / 8;
    TBytes Prior(RowBytes, 0);
    uint32_t Row = 0;
    for (uint32_t Y = Y0; Y < I.H; Y += DY, ++Row) {
      TBytes Raw(RowBytes, 0);
      size_t Bit = 0;
      for (uint32_t X = X0; X < I.W; X += DX)
        for (int C = 0; C < N; ++C, Bit += I.Depth) {
          const uint16_t V = I.At(X, Y, C);
          if (I.Depth == 16) {
            Raw[Bit / 8] = uint8_t(V >> 8);
            Raw[Bit / 8 + 1] = uint8_t(V);
          } else {
            Raw[Bit / 8] |= uint8_t(V << (8 - I.Depth - Bit % 8));
          }
        }
      const uint8_t F = Filter(P, Row);
      Out.push_back(F);
      for (size_t K = 0; K < RowBytes; ++K) {
        const int A = K >= Bpp ? Raw[K - Bpp] : 0, B = Prior[K], C = K >= Bpp ? Prior[K - Bpp] : 0;
        const int Pred = F == 1 ? A : F == 2 ? B : F == 3 ? (A + B) / 2 : F == 4 ? Paeth(A, B, C) : 0;
        Out.push_back(uint8_t(Raw[K] - Pred));
      }
      Prior = Raw;
    }
  };
  if (I.Interlace == 1)
    for (int P = 0; P < 7; ++P) Pass(P, Adam7Passes[P].X0, Adam7Passes[P].DX, Adam7Passes[P].Y0, Adam7Passes[P].DY);
  else
    Pass(0, 0, 1, 0, 1);
  return Out;
}

inline TBytes Deflate(const TBytes& Raw, int Level = 9) {
  uLongf N = compressBound(uLong(Raw.size()));
  TBytes Out(N);
  if (compress2(Out.data(), &N, Raw.data(), uLong(Raw.size()), Level) != Z_OK) return {};
  Out.resize(N);
  return Out;
}

// IHDR, the extra chunks before the palette, PLTE (colour type 3), one IDAT and IEND.
inline TChunks Encode(const TImage& I, const std::function<uint8_t(int, uint32_t)>& Filter, const TChunks& Before = {}) {
  TChunks C{Ihdr(I.W, I.H, I.Depth, I.ColorType, I.Interlace)};
  C.insert(C.end(), Before.begin(), Before.end());
  if (I.ColorType == 3) C.push_back({"PLTE", I.Palette, {}, {}});
  C.push_back({"IDAT", Deflate(Filtered(I, Filter)), {}, {}});
  C.push_back({"IEND", {}, {}, {}});
  return C;
}
// Filter types one after another, row by row.
inline uint8_t EveryFilter(int Pass, uint32_t Row) { return uint8_t((Row + uint32_t(Pass)) % 5); }

// The chunks with their IDAT data cut into pieces of Piece bytes, an empty IDAT between them.
inline TChunks Rechunked(const TChunks& In, size_t Piece) {
  TChunks Out;
  TBytes Data;
  for (const TChunk& C : In)
    if (C.Type == "IDAT") Data.insert(Data.end(), C.Data.begin(), C.Data.end());
  bool Placed = false;
  for (const TChunk& C : In) {
    if (C.Type != "IDAT") {
      Out.push_back(C);
      continue;
    }
    if (Placed) continue;
    Placed = true;
    for (size_t P = 0; P < Data.size(); P += Piece) {
      Out.push_back({"IDAT", TBytes(Data.begin() + long(P), Data.begin() + long(std::min(Data.size(), P + Piece))), {}, {}});
      Out.push_back({"IDAT", {}, {}, {}});
    }
  }
  return Out;
}

inline std::string WriteFixture(const std::string& Name, const TBytes& Bytes) {
  const std::string P = (FixtureDir() / Name).string();
  std::ofstream(P, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
  return P;
}

// A 37 x 23 plasma picture of the colour type and depth, Adam7 or not, written by ImageMagick
// (with its gAMA and, for most types, bKGD chunk); empty when ImageMagick fails.
inline std::string ByImageMagick(uint8_t ColorType, uint8_t Depth, bool Interlaced) {
  const std::string Name = "im-" + std::to_string(ColorType) + "-" + std::to_string(Depth) + (Interlaced ? "-i" : "") + ".png";
  const std::string Path = (FixtureDir() / Name).string();
  std::vector<std::string> A = {"convert", "-size", "37x23", "-seed", "5", "plasma:"};
  if (ColorType == 0) A.insert(A.end(), {"-colorspace", "gray"});
  if (ColorType == 3)
    A.insert(A.end(), {"+dither", "-colors", std::to_string(Depth == 8 ? 200 : 1 << Depth), "-define", "png:exclude-chunks=bKGD"});
  if (ColorType == 4 || ColorType == 6)
    A.insert(A.end(), {"(", "+clone", "-colorspace", "gray", "-fx", "u*0.8+0.1", ")", "-alpha", "off", "-compose",
                       "copy-opacity", "-composite"});
  if (ColorType == 4) A.insert(A.end(), {"-colorspace", "gray"});
  A.insert(A.end(), {"-define", "png:color-type=" + std::to_string(ColorType), "-define",
                     "png:bit-depth=" + std::to_string(Depth), "-interlace", Interlaced ? "PNG" : "none", Path});
  if (!Run(A)) return {};
  // ImageMagick may fall back to another layout; only the asked-for one is a fixture.
  const TBytes F = ReadAll(Path);
  if (F.size() < 29 || F[24] != Depth || F[25] != ColorType || F[28] != (Interlaced ? 1 : 0)) return {};
  return Path;
}

}  // namespace mqtest::png
