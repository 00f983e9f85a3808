// Fixture makers for the PCX and MAG tests (and the fuzz seeds): MAG files written byte by byte
// from a grid of copy flags, with the picture those flags describe worked out beside them, and
// PCX headers with any field a test wants to lie about. Header-only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace mqtest {

// ---------------------------------------------------------------------------------------------
// MAG.
struct MagSpec {
  bool Is256 = false;
  int Units = 8;  // two-byte units a row; two of them share a flag byte
  int Rows = 1;
  uint16_t X1 = 0, Y1 = 0;
  // Flags[y][u]: 0 takes the next unit of Pixels, 1..15 copy as the format's table says.
  std::vector<std::vector<uint8_t>> Flags;
  std::vector<uint8_t> Pixels;  // two bytes a flag-0 unit, in row order
  std::vector<uint8_t> Palette;  // 3 bytes (green, red, blue) an entry; zeros when short
  std::string Comment = "fixture";
  std::string User = "tester";
  uint8_t Machine[4] = {'T', 'E', 'S', 'T'};
  // Hostile files: a value here replaces the computed one (-1: computed).
  int64_t X2 = -1, Y2 = -1, FlagAOffset = -1, FlagBOffset = -1, PixelOffset = -1;
  bool CommentEnd = true;
};

inline const uint8_t MagDY[16] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 4, 4, 4, 8, 8, 8, 16};
inline const uint8_t MagDX[16] = {0, 1, 2, 4, 0, 1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0};

inline void Put16(std::vector<uint8_t>& V, uint32_t X) {
  V.push_back(uint8_t(X));
  V.push_back(uint8_t(X >> 8));
}
inline void Put32(std::vector<uint8_t>& V, uint32_t X) {
  Put16(V, X & 0xFFFF);
  Put16(V, X >> 16);
}

inline std::vector<uint8_t> BuildMag(const MagSpec& S) {
  std::vector<uint8_t> F(32, ' ');
  std::memcpy(F.data(), "MAKI02  ", 8);
  std::memcpy(F.data() + 8, S.Machine, 4);
  for (size_t I = 0; I < S.User.size() && I < 18; ++I) F[13 + I] = uint8_t(S.User[I]);
  F.insert(F.end(), S.Comment.begin(), S.Comment.end());
  if (!S.CommentEnd) return F;
  F.push_back(0x1A);

  const int Colours = S.Is256 ? 256 : 16;
  const int PixelsPerUnit = S.Is256 ? 2 : 4;
  const int FlagBytes = S.Units / 2;
  std::vector<uint8_t> A((size_t(FlagBytes) * S.Rows + 7) / 8, 0), B;
  std::vector<uint8_t> Prev(size_t(FlagBytes), 0);
  int Bit = 0;
  for (int Y = 0; Y < S.Rows; ++Y)
    for (int X = 0; X < FlagBytes; ++X, ++Bit) {
      const uint8_t Byte = uint8_t(S.Flags[size_t(Y)][size_t(2 * X)] << 4 | S.Flags[size_t(Y)][size_t(2 * X + 1)]);
      if (Byte != Prev[size_t(X)]) {
        A[size_t(Bit / 8)] |= uint8_t(0x80 >> (Bit % 8));
        B.push_back(Byte ^ Prev[size_t(X)]);
        Prev[size_t(X)] = Byte;
      }
    }
  const uint32_t AOff = 32 + 3 * Colours;
  const uint32_t BOff = AOff + uint32_t(A.size());
  const uint32_t POff = BOff + uint32_t(B.size());
  std::vector<uint8_t> H;
  H.push_back(0);
  H.push_back(0);
  H.push_back(0);
  H.push_back(S.Is256 ? 0x80 : 0);
  Put16(H, S.X1);
  Put16(H, S.Y1);
  Put16(H, S.X2 >= 0 ? uint32_t(S.X2) : uint32_t(S.X1 + S.Units * PixelsPerUnit - 1));
  Put16(H, S.Y2 >= 0 ? uint32_t(S.Y2) : uint32_t(S.Y1 + S.Rows - 1));
  Put32(H, S.FlagAOffset >= 0 ? uint32_t(S.FlagAOffset) : AOff);
  Put32(H, S.FlagBOffset >= 0 ? uint32_t(S.FlagBOffset) : BOff);
  Put32(H, uint32_t(B.size()));
  Put32(H, S.PixelOffset >= 0 ? uint32_t(S.PixelOffset) : POff);
  Put32(H, uint32_t(S.Pixels.size()));
  F.insert(F.end(), H.begin(), H.end());
  std::vector<uint8_t> Pal(size_t(3 * Colours), 0);
  std::copy_n(S.Palette.begin(), std::min(Pal.size(), S.Palette.size()), Pal.begin());
  F.insert(F.end(), Pal.begin(), Pal.end());
  F.insert(F.end(), A.begin(), A.end());
  F.insert(F.end(), B.begin(), B.end());
  F.insert(F.end(), S.Pixels.begin(), S.Pixels.end());
  return F;
}

// The rows the flags describe: 2 × Units bytes each, top row first.
inline std::vector<std::vector<uint8_t>> MagPicture(const MagSpec& S) {
  std::vector<std::vector<uint8_t>> Rows(size_t(S.Rows), std::vector<uint8_t>(size_t(2 * S.Units)));
  size_t P = 0;
  for (int Y = 0; Y < S.Rows; ++Y)
    for (int U = 0; U < S.Units; ++U) {
      const uint8_t F = S.Flags[size_t(Y)][size_t(U)];
      uint8_t* D = Rows[size_t(Y)].data() + 2 * U;
      if (F == 0) {
        D[0] = S.Pixels[P++];
        D[1] = S.Pixels[P++];
      } else {
        const uint8_t* From = Rows[size_t(Y - MagDY[F])].data() + 2 * (U - MagDX[F]);
        D[0] = From[0];
        D[1] = From[1];
      }
    }
  return Rows;
}

// A spec whose rows 0..15 come from the pixel data and whose rows 16 and 17 use each copy
// flag once (in units where the copy stays inside the picture).
inline MagSpec EveryFlagOnce(bool Is256) {
  MagSpec S;
  S.Is256 = Is256;
  S.Units = 8;
  S.Rows = 18;
  S.Flags.assign(16, std::vector<uint8_t>(8, 0));
  S.Flags.push_back({4, 1, 2, 5, 3, 6, 7, 8});
  S.Flags.push_back({9, 10, 11, 12, 13, 14, 15, 0});
  uint32_t Seed = Is256 ? 12345 : 777;
  for (int I = 0; I < (16 * 8 + 1) * 2; ++I) {
    Seed = Seed * 1103515245u + 12345u;
    S.Pixels.push_back(uint8_t(Seed >> 16));
  }
  for (int I = 0; I < (Is256 ? 256 : 16) * 3; ++I) S.Palette.push_back(uint8_t(I * 7 + 3));
  return S;
}

// ---------------------------------------------------------------------------------------------
// PCX: a 128-byte header with the fields given, then the data, then (optionally) the 769-byte
// palette block.
struct PcxSpec {
  int16_t XMin = 0, YMin = 0, XMax = 0, YMax = 0;
  uint8_t Manufacturer = 10, Version = 5, Encoding = 1, Bits = 8, Planes = 1;
  uint16_t BytesPerLine = 0;
  std::vector<uint8_t> Palette16;  // 48 bytes or fewer
  std::vector<uint8_t> Data;
  bool PaletteBlock = false;
  uint8_t Marker = 12;
  std::vector<uint8_t> Palette256;  // 768 bytes or fewer
};

inline std::vector<uint8_t> BuildPcx(const PcxSpec& S) {
  std::vector<uint8_t> F;
  F.reserve(128 + S.Data.size() + 769);
  F.resize(128, 0);
  F[0] = S.Manufacturer;
  F[1] = S.Version;
  F[2] = S.Encoding;
  F[3] = S.Bits;
  auto Set16 = [&](size_t At, uint16_t V) {
    F[At] = uint8_t(V);
    F[At + 1] = uint8_t(V >> 8);
  };
  Set16(4, uint16_t(S.XMin));
  Set16(6, uint16_t(S.YMin));
  Set16(8, uint16_t(S.XMax));
  Set16(10, uint16_t(S.YMax));
  std::copy_n(S.Palette16.begin(), std::min<size_t>(48, S.Palette16.size()), F.begin() + 16);
  F[65] = S.Planes;
  Set16(66, S.BytesPerLine);
  F.insert(F.end(), S.Data.begin(), S.Data.end());
  if (S.PaletteBlock) {
    F.push_back(S.Marker);
    std::vector<uint8_t> P(768, 0);
    std::copy_n(S.Palette256.begin(), std::min<size_t>(768, S.Palette256.size()), P.begin());
    F.insert(F.end(), P.begin(), P.end());
  }
  return F;
}

}  // namespace mqtest
