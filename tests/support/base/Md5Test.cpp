/*
 * Checks the MD5 functions against known digests, first through the one-call form and then through
 * init, update and final with the same data cut into pieces of different sizes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/UMd5.h"

namespace mq {
namespace {

TEST(MD5, Rfc1321Vectors) {
  struct Case {
    const char* Text;
    const char* Hex;
  } Cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& C : Cases) EXPECT_EQ(MD5Buffer(C.Text, std::string(C.Text).size()), C.Hex) << C.Text;
}

TEST(MD5, LongInputsInAnySlicing) {
  std::vector<uint8_t> Data(1 << 20);
  // The period 251 shares no factor with 64, so neighbouring blocks differ and a skipped or
  // repeated block would change the digest.
  for (std::size_t I = 0; I < Data.size(); ++I) Data[I] = static_cast<uint8_t>(I % 251);
  const std::string Expected = "8f293a2f6c19b345152f7a49bb4c643c";
  EXPECT_EQ(MD5Buffer(Data.data(), Data.size()), Expected);
  // Pieces that straddle the 64-byte blocks in every way give the same digest.
  for (std::size_t Step : {1u, 55u, 63u, 64u, 65u, 4097u}) {
    TMD5Context C;
    MD5Init(C);
    for (std::size_t Pos = 0; Pos < Data.size(); Pos += Step)
      MD5Update(C, Data.data() + Pos, std::min(Step, Data.size() - Pos));
    uint8_t Digest[16];
    MD5Final(Digest, C);
    EXPECT_EQ(DigestToHex(Digest), Expected) << Step;
    // The OR is 0 only if all four sampled fields are 0.
    EXPECT_EQ(C.State[0] | C.State[1] | C.Count[0] | C.Buffer[0], 0u);  // the context is wiped
  }
}

}  // namespace
}  // namespace mq
