#include "platform/gdiplus/LargeBlock.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace mq {

namespace {
constexpr size_t MappedFrom = size_t(4) << 20;
constexpr size_t HugePage = size_t(2) << 20;
size_t Rounded(size_t Size) { return (Size + HugePage - 1) / HugePage * HugePage; }
}  // namespace

uint8_t* AllocateLargeBlock(size_t Size) {
  if (Size < MappedFrom) return new (std::nothrow) uint8_t[Size ? Size : 1];
  void* P = mmap(nullptr, Rounded(Size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (P == MAP_FAILED) return nullptr;
  madvise(P, Rounded(Size), MADV_HUGEPAGE);  // advice only: without huge pages it still works
  return static_cast<uint8_t*>(P);
}

void FreeLargeBlock(uint8_t* Block, size_t Size) {
  if (!Block) return;
  if (Size < MappedFrom)
    delete[] Block;
  else
    munmap(Block, Rounded(Size));
}

void TLargeMemoryStream::Reserve(int64_t Capacity) {
  if (Capacity <= static_cast<int64_t>(Capacity_)) return;
  if (Capacity > (int64_t(1) << 40)) throw EOutOfMemory("Out of memory while expanding memory stream");
  uint8_t* P = AllocateLargeBlock(static_cast<size_t>(Capacity));
  if (!P) throw EOutOfMemory("Out of memory while expanding memory stream");
  if (Size_) std::memcpy(P, Data_, static_cast<size_t>(Size_));
  FreeLargeBlock(Data_, Capacity_);
  Data_ = P;
  Capacity_ = static_cast<size_t>(Capacity);
}

void TLargeMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) NewSize = 0;
  if (NewSize > static_cast<int64_t>(Capacity_)) Reserve(std::max<int64_t>(NewSize, static_cast<int64_t>(Capacity_) * 2));
  Size_ = NewSize;
  if (Pos_ > Size_) Pos_ = Size_;
}

int64_t TLargeMemoryStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0 || Pos_ >= Size_) return 0;
  const int64_t N = std::min(Count, Size_ - Pos_);
  std::memcpy(Buffer, Data_ + Pos_, static_cast<size_t>(N));
  Pos_ += N;
  return N;
}

int64_t TLargeMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  const int64_t End = Pos_ + Count;
  if (End > static_cast<int64_t>(Capacity_)) Reserve(std::max<int64_t>(End, static_cast<int64_t>(Capacity_) * 2));
  std::memcpy(Data_ + Pos_, Buffer, static_cast<size_t>(Count));
  Pos_ = End;
  if (End > Size_) Size_ = End;
  return Count;
}

int64_t TLargeMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const int64_t Base = Origin == TSeekOrigin::soBeginning ? 0 : Origin == TSeekOrigin::soCurrent ? Pos_ : Size_;
  Pos_ = std::max<int64_t>(0, Base + Offset);
  return Pos_;
}

}  // namespace mq
