// The run-length decoders and the colour manager on real files: Targa samples of the shared
// collection against ImageMagick's decoding, and SGI and PCX files that netpbm encodes from a
// picture made here, against that picture. The headers are read just far enough to find the
// packed data; the readers themselves do that properly.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "readers/GraphicColor.h"
#include "readers/GraphicCompression.h"
#include "tests/platform/gdiplus/IndependentDecoder.h"

namespace mq {
namespace {

using TBytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

TBytes ReadAll(const fs::path& Path) {
  std::ifstream F(Path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(F), {});
}

void WriteAll(const fs::path& Path, const TBytes& Bytes) {
  std::ofstream F(Path, std::ios::binary);
  F.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

// ImageMagick's pixels of a file as "gray" or "rgb", 8 bits, top row first (it keeps a
// Targa's stored orientation unless told to apply it).
TBytes Independent(const fs::path& Path, const char* Map) {
  bool Ok = false;
  const std::string Out =
      mqtest::RunCapture({"convert", Path.string(), "-auto-orient", "-depth", "8", std::string(Map) + ":-"}, Ok);
  EXPECT_TRUE(Ok) << Path;
  return TBytes(Out.begin(), Out.end());
}

uint16_t Le16(const TBytes& B, size_t At) { return static_cast<uint16_t>(B[At] | (B[At + 1] << 8)); }
uint32_t Be(const TBytes& B, size_t At, int Bytes) {
  uint32_t V = 0;
  for (int I = 0; I < Bytes; ++I) V = (V << 8) | B[At + I];
  return V;
}

fs::path Scratch() {
  const fs::path Dir = fs::temp_directory_path() / ("mq-readers-samples-" + std::to_string(getpid()));
  fs::create_directories(Dir);
  return Dir;
}

// ---------------------------------------------------------------------------------------------
// Targa.

struct TTargaSample {
  const char* File;
  bool WholeImage;  // one call for the whole image: packets there cross rows
};

class TargaSamples : public ::testing::TestWithParam<TTargaSample> {};

TEST_P(TargaSamples, DecodeAsImageMagickDoes) {
  const fs::path Path = fs::path(MQ_TESTDATA_DIR) / "tga" / GetParam().File;
  const TBytes F = ReadAll(Path);
  ASSERT_GE(F.size(), 18u);
  const int Type = F[2], Depth = F[16], Descriptor = F[17];
  const int W = Le16(F, 12), H = Le16(F, 14);
  const size_t MapBytes = size_t{Le16(F, 5)} * ((F[7] + 7) / 8);
  const size_t Data = 18 + F[0] + (F[1] ? MapBytes : 0);
  const int B = (Depth + 7) / 8;
  const size_t Row = size_t(W) * B;

  // Decode as the reader does: row after row, each where the last one left the source.
  TTargaRLEDecoder D(Depth);
  TBytes Pixels(Row * H + 16, 0xEE);
  const uint8_t* S = F.data() + Data;
  const uint8_t* End = F.data() + F.size();
  if (GetParam().WholeImage) {
    uint8_t* Dest = Pixels.data();
    D.Decode(S, Dest, End - S, static_cast<int64_t>(Row * H));
  } else {
    for (int Y = 0; Y < H; ++Y) {
      uint8_t* Dest = Pixels.data() + Row * Y;
      D.Decode(S, Dest, End - S, static_cast<int64_t>(Row));
    }
  }
  for (size_t I = Row * H; I < Pixels.size(); ++I) ASSERT_EQ(Pixels[I], 0xEE);

  // Through the colour manager into gray or RGB rows, top row first, left to right.
  TColorManager CM;
  const bool Gray = Type == 11;
  CM.SetTargetColorScheme(Gray ? csGray : csRGB);
  CM.SetTargetSamplesPerPixel(Gray ? 1 : 3);
  if (Gray) {
    CM.SetSourceColorScheme(B == 2 ? csGrayAlpha : csGray);
    CM.SetSourceSamplesPerPixel(static_cast<uint8_t>(B));
  } else if (Type == 10) {
    CM.SetSourceColorScheme(B == 4 ? csBGRA : csBGR);
    CM.SetSourceSamplesPerPixel(static_cast<uint8_t>(B));
  }
  std::vector<TPaletteEntry> Map(256);
  if (Type == 9) {
    // The colour map, blue first, through the palette builder.
    HPALETTE P = CM.CreateColorPalette(F.data() + 18 + F[0], MapBytes, plTriple8, Le16(F, 5), true);
    GetPaletteEntries(P, 0, 256, Map.data());
    DeletePalette(P);
  }
  const int Out = Gray ? 1 : 3;
  TBytes Picture(size_t(W) * H * Out);
  TBytes Line(size_t(W) * Out);
  for (int Y = 0; Y < H; ++Y) {
    const int FileRow = (Descriptor & 0x20) ? Y : H - 1 - Y;
    const uint8_t* Src = Pixels.data() + Row * FileRow;
    if (Type == 9) {
      for (int X = 0; X < W; ++X) {
        const TPaletteEntry& E = Map[Src[X]];
        Line[X * 3] = E.peRed;
        Line[X * 3 + 1] = E.peGreen;
        Line[X * 3 + 2] = E.peBlue;
      }
    } else {
      CM.ConvertRow(Src, Row, Line.data(), Line.size(), static_cast<uint32_t>(W), 0xFF);
    }
    for (int X = 0; X < W; ++X) {
      const int FileX = (Descriptor & 0x10) ? W - 1 - X : X;
      std::memcpy(Picture.data() + (size_t(Y) * W + X) * Out, Line.data() + size_t(FileX) * Out, Out);
    }
  }
  EXPECT_EQ(Picture, Independent(Path, Gray ? "gray" : "rgb"));
}

// (The 16-bit gray-alpha sample is left out: ImageMagick applies its stored orientation to it
// twice, so it is no reference there.)
INSTANTIATE_TEST_SUITE_P(Rle, TargaSamples,
                         ::testing::Values(TTargaSample{"200x32_l_tl_rle.tga", false},
                                           TTargaSample{"200x32_p_tl_rle.tga", false},
                                           TTargaSample{"200x32_rgb_bl_rle.tga", false},
                                           TTargaSample{"200x32_rgba_bl_rle.tga", false},
                                           TTargaSample{"rgb32rle_top_right.tga", false},
                                           TTargaSample{"cross_scan_line.tga", true}));

TEST(TargaSamples, TruncatedDataStopsAtItsEnd) {
  const TBytes F = ReadAll(fs::path(MQ_TESTDATA_DIR) / "tga" / "cross_scan_line_truncated.tga");
  const size_t Data = 18 + F[0] + size_t{Le16(F, 5)} * 3;
  std::unique_ptr<uint8_t[]> In(new uint8_t[F.size() - Data]);
  std::memcpy(In.get(), F.data() + Data, F.size() - Data);
  TBytes Pixels(64 * 64);
  const uint8_t* S = In.get();
  for (int Y = 0; Y < 64; ++Y) {
    uint8_t* Dest = Pixels.data() + 64 * Y;
    TTargaRLEDecoder(8).Decode(S, Dest, static_cast<int64_t>(In.get() + (F.size() - Data) - S), 64);
  }
  EXPECT_EQ(S, In.get() + (F.size() - Data));
}

// ---------------------------------------------------------------------------------------------
// SGI and PCX from netpbm.

// A picture of Colours distinct colours (all of them when 0), 8 or 16 bits, as a PPM file.
TBytes MakePpm(int W, int H, int Colours, bool Sixteen) {
  std::string Head = "P6 " + std::to_string(W) + " " + std::to_string(H) + (Sixteen ? " 65535\n" : " 255\n");
  TBytes P(Head.begin(), Head.end());
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      for (int C = 0; C < 3; ++C) {
        int V = Colours ? ((X / 3 + Y) % Colours) * 37 * (C + 1) % 256 : (X * 7 + Y * 13 + C * 50) % 256;
        if (X > W / 2 && !Colours) V = 90;  // runs as well as literals
        P.push_back(static_cast<uint8_t>(V));
        if (Sixteen) P.push_back(static_cast<uint8_t>(V ^ X));
      }
  return P;
}

TEST(NetpbmFiles, SgiRunLengthRowsDecode) {
  const fs::path Dir = Scratch();
  for (bool Sixteen : {false, true}) {
    const int W = 41, H = 7;
    const TBytes Ppm = MakePpm(W, H, 0, Sixteen);
    WriteAll(Dir / "in.ppm", Ppm);
    ASSERT_TRUE(mqtest::Run({"sh", "-c", "pnmtosgi -rle " + (Dir / "in.ppm").string() + " > " + (Dir / "out.sgi").string()}));
    const TBytes F = ReadAll(Dir / "out.sgi");
    ASSERT_EQ(Be(F, 0, 2), 474u);
    ASSERT_EQ(F[2], 1);  // run-length
    const int Bpc = F[3];
    ASSERT_EQ(Bpc, Sixteen ? 2 : 1);
    // Row tables: starts then lengths, channel after channel, rows bottom-up.
    TSGIRLEDecoder D(Sixteen ? 16 : 8);
    std::vector<TBytes> Planes(3, TBytes(size_t(W) * Bpc * H));
    for (int C = 0; C < 3; ++C)
      for (int Y = 0; Y < H; ++Y) {
        const uint32_t Start = Be(F, 512 + 4 * (C * H + Y), 4);
        const uint32_t Length = Be(F, 512 + 4 * (3 * H + C * H + Y), 4);
        ASSERT_LE(uint64_t{Start} + Length, F.size());
        const uint8_t* S = F.data() + Start;
        uint8_t* Dest = Planes[C].data() + size_t(W) * Bpc * (H - 1 - Y);
        D.Decode(S, Dest, Length, W * Bpc);
      }
    // Planar RGB through the colour manager, words swapped from the file's order.
    TColorManager CM;
    CM.SetSourceBitsPerSample(static_cast<uint8_t>(8 * Bpc));
    CM.SetTargetBitsPerSample(static_cast<uint8_t>(8 * Bpc));
    CM.SetTargetColorScheme(csRGB);
    CM.SourceOptions = coSwapBytes;
    TBytes Picture;
    TBytes Line(size_t(W) * 3 * Bpc);
    for (int Y = 0; Y < H; ++Y) {
      const size_t At = size_t(W) * Bpc * Y;
      CM.ConvertRow({Planes[0].data() + At, Planes[1].data() + At, Planes[2].data() + At},
                    size_t(W) * Bpc, Line.data(), Line.size(), W, 0xFF);
      for (size_t I = 0; I < Line.size(); I += Bpc) {
        // The PPM holds big-endian words; the line holds machine-order ones.
        if (Bpc == 2) Picture.push_back(Line[I + 1]);
        Picture.push_back(Line[I]);
      }
    }
    const size_t Head = Ppm.size() - Picture.size();
    EXPECT_EQ(Picture, TBytes(Ppm.begin() + static_cast<std::ptrdiff_t>(Head), Ppm.end())) << Sixteen;
  }
}

struct TPcxCase {
  const char* Name;
  const char* Options;
  int Colours;
};

class NetpbmPcx : public ::testing::TestWithParam<TPcxCase> {};

TEST_P(NetpbmPcx, RunLengthPlanesDecode) {
  const fs::path Dir = Scratch();
  const int W = 37, H = 6;
  const TBytes Ppm = MakePpm(W, H, GetParam().Colours, false);
  WriteAll(Dir / "in.ppm", Ppm);
  ASSERT_TRUE(mqtest::Run({"sh", "-c", std::string("ppmtopcx ") + GetParam().Options + " " +
                                           (Dir / "in.ppm").string() + " > " + (Dir / "out.pcx").string() + " 2>/dev/null"}));
  const TBytes F = ReadAll(Dir / "out.pcx");
  ASSERT_EQ(F[2], 1);  // run-length
  const int Bits = F[3], Planes = F[65], PerLine = Le16(F, 66);
  const size_t LineSize = size_t(Planes) * PerLine;
  const bool Palette8 = Bits == 8 && Planes == 1;
  const size_t DataEnd = F.size() - (Palette8 ? 769 : 0);
  std::unique_ptr<uint8_t[]> In(new uint8_t[DataEnd - 128]);
  std::memcpy(In.get(), F.data() + 128, DataEnd - 128);
  TBytes Rows(LineSize * H + 8, 0xEE);
  const uint8_t* S = In.get();
  uint8_t* Dest = Rows.data();
  TPCXRLEDecoder().Decode(S, Dest, static_cast<int64_t>(DataEnd - 128), static_cast<int64_t>(LineSize * H));
  for (size_t I = LineSize * H; I < Rows.size(); ++I) ASSERT_EQ(Rows[I], 0xEE);

  TBytes Picture;
  for (int Y = 0; Y < H; ++Y) {
    const uint8_t* R = Rows.data() + LineSize * Y;
    for (int X = 0; X < W; ++X) {
      if (Planes == 3 && Bits == 8) {
        for (int C = 0; C < 3; ++C) Picture.push_back(R[C * PerLine + X]);
        continue;
      }
      int Index = 0;
      if (Palette8) {
        Index = R[X];
      } else {
        for (int P = Planes - 1; P >= 0; --P)
          Index = Index * 2 + ((R[P * PerLine + X / 8] >> (7 - X % 8)) & 1);
      }
      const uint8_t* E = Palette8 ? F.data() + F.size() - 768 + 3 * Index : F.data() + 16 + 3 * Index;
      Picture.insert(Picture.end(), E, E + 3);
    }
  }
  EXPECT_EQ(Picture, TBytes(Ppm.end() - static_cast<std::ptrdiff_t>(W * H * 3), Ppm.end()));
}

INSTANTIATE_TEST_SUITE_P(Pcx, NetpbmPcx,
                         ::testing::Values(TPcxCase{"planes4", "-planes=4", 5},
                                           TPcxCase{"palette8", "-8bit", 5},
                                           TPcxCase{"truecolour", "-24bit", 0}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace mq
