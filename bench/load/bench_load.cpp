// Loading a 12-megapixel JPEG with LoadImageIntoDIB against libjpeg-turbo decoding the same file
// into a buffer, and GdiPlusResize of 4000 x 3000 to 160 x 120 in both high-quality modes; the
// ratios to the plain decode are printed at the end. The JPEG is made here at run time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bench/common/TestJpeg.h"
#include "picture/PxDIB.h"
#include "picture/UGdiPlus.h"
#include "picture/ULoadImage.h"

namespace {

constexpr int W = 4000, H = 3000;

// A smooth plasma with fine noise, written once to a temporary file.
std::string MakeJpeg() {
  static std::string Path;
  if (!Path.empty()) return Path;
  char T[] = "/tmp/mq-bench-load-XXXXXX";
  int Fd = mkstemp(T);
  close(Fd);
  Path = std::string(T);
  uint32_t Seed = 12345;
  const std::vector<uint8_t> Jpeg = mqbench::EncodeTestJpeg(W, H, [&](int Y, uint8_t* Row) {
    for (int X = 0; X < W; ++X) {
      Seed = Seed * 1664525u + 1013904223u;
      const int Noise = static_cast<int>((Seed >> 24) % 17) - 8;
      const double P = std::sin(X * 0.0031) + std::sin(Y * 0.0047) + std::sin((X + Y) * 0.0023);
      for (int K = 0; K < 3; ++K) {
        int V = static_cast<int>(128 + 40 * P + 30 * std::sin(P * (K + 1)) + Noise);
        Row[size_t(X) * 3 + K] = static_cast<uint8_t>(V < 0 ? 0 : V > 255 ? 255 : V);
      }
    }
  });
  std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(Jpeg.data()), static_cast<std::streamsize>(Jpeg.size()));
  return Path;
}

// The plain decode: read the file and decode it into one BGR buffer.
void BM_PlainJpegDecode(benchmark::State& State) {
  const std::string Path = MakeJpeg();
  std::vector<uint8_t> Out(size_t(W) * H * 3);
  for (auto _ : State) {
    std::ifstream In(Path, std::ios::binary);
    std::vector<uint8_t> Data{std::istreambuf_iterator<char>(In), {}};
    jpeg_decompress_struct D;
    jpeg_error_mgr E;
    D.err = jpeg_std_error(&E);
    jpeg_create_decompress(&D);
    jpeg_mem_src(&D, Data.data(), Data.size());
    jpeg_read_header(&D, TRUE);
    D.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&D);
    while (D.output_scanline < D.output_height) {
      JSAMPROW R = Out.data() + size_t(D.output_scanline) * W * 3;
      jpeg_read_scanlines(&D, &R, 1);
    }
    jpeg_finish_decompress(&D);
    jpeg_destroy_decompress(&D);
    benchmark::DoNotOptimize(Out.data());
  }
}
BENCHMARK(BM_PlainJpegDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadImageIntoDIB(benchmark::State& State) {
  const std::string Path = MakeJpeg();
  for (auto _ : State) {
    mq::TPxDIB D;
    if (!mq::LoadImageIntoDIB(D, Path)) State.SkipWithError("load failed");
    benchmark::DoNotOptimize(D.GetScanLineRead(0));
  }
}
BENCHMARK(BM_LoadImageIntoDIB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GdiPlusResize(benchmark::State& State) {
  static mq::TPxDIB Src;
  if (Src.GetWidth() != W) mq::LoadImageIntoDIB(Src, MakeJpeg());
  for (auto _ : State) {
    mq::TPxDIB Dst;
    mq::GdiPlusResize(Src, Dst, 160, 120, static_cast<int32_t>(State.range(0)));
    benchmark::DoNotOptimize(Dst.GetScanLineRead(0));
  }
}
BENCHMARK(BM_GdiPlusResize)->Arg(6)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each run's time so that the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const auto& R : Runs)
      if (R.run_type == Run::RT_Iteration && !R.error_occurred) Times[R.benchmark_name()] = R.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(Runs);
  }
  std::map<std::string, double> Times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  const auto Base = Reporter.Times.find("BM_PlainJpegDecode/real_time");
  if (Base != Reporter.Times.end() && Base->second > 0) {
    for (const auto& [Name, T] : Reporter.Times)
      if (Name != Base->first) std::printf("ratio %-40s %.3f x plain decode\n", Name.c_str(), T / Base->second);
  }
  std::remove(MakeJpeg().c_str());
  benchmark::Shutdown();
  return 0;
}
