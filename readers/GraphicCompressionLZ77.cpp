// The zlib inflater of the TIFF, PNG and Paint Shop Pro readers.
#include <limits>

#include "readers/GraphicCompression.h"
#include "readers/GraphicStrings.h"

namespace mq {

namespace {
// zlib counts in 32 bits; larger buffers than that never reach a decoder (1 GiB per picture),
// and a cap would only give less, never past the end.
uInt ZlibCount(int64_t Size) {
  if (Size <= 0) return 0;
  constexpr auto Max = std::numeric_limits<uInt>::max();
  return static_cast<uint64_t>(Size) > Max ? Max : static_cast<uInt>(Size);
}
}  // namespace

TLZ77Decoder::TLZ77Decoder(int32_t FlushMode, bool AutoReset)
    : FlushMode_(FlushMode), AutoReset_(AutoReset) {}

TLZ77Decoder::~TLZ77Decoder() {
  // A reader that raised between DecodeInit and DecodeEnd still frees zlib's state.
  if (Initialised_) inflateEnd(&ZStream_);
}

void TLZ77Decoder::DecodeInit() {
  if (Initialised_) {
    inflateEnd(&ZStream_);
    Initialised_ = false;
  }
  ZStream_ = z_stream{};
  ZLibResult_ = inflateInit(&ZStream_);
  if (ZLibResult_ < 0) RaiseCompressionError(rsLZ77Error);
  Initialised_ = true;
}

void TLZ77Decoder::Decode(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
                          int64_t UnpackedSize) {
  ZStream_.next_in = const_cast<Bytef*>(Source);
  ZStream_.avail_in = ZlibCount(PackedSize);
  if (AutoReset_) ZLibResult_ = inflateReset(&ZStream_);
  if (ZLibResult_ != Z_OK) return;
  ZStream_.next_out = Dest;
  ZStream_.avail_out = ZlibCount(UnpackedSize);
  ZLibResult_ = inflate(&ZStream_, FlushMode_);
  Source = ZStream_.next_in;
  Dest = ZStream_.next_out;
}

void TLZ77Decoder::DecodeEnd() {
  const int Result = inflateEnd(&ZStream_);
  Initialised_ = false;
  if (Result < 0) RaiseCompressionError(rsLZ77Error);
}

}  // namespace mq
