// The road through the program's own readers: detection asking the registry, and one load per
// road of LoadByDetectedFormat (second PCX reader, its fall-through, MAG, nothing recognised, a
// JPEG the imaging layer refuses), with the log lines each leaves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "picture/PxDIB.h"
#include "picture/ULoadGraphic.h"
#include "picture/ULoadImage.h"
#include "readers/GraphicReaders.h"
#include "support/UApplicationCommon.h"
#include "tests/picture/readers/DibPixels.h"
#include "tests/platform/gdiplus/IndependentDecoder.h"
#include "tests/readers/pcxmag/FixtureBuilders.h"

namespace mq {
namespace {

std::string WriteFile(const std::string& Name, const std::vector<uint8_t>& Bytes) {
  const std::string P = (mqtest::FixtureDir() / Name).string();
  std::ofstream(P, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
  return P;
}

std::string ReadText(const std::string& Path) {
  const std::vector<uint8_t> B = mqtest::ReadAll(Path);
  return {B.begin(), B.end()};
}

size_t Count(const std::string& Text, const std::string& What) {
  size_t N = 0;
  for (size_t P = Text.find(What); P != std::string::npos; P = Text.find(What, P + 1)) ++N;
  return N;
}

// A 16-colour PCX of four planes made by netpbm.
std::string NetpbmPcx() {
  std::string Ppm = "P6\n19 7\n255\n";
  for (int I = 0; I < 19 * 7; ++I) {
    const int C = (I / 3 + I % 5) % 11;
    Ppm += char(C * 23);
    Ppm += char(200 - C * 9);
    Ppm += char(C * 61 % 256);
  }
  const std::string PpmPath = WriteFile("road.ppm", std::vector<uint8_t>(Ppm.begin(), Ppm.end()));
  bool Ok;
  const std::string Pcx = mqtest::RunCapture({"ppmtopcx", "-planes", "4", PpmPath}, Ok);
  EXPECT_TRUE(Ok);
  return WriteFile("road.pcx", std::vector<uint8_t>(Pcx.begin(), Pcx.end()));
}

// Runs one load with the application log open and hands back the result and the log.
struct TLoad {
  bool Result = false;
  std::string Log;
};
TLoad LoadLogged(TPxDIB& D, const std::string& Path) {
  const std::string Log = (mqtest::FixtureDir() / "road.log").string();
  EXPECT_TRUE(OpenApplicationLog(Log));
  TLoad L;
  EXPECT_NO_THROW(L.Result = LoadByDetectedFormat(D, Path)) << Path;
  CloseApplicationLog();
  L.Log = ReadText(Log);
  return L;
}

TEST(IsReaderStream, AsksTheRegistryFromTheStartAndLeavesTheIDWhenNoReaderAccepts) {
  const std::vector<uint8_t> Psd = mqtest::ReadAll(mqtest::TestData("psd/hopper.psd"));
  ASSERT_FALSE(Psd.empty());
  TReadOnlyMemoryStream S(Psd.data(), int64_t(Psd.size()));
  S.Seek(100, TSeekOrigin::soBeginning);
  TLGGraphicFormatID ID = 99;
  EXPECT_TRUE(IsReaderStream(S, ID));
  EXPECT_EQ(ID, gfPSD);
  const std::vector<uint8_t> None(200, 0xA5);
  TReadOnlyMemoryStream N(None.data(), int64_t(None.size()));
  ID = 99;
  EXPECT_FALSE(IsReaderStream(N, ID));
  EXPECT_EQ(ID, 99);
  EXPECT_EQ(DetectStreamFormat(N), gfUnrecognised);
}

TEST(ReaderClassToFormatID, GivesEachReaderItsFormatID) {
  const struct {
    TReaderGraphicClass Class;
    TLGGraphicFormatID ID;
  } Cases[] = {
      {&TPSDGraphic::ClassInfo, 10}, {&TPSPGraphic::ClassInfo, 11}, {&TAutodeskGraphic::ClassInfo, 13},
      {&TCUTGraphic::ClassInfo, 14}, {&TEPSGraphic::ClassInfo, 15}, {&TPCDGraphic::ClassInfo, 9},
      {&TPCXGraphic::ClassInfo, 12}, {&TPNGGraphic::ClassInfo, 6},  {&TPPMGraphic::ClassInfo, 16},
      {&TRLAGraphic::ClassInfo, 17}, {&TSGIGraphic::ClassInfo, 18}, {&TTargaGraphic::ClassInfo, 19},
      {&TTIFFGraphic::ClassInfo, 7},
  };
  for (const auto& C : Cases) EXPECT_EQ(ReaderClassToFormatID(C.Class), C.ID) << C.Class->ClassName;
  const TReaderGraphicClassInfo Foreign{{"TForeign", nullptr}, nullptr};
  EXPECT_EQ(ReaderClassToFormatID(&Foreign), gfUnrecognised);
  EXPECT_EQ(ReaderClassToFormatID(nullptr), gfUnrecognised);
}

TEST(LoadByDetectedFormat, PcxThroughTheSecondPcxReader) {
  const std::string Path = NetpbmPcx();
  TPxDIB D;
  const TLoad L = LoadLogged(D, Path);
  ASSERT_TRUE(L.Result);
  EXPECT_EQ(Count(L.Log, ",Exception,"), 0u) << L.Log;
  EXPECT_EQ(D.GetBitCount(), 4);
  mqtest::Rgb Want;
  ASSERT_TRUE(mqtest::DecodeIndependently(Path, Want));
  const mqtest::Rgb Got = mqtest::RgbOf(D);
  ASSERT_EQ(Got.W, Want.W);
  ASSERT_EQ(Got.H, Want.H);
  EXPECT_EQ(mqtest::MaxDifference(Got, Want), 0);
  // The whole road: the imaging layer refuses PCX, the reader road takes it.
  TPxDIB E;
  ASSERT_TRUE(LoadImageIntoDIB(E, Path));
  EXPECT_EQ(mqtest::MaxDifference(mqtest::RgbOf(E), Want), 0);
}

TEST(LoadByDetectedFormat, APcxTheSecondReaderRefusesGoesOnToTheRegistry) {
  // Three planes of 8 bits: the second reader refuses it (one log line), and the registry's
  // PCX reader reads it as the independent decoder does.
  TPxDIB D;
  const std::string Path = mqtest::TestData("pcx/sdl_sample.pcx");
  const TLoad L = LoadLogged(D, Path);
  EXPECT_TRUE(L.Result);
  EXPECT_EQ(Count(L.Log, ",Exception,"), 1u) << L.Log;
  mqtest::Rgb Want;
  ASSERT_TRUE(mqtest::DecodeIndependently(Path, Want));
  EXPECT_EQ(mqtest::MaxDifference(mqtest::RgbOf(D), Want), 0);
}

TEST(LoadByDetectedFormat, MagThroughTheMagImage) {
  for (const bool Is256 : {false, true}) {
    const mqtest::MagSpec Spec = mqtest::EveryFlagOnce(Is256);
    const std::string Path = WriteFile(Is256 ? "road256.mag" : "road16.mag", mqtest::BuildMag(Spec));
    TPxDIB D;
    const TLoad L = LoadLogged(D, Path);
    ASSERT_TRUE(L.Result);
    EXPECT_EQ(Count(L.Log, ",Exception,"), 0u) << L.Log;
    EXPECT_EQ(D.GetBitCount(), Is256 ? 8 : 4);
    const auto Rows = mqtest::MagPicture(Spec);
    for (int Y = 0; Y < D.GetHeight(); ++Y)
      EXPECT_EQ(std::vector<uint8_t>(D.GetScanLineRead(Y), D.GetScanLineRead(Y) + 16), Rows[size_t(Y)]) << Y;
    const TPaletteEntry& E = D.GetPalette()->Entries[2];
    EXPECT_EQ(E.peGreen, Spec.Palette[6]);
    EXPECT_EQ(E.peRed, Spec.Palette[7]);
    EXPECT_EQ(E.peBlue, Spec.Palette[8]);
  }
  // A hostile one: false, with the MAG error in the log.
  mqtest::MagSpec Bad = mqtest::EveryFlagOnce(false);
  Bad.Flags[0][0] = 4;
  TPxDIB D;
  const TLoad L = LoadLogged(D, WriteFile("bad.mag", mqtest::BuildMag(Bad)));
  EXPECT_FALSE(L.Result);
  EXPECT_EQ(Count(L.Log, ",Exception,MAG image error:copy out of picture."), 1u) << L.Log;
}

TEST(LoadByDetectedFormat, UnrecognisedFilesAndRefusedJpegsGiveFalseWithoutALogLine) {
  const struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
    TLGGraphicFormatID Detected;
  } Cases[] = {
      {"nothing.bin", {'x', 'y', 'z', 'z', 'y', 9, 8, 7, 6, 5, 4, 3}, gfUnrecognised},
      {"broken.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 1, 2, 3, 4, 5}, gfJPG},
  };
  for (const auto& C : Cases) {
    const std::string Path = WriteFile(C.Name, C.Bytes);
    EXPECT_EQ(DetectFileFormat(Path, false), C.Detected) << C.Name;
    TPxDIB D;
    const TLoad L = LoadLogged(D, Path);
    EXPECT_FALSE(L.Result) << C.Name;
    EXPECT_EQ(Count(L.Log, ",Exception,"), 0u) << C.Name << "\n" << L.Log;
    TPxDIB E;
    EXPECT_FALSE(LoadImageIntoDIB(E, Path)) << C.Name;
  }
  TPxDIB D;
  EXPECT_FALSE(LoadByDetectedFormat(D, (mqtest::FixtureDir() / "missing.pcx").string()));
}

TEST(LoadPictureTool, ReadsPcxAndMagThroughTheSameRoad) {
  const std::string Tool = std::string(MQ_BINARY_DIR) + "/tools/load-picture/load-picture";
  const std::string Mag = WriteFile("tool.mag", mqtest::BuildMag(mqtest::EveryFlagOnce(true)));
  for (const std::string& In : {NetpbmPcx(), Mag}) {
    const std::string Out = (mqtest::FixtureDir() / "tool.bmp").string();
    ASSERT_TRUE(mqtest::Run({Tool, "--24", In, Out})) << In;
    TPxDIB Direct;
    ASSERT_TRUE(LoadImageIntoDIB(Direct, In));
    TPxDIB Written;
    Written.LoadFromFile(Out);
    EXPECT_EQ(mqtest::MaxDifference(mqtest::RgbOf(Written), mqtest::RgbOf(Direct)), 0) << In;
    EXPECT_EQ(Written.GetWidth(), Direct.GetWidth());
  }
}

}  // namespace
}  // namespace mq
