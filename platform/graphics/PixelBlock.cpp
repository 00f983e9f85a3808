#include "platform/graphics/PixelBlock.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace mq {

namespace {

constexpr uint64_t PageSize = 4096;
constexpr uint64_t HugePage = uint64_t(2) << 20;
// A batch holds a few pictures at a time (the one being worked on, the thumbnail, the loads
// ahead); that many blocks of the usual sizes cover it without keeping much that is not used.
constexpr size_t MaxKept = 8;
constexpr uint64_t MaxKeptBytes = uint64_t(256) << 20;

// Large mappings are whole huge pages, so that the kernel can back them with huge pages.
uint64_t MappingLength(uint64_t Size) {
  const uint64_t Unit = Size >= 2 * HugePage ? HugePage : PageSize;
  return (Size + Unit - 1) / Unit * Unit;
}

struct TKept {
  uint8_t* Block;
  uint64_t Length;
};

// Never destroyed: containers freed while the program's statics go away still give their
// blocks back here.
struct TKeptBlocks {
  std::mutex Lock;
  std::deque<TKept> Blocks;
  uint64_t Bytes = 0;
};
TKeptBlocks& Keeper() {
  static TKeptBlocks* K = new TKeptBlocks;
  return *K;
}

// The kept block that fits Length best without wasting more than as much again; false for none.
bool TakeKept(uint64_t Length, TKept& Found) {
  TKeptBlocks& K = Keeper();
  std::lock_guard<std::mutex> G(K.Lock);
  auto& Kept = K.Blocks;
  auto Best = Kept.end();
  for (auto It = Kept.begin(); It != Kept.end(); ++It)
    if (It->Length >= Length && It->Length / 2 <= Length && (Best == Kept.end() || It->Length < Best->Length))
      Best = It;
  if (Best == Kept.end()) return false;
  Found = *Best;
  K.Bytes -= Found.Length;
  Kept.erase(Best);
  return true;
}

}  // namespace

uint8_t* AllocatePixelBlock(uint64_t Size, bool Zero, uint64_t& Mapped) {
  Mapped = 0;
  const uint64_t N = std::max<uint64_t>(Size, 1);
  if (N < PixelBlockMappedFrom) return static_cast<uint8_t*>(Zero ? std::calloc(N, 1) : std::malloc(N));
  const uint64_t Length = MappingLength(N);
  TKept Reused{};
  if (TakeKept(Length, Reused)) {
    if (Zero) std::memset(Reused.Block, 0, N);
    Mapped = Reused.Length;
    return Reused.Block;
  }
  void* P = mmap(nullptr, Length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (P == MAP_FAILED) return nullptr;
  // Both are hints, and failures do not matter: huge pages spare most of the page faults of a
  // picture walked row after row, and a block that is filled at once is populated in one go.
  if (Length >= HugePage) madvise(P, Length, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
  if (!Zero) madvise(P, Length, MADV_POPULATE_WRITE);
#endif
  Mapped = Length;
  return static_cast<uint8_t*>(P);
}

void FreePixelBlock(uint8_t* Block, uint64_t Mapped) {
  if (Block == nullptr) return;
  if (Mapped == 0) {
    std::free(Block);
    return;
  }
  if (Mapped > MaxKeptBytes) {
    munmap(Block, Mapped);
    return;
  }
  std::vector<TKept> Gone;
  {
    TKeptBlocks& K = Keeper();
    std::lock_guard<std::mutex> G(K.Lock);
    K.Blocks.push_back({Block, Mapped});
    K.Bytes += Mapped;
    while (K.Blocks.size() > MaxKept || K.Bytes > MaxKeptBytes) {
      Gone.push_back(K.Blocks.front());
      K.Bytes -= K.Blocks.front().Length;
      K.Blocks.pop_front();
    }
  }
  for (const TKept& K : Gone) munmap(K.Block, K.Length);
}

void TrimPixelBlocks() {
  std::deque<TKept> Gone;
  {
    TKeptBlocks& K = Keeper();
    std::lock_guard<std::mutex> G(K.Lock);
    Gone.swap(K.Blocks);
    K.Bytes = 0;
  }
  for (const TKept& K : Gone) munmap(K.Block, K.Length);
}

uint64_t KeptPixelBlockBytes() {
  TKeptBlocks& K = Keeper();
  std::lock_guard<std::mutex> G(K.Lock);
  return K.Bytes;
}

bool TPixelBlock::Allocate(uint64_t Size, bool Zero) {
  Reset();
  uint64_t Mapped = 0;
  uint8_t* P = AllocatePixelBlock(Size, Zero, Mapped);
  if (P == nullptr) return false;
  Data_ = P;
  Size_ = Size;
  Mapped_ = Mapped;
  return true;
}

void TPixelBlock::Reset() {
  FreePixelBlock(Data_, Mapped_);
  Forget();
}

}  // namespace mq
