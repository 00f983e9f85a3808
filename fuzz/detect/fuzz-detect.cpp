// Content detection from arbitrary bytes, as the file list and the loader run it: through the
// 64-byte buffered stream, every test of the format table and then the content test of every
// reader in the registry. A content test must put the stream back where it found it, so each
// reader is also asked on its own, from the start and from inside the data, through the buffered
// stream and on the bare one.
#include <cstddef>
#include <cstdint>

#include "picture/PxStream.h"
#include "picture/ULoadGraphic.h"
#include "readers/GraphicReaders.h"

namespace {

void ExpectPutBack(mq::TStream& S, int64_t Here) {
  using namespace mq;
  for (const auto& Entry : GraphicFormatList().ClassList()) {
    if (Entry->ReaderClass == nullptr) continue;
    S.Seek(Here, TSeekOrigin::soBeginning);
    Entry->ReaderClass->IsReadableStream(S);
    if (S.Position() != Here) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace mq;
  try {
    TReadOnlyMemoryStream Memory(Data, static_cast<int64_t>(Size));
    TPxBufferedStream Buffered(Memory, 64);
    DetectStreamFormat(Buffered);
    const int64_t Here = static_cast<int64_t>(Size / 3);
    ExpectPutBack(Buffered, 0);
    ExpectPutBack(Buffered, Here);
    // The registry's choice from a position inside the data as well.
    Memory.Seek(Here, TSeekOrigin::soBeginning);
    GraphicFormatList().ClassByContent(Memory);
    if (Memory.Position() != Here) __builtin_trap();
    ExpectPutBack(Memory, Here);
  } catch (const Exception&) {
  }
  return 0;
}
