// Content detection from arbitrary bytes, as the file list and the loader run it: through the
// 64-byte buffered stream, every test of the format table and then the content test of every
// reader in the registry. A content test must put the stream back where it found it.
#include <cstddef>
#include <cstdint>

#include "picture/PxStream.h"
#include "picture/ULoadGraphic.h"
#include "readers/GraphicReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace mq;
  try {
    TReadOnlyMemoryStream Memory(Data, static_cast<int64_t>(Size));
    TPxBufferedStream Buffered(Memory, 64);
    DetectStreamFormat(Buffered);
    // The registry's tests from a position inside the data as well.
    const int64_t Here = static_cast<int64_t>(Size / 3);
    Memory.Seek(Here, TSeekOrigin::soBeginning);
    GraphicFormatList().ClassByContent(Memory);
    if (Memory.Position() != Here) __builtin_trap();
  } catch (const Exception&) {
  }
  return 0;
}
