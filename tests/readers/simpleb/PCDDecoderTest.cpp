// The Photo CD residual decoder on coded streams built here: code tables, row marks, the three
// planes, clipping, and everything a stream may say that lies outside the planes.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/core/Classes.h"
#include "readers/GraphicCompression.h"
#include "tests/readers/simpleb/Fixtures.h"

namespace mq {
namespace {

using mqtest::Bytes;

// Bits, most significant first.
struct TBits {
  Bytes B;
  int Count = 0;
  void Put(uint64_t V, int N) {
    for (int I = N - 1; I >= 0; --I) {
      if (Count % 8 == 0) B.push_back(0);
      B.back() |= uint8_t(((V >> I) & 1) << (7 - Count % 8));
      ++Count;
    }
  }
  // A row mark with its row number and plane.
  void Mark(unsigned Row, unsigned Plane) {
    Put(0xFFFFFE, 24);
    Put(Plane << 6 | (Row >> 7 & 0x3F), 8);
    Put((Row & 0x7F) << 1, 8);
  }
};

struct TCode {
  int Length;
  uint16_t Bits;  // the code in the top Length bits
  uint8_t Key;
};

void PutTable(Bytes& B, const std::vector<TCode>& Codes) {
  B.push_back(uint8_t(Codes.size() - 1));
  for (const TCode& C : Codes) B.insert(B.end(), {uint8_t(C.Length - 1), uint8_t(C.Bits >> 8), uint8_t(C.Bits), C.Key});
}

// 0: +1, 10: -2, 110: +100, 1110: -100.
const std::vector<TCode> Luma = {{1, 0x0000, 1}, {2, 0x8000, 254}, {3, 0xC000, 100}, {4, 0xE000, 156}};
void PutCode(TBits& S, int Which) {
  const TCode& C = Luma[size_t(Which)];
  S.Put(C.Bits >> (16 - C.Length), C.Length);
}

// Three planes of W x H bytes (luma) and W / 2 x H / 2 (chroma, a full row apart) inside a
// guard of bytes that must stay as they are.
struct TPlanes {
  static constexpr size_t Guard = 64;
  int64_t W, H;
  Bytes Memory[3];
  TPCDPlane Planes[3];
  TPlanes(int64_t Width, int64_t Height, uint8_t Fill) : W(Width), H(Height) {
    for (int P = 0; P < 3; ++P) {
      Memory[P].assign(size_t(W * H) + 2 * Guard, 0xEE);
      std::fill(Memory[P].begin() + Guard, Memory[P].end() - Guard, Fill);
      Planes[P] = {Memory[P].data() + Guard, P == 0 ? W : W / 2, P == 0 ? H : H / 2, W};
    }
  }
  uint8_t At(int P, int64_t Row, int64_t Column) const { return Memory[P][Guard + size_t(Row * W + Column)]; }
  bool GuardsKept() const {
    for (const Bytes& M : Memory)
      for (size_t I = 0; I < Guard; ++I)
        if (M[I] != 0xEE || M[M.size() - 1 - I] != 0xEE) return false;
    return true;
  }
};

void Decode(TPlanes& P, const Bytes& Stream) {
  TReadOnlyMemoryStream S(Stream.data(), int64_t(Stream.size()));
  TPCDDecoder D(S);
  D.DecodeInit();
  D.DecodePlanes(P.Planes, P.W, P.H);
  D.DecodeEnd();
}

Bytes Stream(const std::vector<std::vector<TCode>>& Tables, const TBits& Bits) {
  Bytes B;
  for (const auto& T : Tables) PutTable(B, T);
  B.insert(B.end(), Bits.B.begin(), Bits.B.end());
  return B;
}

TEST(PCDDecoder, AddsEachCodesResidualToTheLumaRowClipped) {
  TPlanes P(8, 4, 100);
  P.Memory[0][TPlanes::Guard + 8] = 250;  // row 1 starts at 250, row 2 at 3
  P.Memory[0][TPlanes::Guard + 16] = 3;
  TBits S;
  S.Mark(0, 0);
  for (int C : {0, 1, 2, 3, 0}) PutCode(S, C);
  S.Mark(1, 0);
  PutCode(S, 2);
  S.Mark(2, 0);
  PutCode(S, 3);
  PutCode(S, 1);
  S.Mark(4, 0);  // the row number that is the height ends it
  S.Mark(3, 0);
  PutCode(S, 0);
  Decode(P, Stream({Luma}, S));
  EXPECT_EQ(P.At(0, 0, 0), 101);
  EXPECT_EQ(P.At(0, 0, 1), 98);
  EXPECT_EQ(P.At(0, 0, 2), 200);
  EXPECT_EQ(P.At(0, 0, 3), 0);
  EXPECT_EQ(P.At(0, 0, 4), 101);
  EXPECT_EQ(P.At(0, 0, 5), 100);
  EXPECT_EQ(P.At(0, 1, 0), 255);
  EXPECT_EQ(P.At(0, 2, 0), 0);
  EXPECT_EQ(P.At(0, 2, 1), 98);
  EXPECT_EQ(P.At(0, 3, 0), 100);
  EXPECT_TRUE(P.GuardsKept());
}

TEST(PCDDecoder, WiderImagesHaveATableForEachPlaneAndChromaRowsAreHalved) {
  const std::vector<TCode> C1 = {{2, 0x4000, 10}}, C2 = {{3, 0x2000, 20}};  // 01 and 001
  TPlanes P(1600, 8, 50);
  TBits S;
  S.Mark(5, 2);
  for (int I = 0; I < 3; ++I) S.Put(1, 2);
  S.Mark(7, 3);
  S.Put(1, 3);
  S.Mark(6, 0);
  PutCode(S, 2);
  Decode(P, Stream({Luma, C1, C2}, S));
  EXPECT_EQ(P.At(1, 2, 0), 60);
  EXPECT_EQ(P.At(1, 2, 2), 60);
  EXPECT_EQ(P.At(1, 2, 3), 50);
  EXPECT_EQ(P.At(2, 3, 0), 70);
  EXPECT_EQ(P.At(2, 3, 1), 50);
  EXPECT_EQ(P.At(0, 6, 0), 150);
  EXPECT_TRUE(P.GuardsKept());
}

TEST(PCDDecoder, WhatLiesOutsideThePlanesIsSkipped) {
  TPlanes P(8, 4, 100);
  TBits S;
  S.Mark(1, 0);
  for (int I = 0; I < 30; ++I) PutCode(S, 0);  // past the row's end
  S.Mark(4095, 0);                            // past the plane, never the height
  for (int I = 0; I < 30; ++I) PutCode(S, 0);
  S.Mark(6, 2);  // chroma row 3 of a plane of 2 rows; and no table for chroma at this width
  for (int I = 0; I < 30; ++I) PutCode(S, 0);
  S.Put(0, 40);  // bits that are no mark
  S.Mark(2, 0);
  PutCode(S, 1);
  S.Mark(0, 3);  // chroma with no table: skipped to the next mark
  S.Put(0xF0F0F0F0, 32);
  S.Mark(3, 0);
  PutCode(S, 2);
  S.Put(0xF, 4);  // a code no table knows, then the data end
  Decode(P, Stream({Luma}, S));
  for (int X = 0; X < 8; ++X) EXPECT_EQ(P.At(0, 1, X), 101);
  EXPECT_EQ(P.At(0, 2, 0), 98);
  EXPECT_EQ(P.At(0, 3, 0), 200);
  for (int X = 0; X < 4; ++X) EXPECT_EQ(P.At(1, 1, X), 100);
  EXPECT_EQ(P.At(0, 0, 0), 100);
  EXPECT_TRUE(P.GuardsKept());
}

TEST(PCDDecoder, AnUnknownCodeResynchronisesOnTheNextMark) {
  TPlanes P(8, 4, 100);
  TBits S;
  S.Mark(0, 0);
  PutCode(S, 0);
  S.Put(0xF, 4);           // unknown: 32 bits are skipped, then the next mark is sought
  S.Put(0x12345678, 32);   // skipped
  S.Put(0x0, 13);          // searched through
  S.Mark(1, 0);
  PutCode(S, 0);
  Decode(P, Stream({Luma}, S));
  EXPECT_EQ(P.At(0, 0, 0), 101);
  EXPECT_EQ(P.At(0, 0, 1), 100);
  EXPECT_EQ(P.At(0, 1, 0), 101);
}

TEST(PCDDecoder, PlaneOneAborts) {
  TPlanes P(8, 4, 100);
  TBits S;
  S.Mark(0, 1);
  PutCode(S, 0);
  const Bytes B = Stream({Luma}, S);
  TReadOnlyMemoryStream M(B.data(), int64_t(B.size()));
  TPCDDecoder D(M);
  EXPECT_THROW(D.DecodePlanes(P.Planes, P.W, P.H), EAbort);
}

TEST(PCDDecoder, BadTablesAndEmptyOrRandomStreamsWriteNothingOutside) {
  TBits S;
  S.Mark(0, 0);
  PutCode(S, 0);
  Bytes LongCode = Stream({{{17, 0, 1}}}, S);
  Bytes CutTable = {3, 0, 0};
  const Bytes Cases[] = {LongCode, CutTable, {}, {0}, Stream({Luma}, TBits{})};
  for (const Bytes& B : Cases) {
    TPlanes P(8, 4, 100);
    Decode(P, B);
    EXPECT_EQ(P.At(0, 0, 0), 100);
    EXPECT_TRUE(P.GuardsKept());
  }
  std::mt19937 Random(7);
  for (int Round = 0; Round < 20; ++Round) {
    Bytes B = Stream({Luma}, TBits{});
    for (int I = 0; I < 20000; ++I) B.push_back(uint8_t(Random() % 4 == 0 ? 0xFF : Random()));
    TPlanes P(40, 16, 100);
    try {
      Decode(P, B);
    } catch (const EAbort&) {
    }
    EXPECT_TRUE(P.GuardsKept());
  }
}

TEST(PCDDecoder, TheFamilysDecodeSlotDoesNothing) {
  TReadOnlyMemoryStream M(nullptr, 0);
  TPCDDecoder D(M);
  uint8_t Out[4] = {1, 2, 3, 4};
  const uint8_t In[4] = {9, 9, 9, 9};
  const uint8_t* Source = In;
  uint8_t* Dest = Out;
  D.Decode(Source, Dest, 4, 4);
  EXPECT_EQ(Source, In);
  EXPECT_EQ(Out[0], 1);
}

}  // namespace
}  // namespace mq
