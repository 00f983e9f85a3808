/*
 * Computes MD5 digests as RFC 1321 defines them, in one call or piece by piece. MD5Init sets the
 * starting state, MD5Update takes data of whatever length and runs MD5Transform on each full
 * 64-byte block, and MD5Final pads, adds the length and writes the digest. The context carries the
 * state, the bit count and the unfinished block between calls. MD5Buffer goes through the whole
 * sequence and returns the digest as hex text.
 */
#include "support/UMd5.h"

#include <cstring>

namespace mq {

namespace {

constexpr uint32_t F(uint32_t X, uint32_t Y, uint32_t Z) { return (X & Y) | (~X & Z); }
constexpr uint32_t G(uint32_t X, uint32_t Y, uint32_t Z) { return (X & Z) | (Y & ~Z); }
constexpr uint32_t H(uint32_t X, uint32_t Y, uint32_t Z) { return X ^ Y ^ Z; }
constexpr uint32_t I(uint32_t X, uint32_t Y, uint32_t Z) { return Y ^ (X | ~Z); }
// N must lie between 1 and 31, since N = 0 would shift by the full 32 bits, which is undefined;
// Shifts holds values from 4 to 23.
constexpr uint32_t Rotl(uint32_t X, unsigned N) { return (X << N) | (X >> (32 - N)); }

// Per step: the shift and the sine constant of RFC 1321.
constexpr unsigned Shifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr uint32_t Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Writes the lowest byte first on every machine: 0x67452301 becomes 01 23 45 67.
void Encode(uint8_t* Out, const uint32_t* In, std::size_t Words) {
  for (std::size_t K = 0; K < Words; ++K)
    for (unsigned B = 0; B < 4; ++B) Out[4 * K + B] = static_cast<uint8_t>(In[K] >> (8 * B));
}

}  // namespace

void MD5Init(TMD5Context& Context) {
  Context.State[0] = 0x67452301;
  Context.State[1] = 0xefcdab89;
  Context.State[2] = 0x98badcfe;
  Context.State[3] = 0x10325476;
  Context.Count[0] = Context.Count[1] = 0;
  std::memset(Context.Buffer, 0, sizeof Context.Buffer);
}

void MD5Transform(uint32_t State[4], const uint8_t Block[64]) {
  uint32_t X[16];
  // Assembling the words from bytes makes the result independent of the machine's byte order and
  // of the alignment of Block.
  for (unsigned K = 0; K < 16; ++K)
    X[K] = uint32_t{Block[4 * K]} | uint32_t{Block[4 * K + 1]} << 8 | uint32_t{Block[4 * K + 2]} << 16 |
           uint32_t{Block[4 * K + 3]} << 24;
  uint32_t A = State[0], B = State[1], C = State[2], D = State[3];
  for (unsigned Step = 0; Step < 64; ++Step) {
    uint32_t Mix;
    unsigned Word;
    // Each round of 16 steps reads the block's words in its own order: steps 16 and 17 take words
    // 1 and 6, steps 32 and 33 words 5 and 8, steps 48 and 49 words 0 and 7.
    switch (Step / 16) {
      case 0: Mix = F(B, C, D); Word = Step; break;
      case 1: Mix = G(B, C, D); Word = (5 * Step + 1) % 16; break;
      case 2: Mix = H(B, C, D); Word = (3 * Step + 5) % 16; break;
      default: Mix = I(B, C, D); Word = (7 * Step) % 16; break;
    }
    // Next needs the old A to D, so it is computed before the four are moved along.
    uint32_t Next = B + Rotl(A + Mix + X[Word] + Sines[Step], Shifts[Step]);
    A = D;
    D = C;
    C = B;
    B = Next;
  }
  // The block's result is added to the state it started from; the sums wrap at 32 bits, as the
  // algorithm requires.
  State[0] += A;
  State[1] += B;
  State[2] += C;
  State[3] += D;
  std::memset(X, 0, sizeof X);
}

void MD5Update(TMD5Context& Context, const void* Data, std::size_t Len) {
  const auto* In = static_cast<const uint8_t*>(Data);
  // The fill level of Buffer is not stored but derived from the bit count, so it must be read
  // before the count is raised.
  std::size_t Index = (Context.Count[0] >> 3) & 0x3F;
  // The bit count is 64 bits wide and wraps as the standard says.
  uint64_t Bits = (uint64_t{Context.Count[1]} << 32 | Context.Count[0]) + (uint64_t{Len} << 3);
  Context.Count[0] = static_cast<uint32_t>(Bits);
  Context.Count[1] = static_cast<uint32_t>(Bits >> 32);
  std::size_t Free = 64 - Index;
  std::size_t Done = 0;
  // With 60 bytes waiting and Len 100, 4 bytes complete the first block, the next 64 are hashed
  // straight from the input and the last 32 go to the start of Buffer. Fewer than 64 bytes are
  // left waiting after each call.
  if (Len >= Free) {
    std::memcpy(Context.Buffer + Index, In, Free);
    MD5Transform(Context.State, Context.Buffer);
    for (Done = Free; Done + 64 <= Len; Done += 64) MD5Transform(Context.State, In + Done);
    Index = 0;
  }
  if (Len > Done) std::memcpy(Context.Buffer + Index, In + Done, Len - Done);
}

void MD5Final(uint8_t Digest[16], TMD5Context& Context) {
  uint8_t Length[8];
  // The length is saved before padding, because the MD5Update calls below raise the count. Count
  // holds its low word first, which gives the order the standard asks for.
  Encode(Length, Context.Count, 2);
  static const uint8_t Padding[64] = {0x80};
  std::size_t Index = (Context.Count[0] >> 3) & 0x3F;
  // Padding fills up to byte 56 of a block, leaving 8 for the length. With 3 bytes waiting it adds
  // 53; with 60 it adds 60 and runs into another block. It adds at least 1 byte and at most 64,
  // the size of Padding.
  std::size_t PadLen = Index < 56 ? 56 - Index : 120 - Index;
  MD5Update(Context, Padding, PadLen);
  MD5Update(Context, Length, 8);
  Encode(Digest, Context.State, 4);
  // The context is all zeros from here on and needs MD5Init before it can be used again.
  std::memset(&Context, 0, sizeof Context);
}

std::string DigestToHex(const uint8_t Digest[16]) {
  static const char Hex[] = "0123456789abcdef";
  std::string S(32, '0');
  for (unsigned K = 0; K < 16; ++K) {
    // The high half of each byte comes first, so 0xd4 is written as "d4".
    S[2 * K] = Hex[Digest[K] >> 4];
    S[2 * K + 1] = Hex[Digest[K] & 0xF];
  }
  return S;
}

void MD5Buffer(const void* Buf, std::size_t Len, std::string& Hex) {
  TMD5Context Context;
  MD5Init(Context);
  // With Len 0 Buf is not read, and the padding alone still yields a full digest.
  MD5Update(Context, Buf, Len);
  uint8_t Digest[16];
  MD5Final(Digest, Context);
  Hex = DigestToHex(Digest);
}

std::string MD5Buffer(const void* Buf, std::size_t Len) {
  std::string Hex;
  MD5Buffer(Buf, Len, Hex);
  return Hex;
}

}  // namespace mq
