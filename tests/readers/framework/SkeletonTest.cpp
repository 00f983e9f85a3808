// The reader skeleton every reader shares, driven by a small reader of a made-up format: header
// parsing, the limits, the colour manager's set-up, the bitmap and its palette, the row loop,
// the progress notifications, and the header record travelling with Assign.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "readers/GraphicReaders.h"

namespace mq {
namespace {

// "TR", width and height (16 bits each), scheme, bits per sample, samples per pixel, flags
// (1: bottom-up rows, 2: minimum is white), then for indexed files 2^bits palette triples and
// then the rows, each padded to whole bytes.
class TTestReader : public TReaderGraphic {
 public:
  const char* FormatName() const override { return "TEST"; }
  // The content test plays no part here: this reader is not registered, and the tests call
  // LoadFromStream directly.
  static bool IsReadableStream(TStream& Stream) { return false; }

  bool ReadHeaderProperties(TStream& S, uint32_t ImageIndex) override {
    // The base class goes first, so nothing it does to the record can undo the fields filled in
    // below.
    TReaderGraphic::ReadHeaderProperties(S, ImageIndex);
    uint8_t H[10];
    // A short header or wrong letters only return false; LoadFromStream turns that into the
    // format's error text.
    if (S.Read(H, sizeof H) != sizeof H || H[0] != 'T' || H[1] != 'R') return false;
    TImageProperties& P = ImageProperties;
    // Low byte first: a width of 40000 is stored as 0x40, 0x9C and read as 64 + 156 * 256.
    P.Width = uint32_t(H[2] | H[3] << 8);
    P.Height = uint32_t(H[4] | H[5] << 8);
    P.ColorScheme = static_cast<TColorScheme>(H[6]);
    P.BitsPerSample = H[7];
    P.SamplesPerPixel = H[8];
    P.BitsPerPixel = uint8_t(H[7] * H[8]);
    P.BottomUp = (H[9] & 1) != 0;
    if (H[9] & 2) P.Options |= ifMinIsWhite;
    return true;
  }

  // The order matters: the header comes before StartPreparing because the progress rectangle
  // already carries the picture's width, and the source and target formats are set before
  // PrepareBitmap. Sizes are checked against the stream before memory is taken for them.
  void LoadFromStream(TStream& S) override {
    BeginLoad(S);
    if (!ReadHeaderProperties(S, 0)) RaiseInvalidImage();
    StartPreparing();
    const TImageProperties& P = ImageProperties;
    SetColorSource();
    HPALETTE Palette = nullptr;
    if (P.ColorScheme == csIndexed) {
      SetColorTarget(csIndexed, P.BitsPerSample, 1);
      const int Entries = 1 << P.BitsPerSample;
      // With 4 bits there are 16 entries of 3 bytes. Length raises if the stream holds fewer than
      // these 48, so the vector never grows beyond the data present.
      std::vector<uint8_t> Rgb(Limits().Length(Entries, 3));
      S.ReadBuffer(Rgb.data(), int64_t(Rgb.size()));
      Palette = ColorManager.CreateColorPalette(Rgb.data(), Rgb.size(), plTriple8, uint32_t(Entries), false);
    } else if (P.ColorScheme == csGray) {
      // Palette stays null for grey; the bitmap still ends up with a ramp of 256 entries, as the
      // grey test shows.
      SetColorTarget(csGray, 8, 1);
    } else {
      SetColorTarget(TargetScheme, 8, TargetSamples);
    }
    // The rows must all be there before the bitmap is made.
    const int64_t RowBytes = (int64_t{P.Width} * P.BitsPerPixel + 7) / 8;
    // Until PrepareBitmap gets it, the palette is a bare handle that nothing else frees, so a
    // failed check has to delete it before passing the exception on. RowBytes is rounded up: 3
    // pixels of 4 bits are 12 bits, (12 + 7) / 8 = 2 bytes.
    try {
      Limits().Length(RowBytes, P.Height);
    } catch (...) {
      DeletePalette(Palette);
      throw;
    }
    PrepareBitmap(Palette);
    // One buffer serves all rows. The planes handed out below point into it, so a row is valid
    // only until the next one is read.
    std::vector<uint8_t> Row(static_cast<size_t>(RowBytes));
    TransferRows(
        [&](uint32_t) {
          // The row number is ignored and the next row in file order is read. For bottom-up
          // pictures the flag passed with the function decides which scan line it lands on.
          S.ReadBuffer(Row.data(), int64_t(Row.size()));
          TReaderRow R;
          R.Planes[0] = Row.data();
          R.Size = Row.size();
          return R;
        },
        P.BottomUp);
  }

  // The target for sources that are neither indexed nor grey. Tests change it before loading to
  // ask for alpha or for a format no bitmap has.
  TColorScheme TargetScheme = csBGR;
  uint8_t TargetSamples = 3;
};

// Writes the header that ReadHeaderProperties parses, so the two must change together. The
// narrowing casts split width and height into low and high byte.
std::vector<uint8_t> File(int W, int H, TColorScheme Scheme, int Bits, int Samples, int Flags,
                          const std::vector<uint8_t>& Rest) {
  std::vector<uint8_t> F = {'T', 'R', uint8_t(W), uint8_t(W >> 8), uint8_t(H), uint8_t(H >> 8),
                            uint8_t(Scheme), uint8_t(Bits), uint8_t(Samples), uint8_t(Flags)};
  F.insert(F.end(), Rest.begin(), Rest.end());
  return F;
}

struct TNote {
  TProgressStage Stage;
  int Percent;
  bool Redraw;
  TRect R;
  std::string Message;
  bool operator==(const TNote&) const = default;
};

// Puts Skip bytes of filler before the picture, to show that a reader starts at the stream's
// current position and not at 0. An exception from loading passes through to the caller.
void Load(TTestReader& Reader, const std::vector<uint8_t>& Bytes, int64_t Skip = 0) {
  std::vector<uint8_t> WithLead(size_t(Skip), 0xAA);
  WithLead.insert(WithLead.end(), Bytes.begin(), Bytes.end());
  TReadOnlyMemoryStream S(WithLead.data(), int64_t(WithLead.size()));
  S.Seek(Skip, TSeekOrigin::soBeginning);
  Reader.LoadFromStream(S);
  EXPECT_EQ(Reader.BasePosition, Skip);
}

// Copies just the bytes asked for, so the padding at the end of a scan line stays out of
// comparisons.
std::vector<uint8_t> Row(const TBitmap& B, int Y, int Bytes) { return {B.ScanLine(Y), B.ScanLine(Y) + Bytes}; }

TEST(ReaderSkeleton, RgbRowsBecomeBgrScanLinesWithProgress) {
  TTestReader R;
  std::vector<TNote> Notes;
  R.OnProgress = [&](TObject*, TProgressStage Stage, uint8_t Percent, bool Redraw, const TRect& Rect,
                     const std::string& Msg) { Notes.push_back({Stage, Percent, Redraw, Rect, Msg}); };
  Load(R, File(2, 2, csRGB, 8, 3, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), 5);
  ASSERT_EQ(R.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(Row(R, 0, 6), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
  EXPECT_EQ(Row(R, 1, 6), (std::vector<uint8_t>{9, 8, 7, 12, 11, 10}));
  // Each running note covers one row, and its percentage is that of the rows done before it: 0,
  // then 50 of 2 rows. Only these notes ask for a redraw. The last rectangle lies one row below
  // the picture, where the loop has stopped.
  const std::vector<TNote> Want = {
      {TProgressStage::psStarting, 0, false, Rect(0, 0, 2, 1), "Preparing..."},
      {TProgressStage::psEnding, 0, false, Rect(0, 0, 2, 1), ""},
      {TProgressStage::psStarting, 0, false, Rect(0, 0, 2, 1), "Transfering..."},
      {TProgressStage::psRunning, 0, true, Rect(0, 0, 2, 1), ""},
      {TProgressStage::psRunning, 50, true, Rect(0, 1, 2, 2), ""},
      {TProgressStage::psEnding, 0, false, Rect(0, 2, 2, 3), ""},
  };
  EXPECT_EQ(Notes, Want);
}

TEST(ReaderSkeleton, BottomUpRowsAndAlphaTargets) {
  TTestReader R;
  R.TargetScheme = csBGRA;
  R.TargetSamples = 4;
  Load(R, File(1, 2, csRGBA, 8, 4, 1, {1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_EQ(R.PixelFormat(), TPixelFormat::pf32bit);
  // The file's second row becomes the top scan line. Red and blue change places, while alpha stays
  // fourth.
  EXPECT_EQ(Row(R, 0, 4), (std::vector<uint8_t>{7, 6, 5, 8}));
  EXPECT_EQ(Row(R, 1, 4), (std::vector<uint8_t>{3, 2, 1, 4}));
}

TEST(ReaderSkeleton, GrayTargetsGetARampAndIndexedTargetsTheirPalette) {
  for (const bool MinIsWhite : {false, true}) {
    TTestReader R;
    Load(R, File(3, 1, csGray, 8, 1, MinIsWhite ? 2 : 0, {0, 128, 255}));
    ASSERT_EQ(R.PixelFormat(), TPixelFormat::pf8bit);
    // The pixels are the same for both settings. Minimum-is-white is expressed by the palette
    // alone, whose ramp then starts at 255.
    EXPECT_EQ(Row(R, 0, 3), (std::vector<uint8_t>{0, 128, 255}));
    ASSERT_EQ(PaletteEntryCount(R.GetPalette()), 256);
    EXPECT_EQ(R.GetPalette()->Entries[0].peRed, MinIsWhite ? 255 : 0);
  }
  std::vector<uint8_t> Rest;
  for (int I = 0; I < 16; ++I) Rest.insert(Rest.end(), {uint8_t(I * 16), uint8_t(I), uint8_t(255 - I)});
  Rest.insert(Rest.end(), {0x12, 0x3F});  // three 4-bit pixels and a padding nibble
  TTestReader R;
  Load(R, File(3, 1, csIndexed, 4, 1, 0, Rest));
  ASSERT_EQ(R.PixelFormat(), TPixelFormat::pf4bit);
  EXPECT_EQ(R.ScanLine(0)[0], 0x12);
  // The third pixel is the high half of the second byte. The low half is padding, and its value is
  // left open.
  EXPECT_EQ(R.ScanLine(0)[1] & 0xF0, 0x30);
  // Entry 3 was written as (3 * 16, 3, 255 - 3).
  EXPECT_EQ(R.GetPalette()->Entries[3], (TPaletteEntry{48, 3, 252, 0}));
}

TEST(ReaderSkeleton, FailuresRaiseTheFormatsTextsBeforeAllocating) {
  // The last case carries all 12 bytes of its rows, so it gets past the length check and fails on
  // the target format, with a different text. The case before it needs 300 * 100 bytes and has
  // 100.
  const struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
    TColorScheme Target;
    uint8_t Samples;
    const char* Message;
  } Cases[] = {
      {"no header", {'X', 'R', 1, 0, 1, 0, 4, 8, 3, 0}, csBGR, 3, "Cannot load image. Invalid or unexpected TEST image format."},
      {"zero height", File(5, 0, csRGB, 8, 3, 0, {}), csBGR, 3, "Cannot load image. Invalid or unexpected TEST image format."},
      // 40000 x 40000 is within a side but over 2^28 pixels.
      {"too many pixels", File(40000, 40000, csRGB, 8, 3, 0, {}), csBGR, 3,
       "Cannot load image. Invalid or unexpected TEST image format."},
      {"rows beyond the data", File(100, 100, csRGB, 8, 3, 0, std::vector<uint8_t>(100, 0)), csBGR, 3,
       "Cannot load image. Invalid or unexpected TEST image format."},
      {"no bitmap format", File(2, 2, csRGB, 8, 3, 0, std::vector<uint8_t>(12, 0)), csGrayAlpha, 2,
       "Invalid color format in TEST file."},
  };
  for (const auto& C : Cases) {
    TTestReader R;
    R.TargetScheme = C.Target;
    R.TargetSamples = C.Samples;
    try {
      Load(R, C.Bytes);
      ADD_FAILURE() << C.Name << " loaded";
    } catch (const EInvalidGraphic& E) {
      EXPECT_EQ(E.Message(), C.Message) << C.Name;
    }
    EXPECT_TRUE(R.Empty()) << C.Name;
  }
  // The widest picture there may be.
  TTestReader R;
  // 65535 pixels of 3 bytes are the 196605 bytes given.
  Load(R, File(65535, 1, csRGB, 8, 3, 0, std::vector<uint8_t>(196605, 1)));
  EXPECT_EQ(R.Width(), 65535);
}

TEST(ReaderSkeleton, AssignBringsTheHeaderRecordAlong) {
  TTestReader A;
  Load(A, File(2, 1, csRGB, 8, 3, 0, {1, 2, 3, 4, 5, 6}));
  // The header parser does not fill this field, so finding it in B shows that the whole record was
  // copied and not just the parsed sizes.
  A.ImageProperties.RowsPerStrip = {7, 8};
  TTestReader B;
  B.Assign(&A);
  EXPECT_EQ(B.ImageProperties.Width, 2u);
  EXPECT_EQ(B.ImageProperties.RowsPerStrip, (std::vector<uint32_t>{7, 8}));
  EXPECT_EQ(Row(B, 0, 6), Row(A, 0, 6));
  // A plain bitmap as the source leaves the record alone.
  TBitmap Plain;
  B.Assign(&Plain);
  EXPECT_EQ(B.ImageProperties.Width, 2u);
  // The pixels did follow the empty source; only the header record is still that of the earlier
  // picture.
  EXPECT_TRUE(B.Empty());
}

}  // namespace
}  // namespace mq
