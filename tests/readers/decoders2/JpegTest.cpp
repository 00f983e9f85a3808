// The JPEG-in-TIFF decoder on strips that libjpeg-turbo's cjpeg makes, compared with djpeg's
// decoding of the same data: blue-first rows, the tables-only header with abbreviated strips,
// the checks against the header record, library errors as exceptions with the decompressor
// ready again, and data that ends early with its one warning.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "readers/GraphicCompression.h"
#include "readers/GraphicReaders.h"
#include "readers/GraphicStrings.h"
#include "readers/GraphicWarnings.h"
#include "tests/platform/gdiplus/IndependentDecoder.h"

namespace mq {
namespace {

using TBytes = std::vector<uint8_t>;

// Builds a binary PPM: a text header, then three bytes per pixel, red first. The casts wrap values
// modulo 256, so larger pictures repeat rather than overflow. Seed shifts red and blue but leaves
// green alone, which gives strips of the same size different content.
TBytes Ppm(int W, int H, int Seed) {
  const std::string Head = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
  TBytes P(Head.begin(), Head.end());
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      P.push_back(static_cast<uint8_t>(X * 7 + Seed));
      P.push_back(static_cast<uint8_t>(Y * 11 + X * 3));
      P.push_back(static_cast<uint8_t>((X ^ Y) * 5 + Seed * 3));
    }
  return P;
}

// A second call with the same Name replaces the earlier file, so the path is good only until then.
// The temporary stream closes at the end of its statement, so the bytes are on disk before a tool
// is started on the returned path.
std::string Write(const std::string& Name, const TBytes& Bytes) {
  const std::string Path = (mqtest::FixtureDir() / Name).string();
  std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
  return Path;
}

// A baseline JPEG of a generated picture with the given chroma sampling ("2x2", "1x1").
TBytes Jpeg(int W, int H, const char* Sampling, int Seed = 0) {
  const std::string In = Write("in.ppm", Ppm(W, H, Seed));
  bool Ok;
  const std::string Out = mqtest::RunCapture({"cjpeg", "-quality", "85", "-sample", Sampling, In}, Ok);
  EXPECT_TRUE(Ok);
  return {Out.begin(), Out.end()};
}

// djpeg's RGB rows of a JPEG.
TBytes Reference(const TBytes& Data, int W, int H) {
  bool Ok;
  const std::string P = mqtest::RunCapture({"djpeg", "-ppm", Write("ref.jpg", Data)}, Ok);
  EXPECT_TRUE(Ok);
  // The pixels are counted back from the end of djpeg's output, so its text header is dropped
  // without being parsed. For 37 by 21 that is the last 2331 bytes.
  const size_t Pixels = size_t(W) * H * 3;
  EXPECT_GE(P.size(), Pixels);
  return TBytes(P.end() - static_cast<std::ptrdiff_t>(Pixels), P.end());
}

// Splits a full JPEG into a tables-only stream (the quantisation and Huffman tables) and the
// abbreviated image stream without them.
std::pair<TBytes, TBytes> SplitTables(const TBytes& J) {
  TBytes Tables = {0xFF, 0xD8}, Image = {0xFF, 0xD8};
  size_t P = 2;
  // Walks the marker segments after the two-byte start marker. A segment's length field counts
  // itself but not the marker before it, so the next one begins at P + 2 + Length: a length of 67
  // takes up 69 bytes.
  while (P + 4 <= J.size() && J[P] == 0xFF) {
    const uint8_t Marker = J[P + 1];
    const size_t Length = size_t(J[P + 2]) << 8 | J[P + 3];
    TBytes& To = (Marker == 0xDB || Marker == 0xC4) ? Tables : Image;
    // Entropy-coded data follows the scan header and has no length field, so the walk can't step
    // over it. The whole tail is copied instead, and it brings the end marker that Image needs;
    // Tables gets its own below.
    if (Marker == 0xDA) {
      Image.insert(Image.end(), J.begin() + static_cast<std::ptrdiff_t>(P), J.end());
      break;
    }
    To.insert(To.end(), J.begin() + static_cast<std::ptrdiff_t>(P), J.begin() + static_cast<std::ptrdiff_t>(P + 2 + Length));
    P += 2 + Length;
  }
  Tables.insert(Tables.end(), {0xFF, 0xD9});
  return {Tables, Image};
}

// Describes a picture held in one strip: RowsPerStrip equals H, and rows are packed with no
// padding, so a width of 37 gives 111 bytes a line. Tests then change single fields to create a
// mismatch or a multi-strip layout.
TImageProperties Properties(uint32_t W, uint32_t H, uint8_t SubsamplingH, uint8_t SubsamplingV) {
  TImageProperties P;
  P.Width = W;
  P.Height = H;
  P.RowsPerStrip = {H};
  P.SamplesPerPixel = 3;
  P.BitsPerSample = 8;
  P.BitsPerPixel = 24;
  P.ColorScheme = csYCbCr;
  P.PlanarConfig = 1;
  P.YCbCrSubSampling = {SubsamplingH, SubsamplingV};
  P.BytesPerLine = 3 * W;
  return P;
}

// One strip into a buffer of Rows rows (an exact heap block for the data).
TBytes DecodeStrip(TTIFFJPEGDecoder& D, const TImageProperties& P, const TBytes& Strip, uint32_t Rows) {
  std::unique_ptr<uint8_t[]> In(new uint8_t[Strip.size() + 1]);
  std::copy(Strip.begin(), Strip.end(), In.get());
  // The buffer size comes from the record's BytesPerLine, so P must be the record that D was built
  // on. Rows may exceed what the strip holds; the surplus stays in the returned buffer, and the
  // caller must compare only the part it expects.
  TBytes Out(size_t(Rows) * P.BytesPerLine);
  const uint8_t* S = In.get();
  uint8_t* Dest = Out.data();
  D.Decode(S, Dest, static_cast<int64_t>(Strip.size()), static_cast<int64_t>(Out.size()));
  EXPECT_EQ(S, In.get());
  EXPECT_EQ(Dest, Out.data());
  return Out;
}

// Swaps the first and third byte of each triple and leaves green in place, turning djpeg's
// red-first order into the decoder's.
TBytes Bgr(const TBytes& Rgb) {
  TBytes B(Rgb);
  for (size_t I = 0; I + 2 < B.size(); I += 3) std::swap(B[I], B[I + 2]);
  return B;
}

TEST(TIFFJPEGDecoder, GivesBlueFirstRowsAsTheOtherDecoderReadsThem) {
  const struct {
    const char* Sampling;
    uint8_t H, V;
  } Cases[] = {{"2x2", 2, 2}, {"2x1", 2, 1}, {"1x1", 1, 1}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Sampling);
    // Neither 37 nor 21 is a multiple of 8 or 16, so the blocks at the right and bottom edges are
    // only partly visible and the decoder has to crop them.
    const TBytes J = Jpeg(37, 21, C.Sampling);
    TImageProperties P = Properties(37, 21, C.H, C.V);
    TTIFFJPEGDecoder D(&P);
    D.DecodeInit();
    EXPECT_EQ(DecodeStrip(D, P, J, 21), Bgr(Reference(J, 37, 21)));
    D.DecodeEnd();
  }
}

TEST(TIFFJPEGDecoder, TablesOnlyHeaderServesEveryAbbreviatedStrip) {
  // Two strips of 8 rows and a last one of 5: the tables once, in the JPEGTables field.
  const uint32_t W = 30, H = 21;
  TImageProperties P = Properties(W, H, 2, 2);
  P.RowsPerStrip = {8};
  std::vector<TBytes> Full;
  // Full.size() is read before the push, so the seeds are 0, 1 and 2 and the strips differ. A
  // strip decoded from the wrong data would therefore not match its reference.
  for (const uint32_t Rows : {8u, 8u, 5u}) Full.push_back(Jpeg(W, static_cast<int>(Rows), "2x2", static_cast<int>(Full.size())));
  const auto [Tables, First] = SplitTables(Full[0]);
  // The tables have to be in the record before DecodeInit, which reads them; the strips passed
  // later carry none of their own.
  P.JPEGTables = Tables;
  TTIFFJPEGDecoder D(&P);
  D.DecodeInit();
  for (size_t I = 0; I < Full.size(); ++I) {
    const auto [Same, Strip] = SplitTables(Full[I]);
    ASSERT_EQ(Same, Tables);  // cjpeg's standard tables
    const uint32_t Rows = I < 2 ? 8 : 5;
    // D keeps pointing at P, so these updates reach it without another DecodeInit. The rows are 0,
    // 8 and 16, and from row 16 only 5 of the 21 are left.
    P.CurrentRow = static_cast<uint32_t>(I * 8);
    P.CurrentStrip = static_cast<int32_t>(I);
    // The last strip's buffer still has room for 8 rows: what the JPEG has is read.
    const TBytes Out = DecodeStrip(D, P, Strip, 8);
    const TBytes Want = Bgr(Reference(Full[I], static_cast<int>(W), static_cast<int>(Rows)));
    // Only the rows in the reference are compared. For the last strip that is 5 * 90 = 450 bytes
    // of the 720 in the buffer.
    EXPECT_EQ(TBytes(Out.begin(), Out.begin() + static_cast<std::ptrdiff_t>(Want.size())), Want) << I;
  }
}

TEST(TIFFJPEGDecoder, TablesFieldHoldingAnImageIsBogus) {
  const TBytes J = Jpeg(16, 16, "2x2");
  TImageProperties P = Properties(16, 16, 2, 2);
  P.JPEGTables = J;
  TTIFFJPEGDecoder D(&P);
  try {
    D.DecodeInit();
    FAIL() << "no error";
  } catch (const EGraphicCompression& E) {
    EXPECT_EQ(E.Message(), rsJPEGBogusTableField);
  }
}

TEST(TIFFJPEGDecoder, StripsThatDoNotMatchTheHeaderAreRefused) {
  const TBytes J = Jpeg(16, 16, "2x2");
  // Each case changes one aspect of a record that otherwise fits the 16 by 16 JPEG. Unpacked is
  // given separately because it need not be whole rows: 16 * 48 - 1 = 767 bytes is 15 lines of 48
  // and 47 bytes over.
  const struct {
    const char* Name;
    void (*Change)(TImageProperties&);
    int64_t Unpacked;
    const char* Message;
    bool SubsamplingKept = true;  // the decoder takes the subsampling when it starts
  } Cases[] = {
      {"width", [](TImageProperties& P) { P.Width = 17; P.BytesPerLine = 51; }, 16 * 51, rsJPEGStripSize},
      {"height", [](TImageProperties& P) { P.Height = 15; P.RowsPerStrip = {15}; }, 15 * 48, rsJPEGStripSize},
      {"rows per strip", [](TImageProperties& P) { P.RowsPerStrip = {8}; }, 16 * 48, rsJPEGStripSize},
      {"components", [](TImageProperties& P) { P.SamplesPerPixel = 4; }, 16 * 48, rsJPEGComponentCount},
      {"separate planes take one", [](TImageProperties& P) { P.PlanarConfig = 2; P.StripCount = 3; }, 16 * 48, rsJPEGComponentCount},
      {"precision", [](TImageProperties& P) { P.BitsPerSample = 12; }, 16 * 48, rsJPEGDataPrecision},
      {"sampling", [](TImageProperties& P) { P.YCbCrSubSampling = {1, 1}; }, 16 * 48, rsJPEGSamplingFactors, false},
      {"no subsampling tag means 1 by 1", [](TImageProperties& P) { P.YCbCrSubSampling.clear(); }, 16 * 48,
       rsJPEGSamplingFactors, false},
      {"fractional lines", [](TImageProperties&) {}, 16 * 48 - 1, rsJPEGFractionalLine},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TImageProperties P = Properties(16, 16, 2, 2);
    C.Change(P);
    TTIFFJPEGDecoder D(&P);
    D.DecodeInit();
    TBytes Out(static_cast<size_t>(C.Unpacked));
    const uint8_t* S = J.data();
    uint8_t* Dest = Out.data();
    try {
      D.Decode(S, Dest, static_cast<int64_t>(J.size()), C.Unpacked);
      ADD_FAILURE() << "no error";
    } catch (const EGraphicCompression& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
    // The decompressor was aborted: the right strip decodes now.
    P = Properties(16, 16, 2, 2);
    // P was reassigned in place, so D sees the restored values through its pointer. The two
    // subsampling cases skip this retry, because D still holds the 1 by 1 factors it took in
    // DecodeInit and they do not fit a 2x2 strip.
    if (C.SubsamplingKept) EXPECT_EQ(DecodeStrip(D, P, J, 16), Bgr(Reference(J, 16, 16)));
  }
}

TEST(TIFFJPEGDecoder, LibraryErrorsBecomeTheJpegErrorAndLeaveTheDecoderReady) {
  const TBytes J = Jpeg(16, 16, "1x1");
  TBytes Garbage(300);
  // The bytes run 0, 13, 26 and so on, so the data does not open with the JPEG start marker 0xFF
  // 0xD8.
  for (size_t I = 0; I < Garbage.size(); ++I) Garbage[I] = static_cast<uint8_t>(I * 13);
  TBytes Corrupt = J;
  for (size_t I = 20; I < 60 && I < Corrupt.size(); ++I) Corrupt[I] = 0xFF;  // inside the tables
  const struct {
    const char* Name;
    TColorScheme Scheme;
    const TBytes* Data;
  } Cases[] = {
      {"RGB is not converted", csRGB, &J},
      {"not a JPEG", csYCbCr, &Garbage},
      {"broken tables", csYCbCr, &Corrupt},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TImageProperties P = Properties(16, 16, 1, 1);
    P.ColorScheme = C.Scheme;
    TTIFFJPEGDecoder D(&P);
    D.DecodeInit();
    try {
      DecodeStrip(D, P, *C.Data, 16);
      ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& E) {
      // rfind with position 0 can match only at the start, so this is a prefix test; the rest of
      // the message may vary with the library's error.
      EXPECT_EQ(E.Message().rfind("JPEG error #", 0), 0u) << E.Message();
    }
    // For the RGB case the scheme was the only obstacle, as its data is the intact J. The same
    // decoder must then succeed without a new DecodeInit.
    P.ColorScheme = csYCbCr;
    EXPECT_EQ(DecodeStrip(D, P, J, 16), Bgr(Reference(J, 16, 16)));
  }
}

TEST(TIFFJPEGDecoder, DataEndingEarlyWarnsOnceADecoderAndKeepsWhatItHas) {
  std::vector<std::pair<std::string, std::string>> Warnings;
  const TReaderWarningSink Old = SetReaderWarningSink(
      [&](const std::string& Text, const std::string& Caption) { Warnings.emplace_back(Text, Caption); });
  const TBytes J = Jpeg(40, 32, "2x2");
  // Cut inside the second row of blocks (16 rows each), well after the first.
  size_t Scan = 2;
  while (Scan + 1 < J.size() && !(J[Scan] == 0xFF && J[Scan + 1] == 0xDA)) ++Scan;
  // Keeps everything up to the scan header and three quarters of what follows. With the scan at
  // 600 in 1800 bytes, the cut falls at 1500.
  const TBytes Cut(J.begin(), J.begin() + static_cast<std::ptrdiff_t>(Scan + (J.size() - Scan) * 3 / 4));
  const TBytes Want = Bgr(Reference(J, 40, 32));
  for (int Decoder = 0; Decoder < 2; ++Decoder) {
    TImageProperties P = Properties(40, 32, 2, 2);
    TTIFFJPEGDecoder D(&P);
    D.DecodeInit();
    for (int Strip = 0; Strip < 3; ++Strip) {
      const TBytes Out = DecodeStrip(D, P, Cut, 32);
      // The first rows are whole.
      size_t First = 0;
      while (First < Out.size() && Out[First] == Want[First]) ++First;
      // Eight rows of 120 bytes, 960 in all, must match the uncut picture. That is half of the
      // first 16-row block line, so the check stays clear of rows bordering the damaged part.
      EXPECT_GE(First, 40u * 3 * 8) << First;
    }
    // Three cut strips add one warning per decoder: the total is 1 after the first decoder and 2
    // after the second, so the limit is not shared between decoders.
    EXPECT_EQ(Warnings.size(), size_t(Decoder + 1));
  }
  // The sink refers to the local Warnings, so it is put back before the ASSERT below, which can
  // leave the function early.
  SetReaderWarningSink(Old);
  ASSERT_EQ(Warnings.size(), 2u);
  EXPECT_EQ(Warnings[0].first, "JPEG decompression error. Unexpected end of input.");
  EXPECT_EQ(Warnings[0].second, "Warning");
}

}  // namespace
}  // namespace mq
