// The MAG image from arbitrary bytes: decoding into its bitmap and, for small pictures, the
// writer's round trip, which must give the same pixels back and the same bytes when written again.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "readers/Mag.h"

namespace {

std::vector<uint8_t> Save(const mq::TMAGImage& M) {
  mq::TMemoryStream S;
  M.SaveToStream(S);
  const auto* P = static_cast<const uint8_t*>(S.Memory());
  return {P, P + S.Size()};
}

void Load(mq::TMAGImage& M, const std::vector<uint8_t>& Bytes) {
  mq::TReadOnlyMemoryStream S(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  M.LoadFromStream(S);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace mq;
  TMAGImage M;
  try {
    TReadOnlyMemoryStream S(Data, static_cast<int64_t>(Size));
    M.LoadFromStream(S);
  } catch (const Exception&) {
    return 0;
  }
  TBitmap Picture;
  Picture.Assign(M.GetBitmap());
  if (int64_t{Picture.Width()} * Picture.Height() > 65536) return 0;
  TMAGImage Copy;
  Copy.Assign(&M);
  const std::vector<uint8_t> First = Save(Copy);
  TMAGImage Back;
  Load(Back, First);
  const TBitmap* B = Back.GetBitmap();
  if (B->Width() != Picture.Width() || B->Height() != Picture.Height()) __builtin_trap();
  for (int32_t Y = 0; Y < B->Height(); ++Y)
    if (std::memcmp(B->ScanLine(Y), Picture.ScanLine(Y), static_cast<size_t>(B->RowSize())) != 0) __builtin_trap();
  TMAGImage Again;
  Again.Assign(&Back);
  if (Save(Again) != First) __builtin_trap();
  return 0;
}
