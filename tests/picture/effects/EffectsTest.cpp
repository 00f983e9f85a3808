/*
 * Checks the graphic effects against slow reference versions written here and against small
 * pictures with known answers. A test sets an effect's parameters, RunEffect passes the picture
 * through SetSource and Execute and reads Destination back, and the result must match byte for
 * byte. The references therefore fix the rounding and the float widths as well as the mathematics.
 * The framework tests cover what effects have in common: status, messages, progress, cancelling
 * and a global pump that each test using it clears afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "EffectTestUtil.h"
#include "picture/CGraphicEffect.h"

namespace mq::test {
namespace {

// Returns a marker text when nothing is raised, so a missing exception shows up as a plain
// mismatch of strings.
std::string RaisedText(const std::function<void()>& F) {
  try {
    F();
  } catch (const Exception& E) {
    return E.Message();
  }
  return "(nothing raised)";
}

// Clamps first, then rounds to the nearest whole number. In the default rounding mode halves go to
// the even neighbour: 2.5 gives 2 and 3.5 gives 4.
uint8_t RefByte(float V) {
  if (V >= 255.0f) return 255;
  if (V <= 0.0f) return 0;
  return static_cast<uint8_t>(std::nearbyint(V));
}

// References written from the formulas, pixel by pixel.
TImg RefSharpen(const TImg& In, uint16_t Level) {
  TImg Out = In;
  // The level counts in tenths, so 10 means a factor of 1. It is narrowed to float before use, and
  // that changes the value for levels such as 7.
  const float Factor = static_cast<float>(Level * 0.1L);
  for (int32_t Y = 0; Y < In.H; ++Y)
    for (int32_t X = 0; X < In.W; ++X)
      for (int C = 0; C < 3; ++C) {
        int64_t S = 0;
        for (int DY = -1; DY <= 1; ++DY)
          for (int DX = -1; DX <= 1; ++DX) {
            // A neighbour outside the picture falls back to the centre's own coordinate on that
            // axis alone. At (0, 0) the offset (-1, 1) therefore reads (0, 1), not the centre.
            const int32_t YY = (Y + DY < 0 || Y + DY >= In.H) ? Y : Y + DY;
            const int32_t XX = (X + DX < 0 || X + DX >= In.W) ? X : X + DX;
            S += In.At(XX, YY, C);
          }
        const int64_t Cv = In.At(X, Y, C);
        // The mean of the nine is rounded to a whole number before the subtraction. A sum of 1620
        // gives 180, so a centre of 200 has a difference of 20 and becomes 220 at level 10.
        const int64_t D = Cv - static_cast<int64_t>(std::nearbyint(static_cast<long double>(S) / 9));
        Out.At(X, Y, C) = RefByte(static_cast<float>(D * static_cast<long double>(Factor) + Cv));
      }
  return Out;
}

TImg RefBlur(const TImg& In, int32_t Radius) {
  // The window reaches three radii to each side, so radius 1 covers 7 pixels and radius 5 covers
  // 31.
  const int32_t N = 3 * Radius;
  std::vector<float> W(N + 1);
  // The weights are not normalised here; each pixel divides by the sum of those it used. For
  // radius 1 a neighbour at distance 1 weighs exp(-0.5), about 0.61.
  for (int32_t D = 0; D <= N; ++D) W[D] = static_cast<float>(std::exp(-(long double)(D * D) / (2.0L * Radius * Radius)));
  TImg A = In, B = In;
  for (int32_t Y = 0; Y < In.H; ++Y)
    for (int32_t X = 0; X < In.W; ++X) {
      float S[3] = {0, 0, 0}, WS = 0;
      // Float sums depend on the order of addition, so walking the window the other way could
      // change a rounded byte.
      for (int32_t K = X - N; K <= X + N; ++K) {
        // Positions outside are left out of both the sum and the weight total, so borders do not
        // darken. In a picture one pixel wide just the centre remains and keeps its value.
        if (K < 0 || K >= In.W) continue;
        for (int C = 0; C < 3; ++C) S[C] += In.At(K, Y, C) * W[std::abs(K - X)];
        WS += W[std::abs(K - X)];
      }
      // The row pass is rounded to bytes in A before the column pass reads it. Carrying floats
      // across would give other results.
      for (int C = 0; C < 3; ++C) A.At(X, Y, C) = RefByte(S[C] / WS);
    }
  for (int32_t Y = 0; Y < In.H; ++Y)
    for (int32_t X = 0; X < In.W; ++X) {
      float S[3] = {0, 0, 0}, WS = 0;
      for (int32_t K = Y - N; K <= Y + N; ++K) {
        if (K < 0 || K >= In.H) continue;
        for (int C = 0; C < 3; ++C) S[C] += A.At(X, K, C) * W[std::abs(K - Y)];
        WS += W[std::abs(K - Y)];
      }
      for (int C = 0; C < 3; ++C) B.At(X, Y, C) = RefByte(S[C] / WS);
    }
  return B;
}

// Works backwards: the turned corners give the size of the result, then each target pixel is
// traced to its place in the source and blended from four pixels there. Back is in blue, green,
// red order.
TImg RefRotateEx(const TImg& In, float Angle, uint8_t (&Back)[3]) {
  const int32_t W = In.W, H = In.H;
  // Views the source with a border of background colour around it; its coordinates are one higher
  // than the picture's, so source pixel (0, 0) is found at (1, 1).
  auto Padded = [&](int32_t X, int32_t Y, int C) -> float {
    if (X < 1 || Y < 1 || X > W || Y > H) return Back[C];
    return In.At(X - 1, Y - 1, C);
  };
  const long double T = -(long double)Angle * std::numbers::pi_v<long double> / 180;
  const float CT = (float)std::cos(T), ST = (float)std::sin(T);
  // The start values are always replaced, since the corner (0, 0) stays at 0 under any angle.
  float MinX = 1e5f, MinY = 1e5f, MaxX = -1e5f, MaxY = -1e5f;
  for (auto [X, Y] : {std::pair<float, float>{0, 0}, {float(W), 0}, {float(W), float(H)}, {0, float(H)}}) {
    const float XR = X * CT + Y * ST, YR = -X * ST + Y * CT;
    MinX = std::min(MinX, XR), MaxX = std::max(MaxX, XR), MinY = std::min(MinY, YR), MaxY = std::max(MaxY, YR);
  }
  // The extra 1 makes room for the last pixel. A 100 x 100 picture at 45 degrees spans about
  // 141.42, which becomes 142.42 and rounds to 142.
  const int32_t NW = (int32_t)std::nearbyint((long double)MaxX - MinX + 1);
  const int32_t NH = (int32_t)std::nearbyint((long double)MaxY - MinY + 1);
  TImg Out{NW, NH, std::vector<uint8_t>(size_t(NW) * NH * 3)};
  const long double A = (long double)Angle * std::numbers::pi_v<long double> / 180;
  // The corners were turned with the negated angle; the angle itself undoes that turn and leads
  // from the result back to the source.
  const float CA = (float)std::cos(A), SA = (float)std::sin(A);
  auto Inside = [&](float X, float Y) { return X >= 0 && X < W && Y >= 0 && Y < H; };
  for (int32_t Y = 0; Y < NH; ++Y)
    for (int32_t X = 0; X < NW; ++X) {
      // Column 0 of the result is the leftmost turned corner, so the minimum must be added before
      // turning back.
      const float FX = X + MinX, FY = Y + MinY;
      const float SX = FX * CA + FY * SA, SY = -FX * SA + FY * CA;
      // A point is plain background if neither its rounded-up nor its rounded-down position is
      // inside. One that lies just outside still blends: at SX = -0.4, with SY well inside, the
      // ceiling is column 0, and U = 0.6 mixes 60 percent picture with 40 percent background.
      if (!Inside(std::ceil(SX), std::ceil(SY)) && !Inside(std::floor(SX), std::floor(SY))) {
        for (int C = 0; C < 3; ++C) Out.At(X, Y, C) = Back[C];
        continue;
      }
      // Floor and not a cast, because a cast would take -0.4 to 0 and lose the border column at
      // -1.
      const int32_t X0 = (int32_t)std::floor(SX), Y0 = (int32_t)std::floor(SY);
      const float U = SX - X0, V = SY - Y0;
      for (int C = 0; C < 3; ++C) {
        const float Top = Padded(X0 + 1, Y0 + 1, C) * (1 - U) + Padded(X0 + 2, Y0 + 1, C) * U;
        const float Bottom = Padded(X0 + 1, Y0 + 2, C) * (1 - U) + Padded(X0 + 2, Y0 + 2, C) * U;
        Out.At(X, Y, C) = RefByte(Top * (1 - V) + Bottom * V);
      }
    }
  return Out;
}

// Takes the effect by reference, so its parameters last from run to run while the source is
// replaced. An effect with nothing to do, such as gamma 1.0, raises nothing and leaves a 32 x 32
// destination, which the tests use as the sign that no work was done.
template <class E>
TImg RunEffect(E& Effect, const TImg& In) {
  TPxDIB Src;
  ToDIB(In, Src);
  Effect.SetSource(&Src);
  Effect.Execute();
  EXPECT_EQ(FromDIB(Src), In) << "the caller's picture must not change";
  return FromDIB(*Effect.Destination());
}

// ---------------------------------------------------------------------------------------------

TEST(EffectFramework, CommonChecksAndParameterStatus) {
  TGEGamma NoSource;
  EXPECT_EQ(RaisedText([&] { NoSource.Execute(); }), "CommonInitialize:Source object is nil");
  EXPECT_EQ(NoSource.Status(), gesError);
  EXPECT_EQ(NoSource.StatusDetail(), "TGEGamma");

  TPxDIB Src;
  ToDIB(RandomImg(5, 4, 1), Src);
  TGEResample R;
  R.SetSource(&Src);
  R.SetNewWidth(0);
  R.SetNewHeight(4);
  EXPECT_EQ(RaisedText([&] { R.Execute(); }), "無効なパラメータ");
  EXPECT_EQ(R.Status(), gesInvalidParameter);
  R.SetNewWidth(-3);
  EXPECT_EQ(RaisedText([&] { R.Execute(); }), "無効なパラメータ");
  R.SetNewWidth(5);
  R.Execute();  // the source's own size: nothing to do, nothing raised
  // The earlier refusals raised an exception with this status; an unchanged size sets the same
  // status quietly, so a caller has to look at Status as well.
  EXPECT_EQ(R.Status(), gesInvalidParameter);
  EXPECT_EQ(R.StatusMessage(), "無効なパラメータ");
  EXPECT_EQ(R.Destination()->Width(), 32);
  EXPECT_EQ(R.Destination()->Height(), 32);

  // Sizes asked for never reach the picture when they are refused.
  const struct {
    std::function<void()> Run;
  } Refused[] = {
      {[] { TGESharpness E; E.SetSharpness(256); }},
      {[] { TGEGaussianBlur E; E.SetRadius(31); }},
      {[] { TGEGaussianBlur E; E.SetRadius(0); }},
      {[&] { TGEGamma E; E.SetSource(&Src); E.Execute(); }},  // gamma 0.0
      {[&] { TGERotate E; E.SetSource(&Src); E.SetAngle(45); E.Execute(); }},
  };
  // The sharpness and blur setters raise on their own, before any source is set or Execute is
  // called.
  for (const auto& C : Refused) EXPECT_EQ(RaisedText(C.Run), "無効なパラメータ");
}

TEST(EffectFramework, ProgressIntervalsFollowTheMode) {
  for (uint8_t Mode : {uint8_t(0), uint8_t(1)}) {
    TPxDIB Src;
    ToDIB(RandomImg(3, 100, 2), Src);
    TGEGamma E;
    std::vector<std::pair<uint8_t, int32_t>> Seen;
    E.SetOnProgress([&](TObject* Sender, uint8_t Kind, int32_t Value) {
      EXPECT_EQ(Sender, &E);
      Seen.emplace_back(Kind, Value);
    });
    E.SetProgressMode(Mode);
    E.SetSource(&Src);
    // The gamma has to be set: an effect left at its initial 0.0 is refused.
    E.SetGamma(2.0f);
    E.Execute();
    // The run opens with position 0 and the range, whose maximum is the number of rows.
    std::vector<std::pair<uint8_t, int32_t>> Expected = {{gpkPosition, 0}, {gpkMinimum, 0}, {gpkMaximum, 100}};
    // Interval 10 in mode 1: calls 11, 22, 33, ... notify (row + 1); mode 0 notifies every row.
    for (int32_t Row = 0; Row < 100; ++Row)
      if (Mode == 0 || (Row + 1) % 11 == 0) Expected.emplace_back(gpkPosition, Row + 1);
    // The closing report comes on top of the rows' own. In mode 0 the value 100 therefore appears
    // twice; in mode 1 the last row report is 99.
    Expected.emplace_back(gpkPosition, 100);
    EXPECT_EQ(Seen, Expected) << int(Mode);
  }
}

TEST(EffectFramework, CancelPumpAndErrors) {
  TPxDIB Src;
  const TImg In = RandomImg(4, 6, 3);
  ToDIB(In, Src);
  const bool Cancel = true;
  TGEGamma G;
  G.SetSource(&Src);
  G.SetGamma(2.0f);
  // The effect holds the flag's address and looks at it while working, so the flag must outlive
  // the run.
  G.SetCancel(&Cancel);
  // A cancelled run returns normally; the caller learns of it from Status, not from an exception.
  G.Execute();
  EXPECT_EQ(G.Status(), gesAborted);
  EXPECT_EQ(G.StatusMessage(), "ユーザーにより中断");
  EXPECT_EQ(G.StatusDetail(), "TGEGamma");
  EXPECT_EQ(FromDIB(*G.Destination()), UniformImg(4, 6, 0, 0, 0));  // no row processed
  EXPECT_NE(G.EndTick(), 0u);

  // The pump runs before every row; a cancel seen there stops the blur before its column pass.
  bool Stop = false;
  int Pumps = 0;
  // The third call raises the flag and the run stops there: the picture has six rows, but no
  // fourth call follows.
  SetGraphicEffectPump([&] {
    if (++Pumps == 3) Stop = true;
  });
  TGEGaussianBlur B;
  B.SetSource(&Src);
  B.SetRadius(1);
  B.SetCancel(&Stop);
  B.Execute();
  // The pump is global and this one refers to local variables, so it must be removed before they
  // go out of scope.
  SetGraphicEffectPump(nullptr);
  EXPECT_EQ(B.Status(), gesAborted);
  EXPECT_EQ(Pumps, 3);
  // The blur was stopped in its row pass, and the destination still holds the source's pixels, not
  // half a blur.
  EXPECT_EQ(FromDIB(*B.Destination()), In);

  // An exception inside the work becomes gesError with the same message raised again.
  TGEGamma Bad;
  Bad.SetSource(&Src);
  // A NaN gets past the parameter check, as the status below shows: it is gesError and not
  // gesInvalidParameter.
  Bad.SetGamma(std::nanf(""));
  const std::string Text = RaisedText([&] { Bad.Execute(); });
  EXPECT_EQ(Bad.Status(), gesError);
  EXPECT_EQ(Bad.StatusMessage(), Text);
}

TEST(EffectFramework, ResampleLeavesItsResultInBoth) {
  TPxDIB Src;
  ToDIB(RandomImg(9, 7, 4), Src);
  TGEResample R;
  R.SetSource(&Src);
  R.SetNewWidth(4);
  R.SetNewHeight(13);
  int Reports = 0;
  R.SetOnProgress([&](TObject*, uint8_t, int32_t) { ++Reports; });
  R.Execute();
  EXPECT_EQ(R.Status(), gesOK);
  // Source here is the effect's own picture, which ends up sharing the result. The caller's Src
  // keeps its width of 9.
  EXPECT_TRUE(R.Source()->SharesDataWith(*R.Destination()));
  EXPECT_EQ(R.Destination()->Width(), 4);
  EXPECT_EQ(R.Destination()->Height(), 13);
  EXPECT_EQ(Src.Width(), 9);
  // Four reports merely open the run and set its range; more than four means that the work itself
  // reported too.
  EXPECT_GT(Reports, 4);
}

TEST(EffectFramework, ResampleStepsOnEveryPercentage) {
  // 9 x 7 to 4 x 13: a shrinking row pass over 7 rows, then an enlarging column pass over 13.
  // With 7 source rows the interval is 7 div 10 = 0, so every percentage the resampler reports
  // is pumped once and notified as position + 1.
  std::vector<int32_t> Percentages = {0};
  // Each pass takes half of the scale: Y * 50 / (rows - 1), truncated. Over 7 rows that gives 0,
  // 8, 16, 25, 33, 41 and 50.
  for (int32_t Y = 0; Y < 7; ++Y) Percentages.push_back(Y * 100 / 12);
  Percentages.push_back(50);
  // The column pass continues from 50 and reaches 100 at its last row, 50 + 12 * 100 / 24.
  for (int32_t Y = 0; Y < 13; ++Y) Percentages.push_back(50 + Y * 100 / 24);
  // The maximum is first set to the 7 source rows and then replaced by 100, because the resampler
  // reports percentages.
  std::vector<std::pair<uint8_t, int32_t>> Expected = {{gpkPosition, 0}, {gpkMinimum, 0}, {gpkMaximum, 7}, {gpkMaximum, 100}};
  for (int32_t P : Percentages) Expected.emplace_back(gpkPosition, P + 1);

  TPxDIB Src;
  ToDIB(RandomImg(9, 7, 15), Src);
  TGEResample R;
  std::vector<std::pair<uint8_t, int32_t>> Seen;
  R.SetOnProgress([&](TObject*, uint8_t Kind, int32_t Value) { Seen.emplace_back(Kind, Value); });
  size_t Pumps = 0;
  SetGraphicEffectPump([&] { ++Pumps; });
  R.SetSource(&Src);
  R.SetNewWidth(4);
  R.SetNewHeight(13);
  R.Execute();
  SetGraphicEffectPump(nullptr);
  EXPECT_EQ(Seen, Expected);
  // One call for each percentage: 1 + 7 + 1 + 13 = 22.
  EXPECT_EQ(Pumps, Percentages.size());

  // A cancel seen in the pump ends the run as aborted after the row pass.
  bool Cancel = false;
  // The flag is up from the first call on, yet the row pass still runs to its end before the
  // cancel takes effect.
  SetGraphicEffectPump([&] { Cancel = true; });
  R.SetOnProgress(nullptr);
  R.SetCancel(&Cancel);
  R.SetSource(&Src);  // the last run left its result in Source too
  R.Execute();
  SetGraphicEffectPump(nullptr);
  EXPECT_EQ(R.Status(), gesAborted);
  EXPECT_EQ(R.StatusMessage(), "ユーザーにより中断");
  // Still the source's 7 rows and not 13, since the column pass did not run.
  EXPECT_EQ(R.Destination()->Height(), 7);
}

TEST(EffectFramework, WorkingPictureRowsAndPixels) {
  TGEInternalGraphic P;
  ToDIB(RandomImg(3, 2, 8), P);
  // Pixel access goes through row tables that exist only after BuildLineCache, so reading and
  // writing both raise until then.
  EXPECT_EQ(RaisedText([&] { P.GetPixel(0, 0); }), "no cache");
  EXPECT_EQ(RaisedText([&] { P.SetPixel(0, 0, 0); }), "no cache");
  EXPECT_EQ(RaisedText([&] { P.ResizeImage(0, 5); }), "ResizeImage,Invalid size");
  TPxDIB Other;
  Other.Assign(&P);
  P.BuildLineCache();  // writing rows: a private copy, the other holder keeps its pixels
  P.SetPixel(2, 1, 0x00112233);
  EXPECT_EQ(P.GetPixel(2, 1), 0x00112233);
  // Pixel 2 starts at byte 6, its blue byte, and gets the low byte of the value. The working
  // picture's colours are thus 0x00RRGGBB, the reverse of what PixelColor returns.
  EXPECT_EQ(P.GetScanLineRead(1)[6], 0x33);
  EXPECT_NE(PixelColor(Other, 2, 1), PixelColor(P, 2, 1));
  // The tables describe the rows of the old data, so keeping them past an Assign would leave them
  // pointing at the wrong pixels.
  P.Assign(&Other);  // new data drops the row tables
  EXPECT_TRUE(P.LineCache.empty());

  // At a corner the missing row and column count the centre's again.
  const TImg In = RandomImg(3, 2, 9);
  ToDIB(In, P);
  int32_t Sums[3];
  P.Sum3x3(0, 0, Sums, 2, 3);
  // Sum3x3 gives red first while TImg stores blue first, hence the 2 - C below.
  for (int C = 0; C < 3; ++C) {
    int32_t Want = 0;
    for (int Y : {0, 0, 1})
      for (int X : {0, 0, 1}) Want += In.At(X, Y, 2 - C);
    EXPECT_EQ(Sums[C], Want);
  }
}

// ---------------------------------------------------------------------------------------------

TEST(Filters, SharpnessMatchesTheFormula) {
  TGESharpness S;
  for (uint16_t Level : {uint16_t(1), uint16_t(7), uint16_t(10), uint16_t(255)}) {
    S.SetSharpness(Level);
    // Extents of 1 leave no real neighbours on that axis, so these sizes exercise the border rule
    // for both rows and columns.
    for (auto [W, H] : {std::pair{1, 1}, {1, 5}, {6, 1}, {13, 9}, {7, 300}}) {
      const TImg In = RandomImg(W, H, Level * 100 + W);
      EXPECT_EQ(RunEffect(S, In), RefSharpen(In, Level)) << Level << " " << W << "x" << H;
    }
  }
  // A flat picture has nothing to sharpen; the spec's sample pixel: 200 among neighbours that
  // sum to 9 x 180 becomes 220 at level 10.
  S.SetSharpness(10);
  EXPECT_EQ(RunEffect(S, UniformImg(8, 5, 10, 128, 250)), UniformImg(8, 5, 10, 128, 250));
  // The eight neighbours must add up to 1420, which is no multiple of 8: four at 177 and four at
  // 178 do it, and with the centre of 200 the sum is 1620.
  TImg Spot = UniformImg(3, 3, 177, 177, 177);
  for (int C = 0; C < 3; ++C) {
    Spot.At(1, 1, C) = 200;
    Spot.At(0, 0, C) = Spot.At(2, 0, C) = Spot.At(0, 2, C) = Spot.At(2, 2, C) = 178;
  }
  EXPECT_EQ(RunEffect(S, Spot).At(1, 1, 0), 220);
  // Level 0 is accepted by the setter and the run raises nothing, but the status marks it as
  // invalid; 256 is refused by the setter itself.
  S.SetSharpness(0);
  RunEffect(S, Spot);
  EXPECT_EQ(S.Status(), gesInvalidParameter);
}

TEST(Filters, GammaTable) {
  TGEGamma G;
  G.SetGamma(2.0f);
  TImg In{3, 1, {0, 64, 255, 255, 0, 64, 64, 255, 0}};
  // The exponent is 1 / gamma: 64 becomes sqrt(64 / 255) * 255 = 127.75, and adding 0.5 and
  // truncating gives 128.
  EXPECT_EQ(RunEffect(G, In).Px, (std::vector<uint8_t>{0, 128, 255, 255, 0, 128, 128, 255, 0}));
  for (int I = 0; I < 256; ++I)
    EXPECT_EQ(G.Table()[I], (int)std::trunc(std::min(255.0L, std::pow(I / 255.0L, 0.5L) * 255 + 0.5L)));
  G.SetGamma(1.0f);
  EXPECT_EQ(RunEffect(G, In).W, 32);
  EXPECT_EQ(G.Status(), gesInvalidParameter);
}

TEST(Filters, BlurMatchesTheFormula) {
  TGEGaussianBlur B;
  // Widths below and above the window (2 x 3 x radius + 1) take both paths of the row pass; the
  // widest picture is cut into several column tiles and row groups.
  for (int32_t Radius : {1, 2, 5}) {
    B.SetRadius(Radius);
    for (auto [W, H] : {std::pair{1, 9}, {5, 3}, {40, 7}, {9, 40}, {45, 270}, {1300, 70}}) {
      const TImg In = RandomImg(W, H, Radius * 31 + W);
      EXPECT_EQ(RunEffect(B, In), RefBlur(In, Radius)) << Radius << " " << W << "x" << H;
    }
  }
  B.SetRadius(3);
  // A flat picture stays as it is because the weights are divided out again, at the borders too.
  EXPECT_EQ(RunEffect(B, UniformImg(20, 11, 3, 99, 201)), UniformImg(20, 11, 3, 99, 201));
  // A picture one pixel wide does not change along its rows.
  TImg Column = RandomImg(1, 12, 5);
  // Giving every row the colour of the first makes the column pass leave the picture alone as
  // well, so the whole result must equal the input.
  for (int32_t Y = 0; Y < 12; ++Y)
    for (int C = 0; C < 3; ++C) Column.At(0, Y, C) = Column.At(0, 0, C);
  EXPECT_EQ(RunEffect(B, Column), Column);
}

// ---------------------------------------------------------------------------------------------

TEST(Rotation, QuarterTurns) {
  const TImg In = RandomImg(3, 2, 6);
  auto Turned = [&](int32_t Angle) {
    TGERotate R;
    R.SetAngle(Angle);
    return RunEffect(R, In);
  };
  // The source's pixel (x, y) lands at these places for a 3 x 2 source.
  struct Case {
    int32_t Angle;
    int32_t W, H;
    // Maps a source position to its place in the result. At 90 degrees (0, 0) goes to (1, 0), the
    // top right corner, so positive angles turn clockwise.
    std::function<std::pair<int, int>(int, int)> Where;
  };
  const Case Cases[] = {
      {90, 2, 3, [](int X, int Y) { return std::pair{1 - Y, X}; }},
      {450, 2, 3, [](int X, int Y) { return std::pair{1 - Y, X}; }},
      {180, 3, 2, [](int X, int Y) { return std::pair{2 - X, 1 - Y}; }},
      {-90, 2, 3, [](int X, int Y) { return std::pair{Y, 2 - X}; }},
      {270, 2, 3, [](int X, int Y) { return std::pair{Y, 2 - X}; }},
  };
  for (const auto& C : Cases) {
    const TImg Out = Turned(C.Angle);
    ASSERT_EQ(Out.W, C.W) << C.Angle;
    ASSERT_EQ(Out.H, C.H) << C.Angle;
    // Walking the source is enough to cover the result: the mapping gives each of the six pixels a
    // place of its own.
    for (int Y = 0; Y < 2; ++Y)
      for (int X = 0; X < 3; ++X) {
        const auto [DX, DY] = C.Where(X, Y);
        for (int Ch = 0; Ch < 3; ++Ch) EXPECT_EQ(Out.At(DX, DY, Ch), In.At(X, Y, Ch)) << C.Angle;
      }
  }
  // 90 degrees: the top row is the left column read from the bottom up.
  const TImg Q = Turned(90);
  EXPECT_EQ(Q.At(0, 0, 0), In.At(0, 1, 0));
  EXPECT_EQ(Q.At(1, 0, 0), In.At(0, 0, 0));
  // A full turn counts as nothing to do, so the destination keeps its 32 x 32 size.
  EXPECT_EQ(Turned(360).W, 32);

  // A tall picture runs in several groups of rows.
  const TImg Tall = RandomImg(7, 300, 10);
  TGERotate R;
  R.SetAngle(270);
  const TImg Out = RunEffect(R, Tall);
  ASSERT_EQ(Out.W, 300);
  for (int Y = 0; Y < 300; ++Y)
    for (int X = 0; X < 7; ++X) ASSERT_EQ(Out.At(Y, 6 - X, 1), Tall.At(X, Y, 1));
}

TEST(Rotation, AnyAngleMatchesTheFormula) {
  // Blue comes first here, while RGB takes red first, so these are the same colour as RGB(0x10,
  // 0x20, 0x30) below.
  uint8_t Back[3] = {0x30, 0x20, 0x10};
  // Small pictures, and wide ones that span several tiles and the eight-pixel kernel.
  for (auto [Angle, W, H] : {std::tuple{45.0f, 17, 11}, {-30.5f, 17, 11}, {10.0f, 17, 11}, {123.25f, 17, 11},
                             {271.0f, 17, 11}, {89.5f, 290, 30}, {45.0f, 700, 333}, {-12.5f, 150, 1300}}) {
    // Adding 1000 keeps the seed positive for negative angles, whose conversion to unsigned would
    // be undefined: -30.5 at width 17 gives 895.
    const TImg In = RandomImg(W, H, uint32_t(Angle * 4 + 1000 + W));
    TGERotateEx R;
    R.SetAngle(Angle);
    R.SetBackColor(RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(RunEffect(R, In), RefRotateEx(In, Angle, Back)) << Angle;
  }
  TGERotateEx R;
  R.SetAngle(45.0f);
  R.SetBackColor(clBlue);
  const TImg Out = RunEffect(R, UniformImg(100, 100, 0, 255, 0));
  EXPECT_EQ(Out.W, 142);
  EXPECT_EQ(Out.H, 142);
  // The corners of the result lie outside the turned square, so they must show the background:
  // full blue and no green.
  for (auto [X, Y] : {std::pair{0, 0}, {141, 0}, {0, 141}, {141, 141}}) {
    EXPECT_EQ(Out.At(X, Y, 0), 255);
    EXPECT_EQ(Out.At(X, Y, 1), 0);
  }
  EXPECT_EQ(Out.At(71, 71, 1), 255);
  // Whole turns in either direction leave nothing to do, and the destination's width of 32 shows
  // that no work was done.
  for (float Still : {0.0f, 360.0f, -720.0f}) {
    TGERotateEx E;
    E.SetAngle(Still);
    EXPECT_EQ(RunEffect(E, UniformImg(5, 5, 1, 1, 1)).W, 32) << Still;
  }
}

}  // namespace
}  // namespace mq::test
