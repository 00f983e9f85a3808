// Writing: the file the batch gets (signature, IHDR, IDAT, IEND), the image data against the
// filtered rows, palette bitmaps, IDAT splitting, the row filter and zlib's faults.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "codecs/pngpicture.h"
#include "tests/codecs/png/PngTestSupport.h"

namespace mq::test {
namespace {

uint32_t Colour(int X, int Y) {
  // Every channel differs from the others, so that a swapped order shows.
  return uint32_t((X * 17 + Y) & 0xFF) << 16 | uint32_t((Y * 31 + X * 3) & 0xFF) << 8 | uint32_t((X * Y * 7 + 5) & 0xFF);
}

TBytes Save(TPNGPicture& P) {
  TMemoryStream M;
  P.SaveToStream(M);
  return StreamBytes(M);
}

std::string WriteTemp(const TBytes& B) {
  char Name[] = "/tmp/mq-png-XXXXXX";
  const int Fd = ::mkstemp(Name);
  ::close(Fd);
  std::ofstream(Name, std::ios::binary).write(reinterpret_cast<const char*>(B.data()), std::streamsize(B.size()));
  return Name;
}

// pngcheck -vv's verdict on the bytes.
void ExpectPngcheckAccepts(const TBytes& B, const std::string& What) {
  const std::string Path = WriteTemp(B);
  int Status = -1;
  const std::string Out = RunCommand("pngcheck -vv " + Path, &Status);
  ::unlink(Path.c_str());
  EXPECT_EQ(Status, 0) << What << "\n" << Out;
  EXPECT_NE(Out.find("No errors detected"), std::string::npos) << What << "\n" << Out;
}

// The rows the image data must hold: RGB from the top, each led by filter type 1 (Sub).
TBytes SubFilteredRows(int W, int H) {
  TBytes R;
  for (int Y = 0; Y < H; ++Y) {
    TBytes Raw;
    for (int X = 0; X < W; ++X) {
      const uint32_t C = Colour(X, Y);
      Raw.insert(Raw.end(), {uint8_t(C >> 16), uint8_t(C >> 8), uint8_t(C)});
    }
    R.push_back(1);
    for (size_t J = 0; J < Raw.size(); ++J) R.push_back(uint8_t(Raw[J] - (J >= 3 ? Raw[J - 3] : 0)));
  }
  return R;
}

// A small odd-width 24-bit picture at the four levels of the PNG dialog.
TEST(PngWriter, TrueColourFileAtEveryLevel) {
  constexpr int W = 13, H = 7;
  TBitmap B;
  Fill24(B, W, H, Colour);
  const TBytes Expected = SubFilteredRows(W, H);
  const TBytes IHDR = {0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, W, 0, 0, 0, H, 8, 2, 0, 0, 0};
  const TBytes IEND = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  for (int Level : {0, 1, 7, 9}) {
    TPNGPicture P;
    P.CompressionLevel = static_cast<uint8_t>(Level);
    P.Assign(&B);
    const TBytes F = Save(P);
    ASSERT_GT(F.size(), 8u + 25 + 12);
    EXPECT_EQ(TBytes(F.begin(), F.begin() + 8), Signature()) << Level;
    EXPECT_EQ(TBytes(F.begin() + 8, F.begin() + 29), IHDR) << Level;
    EXPECT_EQ(BE32(&F[29]), crc32(0, &F[12], 17)) << Level;
    EXPECT_EQ(TBytes(F.end() - 12, F.end()), IEND) << Level;
    const auto Chunks = SplitChunks(F);
    std::string Order;
    for (const auto& C : Chunks) {
      Order += C.Type + " ";
      EXPECT_TRUE(C.CrcOk) << C.Type << " " << Level;
    }
    EXPECT_EQ(Order, "IHDR IDAT IEND ") << Level;
    const TBytes Data = InflateIDAT(Chunks);
    EXPECT_EQ(Data, Expected) << Level;
    // The zlib header's level field: the level reached deflate.
    EXPECT_EQ(Chunks[1].Data[1] >> 6, Level <= 1 ? 0 : 3) << Level;
    if (Level == 0) { EXPECT_GT(Chunks[1].Data.size(), Expected.size()); }
    ExpectPngcheckAccepts(F, "level " + std::to_string(Level));
    const TDecoded D = DecodeWithLibpng(F);
    ASSERT_EQ(D.Error, "");
    ASSERT_EQ(D.Samples.size(), size_t(W * H * 3));
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) {
        const uint32_t C = Colour(X, Y);
        const size_t I = size_t(Y * W + X) * 3;
        ASSERT_EQ(uint32_t(D.Samples[I] << 16 | D.Samples[I + 1] << 8 | D.Samples[I + 2]), C) << X << "," << Y;
      }
  }
}

TEST(PngWriter, OnePixelIsFilterByteAndItsColour) {
  TBitmap B;
  Fill24(B, 1, 1, [](int, int) { return 0x123456u; });
  TPNGPicture P;
  P.Assign(&B);
  EXPECT_EQ(InflateIDAT(SplitChunks(Save(P))), (TBytes{1, 0x12, 0x34, 0x56}));
}

// 1-, 4- and 8-bit bitmaps: colour type 3 at their depth, a PLTE of 2, 16 or 256 entries that
// starts with their palette, and their indices as the pixels.
TEST(PngWriter, PaletteBitmapsGivePaletteImages) {
  struct Case {
    TPixelFormat Format;
    int Bits, Colours;
  } Cases[] = {{TPixelFormat::pf1bit, 1, 2}, {TPixelFormat::pf4bit, 4, 12}, {TPixelFormat::pf8bit, 8, 200}};
  constexpr int W = 11, H = 5;
  for (const Case& C : Cases) {
    std::vector<TPaletteEntry> Pal;
    for (int I = 0; I < C.Colours; ++I) Pal.push_back({uint8_t(I * 7), uint8_t(255 - I), uint8_t(I * 3 + 1), 0});
    TBitmap B;
    B.SetPixelFormat(C.Format);
    B.SetPalette(CreatePalette(Pal.data(), C.Colours));
    B.SetSize(W, H);
    auto Index = [&](int X, int Y) { return (X * 3 + Y * 5) % C.Colours; };
    for (int Y = 0; Y < H; ++Y) {
      uint8_t* Row = B.ScanLine(Y);
      for (int X = 0; X < W; ++X) {
        const int V = Index(X, Y);
        if (C.Bits == 8) Row[X] = uint8_t(V);
        if (C.Bits == 4) Row[X / 2] |= uint8_t(X % 2 ? V : V << 4);
        if (C.Bits == 1) Row[X / 8] |= uint8_t(V << (7 - X % 8));
      }
    }
    TPNGPicture P;
    P.Assign(&B);
    const TBytes F = Save(P);
    const auto Chunks = SplitChunks(F);
    ASSERT_GE(Chunks.size(), 4u);
    EXPECT_EQ(Chunks[0].Data[8], C.Bits);
    EXPECT_EQ(Chunks[0].Data[9], 3);
    ASSERT_EQ(Chunks[1].Type, "PLTE");
    ASSERT_EQ(Chunks[1].Data.size(), size_t(3) << C.Bits);
    for (int I = 0; I < (1 << C.Bits); ++I) {
      const TPaletteEntry E = I < C.Colours ? Pal[I] : TPaletteEntry{};
      EXPECT_EQ(TBytes(Chunks[1].Data.begin() + I * 3, Chunks[1].Data.begin() + I * 3 + 3),
                (TBytes{E.peRed, E.peGreen, E.peBlue}))
          << C.Bits << " entry " << I;
    }
    EXPECT_EQ(Chunks[2].Type, "IDAT");
    EXPECT_EQ(Chunks.back().Type, "IEND");
    ExpectPngcheckAccepts(F, std::to_string(C.Bits) + " bits");
    const TDecoded D = DecodeWithLibpng(F);
    ASSERT_EQ(D.Error, "");
    EXPECT_EQ(D.ColorType, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(D.Samples.size(), size_t(W * H));
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) ASSERT_EQ(D.Samples[size_t(Y * W + X)], Index(X, Y)) << C.Bits << ": " << X << "," << Y;
  }
}

// 16- and 32-bit bitmaps are written as 8-bit RGB with the colours the bitmap itself shows.
TEST(PngWriter, DeepBitmapsGiveTrueColour) {
  for (TPixelFormat F : {TPixelFormat::pf15bit, TPixelFormat::pf16bit, TPixelFormat::pf32bit}) {
    TBitmap B;
    Fill24(B, 9, 4, Colour);
    B.SetPixelFormat(F);
    TBitmap Shown;
    Shown.Assign(&B);
    Shown.SetPixelFormat(TPixelFormat::pf24bit);
    TPNGPicture P;
    P.Assign(&B);
    const TBytes File = Save(P);
    const TDecoded D = DecodeWithLibpng(File);
    ASSERT_EQ(D.Error, "");
    EXPECT_EQ(D.ColorType, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(D.BitDepth, 8);
    for (int Y = 0; Y < 4; ++Y)
      for (int X = 0; X < 9; ++X) {
        const uint8_t* S = Shown.ScanLine(Y) + X * 3;
        const size_t I = size_t(Y * 9 + X) * 3;
        ASSERT_EQ((TBytes{uint8_t(D.Samples[I]), uint8_t(D.Samples[I + 1]), uint8_t(D.Samples[I + 2])}),
                  (TBytes{S[2], S[1], S[0]}))
            << int(F) << ": " << X << "," << Y;
      }
  }
}

// Deflated data larger than MaxIdatSize is cut into chunks all full but the last.
TEST(PngWriter, LargeImageDataIsCutIntoFullChunks) {
  TBitmap B;
  uint32_t Seed = 1;
  Fill24(B, 300, 300, [&](int, int) { return Seed = Seed * 1103515245u + 12345u, Seed >> 8; });
  struct Case {
    int Level;
    int32_t MaxIdat;
  } Cases[] = {{0, 65535}, {9, 65535}, {1, 100000}};
  for (const Case& C : Cases) {
    TPNGPicture P;
    P.CompressionLevel = uint8_t(C.Level);
    P.SetMaxIdatSize(C.MaxIdat);
    P.Assign(&B);
    const TBytes F = Save(P);
    const auto Chunks = SplitChunks(F);
    size_t N = 0;
    for (size_t I = 1; I + 1 < Chunks.size(); ++I) {
      ASSERT_EQ(Chunks[I].Type, "IDAT");
      ++N;
      if (I + 2 < Chunks.size()) {
        EXPECT_EQ(Chunks[I].Data.size(), size_t(C.MaxIdat)) << C.Level << " chunk " << I;
      }
      EXPECT_GE(Chunks[I].Data.size(), 1u);
      EXPECT_LE(Chunks[I].Data.size(), size_t(C.MaxIdat));
    }
    EXPECT_GE(N, 3u) << C.Level;
    EXPECT_EQ(InflateIDAT(Chunks).size(), size_t(300 * (1 + 900)));
    if (C.Level == 0) ExpectPngcheckAccepts(F, "several IDAT");
  }
}

// Compressed data of exactly MaxIdatSize bytes is one chunk, with no empty one after it.
TEST(PngWriter, ExactlyOneFullChunk) {
  // One row of 65518 palette indices at level 0: its filter byte and the row are 65519 bytes,
  // which zlib's stored blocks and frame make exactly 65535.
  TBitmap B;
  B.SetPixelFormat(TPixelFormat::pf8bit);
  B.SetSize(65518, 1);
  for (int X = 0; X < 65518; ++X) B.ScanLine(0)[X] = uint8_t(X * 77);
  TPNGPicture P;
  P.CompressionLevel = 0;
  P.Assign(&B);
  const auto Chunks = SplitChunks(Save(P));
  ASSERT_EQ(Chunks.size(), 4u);
  EXPECT_EQ(Chunks[2].Type, "IDAT");
  EXPECT_EQ(Chunks[2].Data.size(), 65535u);
  EXPECT_EQ(Chunks[3].Type, "IEND");
}

TEST(PngWriter, MaxIdatSizeHasAFloor) {
  const std::pair<int32_t, int32_t> Cases[] = {{1000, 65535}, {65534, 65535}, {65535, 65535}, {100000, 100000}};
  for (auto [Set, Got] : Cases) {
    TPNGPicture P;
    P.SetMaxIdatSize(Set);
    EXPECT_EQ(P.MaxIdatSize(), Got) << Set;
  }
  TPNGPicture P;
  EXPECT_EQ(P.MaxIdatSize(), 65535);
  EXPECT_EQ(P.CompressionLevel, 7);
  EXPECT_EQ(P.Filters, FilterBit(pfSub));
  EXPECT_EQ(P.InterlaceMethod, 0);
}

// The filter choice: a filter alone is taken at once; otherwise the buffer with the most bytes
// that repeat at distance 1 or 2 wins, the earlier type on a tie, none when nothing repeats.
TEST(PngWriter, FilterRowTable) {
  const TBytes Raw = {10, 20, 30, 40, 250, 5}, Above = {5, 25, 30, 200, 250, 0};
  const TBytes Sub = {10, 20, 30, 30, 230, 231}, Up = {5, 251, 0, 96, 0, 5};
  const TBytes Average = {8, 8, 15, 191, 115, 246}, Paeth = {5, 251, 0, 96, 0, 5};
  const TBytes Plain = {1, 4, 9, 16, 25};
  struct Case {
    TPNGFilters Set;
    TBytes Raw, Above;
    int32_t Offset;
    uint8_t Expected;
  } Cases[] = {
      {FilterBit(pfSub), Raw, Above, 3, pfSub},
      {FilterBit(pfNone), Raw, Above, 3, pfNone},
      {0, Raw, Above, 3, pfNone},
      {FilterBit(pfAverage), Raw, Above, 3, pfAverage},
      {FilterBit(pfSub) | FilterBit(pfUp), Raw, Above, 3, pfSub},
      {FilterBit(pfUp) | FilterBit(pfPaeth), Raw, Above, 3, pfUp},
      {FilterBit(pfUp) | FilterBit(pfAverage), Raw, Above, 3, pfUp},
      {FilterBit(pfAverage) | FilterBit(pfPaeth), Raw, Above, 3, pfPaeth},
      {FilterBit(pfNone) | FilterBit(pfAverage), Raw, Above, 3, pfNone},
      {0x1F, Raw, Above, 3, pfSub},
      {FilterBit(pfSub) | FilterBit(pfUp), Plain, TBytes(5, 0), 1, pfNone},
  };
  for (const Case& C : Cases) {
    TPNGPicture P;
    P.Filters = C.Set;
    TChunkIDAT Chunk(&P);
    Chunk.RowBytes = int32_t(C.Raw.size());
    Chunk.PixelOffset = C.Offset;
    for (auto& Buf : Chunk.FilterRows) Buf.assign(C.Raw.size(), 0);
    Chunk.FilterRows[0] = C.Above;
    Chunk.FilterRows[5] = C.Raw;
    EXPECT_EQ(Chunk.FilterRow(), C.Expected) << int(C.Set);
    EXPECT_EQ(Chunk.FilterRows[0], C.Raw) << "the raw row becomes the row above";
    if (C.Raw == Raw) {
      if (C.Set & FilterBit(pfSub)) { EXPECT_EQ(Chunk.FilterRows[pfSub], Sub); }
      if (C.Set & FilterBit(pfUp)) { EXPECT_EQ(Chunk.FilterRows[pfUp], Up); }
      if (C.Set & FilterBit(pfAverage)) { EXPECT_EQ(Chunk.FilterRows[pfAverage], Average); }
      if (C.Set & FilterBit(pfPaeth)) { EXPECT_EQ(Chunk.FilterRows[pfPaeth], Paeth); }
    }
  }
}

// Every filter set gives a file that decodes to the same pixels; the first row sees zeros above.
TEST(PngWriter, EveryFilterSetDecodesToThePicture) {
  TBitmap B;
  Fill24(B, 17, 9, Colour);
  for (TPNGFilters F : {TPNGFilters(0), FilterBit(pfUp), FilterBit(pfAverage), FilterBit(pfPaeth), TPNGFilters(0x1F)}) {
    TPNGPicture P;
    P.Filters = F;
    P.Assign(&B);
    const TDecoded D = DecodeWithLibpng(Save(P));
    ASSERT_EQ(D.Error, "") << int(F);
    for (int Y = 0; Y < 9; ++Y)
      for (int X = 0; X < 17; ++X) {
        const size_t I = size_t(Y * 17 + X) * 3;
        ASSERT_EQ(uint32_t(D.Samples[I] << 16 | D.Samples[I + 1] << 8 | D.Samples[I + 2]), Colour(X, Y)) << int(F);
      }
  }
}

// A level zlib does not know (the level is a byte: -1 arrives as 255) raises zlib's message
// instead of looping.
TEST(PngWriter, LevelOutsideZlibRaises) {
  TBitmap B;
  Fill24(B, 5, 5, Colour);
  for (int Level : {10, 255}) {
    TPNGPicture P;
    P.CompressionLevel = uint8_t(Level);
    P.Assign(&B);
    TMemoryStream M;
    try {
      P.SaveToStream(M);
      ADD_FAILURE() << Level;
    } catch (const EPNGZLIBError& E) {
      EXPECT_EQ(E.Message(),
                "Could not decompress the image because it contains invalid compressed data.\r\n Description: stream error");
      EXPECT_STREQ(E.ClassName(), "EPNGZLIBError");
    }
  }
}

TEST(PngWriter, EmptyPictureHasNoHeader) {
  TPNGPicture P;
  TBitmap Empty;
  P.Assign(&Empty);
  EXPECT_TRUE(P.GetEmpty());
  TMemoryStream M;
  EXPECT_THROW(P.SaveToStream(M), EPNGHeaderNotPresent);
  EXPECT_EQ(M.Size(), 0);
  EXPECT_THROW(P.GetHeader(), EPNGHeaderNotPresent);
  EXPECT_EQ(P.GetWidth(), 0);
}

// A transparent bitmap gets a tRNS chunk after the palette: the colour of its bottom-left
// pixel as three 16-bit samples, or as the palette entries up to that colour's.
TEST(PngWriter, TransparentBitmapsGetTRNS) {
  TBitmap B;
  Fill24(B, 4, 3, [](int X, int Y) { return Y == 2 && X == 0 ? 0x102030u : 0xFFFFFFu; });
  B.SetTransparent(true);
  TPNGPicture P;
  P.Assign(&B);
  EXPECT_TRUE(P.GetTransparent());
  auto Chunks = SplitChunks(Save(P));
  ASSERT_EQ(Chunks[1].Type, "tRNS");
  EXPECT_EQ(Chunks[1].Data, (TBytes{0, 0x10, 0, 0x20, 0, 0x30}));

  const TPaletteEntry Pal[4] = {{0, 0, 0, 0}, {9, 9, 9, 0}, {0x10, 0x20, 0x30, 0}, {1, 2, 3, 0}};
  TBitmap Q;
  Q.SetPixelFormat(TPixelFormat::pf4bit);
  Q.SetPalette(CreatePalette(Pal, 4));
  Q.SetSize(4, 3);
  Q.ScanLine(2)[0] = 0x20;  // the bottom-left pixel is entry 2
  Q.SetTransparent(true);
  P.Assign(&Q);
  Chunks = SplitChunks(Save(P));
  ASSERT_EQ(Chunks[1].Type, "PLTE");
  ASSERT_EQ(Chunks[2].Type, "tRNS");
  EXPECT_EQ(Chunks[2].Data, (TBytes{255, 255, 0}));
  const TDecoded D = DecodeWithLibpng(Save(P));
  EXPECT_EQ(D.Error, "");
}

// Assigning one PNG picture to another copies it deeply: the same file, independent pixels.
TEST(PngWriter, AssignCopiesDeeply) {
  TBitmap B;
  Fill24(B, 6, 6, Colour);
  TPNGPicture A;
  A.CompressionLevel = 9;
  A.Filters = 0x1F;
  A.SetMaxIdatSize(70000);
  A.Assign(&B);
  TPNGPicture C;
  C.Assign(&A);
  EXPECT_EQ(C.CompressionLevel, 9);
  EXPECT_EQ(C.Filters, 0x1F);
  EXPECT_EQ(C.MaxIdatSize(), 70000);
  EXPECT_EQ(Save(C), Save(A));
  C.SetPixels(0, 0, clRed);
  EXPECT_EQ(C.GetPixels(0, 0), clRed);
  EXPECT_EQ(A.GetPixels(0, 0), TColor(RGB(Colour(0, 0) >> 16, (Colour(0, 0) >> 8) & 0xFF, Colour(0, 0) & 0xFF)));
  TBitmap Back;
  Back.Assign(&A);
  EXPECT_EQ(Back.Width(), 6);
  EXPECT_EQ(TBytes(Back.DibBits(), Back.DibBits() + Back.DibBitsSize()), TBytes(B.DibBits(), B.DibBits() + B.DibBitsSize()));
}

// Interlaced writing (Adam7) decodes to the same pixels, for true colour and palette pictures.
TEST(PngWriter, InterlacedFilesDecodeToThePicture) {
  for (int W : {1, 3, 9, 16}) {
    TBitmap B;
    Fill24(B, W, 11, Colour);
    TPNGPicture P;
    P.InterlaceMethod = 1;
    P.Assign(&B);
    const TBytes F = Save(P);
    const TDecoded D = DecodeWithLibpng(F);
    ASSERT_EQ(D.Error, "");
    EXPECT_EQ(D.Interlace, PNG_INTERLACE_ADAM7);
    for (int Y = 0; Y < 11; ++Y)
      for (int X = 0; X < W; ++X) {
        const size_t I = size_t(Y * W + X) * 3;
        ASSERT_EQ(uint32_t(D.Samples[I] << 16 | D.Samples[I + 1] << 8 | D.Samples[I + 2]), Colour(X, Y)) << W;
      }
    ExpectPngcheckAccepts(F, "interlaced");
  }
}

// The chunk CRC against zlib's, over every length up to a few blocks and at odd addresses.
TEST(PngWriter, CRCIsThePngStandardOne) {
  TBytes Data(5000);
  uint32_t Seed = 3;
  for (auto& B : Data) B = uint8_t((Seed = Seed * 1103515245u + 12345u) >> 16);
  for (size_t Start : {0, 1, 7}) {
    for (size_t Len = 0; Len < 1200; ++Len)
      ASSERT_EQ(PngCRC(Data.data() + Start, Len), crc32(0, Data.data() + Start, uInt(Len))) << Start << " " << Len;
    ASSERT_EQ(PngCRC(Data.data() + Start, 4990), crc32(0, Data.data() + Start, 4990));
  }
  const uint8_t Iend[4] = {'I', 'E', 'N', 'D'};
  EXPECT_EQ(PngCRC(Iend, 4), 0xAE426082u);
}

}  // namespace
}  // namespace mq::test
