// Blocks of pixel or image memory, uninitialised. Large ones are page mappings that ask for huge
// pages: a fresh 36 MB picture otherwise costs thousands of page faults, more than copying it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/Classes.h"

namespace mq {

// Null when the memory cannot be had.
uint8_t* AllocateLargeBlock(size_t Size);
void FreeLargeBlock(uint8_t* Block, size_t Size);

// A memory stream over one large block, for in-memory image files: sized once by the caller
// (Reserve) it never moves its bytes; beyond that it grows by doubling. SetSize does not clear.
class TLargeMemoryStream : public TStream {
 public:
  MQ_CLASSNAME(TLargeMemoryStream)
  TLargeMemoryStream() = default;
  ~TLargeMemoryStream() override { FreeLargeBlock(Data_, Capacity_); }
  TLargeMemoryStream(const TLargeMemoryStream&) = delete;
  TLargeMemoryStream& operator=(const TLargeMemoryStream&) = delete;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return Size_; }
  void SetSize(int64_t NewSize) override;  // raises EOutOfMemory
  void Reserve(int64_t Capacity);          // raises EOutOfMemory
  const uint8_t* Memory() const { return Data_; }

 private:
  uint8_t* Data_ = nullptr;
  size_t Capacity_ = 0;
  int64_t Size_ = 0;
  int64_t Pos_ = 0;
};

}  // namespace mq
