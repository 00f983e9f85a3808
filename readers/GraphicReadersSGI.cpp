// SGI images: one to four channels of 8 or 16 bits, stored channel after channel with the
// bottom row first, raw or run-length encoded (each row of each channel found through a table).
#include "platform/core/ByteOrder.h"
#include "readers/GraphicReaders.h"

#include <algorithm>
#include <vector>

#include "readers/GraphicCompression.h"

namespace mq {

namespace {

constexpr int64_t HeaderSize = 512;
constexpr uint16_t Magic = 474;

}  // namespace

struct TSGIGraphic::TState {
  uint8_t BytesPerChannel = 0;
  // The run-length tables: where row y of channel c starts (counted from the image's start)
  // and how many bytes it packs into, at y + c × Height.
  std::vector<uint32_t> RowStart;
  std::vector<uint32_t> RowSize;
  std::vector<uint8_t> Packed;
  std::unique_ptr<TSGIRLEDecoder> Decoder;

  // Row Row of channel Channel into Buffer (Width samples). A run-length row that ends before
  // its last sample is a broken file.
  void ReadRow(TSGIGraphic& G, uint8_t* Buffer, uint32_t Row, uint32_t Channel) {
    TStream& S = *G.Stream;
    const TImageProperties& P = G.ImageProperties;
    const int64_t Bytes = int64_t{P.Width} * BytesPerChannel;
    if (!Decoder) {
      S.SetPosition(G.BasePosition + HeaderSize + (int64_t{Row} + int64_t{Channel} * P.Height) * Bytes);
      S.ReadBuffer(Buffer, Bytes);
      return;
    }
    const size_t I = Row + size_t{Channel} * P.Height;
    const int64_t Start = G.BasePosition + RowStart[I];
    // The tables were checked against the stream; a 16-bit file may count its row in samples.
    const int64_t Length = std::min<int64_t>(int64_t{RowSize[I]} * BytesPerChannel, S.Size() - Start);
    S.SetPosition(Start);
    S.ReadBuffer(Packed.data(), Length);
    const uint8_t* Source = Packed.data();
    Decoder->Decode(Source, Buffer, Length, Bytes);
    if (Decoder->DecodedSize() < Bytes) G.Limits().Fail();
  }
};

MQ_READER_CLASS_INFO(TSGIGraphic);

TSGIGraphic::TSGIGraphic() : State_(std::make_unique<TState>()) {}
TSGIGraphic::~TSGIGraphic() = default;

bool TSGIGraphic::IsReadableStream(TStream& Stream) {
  if (ReaderLimits::Remaining(Stream) <= HeaderSize) return false;
  const int64_t Start = Stream.Position();
  uint8_t H[HeaderSize];
  const bool Read = Stream.Read(H, HeaderSize) == HeaderSize;
  Stream.SetPosition(Start);
  const uint16_t Dimension = GetBE16(H + 4);
  return Read && GetBE16(H) == Magic && (H[3] == 1 || H[3] == 2) && Dimension >= 1 && Dimension <= 3;
}

const char* TSGIGraphic::FormatName() const { return "sgi, bw or rgb(a)"; }

bool TSGIGraphic::ReadHeaderProperties(TStream& Stream, uint32_t ImageIndex) {
  TReaderGraphic::ReadHeaderProperties(Stream, ImageIndex);
  uint8_t H[HeaderSize];
  Stream.ReadBuffer(H, HeaderSize);
  if (GetBE16(H) != Magic) return false;
  State_->BytesPerChannel = H[3];
  TImageProperties& P = ImageProperties;
  P.Options = ifBigEndian;
  P.BitsPerSample = static_cast<uint8_t>(8 * H[3]);
  P.Width = GetBE16(H + 6);
  P.Height = GetBE16(H + 8);
  P.SamplesPerPixel = H[11];
  P.ColorScheme = P.SamplesPerPixel == 3 ? csRGB : P.SamplesPerPixel == 4 ? csRGBA : csIndexed;
  P.HasAlpha = P.SamplesPerPixel == 4;
  P.BitsPerPixel = static_cast<uint8_t>(P.BitsPerSample * P.SamplesPerPixel);
  P.Compression = H[2] == 1 ? icRLE : icNone;
  return true;
}

void TSGIGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  // Nothing of an earlier load (its tables, its decoder) may serve this one.
  *State_ = TState();
  Limits().Length(HeaderSize);
  if (!ReadHeaderProperties(Stream, 0)) RaiseInvalidImage();
  StartPreparing();
  TState& St = *State_;
  const TImageProperties& P = ImageProperties;
  const ReaderLimits Limits = this->Limits();
  if (St.BytesPerChannel != 1 && St.BytesPerChannel != 2) Limits.Fail();

  // The layout first: a channel count the colour manager refuses fails before any table is
  // read. Two channels are grey and alpha, of which the grey one is read.
  const uint32_t Channels = P.SamplesPerPixel == 2 ? 1 : P.SamplesPerPixel;
  SetColorSource();
  ColorManager.SetSourceSamplesPerPixel(static_cast<uint8_t>(Channels));
  const TColorScheme Target = P.ColorScheme == csRGB ? csBGR : P.ColorScheme == csRGBA ? csBGRA : csIndexed;
  SetColorTarget(Target, 8, static_cast<uint8_t>(Channels));
  const TPixelFormat Format = ColorManager.GetPixelFormat(1);
  Limits.Picture(P.Width, P.Height, PixelFormatBits(Format));

  const int64_t RowBytes = int64_t{P.Width} * St.BytesPerChannel;
  const int64_t Rows = int64_t{P.Height} * Channels;
  if (P.Compression == icRLE) {
    // Both tables, then every row they name for the channels read must lie after them and
    // within the file.
    const int64_t Entries = int64_t{P.Height} * P.SamplesPerPixel;
    Limits.Length(Entries, 8);
    St.RowStart.resize(static_cast<size_t>(Entries));
    St.RowSize.resize(static_cast<size_t>(Entries));
    Stream.ReadBuffer(St.RowStart.data(), Entries * 4);
    Stream.ReadBuffer(St.RowSize.data(), Entries * 4);
    SwapLongArray(St.RowStart.data(), Entries);
    SwapLongArray(St.RowSize.data(), Entries);
    const int64_t Size = Stream.Size() - BasePosition;
    int64_t Longest = 0;
    for (int64_t I = 0; I < Rows; ++I) {
      if (St.RowStart[I] < HeaderSize + 8 * Entries || int64_t{St.RowStart[I]} + St.RowSize[I] > Size) Limits.Fail();
      Longest = std::max<int64_t>(Longest, int64_t{St.RowSize[I]} * St.BytesPerChannel);
    }
    St.Packed.resize(Limits.Buffer(std::min(Longest, Size)));
    St.Decoder = std::make_unique<TSGIRLEDecoder>(P.BitsPerSample);
  } else {
    Limits.Length(RowBytes, Rows);
  }

  HPALETTE Palette = Target == csIndexed ? ColorManager.CreateGrayscalePalette(false) : nullptr;
  PrepareBitmap(Palette, Format);
  std::vector<uint8_t> Buffers(Limits.Buffer(RowBytes, Channels));
  if (St.Decoder) St.Decoder->DecodeInit();
  TransferRows(
      [&](uint32_t Row) {
        TReaderRow R;
        for (uint32_t C = 0; C < Channels; ++C) {
          uint8_t* Buffer = Buffers.data() + C * RowBytes;
          St.ReadRow(*this, Buffer, Row, C);
          R.Planes[C] = Buffer;
        }
        R.PlaneCount = static_cast<int>(Channels);
        R.Size = static_cast<size_t>(RowBytes);
        return R;
      },
      true);
  if (St.Decoder) St.Decoder->DecodeEnd();
  St.Decoder.reset();
  St.Packed.clear();
}

}  // namespace mq
