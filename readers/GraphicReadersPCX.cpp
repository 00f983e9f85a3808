// ZSoft Paintbrush: 1, 2, 4 or 8 bits a pixel in one plane, 16 colours in four planes of one
// bit, true colour in three planes of 8 bits (and a fourth of alpha), raw or run-length encoded.
#include "platform/core/ByteOrder.h"
#include "readers/GraphicReaders.h"

#include <algorithm>
#include <vector>

#include "readers/GraphicCompression.h"
#include "readers/GraphicStrings.h"
#include "readers/Pcxctrl.h"

namespace mq {

namespace {

constexpr int64_t HeaderSize = 128;
constexpr int64_t PaletteBlock = 769;  // the byte 12 and 256 triples red, green, blue at the end
constexpr uint8_t PaletteMarker = 12;
// A run of two bytes gives at most 63.
constexpr int64_t MostBytesPerByte = 32;

// The 16 colours of the class library's system palette: the first and the last eight of the
// system's twenty.
const TPaletteEntry SystemPalette16[16] = {
    {0, 0, 0, 0},     {128, 0, 0, 0},   {0, 128, 0, 0},   {128, 128, 0, 0}, {0, 0, 128, 0},   {128, 0, 128, 0},
    {0, 128, 128, 0}, {192, 192, 192, 0}, {128, 128, 128, 0}, {255, 0, 0, 0}, {0, 255, 0, 0},   {255, 255, 0, 0},
    {0, 0, 255, 0},   {255, 0, 255, 0}, {0, 255, 255, 0}, {255, 255, 255, 0},
};

// The plane layouts that make a bitmap.
enum class TKind { Packed, Planes16, TrueColor, TrueColorAlpha, None };

TKind KindOf(uint8_t Planes, uint8_t Bits) {
  if (Planes == 1 && (Bits == 1 || Bits == 2 || Bits == 4 || Bits == 8)) return TKind::Packed;
  if (Planes == 4 && Bits == 1) return TKind::Planes16;
  if (Planes == 3 && Bits == 8) return TKind::TrueColor;
  if (Planes == 4 && Bits == 8) return TKind::TrueColorAlpha;
  return TKind::None;
}

}  // namespace

struct TPCXGraphic::TState {
  uint8_t Header[HeaderSize] = {};
};

MQ_READER_CLASS_INFO(TPCXGraphic);

TPCXGraphic::TPCXGraphic() : State_(std::make_unique<TState>()) {}
TPCXGraphic::~TPCXGraphic() = default;

bool TPCXGraphic::IsReadableStream(TStream& Stream) {
  if (ReaderLimits::Remaining(Stream) <= HeaderSize) return false;
  const int64_t Start = Stream.Position();
  uint8_t H[HeaderSize];
  const bool Read = Stream.Read(H, HeaderSize) == HeaderSize;
  Stream.SetPosition(Start);
  const uint8_t V = H[1];
  return Read && (H[0] == 10 || H[0] == 12) && (V == 0 || V == 2 || V == 3 || V == 5) && H[2] <= 1;
}

const char* TPCXGraphic::FormatName() const { return "PCX or SCR"; }

bool TPCXGraphic::ReadHeaderProperties(TStream& Stream, uint32_t ImageIndex) {
  TReaderGraphic::ReadHeaderProperties(Stream, ImageIndex);
  uint8_t* H = State_->Header;
  Stream.ReadBuffer(H, HeaderSize);
  if (H[0] != 10 && H[0] != 205) return false;
  TImageProperties& P = ImageProperties;
  P.Version = H[1];
  // Unsigned corners; a last column or row before the first is an empty picture.
  const int64_t W = int64_t{GetLE16(H + 8)} - GetLE16(H + 4) + 1;
  const int64_t Ht = int64_t{GetLE16(H + 10)} - GetLE16(H + 6) + 1;
  P.Width = static_cast<uint32_t>(std::max<int64_t>(W, 0));
  P.Height = static_cast<uint32_t>(std::max<int64_t>(Ht, 0));
  P.SamplesPerPixel = H[65];
  P.BitsPerSample = H[3];
  P.BitsPerPixel = static_cast<uint8_t>(P.SamplesPerPixel * P.BitsPerSample);
  P.ColorScheme = P.SamplesPerPixel * P.BitsPerSample <= 8 ? csIndexed : csRGB;
  P.Compression = H[2] == 1 ? icRLE : icNone;
  P.XResolution = GetLE16(H + 12);
  P.YResolution = GetLE16(H + 14);
  P.BytesPerLine = GetLE16(H + 66);
  return true;
}

void TPCXGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  Limits().Length(HeaderSize);
  // A first byte of 12 passes the content test but has no header this reader knows; an empty
  // picture would pass for a loaded one, so it fails here.
  if (!ReadHeaderProperties(Stream, 0)) RaiseInvalidImage();
  StartPreparing();
  const uint8_t* H = State_->Header;
  const TImageProperties& P = ImageProperties;
  const ReaderLimits Limits = this->Limits();
  const int64_t DataStart = Stream.Position();
  int64_t DataSize = Stream.Size() - DataStart;

  const TKind Kind = KindOf(P.SamplesPerPixel, P.BitsPerSample);
  if (Kind == TKind::None) RaiseReaderErrorFmt(rsInvalidColorFormat, {"PCX"});
  // Each plane's line must hold the width; a shorter one would leave the row's end unread.
  const int64_t BytesPerLine = P.BytesPerLine;
  if (BytesPerLine < (int64_t{P.Width} * P.BitsPerSample + 7) / 8) Limits.Fail();
  const int64_t LineSize = BytesPerLine * P.SamplesPerPixel;

  // Four planes of one bit are merged here into 4-bit indices, the colour manager's layout.
  SetColorSource();
  TPixelFormat Format;
  switch (Kind) {
    case TKind::Packed:
      SetColorTarget(csIndexed, P.BitsPerSample == 2 ? 4 : P.BitsPerSample, 1);
      Format = ColorManager.GetPixelFormat(1);
      break;
    case TKind::Planes16:
      ColorManager.SetSourceBitsPerSample(4);
      ColorManager.SetSourceSamplesPerPixel(1);
      SetColorTarget(csIndexed, 4, 1);
      Format = TPixelFormat::pf4bit;
      break;
    case TKind::TrueColor:
      SetColorTarget(csBGR, 8, 3);
      Format = TPixelFormat::pf24bit;
      break;
    default:
      ColorManager.SetSourceColorScheme(csRGBA);
      SetColorTarget(csBGRA, 8, 4);
      Format = TPixelFormat::pf32bit;
      break;
  }
  Limits.Picture(P.Width, P.Height, PixelFormatBits(Format));
  const int64_t Total = LineSize * P.Height;
  if (P.Compression == icRLE) Limits.Decoded(Total, MostBytesPerByte);

  // The palette block of an 8-bit file lies after the pixel data, never inside the header.
  const int Bits = P.SamplesPerPixel * P.BitsPerSample;
  bool HasBlock = false;
  if (Bits == 8 && DataSize >= PaletteBlock) {
    Stream.SetPosition(Stream.Size() - PaletteBlock);
    uint8_t Marker = 0;
    Stream.ReadBuffer(&Marker, 1);
    HasBlock = Marker == PaletteMarker;
    if (HasBlock) DataSize -= PaletteBlock;
  }

  if (P.Compression != icRLE && Total > DataSize) Limits.Fail();

  const bool GrayType = GetLE16(H + 68) == 2;
  HPALETTE Palette = nullptr;
  if (Kind == TKind::Packed || Kind == TKind::Planes16) {
    if (P.Version == 3 && Bits != 1) {
      Palette = CreatePalette(SystemPalette16, 16);
    } else if (Bits == 1) {
      Palette = ColorManager.CreateGrayscalePalette(false);
    } else if (Bits == 2 || Bits == 4) {
      Palette = GrayType ? ColorManager.CreateGrayscalePalette(false)
                         : ColorManager.CreateColorPalette(H + 16, 48, plTriple8, 16, false);
    } else if (HasBlock) {
      uint8_t Rgb[PaletteBlock - 1];
      Stream.ReadBuffer(Rgb, sizeof Rgb);
      Palette = ColorManager.CreateColorPalette(Rgb, sizeof Rgb, plTriple8, 256, false);
    } else {
      // Without the block the indices are taken as grey levels (a bitmap without a palette
      // would be black).
      Palette = ColorManager.CreateGrayscalePalette(false);
    }
  }
  PrepareBitmap(Palette, Format);

  Stream.SetPosition(DataStart);
  std::vector<uint8_t> Data;
  if (P.Compression == icRLE) {
    // Two bytes for every byte is as long as the packets of the picture can be.
    std::vector<uint8_t> Packed(Limits.Length(std::min(DataSize, 2 * Total)));
    Stream.ReadBuffer(Packed.data(), static_cast<int64_t>(Packed.size()));
    Data.resize(Limits.Buffer(Total));
    TPCXRLEDecoder Decoder;
    const uint8_t* Source = Packed.data();
    uint8_t* Dest = Data.data();
    Decoder.DecodeInit();
    Decoder.Decode(Source, Dest, static_cast<int64_t>(Packed.size()), Total);
    Decoder.DecodeEnd();
    if (Decoder.DecodedSize() < Total) Limits.Fail();
  } else {
    Data.resize(Limits.Length(Total));
    Stream.ReadBuffer(Data.data(), Total);
  }

  std::vector<uint8_t> Merged(Kind == TKind::Planes16 ? static_cast<size_t>(4 * BytesPerLine) : 0);
  TransferRows([&](uint32_t Row) {
    const uint8_t* Line = Data.data() + Row * LineSize;
    TReaderRow R;
    switch (Kind) {
      case TKind::Planes16:
        pcxctrl::MergePlanes(Line, static_cast<int32_t>(BytesPerLine), Merged.data());
        R.Planes[0] = Merged.data();
        R.Size = Merged.size();
        break;
      case TKind::TrueColor:
      case TKind::TrueColorAlpha:
        for (int I = 0; I < P.SamplesPerPixel; ++I) R.Planes[I] = Line + I * BytesPerLine;
        R.PlaneCount = P.SamplesPerPixel;
        R.Size = static_cast<size_t>(BytesPerLine);
        break;
      default:
        R.Planes[0] = Line;
        R.Size = static_cast<size_t>(LineSize);
        break;
    }
    return R;
  });
}

}  // namespace mq
