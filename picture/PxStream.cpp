#include "picture/PxStream.h"

#include <algorithm>
#include <cstring>

namespace mq {

namespace {
[[noreturn]] void RaiseBufferedStreamError(const char* Message) { throw EPxSTreamError(Message); }
}  // namespace

TPxBufferedStream::TPxBufferedStream(TStream& Stream, int32_t BufferSize) : Stream_(Stream), BufferSize_(BufferSize) {
  if (BufferSize < 1) RaiseBufferedStreamError("TPxBufferedStream.Create: バッファサイズが不正です");
  // Not cleared: only bytes a fill or a write put there are ever handed on.
  Buffer_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(BufferSize));
}

TPxBufferedStream::~TPxBufferedStream() {
  try {
    if (Mode_ == ModeWriting) FlushBuffer();
  } catch (...) {
    // Nothing can be reported from here; writers that must know seek or sync first.
  }
}

void TPxBufferedStream::FillBuffer() {
  Valid_ = static_cast<int32_t>(Stream_.Read(Buffer_.get(), BufferSize_));
  Index_ = 0;
}

void TPxBufferedStream::FlushBuffer() {
  if (Mode_ != ModeWriting || Index_ == 0) return;
  const int64_t Want = Index_;
  const int64_t Wrote = Stream_.Write(Buffer_.get(), Want);
  if (Wrote != Want) {
    // Keep what was refused, so that the bytes already counted as written are not dropped
    // silently; the caller learns of it here.
    const int64_t Done = std::clamp<int64_t>(Wrote, 0, Want);
    std::memmove(Buffer_.get(), Buffer_.get() + Done, static_cast<size_t>(Want - Done));
    Index_ = static_cast<int32_t>(Want - Done);
    throw EWriteError("Stream write error");
  }
  Index_ = 0;
}

void TPxBufferedStream::SyncBuffer() {
  if (Mode_ == ModeReading) {
    if (Valid_ != Index_) Stream_.Seek(-int64_t{Valid_ - Index_}, TSeekOrigin::soCurrent);
  } else if (Mode_ == ModeWriting) {
    FlushBuffer();
  }
  Valid_ = Index_ = 0;
  Mode_ = ModeIdle;
}

int64_t TPxBufferedStream::LogicalPosition() {
  const int64_t P = Stream_.Seek(0, TSeekOrigin::soCurrent);
  if (Mode_ == ModeReading) return P - (Valid_ - Index_);
  if (Mode_ == ModeWriting) return P + Index_;
  return P;
}

int64_t TPxBufferedStream::Read(void* Buffer, int64_t Count) {
  if (Count < 0) RaiseBufferedStreamError("TPxBufferedStream.Read: Count が負です");
  if (Mode_ != ModeReading) {
    SyncBuffer();
    Mode_ = ModeReading;
    FillBuffer();
  }
  auto* Out = static_cast<uint8_t*>(Buffer);
  int64_t Done = 0;
  while (Done < Count) {
    if (Index_ >= Valid_) {
      // What is left of a request of a buffer or more goes straight to the caller's memory:
      // the hand-over of a whole picture is not copied twice.
      if (Count - Done >= BufferSize_) {
        Valid_ = Index_ = 0;
        Done += Stream_.Read(Out + Done, Count - Done);
        break;
      }
      FillBuffer();
      if (Valid_ == 0) break;  // the end of the wrapped stream
    }
    const int64_t N = std::min<int64_t>(Valid_ - Index_, Count - Done);
    std::memcpy(Out + Done, Buffer_.get() + Index_, static_cast<size_t>(N));
    Index_ += static_cast<int32_t>(N);
    Done += N;
  }
  return Done;
}

int64_t TPxBufferedStream::Write(const void* Buffer, int64_t Count) {
  if (Count < 0) RaiseBufferedStreamError("TPxBufferedStream.Write: Count が負です");
  if (Mode_ != ModeWriting) {
    SyncBuffer();
    Mode_ = ModeWriting;
  }
  const auto* In = static_cast<const uint8_t*>(Buffer);
  int64_t Done = 0;
  for (;;) {
    if (Index_ == 0 && Count - Done >= BufferSize_) {
      // A buffer or more with nothing pending goes straight to the wrapped stream.
      const int64_t Want = Count - Done;
      if (Stream_.Write(In + Done, Want) != Want) throw EWriteError("Stream write error");
      return Count;
    }
    const int64_t N = std::min<int64_t>(BufferSize_ - Index_, Count - Done);
    if (N > 0) std::memcpy(Buffer_.get() + Index_, In + Done, static_cast<size_t>(N));
    Index_ += static_cast<int32_t>(N);
    Done += N;
    if (Done >= Count) break;
    FlushBuffer();  // raises on a short write of the wrapped stream
  }
  return Done;
}

int64_t TPxBufferedStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t Target;
  switch (Origin) {
    case TSeekOrigin::soBeginning: Target = Offset; break;
    case TSeekOrigin::soCurrent: Target = LogicalPosition() + Offset; break;
    case TSeekOrigin::soEnd:
      SyncBuffer();
      Target = Stream_.Seek(0, TSeekOrigin::soEnd) + Offset;
      break;
    default: Target = 0; break;
  }
  if (Target != LogicalPosition()) {
    SyncBuffer();
    Stream_.Seek(Target, TSeekOrigin::soBeginning);
  }
  return LogicalPosition();
}

void TPxBufferedStream::SetSize(int64_t NewSize) {
  SyncBuffer();
  Stream_.SetSize(NewSize);
}

}  // namespace mq
