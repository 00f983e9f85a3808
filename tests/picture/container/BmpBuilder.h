// Small BMP images made in the tests: a file header, an info header of either kind, a colour
// table and pixel bytes, each field settable so that a test can make it lie.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "picture/PxDIB.h"

namespace mq::test {

struct TBmp {
  uint16_t Type = 0x4D42;
  int64_t FileSize = -1;  // -1: the true size
  int64_t OffBits = -1;   // -1: right after the table
  uint32_t HeaderSize = 40;
  int32_t Width = 1, Height = 1;
  uint16_t Planes = 1, BitCount = 24;
  uint32_t Compression = 0, SizeImage = 0;
  int32_t XRes = 0, YRes = 0;
  uint32_t ClrUsed = 0, ClrImportant = 0;
  std::vector<uint8_t> Table;   // raw bytes: masks and/or colour entries
  std::vector<uint8_t> Pixels;  // raw bytes

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> B;
    auto Put = [&](uint64_t V, int N) {
      for (int I = 0; I < N; ++I) B.push_back(static_cast<uint8_t>(V >> (8 * I)));
    };
    const uint64_t Head = 14 + HeaderSize + Table.size();
    const uint64_t Off = OffBits >= 0 ? static_cast<uint64_t>(OffBits) : Head;
    const uint64_t Total = std::max<uint64_t>(Head, Off) + Pixels.size();
    Put(Type, 2);
    Put(FileSize >= 0 ? static_cast<uint64_t>(FileSize) : Total, 4);
    Put(0, 4);
    Put(Off, 4);
    Put(HeaderSize, 4);
    if (HeaderSize == 12) {
      Put(static_cast<uint16_t>(Width), 2);
      Put(static_cast<uint16_t>(Height), 2);
      Put(Planes, 2);
      Put(BitCount, 2);
    } else {
      Put(static_cast<uint32_t>(Width), 4);
      Put(static_cast<uint32_t>(Height), 4);
      Put(Planes, 2);
      Put(BitCount, 2);
      Put(Compression, 4);
      Put(SizeImage, 4);
      Put(static_cast<uint32_t>(XRes), 4);
      Put(static_cast<uint32_t>(YRes), 4);
      Put(ClrUsed, 4);
      Put(ClrImportant, 4);
      for (uint32_t I = 40; I < HeaderSize; ++I) B.push_back(0);
    }
    B.insert(B.end(), Table.begin(), Table.end());
    // A lying offset far past the data is not padded out.
    if (Off <= Head + (1u << 20))
      while (B.size() < Off) B.push_back(0);
    B.insert(B.end(), Pixels.begin(), Pixels.end());
    return B;
  }
};

inline void Load(TPxDIB& D, const std::vector<uint8_t>& Bytes) {
  TReadOnlyMemoryStream S(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  D.LoadFromStream(S);
}

inline std::vector<uint8_t> Save(const TPxDIB& D) {
  TMemoryStream M;
  D.SaveToStream(M);
  const auto* P = static_cast<const uint8_t*>(M.Memory());
  return std::vector<uint8_t>(P, P + M.Size());
}

// Blue, green, red of pixel (X, Y) of a 24-bit container.
inline std::vector<int> Bgr(const TPxDIB& D, int X, int Y) {
  const uint8_t* P = D.GetScanLineRead(Y) + 3 * X;
  return {P[0], P[1], P[2]};
}

// A container of the given bit count and size whose pixel bytes come from Fill(x, y) (an index
// for indexed data, a 0x00RRGGBB colour for 24 bits).
template <typename FillFn>
void Make(TPxDIB& D, int BitCount, int W, int H, FillFn Fill) {
  D.SetBitCount(BitCount);
  D.SetWidth(W);
  D.SetHeight(H);
  for (int Y = 0; Y < std::abs(H); ++Y) {
    uint8_t* Row = D.GetScanLine(Y);
    for (int X = 0; X < W; ++X) {
      const uint32_t V = Fill(X, Y);
      switch (BitCount) {
        case 1: if (V & 1) Row[X / 8] |= static_cast<uint8_t>(0x80 >> (X % 8)); break;
        case 4: Row[X / 2] |= static_cast<uint8_t>((X % 2 == 0) ? (V & 15) << 4 : (V & 15)); break;
        case 8: Row[X] = static_cast<uint8_t>(V); break;
        default:
          Row[3 * X] = static_cast<uint8_t>(V);
          Row[3 * X + 1] = static_cast<uint8_t>(V >> 8);
          Row[3 * X + 2] = static_cast<uint8_t>(V >> 16);
      }
    }
  }
}

}  // namespace mq::test
