#include "picture/CGraphicEffectKernels.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace mq {

namespace {

#if defined(__x86_64__) && !defined(__clang__)
#define MQ_WIDE_KERNEL __attribute__((target_clones("avx2", "default")))
#define MQ_FULL_OPT __attribute__((optimize("O3")))
#else
#define MQ_WIDE_KERNEL
#define MQ_FULL_OPT
#endif

// The eight-lane helpers are always inlined into the kernels of each instruction set (also
// without optimisation): a 32-byte vector passed through a real call would meet two calling
// conventions, one per clone.
#pragma GCC diagnostic ignored "-Wpsabi"

// Eight lanes of single precision: every lane does exactly the scalar operations, so the lanes
// and the scalar tails give the same bytes.
typedef float TF8 __attribute__((vector_size(32)));
typedef int32_t TI8 __attribute__((vector_size(32)));
typedef uint8_t TB8 __attribute__((vector_size(8)));

[[gnu::always_inline]] inline TF8 Load8(const float* P) {
  TF8 V;
  std::memcpy(&V, P, sizeof V);
  return V;
}
// A plain loop: the compiler widens it well at full optimisation, better than a vector cast.
MQ_WIDE_KERNEL MQ_FULL_OPT void ToSingles(const uint8_t* __restrict In, float* __restrict Out, size_t N) {
  for (size_t I = 0; I < N; ++I) Out[I] = static_cast<float>(In[I]);
}

typedef uint8_t TB32 __attribute__((vector_size(32)));

// The low bytes of eight lanes that hold 0 .. 255.
[[gnu::always_inline]] inline TB8 LowBytes(TF8 V) {
  const TB32 B = reinterpret_cast<TB32>(__builtin_convertvector(V, TI8));
  return __builtin_shufflevector(B, B, 0, 4, 8, 12, 16, 20, 24, 28);
}

[[gnu::always_inline]] inline bool AnyLane(TI8 M) {
  uint64_t P[4];
  std::memcpy(P, &M, sizeof P);
  return (P[0] | P[1] | P[2] | P[3]) != 0;
}

// ByteOfSingle(A / Sum) lane by lane into eight bytes, for sums A that are not negative (and
// not tiny unless 0, as sums of bytes times weights are). The quotient is taken as a product
// with the reciprocal R of Sum, within 3 units in the last place of the true quotient as the
// division is; the two round to the same byte unless the product lies close to a half, and only
// such groups of eight are divided.
[[gnu::always_inline]] inline void Quotient8(TF8 A, float Sum, float R, uint8_t* Out) {
  const TF8 Top = TF8{} + 255.0f, Zero = TF8{}, Shift = TF8{} + 8388608.0f, Cap = TF8{} + 512.0f;
  // Quotients stay below 512, where 3 units in the last place are below 2^-12.
  const TF8 Near = TF8{} + (0.5f - 1.0f / 4096.0f);
  TF8 V = A * R;
  V = V < Cap ? V : Cap;
  const TF8 Rounded = (V + Shift) - Shift;
  const TF8 D = V - Rounded;
  if (AnyLane((D > Near) | (D < -Near)) || !(Sum >= 0x1p-60f && Sum <= 0x1p60f)) {
    V = A / Sum;
    // The rule of ByteOfSingle: clamp (a lane that is not a number fails both tests and
    // becomes 0), then round to the even neighbour by adding and taking off 2^23.
    V = V >= Top ? Top : V;
    V = V > Zero ? V : Zero;
    V = (V + Shift) - Shift;
  } else {
    V = Rounded >= Top ? Top : Rounded;
    V = V > Zero ? V : Zero;
  }
  const TB8 B = LowBytes(V);
  std::memcpy(Out, &B, sizeof B);
}

// The row pass over pixels whose whole window lies in the row, all with the weight sum Sum:
// each group of eight values sums its taps in a register, from the left end of the window on,
// starting from zero.
MQ_WIDE_KERNEL void BlurRowInterior(const float* __restrict F, const float* Weights, int32_t N, size_t Count,
                                    float Sum, uint8_t* __restrict Out) {
  const ptrdiff_t Left = -3 * ptrdiff_t{N};
  const float Reciprocal = 1.0f / Sum;
  size_t I = 0;
  // Four groups at a time give the adder independent chains to overlap.
  for (; I + 32 <= Count; I += 32) {
    TF8 A0 = {}, A1 = {}, A2 = {}, A3 = {};
    for (int32_t K = -N; K <= N; ++K) {
      const float* P = F + I + Left + 3 * (K + N);
      const float Wk = Weights[K < 0 ? -K : K];
      A0 = A0 + Load8(P) * Wk;
      A1 = A1 + Load8(P + 8) * Wk;
      A2 = A2 + Load8(P + 16) * Wk;
      A3 = A3 + Load8(P + 24) * Wk;
    }
    Quotient8(A0, Sum, Reciprocal, Out + I);
    Quotient8(A1, Sum, Reciprocal, Out + I + 8);
    Quotient8(A2, Sum, Reciprocal, Out + I + 16);
    Quotient8(A3, Sum, Reciprocal, Out + I + 24);
  }
  for (; I + 8 <= Count; I += 8) {
    TF8 A = {};
    for (int32_t K = -N; K <= N; ++K) A = A + Load8(F + I + Left + 3 * (K + N)) * Weights[K < 0 ? -K : K];
    Quotient8(A, Sum, Reciprocal, Out + I);
  }
  for (; I < Count; ++I) {
    float A = 0.0f;
    for (int32_t K = -N; K <= N; ++K) A = A + F[I + Left + 3 * (K + N)] * Weights[K < 0 ? -K : K];
    Out[I] = ByteOfSingle(A / Sum);
  }
}

// A fixed set of worker threads, made on first use and joined when the program ends.
class TWorkerPool {
 public:
  TWorkerPool() {
    const unsigned Cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned Workers = std::min(Cores, 16u) - 1;
    for (unsigned I = 0; I < Workers; ++I) Threads_.emplace_back([this] { Loop(); });
  }
  ~TWorkerPool() {
    {
      std::lock_guard<std::mutex> L(M_);
      Stop_ = true;
    }
    Wake_.notify_all();
    for (auto& T : Threads_) T.join();
  }

  void Run(int64_t Count, const std::function<void(int64_t, int64_t)>& Body, int32_t PartsPerThread) {
    std::lock_guard<std::mutex> Turn(Caller_);
    const int64_t Parts = std::min<int64_t>(Count, std::max(1, PartsPerThread) * (int64_t(Threads_.size()) + 1));
    if (Threads_.empty() || Parts <= 1) {
      Body(0, Count);
      return;
    }
    TJob J;
    {
      std::lock_guard<std::mutex> L(M_);
      ++Generation_;
      J = TJob{Generation_, &Body, Count, Parts};
      Job_ = J;
      Next_.store(Generation_ << 32);
      Left_ = Parts;
      Error_ = nullptr;
    }
    Wake_.notify_all();
    Work(J);
    std::unique_lock<std::mutex> L(M_);
    Done_.wait(L, [this] { return Left_ == 0; });
    if (Error_) std::rethrow_exception(Error_);
  }

 private:
  struct TJob {
    uint64_t Generation = 0;
    const std::function<void(int64_t, int64_t)>* Body = nullptr;
    int64_t Count = 0;
    int64_t Parts = 0;
  };

  // Claims parts of job J only: the counter carries the job's generation in its high half, so a
  // worker that wakes late for a finished job claims nothing of the next one.
  void Work(const TJob& J) {
    for (;;) {
      uint64_t V = Next_.load();
      int64_t P;
      do {
        if ((V >> 32) != (J.Generation & 0xFFFFFFFFu)) return;
        P = int64_t(V & 0xFFFFFFFFu);
        if (P >= J.Parts) return;
      } while (!Next_.compare_exchange_weak(V, V + 1));
      try {
        (*J.Body)(J.Count * P / J.Parts, J.Count * (P + 1) / J.Parts);
      } catch (...) {
        std::lock_guard<std::mutex> L(M_);
        if (!Error_) Error_ = std::current_exception();
      }
      std::lock_guard<std::mutex> L(M_);
      if (--Left_ == 0) Done_.notify_all();
    }
  }

  void Loop() {
    uint64_t Seen = 0;
    for (;;) {
      TJob J;
      {
        std::unique_lock<std::mutex> L(M_);
        Wake_.wait(L, [&] { return Stop_ || Generation_ != Seen; });
        if (Stop_) return;
        Seen = Generation_;
        J = Job_;
      }
      Work(J);
    }
  }

  std::mutex Caller_;
  std::mutex M_;
  std::condition_variable Wake_;
  std::condition_variable Done_;
  std::vector<std::thread> Threads_;
  TJob Job_;
  std::atomic<uint64_t> Next_{0};
  int64_t Left_ = 0;
  std::exception_ptr Error_;
  uint64_t Generation_ = 0;
  bool Stop_ = false;
};

TWorkerPool& Pool() {
  static TWorkerPool P;
  return P;
}

}  // namespace

namespace {

// Rows of a group: small enough that the pump runs often, large enough to feed every thread and
// to keep the waits for the slowest part few; about a third of a large picture.
int32_t GroupRows(int32_t Count) { return std::clamp(Count / 3, 256, 1024); }

// Many more parts than threads for the large groups of the effects: on a busy machine a thread
// may lose its core for a while, and the others take over the parts it has not claimed.
constexpr int32_t EffectPartsPerThread = 8;

}  // namespace

void ParallelFor(int64_t Count, const std::function<void(int64_t, int64_t)>& Body, int32_t PartsPerThread) {
  if (Count <= 0) return;
  Pool().Run(Count, Body, PartsPerThread);
}

int32_t RowsInGroups(int32_t Count, const std::function<bool(int32_t)>& Before,
                     const std::function<void(int64_t, int64_t)>& Work, const std::function<void(int32_t)>& After) {
  const int32_t Group = GroupRows(Count);
  for (int32_t G0 = 0; G0 < Count; G0 += Group) {
    const int32_t G1 = std::min(Count, G0 + Group);
    int32_t Accepted = G0;
    while (Accepted < G1 && Before(Accepted)) ++Accepted;
    ParallelFor(Accepted - G0, [&](int64_t B, int64_t E) { Work(G0 + B, G0 + E); }, EffectPartsPerThread);
    for (int32_t Y = G0; Y < Accepted; ++Y) After(Y);
    if (Accepted < G1) return Accepted;
  }
  return Count;
}

int32_t TilesInGroups(int32_t Count, int32_t Columns, int32_t TileColumns, const std::function<bool(int32_t)>& Before,
                      const std::function<void(int32_t Y0, int32_t Y1, int32_t X0, int32_t X1)>& Work,
                      const std::function<void(int32_t)>& After) {
  constexpr int32_t TileRows = 64;
  const int32_t Group = GroupRows(Count);
  const int64_t Across = (int64_t{Columns} + TileColumns - 1) / TileColumns;
  for (int32_t G0 = 0; G0 < Count; G0 += Group) {
    const int32_t G1 = std::min(Count, G0 + Group);
    int32_t Accepted = G0;
    while (Accepted < G1 && Before(Accepted)) ++Accepted;
    const int64_t Down = (int64_t{Accepted - G0} + TileRows - 1) / TileRows;
    ParallelFor(
        Down * Across,
        [&](int64_t B, int64_t E) {
          for (int64_t T = B; T < E; ++T) {
            const int32_t Y0 = G0 + static_cast<int32_t>(T / Across) * TileRows;
            const int32_t X0 = static_cast<int32_t>(T % Across) * TileColumns;
            Work(Y0, std::min(Accepted, Y0 + TileRows), X0, std::min(Columns, X0 + TileColumns));
          }
        },
        EffectPartsPerThread);
    for (int32_t Y = G0; Y < Accepted; ++Y) After(Y);
    if (Accepted < G1) return Accepted;
  }
  return Count;
}

TBlurRowKernel::TBlurRowKernel(int32_t Width, int32_t N, const float* Weights)
    : W_(Width), N_(N), Weights_(Weights), In_(3 * static_cast<size_t>(Width)) {
  for (int32_t K = -N; K <= N; ++K) FullSum_ = FullSum_ + Weights[std::abs(K)];
}

void TBlurRowKernel::Run(const uint8_t* In, uint8_t* Out) {
  const size_t Bytes = 3 * static_cast<size_t>(W_);
  ToSingles(In, In_.data(), Bytes);
  const float* F = In_.data();
  // Pixels whose whole window lies inside the row share one weight sum and run as one vector
  // loop per tap; the taps still add in the order from the left end of the window.
  const int32_t First = N_, Last = W_ - 1 - N_;
  if (First <= Last) {
    const size_t Lo = 3 * static_cast<size_t>(First), Count = 3 * static_cast<size_t>(Last - First + 1);
    BlurRowInterior(F + Lo, Weights_, N_, Count, FullSum_, Out + Lo);
  }
  for (int32_t X = 0; X < W_; ++X) {
    if (X >= First && X <= Last) {
      X = Last;
      continue;
    }
    float S[3] = {0.0f, 0.0f, 0.0f};
    float WS = 0.0f;
    for (int32_t K = X - N_; K <= X + N_; ++K) {
      if (K < 0 || K >= W_) continue;
      const float Wk = Weights_[std::abs(K - X)];
      for (int C = 0; C < 3; ++C) S[C] = S[C] + F[3 * static_cast<size_t>(K) + C] * Wk;
      WS = WS + Wk;
    }
    for (int C = 0; C < 3; ++C) Out[3 * static_cast<size_t>(X) + C] = ByteOfSingle(S[C] / WS);
  }
}

namespace {

// Floor of a single whose magnitude is far below 2^31 (every sample point of a picture within
// the limits): exact, and without a library call on instruction sets that have no rounding.
[[gnu::always_inline]] inline float FloorOf(float V) {
  const float T = static_cast<float>(static_cast<int32_t>(V));
  return T > V ? T - 1.0f : T;
}

// One destination pixel of the any-angle rotation; FY is the row's turned coordinate.
[[gnu::always_inline]] inline void RotateExPixel(const TRotateExGeometry& G, float FY, int32_t X,
                                                 const uint8_t* const* In, uint8_t* D) {
  const float FW = static_cast<float>(G.W), FH = static_cast<float>(G.H);
  const float FX = static_cast<float>(X) + G.MinX;
  const float SX = FX * G.Cos + FY * G.Sin;
  const float SY = -FX * G.Sin + FY * G.Cos;
  // Ceil inside [0, W) is -1 < s <= W - 1, Floor inside is 0 <= s < W; compared as floats so
  // that no far-away point is ever converted to an integer.
  const bool CeilIn = SX > -1.0f && SX <= FW - 1.0f && SY > -1.0f && SY <= FH - 1.0f;
  const bool FloorIn = SX >= 0.0f && SX < FW && SY >= 0.0f && SY < FH;
  if (!CeilIn && !FloorIn) {
    D[0] = G.BackBGR[0];
    D[1] = G.BackBGR[1];
    D[2] = G.BackBGR[2];
    return;
  }
  const float X0 = FloorOf(SX), Y0 = FloorOf(SY);
  const float U = SX - X0, V = SY - Y0;
  const float U1 = 1.0f - U, V1 = 1.0f - V;
  const int64_t PX = static_cast<int64_t>(X0) + 1, PY = static_cast<int64_t>(Y0) + 1;
  const uint8_t* P00 = In[PY] + 3 * PX;
  const uint8_t* P01 = In[PY + 1] + 3 * PX;
  for (int C = 0; C < 3; ++C) {
    const float Top = float(P00[C]) * U1 + float(P00[3 + C]) * U;
    const float Bottom = float(P01[C]) * U1 + float(P01[3 + C]) * U;
    D[C] = ByteOfSingle(Top * V1 + Bottom * V);
  }
}

#if defined(__x86_64__)
#define MQ_ROTATE_AVX2 1

bool HaveAvx2() {
  static const bool Have = __builtin_cpu_supports("avx2");
  return Have;
}

// Columns [X, End) of row Y, End - X a multiple of eight, eight destination pixels at a time,
// lane by lane the operations of RotateExPixel; the four source pixels of every lane come from
// two gathered words per row (bytes 0..3 and 2..5 of the pixel pair, so no read leaves the pair).
__attribute__((target("avx2"))) void RotateExRowAvx2(const TRotateExGeometry& G, int32_t Y, int32_t X, int32_t End,
                                                     uint8_t* Out) {
  const float FW = static_cast<float>(G.W), FH = static_cast<float>(G.H);
  const float FY = static_cast<float>(Y) + G.MinY;
  const __m256 YSin = _mm256_set1_ps(FY * G.Sin), YCos = _mm256_set1_ps(FY * G.Cos);
  const __m256 Cos = _mm256_set1_ps(G.Cos), Sin = _mm256_set1_ps(G.Sin), MinX = _mm256_set1_ps(G.MinX);
  const __m256 MinusOne = _mm256_set1_ps(-1.0f), Zero = _mm256_setzero_ps(), One = _mm256_set1_ps(1.0f);
  const __m256 LastX = _mm256_set1_ps(FW - 1.0f), LastY = _mm256_set1_ps(FH - 1.0f);
  const __m256 EndX = _mm256_set1_ps(FW), EndY = _mm256_set1_ps(FH);
  const __m256 Top255 = _mm256_set1_ps(255.0f), Shift = _mm256_set1_ps(8388608.0f);
  const __m256 SignBit = _mm256_set1_ps(-0.0f);
  const __m256i Lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i Stride = _mm256_set1_epi32(G.Stride), Three = _mm256_set1_epi32(3), OneI = _mm256_set1_epi32(1);
  const __m256i Low = _mm256_set1_epi32(0xFF);
  const __m256i Back = _mm256_set1_epi32(G.BackBGR[0] | (G.BackBGR[1] << 8) | (G.BackBGR[2] << 16));
  // Each lane's three low bytes, twelve bytes per half.
  const __m256i Pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8,
                                        9, 10, 12, 13, 14, -1, -1, -1, -1);
  uint8_t BackRun[24];
  for (int I = 0; I < 24; ++I) BackRun[I] = G.BackBGR[I % 3];
  const int* Row0 = reinterpret_cast<const int*>(G.Base);
  const int* Row0Right = reinterpret_cast<const int*>(G.Base + 2);
  const int* Row1 = reinterpret_cast<const int*>(G.Base + G.Stride);
  const int* Row1Right = reinterpret_cast<const int*>(G.Base + G.Stride + 2);
  for (; X < End; X += 8) {
    uint8_t* D = Out + 3 * int64_t{X};
    const __m256 FX = _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(X), Lanes)), MinX);
    __m256 SX = _mm256_add_ps(_mm256_mul_ps(FX, Cos), YSin);
    __m256 SY = _mm256_add_ps(_mm256_mul_ps(_mm256_xor_ps(FX, SignBit), Sin), YCos);
    const __m256 CeilIn =
        _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(SX, MinusOne, _CMP_GT_OQ), _mm256_cmp_ps(SX, LastX, _CMP_LE_OQ)),
                      _mm256_and_ps(_mm256_cmp_ps(SY, MinusOne, _CMP_GT_OQ), _mm256_cmp_ps(SY, LastY, _CMP_LE_OQ)));
    const __m256 FloorIn =
        _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(SX, Zero, _CMP_GE_OQ), _mm256_cmp_ps(SX, EndX, _CMP_LT_OQ)),
                      _mm256_and_ps(_mm256_cmp_ps(SY, Zero, _CMP_GE_OQ), _mm256_cmp_ps(SY, EndY, _CMP_LT_OQ)));
    const __m256 Inside = _mm256_or_ps(CeilIn, FloorIn);
    if (_mm256_movemask_ps(Inside) == 0) {
      std::memcpy(D, BackRun, sizeof BackRun);
      continue;
    }
    // Lanes outside sample the point (0, 0), always readable, and take the background below.
    SX = _mm256_and_ps(SX, Inside);
    SY = _mm256_and_ps(SY, Inside);
    const __m256 X0 = _mm256_floor_ps(SX), Y0 = _mm256_floor_ps(SY);
    const __m256 U = _mm256_sub_ps(SX, X0), V = _mm256_sub_ps(SY, Y0);
    const __m256 U1 = _mm256_sub_ps(One, U), V1 = _mm256_sub_ps(One, V);
    const __m256i Offset =
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_add_epi32(_mm256_cvttps_epi32(Y0), OneI), Stride),
                         _mm256_mullo_epi32(_mm256_add_epi32(_mm256_cvttps_epi32(X0), OneI), Three));
    const __m256i A = _mm256_i32gather_epi32(Row0, Offset, 1);
    const __m256i B = _mm256_i32gather_epi32(Row0Right, Offset, 1);
    const __m256i C = _mm256_i32gather_epi32(Row1, Offset, 1);
    const __m256i E = _mm256_i32gather_epi32(Row1Right, Offset, 1);
    __m256i Pixel = _mm256_setzero_si256();
#define Channel(Word, Bits) _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(Word, Bits), Low))
#define MQ_ROTATE_CHANNEL(Ch)                                                                      \
  {                                                                                                \
    const __m256 Top = _mm256_add_ps(_mm256_mul_ps(Channel(A, 8 * Ch), U1),                        \
                                     _mm256_mul_ps(Channel(B, 8 * (Ch + 1)), U));                  \
    const __m256 Bottom = _mm256_add_ps(_mm256_mul_ps(Channel(C, 8 * Ch), U1),                     \
                                        _mm256_mul_ps(Channel(E, 8 * (Ch + 1)), U));               \
    __m256 Val = _mm256_add_ps(_mm256_mul_ps(Top, V1), _mm256_mul_ps(Bottom, V));                  \
    Val = _mm256_blendv_ps(Val, Top255, _mm256_cmp_ps(Val, Top255, _CMP_GE_OQ));                   \
    Val = _mm256_and_ps(Val, _mm256_cmp_ps(Val, Zero, _CMP_GT_OQ));                                \
    Val = _mm256_sub_ps(_mm256_add_ps(Val, Shift), Shift);                                         \
    Pixel = _mm256_or_si256(Pixel, _mm256_slli_epi32(_mm256_cvttps_epi32(Val), 8 * Ch));           \
  }
    MQ_ROTATE_CHANNEL(0)
    MQ_ROTATE_CHANNEL(1)
    MQ_ROTATE_CHANNEL(2)
#undef MQ_ROTATE_CHANNEL
#undef Channel
    Pixel = _mm256_blendv_epi8(Back, Pixel, _mm256_castps_si256(Inside));
    const __m256i Packed = _mm256_shuffle_epi8(Pixel, Pack);
    uint8_t T[28];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(T), _mm256_castsi256_si128(Packed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(T + 12), _mm256_extracti128_si256(Packed, 1));
    std::memcpy(D, T, 24);
  }
}
#endif

}  // namespace

void SetRotateExRows(TRotateExGeometry& G, const uint8_t* const* In, int32_t Rows) {
  G.Base = nullptr;
  G.Stride = 0;
  if (Rows < 2) return;
  const ptrdiff_t Stride = In[1] - In[0];
  // Every offset of a sample, in either direction, must stay far inside 32 bits.
  if (Stride == 0 || (Stride < 0 ? -Stride : Stride) > (int64_t{1} << 30) / Rows) return;
  for (int32_t Y = 0; Y < Rows; ++Y)
    if (In[Y] != In[0] + Stride * Y) return;
  G.Base = In[0];
  G.Stride = static_cast<int32_t>(Stride);
}

MQ_FULL_OPT void RotateExTile(const TRotateExGeometry& G, int32_t Y0, int32_t Y1, int32_t X0, int32_t X1,
                              const uint8_t* const* In, uint8_t* const* Out) {
  int32_t Vectored = X0;
#ifdef MQ_ROTATE_AVX2
  if (G.Base != nullptr && HaveAvx2()) {
    Vectored = X0 + (X1 - X0) / 8 * 8;
    for (int32_t Y = Y0; Y < Y1; ++Y) RotateExRowAvx2(G, Y, X0, Vectored, Out[Y]);
  }
#endif
  for (int32_t Y = Y0; Y < Y1; ++Y) {
    const float FY = static_cast<float>(Y) + G.MinY;
    for (int32_t X = Vectored; X < X1; ++X) RotateExPixel(G, FY, X, In, Out[Y] + 3 * int64_t{X});
  }
}

constexpr int32_t ColumnBlock = 8;

TBlurColumnKernel::TBlurColumnKernel(int32_t Width, int32_t Height, int32_t N, const float* Weights,
                                     const uint8_t* const* Rows)
    : W_(Width), H_(Height), N_(N), Weights_(Weights), Rows_(Rows) {}

namespace {

// Up to eight destination rows from Y0 at once over a strip of Bytes values: each source value
// is added to every destination row whose window holds it. Each destination row still sums its
// taps from the top of its window down, starting from zero (0 + p is p exactly). F holds the
// strip of source rows K0, K0 + 1, ... as singles, Stride values apart. WT[k][j] is the weight
// of source row First + k for destination row Y0 + j in all lanes, 0 where the row is outside
// j's window: adding V * 0 to a sum that is not negative leaves it exactly as it was.
MQ_WIDE_KERNEL void BlurColumns(const float* F, size_t Stride, int32_t K0, int32_t First, int32_t Last,
                                const TF8 (*WT)[ColumnBlock], const float* Weights, int32_t N, int32_t Y0,
                                int32_t Count, size_t Bytes, const float* Sums, uint8_t* const* Out, size_t I0) {
  float Reciprocals[ColumnBlock];
  for (int32_t J = 0; J < Count; ++J) Reciprocals[J] = 1.0f / Sums[J];
  size_t I = 0;
  for (; I + 8 <= Bytes; I += 8) {
    TF8 A[ColumnBlock] = {};
    for (int32_t K = First; K <= Last; ++K) {
      const TF8 V = Load8(F + size_t(K - K0) * Stride + I);
      const TF8* Wk = WT[K - First];
#pragma GCC unroll 8
      for (int32_t J = 0; J < ColumnBlock; ++J) A[J] = A[J] + V * Wk[J];
    }
    for (int32_t J = 0; J < Count; ++J) Quotient8(A[J], Sums[J], Reciprocals[J], Out[Y0 + J] + I0 + I);
  }
  for (; I < Bytes; ++I)
    for (int32_t J = 0; J < Count; ++J) {
      float S = 0.0f;
      const int32_t Y = Y0 + J;
      for (int32_t K = std::max(First, Y - N); K <= std::min(Last, Y + N); ++K)
        S = S + F[size_t(K - K0) * Stride + I] * Weights[std::abs(K - Y)];
      Out[Y][I0 + I] = ByteOfSingle(S / Sums[J]);
    }
}

}  // namespace

void TBlurColumnKernel::Run(int32_t Y0, int32_t Y1, size_t Begin, size_t End, uint8_t* const* Out) {
  // Narrow strips of columns keep the converted source rows of a block in the first-level
  // cache; the rows lie a little more than a strip apart so that they do not share cache sets.
  constexpr size_t Strip = 256, Pitch = Strip + 16;
  const int32_t K0 = std::max(0, Y0 - N_), K1 = std::min(H_ - 1, Y1 - 1 + N_);
  Singles_.resize(size_t(K1 - K0 + 1) * Pitch);
  const int32_t Blocks = (Y1 - Y0 + ColumnBlock - 1) / ColumnBlock;
  const size_t BlockRows = static_cast<size_t>(2 * N_ + ColumnBlock);
  // Blocks whose windows lie wholly inside the picture share one table of weights.
  std::vector<int32_t> Which(static_cast<size_t>(Blocks));
  int32_t Tables = 0, Interior = -1;
  for (int32_t B = Y0; B < Y1; B += ColumnBlock) {
    const bool Inside = B - N_ >= 0 && B + ColumnBlock - 1 + N_ <= H_ - 1 && B + ColumnBlock <= Y1;
    int32_t& Slot = Which[(B - Y0) / ColumnBlock];
    if (!Inside)
      Slot = Tables++;
    else if (Interior >= 0)
      Slot = Interior;
    else
      Slot = Interior = Tables++;
  }
  std::vector<TF8> WT(static_cast<size_t>(Tables) * BlockRows * ColumnBlock);
  std::vector<float> Sums(static_cast<size_t>(Y1 - Y0));
  for (int32_t Y = Y0; Y < Y1; ++Y) {
    float WS = 0.0f;
    for (int32_t K = std::max(0, Y - N_); K <= std::min(H_ - 1, Y + N_); ++K) WS = WS + Weights_[std::abs(K - Y)];
    Sums[Y - Y0] = WS;
  }
  auto Table = [&](int32_t Block) {
    return reinterpret_cast<TF8(*)[ColumnBlock]>(&WT[Which[Block] * BlockRows * ColumnBlock]);
  };
  std::vector<bool> Filled(static_cast<size_t>(Tables));
  for (int32_t B = Y0; B < Y1; B += ColumnBlock) {
    if (Filled[Which[(B - Y0) / ColumnBlock]]) continue;
    Filled[Which[(B - Y0) / ColumnBlock]] = true;
    const int32_t Count = std::min(ColumnBlock, Y1 - B);
    const int32_t First = std::max(0, B - N_), Last = std::min(H_ - 1, B + Count - 1 + N_);
    TF8(*T)[ColumnBlock] = Table((B - Y0) / ColumnBlock);
    for (int32_t K = First; K <= Last; ++K)
      for (int32_t J = 0; J < ColumnBlock; ++J) {
        const int32_t D = K - (B + J);
        T[K - First][J] = TF8{} + ((J < Count && D >= -N_ && D <= N_) ? Weights_[D < 0 ? -D : D] : 0.0f);
      }
  }
  for (size_t I0 = Begin; I0 < End; I0 += Strip) {
    const size_t Width = std::min(Strip, End - I0);
    for (int32_t K = K0; K <= K1; ++K) ToSingles(Rows_[K] + I0, Singles_.data() + size_t(K - K0) * Pitch, Width);
    for (int32_t B = Y0; B < Y1; B += ColumnBlock) {
      const int32_t Count = std::min(ColumnBlock, Y1 - B);
      const int32_t First = std::max(0, B - N_), Last = std::min(H_ - 1, B + Count - 1 + N_);
      BlurColumns(Singles_.data(), Pitch, K0, First, Last, Table((B - Y0) / ColumnBlock), Weights_, N_, B, Count,
                  Width, Sums.data() + (B - Y0), Out, I0);
    }
  }
}

}  // namespace mq
