// The scaler behind DrawImageRect. Separable: one weight table per axis, computed once; the
// same arithmetic in the same order on every run, whatever the machine's thread count.
//
// The high-quality modes widen their filter with the scale when shrinking (a triangle for
// bilinear, Catmull-Rom for bicubic), so every source pixel counts. For a strong shrink the
// source is first averaged over whole blocks of k x k pixels, leaving the filter a scale of
// three or more: the result is close to the widened filter alone at a small part of its cost.
// Pixel centres map onto pixel centres; the edges repeat their last pixel.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gdiplus/GpImage.h"

namespace mq {

namespace {

enum class Kernel { Nearest, Triangle, Cubic };

float KernelValue(Kernel K, float X) {
  X = std::fabs(X);
  if (K == Kernel::Triangle) return X < 1.0f ? 1.0f - X : 0.0f;
  // Catmull-Rom (B = 0, C = 0.5).
  if (X < 1.0f) return (1.5f * X - 2.5f) * X * X + 1.0f;
  if (X < 2.0f) return ((-0.5f * X + 2.5f) * X - 4.0f) * X + 2.0f;
  return 0.0f;
}

// The taps of one output pixel: source indices First .. First + Count - 1.
struct Taps {
  int32_t First = 0;
  int32_t Count = 0;
  int32_t Offset = 0;  // into the weight array
};

struct Axis {
  std::vector<Taps> Out;
  std::vector<float> Weights;
};

// Weights for Size output pixels of which only [From, To) are wanted, over Src source pixels
// (after a block average by Block, the source spans SrcExtent in original pixels).
Axis MakeAxis(Kernel K, bool Widen, int64_t Size, int64_t From, int64_t To, int64_t Src, double Scale) {
  Axis A;
  A.Out.resize(static_cast<size_t>(To - From));
  const double Support0 = K == Kernel::Cubic ? 2.0 : 1.0;
  const double Stretch = (Widen && Scale > 1.0) ? Scale : 1.0;
  const double Support = Support0 * Stretch;
  for (int64_t I = From; I < To; ++I) {
    Taps& T = A.Out[static_cast<size_t>(I - From)];
    T.Offset = static_cast<int32_t>(A.Weights.size());
    const double Centre = (static_cast<double>(I) + 0.5) * Scale - 0.5;
    if (K == Kernel::Nearest) {
      int64_t S = static_cast<int64_t>(std::floor((static_cast<double>(I) + 0.5) * Scale));
      T.First = static_cast<int32_t>(std::clamp<int64_t>(S, 0, Src - 1));
      T.Count = 1;
      A.Weights.push_back(1.0f);
      continue;
    }
    int64_t Lo = static_cast<int64_t>(std::floor(Centre - Support)) + 1;
    int64_t Hi = static_cast<int64_t>(std::floor(Centre + Support));
    if (Hi < Lo) Hi = Lo;
    const int64_t CLo = std::clamp<int64_t>(Lo, 0, Src - 1), CHi = std::clamp<int64_t>(Hi, 0, Src - 1);
    T.First = static_cast<int32_t>(CLo);
    T.Count = static_cast<int32_t>(CHi - CLo + 1);
    size_t Base = A.Weights.size();
    A.Weights.resize(Base + static_cast<size_t>(T.Count), 0.0f);
    double Sum = 0.0;
    std::vector<double> W(static_cast<size_t>(T.Count), 0.0);
    for (int64_t S = Lo; S <= Hi; ++S) {
      double V = KernelValue(K, static_cast<float>((static_cast<double>(S) - Centre) / Stretch));
      W[static_cast<size_t>(std::clamp<int64_t>(S, 0, Src - 1) - CLo)] += V;
      Sum += V;
    }
    if (Sum == 0.0) {  // cannot happen for these kernels, but never divide by it
      W.assign(W.size(), 0.0);
      W[static_cast<size_t>(std::clamp<int64_t>(static_cast<int64_t>(std::llround(Centre)), CLo, CHi) - CLo)] = 1.0;
      Sum = 1.0;
    }
    for (size_t J = 0; J < W.size(); ++J) A.Weights[Base + J] = static_cast<float>(W[J] / Sum);
  }
  return A;
}

// A source laid out as rows of bytes with C channels (3: BGR, 4: premultiplied BGRA).
struct Plane {
  int64_t W = 0, H = 0;
  int C = 3;
  std::vector<uint8_t> Own;
  const GpImage* Image = nullptr;  // rows straight from a 24-bit bitmap
  const uint8_t* Row(int64_t Y) const {
    return Image ? Image->Row(static_cast<int32_t>(Y)) : Own.data() + Y * W * C;
  }
};

Plane MakePlane(const GpImage& Src, bool Copy) {
  Plane P;
  P.W = Src.Width;
  P.H = Src.Height;
  if (Src.Format == PixelFormat24bppRGB && !Copy) {
    P.Image = &Src;
    return P;
  }
  const bool Alpha = IsAlphaPixelFormat(Src.Format) ||
                     (IsIndexedPixelFormat(Src.Format) &&
                      std::any_of(Src.Palette.begin(), Src.Palette.end(), [](uint32_t C) { return (C >> 24) != 255; }));
  P.C = Alpha ? 4 : 3;
  P.Own.resize(static_cast<size_t>(P.W * P.H * P.C));
  std::vector<uint8_t> Line(static_cast<size_t>(P.W) * 4);
  for (int64_t Y = 0; Y < P.H; ++Y) {
    GpRowToBGRA(Src, static_cast<int32_t>(Y), Line.data());
    uint8_t* D = P.Own.data() + Y * P.W * P.C;
    for (int64_t X = 0; X < P.W; ++X) {
      const uint8_t* S = Line.data() + X * 4;
      if (Alpha) {
        uint32_t A = S[3];
        for (int K = 0; K < 3; ++K) D[X * 4 + K] = static_cast<uint8_t>((S[K] * A + 127) / 255);
        D[X * 4 + 3] = static_cast<uint8_t>(A);
      } else {
        std::memcpy(D + X * 3, S, 3);
      }
    }
  }
  return P;
}

__attribute__((optimize("O3"))) void AddRow16(uint16_t* Q, const uint8_t* P, int64_t N) {
  for (int64_t I = 0; I < N; ++I) Q[I] = static_cast<uint16_t>(Q[I] + P[I]);
}

// One row of block averages from the column sums of a band of Rows rows.
template <int C, class T, class Acc>
void BlockRowOf(const T* Sum, uint8_t* D, int64_t W, int64_t KX, int64_t Rows) {
  for (int64_t X0 = 0; X0 < W; X0 += KX) {
    const int64_t X1 = std::min(W, X0 + KX);
    const Acc Count = static_cast<Acc>((X1 - X0) * Rows);
    Acc Tot[C] = {};
    const T* P = Sum + X0 * C;
    for (int64_t X = X0; X < X1; ++X, P += C)
      for (int K = 0; K < C; ++K) Tot[K] += P[K];
    for (int K = 0; K < C; ++K) *D++ = static_cast<uint8_t>((Tot[K] + Count / 2) / Count);
  }
}

// 32-bit sums (and divisions, which are much cheaper) whenever a block's total fits.
template <class T>
void BlockRow(const T* Sum, uint8_t* D, int64_t W, int C, int64_t KX, int64_t Rows) {
  const bool Small = KX * Rows <= (int64_t(1) << 24);
  if (C == 3)
    Small ? BlockRowOf<3, T, uint32_t>(Sum, D, W, KX, Rows) : BlockRowOf<3, T, uint64_t>(Sum, D, W, KX, Rows);
  else
    Small ? BlockRowOf<4, T, uint32_t>(Sum, D, W, KX, Rows) : BlockRowOf<4, T, uint64_t>(Sum, D, W, KX, Rows);
}

// Averages blocks of KX x KY pixels (the last block of a row or column may be smaller).
Plane BlockAverage(const Plane& S, int64_t KX, int64_t KY) {
  Plane R;
  R.C = S.C;
  R.W = (S.W + KX - 1) / KX;
  R.H = (S.H + KY - 1) / KY;
  R.Own.resize(static_cast<size_t>(R.W * R.H * R.C));
  const int64_t N = S.W * S.C;
  // Column sums of a band of rows: 16 bits hold up to 257 rows of bytes, the usual case, and
  // make the loop twice as wide.
  std::vector<uint32_t> Sum(static_cast<size_t>(N));
  std::vector<uint16_t> Sum16(KY <= 257 ? static_cast<size_t>(N) : 0);
  for (int64_t BY = 0; BY < R.H; ++BY) {
    const int64_t Y0 = BY * KY, Y1 = std::min(S.H, Y0 + KY);
    uint8_t* D = R.Own.data() + BY * R.W * R.C;
    if (!Sum16.empty()) {
      std::fill(Sum16.begin(), Sum16.end(), uint16_t(0));
      for (int64_t Y = Y0; Y < Y1; ++Y) AddRow16(Sum16.data(), S.Row(Y), N);
      BlockRow(Sum16.data(), D, S.W, S.C, KX, Y1 - Y0);
      continue;
    } else {
      std::fill(Sum.begin(), Sum.end(), 0u);
      for (int64_t Y = Y0; Y < Y1; ++Y) {
        const uint8_t* P = S.Row(Y);
        uint32_t* Q = Sum.data();
        for (int64_t I = 0; I < N; ++I) Q[I] += P[I];
      }
    }
    BlockRow(Sum.data(), D, S.W, S.C, KX, Y1 - Y0);
  }
  return R;
}

inline uint8_t ToByte(float V) {
  if (!(V > 0.0f)) return 0;
  if (V >= 255.0f) return 255;
  return static_cast<uint8_t>(V + 0.5f);
}

// Accumulates Count weighted rows into Acc (N values).
__attribute__((optimize("O3"))) void VerticalTaps(float* Acc, int64_t N, const Plane& S, const Taps& T,
                                                  const float* W) {
  std::fill(Acc, Acc + N, 0.0f);
  for (int32_t K = 0; K < T.Count; ++K) {
    const uint8_t* P = S.Row(T.First + K);
    const float Wk = W[T.Offset + K];
    for (int64_t I = 0; I < N; ++I) Acc[I] += Wk * static_cast<float>(P[I]);
  }
}

}  // namespace

void GpDrawScaled(GpImage& Dst, const GpImage& Src, int64_t X, int64_t Y, int64_t W, int64_t H, int32_t Mode) {
  if (W <= 0 || H <= 0) return;
  if (IsIndexedPixelFormat(Dst.Format)) throw GpError(InvalidParameter, "cannot draw into an indexed bitmap");
  const int64_t X0 = std::max<int64_t>(X, 0), X1 = std::min<int64_t>(X + W, Dst.Width);
  const int64_t Y0 = std::max<int64_t>(Y, 0), Y1 = std::min<int64_t>(Y + H, Dst.Height);
  if (X0 >= X1 || Y0 >= Y1) return;

  Kernel K = Kernel::Triangle;
  bool Widen = false;
  switch (Mode) {
    case InterpolationModeNearestNeighbor:
      K = Kernel::Nearest;
      break;
    case InterpolationModeBicubic:
      K = Kernel::Cubic;
      break;
    case InterpolationModeHighQualityBilinear:
      Widen = true;
      break;
    case InterpolationModeHighQuality:
    case InterpolationModeHighQualityBicubic:
      K = Kernel::Cubic;
      Widen = true;
      break;
    default:
      break;
  }

  // Drawing a bitmap into itself reads from a copy.
  Plane Full = MakePlane(Src, &Src == &Dst);
  double SX = static_cast<double>(Full.W) / static_cast<double>(W);
  double SY = static_cast<double>(Full.H) / static_cast<double>(H);
  Plane Reduced;
  const Plane* S = &Full;
  if (Widen) {
    const int64_t KX = SX >= 6.0 ? static_cast<int64_t>(SX / 3.0) : 1;
    const int64_t KY = SY >= 6.0 ? static_cast<int64_t>(SY / 3.0) : 1;
    if (KX > 1 || KY > 1) {
      Reduced = BlockAverage(Full, KX, KY);
      S = &Reduced;
      SX /= static_cast<double>(KX);
      SY /= static_cast<double>(KY);
    }
  }

  const Axis AX = MakeAxis(K, Widen, W, X0 - X, X1 - X, S->W, SX);
  const Axis AY = MakeAxis(K, Widen, H, Y0 - Y, Y1 - Y, S->H, SY);
  const int C = S->C;
  const int64_t N = S->W * C;
  std::vector<float> Acc(static_cast<size_t>(N));
  const bool DstAlpha = IsAlphaPixelFormat(Dst.Format);
  const int DC = GetPixelFormatSize(Dst.Format) / 8;
  for (int64_t OY = Y0; OY < Y1; ++OY) {
    VerticalTaps(Acc.data(), N, *S, AY.Out[static_cast<size_t>(OY - Y0)], AY.Weights.data());
    uint8_t* D = Dst.Row(static_cast<int32_t>(OY));
    for (int64_t OX = X0; OX < X1; ++OX) {
      const Taps& T = AX.Out[static_cast<size_t>(OX - X0)];
      const float* Wt = AX.Weights.data() + T.Offset;
      float V[4] = {0, 0, 0, 0};
      for (int32_t J = 0; J < T.Count; ++J) {
        const float* A = Acc.data() + static_cast<int64_t>(T.First + J) * C;
        for (int Ch = 0; Ch < C; ++Ch) V[Ch] += Wt[J] * A[Ch];
      }
      uint8_t* P = D + OX * DC;
      uint8_t Alpha = C == 4 ? ToByte(V[3]) : 255;
      for (int Ch = 0; Ch < 3; ++Ch) {
        uint8_t B = ToByte(V[Ch]);
        if (DstAlpha && C == 4) B = Alpha == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, (B * 255u + Alpha / 2) / Alpha));
        P[Ch] = B;
      }
      if (DC == 4) P[3] = DstAlpha ? Alpha : 255;
    }
  }
}

}  // namespace mq
