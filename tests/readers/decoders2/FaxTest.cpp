// The CCITT fax decoders on hand-made strips: the code trees, Modified Huffman rows with their
// byte and word alignment, Group 3 rows with and without end-of-line codes, both fill orders,
// and the hostile cases (endless make-up codes, runs past the row, outputs smaller than a row).
// Inputs are exact heap blocks and outputs carry guard bytes, so the sanitizer build sees any
// access past either.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "readers/GraphicCompression.h"
#include "tests/readers/CaseName.h"
#include "tests/readers/decoders2/Bits.h"

namespace mq {
namespace {

using TBytes = std::vector<uint8_t>;
using mqtest::FromBits;
using mqtest::Repeat;

constexpr uint8_t Guard = 0xEE;
constexpr size_t GuardBytes = 16;

uint8_t Reversed(uint8_t B) {
  uint8_t R = 0;
  for (int I = 0; I < 8; ++I)
    if (B & (1 << I)) R |= static_cast<uint8_t>(0x80 >> I);
  return R;
}

// Decodes Packed (an exact heap block) into UnpackedSize bytes and checks that neither pointer
// moved and no guard byte changed.
TBytes Decode(TDecoder& D, const TBytes& Packed, int64_t UnpackedSize) {
  std::unique_ptr<uint8_t[]> In(new uint8_t[Packed.size() + 1]);
  if (!Packed.empty()) std::memcpy(In.get(), Packed.data(), Packed.size());
  TBytes Out(static_cast<size_t>(UnpackedSize) + GuardBytes, Guard);
  const uint8_t* S = In.get();
  uint8_t* Dest = Out.data();
  D.Decode(S, Dest, static_cast<int64_t>(Packed.size()), UnpackedSize);
  EXPECT_EQ(S, In.get());
  EXPECT_EQ(Dest, Out.data());
  for (size_t I = static_cast<size_t>(UnpackedSize); I < Out.size(); ++I) EXPECT_EQ(Out[I], Guard) << "guard " << I;
  Out.resize(static_cast<size_t>(UnpackedSize));
  return Out;
}

TEST(FaxTrees, EachTreeIsAFullBinaryTreeOfItsCodes) {
  const TCCITTMHDecoder D(0, false, false, 8);
  for (const TStateArray* Tree : {&D.WhiteStates(), &D.BlackStates()}) {
    // 64 terminating, 27 make-up, 13 shared make-up codes, the end of line and four invalid
    // prefixes: 109 leaves, and every inner node has both children.
    ASSERT_EQ(Tree->size(), 217u);
    int Leaves = 0, Inner = 0, EndOfLine = 0, Invalid = 0;
    for (const TStateEntry& E : *Tree) {
      const bool Leaf = E.NextState[0] == 0 && E.NextState[1] == 0;
      if (Leaf) {
        ++Leaves;
        EndOfLine += E.Value == -1;
        Invalid += E.Value == -2;
      } else {
        ++Inner;
        EXPECT_NE(E.NextState[0], 0u);
        EXPECT_NE(E.NextState[1], 0u);
        EXPECT_EQ(E.Value, 0);
      }
    }
    EXPECT_EQ(Leaves, 109);
    EXPECT_EQ(Inner, 108);
    EXPECT_EQ(EndOfLine, 1);
    EXPECT_EQ(Invalid, 4);
  }
}

enum class TFax { MH, MHWordAligned, G3 };

struct TFaxCase {
  const char* Name;
  TFax Kind;
  uint32_t Width;
  std::string Bits;
  int64_t UnpackedSize;
  TBytes Expected;
};

const std::string EOL = "000000000001";
const std::string White0 = "00110101", White2 = "0111", White3 = "1000", White7 = "1111", White8 = "10011";
const std::string Black1 = "010", Black3 = "10", Black8 = "000101", Black14 = "00000111";

const TFaxCase FaxCases[] = {
    // The classic examples: a run of 0 before the first black run, a make-up code, byte-aligned rows.
    {"white 0 then black 1 gives one black pixel first", TFax::MH, 8, White0 + Black1 + White7, 1, {0x80}},
    {"white make-up 64 and terminating 2 give a run of 66", TFax::MH, 80, "11011" + White2 + Black14, 10,
     {0, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0xFF}},
    {"a row ending inside a byte: the next row starts with the next byte", TFax::MH, 8,
     White8 + "111" + White2 + Black3 + White3, 2, {0x00, 0x38}},
    {"word-aligned rows start on the strip's next 16-bit word", TFax::MHWordAligned, 8,
     White8 + "111" + "11111111" + White2 + Black3 + White3, 2, {0x00, 0x38}},
    {"a code that ends with the data still counts", TFax::MH, 8, White3 + "0011", 1, {0x1F}},
    {"a black run past the row is cut at its end, padding bits stay white", TFax::MH, 10,
     White0 + "0000001111" "0000110111", 2, {0xFF, 0xC0}},
    {"make-up codes without end are held at the row width", TFax::MH, 16,
     Repeat("000000011111", 4000) + White0 + White0 + Black3 + "000011", 4, {0x00, 0x00, 0xE0, 0x00}},
    {"the output ends inside a row", TFax::MH, 64, White0 + "0000001111" "0000110111", 3, {0xFF, 0xFF, 0xFF}},
    {"Group 3 rows each after an end of line", TFax::G3, 8, EOL + White8 + EOL + White0 + Black8, 2, {0x00, 0xFF}},
    {"Group 3 end-of-line codes with fill bits", TFax::G3, 8, "0000" + EOL + White8 + "0000000" + EOL + White0 + Black8, 2,
     {0x00, 0xFF}},
    {"end-of-line codes with nothing between them make no rows", TFax::G3, 8,
     EOL + White8 + EOL + EOL + EOL + EOL + White0 + Black8 + Repeat(EOL, 6), 3, {0x00, 0xFF, 0x00}},
    {"Group 3 rows without end-of-line codes follow each other", TFax::G3, 8, White8 + White0 + Black8 + White8, 3,
     {0x00, 0xFF, 0x00}},
    {"an invalid code ends a Group 3 row, the rest white", TFax::G3, 8,
     EOL + White2 + Black3 + "000000001" + "1010101" + EOL + White0 + Black8, 2, {0x38, 0xFF}},
    {"a Group 3 row cut by an end of line keeps its white rest", TFax::G3, 16,
     EOL + White2 + Black3 + EOL + White0 + Black8 + White8, 4, {0x38, 0x00, 0xFF, 0x00}},
};

class FaxDecode : public ::testing::TestWithParam<TFaxCase> {};

std::unique_ptr<TDecoder> MakeFax(TFax Kind, bool Swap, uint32_t Width) {
  if (Kind == TFax::G3) return std::make_unique<TCCITTFax3Decoder>(0, Swap, false, Width);
  return std::make_unique<TCCITTMHDecoder>(0, Swap, Kind == TFax::MHWordAligned, Width);
}

TEST_P(FaxDecode, GivesTheRowsInBothFillOrders) {
  const TFaxCase& C = GetParam();
  const TBytes Packed = FromBits(C.Bits);
  auto D = MakeFax(C.Kind, false, C.Width);
  EXPECT_EQ(Decode(*D, Packed, C.UnpackedSize), C.Expected);
  // Fill order 2: the same data stored least significant bit first; the caller's bytes stay.
  TBytes Swapped(Packed.size());
  for (size_t I = 0; I < Packed.size(); ++I) Swapped[I] = Reversed(Packed[I]);
  auto R = MakeFax(C.Kind, true, C.Width);
  const TBytes Copy = Swapped;
  EXPECT_EQ(Decode(*R, Swapped, C.UnpackedSize), C.Expected);
  EXPECT_EQ(Swapped, Copy);
}

INSTANTIATE_TEST_SUITE_P(Cases, FaxDecode, ::testing::ValuesIn(FaxCases), test::TCaseName());

TEST(FaxDecode, FillsTheWholeOutputWithWhiteFirst) {
  for (const TFax Kind : {TFax::MH, TFax::G3}) {
    auto D = MakeFax(Kind, false, 8);
    EXPECT_EQ(Decode(*D, FromBits(White8), 5), TBytes(5, 0));
    EXPECT_EQ(Decode(*D, {}, 4), TBytes(4, 0));
    EXPECT_EQ(Decode(*D, FromBits(White0 + Black8), 0), TBytes());
  }
}

TEST(FaxDecode, WideRowsUseTheSharedMakeUpCodes) {
  // 2600 white (make-up 2560, terminating 40), 3000 black (2560, 384, 56), 400 white (384, 16).
  const uint32_t Width = 6000;
  const std::string Bits = "000000011111" "00101001" "000000011111" "000000110100" "000000101000" "00110111" "101010";
  auto D = MakeFax(TFax::MH, false, Width);
  const TBytes Row = Decode(*D, FromBits(Bits), Width / 8);
  for (uint32_t X = 0; X < Width; ++X) {
    const bool Black = (Row[X / 8] >> (7 - X % 8)) & 1;
    ASSERT_EQ(Black, X >= 2600 && X < 5600) << X;
  }
}

TEST(FaxDecode, ArbitraryBitsStayInsideTheOutput) {
  // Every byte pattern as a strip of a few rows: nothing outside the output is touched.
  for (const TFax Kind : {TFax::MH, TFax::MHWordAligned, TFax::G3})
    for (const uint32_t Width : {1u, 7u, 9u, 64u}) {
      TBytes Packed(512);
      for (size_t I = 0; I < Packed.size(); ++I) Packed[I] = static_cast<uint8_t>(I * 167 + Width);
      auto D = MakeFax(Kind, Width % 2 == 1, Width);
      Decode(*D, Packed, (Width + 7) / 8 * 5 + 1);
    }
}

}  // namespace
}  // namespace mq
