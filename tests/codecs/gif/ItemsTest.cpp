// The shared routines, the colour tables and the header.
#include <gtest/gtest.h>

#include "tests/codecs/gif/GifTestSupport.h"

namespace mq::test {
namespace {

TEST(GifItems, SharedRoutines) {
  const std::pair<int, int> Bits[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {129, 8}, {256, 8}};
  for (auto [Colors, N] : Bits) EXPECT_EQ(ColorsToBits(Colors), N) << Colors;
  EXPECT_EQ(BytesPerScanline(10, 1, 32), 4);
  EXPECT_EQ(BytesPerScanline(10, 8, 16), 10);
  EXPECT_EQ(BytesPerScanline(3, 24, 32), 12);
  EXPECT_EQ(MulDiv(1, 100, 3), 33);
  EXPECT_EQ(MulDiv(2, 100, 3), 67);
  EXPECT_EQ(MulDiv(1, 1, 2), 1);
  EXPECT_EQ(MulDiv(-1, 1, 2), -1);
  EXPECT_EQ(MulDiv(5, 5, 0), -1);
}

TEST(GifItems, StringsAsSubBlocks) {
  TStringList L;
  L.Add(std::string(300, 'x'));
  L.Add("");
  L.Add("ab");
  TMemoryStream M;
  WriteStrings(M, L);
  const std::vector<uint8_t> B = Bytes(M);
  ASSERT_EQ(B.size(), 1 + 255 + 1 + 45 + 1 + 2 + 1u);
  EXPECT_EQ(B[0], 255);
  EXPECT_EQ(B[256], 45);
  EXPECT_EQ(B[302], 2);
  EXPECT_EQ(B.back(), 0);
  M.SetPosition(0);
  TStringList Back;
  ReadStrings(M, Back);
  ASSERT_EQ(Back.Count(), 3);  // one string per block
  EXPECT_EQ(Back[0], std::string(255, 'x'));
  EXPECT_EQ(Back[1], std::string(45, 'x'));
  EXPECT_EQ(Back[2], "ab");

  TStringList Empty;
  TMemoryStream E;
  WriteStrings(E, Empty);
  EXPECT_EQ(Bytes(E), std::vector<uint8_t>{0});
  // A stream that ends inside a block is refused; one that ends before the zero block is not.
  const uint8_t Short[] = {5, 'a', 'b'};
  TReadOnlyMemoryStream S(Short, 3);
  EXPECT_THROW(ReadStrings(S, Back), GIFException);
  const uint8_t NoEnd[] = {1, 'a'};
  TReadOnlyMemoryStream N(NoEnd, 2);
  ReadStrings(N, Back);
  EXPECT_EQ(Back.Count(), 1);
}

class ColorMapTest : public ::testing::Test {
 protected:
  TGIFPicture Image;
  TGIFGlobalColorMap& Map = Image.GetColorMap();
  std::vector<std::string> Warnings;
  void SetUp() override {
    Image.OnWarning = [this](TObject*, uint8_t Severity, const std::string& M) {
      EXPECT_EQ(Severity, 1);
      Warnings.push_back(M);
    };
  }
};

TEST_F(ColorMapTest, AddFindDeleteAndCapacity) {
  EXPECT_EQ(Map.Add(clRed), 0);
  EXPECT_EQ(Map.Capacity, 16);
  EXPECT_EQ(Map.Add(clLime), 1);
  EXPECT_EQ(Map.AddUnique(clRed), 0);
  EXPECT_EQ(Map.Count, 2);
  EXPECT_EQ(Map.IndexOf(clBlue), -1);
  for (int I = 2; I < 17; ++I) Map.Add(RGB(static_cast<uint8_t>(I), 0, 0));
  EXPECT_EQ(Map.Capacity, 32);
  EXPECT_EQ(Map.GetColor(1), clLime);
  Map.Delete(0);
  EXPECT_EQ(Map.GetColor(0), clLime);
  EXPECT_EQ(Map.Count, 16);
  try {
    Map.Delete(16);
    ADD_FAILURE();
  } catch (const GIFException& E) {
    EXPECT_STREQ(E.what(), "Invalid color index");
  }
  // An index outside the table warns and reads entry 0.
  EXPECT_EQ(Map.GetColor(99), clLime);
  EXPECT_EQ(Warnings, std::vector<std::string>{"Invalid color index"});
  while (Map.Count < 256) Map.Add(RGB(0, static_cast<uint8_t>(Map.Count), 1));
  EXPECT_EQ(Map.Capacity, 256);
  try {
    Map.Add(clWhite);
    ADD_FAILURE();
  } catch (const GIFException& E) {
    EXPECT_STREQ(E.what(), "Color table overflow");
  }
  Map.Clear();
  EXPECT_THROW(Map.GetColor(0), GIFException);
}

TEST_F(ColorMapTest, SearchDirectionFollowsTheSortedFlag) {
  Map.Add(clRed);
  Map.Add(clRed);  // a duplicate: which one is found depends on the order of the search
  EXPECT_EQ(Map.IndexOf(clRed), 1);
  Map.Sorted = true;
  EXPECT_EQ(Map.IndexOf(clRed), 0);
}

TEST_F(ColorMapTest, WrittenPaddedToAPowerOfTwo) {
  TMemoryStream Empty;
  Map.SaveToStream(Empty);
  EXPECT_EQ(Empty.Size(), 0);
  Map.Add(RGB(1, 2, 3));
  Map.Add(RGB(4, 5, 6));
  Map.Add(RGB(7, 8, 9));
  TMemoryStream M;
  Map.SaveToStream(M);
  EXPECT_EQ(Bytes(M), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}));
  M.SetPosition(0);
  TGIFGlobalColorMap Back(Image.Header.get());
  Back.LoadFromStream(M, 4);
  EXPECT_EQ(Back.Count, 4);
  EXPECT_EQ(Back.GetColor(2), RGB(7, 8, 9));
}

TEST_F(ColorMapTest, PalettesAndColourTables) {
  const TPaletteEntry E[3] = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};
  HPALETTE P = CreatePalette(E, 3);
  Map.ImportPalette(P);
  DeletePalette(P);
  EXPECT_EQ(Map.Count, 3);
  EXPECT_EQ(Map.GetColor(2), RGB(70, 80, 90));
  HPALETTE Out = Map.ExportPalette();
  ASSERT_EQ(PaletteEntryCount(Out), 3);
  TPaletteEntry Back[3];
  GetPaletteEntries(Out, 0, 3, Back);
  EXPECT_EQ(Back[1], (TPaletteEntry{40, 50, 60, 4}));
  DeletePalette(Out);
  const TRGBQuad Q[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
  Map.Clear();
  Map.ImportColorTable(Q, 2);
  EXPECT_EQ(Map.GetColor(0), RGB(3, 2, 1));
  TGIFGlobalColorMap Copy(Image.Header.get());
  Copy.Assign(&Map);
  EXPECT_EQ(Copy.Count, 2);
  EXPECT_EQ(Copy.GetColor(1), RGB(6, 5, 4));
  Map.Clear();
  EXPECT_EQ(Map.ExportPalette(), nullptr);
}

// Sorting by use: the most used entry first, unused ones dropped, the pixels renumbered.
TEST(GifItems, LocalTableSortsByUse) {
  TGIFPicture Image;
  TGIFSubImage Frame(&Image);
  Frame.SetBounds(0, 0, 5, 2);
  for (TColor C : {clRed, clLime, clBlue, clWhite}) Frame.ColorMap.Add(C);
  const std::vector<uint8_t> P = {2, 2, 2, 0, 0, 2, 3, 2, 0, 2};
  Frame.Data = P;
  EXPECT_TRUE(Frame.ColorMap.Optimize());
  EXPECT_TRUE(Frame.ColorMap.Sorted);
  EXPECT_EQ(Frame.ColorMap.Count, 3);
  EXPECT_EQ(Frame.ColorMap.GetColor(0), clBlue);
  EXPECT_EQ(Frame.ColorMap.GetColor(1), clRed);
  EXPECT_EQ(Frame.ColorMap.GetColor(2), clWhite);
  EXPECT_EQ(Frame.Data, (std::vector<uint8_t>{0, 0, 0, 1, 1, 0, 2, 0, 1, 0}));
  // Pixels that name entries past the table (a careless file) sort like the others and read as
  // black; nothing is read beyond the table.
  TGIFSubImage Stray(&Image);
  Stray.SetBounds(0, 0, 3, 1);
  Stray.ColorMap.Add(clRed);
  Stray.ColorMap.Add(clLime);
  Stray.Data = {7, 7, 1};
  EXPECT_TRUE(Stray.ColorMap.Optimize());
  EXPECT_EQ(Stray.ColorMap.Count, 2);
  EXPECT_EQ(Stray.ColorMap.GetColor(0), clBlack);
  EXPECT_EQ(Stray.ColorMap.GetColor(1), clLime);
  EXPECT_EQ(Stray.Data, (std::vector<uint8_t>{0, 0, 1}));
  // One entry: nothing to sort.
  TGIFSubImage One(&Image);
  One.ColorMap.Add(clRed);
  EXPECT_FALSE(One.ColorMap.Optimize());
}

TEST(GifItems, HeaderWritesTheScreenAndGlobalTable) {
  TGIFPicture Image;
  auto B = MakeBitmap24(3, 2, [](int X, int) { return X == 0 ? clRed : clBlue; });
  Image.ColorReduction = crNone;
  Image.Assign(B.get());
  // The frame's own table moves to the image: a global table of 2 colours.
  TGIFSubImage* F = Image.Images->GetFrame(0);
  Image.Header->ColorMap.Assign(&F->ColorMap);
  Image.Header->ColorMap.Add(clWhite);
  F->ColorMap.Clear();
  TMemoryStream M;
  Image.SaveToStream(M);
  const std::vector<uint8_t> G = Bytes(M);
  EXPECT_EQ(std::string(G.begin(), G.begin() + 6), "GIF87a");
  EXPECT_EQ(G[10], 0x80 | 0x10 | 0x01);  // table present, resolution 1, 4 entries
  ASSERT_GT(G.size(), 13u + 12);
  EXPECT_EQ(std::vector<uint8_t>(G.begin() + 13, G.begin() + 25),
            (std::vector<uint8_t>{255, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0}));
  const TDecodedGif D = DecodeGif(M);
  EXPECT_EQ(D.Global.size(), 4u);
  EXPECT_EQ(D.Frames.at(0).Local.size(), 0u);
  EXPECT_EQ(D.Frames[0].Pixels, (std::vector<uint8_t>{0, 1, 1, 0, 1, 1}));
  // A sorted global table or an aspect ratio would make the header itself 89a; the file's
  // version comes from the frames only.
  Image.Header->ColorMap.Sorted = true;
  EXPECT_EQ(Image.Header->GetVersion(), gv89a);
  EXPECT_EQ(Image.GetVersion(), gv87a);
}

// With a global table beside a larger local one, the size field is the global table's: a reader
// takes it to count the global entries.
TEST(GifItems, GlobalTableSizeFieldMatchesItsEntries) {
  TGIFPicture Image;
  Image.ColorReduction = crQuantize;
  auto B = MakeBitmap24(16, 16, [](int X, int Y) { return RGB(static_cast<uint8_t>(X * 16), static_cast<uint8_t>(Y * 16), 40); });
  Image.Assign(B.get());
  for (TColor C : {clRed, clLime, clBlue}) Image.Header->ColorMap.Add(C);
  TMemoryStream M;
  Image.SaveToStream(M);
  const std::vector<uint8_t> G = Bytes(M);
  EXPECT_EQ(G[10] & 0x87, 0x81);
  const TDecodedGif D = DecodeGif(M);
  EXPECT_EQ(D.Global.size(), 4u);
  ASSERT_EQ(D.Frames.size(), 1u);
  EXPECT_EQ(D.Frames[0].Local.size(), 256u);
  EXPECT_EQ(D.Frames[0].Pixels, Image.Images->GetFrame(0)->Data);
}

TEST(GifItems, TrailerAndItemFiles) {
  TGIFPicture Image;
  std::vector<std::string> W;
  Image.OnWarning = [&](TObject*, uint8_t, const std::string& M) { W.push_back(M); };
  TGIFTrailer T(&Image);
  const uint8_t Good[] = {0x3B}, Bad[] = {0x00};
  TReadOnlyMemoryStream G(Good, 1), B(Bad, 1), E(Good, 0);
  T.LoadFromStream(G);
  T.LoadFromStream(E);
  EXPECT_TRUE(W.empty());
  T.LoadFromStream(B);
  EXPECT_EQ(W, std::vector<std::string>{"Invalid Image trailer"});
  TMemoryStream M;
  T.SaveToStream(M);
  EXPECT_EQ(Bytes(M), std::vector<uint8_t>{0x3B});
}

}  // namespace
}  // namespace mq::test
