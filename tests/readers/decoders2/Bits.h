// Bit strings for hand-made coded data: "0011 0101" packed most significant bit first, blanks
// ignored, the last byte padded with zeros.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mqtest {

inline std::vector<uint8_t> FromBits(const std::string& Bits) {
  std::vector<uint8_t> Out;
  int N = 0;
  for (const char C : Bits) {
    if (C != '0' && C != '1') continue;
    if (N % 8 == 0) Out.push_back(0);
    if (C == '1') Out.back() |= static_cast<uint8_t>(0x80 >> (N % 8));
    ++N;
  }
  return Out;
}

inline std::string Repeat(const std::string& S, int Times) {
  std::string Out;
  for (int I = 0; I < Times; ++I) Out += S;
  return Out;
}

}  // namespace mqtest
