// Test helpers of the TIFF and EPS reader: a builder of hand-made TIFF files in either byte
// order, fixtures made by ImageMagick and libtiff's tools, and loads through the reader itself
// and through the program's loading road, each giving the picture as 8-bit RGB rows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "picture/PxDIB.h"
#include "picture/UGdiPlus.h"
#include "picture/ULoadGraphic.h"
#include "readers/GraphicReaders.h"
#include "tests/picture/readers/DibPixels.h"
#include "tests/platform/gdiplus/IndependentDecoder.h"

namespace mqtest {

using TBytes = std::vector<uint8_t>;

inline std::string WriteFixture(const std::string& Name, const TBytes& Bytes) {
  const std::string Path = (FixtureDir() / Name).string();
  std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
  return Path;
}

// A picture in netpbm form: P5 (gray, Samples 1) or P6 (RGB, Samples 3), of varied values.
inline TBytes Netpbm(int W, int H, int Samples, int Seed = 0) {
  const std::string Head = std::string(Samples == 1 ? "P5" : "P6") + "\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
  TBytes P(Head.begin(), Head.end());
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      for (int C = 0; C < Samples; ++C) P.push_back(static_cast<uint8_t>((X * (7 + C * 5) + Y * (3 + C) + Seed * 17 + (X * Y) % (11 + C)) & 0xFF));
  return P;
}

// A bilevel PBM (P4) of stripes, squares and long runs, so that fax codings use many codes.
inline TBytes Pbm(int W, int H) {
  const std::string Head = "P4\n" + std::to_string(W) + " " + std::to_string(H) + "\n";
  TBytes P(Head.begin(), Head.end());
  const int RowBytes = (W + 7) / 8;
  for (int Y = 0; Y < H; ++Y) {
    TBytes Row(static_cast<size_t>(RowBytes), 0);
    for (int X = 0; X < W; ++X) {
      const bool Black = (Y % 17 < 3) ? X < W * 3 / 4 : ((X / (1 + Y % 9)) % 3 == 0) || (X * 5 + Y * 3) % 131 < Y % 40;
      if (Black) Row[static_cast<size_t>(X / 8)] |= static_cast<uint8_t>(0x80 >> (X % 8));
    }
    P.insert(P.end(), Row.begin(), Row.end());
  }
  return P;
}

// Runs a tool that writes Out; false when it fails.
inline bool Make(const std::vector<std::string>& Argv) { return Run(Argv); }

// ---------------------------------------------------------------------------------------------
// Hand-made TIFF files: tags with their values, strips, in either byte order. Values of more
// than four bytes and the strips go before the directory.
class TTiffBuilder {
 public:
  explicit TTiffBuilder(bool BigEndian = false) : Big_(BigEndian) {}

  enum : uint16_t { Byte = 1, Ascii = 2, Short = 3, Long = 4, Rational = 5, Undefined = 7, Float = 11 };

  // A tag with the values as numbers of the type's size; Count, when given, replaces the count
  // that is written (a lying count).
  TTiffBuilder& Tag(uint16_t Tag, uint16_t Type, const std::vector<uint64_t>& Values, int64_t Count = -1) {
    TEntry E{Tag, Type, Count >= 0 ? static_cast<uint32_t>(Count) : static_cast<uint32_t>(Values.size()), {}};
    for (const uint64_t V : Values) Put(E.Data, V, Size(Type));
    Entries_.push_back(E);
    return *this;
  }
  TTiffBuilder& Short1(uint16_t T, uint64_t V) { return Tag(T, Short, {V}); }
  TTiffBuilder& Long1(uint16_t T, uint64_t V) { return Tag(T, Long, {V}); }
  TTiffBuilder& Rational1(uint16_t T, uint32_t Num, uint32_t Den) { return Tag(T, Rational, {Num, Den}, 1); }
  TTiffBuilder& Bytes(uint16_t T, uint16_t Type, const TBytes& B) {
    TEntry E{T, Type, static_cast<uint32_t>(B.size()), B};
    Entries_.push_back(E);
    return *this;
  }
  // The strips; StripOffsets and StripByteCounts (LONG) are written for them unless told not to.
  TTiffBuilder& Strip(const TBytes& Data) {
    Strips_.push_back(Data);
    return *this;
  }
  TTiffBuilder& NoByteCounts() {
    ByteCounts_ = false;
    return *this;
  }
  TTiffBuilder& NoOffsets() {
    Offsets_ = false;
    return *this;
  }
  // Byte counts written for the strips instead of their sizes.
  TTiffBuilder& ByteCounts(const std::vector<uint64_t>& Counts) {
    Counts_ = Counts;
    return *this;
  }
  // Offsets added to every strip offset (strips that point elsewhere).
  TTiffBuilder& OffsetShift(uint32_t Shift) {
    Shift_ = Shift;
    return *this;
  }

  TBytes Build() const {
    TBytes F = Big_ ? TBytes{'M', 'M', 0, 42} : TBytes{'I', 'I', 42, 0};
    Put(F, 0, 4);  // the directory's offset, set below
    std::vector<uint64_t> Offsets;
    for (const TBytes& S : Strips_) {
      Offsets.push_back(F.size() + Shift_);
      F.insert(F.end(), S.begin(), S.end());
      if (F.size() % 2) F.push_back(0);
    }
    std::vector<TEntry> All = Entries_;
    if (!Strips_.empty() && Offsets_) All.push_back(Numbers(273, Offsets));
    if (!Strips_.empty() && ByteCounts_) {
      std::vector<uint64_t> Counts = Counts_;
      if (Counts.empty())
        for (const TBytes& S : Strips_) Counts.push_back(S.size());
      All.push_back(Numbers(279, Counts));
    }
    std::stable_sort(All.begin(), All.end(), [](const TEntry& A, const TEntry& B) { return A.Tag < B.Tag; });
    std::vector<uint32_t> Fields(All.size());
    for (size_t I = 0; I < All.size(); ++I) {
      if (All[I].Data.size() <= 4) continue;
      Fields[I] = static_cast<uint32_t>(F.size());
      F.insert(F.end(), All[I].Data.begin(), All[I].Data.end());
      if (F.size() % 2) F.push_back(0);
    }
    const uint32_t Directory = static_cast<uint32_t>(F.size());
    TBytes D;
    Put(D, All.size(), 2);
    for (size_t I = 0; I < All.size(); ++I) {
      Put(D, All[I].Tag, 2);
      Put(D, All[I].Type, 2);
      Put(D, All[I].Count, 4);
      if (All[I].Data.size() <= 4) {
        TBytes Field = All[I].Data;
        Field.resize(4, 0);
        D.insert(D.end(), Field.begin(), Field.end());
      } else {
        Put(D, Fields[I], 4);
      }
    }
    Put(D, 0, 4);
    F.insert(F.end(), D.begin(), D.end());
    TBytes At;
    Put(At, Directory, 4);
    std::copy(At.begin(), At.end(), F.begin() + 4);
    return F;
  }

 private:
  struct TEntry {
    uint16_t Tag;
    uint16_t Type;
    uint32_t Count;
    TBytes Data;
  };
  // Rationals are given as numerator and denominator, one 4-byte number each.
  static int Size(uint16_t Type) { return Type == Short ? 2 : (Type == Long || Type == Rational || Type == Float) ? 4 : 1; }
  void Put(TBytes& To, uint64_t V, int Bytes) const {
    for (int I = 0; I < Bytes; ++I) To.push_back(static_cast<uint8_t>(V >> (8 * (Big_ ? Bytes - 1 - I : I))));
  }
  // Offsets and counts as SHORT when they fit, as many writers do, else LONG.
  TEntry Numbers(uint16_t Tag, const std::vector<uint64_t>& Values) const {
    bool Small = true;
    for (const uint64_t V : Values) Small = Small && V < 65536;
    TEntry E{Tag, Small ? Short : Long, static_cast<uint32_t>(Values.size()), {}};
    for (const uint64_t V : Values) Put(E.Data, V, Small ? 2 : 4);
    return E;
  }

  bool Big_;
  std::vector<TEntry> Entries_;
  std::vector<TBytes> Strips_;
  std::vector<uint64_t> Counts_;
  bool ByteCounts_ = true;
  bool Offsets_ = true;
  uint32_t Shift_ = 0;
};

// The common tags of a strip image: size, samples, bits, compression, photometric, rows per
// strip (0: no tag).
inline TTiffBuilder Basic(bool Big, uint32_t W, uint32_t H, uint16_t Samples, uint16_t Bits, uint16_t Compression,
                          uint16_t Photometric, uint32_t RowsPerStrip = 0) {
  TTiffBuilder B(Big);
  B.Long1(256, W).Long1(257, H).Tag(258, TTiffBuilder::Short, std::vector<uint64_t>(Samples, Bits)).Short1(259, Compression);
  B.Short1(262, Photometric).Short1(277, Samples);
  if (RowsPerStrip) B.Long1(278, RowsPerStrip);
  return B;
}

// ---------------------------------------------------------------------------------------------
// Loads.

struct TLoaded {
  bool Ok = false;
  bool Empty = false;
  std::string Error;      // the exception's message
  std::string ErrorClass;
  int Bits = 0;           // the reader's bitmap
  Rgb Pixels;
};

// Through a reader class directly, from bytes in memory (at Skip bytes into the stream).
template <class TReader = mq::TTIFFGraphic>
TLoaded LoadWith(const TBytes& Bytes, int64_t Skip = 0) {
  TLoaded L;
  TBytes Data(static_cast<size_t>(Skip), 0x55);
  Data.insert(Data.end(), Bytes.begin(), Bytes.end());
  try {
    mq::TReadOnlyMemoryStream S(Data.data(), static_cast<int64_t>(Data.size()));
    S.Seek(Skip, mq::TSeekOrigin::soBeginning);
    TReader R;
    R.LoadFromStream(S);
    L.Empty = R.Empty();
    L.Bits = R.BitCount();
    if (!L.Empty) {
      mq::TPxDIB D;
      D.Assign(&R);
      L.Pixels = RgbOf(D);
    }
    L.Ok = true;
  } catch (const mq::Exception& E) {
    L.Error = E.Message();
    L.ErrorClass = E.ClassName();
  }
  return L;
}

inline TLoaded LoadFile(const std::string& Path, bool Eps = false) {
  const TBytes B = ReadAll(Path);
  return Eps ? LoadWith<mq::TEPSGraphic>(B) : LoadWith<mq::TTIFFGraphic>(B);
}

// The stand-in's own decoding (libtiff), as the loading road tries it first.
inline bool LoadWithStandIn(const std::string& Path, Rgb& Out) {
  mq::TPxDIB D;
  if (!mq::LoadWithGdiPlus(D, Path)) return false;
  Out = RgbOf(D);
  return true;
}

// The reader road of the loader (content detection, the registry's reader).
inline bool LoadThroughRoad(const std::string& Path, Rgb& Out) {
  mq::TPxDIB D;
  if (!mq::LoadByDetectedFormat(D, Path)) return false;
  Out = RgbOf(D);
  return true;
}

inline bool SamePicture(const Rgb& A, const Rgb& B, int Tolerance = 0) {
  return A.W == B.W && A.H == B.H && A.Px.size() == B.Px.size() && MaxDifference(A, B) <= Tolerance;
}

}  // namespace mqtest
