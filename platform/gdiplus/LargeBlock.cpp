/*
 * Keeps a byte stream in one contiguous block: Size_ counts the bytes in use, the block's own size
 * is the capacity, and reads and writes share Pos_. Write and SetSize grow through Reserve, which
 * changes capacity alone.
 */
#include "platform/gdiplus/LargeBlock.h"

#include <algorithm>
#include <cstring>

namespace mq {

void TLargeMemoryStream::Reserve(int64_t Capacity) {
  if (Capacity <= static_cast<int64_t>(Block_.Size())) return;
  if (Capacity > (int64_t(1) << 40)) throw EOutOfMemory("Out of memory while expanding memory stream");
  TPixelBlock Bigger;
  if (!Bigger.Allocate(static_cast<uint64_t>(Capacity), false))
    throw EOutOfMemory("Out of memory while expanding memory stream");
  // Block_ is replaced only after the copy, so a failed allocation leaves the stream as it was.
  if (Size_) std::memcpy(Bigger.Data(), Block_.Data(), static_cast<size_t>(Size_));
  Block_ = std::move(Bigger);
}

void TLargeMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) NewSize = 0;
  const int64_t Capacity = static_cast<int64_t>(Block_.Size());
  if (NewSize > Capacity) Reserve(std::max<int64_t>(NewSize, Capacity * 2));
  Size_ = NewSize;
  if (Pos_ > Size_) Pos_ = Size_;
}

int64_t TLargeMemoryStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0 || Pos_ >= Size_) return 0;
  const int64_t N = std::min(Count, Size_ - Pos_);
  std::memcpy(Buffer, Block_.Data() + Pos_, static_cast<size_t>(N));
  Pos_ += N;
  return N;
}

int64_t TLargeMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  const int64_t End = Pos_ + Count;
  const int64_t Capacity = static_cast<int64_t>(Block_.Size());
  // Doubling keeps small appends cheap: at 100 bytes full, writing 1 more reserves 200, writing
  // 150 reserves 250.
  if (End > Capacity) Reserve(std::max<int64_t>(End, Capacity * 2));
  std::memcpy(Block_.Data() + Pos_, Buffer, static_cast<size_t>(Count));
  Pos_ = End;
  if (End > Size_) Size_ = End;
  return Count;
}

int64_t TLargeMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const int64_t Base = Origin == TSeekOrigin::soBeginning ? 0 : Origin == TSeekOrigin::soCurrent ? Pos_ : Size_;
  // A position past Size_ is kept: Read returns 0 there, and Write raises Size_ to its own end.
  Pos_ = std::max<int64_t>(0, Base + Offset);
  return Pos_;
}

}  // namespace mq
