// The batch's GIF writer for a photo thumbnail of 480 x 360 (reduction, dithering, LZW, the
// file) next to what the PNG writer at level 7 costs: deflating the same 24-bit rows with zlib
// at level 7, and the PNG writer itself when it is there. BM_GifPerDeflate times them in turns
// within each iteration, so that a busy machine slows all alike; its counter "ratio" is the GIF
// writer's time over the deflate time (the goal is at most 0.5), "ratio_filtered" the same over
// deflating the rows filtered as a PNG writer filters them (the filtering itself not timed).
// The stages of the GIF writer are timed on their own too.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/UBatch.h"
#include "codecs/GIFPicture.h"
#include "picture/PxDIB.h"
#include "picture/UGraphicUtils.h"
#include "picture/ULoadImage.h"

namespace {

// A camera photo (2048 x 1536) made into the batch's largest preset thumbnail.
mq::TPxDIB& Thumbnail() {
  static mq::TPxDIB* T = [] {
    mq::TPxDIB Photo;
    const std::string Path = std::string(MQ_TESTDATA_DIR) + "/jpeg/Nikon_E990.jpg";
    if (!mq::LoadImageIntoDIB(Photo, Path)) {
      std::fprintf(stderr, "cannot load %s\n", Path.c_str());
      std::exit(1);
    }
    auto* D = new mq::TPxDIB;
    int32_t Percent = 0;
    mq::ScaleToThumbnail(Photo, *D, 480, 360, 48, 48, true, false, nullptr, nullptr, Percent, 7, true);
    return D;
  }();
  return *T;
}

// The thumbnail's rows as the PNG writer feeds them to deflate: a filter byte, then the row.
const std::vector<uint8_t>& RawRows() {
  static const std::vector<uint8_t> Raw = [] {
    mq::TPxDIB& T = Thumbnail();
    std::vector<uint8_t> R;
    for (int Y = 0; Y < T.Height(); ++Y) {
      R.push_back(0);
      const uint8_t* Row = T.GetScanLineRead(Y);
      R.insert(R.end(), Row, Row + T.Width() * 3);
    }
    return R;
  }();
  return Raw;
}

std::string OutputPath(const char* Ext) {
  static const std::string Dir = [] {
    char Pattern[] = "/tmp/mq-bench-gif-XXXXXX";
    return std::string(::mkdtemp(Pattern));
  }();
  return Dir + "/thumbnail." + Ext;
}

// The batch writes new files: rewriting an existing one in place would also time the file
// system's flush of the old blocks (ext4 does so on close after a truncation).
void SaveGifAnew(const std::string& Path) {
  ::unlink(Path.c_str());
  mq::SaveGifFile(Path, Thumbnail());
}

void Deflate7(std::vector<uint8_t>& Out, const std::vector<uint8_t>& In = RawRows()) {
  uLongf N = Out.size();
  compress2(Out.data(), &N, In.data(), In.size(), 7);
  benchmark::DoNotOptimize(N);
}

// Closer to what a PNG writer deflates: each row filtered five ways (none, sub, up, average,
// Paeth) and the one with the smallest sum of absolute values kept.
void FilterRows(std::vector<uint8_t>& Out) {
  mq::TPxDIB& T = Thumbnail();
  const int W = T.Width() * 3, Bpp = 3;
  std::vector<uint8_t> Prev(static_cast<size_t>(W), 0), Raw(static_cast<size_t>(W)), Cand[5];
  for (auto& C : Cand) C.resize(static_cast<size_t>(W));
  Out.clear();
  for (int Y = 0; Y < T.Height(); ++Y) {
    const uint8_t* Row = T.GetScanLineRead(Y);
    for (int X = 0; X < W; X += 3) Raw[X] = Row[X + 2], Raw[X + 1] = Row[X + 1], Raw[X + 2] = Row[X];
    long Best = -1;
    int Pick = 0;
    for (int F = 0; F < 5; ++F) {
      long Sum = 0;
      for (int X = 0; X < W; ++X) {
        const int A = X >= Bpp ? Raw[X - Bpp] : 0, B = Prev[X], C = X >= Bpp ? Prev[X - Bpp] : 0;
        int Pred = 0;
        if (F == 1) Pred = A;
        if (F == 2) Pred = B;
        if (F == 3) Pred = (A + B) / 2;
        if (F == 4) {
          const int P = A + B - C, PA = std::abs(P - A), PB = std::abs(P - B), PC = std::abs(P - C);
          Pred = PA <= PB && PA <= PC ? A : PB <= PC ? B : C;
        }
        const uint8_t V = static_cast<uint8_t>(Raw[X] - Pred);
        Cand[F][X] = V;
        Sum += V < 128 ? V : 256 - V;
      }
      if (Best < 0 || Sum < Best) Best = Sum, Pick = F;
    }
    Out.push_back(static_cast<uint8_t>(Pick));
    Out.insert(Out.end(), Cand[Pick].begin(), Cand[Pick].end());
    Prev = Raw;
  }
}

void BM_GifWriter(benchmark::State& State) {
  const std::string Path = OutputPath("gif");
  for (auto _ : State) SaveGifAnew(Path);
}

void BM_Deflate7(benchmark::State& State) {
  std::vector<uint8_t> Out(compressBound(RawRows().size()));
  for (auto _ : State) Deflate7(Out);
}

void BM_GifPerDeflate(benchmark::State& State) {
  using Clock = std::chrono::steady_clock;
  const std::string Path = OutputPath("gif");
  std::vector<uint8_t> Out(compressBound(RawRows().size()) + 4096), Filtered;
  FilterRows(Filtered);
  Clock::duration Gif{}, Deflate{}, PngLike{};
  for (auto _ : State) {
    const auto A = Clock::now();
    SaveGifAnew(Path);
    const auto B = Clock::now();
    Deflate7(Out);
    const auto C = Clock::now();
    Deflate7(Out, Filtered);
    const auto D = Clock::now();
    Gif += B - A;
    Deflate += C - B;
    PngLike += D - C;
  }
  const double N = static_cast<double>(State.iterations());
  auto Ms = [&](Clock::duration T) { return std::chrono::duration<double, std::milli>(T).count() / N; };
  State.counters["gif_ms"] = Ms(Gif);
  State.counters["deflate_ms"] = Ms(Deflate);
  State.counters["filtered_ms"] = Ms(PngLike);
  State.counters["ratio"] = Ms(Gif) / Ms(Deflate);
  State.counters["ratio_filtered"] = Ms(Gif) / Ms(PngLike);
}

void BM_PngWriter7(benchmark::State& State) {
  const std::string Path = OutputPath("png");
  try {
    mq::SavePngFile(Path, Thumbnail(), 7);
  } catch (const std::exception& E) {
    State.SkipWithError(E.what());
    return;
  }
  for (auto _ : State) {
    ::unlink(Path.c_str());
    mq::SavePngFile(Path, Thumbnail(), 7);
  }
}

// The stages: the octree palette with Stucki dithering; the LZW data of the reduced frame; the
// file write of the encoded bytes.
void BM_ReduceStucki(benchmark::State& State) {
  mq::TBitmap& B = mq::GetSaveBitmap(Thumbnail());
  for (auto _ : State) {
    auto R = mq::ReduceColors(B, mq::crQuantize, mq::dmStucki, 8, nullptr);
    benchmark::DoNotOptimize(R.get());
  }
}

mq::TGIFPicture& ReducedGif() {
  static mq::TGIFPicture* G = [] {
    auto* Gif = new mq::TGIFPicture;
    Gif->ColorReduction = mq::crQuantize;
    Gif->DitherMode = mq::dmStucki;
    Gif->Assign(&mq::GetSaveBitmap(Thumbnail()));
    return Gif;
  }();
  return *G;
}

void BM_Lzw(benchmark::State& State) {
  mq::TGIFSubImage* F = ReducedGif().Images->GetFrame(0);
  mq::TMemoryStream M;
  for (auto _ : State) {
    M.SetPosition(0);
    mq::TLZWEncoder E;
    E.Compress(M, 8, 256, F->Data.data(), false, F->Height(), F->Width());
  }
}

void BM_FileWrite(benchmark::State& State) {
  mq::TMemoryStream M;
  ReducedGif().SaveToStream(M);
  const std::string Path = OutputPath("bytes");
  for (auto _ : State) {
    ::unlink(Path.c_str());
    mq::WriteOutputFile(Path, M);
  }
  State.counters["bytes"] = static_cast<double>(M.Size());
}

}  // namespace

BENCHMARK(BM_GifPerDeflate)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_GifWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Deflate7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngWriter7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReduceStucki)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lzw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileWrite)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
