// The MD5 message digest (RFC 1321), used to name the log files' mutexes after their paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mq {

struct TMD5Context {
  uint32_t State[4];
  uint32_t Count[2];  // bits processed, low word first
  uint8_t Buffer[64];
};

void MD5Init(TMD5Context& Context);
void MD5Update(TMD5Context& Context, const void* Data, std::size_t Len);
// Writes the digest and wipes the context.
void MD5Final(uint8_t Digest[16], TMD5Context& Context);
void MD5Transform(uint32_t State[4], const uint8_t Block[64]);
std::string DigestToHex(const uint8_t Digest[16]);  // 32 lower-case digits

// The digest of Len bytes of Buf as 32 lower-case hexadecimal digits; any length.
void MD5Buffer(const void* Buf, std::size_t Len, std::string& Hex);
std::string MD5Buffer(const void* Buf, std::size_t Len);

}  // namespace mq
