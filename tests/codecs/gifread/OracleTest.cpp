// Real files and gifbuild's files decode frame by frame as giflib decodes them, and render to
// the bitmaps and transparency masks their indices and tables say; where giflib refuses a file,
// the codec refuses it with its own message.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "tests/codecs/gifread/GifReadSupport.h"

namespace mq::test {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Files(const std::string& Folder, const std::string& Extension) {
  std::vector<fs::path> F;
  for (const auto& E : fs::directory_iterator(Folder))
    if (E.path().extension() == Extension) F.push_back(E.path());
  std::sort(F.begin(), F.end());
  return F;
}

// gifbuild's GIF of a text description.
TBytes Gifbuild(const fs::path& Spec) {
  const std::string Command = "gifbuild '" + Spec.string() + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> P(popen(Command.c_str(), "r"), pclose);
  if (!P) return {};
  TBytes Out;
  uint8_t Buffer[4096];
  size_t N;
  while ((N = fread(Buffer, 1, sizeof Buffer, P.get())) > 0) Out.insert(Out.end(), Buffer, Buffer + N);
  return Out;
}

// The plain rendering: the frame's indices under its palette, the mask set where the index is
// the transparent one.
void ExpectRendering(TGIFSubImage& F) {
  TBitmap* B = F.GetBitmap();
  ASSERT_NE(B, nullptr);
  ASSERT_EQ(B->Width(), F.Width());
  ASSERT_EQ(B->Height(), F.Height());
  ASSERT_EQ(B->PixelFormat(), TPixelFormat::pf8bit);
  TPaletteEntry P[256];
  const int N = GetPaletteEntries(B->GetPalette(), 0, 256, P);
  const TGIFColorMap& Map = F.ActiveColorMap();
  // The table padded to 256 entries with black: an index past it shows black, never memory.
  ASSERT_EQ(N, 256);
  for (int I = 0; I < N; ++I)
    EXPECT_EQ((TGIFColor{P[I].peRed, P[I].peGreen, P[I].peBlue}), I < Map.Count ? Map.Entry(I) : TGIFColor{});
  const int T = F.TransparentIndex();
  EXPECT_EQ(F.HasMask(), T >= 0 && std::count(F.Data.begin(), F.Data.end(), T) > 0);
  B = F.GetBitmap();
  for (int32_t Y = 0; Y < F.Height(); ++Y) {
    ASSERT_EQ(std::memcmp(B->ScanLine(Y), F.GetScanline(Y), static_cast<size_t>(F.Width())), 0) << "row " << Y;
    if (F.Mask)
      for (int32_t X = 0; X < F.Width(); ++X) {
        const bool Bit = (F.Mask->ScanLine(Y)[X >> 3] & (0x80 >> (X & 7))) != 0;
        ASSERT_EQ(Bit, F.GetScanline(Y)[X] == T) << X << ", " << Y;
      }
  }
}

TEST(GifOracle, SampleFilesDecodeAsGiflibDoes) {
  const auto All = Files(std::string(MQ_TESTDATA_DIR) + "/gif", ".gif");
  ASSERT_GE(All.size(), 18u);
  int Compared = 0, Refused = 0;
  for (const fs::path& P : All) {
    SCOPED_TRACE(P.filename().string());
    const TBytes File = ReadFile(P.string());
    const TOracle O = Oracle(File);
    TLoaded L = Load(File);
    if (!O.Error.empty()) {
      EXPECT_NE(L.Error, "") << "giflib: " << O.Error;
      ++Refused;
      continue;
    }
    ASSERT_EQ(L.Error, "");
    EXPECT_TRUE(L.Warnings.empty()) << L.Warnings.front();
    ExpectSameAsGiflib(L, O.Gif, P.filename().string());
    ++Compared;
    const bool AnyTable = L.Gif->Header->ColorMap.Count > 0 || L.Frame(0)->ColorMap.Count > 0;
    for (int I = 0; I < L.Gif->Images->Count(); ++I) {
      TGIFSubImage* F = L.Frame(I);
      if (F->Empty()) continue;
      if (!AnyTable) {
        // No colour table anywhere: there is nothing to render the indices with.
        try {
          F->GetBitmap();
          ADD_FAILURE();
        } catch (const GIFException& E) {
          EXPECT_STREQ(E.what(), sNoColorTable);
        }
        continue;
      }
      ExpectRendering(*F);
    }
  }
  EXPECT_EQ(Refused, 2);
  EXPECT_EQ(Compared + Refused, static_cast<int>(All.size()));
}

TEST(GifOracle, GifbuildFilesDecodeAsGiflibDoes) {
  const auto Specs = Files(std::string(MQ_SOURCE_DIR) + "/tests/codecs/gifread/gifbuild", ".txt");
  ASSERT_GE(Specs.size(), 3u);
  for (const fs::path& Spec : Specs) {
    SCOPED_TRACE(Spec.filename().string());
    const TBytes File = Gifbuild(Spec);
    ASSERT_GT(File.size(), 13u) << "gifbuild (giflib-tools) must be installed";
    const TOracle O = Oracle(File);
    ASSERT_EQ(O.Error, "");
    const TLoaded L = Load(File);
    // A first line "# error: TEXT": a file giflib reads and the codec refuses with TEXT.
    const TBytes Text = ReadFile(Spec.string());
    const std::string First(Text.begin(), std::find(Text.begin(), Text.end(), '\n'));
    if (First.rfind("# error: ", 0) == 0) {
      EXPECT_EQ(L.Error, First.substr(9));
      continue;
    }
    ASSERT_EQ(L.Error, "");
    EXPECT_TRUE(L.Warnings.empty());
    ExpectSameAsGiflib(L, O.Gif, Spec.filename().string());
    for (int I = 0; I < L.Gif->Images->Count(); ++I)
      if (!L.Frame(I)->Empty()) ExpectRendering(*L.Frame(I));
  }
}

// What gifbuild wrote into the extensions comes back: the loop count, comments, the text with its
// grid, the graphic controls.
TEST(GifOracle, GifbuildExtensionsReadBack) {
  const std::string Dir = std::string(MQ_SOURCE_DIR) + "/tests/codecs/gifread/gifbuild/";
  const TLoaded A = Load(Gifbuild(Dir + "animation.txt"));
  ASSERT_EQ(A.Error, "");
  ASSERT_EQ(A.Gif->Images->Count(), 3);
  TGIFSubImage* F0 = A.Frame(0);
  ASSERT_EQ(F0->Extensions.Count(), 3);
  auto* Loop = dynamic_cast<TGIFAppExtNSLoop*>(F0->Extensions.GetExtension(0));
  ASSERT_NE(Loop, nullptr);
  EXPECT_EQ(Loop->Loops, 3);
  auto* Comment = dynamic_cast<TGIFCommentExtension*>(F0->Extensions.GetExtension(1));
  ASSERT_NE(Comment, nullptr);
  ASSERT_EQ(Comment->Text.Count(), 1);
  EXPECT_EQ(Comment->Text[0], "Made with gifbuild");
  ASSERT_NE(F0->GraphicControlExtension, nullptr);
  EXPECT_EQ(F0->GraphicControlExtension->GetDisposal(), 2);
  EXPECT_EQ(F0->GraphicControlExtension->GetDelay(), 25);
  EXPECT_TRUE(F0->Transparent);
  EXPECT_EQ(F0->TransparentIndex(), 3);
  EXPECT_EQ(A.Frame(1)->GraphicControlExtension->GetDisposal(), 3);
  EXPECT_FALSE(A.Frame(1)->Transparent);
  EXPECT_TRUE(A.Frame(1)->Interlaced());
  EXPECT_EQ(A.Frame(2)->GraphicControlExtension, nullptr);
  EXPECT_EQ(A.Frame(2)->ColorMap.Count, 2);

  const TLoaded T = Load(Gifbuild(Dir + "text-and-interlace.txt"));
  ASSERT_EQ(T.Error, "");
  auto* Text = dynamic_cast<TGIFTextExtension*>(T.Frame(0)->Extensions.GetExtension(0));
  ASSERT_NE(Text, nullptr);
  EXPECT_EQ(Text->Block.BlockSize, 12);
  EXPECT_EQ(static_cast<int>(Text->Block.Width), 7);
  EXPECT_EQ(static_cast<int>(Text->Block.Height), 9);
  EXPECT_EQ(Text->Block.CellWidth, 7);
  EXPECT_EQ(Text->Block.TextFGColorIndex, 7);
  ASSERT_EQ(Text->Text.Count(), 1);
  EXPECT_EQ(Text->Text[0], "Hello");
  auto* Two = dynamic_cast<TGIFCommentExtension*>(T.Frame(0)->Extensions.GetExtension(1));
  ASSERT_NE(Two, nullptr);
  ASSERT_EQ(Two->Text.Count(), 2);
  EXPECT_EQ(Two->Text[1], "second line");
}

}  // namespace
}  // namespace mq::test
