// The chunk classes but the image data: the header with its DIB, the palette, transparency,
// gamma, physical size, time and the two text chunks.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codecs/pngpicture.h"
#include "platform/core/SysUtils.h"

namespace mq {

namespace {

// The colour types and bit depths the PNG standard allows.
bool ValidFormat(uint8_t ColorType, uint8_t BitDepth) {
  // Sub-byte depths exist only for grey and palette images, and a palette image stops at 8 bits
  // because its samples are indexes into at most 256 entries.
  switch (ColorType) {
    case 0: return BitDepth == 1 || BitDepth == 2 || BitDepth == 4 || BitDepth == 8 || BitDepth == 16;
    case 3: return BitDepth == 1 || BitDepth == 2 || BitDepth == 4 || BitDepth == 8;
    case 2:
    case 4:
    case 6: return BitDepth == 8 || BitDepth == 16;
    default: return false;
  }
}

// At most this much memory for one picture's pixels, alpha and extra bytes together.
constexpr uint64_t MaxImageBytes = uint64_t{1} << 30;

// Compares the registry entries of the two dynamic classes, so only an exact match passes and the
// callers may use static_cast on Source afterwards.
void CheckSameClass(const TChunk& Target, const TChunk& Source) {
  if (Source.ChunkClass() != Target.ChunkClass()) RaisePng<EPngError>(EPNGCannotAssignChunkText);
}

// zlib leaves msg null for some failures, so the generic text for the result code stands in for
// it.
[[noreturn]] void RaiseZlib(const z_stream& Z, int Result) {
  throw EPNGZLIBError(PngText(EPNGZLIBErrorText) + (Z.msg ? Z.msg : zError(Result)));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
TChunkIHDR::TChunkIHDR(TPNGPicture* AOwner) : TChunk(AOwner, &ClassInfo) {}

TChunkIHDR::~TChunkIHDR() { DeletePalette(PaletteHandle); }

// The size and format fields are copied first because PrepareImageData works out its buffer sizes
// from them. Afterwards both chunks have blocks of equal size, which the memcpy calls rely on. A
// source without pixels gives only its fields and data.
void TChunkIHDR::Assign(const TChunk& Source) {
  CheckSameClass(*this, Source);
  const auto& S = static_cast<const TChunkIHDR&>(Source);
  TChunk::Assign(Source);
  Width = S.Width;
  Height = S.Height;
  BitDepth = S.BitDepth;
  ColorType = S.ColorType;
  CompressionMethod = S.CompressionMethod;
  FilterMethod = S.FilterMethod;
  InterlaceMethod = S.InterlaceMethod;
  if (S.PixelData.Empty()) return;
  PrepareImageData();
  std::memcpy(PixelData.Data(), S.PixelData.Data(), PixelData.Size());
  if (!AlphaData.Empty()) std::memcpy(AlphaData.Data(), S.AlphaData.Data(), AlphaData.Size());
  if (!ExtraData.Empty()) std::memcpy(ExtraData.Data(), S.ExtraData.Data(), ExtraData.Size());
  // PrepareImageData has just filled in a default colour table and palette. Both are replaced by
  // the source's, and the palette is duplicated because each header chunk deletes its own handle.
  DIBInfo = S.DIBInfo;
  DeletePalette(PaletteHandle);
  PaletteHandle = CopyPalette(S.PaletteHandle);
}

bool TChunkIHDR::LoadFromStream(TStream& Stream, const TChunkType& ATypeCode, uint32_t Size) {
  TChunk::LoadFromStream(Stream, ATypeCode, Size);
  // A longer header is accepted and its extra bytes stay in Data unread, but the fixed offsets up
  // to 12 below need at least 13 bytes.
  if (Size < 13) RaisePng<EPngInvalidIHDR>(EPNGInvalidIHDRText);
  const uint32_t W = GetBE32(Data.data()), H = GetBE32(Data.data() + 4);
  // Tested while still unsigned: a value with the top bit set would turn negative in the casts
  // below and slip under the limit.
  if (W >= 65536 || H >= 65536) RaisePng<EPNGSizeExceeds>(EPNGSizeExceedsText);
  if (W == 0 || H == 0) RaisePng<EPngInvalidIHDR>(EPNGInvalidIHDRText);
  Width = static_cast<int32_t>(W);
  Height = static_cast<int32_t>(H);
  BitDepth = Data[8];
  ColorType = Data[9];
  CompressionMethod = Data[10];
  FilterMethod = Data[11];
  InterlaceMethod = Data[12];
  if (CompressionMethod != 0) RaisePng<EPNGUnknownCompression>(EPNGUnknownCompressionText);
  if (InterlaceMethod > 1) RaisePng<EPNGUnknownInterlace>(EPNGUnknownInterlaceText);
  if (!ValidFormat(ColorType, BitDepth)) RaisePng<EPngInvalidIHDR>(EPNGInvalidIHDRText);
  // Writing takes the interlace method from the owner, not from this chunk, so it has to be passed
  // up here for a loaded picture to keep it.
  Owner()->InterlaceMethod = InterlaceMethod;
  // Must follow the format checks and come before any PLTE chunk is read, since that chunk puts
  // its colours into the DIB prepared here.
  PrepareImageData();
  return true;
}

bool TChunkIHDR::SaveToStream(TStream& Stream) {
  // The DIB holds 2-bit images at 4 bits, and that is what the image data will carry.
  if (BitDepth == 2) BitDepth = 4;
  // Data is rebuilt from the fields, so changes made to them since loading reach the stream and
  // any surplus bytes of a loaded header are dropped.
  Data.assign(13, 0);
  PutBE32(Data.data(), static_cast<uint32_t>(Width));
  PutBE32(Data.data() + 4, static_cast<uint32_t>(Height));
  Data[8] = BitDepth;
  Data[9] = ColorType;
  Data[10] = CompressionMethod;
  Data[11] = FilterMethod;
  // The IDAT writer picks its row order by this same owner field, so header and image data agree
  // even when the field was changed after loading.
  Data[12] = Owner()->InterlaceMethod;
  WriteFramed(Stream);
  return true;
}

// Everything old is released before the first check, so a raise leaves the chunk without pixels or
// palette rather than with an image that no longer fits its fields. The handle is cleared at once
// so that the destructor cannot delete it a second time.
void TChunkIHDR::PrepareImageData() {
  DIBInfo = TPNGDIBInfo{};
  DeletePalette(PaletteHandle);
  PaletteHandle = nullptr;
  PixelData = TZeroBlock();
  AlphaData = TZeroBlock();
  ExtraData = TZeroBlock();
  UsesPalette = false;
  if (!ValidFormat(ColorType, BitDepth)) RaisePng<EPngInvalidIHDR>(EPNGInvalidIHDRText);
  int Bits = 24;
  // Grey with alpha counts as a palette image too: its grey samples are indexes into a grey ramp
  // and its alpha goes to a separate block. The DIB uses 1, 4, 8 or 24 bits, so depth 2 is widened
  // to 4 and depth 16 keeps 8 bits per sample here.
  if (ColorType == 0 || ColorType == 3 || ColorType == 4) {
    Bits = BitDepth == 2 ? 4 : BitDepth == 16 ? 8 : BitDepth;
    UsesPalette = true;
  }
  // Every size is checked before anything is allocated.
  if (!PictureSizeAllowed(Width, Height)) RaisePng<EPNGSizeExceeds>(EPNGSizeExceedsText);
  // Rows are padded, alpha is not: a 24-bit row of 5 pixels has 15 bytes and takes 16, while its
  // alpha row takes exactly 5.
  const int64_t Stride = DibRowSize(Bits, Width);
  const uint64_t PixelBytes = static_cast<uint64_t>(Stride) * static_cast<uint64_t>(Height);
  const uint64_t AlphaBytes = (ColorType == 4 || ColorType == 6) ? uint64_t(Width) * uint64_t(Height) : 0;
  const uint64_t ExtraBytes = BitDepth == 16 ? PixelBytes : 0;
  // The sums are 64-bit, so they cannot wrap before the comparison. A 16-bit image with alpha
  // counts about 3 + 1 + 3 = 7 bytes per pixel; an 8-bit RGB image of 20000 x 20000 needs 1.2
  // billion bytes and is over the limit.
  if (PixelBytes + AlphaBytes + ExtraBytes > MaxImageBytes) RaisePng<EPNGSizeExceeds>(EPNGSizeExceedsText);
  RowStride = static_cast<int32_t>(Stride);

  TBitmapInfoHeader& Hd = DIBInfo.Header;
  Hd.biSize = sizeof(TBitmapInfoHeader);
  Hd.biWidth = Width;
  // A positive height marks the DIB as bottom-up, which is the order Row() assumes.
  Hd.biHeight = Height;
  Hd.biPlanes = 1;
  Hd.biBitCount = static_cast<uint16_t>(Bits);
  Hd.biCompression = BI_RGB;

  if (UsesPalette) {
    std::vector<TPaletteEntry> E;
    if (ColorType != 3) {
      // The N grey levels are spread evenly over 0 to 255: depth 2 gives 0, 85, 170 and 255, depth
      // 4 goes in steps of 17. They pass through the gamma table as it stands at this moment.
      const int N = 1 << (BitDepth == 16 ? 8 : BitDepth);
      for (int I = 0; I < N; ++I) {
        const uint8_t G = Owner()->GammaTable[static_cast<size_t>(Round(I * 255.0L / (N - 1)))];
        E.push_back({G, G, G, 0});
      }
    } else {
      // The halftone palette stands in until the picture's own palette arrives: the 6 x 6 x 6
      // colour cube.
      for (int R = 0; R < 6; ++R)
        for (int G = 0; G < 6; ++G)
          for (int B = 0; B < 6; ++B)
            E.push_back({static_cast<uint8_t>(R * 51), static_cast<uint8_t>(G * 51), static_cast<uint8_t>(B * 51), 0});
    }
    // Fits the list to the DIB depth, by cutting it or by adding zero entries: the 216 cube
    // colours grow to 256 at 8 bits and shrink to the first 16 at 4 bits, and the four greys of
    // depth 2 grow to 16.
    E.resize(size_t{1} << Bits);
    Hd.biClrUsed = static_cast<uint32_t>(E.size());
    // The colour table stores blue first, the palette entries red first, hence the swapped order.
    for (size_t I = 0; I < E.size(); ++I) DIBInfo.Colors[I] = {E[I].peBlue, E[I].peGreen, E[I].peRed, 0};
    PaletteHandle = CreatePalette(E.data(), static_cast<int>(E.size()));
  }
  PixelData = TZeroBlock(PixelBytes);
  if (AlphaBytes) AlphaData = TZeroBlock(AlphaBytes);
  if (ExtraBytes) ExtraData = TZeroBlock(ExtraBytes);
}

// Ownership passes in on either path: an RGB image has no use for a palette and deletes it at
// once, so the caller must not touch the handle after the call unless it is the chunk's own.
void TChunkIHDR::SetPalette(HPALETTE Palette) {
  if (!UsesPalette) {
    DeletePalette(Palette);
    return;
  }
  TPaletteEntry E[256];
  const int N = GetPaletteEntries(Palette, 0, 256, E);
  // Only the entries the palette really has are replaced; colours beyond N keep their earlier
  // values.
  for (int I = 0; I < N; ++I) DIBInfo.Colors[I] = {E[I].peBlue, E[I].peGreen, E[I].peRed, 0};
  // Handing back the handle already held is allowed, and deleting it then would leave the chunk
  // with a dead palette.
  if (Palette != PaletteHandle) DeletePalette(PaletteHandle);
  PaletteHandle = Palette;
}

// ---------------------------------------------------------------------------------------------
void TChunkPLTE::Assign(const TChunk& Source) {
  CheckSameClass(*this, Source);
  TChunk::Assign(Source);
  PaletteCount = static_cast<const TChunkPLTE&>(Source).PaletteCount;
}

bool TChunkPLTE::LoadFromStream(TStream& Stream, const TChunkType& ATypeCode, uint32_t Size) {
  TChunk::LoadFromStream(Stream, ATypeCode, Size);
  // Checked before the entries are built: the loop reads three bytes for each colour, and the
  // header's table has room for 256.
  if (Size % 3 != 0 || Size / 3 > 256) RaisePng<EPNGInvalidPalette>(EPNGInvalidPaletteText);
  PaletteCount = static_cast<int32_t>(Size / 3);
  const auto& G = Owner()->GammaTable;
  std::vector<TPaletteEntry> E(static_cast<size_t>(PaletteCount));
  // Colours are gamma-corrected on the way in and SaveToStream applies the inverse table, so a
  // gAMA chunk affects the palette only when it was read before this one.
  for (size_t I = 0; I < E.size(); ++I) E[I] = {G[Data[I * 3]], G[Data[I * 3 + 1]], G[Data[I * 3 + 2]], 0};
  Owner()->GetHeader().SetPalette(CreatePalette(E.data(), PaletteCount));
  return true;
}

bool TChunkPLTE::SaveToStream(TStream& Stream) {
  const TChunkIHDR& H = Owner()->GetHeader();
  // A count of zero means that no palette was loaded or copied, as in a chunk built for a new
  // image; the DIB's own count is used then, for example 16 at 4 bits.
  if (PaletteCount == 0) PaletteCount = static_cast<int32_t>(H.DIBInfo.Header.biClrUsed);
  const int N = std::clamp(PaletteCount, 0, 256);
  // Zeroed so that entries the palette does not supply are written from defined values.
  TPaletteEntry E[256] = {};
  GetPaletteEntries(H.PaletteHandle, 0, N, E);
  const auto& Inv = Owner()->InverseGammaTable;
  Data.resize(static_cast<size_t>(N) * 3);
  for (int I = 0; I < N; ++I) {
    Data[I * 3] = Inv[E[I].peRed];
    Data[I * 3 + 1] = Inv[E[I].peGreen];
    Data[I * 3 + 2] = Inv[E[I].peBlue];
  }
  WriteFramed(Stream);
  return true;
}

// The colour comes from the header's live palette, with gamma already applied, while the limit is
// this chunk's count, which stays 0 until a load, a copy or a save sets it.
TRGBQuad TChunkPLTE::GetPaletteItem(int Index) const {
  if (Index < 0 || Index >= PaletteCount) RaisePng<EPngError>(EPNGInvalidPaletteIndexText);
  TPaletteEntry E{};
  GetPaletteEntries(Owner()->GetHeader().PaletteHandle, Index, 1, &E);
  return TRGBQuad{E.peBlue, E.peGreen, E.peRed, 0};
}

// ---------------------------------------------------------------------------------------------
void TChunktRNS::Assign(const TChunk& Source) {
  TChunk::Assign(Source);
  // A source of another class is no error here, unlike for the header and the palette: only its
  // type code and data are taken.
  if (const auto* S = dynamic_cast<const TChunktRNS*>(&Source)) {
    BitTransparency = S->BitTransparency;
    TransparencyData = S->TransparencyData;
  }
}

bool TChunktRNS::LoadFromStream(TStream& Stream, const TChunkType& ATypeCode, uint32_t Size) {
  TChunk::LoadFromStream(Stream, ATypeCode, Size);
  if (Size > 256) RaisePng<EPNGInvalidPalette>(EPNGInvalidPaletteText);
  // The chunk may list fewer entries than the palette has; those it leaves out are opaque.
  TransparencyData.fill(255);
  std::copy(Data.begin(), Data.end(), TransparencyData.begin());
  // For grey and RGB the data names one transparent colour, so the picture is simply keyed. A
  // palette image counts as keyed only with exactly one entry below 255: 255, 0, 255 qualifies, 0,
  // 128 does not and needs partial transparency.
  switch (Owner()->GetHeader().ColorType) {
    case 0:
    case 2: BitTransparency = true; break;
    case 3: BitTransparency = std::count_if(Data.begin(), Data.end(), [](uint8_t A) { return A < 255; }) == 1; break;
    default: break;
  }
  return true;
}

bool TChunktRNS::SaveToStream(TStream& Stream) {
  // The length of Data decides how many entries are written, so edits to TransparencyData within
  // that length are saved and edits past it are not.
  if (DataSize() <= 256) std::copy_n(TransparencyData.begin(), DataSize(), Data.begin());
  WriteFramed(Stream);
  return true;
}

// ---------------------------------------------------------------------------------------------
TChunkgAMA::TChunkgAMA(TPNGPicture* AOwner) : TChunk(AOwner, &ClassInfo) { Data = {0, 0, 0, 1}; }

void TChunkgAMA::Assign(const TChunk& Source) {
  CheckSameClass(*this, Source);
  TChunk::Assign(Source);
}

uint32_t TChunkgAMA::Gamma() const { return Data.size() == 4 ? GetBE32(Data.data()) : 1; }

bool TChunkgAMA::LoadFromStream(TStream& Stream, const TChunkType& ATypeCode, uint32_t Size) {
  TChunk::LoadFromStream(Stream, ATypeCode, Size);
  const uint32_t G = Gamma();
  // A zero gamma would divide by zero in the exponent, so the tables stay as they are.
  if (G == 0) return true;
  // A stored 45455 gives 0.45455 x 2.2, about 1, and so nearly the identity. A stored 100000 gives
  // an exponent of about 0.4545, which maps 128 to 186.
  const long double Exponent = 1.0L / (G / 100000.0L * 2.2L);
  for (int I = 0; I < 256; ++I) {
    const int64_t V = std::clamp<int64_t>(Round(255.0L * std::pow(I / 255.0L, Exponent)), 0, 255);
    Owner()->GammaTable[I] = static_cast<uint8_t>(V);
    // Several inputs can share one output and the last one wins: at a stored 100000 both 127 and
    // 128 map to 186, and the inverse of 186 becomes 128. Outputs that no input reaches keep their
    // earlier entry.
    Owner()->InverseGammaTable[static_cast<size_t>(V)] = static_cast<uint8_t>(I);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
void TChunkpHYs::Assign(const TChunk& Source) {
  TChunk::Assign(Source);
  if (const auto* S = dynamic_cast<const TChunkpHYs*>(&Source)) {
    PixelsPerUnitX = S->PixelsPerUnitX;
    PixelsPerUnitY = S->PixelsPerUnitY;
    UnitType = S->UnitType;
  }
}

bool TChunkpHYs::LoadFromStream(TStream& Stream, const TChunkType& ATypeCode, uint32_t Size) {
  TChunk::LoadFromStream(Stream, ATypeCode, Size);
  // Any other length is tolerated and leaves the fields unchanged; saving builds a nine-byte chunk
  // from the fields whatever was read.
  if (Size == 9) {
    PixelsPerUnitX = GetBE32(Data.data());
    PixelsPerUnitY = GetBE32(Data.data() + 4);
    UnitType = Data[8];
  }
  return true;
}

bool TChunkpHYs::SaveToStream(TStream& Stream) {
  Data.assign(9, 0);
  PutBE32(Data.data(), PixelsPerUnitX);
  PutBE32(Data.data() + 4, PixelsPerUnitY);
  Data[8] = UnitType;
  WriteFramed(Stream);
  return true;
}

// ---------------------------------------------------------------------------------------------
void TChunktIME::Assign(const TChunk& Source) {
  TChunk::Assign(Source);
  if (const auto* S = dynamic_cast<const TChunktIME*>(&Source)) {
    Year = S->Year;
    Month = S->Month;
    Day = S->Day;
    Hour = S->Hour;
    Minute = S->Minute;
    Second = S->Second;
  }
}

bool TChunktIME::LoadFromStream(TStream& Stream, const TChunkType& ATypeCode, uint32_t Size) {
  TChunk::LoadFromStream(Stream, ATypeCode, Size);
  if (Size == 7) {
    // The year is big-endian: bytes 7 and 208 give 7 x 256 + 208 = 2000.
    Year = static_cast<uint16_t>(Data[0] << 8 | Data[1]);
    Month = Data[2];
    Day = Data[3];
    Hour = Data[4];
    Minute = Data[5];
    Second = Data[6];
  }
  return true;
}

bool TChunktIME::SaveToStream(TStream& Stream) {
  Data = {static_cast<uint8_t>(Year >> 8), static_cast<uint8_t>(Year), Month, Day, Hour, Minute, Second};
  WriteFramed(Stream);
  return true;
}

// ---------------------------------------------------------------------------------------------
void TChunktEXt::Assign(const TChunk& Source) {
  TChunk::Assign(Source);
  // The cast also accepts a compressed text chunk, which derives from this class and holds its
  // text unpacked, so the two kinds can be assigned to each other.
  if (const auto* S = dynamic_cast<const TChunktEXt*>(&Source)) {
    Keyword = S->Keyword;
    TextString = S->TextString;
  }
}

bool TChunktEXt::LoadFromStream(TStream& Stream, const TChunkType& ATypeCode, uint32_t Size) {
  TChunk::LoadFromStream(Stream, ATypeCode, Size);
  if (Size >= 3) {
    // The first zero byte separates keyword and text. Without one, the whole data becomes the
    // keyword and the text is empty; the test in the second assign keeps the iterator from
    // stepping past the end.
    const auto Zero = std::find(Data.begin(), Data.end(), 0);
    Keyword.assign(Data.begin(), Zero);
    TextString.assign(Zero == Data.end() ? Data.end() : Zero + 1, Data.end());
  }
  return true;
}

bool TChunktEXt::SaveToStream(TStream& Stream) {
  Data.assign(Keyword.begin(), Keyword.end());
  Data.push_back(0);
  Data.insert(Data.end(), TextString.begin(), TextString.end());
  WriteFramed(Stream);
  return true;
}

namespace {
// A compressed text holds at most this much: what a chunk of a hostile file may make us keep.
constexpr size_t MaxInflatedText = size_t{64} << 20;
}  // namespace

bool TChunkzTXt::LoadFromStream(TStream& Stream, const TChunkType& ATypeCode, uint32_t Size) {
  TChunk::LoadFromStream(Stream, ATypeCode, Size);
  if (Size < 4) return true;
  const auto Zero = std::find(Data.begin(), Data.end(), 0);
  Keyword.assign(Data.begin(), Zero);
  TextString.clear();
  // The order of the tests matters, as the method byte may be read only once it is known to exist.
  // Anything but method 0 keeps the keyword and leaves the text empty without an error.
  if (Zero == Data.end() || Zero + 1 == Data.end() || Zero[1] != 0) return true;
  z_stream Z{};
  int Result = inflateInit(&Z);
  if (Result != Z_OK) RaiseZlib(Z, Result);
  // Skips the separator and the method byte: after a keyword of 5 letters the zlib stream starts
  // at offset 7.
  const size_t At = static_cast<size_t>(Zero - Data.begin()) + 2;
  Z.next_in = Data.data() + At;
  Z.avail_in = static_cast<uInt>(Data.size() - At);
  std::string Text;
  uint8_t Buf[16384];
  do {
    Z.next_out = Buf;
    Z.avail_out = sizeof Buf;
    Result = inflate(&Z, Z_NO_FLUSH);
    if (Result != Z_OK && Result != Z_STREAM_END) {
      // A stream that ends before its end mark leaves inflate nothing to do: a buffer error.
      const std::string Message = Z.msg ? Z.msg : zError(Result);
      inflateEnd(&Z);
      throw EPNGZLIBError(PngText(EPNGZLIBErrorText) + Message);
    }
    Text.append(reinterpret_cast<const char*>(Buf), sizeof Buf - Z.avail_out);
    // Tested after every block, so the text never grows more than one 16384-byte buffer beyond the
    // limit before the stream is given up.
    if (Text.size() > MaxInflatedText) {
      inflateEnd(&Z);
      throw EPNGZLIBError(PngText(EPNGZLIBErrorText) + "text too large");
    }
  } while (Result != Z_STREAM_END);
  inflateEnd(&Z);
  // Set only once the end mark was reached; after a failure TextString is still empty, not half
  // filled.
  TextString = std::move(Text);
  return true;
}

bool TChunkzTXt::SaveToStream(TStream& Stream) {
  // An empty text is stored as a single space and therefore reads back as a space.
  const std::string& Text = TextString.empty() ? std::string(" ") : TextString;
  // Length goes in as the room available, which compressBound makes large enough for the worst
  // case, and comes back as the packed size; only that many bytes are copied below.
  uLongf Length = compressBound(Text.size());
  std::vector<uint8_t> Packed(Length);
  const int Result = compress2(Packed.data(), &Length, reinterpret_cast<const Bytef*>(Text.data()), Text.size(),
                               Owner()->CompressionLevel);
  if (Result != Z_OK) throw EPNGZLIBError(PngText(EPNGZLIBErrorText) + zError(Result));
  Data.assign(Keyword.begin(), Keyword.end());
  Data.push_back(0);
  // The second zero is the compression method, which LoadFromStream expects right after the
  // separator.
  Data.push_back(0);
  Data.insert(Data.end(), Packed.begin(), Packed.begin() + static_cast<ptrdiff_t>(Length));
  WriteFramed(Stream);
  return true;
}

}  // namespace mq
