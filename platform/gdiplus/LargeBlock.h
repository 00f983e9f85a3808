// A memory stream over one pixel block (PixelBlock.h), for in-memory image files: sized once by
// the caller (Reserve) it never moves its bytes; beyond that it grows by doubling. SetSize does
// not clear.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/Classes.h"
#include "platform/graphics/PixelBlock.h"

namespace mq {

class TLargeMemoryStream : public TStream {
 public:
  MQ_CLASSNAME(TLargeMemoryStream)
  TLargeMemoryStream() = default;
  ~TLargeMemoryStream() override = default;
  TLargeMemoryStream(const TLargeMemoryStream&) = delete;
  TLargeMemoryStream& operator=(const TLargeMemoryStream&) = delete;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return Size_; }
  void SetSize(int64_t NewSize) override;  // raises EOutOfMemory
  void Reserve(int64_t Capacity);          // raises EOutOfMemory
  const uint8_t* Memory() const { return Block_.Data(); }

 private:
  TPixelBlock Block_;
  int64_t Size_ = 0;
  int64_t Pos_ = 0;
};

}  // namespace mq
