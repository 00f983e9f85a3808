// The ThunderScan decoder on hand-made code bytes: runs, two- and three-bit deltas and raw
// pixels, rows of pixels (not bytes), and codes that would reach past a row or the output.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "readers/GraphicCompression.h"
#include "tests/readers/CaseName.h"

namespace mq {
namespace {

using TBytes = std::vector<uint8_t>;

struct TThunderCase {
  const char* Name;
  uint32_t Width;
  TBytes Packed;
  int64_t UnpackedSize;
  TBytes Expected;
};

// The top two bits of a code byte choose its kind. 0xC5 is a raw pixel 5, and 0x03 repeats it
// three times. 0x6B holds the two-bit fields 2, 2, 3: skip, skip, minus one, so 5 is followed by
// 4. In 0x8F the three-bit fields 1 and 7 mean plus one and minus one, taking 8 to 9 and back.
const TThunderCase ThunderCases[] = {
    {"raw 5 and a run of three", 4, {0xC5, 0x03}, 2, {0x55, 0x55}},
    {"two-bit deltas with two skips", 2, {0xC5, 0x6B}, 1, {0x54}},
    {"three-bit deltas up and down", 3, {0xC8, 0x8F}, 2, {0x89, 0x80}},
    {"a delta wraps within 4 bits", 2, {0xCF, 0x50}, 1, {0xF0}},
    {"rows are pixels: an odd width leaves half a byte", 3, {0xC1, 0xC2, 0xC3, 0xC4}, 4, {0x12, 0x30, 0x40, 0x00}},
    {"a run past the row is dropped, the next row starts fresh", 2, {0xC7, 0x3F, 0xC9}, 2, {0x77, 0x90}},
    {"deltas past the row are dropped", 2, {0xC2, 0x55, 0xC6}, 2, {0x23, 0x60}},
    {"the output ends inside a row", 8, {0xC1, 0x3F}, 1, {0x11}},
    {"nothing for no output", 4, {0xC1}, 0, {}},
};

class ThunderDecode : public ::testing::TestWithParam<TThunderCase> {};

TEST_P(ThunderDecode, GivesItsPixels) {
  const TThunderCase& C = GetParam();
  // The block has exactly the packed size, so a sanitizer build reports a read even one byte past
  // the codes.
  std::unique_ptr<uint8_t[]> In(new uint8_t[C.Packed.size()]);
  std::memcpy(In.get(), C.Packed.data(), C.Packed.size());
  // The output part starts at zero, so pixels that no code reaches compare as 0. The eight bytes
  // after it become 0xEE guards, which show a run or delta written past UnpackedSize.
  TBytes Out(static_cast<size_t>(C.UnpackedSize) + 8, 0);
  for (size_t I = static_cast<size_t>(C.UnpackedSize); I < Out.size(); ++I) Out[I] = 0xEE;
  TThunderDecoder D(C.Width);
  const uint8_t* S = In.get();
  uint8_t* Dest = Out.data();
  D.Decode(S, Dest, static_cast<int64_t>(C.Packed.size()), C.UnpackedSize);
  EXPECT_EQ(S, In.get());
  EXPECT_EQ(Dest, Out.data());
  EXPECT_EQ(TBytes(Out.begin(), Out.begin() + C.UnpackedSize), C.Expected);
  for (size_t I = static_cast<size_t>(C.UnpackedSize); I < Out.size(); ++I) EXPECT_EQ(Out[I], 0xEE);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThunderDecode, ::testing::ValuesIn(ThunderCases), test::TCaseName());

}  // namespace
}  // namespace mq
