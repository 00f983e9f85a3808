// What the tests of the CEL/PIC, RLA, CUT and Photo CD readers share: byte builders for the files
// they make (no Debian tool writes three of these formats), fixture files, and a load that
// reports the reader's error text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "picture/PxDIB.h"
#include "picture/ULoadImage.h"
#include "readers/GraphicReaders.h"
#include "tests/picture/readers/DibPixels.h"
#include "tests/platform/gdiplus/IndependentDecoder.h"

namespace mqtest {

using Bytes = std::vector<uint8_t>;

inline void PutLe16(Bytes& B, unsigned V) { B.insert(B.end(), {uint8_t(V), uint8_t(V >> 8)}); }
inline void PutBe16(Bytes& B, unsigned V) { B.insert(B.end(), {uint8_t(V >> 8), uint8_t(V)}); }
inline void PutBe32(Bytes& B, uint32_t V) {
  B.insert(B.end(), {uint8_t(V >> 24), uint8_t(V >> 16), uint8_t(V >> 8), uint8_t(V)});
}
inline void SetBe16(Bytes& B, size_t At, unsigned V) {
  B[At] = uint8_t(V >> 8);
  B[At + 1] = uint8_t(V);
}
inline void SetText(Bytes& B, size_t At, const std::string& T) { std::copy(T.begin(), T.end(), B.begin() + long(At)); }

inline std::string WriteFixture(const std::string& Name, const Bytes& Data) {
  const std::string P = (FixtureDir() / Name).string();
  std::ofstream(P, std::ios::binary).write(reinterpret_cast<const char*>(Data.data()), std::streamsize(Data.size()));
  return P;
}

// Loads Data from the stream's start into Reader; the text of what it raised, empty when it
// loaded.
inline std::string LoadError(mq::TGraphic& Reader, const Bytes& Data) {
  mq::TReadOnlyMemoryStream S(Data.data(), int64_t(Data.size()));
  try {
    Reader.LoadFromStream(S);
  } catch (const mq::Exception& E) {
    return E.Message();
  }
  return {};
}

inline std::string InvalidImage(const std::string& Format) {
  return "Cannot load image. Invalid or unexpected " + Format + " image format.";
}

// The content test of a reader class on Data seen from Lead bytes into a stream, with the
// position put back.
inline bool Accepts(bool (*Test)(mq::TStream&), const Bytes& Data, size_t Lead = 0) {
  Bytes WithLead(Lead, 0xEE);
  WithLead.insert(WithLead.end(), Data.begin(), Data.end());
  mq::TReadOnlyMemoryStream S(WithLead.data(), int64_t(WithLead.size()));
  S.Seek(int64_t(Lead), mq::TSeekOrigin::soBeginning);
  const bool R = Test(S);
  EXPECT_EQ(S.Position(), int64_t(Lead));
  return R;
}

// A picture through the program's whole loading road, as 8-bit RGB; false when it fails.
inline bool LoadThroughRoad(const std::string& Path, Rgb& Out) {
  mq::TPxDIB D;
  if (!mq::LoadImageIntoDIB(D, Path)) return false;
  Out = RgbOf(D);
  return true;
}

}  // namespace mqtest
