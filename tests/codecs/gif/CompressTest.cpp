// The encoders: image data checked by decoding it with giflib, the code layout where it is fixed
// (the 1 x 1 frame, the minimum code size, widths and clears), the interlace order, sub-blocks,
// the hash table's bounded probes and the refusal of a pixel outside the colour table.
#include <gtest/gtest.h>

#include "tests/codecs/gif/GifTestSupport.h"

namespace mq::test {
namespace {

// Decodes encoder output (wrapped into a file) and returns the frame.
TDecodedFrame RoundTrip(const std::vector<uint8_t>& Data, int W, int H, int Bits, bool Interlaced = false) {
  const std::vector<uint8_t> File = WrapImageData(W, H, std::max(Bits, 1), Interlaced, Data);
  TDecodedGif G = DecodeGif(File.data(), File.size());
  EXPECT_EQ(G.Frames.size(), 1u);
  return G.Frames.at(0);
}

TEST(GifCompress, OnePixelFrameIsTheKnownBytes) {
  const std::vector<uint8_t> Pixel = {0};
  EXPECT_EQ(Encode(TLZWEncoder{}, Pixel, 1, 1, 8, 256), (std::vector<uint8_t>{0x08, 0x04, 0x00, 0x01, 0x04, 0x04, 0x00}));
}

// Pictures of every kind through both encoders, decoded by giflib to the same pixels.
TEST(GifCompress, EncodersRoundTripThroughGiflib) {
  struct TCase {
    const char* Name;
    int W, H, Bits;
    std::vector<uint8_t> Pixels;
  };
  std::vector<TCase> Cases;
  Cases.push_back({"noise 256 colours", 300, 200, 8, Noise(300 * 200)});
  Cases.push_back({"flat", 640, 480, 8, std::vector<uint8_t>(640 * 480, 7)});
  {
    std::vector<uint8_t> P(256 * 100);
    for (int Y = 0; Y < 100; ++Y)
      for (int X = 0; X < 256; ++X) P[Y * 256 + X] = static_cast<uint8_t>((X + Y) & 0xFF);
    Cases.push_back({"gradient", 256, 100, 8, P});
  }
  Cases.push_back({"two colours", 97, 61, 1, Noise(97 * 61, 7, 2)});
  Cases.push_back({"four colours", 33, 17, 2, Noise(33 * 17, 9, 4)});
  Cases.push_back({"sixteen colours, long runs", 500, 40, 4, [] {
                     std::vector<uint8_t> P(500 * 40);
                     for (size_t I = 0; I < P.size(); ++I) P[I] = static_cast<uint8_t>((I / 37) % 16);
                     return P;
                   }()});
  Cases.push_back({"one pixel", 1, 1, 8, {200}});
  Cases.push_back({"one column", 1, 300, 8, Noise(300, 3)});
  for (const TCase& C : Cases) {
    for (int Kind = 0; Kind < 2; ++Kind) {
      SCOPED_TRACE(std::string(C.Name) + (Kind ? " RLE" : " LZW"));
      const std::vector<uint8_t> Data = Kind ? Encode(TRLEEncoder{}, C.Pixels, C.W, C.H, C.Bits, 1 << C.Bits)
                                             : Encode(TLZWEncoder{}, C.Pixels, C.W, C.H, C.Bits, 1 << C.Bits);
      EXPECT_EQ(Data[0], std::max(C.Bits, 2));
      const TDecodedFrame F = RoundTrip(Data, C.W, C.H, C.Bits);
      EXPECT_EQ(F.Pixels, C.Pixels);
    }
  }
}

// Noise fills the string table: the codes widen to 12 bits, a clear code comes instead of code
// 4095, and the codes after it start at 9 bits again.
TEST(GifCompress, NoiseReachesTwelveBitCodesAndClears) {
  const std::vector<uint8_t> P = Noise(400 * 300, 99);
  const std::vector<uint8_t> Data = Encode(TLZWEncoder{}, P, 400, 300, 8, 256);
  const TCodeWalk W = WalkCodes(Data);
  EXPECT_EQ(W.MaxWidth, 12);
  EXPECT_GE(W.Clears, 3);  // the first code and several table refills
  EXPECT_EQ(W.Codes.front(), 256);
  EXPECT_EQ(W.Codes.back(), 257);
  for (size_t I = 1; I + 1 < W.Codes.size(); ++I)
    if (W.Codes[I] == 256) {
      EXPECT_EQ(W.Widths[I], 12) << "a clear comes once the table is full";
      EXPECT_EQ(W.Widths[I + 1], 9);
    }
  EXPECT_EQ(RoundTrip(Data, 400, 300, 8).Pixels, P);
}

// The code that follows the assignment of code 511 still has 9 bits; every later one 10.
TEST(GifCompress, WidthGrowsAfterTheFirstCodePastTheLargest) {
  const std::vector<uint8_t> P = Noise(600, 5);
  const TCodeWalk W = WalkCodes(Encode(TLZWEncoder{}, P, 600, 1, 8, 256));
  // Code k (k >= 1, after the clear) makes the decoder assign 258 + k - 2; the code after the one
  // that assigned 511 is code number 255.
  ASSERT_GT(W.Codes.size(), 300u);
  for (size_t I = 1; I <= 255; ++I) EXPECT_EQ(W.Widths[I], 9) << I;
  EXPECT_EQ(W.Widths[256], 10);
}

TEST(GifCompress, TwoColourFrameUsesMinimumCodeSizeTwo) {
  const std::vector<uint8_t> P = {0, 1, 1, 0};
  const std::vector<uint8_t> Data = Encode(TLZWEncoder{}, P, 2, 2, 1, 2);
  EXPECT_EQ(Data[0], 2);
  const TCodeWalk W = WalkCodes(Data);
  EXPECT_EQ(W.Codes.front(), 4);
  EXPECT_EQ(W.Codes.back(), 5);
  EXPECT_EQ(W.Widths.front(), 3);
}

// Every row exactly once, in the order of the four passes, for heights 1 to 9, with both
// encoders; giflib reads the lines in the file's order.
TEST(GifCompress, InterlacedFramesHoldEveryRowOnceInPassOrder) {
  for (int H = 1; H <= 9; ++H) {
    const int W = 5;
    std::vector<uint8_t> P(static_cast<size_t>(W * H));
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) P[Y * W + X] = static_cast<uint8_t>(Y);
    std::vector<int> Expected;
    for (int Y = 0; Y < H; Y += 8) Expected.push_back(Y);
    for (int Y = 4; Y < H; Y += 8) Expected.push_back(Y);
    for (int Y = 2; Y < H; Y += 4) Expected.push_back(Y);
    for (int Y = 1; Y < H; Y += 2) Expected.push_back(Y);
    for (int Kind = 0; Kind < 2; ++Kind) {
      SCOPED_TRACE("height " + std::to_string(H) + (Kind ? " RLE" : " LZW"));
      const std::vector<uint8_t> Data =
          Kind ? Encode(TRLEEncoder{}, P, W, H, 4, 16, true) : Encode(TLZWEncoder{}, P, W, H, 4, 16, true);
      const TDecodedFrame F = RoundTrip(Data, W, H, 4, true);
      ASSERT_EQ(F.StreamRows.size(), Expected.size());
      for (size_t I = 0; I < Expected.size(); ++I)
        EXPECT_EQ(F.StreamRows[I], std::vector<uint8_t>(W, static_cast<uint8_t>(Expected[I]))) << "line " << I;
      EXPECT_EQ(F.Pixels, P);
    }
  }
}

// The writer cuts bytes into blocks of 255 and one shorter block, never an empty one.
TEST(GifCompress, WriterCutsSubBlocks) {
  for (int N : {0, 1, 254, 255, 256, 510, 511, 1000}) {
    TMemoryStream M;
    {
      TGIFWriter W(M);
      const std::vector<uint8_t> In = Noise(static_cast<size_t>(N));
      for (uint8_t B : In) W.PutByte(B);
      W.Flush();
    }
    const std::vector<uint8_t> Out = Bytes(M);
    const TSubBlocks S = ReadSubBlocks(Out.data(), Out.size());
    EXPECT_EQ(S.Bytes, Noise(static_cast<size_t>(N))) << N;
    EXPECT_EQ(S.Consumed, Out.size()) << N;
    std::vector<int> Expected(static_cast<size_t>(N / 255), 255);
    if (N % 255) Expected.push_back(N % 255);
    EXPECT_EQ(S.Blocks, Expected) << N;
  }
}

// Image data of exactly 255 bytes is one full block and the terminator; 256 bytes are a full
// block and one of a byte.
TEST(GifCompress, ImageDataOnBlockBoundaries) {
  bool Found255 = false, Found256 = false;
  for (int W = 1; W < 2000 && !(Found255 && Found256); ++W) {
    const std::vector<uint8_t> P = Noise(static_cast<size_t>(W), 77);
    const std::vector<uint8_t> Data = Encode(TLZWEncoder{}, P, W, 1, 8, 256);
    const TSubBlocks S = ReadSubBlocks(Data.data() + 1, Data.size() - 1);
    if (S.Bytes.size() == 255) {
      Found255 = true;
      EXPECT_EQ(S.Blocks, std::vector<int>{255});
      EXPECT_EQ(Data.size(), 1u + 1 + 255 + 1);
      EXPECT_EQ(RoundTrip(Data, W, 1, 8).Pixels, P);
    }
    if (S.Bytes.size() == 256) {
      Found256 = true;
      EXPECT_EQ(S.Blocks, (std::vector<int>{255, 1}));
      EXPECT_EQ(RoundTrip(Data, W, 1, 8).Pixels, P);
    }
  }
  EXPECT_TRUE(Found255);
  EXPECT_TRUE(Found256);
}

TEST(GifCompress, PixelOutsideTheColourTableIsRefused) {
  const std::vector<uint8_t> P = {0, 1, 2, 3, 0};
  for (int Kind = 0; Kind < 2; ++Kind) {
    TMemoryStream M;
    std::unique_ptr<TGIFEncoder> E;
    if (Kind)
      E = std::make_unique<TRLEEncoder>();
    else
      E = std::make_unique<TLZWEncoder>();
    try {
      E->Compress(M, 2, 3, P.data(), false, 1, 5);
      ADD_FAILURE() << "no error";
    } catch (const GIFException& X) {
      EXPECT_STREQ(X.what(), "Color not in color table");
    }
  }
}

// Insert skips occupied slots and stores in the first empty one; with the probe walk of a key
// full, it reports so instead of looping, and lookups of absent keys still end.
TEST(GifCompress, HashTableProbesAreBounded) {
  THashTable T;
  std::vector<uint32_t> Stored;
  uint32_t Key = 0;
  // Keys in order fill the table; once the walk of a key has no empty slot left, Insert fails.
  for (; Stored.size() < 20000; ++Key) {
    if (!T.Insert(Key, static_cast<int32_t>(Key & 0xFFF))) break;
    Stored.push_back(Key);
  }
  EXPECT_LT(Stored.size(), 20000u) << "a full table must refuse";
  EXPECT_LE(Stored.size(), static_cast<size_t>(THashTable::Size));
  for (uint32_t K : Stored) ASSERT_EQ(T.Lookup(K), static_cast<int32_t>(K & 0xFFF)) << K;
  EXPECT_EQ(T.Lookup(0xFFFFE), -1);
  T.Clear();
  EXPECT_EQ(T.Lookup(Stored.front()), -1);
  // A key that was probed past an occupied slot is found again after the slot's key.
  THashTable U;
  const uint32_t A = 5;
  uint32_t B = A + 1;
  while (HashKey(B) != HashKey(A)) ++B;  // the same start slot
  U.Insert(A, 1);
  U.Insert(B, 2);
  EXPECT_EQ(U.Lookup(A), 1);
  EXPECT_EQ(U.Lookup(B), 2);
}

TEST(GifCompress, HashRoutines) {
  EXPECT_EQ(HashKey(0), 0);
  EXPECT_EQ(HashKey(0x123456 & 0xFFFFF), static_cast<int32_t>((((0x23456u >> 4) ^ 0x23456u) % 8009)));
  EXPECT_EQ(NextHashSlot(0), 8008);
  EXPECT_EQ(NextHashSlot(1), (1 - 8008 + 8009) % 8009);
  EXPECT_EQ(NextHashSlot(5000), 2 * 5000 - 8009);
}

}  // namespace
}  // namespace mq::test
