// Truevision Targa: colour-mapped, true-colour and grey images of 8 to 32 bits a pixel, raw or
// run-length encoded, stored from the bottom or the top; and a writer of the same.
//
// Pixels are stored as the bitmap stores them (an index byte; blue, green, red; blue, green,
// red, alpha), so rows are copied rather than converted; only 15- and 16-bit pixels are widened
// to 24 bits here, and the grey sample of grey-alpha pixels taken.
#include "platform/core/ByteOrder.h"
#include "readers/GraphicReaders.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "readers/GraphicCompression.h"
#include "readers/GraphicStrings.h"

namespace mq {

namespace {

constexpr int64_t HeaderSize = 18;
constexpr uint8_t RightToLeft = 0x10;
constexpr uint8_t TopDown = 0x20;
// A run packet of one pixel (1 to 4 bytes) and its control byte gives at most 128 pixels.
constexpr int64_t MostPixelsPerByte = 128;

struct THeader {
  uint8_t IDLength = 0;
  uint8_t ColorMapType = 0;
  uint8_t ImageType = 0;
  uint16_t MapLength = 0;
  uint8_t EntrySize = 0;
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint8_t PixelDepth = 0;
  uint8_t Descriptor = 0;
};

void Put16(uint8_t* P, int64_t V) {
  P[0] = static_cast<uint8_t>(V);
  P[1] = static_cast<uint8_t>(V >> 8);
}

// The first colour-map entry (bytes 3-4) and the origins (8-11) are not used: entries count
// from 0 and the picture is not placed anywhere.
THeader ParseHeader(const uint8_t* B) {
  THeader H;
  H.IDLength = B[0];
  H.ColorMapType = B[1];
  H.ImageType = B[2];
  H.MapLength = GetLE16(B + 5);
  H.EntrySize = B[7];
  H.Width = GetLE16(B + 12);
  H.Height = GetLE16(B + 14);
  H.PixelDepth = B[16];
  H.Descriptor = B[17];
  return H;
}

bool IsGray(const THeader& H) { return H.ImageType == 3 || H.ImageType == 11; }
bool IsRunLength(const THeader& H) { return H.ImageType >= 9; }

bool ValidDepth(uint8_t Bits) { return Bits == 8 || Bits == 15 || Bits == 16 || Bits == 24 || Bits == 32; }

// Image types 0 (no image data), 1 to 3 and the run-length 9 to 11; pixels and colour-map
// entries of the sizes the format knows. Most files without a colour map leave its entry size 0,
// which is fine then; a file that has a map must say how large its entries are.
bool HeaderUsable(const THeader& H) {
  const uint8_t T = H.ImageType;
  const bool Type = T <= 3 || (T >= 9 && T <= 11);
  const bool Entry = (H.EntrySize != 8 && ValidDepth(H.EntrySize)) || (H.ColorMapType == 0 && H.EntrySize == 0);
  return Type && H.ColorMapType <= 1 && Entry && ValidDepth(H.PixelDepth);
}

// Bytes of a pixel or a colour-map entry of that many bits: 1, 2, 2, 3 or 4.
int BytesOf(uint8_t Bits) { return (Bits + 7) / 8; }

// A 5-bit field at full range, as the picture container widens 5-bit fields.
uint8_t Widen5(unsigned V) { return static_cast<uint8_t>((V & 31u) * 255u / 31u); }

// How one stored pixel becomes one bitmap pixel.
enum class TLayout { Copy, Widen555, GrayOfGrayAlpha };

// One stored row into one bitmap row, mirrored for a file stored right to left.
void PutRow(const uint8_t* Src, uint8_t* Dst, int64_t Width, int B, TLayout Layout, bool Mirror) {
  if (Layout == TLayout::Copy && !Mirror) {
    std::memcpy(Dst, Src, static_cast<size_t>(Width * B));
    return;
  }
  for (int64_t X = 0; X < Width; ++X) {
    const uint8_t* P = Src + (Mirror ? Width - 1 - X : X) * B;
    switch (Layout) {
      case TLayout::Copy:
        std::memcpy(Dst + X * B, P, static_cast<size_t>(B));
        break;
      case TLayout::Widen555: {
        // Red in bits 10-14, green 5-9, blue 0-4; bit 15 (an attribute) is dropped.
        const unsigned W = GetLE16(P);
        Dst[X * 3] = Widen5(W);
        Dst[X * 3 + 1] = Widen5(W >> 5);
        Dst[X * 3 + 2] = Widen5(W >> 10);
        break;
      }
      case TLayout::GrayOfGrayAlpha:
        Dst[X] = P[0];
        break;
    }
  }
}

}  // namespace

struct TTargaGraphic::TState {
  THeader Header;
};

MQ_READER_CLASS_INFO(TTargaGraphic);

TTargaGraphic::TTargaGraphic() : State_(std::make_unique<TState>()) {}
TTargaGraphic::~TTargaGraphic() = default;

bool TTargaGraphic::IsReadableStream(TStream& Stream) {
  if (ReaderLimits::Remaining(Stream) <= HeaderSize) return false;
  const int64_t Start = Stream.Position();
  uint8_t B[HeaderSize];
  const bool Read = Stream.Read(B, HeaderSize) == HeaderSize;
  Stream.SetPosition(Start);
  return Read && HeaderUsable(ParseHeader(B));
}

const char* TTargaGraphic::FormatName() const { return "TGA"; }

bool TTargaGraphic::ReadHeaderProperties(TStream& Stream, uint32_t ImageIndex) {
  TReaderGraphic::ReadHeaderProperties(Stream, ImageIndex);
  uint8_t B[HeaderSize];
  Stream.ReadBuffer(B, HeaderSize);
  const THeader H = ParseHeader(B);
  State_->Header = H;
  TImageProperties& P = ImageProperties;
  P.Width = H.Width;
  P.Height = H.Height;
  P.Compression = IsRunLength(H) ? icRLE : icNone;
  switch (H.PixelDepth) {
    case 8:
      P.ColorScheme = IsGray(H) ? csGray : csIndexed;
      P.BitsPerSample = 8;
      P.SamplesPerPixel = 1;
      break;
    case 15:
    case 16:
      // Two bytes of a grey image are grey and alpha; of any other, three 5-bit samples.
      if (IsGray(H) && H.PixelDepth == 16) {
        P.ColorScheme = csGrayAlpha;
        P.BitsPerSample = 8;
        P.SamplesPerPixel = 2;
      } else {
        P.ColorScheme = csRGB;
        P.BitsPerSample = 5;
        P.SamplesPerPixel = 3;
      }
      break;
    case 24:
      P.ColorScheme = csRGB;
      P.BitsPerSample = 8;
      P.SamplesPerPixel = 3;
      break;
    case 32:
      P.ColorScheme = csRGBA;
      P.BitsPerSample = 8;
      P.SamplesPerPixel = 4;
      P.HasAlpha = true;
      break;
    default:
      P.ColorScheme = csUnknown;
      P.BitsPerSample = 8;
      P.SamplesPerPixel = 0;
      break;
  }
  P.BitsPerPixel = static_cast<uint8_t>(P.BitsPerSample * P.SamplesPerPixel);
  return true;
}

void TTargaGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  Limits().Length(HeaderSize);
  ReadHeaderProperties(Stream, 0);
  const THeader H = State_->Header;
  // The registry sends only files whose header the content test accepts; anything else that
  // comes here directly is no Targa file.
  if (!HeaderUsable(H)) RaiseInvalidImage();
  // Image type 0 holds no image data: the picture would be blank, of whatever size the header
  // claims.
  if (H.ImageType == 0) RaiseInvalidImage();
  StartPreparing();
  const ReaderLimits Limits = this->Limits();
  const TImageProperties& P = ImageProperties;

  const int B = BytesOf(H.PixelDepth);
  const bool Gray = P.ColorScheme == csGray || P.ColorScheme == csGrayAlpha;
  TLayout Layout = TLayout::Copy;
  TPixelFormat Format = TPixelFormat::pf8bit;
  SetColorSource();
  if (B == 1 || Gray) {
    if (B == 2) Layout = TLayout::GrayOfGrayAlpha;
    SetColorTarget(Gray ? csGray : csIndexed, 8, 1);
  } else if (B == 2) {
    Layout = TLayout::Widen555;
    Format = TPixelFormat::pf24bit;
    SetColorTarget(csBGR, 8, 3);
  } else {
    Format = B == 3 ? TPixelFormat::pf24bit : TPixelFormat::pf32bit;
    SetColorTarget(B == 3 ? csBGR : csBGRA, 8, static_cast<uint8_t>(B));
  }
  Limits.Picture(P.Width, P.Height, PixelFormatBits(Format));

  Stream.Seek(static_cast<int64_t>(Limits.Length(H.IDLength)), TSeekOrigin::soCurrent);
  // The colour map is passed over where it is of no use (a grey or true-colour picture).
  std::vector<uint8_t> Map;
  if (H.ColorMapType == 1) {
    Map.resize(Limits.Length(H.MapLength, BytesOf(H.EntrySize)));
    Stream.ReadBuffer(Map.data(), static_cast<int64_t>(Map.size()));
  }

  // Everything the pixels need must be there before the bitmap is made.
  const int64_t RowBytes = int64_t{H.Width} * B;
  const int64_t Total = RowBytes * H.Height;
  if (IsRunLength(H))
    Limits.Decoded(Total, MostPixelsPerByte);
  else
    Limits.Length(RowBytes, H.Height);

  HPALETTE Palette = nullptr;
  if (Gray) {
    Palette = ColorManager.CreateGrayscalePalette(false);
  } else if (B == 1 && !Map.empty()) {
    if (H.EntrySize == 24 || H.EntrySize == 32) {
      Palette = ColorManager.CreateColorPalette(Map.data(), Map.size(), H.EntrySize == 24 ? plTriple8 : plQuad8,
                                                H.MapLength, true);
    } else {
      std::vector<TPaletteEntry> Entries(std::min<size_t>(H.MapLength, 256));
      for (size_t I = 0; I < Entries.size(); ++I) {
        const unsigned W = GetLE16(Map.data() + 2 * I);
        Entries[I] = TPaletteEntry{Widen5(W >> 10), Widen5(W >> 5), Widen5(W), 0};
      }
      Palette = CreatePalette(Entries.data(), static_cast<int>(Entries.size()));
    }
  } else if (B == 1) {
    // Indices without a colour map to give them colours: shown as grey levels rather than the
    // black picture an empty palette would give.
    Palette = ColorManager.CreateGrayscalePalette(false);
  }
  PrepareBitmap(Palette, Format);

  // The whole pixel block at once: run-length packets may run on from one row into the next.
  std::vector<uint8_t> Pixels;
  if (IsRunLength(H)) {
    // Every pixel a packet of its own is as long as the packets can be.
    const int64_t Most = Total + Total / B;
    std::vector<uint8_t> Packed(Limits.Length(std::min<int64_t>(Most, int64_t(ReaderLimits::Remaining(Stream)))));
    Stream.ReadBuffer(Packed.data(), static_cast<int64_t>(Packed.size()));
    Pixels.resize(Limits.Buffer(Total));
    TTargaRLEDecoder Decoder(H.PixelDepth);
    const uint8_t* Source = Packed.data();
    uint8_t* Dest = Pixels.data();
    Decoder.DecodeInit();
    Decoder.Decode(Source, Dest, static_cast<int64_t>(Packed.size()), Total);
    Decoder.DecodeEnd();
    // Packets that end before the picture does: the file is cut short.
    if (Decoder.DecodedSize() < Total) Limits.Fail();
  } else {
    Pixels.resize(Limits.Length(Total));
    Stream.ReadBuffer(Pixels.data(), Total);
  }

  const bool FromTop = (H.Descriptor & TopDown) != 0;
  const bool Mirror = (H.Descriptor & RightToLeft) != 0;
  for (int64_t Y = 0; Y < H.Height; ++Y) {
    const int32_t Target = static_cast<int32_t>(FromTop ? Y : H.Height - 1 - Y);
    PutRow(Pixels.data() + Y * RowBytes, ScanLine(Target), H.Width, B, Layout, Mirror);
    NotifyRow(static_cast<uint32_t>(Y));
  }
  Notify(TProgressStage::psEnding, 0, false, "");
}

void TTargaGraphic::SaveToStream(TStream& Stream) const { SaveToStreamCompressed(Stream, true); }

void TTargaGraphic::SaveToStreamCompressed(TStream& Stream, bool Compressed) const {
  // Progress is the graphic's event, which a const writer still fires.
  auto* Self = const_cast<TTargaGraphic*>(this);
  TRect R = Rect(0, 0, Width(), 1);
  Self->Progress(Self, TProgressStage::psStarting, 0, false, R, rsPreparing);

  // 1- and 4-bit bitmaps are written as 8 bits, and 5-6-5 ones as the format's 5-5-5.
  TBitmap Converted;
  const TBitmap* Source = this;
  const TPixelFormat F = PixelFormat();
  if (F == TPixelFormat::pf1bit || F == TPixelFormat::pf4bit || F == TPixelFormat::pf16bit) {
    Converted.Assign(this);
    Converted.SetPixelFormat(F == TPixelFormat::pf16bit ? TPixelFormat::pf15bit : TPixelFormat::pf8bit);
    Source = &Converted;
  }
  const int B = Source->BitCount() / 8;
  if (Source->Empty()) return;

  uint8_t Head[HeaderSize] = {};
  Head[1] = B == 1 ? 1 : 0;
  Head[2] = static_cast<uint8_t>((B == 1 ? 1 : 2) + (Compressed ? 8 : 0));
  Put16(Head + 5, 256);
  Head[7] = 24;
  Put16(Head + 12, Source->Width());
  Put16(Head + 14, Source->Height());
  Head[16] = static_cast<uint8_t>(8 * B);
  // The bitmap keeps its rows bottom-up, so the top row comes first.
  Head[17] = TopDown;
  Stream.WriteBuffer(Head, HeaderSize);
  if (B == 1) {
    // Entries the bitmap's palette does not have are black.
    TPaletteEntry Entries[256] = {};
    GetPaletteEntries(Source->GetPalette(), 0, 256, Entries);
    uint8_t Map[256 * 3];
    for (int I = 0; I < 256; ++I) {
      Map[I * 3] = Entries[I].peBlue;
      Map[I * 3 + 1] = Entries[I].peGreen;
      Map[I * 3 + 2] = Entries[I].peRed;
    }
    Stream.WriteBuffer(Map, sizeof Map);
  }
  Self->Progress(Self, TProgressStage::psEnding, 0, false, R, "");
  Self->Progress(Self, TProgressStage::psStarting, 0, false, R, rsTransfering);

  const int64_t RowBytes = int64_t{Source->Width()} * B;
  std::vector<uint8_t> Packed(Compressed ? static_cast<size_t>(2 * RowBytes) : 0);
  TTargaRLEDecoder Encoder(8 * B);
  for (int32_t Y = 0; Y < Source->Height(); ++Y) {
    const uint8_t* Row = Source->ScanLine(Y);
    if (Compressed) {
      uint32_t Stored = 0;
      Encoder.Encode(Row, Packed.data(), Packed.size(), static_cast<uint32_t>(Source->Width()), Stored);
      Stream.WriteBuffer(Packed.data(), Stored);
    } else {
      Stream.WriteBuffer(Row, RowBytes);
    }
    Self->Progress(Self, TProgressStage::psRunning, 0, false, R, "");
    R.Top += 1;
    R.Bottom += 1;
  }
  Self->Progress(Self, TProgressStage::psEnding, 0, false, R, "");
}

}  // namespace mq
