// The Targa reader from arbitrary bytes, as the loader runs it: decoding into its bitmap, then
// the hand-over to the picture container. A picture it reads, when small, goes through the
// writer raw and run-length encoded, and must read back the same. Only the program's own
// errors may come out.
#include <cstring>

#include "fuzz/ReaderFuzz.h"

namespace {

// The writer's file of G, read back: every row and palette entry as G has them.
void RoundTrip(const mq::TTargaGraphic& G, bool Compressed) {
  mq::TMemoryStream S;
  G.SaveToStreamCompressed(S, Compressed);
  S.Seek(0, mq::TSeekOrigin::soBeginning);
  mq::TTargaGraphic Back;
  Back.LoadFromStream(S);
  if (Back.Width() != G.Width() || Back.Height() != G.Height() || Back.PixelFormat() != G.PixelFormat())
    __builtin_trap();
  const size_t Bytes = static_cast<size_t>(int64_t{G.Width()} * G.BitCount() / 8);
  for (int32_t Y = 0; Y < G.Height(); ++Y)
    if (std::memcmp(Back.ScanLine(Y), G.ScanLine(Y), Bytes) != 0) __builtin_trap();
  const int N = mq::PaletteEntryCount(G.GetPalette());
  for (int I = 0; I < N; ++I)
    if (!(Back.GetPalette()->Entries[I] == G.GetPalette()->Entries[I])) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  mq::TTargaGraphic G;
  if (!mqfuzz::LoadAndHandOver(G, Data, Size) || int64_t{G.Width()} * G.Height() > 65536) return 0;
  RoundTrip(G, false);
  RoundTrip(G, true);
  return 0;
}
