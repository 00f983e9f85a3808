// The imaging layer's behaviour that the picture code relies on: pixel formats by kind of file,
// hostile input, regular files only, encoders by MIME type, writing and reading back, the scaler
// and the area copy.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <zlib.h>

#include "platform/gdiplus/GdiPlus.h"
#include "tests/platform/gdiplus/BitmapSupport.h"
#include "tests/platform/gdiplus/IndependentDecoder.h"

namespace mq {
namespace {

using mqtest::ReadAll;
using mqtest::TestData;

// A 24-bit BMP image of one colour.
std::vector<uint8_t> ConstantBmp(int W, int H, uint8_t B, uint8_t G, uint8_t R) {
  // BMP rows are padded to a multiple of four bytes: a width of 53 gives 159 bytes of pixels and a
  // stride of 160.
  const int Stride = (W * 3 + 3) & ~3;
  // 54 is the 14-byte file header plus the 40-byte info header. Fields not set below stay zero,
  // which also means no compression.
  std::vector<uint8_t> F(54 + size_t(Stride) * H, 0);
  // memcpy copes with the fields at odd alignments such as 2 and 18. It writes in the host's byte
  // order, which matches the format on little-endian machines.
  auto P32 = [&](size_t At, uint32_t V) { std::memcpy(F.data() + At, &V, 4); };
  F[0] = 'B';
  F[1] = 'M';
  P32(2, static_cast<uint32_t>(F.size()));
  P32(10, 54);
  P32(14, 40);
  P32(18, static_cast<uint32_t>(W));
  P32(22, static_cast<uint32_t>(H));
  F[26] = 1;
  F[28] = 24;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      // Rows are stored bottom-up in such a file, which makes no difference while the picture has
      // one colour.
      uint8_t* Px = F.data() + 54 + size_t(Y) * Stride + X * 3;
      Px[0] = B;
      Px[1] = G;
      Px[2] = R;
    }
  return F;
}

TEST(GdiPlusFormats, EachKindOfFileArrivesInItsPixelFormat) {
  const struct {
    const char* File;
    PixelFormat Expected;
  } Cases[] = {
      {"bmp/g_pal1.bmp", PixelFormat1bppIndexed},
      {"bmp/g_pal4.bmp", PixelFormat4bppIndexed},
      {"bmp/g_pal4rle.bmp", PixelFormat4bppIndexed},
      {"bmp/g_pal8rle.bmp", PixelFormat8bppIndexed},
      {"bmp/g_pal8os2.bmp", PixelFormat8bppIndexed},
      {"bmp/g_rgb16-565.bmp", PixelFormat24bppRGB},
      {"bmp/g_rgb24.bmp", PixelFormat24bppRGB},
      {"bmp/g_rgb32.bmp", PixelFormat24bppRGB},
      {"bmp/V4_A8_R8_G8_B8.bmp", PixelFormat32bppARGB},
      {"jpeg/hopper.jpg", PixelFormat24bppRGB},
      {"jpeg/hopper_gray.jpg", PixelFormat8bppIndexed},
      {"jpeg/pil_sample_cmyk.jpg", PixelFormat24bppRGB},
      {"png/basn3p01.png", PixelFormat1bppIndexed},
      {"png/basn3p02.png", PixelFormat4bppIndexed},
      {"png/basn3p08.png", PixelFormat8bppIndexed},
      {"png/basn0g04.png", PixelFormat8bppIndexed},
      {"png/basn2c16.png", PixelFormat24bppRGB},
      {"png/basn4a08.png", PixelFormat32bppARGB},
      {"png/basn6a08.png", PixelFormat32bppARGB},
      {"png/tbrn2c08.png", PixelFormat32bppARGB},
      {"gif/hopper.gif", PixelFormat8bppIndexed},
      {"tiff/miniswhite-1c-1b.tiff", PixelFormat1bppIndexed},
      {"tiff/palette-1c-4b.tiff", PixelFormat4bppIndexed},
      {"tiff/minisblack-1c-8b.tiff", PixelFormat8bppIndexed},
      {"tiff/rgb-3c-8b.tiff", PixelFormat24bppRGB},
      {"tiff/strike.tif", PixelFormat32bppARGB},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.File);
    Bitmap B;
    // Stops the test if the file does not load, since FormatOf needs an image.
    ASSERT_EQ(Load(TestData(C.File), B), Ok);
    EXPECT_EQ(FormatOf(B.B), C.Expected);
    // Only jpeg/hopper_gray.jpg has "gray" in its name, so the palette check applies to that one
    // row.
    if (C.Expected == PixelFormat8bppIndexed && std::strstr(C.File, "gray")) {
      const uint32_t* Pal;
      int32_t N;
      GdipGetImagePaletteEntries(B.B, &Pal, &N);
      ASSERT_EQ(N, 256);
      // The palette has to be an opaque grey ramp, so that an index is its own brightness: entry
      // 0x80 must be 0xFF808080.
      for (int I = 0; I < 256; ++I) EXPECT_EQ(Pal[I], 0xFF000000u | (uint32_t(I) * 0x010101u));
    }
  }
}

// Truncated, overwritten and lying files end in a status, never a crash (the sanitizer build
// watches for overruns); a JPEG cut in half still gives what the decoder recovered.
TEST(GdiPlusHostileInput, DamagedFilesFailCleanly) {
  const char* Samples[] = {"bmp/g_rgb24.bmp", "bmp/g_pal8rle.bmp", "bmp/g_pal4rle.bmp", "bmp/V5_A1_R5_G5_B5.bmp",
                           "jpeg/hopper.jpg", "jpeg/cat.jpg",      "png/basi6a16.png",  "png/basn3p02.png",
                           "gif/hopper.gif",  "gif/irs_interlaced.gif", "tiff/hopper_lzw.tif", "tiff/palette-1c-4b.tiff"};
  for (const char* S : Samples) {
    SCOPED_TRACE(S);
    const std::vector<uint8_t> Whole = ReadAll(TestData(S));
    // Makes sure that the fixed cuts at 8, 20 and 60 bytes really shorten the file.
    ASSERT_GT(Whole.size(), 64u);
    for (size_t Cut : {size_t(8), size_t(20), size_t(60), Whole.size() / 2, Whole.size() - 1}) {
      Bitmap B;
      // The status is deliberately not checked, because some cuts still decode; what counts is
      // that the call returns. A new Bitmap for each cut releases whatever was decoded.
      FromBytes(std::vector<uint8_t>(Whole.begin(), Whole.begin() + static_cast<long>(Cut)), B);
    }
    // Every eighth byte after the signature turned into 0xFF.
    std::vector<uint8_t> Noisy = Whole;
    // The first 16 bytes stay intact so that the kind of file is still recognised and the damage
    // reaches its decoder instead of being turned away as unknown.
    for (size_t I = 16; I < Noisy.size(); I += 8) Noisy[I] = 0xFF;
    Bitmap B;
    FromBytes(Noisy, B);
  }
  Bitmap Half;
  const std::vector<uint8_t> Jpeg = ReadAll(TestData("jpeg/hopper.jpg"));
  EXPECT_EQ(FromBytes(std::vector<uint8_t>(Jpeg.begin(), Jpeg.begin() + static_cast<long>(Jpeg.size() / 2)), Half), Ok);

  // Apart from the first two rows these carry a valid signature with no picture behind it, so the
  // refusal has to come from the decoder itself.
  const struct {
    const char* What;
    std::vector<uint8_t> Bytes;
  } Refused[] = {
      {"empty", {}},
      {"unknown bytes", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}},
      {"JPEG signature only", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0}},
      {"PNG signature only", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
      {"GIF header only", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}},
      {"TIFF header only", {'I', 'I', 42, 0, 8, 0, 0, 0}},
  };
  for (const auto& R : Refused) {
    SCOPED_TRACE(R.What);
    Bitmap B;
    EXPECT_NE(FromBytes(R.Bytes, B), Ok);
    // A refusal must also leave the output pointer null, or the Bitmap destructor would dispose of
    // something that was never created.
    EXPECT_EQ(B.B, nullptr);
  }
}

TEST(GdiPlusHostileInput, SizesOverTheLimitsAreRefusedBeforeAllocation) {
  // A 24-bit BMP header that claims 60000 x 60000 pixels and a PNG that claims 70000 pixels a
  // side: both fail without trying to allocate them.
  std::vector<uint8_t> Bmp = ConstantBmp(2, 2, 1, 2, 3);
  uint32_t Big = 60000;
  // Offsets 18 and 22 hold width and height. At three bytes a pixel the claim comes to 10.8
  // billion bytes, while the file itself has only 70.
  std::memcpy(Bmp.data() + 18, &Big, 4);
  std::memcpy(Bmp.data() + 22, &Big, 4);
  Bitmap A;
  EXPECT_NE(FromBytes(Bmp, A), Ok);
  // PNG numbers are big-endian: 0, 1, 0x11, 0x70 is 0x00011170, which is 70000. The 13 before IHDR
  // is the length of the chunk's data.
  std::vector<uint8_t> Png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                              0, 1, 0x11, 0x70, 0, 1, 0x11, 0x70, 8, 2, 0, 0, 0};
  // Covers the four type bytes and the 13 data bytes, which start after the 8-byte signature and
  // the 4-byte length. With a wrong checksum the chunk could be refused for that reason and the
  // size limit would go untested.
  const uint32_t Crc = static_cast<uint32_t>(crc32(0, Png.data() + 12, 17));
  // Appends the checksum with its highest byte first, as PNG requires.
  for (int I = 3; I >= 0; --I) Png.push_back(static_cast<uint8_t>(Crc >> (8 * I)));
  Bitmap B;
  EXPECT_NE(FromBytes(Png, B), Ok);
}

TEST(GdiPlusFiles, OnlyRegularFilesAreOpened) {
  const std::string Fifo = (mqtest::FixtureDir() / "pipe").string();
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  // A FIFO without a writer would block a plain open, and /dev/zero would never reach an end, so a
  // missing check shows up here as a hanging test. The folder and the missing file must simply
  // fail.
  for (const std::string& P : {Fifo, std::string("/dev/zero"), mqtest::FixtureDir().string(),
                               (mqtest::FixtureDir() / "missing.jpg").string()}) {
    SCOPED_TRACE(P);
    Bitmap B;
    EXPECT_NE(Load(P, B), Ok);
    EXPECT_EQ(B.B, nullptr);
  }
}

TEST(GdiPlusEncoders, FoundByExactMimeTypeAndCanBeHidden) {
  uint32_t N = 0, Size = 0;
  ASSERT_EQ(GdipGetImageEncodersSize(&N, &Size), Ok);
  std::vector<ImageCodecInfo> E(N);
  ASSERT_EQ(GdipGetImageEncoders(N, Size, E.data()), Ok);
  std::vector<std::string> Mimes;
  for (const auto& I : E) Mimes.push_back(I.MimeType);
  // The order is checked as well as the names, and E[1] below relies on it to be the JPEG encoder.
  EXPECT_EQ(Mimes, (std::vector<std::string>{"image/bmp", "image/jpeg", "image/tiff"}));

  // The switch takes no object, so it affects later saves elsewhere too and has to be turned back
  // on below.
  GdipSetEncoderAvailable("image/jpeg", false);
  ASSERT_EQ(GdipGetImageEncodersSize(&N, &Size), Ok);
  EXPECT_EQ(N, 2u);
  Bitmap B;
  ASSERT_EQ(Load(TestData("jpeg/hopper.jpg"), B), Ok);
  // Comes from the list read before the encoder was hidden, so the failed save shows that knowing
  // the identifier is not enough to use it.
  const CLSID Jpeg = E[1].Clsid;
  const std::string Out = (mqtest::FixtureDir() / "hidden.jpg").string();
  EXPECT_NE(GdipSaveImageToFile(B.B, Utf8ToWide(Out), &Jpeg, nullptr), Ok);
  GdipSetEncoderAvailable("image/jpeg", true);
  // The same call with the same arguments now succeeds, so the earlier failure came from the
  // switch alone.
  EXPECT_EQ(GdipSaveImageToFile(B.B, Utf8ToWide(Out), &Jpeg, nullptr), Ok);
}

TEST(GdiPlusSaving, WrittenFilesReadBack) {
  const struct {
    const char* Source;
    const char* Mime;
    int Quality;  // -1: no parameters
    // 0 asks for identical rows in the same pixel format. Other values are tenths of the permitted
    // mean difference per colour sample, so 20 allows less than 2.0 and 60 less than 6.0.
    int Tolerance;
  } Cases[] = {
      {"jpeg/hopper.jpg", "image/tiff", -1, 0},      {"png/basn3p08.png", "image/tiff", -1, 0},
      {"png/basn3p01.png", "image/tiff", -1, 0},     {"png/basn6a08.png", "image/tiff", -1, 0},
      {"bmp/g_pal4.bmp", "image/bmp", -1, 0},        {"tiff/rgb-3c-8b.tiff", "image/bmp", -1, 0},
      {"jpeg/hopper.jpg", "image/jpeg", 95, 20},     {"jpeg/hopper.jpg", "image/jpeg", -1, 60},
  };
  int K = 0;
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Source) + " as " + C.Mime);
    Bitmap Src;
    ASSERT_EQ(Load(TestData(C.Source), Src), Ok);
    // The name has no extension, so the encoder is chosen by its CLSID alone and loading has to go
    // by content. The counter keeps the cases from overwriting each other's files.
    const std::string Out = (mqtest::FixtureDir() / ("out" + std::to_string(K++))).string();
    const CLSID Clsid = Encoder(C.Mime);
    // A quality of -1 wraps to a huge number here, which does no harm because those cases pass
    // nullptr instead of P.
    uint32_t Q = static_cast<uint32_t>(C.Quality);
    // P holds only the address of Q, so Q has to live until the save has returned.
    EncoderParameters P{1, {{EncoderQuality, 1, EncoderParameterValueTypeLong, &Q}}};
    ASSERT_EQ(GdipSaveImageToFile(Src.B, Utf8ToWide(Out), &Clsid, C.Quality < 0 ? nullptr : &P), Ok);
    Bitmap Back;
    ASSERT_EQ(Load(Out, Back), Ok);
    if (C.Tolerance == 0) {
      // These cases save to TIFF or BMP, which must lose nothing; ExpectSamePixels also fails if
      // the pixel format changed on the way.
      ExpectSamePixels(Src.B, Back.B);
      continue;
    }
    mqtest::Rgb Theirs;
    // JPEG loses detail, so source and result are both decoded by the mqtest decoder and compared
    // on average. The mean thus contains the loss from saving and any deviation in how Load
    // decoded the source.
    ASSERT_TRUE(mqtest::DecodeIndependently(TestData(C.Source), Theirs));
    mqtest::Rgb Again;
    ASSERT_TRUE(mqtest::DecodeIndependently(Out, Again));
    double Sum = 0;
    for (size_t I = 0; I < Theirs.Px.size(); ++I) Sum += std::abs(int(Theirs.Px[I]) - int(Again.Px[I]));
    EXPECT_LT(Sum / double(Theirs.Px.size()), C.Tolerance / 10.0);
  }
}

TEST(GdiPlusSaving, JpegQualityAbove100IsAnInvalidParameterAndWritesNothing) {
  Bitmap B;
  ASSERT_EQ(Load(TestData("jpeg/hopper.jpg"), B), Ok);
  const std::string Out = (mqtest::FixtureDir() / "q101.jpg").string();
  const CLSID Jpeg = Encoder("image/jpeg");
  uint32_t Q = 101;
  EncoderParameters P{1, {{EncoderQuality, 1, EncoderParameterValueTypeLong, &Q}}};
  // 101 is the first value past the range. The exact status matters, as a general failure would
  // not tell the caller that the parameter was at fault.
  EXPECT_EQ(GdipSaveImageToFile(B.B, Utf8ToWide(Out), &Jpeg, &P), InvalidParameter);
  // The quality must be checked before the output is opened; otherwise an empty file would be left
  // behind.
  EXPECT_FALSE(std::filesystem::exists(Out));
}

// Scale from and to a constant picture: every mode and direction keeps the colour exactly.
TEST(GdiPlusScaler, ConstantPicturesStayConstant) {
  // The sizes cover an even reduction, a strong one with a different ratio on each axis, a slight
  // and a large enlargement, and a single source pixel, where samples beyond the edge can only
  // repeat that pixel.
  const struct {
    int SW, SH, DW, DH;
  } Sizes[] = {{100, 100, 53, 53}, {4000, 30, 163, 7}, {37, 23, 40, 25}, {10, 10, 160, 120}, {1, 1, 5, 3}};
  for (int Mode : {0, 3, 4, 5, 6, 7}) {
    for (const auto& S : Sizes) {
      SCOPED_TRACE(testing::Message() << "mode " << Mode << " " << S.SW << "x" << S.SH << " -> " << S.DW << "x" << S.DH);
      Bitmap Src, Dst;
      // Three different channel values in the order blue, green, red, so swapped channels are
      // noticed as well as weights that do not add up to one.
      ASSERT_EQ(FromBytes(ConstantBmp(S.SW, S.SH, 17, 200, 93), Src), Ok);
      // A stride of 0 with no pixel pointer makes the bitmap allocate its own rows.
      ASSERT_EQ(GdipCreateBitmapFromScan0(S.DW, S.DH, 0, PixelFormat24bppRGB, nullptr, &Dst.B), Ok);
      GpGraphics* G = nullptr;
      ASSERT_EQ(GdipGetImageGraphicsContext(Dst.B, &G), Ok);
      ASSERT_EQ(GdipSetInterpolationMode(G, Mode), Ok);
      ASSERT_EQ(GdipDrawImageRect(G, Src.B, 0, 0, float(S.DW), float(S.DH)), Ok);
      // Released before the rows are read and before Dst, the bitmap it draws on, is disposed of.
      GdipDeleteGraphics(G);
      for (int Y = 0; Y < S.DH; ++Y) {
        const uint8_t* R;
        GdipGetImageRow(Dst.B, Y, &R);
        for (int X = 0; X < S.DW; ++X)
          ASSERT_TRUE(R[X * 3] == 17 && R[X * 3 + 1] == 200 && R[X * 3 + 2] == 93) << X << "," << Y;
      }
    }
  }
}

// A one-pixel checkerboard shrunk by a prefiltering mode averages to grey; a filter that did
// not widen with the scale would pick out black or white.
TEST(GdiPlusScaler, HighQualityModesPrefilterWhenShrinking) {
  const int W = 240, H = 180;
  std::vector<uint8_t> F = ConstantBmp(W, H, 0, 0, 0);
  // Must match the stride in ConstantBmp, because the loop below writes straight into the rows
  // that function laid out.
  const int Stride = (W * 3 + 3) & ~3;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      if ((X + Y) & 1) std::memset(F.data() + 54 + size_t(Y) * Stride + X * 3, 255, 3);
  for (int Mode : {6, 7}) {
    // 180 / 8 is cut to 22, so this case shrinks by 8 across but by about 8.18 down; the others
    // divide evenly, to 60 x 45 and 8 x 6.
    for (int Div : {4, 8, 30}) {
      SCOPED_TRACE(testing::Message() << "mode " << Mode << " / " << Div);
      Bitmap Src, Dst;
      ASSERT_EQ(FromBytes(F, Src), Ok);
      const int DW = W / Div, DH = H / Div;
      ASSERT_EQ(GdipCreateBitmapFromScan0(DW, DH, 0, PixelFormat24bppRGB, nullptr, &Dst.B), Ok);
      GpGraphics* G = nullptr;
      ASSERT_EQ(GdipGetImageGraphicsContext(Dst.B, &G), Ok);
      GdipSetInterpolationMode(G, Mode);
      ASSERT_EQ(GdipDrawImageRectI(G, Src.B, 0, 0, DW, DH), Ok);
      GdipDeleteGraphics(G);
      for (int Y = 0; Y < DH; ++Y) {
        const uint8_t* R;
        GdipGetImageRow(Dst.B, Y, &R);
        // Accepts 120 to 135. Picking single pixels would give 0 or 255, and a filter that is too
        // narrow would leave a pattern outside this band.
        for (int X = 0; X < DW * 3; ++X) ASSERT_NEAR(R[X], 127.5, 8.0) << X / 3 << "," << Y;
      }
    }
  }
}

TEST(GdiPlusScaler, IndexedBitmapsHaveNoGraphicsContext) {
  Bitmap B;
  // Drawing would need colours that the palette may not contain, so the request must fail and
  // leave G null.
  ASSERT_EQ(GdipCreateBitmapFromScan0(8, 8, 0, PixelFormat8bppIndexed, nullptr, &B.B), Ok);
  GpGraphics* G = nullptr;
  EXPECT_NE(GdipGetImageGraphicsContext(B.B, &G), Ok);
  EXPECT_EQ(G, nullptr);
}

TEST(GdiPlusClone, AreaCopiesKeepPixelsAndRefuseBadRectangles) {
  for (const char* File : {"jpeg/hopper.jpg", "png/basn3p01.png", "png/basn3p04.png", "png/basn6a08.png"}) {
    SCOPED_TRACE(File);
    Bitmap Src;
    ASSERT_EQ(Load(TestData(File), Src), Ok);
    const PixelFormat F = FormatOf(Src.B);
    Bitmap Part;
    // Starting at column 3 is the hard case for packed pixels: at 1 bit per pixel it lies inside
    // the first byte, and at 4 bits in the second half of a byte, so the copy has to shift bits
    // and cannot just move bytes.
    ASSERT_EQ(GdipCloneBitmapAreaI(3, 2, 20, 9, F, Src.B, &Part.B), Ok);
    // Bit for bit: compare through a clone of the whole in true colour.
    Bitmap WholeTrue, PartTrue;
    // 32 x 32 is enough to contain the copied area, which covers columns 3 to 22 and rows 2 to 10.
    ASSERT_EQ(GdipCloneBitmapAreaI(0, 0, 32, 32, PixelFormat32bppARGB, Src.B, &WholeTrue.B), Ok);
    // Converting both sides to four bytes a pixel lets one comparison serve indexed and
    // true-colour sources, palette included.
    ASSERT_EQ(GdipCloneBitmapAreaI(0, 0, 20, 9, PixelFormat32bppARGB, Part.B, &PartTrue.B), Ok);
    for (int Y = 0; Y < 9; ++Y) {
      const uint8_t *A, *B;
      GdipGetImageRow(WholeTrue.B, Y + 2, &A);
      GdipGetImageRow(PartTrue.B, Y, &B);
      // Skips the three columns left of the area, 12 bytes, and compares its 20 pixels, 80 bytes.
      ASSERT_EQ(std::memcmp(A + 3 * 4, B, 20 * 4), 0) << "row " << Y;
    }
  }
  Bitmap Src, Out;
  ASSERT_EQ(GdipCreateBitmapFromScan0(10, 10, 0, PixelFormat24bppRGB, nullptr, &Src.B), Ok);
  // On a 10 x 10 bitmap these are a negative left edge, a width of 11, an area whose far corner
  // reaches 6 + 5 = 11, and a width of zero. None may be clipped to fit.
  const int Bad[][4] = {{-1, 0, 5, 5}, {0, 0, 11, 1}, {6, 6, 5, 5}, {0, 0, 0, 3}};
  for (const auto& R : Bad) {
    EXPECT_EQ(GdipCloneBitmapAreaI(R[0], R[1], R[2], R[3], PixelFormat24bppRGB, Src.B, &Out.B), InvalidParameter);
    // Out serves all the rows, so it must still be null after each refusal.
    EXPECT_EQ(Out.B, nullptr);
  }
}

}  // namespace
}  // namespace mq

namespace mq {
namespace {

// The first frame of an animation stands on the logical screen, whose size the header gives.
TEST(GdiPlusFormats, GifFirstFrameOnTheLogicalScreen) {
  for (const char* File : {"gif/gif_animation.gif", "gif/mixed-disposal.gif", "gif/hopper.gif"}) {
    SCOPED_TRACE(File);
    const std::vector<uint8_t> Bytes = mqtest::ReadAll(mqtest::TestData(File));
    // The header bytes up to index 9 are read below.
    ASSERT_GT(Bytes.size(), 10u);
    Bitmap B;
    ASSERT_EQ(Load(mqtest::TestData(File), B), Ok);
    uint32_t W, H;
    GdipGetImageWidth(B.B, &W);
    GdipGetImageHeight(B.B, &H);
    // Width and height follow the six-byte signature as little-endian pairs, so bytes 0x2C, 0x01
    // would mean 300. Taking them from the file avoids fixed sizes in the test, and a frame
    // smaller than the screen must still produce a bitmap of the full screen size.
    EXPECT_EQ(W, uint32_t(Bytes[6] | (Bytes[7] << 8)));
    EXPECT_EQ(H, uint32_t(Bytes[8] | (Bytes[9] << 8)));
  }
}

}  // namespace
}  // namespace mq
