// The framework's helpers: chroma upsampling, byte swaps, checked products, the limits, the error
// texts, and the reader stubs that stand until each reader is built.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "readers/GraphicReaders.h"

namespace mq {
namespace {

// The plane as rows of 2·W samples after upsampling (the buffer has Stride bytes a row, and
// guard bytes behind the last row that must stay untouched).
std::vector<std::vector<int>> Upsample(int W, int H, int Stride, const std::vector<int>& Samples) {
  // The buffer must hold the doubled plane from the start, since the upsampling works in place:
  // 2·H rows of Stride bytes plus 16 guard bytes. For W = 2, H = 2, Stride = 4 that is 32 bytes.
  // The filler 0xEE differs from the samples used here, so a write behind the last row shows.
  std::vector<uint8_t> Buf(size_t(2 * H) * Stride + 16, 0xEE);
  // The samples go into the first H rows at the full Stride, W bytes from the left. The lower H
  // rows are still filler when the call starts.
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) Buf[size_t(Y) * Stride + X] = static_cast<uint8_t>(Samples[size_t(Y) * W + X]);
  UpsamplePlane(W, H, Stride, Buf.data());
  for (size_t I = size_t(2 * H) * Stride; I < Buf.size(); ++I) EXPECT_EQ(Buf[I], 0xEE) << "guard byte " << I;
  std::vector<std::vector<int>> Rows(size_t(2 * H));
  for (int Y = 0; Y < 2 * H; ++Y)
    for (int X = 0; X < 2 * W; ++X) Rows[size_t(Y)].push_back(Buf[size_t(Y) * Stride + X]);
  return Rows;
}

TEST(UpsamplePlane, DoublesThePlaneWithRoundedMeans) {
  // Means round halves up: 10 and 21 give (10 + 21 + 1) / 2 = 16. The last column and the last row
  // have no further neighbour and are repeated. In the 2 x 2 case the centre is 25 because the
  // four samples are summed first (101 / 4); averaging the two rounded row means 15 and 36 would
  // give 26.
  const struct {
    int W, H, Stride;
    std::vector<int> In;
    std::vector<std::vector<int>> Out;
  } Cases[] = {
      {1, 1, 2, {77}, {{77, 77}, {77, 77}}},
      {2, 1, 4, {10, 21}, {{10, 16, 21, 21}, {10, 16, 21, 21}}},
      // One row of a plane wider than it is high: the vertical pass must not run at all.
      {3, 1, 8, {0, 255, 1}, {{0, 128, 255, 128, 1, 1}, {0, 128, 255, 128, 1, 1}}},
      // Two rows: the middle row averages its neighbours, odd columns from four samples.
      {2, 2, 4, {10, 20, 30, 41},
       {{10, 15, 20, 20}, {20, 25, 31, 31}, {30, 36, 41, 41}, {30, 36, 41, 41}}},
  };
  for (const auto& C : Cases) EXPECT_EQ(Upsample(C.W, C.H, C.Stride, C.In), C.Out) << C.W << "x" << C.H;
}

TEST(UpsamplePlane, EmptyOrNegativeSizesLeaveThePlaneAlone) {
  uint8_t Buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The first element fixes the pair type, and the bare braces after it convert to that type.
  for (const auto& S : {std::pair{0, 1}, {1, 0}, {-1, 2}, {2, -1}}) {
    UpsamplePlane(S.first, S.second, 4, Buf);
    EXPECT_EQ(Buf[0], 1);
    EXPECT_EQ(Buf[7], 8);
  }
}

TEST(ByteSwaps, SwapInPlaceAndLeaveZeroCountsAlone) {
  uint8_t S[6] = {1, 2, 3, 4, 5, 6};
  // The count is in 16-bit items, not bytes: 2 items touch bytes 0 to 3, and 5 and 6 stay as they
  // are.
  SwapShortArray(S, 2);
  EXPECT_EQ(std::vector<uint8_t>(S, S + 6), (std::vector<uint8_t>{2, 1, 4, 3, 5, 6}));
  SwapShortArray(S, 0);
  EXPECT_EQ(S[0], 2);
  uint8_t L[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Two 32-bit items are eight bytes; the ninth is there to show that the swap ends in time.
  SwapLongArray(L, 2);
  EXPECT_EQ(std::vector<uint8_t>(L, L + 9), (std::vector<uint8_t>{4, 3, 2, 1, 8, 7, 6, 5, 9}));
  // A negative count must act like zero and not turn into a huge unsigned one.
  SwapLongArray(L, -3);
  EXPECT_EQ(L[0], 4);
  EXPECT_EQ(SwapLong(0x11223344u), 0x44332211u);
}

TEST(CheckedMul, RefusesProductsBeyondSixtyFourBits) {
  // P starts at a value that no product below gives, so the first check proves that it was
  // written.
  uint64_t P = 7;
  EXPECT_TRUE(CheckedMul(uint64_t{1} << 32, uint64_t{1} << 31, P));
  EXPECT_EQ(P, uint64_t{1} << 63);
  // 2^64 is one more than 64 bits can hold. On refusal P keeps the earlier product, so a caller
  // must look at the result before using P.
  EXPECT_FALSE(CheckedMul(uint64_t{1} << 32, uint64_t{1} << 32, P));
  EXPECT_EQ(P, uint64_t{1} << 63);
  EXPECT_TRUE(CheckedMul(0, UINT64_MAX, P));
  EXPECT_EQ(P, 0u);
}

TEST(ReaderLimits, PicturesWithinTheLimitsPassOthersFailWithTheFormatText) {
  // The rows stand on both sides of the limits: a side up to 65535, at most 2^28 pixels, and a bit
  // depth that may be neither 0 nor 65. The size in bytes counts as well, since 2^28 pixels pass
  // at 32 bits and fail at 64.
  const struct {
    int64_t W, H, Bits;
    bool Fits;
  } Cases[] = {
      {1, 1, 1, true},           {65535, 1, 32, true},      {1, 65535, 8, true},
      {65536, 1, 8, false},      {1, 65536, 8, false},      {0, 10, 8, false},
      {10, 0, 8, false},         {-5, 10, 8, false},        {16384, 16384, 32, true},  // 2^28 pixels, 1 GiB
      {16384, 16385, 8, false},  {65535, 4096, 24, true},   {16384, 16384, 64, false},  // 2^28 pixels but 2 GiB
      {100, 100, 0, false},      {100, 100, 65, false},
  };
  // The stream is empty, yet a picture of 1 GiB passes: the picture check looks at sizes alone and
  // not at the data left.
  TMemoryStream S;
  const ReaderLimits Limits(S, "XYZ");
  for (const auto& C : Cases) {
    EXPECT_EQ(ReaderLimits::PictureFits(C.W, C.H, C.Bits), C.Fits) << C.W << "x" << C.H << "x" << C.Bits;
    if (C.Fits) {
      // Rows are padded to 32 bits: one pixel of one bit takes (1 + 31) / 32 * 4 = 4 bytes.
      EXPECT_EQ(Limits.Picture(C.W, C.H, C.Bits), uint64_t((C.W * C.Bits + 31) / 32 * 4 * C.H));
    } else {
      try {
        Limits.Picture(C.W, C.H, C.Bits);
        // Reached only if nothing was thrown. The failure is recorded without leaving the test, so
        // the remaining cases still run.
        ADD_FAILURE() << "passed: " << C.W << "x" << C.H;
      } catch (const EInvalidGraphic& E) {
        EXPECT_EQ(E.Message(), "Cannot load image. Invalid or unexpected XYZ image format.");
      }
    }
  }
}

TEST(ReaderLimits, LengthsAreBoundByWhatTheStreamStillHolds) {
  std::vector<uint8_t> Bytes(1000);
  TReadOnlyMemoryStream S(Bytes.data(), 1000);
  S.Seek(400, TSeekOrigin::soBeginning);
  const ReaderLimits Limits(S, "XYZ");
  EXPECT_EQ(ReaderLimits::Remaining(S), 600u);
  EXPECT_EQ(Limits.Length(600), 600u);
  EXPECT_EQ(Limits.Length(150, 4), 600u);
  EXPECT_EQ(Limits.Length(0, 1 << 30), 0u);
  // 151 items of 4 bytes are 604, just over the 600 left. The last pair multiplies to 2^70, which
  // would wrap to 0 in 64 bits and pass if the product were not checked.
  for (const auto& [Count, Size] : {std::pair<int64_t, int64_t>{601, 1}, {151, 4}, {-1, 1}, {1, -1},
                                    {int64_t{1} << 40, int64_t{1} << 30}})
    EXPECT_THROW(Limits.Length(Count, Size), EInvalidGraphic) << Count << " x " << Size;
  // Working memory is bound by the bitmap limit, not by the stream.
  EXPECT_EQ(Limits.Buffer(1 << 20, 1024), uint64_t{1} << 30);
  // One item more than the line above, which is exactly 1 GiB.
  EXPECT_THROW(Limits.Buffer((1 << 20) + 1, 1024), EInvalidGraphic);
  // 2^62 times 8 is 2^65 and would also wrap to 0.
  EXPECT_THROW(Limits.Buffer(int64_t{1} << 62, 8), EInvalidGraphic);
  // Decoded data: at most what the bytes left can give.
  EXPECT_EQ(Limits.Decoded(600 * 64, 64), 600u * 64);
  EXPECT_THROW(Limits.Decoded(600 * 64 + 1, 64), EInvalidGraphic);
  // The same Limits object now refuses a single byte, so it measures the stream when asked and
  // does not keep the 600 from its construction. Past the end the remainder is 0, not a wrapped
  // negative number.
  S.Seek(2000, TSeekOrigin::soBeginning);
  EXPECT_EQ(ReaderLimits::Remaining(S), 0u);
  EXPECT_THROW(Limits.Length(1), EInvalidGraphic);
}

TEST(ReaderErrors, RaiseTheClassLibrarysInvalidGraphic) {
  try {
    RaiseReaderError("plain text");
  } catch (const EInvalidGraphic& E) {
    EXPECT_EQ(E.Message(), "plain text");
  }
  try {
    RaiseReaderErrorFmt("Invalid color format in %s file.", {"PCX"});
  } catch (const EInvalidGraphic& E) {
    EXPECT_EQ(E.Message(), "Invalid color format in PCX file.");
  }
}

TEST(Readers, RefuseWhatIsNoneOfTheirsWithTheirFormatText) {
  const struct {
    TReaderGraphicClass Class;
    const char* Name;
  } Readers[] = {
      {&TRLAGraphic::ClassInfo, "RLA"},
      {&TPSDGraphic::ClassInfo, "PSD or PDD"},
      {&TAutodeskGraphic::ClassInfo, "Autodesk"},
      {&TPCDGraphic::ClassInfo, "PCD"},
      {&TCUTGraphic::ClassInfo, "CUT"},
      {&TPSPGraphic::ClassInfo, "PSP"},
      {&TPNGGraphic::ClassInfo, "PNG"},
  };
  // The start of a PPM header and the letters of a PNG signature in the wrong place; the other
  // nine bytes are zero.
  const uint8_t Bytes[16] = {'P', '6', 0x0A, 0x89, 'P', 'N', 'G'};
  for (const auto& R : Readers) {
    TReadOnlyMemoryStream S(Bytes, sizeof Bytes);
    EXPECT_FALSE(R.Class->IsReadableStream(S)) << R.Name;
    std::unique_ptr<TGraphic> G = R.Class->Create();
    auto* Reader = dynamic_cast<TReaderGraphic*>(G.get());
    // The test has to stop here on failure, because Reader is dereferenced below. It is only a
    // view of the object that G owns.
    ASSERT_NE(Reader, nullptr) << R.Name;
    EXPECT_STREQ(G->ClassName(), R.Class->ClassName);
    EXPECT_STREQ(Reader->FormatName(), R.Name);
    try {
      G->LoadFromStream(S);
      ADD_FAILURE() << R.Name << " loaded";
    } catch (const EInvalidGraphic& E) {
      EXPECT_EQ(E.Message(), std::string("Cannot load image. Invalid or unexpected ") + R.Name + " image format.");
    }
    // A refused load must not leave a half-made picture behind.
    EXPECT_TRUE(G->Empty());
  }
}

}  // namespace
}  // namespace mq
