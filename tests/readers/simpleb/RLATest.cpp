// The RLA reader: files built here (no Debian tool writes RLA, and the other decoder refuses the
// samples), both row orders, the matte as alpha, 16-bit channels, the gamma text, the layouts the
// colour manager refuses and files cut short or lying about their size.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <string>
#include <vector>

#include "readers/GraphicStrings.h"
#include "tests/readers/simpleb/Fixtures.h"

namespace mq {
namespace {

using mqtest::Bytes;

// The defaults describe a bottom-up file of 6x4 pixels with three 8-bit channels, which the reader
// loads. Tests override fields with designated initialisers, which must follow the order of
// declaration, so reordering the fields breaks them.
struct RlaSpec {
  int W = 6, H = 4;
  bool TopDown = false;  // active bottom above top
  int Left = 0;          // the active window's left edge
  // Matte goes into the header as it is, but only the value 1 adds a channel of data; Bits above 8
  // makes each sample two bytes wide.
  int ColorChannels = 3, Matte = 0, Bits = 8;
  std::string Gamma = "1.0";
  std::string Name = "rgb";
  unsigned Revision = 0xFFFE;
};

// Sample C of pixel X in file row Y, as wide as the channel's bits say.
unsigned Sample(const RlaSpec& S, int Y, int C, int X) {
  // Neighbours in a row differ by 29 or 46 modulo 251, and rows and channels are shifted by 53 and
  // 71, so a misplaced pixel or a swapped channel shows up. X = 1, Y = 1, C = 1 gives 29 + 53 + 71
  // = 153.
  const unsigned V = unsigned((X * 29 + Y * 53 + C * 71 + (X / 3) * 17) % 251);
  // Multiplying by 257 puts the same byte in both halves, and adding X makes the low one differ:
  // 153 at X = 1 becomes 0x9999 + 1 = 0x999A.
  return S.Bits > 8 ? V * 257 + unsigned(X) : V;
}

int Channels(const RlaSpec& S) { return S.ColorChannels + (S.Matte == 1 ? 1 : 0); }

// Runs of three or more equal bytes as repeat packets, the rest as literal packets.
Bytes Pack(const Bytes& D) {
  // Example: 5 5 5 5 1 2 becomes 03 05 for the run, then FE 01 02 for the two literals.
  Bytes P;
  size_t I = 0;
  while (I < D.size()) {
    // A run stops at 128 because the count byte holds the length less one, and 127 is the largest
    // value that is still positive as a signed byte.
    size_t Run = 1;
    while (I + Run < D.size() && Run < 128 && D[I + Run] == D[I]) ++Run;
    if (Run >= 3) {
      P.insert(P.end(), {uint8_t(Run - 1), D[I]});
      I += Run;
      continue;
    }
    size_t N = 0;
    while (I + N < D.size() && N < 128 && !(I + N + 2 < D.size() && D[I + N] == D[I + N + 1] && D[I + N] == D[I + N + 2]))
      ++N;
    // The negative count marks a literal packet: one byte gives 0xFF, 128 bytes give 0x80.
    P.push_back(uint8_t(-int(N)));
    P.insert(P.end(), D.begin() + long(I), D.begin() + long(I + N));
    I += N;
  }
  return P;
}

Bytes Header(const RlaSpec& S) {
  Bytes B(740, 0);
  // The window's edges are inclusive: left -40 and width 131 give right 90.
  const int Right = S.Left + S.W - 1;
  mqtest::SetBe16(B, 8, unsigned(S.Left));
  mqtest::SetBe16(B, 10, unsigned(Right));
  // The order of the rows is told only by these two edges. Four rows store bottom 0 and top 3, or
  // 3 and 0 when top-down; with a single row both are 0 and the orders look the same.
  mqtest::SetBe16(B, 12, unsigned(S.TopDown ? S.H - 1 : 0));
  mqtest::SetBe16(B, 14, unsigned(S.TopDown ? 0 : S.H - 1));
  mqtest::SetBe16(B, 20, unsigned(S.ColorChannels));
  mqtest::SetBe16(B, 22, unsigned(S.Matte));
  mqtest::SetBe16(B, 26, S.Revision);
  mqtest::SetText(B, 28, S.Gamma);
  mqtest::SetText(B, 580, S.Name);
  mqtest::SetBe16(B, 658, unsigned(S.Bits));
  return B;
}

Bytes BuildRla(const RlaSpec& S) {
  Bytes B = Header(S);
  Bytes Rows;
  // Row offsets count from the start of the file, so they must include the header and the whole
  // offset table: the first row of a four-row file lies at 740 + 16 = 756.
  const size_t Base = 740 + size_t(S.H) * 4;
  for (int Y = 0; Y < S.H; ++Y) {
    // The offset is taken before this row's blocks are appended; Rows then still ends where the
    // row begins.
    mqtest::PutBe32(B, uint32_t(Base + Rows.size()));
    for (int C = 0; C < Channels(S); ++C) {
      Bytes D;
      for (int X = 0; X < S.W; ++X) {
        const unsigned V = Sample(S, Y, C, X);
        if (S.Bits > 8)
          mqtest::PutBe16(D, V);
        else
          D.push_back(uint8_t(V));
      }
      const Bytes P = Pack(D);
      // Each channel is packed on its own, and its block is preceded by the packed length, not the
      // unpacked one.
      mqtest::PutBe16(Rows, unsigned(P.size()));
      Rows.insert(Rows.end(), P.begin(), P.end());
    }
  }
  B.insert(B.end(), Rows.begin(), Rows.end());
  return B;
}

// The bytes the picture should have at bitmap row R, pixel X: blue, green, red (and alpha).
Bytes Want(const RlaSpec& S, int R, int X) {
  // Bitmap row 0 is the top one, while a bottom-up file stores the bottom row first: with four
  // rows, R = 0 is file row 3.
  const int Y = S.TopDown ? R : S.H - 1 - R;
  Bytes P;
  for (const int C : {2, 1, 0, 3}) {
    if (C == 3 && Channels(S) < 4) break;
    const unsigned V = Sample(S, Y, C, X);
    P.push_back(S.Bits > 8 ? Narrow16(uint16_t(V)) : uint8_t(V));
  }
  return P;
}

// The size is asserted first, so that a picture of the wrong size is not read beyond its rows. A
// failed ASSERT leaves only this helper, and the calling test goes on.
void ExpectPicture(const TRLAGraphic& G, const RlaSpec& S) {
  ASSERT_EQ(G.Width(), S.W);
  ASSERT_EQ(G.Height(), S.H);
  const int Step = Channels(S) == 4 ? 4 : 3;
  for (int R = 0; R < S.H; ++R)
    for (int X = 0; X < S.W; ++X) {
      const uint8_t* P = G.ScanLine(R) + X * Step;
      ASSERT_EQ(Bytes(P, P + Step), Want(S, R, X)) << "row " << R << " pixel " << X;
    }
}

TEST(RLAContent, KnowsTheRevisionAndTheChannelName) {
  const auto Test = &TRLAGraphic::IsReadableStream;
  EXPECT_TRUE(mqtest::Accepts(Test, BuildRla({})));
  EXPECT_TRUE(mqtest::Accepts(Test, BuildRla({}), 5));
  EXPECT_TRUE(mqtest::Accepts(Test, BuildRla({.Name = "RGB"})));
  EXPECT_TRUE(mqtest::Accepts(Test, BuildRla({.Name = "xyz"})));
  // The whole name has to match: beginning with "rgb" is not enough.
  EXPECT_FALSE(mqtest::Accepts(Test, BuildRla({.Name = "rgba"})));
  EXPECT_FALSE(mqtest::Accepts(Test, BuildRla({.Revision = 0})));
  // More than the header must follow.
  EXPECT_FALSE(mqtest::Accepts(Test, Header({})));
  // One byte after the header is enough, even though the offset table is missing, so being
  // accepted does not mean that the file will load.
  Bytes One = Header({});
  One.push_back(0);
  EXPECT_TRUE(mqtest::Accepts(Test, One));
}

TEST(RLALoad, BothRowOrdersAndAnyActiveWindow) {
  // Widths above 128 need several packets for a channel: 131 samples become literals of 128 and 3.
  // The last case starts at the lowest signed 16-bit left edge, which makes the right edge -12769.
  for (const RlaSpec& S : {RlaSpec{}, RlaSpec{.TopDown = true}, RlaSpec{.W = 131, .H = 9, .Left = -40},
                           RlaSpec{.W = 1, .H = 1}, RlaSpec{.W = 300, .H = 2, .TopDown = true, .Left = 7},
                           RlaSpec{.W = 20000, .H = 1, .Left = -32768}}) {
    SCOPED_TRACE(testing::Message() << S.W << "x" << S.H << (S.TopDown ? " top-down" : " bottom-up"));
    TRLAGraphic G;
    ASSERT_EQ(mqtest::LoadError(G, BuildRla(S)), "");
    EXPECT_EQ(G.PixelFormat(), TPixelFormat::pf24bit);
    // A one-row file has equal edges and is not reported as bottom-up.
    EXPECT_EQ(G.ImageProperties.BottomUp, !S.TopDown && S.H > 1);
    EXPECT_EQ(G.ImageProperties.ColorScheme, csRGB);
    ExpectPicture(G, S);
  }
}

TEST(RLALoad, OneMatteChannelIsAlphaInAThirtyTwoBitPicture) {
  const RlaSpec S{.W = 20, .H = 5, .Matte = 1};
  TRLAGraphic G;
  ASSERT_EQ(mqtest::LoadError(G, BuildRla(S)), "");
  EXPECT_EQ(G.PixelFormat(), TPixelFormat::pf32bit);
  EXPECT_EQ(G.ImageProperties.ColorScheme, csRGBA);
  ExpectPicture(G, S);
}

TEST(RLALoad, ChannelsOfMoreThanEightBitsAreSixteenBitSamplesNarrowed) {
  for (const RlaSpec& S : {RlaSpec{.W = 70, .H = 3, .Bits = 16}, RlaSpec{.W = 9, .H = 4, .Matte = 1, .Bits = 16}}) {
    TRLAGraphic G;
    ASSERT_EQ(mqtest::LoadError(G, BuildRla(S)), "");
    EXPECT_EQ(G.ImageProperties.BitsPerSample, 16);
    ExpectPicture(G, S);
  }
}

TEST(RLALoad, TheGammaTextCorrectsAgainstADisplayOfTwoPointTwo) {
  // The expected values come from a colour manager set up by hand with the same gamma for both
  // settings, so the test needs no table of its own.
  TColorManager Reference;
  Reference.SetSourceBitsPerSample(8);
  Reference.SetTargetBitsPerSample(8);
  Reference.SetGamma(2.2f, 2.2f);
  const struct {
    const char* Text;
    bool Corrected;
  } Cases[] = {
      {"2.2", true}, {" 2.2 ", true}, {"+2.2", true}, {"2.2000", true},
      // No number, or none that is a gamma: the samples stay as they are.
      {"1.0", false}, {"1", false}, {"0.0", false}, {"-2.2", false}, {"", false}, {"abc", false},
      {"2.2x", false}, {"2,2", false}, {"inf", false}, {"1e99", false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << "\"" << C.Text << "\"");
    const RlaSpec S{.W = 40, .H = 3, .Gamma = C.Text};
    TRLAGraphic G;
    ASSERT_EQ(mqtest::LoadError(G, BuildRla(S)), "");
    EXPECT_EQ((G.ImageProperties.Options & ifHasGamma) != 0, C.Corrected);
    if (C.Corrected) {
      EXPECT_FLOAT_EQ(G.ImageProperties.FileGamma, 2.2f);
    }
    for (int X = 0; X < S.W; ++X) {
      // In a picture of three rows, bitmap row 1 is also file row 1, whichever way the rows run.
      const Bytes Plain = Want(S, 1, X);
      for (int K = 0; K < 3; ++K)
        ASSERT_EQ(G.ScanLine(1)[X * 3 + K], C.Corrected ? Reference.GammaTable()[Plain[size_t(K)]] : Plain[size_t(K)])
            << "pixel " << X;
    }
  }
}

// A locale whose numbers have a decimal comma, made for the test when the system has none.
bool UseCommaLocale() {
  // A setlocale that fails returns null and leaves the locale as it was, so the second attempt
  // starts from the same state.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
    const std::string Dir = (mqtest::FixtureDir() / "locales").string();
    std::filesystem::create_directories(Dir);
    if (!mqtest::Run({"localedef", "-i", "de_DE", "-f", "UTF-8", Dir + "/de_DE.UTF-8"})) return false;
    // LOCPATH must be set before setlocale is tried again, as glibc looks there for the locale
    // just compiled. It stays set for the rest of the process.
    setenv("LOCPATH", Dir.c_str(), 1);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) return false;
  }
  return std::string(std::localeconv()->decimal_point) == ",";
}

TEST(RLALoad, TheGammaTextIsReadTheSameUnderADecimalCommaLocale) {
  // The name is copied into a string because a later setlocale call may overwrite the buffer it
  // points to.
  const std::string Saved = std::setlocale(LC_NUMERIC, nullptr);
  if (!UseCommaLocale()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
  EXPECT_DOUBLE_EQ(std::strtod("2,5", nullptr), 2.5);  // the locale is in force
  for (const char* Text : {"2.2", "2,2"}) {
    TRLAGraphic G;
    ASSERT_EQ(mqtest::LoadError(G, BuildRla({.Gamma = Text})), "");
    // Under either locale only the point separates decimals: "2.2" is read as 2.2, while "2,2" is
    // no number and leaves the gamma at 1.0.
    EXPECT_FLOAT_EQ(G.ImageProperties.FileGamma, Text[1] == '.' ? 2.2f : 1.0f) << Text;
  }
  // The locale belongs to the whole process, so tests that run later would inherit the comma.
  std::setlocale(LC_NUMERIC, Saved.c_str());
}

TEST(RLALoad, AnXyzFileGivesAnEmptyPictureWithoutError) {
  TRLAGraphic G;
  // This name passes the content test too, so a load without error does not promise a picture;
  // callers have to check Empty.
  EXPECT_EQ(mqtest::LoadError(G, BuildRla({.Name = "XYZ"})), "");
  EXPECT_TRUE(G.Empty());
}

TEST(RLALoad, LayoutsWithoutAConverterAreRefusedBeforeAnythingIsRead) {
  const std::string Samples = rsSampleCountMismatch;
  const struct {
    const char* Name;
    RlaSpec Spec;
    std::string Message;
  } Cases[] = {
      {"one colour channel", {.ColorChannels = 1}, Samples},
      {"two matte channels", {.Matte = 2}, Samples},
      {"four colour channels", {.ColorChannels = 4}, Samples},
      {"one colour channel and a matte", {.ColorChannels = 1, .Matte = 1}, Samples},
      {"no colour channel", {.ColorChannels = 0}, Samples},
      {"12 bits", {.Bits = 12}, rsConversionUnsupported},
      {"4 bits", {.Bits = 4}, rsConversionUnsupported},
      {"32 bits", {.Bits = 32}, rsInvalidColorDepth},
      {"0 bits", {.Bits = 0}, rsInvalidColorDepth},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Only the header: the refusal comes before the row offsets are read.
    TRLAGraphic G;
    EXPECT_EQ(mqtest::LoadError(G, Header(C.Spec)), C.Message);
    // The complete file must give the same text, which shows that the layout is refused and not
    // the missing data.
    EXPECT_EQ(mqtest::LoadError(G, BuildRla(C.Spec)), C.Message);
  }
}

TEST(RLALoad, CutOrLyingFilesFailWithTheReadersText) {
  const std::string Invalid = mqtest::InvalidImage("RLA");
  // With five rows the offset table fills bytes 740 to 759 and the first length word is at 760.
  // Each channel packs to 13 bytes, so a row takes 45 and the file 985.
  const Bytes Good = BuildRla({.W = 12, .H = 5});
  Bytes FarOffset = Good;
  // The high byte of the third row's offset: 850 (0x352) becomes 0x7F000352, far past the end.
  FarOffset[740 + 4 * 2] = 0x7F;
  Bytes LongBlock = Good;
  // The first block of the first row now claims 65535 bytes.
  mqtest::SetBe16(LongBlock, 740 + 5 * 4, 0xFFFF);
  Bytes ZeroWidth = Header({});
  mqtest::SetBe16(ZeroWidth, 10, 0xFFFF);  // right -1, left 0
  Bytes NegativeWidth = BuildRla({});
  // Left 40 with right 5 makes the width 5 - 40 + 1 = -34.
  mqtest::SetBe16(NegativeWidth, 8, 40);
  // The cuts fall at different stages of reading: after two whole offsets and one byte of the
  // third, after one byte of the first length word, and one byte before the end of the last block.
  const struct {
    const char* Name;
    Bytes File;
  } Cases[] = {
      {"empty", {}},
      {"half a header", Bytes(Good.begin(), Good.begin() + 370)},
      {"offsets cut short", Bytes(Good.begin(), Good.begin() + 740 + 9)},
      {"inside a length word", Bytes(Good.begin(), Good.begin() + 740 + 20 + 1)},
      {"inside the last block", Bytes(Good.begin(), Good.end() - 1)},
      {"an offset past the end", FarOffset},
      {"a block longer than the file", LongBlock},
      {"width 0", ZeroWidth},
      {"negative width", NegativeWidth},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRLAGraphic G;
    EXPECT_EQ(mqtest::LoadError(G, C.File), Invalid);
  }
}

TEST(RLALoad, PacketsBeyondTheRowOrShortOfItStayInTheRow) {
  // One row of 4 pixels whose red block repeats 128 times and whose green block ends after one
  // literal byte: red is cut at the row's end, green's missing samples are 0.
  RlaSpec S{.W = 4, .H = 1};
  Bytes B = Header(S);
  // The only row starts right after its single offset, at 740 + 4.
  mqtest::PutBe32(B, 744);
  // 0x7F repeats the 9 for 128 samples, 0xFF is a literal of one byte and 0xFC a literal of four.
  const Bytes Blocks[3] = {{0x7F, 9}, {0xFF, 5}, {0xFC, 1, 2, 3, 4}};
  for (const Bytes& P : Blocks) {
    mqtest::PutBe16(B, unsigned(P.size()));
    B.insert(B.end(), P.begin(), P.end());
  }
  TRLAGraphic G;
  ASSERT_EQ(mqtest::LoadError(G, B), "");
  // Pixels are stored blue, green, red: the first is 1, 5, 9, and from the second on green is 0
  // while red stays 9.
  EXPECT_EQ(Bytes(G.ScanLine(0), G.ScanLine(0) + 12), (Bytes{1, 5, 9, 2, 0, 9, 3, 0, 9, 4, 0, 9}));
}

TEST(RLASamples, TheSamplesLoadAndTheCrashCaseIsNoRla) {
  mqtest::Rgb Rgb;
  ASSERT_TRUE(mqtest::LoadThroughRoad(mqtest::TestData("rla/ginsu_rgb_nc8.rla"), Rgb));
  EXPECT_EQ(Rgb.W, 512);
  EXPECT_EQ(Rgb.H, 512);
  const Bytes Matte = mqtest::ReadAll(mqtest::TestData("rla/ginsu_a_nc8.rla"));
  TRLAGraphic G;
  ASSERT_EQ(mqtest::LoadError(G, Matte), "");
  EXPECT_EQ(G.PixelFormat(), TPixelFormat::pf32bit);
  // Its gamma text is "0.0": no gamma at all.
  EXPECT_EQ(G.ImageProperties.Options & ifHasGamma, 0);
  // Counts the pixels whose fourth byte, alpha, is not zero; a total of 0 would mean that the
  // matte never reached the picture.
  int Covered = 0;
  for (int Y = 0; Y < G.Height(); ++Y)
    for (int X = 0; X < G.Width(); ++X) Covered += G.ScanLine(Y)[X * 4 + 3] != 0;
  EXPECT_GT(Covered, 0);
  const Bytes Crash = mqtest::ReadAll(mqtest::TestData("rla/crash2.rla"));
  EXPECT_FALSE(mqtest::Accepts(&TRLAGraphic::IsReadableStream, Crash));
  EXPECT_FALSE(mqtest::LoadThroughRoad(mqtest::TestData("rla/crash2.rla"), Rgb));
}

TEST(RLASamples, BuiltFilesLoadThroughTheRoadUnderBothExtensions) {
  const RlaSpec S{.W = 33, .H = 17};
  const Bytes File = BuildRla(S);
  for (const char* Name : {"built.rla", "built.rpf"}) {
    mqtest::Rgb Got;
    ASSERT_TRUE(mqtest::LoadThroughRoad(mqtest::WriteFixture(Name, File), Got)) << Name;
    ASSERT_EQ(Got.W, S.W);
    for (int R = 0; R < S.H; ++R)
      for (int X = 0; X < S.W; ++X) {
        const Bytes W = Want(S, R, X);
        // Got holds red first and Want blue first, hence the reversed indices.
        ASSERT_EQ(Bytes(Got.At(X, R), Got.At(X, R) + 3), (Bytes{W[2], W[1], W[0]}));
      }
  }
}

}  // namespace
}  // namespace mq
