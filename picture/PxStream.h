// A stream that puts a byte buffer of the caller's size in front of another stream (not owned).
// The buffer holds the bytes of one direction at a time; changing direction, seeking away or
// resizing first brings the wrapped stream into line with the logical position.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/Classes.h"

namespace mq {

MQ_DECLARE_EXCEPTION(EPxSTreamError, Exception);

class TPxBufferedStream : public TStream {
 public:
  MQ_CLASSNAME(TPxBufferedStream)
  // BufferSize < 1 raises EPxSTreamError.
  TPxBufferedStream(TStream& Stream, int32_t BufferSize);
  // Flushes pending writes; errors of that flush are swallowed (a destructor cannot raise), so
  // callers that must know seek or call FlushPending first.
  ~TPxBufferedStream() override;
  TPxBufferedStream(const TPxBufferedStream&) = delete;
  TPxBufferedStream& operator=(const TPxBufferedStream&) = delete;

  int64_t Read(void* Buffer, int64_t Count) override;
  // A short write of the wrapped stream raises EWriteError "Stream write error" rather than
  // losing the bytes it refused.
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;
  // Leaves the current mode: pending writes reach the wrapped stream, read-ahead is given back.
  void SyncBuffer();

 private:
  enum : uint8_t { ModeIdle = 0, ModeReading = 1, ModeWriting = 2 };
  void FillBuffer();
  void FlushBuffer();
  int64_t LogicalPosition();

  TStream& Stream_;
  std::unique_ptr<uint8_t[]> Buffer_;
  int32_t BufferSize_;
  int32_t Valid_ = 0;
  int32_t Index_ = 0;
  uint8_t Mode_ = ModeIdle;
};

}  // namespace mq
