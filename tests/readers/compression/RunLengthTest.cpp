// The run-length decoders as a table: packed bytes, the sizes given, what lands in the output
// and how far Source moves. Input is an exact heap block and the output is followed by guard
// bytes, so a read or write past either end shows (the sanitizer build sees reads too).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "readers/GraphicCompression.h"
#include "readers/GraphicStrings.h"
#include "tests/readers/CaseName.h"

namespace mq {
namespace {

using TBytes = std::vector<uint8_t>;

// Runs every run-length decoder over small packed inputs and compares output, guard bytes and the
// final Source position with fixed expectations. The enumerators pick a decoder through
// MakeDecoder, with the number being the pixel or sample size in bits handed to its constructor.
// Decoding cases live in one table and run through one parameterised test. The Targa encoder has a
// second table, whose results are decoded again to prove the round trip. The remaining tests cover
// what a table row can't: consecutive rows in one buffer, very long inputs, a too small output
// buffer and the error type.
enum class TKind { Targa8, Targa16, Targa24, Targa12, Packbits, PCX, SGI8, SGI16, CUT, PSP, RLA };

std::unique_ptr<TDecoder> MakeDecoder(TKind Kind) {
  switch (Kind) {
    case TKind::Targa8: return std::make_unique<TTargaRLEDecoder>(8);
    case TKind::Targa16: return std::make_unique<TTargaRLEDecoder>(16);
    case TKind::Targa24: return std::make_unique<TTargaRLEDecoder>(24);
    // 12 bits is deliberately a size the Targa decoder does not handle; the table expects it to
    // write nothing and leave Source alone.
    case TKind::Targa12: return std::make_unique<TTargaRLEDecoder>(12);
    case TKind::Packbits: return std::make_unique<TPackbitsRLEDecoder>();
    case TKind::PCX: return std::make_unique<TPCXRLEDecoder>();
    case TKind::SGI8: return std::make_unique<TSGIRLEDecoder>(8);
    case TKind::SGI16: return std::make_unique<TSGIRLEDecoder>(16);
    case TKind::CUT: return std::make_unique<TCUTRLEDecoder>();
    case TKind::PSP: return std::make_unique<TPSPRLEDecoder>();
    case TKind::RLA: return std::make_unique<TRLADecoder>();
  }
  // Reached only for a value outside the enumerators, as each of them returns above.
  return nullptr;
}

struct TDecodeCase {
  const char* Name;
  TKind Kind;
  TBytes Packed;
  // One number serves as both the limit given to the decoder and the size of the row in front of
  // the guard bytes, so a write past the limit lands in the guard.
  int64_t UnpackedSize;  // also the output buffer's size (negative: an empty buffer)
  TBytes Expected;       // the output; bytes beyond it stay 0xEE
  // Targa and CUT advance Source to where the next row starts. The other decoders leave it
  // untouched, so their rows hold 0 whatever they consumed.
  int64_t SourceMoved;   // how far Source is left advanced
  // Only -1 stands for the whole input. Smaller negatives reach the decoder unchanged, which is
  // how the negative size case works.
  int64_t PackedSize = -1;  // -1: the whole input
};

constexpr uint8_t Z = 'z';

// The control bytes differ by format. Packbits: 0x02 is 3 literals, 0xFE is 257 - 254 = 3 copies.
// PCX: 0xC3 keeps its low six bits, a run of 3. Targa: 0x81 is a run of 1 + 1 pixels. SGI and CUT:
// the low seven bits count and zero ends the row, but the high bit marks literals in SGI and a run
// in CUT. PSP: 0x82 is a run of 2. RLA reads the byte as signed: 0xFE is -2, two literals, and
// 0x02 is 2 + 1 copies.
const TDecodeCase DecodeCases[] = {
    // Packbits.
    {"packbits literal and run", TKind::Packbits, {0x02, 'a', 'b', 'c', 0xFE, Z}, 6,
     {'a', 'b', 'c', Z, Z, Z}, 0},
    {"packbits skips 0x80", TKind::Packbits, {0x00, 'a', 0x80, 0xFF, Z}, 3, {'a', Z, Z}, 0},
    {"packbits short output cuts the literal", TKind::Packbits, {0x02, 'a', 'b', 'c', 0xFE, Z}, 2,
     {'a', 'b'}, 0},
    {"packbits short output cuts the run", TKind::Packbits, {0x81, Z}, 5, {Z, Z, Z, Z, Z}, 0},
    {"packbits literal past the input", TKind::Packbits, {0x7F, 'a', 'b'}, 200, {'a', 'b'}, 0},
    {"packbits run without its byte", TKind::Packbits, {0x00, 'a', 0xFE}, 10, {'a'}, 0},
    {"packbits packed size bounds the input", TKind::Packbits, {0x02, 'a', 'b', 'c'}, 10, {'a'}, 0, 2},
    // PCX.
    {"pcx run", TKind::PCX, {0xC3, 0x55}, 3, {0x55, 0x55, 0x55}, 0},
    {"pcx empty run", TKind::PCX, {0xC0, 0x12, 0x07}, 3, {0x07}, 0},
    {"pcx escaped data byte", TKind::PCX, {0xC1, 0xC1, 0x01}, 2, {0xC1, 0x01}, 0},
    {"pcx short output cuts the run", TKind::PCX, {0xFF, 0x55}, 4, {0x55, 0x55, 0x55, 0x55}, 0},
    {"pcx run without its byte", TKind::PCX, {0x01, 0xC5}, 10, {0x01}, 0},
    {"pcx ends with its input", TKind::PCX, {0x01, 0x02}, 100, {0x01, 0x02}, 0},
    // Targa.
    {"targa24 run of two", TKind::Targa24, {0x81, 1, 2, 3}, 6, {1, 2, 3, 1, 2, 3}, 4},
    {"targa24 two literals", TKind::Targa24, {0x01, 1, 2, 3, 4, 5, 6}, 6, {1, 2, 3, 4, 5, 6}, 7},
    {"targa8 run past the row is cut and consumed", TKind::Targa8, {0xFF, 9, 0x00, 7}, 3,
     {9, 9, 9}, 2},
    {"targa8 literal past the row is consumed whole", TKind::Targa8, {0x03, 1, 2, 3, 4, 0x00, 5},
     2, {1, 2}, 5},
    {"targa8 stops at a full row", TKind::Targa8, {0x01, 1, 2, 0x00, 3}, 2, {1, 2}, 3},
    {"targa16 writes whole pixels only", TKind::Targa16, {0x81, 1, 2}, 3, {1, 2}, 3},
    {"targa literal cut by the input", TKind::Targa24, {0x02, 1, 2, 3, 4}, 9, {1, 2, 3}, 5},
    {"targa run without its pixel", TKind::Targa24, {0x80, 1, 2}, 9, {}, 3},
    {"targa unknown pixel size leaves source", TKind::Targa12, {0x81, 1, 2}, 9, {}, 0},
    {"targa packed size bounds the input", TKind::Targa8, {0x00, 1, 0x00, 2}, 4, {1}, 2, 2},
    // SGI.
    {"sgi8 zero ends the row", TKind::SGI8, {0x00, 0x83, 1, 2, 3}, 3, {}, 0},
    {"sgi8 literal", TKind::SGI8, {0x83, 1, 2, 3, 0x00}, 3, {1, 2, 3}, 0},
    {"sgi8 run", TKind::SGI8, {0x03, 7, 0x00}, 3, {7, 7, 7}, 0},
    {"sgi8 row that never ends", TKind::SGI8, {0x7F, 7, 0x7F, 8}, 5, {7, 7, 7, 7, 7}, 0},
    {"sgi8 literal past the input", TKind::SGI8, {0xFF, 1, 2}, 200, {1, 2}, 0},
    {"sgi16 literal words", TKind::SGI16, {0x00, 0x82, 1, 2, 3, 4, 0x00, 0x00}, 4, {1, 2, 3, 4}, 0},
    {"sgi16 run of words", TKind::SGI16, {0x00, 0x03, 0xAB, 0xCD, 0x00, 0x00}, 6,
     {0xAB, 0xCD, 0xAB, 0xCD, 0xAB, 0xCD}, 0},
    {"sgi16 run cut to whole words", TKind::SGI16, {0x00, 0x7F, 0xAB, 0xCD}, 5, {0xAB, 0xCD, 0xAB, 0xCD}, 0},
    {"sgi16 odd input", TKind::SGI16, {0x00, 0x82, 1, 2, 3}, 10, {1, 2}, 0},
    // CUT.
    {"cut skips the row length", TKind::CUT, {0x09, 0x00, 0x83, 5, 0x02, 1, 2, 0x00, 0x42}, 5,
     {5, 5, 5, 1, 2}, 8},
    {"cut row that describes more than the row", TKind::CUT,
     {0x00, 0x00, 0xFF, 5, 0x03, 1, 2, 3, 0x00, 0x42}, 4, {5, 5, 5, 5}, 9},
    {"cut row that never ends", TKind::CUT, {0x00, 0x00, 0x81, 5, 0x05, 1, 2}, 100, {5, 1, 2}, 7},
    {"cut shorter than its length word", TKind::CUT, {0x07}, 10, {}, 1},
    // Paint Shop Pro.
    {"psp run", TKind::PSP, {0x82, 0x10}, 2, {0x10, 0x10}, 0},
    {"psp empty run", TKind::PSP, {0x80, 0x10, 0x01, 0x20}, 2, {0x20}, 0},
    {"psp literal", TKind::PSP, {0x03, 1, 2, 3}, 3, {1, 2, 3}, 0},
    {"psp run past the row", TKind::PSP, {0xFF, 0x10}, 3, {0x10, 0x10, 0x10}, 0},
    {"psp literal past the input", TKind::PSP, {0x7F, 1, 2}, 200, {1, 2}, 0},
    // RLA.
    {"rla two literals", TKind::RLA, {0xFE, 1, 2}, 2, {1, 2}, 0},
    {"rla run of three", TKind::RLA, {0x02, 7}, 3, {7, 7, 7}, 0},
    {"rla run past the row", TKind::RLA, {0x7F, 7}, 4, {7, 7, 7, 7}, 0},
    {"rla literal past the row", TKind::RLA, {0x80, 1, 2, 3, 4}, 2, {1, 2}, 0},
    {"rla literal past the input", TKind::RLA, {0x80, 1, 2}, 200, {1, 2}, 0},
    // Any decoder: nothing to read or nowhere to write.
    {"negative unpacked size", TKind::PSP, {0x82, 0x10}, -5, {}, 0},
    {"negative packed size", TKind::RLA, {0x02, 7}, 5, {}, 0, -3},
};

class RunLengthTable : public ::testing::TestWithParam<TDecodeCase> {};

TEST_P(RunLengthTable, DecodesWithinBothEnds) {
  const TDecodeCase& C = GetParam();
  constexpr size_t Guard = 32;
  // The block is exactly as long as the input so that a memory checker notices a read of even one
  // byte beyond it; an empty input still gets one byte.
  std::unique_ptr<uint8_t[]> In(new uint8_t[C.Packed.size() ? C.Packed.size() : 1]);
  std::copy(C.Packed.begin(), C.Packed.end(), In.get());
  // A negative size gives an empty row, leaving only guard bytes, while the decoder still receives
  // the negative number itself.
  const size_t OutSize = C.UnpackedSize > 0 ? static_cast<size_t>(C.UnpackedSize) : 0;
  TBytes Out(OutSize + Guard, 0xEE);
  const uint8_t* Source = In.get();
  uint8_t* Dest = Out.data();
  auto D = MakeDecoder(C.Kind);
  D->DecodeInit();
  // C.UnpackedSize is passed raw, and the packed size is replaced only when it is the -1 marker.
  D->Decode(Source, Dest, C.PackedSize < -1 ? C.PackedSize
                          : C.PackedSize == -1 ? static_cast<int64_t>(C.Packed.size())
                                               : C.PackedSize,
            C.UnpackedSize);
  D->DecodeEnd();
  EXPECT_EQ(Source - In.get(), C.SourceMoved);
  // Dest is taken by reference, but none of these decoders moves it; callers advance to the next
  // row themselves.
  EXPECT_EQ(Dest, Out.data());
  TBytes Expected = C.Expected;
  // Padding with the fill value checks two things in one comparison: the guard, and the part of
  // the row a short input must leave alone. With 2 bytes decoded into a row of 100, the other 98
  // and the 32 guard bytes must still be 0xEE.
  Expected.resize(Out.size(), 0xEE);
  EXPECT_EQ(Out, Expected);
}

INSTANTIATE_TEST_SUITE_P(Decoders, RunLengthTable, ::testing::ValuesIn(DecodeCases), test::TCaseName());

TEST(RunLength, CutRowsFollowOneAnother) {
  // The reader decodes row after row from one buffer, each where the previous stopped.
  const TBytes Packed = {0, 0, 0x82, 1, 0x00, 0, 0, 0x01, 2, 0x00};
  TCUTRLEDecoder D;
  const uint8_t* S = Packed.data();
  TBytes Row(2);
  uint8_t* Dest = Row.data();
  D.Decode(S, Dest, static_cast<int64_t>(Packed.size()), 2);
  EXPECT_EQ(Row, (TBytes{1, 1}));
  // The second row describes only one of its two pixels, so the buffer is cleared first; the 0
  // expected at its end shows that nothing was written there.
  Row.assign(2, 0);
  Dest = Row.data();
  // S already stands on the second length word, because the first call consumed its closing zero.
  // The size must shrink by the same amount, or the decoder would be told of bytes past the
  // buffer.
  D.Decode(S, Dest, static_cast<int64_t>(Packed.data() + Packed.size() - S), 2);
  EXPECT_EQ(Row, (TBytes{2, 0}));
  EXPECT_EQ(S, Packed.data() + Packed.size());
}

TEST(RunLength, NoInputKeepsAnyDecoderBusy) {
  // Every packet consumes input: a megabyte of each decoder's worst bytes ends at once, with a
  // small output as well as with one as large as the input.
  const TBytes Worst[] = {TBytes(1 << 20, 0x80), TBytes(1 << 20, 0xC0), TBytes(1 << 20, 0x00),
                          TBytes(1 << 20, 0xFF), TBytes(1 << 20, 0x01)};
  for (TKind K : {TKind::Targa8, TKind::Targa24, TKind::Packbits, TKind::PCX, TKind::SGI8,
                  TKind::SGI16, TKind::CUT, TKind::PSP, TKind::RLA}) {
    for (const TBytes& In : Worst) {
      // The small output ends most decoders early; the large one lets the input run out first, so
      // both stop conditions are exercised.
      for (size_t OutSize : {size_t{7}, In.size()}) {
        TBytes Out(OutSize + 8, 0xEE);
        const uint8_t* S = In.data();
        uint8_t* D = Out.data();
        // Decode is called here without DecodeInit, which these decoders do not need.
        MakeDecoder(K)->Decode(S, D, static_cast<int64_t>(In.size()), static_cast<int64_t>(OutSize));
        EXPECT_LE(S, In.data() + In.size());
        // Fatal on the first mismatch, which keeps a broken decoder from flooding the log across
        // all the combinations.
        for (size_t I = OutSize; I < Out.size(); ++I) ASSERT_EQ(Out[I], 0xEE);
      }
    }
  }
}

// Targa encoding.
struct TEncodeCase {
  const char* Name;
  int32_t PixelSize;
  TBytes Pixels;
  // Counted in pixels, not bytes: the 16-bit case has 6 bytes and a count of 3.
  uint32_t Count;
  // Its length is also the expected value of Stored.
  TBytes Expected;
};

// A header's low seven bits hold the pixel count less one, and the high bit marks a run, so four
// equal pixels give 0x83. Three distinct ones become a literal of two and a separate packet for
// the last pixel.
const TEncodeCase EncodeCases[] = {
    {"four equal pixels", 8, {7, 7, 7, 7}, 4, {0x83, 7}},
    {"three distinct pixels", 8, {1, 2, 3}, 3, {0x01, 1, 2, 0x00, 3}},
    {"one pixel", 24, {1, 2, 3}, 1, {0x00, 1, 2, 3}},
    {"literal then run", 16, {1, 0, 2, 0, 2, 0}, 3, {0x00, 1, 0, 0x81, 2, 0}},
    {"unknown size stores nothing", 12, {1, 2}, 2, {}},
};

class TargaEncode : public ::testing::TestWithParam<TEncodeCase> {};

TEST_P(TargaEncode, PacksAndDecodesBack) {
  const TEncodeCase& C = GetParam();
  TTargaRLEDecoder T(C.PixelSize);
  // Twice the pixel bytes is enough even if every pixel needs its own header, the worst case being
  // one-byte pixels.
  TBytes Out(C.Pixels.size() * 2 + 2, 0xEE);
  // Starting at 99 proves that Encode sets the count itself, including the 0 for an unknown pixel
  // size.
  uint32_t Stored = 99;
  T.Encode(C.Pixels.data(), Out.data(), Out.size(), C.Count, Stored);
  ASSERT_EQ(Stored, C.Expected.size());
  EXPECT_EQ(TBytes(Out.begin(), Out.begin() + Stored), C.Expected);
  // With nothing stored there is no packet to decode, and Back could not match the pixels.
  if (Stored == 0) return;
  TBytes Back(C.Pixels.size());
  const uint8_t* S = Out.data();
  uint8_t* D = Back.data();
  T.Decode(S, D, Stored, static_cast<int64_t>(Back.size()));
  EXPECT_EQ(Back, C.Pixels);
  // The decoder must use up precisely what the encoder stored, neither stopping short nor reading
  // on.
  EXPECT_EQ(S, Out.data() + Stored);
}

INSTANTIATE_TEST_SUITE_P(Targa, TargaEncode, ::testing::ValuesIn(EncodeCases), test::TCaseName());

TEST(TargaEncode, LongRowsRoundTripInPacketsOf128) {
  // 300 distinct pixels, then 300 equal ones, then a mix: every packet at most 128 pixels.
  TBytes Pixels;
  // The values wrap at 256 and so repeat, but neighbours differ by 7, which leaves no run to find.
  for (int I = 0; I < 300; ++I) Pixels.push_back(static_cast<uint8_t>(I * 7));
  // 300 equal pixels cannot fit one packet; at 128 a packet they need at least three, such as 128
  // + 128 + 44.
  Pixels.insert(Pixels.end(), 300, 42);
  // Each value appears three times in a row, giving many short runs back to back.
  for (int I = 0; I < 300; ++I) Pixels.push_back(static_cast<uint8_t>(I / 3));
  TTargaRLEDecoder T(8);
  TBytes Out(Pixels.size() * 2);
  uint32_t Stored = 0;
  T.Encode(Pixels.data(), Out.data(), Out.size(), static_cast<uint32_t>(Pixels.size()), Stored);
  TBytes Back(Pixels.size());
  const uint8_t* S = Out.data();
  uint8_t* D = Back.data();
  // All 900 pixels are decoded as a single row, so packet boundaries need not line up with the
  // three sections.
  T.Decode(S, D, Stored, static_cast<int64_t>(Back.size()));
  EXPECT_EQ(Back, Pixels);
  EXPECT_EQ(S, Out.data() + Stored);
}

TEST(TargaEncode, RefusesToWritePastItsBuffer) {
  const TBytes Pixels = {1, 2, 3, 4, 5, 6};
  TTargaRLEDecoder T(8);
  // Four bytes are offered to the encoder and the 16 behind them are guard.
  TBytes Out(4 + 16, 0xEE);
  uint32_t Stored = 0;
  try {
    // Six distinct pixels need at least seven bytes, six of data and a header, so four can't hold
    // them.
    T.Encode(Pixels.data(), Out.data(), 4, 6, Stored);
    ADD_FAILURE() << "no error";
  } catch (const EGraphicCompression& E) {
    EXPECT_EQ(E.Message(), rsRLEBufferTooSmall);
  }
  // Only the bytes beyond the stated size are checked; what the first four hold after the error is
  // left open.
  for (size_t I = 4; I < Out.size(); ++I) EXPECT_EQ(Out[I], 0xEE);
}

TEST(Decoders, OthersEncodeNothing) {
  const uint8_t In[4] = {1, 2, 3, 4};
  uint8_t Out[4] = {};
  for (TKind K : {TKind::Packbits, TKind::PCX, TKind::SGI8, TKind::CUT, TKind::PSP, TKind::RLA}) {
    // A nonzero start makes the 0 below something Encode has to write.
    uint32_t Stored = 99;
    MakeDecoder(K)->Encode(In, Out, sizeof Out, 4, Stored);
    EXPECT_EQ(Stored, 0u);
  }
  // The buffer starts zeroed and the input begins with 1, so a decoder that copied its input would
  // show here.
  EXPECT_EQ(Out[0], 0);
}

TEST(Decoders, CompressionErrorCarriesItsText) {
  try {
    RaiseCompressionError(rsLZ77Error);
  } catch (const EGraphicCompression& E) {
    // The text is spelled out instead of using the constant, which pins the wording that users
    // see.
    EXPECT_EQ(E.Message(), "LZ77 decompression error.");
    // ClassName gives a C string, so the contents are compared, not the pointers.
    EXPECT_STREQ(E.ClassName(), "EGraphicCompression");
  }
}

}  // namespace
}  // namespace mq
