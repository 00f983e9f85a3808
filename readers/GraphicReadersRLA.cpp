// Alias/Wavefront RLA and RPF: a 740-byte big-endian header, one 32-bit offset per row, and per
// row one run-length block per channel (red, green, blue, then the matte as alpha). Channels of
// more than 8 bits hold big-endian 16-bit samples, which the colour manager narrows.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/core/ByteOrder.h"
#include "platform/core/SysUtils.h"
#include "readers/GraphicCompression.h"
#include "readers/GraphicReaders.h"
#include "readers/GraphicStrings.h"

namespace mq {

namespace {
constexpr int64_t HeaderSize = 740;
constexpr uint16_t Revision = 0xFFFE;

int16_t Short(const uint8_t* H, int Offset) { return static_cast<int16_t>(GetBE16(H + Offset)); }

// A zero-terminated text of a fixed-size field.
std::string_view Text(const uint8_t* H, int Offset, size_t Size) {
  const auto* P = reinterpret_cast<const char*>(H + Offset);
  const void* End = std::memchr(P, 0, Size);
  return {P, End ? static_cast<size_t>(static_cast<const char*>(End) - P) : Size};
}

// The gamma field as a number, read the same whatever the user's locale: blanks around it are
// allowed, anything else that is not part of the number makes it none (1.0). A gamma of 0 or
// less means none was written (such files exist), as does a value beyond the float range.
float ParseGamma(std::string_view T) {
  while (!T.empty() && T.front() == ' ') T.remove_prefix(1);
  while (!T.empty() && T.back() == ' ') T.remove_suffix(1);
  if (!T.empty() && T.front() == '+') T.remove_prefix(1);
  float V = 0;
  const auto [End, Error] = std::from_chars(T.data(), T.data() + T.size(), V, std::chars_format::general);
  if (T.empty() || Error != std::errc() || End != T.data() + T.size() || !std::isfinite(V) || V <= 0) return 1.0f;
  return V;
}

bool HeaderIsRla(const uint8_t* H) {
  if (static_cast<uint16_t>(Short(H, 26)) != Revision) return false;
  const std::string_view Name = Text(H, 580, 32);
  return SameText(Name, "rgb") || SameText(Name, "xyz");
}
}  // namespace

struct TRLAGraphic::TState {};

MQ_READER_CLASS_INFO(TRLAGraphic);

TRLAGraphic::TRLAGraphic() = default;
TRLAGraphic::~TRLAGraphic() = default;

const char* TRLAGraphic::FormatName() const { return "RLA"; }

bool TRLAGraphic::IsReadableStream(TStream& Stream) {
  if (ReaderLimits::Remaining(Stream) <= HeaderSize) return false;
  const int64_t Start = Stream.Position();
  uint8_t H[HeaderSize];
  const bool Got = Stream.Read(H, HeaderSize) == HeaderSize;
  Stream.SetPosition(Start);
  return Got && HeaderIsRla(H);
}

bool TRLAGraphic::ReadHeaderProperties(TStream& Stream, uint32_t ImageIndex) {
  TReaderGraphic::ReadHeaderProperties(Stream, ImageIndex);
  ReaderLimits(Stream, FormatName()).Length(HeaderSize);
  uint8_t H[HeaderSize];
  Stream.ReadBuffer(H, HeaderSize);
  const std::string_view Name = Text(H, 580, 32);
  if (SameText(Name, "xyz")) return false;

  TImageProperties& P = ImageProperties;
  const int16_t ColorChannels = Short(H, 20);
  const int16_t MatteChannels = Short(H, 22);
  P.Options = ifBigEndian;
  P.SamplesPerPixel = static_cast<uint8_t>(ColorChannels + (MatteChannels == 1 ? 1 : 0));
  P.BitsPerSample = static_cast<uint8_t>(Short(H, 658));
  P.BitsPerPixel = static_cast<uint8_t>(P.SamplesPerPixel * P.BitsPerSample);
  if (SameText(Name, "rgb")) P.ColorScheme = MatteChannels >= 1 ? csRGBA : csRGB;
  P.FileGamma = ParseGamma(Text(H, 28, 16));
  P.Compression = icRLE;
  // Sizes from the active window; a width of 0 or less is left 0, which no picture may have.
  const int64_t Width = int64_t{Short(H, 10)} - Short(H, 8) + 1;
  const int64_t Rise = int64_t{Short(H, 12)} - Short(H, 14);
  P.Width = Width > 0 ? static_cast<uint32_t>(Width) : 0;
  P.Height = static_cast<uint32_t>(std::abs(Rise) + 1);
  P.BottomUp = Rise < 0;
  return true;
}

void TRLAGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  if (!ReadHeaderProperties(Stream, 0)) return;
  TImageProperties& P = ImageProperties;
  ProgressRect = Rect(0, 0, static_cast<int32_t>(P.Width), 1);
  Notify(TProgressStage::psStarting, 0, false, rsTransfering);

  SetColorSource();
  const TColorScheme Target = P.ColorScheme == csRGBA ? csBGRA : csBGR;
  SetColorTarget(Target, P.BitsPerSample > 8 ? 8 : P.BitsPerSample, P.SamplesPerPixel);
  if (P.FileGamma != 1.0f) {
    ColorManager.SetGamma(P.FileGamma, 2.2f);
    ColorManager.TargetOptions |= coGammaCorrect;
    P.Options |= ifHasGamma;
  }
  // A layout the colour manager has no converter for (one colour channel, two mattes, odd
  // depths) is refused on an empty row, before anything is allocated.
  const uint8_t Probe = 0;
  uint8_t ProbeTarget = 0;
  ColorManager.ConvertRow(&Probe, 0, &ProbeTarget, 0, 0, 0xFF);

  const ReaderLimits Limits = this->Limits();
  Limits.Picture(P.Width, P.Height, PixelFormatBits(ColorManager.GetPixelFormat(1)));
  std::vector<uint32_t> Offsets(Limits.Length(P.Height, 4) / 4);
  Stream.ReadBuffer(Offsets.data(), static_cast<int64_t>(Offsets.size()) * 4);
  SwapLongArray(Offsets.data(), static_cast<int64_t>(Offsets.size()));

  const int Channels = Target == csBGRA ? 4 : 3;
  const int64_t SampleBytes = P.BitsPerSample > 8 ? 2 : 1;
  const size_t RowBytes = Limits.Buffer(P.Width, SampleBytes);
  std::vector<uint8_t> Planes(RowBytes * Channels);
  std::vector<uint8_t> Packed;
  TRLADecoder Decoder;
  Decoder.DecodeInit();
  PrepareBitmap();
  TransferRows(
      [&](uint32_t Y) {
        const int64_t At = BasePosition + Offsets[Y];
        if (At > Stream.Size()) Limits.Fail();
        Stream.SetPosition(At);
        TReaderRow Row;
        Row.PlaneCount = Channels;
        Row.Size = RowBytes;
        for (int C = 0; C < Channels; ++C) {
          uint8_t Length[2];
          Limits.Length(2);
          Stream.ReadBuffer(Length, 2);
          Packed.resize(Limits.Length(GetBE16(Length)));
          Stream.ReadBuffer(Packed.data(), static_cast<int64_t>(Packed.size()));
          uint8_t* Plane = Planes.data() + RowBytes * static_cast<size_t>(C);
          // What a short block does not fill stays black.
          std::memset(Plane, 0, RowBytes);
          const uint8_t* Source = Packed.data();
          Decoder.Decode(Source, Plane, static_cast<int64_t>(Packed.size()), static_cast<int64_t>(RowBytes));
          Row.Planes[C] = Plane;
        }
        return Row;
      },
      P.BottomUp);
  Decoder.DecodeEnd();
}

}  // namespace mq
