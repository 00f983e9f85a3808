// The parts of a GIF file: the shared routines, items and lists, the colour tables, the header
// and the trailer.
#include <algorithm>
#include <cstring>
#include <utility>

#include "codecs/GIFPicture.h"
#include "platform/core/Format.h"

namespace mq {

// ---------------------------------------------------------------------------------------------
// Shared routines.

void GIFError(const std::string& Message) { throw GIFException(Message); }

// For data that must be there in full: a short read throws and never passes on a partly filled
// buffer.
void ReadCheck(TStream& Stream, void* Buffer, int64_t Size) {
  if (Stream.Read(Buffer, Size) != Size) GIFError(sOutOfData);
}

// Gives 0 at the end of the stream, so a caller cannot tell that from a stored 0.
uint8_t ReadByte(TStream& Stream) {
  uint8_t B = 0;
  Stream.Read(&B, 1);
  return B;
}

int64_t Remaining(TStream& Stream) { return std::max<int64_t>(0, Stream.Size() - Stream.Position()); }

// Stops at the end of the stream, so a length in the file that promises more than is left cannot
// move the position beyond it.
void SkipBytes(TStream& Stream, int64_t N) { Stream.Seek(std::min(N, Remaining(Stream)), TSeekOrigin::soCurrent); }

void WriteByte(TStream& Stream, uint8_t Value) { Stream.WriteBuffer(&Value, 1); }

// Writes GIF sub-blocks: a length byte, then up to 255 bytes. 600 characters become blocks of 255,
// 255 and 90. An empty string writes nothing, since a length of 0 would end the sequence.
void WriteStrings(TStream& Stream, const TStringList& Strings) {
  for (int I = 0; I < Strings.Count(); ++I) {
    const std::string& S = Strings[I];
    for (size_t Pos = 0; Pos < S.size(); Pos += 255) {
      const uint8_t N = static_cast<uint8_t>(std::min<size_t>(255, S.size() - Pos));
      WriteByte(Stream, N);
      Stream.WriteBuffer(S.data() + Pos, N);
    }
  }
  WriteByte(Stream, 0);
}

// Ends at a zero length or at the end of the stream, but throws if a block is cut short. Each
// block becomes a string of its own, so a text of 600 characters written by WriteStrings() comes
// back as three.
void ReadStrings(TStream& Stream, TStringList& Strings) {
  Strings.Clear();
  uint8_t N = 0;
  while (Stream.Read(&N, 1) == 1 && N != 0) {
    std::string S(N, '\0');
    ReadCheck(Stream, S.data(), N);
    Strings.Add(std::move(S));
  }
}

// The smallest number of bits that can number the colours, at least 1 if there are any: 2 gives 1,
// 5 gives 3, 256 gives 8.
int ColorsToBits(int Colors) {
  if (Colors <= 0) return 0;
  if (Colors <= 2) return 1;
  int N = 1;
  while ((1 << N) < Colors) ++N;
  return N;
}

// Alignment is in bits and must be a power of two for the mask to work. 10 pixels of 24 bits are
// 240 bits; aligned to 32 they become 256, so 32 bytes.
int64_t BytesPerScanline(int64_t Pixels, int64_t BitsPerPixel, int64_t Alignment) {
  return ((Pixels * BitsPerPixel + Alignment - 1) & -Alignment) >> 3;
}

// Six levels, 51 apart, for each channel, ordered so that the index is R * 36 + G * 6 + B. Levels
// 5, 0 and 1 give entry 181, the colour 255, 0, 51. The caller owns the handle.
HPALETTE CreateWebPalette() {
  TPaletteEntry E[216];
  for (int R = 0; R < 6; ++R)
    for (int G = 0; G < 6; ++G)
      for (int B = 0; B < 6; ++B)
        E[R * 36 + G * 6 + B] = {static_cast<uint8_t>(R * 51), static_cast<uint8_t>(G * 51),
                                 static_cast<uint8_t>(B * 51), 0};
  return GDICheck(CreatePalette(E, 216));
}

// A * B / C with a 64-bit product, rounded to the nearest with halves away from zero: 5 * 1 / 2
// gives 3, and -5 gives -3. A zero C or a result beyond 32 bits gives -1, which looks the same as
// a true -1.
int32_t MulDiv(int32_t A, int32_t B, int32_t C) {
  if (C == 0) return -1;
  const int64_t N = int64_t{A} * B;
  const int64_t AbsN = N < 0 ? -N : N, AbsC = C < 0 ? -int64_t{C} : C;
  const int64_t Q = (AbsN + AbsC / 2) / AbsC;
  const int64_t R = (N < 0) != (C < 0) ? -Q : Q;
  return R < INT32_MIN || R > INT32_MAX ? -1 : static_cast<int32_t>(R);
}

// ---------------------------------------------------------------------------------------------
// Items and lists.

void TGIFItem::Warning(uint8_t Severity, const std::string& Message) {
  // An item that belongs to no picture has nobody to tell, so the warning is dropped.
  if (Image != nullptr) Image->Warning(this, Severity, Message);
}

void TGIFItem::SaveToFile(const std::string& FileName) {
  TFileStream S(FileName, fmCreate);
  SaveToStream(S);
}

void TGIFItem::LoadFromFile(const std::string& FileName) {
  TFileStream S(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(S);
}

TGIFList::~TGIFList() { Clear(); }

void TGIFList::Warning(uint8_t Severity, const std::string& Message) {
  if (Image != nullptr) Image->Warning(this, Severity, Message);
}

void TGIFList::SaveToStream(TStream& Stream) {
  for (TGIFItem* Item : Items) Item->SaveToStream(Stream);
}

TGIFItem* TGIFList::GetItem(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return Items[static_cast<size_t>(Index)];
}

// The list owns the item from here on: Delete(), Clear() and the destructor delete it.
int TGIFList::Add(TGIFItem* Item) {
  Items.push_back(Item);
  return Count() - 1;
}

void TGIFList::Delete(int Index) {
  TGIFItem* Item = GetItem(Index);
  // Taken out before it is deleted, so a destructor that calls Remove() finds nothing and cannot
  // erase a second time.
  Items.erase(Items.begin() + Index);
  delete Item;
}

// Only unlinks the item, without deleting it, and ignores one that is not in the list.
void TGIFList::Remove(TGIFItem* Item) {
  const int I = IndexOf(Item);
  if (I >= 0) Items.erase(Items.begin() + I);
}

void TGIFList::Clear() {
  // Out of the list before they go: an item's destructor removes it from the list, which would
  // otherwise search the whole of it for every item.
  const std::vector<TGIFItem*> Old = std::exchange(Items, {});
  for (TGIFItem* Item : Old) delete Item;
}

int TGIFList::IndexOf(const TGIFItem* Item) const {
  const auto It = std::find(Items.begin(), Items.end(), Item);
  return It == Items.end() ? -1 : static_cast<int>(It - Items.begin());
}

// The cast is unchecked, so nothing but frames may be added to this list.
TGIFSubImage* TGIFPictureList::GetFrame(int Index) const { return static_cast<TGIFSubImage*>(GetItem(Index)); }

TGIFExtension* TGIFExtensionList::GetExtension(int Index) const {
  return static_cast<TGIFExtension*>(GetItem(Index));
}

// ---------------------------------------------------------------------------------------------
// Colour tables.

void TGIFColorMap::SetCapacity(int N) {
  if (N < Capacity) return;
  // 16 entries at first, then steps of 32: 17 gives 32, 33 gives 64 and 250 gives 256.
  int NewCapacity = N <= 16 ? 16 : (N + 31) / 32 * 32;
  NewCapacity = std::min(NewCapacity, 256);
  auto NewData = std::make_unique<TGIFColor[]>(static_cast<size_t>(NewCapacity));
  if (Data) std::copy_n(Data.get(), std::min(Count, NewCapacity), NewData.get());
  Data = std::move(NewData);
  Capacity = NewCapacity;
}

// Does not look for duplicates. The new entry goes last, which breaks any order by use, so Sorted
// is cleared.
int TGIFColorMap::Add(TColor Color) {
  if (Count >= 256) GIFError(sTooManyColors);
  if (Count >= Capacity) SetCapacity(Count + 1);
  Data[Count] = {GetRValue(Color), GetGValue(Color), GetBValue(Color)};
  const int Index = Count++;
  Sorted = false;
  Changed();
  return Index;
}

// Searches where a hit is likely to come early: a sorted table has its most used colours first, an
// unsorted one is searched from the latest addition back. With duplicate colours the two
// directions return different entries.
int TGIFColorMap::IndexOf(TColor Color) const {
  const TGIFColor C{GetRValue(Color), GetGValue(Color), GetBValue(Color)};
  if (Sorted) {
    for (int I = 0; I < Count; ++I)
      if (Data[I] == C) return I;
  } else {
    for (int I = Count - 1; I >= 0; --I)
      if (Data[I] == C) return I;
  }
  return -1;
}

int TGIFColorMap::AddUnique(TColor Color) {
  const int I = IndexOf(Color);
  return I >= 0 ? I : Add(Color);
}

// Entries after Index move down by one, but the pixels are not renumbered. That suits the last
// entry; for others the caller has to adjust the pixels.
void TGIFColorMap::Delete(int Index) {
  if (Index < 0 || Index >= Count) GIFError(sBadColorIndex);
  std::copy(Data.get() + Index + 1, Data.get() + Count, Data.get() + Index);
  --Count;
  Sorted = false;
  Changed();
}

// A wrong index warns and reads entry 0, so a careless file can still be shown. Only an empty
// table throws.
TColor TGIFColorMap::GetColor(int Index) {
  if (Index < 0 || Index >= Count) {
    Warning(1, sBadColorIndex);
    if (Count == 0) GIFError(sEmptyColorMap);
    Index = 0;
  }
  const TGIFColor& C = Data[Index];
  return RGB(C.Red, C.Green, C.Blue);
}

// Does not call Changed(), unlike Add() and Delete().
void TGIFColorMap::Clear() {
  Data.reset();
  Count = 0;
  Capacity = 0;
  Sorted = false;
}

void TGIFColorMap::ImportPalette(HPALETTE Palette) {
  Clear();
  TPaletteEntry E[256];
  const int N = GetPaletteEntries(Palette, 0, 256, E);
  if (N <= 0) return;
  SetCapacity(N);
  for (int I = 0; I < N; ++I) Data[I] = {E[I].peRed, E[I].peGreen, E[I].peBlue};
  Count = N;
  Changed();
}

void TGIFColorMap::ImportDIBColors(const TBitmap& Bitmap) {
  Clear();
  TRGBQuad Quads[256];
  Bitmap.DibColors(Quads);
  // The colours come from the bitmap's colour table, but their number from its palette. Above 8
  // bits per pixel there is no such table, N is 0 and the map stays empty.
  const int N = Bitmap.BitCount() <= 8 ? std::min(256, PaletteEntryCount(Bitmap.GetPalette())) : 0;
  ImportColorTable(Quads, N);
}

void TGIFColorMap::ImportColorTable(const TRGBQuad* Quads, int N) {
  if (N <= 0) return;
  N = std::min(N, 256);
  SetCapacity(N);
  for (int I = 0; I < N; ++I) Data[I] = {Quads[I].rgbRed, Quads[I].rgbGreen, Quads[I].rgbBlue};
  Count = N;
  Changed();
}

// The caller owns the handle it gets; an empty table gives null.
HPALETTE TGIFColorMap::ExportPalette() const {
  if (Count == 0) return nullptr;
  TPaletteEntry E[256];
  constexpr uint8_t PC_NOCOLLAPSE = 4;
  for (int I = 0; I < Count; ++I) E[I] = {Data[I].Red, Data[I].Green, Data[I].Blue, PC_NOCOLLAPSE};
  return GDICheck(CreatePalette(E, Count));
}

void TGIFColorMap::Assign(const TPersistent* Source) {
  const auto* Map = dynamic_cast<const TGIFColorMap*>(Source);
  if (Map == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  // Clear() below would otherwise destroy the source's entries.
  if (Map == this) return;
  Clear();
  if (Map->Capacity > 0) {
    Data = std::make_unique<TGIFColor[]>(static_cast<size_t>(Map->Capacity));
    std::copy_n(Map->Data.get(), Map->Count, Data.get());
  }
  Capacity = Map->Capacity;
  Count = Map->Count;
  Sorted = Map->Sorted;
  Changed();
}

void TGIFColorMap::SaveToStream(TStream& Stream) const {
  if (Count == 0) return;
  // Entries go out as raw memory, which needs TGIFColor to be exactly 3 bytes: red, green, blue.
  Stream.WriteBuffer(Data.get(), int64_t{Count} * 3);
  // The file can only state a power of two as the table's size, so the rest is filled with black.
  // 5 colours need 3 bits and so 8 places: 3 more entries, 9 bytes of 0.
  const int64_t Padding = (int64_t{1} << BitsPerPixel()) - Count;
  if (Padding > 0) {
    const uint8_t Zeros[256 * 3] = {};
    Stream.WriteBuffer(Zeros, Padding * 3);
  }
}

void TGIFColorMap::LoadFromStream(TStream& Stream, int N) {
  Clear();
  N = std::clamp(N, 0, 256);
  if (N == 0) return;
  SetCapacity(N);
  ReadCheck(Stream, Data.get(), int64_t{N} * 3);
  // Set only after the read succeeded, so a file that ends too soon leaves a table of 0 entries.
  Count = N;
}

namespace {
// Largest count first; the pivot is the middle element's count.
void SortHistogram(TGIFHistogram& H, int L, int R) {
  int I;
  do {
    I = L;
    int J = R;
    const int64_t Pivot = H[(L + R) >> 1].Count;
    do {
      while (H[I].Count > Pivot) ++I;
      while (H[J].Count < Pivot) --J;
      if (I <= J) {
        std::swap(H[I], H[J]);
        ++I;
        --J;
      }
    } while (I <= J);
    if (L < J) SortHistogram(H, L, J);
    L = I;
  } while (I < R);
}
}  // namespace

// Puts the most used colours first, renumbers the pixels to match and cuts off the unused entries.
// The histogram covers all 256 byte values and not just Count entries, because pixels may name any
// of them.
bool TGIFColorMap::SortByUse() {
  if (Count <= 1) return false;
  Sorted = true;
  TGIFHistogram H;
  for (int I = 0; I < 256; ++I) H[I] = {0, I};
  BuildHistogram(H);
  SortHistogram(H, 0, 255);
  bool Unchanged = true;
  for (int I = 0; I < 256 && Unchanged; ++I) Unchanged = H[I].Index == I;
  if (Unchanged) return true;

  TGIFColorMapping Map;
  // H says which old index stands at each new position; Map is its inverse, as pixels need old to
  // new. If index 7 is used most, H[0].Index is 7, so Map[7] is 0 and Data[0] gets the old entry
  // 7.
  for (int P = 0; P < 256; ++P) Map[H[P].Index] = static_cast<uint8_t>(P);
  MapImages(Map);
  // Pixels may name indices past the table (a careless file): those entries read as black.
  std::vector<TGIFColor> Old(Data.get(), Data.get() + Count);
  SetCapacity(256);
  int NewCount = Count;
  for (int P = 0; P < 256; ++P) {
    const int From = H[P].Index;
    Data[P] = From < static_cast<int>(Old.size()) ? Old[From] : TGIFColor{};
  }
  // Counts fall from the front, so the first 0 marks the end of the used colours.
  for (int P = 0; P < 256; ++P)
    if (H[P].Count == 0) {
      NewCount = P;
      break;
    }
  Count = NewCount;
  Changed();
  return true;
}

// Adds to the counts already there, so that several frames sharing a table can be summed.
void CountPixels(const uint8_t* Data, int64_t Size, TGIFHistogram& Histogram) {
  for (int64_t I = 0; I < Size; ++I) ++Histogram[Data[I]].Count;
}

void RenumberPixels(uint8_t* Data, int64_t Size, const TGIFColorMapping& Map) {
  for (int64_t I = 0; I < Size; ++I) Data[I] = Map[Data[I]];
}

namespace {
void MapFrame(TGIFSubImage& Frame, const TGIFColorMapping& Map) {
  // The transparent index below has to follow the same map as the pixels, or another colour would
  // turn transparent.
  RenumberPixels(Frame.Data.data(), Frame.DataSize(), Map);
  if (Frame.Transparent && Frame.GraphicControlExtension != nullptr)
    Frame.GraphicControlExtension->Block.TransparentColorIndex =
        Map[Frame.GraphicControlExtension->Block.TransparentColorIndex];
}
}  // namespace

void TGIFGlobalColorMap::Warning(uint8_t Severity, const std::string& Message) {
  if (Header->Image != nullptr) Header->Image->Warning(this, Severity, Message);
}

void TGIFGlobalColorMap::BuildHistogram(TGIFHistogram& Histogram) {
  TGIFPicture* Image = Header->Image;
  if (Image == nullptr) return;
  for (int I = 0; I < Image->Images->Count(); ++I) {
    TGIFSubImage* F = Image->Images->GetFrame(I);
    // Frames with a table of their own are left out. MapImages() must pick frames by the same
    // test, or pixels would be renumbered that were never counted, or the other way round.
    if (&F->ActiveColorMap() == this) CountPixels(F->Data.data(), F->DataSize(), Histogram);
  }
}

void TGIFGlobalColorMap::MapImages(const TGIFColorMapping& Map) {
  TGIFPicture* Image = Header->Image;
  if (Image == nullptr) return;
  for (int I = 0; I < Image->Images->Count(); ++I) {
    TGIFSubImage* F = Image->Images->GetFrame(I);
    if (&F->ActiveColorMap() == this) MapFrame(*F, Map);
  }
}

bool TGIFGlobalColorMap::Optimize() {
  // Without frames there are no pixels to tell which colours are in use.
  if (Header->Image == nullptr || Header->Image->Images->Count() == 0) return false;
  return SortByUse();
}

void TGIFGlobalColorMap::Changed() {
  if (Header->Image != nullptr) Header->Image->SetPalette(nullptr);
}

void TGIFLocalColorMap::Warning(uint8_t Severity, const std::string& Message) {
  if (SubImage->Image != nullptr) SubImage->Image->Warning(this, Severity, Message);
}

void TGIFLocalColorMap::BuildHistogram(TGIFHistogram& Histogram) {
  CountPixels(SubImage->Data.data(), SubImage->DataSize(), Histogram);
}

void TGIFLocalColorMap::MapImages(const TGIFColorMapping& Map) { MapFrame(*SubImage, Map); }

bool TGIFLocalColorMap::Optimize() { return SortByUse(); }

// Discards the palette handle built from the old colours; see TGIFSubImage::SetPalette().
void TGIFLocalColorMap::Changed() { SubImage->SetPalette(nullptr); }

// ---------------------------------------------------------------------------------------------
// Header and trailer.

TGIFHeader::TGIFHeader(TGIFPicture* AImage) : TGIFItem(AImage), ColorMap(this) {}

void TGIFHeader::Clear() {
  ColorMap.Clear();
  Descriptor = {};
}

void TGIFHeader::Assign(const TPersistent* Source) {
  if (Source == this) return;
  if (const auto* H = dynamic_cast<const TGIFHeader*>(Source)) {
    ColorMap.Assign(&H->ColorMap);
    Descriptor = H->Descriptor;
    return;
  }
  // A bare colour table replaces the header's table, and the other header fields are reset.
  if (const auto* M = dynamic_cast<const TGIFColorMap*>(Source)) {
    Clear();
    ColorMap.Assign(M);
    return;
  }
  TGIFItem::Assign(Source);
}

// The sort flag and the pixel aspect ratio both have a meaning only from GIF89a on.
TGIFVersion TGIFHeader::GetVersion() const {
  return ColorMap.Sorted || Descriptor.AspectRatio != 0 ? gv89a : gv87a;
}

// An index past the table gives entry 0 with a warning; without a global table this throws.
TColor TGIFHeader::GetBackgroundColor() { return ColorMap.GetColor(Descriptor.BackgroundIndex); }

void TGIFHeader::PrepareFlags() {
  uint8_t F = 0;
  if (ColorMap.Count > 0) F = ColorMap.Sorted ? ScreenHasColorMap | ScreenColorMapSorted : ScreenHasColorMap;
  const int Resolution = Image != nullptr ? Image->GetColorResolution() : GetColorResolution();
  // The size field tells a reader how many global entries follow, so with a global table it is
  // that table's size; without one it is the largest table of the image.
  const int Bits = ColorMap.Count > 0 ? ColorMap.BitsPerPixel() : Image != nullptr ? Image->GetBitsPerPixel()
                                                                                    : GetBitsPerPixel();
  // The resolution goes into bits 4 to 6: 7 * 16 is 0x70. The size goes into bits 0 to 2 as bits
  // minus one, so a table of 256 colours stores 7.
  F |= static_cast<uint8_t>((Resolution * 16) & 0x70);
  F |= static_cast<uint8_t>((Bits - 1) & 7);
  Descriptor.Flags = F;
}

void TGIFHeader::SaveToStream(TStream& Stream) {
  // The signature covers the whole file, so the picture is asked first; the header's own needs
  // count alone only when there is no picture.
  const TGIFVersion Version = Image != nullptr ? Image->GetVersion() : GetVersion();
  if (Version == gvUnknown) GIFError(sBadVersion);
  Stream.WriteBuffer(Version == gv87a ? "GIF87a" : "GIF89a", 6);
  // Has to come before the descriptor is written and before the test below, which reads the fresh
  // flags to decide whether the table follows.
  PrepareFlags();
  Stream.WriteBuffer(&Descriptor, sizeof Descriptor);
  if (Descriptor.Flags & ScreenHasColorMap) ColorMap.SaveToStream(Stream);
}

void TGIFTrailer::SaveToStream(TStream& Stream) { WriteByte(Stream, bsTrailer); }

void TGIFTrailer::LoadFromStream(TStream& Stream) {
  uint8_t B = 0;
  // A file that simply ends without a trailer is accepted in silence; only a different byte gives
  // a warning.
  if (Stream.Read(&B, 1) == 1 && B != bsTrailer) Warning(1, sBadTrailer);
}

}  // namespace mq
