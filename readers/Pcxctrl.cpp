#include "readers/Pcxctrl.h"

#include <algorithm>
#include <cstring>

#include "platform/graphics/DibTypes.h"
#include "readers/GraphicReaders.h"

namespace mq {

int32_t AlignToFour(int32_t N) { return (N + 3) / 4 * 4; }

namespace pcxctrl {

namespace {
constexpr int64_t FileHeaderSize = 14;
constexpr int64_t InfoHeaderSize = 40;
constexpr int64_t DataStart = 128;
constexpr int64_t PaletteBlock = 769;  // the byte 12 and 256 triples at the file's end
constexpr uint8_t PaletteMarker = 12;
constexpr int MaxRun = 63;

void Put16(uint8_t* P, uint16_t V) { std::memcpy(P, &V, 2); }
void Put32(uint8_t* P, uint32_t V) { std::memcpy(P, &V, 4); }

// Entry i of the colour table from the triple at Rgb + 3i.
void StoreTriples(const uint8_t* Rgb, int Count, uint8_t* Table) {
  for (int I = 0; I < Count; ++I) {
    Table[4 * I] = Rgb[3 * I + 2];
    Table[4 * I + 1] = Rgb[3 * I + 1];
    Table[4 * I + 2] = Rgb[3 * I];
    Table[4 * I + 3] = 0;
  }
}
}  // namespace

TDecoder::TDecoder() { std::memset(Buffer, 0, sizeof Buffer); }

std::vector<uint8_t>& TDecoder::BuildBitmapInfo(TStream& Stream) {
  InfoSize = static_cast<uint16_t>(PaletteSize() + InfoHeaderSize);
  BitmapInfo.assign(InfoSize, 0);  // a palette the file does not hold stays black
  FillInfoHeader(BitmapInfo.data());
  ReadPalette(Stream, BitmapInfo.data() + InfoHeaderSize);
  return BitmapInfo;
}

void TDecoder::FillFileHeader(uint8_t* Header) const {
  std::memset(Header, 0, FileHeaderSize);
  Header[0] = 'B';
  Header[1] = 'M';
  Put32(Header + 2, static_cast<uint32_t>(FileHeaderSize + InfoSize + ImageSize()));
  Put32(Header + 10, static_cast<uint32_t>(FileHeaderSize + InfoSize));
}

bool TDecoder::SetSizes(TStream& Stream, const TPCXHeader& Header, int64_t RowBytes) {
  // The differences of two signed fields: zero or negative for a careless or hostile header.
  const int64_t H = int64_t{Header.YMax} - Header.YMin + 1;
  const int64_t W = int64_t{Header.XMax} - Header.XMin + 1;
  const int64_t Row = (RowBytes + 3) / 4 * 4;
  // A row without bytes cannot hold the width either.
  if (RowBytes < 1 || !ReaderLimits::PictureFits(W, H, Header.Planes == 4 ? 4 : 8)) return false;
  if (Row * H > ReaderLimits::MaxBitmapBytes) return false;
  // Every row starts a run of its own and a run gives at most 63 bytes, so the data must hold at
  // least two bytes per 63 of every row: a file that claims more rows than its data can fill
  // is refused before its BMP image is allocated.
  const int64_t Decoded = Header.Planes == 4 ? Row : Header.BytesPerLine;
  const int64_t Need = H * 2 * ((Decoded + MaxRun - 1) / MaxRun);
  if (Need > Stream.Size() - std::min<int64_t>(Stream.Size(), DataStart)) return false;
  Height = static_cast<int32_t>(H);
  Width = static_cast<int32_t>(W);
  RowSize = static_cast<int32_t>(Row);
  return true;
}

void TDecoder::WriteHeaders(TStream& Stream, TMemoryStream& Dest) {
  BuildBitmapInfo(Stream);
  uint8_t File[FileHeaderSize];
  FillFileHeader(File);
  Dest.SetSize(FileHeaderSize + InfoSize + ImageSize());
  std::memset(Dest.Memory(), 0, static_cast<size_t>(Dest.Size()));
  Dest.Seek(0, TSeekOrigin::soBeginning);
  Dest.WriteBuffer(File, FileHeaderSize);
  Dest.WriteBuffer(BitmapInfo.data(), InfoSize);
  BitsOffset = static_cast<int32_t>(FileHeaderSize + InfoSize);
}

int TDecoder::DecodeRows(TStream& Stream, const TPCXHeader& Header, TMemoryStream& Dest, int64_t RowBytes,
                         bool Planes) {
  if (!SetSizes(Stream, Header, RowBytes)) return 0;
  WriteHeaders(Stream, Dest);
  // The decoded row (the four plane rows one after another for 16 colours) and the BMP row.
  std::vector<uint8_t> Decoded(static_cast<size_t>(RowSize), 0), Merged(static_cast<size_t>(RowSize), 0);
  const int64_t Count = Planes ? RowSize : Header.BytesPerLine;
  Stream.Seek(DataStart, TSeekOrigin::soBeginning);
  auto* Bits = static_cast<uint8_t*>(Dest.Memory()) + BitsOffset;
  // The file's first row is the BMP image's last.
  for (int32_t Y = Height - 1; Y >= 0; --Y) {
    DecodeRleRow(Stream, Count, Decoded);
    if (Planes) MergePlanes(Decoded.data(), Header.BytesPerLine, Merged.data());
    std::memcpy(Bits + int64_t{RowSize} * Y, (Planes ? Merged : Decoded).data(), static_cast<size_t>(RowSize));
  }
  Dest.Seek(0, TSeekOrigin::soBeginning);
  return 1;
}

uint8_t TDecoder::NextByte(TStream& Stream) {
  if (!Filled_ || BufferPos >= BufferFill_) {
    // Refill with what the stream still holds; at its end the data has run out, and decoding
    // what an earlier fill left in the buffer would give false rows or never end.
    const int64_t Left = static_cast<int64_t>(ReaderLimits::Remaining(Stream));
    if (Left == 0) throw EReadError("Stream read error");
    BufferFill_ = static_cast<int32_t>(std::min<int64_t>(Left, sizeof Buffer));
    Stream.ReadBuffer(Buffer, BufferFill_);
    BufferPos = 0;
    Filled_ = true;
  }
  return Buffer[BufferPos++];
}

void TDecoder::DecodeRleRow(TStream& Stream, int64_t Count, std::vector<uint8_t>& Target) {
  int64_t Done = 0;
  while (Done < Count) {
    const uint8_t C = NextByte(Stream);
    int64_t N = 1;
    uint8_t V = C;
    if (C >= 0xC0) {
      N = C - 0xC0;
      V = NextByte(Stream);
    }
    if (Done + N > static_cast<int64_t>(Target.size())) Target.resize(static_cast<size_t>(Done + N), 0);
    std::memset(Target.data() + Done, V, static_cast<size_t>(N));
    Done += N;
  }
}

void TDecoder::FillInfo(uint8_t* H, uint16_t BitCount, uint32_t ColoursUsed) const {
  Put32(H, InfoHeaderSize);
  Put32(H + 4, static_cast<uint32_t>(Width));
  Put32(H + 8, static_cast<uint32_t>(Height));  // positive: rows bottom-up
  Put16(H + 12, 1);
  Put16(H + 14, BitCount);
  Put32(H + 20, static_cast<uint32_t>(ImageSize()));
  Put32(H + 32, ColoursUsed);
}

void TDecoder256::FillInfoHeader(uint8_t* H) { FillInfo(H, 8, 256); }

void TDecoder256::ReadPalette(TStream& Stream, uint8_t* Table) {
  // A file shorter than the palette block has none (and must not be read before its start).
  const int64_t Size = Stream.Size();
  if (Size < PaletteBlock) return;
  Stream.Seek(Size - PaletteBlock, TSeekOrigin::soBeginning);
  uint8_t Marker = 0;
  Stream.ReadBuffer(&Marker, 1);
  if (Marker != PaletteMarker) return;
  uint8_t Rgb[768];
  Stream.ReadBuffer(Rgb, sizeof Rgb);
  StoreTriples(Rgb, 256, Table);
}

int TDecoder256::Decode(TStream& Stream, const TPCXHeader& Header, TMemoryStream& Dest) {
  return DecodeRows(Stream, Header, Dest, Header.BytesPerLine, false);
}

void TDecoder16::FillInfoHeader(uint8_t* H) { FillInfo(H, 4, 0); }

void TDecoder16::ReadPalette(TStream& Stream, uint8_t* Table) {
  TPCXHeader H;
  Stream.Seek(0, TSeekOrigin::soBeginning);
  Stream.ReadBuffer(&H, sizeof H);
  StoreTriples(H.Palette16, 16, Table);
}

int TDecoder16::Decode(TStream& Stream, const TPCXHeader& Header, TMemoryStream& Dest) {
  return DecodeRows(Stream, Header, Dest, int64_t{Header.BytesPerLine} * Header.Planes, true);
}

void MergePlanes(const uint8_t* Planes, int32_t BytesPerLine, uint8_t* Row) {
  for (int32_t I = 0; I < BytesPerLine; ++I) {
    uint8_t B[4];
    for (int P = 0; P < 4; ++P) B[P] = Planes[int64_t{P} * BytesPerLine + I];
    for (int K = 0; K < 4; ++K) {
      uint8_t Out = 0;
      for (int P = 0; P < 4; ++P) {
        Out |= static_cast<uint8_t>(((B[P] >> 7) & 1) << (4 + P));
        Out |= static_cast<uint8_t>(((B[P] >> 6) & 1) << P);
        B[P] = static_cast<uint8_t>(B[P] << 2);
      }
      Row[int64_t{I} * 4 + K] = Out;
    }
  }
}

}  // namespace pcxctrl

std::unique_ptr<TMemoryStream> TPCXBitmap::ConvertToBmpStream(TStream& Stream) {
  Stream.Seek(0, TSeekOrigin::soBeginning);
  Stream.ReadBuffer(&Header, sizeof Header);
  if (Header.Manufacturer != 10) return nullptr;
  std::unique_ptr<pcxctrl::TDecoder> Decoder;
  if (Header.BitsPerPixel == 8 && Header.Planes == 1) {
    Is256Colours = true;
    Decoder = std::make_unique<pcxctrl::TDecoder256>();
  } else if (Header.BitsPerPixel == 1 && Header.Planes == 4) {
    Is256Colours = false;
    Decoder = std::make_unique<pcxctrl::TDecoder16>();
  } else {
    return nullptr;
  }
  auto Dest = std::make_unique<TMemoryStream>();
  if (Decoder->Decode(Stream, Header, *Dest) != 1) return nullptr;
  return Dest;
}

void TPCXBitmap::LoadFromStream(TStream& Stream) {
  if (std::unique_ptr<TMemoryStream> Bmp = ConvertToBmpStream(Stream)) {
    TBitmap::LoadFromStream(*Bmp);
    return;
  }
  // Not a file of this reader: the bitmap reader refuses it, which sends the loader on.
  TBitmap::LoadFromStream(Stream);
}

}  // namespace mq
