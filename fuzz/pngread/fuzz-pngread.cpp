// The PNG reader from arbitrary bytes, as the loading road runs it: the reader's own load from a
// stream, then the hand-over into the picture container. Only the program's own errors may come
// out. A PNG signature is put in front of inputs that lack one, and inputs of an even length get
// the right CRC in every whole chunk, so that mutations reach the chunks' contents instead of
// ending at the CRC test (odd lengths keep their CRCs as they are, for that test's sake).
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/ReaderFuzz.h"

namespace {

uint32_t Be32(const uint8_t* P) { return (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | P[3]; }

void FixCRCs(std::vector<uint8_t>& B) {
  for (size_t P = 8; B.size() - P >= 12;) {
    const uint32_t Length = Be32(&B[P]);
    if (Length > B.size() - P - 12) break;
    const uint32_t C = uint32_t(crc32(0, &B[P + 4], uInt(Length) + 4));
    for (int I = 0; I < 4; ++I) B[P + 8 + Length + I] = uint8_t(C >> (24 - 8 * I));
    P += 12 + size_t(Length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace mq;
  static const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> Bytes;
  if (Size < 8 || std::memcmp(Data, Signature, 8) != 0) Bytes.assign(Signature, Signature + 8);
  Bytes.insert(Bytes.end(), Data, Data + Size);
  if (Size % 2 == 0) FixCRCs(Bytes);
  TPNGGraphic Png;
  mqfuzz::LoadAndHandOver(Png, Bytes.data(), Bytes.size());
  return 0;
}
