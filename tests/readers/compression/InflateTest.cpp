// The zlib inflater against streams zlib itself makes: whole, split across calls, one stream a
// strip with AutoReset, and damaged or truncated data, with every result read back.
#include <gtest/gtest.h>

#include <zlib.h>

#include <vector>

#include "readers/GraphicCompression.h"
#include "readers/GraphicStrings.h"

namespace mq {
namespace {

using TBytes = std::vector<uint8_t>;

TBytes Plain(size_t Size, uint8_t Seed) {
  TBytes Out(Size);
  for (size_t I = 0; I < Size; ++I) Out[I] = static_cast<uint8_t>((I * 31 + Seed) ^ (I >> 5));
  return Out;
}

TBytes Deflated(const TBytes& Data) {
  uLongf Size = compressBound(Data.size());
  TBytes Out(Size);
  EXPECT_EQ(compress2(Out.data(), &Size, Data.data(), Data.size(), 6), Z_OK);
  Out.resize(Size);
  return Out;
}

// One Decode from the start of Packed into the start of Out (whole buffers unless sizes are
// given); the two pointers as the decoder left them.
struct TMoved {
  const uint8_t* Source;
  uint8_t* Dest;
};
TMoved DecodeOnce(TLZ77Decoder& D, const TBytes& Packed, TBytes& Out, int64_t PackedSize = -1,
                  int64_t OutSize = -1) {
  TMoved M{Packed.data(), Out.data()};
  D.Decode(M.Source, M.Dest, PackedSize < 0 ? static_cast<int64_t>(Packed.size()) : PackedSize,
           OutSize < 0 ? static_cast<int64_t>(Out.size()) : OutSize);
  return M;
}

TEST(Inflate, WholeStreamAdvancesBothPointers) {
  const TBytes Data = Plain(5000, 1);
  const TBytes Packed = Deflated(Data);
  TLZ77Decoder D(Z_FINISH, false);
  D.DecodeInit();
  TBytes Out(Data.size() + 10, 0xEE);
  const TMoved M = DecodeOnce(D, Packed, Out, -1, static_cast<int64_t>(Data.size()));
  EXPECT_EQ(D.ZLibResult(), Z_STREAM_END);
  EXPECT_EQ(M.Source, Packed.data() + Packed.size());
  EXPECT_EQ(M.Dest, Out.data() + Data.size());
  EXPECT_EQ(D.AvailableInput(), 0u);
  EXPECT_EQ(D.AvailableOutput(), 0u);
  EXPECT_EQ(TBytes(Out.begin(), Out.begin() + Data.size()), Data);
  for (size_t I = Data.size(); I < Out.size(); ++I) EXPECT_EQ(Out[I], 0xEE);
  // After the end of the stream nothing changes any more.
  const TMoved Again = DecodeOnce(D, Packed, Out);
  EXPECT_EQ(Again.Source, Packed.data());
  EXPECT_EQ(Again.Dest, Out.data());
  EXPECT_EQ(D.ZLibResult(), Z_STREAM_END);
  D.DecodeEnd();
}

TEST(Inflate, OneStreamAcrossChunks) {
  // Image data split into chunks continues the same stream, as PNG's does.
  const TBytes Data = Plain(20000, 2);
  const TBytes Packed = Deflated(Data);
  TLZ77Decoder D(Z_PARTIAL_FLUSH, false);
  D.DecodeInit();
  TBytes Out(Data.size());
  uint8_t* Dest = Out.data();
  size_t Done = 0;
  while (Done < Packed.size() && D.ZLibResult() == Z_OK) {
    const size_t Chunk = std::min<size_t>(97, Packed.size() - Done);
    const uint8_t* S = Packed.data() + Done;
    D.Decode(S, Dest, static_cast<int64_t>(Chunk), static_cast<int64_t>(Out.data() + Out.size() - Dest));
    EXPECT_EQ(S, Packed.data() + Done + Chunk - D.AvailableInput());
    Done += Chunk - D.AvailableInput();
  }
  EXPECT_EQ(D.ZLibResult(), Z_STREAM_END);
  EXPECT_EQ(Out, Data);
  D.DecodeEnd();
}

TEST(Inflate, AutoResetMakesEveryStripItsOwnStream) {
  const TBytes A = Plain(3000, 3), B = Plain(2000, 4);
  const TBytes PA = Deflated(A), PB = Deflated(B);
  TLZ77Decoder D(Z_PARTIAL_FLUSH, true);
  D.DecodeInit();
  for (const auto* Pair : {&A, &B, &A}) {
    const TBytes& Packed = Pair == &B ? PB : PA;
    TBytes Out(Pair->size());
    DecodeOnce(D, Packed, Out);
    EXPECT_EQ(D.ZLibResult(), Z_STREAM_END);
    EXPECT_EQ(Out, *Pair);
  }
  D.DecodeEnd();
}

TEST(Inflate, ShortOutputStopsAtItsEnd) {
  const TBytes Data = Plain(4000, 5);
  const TBytes Packed = Deflated(Data);
  TLZ77Decoder D(Z_PARTIAL_FLUSH, false);
  D.DecodeInit();
  TBytes Out(100 + 16, 0xEE);
  const TMoved M = DecodeOnce(D, Packed, Out, -1, 100);
  EXPECT_EQ(D.ZLibResult(), Z_OK);
  EXPECT_EQ(M.Dest, Out.data() + 100);
  EXPECT_EQ(D.AvailableOutput(), 0u);
  EXPECT_GT(D.AvailableInput(), 0u);
  EXPECT_EQ(TBytes(Out.begin(), Out.begin() + 100), TBytes(Data.begin(), Data.begin() + 100));
  for (size_t I = 100; I < Out.size(); ++I) EXPECT_EQ(Out[I], 0xEE);
  D.DecodeEnd();
}

TEST(Inflate, DamagedAndTruncatedStreamsAreResultsNotExceptions) {
  const TBytes Data = Plain(4000, 6);
  TBytes Packed = Deflated(Data);
  // Truncated: all input consumed, the stream not finished; with Z_FINISH zlib says so.
  {
    TLZ77Decoder D(Z_FINISH, false);
    D.DecodeInit();
    TBytes Out(Data.size());
    DecodeOnce(D, Packed, Out, static_cast<int64_t>(Packed.size() / 2));
    EXPECT_EQ(D.ZLibResult(), Z_BUF_ERROR);
    D.DecodeEnd();
  }
  // A damaged header, then garbage: a negative result that stays.
  Packed[0] ^= 0xFF;
  for (bool Reset : {false, true}) {
    TLZ77Decoder D(Z_PARTIAL_FLUSH, Reset);
    D.DecodeInit();
    TBytes Out(Data.size());
    DecodeOnce(D, Packed, Out);
    EXPECT_EQ(D.ZLibResult(), Z_DATA_ERROR);
    D.DecodeEnd();
  }
}

TEST(Inflate, ZlibRefusalsRaise) {
  // Ending a stream that was never begun is zlib's refusal, raised with the decoder's text.
  TLZ77Decoder D(Z_PARTIAL_FLUSH, false);
  try {
    D.DecodeEnd();
    ADD_FAILURE() << "no error";
  } catch (const EGraphicCompression& E) {
    EXPECT_EQ(E.Message(), rsLZ77Error);
  }
  // Decoding without a beginning is a result, not a crash.
  const TBytes In = {0x78, 0x9C, 0, 0};
  TBytes Out(4);
  for (bool Reset : {false, true}) {
    TLZ77Decoder N(Z_PARTIAL_FLUSH, Reset);
    DecodeOnce(N, In, Out);
    EXPECT_EQ(N.ZLibResult(), Z_STREAM_ERROR);
  }
}

TEST(Inflate, LeftWithoutDecodeEndFreesItsState) {
  // A reader that raises between the two ends: the destructor frees zlib's state (the leak
  // checker of the sanitizer build would see it).
  TLZ77Decoder D(Z_PARTIAL_FLUSH, false);
  D.DecodeInit();
  D.DecodeInit();  // a second beginning frees the first
}

}  // namespace
}  // namespace mq
