// Helpers of the format readers' tests: fixture files written by Debian tools or built in the
// test, a reader's picture as 8-bit RGB through the picture container (as the loader hands it
// over), the independent decoders' pictures, and the message a failed load raises.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "picture/PxDIB.h"
#include "readers/GraphicReaders.h"
#include "tests/picture/readers/DibPixels.h"
#include "tests/platform/gdiplus/IndependentDecoder.h"

namespace mqtest {

using TBytes = std::vector<uint8_t>;

// A file of the fixture folder.
inline std::string FixturePath(const std::string& Name) { return (FixtureDir() / Name).string(); }

inline std::string WriteFixture(const std::string& Name, const TBytes& Bytes) {
  const std::string P = FixturePath(Name);
  std::ofstream(P, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
  return P;
}

inline TBytes Text(const std::string& S) { return TBytes(S.begin(), S.end()); }

// A picture of W x H with runs as well as single pixels, of at most Colours colours (0: many),
// as a raw pixel map.
inline TBytes PatternPpm(int W, int H, int Colours = 0) {
  TBytes P = Text("P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n");
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      int C = Colours ? ((X / 3) * 5 + Y * 7 + (X * Y) % 4) % Colours : (X * 7 + Y * 13) % 251;
      if (!Colours && X > W / 2 && Y % 3 == 0) C = 90;  // a run
      P.push_back(static_cast<uint8_t>(C * 37 % 256));
      P.push_back(static_cast<uint8_t>(255 - C * 13 % 256));
      P.push_back(static_cast<uint8_t>(C * 101 % 256));
    }
  return P;
}

// ImageMagick's convert from a fixture into another (of Format, when the name does not say):
// true when it wrote the file.
inline bool Convert(const std::string& In, const std::vector<std::string>& Options, const std::string& Out,
                    const std::string& Format = "") {
  std::filesystem::remove(Out);
  std::vector<std::string> Argv = {"convert", In};
  Argv.insert(Argv.end(), Options.begin(), Options.end());
  Argv.push_back(Format.empty() ? Out : Format + ":" + Out);
  return Run(Argv) && std::filesystem::exists(Out);
}

// A netpbm filter's standard output, from a file.
inline TBytes Filter(const std::vector<std::string>& Argv) {
  bool Ok = false;
  const std::string Out = RunCapture(Argv, Ok);
  EXPECT_TRUE(Ok) << Argv[0];
  return Text(Out);
}

// ImageMagick's picture of a file, optionally with the file's stored orientation applied (it
// keeps a Targa file's stored row order unless told to apply it); false when it cannot read it.
inline bool Independent(const std::string& Path, Rgb& Out, bool AutoOrient = false) {
  if (!AutoOrient) return DecodeIndependently(Path, Out);
  const std::string Oriented = FixturePath("oriented.ppm");
  if (!Convert(Path + "[0]", {"-auto-orient", "-depth", "8"}, Oriented, "ppm")) return false;
  return DecodeIndependently(Oriented, Out);
}

// Netpbm's picture of a file through one of its converters to PPM (pcxtoppm, sgitopnm, ...).
inline bool NetpbmIndependent(const std::string& Tool, const std::string& Path, Rgb& Out) {
  bool Ok = false;
  const std::string Ppm = RunCapture({Tool, Path}, Ok);
  if (!Ok) return false;
  return DecodeIndependently(WriteFixture("netpbm.ppm", Text(Ppm)), Out);
}

// The picture reader T reads from Bytes, handed to the picture container.
template <class T>
Rgb ReadWith(const TBytes& Bytes, T* Reader = nullptr) {
  T Local;
  T& R = Reader ? *Reader : Local;
  mq::TReadOnlyMemoryStream S(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  R.LoadFromStream(S);
  mq::TPxDIB D;
  D.Assign(&R);
  return RgbOf(D);
}

// What reader T raises for Bytes ("" when it loads them), checking that nothing is left behind.
template <class T>
std::string LoadError(const TBytes& Bytes) {
  T R;
  mq::TReadOnlyMemoryStream S(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  try {
    R.LoadFromStream(S);
  } catch (const mq::Exception& E) {
    return E.Message().empty() ? "(no message)" : E.Message();
  }
  return "";
}

inline std::string InvalidImage(const std::string& Format) {
  return "Cannot load image. Invalid or unexpected " + Format + " image format.";
}

// The same picture, pixel for pixel (within Tolerance a channel).
inline void ExpectSamePicture(const Rgb& Ours, const Rgb& Theirs, int Tolerance = 0) {
  ASSERT_EQ(Ours.W, Theirs.W);
  ASSERT_EQ(Ours.H, Theirs.H);
  EXPECT_LE(MaxDifference(Ours, Theirs), Tolerance);
}

inline uint16_t Le16(const TBytes& B, size_t At) { return static_cast<uint16_t>(B[At] | B[At + 1] << 8); }
inline void PutLe16(TBytes& B, size_t At, int V) {
  B[At] = static_cast<uint8_t>(V);
  B[At + 1] = static_cast<uint8_t>(V >> 8);
}
inline void PutBe16(TBytes& B, size_t At, int V) {
  B[At] = static_cast<uint8_t>(V >> 8);
  B[At + 1] = static_cast<uint8_t>(V);
}
inline void PutBe32(TBytes& B, size_t At, uint32_t V) {
  for (int I = 0; I < 4; ++I) B[At + I] = static_cast<uint8_t>(V >> (24 - 8 * I));
}

}  // namespace mqtest
