// The JPEG-in-TIFF decoder with a header record and data picked by the input. Bytes 0-11: width
// and height (1..256), rows per strip, samples, bits, scheme, subsampling, planar layout, the
// length of the JPEGTables part and a cut of the output; then the tables and the strip data,
// decoded as up to three strips on one decoder, as the reader does. Only the decoder's own
// errors may come out; the output is an exact heap block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "readers/GraphicCompression.h"
#include "readers/GraphicReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace mq;
  if (Size < 12) return 0;
  TImageProperties P;
  P.Width = 1 + Data[0];
  P.Height = 1 + Data[1];
  P.RowsPerStrip = {1u + Data[2] % P.Height};
  P.SamplesPerPixel = static_cast<uint8_t>(1 + Data[3] % 4);
  static const uint8_t Bits[4] = {8, 8, 12, 16};
  P.BitsPerSample = Bits[Data[4] % 4];
  P.BitsPerPixel = static_cast<uint8_t>(P.BitsPerSample * P.SamplesPerPixel);
  P.ColorScheme = Data[5] % 3 == 0 ? csRGB : csYCbCr;
  static const uint8_t Sub[3] = {1, 2, 4};
  if (Data[6] & 0x80) P.YCbCrSubSampling = {Sub[Data[6] % 3], Sub[(Data[6] >> 2) % 3]};
  P.PlanarConfig = Data[7] % 3;
  P.StripCount = 3;
  P.BytesPerLine = (Data[7] & 0x80) ? 3 * P.Width : (P.BitsPerPixel * P.Width + 7) / 8;
  const size_t TablesSize = std::min<size_t>(size_t(Data[8] | Data[9] << 8), Size - 12);
  P.JPEGTables.assign(Data + 12, Data + 12 + TablesSize);
  const uint8_t* Strip = Data + 12 + TablesSize;
  const size_t StripSize = Size - 12 - TablesSize;
  std::unique_ptr<uint8_t[]> In(new uint8_t[StripSize + 1]);
  std::memcpy(In.get(), Strip, StripSize);
  TTIFFJPEGDecoder D(&P);
  try {
    D.DecodeInit();
  } catch (const Exception&) {
    return 0;
  }
  for (int Turn = 0; Turn < 3; ++Turn) {
    P.CurrentRow = Turn * P.RowsPerStrip[0];
    P.CurrentStrip = Turn;
    const int64_t Unpacked = static_cast<int64_t>(P.RowsPerStrip[0]) * P.BytesPerLine - (Data[10] % 3 == 0 ? Data[11] % 7 : 0);
    std::unique_ptr<uint8_t[]> Out(new uint8_t[Unpacked > 0 ? static_cast<size_t>(Unpacked) : 1]);
    const uint8_t* S = In.get();
    uint8_t* Dest = Out.get();
    try {
      D.Decode(S, Dest, static_cast<int64_t>(StripSize), Unpacked);
    } catch (const Exception&) {
    }
    if (S != In.get() || Dest != Out.get()) __builtin_trap();
  }
  D.DecodeEnd();
  return 0;
}
