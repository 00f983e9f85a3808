// The colour manager's layout setters, gamma and chroma parameters, pixel formats and palettes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "readers/GraphicColor.h"
#include "readers/GraphicStrings.h"

namespace mq {
namespace {

// Drives a colour manager through its setters and checks what its getters, gamma table and
// palettes hold afterwards. Refused arguments go through the helper below, which passes only when
// the callable throws EColorConversionError with exactly the given text. Palette tests hand each
// new handle to Entries, which copies the colours out and deletes the handle. Depths, options and
// gamma are set before a palette is created, because entry count, spreading and correction follow
// from them. Nearly every test starts from a new manager, so the defaults pinned first are the
// starting state of the rest.
template <class F>
void ExpectColorError(F&& Fn, const char* Message) {
  try {
    Fn();
    // Reached only when Fn returns normally. The failure is non-fatal, so the checks after it
    // still run, and an exception of another type passes the handler below and fails the test by
    // itself.
    ADD_FAILURE() << "no error, expected: " << Message;
  } catch (const EColorConversionError& E) {
    EXPECT_EQ(E.Message(), Message);
  }
}

// Takes over the handle: it is deleted before the copy is returned, so a caller must not use it
// again or pass it twice.
std::vector<TPaletteEntry> Entries(HPALETTE H) {
  std::vector<TPaletteEntry> Out(static_cast<size_t>(PaletteEntryCount(H)));
  // With zero entries there is no first element to point at, so the read is skipped and an empty
  // vector comes back.
  if (!Out.empty()) GetPaletteEntries(H, 0, static_cast<int>(Out.size()), Out.data());
  DeletePalette(H);
  return Out;
}

TPaletteEntry Rgb(uint8_t R, uint8_t G, uint8_t B) { return TPaletteEntry{R, G, B, 0}; }

TEST(ColorManager, Defaults) {
  TColorManager CM;
  EXPECT_EQ(CM.SourceBitsPerSample(), 8);
  EXPECT_EQ(CM.TargetBitsPerSample(), 8);
  EXPECT_EQ(CM.SourceSamplesPerPixel(), 3);
  EXPECT_EQ(CM.TargetSamplesPerPixel(), 3);
  EXPECT_EQ(CM.SourceColorScheme(), csRGB);
  EXPECT_EQ(CM.TargetColorScheme(), csBGR);
  EXPECT_EQ(CM.MainGamma(), 1.0f);
  // The literals are single precision like the stored values; a double 2.2 would differ from 2.2f
  // and the exact comparison would fail.
  EXPECT_EQ(CM.DisplayGamma(), 2.2f);
  EXPECT_EQ(CM.GammaTable()[0], 0);
  // The default curve is (i / 255) ^ (1 / 2.2): for 128 that is 0.502 ^ 0.4545 = 0.731, and 0.731
  // × 255 = 186.4, stored as 186.
  EXPECT_EQ(CM.GammaTable()[128], 186);
  EXPECT_EQ(CM.GammaTable()[255], 255);
  EXPECT_EQ(CM.YCbCrCoefficients()[0], 0.299f);
  EXPECT_EQ(CM.YCbCrCoefficients()[1], 0.587f);
  EXPECT_EQ(CM.YCbCrCoefficients()[2], 0.114f);
  EXPECT_EQ(CM.HorizontalSubsampling(), 1);
  EXPECT_EQ(CM.VerticalSubsampling(), 1);
  EXPECT_EQ(CM.SourceOptions, 0);
  EXPECT_EQ(CM.TargetOptions, 0);
  // A new manager already reports a change, before any setter has run.
  EXPECT_TRUE(CM.Changed());
}

TEST(ColorManager, LayoutSettersCheckTheirRanges) {
  TColorManager CM;
  // 0 and 17 lie just outside the accepted depths; PixelFormats below sets target depths of 1 and
  // 16 without an error.
  for (uint8_t Bad : {0, 17, 255}) {
    ExpectColorError([&] { CM.SetSourceBitsPerSample(Bad); }, rsInvalidColorDepth);
    ExpectColorError([&] { CM.SetTargetBitsPerSample(Bad); }, rsInvalidColorDepth);
  }
  // Sample counts are bounded as well: 1 to 4 are accepted for the target in PixelFormats, and the
  // neighbours 0 and 5 raise a different text from the depth errors.
  for (uint8_t Bad : {0, 5}) {
    ExpectColorError([&] { CM.SetSourceSamplesPerPixel(Bad); }, rsSampleCountMismatch);
    ExpectColorError([&] { CM.SetTargetSamplesPerPixel(Bad); }, rsSampleCountMismatch);
  }
  // A depth need not be a power of two; 5 bits is legal.
  CM.SetSourceBitsPerSample(5);
  EXPECT_EQ(CM.SourceBitsPerSample(), 5);
  CM.SetTargetSamplesPerPixel(4);
  EXPECT_EQ(CM.TargetSamplesPerPixel(), 4);
}

TEST(ColorManager, SchemeSampleCounts) {
  const struct {
    TColorScheme Scheme;
    int Samples;
  } Cases[] = {{csUnknown, 0}, {csIndexed, 1}, {csGray, 1},   {csGrayAlpha, 2}, {csRGB, 3},
               {csRGBA, 4},    {csBGR, 3},     {csBGRA, 4},   {csCMY, 3},       {csCMYK, 4},
               {csLab, 3},     {csYCbCr, 3},   {csPhotoYCC, 3}, {static_cast<TColorScheme>(13), 0}};
  // A value outside the named schemes, here 13, reports 0 samples just as csUnknown does. The cast
  // prints the scheme's number when a row fails.
  for (const auto& C : Cases) EXPECT_EQ(ColorSchemeSampleCount(C.Scheme), C.Samples) << int(C.Scheme);
}

TEST(ColorManager, GammaArguments) {
  TColorManager CM;
  CM.SetGamma(0, -1);
  EXPECT_EQ(CM.MainGamma(), 1.0f);
  EXPECT_EQ(CM.DisplayGamma(), 2.2f);
  // NaN is tried apart from 0 and -1 because it compares false with everything, so a plain "not
  // above zero" test would let it through into the table.
  CM.SetGamma(NAN, NAN);
  EXPECT_EQ(CM.MainGamma(), 1.0f);
  EXPECT_EQ(CM.DisplayGamma(), 2.2f);
  // A PNG gamma of 0.45455 against 2.2 is an identity table.
  CM.SetGamma(0.45455f, 2.2f);
  // 0.45455 × 2.2 is 1.00001, so the exponent is not exactly 1; rounding to the nearest byte
  // absorbs the difference in all 256 entries.
  for (int I = 0; I < 256; ++I) EXPECT_EQ(CM.GammaTable()[I], I);
  // Gamma does not select a converter again.
  TColorManager Fresh;
  Fresh.SetGamma(2.0f, 2.2f);
  EXPECT_TRUE(Fresh.Changed());
}

TEST(ColorManager, ExtremeGammasStayDefined) {
  // File gammas near 0 or infinity give an exponent beyond the single range or 0.
  TColorManager CM;
  // The product of the two gammas is 1e-60 and its reciprocal 1e60, past the largest single of
  // about 3.4e38. Anything below 1 raised to that gives 0, so even entry 254 is black, while 1
  // stays 1 and entry 255 keeps 255.
  CM.SetGamma(1e-30f, 1e-30f);
  EXPECT_EQ(CM.GammaTable()[254], 0);
  EXPECT_EQ(CM.GammaTable()[255], 255);
  // An infinite gamma makes the exponent 0, and pow(0, 0) is 1, so even entry 0 becomes 255.
  CM.SetGamma(INFINITY, 2.2f);
  EXPECT_EQ(CM.GammaTable()[0], 255);
  EXPECT_EQ(CM.GammaTable()[1], 255);
}

TEST(ColorManager, GammaTableAboveANarrowSourceIsInitialised) {
  TColorManager CM;
  CM.SetGamma(0.2f, 1.0f);  // a dark curve first: entries well below 255
  // The exponent is 1 / (0.2 × 1.0) = 5, which takes entry 100 down to about 2. Without such low
  // values in the table the last loop could not tell fresh entries from old ones.
  ASSERT_LT(CM.GammaTable()[100], 100);
  // The depth is set before the second SetGamma so that the new curve is computed over 0..15
  // instead of 0..255.
  CM.SetSourceBitsPerSample(4);
  CM.SetGamma(1.0f, 2.2f);
  // 0..15 are the curve over the 4-bit range onto 0..255.
  EXPECT_EQ(CM.GammaTable()[0], 0);
  EXPECT_EQ(CM.GammaTable()[15], 255);
  // (8 / 15) ^ (1 / 2.2) is about 0.751, and times 255 that rounds to 192.
  EXPECT_EQ(CM.GammaTable()[8], static_cast<uint8_t>(std::nearbyint(std::pow(8.0 / 15, 1 / 2.2) * 255)));
  // Nothing of the earlier curve is left above them.
  for (int I = 16; I < 256; ++I) EXPECT_EQ(CM.GammaTable()[I], 255) << I;
}

TEST(ColorManager, YCbCrParametersStoreTheCoefficientsBeforeTheChecks) {
  TColorManager CM;
  // Only one coefficient is given, so the other two keep their defaults. The call is refused
  // because the vertical factor 4 exceeds the horizontal 2, yet 0.3 has been stored by then.
  ExpectColorError([&] { CM.SetYCbCrParameters({0.3f}, 2, 4); }, rsVerticalSubsamplingError);
  EXPECT_EQ(CM.YCbCrCoefficients()[0], 0.3f);
  EXPECT_EQ(CM.YCbCrCoefficients()[1], 0.587f);
  // The subsampling factors, unlike the coefficients, stay as they were when the call is refused.
  EXPECT_EQ(CM.HorizontalSubsampling(), 1);
  // A factor of 3 is refused for its own value, with another text than the ratio error; the 0 in
  // the next call likewise, although 0 does not exceed 2.
  ExpectColorError([&] { CM.SetYCbCrParameters({0.2125f, 0.7154f, 0.0721f}, 3, 1); },
                   rsInvalidSubsampling);
  ExpectColorError([&] { CM.SetYCbCrParameters({0.2125f, 0.7154f, 0.0721f}, 2, 0); },
                   rsInvalidSubsampling);
  EXPECT_EQ(CM.YCbCrCoefficients()[2], 0.0721f);
  CM.SetYCbCrParameters({0.2125f, 0.7154f, 0.0721f}, 4, 2);
  EXPECT_EQ(CM.HorizontalSubsampling(), 4);
  EXPECT_EQ(CM.VerticalSubsampling(), 2);
}

TEST(ColorManager, HostileCoefficientsStayDefined) {
  // Coefficients come from the file: a green weight of 0 or infinite ones must give some pixel,
  // not undefined arithmetic.
  for (float G : {0.0f, INFINITY, NAN, -1e30f}) {
    TColorManager CM;
    CM.SetSourceColorScheme(csYCbCr);
    CM.SetYCbCrParameters({0.299f, G, 0.114f}, 1, 1);
    // The two chroma samples sit at opposite ends of their range, so the weights get the largest
    // differences to work on.
    const uint8_t Src[3] = {100, 0, 255};
    uint8_t Dst[3];
    CM.ConvertRow(Src, 3, Dst, 3, 1, 0xFF);
  }
}

TEST(ColorManager, PixelFormats) {
  // With one sample, 2 to 4 bits share the 4-bit format, 8 and 16 share the 8-bit one, and 5 and 7
  // have none. With three samples the step from 15 to 24 bits lies between 5 and 6 bits.
  const struct {
    uint8_t Samples, Bits;
    TPixelFormat Format;
  } Cases[] = {{1, 1, TPixelFormat::pf1bit},   {1, 2, TPixelFormat::pf4bit},
               {1, 4, TPixelFormat::pf4bit},   {1, 5, TPixelFormat::pfCustom},
               {1, 7, TPixelFormat::pfCustom}, {1, 8, TPixelFormat::pf8bit},
               {1, 16, TPixelFormat::pf8bit},  {2, 8, TPixelFormat::pfCustom},
               {3, 5, TPixelFormat::pf15bit},  {3, 1, TPixelFormat::pf15bit},
               {3, 6, TPixelFormat::pf24bit},  {3, 16, TPixelFormat::pf24bit},
               {4, 4, TPixelFormat::pfCustom}, {4, 8, TPixelFormat::pf32bit}};
  for (const auto& C : Cases) {
    TColorManager CM;
    CM.SetTargetSamplesPerPixel(C.Samples);
    CM.SetTargetBitsPerSample(C.Bits);
    EXPECT_EQ(CM.GetPixelFormat(1), C.Format) << int(C.Samples) << "x" << int(C.Bits);
    // An argument of 0 gives the 24-bit format whatever layout was set, even for layouts that are
    // otherwise custom.
    EXPECT_EQ(CM.GetPixelFormat(0), TPixelFormat::pf24bit);
  }
}

TEST(ColorManager, ColorPaletteLayouts) {
  TColorManager CM;
  CM.SetSourceBitsPerSample(8);
  CM.SetTargetBitsPerSample(8);
  const uint8_t Triples[] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(Entries(CM.CreateColorPalette(Triples, sizeof Triples, plTriple8, 2, false)),
            (std::vector{Rgb(1, 2, 3), Rgb(4, 5, 6)}));
  // For byte layouts the last argument swaps the first and third component of each entry.
  EXPECT_EQ(Entries(CM.CreateColorPalette(Triples, sizeof Triples, plTriple8, 2, true)),
            (std::vector{Rgb(3, 2, 1), Rgb(6, 5, 4)}));
  const uint8_t Quads[] = {1, 2, 3, 9, 4, 5, 6, 9};
  // Each entry takes four bytes and the fourth, 9 here, never reaches the palette.
  EXPECT_EQ(Entries(CM.CreateColorPalette(Quads, sizeof Quads, plQuad8, 2, true)),
            (std::vector{Rgb(3, 2, 1), Rgb(6, 5, 4)}));
  const uint8_t R[] = {10, 11}, G[] = {20, 21}, B[] = {30, 31};
  // The planar call passes true as well, yet the colours stay in plane order. The size is the
  // bytes of one plane, not of all three.
  EXPECT_EQ(Entries(CM.CreateColorPalette({R, G, B}, 2, plPlanar8Quad, 2, true)),
            (std::vector{Rgb(10, 20, 30), Rgb(11, 21, 31)}));
  // Words: the flag has the other sense; narrowing after the swap.
  const uint16_t Words[] = {0xFFFF, 0x8000, 0x0000};
  // Words are narrowed by value × 255 / 65535 with the fraction dropped: 0x8000 gives 127.5 and so
  // 127, where taking the high byte would give 128.
  EXPECT_EQ(Entries(CM.CreateColorPalette(Words, sizeof Words, plTriple16, 1, true)),
            (std::vector{Rgb(255, 127, 0)}));
  EXPECT_EQ(Entries(CM.CreateColorPalette(Words, sizeof Words, plTriple16, 1, false)),
            (std::vector{Rgb(0, 127, 255)}));
  CM.SourceOptions = coSwapBytes;
  // Bytes are swapped before narrowing: 0x8000 becomes 0x0080 = 128, and 128 × 255 / 65535 is
  // below 1, hence 0. 0xFFFF and 0 read the same either way.
  EXPECT_EQ(Entries(CM.CreateColorPalette(Words, sizeof Words, plTriple16, 1, true)),
            (std::vector{Rgb(255, 0, 0)}));
  CM.SourceOptions = 0;
  // Gamma on the entries.
  CM.TargetOptions = coGammaCorrect;
  const uint8_t Mid[] = {128, 0, 255};
  EXPECT_EQ(Entries(CM.CreateColorPalette(Mid, sizeof Mid, plTriple8, 1, false)),
            (std::vector{Rgb(186, 0, 255)}));
  // An unknown layout gives black entries.
  EXPECT_EQ(Entries(CM.CreateColorPalette(Mid, sizeof Mid, static_cast<TPaletteLayout>(9), 1, false)),
            (std::vector{Rgb(0, 0, 0)}));
}

TEST(ColorManager, ColorPaletteCountsAndReSpread) {
  TColorManager CM;
  std::vector<uint8_t> Data(300 * 3);
  for (size_t I = 0; I < Data.size(); ++I) Data[I] = static_cast<uint8_t>(I / 3);
  // 300 entries are asked for and supplied, but a palette stops at 256.
  EXPECT_EQ(Entries(CM.CreateColorPalette(Data.data(), Data.size(), plTriple8, 300, false)).size(), 256u);
  // A 4-bit source on an 8-bit target: 256 entries, entry i is source entry i × 15 / 255.
  CM.SetSourceBitsPerSample(4);
  const auto Spread = Entries(CM.CreateColorPalette(Data.data(), 16 * 3, plTriple8, 16, false));
  ASSERT_EQ(Spread.size(), 256u);
  // The colours are copied as stored, not scaled up: target entry 17 holds 1, entry 16 still holds
  // 0, and entry 255 holds 15.
  for (int I = 0; I < 256; ++I) EXPECT_EQ(Spread[I].peRed, I * 15 / 255) << I;
  // An 8-bit source on a 1-bit target keeps entries 0 and 255.
  CM.SetSourceBitsPerSample(8);
  CM.SetTargetBitsPerSample(1);
  const auto Two = Entries(CM.CreateColorPalette(Data.data(), 256 * 3, plTriple8, 256, false));
  // Two target entries spread over 256 source entries: entry 0 comes from 0 and entry 1 from 1 ×
  // 255 / 1 = 255.
  EXPECT_EQ(Two, (std::vector{Rgb(0, 0, 0), Rgb(255, 255, 255)}));
}

TEST(ColorManager, SixteenBitColourMapsReadOnlyTheirOwnEntries) {
  // A 16-bit colour map (planar words, 65,536 entries) for an 8-bit target: entry i comes from
  // map entry i × 257, which lies far beyond the 256 entries of a palette.
  TColorManager CM;
  CM.SetSourceColorScheme(csIndexed);
  CM.SetSourceBitsPerSample(16);
  CM.SetTargetBitsPerSample(8);
  std::vector<uint16_t> Red(65536), Green(65536), Blue(65536);
  // The ramps make the source index visible after narrowing: map entry i × 257 holds red i × 257,
  // which narrows to exactly i, and green 257 × (255 - i), which narrows to 255 - i.
  for (uint32_t J = 0; J < 65536; ++J) {
    Red[J] = static_cast<uint16_t>(J);
    Green[J] = static_cast<uint16_t>(65535 - J);
    Blue[J] = 0x8000;
  }
  // The size given is that of a single plane, 65536 words of 2 bytes.
  const auto Full = Entries(CM.CreateColorPalette({Red.data(), Green.data(), Blue.data()},
                                                  65536 * 2, plPlanar16, 65536, false));
  ASSERT_EQ(Full.size(), 256u);
  for (int I = 0; I < 256; ++I) {
    EXPECT_EQ(Full[I].peRed, I);
    EXPECT_EQ(Full[I].peGreen, 255 - I);
    EXPECT_EQ(Full[I].peBlue, 127);
  }
  // A map of only 256 entries: what it does not hold is black, and nothing past it is read
  // (exact heap blocks, so the sanitizer build would see it).
  std::unique_ptr<uint16_t[]> Small(new uint16_t[256 * 3]);
  for (int J = 0; J < 256 * 3; ++J) Small[J] = 0xFFFF;
  const auto Part = Entries(CM.CreateColorPalette(Small.get(), 256 * 6, plTriple16, 256, false));
  ASSERT_EQ(Part.size(), 256u);
  EXPECT_EQ(Part[0], Rgb(255, 255, 255));
  // Target entry 1 needs map entry 257, but the map ends at 255, so only entry 0 can be filled.
  EXPECT_EQ(Part[1], Rgb(0, 0, 0));
}

TEST(ColorManager, ColorPaletteDataShorterThanTheCount) {
  TColorManager CM;
  std::unique_ptr<uint8_t[]> Data(new uint8_t[4]{1, 2, 3, 4});
  // Four bytes hold one whole triple and a stray byte. The incomplete second entry is entirely
  // black, not {4, 0, 0}.
  EXPECT_EQ(Entries(CM.CreateColorPalette(Data.get(), 4, plTriple8, 3, false)),
            (std::vector{Rgb(1, 2, 3), Rgb(0, 0, 0), Rgb(0, 0, 0)}));
  EXPECT_EQ(Entries(CM.CreateColorPalette(Data.get(), 4, plPlanar8, 2, false)),
            (std::vector{Rgb(0, 0, 0), Rgb(0, 0, 0)}));  // one plane where three are needed
  // A count of 0 yields no palette at all, so there is nothing to hand to Entries or delete.
  EXPECT_EQ(CM.CreateColorPalette(Data.get(), 4, plTriple8, 0, false), nullptr);
}

TEST(ColorManager, GrayscalePalettes) {
  TColorManager CM;
  CM.SetTargetSamplesPerPixel(1);
  CM.SetTargetBitsPerSample(1);
  // The flag turns the ramp round: true puts white at entry 0, false puts black there.
  EXPECT_EQ(Entries(CM.CreateGrayscalePalette(true)),
            (std::vector{Rgb(255, 255, 255), Rgb(0, 0, 0)}));
  EXPECT_EQ(Entries(CM.CreateGrayscalePalette(false)),
            (std::vector{Rgb(0, 0, 0), Rgb(255, 255, 255)}));
  CM.SetTargetBitsPerSample(4);
  const auto Sixteen = Entries(CM.CreateGrayscalePalette(false));
  ASSERT_EQ(Sixteen.size(), 16u);
  // Sixteen greys are spaced 255 / 15 = 17 apart, so the last one lands on 255.
  EXPECT_EQ(Sixteen[1], Rgb(17, 17, 17));
  CM.SetTargetBitsPerSample(16);
  CM.TargetOptions = coGammaCorrect;
  const auto Ramp = Entries(CM.CreateGrayscalePalette(false));
  // A 16-bit target still gets 256 entries, in line with the 8-bit pixel format PixelFormats
  // expects for it.
  ASSERT_EQ(Ramp.size(), 256u);
  // The grey ramp passes through the same default gamma table as colour entries do: 128 becomes
  // 186.
  EXPECT_EQ(Ramp[128], Rgb(186, 186, 186));
}

}  // namespace
}  // namespace mq
