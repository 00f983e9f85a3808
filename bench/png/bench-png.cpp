// Writing a 480 x 360 thumbnail of a photograph as PNG, next to zlib's compress2 of the very
// rows the writer deflates (filter bytes included) at the same level: the writer should cost
// little more than deflate itself.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "codecs/pngpicture.h"
#include "picture/PxDIB.h"
#include "picture/UGraphicUtils.h"
#include "picture/ULoadImage.h"

namespace {

struct TFixture {
  mq::TBitmap Bitmap;
  std::vector<uint8_t> Rows;  // what the writer feeds to deflate
  TFixture() {
    mq::TPxDIB Photo, Thumb;
    const std::string Path = std::string(MQ_TESTDATA_DIR) + "/jpeg/Nikon_E990.jpg";
    int32_t Percent = 0;
    if (!mq::LoadImageIntoDIB(Photo, Path) ||
        mq::ScaleToThumbnail(Photo, Thumb, 480, 360, 48, 48, true, false, nullptr, {}, Percent, 7, true) != mq::thOK) {
      std::fprintf(stderr, "cannot make the thumbnail from %s\n", Path.c_str());
      std::exit(1);
    }
    Bitmap.SetPixelFormat(mq::TPixelFormat::pf24bit);
    Bitmap.Assign(&Thumb);
    // The filtered rows, taken back out of a level-0 file.
    mq::TPNGPicture P;
    P.CompressionLevel = 0;
    P.Assign(&Bitmap);
    mq::TMemoryStream M;
    P.SaveToStream(M);
    const auto* B = static_cast<const uint8_t*>(M.Memory());
    std::vector<uint8_t> Z;
    for (int64_t At = 8; At + 12 <= M.Size();) {
      const uint32_t N = mq::GetBE32(B + At);
      if (std::equal(B + At + 4, B + At + 8, "IDAT")) Z.insert(Z.end(), B + At + 8, B + At + 8 + N);
      At += 12 + N;
    }
    uLongf Size = uLongf(Bitmap.Height()) * (1 + 3 * uLongf(Bitmap.Width()));
    Rows.resize(Size);
    if (uncompress(Rows.data(), &Size, Z.data(), uLong(Z.size())) != Z_OK || Size != Rows.size()) std::exit(1);
  }
};

TFixture& Fixture() {
  static TFixture* F = new TFixture;
  return *F;
}

void BM_Compress2(benchmark::State& State) {
  const TFixture& F = Fixture();
  std::vector<uint8_t> Out(compressBound(uLong(F.Rows.size())));
  for (auto _ : State) {
    uLongf N = uLongf(Out.size());
    compress2(Out.data(), &N, F.Rows.data(), uLong(F.Rows.size()), int(State.range(0)));
    benchmark::DoNotOptimize(Out.data());
  }
  State.SetBytesProcessed(State.iterations() * int64_t(F.Rows.size()));
}

void BM_WritePng(benchmark::State& State) {
  const TFixture& F = Fixture();
  // The file is written into memory made ready once, as compress2 writes into its buffer: the
  // growth of a new memory stream is no part of the writer (the program writes to a file).
  mq::TMemoryStream M;
  M.SetCapacity(int64_t(compressBound(uLong(F.Rows.size()))) + 4096);
  for (auto _ : State) {
    mq::TPNGPicture P;
    P.CompressionLevel = uint8_t(State.range(0));
    P.Assign(&F.Bitmap);
    M.SetSize(0);
    P.SaveToStream(M);
    benchmark::DoNotOptimize(M.Memory());
  }
  State.SetBytesProcessed(State.iterations() * int64_t(F.Rows.size()));
}

// The fastest of the repetitions: on a shared machine the others measure the neighbours.
double Fastest(const std::vector<double>& V) { return *std::min_element(V.begin(), V.end()); }

BENCHMARK(BM_Compress2)->Arg(0)->Arg(1)->Arg(7)->Arg(9)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_WritePng)->Arg(0)->Arg(1)->Arg(7)->Arg(9)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ComputeStatistics("min", Fastest);

}  // namespace

// The two sides run in random interleaved order unless told otherwise, so that a change in the
// machine's load between them does not show as a difference between writer and deflate.
int main(int argc, char** argv) {
  std::vector<char*> Args(argv, argv + argc);
  char Interleave[] = "--benchmark_enable_random_interleaving=true";
  char AggregatesOnly[] = "--benchmark_report_aggregates_only=true";
  Args.insert(Args.begin() + 1, {Interleave, AggregatesOnly});
  int N = int(Args.size());
  benchmark::Initialize(&N, Args.data());
  if (benchmark::ReportUnrecognizedArguments(N, Args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
