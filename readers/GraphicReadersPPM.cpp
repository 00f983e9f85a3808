// Netpbm bitmaps, grey maps and pixel maps, plain (P1, P2, P3) and raw (P4, P5, P6). The file
// is read through a character buffer of its own and the pixels go straight into the bitmap's
// rows: 1 bit for bitmaps (0 white), 8-bit grey levels, 24-bit colour, every sample brought
// from the file's maximum value to 255 (two bytes a raw sample when that is above 255).
#include "readers/GraphicReaders.h"

#include <utility>

#include "readers/GraphicStrings.h"

namespace mq {

namespace {

constexpr int BufferSize = 4096;
// Numbers stop growing here: far beyond any size or sample the format allows, far below what
// would wrap.
constexpr uint32_t NumberCap = 1u << 30;
constexpr uint32_t MaxValueLimit = 65535;

bool IsDigit(uint8_t C) { return C >= '0' && C <= '9'; }

}  // namespace

struct TPPMGraphic::TState {
  TStream* S = nullptr;
  uint8_t Buffer[BufferSize] = {};
  int32_t Index = 0;  // next character in Buffer
  int32_t Fill = 0;   // characters Buffer holds; the next one needs a refill when Index reaches it
  uint8_t Kind = 0;   // the digit after "P"
  uint32_t MaxValue = 0;

  void Start(TStream& Stream) {
    S = &Stream;
    Index = Fill = 0;
  }
  // Characters left, in Buffer and in the stream.
  int64_t Left() const { return (Fill - Index) + static_cast<int64_t>(ReaderLimits::Remaining(*S)); }
  bool AtEnd() const { return Index >= Fill && ReaderLimits::Remaining(*S) == 0; }

  // The next character; the end of the file raises the read error (never a character an earlier
  // block left in Buffer).
  uint8_t GetChar() {
    if (Index >= Fill) {
      const int64_t Read = AtEnd() ? 0 : S->Read(Buffer, BufferSize);
      if (Read <= 0) RaiseReaderErrorFmt(rsStreamReadError, {"PPM"});
      Fill = static_cast<int32_t>(Read);
      Index = 0;
    }
    return Buffer[Index++];
  }
  // The next character without taking it; 0 when Buffer is used up (no refill).
  uint8_t PeekChar() const { return Index < Fill ? Buffer[Index] : 0; }

  // Skips the rest of a line: up to a carriage return or line feed (a carriage return and line
  // feed count as one), or the end of the file.
  void ReadLine() {
    while (!AtEnd()) {
      const uint8_t C = GetChar();
      if (C == '\n') return;
      if (C == '\r') {
        if (PeekChar() == '\n') ++Index;
        return;
      }
    }
  }

  // The next decimal number: non-digits before it are skipped, every comment ("#" to the end of
  // its line) with them; the first non-digit after it is taken too. The end of the file may end
  // a number. Values grow no further than NumberCap.
  uint32_t GetNumber() {
    uint8_t C = GetChar();
    while (!IsDigit(C)) {
      if (C == '#') ReadLine();
      C = GetChar();
    }
    uint32_t V = 0;
    while (IsDigit(C)) {
      V = V < NumberCap / 10 ? V * 10 + (C - '0') : NumberCap;
      if (AtEnd()) return V;
      C = GetChar();
    }
    return V;
  }

  // The next pixel of a plain bitmap: one character 0 or 1, with or without blanks between.
  uint8_t GetBit() {
    uint8_t C = GetChar();
    while (!IsDigit(C)) {
      if (C == '#') ReadLine();
      C = GetChar();
    }
    return C & 1;
  }

  // A sample at 0..255: the file's range 0..MaxValue spread over it, truncated as the colour
  // manager narrows 16-bit samples (a value above the maximum is the maximum).
  uint8_t Scale(uint32_t V) const {
    if (V >= MaxValue) return 255;
    return static_cast<uint8_t>(uint64_t{V} * 255 / MaxValue);
  }
  // One sample of a raw grey or pixel map: a byte, or a big-endian word above 255.
  uint8_t GetSample() {
    if (MaxValue < 256) return Scale(GetChar());
    const uint32_t High = GetChar();
    return Scale(High << 8 | GetChar());
  }
};

MQ_READER_CLASS_INFO(TPPMGraphic);

TPPMGraphic::TPPMGraphic() : State_(std::make_unique<TState>()) {}
TPPMGraphic::~TPPMGraphic() = default;

bool TPPMGraphic::IsReadableStream(TStream& Stream) {
  if (ReaderLimits::Remaining(Stream) <= 10) return false;
  const int64_t Start = Stream.Position();
  uint8_t H[10];
  const bool Read = Stream.Read(H, sizeof H) == sizeof H;
  Stream.SetPosition(Start);
  return Read && H[0] == 'P' && H[1] >= '1' && H[1] <= '6';
}

const char* TPPMGraphic::FormatName() const { return "PBM, PGM or PPM"; }

bool TPPMGraphic::ReadHeaderProperties(TStream& Stream, uint32_t ImageIndex) {
  TReaderGraphic::ReadHeaderProperties(Stream, ImageIndex);
  TState& St = *State_;
  St.Start(Stream);
  // The magic number, and the numbers after it whether they share its line or not.
  if (St.GetChar() != 'P') return false;
  St.Kind = St.GetChar();
  if (St.Kind < '1' || St.Kind > '6') return false;
  TImageProperties& P = ImageProperties;
  const bool Bitmap = St.Kind == '1' || St.Kind == '4';
  const bool Color = St.Kind == '3' || St.Kind == '6';
  P.Width = St.GetNumber();
  P.Height = St.GetNumber();
  St.MaxValue = Bitmap ? 1 : St.GetNumber();
  P.BitsPerSample = Bitmap ? 1 : 8;
  P.SamplesPerPixel = Color ? 3 : 1;
  P.ColorScheme = Color ? csRGB : csIndexed;
  P.BitsPerPixel = static_cast<uint8_t>(P.BitsPerSample * P.SamplesPerPixel);
  P.Compression = icNone;
  return true;
}

void TPPMGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  TState& St = *State_;
  if (!ReadHeaderProperties(Stream, 0)) RaiseInvalidImage();
  const TImageProperties& P = ImageProperties;
  const ReaderLimits Limits = this->Limits();
  if (St.MaxValue == 0 || St.MaxValue > MaxValueLimit) Limits.Fail();

  // This reader has no preparing stage: the bitmap is made at once.
  ProgressRect = Rect(0, 0, static_cast<int32_t>(P.Width), 1);
  const bool Bitmap = St.Kind == '1' || St.Kind == '4';
  const bool Color = St.Kind == '3' || St.Kind == '6';
  const bool Plain = St.Kind <= '3';
  const TPixelFormat Format = Bitmap ? TPixelFormat::pf1bit : Color ? TPixelFormat::pf24bit : TPixelFormat::pf8bit;
  Limits.Picture(P.Width, P.Height, PixelFormatBits(Format));

  // The least the rows can take: a character a plain sample (digits may stand together only in
  // a bitmap, and then each is a pixel), the raw rows' bytes. Less is a file cut short.
  const int64_t Samples = int64_t{P.Width} * P.Height * (Color ? 3 : 1);
  const int64_t Need = Plain ? Samples
                       : Bitmap ? (int64_t{P.Width} + 7) / 8 * P.Height
                                : Samples * (St.MaxValue < 256 ? 1 : 2);
  if (Need > St.Left()) RaiseReaderErrorFmt(rsStreamReadError, {"PPM"});

  SetColorSource();
  SetColorTarget(Color ? csBGR : csIndexed, P.BitsPerSample, P.SamplesPerPixel);
  HPALETTE Palette = Color ? nullptr : ColorManager.CreateGrayscalePalette(Bitmap);
  PrepareBitmap(Palette, Format);

  const int64_t W = P.Width;
  for (int32_t Y = 0; Y < static_cast<int32_t>(P.Height); ++Y) {
    uint8_t* Row = ScanLine(Y);
    switch (St.Kind) {
      case '1': {
        // Bits collected from the most significant one; the last byte of a row is padded.
        uint8_t Byte = 0;
        for (int64_t X = 0; X < W; ++X) {
          Byte = static_cast<uint8_t>(Byte << 1 | St.GetBit());
          if (X % 8 == 7) Row[X / 8] = std::exchange(Byte, 0);
        }
        if (W % 8 != 0) Row[W / 8] = static_cast<uint8_t>(Byte << (8 - W % 8));
        break;
      }
      case '2':
        for (int64_t X = 0; X < W; ++X) Row[X] = St.Scale(St.GetNumber());
        break;
      case '3':
        for (int64_t X = 0; X < W; ++X) {
          const uint8_t R = St.Scale(St.GetNumber());
          const uint8_t G = St.Scale(St.GetNumber());
          Row[X * 3] = St.Scale(St.GetNumber());
          Row[X * 3 + 1] = G;
          Row[X * 3 + 2] = R;
        }
        break;
      case '4':
        for (int64_t X = 0; X < (W + 7) / 8; ++X) Row[X] = St.GetChar();
        break;
      case '5':
        for (int64_t X = 0; X < W; ++X) Row[X] = St.GetSample();
        break;
      default:
        for (int64_t X = 0; X < W; ++X) {
          const uint8_t R = St.GetSample();
          const uint8_t G = St.GetSample();
          Row[X * 3] = St.GetSample();
          Row[X * 3 + 1] = G;
          Row[X * 3 + 2] = R;
        }
        break;
    }
    NotifyRow(static_cast<uint32_t>(Y));
  }
  Notify(TProgressStage::psEnding, 0, false, "");
}

}  // namespace mq
