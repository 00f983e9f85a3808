// Hand-made TIFF files for the header parser's rules and the hostile cases: byte-order twins,
// the defaults of missing tags, lists shorter or longer than they should be, lying counts and
// sizes, strips outside the file, colour maps beyond 768 values, the predictor on small samples,
// fractions over zero; and fax, word-aligned fax and ThunderScan strips made by hand, compared
// with libtiff's decoding of the same files.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "readers/GraphicStrings.h"
#include "tests/readers/decoders2/Bits.h"
#include "tests/readers/tiff/TiffSupport.h"

namespace mq {
namespace {

using namespace mqtest;
using TB = TTiffBuilder;

const std::string Invalid = "Cannot load image. Invalid or unexpected TIF/TIFF image format.";
const std::string NotSupported = "Cannot load image. The compression scheme is not supported for TIF/TIFF files.";

// Gray levels of a W x H picture, row after row.
TBytes Levels(uint32_t W, uint32_t H, int Seed = 0) {
  TBytes L;
  for (uint32_t Y = 0; Y < H; ++Y)
    for (uint32_t X = 0; X < W; ++X) L.push_back(static_cast<uint8_t>(X * 40 + Y * 7 + Seed));
  return L;
}

TBytes Rows(const TBytes& All, uint32_t W, uint32_t From, uint32_t Count) {
  return TBytes(All.begin() + From * W, All.begin() + (From + Count) * W);
}

Rgb GrayPicture(const TBytes& L, uint32_t W, uint32_t H) {
  Rgb R;
  R.W = static_cast<int>(W);
  R.H = static_cast<int>(H);
  for (const uint8_t V : L) R.Px.insert(R.Px.end(), {V, V, V});
  return R;
}

void ExpectPicture(const TLoaded& L, const Rgb& Want) {
  ASSERT_TRUE(L.Ok) << L.Error;
  EXPECT_TRUE(SamePicture(L.Pixels, Want)) << "size " << L.Pixels.W << "x" << L.Pixels.H;
}

void ExpectError(const TLoaded& L, const std::string& Start) {
  EXPECT_FALSE(L.Ok);
  EXPECT_EQ(L.Error.rfind(Start, 0), 0u) << L.Error;
}

TBytes Deflated(const TBytes& Data) {
  uLongf Size = compressBound(Data.size());
  TBytes Out(Size);
  EXPECT_EQ(compress2(Out.data(), &Size, Data.data(), Data.size(), 9), Z_OK);
  Out.resize(Size);
  return Out;
}

// A PackBits stream of literal packets.
TBytes Packbits(const TBytes& Data) {
  TBytes Out;
  for (size_t I = 0; I < Data.size(); I += 128) {
    const size_t N = std::min<size_t>(128, Data.size() - I);
    Out.push_back(static_cast<uint8_t>(N - 1));
    Out.insert(Out.end(), Data.begin() + static_cast<std::ptrdiff_t>(I), Data.begin() + static_cast<std::ptrdiff_t>(I + N));
  }
  return Out;
}

TEST(TIFFHandMade, ByteOrderTwinsGiveOnePictureWithTwoShortsInTheValueField) {
  const uint32_t W = 5, H = 5;
  const TBytes L = Levels(W, H);
  for (const bool Big : {false, true}) {
    SCOPED_TRACE(Big ? "MM" : "II");
    // Two strips: StripOffsets and StripByteCounts are two SHORTs each, inside their fields.
    const TBytes F = Basic(Big, W, H, 1, 8, 1, 1, 3).Strip(Rows(L, W, 0, 3)).Strip(Rows(L, W, 3, 2)).Build();
    ExpectPicture(LoadWith(F), GrayPicture(L, W, H));
    // 16-bit gray: the converter swaps the words of "MM" files.
    TBytes Words;
    for (const uint8_t V : L) {
      const uint16_t Word = static_cast<uint16_t>(V * 257);
      if (Big) Words.insert(Words.end(), {uint8_t(Word >> 8), uint8_t(Word)});
      else Words.insert(Words.end(), {uint8_t(Word), uint8_t(Word >> 8)});
    }
    ExpectPicture(LoadWith(Basic(Big, W, H, 1, 16, 1, 1).Strip(Words).Build()), GrayPicture(L, W, H));
  }
}

TEST(TIFFHandMade, RowsPerStripDefaultsAndShortLists) {
  const uint32_t W = 4, H = 5;
  const TBytes L = Levels(W, H);
  // Without tag 278 a single strip holds every row.
  ExpectPicture(LoadWith(Basic(false, W, H, 1, 8, 1, 1).Strip(L).Build()), GrayPicture(L, W, H));
  // FFFFFFFF means the same; a huge count is held at the height.
  for (const uint64_t Rows : {uint64_t{0xFFFFFFFF}, uint64_t{0xFFFFFFFE}, uint64_t{87382}})
    ExpectPicture(LoadWith(Basic(false, W, H, 1, 8, 1, 1, static_cast<uint32_t>(Rows)).Strip(L).Build()),
                  GrayPicture(L, W, H));
  // Fewer values than strips: the last value goes on (1, 2, 2).
  TB B = Basic(false, W, H, 1, 8, 1, 1);
  B.Tag(278, TB::Long, {1, 2}).Strip(Rows(L, W, 0, 1)).Strip(Rows(L, W, 1, 2)).Strip(Rows(L, W, 3, 2));
  ExpectPicture(LoadWith(B.Build()), GrayPicture(L, W, H));
  // A strip of no rows would never end the picture.
  ExpectError(LoadWith(Basic(false, W, H, 1, 8, 1, 1).Tag(278, TB::Long, {0}).Strip(L).Build()), Invalid);
}

TEST(TIFFHandMade, RowsPerStripTimesBytesPerLineCannotWrap) {
  // 16384 RGB pixels make 49152 bytes a row; 87382 rows of it pass 2^32. Held at the height.
  const uint32_t W = 16384, H = 2;
  TBytes Pixels(size_t{W} * H * 3);
  for (size_t I = 0; I < Pixels.size(); ++I) Pixels[I] = static_cast<uint8_t>(I / 3 + I % 3);
  const TLoaded L = LoadWith(Basic(false, W, H, 3, 8, 1, 2, 87382).Strip(Pixels).Build());
  ASSERT_TRUE(L.Ok) << L.Error;
  EXPECT_EQ(L.Pixels.Px, Pixels);
}

TEST(TIFFHandMade, CompressionsTheReaderDoesNotDecodeAreRefused) {
  const TBytes L = Levels(4, 4);
  for (const uint64_t Compression : {uint64_t{5}, uint64_t{4}, uint64_t{6}, uint64_t{32766}, uint64_t{34661}, uint64_t{99}})
    ExpectError(LoadWith(Basic(false, 4, 4, 1, 8, static_cast<uint16_t>(Compression), 1).Strip(L).Build()), NotSupported);
  // No Compression tag at all.
  TB B(false);
  B.Long1(256, 4).Long1(257, 4).Short1(258, 8).Short1(262, 1).Strip(L);
  ExpectError(LoadWith(B.Build()), NotSupported);
}

TEST(TIFFHandMade, PredictorOnAOnePixelWideRowChangesNothing) {
  const TBytes L = Levels(1, 6);
  TB B = Basic(false, 1, 6, 1, 8, 8, 1);
  B.Short1(317, 2).Strip(Deflated(L));
  ExpectPicture(LoadWith(B.Build()), GrayPicture(L, 1, 6));
}

TEST(TIFFHandMade, PredictorOnSamplesSmallerThanAByteStaysInTheRow) {
  // 20 one-bit pixels: a row of 3 bytes, differenced byte by byte within it.
  const uint32_t W = 20, H = 4;
  TBytes Coded = {0x80, 0x01, 0x7F, 0x00, 0x10, 0x20, 0xFF, 0x01, 0x01, 0x11, 0x22, 0x33};
  TB B = Basic(true, W, H, 1, 1, 8, 1);
  B.Short1(317, 2).Strip(Deflated(Coded));
  const TLoaded L = LoadWith(B.Build());
  ASSERT_TRUE(L.Ok) << L.Error;
  for (uint32_t Y = 0; Y < H; ++Y) {
    uint8_t Sum = 0;
    for (uint32_t I = 0; I < 3; ++I) {
      Sum = static_cast<uint8_t>(Sum + Coded[Y * 3 + I]);
      for (uint32_t Bit = 0; Bit < 8 && I * 8 + Bit < W; ++Bit) {
        const uint8_t Want = (Sum >> (7 - Bit)) & 1 ? 255 : 0;
        EXPECT_EQ(L.Pixels.At(static_cast<int>(I * 8 + Bit), static_cast<int>(Y))[0], Want) << Y << "," << I * 8 + Bit;
      }
    }
  }
}

TEST(TIFFHandMade, ResolutionsAndFractionsOverZero) {
  const TBytes L = Levels(2, 2);
  const auto Header = [&](TB B) {
    const TBytes F = B.Strip(L).Build();
    TReadOnlyMemoryStream S(F.data(), static_cast<int64_t>(F.size()));
    TTIFFGraphic R;
    EXPECT_TRUE(R.ReadHeaderProperties(S, 0));
    return std::pair<float, float>(R.ImageProperties.XResolution, R.ImageProperties.YResolution);
  };
  auto B = Basic(false, 2, 2, 1, 8, 1, 1);
  B.Rational1(282, 300, 1).Rational1(283, 150, 2);
  EXPECT_EQ(Header(B), std::make_pair(300.0f, 75.0f));
  B.Short1(296, 3);
  EXPECT_EQ(Header(B), std::make_pair(300.0f * 2.54f, 75.0f * 2.54f));
  auto Zero = Basic(true, 2, 2, 1, 8, 1, 1);
  Zero.Rational1(282, 300, 0).Rational1(283, 72, 1);
  EXPECT_EQ(Header(Zero), std::make_pair(0.0f, 72.0f));
}

TEST(TIFFHandMade, LyingCountsAreBoundedByTheFile) {
  const TBytes L = Levels(4, 4);
  // A tag the reader never reads may lie freely.
  auto Harmless = Basic(false, 4, 4, 1, 8, 1, 1);
  Harmless.Tag(270, TB::Ascii, {'h', 'i', 0, 0, 0}, 0xFFFFFFFF).Strip(L);
  ExpectPicture(LoadWith(Harmless.Build()), GrayPicture(L, 4, 4));
  // Lists it reads: counts up to 2^32 values past the end of the file.
  for (const uint16_t Tag : {uint16_t{258}, uint16_t{278}, uint16_t{279}, uint16_t{338}}) {
    SCOPED_TRACE(Tag);
    TB B(false);
    B.Long1(256, 4).Long1(257, 4).Short1(259, 1).Short1(262, 1).Short1(277, 1);
    if (Tag != 258) B.Short1(258, 8);
    B.Tag(Tag, TB::Long, {1, 2}, 0xFFFFFFF0).Strip(L);
    if (Tag == 279) B.NoByteCounts();
    ExpectError(LoadWith(B.Build()), Invalid);
  }
  TB Offsets = Basic(false, 4, 4, 1, 8, 1, 1);
  Offsets.Tag(273, TB::Long, {8, 9}, 0x7FFFFFFF).NoOffsets().Strip(L);
  ExpectError(LoadWith(Offsets.Build()), Invalid);
}

TEST(TIFFHandMade, BitsAndSamplesAreCheckedBeforeTheirProduct) {
  const TBytes L = Levels(4, 4);
  const struct {
    uint16_t Samples, Bits;
  } Cases[] = {{8, 32}, {1, 256}, {300, 8}, {5, 8}, {1, 0}, {0, 8}, {1, 17}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Samples) + " x " + std::to_string(C.Bits));
    TB B(false);
    B.Long1(256, 4).Long1(257, 4).Short1(258, C.Bits).Short1(259, 1).Short1(262, 1).Short1(277, C.Samples).Strip(L);
    ExpectError(LoadWith(B.Build()), Invalid);
  }
}

TEST(TIFFHandMade, StripByteCountsMissingShortOrPastTheFile) {
  const uint32_t W = 6, H = 6;
  const TBytes L = Levels(W, H);
  const auto Strips = [&](TB B) {
    return B.Strip(Packbits(Rows(L, W, 0, 2))).Strip(Packbits(Rows(L, W, 2, 2))).Strip(Packbits(Rows(L, W, 4, 2)));
  };
  const Rgb Want = GrayPicture(L, W, H);
  ExpectPicture(LoadWith(Strips(Basic(false, W, H, 1, 8, 32773, 1, 2)).NoByteCounts().Build()), Want);
  ExpectPicture(LoadWith(Strips(Basic(true, W, H, 1, 8, 32773, 1, 2)).ByteCounts({13}).Build()), Want);
  ExpectPicture(LoadWith(Strips(Basic(false, W, H, 1, 8, 32773, 1, 2)).ByteCounts({13, 0xFFFFFFFF, 4000000000}).Build()),
                Want);
}

TEST(TIFFHandMade, StripsOutsideTheFile) {
  const uint32_t W = 4, H = 4;
  const TBytes L = Levels(W, H);
  // All of them: nothing to show, refused instead of a blank picture.
  for (const uint16_t Compression : {uint16_t{1}, uint16_t{32773}, uint16_t{8}})
    ExpectError(LoadWith(Basic(false, W, H, 1, 8, Compression, 1).Strip(L).OffsetShift(1000000).Build()), Invalid);
  // One of two: its rows stay black.
  TB B = Basic(false, W, H, 1, 8, 1, 1, 2);
  B.Strip(Rows(L, W, 0, 2)).Tag(273, TB::Long, {8, 0xFFFFFF00}).NoOffsets().ByteCounts({8, 8});
  TBytes Half = Rows(L, W, 0, 2);
  Half.resize(L.size(), 0);
  ExpectPicture(LoadWith(B.Build()), GrayPicture(Half, W, H));
  // No strips at all.
  ExpectError(LoadWith(Basic(false, W, H, 1, 8, 1, 1).Build()), Invalid);
}

TEST(TIFFHandMade, PicturesLargerThanTheirDataCanDescribeAreRefusedFirst) {
  // 16384 x 16384 from a strip of 16 bytes: uncompressed, and PackBits at its best.
  ExpectError(LoadWith(Basic(false, 16384, 16384, 1, 8, 1, 1).Strip(TBytes(16, 1)).Build()), Invalid);
  ExpectError(LoadWith(Basic(false, 16384, 16384, 1, 8, 32773, 1).Strip({0x81, 0x55, 0x81, 0x55}).Build()), Invalid);
  ExpectError(LoadWith(Basic(false, 65536, 1, 1, 8, 1, 1).Strip(TBytes(65536, 1)).Build()), Invalid);
}

TEST(TIFFHandMade, ColourMaps) {
  const uint32_t W = 16, H = 2;
  TBytes Indices(W * H);
  for (size_t I = 0; I < Indices.size(); ++I) Indices[I] = static_cast<uint8_t>(I * 17 % 256);
  // 3 x 300 values: the planes start at 0, 300 and 600, each read for its first 256 entries.
  std::vector<uint64_t> Map(900);
  for (size_t I = 0; I < 300; ++I) {
    Map[I] = I * 200;
    Map[300 + I] = 65535 - I * 100;
    Map[600 + I] = (I * 997) % 65536;
  }
  for (const bool Big : {false, true}) {
    SCOPED_TRACE(Big ? "MM" : "II");
    TB B = Basic(Big, W, H, 1, 8, 1, 3);
    B.Tag(320, TB::Short, Map).Strip(Indices);
    const TLoaded L = LoadWith(B.Build());
    ASSERT_TRUE(L.Ok) << L.Error;
    EXPECT_EQ(L.Bits, 8);
    for (size_t I = 0; I < Indices.size(); ++I) {
      const uint8_t* P = L.Pixels.Px.data() + I * 3;
      const size_t J = Indices[I];
      EXPECT_EQ(P[0], Map[J] * 255 / 65535) << I;
      EXPECT_EQ(P[1], Map[300 + J] * 255 / 65535) << I;
      EXPECT_EQ(P[2], Map[600 + J] * 255 / 65535) << I;
    }
  }
  // A palette picture without its map would be black: refused.
  ExpectError(LoadWith(Basic(false, W, H, 1, 8, 1, 3).Strip(Indices).Build()), Invalid);
  TB Short = Basic(false, W, H, 1, 8, 1, 3);
  Short.Tag(320, TB::Short, {1, 2}).Strip(Indices);
  ExpectError(LoadWith(Short.Build()), Invalid);
}

TEST(TIFFHandMade, SixteenBitIndicesTakeTheirEntriesFromTheWholeMap) {
  // 65536 entries a plane; index i shows entry i, narrowed to 8 bits and spread as the bitmap's.
  std::vector<uint64_t> Map(3 * 65536);
  for (size_t I = 0; I < 65536; ++I) {
    Map[I] = I;
    Map[65536 + I] = 65535 - I;
    Map[131072 + I] = (I * 7) % 65536;
  }
  TBytes Indices;
  for (const uint16_t V : {uint16_t{0}, uint16_t{257}, uint16_t{65535}, uint16_t{257 * 100}})
    Indices.insert(Indices.end(), {uint8_t(V), uint8_t(V >> 8)});
  TB B = Basic(false, 4, 1, 1, 16, 1, 3);
  B.Tag(320, TB::Short, Map).Strip(Indices);
  const TLoaded L = LoadWith(B.Build());
  ASSERT_TRUE(L.Ok) << L.Error;
  const size_t Entries[] = {0, 257, 65535, 25700};
  for (size_t K = 0; K < 4; ++K) {
    const size_t I = Entries[K];
    EXPECT_EQ(L.Pixels.Px[K * 3], Map[I] * 255 / 65535) << K;
    EXPECT_EQ(L.Pixels.Px[K * 3 + 1], Map[65536 + I] * 255 / 65535) << K;
    EXPECT_EQ(L.Pixels.Px[K * 3 + 2], Map[131072 + I] * 255 / 65535) << K;
  }
}

// A JPEG of W x H with the sampling, as a strip of a hand-made YCbCr TIFF.
TBytes JpegStrip(int W, int H, const char* Sampling) {
  const std::string In = WriteFixture("strip.ppm", Netpbm(W, H, 3, 5));
  bool Ok;
  const std::string Out = RunCapture({"cjpeg", "-quality", "90", "-sample", Sampling, In}, Ok);
  EXPECT_TRUE(Ok);
  return {Out.begin(), Out.end()};
}

Rgb JpegReference(const TBytes& Jpeg) {
  Rgb R;
  EXPECT_TRUE(DecodeIndependently(WriteFixture("strip.jpg", Jpeg), R));
  return R;
}

TEST(TIFFHandMade, YCbCrSubSamplingInTheValueFieldAndWithTooFewValues) {
  const TBytes J21 = JpegStrip(24, 16, "2x1");
  const TBytes J22 = JpegStrip(24, 16, "2x2");
  for (const bool Big : {false, true}) {
    SCOPED_TRACE(Big ? "MM" : "II");
    TB B = Basic(Big, 24, 16, 3, 8, 7, 6);
    B.Short1(284, 1).Tag(530, TB::Short, {2, 1}).Strip(J21);
    ExpectPicture(LoadWith(B.Build()), JpegReference(J21));
    // One value instead of two: the default 2 x 2, as for no tag.
    TB One = Basic(Big, 24, 16, 3, 8, 7, 6);
    One.Short1(284, 1).Tag(530, TB::Short, {2}).Strip(J22);
    ExpectPicture(LoadWith(One.Build()), JpegReference(J22));
    TB None = Basic(Big, 24, 16, 3, 8, 7, 6);
    None.Short1(284, 1).Strip(J22);
    ExpectPicture(LoadWith(None.Build()), JpegReference(J22));
  }
  // Without PlanarConfiguration the samples are contiguous, as the tag's default says.
  TB NoPlanar = Basic(false, 24, 16, 3, 8, 7, 6);
  NoPlanar.Strip(J22);
  ExpectPicture(LoadWith(NoPlanar.Build()), JpegReference(J22));
}

TEST(TIFFHandMade, JpegStripsThatDoNotFitAreRefusedWithTheDecodersText) {
  const TBytes J = JpegStrip(24, 16, "2x2");
  TB B = Basic(false, 24, 15, 3, 8, 7, 6);
  B.Short1(284, 1).Strip(J);
  ExpectError(LoadWith(B.Build()), rsJPEGStripSize);
  TB Garbage = Basic(false, 24, 16, 3, 8, 7, 6);
  Garbage.Short1(284, 1).Strip(TBytes(400, 0x33));
  ExpectError(LoadWith(Garbage.Build()), "JPEG error #");
}

// ---------------------------------------------------------------------------------------------
// Fax and ThunderScan strips by hand, compared with libtiff's own decoding of the file.

// Ours of File against libtiff's decoding of Reference (File itself unless given).
void ExpectAsLibtiff(const TBytes& File, const char* Name, const TBytes& Reference = {}) {
  const std::string Path = WriteFixture(Name, Reference.empty() ? File : Reference);
  const TLoaded Ours = LoadWith(File);
  ASSERT_TRUE(Ours.Ok) << Ours.Error;
  Rgb Theirs;
  ASSERT_TRUE(LoadWithStandIn(Path, Theirs));
  std::string Diff;
  for (size_t I = 0; I < Ours.Pixels.Px.size() && I < Theirs.Px.size(); I += 3)
    if (Ours.Pixels.Px[I] != Theirs.Px[I]) Diff += " " + std::to_string(I / 3);
  EXPECT_TRUE(SamePicture(Ours.Pixels, Theirs)) << Name << " pixels" << Diff;
}

const std::string White0 = "00110101", White2 = "0111", White3 = "1000", White7 = "1111", White8 = "10011";
const std::string Black1 = "010", Black3 = "10", Black8 = "000101";

// Coded rows one after the other, each padded with zeros to a multiple of Bits.
std::string Aligned(const std::vector<std::string>& Rows, size_t Bits) {
  std::string All;
  for (std::string R : Rows) {
    while (R.size() % Bits) R += '0';
    All += R;
  }
  return All;
}

// Word-aligned rows (32771) are compared with the same rows byte-aligned (compression 2) as
// libtiff reads them: libtiff's own 32771 alignment moves on a word too far whenever its
// look-ahead has fetched a byte of the next word, which the row's last code may well make it do.
TEST(TIFFHandMade, ModifiedHuffmanStripsReadAsLibtiffReadsThem) {
  // Rows of 8: one black pixel first; 2 white, 3 black, 3 white; all black; all white. Each
  // row starts on a new byte (compression 2) or a new 16-bit word (32771).
  const std::vector<std::string> Coded = {White0 + Black1 + White7, White2 + Black3 + White3, White0 + Black8, White8};
  const std::string Bytes = Aligned(Coded, 8), Words = Aligned(Coded, 16);
  for (const bool Big : {false, true}) {
    TB MH = Basic(Big, 8, 4, 1, 1, 2, 0);
    ExpectAsLibtiff(MH.Strip(FromBits(Bytes)).Build(), "mh.tif");
    TB MHW = Basic(Big, 8, 4, 1, 1, 32771, 0);
    ExpectAsLibtiff(MHW.Strip(FromBits(Words)).Build(), "mhw.tif", MH.Build());
    const TLoaded L = LoadWith(MHW.Build());
    ASSERT_TRUE(L.Ok);
    // White is 0 with min-is-white: the first row has one black pixel.
    EXPECT_EQ(L.Pixels.At(0, 0)[0], 0);
    EXPECT_EQ(L.Pixels.At(1, 0)[0], 255);
  }
  // Fill order 2.
  TBytes Reversed = FromBits(Bytes);
  for (uint8_t& B : Reversed) {
    uint8_t R = 0;
    for (int I = 0; I < 8; ++I)
      if (B & (1 << I)) R |= static_cast<uint8_t>(0x80 >> I);
    B = R;
  }
  TB Lsb = Basic(false, 8, 4, 1, 1, 2, 0);
  ExpectAsLibtiff(Lsb.Short1(266, 2).Strip(Reversed).Build(), "mhlsb.tif");
}

TEST(TIFFHandMade, WordAlignedRowsOfAnOddByteCount) {
  // 24 pixels (3 bytes a row): rows stay 3 bytes apart in the picture, only the coded rows are
  // word-aligned. White 24 (0101000), black 24 (00000010111), white 8 + black 8 + white 8.
  const std::vector<std::string> Coded = {"0101000", White0 + "00000010111", White8 + Black8 + White8};
  const std::string Bytes = Aligned(Coded, 8), Words = Aligned(Coded, 16);
  ExpectAsLibtiff(Basic(true, 24, 3, 1, 1, 32771, 0).Strip(FromBits(Words)).Build(), "mhw24.tif",
                  Basic(true, 24, 3, 1, 1, 2, 0).Strip(FromBits(Bytes)).Build());
}

TEST(TIFFHandMade, ThunderScanStripsReadAsLibtiffReadsThem) {
  // 6 pixels (3 bytes) a row: raw 5 and a run of three, the delta code 0x6B (two skips and
  // -1), a raw 1; raw 8 and three-bit deltas (+1 -1), two-bit deltas (+1 +0 +0); raw 15 and a
  // run of one, raw 3 and a run of two, raw 7.
  const TBytes Codes = {0xC5, 0x03, 0x6B, 0xC1, 0xC8, 0x8F, 0x50, 0xCF, 0x01, 0xC3, 0x02, 0xC7};
  TB B = Basic(false, 6, 3, 1, 4, 32809, 1);
  ExpectAsLibtiff(B.Strip(Codes).Build(), "thunder.tif");
}

TEST(TIFFHandMade, FaxAndThunderScanNeedTheirDepths) {
  ExpectError(LoadWith(Basic(false, 8, 1, 1, 8, 2, 0).Strip(FromBits(White8)).Build()), Invalid);
  ExpectError(LoadWith(Basic(false, 8, 1, 1, 8, 32809, 0).Strip({0xC1}).Build()), Invalid);
  // Two-dimensional Group 3 coding is not decoded.
  TB G3 = Basic(false, 8, 1, 1, 1, 3, 0);
  ExpectError(LoadWith(G3.Long1(292, 1).Strip(FromBits(White8)).Build()), NotSupported);
}

TEST(TIFFHandMade, TiledFilesAreLeftEmptyWithOnlyTheEndingNotification) {
  const TBytes L = Levels(16, 16);
  TB B = Basic(false, 16, 16, 1, 8, 1, 1);
  B.Long1(322, 16).Long1(323, 16).Tag(324, TB::Long, {8}).Tag(325, TB::Long, {256}).Bytes(999, TB::Undefined, L);
  const TBytes F = B.Build();
  TReadOnlyMemoryStream S(F.data(), static_cast<int64_t>(F.size()));
  TTIFFGraphic R;
  std::vector<TProgressStage> Stages;
  R.OnProgress = [&](TObject*, TProgressStage Stage, uint8_t, bool, const TRect&, const std::string&) { Stages.push_back(Stage); };
  R.LoadFromStream(S);
  EXPECT_TRUE(R.Empty());
  EXPECT_EQ(Stages, std::vector<TProgressStage>{TProgressStage::psEnding});
}

TEST(TIFFHandMade, DirectoriesByIndexAndChainsThatLoop) {
  const std::string Two = TestData("tiff/test_two_ifds.tif");
  const TBytes F = ReadAll(Two);
  TReadOnlyMemoryStream S(F.data(), static_cast<int64_t>(F.size()));
  TTIFFGraphic R;
  EXPECT_TRUE(R.ReadHeaderProperties(S, 1));
  S.Seek(0, TSeekOrigin::soBeginning);
  EXPECT_FALSE(R.ReadHeaderProperties(S, 2));
  const TBytes Loop = ReadAll(TestData("tiff/test_ifd_loop_to_self.tif"));
  TReadOnlyMemoryStream L(Loop.data(), static_cast<int64_t>(Loop.size()));
  EXPECT_TRUE(R.ReadHeaderProperties(L, 1000));
}

TEST(TIFFHandMade, ContentTestAndWriter) {
  const TBytes F = Basic(false, 2, 2, 1, 8, 1, 1).Strip(Levels(2, 2)).Build();
  const struct {
    TBytes Bytes;
    bool Readable;
  } Cases[] = {
      {F, true},
      {Basic(true, 2, 2, 1, 8, 1, 1).Strip(Levels(2, 2)).Build(), true},
      {TBytes(F.begin(), F.begin() + 8), false},      // nothing after the header
      {{'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0}, false},   // BigTIFF
      {{'I', 'I', 42, 0, 200, 0, 0, 0, 0, 0}, false},  // the directory past the end
      {{'M', 'I', 42, 0, 8, 0, 0, 0, 0, 0}, false},
  };
  for (const auto& C : Cases) {
    TReadOnlyMemoryStream S(C.Bytes.data(), static_cast<int64_t>(C.Bytes.size()));
    S.Seek(1, TSeekOrigin::soBeginning);
    S.Seek(0, TSeekOrigin::soBeginning);
    EXPECT_EQ(TTIFFGraphic::IsReadableStream(S), C.Readable);
    EXPECT_EQ(S.Position(), 0);
  }
  // The writer stores nothing.
  TTIFFGraphic R;
  TMemoryStream Out;
  R.SaveToStream(Out);
  EXPECT_EQ(Out.Size(), 0);
}

}  // namespace
}  // namespace mq
