// The batch's GIF writer: the file it writes for a thumbnail, byte for byte where the layout is
// fixed, decoded by giflib and ImageMagick, on the main thread and on the saver thread, and a
// failed save as the file's error line.
#include <gtest/gtest.h>

#include "app/UBatch.h"
#include "picture/PxDIB.h"
#include "tests/app/batch/BatchTestSupport.h"
#include "tests/codecs/gif/GifTestSupport.h"

namespace mq::test {
namespace {

TBatchSettings GifThumbnails(int Surface) {
  TBatchSettings S;
  S.SurfaceIndex = Surface;
  S.AspectRatio = true;
  S.FormatIndex = 3;  // GIF
  return S;
}

TDecodedGif DecodeFile(const std::string& Path) {
  const std::string B = ReadFile(Path);
  return DecodeGif(B.data(), B.size());
}

// The thumbnail of a photo-like picture through SaveGifFile: the fixed layout, then the data.
TEST(BatchGif, SaveGifFileWritesTheBatchLayout) {
  TScratch T;
  TPxDIB D;
  D.SetPixelFormat(pxPf24Bit);
  D.SetWidth(120);
  D.SetHeight(90);
  for (int Y = 0; Y < 90; ++Y) {
    uint8_t* Row = D.GetScanLine(Y);
    for (int X = 0; X < 120; ++X) {
      Row[X * 3] = static_cast<uint8_t>(X * 2);
      Row[X * 3 + 1] = static_cast<uint8_t>(Y * 2);
      Row[X * 3 + 2] = static_cast<uint8_t>((X ^ Y) * 3);
    }
  }
  const std::string Path = T.Path("t.gif");
  SaveGifFile(Path, D);
  const std::string F = ReadFile(Path);
  ASSERT_GT(F.size(), 13u + 10 + 768 + 3);
  const auto* G = reinterpret_cast<const uint8_t*>(F.data());
  EXPECT_EQ(F.substr(0, 6), "GIF87a");
  EXPECT_EQ((std::vector<uint8_t>(G + 6, G + 13)), (std::vector<uint8_t>{120, 0, 90, 0, 0x77, 0, 0}));
  EXPECT_EQ((std::vector<uint8_t>(G + 13, G + 23)), (std::vector<uint8_t>{0x2C, 0, 0, 0, 0, 120, 0, 90, 0, 0x87}));
  EXPECT_EQ(G[23 + 768], 8);
  const TSubBlocks S = ReadSubBlocks(G + 23 + 768 + 1, F.size() - (23 + 768 + 1));
  EXPECT_EQ(23 + 768 + 1 + S.Consumed + 1, F.size()) << "one frame, then only the trailer";
  EXPECT_EQ(G[F.size() - 1], 0x3B);
  const TDecodedGif Gif = DecodeGif(F.data(), F.size());
  ASSERT_EQ(Gif.Frames.size(), 1u);
  EXPECT_EQ(Gif.Frames[0].Local.size(), 256u);
  EXPECT_EQ(Identify(Path), "GIF 120 90 sRGB");

  // A file that cannot be created raises and leaves nothing.
  EXPECT_THROW(SaveGifFile(T.Path("missing/t.gif"), D), Exception);
  EXPECT_FALSE(Exists(T.Path("missing")));
}

// A whole run: the thumbnail's size, at most 256 colours, and close to the BMP thumbnail of the
// same settings.
TEST(BatchGif, RunWritesThumbnailsLikeTheBmpOnes) {
  TScratch T;
  const std::string Out = T.MakeDir("out"), Bmp = T.MakeDir("bmp");
  WriteBmp(T.Path("a.bmp"), 200, 150);
  for (auto [Folder, Format] : {std::pair{Out, 3}, std::pair{Bmp, 2}}) {
    TTestHost Host;
    Host.Folder = Folder;
    TBatchEngine E(Host);
    TBatchSettings S = GifThumbnails(5);  // 192 x 144
    S.FormatIndex = Format;
    TStringList Targets;
    Targets.Add(T.Path("a.bmp"));
    ASSERT_EQ(E.CreateThumbnail(Targets, S), TBatchOutcome::boCompleted);
    EXPECT_TRUE(Host.Reported.empty());
  }
  const TDecodedGif G = DecodeFile(Out + "/a.gif");
  ASSERT_EQ(G.Frames.size(), 1u);
  EXPECT_EQ(G.ScreenWidth, 192);
  EXPECT_EQ(G.ScreenHeight, 144);
  EXPECT_LE(G.Frames[0].Local.size(), 256u);
  EXPECT_EQ(Identify(Out + "/a.gif"), "GIF 192 144 sRGB");
  // Compared with the BMP thumbnail through ImageMagick: a small mean error.
  const std::string Rmse =
      Capture("compare -metric RMSE " + Quote(Out + "/a.gif") + " " + Quote(Bmp + "/a.bmp") + " null: 2>&1");
  const size_t Open = Rmse.find('(');
  ASSERT_NE(Open, std::string::npos) << Rmse;
  EXPECT_LT(std::stod(Rmse.substr(Open + 1)), 0.03) << Rmse;
}

// A thumbnail of at least 640 x 480 is written on the saver thread.
TEST(BatchGif, BigThumbnailOnTheSaverThread) {
  TScratch T;
  const std::string Out = T.MakeDir("out");
  WriteBmp(T.Path("big.bmp"), 700, 500);
  TTestHost Host;
  Host.Folder = Out;
  TBatchEngine E(Host);
  TStringList Targets;
  Targets.Add(T.Path("big.bmp"));
  ASSERT_EQ(E.CreateThumbnail(Targets, GifThumbnails(0)), TBatchOutcome::boCompleted);
  EXPECT_TRUE(Host.Reported.empty());
  const TDecodedGif G = DecodeFile(Out + "/big.gif");
  ASSERT_EQ(G.Frames.size(), 1u);
  EXPECT_EQ(G.Frames[0].Width, 700);
  EXPECT_EQ(G.Frames[0].Height, 500);
}

// A save that fails is the file's error line; what stands under the name is left alone.
TEST(BatchGif, FailedSaveIsTheFilesErrorLine) {
  TScratch T;
  const std::string Out = T.MakeDir("out");
  WriteBmp(T.Path("a.bmp"), 120, 90);
  T.MakeDir("out/a.gif");  // a folder where the file would go
  TTestHost Host;
  Host.Folder = Out;
  TBatchEngine E(Host);
  TBatchSettings S = GifThumbnails(2);
  S.OverWrite = true;
  TStringList Targets;
  Targets.Add(T.Path("a.bmp"));
  ASSERT_EQ(E.CreateThumbnail(Targets, S), TBatchOutcome::boCompleted);
  EXPECT_EQ(Host.Reported, (std::vector<TBatchError>{{"ファイルの保存に失敗しました", T.Path("a.bmp")}}));
  EXPECT_TRUE(std::filesystem::is_directory(Out + "/a.gif"));
}

}  // namespace
}  // namespace mq::test
