// TIFF files that ImageMagick's convert and libtiff's tiffcp write, read by the reader and
// compared pixel by pixel with ImageMagick's decoding of the same file: every compression the
// reader decodes, both byte orders, rows per strip, the predictor, the depths and photometric
// interpretations, fill order 2, separate planes; and the codings it refuses with their texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/readers/CaseName.h"
#include "tests/readers/tiff/TiffSupport.h"

namespace mq {
namespace {

using namespace mqtest;

enum class TSource { Rgb, Gray, Bilevel, Rgba };

struct TFixtureCase {
  const char* Name;
  TSource Source;
  // The tool and its options between the input and the output file; "tiffcp" cases start from
  // an uncompressed TIFF of the source.
  std::vector<std::string> Command;
  const char* Error = nullptr;  // the start of the expected error; null: reads as ImageMagick does
  bool Empty = false;           // recognised and left empty (tiles)
  int Bits = 0;                 // the reader's bitmap depth, when it matters
};

const char* const NotSupported = "Cannot load image. The compression scheme is not supported for TIF/TIFF files.";

const TFixtureCase FixtureCases[] = {
    {"rgb uncompressed lsb", TSource::Rgb, {"convert", "-compress", "None", "-define", "tiff:endian=lsb"}, nullptr, false, 24},
    {"rgb uncompressed msb", TSource::Rgb, {"convert", "-compress", "None", "-define", "tiff:endian=msb"}},
    {"rgb packbits", TSource::Rgb, {"convert", "-compress", "RLE"}},
    {"rgb zip", TSource::Rgb, {"convert", "-compress", "Zip"}},
    {"rgb zip predictor msb", TSource::Rgb,
     {"convert", "-compress", "Zip", "-define", "tiff:predictor=2", "-define", "tiff:endian=msb"}},
    {"rgb zip rows per strip 5", TSource::Rgb, {"convert", "-compress", "Zip", "-define", "tiff:rows-per-strip=5"}},
    {"rgb uncompressed rows per strip 1", TSource::Rgb, {"convert", "-compress", "None", "-define", "tiff:rows-per-strip=1"}},
    {"rgb 16 bits msb", TSource::Rgb, {"convert", "-depth", "16", "-compress", "None", "-define", "tiff:endian=msb"}},
    {"rgb 16 bits zip predictor", TSource::Rgb, {"convert", "-depth", "16", "-compress", "Zip", "-define", "tiff:predictor=2"}},
    {"rgb 16 bits zip predictor msb", TSource::Rgb,
     {"convert", "-depth", "16", "-compress", "Zip", "-define", "tiff:predictor=2", "-define", "tiff:endian=msb"}},
    // JPEG with RGB photometric: the library converts only YCbCr, so the first strip fails.
    {"rgb jpeg as convert writes it", TSource::Rgb, {"convert", "-compress", "JPEG"}, "JPEG error #"},
    {"rgba packbits", TSource::Rgba, {"convert", "-compress", "RLE"}, nullptr, false, 32},
    {"cmyk", TSource::Rgb, {"convert", "-colorspace", "CMYK", "-compress", "None"}},
    {"cmyk 16 bits msb", TSource::Rgb, {"convert", "-colorspace", "CMYK", "-depth", "16", "-define", "tiff:endian=msb"}},
    {"palette", TSource::Rgb, {"convert", "-colors", "200", "-type", "Palette", "-compress", "RLE"}, nullptr, false, 8},
    {"palette 16 colours msb", TSource::Rgb,
     {"convert", "-colors", "16", "-type", "Palette", "-compress", "Zip", "-define", "tiff:endian=msb"}, nullptr, false, 4},
    {"gray", TSource::Gray, {"convert", "-compress", "None"}, nullptr, false, 8},
    {"gray zip predictor", TSource::Gray, {"convert", "-compress", "Zip", "-define", "tiff:predictor=2"}},
    {"gray 16 bits msb", TSource::Gray, {"convert", "-depth", "16", "-define", "tiff:endian=msb"}},
    {"gray 4 bits", TSource::Gray, {"convert", "-depth", "4", "-compress", "None"}, nullptr, false, 4},
    {"gray 2 bits", TSource::Gray, {"convert", "-depth", "2", "-compress", "None"}, nullptr, false, 4},
    {"bilevel", TSource::Bilevel, {"convert", "-compress", "None"}, nullptr, false, 1},
    {"bilevel fax", TSource::Bilevel, {"convert", "-compress", "Fax"}, nullptr, false, 1},
    {"bilevel fax msb", TSource::Bilevel, {"convert", "-compress", "Fax", "-define", "tiff:endian=msb"}},
    {"bilevel group 4", TSource::Bilevel, {"convert", "-compress", "Group4"}, NotSupported},
    {"bilevel lzw", TSource::Bilevel, {"convert", "-compress", "LZW"}, NotSupported},
    {"g3 1-d", TSource::Bilevel, {"tiffcp", "-c", "g3:1d"}},
    {"g3 1-d byte-aligned end of line", TSource::Bilevel, {"tiffcp", "-c", "g3:1d:fill", "-r", "7"}},
    {"g3 1-d fill order 2", TSource::Bilevel, {"tiffcp", "-c", "g3:1d", "-f", "lsb2msb"}},
    {"g3 2-d", TSource::Bilevel, {"tiffcp", "-c", "g3:2d"}, NotSupported},
    {"jpeg ycbcr", TSource::Rgb, {"tiffcp", "-c", "jpeg", "-r", "16"}},
    {"jpeg ycbcr one strip", TSource::Rgb, {"tiffcp", "-c", "jpeg:90"}},
    // Big-endian: the two subsampling SHORTs sit in the value field.
    {"jpeg ycbcr big-endian", TSource::Rgb, {"tiffcp", "-B", "-c", "jpeg", "-r", "16"}},
    {"jpeg rgb", TSource::Rgb, {"tiffcp", "-c", "jpeg:r"}, "JPEG error #"},
    {"zip predictor rows per strip 3", TSource::Rgb, {"tiffcp", "-c", "zip:2", "-r", "3"}},
    {"separate planes", TSource::Rgb, {"tiffcp", "-p", "separate", "-c", "packbits", "-r", "6"}},
    {"separate planes gray with alpha", TSource::Rgba, {"tiffcp", "-p", "separate", "-c", "zip"}},
    {"tiles", TSource::Rgb, {"tiffcp", "-t", "-w", "16", "-l", "16"}, nullptr, true},
};

class TIFFFixtures : public ::testing::TestWithParam<TFixtureCase> {};

std::string SourceFile(TSource S) {
  switch (S) {
    case TSource::Rgb: return WriteFixture("source.ppm", Netpbm(61, 37, 3, 1));
    case TSource::Gray: return WriteFixture("source.pgm", Netpbm(61, 37, 1, 2));
    case TSource::Bilevel: return WriteFixture("source.pbm", Pbm(1000, 45));
    case TSource::Rgba: {
      // An RGB picture with a matte of its own made into alpha.
      const std::string Rgb = WriteFixture("colour.ppm", Netpbm(61, 37, 3, 3));
      const std::string Out = (FixtureDir() / "source.png").string();
      EXPECT_TRUE(Make({"convert", Rgb, "-alpha", "set", "-channel", "A", "-fx", "(i+j)%7/6", "+channel", Out}));
      return Out;
    }
  }
  return {};
}

TEST_P(TIFFFixtures, ReadsAsImageMagickDoes) {
  const TFixtureCase& C = GetParam();
  const std::string In = SourceFile(C.Source);
  const std::string Out = (FixtureDir() / "fixture.tif").string();
  std::vector<std::string> Argv;
  if (C.Command[0] == "tiffcp") {
    const std::string Plain = (FixtureDir() / "plain.tif").string();
    ASSERT_TRUE(Make({"convert", In, "-compress", "None", Plain}));
    Argv = C.Command;
    Argv.push_back(Plain);
  } else {
    Argv = {"convert", In};
    Argv.insert(Argv.end(), C.Command.begin() + 1, C.Command.end());
  }
  Argv.push_back(Out);
  ASSERT_TRUE(Make(Argv));
  const TLoaded Ours = LoadFile(Out);
  if (C.Error) {
    EXPECT_FALSE(Ours.Ok);
    EXPECT_EQ(Ours.Error.rfind(C.Error, 0), 0u) << Ours.Error;
    return;
  }
  ASSERT_TRUE(Ours.Ok) << Ours.Error;
  if (C.Empty) {
    EXPECT_TRUE(Ours.Empty);
    return;
  }
  if (C.Bits) EXPECT_EQ(Ours.Bits, C.Bits);
  Rgb Theirs;
  ASSERT_TRUE(DecodeIndependently(Out, Theirs));
  EXPECT_TRUE(SamePicture(Ours.Pixels, Theirs, 1)) << MaxDifference(Ours.Pixels, Theirs);
}

INSTANTIATE_TEST_SUITE_P(Cases, TIFFFixtures, ::testing::ValuesIn(FixtureCases), test::TCaseName());

// CIE L*a*b*: the colour manager's conversion is its own (ImageMagick's differs by design), so
// the 16-bit files of both byte orders must agree with each other exactly, and with the 8-bit
// file of the picture but for the rounding of a* and b* to whole steps (which the conversion
// can spread over several RGB steps near saturated colours).
TEST(TIFFFixturesLab, SixteenBitFilesOfBothByteOrdersReadAsTheEightBitOne) {
  const std::string In = SourceFile(TSource::Rgb);
  const auto Lab = [&](const std::vector<std::string>& Options) {
    const std::string Out = (FixtureDir() / "lab.tif").string();
    std::vector<std::string> Argv = {"convert", In, "-colorspace", "Lab", "-compress", "None"};
    Argv.insert(Argv.end(), Options.begin(), Options.end());
    Argv.push_back(Out);
    EXPECT_TRUE(Make(Argv));
    const TLoaded L = LoadFile(Out);
    EXPECT_TRUE(L.Ok) << L.Error;
    return L.Pixels;
  };
  const Rgb Eight = Lab({"-depth", "8"});
  const Rgb Little = Lab({"-depth", "16", "-define", "tiff:endian=lsb"});
  const Rgb Big = Lab({"-depth", "16", "-define", "tiff:endian=msb"});
  ASSERT_EQ(Eight.W, 61);
  EXPECT_TRUE(SamePicture(Little, Big));
  EXPECT_TRUE(SamePicture(Little, Eight, 20)) << MaxDifference(Little, Eight);
}

}  // namespace
}  // namespace mq
