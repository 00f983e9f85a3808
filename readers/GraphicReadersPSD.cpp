// Photoshop: the merged image that follows the file's sections (colour mode data, image
// resources, layers and masks), raw or PackBits, 1, 8 or 16 bits a channel. Layers, masks and
// resources are passed over.
//
// The channels are stored one after another, each as all its rows. Rows are read where they
// lie, one plane row at a time, and only from the planes the colour mode converts: extra alpha
// and spot channels are never touched, and nothing larger than a row is held besides the row
// byte counts of PackBits files.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/core/ByteOrder.h"
#include "readers/GraphicCompression.h"
#include "readers/GraphicReaders.h"
#include "readers/GraphicStrings.h"

namespace mq {

namespace {

constexpr int64_t HeaderSize = 26;
constexpr size_t PaletteBytes = 768;  // 256 red values, then 256 green, then 256 blue
constexpr uint32_t PaletteEntries = 256;
// A PackBits row of n bytes needs at least two bytes for every 128 it holds.
constexpr uint64_t PackbitsExpansion = 64;

TColorScheme SchemeOfMode(uint16_t Mode, uint16_t Channels) {
  switch (Mode) {
    case 0:  // bitmap
    case 1:  // grayscale
    case 8:  // duotone: its colour mode data (the inks) are passed over
      return csGray;
    case 2:
      return csIndexed;
    case 3:  // RGB
    case 7:  // multichannel
      return Channels == 3 ? csRGB : csRGBA;
    case 4:
      return csCMYK;
    case 9:
      return csLab;
    default:
      return csUnknown;
  }
}

}  // namespace

// What the header parser found beyond the record: the fields in their full width and where
// the sections the loader comes back to begin.
struct TPSDGraphic::TState {
  uint16_t Channels = 0;
  uint16_t Depth = 0;
  uint16_t CompressionWord = 0;
  int64_t ColorData = 0;  // the colour mode data, after their length
  uint32_t ColorDataLength = 0;
  int64_t ImageData = 0;  // after the compression word
};

MQ_READER_CLASS_INFO(TPSDGraphic);

TPSDGraphic::TPSDGraphic() : State_(std::make_unique<TState>()) {}
TPSDGraphic::~TPSDGraphic() = default;

bool TPSDGraphic::IsReadableStream(TStream& Stream) {
  const int64_t Here = Stream.Position();
  uint8_t H[6];
  bool Ok = false;
  if (ReaderLimits::Remaining(Stream) > static_cast<uint64_t>(HeaderSize) && Stream.Read(H, 6) == 6) {
    bool Signature = true;
    for (int I = 0; I < 4; ++I)
      Signature = Signature && std::toupper(H[I]) == static_cast<unsigned char>("8BPS"[I]);
    Ok = Signature && GetBE16(H + 4) == 1;
  }
  Stream.Seek(Here, TSeekOrigin::soBeginning);
  return Ok;
}

const char* TPSDGraphic::FormatName() const { return "PSD or PDD"; }

bool TPSDGraphic::ReadHeaderProperties(TStream& Stream, uint32_t ImageIndex) {
  TReaderGraphic::ReadHeaderProperties(Stream, ImageIndex);
  TState& St = *State_;
  St = TState{};
  uint8_t H[HeaderSize];
  if (!ReadExact(Stream, H, HeaderSize) || std::memcmp(H, "8BPS", 4) != 0) return false;
  // Version 2, the large-document layout, widens the layer section's length and the row byte
  // counts: read as version 1 it would give a wrong picture, not an error.
  if (GetBE16(H + 4) != 1) return false;
  St.Channels = GetBE16(H + 12);
  St.Depth = GetBE16(H + 22);
  TImageProperties& P = ImageProperties;
  P.Options = ifBigEndian;
  P.Height = GetBE32(H + 14);
  P.Width = GetBE32(H + 18);
  P.ChannelCount = static_cast<uint8_t>(std::min<uint16_t>(St.Channels, 255));
  // A depth that does not fit the record's byte is no depth at all (a cast would make 264 an 8).
  P.BitsPerSample = St.Depth <= 255 ? static_cast<uint8_t>(St.Depth) : 0;
  P.SamplesPerPixel = static_cast<uint8_t>(std::min<uint16_t>(St.Channels, 4));
  P.BitsPerPixel = static_cast<uint8_t>(std::min(255, P.SamplesPerPixel * P.BitsPerSample));
  const uint16_t Mode = GetBE16(H + 24);
  P.ColorScheme = SchemeOfMode(Mode, St.Channels);
  if (Mode == 0) P.Options |= ifMinIsWhite;

  // The three sections, each a length and that many bytes, all within the stream.
  for (int Section = 0; Section < 3; ++Section) {
    uint8_t L[4];
    if (!ReadExact(Stream, L, 4)) return false;
    const uint32_t Length = GetBE32(L);
    if (ReaderLimits::Remaining(Stream) < Length) return false;
    if (Section == 0) {
      St.ColorData = Stream.Position();
      St.ColorDataLength = Length;
    }
    Stream.Seek(Length, TSeekOrigin::soCurrent);
  }
  uint8_t C[2];
  if (!ReadExact(Stream, C, 2)) return false;
  St.CompressionWord = GetBE16(C);
  P.Compression = St.CompressionWord == 1 ? icPackbits : (St.CompressionWord == 0 ? icNone : icUnknown);
  St.ImageData = Stream.Position();
  return true;
}

void TPSDGraphic::LoadFromStream(TStream& S) {
  BeginLoad(S);
  if (!ReadHeaderProperties(S, 0)) RaiseInvalidImage();
  StartPreparing();
  const TImageProperties& P = ImageProperties;
  const TState& St = *State_;
  const TColorScheme Scheme = P.ColorScheme;
  if (Scheme == csUnknown || (St.Depth != 1 && St.Depth != 8 && St.Depth != 16))
    RaiseReaderErrorFmt(rsInvalidColorFormat, {FormatName()});
  // Only 0 (raw) and 1 (PackBits) describe the merged image here; read as raw, the zip
  // schemes would give noise as a picture.
  if (St.CompressionWord > 1) RaiseReaderErrorFmt(rsNotSupported, {rsCompressionScheme, FormatName()});

  // 16-bit samples are narrowed here, as the 8-bit rows the colour manager then takes: its CMYK
  // and Lab converters read words in machine order and Lab's L* over 0..255, so only 8-bit rows
  // convert alike in every mode.
  const bool Wide = St.Depth == 16;
  const uint8_t Bits = Wide ? 8 : static_cast<uint8_t>(St.Depth);
  // The planes the mode converts; more channels (alpha, spot colours) are never read. A file
  // with fewer than its mode needs is refused by the colour manager's check below.
  const int Used = std::min<int>(P.SamplesPerPixel, ColorSchemeSampleCount(Scheme));
  ColorManager.SetSourceColorScheme(Scheme);
  ColorManager.SetSourceBitsPerSample(Bits);
  ColorManager.SetSourceSamplesPerPixel(static_cast<uint8_t>(Used));
  ColorManager.SourceOptions = 0;
  switch (Scheme) {
    case csIndexed:
    case csGray:
      SetColorTarget(Scheme, Bits, 1);
      break;
    case csRGBA:
      SetColorTarget(csBGRA, 8, 4);
      break;
    case csLab:
      ColorManager.SourceOptions = coLabFullRangeL | coLabUnsignedAB;
      SetColorTarget(csBGR, 8, 3);
      break;
    default:  // RGB, CMYK
      SetColorTarget(csBGR, 8, 3);
      break;
  }
  // The layouts are settled before anything is allocated: a conversion of no pixels selects
  // the converter, which refuses a scheme whose sample count the file does not give.
  const uint8_t Probe = 0;
  uint8_t Sink = 0;
  ColorManager.ConvertRow(&Probe, 0, &Sink, 0, 0, 0xFF);

  const ReaderLimits Limits = this->Limits();
  Limits.Picture(P.Width, P.Height, PixelFormatBits(ColorManager.GetPixelFormat(1)));
  const int64_t Width = P.Width, Height = P.Height;
  const int64_t RowBytes = (Width * St.Depth + 7) / 8;  // a stored plane row
  const int64_t PlaneBytes = RowBytes * Height;
  const size_t OutBytes = static_cast<size_t>(Wide ? Width : RowBytes);  // a row as converted

  // Where each used plane row lies: raw rows at fixed places, PackBits rows after one another
  // as the row byte counts say (all channels' counts come first, channel by channel).
  S.Seek(St.ImageData, TSeekOrigin::soBeginning);
  const bool Packed = St.CompressionWord == 1;
  std::vector<uint64_t> RowStart;
  std::vector<uint16_t> RowCount;
  int64_t DataStart;
  uint16_t LongestRow = 0;
  if (Packed) {
    Limits.Length(int64_t{St.Channels} * Height, 2);
    const size_t UsedRows = static_cast<size_t>(Used * Height);
    std::vector<uint8_t> Table(UsedRows * 2);
    S.ReadBuffer(Table.data(), static_cast<int64_t>(Table.size()));
    S.Seek(St.ImageData + int64_t{St.Channels} * Height * 2, TSeekOrigin::soBeginning);
    DataStart = S.Position();
    RowStart.resize(UsedRows);
    RowCount.resize(UsedRows);
    uint64_t Sum = 0;
    for (size_t I = 0; I < UsedRows; ++I) {
      RowStart[I] = Sum;
      RowCount[I] = GetBE16(&Table[I * 2]);
      LongestRow = std::max(LongestRow, RowCount[I]);
      Sum += RowCount[I];
    }
    // The packed size is the sum of the counts, whatever the depth. It must be in the file, and
    // able to describe the planes: a small file does not get a large picture made for it.
    Limits.Length(static_cast<int64_t>(Sum));
    if (static_cast<uint64_t>(Used * PlaneBytes) > Sum * PackbitsExpansion) Limits.Fail();
  } else {
    DataStart = S.Position();
    Limits.Length(PlaneBytes, Used);
  }

  HPALETTE Palette = nullptr;
  if (Scheme == csIndexed) {
    // At most 256 entries, however long the colour mode data are; the three planes lie N apart.
    uint8_t Table[PaletteBytes] = {};
    const uint32_t Length = std::min<uint32_t>(St.ColorDataLength, PaletteBytes);
    S.Seek(St.ColorData, TSeekOrigin::soBeginning);
    S.ReadBuffer(Table, Length);
    const uint32_t N = std::min(St.ColorDataLength / 3, PaletteEntries);
    Palette = ColorManager.CreateColorPalette({Table, Table + N, Table + 2 * N}, N, plPlanar8, N, false);
  }
  PrepareBitmap(Palette);

  TPackbitsRLEDecoder Decoder;
  std::vector<uint8_t> Packet(LongestRow);
  std::vector<std::vector<uint8_t>> FileRows(static_cast<size_t>(Used), std::vector<uint8_t>(RowBytes));
  std::vector<std::vector<uint8_t>> OutRows(Wide ? static_cast<size_t>(Used) : 0, std::vector<uint8_t>(OutBytes));
  TransferRows([&](uint32_t Y) {
    TReaderRow Row;
    Row.PlaneCount = Used;
    Row.Size = OutBytes;
    for (int K = 0; K < Used; ++K) {
      uint8_t* F = FileRows[static_cast<size_t>(K)].data();
      if (Packed) {
        const size_t I = static_cast<size_t>(K * Height + Y);
        S.Seek(DataStart + static_cast<int64_t>(RowStart[I]), TSeekOrigin::soBeginning);
        S.ReadBuffer(Packet.data(), RowCount[I]);
        std::fill_n(F, RowBytes, 0);
        const uint8_t* Source = Packet.data();
        uint8_t* Dest = F;
        Decoder.Decode(Source, Dest, RowCount[I], RowBytes);
      } else {
        S.Seek(DataStart + K * PlaneBytes + int64_t{Y} * RowBytes, TSeekOrigin::soBeginning);
        S.ReadBuffer(F, RowBytes);
      }
      // CMYK is stored as 255 minus the ink (for words: each byte so, which is 65535 minus it).
      if (Scheme == csCMYK)
        for (int64_t X = 0; X < RowBytes; ++X) F[X] = static_cast<uint8_t>(255 - F[X]);
      if (Wide) {
        uint8_t* O = OutRows[static_cast<size_t>(K)].data();
        for (int64_t X = 0; X < Width; ++X) O[X] = Narrow16(GetBE16(F + 2 * X));
        F = O;
      }
      Row.Planes[K] = F;
    }
    return Row;
  });
}

}  // namespace mq
