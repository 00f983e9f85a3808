// Autodesk Animator CEL and PIC: a 32-byte header, 256 palette triples of 6-bit values and the
// rows of 8-bit indices, top first, uncompressed. The bitmap is filled directly. A file that ends
// early is no error: what it holds is read, the rest of the picture stays as a new bitmap has it.
#include <cstring>

#include "platform/core/ByteOrder.h"
#include "readers/GraphicReaders.h"
#include "readers/GraphicStrings.h"

namespace mq {

namespace {
constexpr uint8_t MagicLow = 0x19;  // the word 9119 hex, little-endian
constexpr uint8_t MagicHigh = 0x91;
constexpr int64_t HeaderSize = 32;
constexpr int PaletteEntries = 256;

}  // namespace

struct TAutodeskGraphic::TState {};

MQ_READER_CLASS_INFO(TAutodeskGraphic);

TAutodeskGraphic::TAutodeskGraphic() = default;
TAutodeskGraphic::~TAutodeskGraphic() = default;

const char* TAutodeskGraphic::FormatName() const { return "Autodesk"; }

bool TAutodeskGraphic::IsReadableStream(TStream& Stream) {
  if (ReaderLimits::Remaining(Stream) <= HeaderSize) return false;
  const int64_t Start = Stream.Position();
  uint8_t H[HeaderSize];
  const bool Got = Stream.Read(H, HeaderSize) == HeaderSize;
  Stream.SetPosition(Start);
  return Got && H[0] == MagicLow && H[1] == MagicHigh && H[10] == 8 && H[11] == 0;
}

// Only the magic word decides; bits per pixel and compression are the content test's business.
// A header cut short reads as zeros, which the size check of the loader then refuses.
bool TAutodeskGraphic::ReadHeaderProperties(TStream& Stream, uint32_t ImageIndex) {
  TReaderGraphic::ReadHeaderProperties(Stream, ImageIndex);
  uint8_t H[HeaderSize] = {};
  if (Stream.Read(H, 2) != 2 || H[0] != MagicLow || H[1] != MagicHigh) return false;
  Stream.Read(H + 2, HeaderSize - 2);
  TImageProperties& P = ImageProperties;
  P.ColorScheme = csIndexed;
  P.Width = GetLE16(H + 2);
  P.Height = GetLE16(H + 4);
  P.BitsPerSample = 8;
  P.SamplesPerPixel = 1;
  P.BitsPerPixel = 8;
  P.Compression = icNone;
  return true;
}

void TAutodeskGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  if (!ReadHeaderProperties(Stream, 0)) RaiseInvalidImage();
  const TImageProperties& P = ImageProperties;
  Limits().Picture(P.Width, P.Height, 8);
  Stream.SetPosition(BasePosition + HeaderSize);
  ProgressRect = Rect(0, 0, static_cast<int32_t>(P.Width), 1);
  Notify(TProgressStage::psStarting, 0, false, rsTransfering);

  // Entries the file does not hold stay black; the shift keeps 8 bits, so 64 and above lose
  // their top bits as they always have.
  uint8_t Rgb[PaletteEntries * 3] = {};
  Stream.Read(Rgb, sizeof Rgb);
  TPaletteEntry Entries[PaletteEntries];
  for (int I = 0; I < PaletteEntries; ++I) {
    Entries[I].peRed = static_cast<uint8_t>(Rgb[3 * I] << 2);
    Entries[I].peGreen = static_cast<uint8_t>(Rgb[3 * I + 1] << 2);
    Entries[I].peBlue = static_cast<uint8_t>(Rgb[3 * I + 2] << 2);
  }
  SetPixelFormat(TPixelFormat::pf8bit);
  SetSize(static_cast<int32_t>(P.Width), static_cast<int32_t>(P.Height));
  SetPalette(CreatePalette(Entries, PaletteEntries));

  const int64_t W = P.Width;
  for (uint32_t Y = 0; Y < P.Height; ++Y) {
    if (ReaderLimits::Remaining(Stream) > 0) Stream.Read(ScanLine(static_cast<int32_t>(Y)), W);
    NotifyRow(Y);
  }
  Notify(TProgressStage::psEnding, 0, false, "");
}

}  // namespace mq
