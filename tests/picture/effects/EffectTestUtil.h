// Small pictures for the effect tests: plain pixel arrays and 24-bit containers made from them.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "picture/PxDIB.h"

namespace mq::test {

// The helpers initialise this by field order, W, H, Px, and At checks no bounds, so Px must hold W
// * H * 3 bytes. Channel 0 is blue, 1 green and 2 red.
struct TImg {
  int32_t W = 0;
  int32_t H = 0;
  std::vector<uint8_t> Px;  // rows top-down, 3 bytes a pixel, no padding
  uint8_t& At(int32_t X, int32_t Y, int C) { return Px[(size_t(Y) * W + X) * 3 + C]; }
  uint8_t At(int32_t X, int32_t Y, int C) const { return Px[(size_t(Y) * W + X) * 3 + C]; }
  bool operator==(const TImg&) const = default;
};

// The standard fixes the sequence of mt19937, so a seed gives the same picture everywhere and a
// failure can be repeated.
inline TImg RandomImg(int32_t W, int32_t H, uint32_t Seed) {
  std::mt19937 Rng(Seed);
  TImg I{W, H, std::vector<uint8_t>(size_t(W) * H * 3)};
  for (auto& B : I.Px) B = static_cast<uint8_t>(Rng());
  return I;
}

inline TImg UniformImg(int32_t W, int32_t H, uint8_t B, uint8_t G, uint8_t R) {
  TImg I{W, H, std::vector<uint8_t>(size_t(W) * H * 3)};
  for (size_t P = 0; P < size_t(W) * H; ++P) {
    I.Px[3 * P] = B;
    I.Px[3 * P + 1] = G;
    I.Px[3 * P + 2] = R;
  }
  return I;
}

// Copies row by row because DIB rows are padded to four bytes: 5 pixels take 15 bytes here but 16
// in the container.
inline void ToDIB(const TImg& I, TPxDIB& D) {
  D.SetPixelFormat(pxPf24Bit);
  D.SetWidth(I.W);
  D.SetHeight(I.H);
  for (int32_t Y = 0; Y < I.H; ++Y) {
    uint8_t* Row = D.GetScanLine(Y);
    for (int32_t X = 0; X < I.W * 3; ++X) Row[X] = I.Px[size_t(Y) * I.W * 3 + X];
  }
}

// Expects 24-bit data. Rows are fetched for reading only, so looking at a picture does not split
// data it shares.
inline TImg FromDIB(const TPxDIB& D) {
  TImg I{D.Width(), D.Height(), std::vector<uint8_t>(size_t(D.Width()) * D.Height() * 3)};
  for (int32_t Y = 0; Y < I.H; ++Y) {
    const uint8_t* Row = D.GetScanLineRead(Y);
    for (int32_t X = 0; X < I.W * 3; ++X) I.Px[size_t(Y) * I.W * 3 + X] = Row[X];
  }
  return I;
}

// The colour of one pixel as 0x00BBGGRR.
inline int32_t PixelColor(const TPxDIB& D, int32_t X, int32_t Y) {
  const uint8_t* P = D.GetScanLineRead(Y) + 3 * X;
  return P[2] | (P[1] << 8) | (P[0] << 16);
}

}  // namespace mq::test
