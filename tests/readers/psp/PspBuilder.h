// Paint Shop Pro files built byte by byte for the reader's tests and the fuzz seeds (no Debian
// tool writes them): the file header, the general attributes, an optional colour block and a
// layer start block with layers and their channels, raw, run-length or zlib, in the block
// layout of version 3 or of the later versions. Every length can be made to lie. Header-only.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace mqtest {

using TBytes = std::vector<uint8_t>;

inline void PutLe16(TBytes& V, uint32_t X) {
  V.push_back(uint8_t(X));
  V.push_back(uint8_t(X >> 8));
}
inline void PutLe32(TBytes& V, uint32_t X) {
  PutLe16(V, X & 0xFFFF);
  PutLe16(V, X >> 16);
}

// The run-length scheme of the format: c below 128 is c literal bytes, above it the next byte
// c - 128 times; at most 127 either way.
inline TBytes PspRle(const TBytes& P) {
  TBytes Out;
  size_t I = 0;
  while (I < P.size()) {
    size_t Run = 1;
    while (I + Run < P.size() && Run < 127 && P[I + Run] == P[I]) ++Run;
    if (Run >= 3) {
      Out.push_back(uint8_t(128 + Run));
      Out.push_back(P[I]);
      I += Run;
      continue;
    }
    size_t Lit = 1;
    while (I + Lit < P.size() && Lit < 127 &&
           !(I + Lit + 2 < P.size() && P[I + Lit] == P[I + Lit + 1] && P[I + Lit] == P[I + Lit + 2]))
      ++Lit;
    Out.push_back(uint8_t(Lit));
    Out.insert(Out.end(), P.begin() + long(I), P.begin() + long(I + Lit));
    I += Lit;
  }
  return Out;
}

inline TBytes Deflate(const TBytes& P) {
  uLongf Size = compressBound(uLong(P.size()));
  TBytes Out(Size);
  compress2(Out.data(), &Size, P.data(), uLong(P.size()), 9);
  Out.resize(Size);
  return Out;
}

// Bytes of a stored channel row, as the format lays 1- and 4-bit rows out.
inline size_t PspRowSize(int Depth, int64_t Width) {
  if (Depth == 1) return size_t((Width + 7) / 8);
  if (Depth == 4) return size_t(Width / 2 + 1);
  return size_t(Width);
}

struct PspChannel {
  uint16_t BitmapType = 0;   // 0 the layer's pixels, 1 its transparency, 2 a user mask...
  uint16_t ChannelType = 0;  // 0 composite, 1 red, 2 green, 3 blue
  TBytes Data;               // decoded: the stored rectangle's rows
  // Hostile files (-1: as computed): the lengths written, and the stored bytes cut.
  int64_t Compressed = -1, Uncompressed = -1, StoredBytes = -1;
  TBytes Stored;  // replaces the encoded data when not empty
};

struct PspLayer {
  uint8_t Type = 1;  // later versions: 0 or 1 raster; version 3: 0 raster
  int32_t Rect[4] = {0, 0, 0, 0};   // left, top, right, bottom; all 0: the canvas
  int32_t Saved[4] = {0, 0, 0, 0};  // within Rect; all 0: all of Rect
  std::string Name = "Layer";
  std::vector<PspChannel> Channels;
  int ChannelCount = -1;  // as written (-1: the channels given)
  bool ExtensionBlock = false;  // a sub-block between the information and the bitmap chunk
};

struct PspSpec {
  uint16_t Major = 5;
  std::string Signature = "Paint Shop Pro Image File";
  int32_t Width = 5, Height = 3;
  double Resolution = 72;
  uint8_t Metric = 1;
  uint16_t Compression = 0;  // 0 none, 1 run-length, 2 zlib
  uint16_t Depth = 24;
  bool Grey = false;
  uint16_t FirstBlockType = 0;
  std::vector<uint8_t> Palette;  // 4 bytes an entry: blue, green, red, reserved
  int64_t PaletteCount = -1;     // as written (-1: the entries given)
  bool HasLayerStart = true;
  int64_t LayerStartLength = -1;  // as written (-1: its contents)
  std::vector<PspLayer> Layers;
  TBytes Tail;  // more blocks after the layer start block, as bytes
};

// One block: identifier, type, (version 3: the initial data length), total length, contents.
inline TBytes PspBlock(uint16_t Major, uint16_t Type, const TBytes& Body, int64_t Total = -1) {
  TBytes B = {'~', 'B', 'K', 0};
  PutLe16(B, Type);
  if (Major == 3) PutLe32(B, uint32_t(Body.size()));
  PutLe32(B, uint32_t(Total >= 0 ? Total : int64_t(Body.size())));
  B.insert(B.end(), Body.begin(), Body.end());
  return B;
}

inline TBytes PspChannelBlock(const PspSpec& S, const PspChannel& C) {
  TBytes Stored = C.Stored;
  if (Stored.empty())
    Stored = S.Compression == 1 ? PspRle(C.Data) : S.Compression == 2 ? Deflate(C.Data) : C.Data;
  TBytes Body;
  if (S.Major > 3) PutLe32(Body, 16);
  PutLe32(Body, uint32_t(C.Compressed >= 0 ? C.Compressed : int64_t(Stored.size())));
  PutLe32(Body, uint32_t(C.Uncompressed >= 0 ? C.Uncompressed : int64_t(C.Data.size())));
  PutLe16(Body, C.BitmapType);
  PutLe16(Body, C.ChannelType);
  if (C.StoredBytes >= 0) Stored.resize(size_t(C.StoredBytes));
  Body.insert(Body.end(), Stored.begin(), Stored.end());
  return PspBlock(S.Major, 5, Body);
}

inline TBytes PspLayerBlock(const PspSpec& S, const PspLayer& L) {
  TBytes Info(115, 0);
  Info[0] = L.Type;
  int32_t Rect[4] = {L.Rect[0], L.Rect[1], L.Rect[2], L.Rect[3]};
  if (!Rect[0] && !Rect[1] && !Rect[2] && !Rect[3]) {
    Rect[2] = S.Width;
    Rect[3] = S.Height;
  }
  int32_t Saved[4] = {L.Saved[0], L.Saved[1], L.Saved[2], L.Saved[3]};
  if (!Saved[0] && !Saved[1] && !Saved[2] && !Saved[3]) {
    Saved[2] = Rect[2] - Rect[0];
    Saved[3] = Rect[3] - Rect[1];
  }
  std::memcpy(&Info[1], Rect, 16);
  std::memcpy(&Info[17], Saved, 16);
  Info[33] = 255;  // opacity
  Info[35] = 1;    // visible
  const uint16_t Count = uint16_t(L.ChannelCount >= 0 ? L.ChannelCount : int(L.Channels.size()));
  TBytes Body;
  if (S.Major > 3) {
    TBytes Chunk;
    PutLe32(Chunk, uint32_t(4 + 2 + L.Name.size() + Info.size()));
    PutLe16(Chunk, uint32_t(L.Name.size()));
    Chunk.insert(Chunk.end(), L.Name.begin(), L.Name.end());
    Chunk.insert(Chunk.end(), Info.begin(), Info.end());
    Body = Chunk;
    if (L.ExtensionBlock) {
      TBytes Ext(40, 0);
      PutLe32(Ext, 44);
      const TBytes E = PspBlock(S.Major, 0x21, Ext);
      Body.insert(Body.end(), E.begin(), E.end());
    }
    PutLe32(Body, 8);
    PutLe16(Body, 1);
    PutLe16(Body, Count);
  } else {
    TBytes Name(256, 0);
    std::memcpy(Name.data(), L.Name.data(), std::min<size_t>(255, L.Name.size()));
    Body = Name;
    Body.insert(Body.end(), Info.begin(), Info.end());
    PutLe16(Body, 1);
    PutLe16(Body, Count);
  }
  for (const PspChannel& C : L.Channels) {
    const TBytes B = PspChannelBlock(S, C);
    Body.insert(Body.end(), B.begin(), B.end());
  }
  return PspBlock(S.Major, 4, Body);
}

inline TBytes BuildPsp(const PspSpec& S) {
  TBytes F(32, 0);
  std::memcpy(F.data(), S.Signature.data(), std::min<size_t>(32, S.Signature.size()));
  if (S.Signature.size() < 27) {
    F[25] = 0x0A;
    F[26] = 0x1A;
  }
  PutLe16(F, S.Major);
  PutLe16(F, 0);
  TBytes A;
  if (S.Major > 3) PutLe32(A, 46);
  PutLe32(A, uint32_t(S.Width));
  PutLe32(A, uint32_t(S.Height));
  uint8_t R[8];
  std::memcpy(R, &S.Resolution, 8);
  A.insert(A.end(), R, R + 8);
  A.push_back(S.Metric);
  PutLe16(A, S.Compression);
  PutLe16(A, S.Depth);
  PutLe16(A, 1);                                                  // planes
  PutLe32(A, S.Depth < 32 ? 1u << S.Depth : 0);                   // colours
  A.push_back(S.Grey ? 1 : 0);
  PutLe32(A, uint32_t(S.Width * S.Height * (S.Depth == 24 ? 3 : 1)));  // total image size
  PutLe32(A, 0);                                                  // active layer
  PutLe16(A, uint32_t(S.Layers.size()));
  if (S.Major > 3) PutLe32(A, 1);                                 // graphic contents
  TBytes Out = F;
  const auto Add = [&](const TBytes& B) { Out.insert(Out.end(), B.begin(), B.end()); };
  Add(PspBlock(S.Major, S.FirstBlockType, A));
  // A creator block the reader passes over.
  Add(PspBlock(S.Major, 1, TBytes{0, 0, 0, 0, 9, 9, 9, 9}));
  if (!S.Palette.empty() || S.PaletteCount >= 0) {
    TBytes P;
    if (S.Major > 3) PutLe32(P, 8);
    PutLe32(P, uint32_t(S.PaletteCount >= 0 ? S.PaletteCount : int64_t(S.Palette.size() / 4)));
    P.insert(P.end(), S.Palette.begin(), S.Palette.end());
    Add(PspBlock(S.Major, 2, P));
  }
  if (S.HasLayerStart) {
    TBytes Layers;
    for (const PspLayer& L : S.Layers) {
      const TBytes B = PspLayerBlock(S, L);
      Layers.insert(Layers.end(), B.begin(), B.end());
    }
    Add(PspBlock(S.Major, 3, Layers, S.LayerStartLength));
  }
  Add(S.Tail);
  return Out;
}

}  // namespace mqtest
