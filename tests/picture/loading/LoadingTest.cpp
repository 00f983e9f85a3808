// Loading into the picture container, the hand-over in both directions, scaling through the
// imaging layer, and the format table with content detection.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "fuzz/load/LoadFromMemory.h"
#include "picture/PxDIB.h"
#include "picture/UGdiPlus.h"
#include "picture/ULoadGraphic.h"
#include "picture/ULoadImage.h"
#include "tests/platform/gdiplus/IndependentDecoder.h"

namespace mq {
namespace {

using mqtest::ReadAll;
using mqtest::TestData;

// The picture as RGB rows, top first, through a 24-bit copy.
mqtest::Rgb ToRgb(const TPxDIB& Dib) {
  TPxDIB Copy;
  Copy.Assign(&Dib);
  Copy.SetPixelFormat(pxPf24Bit);
  mqtest::Rgb R;
  R.W = Copy.GetWidth();
  R.H = Copy.GetHeight();
  R.Px.resize(size_t(R.W) * R.H * 3);
  for (int Y = 0; Y < R.H; ++Y) {
    const uint8_t* Row = Copy.GetScanLineRead(Y);
    for (int X = 0; X < R.W; ++X) {
      uint8_t* D = R.Px.data() + (size_t(Y) * R.W + X) * 3;
      D[0] = Row[X * 3 + 2];
      D[1] = Row[X * 3 + 1];
      D[2] = Row[X * 3];
    }
  }
  return R;
}

int MaxDiff(const mqtest::Rgb& A, const mqtest::Rgb& B) {
  int M = 0;
  for (size_t I = 0; I < A.Px.size(); ++I) M = std::max(M, std::abs(int(A.Px[I]) - int(B.Px[I])));
  return M;
}

std::string WriteFixture(const std::string& Name, const std::vector<uint8_t>& Bytes) {
  const std::string P = (mqtest::FixtureDir() / Name).string();
  std::ofstream(P, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  return P;
}

// A 24-bit picture whose pixel (x, y) is (x, y, 7), or one colour.
void MakeRamp(TPxDIB& D, int W, int H, bool Constant) {
  D.SetBitCount(24);
  D.SetWidth(W);
  D.SetHeight(H);
  for (int Y = 0; Y < H; ++Y) {
    uint8_t* R = D.GetScanLine(Y);
    for (int X = 0; X < W; ++X) {
      R[X * 3] = 7;
      R[X * 3 + 1] = static_cast<uint8_t>(Constant ? 120 : Y);
      R[X * 3 + 2] = static_cast<uint8_t>(Constant ? 200 : X);
    }
  }
}

TEST(LoadImageIntoDIB, SampleFilesArriveAsTheIndependentDecoderSeesThem) {
  const struct {
    const char* File;
    int Bits;
    int Tolerance;
  } Cases[] = {
      {"jpeg/hopper.jpg", 24, 2},         {"jpeg/Nikon_E990.jpg", 24, 2},   {"jpeg/hopper_gray.jpg", 8, 2},
      {"jpeg/exif_gps.jpg", 24, 2},       {"jpeg/junk_jpeg_header.jpg", 24, 2}, {"png/basn3p01.png", 1, 0},
      {"png/basn3p04.png", 4, 0},         {"png/basn0g08.png", 8, 0},       {"png/basn2c08.png", 24, 0},
      {"png/basn6a08.png", 24, 0},        {"png/basi0g08.png", 8, 0},       {"gif/hopper.gif", 8, 0},
      {"gif/irs_interlaced.gif", 8, 0},   {"tiff/hopper_lzw.tif", 24, 0},   {"tiff/palette-1c-1b.tiff", 1, 0},
      {"tiff/hopper_bigtiff.tif", 24, 0}, {"bmp/g_rgb24.bmp", 24, 0},       {"bmp/g_pal8rle.bmp", 8, 0},
      {"bmp/g_pal4.bmp", 4, 0},           {"bmp/g_rgb32.bmp", 24, 0},       {"bmp/Info_8_Bit_Top_Down.bmp", 8, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.File);
    TPxDIB D;
    ASSERT_TRUE(LoadImageIntoDIB(D, TestData(C.File)));
    EXPECT_EQ(D.GetBitCount(), C.Bits);
    mqtest::Rgb Theirs;
    ASSERT_TRUE(mqtest::DecodeIndependently(TestData(C.File), Theirs));
    mqtest::Rgb Ours = ToRgb(D);
    ASSERT_EQ(Ours.W, Theirs.W);
    ASSERT_EQ(Ours.H, Theirs.H);
    EXPECT_LE(MaxDiff(Ours, Theirs), C.Tolerance);
  }
}

// Every sample either arrives with the pixels the independent decoder gives (of the sample or of
// the same picture stored in a form it reads) or gives False; none raises or crashes.
TEST(LoadImageIntoDIB, EverySampleLoadsAsTheIndependentDecoderSeesItOrGivesFalse) {
  const int Compared = mqtest::CompareEverySample([](const std::string& Key, mqtest::Rgb& Ours) {
    TPxDIB D;
    if (!LoadImageIntoDIB(D, TestData(Key))) return false;
    Ours = ToRgb(D);
    return true;
  });
  EXPECT_GT(Compared, 100);
}

TEST(LoadImageIntoDIB, BadSourcesGiveFalseWithoutRaising) {
  const std::string Fifo = (mqtest::FixtureDir() / "fifo.jpg").string();
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  std::vector<uint8_t> Emf(200, 0);
  Emf[0] = 1;
  std::memcpy(Emf.data() + 40, " EMF", 4);
  std::vector<uint8_t> Jpeg = ReadAll(TestData("jpeg/hopper.jpg"));
  Jpeg.resize(40);
  const std::string Paths[] = {
      Fifo,
      mqtest::FixtureDir().string(),
      (mqtest::FixtureDir() / "missing.png").string(),
      WriteFixture("empty.bmp", {}),
      WriteFixture("garbage.png", std::vector<uint8_t>(5000, 0x5A)),
      WriteFixture("meta.emf", Emf),
      WriteFixture("cut.jpg", Jpeg),
      TestData("bmp/b_shortfile.bmp"),
      TestData("png/xcsn0g01.png"),
      TestData("gif/zero_width.gif"),
      TestData("tiff/crash-86214e58da443d2b80820cff9677a38a33dcbbca.tif"),
  };
  for (const auto& P : Paths) {
    SCOPED_TRACE(P);
    TPxDIB D;
    bool Loaded = true;
    EXPECT_NO_THROW(Loaded = LoadImageIntoDIB(D, P));
    EXPECT_FALSE(Loaded);
  }
}

// The fuzz target's regression inputs: each loads or fails, never crashes.
TEST(LoadImageIntoDIB, FuzzCorpusReplays) {
  const std::filesystem::path Dir = std::filesystem::path(MQ_SOURCE_DIR) / "fuzz/load/corpus";
  int Count = 0;
  for (const auto& E : std::filesystem::directory_iterator(Dir)) {
    SCOPED_TRACE(E.path().string());
    const std::vector<uint8_t> Bytes = ReadAll(E.path().string());
    TPxDIB D;
    EXPECT_NO_THROW(mqfuzz::LoadFromMemory(Bytes.data(), Bytes.size(), D));
    ++Count;
  }
  EXPECT_GT(Count, 0);
}

TEST(HandOver, PicturesSurviveTheTripThroughABitmap) {
  for (int Bits : {1, 4, 8, 24}) {
    SCOPED_TRACE(Bits);
    TPxDIB Src;
    MakeRamp(Src, 37, 19, false);
    if (Bits != 24) Src.SetPixelFormat(Bits == 1 ? pxPf1Bit : Bits == 4 ? pxPf4Bit : pxPf8Bit);
    GpBitmap* B = GraphicToGPBitmap(Src);
    ASSERT_NE(B, nullptr);
    TPxDIB Back;
    GPImageToGraphic(B, Back);
    EXPECT_EQ(B, nullptr);
    EXPECT_EQ(Back.GetBitCount(), Bits);
    EXPECT_EQ(MaxDiff(ToRgb(Src), ToRgb(Back)), 0);
  }
}

// 100 -> 50 draws at 53 x 53 and keeps (2, 2) to (51, 51): with nearest-neighbour drawing the
// column kept at j shows source column floor((j + 2.5) * 100 / 53).
TEST(GdiPlusResize, DrawsThreeLargerAndCropsFromTwoTwo) {
  TPxDIB Src, Dst;
  MakeRamp(Src, 100, 100, false);
  GdiPlusResize(Src, Dst, 50, 50, InterpolationModeNearestNeighbor);
  ASSERT_EQ(Dst.GetWidth(), 50);
  ASSERT_EQ(Dst.GetHeight(), 50);
  for (int Y = 0; Y < 50; ++Y) {
    const uint8_t* R = Dst.GetScanLineRead(Y);
    for (int X = 0; X < 50; ++X) {
      ASSERT_EQ(R[X * 3 + 2], static_cast<int>((X + 2.5) * 100 / 53)) << X << "," << Y;
      ASSERT_EQ(R[X * 3 + 1], static_cast<int>((Y + 2.5) * 100 / 53)) << X << "," << Y;
    }
  }
}

TEST(GdiPlusResize, ConstantPicturesStayConstantInBothModes) {
  const struct {
    int SW, SH, DW, DH, Bits;
  } Cases[] = {{400, 300, 160, 120, 24}, {120, 90, 160, 120, 24}, {640, 480, 48, 48, 8}, {333, 77, 100, 23, 4}};
  for (int Mode : {InterpolationModeHighQualityBilinear, InterpolationModeHighQualityBicubic}) {
    for (const auto& C : Cases) {
      SCOPED_TRACE(testing::Message() << "mode " << Mode << " " << C.SW << "x" << C.SH << " bits " << C.Bits);
      TPxDIB Src, Dst;
      MakeRamp(Src, C.SW, C.SH, true);
      if (C.Bits == 8) Src.SetPixelFormat(pxPf8Bit);
      if (C.Bits == 4) Src.SetPixelFormat(pxPf4Bit);
      const mqtest::Rgb Want = ToRgb(Src);
      GdiPlusResize(Src, Dst, C.DW, C.DH, Mode);
      ASSERT_EQ(Dst.GetWidth(), C.DW);
      ASSERT_EQ(Dst.GetHeight(), C.DH);
      const mqtest::Rgb Got = ToRgb(Dst);
      for (size_t I = 0; I < Got.Px.size(); ++I) ASSERT_EQ(Got.Px[I], Want.Px[I % 3]) << I;
    }
  }
}

TEST(GdiPlusResize, FailuresRaise) {
  TPxDIB Src, Dst;
  MakeRamp(Src, 10, 10, true);
  EXPECT_THROW(GdiPlusResize(Src, Dst, 0, 10, 7), EGdiPlusError);
  EXPECT_THROW(GdiPlusResize(Src, Dst, 10, 10, 9), EGdiPlusError);
  EXPECT_THROW(GdiPlusResize(Src, Dst, 70000, 10, 7), EGdiPlusError);
}

TEST(GetEncoderClsid, ExactMimeTypesAndMissingEncoders) {
  CLSID C{};
  EXPECT_EQ(GetEncoderClsid("image/bmp", C), 0);
  EXPECT_EQ(GetEncoderClsid("image/jpeg", C), 1);
  EXPECT_EQ(GetEncoderClsid("image/tiff", C), 2);
  EXPECT_EQ(GetEncoderClsid("image/JPEG", C), -1);
  EXPECT_EQ(GetEncoderClsid("image/png", C), -1);
  GdipSetEncoderAvailable("image/tiff", false);
  EXPECT_EQ(GetEncoderClsid("image/tiff", C), -1);
  GdipSetEncoderAvailable("image/tiff", true);
  EXPECT_EQ(GetEncoderClsid("image/tiff", C), 2);
}

std::vector<uint8_t> Bytes(std::initializer_list<int> L, size_t PadTo = 0) {
  std::vector<uint8_t> V;
  for (int B : L) V.push_back(static_cast<uint8_t>(B));
  if (V.size() < PadTo) V.resize(PadTo, 0);
  return V;
}

std::vector<uint8_t> Text(const char* S, size_t PadTo = 0) {
  std::vector<uint8_t> V(S, S + std::strlen(S));
  if (V.size() < PadTo) V.resize(PadTo, 0);
  return V;
}

std::vector<uint8_t> Wmf(bool GoodSum, size_t Size) {
  std::vector<uint8_t> V(Size, 0);
  const uint8_t Key[4] = {0xD7, 0xCD, 0xC6, 0x9A};
  std::memcpy(V.data(), Key, 4);
  V[6] = 0x34;
  V[15] = 0x12;
  uint16_t Sum = 0;
  for (int I = 0; I < 10; ++I) Sum ^= static_cast<uint16_t>(V[2 * I] | (V[2 * I + 1] << 8));
  if (!GoodSum) Sum ^= 1;
  V[20] = static_cast<uint8_t>(Sum);
  V[21] = static_cast<uint8_t>(Sum >> 8);
  return V;
}

std::vector<uint8_t> Emf(size_t Size) {
  std::vector<uint8_t> V(Size, 0x11);
  V[0] = 1;
  V[1] = V[2] = V[3] = 0;
  std::memcpy(V.data() + 40, " EMF", 4);
  return V;
}

TEST(DetectStreamFormat, PrefixesGiveTheirFormatIDs) {
  const struct {
    const char* What;
    std::vector<uint8_t> Data;
    int ID;
  } Cases[] = {
      {"EMF of 101 bytes", Emf(101), gfEMF},
      // An EMF starts with the 32-bit record type 1, so a short one has 0 at offset 2: an icon.
      {"EMF of exactly 100 bytes", Emf(100), gfICO},
      {"placeable WMF", Wmf(true, 100), gfWMF},
      {"WMF with a bad checksum", Wmf(false, 100), gfUnrecognised},
      {"BMP with a 40-byte header", Bytes({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0}, 30), gfBMP},
      {"BMP with a 12-byte header", Bytes({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0}), gfBMP},
      {"BM with header size 0", Bytes({'B', 'M', 9, 9}, 18), gfUnrecognised},
      {"BMP with a 124-byte header", Bytes({'B', 'M', 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 124, 0, 0, 0}), gfUnrecognised},
      {"JFIF", Bytes({0xFF, 0xD8, 0xFF, 0xE0}, 20), gfJPG},
      {"Exif", Bytes({0xFF, 0xD8, 0xFF, 0xE1}, 20), gfJPGExif},
      {"gif89a in lower case", Text("gif89a", 20), gfGIF},
      {"GIF87A in upper case", Text("GIF87A", 20), gfGIF},
      {"GIF88a", Text("GIF88a", 20), gfUnrecognised},
      {"little-endian TIFF", Bytes({'I', 'I', 42, 0, 8, 0, 0, 0}), gfTIF},
      {"big-endian TIFF", Bytes({'M', 'M', 0, 42, 0, 0, 0, 8}), gfTIF},
      {"BigTIFF", Bytes({'I', 'I', 43, 0, 8, 0, 0, 0}, 16), gfUnrecognised},
      {"PNG", Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 16), gfPNG},
      {"PCX version 5, 8 bits", Bytes({0x0A, 5, 1, 8}, 16), gfPCX},
      {"PCX version 1", Bytes({0x0A, 1, 1, 8}, 16), gfUnrecognised},
      {"PCX with 3 bits", Bytes({0x0A, 5, 1, 3}, 16), gfUnrecognised},
      {"Photo CD", Text("PCD_OPA", 16), gfPCD},
      {"MAG", Text("MAKI02  ", 16), gfMAG},
      {"icon header", Bytes({0, 0, 1, 0, 1, 0}, 16), gfICO},
      {"colour-mapped Targa (taken for an icon)", Bytes({0, 1, 1, 0, 0, 0, 1, 24}, 18), gfICO},
      {"empty", {}, gfICO},
      {"nothing known", Text("hello, world", 16), gfUnrecognised},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TMemoryStream S;
    if (!C.Data.empty()) S.WriteBuffer(C.Data.data(), static_cast<int64_t>(C.Data.size()));
    S.SetPosition(0);
    EXPECT_EQ(DetectStreamFormat(S), C.ID);
    // Every test reads from the start, wherever the stream stands; only the EMF test counts the
    // bytes from the current position, so an EMF seen from its end is taken for an icon.
    S.Seek(-3, TSeekOrigin::soEnd);
    EXPECT_EQ(DetectStreamFormat(S), C.ID == gfEMF ? gfICO : C.ID);
  }
}

TEST(DetectFileFormat, SampleFilesAndUnreadableOnes) {
  EXPECT_EQ(DetectFileFormat(TestData("jpeg/hopper.jpg"), false), gfJPG);
  EXPECT_EQ(DetectFileFormat(TestData("jpeg/Nikon_E990.jpg"), false), gfJPGExif);
  EXPECT_EQ(DetectFileFormat(TestData("tiff/hopper.tif"), false), gfTIF);
  EXPECT_EQ(DetectFileFormat(TestData("pcx/pil184.pcx"), false), gfPCX);
  const std::string Missing = (mqtest::FixtureDir() / "none.bmp").string();
  EXPECT_EQ(DetectFileFormat(Missing, false), gfUnrecognised);
  EXPECT_THROW(DetectFileFormat(Missing, true), Exception);
  EXPECT_EQ(DetectFileFormat(mqtest::FixtureDir().string(), false), gfUnrecognised);
}

TEST(GetFormatInformation, EveryRowAndTheEmptyRow) {
  const std::map<int, std::pair<std::string, std::string>> Rows = {
      {0, {"BMP", "bmp,dib"}},   {1, {"ICO", "ico"}},       {2, {"WMF", "wmf"}},
      {3, {"EMF", "emf"}},       {4, {"JPG", "jpg,jpeg,jpe,jfif"}}, {5, {"GIF", "gif"}},
      {6, {"PNG", "png"}},       {7, {"TIF", "tiff,tif"}},  {8, {"JPG", "jpg,jpeg,jpe,jfif"}},
      {9, {"PCD", "pcd"}},       {10, {"PSD", "psd,pdd"}},  {11, {"PSP", "psp"}},
      {12, {"PCX", "pcx,pcc"}},  {13, {"CEL", "cel,pic"}},  {14, {"CUT", "cut"}},
      {15, {"EPS", "eps"}},      {16, {"PPM", "ppm,pgm,pbm"}}, {17, {"RLA", "rla,rpf"}},
      {18, {"SGI", "sgi,rgb, bw"}}, {19, {"TGA", "tga,vst,isb,vda,win"}}, {20, {"MAG", "mag"}},
  };
  for (const auto& [ID, Want] : Rows) {
    TLGRecordGraphicFormatInformation Info;
    GetFormatInformation(static_cast<TLGGraphicFormatID>(ID), Info);
    EXPECT_EQ(Info.FormatID, ID);
    EXPECT_EQ(Info.ShortName, Want.first);
    EXPECT_EQ(Info.Extensions, Want.second);
    EXPECT_FALSE(Info.Description.empty());
  }
  for (int ID : {21, 25, 255}) {
    TLGRecordGraphicFormatInformation Info;
    Info.ShortName = "x";
    GetFormatInformation(static_cast<TLGGraphicFormatID>(ID), Info);
    EXPECT_EQ(Info.FormatID, gfUnrecognised);
    EXPECT_EQ(Info.ShortName, "");
    EXPECT_EQ(Info.Extensions, "");
    EXPECT_EQ(Info.Description, "");
  }
}

}  // namespace
}  // namespace mq
