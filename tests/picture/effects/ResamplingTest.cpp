#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "EffectTestUtil.h"
#include "picture/UResampling.h"

namespace mq::test {
namespace {

// A slow reference written from the formulas alone: column by column for enlarging, weight by
// weight for shrinking, every tap clamped, every sum in 64 bits.
int64_t WeightOf(long double V) { return static_cast<int64_t>(std::trunc(V * 1048576.0L + 0.5L)); }

void RefWeights(long double T, int64_t (&W)[4]) {
  W[0] = WeightOf((T - 1) * (T - 2) * (T - 3) * (-1.0L / 6.0L));
  W[1] = WeightOf(T * (T - 2) * (T - 3) * 0.5L);
  W[2] = WeightOf(T * (T - 1) * (T - 3) * -0.5L);
  W[3] = WeightOf(T * (T - 1) * (T - 2) * (1.0L / 6.0L));
}

uint8_t RefCubic(int64_t Acc) { return Acc < 0 ? 0 : Acc > 0xFF00000 ? 255 : static_cast<uint8_t>(Acc >> 20); }

// Resizes one line of N samples (Get(i)) to M samples (Put(j, v)).
template <class Get, class Put>
void RefLine(int32_t N, int32_t M, Get G, Put P) {
  if (N < M) {
    for (int32_t J = 0; J < M; ++J) {
      const long double Pos = static_cast<long double>(int64_t(N - 1) * J) / (M - 1);
      const long double Whole = std::trunc(Pos);
      int64_t W[4];
      RefWeights(Pos - Whole + 1, W);
      int64_t Acc = 0x80000;
      for (int K = 0; K < 4; ++K) Acc += G(std::clamp<int64_t>(int64_t(Whole) - 1 + K, 0, N - 1)) * W[K];
      P(J, RefCubic(Acc));
    }
    return;
  }
  const long double Scale = std::trunc(1.0L / (static_cast<long double>(N) / M) * 4194304.0L + 0.5L);
  auto Index = [&](int32_t I) { return int64_t(std::trunc(static_cast<long double>(int64_t(N) * I) / M)); };
  auto Weight = [&](int32_t I) {
    const long double Q = static_cast<long double>(int64_t(N) * I) / M;
    return int64_t(std::trunc((Q - std::trunc(Q)) * 262144.0L + 0.5L));
  };
  for (int32_t J = 0; J < M; ++J) {
    const int64_t Start = Index(J), End = Index(J + 1);
    const int64_t SW = 0x40000 - Weight(J), EW = Weight(J + 1);
    uint64_t Acc = 0x20000;
    if (SW != 0) Acc += uint64_t(G(Start)) * SW;
    for (int64_t K = Start + 1; K <= End - 1; ++K) Acc += uint64_t(G(K)) * 0x40000;
    if (EW != 0) Acc += uint64_t(G(End)) * EW;
    P(J, static_cast<uint8_t>((Acc * uint64_t(Scale)) >> 40));
  }
}

TImg RefResample(const TImg& In, int32_t NW, int32_t NH) {
  TImg A = In;
  if (In.W != NW) {
    A = TImg{NW, In.H, std::vector<uint8_t>(size_t(NW) * In.H * 3)};
    for (int32_t Y = 0; Y < In.H; ++Y)
      for (int C = 0; C < 3; ++C)
        RefLine(In.W, NW, [&](int64_t X) { return int64_t(In.At(int32_t(X), Y, C)); },
                [&](int32_t X, uint8_t V) { A.At(X, Y, C) = V; });
  }
  if (A.H == NH) return A;
  TImg B{A.W, NH, std::vector<uint8_t>(size_t(A.W) * NH * 3)};
  for (int32_t X = 0; X < A.W; ++X)
    for (int C = 0; C < 3; ++C)
      RefLine(A.H, NH, [&](int64_t Y) { return int64_t(A.At(X, int32_t(Y), C)); },
              [&](int32_t Y, uint8_t V) { B.At(X, Y, C) = V; });
  return B;
}

TImg RunResample(const TImg& In, int32_t NW, int32_t NH, std::vector<int32_t>* Reports = nullptr,
                 const bool* Cancel = nullptr) {
  TPxDIB Src, Work;
  ToDIB(In, Src);
  TResampleProgressEvent Progress;
  if (Reports) Progress = [Reports](int32_t P) { Reports->push_back(P); };
  Resample(Src, Work, NW, NH, Progress, Cancel);
  EXPECT_TRUE(Src.SharesDataWith(Work) || (In.W == NW && In.H == NH));
  return FromDIB(Src);
}

TEST(Resample, MatchesTheReferenceByteForByte) {
  // Sizes in both directions on each axis, odd widths (row padding), one-pixel sides, and a
  // shrink whose ratio is not a whole number.
  const std::vector<std::tuple<int, int, int, int>> Cases = {
      {7, 5, 19, 13}, {19, 13, 7, 5}, {7, 13, 19, 5}, {19, 5, 7, 13}, {1, 1, 9, 4},  {9, 4, 1, 1},
      {2, 3, 3, 2},   {33, 17, 10, 6}, {10, 6, 33, 17}, {64, 48, 5, 47}, {5, 47, 64, 3}, {101, 3, 100, 4},
      // More lines than one group of the parallel passes, in both directions.
      {150, 130, 70, 300}, {70, 300, 150, 130},
      // One pass only: the width or the height stays.
      {7, 5, 7, 13}, {19, 13, 7, 13}, {1, 9, 1, 4}, {9, 1, 4, 1},
  };
  uint32_t Seed = 1;
  for (const auto& [W, H, NW, NH] : Cases) {
    const TImg In = RandomImg(W, H, Seed++);
    EXPECT_EQ(RunResample(In, NW, NH), RefResample(In, NW, NH)) << W << "x" << H << " -> " << NW << "x" << NH;
  }
}

TEST(Resample, KnownValuesOfTheKernelAndTheArea) {
  int32_t W[4];
  CubicWeights(W, 0x100000, 1.0L);
  EXPECT_EQ(std::vector<int32_t>(W, W + 4), (std::vector<int32_t>{0, 0x100000, 0, 0}));
  CubicWeights(W, 0x100000, 1.5L);  // -0.0625, 0.5625, 0.5625, -0.0625; negatives toward zero
  EXPECT_EQ(std::vector<int32_t>(W, W + 4), (std::vector<int32_t>{-65535, 589824, 589824, -65535}));

  TImg Ramp{2, 1, {0, 0, 0, 255, 255, 255}};
  const TImg Three = RunResample(Ramp, 3, 1);
  EXPECT_EQ(Three.Px, (std::vector<uint8_t>{0, 0, 0, 128, 128, 128, 255, 255, 255}));

  TImg One = RandomImg(1, 2, 7);
  const TImg Five = RunResample(One, 5, 2);
  for (int32_t X = 0; X < 5; ++X)
    for (int32_t Y = 0; Y < 2; ++Y)
      for (int C = 0; C < 3; ++C) EXPECT_EQ(Five.At(X, Y, C), One.At(0, Y, C));

  // Four columns to three: each destination pixel covers 4/3 of a source pixel.
  TImg Row{4, 1, {30, 30, 30, 60, 60, 60, 90, 90, 90, 120, 120, 120}};
  const TImg Shrunk = RunResample(Row, 3, 1);
  EXPECT_EQ(Shrunk.Px, (std::vector<uint8_t>{37, 37, 37, 75, 75, 75, 112, 112, 112}));
  EXPECT_EQ(RunResample(UniformImg(4, 2, 77, 0, 255), 3, 2), UniformImg(3, 2, 77, 0, 255));
}

TEST(Resample, WideWhiteShrinkDoesNotWrap) {
  EXPECT_EQ(RunResample(UniformImg(10000, 2, 255, 255, 255), 48, 1), UniformImg(48, 1, 255, 255, 255));
}

TEST(Resample, ProgressRunsInTwoHalves) {
  std::vector<int32_t> Reports;
  RunResample(RandomImg(11, 9, 3), 21, 4, &Reports);
  // Row pass (enlarging, 21 columns): 0, then x * 100 div 40 per column; column pass
  // (shrinking, 4 rows): 50, then 50 + y * 100 div 6 per row.
  std::vector<int32_t> Expected = {0};
  for (int X = 0; X < 21; ++X) Expected.push_back(X * 100 / 40);
  Expected.push_back(50);
  for (int Y = 0; Y < 4; ++Y) Expected.push_back(50 + Y * 100 / 6);
  EXPECT_EQ(Reports, Expected);
}

TEST(Resample, SameSizeLeavesWorkAloneAndCancelStopsAtOnce) {
  TPxDIB Src, Work;
  const TImg In = RandomImg(6, 4, 9);
  ToDIB(In, Src);
  ToDIB(UniformImg(2, 2, 1, 2, 3), Work);
  Resample(Src, Work, 6, 4, nullptr, nullptr);
  EXPECT_EQ(FromDIB(Src), In);
  EXPECT_EQ(FromDIB(Work), UniformImg(2, 2, 1, 2, 3));

  // Cancelled before the call: the row pass runs no column and the column pass never starts,
  // so the picture has the new width, the old height and blank pixels.
  const bool Cancel = true;
  std::vector<int32_t> Reports;
  const TImg Out = RunResample(In, 12, 8, &Reports, &Cancel);
  EXPECT_EQ(Out.W, 12);
  EXPECT_EQ(Out.H, 4);
  EXPECT_EQ(Out, UniformImg(12, 4, 0, 0, 0));
  EXPECT_EQ(Reports, std::vector<int32_t>{0});
}

TEST(Resample, CancelDuringTheRowPassSkipsTheColumnPass) {
  bool Cancel = false;
  std::vector<int32_t> Reports;
  TPxDIB Src, Work;
  ToDIB(RandomImg(300, 5, 4), Src);
  Resample(Src, Work, 3, 2,
           [&](int32_t P) {
             Reports.push_back(P);
             if (Reports.size() == 3) Cancel = true;
           },
           &Cancel);
  EXPECT_EQ(Src.Width(), 3);
  EXPECT_EQ(Src.Height(), 5);
  EXPECT_EQ(Reports.size(), 3u);
}

}  // namespace
}  // namespace mq::test
