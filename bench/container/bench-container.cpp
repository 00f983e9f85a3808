// BMP load and save of a 24-bit 4000 x 3000 picture through memory streams, next to a plain
// memcpy of the same bytes: the reader and the writer should cost little more than the copy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "picture/PxDIB.h"
#include "picture/PxStream.h"

namespace {

constexpr int W = 4000, H = 3000;

mq::TMemoryStream& Image() {
  static mq::TMemoryStream* M = [] {
    mq::TPxDIB D;
    D.SetPixelFormat(mq::pxPf24Bit);
    D.SetWidth(W);
    D.SetHeight(H);
    for (int Y = 0; Y < H; ++Y) {
      uint8_t* Row = D.GetScanLine(Y);
      for (int X = 0; X < 3 * W; ++X) Row[X] = static_cast<uint8_t>(X * 7 + Y);
    }
    auto* S = new mq::TMemoryStream;
    D.SaveToStream(*S);
    return S;
  }();
  return *M;
}

void BM_Memcpy(benchmark::State& State) {
  mq::TMemoryStream& M = Image();
  std::vector<uint8_t> To(static_cast<size_t>(M.Size()));
  for (auto _ : State) {
    std::memcpy(To.data(), M.Memory(), To.size());
    benchmark::DoNotOptimize(To.data());
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(To.size()));
}

void BM_LoadBmp(benchmark::State& State) {
  mq::TMemoryStream& M = Image();
  for (auto _ : State) {
    mq::TReadOnlyMemoryStream S(M.Memory(), M.Size());
    mq::TPxDIB D;
    D.LoadFromStream(S);
    benchmark::DoNotOptimize(D.GetScanLineRead(0));
  }
  State.SetBytesProcessed(State.iterations() * M.Size());
}

// The GDI+ hand-over reads the in-memory image back through a 16 MiB buffered stream.
void BM_LoadBmpBuffered(benchmark::State& State) {
  mq::TMemoryStream& M = Image();
  for (auto _ : State) {
    mq::TReadOnlyMemoryStream S(M.Memory(), M.Size());
    mq::TPxBufferedStream B(S, 16 * 1024 * 1024);
    mq::TPxDIB D;
    D.LoadFromStream(B);
    benchmark::DoNotOptimize(D.GetScanLineRead(0));
  }
  State.SetBytesProcessed(State.iterations() * M.Size());
}

void BM_SaveBmp(benchmark::State& State) {
  mq::TMemoryStream& M = Image();
  mq::TPxDIB D;
  mq::TReadOnlyMemoryStream In(M.Memory(), M.Size());
  D.LoadFromStream(In);
  mq::TMemoryStream Out;
  Out.SetCapacity(M.Size());
  for (auto _ : State) {
    Out.SetPosition(0);
    D.SaveToStream(Out);
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * M.Size());
}

// Handing a picture on: one reference-count step, no pixels.
void BM_AssignShared(benchmark::State& State) {
  mq::TPxDIB A, B;
  A.SetPixelFormat(mq::pxPf24Bit);
  A.SetWidth(W);
  A.SetHeight(H);
  for (auto _ : State) {
    B.Assign(&A);
    benchmark::DoNotOptimize(B.GetScanLineRead(0));
  }
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBmpBuffered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssignShared);

}  // namespace

BENCHMARK_MAIN();
