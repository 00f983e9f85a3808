// The batch's GIF writer for a photo thumbnail of 480 x 360 (reduction, dithering, LZW, the
// file) next to what the PNG writer at level 7 costs: deflating the same 24-bit rows with zlib
// at level 7, and the PNG writer itself when it is there. BM_GifPerDeflate times both in turns
// within each iteration, so that a busy machine slows both alike; its counter "ratio" is the
// GIF writer's time over the deflate time (the goal is at most 0.5). The stages of the GIF
// writer are timed on their own too.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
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

void Deflate7(std::vector<uint8_t>& Out) {
  uLongf N = Out.size();
  compress2(Out.data(), &N, RawRows().data(), RawRows().size(), 7);
  benchmark::DoNotOptimize(N);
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
  std::vector<uint8_t> Out(compressBound(RawRows().size()));
  Clock::duration Gif{}, Deflate{};
  for (auto _ : State) {
    const auto A = Clock::now();
    SaveGifAnew(Path);
    const auto B = Clock::now();
    Deflate7(Out);
    const auto C = Clock::now();
    Gif += B - A;
    Deflate += C - B;
  }
  const double N = static_cast<double>(State.iterations());
  State.counters["gif_ms"] = std::chrono::duration<double, std::milli>(Gif).count() / N;
  State.counters["deflate_ms"] = std::chrono::duration<double, std::milli>(Deflate).count() / N;
  State.counters["ratio"] = std::chrono::duration<double>(Gif).count() / std::chrono::duration<double>(Deflate).count();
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
