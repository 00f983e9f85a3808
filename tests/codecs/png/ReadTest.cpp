// Reading at the chunk level: the error classes and their texts, the header's limits, the
// sample files, and the writer's every colour type and depth on headers read from files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "codecs/pngpicture.h"
#include "tests/codecs/png/PngTestSupport.h"

namespace mq::test {
namespace {

// Joins the parts in the order given and checks nothing, which lets the cases below leave out,
// repeat or reorder chunks.
TBytes Cat(std::initializer_list<TBytes> Parts) {
  TBytes R;
  for (const auto& P : Parts) R.insert(R.end(), P.begin(), P.end());
  return R;
}

const TBytes Ihdr = MakeChunk("IHDR", IHDRData(3, 2, 8, 2));
// The same bytes serve as image data whatever size the header gives. Tests that load them look at
// chunks and fields, not at pixels.
const TBytes Idat = MakeChunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
const TBytes Iend = MakeChunk("IEND", {});

// The class name and message of what loading Bytes raises; "" when it loads.
std::pair<std::string, std::string> LoadOutcome(const TBytes& Bytes, TPNGPicture* Into = nullptr) {
  // Own takes the load when the caller wants just the outcome. A caller that passes Into can go on
  // to inspect the chunks that were read.
  TPNGPicture Own;
  TPNGPicture& P = Into ? *Into : Own;
  TReadOnlyMemoryStream S(Bytes.data(), int64_t(Bytes.size()));
  try {
    P.LoadFromStream(S);
  } catch (const Exception& E) {
    // E is caught by reference, so the name is that of the class actually thrown and not of the
    // base. Exceptions not derived from Exception pass through and fail the test.
    return {E.ClassName(), E.Message()};
  }
  return {"", ""};
}

// A path that cannot be opened gives an empty vector, not an error. Binary mode keeps line-end
// bytes as they are.
TBytes ReadFileBytes(const std::string& Path) {
  std::ifstream F(Path, std::ios::binary);
  std::stringstream S;
  S << F.rdbuf();
  const std::string T = S.str();
  return TBytes(T.begin(), T.end());
}

TEST(PngReader, ChunksOfAWrittenFile) {
  TBitmap B;
  Fill24(B, 5, 4, [](int X, int Y) { return uint32_t(X * 40 + Y); });
  TPNGPicture P;
  P.Assign(&B);
  TMemoryStream M;
  P.SaveToStream(M);
  TPNGPicture Q;
  EXPECT_EQ(LoadOutcome(StreamBytes(M), &Q).first, "");
  std::string Classes;
  for (const auto& C : Q.Chunks) Classes += std::string(C->ClassName()) + " ";
  EXPECT_EQ(Classes, "TChunkIHDR TChunkIDAT TChunkIEND ");
  const TChunkIHDR& H = Q.GetHeader();
  EXPECT_EQ(H.Width, 5);
  EXPECT_EQ(H.Height, 4);
  EXPECT_EQ(H.BitDepth, 8);
  EXPECT_EQ(H.ColorType, 2);
  EXPECT_EQ(H.DIBBits(), 24);
  // A row of 5 pixels at 3 bytes is 15 bytes, rounded up to a multiple of four.
  EXPECT_EQ(H.RowStride, 16);
  EXPECT_EQ(Q.GetWidth(), 5);
}

// Every fault of the chunk layer raises its class with its text.
TEST(PngReader, FaultsRaiseTheirClassAndText) {
  const std::string Unexpected =
      "This \"Portable Network Graphics\" image is invalid because the decoder found an unexpected end of the file.";
  // Some sizes are chosen to hit one limit at a time. 65535 x 65535 at 1 bit is about 2^32 pixels
  // but just 512 MiB, so the pixel limit applies. 16384 x 16384 is exactly 2^28 pixels, yet at 8
  // file bytes a pixel it comes to 2 GiB. A PLTE of 771 bytes divides evenly by three, so its 257
  // entries are the fault, while 4 bytes fail on the division.
  struct Case {
    const char* What;
    TBytes File;
    const char* Class;
    // Left empty where the class alone is checked.
    std::string Text;
  } Cases[] = {
      {"signature", Cat({{0x89, 'P', 'N', 'G', 13, 10, 26, 0}, Ihdr, Idat, Iend}), "EPNGInvalidFileHeader",
       "The file being readed is not a valid \"Portable Network Graphics\" image because it contains an invalid "
       "header. This file may be corruped, try obtaining it again."},
      {"short signature", {0x89, 'P', 'N'}, "EPNGInvalidFileHeader", ""},
      {"no chunk", Signature(), "EPngUnexpectedEnd", Unexpected},
      {"IHDR not first", Cat({Signature(), Idat, Ihdr, Iend}), "EPNGIHDRNotFirst",
       "This \"Portable Network Graphics\" image is not supported or it might be invalid.\r\n(IHDR chunk is not the "
       "first)"},
      {"bad CRC", Cat({Signature(), MakeChunk("IHDR", IHDRData(3, 2, 8, 2), false), Idat, Iend}), "EPngInvalidCRC",
       "This \"Portable Network Graphics\" image is not valid because it contains invalid pieces of data (crc "
       "error)"},
      {"short IHDR", Cat({Signature(), MakeChunk("IHDR", TBytes(12, 1)), Idat, Iend}), "EPngInvalidIHDR",
       "The \"Portable Network Graphics\" image could not be loaded because one of its main piece of data (ihdr) "
       "might be corrupted"},
      {"width 65536", Cat({Signature(), MakeChunk("IHDR", IHDRData(65536, 1, 8, 2)), Idat, Iend}), "EPNGSizeExceeds",
       "This \"Portable Network Graphics\" image is not supported because either it's width or height exceeds the "
       "maximum size, which is 65535 pixels length."},
      {"height 2^31", Cat({Signature(), MakeChunk("IHDR", IHDRData(1, 0x80000000u, 8, 2)), Idat, Iend}),
       "EPNGSizeExceeds", ""},
      {"over 2^28 pixels", Cat({Signature(), MakeChunk("IHDR", IHDRData(65535, 65535, 1, 0)), Idat, Iend}),
       "EPNGSizeExceeds", ""},
      {"over 1 GiB", Cat({Signature(), MakeChunk("IHDR", IHDRData(16384, 16384, 16, 6)), Idat, Iend}),
       "EPNGSizeExceeds", ""},
      {"width 0", Cat({Signature(), MakeChunk("IHDR", IHDRData(0, 5, 8, 2)), Idat, Iend}), "EPngInvalidIHDR", ""},
      {"colour type 1", Cat({Signature(), MakeChunk("IHDR", IHDRData(3, 2, 8, 1)), Idat, Iend}), "EPngInvalidIHDR",
       ""},
      {"RGB at 4 bits", Cat({Signature(), MakeChunk("IHDR", IHDRData(3, 2, 4, 2)), Idat, Iend}), "EPngInvalidIHDR",
       ""},
      {"compression 1", Cat({Signature(), MakeChunk("IHDR", IHDRData(3, 2, 8, 2, 1)), Idat, Iend}),
       "EPNGUnknownCompression",
       "This \"Portable Network Graphics\" image is encoded with an unknown compression scheme which could not be "
       "decoded."},
      {"interlace 2", Cat({Signature(), MakeChunk("IHDR", IHDRData(3, 2, 8, 2, 0, 0, 2)), Idat, Iend}),
       "EPNGUnknownInterlace",
       "This \"Portable Network Graphics\" image uses an unknown interlace scheme which could not be decoded."},
      {"second IHDR", Cat({Signature(), Ihdr, Ihdr, Idat, Iend}), "EPngInvalidIHDR", ""},
      {"unknown critical", Cat({Signature(), Ihdr, MakeChunk("ABCD", {1}), Idat, Iend}), "EPNGUnknownCriticalChunk",
       "This \"Portable Network Graphics\" image contains an unknown critical part which could not be decoded."},
      {"PLTE of 4 bytes", Cat({Signature(), MakeChunk("IHDR", IHDRData(3, 2, 8, 3)), MakeChunk("PLTE", TBytes(4)), Idat, Iend}),
       "EPNGInvalidPalette", "The \"Portable Network Graphics\" image contains an invalid palette."},
      {"PLTE of 257 entries",
       Cat({Signature(), MakeChunk("IHDR", IHDRData(3, 2, 8, 3)), MakeChunk("PLTE", TBytes(771)), Idat, Iend}),
       "EPNGInvalidPalette", ""},
      {"tRNS of 257 bytes", Cat({Signature(), Ihdr, MakeChunk("tRNS", TBytes(257)), Idat, Iend}), "EPNGInvalidPalette",
       ""},
      {"no IDAT", Cat({Signature(), Ihdr, Iend}), "EPNGNoImageData",
       "This \"Portable Network Graphics\" image contains no data."},
      {"no IEND", Cat({Signature(), Ihdr, Idat}), "EPngUnexpectedEnd", Unexpected},
      {"length past the end", Cat({Signature(), Ihdr, {0x7F, 0xFF, 0xFF, 0xFF, 'I', 'D', 'A', 'T', 1, 2, 3}}),
       "EPngUnexpectedEnd", Unexpected},
      {"skipped chunk past the end", Cat({Signature(), Ihdr, {0, 0, 1, 0, 'c', 'H', 'R', 'M', 1}}), "EPngUnexpectedEnd",
       ""},
      {"cut in a length", Cat({Signature(), Ihdr, {0, 0}}), "EPngUnexpectedEnd", ""},
      {"bad zTXt data",
       Cat({Signature(), Ihdr, MakeChunk("zTXt", {'k', 0, 0, 0x78, 0x9C, 0xFF, 0xFF}), Idat, Iend}), "EPNGZLIBError",
       ""},
  };
  for (const Case& C : Cases) {
    // No picture is passed, so each case loads into a fresh one and nothing carries over from the
    // case before.
    const auto [Class, Text] = LoadOutcome(C.File);
    // The comparison is case-sensitive, and the class names mix the spellings EPNG and EPng, so a
    // new case must copy its name exactly.
    EXPECT_EQ(Class, C.Class) << C.What;
    if (!C.Text.empty()) {
      EXPECT_EQ(Text, C.Text) << C.What;
    }
  }
}

// Ancillary chunks: unknown ones are kept, cHRM and IDATs after the first are skipped, and the
// known ones give their fields.
TEST(PngReader, AncillaryChunks) {
  auto Deflated = [](const std::string& T) {
    // compressBound gives the largest size the result can take. compress2 then overwrites N with
    // the size really used, and the resize cuts the buffer to it.
    uLongf N = compressBound(T.size());
    TBytes Out(N);
    compress2(Out.data(), &N, reinterpret_cast<const Bytef*>(T.data()), T.size(), 9);
    Out.resize(N);
    return Out;
  };
  // The keyword ends with the first zero; the second zero is the compression method, and the
  // packed text follows it directly.
  TBytes Ztxt = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
  const TBytes Packed = Deflated("deflated text");
  Ztxt.insert(Ztxt.end(), Packed.begin(), Packed.end());
  // The lower-case first letter of prVt marks it as ancillary, which is why it is kept while the
  // unknown ABCD of the fault cases is refused.
  const TBytes File = Cat({Signature(), Ihdr, MakeChunk("cHRM", TBytes(32)), MakeChunk("tEXt", {'T', 'i', 't', 'l', 'e', 0, 'a', 'b'}),
                           MakeChunk("zTXt", Ztxt), MakeChunk("tIME", {0x07, 0xE8, 2, 29, 23, 59, 30}),
                           MakeChunk("pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1}), MakeChunk("prVt", {1, 2}), Idat, Idat, Iend});
  TPNGPicture P;
  ASSERT_EQ(LoadOutcome(File, &P).first, "");
  std::string Classes;
  for (const auto& C : P.Chunks) Classes += std::string(C->ClassName()) + ":" + TypeName(C->TypeCode) + " ";
  // The indices used in the casts below follow this order. static_cast checks nothing at run time,
  // so a chunk added to or removed from the file means renumbering them.
  EXPECT_EQ(Classes, "TChunkIHDR:IHDR TChunktEXt:tEXt TChunkzTXt:zTXt TChunktIME:tIME TChunkpHYs:pHYs TChunk:prVt "
                     "TChunkIDAT:IDAT TChunkIEND:IEND ");
  const auto& T = static_cast<const TChunktEXt&>(*P.Chunks[1]);
  EXPECT_EQ(T.Keyword, "Title");
  EXPECT_EQ(T.TextString, "ab");
  const auto& Z = static_cast<const TChunkzTXt&>(*P.Chunks[2]);
  EXPECT_EQ(Z.Keyword, "Comment");
  EXPECT_EQ(Z.TextString, "deflated text");
  const auto& Time = static_cast<const TChunktIME&>(*P.Chunks[3]);
  // The year is stored in two bytes, high byte first: 0x07E8 is 2024.
  EXPECT_EQ(Time.Year, 2024);
  EXPECT_EQ(Time.Month, 2);
  EXPECT_EQ(Time.Second, 30);
  const auto& Phys = static_cast<const TChunkpHYs&>(*P.Chunks[4]);
  EXPECT_EQ(Phys.PixelsPerUnitX, 2835u);
  EXPECT_EQ(Phys.UnitType, 1);

  // Written again, the chunks keep their contents.
  TMemoryStream M;
  P.SaveToStream(M);
  const auto Chunks = SplitChunks(StreamBytes(M));
  // Six chunks before the image data, then one IDAT and IEND. The test stops here on any other
  // count, because the lines below index into the list.
  ASSERT_EQ(Chunks.size(), 8u);
  EXPECT_EQ(Chunks[1].Data, (TBytes{'T', 'i', 't', 'l', 'e', 0, 'a', 'b'}));
  EXPECT_EQ(Chunks[3].Data, (TBytes{0x07, 0xE8, 2, 29, 23, 59, 30}));
  EXPECT_EQ(Chunks[5].Data, (TBytes{1, 2}));
  TPNGPicture Q;
  ASSERT_EQ(LoadOutcome(StreamBytes(M), &Q).first, "");
  // The text is compared after a second load, not as file bytes, since the same text can be
  // deflated to different bytes.
  EXPECT_EQ(static_cast<const TChunkzTXt&>(*Q.Chunks[2]).TextString, "deflated text");
}

// gAMA sets both tables; a palette read afterwards passes through the gamma table and is written
// back through its inverse.
TEST(PngReader, GammaTables) {
  // gAMA stands before PLTE because the tables must be set by the time the palette is read. Its
  // value 0x000186A0 is 100000, which PNG defines as a gamma of 1.0.
  const TBytes File = Cat({Signature(), MakeChunk("IHDR", IHDRData(2, 1, 8, 3)), MakeChunk("gAMA", {0, 1, 0x86, 0xA0}),
                           MakeChunk("PLTE", {0, 64, 255, 10, 20, 30}), Idat, Iend});
  TPNGPicture P;
  ASSERT_EQ(LoadOutcome(File, &P).first, "");
  // 255 x (64 / 255)^(1 / 2.2) = 136.04
  EXPECT_EQ(P.GammaTable[64], 136);
  // Both ends of the range map to themselves, as 0 and 1 are unchanged by any positive power.
  EXPECT_EQ(P.GammaTable[0], 0);
  EXPECT_EQ(P.GammaTable[255], 255);
  // The way back: 255 x (136 / 255)^2.2 is about 63.96, which rounds to 64.
  EXPECT_EQ(P.InverseGammaTable[136], 64);
  const auto& Plte = static_cast<const TChunkPLTE&>(*P.Chunks[2]);
  // Six bytes of data at three bytes an entry.
  EXPECT_EQ(Plte.PaletteCount, 2);
  // Entry 0 is 0, 64, 255 in the file, so its green shows the table at work.
  EXPECT_EQ(Plte.GetPaletteItem(0).rgbGreen, 136);
  // Valid indices run from 0 to PaletteCount - 1, so the count itself is the first one refused.
  EXPECT_THROW(Plte.GetPaletteItem(2), EPngError);
  TMemoryStream M;
  P.SaveToStream(M);
  // Index 2 is PLTE, after IHDR and gAMA. The file's own values must return exactly, so loading
  // and saving does not shift the colours.
  EXPECT_EQ(SplitChunks(StreamBytes(M))[2].Data, (TBytes{0, 64, 255, 10, 20, 30}));
}

TEST(PngReader, ChunksAssignOnlyTheirOwnClass) {
  // Declared before the chunks, which are given its address, so that it is destroyed after them.
  TPNGPicture P;
  TChunkIHDR H(&P);
  TChunkPLTE L(&P);
  TChunkgAMA G(&P);
  TChunk Plain(&P);
  // Plain is of the base class, so it is compatible with none of the three. Getting past Assign
  // without an exception is reported as a failure.
  for (TChunk* C : std::initializer_list<TChunk*>{&H, &L, &G}) {
    try {
      C->Assign(Plain);
      ADD_FAILURE() << C->ClassName();
    } catch (const EPngError& E) {
      EXPECT_EQ(E.Message(), "The chunks must be compatible to be assigned.");
    }
  }
  EXPECT_EQ(TypeName(G.TypeCode), "gAMA");
  // The value a gAMA chunk has when it was made without reading a file.
  EXPECT_EQ(G.Gamma(), 1u);
  EXPECT_EQ(GetChunkType(&TChunkIHDR::ClassInfo), "IHDR");
  // The base class stands for no particular chunk type, so its type name is empty.
  EXPECT_EQ(GetChunkType(&TChunk::ClassInfo), "");
}

// The sample suite: every valid file reads, every broken one raises its error.
TEST(PngReader, SampleSuite) {
  // Maps a file name to the class its load must raise. A file not listed here has to load without
  // an error, so a new broken sample needs an entry.
  const std::map<std::string, std::string> Broken = {
      {"xc1n0g08.png", "EPngInvalidIHDR"},  {"xcsn0g01.png", "EPngInvalidCRC"}, {"xd0n2c08.png", "EPngInvalidIHDR"},
      {"xdtn0g01.png", "EPNGNoImageData"},  {"xhdn0g08.png", "EPngInvalidCRC"}, {"xs1n0g01.png", "EPNGInvalidFileHeader"},
  };
  int Files = 0;
  for (const auto& E : std::filesystem::directory_iterator(std::string(MQ_TESTDATA_DIR) + "/png")) {
    const std::string Name = E.path().filename().string();
    const auto [Class, Text] = LoadOutcome(ReadFileBytes(E.path().string()));
    const auto It = Broken.find(Name);
    EXPECT_EQ(Class, It == Broken.end() ? "" : It->second) << Name << ": " << Text;
    ++Files;
  }
  // Keeps the test from passing on a folder that is empty or holds just a few samples.
  EXPECT_GE(Files, 40);
}

// Headers of every colour type and depth, read from the sample suite, filled with a pattern and
// written (interlaced where the file was): libpng decodes the samples the DIB holds.
TEST(PngReader, EveryFormatWritesItsSamples) {
  int Files = 0;
  for (const auto& E : std::filesystem::directory_iterator(std::string(MQ_TESTDATA_DIR) + "/png")) {
    const std::string Name = E.path().filename().string();
    // Searching backwards from position 0 can match at the start alone, so this keeps the files
    // whose names begin with "bas".
    if (Name.rfind("bas", 0) != 0) continue;
    TPNGPicture P;
    ASSERT_EQ(LoadOutcome(ReadFileBytes(E.path().string()), &P).first, "") << Name;
    TChunkIHDR& H = P.GetHeader();
    // Stays null for files without a palette. It is dereferenced further down for colour type 3
    // alone.
    const auto* Plte = static_cast<const TChunkPLTE*>(nullptr);
    for (const auto& C : P.Chunks)
      if (C->ChunkClass() == &TChunkPLTE::ClassInfo) Plte = static_cast<const TChunkPLTE*>(C.get());
    const int Bits = H.DIBBits();
    const int Depth = H.BitDepth == 2 ? 4 : H.BitDepth;  // written at the DIB's depth
    // The number of values a sample may take. Palette images stay below the entry count so that
    // every index has a colour; otherwise 1 bit gives 2, 4 bits give 16, and 8 or 16 bits give
    // 256.
    const int Limit = H.ColorType == 3 ? Plte->PaletteCount : (Depth >= 8 ? 256 : 1 << Depth);
    // K shifts the pattern for each channel, so swapped channels show up as differences. Pixel (1,
    // 2) gives 7 + 26 = 33 for channel 0, and 538 & 0xFF = 26 for alpha, which uses K = 5.
    auto Pattern = [](int X, int Y, int K) { return (X * 7 + Y * 13 + K * 101) & 0xFF; };
    for (int Y = 0; Y < H.Height; ++Y) {
      uint8_t* Row = H.Row(Y);
      for (int X = 0; X < H.Width; ++X) {
        if (Bits == 24) {
          for (int K = 0; K < 3; ++K) Row[X * 3 + K] = uint8_t(Pattern(X, Y, K));
        } else {
          const int V = Pattern(X, Y, 0) % Limit;
          if (Bits == 8) Row[X] = uint8_t(V);
          // Two pixels share a byte, the even X in the high half: X = 3 goes to the low half of
          // byte 1. The OR needs these bits to be zero beforehand, so the test relies on rows that
          // are still blank after the load.
          if (Bits == 4) Row[X / 2] |= uint8_t(X % 2 ? V : V << 4);
          // Eight pixels share a byte, the leftmost in the top bit: X = 10 is byte 1, shifted by
          // 5. This OR needs blank rows as well.
          if (Bits == 1) Row[X / 8] |= uint8_t(V << (7 - X % 8));
        }
        // Alpha is kept apart from the colour rows, one byte a pixel with no padding between rows,
        // and is empty for formats without it.
        if (!H.AlphaData.Empty()) H.AlphaData.Data()[Y * H.Width + X] = uint8_t(Pattern(X, Y, 5));
      }
    }
    TMemoryStream M;
    P.SaveToStream(M);
    const TBytes Written = StreamBytes(M);
    // Byte 24 is the header's depth, after 8 bytes of signature, 8 of length and type, and 8 of
    // width and height. It is read from the file because libpng reports the depth after unpacking.
    EXPECT_EQ(Written[24], Depth) << Name;
    const TDecoded D = DecodeWithLibpng(Written);
    // Stops the test on a failed decode, as Samples would be empty and the loops below index into
    // it.
    ASSERT_EQ(D.Error, "") << Name;
    EXPECT_EQ(D.ColorType, H.ColorType) << Name;
    EXPECT_EQ(D.Interlace, P.InterlaceMethod) << Name;
    // For a 16-bit file the value 33 is expected as 33 * 256 = 8448.
    const int Wide = H.BitDepth == 16 ? 256 : 1;  // 16-bit samples are the DIB's byte and a zero
    // Part of both loop conditions, so a file is left at its first differing pixel and adds one
    // failure instead of thousands.
    bool Same = true;
    for (int Y = 0; Y < H.Height && Same; ++Y)
      for (int X = 0; X < H.Width && Same; ++X) {
        // Filled in libpng's channel order: red, green, blue or a single grey or index value, then
        // alpha. That is why the colour loop runs K from 2 down, the rows being stored blue first.
        std::vector<int> Want;
        if (Bits == 24) {
          // Colours go through the inverse of the file's gamma.
          for (int K = 2; K >= 0; --K) Want.push_back(P.InverseGammaTable[size_t(Pattern(X, Y, K))] * Wide);
        } else {
          // Grey values and palette indices are expected unchanged, without the gamma table.
          Want.push_back((Pattern(X, Y, 0) % Limit) * Wide);
        }
        // Alpha does not pass through the gamma table either.
        if (!H.AlphaData.Empty()) Want.push_back(Pattern(X, Y, 5) * Wide);
        for (int K = 0; K < D.Channels; ++K)
          Same = Same && D.Samples[size_t((Y * int(D.Width) + X) * D.Channels + K)] == Want[size_t(K)];
        if (!Same) ADD_FAILURE() << Name << " differs at " << X << "," << Y;
      }
    ++Files;
  }
  EXPECT_GE(Files, 20);
}

}  // namespace
}  // namespace mq::test
