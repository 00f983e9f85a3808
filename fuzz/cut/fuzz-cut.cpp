// The CUT reader from arbitrary bytes, with or without a palette file: when the first byte is
// odd, the next two give the length of a palette file (little-endian, what is there at most),
// which follows; the rest is the CUT file. LoadFromStream on it, then the hand-over to the
// picture container. Only the program's own errors may come out.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/ReaderFuzz.h"

namespace {

const std::string& PaletteFile() {
  static const std::string Name = "/tmp/fuzz-cut-" + std::to_string(getpid()) + ".pal";
  return Name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace mq;
  size_t At = 0;
  std::string Palette;
  if (Size >= 3 && (Data[0] & 1)) {
    size_t Length = size_t(Data[1] | Data[2] << 8);
    if (Length > Size - 3) Length = Size - 3;
    FILE* F = std::fopen(PaletteFile().c_str(), "wb");
    if (F == nullptr) return 0;
    std::fwrite(Data + 3, 1, Length, F);
    std::fclose(F);
    Palette = PaletteFile();
    At = 3 + Length;
  }
  TCUTGraphic Reader;
  Reader.PaletteFile = Palette;
  mqfuzz::LoadAndHandOver(Reader, Data + At, Size - At);
  if (!Palette.empty()) std::remove(Palette.c_str());
  return 0;
}
