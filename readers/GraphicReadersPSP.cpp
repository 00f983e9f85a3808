// Paint Shop Pro, major versions 3 and later: a walk over the file's blocks that takes the
// palette of the colour block and the channels of the first raster layer, raw, run-length or
// zlib, and converts them row by row.
//
// Every block says how long it is; the walk goes from one block to the next by that length in
// 64-bit positions, so every step moves forward and the walk ends with the file. Channels are
// decoded into buffers of the size the layer's rows need (never of a size the file merely
// claims), and a layer's stored rectangle is placed on the canvas where the layer puts it.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/core/ByteOrder.h"
#include "platform/graphics/GammaTable.h"
#include "readers/GraphicCompression.h"
#include "readers/GraphicReaders.h"
#include "readers/GraphicStrings.h"

namespace mq {

namespace {

constexpr int64_t FileHeaderSize = 36;
constexpr char Signature[] = "Paint Shop Pro Image File";
constexpr size_t SignatureLength = sizeof Signature - 1;
constexpr int64_t AttributesSize = 42;
constexpr int64_t LayerInfoSize = 115;
constexpr int64_t Version3NameSize = 256;
constexpr int64_t ChannelFieldsSize = 12;
constexpr uint32_t MaxPaletteEntries = 256;

enum : uint16_t {
  GeneralAttributesBlock = 0,
  ColorBlock = 2,
  LayerStartBlock = 3,
  LayerBlock = 4,
  ChannelBlock = 5,
};

// Bitmap types of a channel: the layer's own pixels, and its transparency, which shares the
// layer's rectangle. Masks, selections and thumbnails have rectangles of their own.
enum : uint16_t { ImageBitmap = 0, TransparencyMaskBitmap = 1 };

// The most a channel can give per stored byte: raw 1; run-length 127 from 2; deflate 1032.
constexpr uint64_t Expansion[3] = {1, 64, 1032};

int32_t LeInt32(const uint8_t* P) { return static_cast<int32_t>(GetLE32(P)); }

// The resolution as the record's single, infinite beyond its range and 0 for a NaN.
float ResolutionOf(double V) { return std::isnan(V) ? 0 : ToSingle(V); }

bool SignatureMatches(const uint8_t* H) {
  for (size_t I = 0; I < SignatureLength; ++I)
    if (std::tolower(H[I]) != std::tolower(static_cast<unsigned char>(Signature[I]))) return false;
  return true;
}

// A block header: identifier, type, (version 3: initial data length), total length.
struct TBlock {
  uint16_t Type = 0;
  int64_t Body = 0;  // where its contents start
  int64_t Next = 0;  // where the next block starts
};

// False at the end of the stream and where no block identifier stands.
bool ReadBlockHeader(TStream& S, uint16_t Major, TBlock& B) {
  const int64_t Size = Major == 3 ? 14 : 10;
  uint8_t H[14];
  if (!ReadExact(S, H, Size) || H[0] != '~') return false;
  B.Type = GetLE16(H + 4);
  B.Body = S.Position();
  B.Next = B.Body + GetLE32(H + Size - 4);  // past the header: every step moves forward
  return true;
}

// Bytes of one stored channel row of Width pixels.
int64_t ChannelRowSize(uint16_t Depth, int64_t Width) {
  switch (Depth) {
    case 1:
      return (Width + 7) / 8;
    case 4:
      return Width / 2 + 1;  // also for even widths
    default:  // 8, and the planes of 24
      return Width;
  }
}

uint32_t PixelAt(const uint8_t* Row, int64_t X, int Bits) {
  if (Bits == 8) return Row[X];
  const int PerByte = 8 / Bits;
  const int Shift = 8 - Bits * (static_cast<int>(X % PerByte) + 1);
  return (Row[X / PerByte] >> Shift) & ((1u << Bits) - 1);
}

void SetPixelAt(uint8_t* Row, int64_t X, int Bits, uint32_t Value) {
  if (Bits == 8) {
    Row[X] = static_cast<uint8_t>(Value);
    return;
  }
  const int PerByte = 8 / Bits;
  const int Shift = 8 - Bits * (static_cast<int>(X % PerByte) + 1);
  uint8_t& B = Row[X / PerByte];
  B = static_cast<uint8_t>((B & ~(((1u << Bits) - 1) << Shift)) | (Value << Shift));
}

}  // namespace

// What the header parser found beyond the record.
struct TPSPGraphic::TState {
  uint16_t Major = 0;
  uint16_t Depth = 0;
  uint16_t CompressionCode = 0;
  int64_t FirstBlockEnd = 0;
};

namespace {

// The loader's working state: the palette and the first raster layer's channels, each of the
// layer's stored rectangle (Width x Height pixels at Left, Top of the canvas).
struct TLayer {
  int64_t Left = 0, Top = 0, Width = 0, Height = 0, RowSize = 0;
  uint16_t ChannelCount = 0;
  std::vector<uint8_t> Image[4];  // composite, red, green, blue
  std::vector<uint8_t> Transparency;
};

}  // namespace

MQ_READER_CLASS_INFO(TPSPGraphic);

TPSPGraphic::TPSPGraphic() : State_(std::make_unique<TState>()) {}
TPSPGraphic::~TPSPGraphic() = default;

bool TPSPGraphic::IsReadableStream(TStream& Stream) {
  const int64_t Here = Stream.Position();
  uint8_t H[FileHeaderSize];
  bool Ok = false;
  if (ReaderLimits::Remaining(Stream) > static_cast<uint64_t>(FileHeaderSize) &&
      Stream.Read(H, FileHeaderSize) == FileHeaderSize)
    Ok = SignatureMatches(H) && GetLE16(H + 32) >= 3;
  Stream.Seek(Here, TSeekOrigin::soBeginning);
  return Ok;
}

const char* TPSPGraphic::FormatName() const { return "PSP"; }

bool TPSPGraphic::ReadHeaderProperties(TStream& Stream, uint32_t ImageIndex) {
  TReaderGraphic::ReadHeaderProperties(Stream, ImageIndex);
  TState& St = *State_;
  St = TState{};
  uint8_t H[FileHeaderSize];
  if (!ReadExact(Stream, H, FileHeaderSize) || !SignatureMatches(H)) return false;
  St.Major = GetLE16(H + 32);
  if (St.Major < 3) return false;
  // The first block holds the general image attributes, after a chunk length from version 4 on.
  TBlock B;
  if (!ReadBlockHeader(Stream, St.Major, B) || B.Type != GeneralAttributesBlock) return false;
  if (St.Major > 3) Stream.Seek(4, TSeekOrigin::soCurrent);
  uint8_t A[AttributesSize];
  if (!ReadExact(Stream, A, AttributesSize)) return false;
  St.FirstBlockEnd = B.Next;
  Stream.Seek(B.Next, TSeekOrigin::soBeginning);

  TImageProperties& P = ImageProperties;
  P.Version = St.Major;
  P.Width = GetLE32(A);
  P.Height = GetLE32(A + 4);
  double Resolution;
  std::memcpy(&Resolution, A + 8, 8);
  const float Dpi = ResolutionOf(A[16] == 2 ? Resolution * 2.54 : Resolution);
  P.XResolution = Dpi;
  P.YResolution = Dpi;
  St.CompressionCode = GetLE16(A + 17);
  static const TImageCompression Compressions[] = {icNone, icRLE, icDeflate, icJPEG};
  P.Compression = St.CompressionCode < 4 ? Compressions[St.CompressionCode] : icUnknown;
  St.Depth = GetLE16(A + 19);
  if (St.Depth == 24) {
    P.BitsPerSample = 8;
    P.SamplesPerPixel = 3;
    P.ColorScheme = csRGB;
  } else {
    P.BitsPerSample = St.Depth <= 255 ? static_cast<uint8_t>(St.Depth) : 0;
    P.SamplesPerPixel = 1;
    P.ColorScheme = A[27] != 0 ? csGray : csIndexed;
  }
  P.BitsPerPixel = static_cast<uint8_t>(std::min(255, P.BitsPerSample * P.SamplesPerPixel));
  return true;
}

void TPSPGraphic::LoadFromStream(TStream& S) {
  BeginLoad(S);
  if (!ReadHeaderProperties(S, 0)) RaiseInvalidImage();
  StartPreparing();
  const TImageProperties& P = ImageProperties;
  const TState& St = *State_;
  const uint16_t Major = St.Major;
  if (St.Depth != 1 && St.Depth != 4 && St.Depth != 8 && St.Depth != 24)
    RaiseReaderErrorFmt(rsInvalidColorFormat, {FormatName()});
  // There is no JPEG decoder for the channels.
  if (St.CompressionCode > 2) RaiseReaderErrorFmt(rsNotSupported, {rsCompressionScheme, FormatName()});
  const bool Rgb = P.ColorScheme == csRGB;
  const int Bits = Rgb ? 8 : St.Depth;  // of one channel sample
  SetColorSource();
  if (Rgb)
    SetColorTarget(csBGR, 8, 3);
  else
    SetColorTarget(P.ColorScheme, P.BitsPerSample, 1);
  const ReaderLimits Limits = this->Limits();
  Limits.Picture(P.Width, P.Height, PixelFormatBits(ColorManager.GetPixelFormat(1)));
  const int64_t Width = P.Width, Height = P.Height;
  const int64_t RowSize = ChannelRowSize(St.Depth, Width);
  // A layer may store less than the canvas, but the blocks that follow must be able to hold a
  // canvas's plane: a small file does not get a large picture made for it.
  Limits.Decoded(Height * RowSize, static_cast<int64_t>(Expansion[St.CompressionCode]));
  Notify(TProgressStage::psEnding, 0, false, "");

  std::vector<uint8_t> PaletteData;
  uint32_t PaletteCount = 0;
  TLayer Layer;
  bool Found = false;

  // One channel block of the layer, into its buffer when the conversion takes it.
  const auto ReadChannel = [&]() {
    if (Major > 3) S.Seek(4, TSeekOrigin::soCurrent);
    uint8_t F[ChannelFieldsSize];
    if (!ReadExact(S, F, ChannelFieldsSize)) Limits.Fail();
    const uint32_t Compressed = GetLE32(F), Uncompressed = GetLE32(F + 4);
    const uint16_t BitmapType = GetLE16(F + 8), ChannelType = GetLE16(F + 10);
    std::vector<uint8_t>* Target = nullptr;
    if (BitmapType == ImageBitmap && ChannelType < 4)
      Target = &Layer.Image[ChannelType];
    else if (BitmapType == TransparencyMaskBitmap && ChannelType == 0)
      Target = &Layer.Transparency;
    if (Target == nullptr) return;
    const uint64_t Need = Limits.Buffer(Layer.RowSize, Layer.Height);
    // The stored bytes must be in the file and able to fill the layer's rows.
    Limits.Length(Compressed);
    if (Need > uint64_t{Compressed} * Expansion[St.CompressionCode]) Limits.Fail();
    std::vector<uint8_t> Data(Need);
    const int64_t Wanted = std::min<int64_t>(Uncompressed, static_cast<int64_t>(Need));
    if (St.CompressionCode == 0) {
      S.ReadBuffer(Data.data(), static_cast<int64_t>(Need));
    } else {
      std::vector<uint8_t> Packed(Compressed);
      S.ReadBuffer(Packed.data(), Compressed);
      const uint8_t* Source = Packed.data();
      uint8_t* Dest = Data.data();
      if (St.CompressionCode == 1) {
        TPSPRLEDecoder D;
        D.Decode(Source, Dest, Compressed, Wanted);
      } else {
        TLZ77Decoder D(Z_FINISH, false);
        D.DecodeInit();
        D.Decode(Source, Dest, Compressed, Wanted);
        // A stream cut short or longer than the rows gives what it holds; broken data fail.
        const int32_t R = D.ZLibResult();
        if (R != Z_OK && R != Z_STREAM_END && R != Z_BUF_ERROR) RaiseCompressionError(rsLZ77Error);
        D.DecodeEnd();
      }
    }
    *Target = std::move(Data);
  };

  // A layer block: true when it is taken (its channels are read), false when it is passed over.
  const auto ReadLayer = [&]() -> bool {
    uint8_t Info[LayerInfoSize];
    uint8_t Counts[4];  // bitmap count, channel count
    if (Major > 3) {
      const int64_t Chunk = S.Position();
      uint8_t L[6];
      if (!ReadExact(S, L, 6)) Limits.Fail();
      S.Seek(GetLE16(L + 4), TSeekOrigin::soCurrent);  // the name
      if (!ReadExact(S, Info, LayerInfoSize)) Limits.Fail();
      S.Seek(Chunk + GetLE32(L), TSeekOrigin::soBeginning);
      // Later versions put extension blocks between the layer information and its bitmap
      // chunk; each is passed over by its length.
      for (;;) {
        const int64_t Here = S.Position();
        uint8_t Id[4];
        if (!ReadExact(S, Id, 4)) Limits.Fail();
        S.Seek(Here, TSeekOrigin::soBeginning);
        if (std::memcmp(Id, "~BK", 4) != 0) break;
        TBlock E;
        if (!ReadBlockHeader(S, Major, E)) Limits.Fail();
        S.Seek(E.Next, TSeekOrigin::soBeginning);
      }
      const int64_t BitmapChunk = S.Position();
      uint8_t C[8];
      if (!ReadExact(S, C, 8)) Limits.Fail();
      std::memcpy(Counts, C + 4, 4);
      S.Seek(BitmapChunk + GetLE32(C), TSeekOrigin::soBeginning);
    } else {
      S.Seek(Version3NameSize, TSeekOrigin::soCurrent);
      if (!ReadExact(S, Info, LayerInfoSize) || !ReadExact(S, Counts, 4)) Limits.Fail();
    }
    // Raster layers only: version 3 calls them 0; later versions 0 and 1, vector and
    // adjustment layers coming after.
    const uint8_t Type = Info[0];
    if (Major > 3 ? Type >= 2 : Type != 0) return false;
    // The stored rectangle lies within the layer's rectangle, both from the layer information.
    const int64_t SavedLeft = LeInt32(Info + 17), SavedTop = LeInt32(Info + 21);
    Layer.Left = int64_t{LeInt32(Info + 1)} + SavedLeft;
    Layer.Top = int64_t{LeInt32(Info + 5)} + SavedTop;
    Layer.Width = int64_t{LeInt32(Info + 25)} - SavedLeft;
    Layer.Height = int64_t{LeInt32(Info + 29)} - SavedTop;
    // A layer that stores nothing has nothing to draw.
    if (Layer.Width <= 0 || Layer.Height <= 0) return false;
    if (!ReaderLimits::PictureFits(Layer.Width, Layer.Height, Bits)) Limits.Fail();
    Layer.RowSize = ChannelRowSize(St.Depth, Layer.Width);
    Layer.ChannelCount = GetLE16(Counts + 2);
    for (uint32_t K = 0; K < Layer.ChannelCount; ++K) {
      TBlock C;
      if (!ReadBlockHeader(S, Major, C) || C.Type != ChannelBlock) break;
      ReadChannel();
      S.Seek(C.Next, TSeekOrigin::soBeginning);
    }
    return true;
  };

  // The layer start block: its layer blocks in turn, until one is taken.
  const auto ReadLayers = [&](const TBlock& Start) -> bool {
    for (int64_t Pos = Start.Body; Pos < Start.Next;) {
      S.Seek(Pos, TSeekOrigin::soBeginning);
      TBlock L;
      if (!ReadBlockHeader(S, Major, L) || L.Type != LayerBlock) return false;
      Notify(TProgressStage::psStarting, 0, false, rsLoadingData);
      if (ReadLayer()) return true;
      Pos = L.Next;
    }
    return false;
  };

  for (int64_t Pos = St.FirstBlockEnd;;) {
    S.Seek(Pos, TSeekOrigin::soBeginning);
    TBlock B;
    if (!ReadBlockHeader(S, Major, B)) break;
    if (B.Type == ColorBlock) {
      if (Major > 3) S.Seek(4, TSeekOrigin::soCurrent);
      uint8_t N[4];
      if (!ReadExact(S, N, 4)) Limits.Fail();
      PaletteCount = std::min(GetLE32(N), MaxPaletteEntries);
      PaletteData.resize(Limits.Length(PaletteCount, 4));
      S.ReadBuffer(PaletteData.data(), static_cast<int64_t>(PaletteData.size()));
    } else if (B.Type == LayerStartBlock && !Found) {
      Found = ReadLayers(B);
    }
    Pos = B.Next;
  }
  // A file without a raster layer, or whose layer lacks a channel the conversion takes, has no
  // picture to give.
  if (!Found) RaiseInvalidImage();
  const std::vector<uint8_t>* Planes[4] = {&Layer.Image[1], &Layer.Image[2], &Layer.Image[3], nullptr};
  int PlaneCount = 3;
  if (Rgb) {
    // More than three channels: the transparency (or a composite channel) is the alpha.
    const std::vector<uint8_t>& Alpha = Layer.Transparency.empty() ? Layer.Image[0] : Layer.Transparency;
    if (Layer.ChannelCount > 3 && !Alpha.empty()) {
      Planes[3] = &Alpha;
      PlaneCount = 4;
      ColorManager.SetSourceColorScheme(csRGBA);
      ColorManager.SetSourceSamplesPerPixel(4);
      SetColorTarget(csBGRA, 8, 4);
    }
  } else {
    Planes[0] = &Layer.Image[0];
    PlaneCount = 1;
  }
  for (int K = 0; K < PlaneCount; ++K)
    if (Planes[K]->empty()) RaiseInvalidImage();

  HPALETTE Palette = nullptr;
  if (PaletteCount > 0)
    Palette = ColorManager.CreateColorPalette(PaletteData.data(), PaletteData.size(), plQuad8, PaletteCount, true);
  PrepareBitmap(Palette);

  // The usual layer covers the canvas and its rows are used as they are; any other is placed
  // row by row on a blank canvas row.
  const bool Covers = Layer.Left == 0 && Layer.Top == 0 && Layer.Width == Width && Layer.Height == Height;
  std::vector<std::vector<uint8_t>> Rows(Covers ? 0 : static_cast<size_t>(PlaneCount),
                                         std::vector<uint8_t>(static_cast<size_t>(RowSize)));
  const int64_t X0 = std::max<int64_t>(Layer.Left, 0);
  const int64_t X1 = std::min(Layer.Left + Layer.Width, Width);
  TransferRows([&](uint32_t Y) {
    TReaderRow R;
    R.PlaneCount = PlaneCount;
    R.Size = static_cast<size_t>(RowSize);
    const int64_t StoredY = int64_t{Y} - Layer.Top;
    for (int K = 0; K < PlaneCount; ++K) {
      const uint8_t* Stored = Planes[K]->data();
      if (Covers) {
        R.Planes[K] = Stored + int64_t{Y} * RowSize;
        continue;
      }
      uint8_t* Row = Rows[static_cast<size_t>(K)].data();
      std::fill(Row, Row + RowSize, 0);
      if (StoredY >= 0 && StoredY < Layer.Height) {
        const uint8_t* From = Stored + StoredY * Layer.RowSize;
        if (Bits == 8) {
          if (X1 > X0) std::memcpy(Row + X0, From + (X0 - Layer.Left), static_cast<size_t>(X1 - X0));
        } else {
          for (int64_t X = X0; X < X1; ++X) SetPixelAt(Row, X, Bits, PixelAt(From, X - Layer.Left, Bits));
        }
      }
      R.Planes[K] = Row;
    }
    return R;
  });
}

}  // namespace mq
