// Content detection over every sample file: the format table's tests and the readers' content
// tests must name the format each sample's folder holds, and no reader may claim another
// format's file. The registry asks its readers in a fixed order, Targa first with a test that
// lets much through, so every reader is also asked on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "picture/ULoadGraphic.h"
#include "readers/GraphicReaders.h"
#include "tests/platform/gdiplus/IndependentDecoder.h"

namespace mq {
namespace {

struct TExpected {
  TLGGraphicFormatID ID;
  TReaderGraphicClass Class;  // the registry's choice, null for none
};

// What a sample folder holds: the format table's ID and the reader that reads it (none for the
// formats only the imaging layer reads).
const std::map<std::string, TExpected>& Folders() {
  static const std::map<std::string, TExpected> M = {
      {"bmp", {gfBMP, nullptr}},
      {"cel", {gfCEL, &TAutodeskGraphic::ClassInfo}},
      {"eps", {gfEPS, &TEPSGraphic::ClassInfo}},
      {"gif", {gfGIF, nullptr}},
      {"jpeg", {gfJPG, nullptr}},
      {"pcd", {gfPCD, &TPCDGraphic::ClassInfo}},
      {"pcx", {gfPCX, &TPCXGraphic::ClassInfo}},
      {"png", {gfPNG, &TPNGGraphic::ClassInfo}},
      {"pnm", {gfPPM, &TPPMGraphic::ClassInfo}},
      {"psd", {gfPSD, &TPSDGraphic::ClassInfo}},
      {"psp", {gfPSP, &TPSPGraphic::ClassInfo}},
      {"rla", {gfRLA, &TRLAGraphic::ClassInfo}},
      {"sgi", {gfSGI, &TSGIGraphic::ClassInfo}},
      {"tga", {gfTGA, &TTargaGraphic::ClassInfo}},
      {"tiff", {gfTIF, &TTIFFGraphic::ClassInfo}},
  };
  return M;
}

// The samples whose detection is not their folder's: what the tests give, and why. Broken files
// whose header still carries their format's mark keep their folder's answer (the readers refuse
// them when they load), so only the files whose first bytes say otherwise are here.
const std::map<std::string, TExpected>& Exceptions() {
  static const std::map<std::string, TExpected> M = {
      // The table's BMP test knows the 40- and 12-byte headers only; the imaging layer still
      // reads the later versions (56, 64, 108 and 124 bytes), and none of these is another
      // format's file. 66 bytes is no version at all.
      {"bmp/V3_R5_G6_B5.bmp", {gfUnrecognised, nullptr}},
      {"bmp/V4_A8_R8_G8_B8.bmp", {gfUnrecognised, nullptr}},
      {"bmp/V5_A1_R5_G5_B5.bmp", {gfUnrecognised, nullptr}},
      {"bmp/g_pal8v4.bmp", {gfUnrecognised, nullptr}},
      {"bmp/g_pal8v5.bmp", {gfUnrecognised, nullptr}},
      {"bmp/q_pal8os2v2.bmp", {gfUnrecognised, nullptr}},
      {"bmp/q_rgb24jpeg.bmp", {gfUnrecognised, nullptr}},
      {"bmp/q_rgb24png.bmp", {gfUnrecognised, nullptr}},
      {"bmp/q_rgba16-4444.bmp", {gfUnrecognised, nullptr}},
      {"bmp/q_rgba32.bmp", {gfUnrecognised, nullptr}},
      {"bmp/rgb24rle24.bmp", {gfUnrecognised, nullptr}},
      {"bmp/b_badheadersize.bmp", {gfUnrecognised, nullptr}},
      // An Animator Pro cel starts with its 32-bit file size, whose high word is 0 in any small
      // file: the icon test, which looks at offset 2 only and comes before the registry, takes
      // it. It is not the 9119 layout the cel reader reads either.
      {"cel/pro_RED.CEL", {gfICO, nullptr}},
      // Plain PostScript without the binary header: nothing to show.
      {"eps/zero_bb.eps", {gfUnrecognised, nullptr}},
      // An application segment 1 right after the start of image marks an Exif file.
      {"jpeg/Nikon_E990.jpg", {gfJPGExif, nullptr}},
      {"jpeg/pil_sample_cmyk.jpg", {gfJPGExif, nullptr}},
      // Encoding byte 32: neither the table's PCX test nor the reader's takes it.
      {"pcx/ossfuzz-4836216264589312.pcx", {gfUnrecognised, nullptr}},
      // The damaged signature is no PNG signature.
      {"png/xs1n0g01.png", {gfUnrecognised, nullptr}},
      // The large-document layout (version 2) is refused by the Photoshop test.
      {"psd/16bit5x5.psb", {gfUnrecognised, nullptr}},
      // Revision 0 where the reader wants FFFE hex.
      {"rla/crash2.rla", {gfUnrecognised, nullptr}},
      // Raw colour-mapped Targa files (image type 1) whose first colour-map index is 0 have the
      // value 1 at offset 2: the icon test takes them before the registry is asked, so the file
      // list refuses them, while the loader, which hands every ID but PCX, MAG and 21 to the
      // registry, still reads them with the Targa reader. p_8.tga's colour map has 8-bit
      // entries, which the Targa test refuses.
      {"tga/200x32_p_bl_raw.tga", {gfICO, &TTargaGraphic::ClassInfo}},
      {"tga/p_16.tga", {gfICO, &TTargaGraphic::ClassInfo}},
      {"tga/p_8.tga", {gfICO, nullptr}},
      // BigTIFF (version 43) is no TIFF to either test.
      {"tiff/hopper_bigtiff.tif", {gfUnrecognised, nullptr}},
      {"tiff/seek_too_large.tif", {gfUnrecognised, nullptr}},
  };
  return M;
}

std::string NameOf(TReaderGraphicClass C) { return C ? C->ClassName : "none"; }

TEST(ContentDetection, EverySampleIsTheFormatItsFolderHolds) {
  const std::filesystem::path Root = MQ_TESTDATA_DIR;
  std::set<std::string> Seen;
  int Files = 0;
  for (const auto& E : std::filesystem::recursive_directory_iterator(Root)) {
    if (!E.is_regular_file() || E.path().parent_path() == Root) continue;
    const std::string Folder = E.path().parent_path().filename().string();
    const std::string Key = Folder + "/" + E.path().filename().string();
    SCOPED_TRACE(Key);
    const auto F = Folders().find(Folder);
    ASSERT_NE(F, Folders().end()) << "a sample folder this table does not know";
    const auto X = Exceptions().find(Key);
    const TExpected Want = X == Exceptions().end() ? F->second : X->second;
    if (X != Exceptions().end()) Seen.insert(Key);
    ++Files;

    const std::string Path = E.path().string();
    EXPECT_EQ(int(DetectFileFormat(Path, false)), int(Want.ID));
    const TReaderGraphicClass Class = GraphicFormatList().ClassByFileContent(Path);
    EXPECT_EQ(NameOf(Class), NameOf(Want.Class));
    // Where the registry decides, the ID detection gives is its reader's; where the table's own
    // test decides first, the reader that takes the file must be of that format (an icon
    // excepted, which no reader is for).
    if (Class != nullptr && Want.ID != gfICO) {
      EXPECT_EQ(int(ReaderClassToFormatID(Class)), int(Want.ID));
    }

    // Asked one by one, no reader but the expected one accepts the file, and every test puts
    // the stream back.
    TFileStream S(Path, fmOpenRead | fmShareDenyNone);
    const int64_t Here = S.Size() / 2;
    for (const auto& Entry : GraphicFormatList().ClassList()) {
      const TReaderGraphicClass R = Entry->ReaderClass;
      if (R == nullptr) continue;
      S.SetPosition(0);
      const bool Accepts = R->IsReadableStream(S);
      EXPECT_EQ(S.Position(), 0) << R->ClassName;
      EXPECT_EQ(Accepts, R == Want.Class) << R->ClassName;
      S.SetPosition(Here);
      R->IsReadableStream(S);
      EXPECT_EQ(S.Position(), Here) << R->ClassName;
    }
  }
  EXPECT_GT(Files, 250);
  // Every exception names a sample that exists.
  for (const auto& [Key, Want] : Exceptions()) EXPECT_TRUE(Seen.count(Key)) << Key;
}

// Two tests that answer yes to the same bytes: the first in the order decides. A PCX file of
// version 0 whose colour table starts with one of the Targa pixel depths (8, 15, 16, 24 or 32)
// has a valid Targa header too: ID length 10, no colour map, image type 0 or 1 (the encoding),
// an entry size of 0 (the high byte of a top edge below 256). The format table's PCX test comes
// first, so detection says PCX; the registry asks Targa before PCX, so a load that the second
// PCX reader refuses (a 1-bit file) goes to the Targa reader. Both orders are the program's.
TEST(ContentDetection, AVersionZeroPcxIsPcxToTheTableAndTargaToTheRegistry) {
  std::vector<uint8_t> Pcx(128 + 2 * 8, 0);
  Pcx[0] = 0x0A;
  Pcx[1] = 0;  // version
  Pcx[2] = 1;  // run-length encoded
  Pcx[3] = 1;  // bits per pixel
  Pcx[8] = 15;  // last column
  Pcx[10] = 7;  // last row
  Pcx[16] = 24;  // red of the first colour
  Pcx[65] = 1;  // planes
  Pcx[66] = 2;  // bytes per line
  std::fill(Pcx.begin() + 128, Pcx.end(), 0x55);
  TReadOnlyMemoryStream S(Pcx.data(), int64_t(Pcx.size()));
  EXPECT_EQ(int(DetectStreamFormat(S)), int(gfPCX));
  S.SetPosition(0);
  EXPECT_EQ(NameOf(GraphicFormatList().ClassByContent(S)), "TTargaGraphic");
  EXPECT_TRUE(TPCXGraphic::ClassInfo.IsReadableStream(S));
  // With a first colour of black, the usual case, the Targa test refuses it.
  Pcx[16] = 0;
  TReadOnlyMemoryStream T(Pcx.data(), int64_t(Pcx.size()));
  EXPECT_EQ(NameOf(GraphicFormatList().ClassByContent(T)), "TPCXGraphic");
}

}  // namespace
}  // namespace mq
