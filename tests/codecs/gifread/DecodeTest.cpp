// Reading files of tens of bytes: the signature and the block loop, the LZW decoder's edge
// cases, and every way a hostile file could make the decoder overrun, loop or allocate without
// bound. Where giflib reads a file too, the frames must be its frames.
#include <gtest/gtest.h>

#include "tests/codecs/gifread/GifReadSupport.h"

namespace mq::test {
namespace {

const TBytes Four = {0, 1, 1, 0};  // a 2 x 2 picture of the grey table's ends

TBytes TwoByTwo(const char* Signature = "GIF89a") { return TGifBuilder(2, 2, 1, Signature).Pixels(0, 0, 2, 2, Four).Trailer().Bytes; }

void ExpectLikeGiflib(const TBytes& File, const std::string& Name) {
  const TLoaded L = Load(File);
  const TOracle O = Oracle(File);
  ASSERT_EQ(O.Error, "") << Name;
  ASSERT_EQ(L.Error, "") << Name;
  ExpectSameAsGiflib(L, O.Gif, Name);
}

TEST(GifDecode, SignaturesAndBlockLoop) {
  struct TCase {
    const char* Name;
    TBytes File;
    std::string Error;
    int Frames;
    std::vector<std::string> Warnings;
  };
  const TBytes Plain = TwoByTwo();
  TBytes Junk = {'J', 'U', 'N', 'K'};
  Junk.insert(Junk.end(), Plain.begin(), Plain.end());
  TBytes ThreeJunk = {'J', 'U', 'N'};
  ThreeJunk.insert(ThreeJunk.end(), Plain.begin(), Plain.end());
  TBytes Zeros = TGifBuilder(2, 2).Raw({0, 0, 0}).Pixels(0, 0, 2, 2, Four).Raw({0, 0}).Pixels(0, 0, 2, 2, Four).Byte(0).Trailer().Bytes;
  TBytes NoTrailer = TwoByTwo();
  NoTrailer.pop_back();
  TBytes Unknown = TGifBuilder(2, 2).Pixels(0, 0, 2, 2, Four).Byte('X').Pixels(0, 0, 2, 2, Four).Trailer().Bytes;
  TBytes AfterTrailer = TwoByTwo();
  AfterTrailer.insert(AfterTrailer.end(), {'J', 'U', 'N', 'K'});
  const TCase Cases[] = {
      {"upper case", TwoByTwo(), "", 1, {}},
      {"lower case", TwoByTwo("gif89a"), "", 1, {}},
      {"87a", TwoByTwo("GIF87a"), "", 1, {}},
      {"version not looked at", TwoByTwo("GIF??a"), "", 1, {}},
      {"four bytes before", Junk, "", 1, {}},
      {"three bytes before", ThreeJunk, sBadSignature, 0, {}},
      {"not a GIF", TBytes(40, 'x'), sBadSignature, 0, {}},
      {"too short for a signature", {'G', 'I', 'F'}, sOutOfData, 0, {}},
      {"zero bytes between blocks", Zeros, "", 2, {}},
      {"no trailer", NoTrailer, "", 1, {}},
      {"bytes after the trailer", AfterTrailer, "", 1, {}},
      {"unknown block", Unknown, "", 1, {sUnknownBlock, sBadTrailer}},
      {"no frames", TGifBuilder(5, 5).Trailer().Bytes, "", 0, {}},
      {"nothing after the screen", TGifBuilder(5, 5, 0).Bytes, "", 0, {}},
      {"short global table", TBytes(Plain.begin(), Plain.begin() + 15), sOutOfData, 0, {}},
      {"short descriptor", TGifBuilder(2, 2).Raw({0x2C, 0, 0, 0}).Bytes, sOutOfData, 0, {}},
      {"short local table", TGifBuilder(2, 2).Raw({0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0x82, 1, 2, 3}).Bytes, sOutOfData, 0, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TLoaded L = Load(C.File);
    EXPECT_EQ(L.Error, C.Error);
    EXPECT_EQ(L.Gif->Images->Count(), C.Frames);
    EXPECT_EQ(L.Warnings, C.Warnings);
    // A failed load puts the stream back where loading began.
    if (!C.Error.empty()) EXPECT_EQ(L.EndPosition, 0);
  }
  // The frames that load are giflib's (which refuses the zero bytes between blocks).
  ExpectLikeGiflib(TwoByTwo("GIF87a"), "87a");
}

TEST(GifDecode, StreamEndsAfterTheTrailerAndFailuresKeepWhatWasRead) {
  const TBytes File = TwoByTwo();
  const TLoaded L = Load(File);
  EXPECT_EQ(L.EndPosition, static_cast<int64_t>(File.size()));
  // A second frame with a refused code size: the first frame stays, the stream goes back.
  const TBytes Bad = TGifBuilder(2, 2).Pixels(0, 0, 2, 2, Four).Image(0, 0, 2, 2, {12, 1, 0, 0}).Trailer().Bytes;
  const TLoaded B = Load(Bad);
  EXPECT_EQ(B.Error, sBadCodeSize);
  EXPECT_EQ(B.Gif->Images->Count(), 1);
  EXPECT_EQ(B.EndPosition, 0);
}

TEST(GifDecode, LzwEdgeCasesDecodeAsGiflibDoes) {
  TBytes Ramp(64);
  for (size_t I = 0; I < Ramp.size(); ++I) Ramp[I] = static_cast<uint8_t>(I % 4);
  // Without a leading clear code the decoder starts as after one.
  std::vector<int> NoClear(Ramp.begin(), Ramp.end());
  NoClear.push_back(5);
  // Codes that use strings of the table (a run of one colour).
  TBytes Run(100, 3);
  const TBytes RunData = Encode(TLZWEncoder(), Run, 10, 10, 2, 4);
  // More codes than the table holds, without a clear code: the widths stop at 12 bits and the
  // table stays full.
  const int Big = 5000;
  TBytes Saturated(Big);
  std::vector<int> Codes = {4};
  for (int I = 0; I < Big; ++I) {
    Saturated[static_cast<size_t>(I)] = static_cast<uint8_t>((I * 7) % 4);
    Codes.push_back(Saturated[static_cast<size_t>(I)]);
  }
  Codes.push_back(5);
  // Codes past the picture before the end code: the next frame still reads.
  std::vector<int> Extra(Four.begin(), Four.end());
  Extra.insert(Extra.begin(), 4);
  Extra.insert(Extra.end(), {1, 2, 3, 5});
  // Codes wider than a byte in sub-blocks of one byte: most codes span two or three blocks.
  TBytes Wide(1600);
  std::vector<int> WideCodes = {256};
  for (size_t I = 0; I < Wide.size(); ++I) {
    Wide[I] = static_cast<uint8_t>(I * 37 % 256);
    WideCodes.push_back(Wide[I]);
  }
  WideCodes.push_back(257);
  const struct {
    const char* Name;
    TBytes File;
  } Cases[] = {
      {"no leading clear code", TGifBuilder(8, 8, 2).Image(0, 0, 8, 8, PackCodes(2, NoClear)).Trailer().Bytes},
      {"strings", TGifBuilder(10, 10, 2).Image(0, 0, 10, 10, RunData).Trailer().Bytes},
      {"table saturated", TGifBuilder(100, 50, 2).Image(0, 0, 100, 50, PackCodes(2, Codes)).Trailer().Bytes},
      {"one-byte sub-blocks", TGifBuilder(8, 8, 2).Image(0, 0, 8, 8, PackCodes(2, NoClear, 1)).Trailer().Bytes},
      {"wide codes in one-byte sub-blocks", TGifBuilder(40, 40, 8).Image(0, 0, 40, 40, PackCodes(8, WideCodes, 1)).Trailer().Bytes},
      {"codes past the picture",
       TGifBuilder(2, 2).Image(0, 0, 2, 2, PackCodes(2, Extra)).Pixels(0, 0, 2, 2, {1, 1, 0, 0}).Trailer().Bytes},
      {"minimum code size 8", TGifBuilder(2, 2, 8).Pixels(0, 0, 2, 2, {255, 7, 0, 128}, 8).Trailer().Bytes},
  };
  for (const auto& C : Cases) ExpectLikeGiflib(C.File, C.Name);
  const TLoaded S = Load(Cases[2].File);
  EXPECT_EQ(S.Frame(0)->Data, Saturated);
  EXPECT_EQ(Load(Cases[4].File).Frame(0)->Data, Wide);
  // Minimum code size 1 (which giflib's encoder never writes and its decoder reads otherwise):
  // 2-bit codes after a clear, as for any other size.
  const TLoaded One = Load(TGifBuilder(2, 2).Pixels(0, 0, 2, 2, Four, 1).Trailer().Bytes);
  EXPECT_EQ(One.Frame(0)->Data, Four);
}

TEST(GifDecode, InterlacedFramesFillEveryRow) {
  for (int H : {1, 2, 3, 4, 5, 8, 9, 17}) {
    SCOPED_TRACE(H);
    const int W = 3;
    TBytes Rows(static_cast<size_t>(W * H));
    // The image data holds the rows in interlace order; row y is filled with y mod 4.
    TBytes Stream;
    for (int Start : {0, 4, 2, 1})
      for (int Y = Start; Y < H; Y += (Start == 0 ? 8 : Start == 4 ? 8 : Start == 2 ? 4 : 2))
        for (int X = 0; X < W; ++X) Stream.push_back(static_cast<uint8_t>(Y % 4));
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) Rows[static_cast<size_t>(Y * W + X)] = static_cast<uint8_t>(Y % 4);
    const TBytes File = TGifBuilder(W, H, 2).Pixels(0, 0, W, H, Stream, 2, true).Trailer().Bytes;
    const TLoaded L = Load(File);
    ASSERT_EQ(L.Error, "");
    EXPECT_EQ(L.Frame(0)->Data, Rows);
    ExpectLikeGiflib(File, "interlaced");
  }
}

TEST(GifDecode, ShortDataKeepsTheFillIndex) {
  // Two of six pixels, then the zero block without an end code.
  const TBytes Early = PackCodes(2, {4, 1, 2});
  const struct {
    const char* Name;
    TBytes File;
    TBytes Pixels;
    std::vector<std::string> Warnings;
  } Cases[] = {
      {"zero block before the end", TGifBuilder(3, 2, 2).Image(0, 0, 3, 2, Early).Trailer().Bytes, {1, 2, 0, 0, 0, 0},
       {sDecodeTooFewBits}},
      {"transparent frame", TGifBuilder(3, 2, 2).Control(0, 0, 3).Image(0, 0, 3, 2, Early).Trailer().Bytes,
       {1, 2, 0, 0, 3, 3}, {sDecodeTooFewBits}},
      {"end code before the end", TGifBuilder(3, 2, 2).Image(0, 0, 3, 2, PackCodes(2, {4, 1, 5})).Trailer().Bytes,
       {1, 0, 0, 0, 0, 0}, {}},
      {"no image data", TGifBuilder(3, 2, 2).Control(0, 0, 2).Image(0, 0, 3, 2, {}).Bytes, {2, 2, 2, 2, 2, 2}, {}},
      {"no sub-blocks", TGifBuilder(3, 2, 2).Image(0, 0, 3, 2, {2}).Bytes, {0, 0, 0, 0, 0, 0}, {}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TLoaded L = Load(C.File);
    ASSERT_EQ(L.Error, "");
    ASSERT_EQ(L.Gif->Images->Count(), 1);
    EXPECT_EQ(L.Frame(0)->Data, C.Pixels);
    EXPECT_EQ(L.Warnings, C.Warnings);
  }
  // A sub-block that claims more bytes than the file holds: what is there decodes.
  TBytes Cut = TGifBuilder(2, 2).Pixels(0, 0, 2, 2, Four).Bytes;
  const TBytes Whole = Cut;
  Cut.resize(Cut.size() - 2);  // the last data byte and the zero block
  const TLoaded L = Load(Cut);
  EXPECT_EQ(L.Error, "");
  EXPECT_EQ(L.Count(sOutOfData), 1);
  EXPECT_EQ(L.Frame(0)->Data, TBytes({0, 1, 1, 0}));
}

// After the end code inside the picture, the decoder has already passed the zero block: the
// frame after it is read from its own first byte.
TEST(GifDecode, EndCodeInsideThePictureLeavesTheNextBlock) {
  const TBytes File = TGifBuilder(3, 2, 2)
                          .Image(0, 0, 3, 2, PackCodes(2, {4, 1, 5}))
                          .Pixels(0, 0, 3, 2, {3, 3, 3, 2, 2, 2})
                          .Comment("after")
                          .Trailer()
                          .Bytes;
  const TLoaded L = Load(File);
  ASSERT_EQ(L.Error, "");
  ASSERT_EQ(L.Gif->Images->Count(), 3);
  EXPECT_EQ(L.Frame(1)->Data, TBytes({3, 3, 3, 2, 2, 2}));
  EXPECT_TRUE(L.Warnings.empty());
  EXPECT_EQ(L.EndPosition, static_cast<int64_t>(File.size()));
}

TEST(GifDecode, FramesOfNoSizeAndTrailingExtensions) {
  // A frame of width 0 takes the screen's size.
  const TLoaded Z = Load(TGifBuilder(3, 2, 2).Pixels(0, 0, 0, 2, {1, 1, 1, 2, 2, 2}).Trailer().Bytes);
  ASSERT_EQ(Z.Error, "");
  EXPECT_EQ(Z.Frame(0)->Width(), 3);
  EXPECT_EQ(Z.Frame(0)->Height(), 2);
  EXPECT_EQ(Z.Frame(0)->Data, TBytes({1, 1, 1, 2, 2, 2}));
  EXPECT_EQ(Z.Warnings, std::vector<std::string>{sBadDimension});
  // Extensions after the last image make a last frame without pixels.
  const TLoaded T = Load(TGifBuilder(2, 2).Pixels(0, 0, 2, 2, Four).Comment("end").Loop(2).Trailer().Bytes);
  ASSERT_EQ(T.Gif->Images->Count(), 2);
  EXPECT_TRUE(T.Frame(1)->Empty());
  ASSERT_EQ(T.Frame(1)->Extensions.Count(), 2);
  EXPECT_NE(dynamic_cast<TGIFCommentExtension*>(T.Frame(1)->Extensions.GetExtension(0)), nullptr);
  EXPECT_NE(dynamic_cast<TGIFAppExtNSLoop*>(T.Frame(1)->Extensions.GetExtension(1)), nullptr);
  // A frame reaching past the screen keeps the screen as it is.
  const TLoaded P = Load(TGifBuilder(2, 2).Pixels(1, 1, 2, 2, Four).Trailer().Bytes);
  EXPECT_EQ(P.Gif->GetWidth(), 2);
  EXPECT_EQ(P.Frame(0)->Left(), 1);
}

TEST(GifDecode, HostileFilesAreRefused) {
  // A chain of table entries through two of them, and one entry naming itself.
  const std::vector<int> Cycle = {8, 0, 0, 13, 12, 0, 12, 9};
  const std::vector<int> Self = {4, 0, 7, 7, 7, 5};
  const struct {
    const char* Name;
    TBytes File;
    std::string Error;
  } Cases[] = {
      {"code size 12", TGifBuilder(2, 2).Image(0, 0, 2, 2, {12, 2, 0xFF, 0xFF, 0}).Trailer().Bytes, sBadCodeSize},
      {"code size 143", TGifBuilder(2, 2).Image(0, 0, 2, 2, {143}).Bytes, sBadCodeSize},
      {"entries in a cycle", TGifBuilder(50, 50, 3).Image(0, 0, 50, 50, PackCodes(3, Cycle)).Trailer().Bytes,
       sDecodeCircular},
      {"entry naming itself", TGifBuilder(50, 50, 2).Image(0, 0, 50, 50, PackCodes(2, Self)).Trailer().Bytes,
       sDecodeCircular},
      {"screen of 2^32 pixels", TGifBuilder(65535, 65535, 0).Trailer().Bytes, sImageTooLarge},
      {"frame of 2^32 pixels", TGifBuilder(2, 2).Image(0, 0, 65535, 65535, {2, 0}).Bytes, sImageTooLarge},
      {"frame past 2^28 pixels", TGifBuilder(2, 2).Image(0, 0, 16385, 16384, {2, 0}).Bytes, sImageTooLarge},
      {"unknown extension", TGifBuilder(2, 2).Raw({0x21, 0x02, 0}).Pixels(0, 0, 2, 2, Four).Bytes, sUnknownExtension},
      {"label missing", TGifBuilder(2, 2).Byte(0x21).Bytes, sUnknownExtension},
      {"application block of 5", TGifBuilder(2, 2).Raw({0x21, 0xFF, 5, 1, 2, 3, 4, 5, 0}).Trailer().Bytes,
       sBadAppExtBlockSize},
      {"application block size missing", TGifBuilder(2, 2).Raw({0x21, 0xFF}).Bytes, sUnknownExtension},
      {"loop block at the end of the file", TGifBuilder(2, 2).Raw({0x21, 0xFF, 11}).Raw(TBytes{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}).Bytes,
       sUnknownExtension},
      {"loop count cut short", TGifBuilder(2, 2).Raw({0x21, 0xFF, 11}).Raw(TBytes{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1}).Bytes,
       sOutOfData},
      {"loop sub-block too short", TGifBuilder(2, 2).Raw({0x21, 0xFF, 11}).Raw(TBytes{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 2, 1, 5, 0}).Bytes,
       sInvalidData},
      {"buffer sub-block too short", TGifBuilder(2, 2).Raw({0x21, 0xFF, 11}).Raw(TBytes{'A', 'N', 'I', 'M', 'E', 'X', 'T', 'S', '1', '.', '0', 3, 2, 5, 0, 0}).Bytes,
       sInvalidData},
      {"text block cut short", TGifBuilder(2, 2).Raw({0x21, 0x01, 12, 0, 0}).Bytes, sOutOfData},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TLoaded L = Load(C.File);
    EXPECT_EQ(L.Error, C.Error);
    EXPECT_EQ(L.EndPosition, 0);
  }
}

TEST(GifDecode, TheFramesTogetherHaveACap) {
  const TBytes File = TGifBuilder(30, 30, 1).Pixels(0, 0, 30, 30, TBytes(900, 1)).Pixels(0, 0, 30, 30, TBytes(900, 0)).Trailer().Bytes;
  TLoaded L;
  L.Gif->MaxTotalPixels = 1500;
  TReadOnlyMemoryStream S(File.data(), static_cast<int64_t>(File.size()));
  try {
    L.Gif->LoadFromStream(S);
    ADD_FAILURE();
  } catch (const GIFException& E) {
    EXPECT_STREQ(E.what(), sFramesTooLarge);
  }
  EXPECT_EQ(L.Gif->Images->Count(), 1);
  L.Gif->MaxTotalPixels = 1800;
  S.SetPosition(0);
  L.Gif->LoadFromStream(S);
  EXPECT_EQ(L.Gif->Images->Count(), 2);
}

// Loop data that ends with the file, and skips over sub-blocks it does not know: the load ends.
TEST(GifDecode, LoopDataAtTheEndOfTheFile) {
  const TBytes Id = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  const struct {
    const char* Name;
    TBytes Data;
    int Loops;
  } Cases[] = {
      {"a sub-block of another id past the end", {200, 7}, 0},
      {"the id missing", {3}, 0},
      {"a loop count, then the end", {3, 1, 4, 0}, 4},
      {"a buffer size and a loop count", {5, 2, 1, 0, 0, 0, 3, 1, 9, 0, 0}, 9},
      {"an id of another kind", {3, 4, 4, 0, 0}, 0},
      {"only the low bits of an id count", {3, 9, 4, 0, 0}, 4},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TBytes File = TGifBuilder(2, 2).Raw({0x21, 0xFF, 11}).Raw(Id).Raw(C.Data).Bytes;
    const TLoaded L = Load(File);
    ASSERT_EQ(L.Error, "");
    ASSERT_EQ(L.Gif->Images->Count(), 1);
    auto* Loop = dynamic_cast<TGIFAppExtNSLoop*>(L.Frame(0)->Extensions.GetExtension(0));
    ASSERT_NE(Loop, nullptr);
    EXPECT_EQ(Loop->Loops, C.Loops);
  }
}

// A frame being freed after a failed load must not grow the screen to the bounds it was given.
TEST(GifDecode, AFailedFrameLeavesTheScreenAlone) {
  const TLoaded L = Load(ReadFile(std::string(MQ_TESTDATA_DIR) + "/gif/decompression_bomb.gif"));
  EXPECT_EQ(L.Error, sBadCodeSize);
  EXPECT_EQ(L.Gif->GetWidth(), 32);
  EXPECT_EQ(L.Gif->GetHeight(), 32);
  EXPECT_TRUE(L.Warnings.empty());
}

// A screen of size 0 under frames that are not: scaling and tiling still end.
TEST(GifDecode, ScreenOfNoSize) {
  const TBytes File = TGifBuilder(0, 0, 1).Pixels(0, 0, 2, 2, Four).Pixels(1, 0, 2, 2, Four).Trailer().Bytes;
  TLoaded L = Load(File);
  ASSERT_EQ(L.Error, "");
  EXPECT_EQ(L.Gif->GetWidth(), 0);
  const TRect R = L.Frame(1)->ScaleRect(Rect(0, 0, 30, 20));
  EXPECT_EQ(R, Rect(10, 0, 30, 20));
  TBitmap Target;
  Target.SetPixelFormat(TPixelFormat::pf24bit);
  Target.SetSize(16, 16);
  L.Gif->DrawOptions = (L.Gif->DrawOptions | drTile) & ~drAnimate;
  L.Gif->Draw(Target.Canvas(), Rect(0, 0, 16, 16));
  // The frame tiled to the corner: its pixel (1, 0) is white, (1, 1) black.
  EXPECT_EQ(Target.Canvas().GetPixel(15, 14), clWhite);
  EXPECT_EQ(Target.Canvas().GetPixel(15, 15), clBlack);
  L.Gif->DrawOptions |= drAnimate;
  L.Gif->Draw(Target.Canvas(), Rect(0, 0, 16, 16));
  TBitmap* B = L.Gif->GetBitmap();
  ASSERT_NE(B, nullptr);
  EXPECT_TRUE(B->Empty());
}

}  // namespace
}  // namespace mq::test
