// TIFF and the TIFF preview of EPS files. The header parser reads one image file directory and
// every value it needs through the directory's value readers, each list bounded by the bytes
// the file holds; the loader then decodes strip after strip through the decoder of the file's
// compression and hands each row to the colour manager.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/core/ByteOrder.h"
#include "readers/GraphicCompression.h"
#include "readers/GraphicReaders.h"
#include "readers/GraphicStrings.h"

namespace mq {

namespace {

constexpr const char* TiffFormatName = "TIF/TIFF";

// Data types and their sizes in bytes (0: a type this reader does not know).
enum : uint16_t {
  ttByte = 1, ttAscii = 2, ttShort = 3, ttLong = 4, ttRational = 5, ttSByte = 6, ttUndefined = 7,
  ttSShort = 8, ttSLong = 9, ttSRational = 10, ttFloat = 11, ttDouble = 12,
};
int TypeSize(uint16_t Type) {
  static constexpr int Sizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return Type < 13 ? Sizes[Type] : 0;
}

enum : uint16_t {
  tagImageWidth = 256, tagImageLength = 257, tagBitsPerSample = 258, tagCompression = 259,
  tagPhotometric = 262, tagFillOrder = 266, tagStripOffsets = 273, tagSamplesPerPixel = 277,
  tagRowsPerStrip = 278, tagStripByteCounts = 279, tagXResolution = 282, tagYResolution = 283,
  tagPlanarConfig = 284, tagT4Options = 292, tagResolutionUnit = 296, tagPredictor = 317,
  tagColorMap = 320, tagTileWidth = 322, tagTileLength = 323, tagExtraSamples = 338,
  tagJPEGTables = 347, tagYCbCrCoefficients = 529, tagYCbCrSubSampling = 530,
};

struct TIFDEntry {
  uint16_t Tag = 0;
  uint16_t Type = 0;
  uint32_t Count = 0;
  uint8_t Field[4] = {};  // as in the file: the values themselves or their offset
};

// The colour manager converts to at most 16 bits a sample and 4 samples a pixel; anything else
// is refused before the 8-bit fields of the header record are filled.
constexpr uint32_t MaxBitsPerSample = 16;
constexpr uint32_t MaxSamplesPerPixel = 4;

TImageCompression CompressionOf(uint32_t Value) {
  switch (Value) {
    case 1: return icNone;
    case 2: return icCCITTMH;
    case 3: return icCCITTFax3;
    case 4: return icCCITTFax4;
    case 5: return icLZW;
    case 6: return icOldJPEG;
    case 7: return icJPEG;
    case 8:
    case 32946: return icDeflate;
    case 32766: return icNeXT;
    case 32771: return icCCITTMHWordAligned;
    case 32773: return icPackbits;
    case 32809: return icThunderScan;
    case 32895: return icIT8CTPad;
    case 32896: return icIT8LW;
    case 32897: return icIT8MP;
    case 32898: return icIT8BL;
    case 32908: return icPixarFilm;
    case 32909: return icPixarLog;
    case 32947: return icKodakDCS;
    case 34661: return icJBIG;
    default: return icUnknown;
  }
}

TColorScheme SchemeOf(uint32_t Photometric, uint32_t SamplesPerPixel, TImageFlags& Options) {
  switch (Photometric) {
    case 0: Options |= ifMinIsWhite; return csGray;
    case 1: return csGray;
    case 2: return SamplesPerPixel < 4 ? csRGB : csRGBA;
    case 3: return csIndexed;
    case 5: return csCMYK;
    case 6: return csYCbCr;
    case 8: return csLab;
    default: return csUnknown;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The predictor.

namespace {

void UndoDifferencing(uint8_t* Row, uint64_t Distance, uint64_t Count) {
  for (uint64_t I = 0; I < Distance * Count; ++I) Row[I + Distance] = static_cast<uint8_t>(Row[I + Distance] + Row[I]);
}

// 16-bit samples differ as 16-bit values, in the file's byte order.
void UndoDifferencing16(uint8_t* Row, uint64_t Distance, uint64_t Count, bool BigEndian) {
  const auto Get = [&](uint64_t I) { return BigEndian ? GetBE16(Row + 2 * I) : GetLE16(Row + 2 * I); };
  for (uint64_t I = 0; I < Distance * Count; ++I) {
    const auto V = static_cast<uint16_t>(Get(I + Distance) + Get(I));
    uint8_t* P = Row + 2 * (I + Distance);
    P[BigEndian ? 0 : 1] = static_cast<uint8_t>(V >> 8);
    P[BigEndian ? 1 : 0] = static_cast<uint8_t>(V);
  }
}

// 16-bit L*a*b* samples (machine order) to the 8-bit encoding, rounded: L* unsigned over the
// full range, a* and b* signed. Sample K of the row is sample SampleOf(K) of its pixel (0 L*,
// 1 a*, 2 b*, 3 an extra sample, taken as L* is).
template <class F>
void NarrowLabRow(uint8_t* Row, uint64_t Count, F SampleOf) {
  for (uint64_t K = 0; K < Count; ++K) {
    const uint64_t Which = SampleOf(K);
    const uint16_t V = Load16(Row + 2 * K);
    if (Which == 1 || Which == 2)
      Row[K] = static_cast<uint8_t>(static_cast<int8_t>(std::clamp((static_cast<int16_t>(V) + 128) >> 8, -128, 127)));
    else
      Row[K] = static_cast<uint8_t>(std::min<uint32_t>(255, (V + 128u) >> 8));
  }
}

}  // namespace

void UndoDifferencing1(uint8_t* Row, uint32_t Count) { UndoDifferencing(Row, 1, Count); }
void UndoDifferencing3(uint8_t* Row, uint32_t Count) { UndoDifferencing(Row, 3, Count); }
void UndoDifferencing4(uint8_t* Row, uint32_t Count) { UndoDifferencing(Row, 4, Count); }

// ---------------------------------------------------------------------------------------------
// The directory and its value readers.

struct TTIFFGraphic::TState {
  TStream* Stream = nullptr;
  int64_t Base = 0;
  bool BigEndian = false;
  const char* Name = TiffFormatName;
  std::vector<TIFDEntry> IFD;
  std::vector<float> YCbCrCoefficients;
  std::vector<uint8_t> Scratch;  // the values of the tag being read

  uint16_t Get16(const uint8_t* P) const { return BigEndian ? GetBE16(P) : GetLE16(P); }
  uint32_t Get32(const uint8_t* P) const { return BigEndian ? GetBE32(P) : GetLE32(P); }
  uint16_t Read16() {
    uint8_t B[2];
    Stream->ReadBuffer(B, 2);
    return Get16(B);
  }
  uint32_t Read32() {
    uint8_t B[4];
    Stream->ReadBuffer(B, 4);
    return Get32(B);
  }
  void Seek(uint32_t Offset) { Stream->Seek(Base + Offset, TSeekOrigin::soBeginning); }

  // Reads the directory at the stream's position and sorts it by tag.
  void ReadDirectory(uint16_t Count) {
    std::vector<uint8_t> Raw(size_t{Count} * 12);
    Stream->ReadBuffer(Raw.data(), static_cast<int64_t>(Raw.size()));
    IFD.assign(Count, TIFDEntry{});
    for (size_t I = 0; I < Count; ++I) {
      const uint8_t* E = Raw.data() + I * 12;
      IFD[I].Tag = Get16(E);
      IFD[I].Type = Get16(E + 2);
      IFD[I].Count = Get32(E + 4);
      std::memcpy(IFD[I].Field, E + 8, 4);
    }
    std::stable_sort(IFD.begin(), IFD.end(), [](const TIFDEntry& A, const TIFDEntry& B) { return A.Tag < B.Tag; });
  }

  // Binary search: true and the (first) entry's index, or false and where it would go.
  bool FindTag(uint32_t Tag, size_t& Index) const {
    const auto It = std::lower_bound(IFD.begin(), IFD.end(), Tag,
                                     [](const TIFDEntry& E, uint32_t T) { return E.Tag < T; });
    Index = static_cast<size_t>(It - IFD.begin());
    return Tag <= 65535 && It != IFD.end() && It->Tag == Tag;
  }

  const TIFDEntry* Entry(uint32_t Tag) const {
    size_t I;
    return FindTag(Tag, I) ? &IFD[I] : nullptr;
  }

  // One value of a count of 1 (BYTE, SHORT, LONG and their signed twins), else the raw field.
  uint32_t GetValue(uint32_t Tag, uint32_t Default) const {
    uint32_t Count;
    return GetValueAndCount(Tag, Count, Default);
  }
  uint32_t GetValueAndCount(uint32_t Tag, uint32_t& Count, uint32_t Default) const {
    const TIFDEntry* E = Entry(Tag);
    Count = E ? E->Count : 0;
    if (E == nullptr) return Default;
    if (E->Count != 1) return Get32(E->Field);
    switch (E->Type) {
      case ttByte:
      case ttSByte: return E->Field[0];
      case ttShort:
      case ttSShort: return Get16(E->Field);
      case ttLong:
      case ttSLong: return Get32(E->Field);
      default: return Default;
    }
  }

  // The bytes of a tag's values: from the field itself, or Count items of Size bytes read at
  // its offset, which must lie inside the file.
  const uint8_t* Values(const TIFDEntry& E, int Size) {
    const uint64_t Bytes = uint64_t{E.Count} * static_cast<uint64_t>(Size);
    if (Bytes <= 4) return E.Field;
    Seek(Get32(E.Field));
    Scratch.resize(ReaderLimits(*Stream, Name).Length(E.Count, Size));
    Stream->ReadBuffer(Scratch.data(), static_cast<int64_t>(Scratch.size()));
    return Scratch.data();
  }

  uint32_t Element(const uint8_t* Data, uint32_t I, int Size) const {
    const uint8_t* P = Data + size_t{I} * Size;
    return Size == 1 ? P[0] : Size == 2 ? Get16(P) : Get32(P);
  }

  // The values of an integer list as 32-bit values; a list of another type counts as absent.
  std::vector<uint32_t> GetValueList(uint32_t Tag) {
    std::vector<uint32_t> List;
    const TIFDEntry* E = Entry(Tag);
    if (E == nullptr || E->Count == 0) return List;
    const int Size = TypeSize(E->Type);
    if (Size == 0 || E->Type == ttRational || E->Type == ttSRational || E->Type == ttFloat || E->Type == ttDouble)
      return List;
    const uint8_t* Data = Values(*E, Size);
    List.resize(E->Count);
    for (uint32_t I = 0; I < E->Count; ++I) List[I] = Element(Data, I, Size);
    return List;
  }

  std::vector<uint8_t> GetByteList(uint32_t Tag) {
    const TIFDEntry* E = Entry(Tag);
    if (E != nullptr && TypeSize(E->Type) == 1 && E->Count > 0) {
      const uint8_t* Data = Values(*E, 1);
      return {Data, Data + E->Count};
    }
    const std::vector<uint32_t> Values = GetValueList(Tag);
    std::vector<uint8_t> Bytes(Values.size());
    for (size_t I = 0; I < Values.size(); ++I) Bytes[I] = static_cast<uint8_t>(Values[I]);
    return Bytes;
  }

  // One element of a number list as a float; false for a fraction with a denominator of 0 and
  // for types that hold no number.
  bool Number(const TIFDEntry& E, const uint8_t* Data, uint32_t I, float& Value) const {
    const uint8_t* P = Data + size_t{I} * TypeSize(E.Type);
    switch (E.Type) {
      case ttByte: Value = P[0]; return true;
      case ttSByte: Value = static_cast<int8_t>(P[0]); return true;
      case ttShort: Value = Get16(P); return true;
      case ttSShort: Value = static_cast<int16_t>(Get16(P)); return true;
      case ttLong: Value = static_cast<float>(Get32(P)); return true;
      case ttSLong: Value = static_cast<float>(static_cast<int32_t>(Get32(P))); return true;
      case ttRational:
      case ttSRational: {
        const uint32_t N = Get32(P), D = Get32(P + 4);
        if (D == 0) return false;
        Value = E.Type == ttRational ? static_cast<float>(static_cast<double>(N) / D)
                                     : static_cast<float>(static_cast<double>(static_cast<int32_t>(N)) /
                                                          static_cast<int32_t>(D));
        return true;
      }
      case ttFloat: {
        const uint32_t Bits = Get32(P);
        std::memcpy(&Value, &Bits, 4);
        return true;
      }
      case ttDouble: {
        const uint64_t Bits = BigEndian ? uint64_t{Get32(P)} << 32 | Get32(P + 4) : uint64_t{Get32(P + 4)} << 32 | Get32(P);
        double D;
        std::memcpy(&D, &Bits, 8);
        Value = static_cast<float>(D);
        return true;
      }
      default: return false;
    }
  }

  float GetFloatValue(uint32_t Tag, float Default) {
    const TIFDEntry* E = Entry(Tag);
    if (E == nullptr || E->Count != 1 || TypeSize(E->Type) == 0) return Default;
    float V;
    return Number(*E, Values(*E, TypeSize(E->Type)), 0, V) ? V : Default;
  }

  // Empty when absent, or when one of its values is no number (the caller's default then holds).
  std::vector<float> GetFloatList(uint32_t Tag) {
    const TIFDEntry* E = Entry(Tag);
    if (E == nullptr || E->Count == 0 || TypeSize(E->Type) == 0) return {};
    const uint8_t* Data = Values(*E, TypeSize(E->Type));
    std::vector<float> List(E->Count);
    for (uint32_t I = 0; I < E->Count; ++I)
      if (!Number(*E, Data, I, List[I])) return {};
    return List;
  }
};

// ---------------------------------------------------------------------------------------------

MQ_READER_CLASS_INFO(TTIFFGraphic);

TTIFFGraphic::TTIFFGraphic() : State_(std::make_unique<TState>()) {}
TTIFFGraphic::~TTIFFGraphic() = default;

bool TTIFFGraphic::IsReadableStream(TStream& Stream) {
  const int64_t Here = Stream.Position();
  const int64_t Left = Stream.Size() - Here;
  bool Result = false;
  uint8_t H[8];
  if (Left > 8 && Stream.Read(H, 8) == 8) {
    const bool II = H[0] == 'I' && H[1] == 'I';
    const bool MM = H[0] == 'M' && H[1] == 'M';
    const uint32_t Version = II ? GetLE16(H + 2) : GetBE16(H + 2);
    const uint32_t First = II ? GetLE32(H + 4) : GetBE32(H + 4);
    Result = (II || MM) && Version == 42 && First < Left;
  }
  Stream.Seek(Here, TSeekOrigin::soBeginning);
  return Result;
}

const char* TTIFFGraphic::FormatName() const { return TiffFormatName; }

bool TTIFFGraphic::ReadHeaderProperties(TStream& S, uint32_t ImageIndex) {
  TReaderGraphic::ReadHeaderProperties(S, ImageIndex);
  TState& T = *State_;
  TImageProperties& P = ImageProperties;
  Stream = &S;
  BasePosition = S.Position();
  T.Stream = &S;
  T.Base = BasePosition;
  T.Name = FormatName();
  T.IFD.clear();
  T.YCbCrCoefficients.clear();

  uint8_t H[8];
  S.ReadBuffer(H, 8);
  if (H[0] == 'M' && H[1] == 'M') {
    T.BigEndian = true;
    P.Options |= ifBigEndian;
  } else if (H[0] == 'I' && H[1] == 'I') {
    T.BigEndian = false;
  } else {
    return false;
  }
  P.Version = T.Get16(H + 2);
  P.FirstIFD = T.Get32(H + 4);
  if (P.Version != 42) return false;

  T.Seek(P.FirstIFD);
  uint16_t Count = T.Read16();
  // Counted down, so a chain that loops still ends.
  for (; ImageIndex > 0; --ImageIndex) {
    S.Seek(int64_t{Count} * 12, TSeekOrigin::soCurrent);
    const uint32_t Next = T.Read32();
    if (Next == 0) return false;
    T.Seek(Next);
    Count = T.Read16();
  }
  T.ReadDirectory(Count);

  P.Width = T.GetValue(tagImageWidth, 0);
  P.Height = T.GetValue(tagImageLength, 0);
  if (P.Width == 0 || P.Height == 0) return false;

  // RowsPerStrip beyond the height means one strip; no product with it can wrap.
  P.RowsPerStrip = T.GetValueList(tagRowsPerStrip);
  if (P.RowsPerStrip.empty() || P.RowsPerStrip[0] == 0xFFFFFFFFu) P.RowsPerStrip = {P.Height};
  for (uint32_t& R : P.RowsPerStrip) R = std::min(R, P.Height);

  const uint32_t Samples = T.GetValue(tagSamplesPerPixel, 1);
  const std::vector<uint32_t> Bits = T.GetValueList(tagBitsPerSample);
  const uint32_t BitsPerSample = Bits.empty() ? 1 : Bits[0];
  if (Samples == 0 || Samples > MaxSamplesPerPixel || BitsPerSample == 0 || BitsPerSample > MaxBitsPerSample)
    return false;
  P.SamplesPerPixel = static_cast<uint8_t>(Samples);
  P.BitsPerSample = static_cast<uint8_t>(BitsPerSample);

  P.TileWidth = T.GetValue(tagTileWidth, 0);
  P.TileLength = T.GetValue(tagTileLength, 0);
  if (P.TileWidth != 0 && P.TileLength != 0) P.Options |= ifTiled;

  const std::vector<uint32_t> Extra = T.GetValueList(tagExtraSamples);
  P.HasAlpha = !Extra.empty() && std::all_of(Extra.begin(), Extra.end(), [](uint32_t V) { return V <= 2; });
  P.BitsPerPixel = static_cast<uint8_t>(P.BitsPerSample * P.SamplesPerPixel);

  P.Compression = CompressionOf(T.GetValue(tagCompression, 0));
  P.ColorScheme = SchemeOf(T.GetValue(tagPhotometric, 0), P.SamplesPerPixel, P.Options);
  if (P.ColorScheme == csYCbCr) {
    // Fewer than the two values it needs: the default, as when the tag is absent.
    P.YCbCrSubSampling = T.GetByteList(tagYCbCrSubSampling);
    if (P.YCbCrSubSampling.size() < 2) P.YCbCrSubSampling = {2, 2};
    T.YCbCrCoefficients = T.GetFloatList(tagYCbCrCoefficients);
    if (T.YCbCrCoefficients.empty()) T.YCbCrCoefficients = {0.299f, 0.587f, 0.114f};
  }

  P.JPEGColorMode = 0;
  P.JPEGTablesMode = 3;
  P.PlanarConfig = T.GetValue(tagPlanarConfig, 0);
  P.XResolution = T.GetFloatValue(tagXResolution, 0);
  P.YResolution = T.GetFloatValue(tagYResolution, 0);
  if (T.GetValue(tagResolutionUnit, 2) == 3) {
    P.XResolution *= 2.54f;
    P.YResolution *= 2.54f;
  }
  P.Predictor = static_cast<int32_t>(T.GetValue(tagPredictor, 0));
  if (T.GetValue(tagFillOrder, 1) == 2) P.Options |= ifReversedFillOrder;
  return true;
}

namespace {

// The byte count of a strip the file does not give: up to the next strip that starts after it,
// else to the end of the file.
uint64_t EstimatedByteCount(const std::vector<uint32_t>& Offsets, size_t Strip, uint64_t FileBytes) {
  uint64_t End = FileBytes;
  for (const uint32_t O : Offsets)
    if (O > Offsets[Strip] && O < End) End = O;
  return End > Offsets[Strip] ? End - Offsets[Strip] : 0;
}

}  // namespace

void TTIFFGraphic::LoadFromStream(TStream& S) {
  BeginLoad(S);
  if (!ReadHeaderProperties(S, 0)) RaiseInvalidImage();
  TState& T = *State_;
  TImageProperties& P = ImageProperties;
  if (P.Options & ifTiled) {
    Notify(TProgressStage::psEnding, 0, false, "");
    return;
  }
  ProgressRect = Rect(0, 0, 0, 1);
  Notify(TProgressStage::psStarting, 0, false, rsPreparing);

  // The codings this reader decodes, each with the pixels its decoder makes; any other is
  // refused before a pixel is decoded.
  const uint32_t T4Options = T.GetValue(tagT4Options, 0);
  switch (P.Compression) {
    case icNone:
    case icPackbits:
    case icDeflate:
    case icJPEG:
      break;
    case icCCITTFax3:
      // Two-dimensional Group 3 coding is not decoded.
      if (T4Options & 1) RaiseReaderErrorFmt(rsNotSupported, {rsCompressionScheme, FormatName()});
      [[fallthrough]];
    case icCCITTMH:
    case icCCITTMHWordAligned:
      if (P.BitsPerSample != 1 || P.SamplesPerPixel != 1) RaiseInvalidImage();
      break;
    case icThunderScan:
      if (P.BitsPerSample != 4 || P.SamplesPerPixel != 1) RaiseInvalidImage();
      break;
    default:
      RaiseReaderErrorFmt(rsNotSupported, {rsCompressionScheme, FormatName()});
  }

  const std::vector<uint32_t> Offsets = T.GetValueList(tagStripOffsets);
  const std::vector<uint32_t> ByteCounts = T.GetValueList(tagStripByteCounts);
  // No strips would leave a blank picture; a strip of no rows would make no progress.
  if (Offsets.empty() || std::find(P.RowsPerStrip.begin(), P.RowsPerStrip.end(), 0u) != P.RowsPerStrip.end())
    RaiseInvalidImage();

  // Separate planes (PlanarConfiguration 2): the strips of each sample one after the other,
  // each row put together from one row of every plane.
  const bool Planar = P.PlanarConfig == 2 && P.SamplesPerPixel > 1;
  const uint32_t PlaneCount = Planar ? P.SamplesPerPixel : 1;
  const uint64_t RowBytes =
      ((Planar ? uint64_t{P.BitsPerSample} : uint64_t{P.BitsPerPixel}) * P.Width + 7) / 8;
  P.BytesPerLine = static_cast<uint32_t>(RowBytes);
  const size_t StripsPerPlane =
      Planar ? (size_t{P.Height} + P.RowsPerStrip[0] - 1) / P.RowsPerStrip[0] : Offsets.size();

  // A picture larger than the file could describe in its coding is refused before anything is
  // allocated: at most this many decoded bytes come from one byte of the file.
  uint64_t MostExpansion = 1;
  switch (P.Compression) {
    case icPackbits: MostExpansion = 64; break;          // two bytes repeat one 128 times
    case icThunderScan: MostExpansion = 32; break;       // one byte gives 63 pixels
    case icCCITTFax3:
    case icCCITTMH:
    case icCCITTMHWordAligned: MostExpansion = 256; break;  // 2560 white pixels in 20 bits
    case icDeflate: MostExpansion = 1032; break;         // zlib's own bound
    case icJPEG: MostExpansion = 2048; break;            // a block in a few bits
    default: break;
  }
  S.Seek(BasePosition, TSeekOrigin::soBeginning);
  Limits().Decoded(static_cast<int64_t>(RowBytes * PlaneCount * P.Height), static_cast<int64_t>(MostExpansion));

  // The colour manager: source the file's layout, target the bitmap's.
  const bool JPEG = P.Compression == icJPEG || P.Compression == icOldJPEG;
  TColorScheme Source = JPEG ? csBGR : P.ColorScheme;
  TColorScheme Target;
  switch (Source) {
    case csIndexed:
    case csGray:
      // An index or gray level with an alpha sample: the level, its alpha dropped.
      Target = Source;
      if (P.HasAlpha && P.SamplesPerPixel == 2) Source = csGrayAlpha;
      break;
    case csRGB:
    case csCMY:
    case csCMYK:
    case csLab:
    case csYCbCr: Target = csBGR; break;
    case csRGBA: Target = csBGRA; break;
    default: Target = Source; break;
  }
  uint8_t TargetBits = P.BitsPerSample == 16 ? 8 : P.BitsPerSample;
  if (Target == csGray || Target == csIndexed) {
    // Bitmaps hold 1, 4 or 8 bits a pixel: 2 bits widen to 4 exactly; gray levels of 3, 5, 6 or
    // 7 bits widen too (the gray ramp follows), indices of those depths have no exact widening.
    if (TargetBits == 2 || (TargetBits == 3 && Target == csGray)) TargetBits = 4;
    if (TargetBits > 4 && TargetBits < 8 && Target == csGray) TargetBits = 8;
    if (TargetBits != 1 && TargetBits != 4 && TargetBits != 8)
      RaiseReaderErrorFmt(rsInvalidColorFormat, {FormatName()});
  }
  // Big-endian 16-bit samples: the gray, index and RGB converters swap them themselves; for the
  // others the reader puts them in machine order first.
  const bool SwapHere = (P.Options & ifBigEndian) && P.BitsPerSample == 16 &&
                        (Source == csCMYK || Source == csLab || Source == csYCbCr);
  ColorManager.SourceOptions = (P.Options & ifBigEndian) && !SwapHere ? coSwapBytes : 0;
  if (Source == csLab) ColorManager.SourceOptions |= coLabFullRangeL;
  // 16-bit L*a*b* holds the 8-bit encoding in its high bytes (L* over the full range, a* and b*
  // signed); the Lab converter knows only the 8-bit scale, so the reader takes the high bytes.
  const bool NarrowLab = Source == csLab && P.BitsPerSample == 16;
  ColorManager.SetSourceBitsPerSample(NarrowLab ? 8 : P.BitsPerSample);
  ColorManager.SetTargetBitsPerSample(TargetBits);
  ColorManager.SetSourceColorScheme(Source);
  ColorManager.SetTargetColorScheme(Target);
  ColorManager.SetSourceSamplesPerPixel(P.SamplesPerPixel);
  ColorManager.SetTargetSamplesPerPixel(Target == csGray || Target == csIndexed ? 1
                                        : Source == csCMYK                      ? 3
                                                                                : P.SamplesPerPixel);
  ColorManager.TargetOptions = 0;

  ProgressRect.Right = static_cast<int32_t>(P.Width);
  HPALETTE Palette = nullptr;
  if (Target == csIndexed) {
    // The colour map's three planes, each of count / 3 values (read in the file's byte order,
    // so the palette builder must not swap them again); an index reaches at most 65536.
    const std::vector<uint32_t> Map = T.GetValueList(tagColorMap);
    if (Map.size() < 3) RaiseInvalidImage();
    const size_t Plane = Map.size() / 3;
    const size_t Entries = std::min<size_t>(Plane, 65536);
    std::vector<uint16_t> Planes(3 * Entries);
    for (size_t C = 0; C < 3; ++C)
      for (size_t I = 0; I < Entries; ++I) Planes[C * Entries + I] = static_cast<uint16_t>(Map[C * Plane + I]);
    const TColorOptions Options = ColorManager.SourceOptions;
    ColorManager.SourceOptions &= static_cast<TColorOptions>(~coSwapBytes);
    Palette = ColorManager.CreateColorPalette({Planes.data(), Planes.data() + Entries, Planes.data() + 2 * Entries},
                                              Entries * 2, plPlanar16, static_cast<uint32_t>(Entries), false);
    ColorManager.SourceOptions = Options;
  } else if (Target == csGray) {
    Palette = ColorManager.CreateGrayscalePalette((P.Options & ifMinIsWhite) != 0);
  } else if (Source == csYCbCr) {
    ColorManager.SetYCbCrParameters(T.YCbCrCoefficients, P.YCbCrSubSampling[0], P.YCbCrSubSampling[1]);
  }
  PrepareBitmap(Palette, Source == csGrayAlpha ? TPixelFormat::pf8bit : TPixelFormat::pfDevice);

  // The predictor works on whole samples of 8 or 16 bits; smaller ones are taken as bytes, and
  // no sum reaches past the row.
  const bool Predicted = P.Compression != icNone && P.Predictor == 2;
  const uint64_t SampleBytes = P.BitsPerSample == 16 ? 2 : 1;
  const uint64_t Distance = P.BitsPerSample >= 8 && !Planar ? P.SamplesPerPixel : 1;
  const uint64_t RowUnits = RowBytes / SampleBytes;
  const uint64_t PredictorCount = std::min<uint64_t>(P.Width - 1, RowUnits / Distance > 0 ? RowUnits / Distance - 1 : 0);

  std::unique_ptr<TDecoder> Decoder;
  switch (P.Compression) {
    case icPackbits: Decoder = std::make_unique<TPackbitsRLEDecoder>(); break;
    case icCCITTFax3:
      Decoder = std::make_unique<TCCITTFax3Decoder>(T4Options, (P.Options & ifReversedFillOrder) != 0, false, P.Width);
      break;
    case icCCITTMH:
    case icCCITTMHWordAligned:
      Decoder = std::make_unique<TCCITTMHDecoder>(T4Options, (P.Options & ifReversedFillOrder) != 0,
                                                  P.Compression == icCCITTMHWordAligned, P.Width);
      break;
    case icDeflate: Decoder = std::make_unique<TLZ77Decoder>(Z_PARTIAL_FLUSH, true); break;
    case icJPEG:
      P.JPEGTables = T.GetByteList(tagJPEGTables);
      Decoder = std::make_unique<TTIFFJPEGDecoder>(&P);
      break;
    case icThunderScan: Decoder = std::make_unique<TThunderDecoder>(P.Width); break;
    default: break;
  }
  if (Decoder) Decoder->DecodeInit();

  P.CurrentRow = 0;
  P.CurrentStrip = 0;
  P.StripCount = static_cast<int32_t>(std::min<size_t>(Offsets.size(), std::numeric_limits<int32_t>::max()));
  const uint64_t FileBytes = static_cast<uint64_t>(std::max<int64_t>(S.Size() - BasePosition, 0));
  // Strips that overlap again and again could have the whole file read once a strip.
  const uint64_t MostPacked = 2 * FileBytes + 65536;
  uint64_t PackedRead = 0;
  bool AnyData = false;
  std::vector<uint8_t> Packed;
  // Strip I into Strip (Size bytes, zeros where the file gives nothing).
  const auto ReadStrip = [&](size_t I, uint64_t Size, std::vector<uint8_t>& Strip) {
    Strip.assign(Size, 0);
    if (I >= Offsets.size()) return;
    P.CurrentStrip = static_cast<int32_t>(std::min<size_t>(I, std::numeric_limits<int32_t>::max()));
    const uint64_t At = Offsets[I];
    const uint64_t Left = At < FileBytes ? FileBytes - At : 0;
    if (Left > 0) T.Seek(Offsets[I]);
    if (!Decoder) {
      AnyData = (Left > 0 && S.Read(Strip.data(), static_cast<int64_t>(std::min(Size, Left))) > 0) || AnyData;
      return;
    }
    const uint64_t Given = I < ByteCounts.size() ? ByteCounts[I] : EstimatedByteCount(Offsets, I, FileBytes);
    Packed.resize(std::min(Given, Left));
    const int64_t Got = Packed.empty() ? 0 : S.Read(Packed.data(), static_cast<int64_t>(Packed.size()));
    PackedRead += static_cast<uint64_t>(Got);
    if (PackedRead > MostPacked) RaiseInvalidImage();
    const uint8_t* From = Packed.data();
    uint8_t* To = Strip.data();
    Decoder->Decode(From, To, Got, static_cast<int64_t>(Size));
    // The inflater tells what it made; the others cannot, and count by their input.
    AnyData = AnyData || (P.Compression == icDeflate ? To != Strip.data() : Got > 0);
  };

  const int64_t TargetSize = RowSize();
  std::vector<std::vector<uint8_t>> Strips(PlaneCount);
  for (size_t I = 0; I < StripsPerPlane && P.CurrentRow < P.Height; ++I) {
    const uint32_t Rows = std::min(P.RowsPerStrip[Planar ? 0 : std::min(I, P.RowsPerStrip.size() - 1)],
                                   P.Height - P.CurrentRow);
    const uint64_t Size = Limits().Buffer(int64_t{Rows} * PlaneCount, static_cast<int64_t>(RowBytes)) / PlaneCount;
    for (uint32_t Plane = 0; Plane < PlaneCount; ++Plane) ReadStrip(Plane * StripsPerPlane + I, Size, Strips[Plane]);
    for (uint64_t Used = 0; P.CurrentRow < P.Height && Used < Size; Used += RowBytes) {
      TReaderRow Row;
      Row.PlaneCount = static_cast<int>(PlaneCount);
      Row.Size = RowBytes;
      for (uint32_t Plane = 0; Plane < PlaneCount; ++Plane) {
        uint8_t* Data = Strips[Plane].data() + Used;
        if (Predicted) {
          if (SampleBytes == 2)
            UndoDifferencing16(Data, Distance, PredictorCount, (P.Options & ifBigEndian) != 0);
          else
            UndoDifferencing(Data, Distance, PredictorCount);
        }
        if (SwapHere) SwapShortArray(Data, static_cast<int64_t>(RowBytes / 2));
        if (NarrowLab)
          NarrowLabRow(Data, RowBytes / 2, [&](uint64_t K) { return Planar ? Plane : K % P.SamplesPerPixel; });
        Row.Planes[Plane] = Data;
      }
      if (NarrowLab) Row.Size = RowBytes / 2;
      ColorManager.ConvertRow(std::span<const void* const>(Row.Planes, PlaneCount), Row.Size,
                              ScanLine(static_cast<int32_t>(P.CurrentRow)), static_cast<size_t>(TargetSize), P.Width,
                              0xFF);
      ++P.CurrentRow;
      NotifyRow(P.CurrentRow);
    }
  }
  // Strips that all lie outside the file, or give nothing, would be a blank picture.
  if (!AnyData) RaiseInvalidImage();
  Notify(TProgressStage::psEnding, 0, false, "");
  if (Decoder) Decoder->DecodeEnd();
}

// TIFF thumbnails are written by the imaging layer's encoder; this reader stores nothing.
void TTIFFGraphic::SaveToStream(TStream& Stream) const {}

// ---------------------------------------------------------------------------------------------
// EPS: the 30-byte binary header, then the TIFF preview where it says.

namespace {

constexpr int EpsHeaderSize = 30;
constexpr uint8_t EpsSignature[4] = {0xC5, 0xD0, 0xD3, 0xC6};

}  // namespace

struct TEPSGraphic::TState {
  bool InPreview = false;
};

MQ_READER_CLASS_INFO(TEPSGraphic);

TEPSGraphic::TEPSGraphic() : State_(std::make_unique<TState>()) {}
TEPSGraphic::~TEPSGraphic() = default;

bool TEPSGraphic::IsReadableStream(TStream& Stream) {
  const int64_t Here = Stream.Position();
  bool Result = false;
  uint8_t H[EpsHeaderSize];
  if (Stream.Size() - Here > EpsHeaderSize && Stream.Read(H, EpsHeaderSize) == EpsHeaderSize) {
    // A preview right behind the header (offset 30) is where most writers put it.
    Result = std::memcmp(H, EpsSignature, 4) == 0 && Here + EpsHeaderSize <= int64_t{GetLE32(H + 20)} && GetLE32(H + 24) > 0;
  }
  Stream.Seek(Here, TSeekOrigin::soBeginning);
  return Result;
}

const char* TEPSGraphic::FormatName() const { return State_->InPreview ? TiffFormatName : "EPS"; }

bool TEPSGraphic::ReadHeaderProperties(TStream& Stream, uint32_t ImageIndex) {
  return TTIFFGraphic::ReadHeaderProperties(Stream, ImageIndex);
}

void TEPSGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  uint8_t H[EpsHeaderSize];
  Stream.ReadBuffer(H, EpsHeaderSize);
  const uint32_t Offset = GetLE32(H + 20);
  if (std::memcmp(H, EpsSignature, 4) != 0 || Offset < EpsHeaderSize) RaiseInvalidImage();
  Stream.Seek(int64_t{Offset} - EpsHeaderSize, TSeekOrigin::soCurrent);
  struct TPreview {
    bool& Flag;
    ~TPreview() { Flag = false; }
  } Preview{State_->InPreview = true};
  TTIFFGraphic::LoadFromStream(Stream);
}

}  // namespace mq
