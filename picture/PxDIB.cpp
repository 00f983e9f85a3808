/*
 * Holds device-independent bitmaps in counted, shared data blocks and moves them to and from BMP
 * streams, clipboard memory, bitmaps and canvases. TPxInternalDIB owns the pixel block, header,
 * colour table and cached palette handle; TPxDIB points at one and may share it with other
 * containers. Loads and size changes build new data on the side and then swap it in, while
 * in-place changes go through MakeUnique first. Palette changes are flagged in the data and passed
 * to PaletteModified by PaletteChangedHandOver. Stored pixels have 1, 4, 8 or 24 bits; 16- and
 * 32-bit input is converted while loading.
 */
#include "picture/PxDIB.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "picture/PxConvert.h"
#include "platform/graphics/PixelBlock.h"

namespace mq {

// Given to the data of each newly constructed container; replacement data copies the setting of
// the data it replaces. TPxDIBCanvas refuses data where it is false, so the dithered modes of
// TPxDIB::Draw, which draw into a new work picture, depend on it being true.
const bool PxDIBUseFileMapping = true;

namespace {

// Blocks from this size on are page mappings: large pictures do not fragment the heap. Smaller
// blocks (thumbnail work pictures, palettes' 1 x 1 defaults) stay on the heap, where a mapping
// would waste most of a page.
constexpr uint64_t MappingThreshold = PixelBlockMappedFrom;

// Pixels per metre, about 96 per inch (3780 x 0.0254 = 96.01). It also replaces a resolution of 0
// found in a loaded header.
constexpr int32_t DefaultResolution = 3780;

// Being noreturn, it can end a switch case, as in GetPixelFormat, without a break or a return
// value after it.
[[noreturn]] void InvalidDIB(const char* Message) { throw EPxDIBInvalidDIB(Message); }

// The reads of one BMP image: every count is checked against what the stream still holds before
// anything of that size is allocated.
int64_t Remaining(TStream& S) { return S.Size() - S.Position(); }

// Rewrites the 12-byte core header as a 40-byte info header, so that the later steps deal with one
// kind only. Three-byte colours become four-byte entries with a zero last byte. C is 0 for depths
// without a table, and then Triples is not read.
void ConvertCoreHeader(TPxDIBInfos& I, const TBitmapCoreHeader& Core, const TRGBTriple* Triples, int32_t C) {
  TBitmapInfoHeader& H = I.Header;
  H = TBitmapInfoHeader{};
  H.biSize = sizeof(TBitmapInfoHeader);
  H.biWidth = Core.bcWidth;
  H.biHeight = Core.bcHeight;
  H.biPlanes = Core.bcPlanes;
  H.biBitCount = Core.bcBitCount;
  H.biCompression = BI_RGB;
  H.biXPelsPerMeter = H.biYPelsPerMeter = DefaultResolution;
  H.biClrUsed = static_cast<uint32_t>(C);
  for (int32_t K = 0; K < C; ++K)
    I.Colors[K] = TRGBQuad{Triples[K].rgbtBlue, Triples[K].rgbtGreen, Triples[K].rgbtRed, 0};
}

// Depths accepted on input only: ConvertBitFieldRows turns them into 24 bits before the data is
// installed, and GetPixelFormat raises on them.
bool Bits16Or32(int B) { return B == 16 || B == 32; }
// Depths stored as they arrive, without conversion of the pixels.
bool PlainBits(int B) { return B == 1 || B == 4 || B == 8 || B == 24; }

// The checks after the header, shared by the file and the clipboard readers: a size the
// container can hold, and a compression that goes with the bit count (the data must meet the
// container's invariants, or every later step would fail on it).
void CheckShape(const TPxDIBInfos& I) {
  const TBitmapInfoHeader& H = I.Header;
  const int64_t Rows = InfosRows(I);
  if (H.biWidth <= 0 || H.biHeight == 0 || !PictureSizeAllowed(H.biWidth, Rows))
    InvalidDIB("TPxInternalDIB.LoadFromStream: Invalid Width or Height");
  if (PlainBits(H.biBitCount)) {
    // Run-length data must match its depth and be bottom-up. AssignTo relies on the second rule:
    // it treats decoded rows as bottom-up without looking at the sign of the height.
    const bool Rle = (H.biCompression == BI_RLE8 && H.biBitCount == 8) || (H.biCompression == BI_RLE4 && H.biBitCount == 4);
    if (!(H.biCompression == BI_RGB || Rle) || (Rle && H.biHeight < 0))
      InvalidDIB("TPxInternalDIB.LoadFromStream: Invalid Compression");
  }
}

// The block of uncompressed data must hold every row it claims.
void CheckBlock(const TPxDIBInfos& I, const char* Message) {
  // BitsSize must be set by the caller beforehand. Run-length data passes unchecked because its
  // length does not follow from the picture size. For 8 bits, 5 pixels by 10 rows, a row is padded
  // from 5 to 8 bytes, so at least 80 bytes are needed.
  if (I.Header.biCompression == BI_RGB &&
      I.BitsSize < static_cast<uint64_t>(DibRowSize(I.Header.biBitCount, InfosWidth(I)) * InfosRows(I)))
    InvalidDIB(Message);
}

// 16- and 32-bit rows become 24-bit rows; ReadRow delivers source row K (stream order).
template <typename ReadRowFn>
void ConvertBitFieldRows(TPxDIBInfos& I, bool UseFileMapping, ReadRowFn ReadRow) {
  // The sign of biHeight is left alone and rows are written in the order they are read, so a
  // top-down source stays top-down.
  TBitmapInfoHeader& H = I.Header;
  const int64_t W = H.biWidth, Rows = InfosRows(I);
  const int Bpp = H.biBitCount;
  // Rows are padded to a multiple of 4 bytes. With W = 3, a 16-bit row grows from 6 to 8 bytes and
  // the 24-bit result from 9 to 12; 32-bit rows need no padding.
  const int64_t SrcRow = Bpp == 16 ? (2 * W + 3) / 4 * 4 : 4 * W;
  const int64_t DstRow = (3 * W + 3) / 4 * 4;
  uint32_t M[3];
  // Without explicit masks the usual layouts apply: 5 bits per channel for 16-bit pixels, 8 bits
  // per channel for 32-bit ones. M runs red, green, blue.
  if (H.biCompression == BI_RGB) {
    if (Bpp == 16) M[0] = 0x7C00, M[1] = 0x03E0, M[2] = 0x001F;
    else M[0] = 0xFF0000, M[1] = 0x00FF00, M[2] = 0x0000FF;
  } else {
    // With BI_BITFIELDS the three masks precede the colour table, and the readers have loaded both
    // into Colors in one go. They are copied out here, before the table is moved down over them.
    std::memcpy(M, I.Colors, sizeof M);
  }
  TMaskChannel Ch[3];
  for (int K = 0; K < 3; ++K)
    if (!MakeMaskChannel(M[K], Ch[K])) InvalidDIB("TPxInternalDIB.LoadFromStream: Invalid Masks");

  // The block is not cleared, so the loop below has to write each byte of every row, padding
  // included.
  GetMemory(I, static_cast<uint64_t>(DstRow * Rows), UseFileMapping, false);
  std::vector<uint8_t> Row(static_cast<size_t>(SrcRow));
  // Rows are asked for strictly from 0 upwards, because the stream reader ignores K and just reads
  // the next row. It fills the Row buffer, while the readers of memory blocks leave the buffer
  // unused and return a pointer into their data.
  for (int64_t K = 0; K < Rows; ++K) {
    const uint8_t* In = ReadRow(K, Row.data(), SrcRow);
    uint8_t* Out = I.Bits + K * DstRow;
    // Clears the padding, at most 3 bytes, ahead of the pixels; any pixel byte among these last 4
    // is written afterwards. DstRow is at least 4 since W is at least 1.
    std::memset(Out + DstRow - 4, 0, 4);
    for (int64_t X = 0; X < W; ++X) {
      // V starts at 0 because a 16-bit pixel fills only two of its four bytes; on a little-endian
      // machine these are the low ones, where the masks expect them.
      uint32_t V = 0;
      std::memcpy(&V, In + X * (Bpp / 8), Bpp / 8);
      // Stored pixels run blue, green, red, the reverse of the mask order, hence channel 2 first.
      Out[X * 3] = MaskChannelValue(V, Ch[2]);
      Out[X * 3 + 1] = MaskChannelValue(V, Ch[1]);
      Out[X * 3 + 2] = MaskChannelValue(V, Ch[0]);
    }
  }
  if (H.biCompression == BI_BITFIELDS) {
    // Drops the three masks so that colour 0 is entry 0 again, then clears the tail. The move
    // reads entries 3 to 258 and the clearing reaches entry 259, so Colors must keep room for 260
    // entries. memmove is needed because the ranges overlap.
    std::memmove(I.Colors, I.Colors + 3, 256 * sizeof(TRGBQuad));
    std::memset(I.Colors + 256, 0, 4 * sizeof(TRGBQuad));
  }
  // From here the header describes the converted rows. The old biSizeImage counted source bytes,
  // and 0 is valid for BI_RGB.
  H.biBitCount = 24;
  H.biCompression = BI_RGB;
  H.biSizeImage = 0;
}

}  // namespace

// Size of a full colour table for the depth. The result 0 means that the depth has no table of its
// own, which covers 24, 16 and 32 bits and any unknown value.
int32_t ColorCountOfBitCount(int32_t BitCount) {
  switch (BitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------------------------
void GetMemory(TPxDIBInfos& Infos, uint64_t Size, bool UseFileMapping, bool ZeroFill) {
  // At least one byte is requested, since malloc and calloc may return null for 0 and that would
  // be taken for a lack of memory. BitsSize still records the size asked for.
  const uint64_t N = std::max<uint64_t>(Size, 1);
  Infos.Bits = nullptr;
  Infos.MappingHandle = 0;
  Infos.BitsSize = Size;
  if (UseFileMapping && N >= MappingThreshold) {
    // Large pictures share the imaging layer's blocks: decoded rows move in without a copy, and a
    // block given back is reused by the next picture instead of fresh pages.
    uint64_t Mapped = 0;
    uint8_t* P = AllocatePixelBlock(N, ZeroFill, Mapped);
    if (P == nullptr) {
      Infos.BitsSize = 0;
      throw EOutOfResources("GetMemory: Cannot Make File Mapping Object");
    }
    Infos.Bits = P;
    Infos.MappingHandle = Mapped;
    return;
  }
  void* P = ZeroFill ? std::calloc(N, 1) : std::malloc(N);
  if (P == nullptr) {
    Infos.BitsSize = 0;
    throw EOutOfMemory("Out of memory");
  }
  Infos.Bits = static_cast<uint8_t*>(P);
}

// Clears the record after freeing, so a second call, such as FreeDIB from the destructor after an
// earlier FreeDIB, does not pass the same block again.
void FreeMemory(TPxDIBInfos& Infos) {
  FreePixelBlock(Infos.Bits, Infos.MappingHandle);
  Infos.Bits = nullptr;
  Infos.BitsSize = 0;
  Infos.MappingHandle = 0;
}

// ---------------------------------------------------------------------------------------------
TPxInternalDIB::TPxInternalDIB(bool AUseFileMapping) : UseFileMapping(AUseFileMapping) {}

TPxInternalDIB::~TPxInternalDIB() { FreeDIB(); }

void TPxInternalDIB::FreeDIB() {
  FreeMemory(Infos);
  DeletePalette(PaletteHandle);
  PaletteHandle = nullptr;
}

// Meant for freshly constructed data: the old block and palette handle are overwritten, not freed.
// A negative AHeight asks for top-down rows; Height gets the absolute value, and the sign survives
// only in biHeight. Pixels and the first 256 colours start as zero, whatever ColorCount is.
void TPxInternalDIB::CreateDIB(int32_t AWidth, int32_t AHeight, int32_t BitCount, int32_t ColorCount) {
  // Negated in 64 bits, because the lowest 32-bit value has no positive counterpart in 32 bits.
  const int64_t Rows = AHeight < 0 ? -int64_t{AHeight} : AHeight;
  if (AWidth < 1 || AHeight == 0 || ColorCount < 0 || ColorCount > 256 ||
      (BitCount != 1 && BitCount != 4 && BitCount != 8 && BitCount != 24) || !PictureSizeAllowed(AWidth, Rows))
    throw EPxDIBInvalidDIBPara("TPxInternalDIB.CreateDIB: Invalid Parameters");
  GetMemory(Infos, static_cast<uint64_t>(DibRowSize(BitCount, AWidth) * Rows), UseFileMapping, true);
  Width = AWidth;
  Height = static_cast<int32_t>(Rows);
  PaletteHandle = nullptr;
  TBitmapInfoHeader& H = Infos.Header;
  H.biSize = sizeof(TBitmapInfoHeader);
  H.biWidth = AWidth;
  H.biHeight = AHeight;
  H.biPlanes = 1;
  H.biBitCount = static_cast<uint16_t>(BitCount);
  H.biCompression = BI_RGB;
  H.biXPelsPerMeter = H.biYPelsPerMeter = DefaultResolution;
  H.biClrUsed = static_cast<uint32_t>(ColorCount);
  H.biClrImportant = 0;
  std::memset(Infos.Colors, 0, 256 * sizeof(TRGBQuad));
  PaletteChanged = true;
}

// Derives the format from depth and compression together, so a pair the container cannot hold
// raises instead of giving a format. It never returns pxPfHalftone or pxPfBlackWhite; those serve
// only as conversion targets.
TPxPixelFormat TPxInternalDIB::GetPixelFormat() const {
  const uint32_t C = Infos.Header.biCompression;
  switch (Infos.Header.biBitCount) {
    case 1:
      if (C == BI_RGB) return pxPf1Bit;
      InvalidDIB("TPxInternalDIB.GetPixelFormat: Invalid DIB(1Bit)");
    case 4:
      if (C == BI_RGB) return pxPf4Bit;
      if (C == BI_RLE4) return pxPf4BitRLE;
      InvalidDIB("TPxInternalDIB.GetPixelFormat: Invalid DIB(4Bit)");
    case 8:
      if (C == BI_RGB) return pxPf8Bit;
      if (C == BI_RLE8) return pxPf8BitRLE;
      InvalidDIB("TPxInternalDIB.GetPixelFormat: Invalid DIB(8Bit)");
    case 24:
      if (C == BI_RGB) return pxPf24Bit;
      InvalidDIB("TPxInternalDIB.GetPixelFormat: Invalid DIB(24Bit)");
    default: InvalidDIB("TPxInternalDIB.GetPixelFormat: Invalid DIB(Illegal BitCount)");
  }
}

// To be called after the colour table was changed: the cached handle no longer matches and is made
// anew on the next request. The flag stays set until PaletteChangedHandOver of a container picks
// it up.
void TPxInternalDIB::SetPaletteChanged() {
  DeletePalette(PaletteHandle);
  PaletteHandle = nullptr;
  PaletteChanged = true;
}

// Builds the handle on first request and caches it. It belongs to this data, so callers must not
// delete it; AssignTo passes on a copy for that reason. With no colours in use and nothing cached
// the result is null.
HPALETTE TPxInternalDIB::GetPaletteFromDIBInfos() {
  const uint32_t N = std::min<uint32_t>(Infos.Header.biClrUsed, 256);
  if (PaletteHandle == nullptr && N != 0) {
    TPaletteEntry E[256];
    for (uint32_t K = 0; K < N; ++K) E[K] = {Infos.Colors[K].rgbRed, Infos.Colors[K].rgbGreen, Infos.Colors[K].rgbBlue, 0};
    PaletteHandle = CreatePalette(E, static_cast<int>(N));
    if (PaletteHandle == nullptr) throw EOutOfResources("GetPaletteFromDIBInfos: Cannot Make Palette");
  }
  return PaletteHandle;
}

// Takes ownership of the block in Source, which must not be the block held here, as that one is
// freed first. The readers call it as their last step, so a failed read leaves the previous
// contents in place.
void TPxInternalDIB::Install(const TPxDIBInfos& Source) {
  FreeMemory(Infos);
  Infos = Source;
  Width = Infos.Header.biWidth;
  Height = static_cast<int32_t>(InfosRows(Infos));
  SetPaletteChanged();
}

namespace {

// The file header, the info header and the colour table of a BMP image, up to its rows (the
// stream is left at bfOffBits), with the checks every later step relies on.
void ReadBmpHeaders(TStream& Stream, TBitmapFileHeader& F, TPxDIBInfos& I) {
  Stream.ReadBuffer(&F, sizeof F);
  if (F.bfType != 0x4D42) throw EPxDIBInvalidDIBFile("TPxInternalDIB.LoadFromFile: File type is invalid");
  TBitmapInfoHeader& H = I.Header;
  Stream.ReadBuffer(&H.biSize, 4);
  if (H.biSize == 40) {
    // The size field is already in place, so only the other 36 of the 40 bytes are read, right
    // behind it.
    Stream.ReadBuffer(reinterpret_cast<uint8_t*>(&H) + 4, 36);
    if (H.biXPelsPerMeter == 0) H.biXPelsPerMeter = DefaultResolution;
    if (H.biYPelsPerMeter == 0) H.biYPelsPerMeter = DefaultResolution;
    if (!PlainBits(H.biBitCount) && !Bits16Or32(H.biBitCount))
      InvalidDIB("TPxInternalDIB.LoadFromStream: Invalid BitCout");
    // An 8-bit image with a count of 0 has 256 entries, so its rows cannot start before 14 + 40 +
    // 1024 = 1078.
    const uint64_t N = H.biClrUsed != 0 ? H.biClrUsed : static_cast<uint64_t>(ColorCountOfBitCount(H.biBitCount));
    const bool Fields = H.biCompression == BI_BITFIELDS;
    const uint64_t Entries = N + (Fields ? 3 : 0);
    // Checked before the table is read or skipped, in 64 bits: a huge colour count must not
    // wrap into a small one.
    if (14 + 40 + 4 * Entries > F.bfOffBits) InvalidDIB("TPxInternalDIB.LoadFromFile: bfOffBits is too small");
    // Only as many entries as Colors is meant to hold are read: 256, plus 3 masks if present. With
    // 300 colours and no masks, 256 are read and the other 44 are skipped by the Seek below.
    const uint64_t Read = std::min<uint64_t>(Entries, Fields ? 259 : 256);
    Stream.ReadBuffer(I.Colors, static_cast<int64_t>(4 * Read));
    // The distance cannot be negative: Read is at most Entries, and the check above made bfOffBits
    // cover all entries. Any gap before the rows is skipped as well.
    Stream.Seek(static_cast<int64_t>(F.bfOffBits - (14 + 40 + 4 * Read)), TSeekOrigin::soCurrent);
    // The table as read: a count of 0 stands for the full table of the bit count.
    H.biClrUsed = static_cast<uint32_t>(std::min<uint64_t>(N, 256));
  } else if (H.biSize == 12) {
    TBitmapCoreHeader Core;
    Core.bcSize = 12;
    Stream.ReadBuffer(&Core.bcWidth, 8);
    if (!PlainBits(Core.bcBitCount)) InvalidDIB("TPxInternalDIB.LoadFromStream: Invalid BitCount");
    const int32_t C = ColorCountOfBitCount(Core.bcBitCount);
    TRGBTriple Triples[256];
    Stream.ReadBuffer(Triples, 3 * C);
    // The sum is made in 64 bits, and the check must precede the Seek, whose unsigned subtraction
    // would otherwise wrap. For 8 bits the rows start at 14 + 12 + 768 = 794 or later.
    if (uint64_t{14 + 12} + 3 * C > F.bfOffBits) InvalidDIB("TPxInternalDIB.LoadFromFile: bfOffBits is too small");
    Stream.Seek(static_cast<int64_t>(F.bfOffBits - (14 + 12 + 3 * C)), TSeekOrigin::soCurrent);
    ConvertCoreHeader(I, Core, Triples, C);
  } else {
    InvalidDIB("TPxInternalDIB.LoadFromStream: Invalid Bitmap Header Size");
  }
  CheckShape(I);
}

// The size of the block of 1-, 4-, 8- and 24-bit rows: only these take it from bfSize; 16- and
// 32-bit rows are sized by the header, so a file with a careless bfSize still loads. The rows
// must be there in full (Available bytes follow the headers): asking first keeps a lying bfSize
// from allocating.
uint64_t PlainBlockSize(const TBitmapFileHeader& F, TPxDIBInfos& I, int64_t Available) {
  if (F.bfSize < F.bfOffBits) InvalidDIB("TPxInternalDIB.LoadFromFile: bfSize is smaller than bfOffBits");
  const uint64_t Size = F.bfSize - F.bfOffBits;
  // The same exception a short read would give, raised before any memory is requested.
  if (static_cast<int64_t>(Size) > Available) throw EReadError("Stream read error");
  I.BitsSize = Size;
  CheckBlock(I, "TPxInternalDIB.LoadFromFile: bfSize is too small");
  return Size;
}

// Bytes in one padded source row: 5 pixels take 12 bytes at 16 bits (10 rounded up to a multiple
// of 4) and 20 bytes at 32 bits.
int64_t BitFieldRowSize(const TPxDIBInfos& I) {
  const int64_t W = I.Header.biWidth;
  return I.Header.biBitCount == 16 ? (2 * W + 3) / 4 * 4 : 4 * W;
}

}  // namespace

// Everything is read into a separate record, and the data of this object changes only at Install.
// Pixels of 16 and 32 bits are read row by row, so the source is never in memory as a whole.
void TPxInternalDIB::LoadFromStream(TStream& Stream) {
  TBitmapFileHeader F;
  TPxInfosHolder New;
  TPxDIBInfos& I = New.Infos;
  ReadBmpHeaders(Stream, F, I);
  if (PlainBits(I.Header.biBitCount)) {
    const uint64_t Size = PlainBlockSize(F, I, Remaining(Stream));
    // Read straight into the block: it is filled whole, so it is not cleared first.
    GetMemory(I, Size, UseFileMapping, false);
    Stream.ReadBuffer(I.Bits, static_cast<int64_t>(Size));
  } else {
    const int64_t SrcRow = BitFieldRowSize(I);
    if (SrcRow * InfosRows(I) > Remaining(Stream)) throw EReadError("Stream read error");
    ConvertBitFieldRows(I, UseFileMapping, [&](int64_t, uint8_t* Buf, int64_t N) {
      Stream.ReadBuffer(Buf, N);
      return static_cast<const uint8_t*>(Buf);
    });
  }
  Install(New.Release());
}

// Same rules as LoadFromStream, with the headers in a stream and the rows already in a memory
// block. Rows may come back empty, since its block can be taken over.
void TPxInternalDIB::LoadFromBmpParts(TStream& Headers, TPixelBlock& Rows) {
  TBitmapFileHeader F;
  TPxInfosHolder New;
  TPxDIBInfos& I = New.Infos;
  ReadBmpHeaders(Headers, F, I);
  const int64_t Available = static_cast<int64_t>(Rows.Size());
  if (PlainBits(I.Header.biBitCount)) {
    const uint64_t Size = PlainBlockSize(F, I, Available);
    // The block must match in size, as it is used whole, and data that does not use mappings
    // accepts only a heap block. Otherwise the rows are copied into a block of the right kind.
    if (Size == Rows.Size() && (UseFileMapping || Rows.Mapped() == 0)) {
      // The rows are the block: taken over, not copied.
      I.MappingHandle = Rows.Mapped();
      // The handle is fetched first because Release gives the block up. BitsSize was set by
      // PlainBlockSize.
      I.Bits = Rows.Release();
    } else {
      GetMemory(I, Size, UseFileMapping, false);
      std::memcpy(I.Bits, Rows.Data(), Size);
    }
  } else {
    const int64_t SrcRow = BitFieldRowSize(I);
    if (SrcRow * InfosRows(I) > Available) throw EReadError("Stream read error");
    const uint8_t* Data = Rows.Data();
    // The rows lie in memory already, so each is read in place and only the 24-bit result needs a
    // new block.
    ConvertBitFieldRows(I, UseFileMapping, [&](int64_t K, uint8_t*, int64_t) { return Data + K * SrcRow; });
  }
  Install(New.Release());
}

// Writes the pixel block as stored, so run-length data stays compressed and top-down rows stay
// top-down. The offset counts 14 + 40 header bytes plus the table: 1078 with 256 colours.
void TPxInternalDIB::SaveToStream(TStream& Stream) const {
  const uint32_t N = std::min<uint32_t>(Infos.Header.biClrUsed, 256);
  TBitmapFileHeader F{};
  F.bfType = 0x4D42;
  F.bfOffBits = 54 + 4 * N;
  F.bfSize = static_cast<uint32_t>(F.bfOffBits + Infos.BitsSize);
  Stream.WriteBuffer(&F, sizeof F);
  uint8_t Head[40 + 256 * 4];
  std::memcpy(Head, &Infos.Header, 40);
  std::memcpy(Head + 40, Infos.Colors, 4 * N);
  Stream.WriteBuffer(Head, 40 + 4 * N);
  Stream.WriteBuffer(Infos.Bits, static_cast<int64_t>(Infos.BitsSize));
}

void TPxInternalDIB::LoadFromClipboardFormat(HGLOBAL Handle) {
  LoadFromDibBlock(GlobalLock(Handle), GlobalSize(Handle));
}

// Reads header, colour table and rows lying back to back, without a file header. The rows start
// right after the table, so Table must be computed from the full colour count even when fewer
// entries are kept.
void TPxInternalDIB::LoadFromDibBlock(const uint8_t* Data, uint64_t Size) {
  auto Bad = [] { InvalidDIB("TPxDIB.LoadFromClipboardFormat: Invalid Clipboard Data"); };
  if (Data == nullptr || Size < 4) Bad();
  TPxInfosHolder New;
  TPxDIBInfos& I = New.Infos;
  TBitmapInfoHeader& H = I.Header;
  uint32_t HeaderSize;
  std::memcpy(&HeaderSize, Data, 4);
  uint64_t Table = 0;
  if (HeaderSize == 40) {
    if (Size < 40) Bad();
    std::memcpy(&H, Data, 40);
    const uint64_t N = H.biClrUsed != 0 ? H.biClrUsed : static_cast<uint64_t>(ColorCountOfBitCount(H.biBitCount));
    Table = 40 + 4 * (N + (H.biCompression == BI_BITFIELDS ? 3 : 0));
    // N comes from the data and can be huge, so the sum is made in 64 bits and compared with Size
    // before anything is copied. It also keeps Size - Table below from wrapping.
    if (Table > Size) Bad();
    // At most 1036 bytes are copied, which is 259 entries: 3 masks and 256 colours.
    const uint64_t Copy = std::min<uint64_t>(Table, 1076) - 40;
    std::memcpy(I.Colors, Data + 40, Copy);
    if (H.biXPelsPerMeter == 0) H.biXPelsPerMeter = DefaultResolution;
    if (H.biYPelsPerMeter == 0) H.biYPelsPerMeter = DefaultResolution;
    H.biClrUsed = static_cast<uint32_t>(std::min<uint64_t>(N, 256));
  } else if (HeaderSize == 12) {
    if (Size < 12) Bad();
    TBitmapCoreHeader Core;
    std::memcpy(&Core, Data, 12);
    const int32_t C = ColorCountOfBitCount(Core.bcBitCount);
    Table = 12 + 3 * static_cast<uint64_t>(C);
    if (Table > Size) Bad();
    TRGBTriple Triples[256];
    std::memcpy(Triples, Data + 12, 3 * static_cast<size_t>(C));
    ConvertCoreHeader(I, Core, Triples, C);
  } else {
    Bad();
  }
  CheckShape(I);
  if (PlainBits(H.biBitCount)) {
    // CheckBlock looks at BitsSize, so it is set before the block exists. All bytes after the
    // table are kept, even beyond the last row.
    I.BitsSize = Size - Table;
    CheckBlock(I, "TPxDIB.LoadFromClipboardFormat: Invalid Clipboard Data");
    GetMemory(I, Size - Table, UseFileMapping, false);
    std::memcpy(I.Bits, Data + Table, Size - Table);
  } else if (Bits16Or32(H.biBitCount)) {
    const int64_t W = H.biWidth, Rows = InfosRows(I);
    const int64_t SrcRow = H.biBitCount == 16 ? (2 * W + 3) / 4 * 4 : 4 * W;
    if (static_cast<uint64_t>(SrcRow * Rows) > Size - Table) Bad();
    ConvertBitFieldRows(I, UseFileMapping,
                        [&](int64_t K, uint8_t*, int64_t) { return Data + Table + K * SrcRow; });
  } else {
    InvalidDIB("TPxInternalDIB.LoadFromClipboardFormat: Invalid biBitCount");
  }
  Install(New.Release());
}

// Writes the same layout that LoadFromDibBlock reads: header, N colours, pixel block. Handle is
// set only at the end, so it keeps its value if the allocation fails; afterwards the memory is the
// caller's.
void TPxInternalDIB::SaveToClipboardFormat(HGLOBAL& Handle) const {
  const uint32_t N = std::min<uint32_t>(Infos.Header.biClrUsed, 256);
  HGLOBAL G = GlobalAlloc(40 + 4 * uint64_t{N} + Infos.BitsSize);
  if (G == nullptr) throw EOutOfMemory("TPxInternalDIB.SaveToClipboardFormat: Out Of Memory");
  uint8_t* P = GlobalLock(G);
  std::memcpy(P, &Infos.Header, 40);
  std::memcpy(P + 40, Infos.Colors, 4 * N);
  if (Infos.BitsSize != 0) std::memcpy(P + 40 + 4 * N, Infos.Bits, Infos.BitsSize);
  Handle = G;
}

// ---------------------------------------------------------------------------------------------
namespace {

// Owns a palette for the life of the program. Callers of the two functions below get the bare
// handle and must not delete it.
struct TSharedPalette {
  HPALETTE Handle;
  ~TSharedPalette() { DeletePalette(Handle); }
};

const uint8_t HalftoneRed[6] = {0, 51, 102, 153, 204, 255};
const uint8_t HalftoneGreen[7] = {0, 43, 85, 128, 171, 214, 255};
const uint8_t HalftoneBlue[5] = {0, 64, 128, 192, 255};

// A grid of 6 reds, 7 greens and 5 blues gives 210 entries, with blue changing fastest: R = 1, G =
// 0, B = 0 lands at 35 and the last one at (5 x 7 + 6) x 5 + 4 = 209. Five fixed colours fill 210
// to 214.
HPALETTE MakeHalftone() {
  TPaletteEntry E[215];
  for (int R = 0; R < 6; ++R)
    for (int G = 0; G < 7; ++G)
      for (int B = 0; B < 5; ++B) E[(R * 7 + G) * 5 + B] = {HalftoneRed[R], HalftoneGreen[G], HalftoneBlue[B], 0};
  E[210] = {128, 0, 0, 0};
  E[211] = {128, 128, 0, 0};
  E[212] = {128, 0, 128, 0};
  E[213] = {192, 192, 192, 0};
  E[214] = {128, 128, 128, 0};
  HPALETTE P = CreatePalette(E, 215);
  if (P == nullptr) throw EOutOfResources("TPxDIB.GetPalette: Cannot Make Palette(1)");
  return P;
}

HPALETTE MakeBlackWhite() {
  const TPaletteEntry E[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  HPALETTE P = CreatePalette(E, 2);
  if (P == nullptr) throw EOutOfResources("TPxDIB.GetPalette: Cannot Make Palette(1)");
  return P;
}

}  // namespace

// Made on first use; the function-local statics make that safe from any thread and free them
// at exit.
HPALETTE PxHalftonePalette() {
  static const TSharedPalette P{MakeHalftone()};
  return P.Handle;
}

HPALETTE PxBlackWhitePalette() {
  static const TSharedPalette P{MakeBlackWhite()};
  return P.Handle;
}

// ---------------------------------------------------------------------------------------------
namespace {
// New data built on the side: when Shape raises, the data is freed and the container keeps
// what it had.
template <typename ShapeFn>
TPxInternalDIB* MakeData(bool UseFileMapping, ShapeFn Shape) {
  auto D = std::make_unique<TPxInternalDIB>(UseFileMapping);
  Shape(*D);
  return D.release();
}
}  // namespace

const TGraphicClassInfo TPxDIB::ClassInfo{"TPxDIB", &TPxDIB::NewGraphic};

std::unique_ptr<TGraphic> TPxDIB::NewGraphic() { return std::make_unique<TPxDIB>(); }

// A container always holds data, at first a blank 1 x 1 picture, so the other methods use
// InternalDIB_ without a null check.
TPxDIB::TPxDIB() {
  InternalDIB_ = MakeData(PxDIBUseFileMapping, [](TPxInternalDIB& D) { D.CreateDIB(1, 1, 8, 256); });
  PaletteChangedHandOver();
}

TPxDIB::~TPxDIB() { Release(); }

void TPxDIB::Release() {
  // fetch_sub returns the count before the decrement, so 1 means this was the last owner. The
  // acquire-release order makes the writes of other owners visible before the delete.
  if (InternalDIB_ != nullptr && InternalDIB_->RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete InternalDIB_;
  InternalDIB_ = nullptr;
}

// Takes over a reference the caller already holds and adds none; Assign therefore raises the count
// itself before calling it.
void TPxDIB::Take(TPxInternalDIB* Data) {
  Release();
  InternalDIB_ = Data;
}

// PaletteModified is set before Changed runs, so whoever is notified finds it up to date.
void TPxDIB::InstallData(TPxInternalDIB* Data) {
  Take(Data);
  PaletteChangedHandOver();
  Changed(this);
}

void TPxDIB::PaletteChangedHandOver() {
  if (InternalDIB_->PaletteChanged) {
    InternalDIB_->PaletteChanged = false;
    PaletteModified = true;
  }
}

int32_t TPxDIB::GetWidth() const { return InternalDIB_->Width; }
int32_t TPxDIB::GetHeight() const { return InternalDIB_->Height; }
int32_t TPxDIB::GetBitCount() const { return InternalDIB_->Infos.Header.biBitCount; }
int64_t TPxDIB::RowSize() const { return DibRowSize(GetBitCount(), GetWidth()); }

// Gives a blank picture: neither pixels nor colour values are carried over, and the result is
// uncompressed. If CreateDIB raises, the container keeps its present data.
void TPxDIB::Reshape(int32_t W, int32_t H, int32_t BitCount, int32_t ColorCount) {
  InstallData(MakeData(InternalDIB_->UseFileMapping, [&](TPxInternalDIB& D) { D.CreateDIB(W, H, BitCount, ColorCount); }));
}

void TPxDIB::SetWidth(int32_t Value) {
  if (Value < 1) throw EPxDIBInvalidDIBPara("TPxDIB.SetWidth: Invalid Width");
  if (Value == GetWidth()) return;
  const TBitmapInfoHeader& H = InternalDIB_->Infos.Header;
  // The height passed on is the absolute one, so a top-down picture becomes bottom-up when its
  // width changes.
  Reshape(Value, GetHeight(), H.biBitCount, static_cast<int32_t>(std::min<uint32_t>(H.biClrUsed, 256)));
}

void TPxDIB::SetHeight(int32_t Value) {
  if (Value == 0) throw EPxDIBInvalidDIBPara("TPxDIB.SetWidth: Invalid Height");
  // Compared as given: a negative value never equals the (absolute) height, so it always gives
  // new top-down data.
  if (Value == GetHeight()) return;
  const TBitmapInfoHeader& H = InternalDIB_->Infos.Header;
  Reshape(GetWidth(), Value, H.biBitCount, static_cast<int32_t>(std::min<uint32_t>(H.biClrUsed, 256)));
}

// Changes the depth by starting a blank picture with a full-size but zeroed colour table.
// SetPixelFormat is the call that converts the existing pixels.
void TPxDIB::SetBitCount(int32_t Value) {
  if (Value != 1 && Value != 4 && Value != 8 && Value != 24)
    throw EPxDIBInvalidDIBPara("TPxDIB.SetBitCount: Invalid BitCount");
  if (Value == GetBitCount()) return;
  Reshape(GetWidth(), GetHeight(), Value, ColorCountOfBitCount(Value));
}

// Must run before any write to the data, since other containers may point at the same object. The
// copy is complete before Take drops the shared reference, so a failed allocation changes nothing.
void TPxDIB::MakeUnique() {
  if (InternalDIB_->RefCount.load(std::memory_order_acquire) == 1) return;
  const TPxInternalDIB& Old = *InternalDIB_;
  TPxInternalDIB* Copy = MakeData(Old.UseFileMapping, [&](TPxInternalDIB& D) {
    D.Width = Old.Width;
    D.Height = Old.Height;
    // The record whole, with a block of its own; the cached palette is made again on demand.
    TPxDIBInfos I = Old.Infos;
    GetMemory(I, Old.Infos.BitsSize, D.UseFileMapping, false);
    if (Old.Infos.BitsSize != 0) std::memcpy(I.Bits, Old.Infos.Bits, Old.Infos.BitsSize);
    D.Infos = I;
    D.PaletteChanged = Old.PaletteChanged;
    D.OwnWidth = Old.OwnWidth;
    D.OwnHeight = Old.OwnHeight;
  });
  Take(Copy);
  PaletteChangedHandOver();
}

namespace {
// Y counts from the top of the picture. With 10 bottom-up rows, Y = 0 is stored row 9; in top-down
// data it is stored row 0. Run-length data is refused because its rows have no fixed length.
const uint8_t* RowAddress(const TPxInternalDIB& D, int32_t Y) {
  if (Y < 0 || Y >= D.Height) throw EPxDIBPixelPositionRange("TPxDIB.GetScanLine: y is Out of Range");
  const TBitmapInfoHeader& H = D.Infos.Header;
  if (H.biCompression != BI_RGB) throw EPxDIBBadDIBType("TPxDIB.GetScanLine: Bad DIB Type");
  const int64_t Row = DibRowSize(H.biBitCount, D.Width);
  return D.Infos.Bits + Row * (H.biHeight < 1 ? Y : (int64_t{H.biHeight} - 1 - Y));
}
}  // namespace

// Gives a writable row, so shared data is copied first. The pointer should not be kept across an
// Assign to another container: the block is shared from then on, and writing through it would
// change both pictures. GetScanLineRead avoids the copy for callers that only read.
uint8_t* TPxDIB::GetScanLine(int32_t Y) {
  if (InternalDIB_->RefCount.load(std::memory_order_acquire) != 1) {
    MakeUnique();
    PaletteChangedHandOver();
  }
  return const_cast<uint8_t*>(RowAddress(*InternalDIB_, Y));
}

const uint8_t* TPxDIB::GetScanLineRead(int32_t Y) const { return RowAddress(*InternalDIB_, Y); }

TPxPixelFormat TPxDIB::GetPixelFormat() const { return InternalDIB_->GetPixelFormat(); }

// A stored 0 means that the own size equals the pixel size. Data of 100 x 80 pixels with an own
// size of 400 x 320 counts as reduced.
int32_t TPxDIB::OwnWidth() const { return InternalDIB_->OwnWidth > 0 ? InternalDIB_->OwnWidth : GetWidth(); }
int32_t TPxDIB::OwnHeight() const { return InternalDIB_->OwnHeight > 0 ? InternalDIB_->OwnHeight : GetHeight(); }
bool TPxDIB::Reduced() const { return OwnWidth() != GetWidth() || OwnHeight() != GetHeight(); }

void TPxDIB::SetOwnSize(int32_t Width, int32_t Height) {
  // The own size lives in the shared data, so setting it without a private copy would alter other
  // containers too.
  MakeUnique();
  const bool Same = Width == GetWidth() && Height == GetHeight();
  InternalDIB_->OwnWidth = Same ? 0 : Width;
  InternalDIB_->OwnHeight = Same ? 0 : Height;
}

void TPxDIB::ProgressStep() {
  ++ProgressCount;
  // The last step is not reported here because SetPixelFormat sends the psEnding event with 100.
  // Step 4 of 16 reports 4 x 100 / 16 = 25.
  if (ProgressCount != ProgressMax)
    Progress(this, TProgressStage::psRunning, static_cast<uint8_t>(ProgressCount * 100 / ProgressMax), false,
             Rect(0, 0, GetWidth(), GetHeight()), ProgressMessage);
}

void TPxDIB::SetPixelFormat(TPxPixelFormat Value) {
  const TPxPixelFormat Current = GetPixelFormat();
  if (Current == Value) return;
  // Placed after the comparison, so a request for the present format copies nothing, and before
  // the conversion, which works directly on the data.
  MakeUnique();
  struct TRun {
    TPxPixelFormat From, To;
    const char* Text;
    int32_t Max;
  };
  // The conversions that announce progress, with the number of steps that counts as complete.
  // Other pairs are converted without a psStarting or psEnding event.
  static const TRun Runs[] = {
      {pxPf8Bit, pxPf4Bit, "PixelFormat 8Bit -> 4Bit", 16},
      {pxPf8Bit, pxPf4BitRLE, "PixelFormat 8Bit -> 4BitRLE", 16},
      {pxPf8BitRLE, pxPf4Bit, "PixelFormat 8BitRLE -> 4Bit", 16},
      {pxPf8BitRLE, pxPf4BitRLE, "PixelFormat 8BitRLE -> 4BitRLE", 16},
      {pxPf24Bit, pxPf4Bit, "PixelFormat 24Bit -> 4Bit", 16},
      {pxPf24Bit, pxPf4BitRLE, "PixelFormat 24Bit -> 4BitRLE", 16},
      {pxPf24Bit, pxPf8Bit, "PixelFormat 24Bit -> 8Bit", 256},
      {pxPf24Bit, pxPf8BitRLE, "PixelFormat 24Bit -> 8BitRLE", 256},
  };
  const TRun* Run = nullptr;
  for (const TRun& R : Runs)
    if (R.From == Current && R.To == Value) Run = &R;
  const TRect Whole = Rect(0, 0, GetWidth(), GetHeight());
  if (Run != nullptr) {
    ProgressMessage = Run->Text;
    ProgressMax = Run->Max;
    ProgressCount = 0;
    Progress(this, TProgressStage::psStarting, 0, false, Whole, ProgressMessage);
  }
  ConvertPixelFormat(*InternalDIB_, Value, ReductionQuality, [this] { ProgressStep(); }, ColorToRGB(MaskColor));
  PaletteChangedHandOver();
  if (Run != nullptr) Progress(this, TProgressStage::psEnding, 100, true, Whole, ProgressMessage);
  // Picks up a palette change made while the psEnding event was being handled.
  PaletteChangedHandOver();
  Changed(this);
}

// The handle stays owned elsewhere, by the program-wide palettes for modes 1 and 2 and by the data
// otherwise, so the caller must not delete it.
HPALETTE TPxDIB::GetPalette() const {
  switch (PaletteMode) {
    case 1: return PxHalftonePalette();
    case 2: return PxBlackWhitePalette();
    default: return InternalDIB_->GetPaletteFromDIBInfos();
  }
}

void TPxDIB::SetPalette(HPALETTE Value) {
  try {
    MakeUnique();
  } catch (...) {
    // Value belongs to this method from the call on, so it is deleted on failure as well; the
    // caller must not free it in either case.
    DeletePalette(Value);
    throw;
  }
  TPxInternalDIB& D = *InternalDIB_;
  if (Value == nullptr) {
    D.Infos.Header.biClrUsed = 0;
  } else {
    TPaletteEntry E[256];
    const int N = GetPaletteEntries(Value, 0, 256, E);
    if (N == 0) {
      DeletePalette(Value);
      throw EPxDIBInvalidPalette("TPxDIB.SetPalette: Invalid Palette");
    }
    D.Infos.Header.biClrUsed = static_cast<uint32_t>(N);
    // Palette entries run red, green, blue and table entries blue, green, red, so the fields are
    // assigned by name.
    for (int K = 0; K < N; ++K) D.Infos.Colors[K] = TRGBQuad{E[K].peBlue, E[K].peGreen, E[K].peRed, 0};
    // The data owns one cached handle at a time: the old one goes.
    if (D.PaletteHandle != Value) DeletePalette(D.PaletteHandle);
    D.PaletteHandle = Value;
  }
  PaletteChangedHandOver();
  Changed(this);
}

void TPxDIB::DrawOwn(TCanvas& ACanvas, const TRect& R) const {
  const TPxDIBInfos& I = InternalDIB_->Infos;
  StretchDibToSurface(ACanvas.Surface(), R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top, 0, 0, GetWidth(),
                      GetHeight(), I.Bits, I.BitsSize, I.Header, I.Colors);
}

void TPxDIB::Draw(TCanvas& ACanvas, const TRect& R) const {
  if (PaletteMode == 0) {
    DrawOwn(ACanvas, R);
    return;
  }
  if (PaletteMode != 1 && PaletteMode != 2) return;
  const int32_t W = R.Right - R.Left, H = R.Bottom - R.Top;
  if (W == 0 || H == 0) return;
  // The dithered view: the picture stretched into a work picture first, then dithered. The
  // work picture is 24 bits, the one depth a canvas draws into.
  TPxDIB Work;
  // The depth is set while the picture is still 1 x 1, which makes the conversion trivial; the
  // size changes then keep 24 bits.
  Work.SetPixelFormat(pxPf24Bit);
  // The rectangle may be given with its sides swapped, but SetWidth refuses values below 1 and
  // SetHeight would read a negative value as a request for top-down rows.
  Work.SetWidth(W < 0 ? -W : W);
  Work.SetHeight(H < 0 ? -H : H);
  {
    TPxDIBCanvas C(&Work);
    DrawOwn(C, Rect(0, 0, W, H));
  }
  Work.SetPixelFormat(PaletteMode == 1 ? pxPfHalftone : pxPfBlackWhite);
  // This ends in DrawOwn as long as a new container starts with PaletteMode 0.
  Work.Draw(ACanvas, R);
}

void TPxDIB::Assign(const TPersistent* Source) {
  if (Source == nullptr) {
    Reshape(1, 1, 8, 256);
    return;
  }
  if (const auto* Other = dynamic_cast<const TPxDIB*>(Source)) {
    if (Other == this) return;
    TPxInternalDIB* D = Other->InternalDIB_;
    // The data is shared, not copied; the first write on either side separates the two through
    // MakeUnique. A relaxed increment is enough because the reference held by Other keeps the data
    // alive meanwhile.
    D->RefCount.fetch_add(1, std::memory_order_relaxed);
    Take(D);
    MaskColor = Other->MaskColor;
    ReductionQuality = Other->ReductionQuality;
    PaletteMode = Other->PaletteMode;
    PaletteModified = true;
    Changed(this);
    return;
  }
  if (const auto* B = dynamic_cast<const TBitmap*>(Source)) {
    AssignFromBitmap(*B);
    return;
  }
  TPxGraphic::Assign(Source);
}

// Depths of 16 and 32 bits become 24; the others are copied as they are. An empty bitmap makes
// CreateDIB raise, and the container then keeps its picture.
void TPxDIB::AssignFromBitmap(const TBitmap& B) {
  int32_t Bits = B.BitCount();
  if (Bits == 16 || Bits == 32) Bits = 24;
  TPxInternalDIB* New = MakeData(InternalDIB_->UseFileMapping, [&](TPxInternalDIB& D) {
    D.CreateDIB(B.Width(), B.Height(), Bits, 0);
    TRGBQuad Colors[256];
    B.DibColors(Colors);
    if (Bits == B.BitCount()) {
      // The straight copy needs the bitmap's rows in the order and padding CreateDIB set up here,
      // bottom-up and 4-byte aligned. The smaller of the two sizes bounds it on both sides.
      std::memcpy(D.Infos.Bits, B.DibBits(), std::min<uint64_t>(B.DibBitsSize(), D.Infos.BitsSize));
      if (Bits <= 8) std::memcpy(D.Infos.Colors, Colors, sizeof Colors);
    } else {
      const int64_t Row = DibRowSize(24, B.Width());
      // The surface starts at the top row, which is the last one in a bottom-up block, and steps
      // backwards. Drawing at equal size then serves purely as a depth conversion.
      const TSurface24 S{D.Infos.Bits + (int64_t{B.Height()} - 1) * Row, -Row, B.Width(), B.Height()};
      StretchDibToSurface(S, 0, 0, B.Width(), B.Height(), 0, 0, B.Width(), B.Height(), B.DibBits(), B.DibBitsSize(),
                          B.DibHeader(), Colors);
    }
    TBitmapInfoHeader& H = D.Infos.Header;
    if (H.biClrUsed == 0) H.biClrUsed = static_cast<uint32_t>(ColorCountOfBitCount(Bits));
    D.SetPaletteChanged();
  });
  InstallData(New);
}

void TPxDIB::AssignTo(TPersistent* Dest) const {
  if (auto* Other = dynamic_cast<TPxDIB*>(Dest)) {
    Other->Assign(this);
    return;
  }
  auto* B = dynamic_cast<TBitmap*>(Dest);
  if (B == nullptr) {
    TPxGraphic::AssignTo(Dest);
    return;
  }
  // Indexed by TPxPixelFormat, so the entries must follow the order of its values. Each run-length
  // format maps to the plain depth it decodes to.
  static const TPixelFormat Formats[] = {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf4bit,
                                         TPixelFormat::pf8bit, TPixelFormat::pf8bit, TPixelFormat::pf24bit};
  const TPxPixelFormat F = GetPixelFormat();
  const TPxInternalDIB& D = *InternalDIB_;
  const TBitmapInfoHeader& H = D.Infos.Header;
  // Run-length data is handed over decoded; rows are copied top row first, whatever their order.
  std::vector<uint8_t> Decoded;
  const uint8_t* Bits = D.Infos.Bits;
  const int64_t Row = DibRowSize(H.biBitCount, D.Width);
  bool TopDown = H.biHeight < 0;
  if (F == pxPf4BitRLE || F == pxPf8BitRLE) {
    Decoded.assign(static_cast<size_t>(Row * D.Height), 0);
    DecodeRle(F == pxPf4BitRLE, D.Infos.Bits, D.Infos.BitsSize, Decoded.data(), D.Width, D.Height, Row);
    Bits = Decoded.data();
    TopDown = false;
  }
  // The bitmap gets a copy, since the cached handle stays with the data. Decoding and copying come
  // before the first change to B, so an exception there leaves the bitmap as it was.
  HPALETTE P = CopyPalette(InternalDIB_->GetPaletteFromDIBInfos());
  B->Assign(nullptr);
  B->SetPixelFormat(Formats[F]);
  B->SetPalette(P);
  B->SetSize(D.Width, D.Height);
  for (int32_t Y = 0; Y < D.Height; ++Y)
    std::memcpy(B->ScanLine(Y), Bits + Row * (TopDown ? Y : D.Height - 1 - Y), static_cast<size_t>(Row));
  B->Changed(B);
}

void TPxDIB::LoadFromStream(TStream& Stream) {
  InstallData(MakeData(InternalDIB_->UseFileMapping, [&](TPxInternalDIB& D) { D.LoadFromStream(Stream); }));
}

void TPxDIB::LoadFromBmpParts(TStream& Headers, TPixelBlock& Rows) {
  InstallData(MakeData(InternalDIB_->UseFileMapping, [&](TPxInternalDIB& D) { D.LoadFromBmpParts(Headers, Rows); }));
}

void TPxDIB::SaveToStream(TStream& Stream) const { InternalDIB_->SaveToStream(Stream); }

// The palette argument is ignored because the colours come from the table inside the data.
// SaveToClipboardFormat returns a null palette for the same reason.
void TPxDIB::LoadFromClipboardFormat(uint16_t AFormat, THandle AData, HPALETTE) {
  if (AFormat != CF_DIB || AData == nullptr)
    throw EInvalidGraphic("TPxDIB.LoadFromClipboardFormat: Invalid Clipboard Format or No Data");
  InstallData(MakeData(InternalDIB_->UseFileMapping, [&](TPxInternalDIB& D) { D.LoadFromClipboardFormat(AData); }));
}

void TPxDIB::SaveToClipboardFormat(uint16_t& AFormat, THandle& AData, HPALETTE& APalette) const {
  AFormat = CF_DIB;
  APalette = nullptr;
  InternalDIB_->SaveToClipboardFormat(AData);
}

// ---------------------------------------------------------------------------------------------
TPxDIBCanvas::TPxDIBCanvas(TPxDIB* DIB) : DIB_(DIB) {
  if (DIB == nullptr || !DIB->InternalDIB_->UseFileMapping)
    throw EPxDIBCanvasFailed("TPxDIBCanvas.Create: Cannot Create Canvas");
  if (DIB->InternalDIB_->Infos.Header.biCompression != BI_RGB)
    throw EOutOfResources("TPxDIBCanvas.Create: Cannot Create Memory DC");
  DIB->MakeUnique();
}

// Sends one change notice for all the drawing done, when the canvas goes away.
TPxDIBCanvas::~TPxDIBCanvas() {
  DIB_->PaletteChangedHandOver();
  DIB_->Changed(DIB_);
}

// Describes the pixels as rows from the top, whatever their storage order. With 10 x 4 pixels a
// row takes 32 bytes, so bottom-up data gives Top = Bits + 96 and Stride = -32. Depths other than
// 24 bits and compressed data give false, with S left untouched.
bool TPxDIBCanvas::AcquireSurface(TSurface24& S) {
  // The container may have been given other data since the canvas was made; drawing always
  // lands in its current pixels, made private first.
  DIB_->MakeUnique();
  const TPxInternalDIB& D = *DIB_->InternalDIB_;
  const TBitmapInfoHeader& H = D.Infos.Header;
  if (H.biBitCount != 24 || H.biCompression != BI_RGB) return false;
  const int64_t Row = DibRowSize(24, D.Width);
  const bool TopDown = H.biHeight < 0;
  S.Top = D.Infos.Bits + (TopDown ? 0 : (int64_t{D.Height} - 1) * Row);
  S.Stride = TopDown ? Row : -Row;
  S.Width = D.Width;
  S.Height = D.Height;
  return true;
}

// ---------------------------------------------------------------------------------------------
namespace {

// The stream is read and checked in full by a temporary container, so Bitmap is not touched when
// the data is refused.
void ReadBitmapThroughContainer(TStream& Stream, TBitmap& Bitmap) {
  TPxDIB D;
  D.LoadFromStream(Stream);
  Bitmap.Assign(&D);
}

// The module's registrations, made at start-up and undone at exit.
struct TPxDIBRegistration {
  // ClassInfo is defined further up in the same file, so it is constructed before Registration and
  // destroyed after it.
  TPxDIBRegistration() {
    TPicture::RegisterClipboardFormat(CF_DIB, &TPxDIB::ClassInfo);
    TPicture::RegisterFileFormat("dib", "Device Independent Bitmap", &TPxDIB::ClassInfo);
    SetBitmapStreamReader(&ReadBitmapThroughContainer);
  }
  ~TPxDIBRegistration() {
    SetBitmapStreamReader(nullptr);
    TPicture::UnregisterGraphicClass(&TPxDIB::ClassInfo);
  }
} Registration;

}  // namespace

}  // namespace mq
