// The MAG image: decoding flag-driven copies of 16- and 256-colour files, the geometry, hostile
// files, and the writer as far as a byte-exact round trip shows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "readers/Mag.h"
#include "tests/readers/pcxmag/FixtureBuilders.h"

namespace mq {
namespace {

using mqtest::BuildMag;
using mqtest::MagSpec;

// Bytes must outlive the call, because the stream is built over the caller's memory. A temporary
// such as BuildMag(Spec) qualifies: it lives until the end of the calling expression, after the
// local stream is gone.
void Load(TMAGImage& M, const std::vector<uint8_t>& Bytes) {
  TReadOnlyMemoryStream S(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  M.LoadFromStream(S);
}

// Bytes is the part of each row to compare, so a caller leaves out padding by passing pixel bytes
// only: eight two-byte units give 16 in either colour depth.
std::vector<std::vector<uint8_t>> Rows(const TBitmap& B, int Bytes) {
  std::vector<std::vector<uint8_t>> R;
  for (int Y = 0; Y < B.Height(); ++Y) R.emplace_back(B.ScanLine(Y), B.ScanLine(Y) + Bytes);
  return R;
}

// The braces pick the vector's iterator-range constructor, so the bytes are copied out before the
// stream that owns them is destroyed.
std::vector<uint8_t> Save(const TMAGImage& M) {
  TMemoryStream S;
  M.SaveToStream(S);
  const auto* P = static_cast<const uint8_t*>(S.Memory());
  return {P, P + S.Size()};
}

TEST(TMAGImage, EveryCopyFlagIn16And256Colours) {
  for (const bool Is256 : {false, true}) {
    const MagSpec Spec = mqtest::EveryFlagOnce(Is256);
    TMAGImage M;
    Load(M, BuildMag(Spec));
    TBitmap* B = M.GetBitmap();
    EXPECT_EQ(B->BitCount(), Is256 ? 8 : 4);
    // Eight units of two bytes hold 16 bytes a row: 32 pixels at four bits, 16 at eight.
    EXPECT_EQ(M.GetWidth(), Is256 ? 16 : 32);
    EXPECT_EQ(M.GetHeight(), 18);
    EXPECT_EQ(M.ColorMode, Is256 ? 1 : 0);
    EXPECT_EQ(Rows(*B, 16), mqtest::MagPicture(Spec)) << (Is256 ? "256" : "16");
    // Green, red, blue in the file; the palette has red, green, blue.
    const int N = Is256 ? 256 : 16;
    // This has to be an ASSERT, since the loop below indexes the palette up to entry N - 1.
    ASSERT_EQ(PaletteEntryCount(B->GetPalette()), N);
    for (int I : {0, 5, N - 1}) {
      const TPaletteEntry& E = B->GetPalette()->Entries[size_t(I)];
      // Entry 5 starts at file byte 15, where the fixture has 108, 115, 122, so green is 108, red
      // 115 and blue 122.
      EXPECT_EQ(E.peGreen, Spec.Palette[size_t(3 * I)]);
      EXPECT_EQ(E.peRed, Spec.Palette[size_t(3 * I + 1)]);
      EXPECT_EQ(E.peBlue, Spec.Palette[size_t(3 * I + 2)]);
    }
    EXPECT_EQ(M.Comment, "fixture");
    // The builder pads the name field with blanks, so only the six letters written are compared.
    EXPECT_EQ(M.UserName.substr(0, 6), "tester");
    EXPECT_FALSE(M.GetEmpty());
  }
}

TEST(TMAGImage, GeometryRoundsOutToWholeFlagBytes) {
  // x1 = 3 and x2 = 12 in 16 colours: columns 0 to 15, Left 0.
  MagSpec S;
  // Four units of four pixels make 16 columns, or two flag bytes of eight pixels each. X1 = 3
  // falls in the first and X2 = 12 in the second, so the stored columns are 0 to 15.
  S.Units = 4;
  S.Rows = 2;
  S.X1 = 3;
  S.X2 = 12;
  S.Y1 = 7;
  S.Flags.assign(2, std::vector<uint8_t>(4, 0));
  // The second row is copies only: twice the unit above, then the unit to the left, then the one
  // up and to the left. Just the first row takes pixel data, 8 bytes of the 16 supplied.
  S.Flags[1] = {4, 4, 1, 5};
  S.Pixels.assign(16, 0x5A);
  TMAGImage M;
  Load(M, BuildMag(S));
  EXPECT_EQ(M.GetWidth(), 16);
  EXPECT_EQ(M.GetHeight(), 2);
  EXPECT_EQ(M.Left, 0);
  EXPECT_EQ(M.Top, 7);
  // SetWidth rounds up to whole flag bytes and refuses to pass 65535 with the offset.
  M.SetWidth(10);
  EXPECT_EQ(M.GetWidth(), 16);
  // 65000 + 600 = 65600 passes the limit of 65535, though neither number does so alone.
  M.Top = 65000;
  try {
    M.SetHeight(600);
    FAIL();
  } catch (const EInvalidMagOperation& E) {
    EXPECT_EQ(E.Message(), "MAG invaild operation:range over");
  }
}

TEST(TMAGImage, ThePaletteIsReadWhereTheParserFoundTheHeader) {
  // A machine code with a zero byte: the first zero of the file is not the header's.
  MagSpec S = mqtest::EveryFlagOnce(false);
  // This zero lands at file offset 9, while the header starts at 32 + 7 + 1 = 40. A reader that
  // took the first zero for the header would fetch the palette from the wrong place.
  S.Machine[1] = 0;
  TMAGImage M;
  Load(M, BuildMag(S));
  const TPaletteEntry& E = M.GetBitmap()->GetPalette()->Entries[1];
  EXPECT_EQ(E.peGreen, S.Palette[3]);
  EXPECT_EQ(E.peRed, S.Palette[4]);
  EXPECT_EQ(Rows(*M.GetBitmap(), 16), mqtest::MagPicture(S));
}

TEST(TMAGImage, HostileFilesRaiseMagErrors) {
  const MagSpec Good = mqtest::EveryFlagOnce(false);
  const std::vector<uint8_t> GoodBytes = BuildMag(Good);
  // Fixed 32 bytes, the comment and its 0x1A end byte: 40 here. The offsets stored in the header
  // count from this position, not from the start of the file.
  const size_t Header = 32 + Good.Comment.size() + 1;
  struct Case {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Message;
  };
  std::vector<Case> Cases;
  // Each change is applied to a fresh copy of Good, so no case inherits the damage of another.
  auto Spec = [&](auto Change) {
    MagSpec S = Good;
    Change(S);
    return BuildMag(S);
  };
  auto Cut = [&](size_t N) { return std::vector<uint8_t>(GoodBytes.begin(), GoodBytes.begin() + long(N)); };
  std::vector<uint8_t> NotMag = GoodBytes;
  NotMag[5] = '3';
  Cases.push_back({"signature", NotMag, "is not MAG."});
  Cases.push_back({"empty", {}, "is not MAG."});
  Cases.push_back({"comment without end", Spec([](MagSpec& S) { S.CommentEnd = false; }), "comment has no end."});
  // The header is 32 bytes long, so 20 of them end inside the offset fields; the next case keeps
  // 40 of the 48 palette bytes.
  Cases.push_back({"header cut", Cut(Header + 20), "header cut short."});
  Cases.push_back({"palette cut", Cut(Header + 32 + 40), "palette cut short."});
  // Columns 3 and 5 share one flag byte, so rounding out first would give a plausible width of 8.
  // The order has to be checked on the raw values.
  Cases.push_back({"x2 < x1", Spec([](MagSpec& S) { S.X1 = 5, S.X2 = 3; }), "size out of range."});
  Cases.push_back({"y2 < y1", Spec([](MagSpec& S) { S.Y1 = 9, S.Y2 = 8; }), "size out of range."});
  Cases.push_back({"too large", Spec([](MagSpec& S) { S.X2 = 65535, S.Y2 = 65535; }), "size out of range."});
  Cases.push_back({"flag A offset", Spec([](MagSpec& S) { S.FlagAOffset = 0x7FFFFFFF; }), "offset out of data."});
  // As a signed 32-bit number this would be -16, which a simple "greater than the size" check lets
  // through.
  Cases.push_back({"flag B offset", Spec([](MagSpec& S) { S.FlagBOffset = 0xFFFFFFF0; }), "offset out of data."});
  Cases.push_back({"pixel offset", Spec([](MagSpec& S) { S.PixelOffset = 100000; }), "offset out of data."});
  // 4 flag bytes x 18 rows need 9 bytes of flag A; let it start 4 bytes before the end.
  Cases.push_back({"flag A runs out", Spec([&](MagSpec& S) { S.FlagAOffset = int64_t(GoodBytes.size() - Header - 4); }),
                   "flag A data runs out."});
  // A picture far larger than its flags: refused before the bitmap is made.
  Cases.push_back({"rows beyond flag A", Spec([](MagSpec& S) { S.Y2 = 40000; }), "flag A data runs out."});
  // The offset points exactly at the end of the data: it is accepted as an offset, and the error
  // comes only when the first flag B byte is wanted.
  Cases.push_back({"flag B runs out", Spec([&](MagSpec& S) { S.FlagBOffset = int64_t(GoodBytes.size() - Header); }),
                   "flag B data runs out."});
  // Pixel data is last in the file, and the final unit has flag 0, so dropping one byte leaves
  // that unit half filled.
  Cases.push_back({"pixels run out", Cut(GoodBytes.size() - 1), "pixel data runs out."});
  Cases.push_back({"copy above row 0", Spec([](MagSpec& S) { S.Flags[0][0] = 4; }), "copy out of picture."});
  // Flag 2 copies from two units to the left, which from unit 1 would be unit -1.
  Cases.push_back({"copy left of the row", Spec([](MagSpec& S) { S.Flags[3][1] = 2; }), "copy out of picture."});
  // Flag 15 reaches 16 rows up, so row 16 is the first that may use it.
  Cases.push_back({"flag 15 in row 15", Spec([](MagSpec& S) { S.Flags[15][4] = 15; }), "copy out of picture."});
  for (const Case& C : Cases) {
    TMAGImage M;
    try {
      Load(M, C.Bytes);
      // ADD_FAILURE lets the remaining cases run, where FAIL would leave the test.
      ADD_FAILURE() << C.Name << ": loaded";
    } catch (const EMagError& E) {
      EXPECT_EQ(E.Message(), std::string("MAG image error:") + C.Message) << C.Name;
    }
    // A failed load leaves an empty picture behind.
    EXPECT_TRUE(M.GetEmpty()) << C.Name;
  }
}

TEST(TMAGImage, ReadDataRefusesACountBeyondTheStream) {
  // The first four bytes, low byte first, make a count of 2147483647, with only four bytes behind
  // it.
  std::vector<uint8_t> Bytes = {0xFF, 0xFF, 0xFF, 0x7F, 'M', 'A', 'K', 'I'};
  TReadOnlyMemoryStream S(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  TMAGImage M;
  EXPECT_THROW(M.ReadData(S), EReadError);
}

TEST(TMAGImage, AnUnmodifiedPictureWritesTheFilesOwnBytes) {
  const std::vector<uint8_t> Bytes = BuildMag(mqtest::EveryFlagOnce(true));
  TMAGImage M;
  Load(M, Bytes);
  EXPECT_EQ(Save(M), Bytes);
  TMemoryStream D;
  M.WriteData(D);
  TMAGImage R;
  // Writing leaves the position at the end, so without the seek ReadData would find nothing.
  D.Seek(0, TSeekOrigin::soBeginning);
  R.ReadData(D);
  EXPECT_EQ(Save(R), Bytes);
}

// A bitmap with repeats at every copy distance and fresh pixels between them.
void FillPattern(TBitmap& B, TPixelFormat F, int W, int H) {
  B.SetPixelFormat(F);
  B.SetSize(W, H);
  std::vector<TPaletteEntry> P(F == TPixelFormat::pf8bit ? 256 : 16);
  for (size_t I = 0; I < P.size(); ++I) P[I] = {uint8_t(I * 3), uint8_t(255 - I), uint8_t(I * 11), 0};
  B.SetPalette(CreatePalette(P.data(), int(P.size())));
  uint32_t Seed = 99;
  const int Bytes = int(B.RowSize());
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < Bytes; ++X) {
      // Unsigned arithmetic wraps in a defined way, so the pattern is the same on every run and
      // platform.
      Seed = Seed * 1103515245u + 12345u;
      uint8_t V = uint8_t(Seed >> 16);
      if ((Seed >> 8) % 3 == 0 && Y > 0) V = B.ScanLine(Y - 1)[X];
      // Two bytes back is the same byte of the previous unit. This test comes second, so it wins
      // over the copy from above when both apply.
      if ((Seed >> 12) % 4 == 0 && X > 1) V = B.ScanLine(Y)[X - 2];
      B.ScanLine(Y)[X] = V;
    }
}

TEST(TMAGImage, TheWriterRoundTripsByteForByte) {
  // The widths are whole flag bytes (multiples of 8 pixels at four bits, of 4 at eight); any other
  // would come back rounded up and fail the width check.
  for (const auto& [Format, W, H] : {std::tuple{TPixelFormat::pf4bit, 40, 23}, std::tuple{TPixelFormat::pf8bit, 36, 21},
                                     std::tuple{TPixelFormat::pf4bit, 8, 1}, std::tuple{TPixelFormat::pf8bit, 4, 3}}) {
    TBitmap Source;
    FillPattern(Source, Format, W, H);
    TMAGImage M;
    M.Assign(&Source);
    EXPECT_EQ(M.ColorMode, Format == TPixelFormat::pf8bit ? 1 : 0);
    const std::vector<uint8_t> First = Save(M);
    TMAGImage Back;
    Load(Back, First);
    ASSERT_EQ(Back.GetWidth(), W);
    ASSERT_EQ(Back.GetHeight(), H);
    const int RowBytes = Format == TPixelFormat::pf8bit ? W : W / 2;
    EXPECT_EQ(Rows(*Back.GetBitmap(), RowBytes), Rows(Source, RowBytes)) << W << "x" << H;
    EXPECT_EQ(Back.GetBitmap()->GetPalette()->Entries, Source.GetPalette()->Entries);
    // Encoding the decoded picture again gives the very same file.
    TMAGImage Again;
    Again.Assign(&Back);
    // An unmodified picture is saved as the bytes it was loaded from, so the comparison below
    // tests the encoder only if this flag is set.
    EXPECT_TRUE(Again.Modified);
    EXPECT_EQ(Save(Again), First) << W << "x" << H;
  }
  // The hand-made fixtures decode to the same picture after the writer's encoding.
  for (const bool Is256 : {false, true}) {
    const MagSpec Spec = mqtest::EveryFlagOnce(Is256);
    TMAGImage M;
    Load(M, BuildMag(Spec));
    TMAGImage Copy;
    Copy.Assign(&M);
    TMAGImage Back;
    Load(Back, Save(Copy));
    // Pixels are compared, not files, since the writer may choose other copy flags than the
    // fixture did.
    EXPECT_EQ(Rows(*Back.GetBitmap(), 16), mqtest::MagPicture(Spec));
  }
}

TEST(TMAGImage, WritingWithoutAPictureIsRefused) {
  TMAGImage M;
  EXPECT_TRUE(M.GetEmpty());
  try {
    Save(M);
    FAIL();
  } catch (const EInvalidMagOperation& E) {
    EXPECT_EQ(E.Message(), "MAG invaild operation:not have DIB");
  }
}

TEST(TMAGImage, OtherPicturesAreNormalisedOnAssignment) {
  TBitmap One;
  One.SetPixelFormat(TPixelFormat::pf1bit);
  One.SetSize(13, 2);
  TMAGImage M;
  M.Assign(&One);
  EXPECT_EQ(M.GetBitmap()->BitCount(), 4);
  // 13 pixels round up to two flag bytes of 8; below, 5 pixels at eight bits round up to two of 4.
  EXPECT_EQ(M.GetWidth(), 16);
  EXPECT_EQ(M.ColorMode, 0);
  TBitmap True;
  True.SetPixelFormat(TPixelFormat::pf24bit);
  True.SetSize(5, 2);
  M.Assign(&True);
  EXPECT_EQ(M.GetBitmap()->BitCount(), 8);
  EXPECT_EQ(M.GetWidth(), 8);
  EXPECT_EQ(M.ColorMode, 1);
  EXPECT_EQ(M.Comment, "TMAGImage Ver 1.01");
}

TEST(TMAGImage, RegistersWithThePictureRegistry) {
  // Comparing addresses checks that the registry returns this very class; the two lookups also
  // cover both letter cases of the extension.
  EXPECT_EQ(TPicture::FileFormatClass("mag"), &TMAGImage::ClassInfo);
  EXPECT_EQ(TPicture::FileFormatDescription("MAG"), "MAki chan Graphic format");
}

}  // namespace
}  // namespace mq
