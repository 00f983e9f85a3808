#include "picture/CGraphicEffectKernels.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

namespace mq {

namespace {

#if defined(__x86_64__) && !defined(__clang__)
#define MQ_WIDE_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define MQ_WIDE_KERNEL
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
[[gnu::always_inline]] inline void Store8(float* P, TF8 V) { std::memcpy(P, &V, sizeof V); }
[[gnu::always_inline]] inline TF8 LoadBytes8(const uint8_t* P) {
  TB8 B;
  std::memcpy(&B, P, sizeof B);
  return __builtin_convertvector(__builtin_convertvector(B, TI8), TF8);
}

MQ_WIDE_KERNEL void ToSingles(const uint8_t* __restrict In, float* __restrict Out, size_t N) {
  size_t I = 0;
  for (; I + 8 <= N; I += 8) Store8(Out + I, LoadBytes8(In + I));
  for (; I < N; ++I) Out[I] = static_cast<float>(In[I]);
}

MQ_WIDE_KERNEL void MulFirst(float* __restrict Acc, const float* __restrict In, float W, size_t N) {
  size_t I = 0;
  for (; I + 8 <= N; I += 8) Store8(Acc + I, Load8(In + I) * W);
  for (; I < N; ++I) Acc[I] = In[I] * W;
}

// Acc + In * W, two roundings: the product first, then the sum.
MQ_WIDE_KERNEL void MulAdd(float* __restrict Acc, const float* __restrict In, float W, size_t N) {
  size_t I = 0;
  for (; I + 8 <= N; I += 8) Store8(Acc + I, Load8(Acc + I) + Load8(In + I) * W);
  for (; I < N; ++I) Acc[I] = Acc[I] + In[I] * W;
}

MQ_WIDE_KERNEL void QuotientBytes(const float* __restrict Acc, float Sum, uint8_t* __restrict Out, size_t N) {
  size_t I = 0;
  const TF8 Top = TF8{} + 255.0f, Zero = TF8{}, Shift = TF8{} + 8388608.0f;
  for (; I + 8 <= N; I += 8) {
    TF8 V = Load8(Acc + I) / Sum;
    // The rule of ByteOfSingle lane by lane: clamp (a lane that is not a number fails both
    // tests and becomes 0), then round to the even neighbour by adding and taking off 2^23.
    V = V >= Top ? Top : V;
    V = V > Zero ? V : Zero;
    V = (V + Shift) - Shift;
    const TB8 B = __builtin_convertvector(__builtin_convertvector(V, TI8), TB8);
    std::memcpy(Out + I, &B, sizeof B);
  }
  for (; I < N; ++I) Out[I] = ByteOfSingle(Acc[I] / Sum);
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

  void Run(int64_t Count, const std::function<void(int64_t, int64_t)>& Body) {
    std::lock_guard<std::mutex> Turn(Caller_);
    const int64_t Parts = std::min<int64_t>(Count, 2 * (int64_t(Threads_.size()) + 1));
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

void ParallelFor(int64_t Count, const std::function<void(int64_t, int64_t)>& Body) {
  if (Count <= 0) return;
  Pool().Run(Count, Body);
}

int32_t RowsInGroups(int32_t Count, const std::function<bool(int32_t)>& Before,
                     const std::function<void(int64_t, int64_t)>& Work, const std::function<void(int32_t)>& After) {
  // A group is small enough that the pump runs often, and large enough to feed every thread.
  constexpr int32_t Group = 256;
  for (int32_t G0 = 0; G0 < Count; G0 += Group) {
    const int32_t G1 = std::min(Count, G0 + Group);
    int32_t Accepted = G0;
    while (Accepted < G1 && Before(Accepted)) ++Accepted;
    ParallelFor(Accepted - G0, [&](int64_t B, int64_t E) { Work(G0 + B, G0 + E); });
    for (int32_t Y = G0; Y < Accepted; ++Y) After(Y);
    if (Accepted < G1) return Accepted;
  }
  return Count;
}

TBlurRowKernel::TBlurRowKernel(int32_t Width, int32_t N, const float* Weights)
    : W_(Width), N_(N), Weights_(Weights), In_(3 * static_cast<size_t>(Width)), Acc_(3 * static_cast<size_t>(Width)) {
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
    float* A = Acc_.data() + Lo;
    MulFirst(A, F + Lo - 3 * static_cast<size_t>(N_), Weights_[N_], Count);
    for (int32_t K = -N_ + 1; K <= N_; ++K)
      MulAdd(A, F + static_cast<ptrdiff_t>(Lo) + 3 * static_cast<ptrdiff_t>(K), Weights_[std::abs(K)], Count);
    QuotientBytes(A, FullSum_, Out + Lo, Count);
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

constexpr int32_t ColumnBlock = 8;

TBlurColumnKernel::TBlurColumnKernel(int32_t Width, int32_t Height, int32_t N, const float* Weights,
                                     const uint8_t* const* Rows)
    : W_(Width), H_(Height), N_(N), Weights_(Weights), Rows_(Rows), Acc_(ColumnBlock * 3 * static_cast<size_t>(Width)) {}

namespace {

// Up to eight destination rows from Y0 at once: each source row is loaded once and added to
// every destination row whose window holds it. Each destination row still sums its taps from
// the top of its window down, starting from zero (0 + p is p exactly).
MQ_WIDE_KERNEL void BlurColumns(const uint8_t* const* Rows, int32_t H, int32_t N, const float* Weights, int32_t Y0,
                                int32_t Count, size_t Bytes, float* __restrict Acc) {
  const int32_t K0 = std::max(0, Y0 - N), K1 = std::min(H - 1, Y0 + Count - 1 + N);
  size_t I = 0;
  for (; I + 8 <= Bytes; I += 8) {
    TF8 A[ColumnBlock] = {};
    for (int32_t K = K0; K <= K1; ++K) {
      const TF8 V = LoadBytes8(Rows[K] + I);
      for (int32_t J = 0; J < ColumnBlock; ++J) {
        const int32_t D = K - (Y0 + J);
        if (J < Count && D >= -N && D <= N) A[J] = A[J] + V * Weights[D < 0 ? -D : D];
      }
    }
    for (int32_t J = 0; J < Count; ++J) Store8(Acc + J * Bytes + I, A[J]);
  }
  for (; I < Bytes; ++I)
    for (int32_t J = 0; J < Count; ++J) {
      float S = 0.0f;
      for (int32_t K = std::max(0, Y0 + J - N); K <= std::min(H - 1, Y0 + J + N); ++K)
        S = S + static_cast<float>(Rows[K][I]) * Weights[std::abs(K - Y0 - J)];
      Acc[J * Bytes + I] = S;
    }
}

}  // namespace

void TBlurColumnKernel::Run(int32_t Y0, int32_t Y1, uint8_t* const* Out) {
  const size_t Bytes = 3 * static_cast<size_t>(W_);
  for (int32_t B = Y0; B < Y1; B += ColumnBlock) {
    const int32_t Count = std::min(ColumnBlock, Y1 - B);
    BlurColumns(Rows_, H_, N_, Weights_, B, Count, Bytes, Acc_.data());
    for (int32_t J = 0; J < Count; ++J) {
      const int32_t Y = B + J;
      float WS = 0.0f;
      for (int32_t K = std::max(0, Y - N_); K <= std::min(H_ - 1, Y + N_); ++K) WS = WS + Weights_[std::abs(K - Y)];
      QuotientBytes(Acc_.data() + J * Bytes, WS, Out[Y], Bytes);
    }
  }
}

}  // namespace mq
