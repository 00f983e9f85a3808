// Photoshop files built byte by byte for the reader's tests and the fuzz seeds: any mode, depth,
// channel count and section, raw or PackBits, and every field a hostile case lies about.
// Header-only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace mqtest {

using TBytes = std::vector<uint8_t>;

inline void PutBe16(TBytes& V, uint32_t X) {
  V.push_back(uint8_t(X >> 8));
  V.push_back(uint8_t(X));
}
inline void PutBe32(TBytes& V, uint32_t X) {
  PutBe16(V, X >> 16);
  PutBe16(V, X & 0xFFFF);
}

// PackBits as Photoshop writes it: runs of 2 to 128 equal bytes, literals of up to 128.
inline TBytes PackBits(const uint8_t* P, size_t N) {
  TBytes Out;
  size_t I = 0;
  while (I < N) {
    size_t Run = 1;
    while (I + Run < N && Run < 128 && P[I + Run] == P[I]) ++Run;
    if (Run >= 2) {
      Out.push_back(uint8_t(257 - Run));
      Out.push_back(P[I]);
      I += Run;
      continue;
    }
    size_t Lit = 1;
    while (I + Lit < N && Lit < 128 && !(I + Lit + 1 < N && P[I + Lit] == P[I + Lit + 1])) ++Lit;
    Out.push_back(uint8_t(Lit - 1));
    Out.insert(Out.end(), P + I, P + I + Lit);
    I += Lit;
  }
  return Out;
}

struct PsdSpec {
  uint32_t Width = 4, Height = 3;
  uint16_t Depth = 8;
  uint16_t Mode = 3;
  uint16_t Version = 1;
  const char* Signature = "8BPS";
  TBytes ColorData;
  TBytes Resources = {'8', 'B', 'I', 'M', 0x03, 0xED, 0, 0, 0, 0, 0, 0};
  TBytes LayerInfo = {0, 0, 0, 0};
  uint16_t Compression = 0;
  // The channels' stored rows, one plane each: Height rows of (Width × Depth + 7) / 8 bytes
  // (16-bit samples big-endian). The channel count is the number of planes unless set.
  std::vector<TBytes> Planes;
  int Channels = -1;
  // Hostile files: the data written after the row counts are cut to this many bytes, the
  // counts replaced by these (-1: as computed).
  int64_t DataBytes = -1;
  std::vector<uint16_t> RowCounts;
  // A section length that lies (-1: the section's own).
  int64_t ColorDataLength = -1, ResourcesLength = -1, LayerInfoLength = -1;
};

inline size_t PsdRowBytes(const PsdSpec& S) { return (size_t(S.Width) * S.Depth + 7) / 8; }

inline TBytes BuildPsd(const PsdSpec& S) {
  TBytes F(S.Signature, S.Signature + 4);
  PutBe16(F, S.Version);
  F.insert(F.end(), 6, 0);
  PutBe16(F, uint32_t(S.Channels >= 0 ? S.Channels : int(S.Planes.size())));
  PutBe32(F, S.Height);
  PutBe32(F, S.Width);
  PutBe16(F, S.Depth);
  PutBe16(F, S.Mode);
  const auto Section = [&](const TBytes& B, int64_t Length) {
    PutBe32(F, uint32_t(Length >= 0 ? Length : int64_t(B.size())));
    F.insert(F.end(), B.begin(), B.end());
  };
  Section(S.ColorData, S.ColorDataLength);
  Section(S.Resources, S.ResourcesLength);
  Section(S.LayerInfo, S.LayerInfoLength);
  PutBe16(F, S.Compression);
  TBytes Data;
  const size_t Row = PsdRowBytes(S);
  if (S.Compression == 1) {
    std::vector<uint16_t> Counts;
    for (const TBytes& P : S.Planes)
      for (uint32_t Y = 0; Y < S.Height; ++Y) {
        const TBytes Packed = PackBits(P.data() + Y * Row, std::min(Row, P.size() - std::min(P.size(), Y * Row)));
        Counts.push_back(uint16_t(Packed.size()));
        Data.insert(Data.end(), Packed.begin(), Packed.end());
      }
    if (!S.RowCounts.empty()) Counts = S.RowCounts;
    for (uint16_t C : Counts) PutBe16(F, C);
  } else {
    for (const TBytes& P : S.Planes) Data.insert(Data.end(), P.begin(), P.end());
  }
  if (S.DataBytes >= 0) Data.resize(size_t(S.DataBytes));
  F.insert(F.end(), Data.begin(), Data.end());
  return F;
}

// A plane of Width x Height samples given by Fn(x, y) (of Depth bits; 16-bit values go in as
// they are, 8-bit and smaller in the low bits).
template <class F>
TBytes PsdPlane(const PsdSpec& S, F Fn) {
  const size_t Row = PsdRowBytes(S);
  TBytes P(Row * S.Height, 0);
  for (uint32_t Y = 0; Y < S.Height; ++Y)
    for (uint32_t X = 0; X < S.Width; ++X) {
      const uint32_t V = Fn(X, Y);
      uint8_t* R = P.data() + Y * Row;
      if (S.Depth == 16) {
        R[2 * X] = uint8_t(V >> 8);
        R[2 * X + 1] = uint8_t(V);
      } else if (S.Depth == 8) {
        R[X] = uint8_t(V);
      } else if (V & 1) {
        R[X / 8] |= uint8_t(0x80 >> (X % 8));
      }
    }
  return P;
}

}  // namespace mqtest
