// PNG: the chunk stream with every chunk it reads checked against its CRC, the image data
// inflated across its IDAT chunks as one zlib stream, the row filters undone, Adam7 passes put
// in place through the colour manager's pixel masks, palettes, gamma, background and
// transparent colours. This reader serves the PNG files the imaging layer refuses, so it is
// lenient where a file can still be shown and strict where reading on would mean guessing.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/core/ByteOrder.h"
#include "platform/graphics/GammaTable.h"
#include "readers/GraphicCompression.h"
#include "readers/GraphicReaders.h"
#include "readers/GraphicStrings.h"

namespace mq {

namespace {

constexpr uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// The largest factor by which deflate can expand its input: a picture whose rows need more than
// that of the data the file still holds is refused before its bitmap is made.
constexpr int64_t MaxInflateExpansion = 1032;

constexpr TColor NoTransparentColor = 0x1FFFFFFF;

// Chunk types are compared without regard to the case of their letters (bit 5 of each byte).
bool SameType(const uint8_t* Type, const char* Name) {
  for (int I = 0; I < 4; ++I)
    if (((Type[I] ^ static_cast<uint8_t>(Name[I])) & ~0x20) != 0) return false;
  return true;
}
// Critical chunks have an upper-case first letter.
bool IsCriticalType(const uint8_t* Type) { return (Type[0] & 0x20) == 0; }

struct TAdam7Pass {
  uint32_t RowStart, RowStep, ColumnStart, ColumnStep;
  uint8_t Mask;  // the pass's pixels within each group of eight, first pixel in bit 7
};
constexpr TAdam7Pass Adam7[7] = {
    {0, 8, 0, 8, 0x80}, {0, 8, 4, 8, 0x08}, {4, 8, 0, 4, 0x88}, {0, 4, 2, 4, 0x22},
    {2, 4, 0, 2, 0xAA}, {0, 2, 1, 2, 0x55}, {1, 2, 0, 1, 0xFF},
};

// Bytes of a filtered row of Pixels pixels, its filter-type byte included.
uint64_t FilteredRowSize(uint64_t Pixels, uint32_t Depth, uint32_t Samples) {
  return (Pixels * Depth + 7) / 8 * Samples + 1;
}

uint8_t PaethPredictor(uint8_t A, uint8_t B, uint8_t C) {
  const int P = A + B - C;
  const int PA = std::abs(P - A), PB = std::abs(P - B), PC = std::abs(P - C);
  if (PA <= PB && PA <= PC) return A;
  return PB <= PC ? B : C;
}

// Undoes one row filter in place: Count bytes of Line with Prior the row above (zeros at the
// start of a pass) and BPP the byte distance of a whole pixel; bytes left of the row count as 0.
// Filter types of 5 and more leave the row as it is.
void ApplyFilter(uint8_t Filter, uint8_t* Line, size_t Count, size_t BPP, const uint8_t* Prior) {
  switch (Filter) {
    case 1:
      for (size_t I = BPP; I < Count; ++I) Line[I] = static_cast<uint8_t>(Line[I] + Line[I - BPP]);
      break;
    case 2:
      for (size_t I = 0; I < Count; ++I) Line[I] = static_cast<uint8_t>(Line[I] + Prior[I]);
      break;
    case 3:
      for (size_t I = 0; I < Count; ++I) {
        const unsigned Left = I >= BPP ? Line[I - BPP] : 0;
        Line[I] = static_cast<uint8_t>(Line[I] + ((Left + Prior[I]) >> 1));
      }
      break;
    case 4:
      for (size_t I = 0; I < Count; ++I) {
        const uint8_t Left = I >= BPP ? Line[I - BPP] : 0;
        const uint8_t UpperLeft = I >= BPP ? Prior[I - BPP] : 0;
        Line[I] = static_cast<uint8_t>(Line[I] + PaethPredictor(Left, Prior[I], UpperLeft));
      }
      break;
    default:
      break;
  }
}

struct TPaletteDeleter {
  void operator()(TPaletteObject* P) const { DeletePalette(P); }
};
using TOwnedPalette = std::unique_ptr<TPaletteObject, TPaletteDeleter>;

}  // namespace

// What the reader keeps while it reads: the chunk it is in, the inflater and the colours the
// ancillary chunks gave.
struct TPNGGraphic::TState {
  TState(TStream& S, const ReaderLimits& L) : Stream(S), Limits(L) {}

  TStream& Stream;
  ReaderLimits Limits;

  // The chunk last read: its length and type, and the running CRC of its type and data.
  uint32_t Length = 0;
  uint8_t Type[4] = {};
  uint32_t CRC = 0;
  std::vector<uint8_t> RawBuffer;  // data of the last chunk read

  std::unique_ptr<TLZ77Decoder> Decoder;
  const uint8_t* CurrentSource = nullptr;  // next IDAT byte for the inflater
  uint32_t IDATSize = 0;                   // bytes of it not yet consumed

  uint8_t IHDR[13] = {};
  uint32_t Width = 0, Height = 0;
  uint8_t Depth = 0, ColorType = 0, Interlace = 0;

  bool ColorManagerReady = false;  // set up by PLTE (indexed files) or by the image data
  uint32_t SourceBPP = 1;          // bytes per whole pixel, the filter distance
  TOwnedPalette Palette;
  TColor TransparentColor = NoTransparentColor;
  TColor BackgroundColor = clWhite;
  int32_t BackgroundIndex = -1;  // the bKGD index in the bitmap's palette, when it has one
  bool ImageDone = false;

  bool Is(const char* Name) const { return SameType(Type, Name); }

  // The next chunk's length and type. A stream that ends where a chunk would start reads as
  // IEND: the chunks before it are whole, and what they hold can still be shown.
  void ReadChunkHeader() {
    const uint64_t Left = ReaderLimits::Remaining(Stream);
    if (Left == 0) {
      Length = 0;
      std::memcpy(Type, "IEND", 4);
      CRC = 0;
      return;
    }
    uint8_t H[8];
    if (Left < sizeof H) Limits.Fail();
    Stream.ReadBuffer(H, sizeof H);
    Length = GetBE32(H);
    std::memcpy(Type, H + 4, 4);
    CRC = static_cast<uint32_t>(crc32(0, Type, 4));
  }

  // The chunk's data into RawBuffer (its length checked against the file first) and its CRC.
  void ReadChunkData() {
    Limits.Length(int64_t{Length} + 4);
    RawBuffer.resize(Length);
    uint8_t Stored[4];
    if (Length != 0) Stream.ReadBuffer(RawBuffer.data(), Length);
    Stream.ReadBuffer(Stored, sizeof Stored);
    // zlib answers its initial value for an empty buffer, so an empty chunk's CRC stays as is.
    if (Length != 0) CRC = static_cast<uint32_t>(crc32(CRC, RawBuffer.data(), Length));
    if (CRC != GetBE32(Stored)) RaiseReaderErrorFmt(rsCRCError, {"PNG"});
  }

  void SkipChunk() {
    Limits.Length(int64_t{Length} + 4);
    Stream.Seek(int64_t{Length} + 4, TSeekOrigin::soCurrent);
  }
};

MQ_READER_CLASS_INFO(TPNGGraphic);

TPNGGraphic::TPNGGraphic() = default;
TPNGGraphic::~TPNGGraphic() = default;

const char* TPNGGraphic::FormatName() const { return "PNG"; }

bool TPNGGraphic::IsReadableStream(TStream& Stream) {
  const int64_t Here = Stream.Position();
  if (ReaderLimits::Remaining(Stream) <= sizeof PngSignature) return false;
  uint8_t B[sizeof PngSignature];
  const bool Read = Stream.Read(B, sizeof B) == sizeof B;
  Stream.SetPosition(Here);
  return Read && std::memcmp(B, PngSignature, sizeof B) == 0;
}

bool TPNGGraphic::ReadHeaderProperties(TStream& S, uint32_t ImageIndex) {
  TReaderGraphic::ReadHeaderProperties(S, ImageIndex);
  Stream = &S;
  State_ = std::make_unique<TState>(S, Limits());
  TState& St = *State_;
  uint8_t Signature[sizeof PngSignature];
  if (!ReadExact(S, Signature, sizeof Signature) || std::memcmp(Signature, PngSignature, sizeof Signature) != 0)
    return false;

  St.ReadChunkHeader();
  if (!St.Is("IHDR")) return false;
  St.ReadChunkData();
  // Width, height, depth, colour type, compression, filter and interlace methods: a shorter
  // IHDR has no picture to describe.
  if (St.Length < sizeof St.IHDR) return false;
  std::memcpy(St.IHDR, St.RawBuffer.data(), sizeof St.IHDR);
  St.Width = GetBE32(St.IHDR);
  St.Height = GetBE32(St.IHDR + 4);
  St.Depth = St.IHDR[8];
  St.ColorType = St.IHDR[9];
  St.Interlace = St.IHDR[12];
  if (St.Width == 0 || St.Height == 0) return false;

  TImageProperties& P = ImageProperties;
  P.Options |= ifBigEndian;
  P.Width = St.Width;
  P.Height = St.Height;
  P.Compression = St.IHDR[10] == 0 ? icDeflate : icUnknown;
  P.BitsPerSample = St.Depth;
  switch (St.ColorType) {
    case 0: P.ColorScheme = csGray; P.SamplesPerPixel = 1; break;
    case 2: P.ColorScheme = csRGB; P.SamplesPerPixel = 3; break;
    case 3: P.ColorScheme = csIndexed; P.SamplesPerPixel = 1; break;
    case 4: P.ColorScheme = csGrayAlpha; P.SamplesPerPixel = 2; break;
    case 6: P.ColorScheme = csRGBA; P.SamplesPerPixel = 4; break;
    default: P.ColorScheme = csUnknown; P.SamplesPerPixel = 1; break;
  }
  // The field holds a byte; depths no colour type allows are refused when the pixels are set up.
  P.BitsPerPixel = static_cast<uint8_t>(std::min(255, P.SamplesPerPixel * St.Depth));
  P.FilterMode = St.IHDR[11];
  P.Interlaced = St.Interlace != 0;
  P.HasAlpha = P.ColorScheme == csGrayAlpha || P.ColorScheme == csRGBA || P.ColorScheme == csBGRA;

  for (;;) {
    St.ReadChunkHeader();
    if (St.Is("IEND")) break;
    if (!St.Is("gAMA")) {
      St.SkipChunk();
      continue;
    }
    St.ReadChunkData();
    // A gAMA shorter than its value says nothing.
    if (St.Length < 4) continue;
    P.FileGamma = PngGamma(GetBE32(St.RawBuffer.data()));
    break;
  }
  return true;
}

uint32_t TPNGGraphic::SetupColorManager(uint8_t ColorType, uint8_t BitDepth) {
  // Each colour type: the depths it allows (bit n for a depth of n), the file's layout and the
  // bitmap's, and whether the bitmap shows levels of gray through a ramp of its own. The bitmap
  // takes at most 8 bits a sample, two-bit samples as four.
  static constexpr struct {
    uint8_t ColorType;
    uint32_t Depths;
    TColorScheme Source, Target;
    bool GrayPalette;
  } Layouts[] = {
      {0, 0x10116, csGray, csGray, true},       {2, 0x10100, csRGB, csBGR, false},
      {3, 0x00116, csIndexed, csIndexed, false}, {4, 0x10100, csGrayAlpha, csIndexed, true},
      {6, 0x10100, csRGBA, csBGRA, false},
  };
  const auto* L = std::find_if(std::begin(Layouts), std::end(Layouts), [&](const auto& E) {
    return E.ColorType == ColorType && BitDepth <= 16 && (E.Depths >> BitDepth & 1) != 0;
  });
  if (L == std::end(Layouts)) RaiseReaderErrorFmt(rsInvalidColorFormat, {"PNG"});
  const TColorScheme Source = L->Source, Target = L->Target;
  const uint8_t TargetBits = BitDepth == 2 ? 4 : std::min<uint8_t>(BitDepth, 8);
  const bool GrayPalette = L->GrayPalette;
  const uint32_t BPP = std::max(1u, static_cast<uint32_t>(ColorSchemeSampleCount(Source)) * BitDepth / 8);
  ColorManager.SetSourceColorScheme(Source);
  ColorManager.SetSourceBitsPerSample(BitDepth);
  ColorManager.SetSourceSamplesPerPixel(static_cast<uint8_t>(ColorSchemeSampleCount(Source)));
  ColorManager.SetTargetColorScheme(Target);
  ColorManager.SetTargetBitsPerSample(TargetBits);
  ColorManager.SetTargetSamplesPerPixel(static_cast<uint8_t>(ColorSchemeSampleCount(Target)));
  SetPixelFormat(ColorManager.GetPixelFormat(1));
  if (GrayPalette) State_->Palette.reset(ColorManager.CreateGrayscalePalette(false));
  State_->ColorManagerReady = true;
  return BPP;
}

void TPNGGraphic::LoadPalette() {
  TState& St = *State_;
  if (St.Length % 3 != 0) RaiseReaderErrorFmt(rsInvalidPalette, {"PNG"});
  St.ReadChunkData();
  if (St.ColorType != 3) return;  // a suggested palette for a true-colour picture
  if (St.Length == 0) RaiseReaderErrorFmt(rsInvalidPalette, {"PNG"});
  St.SourceBPP = SetupColorManager(3, St.Depth);
  // As many entries as the depth can index, those the chunk does not hold black, so that no
  // index reads past the palette.
  St.Palette.reset(ColorManager.CreateColorPalette(St.RawBuffer.data(), St.RawBuffer.size(), plTriple8,
                                                   1u << St.Depth, false));
}

void TPNGGraphic::LoadBackgroundColor() {
  TState& St = *State_;
  St.ReadChunkData();
  const uint8_t* D = St.RawBuffer.data();
  const uint32_t Max = St.Depth >= 16 ? 0xFFFF : (1u << St.Depth) - 1;
  // A sample as the bitmap holds it: 16 bits narrowed as the colour manager narrows them, two
  // bits spread over the four of the bitmap's indices.
  const auto Sample = [&](const uint8_t* P) -> int32_t {
    const uint16_t V = GetBE16(P);
    if (V > Max) return -1;
    if (St.Depth == 16) return Narrow16(V);
    return St.Depth == 2 ? V * 15 / 3 : V;
  };
  switch (St.ColorType) {
    case 0:
    case 4:
      // A gray level: the index of that level in the bitmap's gray ramp.
      if (St.Length >= 2) St.BackgroundIndex = Sample(D);
      break;
    case 2:
    case 6:
      if (St.Length >= 6) {
        const int32_t R = Sample(D), G = Sample(D + 2), B = Sample(D + 4);
        if (R >= 0 && G >= 0 && B >= 0)
          St.BackgroundColor = RGB(static_cast<uint8_t>(R), static_cast<uint8_t>(G), static_cast<uint8_t>(B));
      }
      break;
    default:
      if (St.Length >= 1 && D[0] <= Max) St.BackgroundIndex = St.Depth == 2 ? D[0] * 5 : D[0];
      break;
  }
}

void TPNGGraphic::LoadTransparency() {
  TState& St = *State_;
  St.ReadChunkData();
  const uint8_t* D = St.RawBuffer.data();
  const auto Level = [&](const uint8_t* P) -> uint8_t {
    const uint16_t V = GetBE16(P);
    if (St.Depth == 16) return static_cast<uint8_t>(V * 255u / 65535u);
    if (St.Depth == 2) return static_cast<uint8_t>(V * 15 / 3);
    return static_cast<uint8_t>(V);
  };
  if (St.ColorType == 0 && St.Length >= 2) {
    const uint8_t G = Level(D);
    St.TransparentColor = RGB(G, G, G);
  } else if (St.ColorType == 2 && St.Length >= 6) {
    St.TransparentColor = RGB(Level(D), Level(D + 2), Level(D + 4));
  }
  // Gray with alpha and RGBA carry their own; an indexed picture's table has no use here.
}

void TPNGGraphic::FillBackground() {
  TState& St = *State_;
  const int Bits = BitCount();
  const int32_t W = Width(), H = Height();
  if (Bits == 24 || Bits == 32) {
    TColor C = St.BackgroundColor;
    // The same curve as the pixels it shows through between.
    if (ColorManager.TargetOptions & coGammaCorrect) {
      const auto& G = ColorManager.GammaTable();
      C = RGB(G[GetRValue(C)], G[GetGValue(C)], G[GetBValue(C)]);
    }
    const uint8_t Pixel[4] = {GetBValue(C), GetGValue(C), GetRValue(C), 0};
    const size_t Step = static_cast<size_t>(Bits / 8);
    for (int32_t Y = 0; Y < H; ++Y) {
      uint8_t* Row = ScanLine(Y);
      for (int32_t X = 0; X < W; ++X) std::memcpy(Row + static_cast<size_t>(X) * Step, Pixel, Step);
    }
    return;
  }
  int32_t Index = St.BackgroundIndex;
  const int Entries = PaletteEntryCount(GetPalette());
  if (Index < 0 || Index >= (1 << Bits) || Index >= Entries) {
    // No usable bKGD: the entry nearest to white.
    std::vector<TPaletteEntry> Pal(static_cast<size_t>(std::max(Entries, 0)));
    if (Entries > 0) GetPaletteEntries(GetPalette(), 0, Entries, Pal.data());
    int Best = 0, BestDistance = 1 << 30;
    for (int I = 0; I < Entries; ++I) {
      const int DR = 255 - Pal[I].peRed, DG = 255 - Pal[I].peGreen, DB = 255 - Pal[I].peBlue;
      const int D = DR * DR + DG * DG + DB * DB;
      if (D < BestDistance) Best = I, BestDistance = D;
    }
    Index = Best;
  }
  uint8_t Fill = static_cast<uint8_t>(Index);
  if (Bits == 1) Fill = Index ? 0xFF : 0x00;
  if (Bits == 4) Fill = static_cast<uint8_t>(Index * 0x11);
  const size_t RowBytes = static_cast<size_t>(RowSize());
  for (int32_t Y = 0; Y < H; ++Y) std::memset(ScanLine(Y), Fill, RowBytes);
}

bool TPNGGraphic::DecodeIDAT(uint8_t* Dest, uint32_t Count) {
  TState& St = *State_;
  TLZ77Decoder& Z = *St.Decoder;
  uint8_t* Out = Dest;
  const auto Wanted = [&] { return Count - static_cast<uint32_t>(Out - Dest); };
  for (;;) {
    if (St.IDATSize == 0) {
      // Empty IDAT chunks are passed over; with no IDAT left the data ended early.
      while (St.IDATSize == 0) {
        if (!St.Is("IDAT")) return false;
        St.ReadChunkData();
        St.CurrentSource = St.RawBuffer.data();
        St.IDATSize = St.Length;
        St.ReadChunkHeader();
      }
    }
    Z.Decode(St.CurrentSource, Out, St.IDATSize, Wanted());
    St.IDATSize = Z.AvailableInput();
    const int32_t Result = Z.ZLibResult();
    if (Result == Z_STREAM_END) break;
    if (Result != Z_OK) RaiseReaderErrorFmt(rsCompressionError, {"PNG"});
    if (Wanted() == 0) return true;
  }
  if (Wanted() != 0 || St.IDATSize != 0) RaiseReaderErrorFmt(rsExtraCompressedData, {"PNG"});
  return true;
}

void TPNGGraphic::LoadIDAT() {
  TState& St = *State_;
  Notify(TProgressStage::psStarting, 0, false, rsTransfering);
  if (!St.ColorManagerReady) {
    St.SourceBPP = SetupColorManager(St.ColorType, St.Depth);
    // An indexed picture without its palette has no colours to show.
    if (St.ColorType == 3) RaiseReaderErrorFmt(rsInvalidPalette, {"PNG"});
  }
  const uint32_t Depth = St.Depth;
  const uint32_t Samples = Depth == 16 ? St.SourceBPP / 2 : St.SourceBPP;
  const uint32_t W = St.Width, H = St.Height;

  Limits().Picture(W, H, BitCount());
  const uint64_t RowBytes = FilteredRowSize(W, Depth, Samples);
  uint64_t DataBytes = 0;
  if (St.Interlace == 1) {
    for (const TAdam7Pass& Pass : Adam7) {
      if (W <= Pass.ColumnStart || H <= Pass.RowStart) continue;
      const uint64_t Columns = (W + Pass.ColumnStep - 1 - Pass.ColumnStart) / Pass.ColumnStep;
      const uint64_t Rows = (H + Pass.RowStep - 1 - Pass.RowStart) / Pass.RowStep;
      DataBytes += FilteredRowSize(Columns, Depth, Samples) * Rows;
    }
  } else {
    DataBytes = RowBytes * H;
  }
  // The rows stream through two buffers, so only the data bound limits them.
  if (DataBytes / MaxInflateExpansion > ReaderLimits::Remaining(St.Stream)) Limits().Fail();
  std::vector<uint8_t> Current(Limits().Buffer(static_cast<int64_t>(RowBytes)), 0);
  std::vector<uint8_t> Previous(Current.size(), 0);

  if (St.Palette) SetPalette(St.Palette.release());
  SetSize(static_cast<int32_t>(W), static_cast<int32_t>(H));
  FillBackground();
  if (St.TransparentColor != NoTransparentColor) SetTransparent(true);

  const size_t TargetSize = static_cast<size_t>(RowSize());
  uint64_t RowsDecoded = 0;
  // One filtered row of Size bytes into Current, converted into the scan line of row Y with the
  // pass mask; false when the image data ended before the row was whole.
  const auto Row = [&](uint32_t Y, uint64_t Size, uint8_t Mask) {
    if (!DecodeIDAT(Current.data(), static_cast<uint32_t>(Size))) return false;
    ApplyFilter(Current[0], Current.data() + 1, Size - 1, St.SourceBPP, Previous.data() + 1);
    ColorManager.ConvertRow(Current.data() + 1, Size - 1, ScanLine(static_cast<int32_t>(Y)), TargetSize, W, Mask);
    std::swap(Current, Previous);
    ++RowsDecoded;
    return true;
  };
  bool Whole = true;
  if (St.Interlace == 1) {
    for (size_t P = 0; P < std::size(Adam7) && Whole; ++P) {
      const TAdam7Pass& Pass = Adam7[P];
      if (W <= Pass.ColumnStart) continue;
      const uint64_t Columns = (W + Pass.ColumnStep - 1 - Pass.ColumnStart) / Pass.ColumnStep;
      const uint64_t Size = FilteredRowSize(Columns, Depth, Samples);
      std::fill(Previous.begin(), Previous.begin() + static_cast<std::ptrdiff_t>(Size), 0);
      for (uint32_t Y = Pass.RowStart; Y < H && Whole; Y += Pass.RowStep) {
        Whole = Row(Y, Size, Pass.Mask);
        if (Whole && P == std::size(Adam7) - 1) NotifyRow(Y);
      }
    }
  } else {
    for (uint32_t Y = 0; Y < H && Whole; ++Y) {
      Whole = Row(Y, RowBytes, 0xFF);
      if (Whole) NotifyRow(Y);
    }
  }
  // Rows the data did not reach keep the background; a picture with none at all is no picture.
  if (RowsDecoded == 0) RaiseReaderErrorFmt(rsCompressionError, {"PNG"});
  while (St.Is("IDAT")) {
    St.ReadChunkData();
    St.ReadChunkHeader();
  }
  St.ImageDone = true;
}

void TPNGGraphic::LoadFromStream(TStream& S) {
  BeginLoad(S);
  // A reader loads one picture; what an earlier load set up must not shape this one.
  ColorManager = TColorManager();
  struct TStateRelease {
    std::unique_ptr<TState>& State;
    ~TStateRelease() { State.reset(); }
  } Release{State_};
  if (!ReadHeaderProperties(S, 0)) RaiseInvalidImage();
  TState& St = *State_;
  S.SetPosition(BasePosition + static_cast<int64_t>(sizeof PngSignature));
  StartPreparing();
  St.ReadChunkHeader();
  St.ReadChunkData();
  ColorManager.SourceOptions = coSwapBytes;
  if (ImageProperties.Compression != icDeflate)
    RaiseReaderErrorFmt(rsNotSupported, {rsCompressionScheme, "PNG"});
  St.Decoder = std::make_unique<TLZ77Decoder>(Z_PARTIAL_FLUSH, false);
  St.Decoder->DecodeInit();

  St.ReadChunkHeader();
  for (;;) {
    if (St.Is("IDAT") && !St.ImageDone) {
      Notify(TProgressStage::psEnding, 0, false, "");
      LoadIDAT();
      // The chunk after the image data is taken as any other chunk below.
    } else if (St.Is("PLTE") && !St.ImageDone) {
      LoadPalette();
      St.ReadChunkHeader();
      continue;
    } else if (St.Is("gAMA")) {
      St.ReadChunkData();
      if (St.Length >= 4 && !St.ImageDone) {
        ColorManager.SetGamma(PngGamma(GetBE32(St.RawBuffer.data())), StandardDisplayGamma);
        ColorManager.TargetOptions |= coGammaCorrect;
        ImageProperties.Options |= ifHasGamma;
      }
      St.ReadChunkHeader();
      continue;
    } else if (St.Is("bKGD")) {
      LoadBackgroundColor();
      St.ReadChunkHeader();
      continue;
    } else if (St.Is("tRNS")) {
      LoadTransparency();
      St.ReadChunkHeader();
      continue;
    }
    if (St.Is("IEND")) break;
    // Image data after the picture is whole (a second run of IDAT chunks) is passed over.
    if (IsCriticalType(St.Type) && !(St.Is("IDAT") && St.ImageDone))
      RaiseReaderError(rsUnknownCriticalChunk);
    St.SkipChunk();
    St.ReadChunkHeader();
  }
  // A file whose chunks hold no image data has no picture.
  if (!St.ImageDone) RaiseInvalidImage();
  St.Decoder->DecodeEnd();
  Notify(TProgressStage::psEnding, 0, false, "");
}

}  // namespace mq
