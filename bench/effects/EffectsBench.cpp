// The thumbnail steps on a 12-megapixel picture against decoding a 12-megapixel JPEG in the same
// run. Each effect reports "per_decode": its time divided by the decode time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include <jpeglib.h>

#include "bench/common/TestJpeg.h"
#include "picture/CGraphicEffect.h"
#include "picture/UFilter.h"
#include "picture/UGraphicUtils.h"

namespace {

// Times picture effects on one synthetic 4000 x 3000 image and states each cost as a multiple of a
// JPEG decode of the same image. The pixel rows feed both the JPEG and the source picture, and
// each of these is built once on first use and then shared by the benchmarks. Timed prepares the
// source and the decode reference before its loop, so neither setup is counted against an effect.
constexpr int W = 4000, H = 3000;

// A photograph-like picture: smooth gradients with a little noise, as BGR rows.
const std::vector<uint8_t>& Pixels() {
  static const std::vector<uint8_t> P = [] {
    std::vector<uint8_t> V(size_t(W) * H * 3);
    // The fixed seed gives the same noise, and so the same picture, on every run.
    std::mt19937 Rng(5);
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) {
        uint8_t* Q = &V[(size_t(Y) * W + X) * 3];
        const double A = std::sin(X * 0.003) * std::cos(Y * 0.004);
        Q[0] = uint8_t(std::clamp(128 + 100 * A + int(Rng() % 9) - 4, 0.0, 255.0));
        Q[1] = uint8_t(std::clamp(128 + 90 * std::sin((X + Y) * 0.002) + int(Rng() % 9) - 4, 0.0, 255.0));
        // The clamp matters here: with noise from -4 to 4, X = 0 can give -4 and X = 3999 about
        // 258.9, and converting such a value to uint8_t without it would be undefined.
        Q[2] = uint8_t(std::clamp(X * 255.0 / W + int(Rng() % 9) - 4, 0.0, 255.0));
      }
    return V;
  }();
  return P;
}

const std::vector<uint8_t>& Jpeg() {
  static const std::vector<uint8_t> J = mqbench::EncodeTestJpeg(W, H, [](int Y, uint8_t* Row) {
    const uint8_t* S = &Pixels()[size_t(Y) * W * 3];
    for (int X = 0; X < W; ++X) {
      // The rows are stored as BGR while the encoder takes RGB, so the outer two bytes change
      // places.
      Row[3 * X] = S[3 * X + 2];
      Row[3 * X + 1] = S[3 * X + 1];
      Row[3 * X + 2] = S[3 * X];
    }
  });
  return J;
}

void DecodeOnce(std::vector<uint8_t>& Out) {
  jpeg_decompress_struct D{};
  jpeg_error_mgr E{};
  D.err = jpeg_std_error(&E);
  jpeg_create_decompress(&D);
  // The library reads straight from this buffer without copying it; the static vector outlives the
  // decoder.
  jpeg_mem_src(&D, Jpeg().data(), Jpeg().size());
  jpeg_read_header(&D, TRUE);
  jpeg_start_decompress(&D);
  // The output size is known only after the start call. A caller that passes the same vector again
  // pays for the allocation just once.
  Out.resize(size_t(D.output_width) * D.output_height * D.output_components);
  while (D.output_scanline < D.output_height) {
    JSAMPROW R = &Out[size_t(D.output_scanline) * D.output_width * D.output_components];
    jpeg_read_scanlines(&D, &R, 1);
  }
  jpeg_finish_decompress(&D);
  jpeg_destroy_decompress(&D);
}

double DecodeSeconds() {
  static const double S = [] {
    std::vector<uint8_t> Out;
    std::vector<double> T;
    for (int I = 0; I < 7; ++I) {
      const auto A = std::chrono::steady_clock::now();
      DecodeOnce(Out);
      T.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - A).count());
    }
    std::sort(T.begin(), T.end());
    // The median, T[3] of seven, drops outliers such as a first sample that also had to build the
    // JPEG.
    return T[T.size() / 2];
  }();
  return S;
}

mq::TPxDIB& Source() {
  static mq::TPxDIB* D = [] {
    auto* P = new mq::TPxDIB;
    P->SetPixelFormat(mq::pxPf24Bit);
    P->SetWidth(W);
    P->SetHeight(H);
    for (int Y = 0; Y < H; ++Y) std::copy_n(&Pixels()[size_t(Y) * W * 3], W * 3, P->GetScanLine(Y));
    return P;
  }();
  return *D;
}

template <class F>
void Timed(benchmark::State& State, F Run) {
  Source();
  const double Decode = DecodeSeconds();
  double Total = 0;
  int64_t N = 0;
  for (auto _ : State) {
    const auto A = std::chrono::steady_clock::now();
    Run();
    Total += std::chrono::duration<double>(std::chrono::steady_clock::now() - A).count();
    ++N;
  }
  // Mean seconds per run over seconds per decode: 30 ms against a 60 ms decode gives 0.5.
  State.counters["per_decode"] = Total / double(N) / Decode;
}

void BM_DecodeJpeg12MP(benchmark::State& State) {
  std::vector<uint8_t> Out;
  DecodeOnce(Out);  // the JPEG is made on first use, outside the timing
  for (auto _ : State) {
    DecodeOnce(Out);
    benchmark::DoNotOptimize(Out.data());
  }
  State.counters["per_decode"] = 1.0;
}

void BM_ScaleToThumbnail(benchmark::State& State) {
  mq::TPxDIB Dst;
  Timed(State, [&] {
    int32_t Percent = 0;
    mq::ScaleToThumbnail(Source(), Dst, 160, 120, 48, 48, true, false, nullptr, nullptr, Percent, 100, true);
  });
}

void BM_Sharpness(benchmark::State& State) {
  mq::TPxDIB Dst;
  Timed(State, [&] { mq::ApplySharpness(Source(), Dst, 5); });
  // Runs after the loop, so its cost stays out of per_decode.
  mq::ReleaseFilterImages();
}

void BM_Gamma(benchmark::State& State) {
  mq::TPxDIB Dst;
  Timed(State, [&] { mq::ApplyGamma(Source(), Dst, 2.2f); });
  mq::ReleaseFilterImages();
}

void BM_BlurRadius5(benchmark::State& State) {
  Timed(State, [&] {
    // The effect object is made anew in each run, so its setup and destruction are part of the
    // measured time.
    mq::TGEGaussianBlur Blur;
    Blur.SetSource(&Source());
    Blur.SetRadius(5);
    Blur.Execute();
  });
}

void BM_Rotate45(benchmark::State& State) {
  mq::TPxDIB Dst;
  Timed(State, [&] { mq::RotateImage(Source(), Dst, mq::clWhite, 45.0f); });
}

}  // namespace

BENCHMARK(BM_DecodeJpeg12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleToThumbnail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sharpness)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gamma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlurRadius5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate45)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
