/*
 * Shared groundwork for picture readers: byte swapping, plane doubling, size checks against limits
 * and the stream, a bitmap base class that carries a load through, and a registry of file formats.
 * A load runs from BeginLoad, which empties the bitmap and keeps the stream, through
 * StartPreparing and the colour setup once ImageProperties is filled, to PrepareBitmap and then
 * TransferRows, which pulls rows from a callback and converts them into scan lines.
 * ImageProperties, ColorManager and ProgressRect carry the state between these steps. The registry
 * joins extensions to classes by pointers and counts, passes registrations on to TPicture, and is
 * filled when the module starts.
 */
#include "readers/GraphicReaders.h"

#include <cstring>
#include <utility>

#include "platform/graphics/DibTypes.h"
#include "readers/GraphicStrings.h"

namespace mq {

// ---------------------------------------------------------------------------------------------
void RaiseReaderError(const std::string& Message) { throw EInvalidGraphic(Message); }

void RaiseReaderErrorFmt(std::string_view Message, const TVarRecs& Args) {
  throw EInvalidGraphic(Format(Message, Args));
}

// Count is in two-byte elements, not bytes. Swapping byte by byte means P needs no particular
// alignment; a Count of zero or less changes nothing.
void SwapShortArray(void* P, int64_t Count) {
  auto* B = static_cast<uint8_t*>(P);
  for (int64_t I = 0; I < Count; ++I, B += 2) std::swap(B[0], B[1]);
}

void SwapLongArray(void* P, int64_t Count) {
  auto* B = static_cast<uint8_t*>(P);
  for (int64_t I = 0; I < Count; ++I, B += 4) {
    std::swap(B[0], B[3]);
    std::swap(B[1], B[2]);
  }
}

// Reverses the four bytes of one value: 0x11223344 becomes 0x44332211.
uint32_t SwapLong(uint32_t Value) {
  return (Value >> 24) | ((Value >> 8) & 0xFF00u) | ((Value << 8) & 0xFF0000u) | (Value << 24);
}

// Doubles a plane in both directions within its own buffer. The W by H samples lie at the start of
// rows RowStride apart, so the buffer must hold 2 * H rows and RowStride must be at least 2 * W; a
// narrower stride would make the widened rows run into each other.
void UpsamplePlane(int32_t Width, int32_t Height, int64_t RowStride, uint8_t* Plane) {
  // Signed bounds throughout: the vertical pass runs to Height - 2, which is -1 for one row.
  const int64_t W = Width, H = Height;
  if (W <= 0 || H <= 0) return;
  // Rows from the last up and columns from the right, so that no sample is overwritten before
  // it is read: row y goes to row 2y, column x to columns 2x and 2x + 1.
  for (int64_t Y = H - 1; Y >= 0; --Y) {
    const uint8_t* Src = Plane + Y * RowStride;
    uint8_t* Dst = Plane + 2 * Y * RowStride;
    for (int64_t X = W - 1; X >= 0; --X) {
      const uint8_t S = Src[X];
      const uint8_t Next = X + 1 < W ? Src[X + 1] : S;
      // An odd column gets the rounded mean of its two neighbours, and the last one repeats its
      // sample. A row of 10, 20 becomes 10, 15, 20, 20: column 1 is (10 + 20 + 1) >> 1 = 15.
      Dst[2 * X + 1] = static_cast<uint8_t>((S + Next + 1) >> 1);
      Dst[2 * X] = S;
    }
  }
  const int64_t Columns = 2 * W;
  // The first pass left samples in the even rows only; this one fills each odd row M from the even
  // rows A above and B below it. It must run after the first pass, because B has to be widened
  // already.
  for (int64_t Y = 0; Y <= H - 2; ++Y) {
    const uint8_t* A = Plane + 2 * Y * RowStride;
    const uint8_t* B = A + 2 * RowStride;
    uint8_t* M = const_cast<uint8_t*>(A) + RowStride;
    // Even columns hold original samples in A and B, so their mean is enough. Odd columns were
    // interpolated themselves and are taken from the four original samples diagonally around them.
    // The loop stops two columns early because C + 1 would leave the row at the last odd column.
    for (int64_t C = 0; C < Columns - 2; ++C)
      M[C] = (C % 2 == 0) ? static_cast<uint8_t>((A[C] + B[C] + 1) >> 1)
                          : static_cast<uint8_t>((A[C - 1] + A[C + 1] + B[C - 1] + B[C + 1] + 2) >> 2);
    for (int64_t C = Columns - 2; C < Columns; ++C) M[C] = static_cast<uint8_t>((A[C] + B[C] + 1) >> 1);
  }
  // The last row has no even row below it to average with, so it repeats the one above. With H = 1
  // this is the whole vertical pass: row 0 is copied to row 1.
  std::memcpy(Plane + (2 * H - 1) * RowStride, Plane + (2 * H - 2) * RowStride, static_cast<size_t>(Columns));
}

// Product is written only when the multiplication fits in 64 bits; on overflow the caller's value
// stays as it was.
bool CheckedMul(uint64_t A, uint64_t B, uint64_t& Product) {
  uint64_t R;
  if (__builtin_mul_overflow(A, B, &R)) return false;
  Product = R;
  return true;
}

bool ReadExact(TStream& Stream, void* Buffer, int64_t Count) {
  // The check comes before the read, so a short stream gives false with neither Buffer nor the
  // position touched. A negative Count turns into a huge unsigned number and fails here too.
  if (ReaderLimits::Remaining(Stream) < static_cast<uint64_t>(Count)) return false;
  Stream.ReadBuffer(Buffer, Count);
  return true;
}

// ---------------------------------------------------------------------------------------------
ReaderLimits::ReaderLimits(TStream& Stream, std::string FormatName)
    : Stream_(Stream), FormatName_(std::move(FormatName)) {}

// Does not return: the error it raises carries the format's name. The checks below rely on that
// and go straight on to use their values after calling it.
void ReaderLimits::Fail() const { RaiseReaderErrorFmt(rsInvalidImage, {FormatName_}); }

bool ReaderLimits::PictureFits(int64_t Width, int64_t Height, int64_t BitsPerPixel) {
  // The sides and the depth are bounded first, so that the products on the next line are formed
  // only from values already known to be in range.
  if (Width < 1 || Height < 1 || Width > MaxSide || Height > MaxSide || BitsPerPixel < 1 || BitsPerPixel > 64)
    return false;
  // Two separate limits: the pixel count, and the bytes the rows take at this depth. A deep
  // picture can pass the first and still fail the second.
  return Width * Height <= MaxPixels && DibRowSize(BitsPerPixel, Width) * Height <= MaxBitmapBytes;
}

uint64_t ReaderLimits::Remaining(TStream& Stream) {
  // A position beyond the end gives 0; without the test the negative difference would become an
  // enormous unsigned count and let every length check pass.
  const int64_t Left = Stream.Size() - Stream.Position();
  return Left > 0 ? static_cast<uint64_t>(Left) : 0;
}

uint64_t ReaderLimits::Picture(int64_t Width, int64_t Height, int64_t BitsPerPixel) const {
  if (!PictureFits(Width, Height, BitsPerPixel)) Fail();
  return static_cast<uint64_t>(DibRowSize(BitsPerPixel, Width) * Height);
}

// For data stored in the file as they are: Count items of Size bytes must still be there to read.
// Negative factors are refused before the casts, and Bytes is compared only if the product did not
// overflow.
uint64_t ReaderLimits::Length(int64_t Count, int64_t Size) const {
  uint64_t Bytes = 0;
  if (Count < 0 || Size < 0 || !CheckedMul(uint64_t(Count), uint64_t(Size), Bytes) || Bytes > Remaining(Stream_))
    Fail();
  return Bytes;
}

// For memory whose size does not depend on what is left in the stream, so the bound is
// MaxBitmapBytes instead of the remaining bytes.
uint64_t ReaderLimits::Buffer(int64_t Count, int64_t Size) const {
  uint64_t Bytes = 0;
  if (Count < 0 || Size < 0 || !CheckedMul(uint64_t(Count), uint64_t(Size), Bytes) ||
      Bytes > uint64_t(MaxBitmapBytes))
    Fail();
  return Bytes;
}

// For compressed data: the claimed output may be at most MaxExpansion times the bytes left. With
// 10 bytes left and an expansion of 1000, 10000 passes and 10001 fails.
uint64_t ReaderLimits::Decoded(int64_t Bytes, int64_t MaxExpansion) const {
  uint64_t Most = 0;
  if (Bytes < 0 || MaxExpansion < 1 || Bytes > MaxBitmapBytes) Fail();
  // An overflowing product means the stream could yield more than 64 bits can count, so the bound
  // becomes the largest value and the test below passes.
  if (!CheckedMul(Remaining(Stream_), uint64_t(MaxExpansion), Most)) Most = UINT64_MAX;
  if (uint64_t(Bytes) > Most) Fail();
  return uint64_t(Bytes);
}

// ---------------------------------------------------------------------------------------------
bool TReaderGraphicClassInfo::IsReadableFile(const std::string& FileName) const {
  TFileStream S(FileName, fmOpenRead | fmShareDenyWrite);
  return IsReadableStream(S);
}

TReaderGraphic::TReaderGraphic() = default;

TReaderGraphic::~TReaderGraphic() = default;

void TReaderGraphic::Assign(const TPersistent* Source) {
  // Only another reader graphic has properties to copy; for a plain bitmap, or null, the cast
  // gives null and the present ones stay.
  if (const auto* R = dynamic_cast<const TReaderGraphic*>(Source)) ImageProperties = R->ImageProperties;
  TBitmap::Assign(Source);
}

// The base version reads nothing from S: it resets the properties, so that nothing from an earlier
// picture lingers, sets a neutral gamma of 1 and answers false.
bool TReaderGraphic::ReadHeaderProperties(TStream& S, uint32_t ImageIndex) {
  ImageProperties = TImageProperties{};
  ImageProperties.FileGamma = 1.0f;
  return false;
}

ReaderLimits TReaderGraphic::Limits() const {
  if (Stream == nullptr) throw EInvalidGraphicOperation("The reader has no stream: BeginLoad comes first");
  return ReaderLimits(*Stream, FormatName());
}

void TReaderGraphic::RaiseInvalidImage() const { RaiseReaderErrorFmt(rsInvalidImage, {FormatName()}); }

void TReaderGraphic::BeginLoad(TStream& S) {
  // The qualified call clears the bitmap without going through this class's own Assign. The stream
  // is borrowed, not owned, so it must outlive every later use of Stream, including the checks
  // made through Limits.
  TBitmap::Assign(nullptr);
  Stream = &S;
  BasePosition = S.Position();
}

void TReaderGraphic::Notify(TProgressStage Stage, uint8_t PercentDone, bool RedrawNow, const char* Message) {
  Progress(this, Stage, PercentDone, RedrawNow, ProgressRect, Message);
}

void TReaderGraphic::NotifyRow(uint32_t Row) {
  const uint32_t H = ImageProperties.Height;
  // The product is taken in 64 bits so that a large row number cannot wrap. Rows count from 0, so
  // row 199 of 200 reports 99; the division is skipped for a height of 0.
  const uint8_t Percent = H == 0 ? 0 : static_cast<uint8_t>(uint64_t{Row} * 100 / H);
  Notify(TProgressStage::psRunning, Percent, true, "");
  // Moved only after the notification, so that each call reports the one-row rectangle as it stood
  // for that row and leaves it ready for the next.
  ProgressRect.Top += 1;
  ProgressRect.Bottom += 1;
}

void TReaderGraphic::StartPreparing() {
  // Needs ImageProperties.Width to be filled in. The rectangle starts as the top row, one pixel
  // high, and NotifyRow moves it down from there.
  ProgressRect = Rect(0, 0, static_cast<int32_t>(ImageProperties.Width), 1);
  Notify(TProgressStage::psStarting, 0, false, rsPreparing);
}

void TReaderGraphic::SetColorSource(TColorOptions Options) {
  const TImageProperties& P = ImageProperties;
  ColorManager.SetSourceColorScheme(P.ColorScheme);
  ColorManager.SetSourceBitsPerSample(P.BitsPerSample);
  ColorManager.SetSourceSamplesPerPixel(P.SamplesPerPixel);
  // The byte order comes from the picture's properties, so callers pass only their other options;
  // for big-endian data the swap is added here.
  ColorManager.SourceOptions = static_cast<TColorOptions>(Options | ((P.Options & ifBigEndian) ? coSwapBytes : 0));
}

void TReaderGraphic::SetColorTarget(TColorScheme Scheme, uint8_t BitsPerSample, uint8_t SamplesPerPixel,
                                    TColorOptions Options) {
  ColorManager.SetTargetColorScheme(Scheme);
  ColorManager.SetTargetBitsPerSample(BitsPerSample);
  ColorManager.SetTargetSamplesPerPixel(SamplesPerPixel);
  ColorManager.TargetOptions = Options;
}

// Call it after the source and target colours are set, since the pixel format and the grey palette
// are taken from ColorManager. The palette is handed over: it is deleted if the format or size
// check fails, otherwise it goes to the bitmap.
void TReaderGraphic::PrepareBitmap(HPALETTE Palette, TPixelFormat Format) {
  // pfDevice stands for no choice by the caller, and the colour manager then picks the format from
  // its target settings.
  if (Format == TPixelFormat::pfDevice) Format = ColorManager.GetPixelFormat(1);
  const int Bits = PixelFormatBits(Format);
  if (Bits == 0) {
    DeletePalette(Palette);
    RaiseReaderErrorFmt(rsInvalidColorFormat, {FormatName()});
  }
  const TImageProperties& P = ImageProperties;
  try {
    // Checked before SetSize, so a header with absurd dimensions raises an error instead of
    // causing a huge allocation. Limits also raises if BeginLoad has not been called; the handler
    // covers both cases.
    Limits().Picture(P.Width, P.Height, Bits);
  } catch (...) {
    DeletePalette(Palette);
    throw;
  }
  SetPixelFormat(Format);
  SetSize(static_cast<int32_t>(P.Width), static_cast<int32_t>(P.Height));
  const TColorScheme Target = ColorManager.TargetColorScheme();
  // A palette given by the caller wins; a grey one is made only if there is none, and it is built
  // differently when the file's smallest value means white.
  if (Palette == nullptr && Target == csGray)
    Palette = ColorManager.CreateGrayscalePalette((P.Options & ifMinIsWhite) != 0);
  if (Palette != nullptr) SetPalette(Palette);
  // Ends the stage that StartPreparing opened and opens the transfer stage, which TransferRows
  // closes.
  Notify(TProgressStage::psEnding, 0, false, "");
  Notify(TProgressStage::psStarting, 0, false, rsTransfering);
}

// Rows are requested strictly in the order 0 to H - 1, whatever BottomUp says, so DecodeRow may
// read a stream sequentially. Each row is converted before the next is requested.
void TReaderGraphic::TransferRows(const std::function<TReaderRow(uint32_t Row)>& DecodeRow, bool BottomUp) {
  const int32_t H = Height();
  const uint32_t W = static_cast<uint32_t>(Width());
  const size_t TargetSize = static_cast<size_t>(RowSize());
  for (int32_t Row = 0; Row < H; ++Row) {
    const TReaderRow R = DecodeRow(static_cast<uint32_t>(Row));
    const int32_t Y = BottomUp ? H - 1 - Row : Row;
    ColorManager.ConvertRow(std::span<const void* const>(R.Planes, static_cast<size_t>(R.PlaneCount)), R.Size,
                            ScanLine(Y), TargetSize, W, 0xFF);
    NotifyRow(static_cast<uint32_t>(Row));
  }
  Notify(TProgressStage::psEnding, 0, false, "");
}

// ---------------------------------------------------------------------------------------------
TFileFormatList::~TFileFormatList() { Clear(); }

void TFileFormatList::Clear() {
  // TPicture is told first, while the entries that name the classes still exist.
  for (auto& C : ClassList_) TPicture::UnregisterGraphicClass(C->GraphicClass);
  ClassList_.clear();
  ExtensionList_.clear();
}

int TFileFormatList::FindExtension(std::string_view Extension) const {
  if (Extension.empty()) return -1;
  for (size_t I = 0; I < ExtensionList_.size(); ++I)
    if (CompareText(ExtensionList_[I]->Extension, Extension) == 0) return static_cast<int>(I);
  return -1;
}

// Classes are compared by the address of their class info, so two infos with identical contents
// still count as different classes.
int TFileFormatList::FindGraphicClass(TGraphicClass GraphicClass) const {
  for (size_t I = 0; I < ClassList_.size(); ++I)
    if (ClassList_[I]->GraphicClass == GraphicClass) return static_cast<int>(I);
  return -1;
}

void TFileFormatList::AddFormat(const std::string& Extension, const std::string& CommonDescription,
                                const std::string& Description, TFormatKinds FileTypes, bool Replace,
                                TGraphicClass GraphicClass) {
  // Without a reader class the entry takes no part in content detection: ClassByContent passes
  // over it.
  Add(Extension, CommonDescription, Description, FileTypes, Replace, GraphicClass, nullptr);
}

void TFileFormatList::AddFormat(const std::string& Extension, const std::string& CommonDescription,
                                const std::string& Description, TFormatKinds FileTypes, bool Replace,
                                TReaderGraphicClass ReaderClass) {
  // The reader class serves in both roles, as the class that TPicture knows and as the one whose
  // content test is asked.
  Add(Extension, CommonDescription, Description, FileTypes, Replace, ReaderClass, ReaderClass);
}

// Links an extension to the entry of its class, creating that entry on first use, and counts the
// link. Count is thus the number of extensions pointing at the entry, which decides when it may be
// removed. Entries are held by unique_ptr, so these raw pointers stay valid while ClassList_
// grows.
TClassEntry* TFileFormatList::Attach(TExtensionEntry& Entry, const std::string& CommonDescription,
                                     TGraphicClass GraphicClass, TReaderGraphicClass ReaderClass) {
  const int I = FindGraphicClass(GraphicClass);
  TClassEntry* C;
  if (I < 0) {
    ClassList_.push_back(std::make_unique<TClassEntry>());
    C = ClassList_.back().get();
    C->GraphicClass = GraphicClass;
  } else {
    C = ClassList_[static_cast<size_t>(I)].get();
  }
  if (ReaderClass != nullptr) C->ReaderClass = ReaderClass;
  // An empty text keeps the description from an earlier extension of the same class; a non-empty
  // one replaces it.
  if (!CommonDescription.empty()) C->Description = CommonDescription;
  ++C->Count;
  Entry.ClassEntry = C;
  return C;
}

void TFileFormatList::Add(const std::string& Extension, const std::string& CommonDescription,
                          const std::string& Description, TFormatKinds FileTypes, bool Replace,
                          TGraphicClass GraphicClass, TReaderGraphicClass ReaderClass) {
  if (Extension.empty()) return;
  const int E = FindExtension(Extension);
  TClassEntry* C;
  if (E < 0) {
    ExtensionList_.push_back(std::make_unique<TExtensionEntry>());
    TExtensionEntry& Entry = *ExtensionList_.back();
    Entry.Extension = Extension;
    Entry.Description = Description;
    Entry.FileTypes = FileTypes;
    C = Attach(Entry, CommonDescription, GraphicClass, ReaderClass);
  } else if (Replace) {
    TExtensionEntry& Entry = *ExtensionList_[static_cast<size_t>(E)];
    // Saved before Attach overwrites Entry.ClassEntry, as the old class's count must still be
    // lowered afterwards. The early return for an unchanged class keeps that count from being
    // touched.
    TClassEntry* Old = Entry.ClassEntry;
    if (Old->GraphicClass == GraphicClass) return;
    C = Attach(Entry, CommonDescription, GraphicClass, ReaderClass);
    if (--Old->Count <= 0) RemoveClassEntry(Old);
  } else {
    RaiseReaderErrorFmt(rsRegisterTwice, {Extension});
  }
  // An extension without a text of its own is registered under its class's common one: "vst" has
  // neither text, so it gets rsDescTruevision, which "win" gave to the Targa class.
  TPicture::RegisterFileFormat(Extension, Description.empty() ? C->Description : Description, GraphicClass);
}

// Destroys the entry, so pointers to it dangle from here on; callers must read what they need from
// it first and not follow an extension's link to it again.
void TFileFormatList::RemoveClassEntry(TClassEntry* Entry) {
  std::erase_if(ClassList_, [&](const std::unique_ptr<TClassEntry>& C) { return C.get() == Entry; });
}

// With an extension given, only that one goes and GraphicClass is ignored; with an empty one, the
// class goes together with its extensions. Names or classes that are not registered are passed
// over silently.
void TFileFormatList::RemoveFormat(const std::string& Extension, TGraphicClass GraphicClass) {
  if (!Extension.empty()) {
    const int E = FindExtension(Extension);
    if (E < 0) return;
    TClassEntry* C = ExtensionList_[static_cast<size_t>(E)]->ClassEntry;
    if (--C->Count <= 0) {
      TPicture::UnregisterGraphicClass(C->GraphicClass);
      RemoveClassEntry(C);
    }
    ExtensionList_.erase(ExtensionList_.begin() + E);
    return;
  }
  const int I = FindGraphicClass(GraphicClass);
  if (I < 0) return;
  TClassEntry* C = ClassList_[static_cast<size_t>(I)].get();
  // Walks from the back so that erasing an element does not shift those still to be visited, and
  // stops as soon as the count shows no linked extension is left.
  for (size_t K = ExtensionList_.size(); K-- > 0 && C->Count > 0;) {
    if (ExtensionList_[K]->ClassEntry != C) continue;
    --C->Count;
    ExtensionList_.erase(ExtensionList_.begin() + static_cast<std::ptrdiff_t>(K));
  }
  TPicture::UnregisterGraphicClass(C->GraphicClass);
  RemoveClassEntry(C);
}

TReaderGraphicClass TFileFormatList::ClassByContent(TStream& Stream) const {
  // The first class whose test accepts the stream wins, so the order of first registration decides
  // between formats that could both accept it. The loop does not reset the stream between tests;
  // each test has to leave it fit for the next.
  for (const auto& C : ClassList_)
    if (C->ReaderClass != nullptr && C->ReaderClass->IsReadableStream(Stream)) return C->ReaderClass;
  return nullptr;
}

TReaderGraphicClass TFileFormatList::ClassByFileContent(const std::string& FileName) const {
  TFileStream S(FileName, fmOpenRead | fmShareDenyWrite);
  return ClassByContent(S);
}

// ---------------------------------------------------------------------------------------------
namespace {

// The class library's own picture classes, which the registry lists first and never asks: this
// program reads their files through the imaging layer, so they make plain bitmaps here.
std::unique_ptr<TGraphic> NewBitmap() { return std::make_unique<TBitmap>(); }
// Four separate infos although they share one maker: the registry tells classes apart by address,
// so a shared info would merge bitmaps, icons, metafiles and JPEG files into a single entry.
const TGraphicClassInfo BitmapClass{"TBitmap", &NewBitmap};
const TGraphicClassInfo IconClass{"TIcon", &NewBitmap};
const TGraphicClassInfo MetafileClass{"TMetafile", &NewBitmap};
const TGraphicClassInfo JPEGImageClass{"TJPEGImage", &NewBitmap};

// One row of the table below. Each row sets exactly one of GraphicClass and ReaderClass, and that
// choice selects the AddFormat overload.
struct TRegistration {
  const char* Extension;
  const char* CommonDescription;
  const char* Description;
  TFormatKinds FileTypes;
  TGraphicClass GraphicClass;
  TReaderGraphicClass ReaderClass;
};

constexpr TFormatKinds Raster = fkRaster;

// The module's registrations, in the order that makes the readers' content-test order. (Built
// when the module starts: the texts live in another file, so a table of them at namespace
// scope would not be filled yet.)
void RegisterFormats(TFileFormatList& List) {
  // The first row of each class carries its common description, and later rows may leave it empty
  // to keep it. Moving a class's first row also changes its place in content detection.
  const TRegistration Registrations[] = {
      {"bmp", rsDescWindowsBitmaps, "", Raster, &BitmapClass, nullptr},
      {"ico", rsDescWindowsIcons, "", Raster, &IconClass, nullptr},
      {"wmf", rsDescWindowsMetafiles, "", fkVector, &MetafileClass, nullptr},
      {"emf", rsDescWindowsMetafiles, rsDescEnhancedMetafiles, fkVector, &MetafileClass, nullptr},
      {"jfif", rsDescJPGImages, rsDescJFIFImages, Raster, &JPEGImageClass, nullptr},
      {"jpg", "", rsDescJPGImages, Raster, &JPEGImageClass, nullptr},
      {"jpe", "", rsDescJPEImages, Raster, &JPEGImageClass, nullptr},
      {"jpeg", "", rsDescJPEGImages, Raster, &JPEGImageClass, nullptr},
      {"rle", rsDescWindowsBitmaps, rsDescRLEBitmaps, Raster, &BitmapClass, nullptr},
      {"dib", "", rsDescDIBBitmaps, Raster, &BitmapClass, nullptr},
      {"win", rsDescTruevision, "", Raster, nullptr, &TTargaGraphic::ClassInfo},
      {"vst", "", "", Raster, nullptr, &TTargaGraphic::ClassInfo},
      {"vda", "", "", Raster, nullptr, &TTargaGraphic::ClassInfo},
      {"tga", "", "", Raster, nullptr, &TTargaGraphic::ClassInfo},
      {"icb", "", "", Raster, nullptr, &TTargaGraphic::ClassInfo},
      {"tiff", rsDescTIFF, rsDescMacTIFF, Raster | fkMultiImage, nullptr, &TTIFFGraphic::ClassInfo},
      {"tif", "", rsDescPCTIF, Raster | fkMultiImage, nullptr, &TTIFFGraphic::ClassInfo},
      {"fax", "", rsDescFax, Raster | fkMultiImage, nullptr, &TTIFFGraphic::ClassInfo},
      {"eps", rsDescEPS, "", Raster, nullptr, &TEPSGraphic::ClassInfo},
      {"pcx", rsDescPCX, "", Raster, nullptr, &TPCXGraphic::ClassInfo},
      {"pcc", "", "", Raster, nullptr, &TPCXGraphic::ClassInfo},
      {"scr", "", rsDescScreenCapture, Raster, nullptr, &TPCXGraphic::ClassInfo},
      {"rpf", rsDescRLA, "", Raster, nullptr, &TRLAGraphic::ClassInfo},
      {"rla", "", "", Raster, nullptr, &TRLAGraphic::ClassInfo},
      {"sgi", rsDescSGI, rsDescSGITrueColor, Raster, nullptr, &TSGIGraphic::ClassInfo},
      {"rgba", "", rsDescSGITrueColorAlpha, Raster, nullptr, &TSGIGraphic::ClassInfo},
      {"rgb", "", rsDescSGITrueColor, Raster, nullptr, &TSGIGraphic::ClassInfo},
      {"bw", "", rsDescSGIMono, Raster, nullptr, &TSGIGraphic::ClassInfo},
      {"psd", rsDescPhotoshop, "", Raster | fkLayered, nullptr, &TPSDGraphic::ClassInfo},
      {"pdd", "", "", Raster | fkLayered, nullptr, &TPSDGraphic::ClassInfo},
      {"ppm", rsDescPortable, rsDescPortablePixel, Raster, nullptr, &TPPMGraphic::ClassInfo},
      {"pgm", "", rsDescPortableGray, Raster, nullptr, &TPPMGraphic::ClassInfo},
      {"pbm", "", rsDescPortableMono, Raster, nullptr, &TPPMGraphic::ClassInfo},
      {"cel", rsDescAutodesk, "", Raster, nullptr, &TAutodeskGraphic::ClassInfo},
      {"pic", rsDescAutodesk, "", Raster, nullptr, &TAutodeskGraphic::ClassInfo},
      {"pcd", rsDescKodakPhotoCD, "", Raster, nullptr, &TPCDGraphic::ClassInfo},
      {"cut", rsDescHalo, "", Raster, nullptr, &TCUTGraphic::ClassInfo},
      {"psp", rsDescPaintshopPro, "", Raster | fkVector, nullptr, &TPSPGraphic::ClassInfo},
      {"png", rsDescPortableNetworkGraphic, "", Raster, nullptr, &TPNGGraphic::ClassInfo},
  };
  // Stops the build if a row is lost or added unnoticed; the number has to change together with
  // the table.
  static_assert(std::size(Registrations) == 39);
  for (const TRegistration& R : Registrations) {
    // Replace is false, so a repeated extension raises an error, and as this runs while the module
    // starts, that would end the program before main.
    if (R.ReaderClass != nullptr)
      List.AddFormat(R.Extension, R.CommonDescription, R.Description, R.FileTypes, false, R.ReaderClass);
    else
      List.AddFormat(R.Extension, R.CommonDescription, R.Description, R.FileTypes, false, R.GraphicClass);
  }
}

// Module start builds the registry, module end takes it down again in its own order.
class TGraphicReadersModule {
 public:
  TGraphicReadersModule() { RegisterFormats(List); }
  ~TGraphicReadersModule() {
    const TGraphicClass Readers[] = {&TPSPGraphic::ClassInfo,      &TPSDGraphic::ClassInfo, &TTargaGraphic::ClassInfo,
                                     &TTIFFGraphic::ClassInfo,     &TSGIGraphic::ClassInfo, &TPCXGraphic::ClassInfo,
                                     &TAutodeskGraphic::ClassInfo, &TPCDGraphic::ClassInfo, &TPPMGraphic::ClassInfo,
                                     &TCUTGraphic::ClassInfo,      &TRLAGraphic::ClassInfo};
    // An empty extension selects removal by class, so each reader goes with all its extensions at
    // once.
    for (TGraphicClass C : Readers) List.RemoveFormat("", C);
    // Only these two names leave the bitmap class; "bmp" still holds it with a count of 1. It and
    // the other remaining formats, such as "ico" and "eps", go in Clear when List is destroyed
    // after this body.
    List.RemoveFormat("rle", &BitmapClass);
    List.RemoveFormat("dib", &BitmapClass);
    List.RemoveFormat("", &TPNGGraphic::ClassInfo);
  }
  TFileFormatList List;
};

// The readers register before the picture container does (which claims "dib" for itself), as
// the modules start in that order; a priority makes that hold whatever the link order.
__attribute__((init_priority(200))) TGraphicReadersModule Module;

}  // namespace

TFileFormatList& GraphicFormatList() { return Module.List; }

}  // namespace mq
