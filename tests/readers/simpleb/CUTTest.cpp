// The CUT reader: pictures and palette files built here (no public sample exists and no Debian
// tool writes the format), the gray palette without a palette file, the palette's blocks, the
// palette file found whatever its letter case, and sizes and data that do not fit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "readers/GraphicStrings.h"
#include "tests/readers/simpleb/Fixtures.h"

namespace mq {
namespace {

using mqtest::Bytes;

// Runs of three or more as repeat packets (0x80 | n, value), the rest literal (n, bytes), each
// row after its byte count and ended by a 0.
Bytes PackRow(const Bytes& Row) {
  // The row is split greedily into packets. {7,7,7,7,1,2} becomes 0x84 7, then 2 1 2, then the
  // closing 0: six bytes, so the result starts with the word 6. An empty row still gives a byte
  // count of 1 and its closing 0.
  Bytes P;
  size_t I = 0;
  while (I < Row.size()) {
    // Run stops at 127 because the packet byte keeps its top bit for the repeat mark; 128 would
    // spill into that bit and lose the length.
    size_t Run = 1;
    while (I + Run < Row.size() && Run < 127 && Row[I + Run] == Row[I]) ++Run;
    if (Run >= 3) {
      P.insert(P.end(), {uint8_t(0x80 | Run), Row[I]});
      I += Run;
      continue;
    }
    // Run is 1 or 2 here, so N starts at one or more and no literal packet can be mistaken for the
    // closing 0.
    size_t N = std::min<size_t>({Run, Row.size() - I, 127});
    // The literal grows until three equal bytes lie ahead, which the next turn of the outer loop
    // then codes as a repeat. A pair stays literal, since a repeat packet would save nothing.
    while (I + N < Row.size() && N < 127 && !(I + N + 2 < Row.size() && Row[I + N] == Row[I + N + 1] && Row[I + N] == Row[I + N + 2]))
      ++N;
    P.push_back(uint8_t(N));
    P.insert(P.end(), Row.begin() + long(I), Row.begin() + long(I + N));
    I += N;
  }
  P.push_back(0);
  Bytes R;
  // The count is taken after the closing 0 was added, so it includes that byte but not its own
  // two.
  mqtest::PutLe16(R, unsigned(P.size()));
  R.insert(R.end(), P.begin(), P.end());
  return R;
}

Bytes Pixels(int W, int H) {
  Bytes P(size_t(W) * H);
  // Columns 0 to 3, 12 to 15 and so on hold one value per row, while the others step by 13. Row 0
  // of a 20-pixel picture therefore packs as a repeat of 4, a literal of 8, a repeat of 4 and a
  // literal of 4, using both packet kinds.
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) P[size_t(Y) * W + X] = uint8_t(X / 4 % 3 == 0 ? Y * 9 : X * 13 + Y);
  return P;
}

Bytes BuildCut(int W, int H, const Bytes& Px) {
  Bytes B;
  mqtest::PutLe16(B, unsigned(W));
  mqtest::PutLe16(B, unsigned(H));
  mqtest::PutLe16(B, 0);
  for (int Y = 0; Y < H; ++Y) {
    const Bytes Row = PackRow(Bytes(Px.begin() + long(Y) * W, Px.begin() + long(Y + 1) * W));
    B.insert(B.end(), Row.begin(), Row.end());
  }
  return B;
}

// The three channels follow different formulas, so swapped channels or shifted entries show up in
// a comparison.
TPaletteEntry Colour(int I) { return {uint8_t(I * 3), uint8_t(255 - I), uint8_t(I * 7 + 1), 0}; }

// A palette file of Count colours (the count word says Count - 1), entries of three 16-bit words
// from offset 40, none crossing a 512-byte block; Padded fills the last block.
Bytes BuildPalette(int Count, bool Padded = true, unsigned CountWord = 0x10000) {
  Bytes B(512, 0);
  mqtest::SetText(B, 0, "AH");
  // The default 0x10000 cannot be a 16-bit word, so it can stand for "derive it from Count" and
  // leave every real word, 0xFFFF included, open to the caller.
  const unsigned Word = CountWord == 0x10000 ? unsigned(Count - 1) : CountWord;
  B[12] = uint8_t(Word);
  B[13] = uint8_t(Word >> 8);
  size_t Block = 0, Offset = 40;
  for (int I = 0; I < Count; ++I) {
    // 506 is the last offset where six bytes still fit in 512. Later blocks start at 0 and hold 85
    // entries, so 300 colours take 78, 85, 85 and 52 over four blocks.
    if (Offset > 506) {
      ++Block;
      Offset = 0;
      B.resize((Block + 1) * 512, 0);
    }
    const TPaletteEntry E = Colour(I);
    // The pointer is taken afresh for each entry, because the resize above may move the buffer.
    uint8_t* P = B.data() + Block * 512 + Offset;
    P[0] = E.peRed;
    P[1] = 0x5A;  // the high bytes are not used
    P[2] = E.peGreen;
    P[4] = E.peBlue;
    Offset += 6;
  }
  // Offset stands just past the last entry. With 200 colours the third block holds 37 of them, 222
  // bytes, and the file ends at 1246.
  if (!Padded) B.resize(Block * 512 + Offset);
  return B;
}

std::vector<TPaletteEntry> PaletteOf(const TBitmap& B) {
  std::vector<TPaletteEntry> E(size_t(PaletteEntryCount(B.GetPalette())));
  if (!E.empty()) GetPaletteEntries(B.GetPalette(), 0, int(E.size()), E.data());
  return E;
}

// A failed ASSERT leaves only this helper, not the test that called it. The size checks come first
// so that no row is read from a picture of another shape.
void ExpectPixels(const TBitmap& G, int W, int H, const Bytes& Px) {
  ASSERT_EQ(G.Width(), W);
  ASSERT_EQ(G.Height(), H);
  ASSERT_EQ(G.PixelFormat(), TPixelFormat::pf8bit);
  for (int Y = 0; Y < H; ++Y)
    ASSERT_EQ(Bytes(G.ScanLine(Y), G.ScanLine(Y) + W), Bytes(Px.begin() + long(Y) * W, Px.begin() + long(Y + 1) * W))
        << "row " << Y;
}

// Even a well-formed picture is turned down by the content test and by the general loading road,
// so the tests below load through TCUTGraphic itself.
TEST(CUTContent, NoFileIsEverTakenForACut) {
  EXPECT_FALSE(mqtest::Accepts(&TCUTGraphic::IsReadableStream, BuildCut(20, 5, Pixels(20, 5))));
  mqtest::Rgb Got;
  EXPECT_FALSE(mqtest::LoadThroughRoad(mqtest::WriteFixture("road.cut", BuildCut(20, 5, Pixels(20, 5))), Got));
}

TEST(CUTLoad, FromAStreamTheRowsTopFirstWithAGrayPalette) {
  // 300 needs both bytes of the width word, and 1x1 is a single literal of one pixel.
  for (const auto& [W, H] : {std::pair{20, 5}, std::pair{1, 1}, std::pair{300, 3}, std::pair{7, 40}}) {
    SCOPED_TRACE(testing::Message() << W << "x" << H);
    const Bytes Px = Pixels(W, H);
    TCUTGraphic G;
    ASSERT_EQ(mqtest::LoadError(G, BuildCut(W, H, Px)), "");
    ExpectPixels(G, W, H, Px);
    const std::vector<TPaletteEntry> P = PaletteOf(G);
    ASSERT_EQ(P.size(), 256u);
    for (int I = 0; I < 256; ++I) ASSERT_EQ(P[size_t(I)], (TPaletteEntry{uint8_t(I), uint8_t(I), uint8_t(I), 0}));
    EXPECT_EQ(G.ImageProperties.ColorScheme, csIndexed);
    EXPECT_EQ(G.ImageProperties.Compression, icRLE);
  }
}

TEST(CUTLoad, FromAFileWithItsPaletteFile) {
  const struct {
    const char* Name;
    int Count;
    bool Padded;
  } Cases[] = {
      {"a full palette", 256, true},
      {"100 colours over two blocks", 100, true},
      {"78 colours in the first block", 78, true},
      {"an unpadded last block", 200, false},
      {"one colour", 1, true},
      {"more than 256 announced", 300, true},
  };
  const Bytes Px = Pixels(33, 6);
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each case has its own directory, so x.cut can only meet the x.pal written for it.
    const std::string Dir = (mqtest::FixtureDir() / ("cut-" + std::to_string(C.Count))).string();
    std::filesystem::create_directories(Dir);
    const std::string Cut = mqtest::WriteFixture("cut-" + std::to_string(C.Count) + "/x.cut", BuildCut(33, 6, Px));
    mqtest::WriteFixture("cut-" + std::to_string(C.Count) + "/x.pal", BuildPalette(C.Count, C.Padded));
    TCUTGraphic G;
    ASSERT_NO_THROW(G.LoadFromFile(Cut));
    EXPECT_EQ(G.PaletteFile, Dir + "/x.pal");
    ExpectPixels(G, 33, 6, Px);
    const std::vector<TPaletteEntry> P = PaletteOf(G);
    // 300 colours are not an error: the first 256 are kept.
    ASSERT_EQ(P.size(), size_t(std::min(C.Count, 256)));
    for (size_t I = 0; I < P.size(); ++I) ASSERT_EQ(P[I], Colour(int(I))) << I;
  }
  // 100 colours: 78 fit the first block (offsets 40 to 502), 22 start the second at offset 0.
  const Bytes Two = BuildPalette(100);
  ASSERT_EQ(Two.size(), 1024u);
  EXPECT_EQ(Two[40 + 77 * 6], Colour(77).peRed);
  EXPECT_EQ(Two[512], Colour(78).peRed);
}

TEST(CUTLoad, APaletteCountOf65536WrapsToNoColours) {
  const std::string Cut = mqtest::WriteFixture("wrap.cut", BuildCut(5, 2, Pixels(5, 2)));
  // The word is one less than the count, so 0xFFFF means 65536, which is 0 in 16 bits. The three
  // colours in the file are then ignored and the pixels still load.
  mqtest::WriteFixture("wrap.pal", BuildPalette(3, true, 0xFFFF));
  TCUTGraphic G;
  ASSERT_NO_THROW(G.LoadFromFile(Cut));
  EXPECT_TRUE(PaletteOf(G).empty());
  ExpectPixels(G, 5, 2, Pixels(5, 2));
}

TEST(CUTLoad, ThePaletteFileIsFoundWhateverItsLetterCase) {
  const std::string Dir = (mqtest::FixtureDir() / "cases").string();
  std::filesystem::create_directories(Dir);
  const std::string Cut = mqtest::WriteFixture("cases/PICTURE.CUT", BuildCut(4, 4, Pixels(4, 4)));
  mqtest::WriteFixture("cases/Picture.PAL", BuildPalette(16));
  TCUTGraphic G;
  ASSERT_NO_THROW(G.LoadFromFile(Cut));
  // 16 entries tell the file's palette from the gray one, which has 256.
  EXPECT_EQ(PaletteOf(G).size(), 16u);
  // Without any, the gray palette.
  const std::string Lone = mqtest::WriteFixture("cases/lone.cut", BuildCut(4, 4, Pixels(4, 4)));
  TCUTGraphic L;
  ASSERT_NO_THROW(L.LoadFromFile(Lone));
  EXPECT_EQ(PaletteOf(L)[200], (TPaletteEntry{200, 200, 200, 0}));
}

TEST(CUTLoad, APaletteFileThatEndsBeforeItsColoursIsRefused) {
  const std::string Invalid = "Cannot load image. Palette in CUT file is invalid.";
  const Bytes Full = BuildPalette(100);
  const struct {
    const char* Name;
    Bytes Palette;
  } Cases[] = {
      {"inside the second block", Bytes(Full.begin(), Full.begin() + 512 + 21 * 6 + 2)},
      {"without the second block", Bytes(Full.begin(), Full.begin() + 512)},
      {"inside the first block", Bytes(Full.begin(), Full.begin() + 300)},
      {"before the count", Bytes(Full.begin(), Full.begin() + 13)},
      {"empty", {}},
  };
  const std::string Cut = mqtest::WriteFixture("short.cut", BuildCut(5, 2, Pixels(5, 2)));
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Writing the file again truncates it, so nothing of a longer earlier case is left behind.
    mqtest::WriteFixture("short.pal", C.Palette);
    TCUTGraphic G;
    try {
      G.LoadFromFile(Cut);
      ADD_FAILURE() << "loaded";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), Invalid);
    }
  }
}

TEST(CUTLoad, SizesAndDataThatDoNotFit) {
  const std::string Invalid = mqtest::InvalidImage("CUT");
  Bytes Huge;
  mqtest::PutLe16(Huge, 4000);
  mqtest::PutLe16(Huge, 4000);
  mqtest::PutLe16(Huge, 0);
  Huge.insert(Huge.end(), 1000, 0x80 | 127);  // could give at most 64 000 pixels of 16 million
  const struct {
    const char* Name;
    Bytes File;
  } Cases[] = {
      {"empty", {}},
      {"three bytes", {5, 0, 2}},
      {"width 0", BuildCut(0, 3, {})},
      {"height 0", BuildCut(3, 0, {})},
      {"only the header", {5, 0, 2, 0, 0, 0}},
      {"more than the data can hold", Huge},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TCUTGraphic G;
    EXPECT_EQ(mqtest::LoadError(G, C.File), Invalid);
  }
}

TEST(CUTLoad, RowsThatSayTooMuchOrEndEarlyStayInTheirRows) {
  // Row 0 describes 9 pixels of a 4-pixel row (the rest is dropped, row 1 starts after its end
  // byte); row 1 ends after 2 pixels; row 2 is missing.
  Bytes B = {4, 0, 3, 0, 0, 0};
  // The count word says 6 but three bytes follow. A reader that trusted it would land inside row 1
  // and take its pixels 1, 2 for a count.
  B.insert(B.end(), {6, 0, 0x89, 7, 0});
  B.insert(B.end(), {5, 0, 2, 1, 2, 0});
  TCUTGraphic G;
  ASSERT_EQ(mqtest::LoadError(G, B), "");
  EXPECT_EQ(Bytes(G.ScanLine(0), G.ScanLine(0) + 4), (Bytes{7, 7, 7, 7}));
  EXPECT_EQ(Bytes(G.ScanLine(1), G.ScanLine(1) + 4), (Bytes{1, 2, 0, 0}));
  EXPECT_EQ(Bytes(G.ScanLine(2), G.ScanLine(2) + 4), (Bytes{0, 0, 0, 0}));
}

}  // namespace
}  // namespace mq
