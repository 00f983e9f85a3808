// The animation painter: the waits it makes for each frame's delay at each speed, the loops,
// the disposal methods as pixels of the cached bitmap, a change of speed during a wait, and
// stopping or freeing an animation while its thread plays (no thread left, no hang).
#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <string>
#include <thread>

#include "tests/codecs/gifpaint/FakeClock.h"
#include "tests/codecs/gifread/GifReadSupport.h"

namespace mq::test {
namespace {

const std::vector<TGIFColor> Colors = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
constexpr TColor Magenta = 0xFF00FF;

// Frames of 2 x 2 of one colour each; a delay of -1 gives no graphic control; Loops -1 no loop
// extension.
TBytes Animation(const std::vector<int>& Delays, int Loops = -1) {
  TGifBuilder B(2, 2, 2, "GIF89a", 0, Colors);
  if (Loops >= 0) B.Loop(Loops);
  for (size_t I = 0; I < Delays.size(); ++I) {
    if (Delays[I] >= 0) B.Control(1, Delays[I]);
    B.Pixels(0, 0, 2, 2, TBytes(4, static_cast<uint8_t>(I % 4)));
  }
  return B.Trailer().Bytes;
}

std::unique_ptr<TBitmap> Target(int W, int H) { return FilledBitmap(W, H, Magenta); }

// What a test sees of a playing image: the frames shown, in order.
struct TPlay {
  explicit TPlay(const TBytes& File) {
    TReadOnlyMemoryStream S(File.data(), static_cast<int64_t>(File.size()));
    Gif->LoadFromStream(S);
    Gif->OnAfterFrame = [this](TObject* Sender) { Shown.push_back(static_cast<TGIFPainter*>(Sender)->ActiveImage()); };
    Gif->OnAnimationStart = [this](TObject*) { ++Starts; };
    Gif->OnAnimationEnd = [this](TObject*) { ++Ends; };
  }
  void Draw() { Gif->Draw(Canvas->Canvas(), Rect(0, 0, Canvas->Width(), Canvas->Height())); }
  std::unique_ptr<TGIFPicture> Gif = std::make_unique<TGIFPicture>();
  std::unique_ptr<TBitmap> Canvas = Target(2, 2);
  std::vector<int32_t> Shown;
  int Starts = 0, Ends = 0;
};

TEST(GifPainter, DelaysAtEachSpeed) {
  struct TCase {
    const char* Name;
    std::vector<int> Delays;
    int Speed;
    std::vector<uint32_t> Waits;
  };
  const TCase Cases[] = {
      // One delay unit is 12 ms at speed 100; a frame's delay is waited before the next frame.
      {"no graphic control", {-1, -1, -1}, 100, {120, 120}},
      {"speed 50", {-1, -1, -1}, 50, {240, 240}},
      {"speed 200", {-1, -1, -1}, 200, {60, 60}},
      {"speed 1000", {10, 10}, 1000, {12}},
      {"delays 0, 1 and 2", {0, 1, 2, 0}, 100, {120, 36, 36}},
      {"delay 5000 is kept by a threaded painter", {5000, 5000}, 100, {60000}},
      {"delays of 7 at speed 50", {7, 7}, 50, {168}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSeams Seams;
    TPlay P(Animation(C.Delays));
    P.Gif->SetAnimationSpeed(C.Speed);
    P.Draw();
    for (uint32_t W : C.Waits) EXPECT_EQ(Seams.NextWait(), W);
    ASSERT_TRUE(Seams.PumpUntil([&] { return P.Gif->DrawPainter == nullptr; }, "the end"));
    EXPECT_EQ(Seams.Clock.Waits(), C.Waits);
    std::vector<int32_t> All;
    for (size_t I = 0; I < C.Delays.size(); ++I) All.push_back(static_cast<int32_t>(I));
    EXPECT_EQ(P.Shown, All);
    EXPECT_EQ(P.Ends, 1);
  }
  EXPECT_EQ(TGIFPainter::RunningThreads(), 0);
}

TEST(GifPainter, Loops) {
  {
    // Loops 3: the frames three times in all, then the painter ends on the last frame.
    TSeams Seams;
    TPlay P(Animation({5, 5}, 3));
    P.Draw();
    for (int I = 0; I < 5; ++I) EXPECT_EQ(Seams.NextWait(), 60u);
    ASSERT_TRUE(Seams.PumpUntil([&] { return P.Gif->DrawPainter == nullptr; }, "the end"));
    EXPECT_EQ(P.Shown, (std::vector<int32_t>{0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(Seams.Clock.Waits().size(), 5u);
    TBitmap Shown;
    Shown.Assign(P.Gif->Bitmap.get());
    EXPECT_EQ(Shown.Canvas().GetPixel(0, 0), RGB(0, 255, 0));
  }
  {
    // Loops 0: for ever, until the image is freed.
    TSeams Seams;
    TPlay P(Animation({5, 5, 5}, 0));
    P.Draw();
    for (int I = 0; I < 10; ++I) EXPECT_EQ(Seams.NextWait(), 60u);
    ASSERT_TRUE(Seams.PumpUntil([&] { return P.Shown.size() >= 11; }, "eleven frames"));
    EXPECT_EQ(P.Shown, (std::vector<int32_t>{0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1}));
    EXPECT_NE(P.Gif->DrawPainter, nullptr);
    P.Gif.reset();
    EXPECT_EQ(TGIFPainter::RunningThreads(), 0);
  }
  {
    // Without drLoop one pass; with drLoopAlways a file without a loop extension loops too.
    TSeams Seams;
    TPlay P(Animation({5, 5}, 0));
    P.Gif->DrawOptions &= ~drLoop;
    P.Draw();
    EXPECT_EQ(Seams.NextWait(), 60u);
    ASSERT_TRUE(Seams.PumpUntil([&] { return P.Gif->DrawPainter == nullptr; }, "the end"));
    EXPECT_EQ(P.Shown, (std::vector<int32_t>{0, 1}));
  }
  {
    TSeams Seams;
    TPlay P(Animation({5, 5}));
    P.Gif->DrawOptions |= drLoopAlways;
    P.Draw();
    for (int I = 0; I < 4; ++I) Seams.NextWait();
    ASSERT_TRUE(Seams.PumpUntil([&] { return P.Shown.size() >= 5; }, "five frames"));
    EXPECT_EQ(P.Shown, (std::vector<int32_t>{0, 1, 0, 1, 0}));
  }
}

TEST(GifPainter, TimeTakenBeyondAWaitComesOffTheNext) {
  TSeams Seams;
  TPlay P(Animation({10, 10, 10}));
  P.Draw();
  EXPECT_EQ(Seams.NextWait(40), 120u);  // 40 ms late
  EXPECT_EQ(Seams.NextWait(), 100u);    // half of it off
}

TEST(GifPainter, SpeedChanges) {
  {
    // A change during a long wait shows the next frame at once; the waits after it have the
    // new speed.
    TSeams Seams;
    TPlay P(Animation({100, 100, 100}));
    P.Draw();
    EXPECT_EQ(Seams.AwaitWait(), 1200u);
    P.Gif->SetAnimationSpeed(200);
    ASSERT_TRUE(Seams.PumpUntil([&] { return P.Shown.size() >= 2; }, "the second frame"));
    EXPECT_EQ(Seams.NextWait(), 600u);
    ASSERT_TRUE(Seams.PumpUntil([&] { return P.Gif->DrawPainter == nullptr; }, "the end"));
    EXPECT_EQ(P.Shown, (std::vector<int32_t>{0, 1, 2}));
  }
  {
    // Speed 0 holds the frame until the speed changes.
    TSeams Seams;
    TPlay P(Animation({10, 10}));
    P.Gif->SetAnimationSpeed(0);
    P.Draw();
    EXPECT_EQ(Seams.AwaitWait(), GIFInfinite);
    Seams.Clock.Advance(1000000);
    Seams.Queue.RunQueued();
    EXPECT_EQ(P.Shown.size(), 1u);
    P.Gif->SetAnimationSpeed(100);
    ASSERT_TRUE(Seams.PumpUntil([&] { return P.Shown.size() == 2; }, "the second frame"));
    EXPECT_EQ(P.Gif->AnimationSpeed, 100);
  }
  {
    // Out of range speeds are clamped.
    TGIFPicture G;
    G.SetAnimationSpeed(5000);
    EXPECT_EQ(G.AnimationSpeed, 1000);
    G.SetAnimationSpeed(-3);
    EXPECT_EQ(G.AnimationSpeed, 0);
  }
}

// A painter in its caller's thread: it sleeps in slices of at most 100 ms, keeps delays to at
// most 1000 units, plays a file of loop count 0 once, and starts again on a speed change.
TEST(GifPainter, WithoutAThreadOfItsOwn) {
  TSeams Seams;
  TPlay P(Animation({5000, 5000}, 0));
  P.Gif->DrawOptions &= ~drThreaded;
  P.Draw();
  EXPECT_EQ(P.Shown, (std::vector<int32_t>{0, 1}));
  const auto Sleeps = Seams.Clock.Sleeps();
  EXPECT_TRUE(std::all_of(Sleeps.begin(), Sleeps.end(), [](uint32_t S) { return S <= 100; }));
  // 12 ms before the first frame, then 1000 units of 12 ms.
  EXPECT_EQ(std::accumulate(Sleeps.begin(), Sleeps.end(), 0u), 12u + 12000u);
  EXPECT_TRUE(Seams.Clock.Waits().empty());
  EXPECT_EQ(P.Gif->DrawPainter, nullptr);
  EXPECT_TRUE(P.Gif->Painters.Items.empty());

  TPlay R(Animation({10, 10}));
  R.Gif->DrawOptions &= ~drThreaded;
  bool Changed = false;
  R.Gif->OnAfterFrame = [&](TObject*) {
    if (!Changed) R.Gif->SetAnimationSpeed(200);
    Changed = true;
  };
  R.Draw();
  EXPECT_EQ(R.Starts, 2);
}

// Disposal 3 and 2 over a canvas of magenta: one pixel a frame of a screen of three.
TEST(GifPainter, DisposalMethods) {
  TGifBuilder B(3, 1, 2, "GIF89a", 3, Colors);
  B.Loop(0).Control(1, 5).Pixels(0, 0, 1, 1, {0}).Control(3, 5).Pixels(1, 0, 1, 1, {1}).Control(2, 5).Pixels(2, 0, 1, 1, {2}).Trailer();
  const TColor R = RGB(255, 0, 0), G = RGB(0, 255, 0), Bl = RGB(0, 0, 255), W = clWhite, M = Magenta;
  for (const bool Transparent : {true, false}) {
    SCOPED_TRACE(Transparent);
    TSeams Seams;
    TPlay P(B.Bytes);
    P.Canvas = Target(3, 1);
    if (!Transparent) P.Gif->DrawOptions &= ~drTransparent;
    std::vector<std::vector<TColor>> Seen;
    P.Gif->OnAfterFrame = [&](TObject*) {
      TBitmap C;
      C.Assign(P.Gif->Bitmap.get());
      Seen.push_back({C.Canvas().GetPixel(0, 0), C.Canvas().GetPixel(1, 0), C.Canvas().GetPixel(2, 0)});
    };
    P.Draw();
    for (int I = 0; I < 4; ++I) Seams.NextWait();
    ASSERT_TRUE(Seams.PumpUntil([&] { return Seen.size() >= 5; }, "five frames"));
    // The frame of disposal 3 is gone when the next one shows; the one of disposal 2 leaves
    // what was under the target (drTransparent) or the background colour (entry 3, white).
    const TColor Under = Transparent ? M : W;
    const std::vector<std::vector<TColor>> Expected = {{R, M, M}, {R, G, M}, {R, M, Bl}, {R, M, Under}, {R, G, Under}};
    EXPECT_EQ(std::vector<std::vector<TColor>>(Seen.begin(), Seen.begin() + 5), Expected);
    // The target got the first frame, and the image tells of every frame painted since.
    EXPECT_EQ(P.Canvas->Canvas().GetPixel(0, 0), R);
  }
}

// ImageMagick's coalesced frames of a file: what each frame shows over a transparent start,
// W x H RGBA pixels a frame.
std::vector<uint8_t> Coalesced(const std::string& Path) {
  const std::string Command = "convert '" + Path + "' -coalesce -depth 8 rgba:-";
  std::unique_ptr<FILE, int (*)(FILE*)> P(popen(Command.c_str(), "r"), pclose);
  std::vector<uint8_t> Out;
  if (!P) return Out;
  uint8_t Buffer[65536];
  size_t N;
  while ((N = fread(Buffer, 1, sizeof Buffer, P.get())) > 0) Out.insert(Out.end(), Buffer, Buffer + N);
  return Out;
}

// The animations of the samples play as ImageMagick composes them: every pixel it shows is the
// painter's, and where it shows nothing the painter shows what lay under the target. Pixels no
// frame has reached yet are left out: there ImageMagick shows the screen's background colour,
// the painter what lay under the target.
TEST(GifPainter, SamplesPlayAsImageMagickComposesThem) {
  for (const char* Name : {"chi.gif", "dispose_bgnd.gif", "dispose_prev.gif", "mixed-disposal.gif", "gif_animation.gif",
                           "missing_background.gif", "different_transparency.gif"}) {
    SCOPED_TRACE(Name);
    const std::string Path = std::string(MQ_TESTDATA_DIR) + "/gif/" + Name;
    TSeams Seams;
    TPlay P(ReadFile(Path));
    const int W = P.Gif->GetWidth(), H = P.Gif->GetHeight(), N = P.Gif->Images->Count();
    const std::vector<uint8_t> Im = Coalesced(Path);
    ASSERT_EQ(Im.size(), static_cast<size_t>(W) * H * 4 * N) << "ImageMagick's convert must be installed";
    P.Canvas = Target(W, H);
    std::vector<std::vector<TColor>> Seen;
    P.Gif->OnAfterFrame = [&](TObject*) {
      TBitmap C;
      C.Assign(P.Gif->Bitmap.get());
      std::vector<TColor> F(static_cast<size_t>(W) * H);
      for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) F[static_cast<size_t>(Y * W + X)] = C.Canvas().GetPixel(X, Y);
      Seen.push_back(std::move(F));
    };
    P.Draw();
    for (int I = 1; I < N; ++I) Seams.NextWait();
    ASSERT_TRUE(Seams.PumpUntil([&] { return static_cast<int>(Seen.size()) >= N; }, "every frame"));
    std::vector<bool> Reached(static_cast<size_t>(W) * H, false);
    for (int F = 0; F < N; ++F) {
      const TGIFSubImage* Frame = P.Gif->Images->GetFrame(F);
      for (int Y = Frame->Top(); Y < std::min(H, Frame->Top() + Frame->Height()); ++Y)
        for (int X = Frame->Left(); X < std::min(W, Frame->Left() + Frame->Width()); ++X)
          Reached[static_cast<size_t>(Y * W + X)] = true;
      int Wrong = 0;
      for (int I = 0; I < W * H; ++I) {
        if (!Reached[static_cast<size_t>(I)]) continue;
        const uint8_t* Px = Im.data() + (static_cast<size_t>(F) * W * H + I) * 4;
        const TColor Expected = Px[3] == 0 ? Magenta : RGB(Px[0], Px[1], Px[2]);
        if (Seen[static_cast<size_t>(F)][static_cast<size_t>(I)] != Expected) ++Wrong;
      }
      EXPECT_EQ(Wrong, 0) << "frame " << F;
    }
  }
}

TEST(GifPainter, DrawingStartsOnePainterAndTellsOfChanges) {
  TSeams Seams;
  TPlay P(Animation({5, 5, 5}, 0));
  int Changes = 0;
  P.Gif->OnChange = [&](TObject*) { ++Changes; };
  P.Draw();
  ASSERT_NE(P.Gif->DrawPainter, nullptr);
  TGIFPainter* First = P.Gif->DrawPainter;
  EXPECT_GE(Changes, 1);
  P.Draw();
  P.Draw();
  EXPECT_EQ(P.Gif->DrawPainter, First);
  EXPECT_EQ(P.Gif->Painters.Items.size(), 1u);
  const int Before = Changes;
  Seams.NextWait();
  ASSERT_TRUE(Seams.PumpUntil([&] { return Changes > Before; }, "a change"));
  // The change reached the main thread: the cached bitmap shows the second frame.
  TBitmap C;
  C.Assign(P.Gif->GetBitmap());
  EXPECT_EQ(C.Canvas().GetPixel(1, 1), RGB(0, 255, 0));
  // Drawing again paints the cached bitmap.
  P.Draw();
  EXPECT_EQ(P.Canvas->Canvas().GetPixel(1, 1), RGB(0, 255, 0));
  P.Gif->StopDraw();
  EXPECT_EQ(P.Gif->DrawPainter, nullptr);
  EXPECT_EQ(P.Gif->Bitmap, nullptr);
  EXPECT_EQ(TGIFPainter::RunningThreads(), 0);
}

TEST(GifPainter, FreeingOrStoppingWhilePlaying) {
  {
    // Freed in a wait.
    TSeams Seams;
    TPlay P(Animation({5, 5, 5}, 0));
    P.Draw();
    Seams.AwaitWait();
    P.Gif.reset();
    EXPECT_EQ(TGIFPainter::RunningThreads(), 0);
  }
  {
    // Freed while the painter waits for a call of the main thread that nobody has run.
    TSeams Seams;
    TPlay P(Animation({5, 5, 5}, 0));
    P.Draw();
    Seams.Clock.Advance(Seams.AwaitWait());
    ASSERT_TRUE(Seams.PumpUntil([&] { return !Seams.Queue.Empty(); }, "a queued call"));
    P.Gif.reset();
    EXPECT_EQ(TGIFPainter::RunningThreads(), 0);
    Seams.Queue.RunQueued();  // what is left for the freed image does nothing
  }
  {
    // Cleared from an event handler: the painter whose call is running is not waited for.
    TSeams Seams;
    TPlay P(Animation({5, 5, 5}, 0));
    P.Gif->OnAfterFrame = [&](TObject*) {
      if (P.Gif->Images->Count() > 0 && P.Shown.size() == 1) P.Gif->Clear();
      P.Shown.push_back(0);
    };
    P.Draw();
    Seams.NextWait();
    ASSERT_TRUE(Seams.PumpUntil([&] { return P.Gif->Painters.Items.empty(); }, "no painter"));
    EXPECT_EQ(P.Gif->Images->Count(), 0);
    EXPECT_EQ(TGIFPainter::RunningThreads(), 0);
  }
  {
    // A real clock and a long animation: freed at once.
    TSeams Seams(false);
    auto Gif = std::make_unique<TGIFPicture>();
    Gif->LoadFromFile(std::string(MQ_TESTDATA_DIR) + "/gif/chi.gif");
    auto C = Target(Gif->GetWidth(), Gif->GetHeight());
    int Frames = 0;
    Gif->OnAfterFrame = [&](TObject*) { ++Frames; };
    Gif->Draw(C->Canvas(), Rect(0, 0, C->Width(), C->Height()));
    ASSERT_TRUE(Seams.PumpUntil([&] { return Frames >= 2; }, "two frames"));
    Gif.reset();
    EXPECT_EQ(TGIFPainter::RunningThreads(), 0);
  }
}

TEST(GifPainter, FailuresOfAHandlerEndThePainter) {
  TSeams Seams;
  TPlay P(Animation({5, 5, 5}, 0));
  std::vector<std::string> Warnings;
  P.Gif->OnWarning = [&](TObject*, uint8_t, const std::string& M) { Warnings.push_back(M); };
  P.Gif->OnBeforeFrame = [&](TObject* Sender) {
    if (static_cast<TGIFPainter*>(Sender)->ActiveImage() == 1) throw Exception("handler failed");
  };
  P.Draw();
  Seams.NextWait();
  ASSERT_TRUE(Seams.PumpUntil([&] { return P.Gif->DrawPainter == nullptr; }, "the end"));
  EXPECT_EQ(Warnings, std::vector<std::string>{"handler failed"});
  EXPECT_EQ(TGIFPainter::RunningThreads(), 0);
}

}  // namespace
}  // namespace mq::test
