/*
 * Resizes a 24-bit picture by changing its width first and its height second, each pass reading
 * Src, writing Work and handing the result back to Src. Enlarging passes get four source taps per
 * position from CubicTap, while shrinking passes get their covered spans from AreaTable. Pixel
 * work runs in parallel over blocks of columns or groups of lines; between these, the calling
 * thread tests for a cancel and reports progress in order. The cancel pointer is shared by the
 * passes and set by Resample.
 */
#include "picture/UResampling.h"

#include <algorithm>
#include <vector>

#include "picture/CGraphicEffectKernels.h"
#include "platform/core/SysUtils.h"

namespace mq {

namespace {

// Set at the start of each Resample and read through Cancelled; null means that the run cannot be
// cancelled.
const bool* ResampleCancel = nullptr;

// This is 1.0 in the 20-bit fixed point of the cubic weights; CubicByte shifts it out again.
constexpr int32_t CubicScale = 0x100000;
constexpr int64_t AreaUnit = 0x40000;  // one whole source pixel in 18-bit weights
// This is 2 to the 22nd. Together with the 18-bit area weights it makes the 40 bits that the
// shrinking passes shift away.
constexpr long double ScaleUnit = 4194304.0L;

bool Cancelled() { return ResampleCancel != nullptr && *ResampleCancel; }

// Guards divisors of the form size minus 1, which are 0 for a picture one pixel wide or high.
int32_t NonZero(int32_t Value) { return Value == 0 ? 1 : Value; }

void Report(const TResampleProgressEvent& OnProgress, int32_t Percent) {
  if (OnProgress) OnProgress(Percent);
}

// The passes address three bytes per pixel: anything else would read past the rows.
void Require24(const TPxDIB& Src, const TPxDIB& Dst) {
  if (Src.GetBitCount() != 24 || Dst.GetBitCount() != 24)
    throw EPxDIBBadDIBType("Resample: 24-bit pictures only");
}

// Row addresses are gathered on the calling thread before the parallel work, so the workers index
// this array and do not call into the picture.
std::vector<const uint8_t*> ReadRows(const TPxDIB& P) {
  std::vector<const uint8_t*> Rows(static_cast<size_t>(P.Height()));
  for (int32_t Y = 0; Y < P.Height(); ++Y) Rows[Y] = P.GetScanLineRead(Y);
  return Rows;
}

std::vector<uint8_t*> WriteRows(TPxDIB& P) {
  std::vector<uint8_t*> Rows(static_cast<size_t>(P.Height()));
  for (int32_t Y = 0; Y < P.Height(); ++Y) Rows[Y] = P.GetScanLine(Y);
  return Rows;
}

// Destination lines in groups computed in parallel. The cancel test before each line and the
// report after it keep their order; a cancel seen within a group leaves the group's later
// lines computed but unreported.
void LinesInGroups(int32_t Count, const std::function<void(int64_t, int64_t)>& Work,
                   const std::function<void(int32_t)>& After) {
  constexpr int32_t Group = 64;
  for (int32_t G0 = 0; G0 < Count; G0 += Group) {
    if (Cancelled()) return;
    const int32_t G1 = std::min(Count, G0 + Group);
    // ParallelFor counts from 0 within the group, so G0 is added back. With 130 lines the groups
    // are 0 to 63, 64 to 127 and 128 to 129.
    ParallelFor(G1 - G0, [&](int64_t B, int64_t E) { Work(G0 + B, G0 + E); });
    for (int32_t Y = G0; Y < G1; ++Y) {
      // The group's first line was already covered by the test at the top of the loop.
      if (Y > G0 && Cancelled()) return;
      After(Y);
    }
  }
}

uint8_t CubicByte(int32_t Acc) {
  // The outer cubic weights can be negative, so a sum may leave the byte range on either side.
  // Halfway between two pixels of 255 with neighbours of 0 it is 18/16 of 255, about 287, and is
  // held at 255. The upper bound 0xFF00000 is 255 shifted left by 20.
  if (Acc < 0) return 0;
  if (Acc > 0xFF00000) return 255;
  return static_cast<uint8_t>(Acc >> 20);
}

// Where one destination column (or row) of an enlarging pass takes its four taps.
struct TCubicTap {
  // Source index of the first tap. It may be -1, and the last taps may lie beyond the end, so
  // users must clamp.
  int32_t Base;
  int32_t W[4];
};

TCubicTap CubicTap(int32_t SrcSize, int32_t DstSize, int32_t I) {
  // First and last positions of both sizes coincide. For 3 source and 5 destination pixels,
  // position 1 lies at 2 * 1 / 4 = 0.5, so Base is -1, t is 1.5 and the weights are about -1/16,
  // 9/16, 9/16 and -1/16 of the scale.
  const long double P =
      static_cast<long double>(int64_t{SrcSize - 1} * I) / static_cast<long double>(NonZero(DstSize - 1));
  TCubicTap T;
  const int64_t Whole = Trunc(P);
  T.Base = static_cast<int32_t>(Whole) - 1;
  // Base lies one pixel left of the whole part, so the fraction is moved up by 1 into the middle
  // interval of the four nodes.
  CubicWeights(T.W, CubicScale, P - static_cast<long double>(Whole) + 1);
  return T;
}

// Per destination position: the first covered source pixel and the fraction of it that
// belongs to the position before (in 1/262144).
struct TAreaTable {
  std::vector<int32_t> Index;
  std::vector<int64_t> Weight;
  uint64_t Scale = 0;
};

TAreaTable AreaTable(int32_t R, int32_t D) {
  TAreaTable T;
  T.Index.resize(static_cast<size_t>(D) + 1);
  T.Weight.resize(static_cast<size_t>(D) + 1);
  for (int32_t I = 0; I <= D; ++I) {
    const long double Q = static_cast<long double>(int64_t{R} * I) / static_cast<long double>(D);
    const int64_t Whole = Trunc(Q);
    T.Index[I] = static_cast<int32_t>(Whole);
    T.Weight[I] = Trunc((Q - static_cast<long double>(Whole)) * 262144.0L + 0.5L);
  }
  const long double Ratio = static_cast<long double>(R) / static_cast<long double>(D);
  T.Scale = static_cast<uint64_t>(Trunc(1.0L / Ratio * ScaleUnit + 0.5L));
  return T;
}

}  // namespace

void CubicWeights(int32_t (&W)[4], int32_t Scale, long double t) {
  const long double S = Scale;
  // Each polynomial is 1 at its own node and 0 at the other three. At t = 1 the weights are
  // therefore 0, Scale, 0, 0, and a position that falls exactly on a source pixel reproduces it.
  const long double V0 = (t - 1) * (t - 2) * (t - 3) * (-1.0L / 6.0L);
  const long double V1 = t * (t - 2) * (t - 3) * (1.0L / 2.0L);
  const long double V2 = t * (t - 1) * (t - 3) * (-1.0L / 2.0L);
  const long double V3 = t * (t - 1) * (t - 2) * (1.0L / 6.0L);
  W[0] = static_cast<int32_t>(Trunc(V0 * S + 0.5L));
  W[1] = static_cast<int32_t>(Trunc(V1 * S + 0.5L));
  W[2] = static_cast<int32_t>(Trunc(V2 * S + 0.5L));
  W[3] = static_cast<int32_t>(Trunc(V3 * S + 0.5L));
}

void ResampleEnlargeHorz(const TPxDIB& Src, TPxDIB& Dst, const TResampleProgressEvent& OnProgress) {
  Require24(Src, Dst);
  Report(OnProgress, 0);
  const int32_t SW = Src.Width(), DW = Dst.Width();
  const int32_t H = std::min(Src.Height(), Dst.Height());
  const auto SrcRows = ReadRows(Src);
  const auto DstRows = WriteRows(Dst);
  // Doubling the divisor makes this pass end at 50 percent; the height pass reports the other
  // half.
  const int32_t G = NonZero(2 * (DW - 1));

  // A column's taps are the same in every row, so they are worked out once.
  std::vector<TCubicTap> Taps(static_cast<size_t>(DW));
  for (int32_t X = 0; X < DW; ++X) Taps[X] = CubicTap(SW, DW, X);

  // Columns go in blocks over all rows so that each row is walked while it is in the cache;
  // the cancel test and the report still come once per column, in column order.
  constexpr int32_t Block = 64;
  for (int32_t X0 = 0; X0 < DW; X0 += Block) {
    if (Cancelled()) return;
    const int32_t X1 = std::min(DW, X0 + Block);
    ParallelFor(H, [&](int64_t Begin, int64_t End) {
    for (int64_t Y = Begin; Y < End; ++Y) {
      const uint8_t* S = SrcRows[Y];
      uint8_t* D = DstRows[Y];
      for (int32_t X = X0; X < X1; ++X) {
        const TCubicTap& T = Taps[X];
        uint8_t* Out = D + 3 * int64_t{X};
        // With all four taps inside the row the bytes can be addressed directly, without clamping
        // each one.
        if (T.Base >= 0 && T.Base + 3 < SW) {
          const uint8_t* P = S + 3 * int64_t{T.Base};
          for (int C = 0; C < 3; ++C)
            Out[C] = CubicByte(0x80000 + P[C] * T.W[0] + P[3 + C] * T.W[1] + P[6 + C] * T.W[2] +
                               P[9 + C] * T.W[3]);
        } else {
          const uint8_t* P[4];
          // Taps outside the row repeat the edge pixel: Base -1 reads pixels 0, 0, 1, 2 in a row
          // of at least three.
          for (int K = 0; K < 4; ++K) P[K] = S + 3 * int64_t{std::clamp(T.Base + K, 0, SW - 1)};
          for (int C = 0; C < 3; ++C)
            Out[C] = CubicByte(0x80000 + P[0][C] * T.W[0] + P[1][C] * T.W[1] + P[2][C] * T.W[2] +
                               P[3][C] * T.W[3]);
        }
      }
    }
    });
    for (int32_t X = X0; X < X1; ++X) {
      if (X > X0 && Cancelled()) return;
      Report(OnProgress, static_cast<int32_t>(int64_t{X} * 100 / G));
    }
  }
}

void ResampleEnlargeVert(const TPxDIB& Src, TPxDIB& Dst, const TResampleProgressEvent& OnProgress) {
  Require24(Src, Dst);
  Report(OnProgress, 50);
  const int32_t SH = Src.Height(), DH = Dst.Height();
  // A whole row shares one set of vertical weights, so it is handled as a flat run of bytes,
  // whatever the channel.
  const int64_t Bytes = 3 * int64_t{std::min(Src.Width(), Dst.Width())};
  const auto SrcRows = ReadRows(Src);
  const auto DstRows = WriteRows(Dst);
  const int32_t G = NonZero(2 * (DH - 1));
  LinesInGroups(
      DH,
      [&](int64_t Begin, int64_t End) {
        for (int64_t Y = Begin; Y < End; ++Y) {
          const TCubicTap T = CubicTap(SH, DH, static_cast<int32_t>(Y));
          const uint8_t* R[4];
          for (int K = 0; K < 4; ++K) R[K] = SrcRows[std::clamp(T.Base + K, 0, SH - 1)];
          uint8_t* D = DstRows[Y];
          for (int64_t I = 0; I < Bytes; ++I)
            D[I] = CubicByte(0x80000 + R[0][I] * T.W[0] + R[1][I] * T.W[1] + R[2][I] * T.W[2] +
                             R[3][I] * T.W[3]);
        }
      },
      [&](int32_t Y) { Report(OnProgress, static_cast<int32_t>(50 + int64_t{Y} * 100 / G)); });
}

void ResampleShrinkHorz(const TPxDIB& Src, TPxDIB& Dst, const TResampleProgressEvent& OnProgress) {
  Require24(Src, Dst);
  Report(OnProgress, 0);
  const int32_t R = Src.Width(), D = Dst.Width();
  const int32_t H = std::min(Src.Height(), Dst.Height());
  const TAreaTable T = AreaTable(R, D);
  // Progress is counted in rows here, unlike in ResampleEnlargeHorz, so the divisor comes from the
  // height.
  const int32_t G = NonZero(2 * (Dst.Height() - 1));
  const auto SrcRows = ReadRows(Src);
  const auto DstRows = WriteRows(Dst);
  LinesInGroups(
      H,
      [&](int64_t Begin, int64_t End) {
        for (int64_t Y = Begin; Y < End; ++Y) {
          const uint8_t* S = SrcRows[Y];
          uint8_t* Out = DstRows[Y];
          for (int32_t X = 0; X < D; ++X) {
            const int32_t Start = T.Index[X], End = T.Index[X + 1];
            // The position before has already taken Weight[X] of the first pixel, so this one gets
            // the rest. For 5 to 2, position 0 takes pixels 0 and 1 whole and half of pixel 2;
            // position 1 takes the other half and pixels 3 and 4.
            const int64_t StartWeight = AreaUnit - T.Weight[X], EndWeight = T.Weight[X + 1];
            // The whole pixels between the ends all weigh 0x40000: their byte sum times the
            // unit is the same integer as the sum of the products.
            uint32_t Mid[3] = {0, 0, 0};
            for (const uint8_t *P = S + 3 * int64_t{Start + 1}, *E = S + 3 * int64_t{End}; P < E; P += 3) {
              Mid[0] += P[0];
              Mid[1] += P[1];
              Mid[2] += P[2];
            }
            for (int C = 0; C < 3; ++C) {
              uint64_t Acc = 0x20000 + (uint64_t{Mid[C]} << 18);
              if (StartWeight != 0) Acc += uint64_t{S[3 * int64_t{Start} + C]} * uint64_t(StartWeight);
              // For the last column End equals the source width, one past the row, and its weight
              // is 0. The test is what keeps that pixel from being read.
              if (EndWeight != 0) Acc += uint64_t{S[3 * int64_t{End} + C]} * uint64_t(EndWeight);
              // Scale divides by the covered length. For 5 to 2 with every byte 200, Acc is 500.5
              // units of 0x40000, and times 0.4 that gives 200.2, stored as 200.
              Out[3 * int64_t{X} + C] = static_cast<uint8_t>((Acc * T.Scale) >> 40);
            }
          }
        }
      },
      [&](int32_t Y) { Report(OnProgress, static_cast<int32_t>(int64_t{Y} * 100 / G)); });
}

void ResampleShrinkVert(const TPxDIB& Src, TPxDIB& Dst, const TResampleProgressEvent& OnProgress) {
  Require24(Src, Dst);
  Report(OnProgress, 50);
  const int32_t R = Src.Height(), D = Dst.Height();
  const size_t Bytes = 3 * static_cast<size_t>(std::min(Src.Width(), Dst.Width()));
  const TAreaTable T = AreaTable(R, D);
  const auto SrcRows = ReadRows(Src);
  const auto DstRows = WriteRows(Dst);
  const int32_t G = NonZero(2 * (D - 1));
  LinesInGroups(
      D,
      [&](int64_t Begin, int64_t Finish) {
        // Allocated inside the work function so that each parallel range sums into its own buffer.
        std::vector<uint32_t> Mid(Bytes);
        for (int64_t Y = Begin; Y < Finish; ++Y) {
          const int32_t Start = T.Index[Y], End = T.Index[Y + 1];
          const uint64_t StartWeight = uint64_t(AreaUnit - T.Weight[Y]), EndWeight = uint64_t(T.Weight[Y + 1]);
          std::fill(Mid.begin(), Mid.end(), 0u);
          // Whole rows are added one after another, which walks memory in order instead of jumping
          // between rows for each byte.
          for (int32_t K = Start + 1; K < End; ++K) {
            const uint8_t* S = SrcRows[K];
            for (size_t I = 0; I < Bytes; ++I) Mid[I] += S[I];
          }
          const uint8_t* First = SrcRows[Start];
          // For the last line End equals the source height, beyond SrcRows, so the row is looked
          // up only when it has weight.
          const uint8_t* Last = EndWeight != 0 ? SrcRows[End] : nullptr;
          uint8_t* Out = DstRows[Y];
          for (size_t I = 0; I < Bytes; ++I) {
            uint64_t Acc = 0x20000 + (uint64_t{Mid[I]} << 18);
            if (StartWeight != 0) Acc += First[I] * StartWeight;
            if (Last) Acc += Last[I] * EndWeight;
            Out[I] = static_cast<uint8_t>((Acc * T.Scale) >> 40);
          }
        }
      },
      [&](int32_t Y) { Report(OnProgress, static_cast<int32_t>(50 + int64_t{Y} * 100 / G)); });
}

void Resample(TPxDIB& Src, TPxDIB& Work, int32_t NewWidth, int32_t NewHeight,
              const TResampleProgressEvent& OnProgress, const bool* Cancel) {
  ResampleCancel = Cancel;
  if (Src.Width() != NewWidth) {
    // Work starts as a copy of Src and then gets just the new width, so both have the same height
    // for the row pass.
    Work.Assign(&Src);
    Work.SetWidth(NewWidth);
    if (Src.Width() < NewWidth)
      ResampleEnlargeHorz(Src, Work, OnProgress);
    else
      ResampleShrinkHorz(Src, Work, OnProgress);
    // This also runs after a cancel, when some columns or rows may not have been computed. There
    // is no return value, so the caller must look at its own flag before using the picture.
    Src.Assign(&Work);
  }
  if (Cancelled() || Src.Height() == NewHeight) return;
  Work.Assign(&Src);
  Work.SetHeight(NewHeight);
  if (Src.Height() < NewHeight)
    ResampleEnlargeVert(Src, Work, OnProgress);
  else
    ResampleShrinkVert(Src, Work, OnProgress);
  Src.Assign(&Work);
}

}  // namespace mq
