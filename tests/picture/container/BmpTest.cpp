/*
 * Checks the BMP reader and writer of TPxDIB, mostly by building small files with TBmp, loading
 * them through test::Load and comparing pixels, header fields or the bytes test::Save gives back.
 * Files with wrong fields must raise an exact error and leave the target picture's buffer in
 * place. Later tests read sample files from disk: truncated copies must throw, whole files are
 * compared with ImageMagick's pixels, and fuzz inputs may load or raise the reader's own errors.
 * The clipboard test works on a global memory block, which the test itself has to free.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "BmpBuilder.h"
#include "picture/PxDIB.h"

namespace mq {
namespace {

namespace fs = std::filesystem;
using test::TBmp;

// A file that can't be opened gives an empty vector, not an error, so a caller that needs the data
// has to check for that. The stream buffer iterator takes raw bytes and skips no whitespace.
std::vector<uint8_t> ReadFile(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(In), {});
}

// Writes the lowest Bytes bytes of each value, low byte first, as BMP stores its numbers:
// Le({0xF800}, 2) gives 00 F8. Higher bytes are dropped.
std::vector<uint8_t> Le(std::initializer_list<uint32_t> Values, int Bytes) {
  std::vector<uint8_t> B;
  for (uint32_t V : Values)
    for (int I = 0; I < Bytes; ++I) B.push_back(static_cast<uint8_t>(V >> (8 * I)));
  return B;
}

TEST(Bmp, TwentyFourBitPictureRoundTripsByteForByte) {
  TPxDIB D;
  D.SetPixelFormat(pxPf24Bit);  // as the program makes its work pictures: 256 zero colours stay
  test::Make(D, 24, 5, 3, [](int X, int Y) { return static_cast<uint32_t>(X * 0x010203 + Y * 0x300000); });
  const std::vector<uint8_t> First = test::Save(D);
  // The pixels start at 14 + 40 + 256 * 4 = 1078, after both headers and a full colour table. A
  // row is 5 * 3 = 15 bytes, padded to 16.
  ASSERT_EQ(First.size(), 1078u + 16 * 3);
  TBitmapFileHeader F;
  std::memcpy(&F, First.data(), sizeof F);
  EXPECT_EQ(uint32_t{F.bfOffBits}, 1078u);
  EXPECT_EQ(uint32_t{F.bfSize}, First.size());

  TPxDIB Back;
  test::Load(Back, First);
  EXPECT_EQ(test::Save(Back), First);
  EXPECT_EQ(std::memcmp(&Back.Data().Infos.Header, &D.Data().Infos.Header, 40), 0);
  EXPECT_EQ(test::Bgr(Back, 4, 2), test::Bgr(D, 4, 2));
}

// One way to spoil a valid file, with the exact exception class and message the load must give.
struct TBadCase {
  const char* Name;
  std::function<void(TBmp&)> Edit;
  const char* Class;
  const char* Text;
};

TEST(Bmp, MalformedFilesRaiseTheReadersErrors) {
  // Some cases depend on their arithmetic. In "colour count wraps", 0x40000000 entries of 4 bytes
  // come to 2^32, which is 0 in 32 bits, so offset 54 would pass if the table size were computed
  // that narrowly. In "too many pixels" each side is below the 65536 refused above it, but the
  // product is 900 million. In "block shorter than rows", 4 rows of 12 bytes need 48 and get 40.
  // INT32_MIN is there because it has no positive counterpart in 32 bits.
  const TBadCase Cases[] = {
      {"type", [](TBmp& B) { B.Type = 0x4142; }, "EPxDIBInvalidDIBFile", "TPxInternalDIB.LoadFromFile: File type is invalid"},
      {"bit count 2", [](TBmp& B) { B.BitCount = 2; }, "EPxDIBInvalidDIB", "TPxInternalDIB.LoadFromStream: Invalid BitCout"},
      {"core bit count 16", [](TBmp& B) { B.HeaderSize = 12; B.BitCount = 16; }, "EPxDIBInvalidDIB", "TPxInternalDIB.LoadFromStream: Invalid BitCount"},
      {"header size", [](TBmp& B) { B.HeaderSize = 108; }, "EPxDIBInvalidDIB", "TPxInternalDIB.LoadFromStream: Invalid Bitmap Header Size"},
      {"offset below table", [](TBmp& B) { B.BitCount = 8; B.Table.assign(1024, 0); B.OffBits = 100; }, "EPxDIBInvalidDIB", "TPxInternalDIB.LoadFromFile: bfOffBits is too small"},
      {"colour count wraps", [](TBmp& B) { B.BitCount = 8; B.ClrUsed = 0x40000000; B.OffBits = 54; }, "EPxDIBInvalidDIB", "TPxInternalDIB.LoadFromFile: bfOffBits is too small"},
      {"colour count huge", [](TBmp& B) { B.ClrUsed = 0xFFFFFFFF; B.OffBits = 0xFFFFFFF0; }, "EPxDIBInvalidDIB", "TPxInternalDIB.LoadFromFile: bfOffBits is too small"},
      {"core offset", [](TBmp& B) { B.HeaderSize = 12; B.BitCount = 8; B.Table.assign(768, 0); B.OffBits = 30; }, "EPxDIBInvalidDIB", "TPxInternalDIB.LoadFromFile: bfOffBits is too small"},
      {"width 0", [](TBmp& B) { B.Width = 0; }, "EPxDIBInvalidDIB", "TPxInternalDIB.LoadFromStream: Invalid Width or Height"},
      {"width negative", [](TBmp& B) { B.Width = -3; }, "EPxDIBInvalidDIB", "TPxInternalDIB.LoadFromStream: Invalid Width or Height"},
      {"height 0", [](TBmp& B) { B.Height = 0; }, "EPxDIBInvalidDIB", "TPxInternalDIB.LoadFromStream: Invalid Width or Height"},
      {"side too long", [](TBmp& B) { B.Width = 65536; }, "EPxDIBInvalidDIB", "TPxInternalDIB.LoadFromStream: Invalid Width or Height"},
      {"too many pixels", [](TBmp& B) { B.Width = 30000; B.Height = -30000; }, "EPxDIBInvalidDIB", "TPxInternalDIB.LoadFromStream: Invalid Width or Height"},
      {"height minimum", [](TBmp& B) { B.Height = INT32_MIN; }, "EPxDIBInvalidDIB", "TPxInternalDIB.LoadFromStream: Invalid Width or Height"},
      {"size below offset", [](TBmp& B) { B.FileSize = 40; }, "EPxDIBInvalidDIB", "TPxInternalDIB.LoadFromFile: bfSize is smaller than bfOffBits"},
      {"block shorter than rows", [](TBmp& B) { B.Width = 4; B.Height = 4; B.Pixels.assign(40, 0); }, "EPxDIBInvalidDIB", "TPxInternalDIB.LoadFromFile: bfSize is too small"},
      {"size beyond the stream", [](TBmp& B) { B.FileSize = 0xFFFFFFF0; }, "EReadError", "Stream read error"},
      {"short header", [](TBmp&) {}, "EReadError", "Stream read error"},
      {"zero mask", [](TBmp& B) { B.BitCount = 16; B.Compression = 3; B.Table = Le({0xF800, 0, 0x1F}, 4); B.Pixels.assign(4, 0); }, "EPxDIBInvalidDIB", "TPxInternalDIB.LoadFromStream: Invalid Masks"},
      {"masks missing", [](TBmp& B) { B.BitCount = 32; B.Compression = 6; B.Pixels.assign(4, 0); }, "EPxDIBInvalidDIB", "TPxInternalDIB.LoadFromStream: Invalid Masks"},
      {"short 32-bit rows", [](TBmp& B) { B.BitCount = 32; B.Height = 5; B.Pixels.assign(8, 0); }, "EReadError", "Stream read error"},
      {"top-down run lengths", [](TBmp& B) { B.BitCount = 8; B.Compression = 1; B.Height = -1; B.Table.assign(1024, 0); B.Pixels = {0, 1}; }, "EPxDIBInvalidDIB", "TPxInternalDIB.LoadFromStream: Invalid Compression"},
      {"run lengths of 24 bits", [](TBmp& B) { B.Compression = 1; }, "EPxDIBInvalidDIB", "TPxInternalDIB.LoadFromStream: Invalid Compression"},
  };
  for (const TBadCase& C : Cases) {
    // The starting point is a loadable 1 x 1 picture of 24 bits: 3 pixel bytes and one of padding.
    // Edit runs after the pixels are set so that a case can replace them too.
    TBmp B;
    B.Pixels.assign(4, 0x55);
    C.Edit(B);
    std::vector<uint8_t> Bytes = B.Bytes();
    // Bytes() writes its headers in full, so this case has to be cut afterwards: 20 bytes hold the
    // file header and only the first 6 bytes of the info header.
    if (std::string(C.Name) == "short header") Bytes.resize(20);
    TPxDIB D;
    test::Make(D, 24, 2, 2, [](int, int) { return 0x123456u; });
    // Loading goes into a picture that already has pixels. The address of its buffer is kept to
    // show that a failed load has not swapped it for another.
    const uint8_t* Before = D.Data().Infos.Bits;
    try {
      test::Load(D, Bytes);
      ADD_FAILURE() << C.Name << ": loaded";
    } catch (const Exception& E) {
      EXPECT_STREQ(E.ClassName(), C.Class) << C.Name;
      EXPECT_EQ(E.Message(), C.Text) << C.Name;
    }
    EXPECT_EQ(D.Data().Infos.Bits, Before) << C.Name << ": the old picture stays";
  }
}

TEST(Bmp, SixteenAndThirtyTwoBitRowsBecomeTwentyFourBits) {
  // Masks are in the order red, green, blue, and empty means that the file has none. Bgr is the
  // expected result in stored order, blue first.
  struct TCase {
    int Bits;
    uint32_t Compression;
    std::vector<uint32_t> Masks;
    uint32_t Pixel;
    std::vector<int> Bgr;
  };
  // A channel becomes value * 255 / maximum, rounded down. Pixel 0x0821 under the 5-6-5 masks has
  // 1 in each channel: 255 / 31 gives 8 for red and blue, 255 / 63 gives 4 for green. With the
  // narrow masks 0x0031 has red 3 of 3, green 0 of 7 and blue 1 of 1, hence 255, 0, 255.
  const TCase Cases[] = {
      {16, 0, {}, 0x7FFF, {255, 255, 255}},
      {16, 0, {}, 0x0001, {8, 0, 0}},
      {16, 0, {}, 0x7C00, {0, 0, 255}},
      {16, 0, {}, 0x8000, {0, 0, 0}},  // the unused top bit
      {16, 3, {0xF800, 0x07E0, 0x001F}, 0xF800, {0, 0, 255}},
      {16, 3, {0xF800, 0x07E0, 0x001F}, 0x07E0, {0, 255, 0}},
      {16, 3, {0xF800, 0x07E0, 0x001F}, 0x0821, {8, 4, 8}},
      {16, 3, {0x0030, 0x000E, 0x0001}, 0x0031, {255, 0, 255}},  // narrow masks still reach 255
      {32, 0, {}, 0xFFAABBCC, {0xCC, 0xBB, 0xAA}},
      {32, 3, {0xFF0000, 0xFF00, 0xFF}, 0x00AABBCC, {0xCC, 0xBB, 0xAA}},
      {32, 3, {0xFF000000, 0x00FF0000, 0x0000FF00}, 0x11223344, {0x33, 0x22, 0x11}},
  };
  for (const TCase& C : Cases) {
    TBmp B;
    B.BitCount = static_cast<uint16_t>(C.Bits);
    B.Compression = C.Compression;
    B.Width = 3;
    B.Height = 2;
    if (!C.Masks.empty()) B.Table = Le({C.Masks[0], C.Masks[1], C.Masks[2]}, 4);
    // Source rows are padded to 4 bytes: three 16-bit pixels take 6 and become 8, three 32-bit
    // pixels fill 12 exactly.
    const int Row = C.Bits == 16 ? 8 : 12;
    for (int Y = 0; Y < 2; ++Y) {
      std::vector<uint8_t> R = Le({C.Pixel, C.Pixel, C.Pixel}, C.Bits / 8);
      R.resize(static_cast<size_t>(Row), 0);
      B.Pixels.insert(B.Pixels.end(), R.begin(), R.end());
    }
    TPxDIB D;
    test::Load(D, B.Bytes());
    ASSERT_EQ(D.GetPixelFormat(), pxPf24Bit);
    // After widening, a row is 3 * 3 = 9 bytes padded to 12, and there are two. Byte 9, checked
    // below, is therefore the first padding byte.
    EXPECT_EQ(D.Data().Infos.BitsSize, 24u);
    for (int X = 0; X < 3; ++X) EXPECT_EQ(test::Bgr(D, X, 1), C.Bgr) << C.Bits << " " << std::hex << C.Pixel;
    EXPECT_EQ(D.GetScanLineRead(0)[9], 0) << "row padding is zero";
  }
  // These rows are sized by the header alone: a bfSize of 0 does not matter.
  for (const int Bits : {16, 32}) {
    TBmp B;
    B.BitCount = static_cast<uint16_t>(Bits);
    B.FileSize = 0;
    B.Pixels.assign(4, 0xFF);
    TPxDIB D;
    test::Load(D, B.Bytes());
    EXPECT_EQ(test::Bgr(D, 0, 0), (std::vector<int>{255, 255, 255})) << Bits;
  }
}

TEST(Bmp, BitFieldColoursMoveDownAndRowOrderStays) {
  TBmp B;
  B.BitCount = 32;
  B.Compression = 3;
  B.Width = 1;
  B.Height = -2;
  B.ClrUsed = 1;
  // The three masks come before the colours and ClrUsed counts only the one colour entry. Once
  // loaded, that entry must be at index 0, where the masks would otherwise show up as colours.
  B.Table = Le({0xFF0000, 0xFF00, 0xFF, 0x00112233}, 4);
  B.Pixels = Le({0x000000FF, 0x0000FF00}, 4);
  TPxDIB D;
  test::Load(D, B.Bytes());
  EXPECT_EQ(D.Data().Infos.Header.biHeight, -2);
  EXPECT_EQ(test::Bgr(D, 0, 0), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(test::Bgr(D, 0, 1), (std::vector<int>{0, 255, 0}));
  EXPECT_EQ(D.Data().Infos.Colors[0].rgbBlue, 0x33);
  EXPECT_EQ(D.Data().Infos.Header.biClrUsed, 1u);
}

// The core header has 3-byte colours and no fields for colour count or resolution. The twin file
// states 256 and 3780 outright, so equal saved bytes show that the reader fills in the same
// values.
TEST(Bmp, CoreHeaderReadsAsTheEquivalentInfoHeader) {
  std::vector<uint8_t> Triples, Quads;
  for (int I = 0; I < 256; ++I) {
    // The three channels follow different formulas, so entries read in the wrong order or with the
    // wrong stride change the saved table.
    Triples.insert(Triples.end(), {uint8_t(I), uint8_t(255 - I), uint8_t(I / 2)});
    Quads.insert(Quads.end(), {uint8_t(I), uint8_t(255 - I), uint8_t(I / 2), 0});
  }
  TBmp Core;
  Core.HeaderSize = 12;
  Core.BitCount = 8;
  Core.Width = 3;
  Core.Height = 2;
  Core.Table = Triples;
  Core.Pixels = {1, 2, 3, 0, 4, 5, 6, 0};
  TBmp Info = Core;
  Info.HeaderSize = 40;
  Info.Table = Quads;
  Info.ClrUsed = 256;
  Info.XRes = Info.YRes = 3780;
  TPxDIB A, B;
  test::Load(A, Core.Bytes());
  test::Load(B, Info.Bytes());
  EXPECT_EQ(test::Save(A), test::Save(B));
}

TEST(Bmp, ColourCountsAboveTheTableAreSkipped) {
  TBmp B;
  B.BitCount = 8;
  B.ClrUsed = 300;
  B.Table.assign(1200, 0);
  B.Table[4 * 255 + 2] = 0x77;  // red of entry 255
  B.Table[4 * 256 + 2] = 0x99;  // entry 256 is skipped
  B.Pixels = {255, 0, 0, 0};
  TPxDIB D;
  test::Load(D, B.Bytes());
  EXPECT_EQ(D.Data().Infos.Header.biClrUsed, 256u);
  D.SetPixelFormat(pxPf24Bit);
  EXPECT_EQ(test::Bgr(D, 0, 0), (std::vector<int>{0, 0, 0x77}));
  // 1196 bytes leave room for 299 entries, one fewer than declared. The offset is held against all
  // 300, although only 256 are kept.
  B.OffBits = 54 + 1196;
  EXPECT_THROW(test::Load(D, B.Bytes()), EPxDIBInvalidDIB);
}

TEST(Bmp, RunLengthAndTopDownFilesAreKeptAsStored) {
  TBmp B;
  B.BitCount = 8;
  B.Compression = 1;
  B.Width = 4;
  B.Height = 2;
  B.SizeImage = 8;
  B.ClrUsed = 256;
  B.XRes = B.YRes = 3780;
  B.Table.assign(1024, 0);
  // Run lengths: four pixels of 9, end of line, two pixels of 1, end of bitmap. SizeImage above is
  // the length of these 8 bytes, and the saved file must repeat them undecoded.
  B.Pixels = {4, 9, 0, 0, 2, 1, 0, 1};
  TPxDIB D;
  test::Load(D, B.Bytes());
  EXPECT_EQ(D.GetPixelFormat(), pxPf8BitRLE);
  EXPECT_EQ(test::Save(D), B.Bytes());

  TBmp T;
  T.BitCount = 8;
  T.Width = 1;
  T.Height = -2;
  T.Table.assign(1024, 0);
  T.Pixels = {1, 0, 0, 0, 2, 0, 0, 0};
  // The same object is loaded again, so nothing of the run-length picture may remain.
  test::Load(D, T.Bytes());
  EXPECT_EQ(D.Data().Infos.Header.biHeight, -2);
  EXPECT_EQ(D.GetScanLineRead(0)[0], 1);
  D.SetPixelFormat(pxPf24Bit);
  EXPECT_EQ(D.Data().Infos.Header.biHeight, -2) << "widening keeps the row order";
}

TEST(Bmp, EveryTruncationOfAFileFailsCleanly) {
  for (const char* Name : {"g_pal8rle.bmp", "g_rgb16-565.bmp", "g_pal8os2.bmp", "g_rgb32bf.bmp"}) {
    const std::vector<uint8_t> All = ReadFile(fs::path(MQ_TESTDATA_DIR) / "bmp" / Name);
    // Without this check a missing sample would give no lengths to try and the test would pass.
    ASSERT_FALSE(All.empty()) << Name;
    // Each length below 1200 is tried, which covers headers and a 256-entry table (1078 bytes);
    // after that every 97th is enough for pixel data. The complete file is never among them.
    for (size_t N = 0; N < All.size(); N += (N < 1200 ? 1 : 97)) {
      std::vector<uint8_t> Part(All.begin(), All.begin() + static_cast<std::ptrdiff_t>(N));
      TPxDIB D;
      EXPECT_ANY_THROW(test::Load(D, Part)) << Name << " cut at " << N;
    }
  }
}

TEST(Bmp, ClipboardBlockRoundTripsAndIsBoundedByItsSize) {
  TPxDIB D;
  test::Make(D, 8, 5, 3, [](int X, int Y) { return static_cast<uint32_t>(X + 10 * Y); });
  uint16_t Format = 0;
  HGLOBAL Block = nullptr;
  HPALETTE Pal = nullptr;
  D.SaveToClipboardFormat(Format, Block, Pal);
  EXPECT_EQ(Format, CF_DIB);
  // A clipboard block has no 14-byte file header: 40 for the info header, 1024 for the table and
  // three rows of 5 bytes padded to 8.
  EXPECT_EQ(GlobalSize(Block), 40u + 1024 + 24);
  TPxDIB Back;
  Back.LoadFromClipboardFormat(CF_DIB, Block, nullptr);
  EXPECT_EQ(test::Save(Back), test::Save(D));

  // Every shorter block is refused; none is read past its end.
  const std::vector<uint8_t> Whole = Block->Bytes;
  for (size_t N = 0; N < Whole.size(); ++N) {
    Block->Bytes.assign(Whole.begin(), Whole.begin() + static_cast<std::ptrdiff_t>(N));
    // Dropping spare capacity puts the end of the allocation at the end of the data, so that a
    // memory checker can notice a read past it.
    Block->Bytes.shrink_to_fit();
    EXPECT_THROW(Back.LoadFromClipboardFormat(CF_DIB, Block, nullptr), EPxDIBInvalidDIB) << N;
  }
  // Loading does not take over the block, so it is still the test's to free.
  GlobalFree(Block);
  try {
    Back.LoadFromClipboardFormat(CF_BITMAP, nullptr, nullptr);
    ADD_FAILURE();
  } catch (const EInvalidGraphic& E) {
    EXPECT_EQ(E.Message(), "TPxDIB.LoadFromClipboardFormat: Invalid Clipboard Format or No Data");
  }
}

// The decoded pixels of ImageMagick, top row first, as red, green, blue; empty when it cannot
// read the file.
std::vector<uint8_t> IndependentDecode(const fs::path& File, const fs::path& Work) {
  const fs::path Out = Work / "decoded.rgb";
  // Output left from the previous file must not be taken for this one's.
  fs::remove(Out);
  const std::string Cmd = "convert '" + File.string() + "' -alpha off -depth 8 'rgb:" + Out.string() + "' 2>/dev/null";
  if (std::system(Cmd.c_str()) != 0) return {};
  return ReadFile(Out);
}

TEST(Bmp, SampleFilesLoadWithTheIndependentDecodersPixelsOrFailCleanly) {
  if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
  const fs::path Work = fs::path(MQ_BINARY_DIR) / "test-picture-container";
  fs::create_directories(Work);
  // Channels narrower than 8 bits are scaled to the full range here, and only rounded down,
  // where the other decoder shifts them: these may differ by more than the rounding.
  const std::set<std::string> NarrowMasks = {"q_rgb16-231.bmp"};
  int Loaded = 0;
  for (const auto& Entry : fs::directory_iterator(fs::path(MQ_TESTDATA_DIR) / "bmp")) {
    const std::string Name = Entry.path().filename().string();
    TPxDIB D;
    try {
      D.LoadFromFile(Entry.path().string());
      // Widening is inside the try as well: a file that loads but can't be converted is passed
      // over like one that is refused.
      D.SetPixelFormat(pxPf24Bit);
    } catch (const EPxDIBError&) {
      continue;
    } catch (const EStreamError&) {
      continue;
    }
    // Counted before the comparison, so files that ImageMagick can't read still count as loaded.
    ++Loaded;
    const std::vector<uint8_t> Ref = IndependentDecode(Entry.path(), Work);
    if (Ref.empty() || NarrowMasks.count(Name)) continue;
    ASSERT_EQ(Ref.size(), size_t(3) * D.Width() * D.Height()) << Name;
    int Worst = 0;
    for (int Y = 0; Y < D.Height(); ++Y)
      for (int X = 0; X < D.Width(); ++X) {
        const uint8_t* P = D.GetScanLineRead(Y) + 3 * X;
        const uint8_t* R = &Ref[(size_t(Y) * D.Width() + X) * 3];
        // The container stores blue first and the reference red first, hence the index 2 - C.
        // Worst keeps the largest difference of any channel in the picture.
        for (int C = 0; C < 3; ++C) Worst = std::max(Worst, std::abs(P[2 - C] - R[C]));
      }
    // 16- and 32-bit channels are scaled with the quotient rounded down.
    const std::vector<uint8_t> File = ReadFile(Entry.path());
    // With a 40-byte info header, byte 28 is the low byte of the bit count: 14 bytes of file
    // header and 14 into the info header.
    const int Bits = File.size() > 29 ? File[28] : 0;
    EXPECT_LE(Worst, Bits == 16 || Bits == 32 ? 1 : 0) << Name;
  }
  // Refused files are skipped silently, so this lower bound keeps a reader that refuses everything
  // from passing.
  EXPECT_GE(Loaded, 30);
}

TEST(Bmp, FuzzRegressionInputsLoadOrFailCleanly) {
  // Each input goes where the fuzz target sends it: the file and clipboard readers, drawing,
  // every conversion and back to 24 bits.
  const fs::path Dir = fs::path(MQ_SOURCE_DIR) / "fuzz" / "bmp" / "corpus";
  int Count = 0;
  for (const auto& Entry : fs::directory_iterator(Dir)) {
    ++Count;
    const std::vector<uint8_t> Bytes = ReadFile(Entry.path());
    TPxDIB D;
    // Nothing is asserted about the result. An exception of a type not caught here leaves the test
    // and fails it.
    try {
      test::Load(D, Bytes);
      TBitmap T;
      T.SetPixelFormat(TPixelFormat::pf24bit);
      T.SetSize(7, 5);
      T.Canvas().StretchDraw(Rect(0, 0, 7, 5), &D);
      // Conversions are tried only up to 4096 pixels, which bounds the time per input; the product
      // is taken in 64 bits so that large sides can't overflow it. Each format starts from a new
      // copy of the loaded picture, and a failed conversion doesn't stop the next.
      for (int F = pxPf1Bit; F <= pxPfBlackWhite && int64_t{D.Width()} * D.Height() <= 4096; ++F) {
        TPxDIB Other;
        Other.Assign(&D);
        try {
          Other.SetPixelFormat(static_cast<TPxPixelFormat>(F));
          Other.SetPixelFormat(pxPf24Bit);
        } catch (const EPxDIBCompressionFailed&) {
        } catch (const EPxDIBInvalidDIB&) {
        }
      }
      D.SetPixelFormat(pxPf24Bit);
    } catch (const EPxDIBError&) {
    } catch (const EStreamError&) {
    }
    // The clipboard reader expects the data to begin at the info header, so the file header is
    // stepped over. The size check also keeps the subtraction from wrapping.
    if (Bytes.size() > 14) {
      TPxInternalDIB Clip(false);
      try {
        Clip.LoadFromDibBlock(Bytes.data() + 14, Bytes.size() - 14);
      } catch (const EPxDIBError&) {
      }
    }
  }
  EXPECT_GT(Count, 0);
}

}  // namespace
}  // namespace mq
