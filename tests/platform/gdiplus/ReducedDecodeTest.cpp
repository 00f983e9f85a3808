// The decode hint (a JPEG that will only be shrunk is decoded at a reduced DCT scale), files
// read in pieces, and the hand-over without copies in both directions.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdiplus/GdiPlus.h"
#include "tests/platform/gdiplus/BitmapSupport.h"
#include "tests/platform/gdiplus/IndependentDecoder.h"

namespace mq {
namespace {

using mqtest::ReadAll;
using mqtest::TestData;

std::pair<uint32_t, uint32_t> SizeOf(GpBitmap* B) {
  uint32_t W = 0, H = 0;
  GdipGetImageWidth(B, &W);
  GdipGetImageHeight(B, &H);
  return {W, H};
}

std::pair<uint32_t, uint32_t> FileSizeOf(GpBitmap* B) {
  uint32_t W = 0, H = 0;
  GdipGetImageFileSize(B, &W, &H);
  return {W, H};
}

// The pixels as RGB, top row first (24-bit bitmaps).
mqtest::Rgb RgbOf(GpBitmap* B) {
  mqtest::Rgb R;
  std::tie(R.W, R.H) = SizeOf(B);
  for (int Y = 0; Y < R.H; ++Y) {
    const uint8_t* Row = nullptr;
    GdipGetImageRow(B, Y, &Row);
    for (int X = 0; X < R.W; ++X) {
      R.Px.push_back(Row[X * 3 + 2]);
      R.Px.push_back(Row[X * 3 + 1]);
      R.Px.push_back(Row[X * 3]);
    }
  }
  return R;
}

// A JPEG of 1001 x 750 (no multiple of 8) with some detail, made once.
const std::string& OddJpeg() {
  static const std::string P = [] {
    const std::string Path = (mqtest::FixtureDir() / "odd.jpg").string();
    EXPECT_TRUE(mqtest::Run({"convert", "-size", "1001x750", "-seed", "3", "plasma:fractal", "-quality", "85", Path}));
    return Path;
  }();
  return P;
}

GpDecodeHint DrawAt(int32_t DW, int32_t DH) {
  GpDecodeHint Hint;
  Hint.DrawSize = [=](int32_t, int32_t, int32_t& W, int32_t& H) {
    W = DW;
    H = DH;
    return true;
  };
  return Hint;
}

// The scale keeps twice the drawn size in each direction, only 1/8, 1/4 and 1/2 are used, and
// the file's own size stays the bitmap's file size; the reduced pixels are libjpeg-turbo's own
// scaled decode.
TEST(ReducedDecode, SmallestScaleThatKeepsTwiceTheDrawnSize) {
  const struct {
    int DW, DH;
    uint32_t W, H;
    const char* Scale;
  } Cases[] = {
      {163, 123, 501, 375, "1/2"},    // 1/4 would give 251 x 188, less than 326 wide
      {125, 93, 251, 188, "1/4"},     // exactly twice across is enough
      {126, 93, 501, 375, "1/2"},
      {60, 45, 126, 94, "1/8"},
      {300, 200, 1001, 750, ""},      // 1/2 is 501 wide, less than 600: the full size
      {1001, 750, 1001, 750, ""},     // not smaller: no reduction
      {0, 0, 1001, 750, ""},
  };
  for (const auto& C : Cases) {
    const GpDecodeHint Hint = DrawAt(C.DW, C.DH);
    Bitmap B;
    ASSERT_EQ(GdipCreateBitmapFromFileHinted(Utf8ToWide(OddJpeg()), Hint, &B.B), Ok) << C.DW;
    EXPECT_EQ(SizeOf(B.B), std::make_pair(C.W, C.H)) << C.DW << "x" << C.DH;
    EXPECT_EQ(FileSizeOf(B.B), std::make_pair(1001u, 750u)) << C.DW;
    if (*C.Scale == 0) continue;
    bool Ok = false;
    const std::string Ppm = mqtest::RunCapture({"djpeg", "-scale", C.Scale, "-ppm", OddJpeg()}, Ok);
    ASSERT_TRUE(Ok);
    const std::string PpmPath = (mqtest::FixtureDir() / "scaled.ppm").string();
    std::ofstream(PpmPath, std::ios::binary) << Ppm;
    mqtest::Rgb Theirs;
    ASSERT_TRUE(mqtest::DecodeIndependently(PpmPath, Theirs));
    const mqtest::Rgb Ours = RgbOf(B.B);
    ASSERT_EQ(std::make_pair(Theirs.W, Theirs.H), std::make_pair(Ours.W, Ours.H)) << C.Scale;
    EXPECT_EQ(mqtest::MaxDifference(Ours, Theirs), 0) << C.Scale;
  }
}

// No hint, a hint that declines, or another format: the full size. The hint is asked with the
// file's own size.
TEST(ReducedDecode, OnlyJpegsThatAreShrunkAreReduced) {
  int32_t AskedW = 0, AskedH = 0;
  GpDecodeHint Declines;
  Declines.DrawSize = [&](int32_t W, int32_t H, int32_t&, int32_t&) {
    AskedW = W;
    AskedH = H;
    return false;
  };
  Bitmap A, B, C;
  ASSERT_EQ(GdipCreateBitmapFromFile(Utf8ToWide(OddJpeg()), &A.B), Ok);
  ASSERT_EQ(GdipCreateBitmapFromFileHinted(Utf8ToWide(OddJpeg()), Declines, &B.B), Ok);
  EXPECT_EQ(std::make_pair(AskedW, AskedH), std::make_pair(1001, 750));
  {
      SCOPED_TRACE("declined");
      ExpectSamePixels(A.B, B.B);
    }
  const std::string Png = (mqtest::FixtureDir() / "odd.png").string();
  ASSERT_TRUE(mqtest::Run({"convert", OddJpeg(), Png}));
  ASSERT_EQ(GdipCreateBitmapFromFileHinted(Utf8ToWide(Png), DrawAt(60, 45), &C.B), Ok);
  EXPECT_EQ(SizeOf(C.B), std::make_pair(1001u, 750u));
}

// Every decode from a file tells the hint the bytes it is about to allocate.
TEST(ReducedDecode, ReserveIsToldTheBytesBeforeTheyAreTaken) {
  const std::pair<std::string, uint64_t> Cases[] = {
      {OddJpeg(), uint64_t(1504) * 375},                        // reduced to 501 x 375, 24 bits
      {TestData("png/basn2c08.png"), uint64_t(96) * 32},        // 32 x 32, 24 bits
      {TestData("jpeg/hopper_gray.jpg"), uint64_t(128) * 128},  // 8 bits
  };
  for (const auto& [Path, Bytes] : Cases) {
    GpDecodeHint Hint = DrawAt(163, 123);
    std::vector<uint64_t> Told;
    Hint.Reserve = [&](uint64_t N) { Told.push_back(N); };
    Bitmap B;
    ASSERT_EQ(GdipCreateBitmapFromFileHinted(Utf8ToWide(Path), Hint, &B.B), Ok) << Path;
    EXPECT_EQ(Told, std::vector<uint64_t>{Bytes}) << Path;
  }
}

// A JPEG read from a file in pieces decodes as the same bytes in memory do, damaged ones too.
TEST(ReducedDecode, FilesReadInPiecesDecodeAsInMemory) {
  for (const char* Name : {"jpeg/truncated_jpeg.jpg", "jpeg/junk_jpeg_header.jpg", "jpeg/icc_profile_big.jpg",
                           "jpeg/pil_sample_cmyk.jpg", "jpeg/Nikon_E990.jpg"}) {
    Bitmap FromFile, FromMemory;
    ASSERT_EQ(Load(TestData(Name), FromFile), Ok) << Name;
    ASSERT_EQ(FromBytes(ReadAll(TestData(Name)), FromMemory), Ok) << Name;
    {
      SCOPED_TRACE(Name);
      ExpectSamePixels(FromFile.B, FromMemory.B);
    }
  }
}

// A bitmap over a DIB in memory is the one its BMP file image decodes to, for every depth and
// both row orders, and reads the rows where they are.
TEST(HandOverWithoutCopies, BitmapOverADibIsTheBitmapOfItsBmpImage) {
  for (int Bits : {1, 4, 8, 24})
    for (bool TopDown : {false, true})
      for (uint32_t Colours : {3u, 256u}) {
        if (Bits == 24 && Colours == 3) continue;
        const int W = 37, H = 5;
        const int Stride = (W * Bits + 31) / 32 * 4;
        TBitmapInfoHeader Header{};
        Header.biSize = 40;
        Header.biWidth = W;
        Header.biHeight = TopDown ? -H : H;
        Header.biPlanes = 1;
        Header.biBitCount = static_cast<uint16_t>(Bits);
        Header.biXPelsPerMeter = Header.biYPelsPerMeter = 3780;
        Header.biClrUsed = Colours;
        TRGBQuad Table[256];
        for (int I = 0; I < 256; ++I) Table[I] = {uint8_t(I), uint8_t(255 - I), uint8_t(I * 7), 0};
        std::vector<uint8_t> Rows(size_t(Stride) * H);
        for (size_t I = 0; I < Rows.size(); ++I) Rows[I] = static_cast<uint8_t>(I * 31 + 7);
        // The BMP file image a container writes of it: its table has min(biClrUsed, 256) entries.
        const uint32_t Written = std::min<uint32_t>(Colours, 256);
        std::vector<uint8_t> File(14);
        const uint32_t OffBits = 54 + 4 * Written, FileSize = OffBits + static_cast<uint32_t>(Rows.size());
        File[0] = 'B';
        File[1] = 'M';
        std::memcpy(File.data() + 2, &FileSize, 4);
        std::memcpy(File.data() + 10, &OffBits, 4);
        File.insert(File.end(), reinterpret_cast<uint8_t*>(&Header), reinterpret_cast<uint8_t*>(&Header) + 40);
        File.insert(File.end(), reinterpret_cast<uint8_t*>(Table), reinterpret_cast<uint8_t*>(Table) + 4 * Written);
        File.insert(File.end(), Rows.begin(), Rows.end());
        const std::string What = std::to_string(Bits) + (TopDown ? " top-down " : " ") + std::to_string(Colours);

        Bitmap Decoded, Over;
        ASSERT_EQ(FromBytes(File, Decoded), Ok) << What;
        auto Keep = std::make_shared<int>(0);
        ASSERT_EQ(GdipCreateBitmapFromGdiDib(&Header, Table, Rows.data(), Rows.size(), Keep, &Over.B), Ok) << What;
        EXPECT_EQ(Keep.use_count(), 2) << What;
        {
      SCOPED_TRACE(What);
      ExpectSamePixels(Decoded.B, Over.B);
    }
        const uint32_t *PA = nullptr, *PB = nullptr;
        int32_t NA = 0, NB = 0;
        GdipGetImagePaletteEntries(Decoded.B, &PA, &NA);
        GdipGetImagePaletteEntries(Over.B, &PB, &NB);
        ASSERT_EQ(NA, NB) << What;
        EXPECT_TRUE(std::equal(PA, PA + NA, PB)) << What;
        const uint8_t* Top = nullptr;
        GdipGetImageRow(Over.B, 0, &Top);
        EXPECT_EQ(Top, Rows.data() + (TopDown ? 0 : size_t(Stride) * (H - 1))) << What;
        GdipDisposeImage(Over.B);
        Over.B = nullptr;
        EXPECT_EQ(Keep.use_count(), 1) << What;
      }
  // Run-length data has no rows to read in place, and a palette picture without a table is left
  // to its BMP image.
  TBitmapInfoHeader NoTable{};
  NoTable.biSize = 40;
  NoTable.biWidth = NoTable.biHeight = 4;
  NoTable.biPlanes = 1;
  NoTable.biBitCount = 8;
  const uint8_t Pixels[16] = {};
  Bitmap NotThere;
  EXPECT_EQ(GdipCreateBitmapFromGdiDib(&NoTable, nullptr, Pixels, 16, nullptr, &NotThere.B), NotImplemented);
  TBitmapInfoHeader Rle{};
  Rle.biSize = 40;
  Rle.biWidth = Rle.biHeight = 4;
  Rle.biPlanes = 1;
  Rle.biBitCount = 8;
  Rle.biCompression = BI_RLE8;
  const uint8_t Data[2] = {0, 1};
  Bitmap None;
  EXPECT_EQ(GdipCreateBitmapFromGdiDib(&Rle, nullptr, Data, 2, nullptr, &None.B), NotImplemented);
  EXPECT_EQ(None.B, nullptr);
}

// The BMP image in two parts is the BMP encoder's image, and a decoded bitmap's rows move out
// without a copy.
TEST(HandOverWithoutCopies, BmpPartsAreTheBmpImageAndMoveTheRows) {
  const CLSID Bmp = Encoder("image/bmp");
  for (const char* Name : {"jpeg/hopper.jpg", "jpeg/hopper_gray.jpg", "png/basn6a08.png", "gif/gif_animation.gif"}) {
    Bitmap Whole, Parts;
    ASSERT_EQ(GdipCreateBitmapFromFile(Utf8ToWide(TestData(Name)), &Whole.B), Ok) << Name;
    ASSERT_EQ(GdipCreateBitmapFromFile(Utf8ToWide(TestData(Name)), &Parts.B), Ok) << Name;
    TMemoryStream Image;
    IStream* S = CreateStreamAdapter(&Image, false);
    ASSERT_EQ(GdipSaveImageToStream(Whole.B, S, &Bmp, nullptr), Ok) << Name;
    S->Release();
    const uint32_t H = SizeOf(Parts.B).second;
    const uint8_t* Bottom = nullptr;
    GdipGetImageRow(Parts.B, static_cast<int32_t>(H - 1), &Bottom);
    std::vector<uint8_t> Headers;
    TPixelBlock Rows;
    ASSERT_EQ(GdipSaveImageToBmpParts(Parts.B, Headers, Rows), Ok) << Name;
    EXPECT_EQ(Rows.Data(), Bottom) << Name;
    std::vector<uint8_t> Joined = Headers;
    Joined.insert(Joined.end(), Rows.Data(), Rows.Data() + Rows.Size());
    const auto* Written = static_cast<const uint8_t*>(Image.Memory());
    EXPECT_EQ(Joined, std::vector<uint8_t>(Written, Written + Image.Size())) << Name;
  }
}

}  // namespace
}  // namespace mq
