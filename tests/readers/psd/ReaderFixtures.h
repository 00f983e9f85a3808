// What the Photoshop and Paint Shop Pro tests share: fixture files in the test's private
// folder, a load through a reader that answers with the message it raised, and a reader's
// picture as 8-bit RGB through the picture container. Header-only.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "picture/PxDIB.h"
#include "tests/picture/readers/DibPixels.h"
#include "tests/platform/gdiplus/IndependentDecoder.h"

namespace mqtest {

inline std::string WriteFixture(const std::string& Name, const std::vector<uint8_t>& Bytes) {
  const std::string P = (FixtureDir() / Name).string();
  std::ofstream(P, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
  return P;
}

// Loads Bytes through the reader itself; the message of what it raised, empty when it loaded.
template <class TReader>
std::string LoadReader(TReader& Reader, const std::vector<uint8_t>& Bytes) {
  mq::TReadOnlyMemoryStream S(Bytes.data(), int64_t(Bytes.size()));
  try {
    Reader.LoadFromStream(S);
  } catch (const mq::Exception& E) {
    return E.Message();
  }
  return "";
}

inline Rgb RgbOfBitmap(const mq::TBitmap& B) {
  mq::TPxDIB D;
  D.Assign(&B);
  return RgbOf(D);
}

}  // namespace mqtest
