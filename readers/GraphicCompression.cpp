// The decoders (bodies follow).
#include "readers/GraphicCompression.h"

#include "readers/GraphicStrings.h"

namespace mq {

void RaiseCompressionError(const char* Message) { throw EGraphicCompression(Message); }

void TTargaRLEDecoder::Decode(const uint8_t*&, uint8_t*&, int64_t, int64_t) {}
void TTargaRLEDecoder::Encode(const uint8_t*, uint8_t*, size_t, uint32_t, uint32_t& BytesStored) { BytesStored = 0; }
void TPackbitsRLEDecoder::Decode(const uint8_t*&, uint8_t*&, int64_t, int64_t) {}
void TPCXRLEDecoder::Decode(const uint8_t*&, uint8_t*&, int64_t, int64_t) {}
void TSGIRLEDecoder::Decode(const uint8_t*&, uint8_t*&, int64_t, int64_t) {}
void TCUTRLEDecoder::Decode(const uint8_t*&, uint8_t*&, int64_t, int64_t) {}
void TPSPRLEDecoder::Decode(const uint8_t*&, uint8_t*&, int64_t, int64_t) {}
void TRLADecoder::Decode(const uint8_t*&, uint8_t*&, int64_t, int64_t) {}
TLZ77Decoder::TLZ77Decoder(int32_t FlushMode, bool AutoReset) : FlushMode_(FlushMode), AutoReset_(AutoReset) {}
TLZ77Decoder::~TLZ77Decoder() {}
void TLZ77Decoder::DecodeInit() {}
void TLZ77Decoder::Decode(const uint8_t*&, uint8_t*&, int64_t, int64_t) {}
void TLZ77Decoder::DecodeEnd() {}

}  // namespace mq
