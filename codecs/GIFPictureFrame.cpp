// One frame of a GIF image: bounds and pixels, writing its blocks, imports from bitmaps (the
// batch's road: a 24-bit bitmap through the colour reduction, then the 8-bit import),
// transparency, the renderers and drawing.
#include <algorithm>
#include <cstring>
#include <new>

#include "codecs/GIFPicture.h"

namespace mq {

// The colour table is bound to this frame, so a change of its colours lands in this frame's
// SetPalette(). AImage may be null: the methods here test Image before using it and fall back on
// defaults for a frame that stands alone.
TGIFSubImage::TGIFSubImage(TGIFPicture* AImage) : TGIFItem(AImage), ColorMap(this), Extensions(AImage) {}

TGIFSubImage::~TGIFSubImage() {
  // The picture's list keeps a bare pointer to this frame, so it has to be taken out here when the
  // frame is deleted directly. When the list itself does the deleting, the entry is already gone
  // and Remove() finds nothing.
  if (Image != nullptr) Image->Images->Remove(this);
  Clear();
  DeletePalette(Palette);
}

// ---------------------------------------------------------------------------------------------
// Bounds and pixels.

int32_t TGIFSubImage::GetBoundsField(int Index) const {
  switch (Index) {
    case 1: return Descriptor.Left;
    case 2: return Descriptor.Top;
    case 3: return Descriptor.Width;
    case 4: return Descriptor.Height;
    default: return 0;
  }
}

// Changes one side through SetBounds(), so that range checks, reallocation and screen growth also
// apply to a single value. An Index outside 1 to 4 sets the present bounds again.
void TGIFSubImage::SetBoundsField(int Index, int32_t Value) {
  int32_t B[4] = {Descriptor.Left, Descriptor.Top, Descriptor.Width, Descriptor.Height};
  if (Index >= 1 && Index <= 4) B[Index - 1] = Value;
  SetBounds(B[0], B[1], B[2], B[3]);
}

void TGIFSubImage::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  // The descriptor holds 16-bit fields; a value beyond them would silently become another.
  for (int32_t V : {ALeft, ATop, AWidth, AHeight})
    if (V < 0 || V > 65535) GIFError(sInvalidDimensions);
  // Only a change of size throws away the pixels and the cached bitmap and mask; moving a frame
  // keeps them. It has to be determined before the descriptor is overwritten below.
  const bool Resized = AWidth != Descriptor.Width || AHeight != Descriptor.Height;
  Descriptor.Left = static_cast<uint16_t>(ALeft);
  Descriptor.Top = static_cast<uint16_t>(ATop);
  Descriptor.Width = static_cast<uint16_t>(AWidth);
  Descriptor.Height = static_cast<uint16_t>(AHeight);
  if (Resized) {
    FreeBitmap();
    FreeMask();
    // Allocates from the new descriptor values, so after a resize the pixels are all 0.
    NewImage();
  }
  // A frame without area occupies no screen: one being cleared (a failed load among them) keeps
  // its old place for a moment and must not grow the screen to it.
  if (Image == nullptr || AWidth == 0 || AHeight == 0) return;
  bool Warned = false;
  // The logical screen grows to hold the frame but does not shrink. With a screen 100 wide, Left
  // 80 and Width 50 make it 130 and give a warning; a screen width still at 0 is set without one.
  if (Image->GetWidth() < ALeft + AWidth) {
    if (Image->GetWidth() > 0) {
      Warning(1, sScreenBadWidth);
      Warned = true;
    }
    Image->SetWidth(ALeft + AWidth);
  }
  if (Image->GetHeight() < ATop + AHeight) {
    if (Image->GetHeight() > 0) {
      Warning(1, sScreenBadHeight);
      Warned = true;
    }
    Image->SetHeight(ATop + AHeight);
  }
  if (Warned) Warning(1, sBadDimension);
}

TRect TGIFSubImage::BoundsRect() const { return Bounds(Left(), Top(), Width(), Height()); }

// The frame's own table wins if it has entries, then the picture's global table; when both are
// empty, the empty local one is returned, so there is always a valid reference. The global table
// and Merge() compare the address of the result to find out which frames share a table.
TGIFColorMap& TGIFSubImage::ActiveColorMap() {
  if (ColorMap.Count > 0) return ColorMap;
  if (Image != nullptr && Image->Header->ColorMap.Count > 0) return Image->Header->ColorMap;
  return ColorMap;
}

void TGIFSubImage::PrepareFlags() {
  if (ColorMap.Count > 0)
    Descriptor.Flags = static_cast<uint8_t>((ColorMap.Sorted ? ImageHasColorMap | ImageColorMapSorted : ImageHasColorMap) |
                                            ((ColorMap.BitsPerPixel() - 1) & 7));
  else
    Descriptor.Flags &= ImageInterlaced | ImageReserved;
}

void TGIFSubImage::NewImage() {
  FreeImage();
  // 64-bit on purpose: two 16-bit sides can multiply to over four thousand million, which does not
  // fit in 32 bits. A zero area leaves Data empty.
  const int64_t W = Descriptor.Width, H = Descriptor.Height;
  if (W * H == 0) return;
  if (!PictureSizeAllowed(W, H)) GIFError(sImageTooLarge);
  try {
    Data.assign(static_cast<size_t>(W * H), 0);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(sImageTooLarge);
  }
}

// Makes the pixels on first use, filled with 0. If Data is still empty afterwards, the frame has
// no area, and that is an error for a caller that wants pixels.
void TGIFSubImage::NeedImage() {
  if (Data.empty()) NewImage();
  if (Data.empty()) GIFError(sEmptyImage);
}

// Rows lie one after another, Width() bytes each with no padding, so row 2 of a frame 10 wide
// starts at byte 20. The pointer is good only until Data is reallocated, as by a resize or Crop().
uint8_t* TGIFSubImage::GetScanline(int32_t Row) {
  if (Row < 0 || Row >= Height()) GIFError(sBadPixelCoordinates);
  NeedImage();
  return Data.data() + int64_t{Row} * Width();
}

uint8_t TGIFSubImage::GetPixel(int32_t X, int32_t Y) {
  if (X < 0 || X >= Width()) GIFError(sBadPixelCoordinates);
  // Y is checked by GetScanline(), so only X needs a test of its own.
  return GetScanline(Y)[X];
}

// Empties the frame but leaves its Left and Top. It is the first step of an import, and also what
// Crop() does with a frame that shows nothing.
void TGIFSubImage::Clear() {
  Extensions.Clear();
  ColorMap.Clear();
  FreeImage();
  // The two sides go to 0 one at a time, and either zero already makes the area 0, so no pixels
  // are allocated in between.
  SetBoundsField(4, 0);
  SetBoundsField(3, 0);
  Transparent = false;
  // The extension belongs to the list cleared above, so the pointer must not outlive it.
  GraphicControlExtension = nullptr;
  FreeBitmap();
  FreeMask();
}

// ---------------------------------------------------------------------------------------------
// Writing.

TGIFVersion TGIFSubImage::GetVersion() const {
  if (ColorMap.Sorted) return gv89a;
  for (const TGIFItem* E : Extensions.Items)
    if (E->GetVersion() == gv89a) return gv89a;
  return gv87a;
}

void TGIFSubImage::SaveToStream(TStream& Stream) {
  // Extensions come before the image descriptor, because a graphic control extension applies to
  // the image that follows it. A frame without pixels still writes its extensions and then stops.
  Extensions.SaveToStream(Stream);
  if (Empty()) return;
  // Must run before the descriptor is written: a reader learns from these flags whether a local
  // table follows and how long it is.
  PrepareFlags();
  Stream.WriteBuffer(&Descriptor, sizeof Descriptor);
  ColorMap.SaveToStream(Stream);
  Compress(Stream);
}

void TGIFSubImage::Compress(TStream& Stream) {
  int Bits, Colors;
  if (ColorMap.Count > 0) {
    Bits = ColorMap.BitsPerPixel();
    Colors = ColorMap.Count;
  } else {
    // Without a local table the code size comes from the picture. At 8 bits Colors is 256; with no
    // picture it is 0 bits and a single colour.
    Bits = Image != nullptr ? Image->GetBitsPerPixel() : 0;
    Colors = 1 << Bits;
  }
  // The encoder gets a bare pointer with Height() and Width(), so Data has to hold exactly that
  // many bytes or it would read past the end.
  if (DataSize() != int64_t{Width()} * Height()) GIFError(sInvalidDimensions);
  std::unique_ptr<TGIFEncoder> Encoder;
  if (Image != nullptr && Image->Compression == ekRLE)
    Encoder = std::make_unique<TRLEEncoder>();
  else
    Encoder = std::make_unique<TLZWEncoder>();
  if (TGIFPicture* Img = Image)
    Encoder->OnWarning = [Img](TObject* Sender, uint8_t Severity, const std::string& Message) {
      Img->Warning(Sender, Severity, Message);
    };
  Encoder->Compress(Stream, static_cast<uint8_t>(Bits), Colors, Data.data(), Interlaced(), Height(), Width());
}

// ---------------------------------------------------------------------------------------------
// Assigning.

void TGIFSubImage::Assign(const TPersistent* Source) {
  // Without this test Clear() would wipe the source before it is copied.
  if (Source == this) return;
  if (Source == nullptr) {
    Clear();
    return;
  }
  if (const auto* F = dynamic_cast<const TGIFSubImage*>(Source)) {
    Clear();
    if (F->Empty()) return;
    // Copied straight into the descriptor instead of through SetBounds(), so taking over another
    // frame does not grow this picture's screen. NewImage() then sizes Data from it, which is why
    // it comes before the pixels are copied.
    Descriptor = F->Descriptor;
    Transparent = F->Transparent;
    NewImage();
    std::copy(F->Data.begin(), F->Data.end(), Data.begin());
    ColorMap.Assign(&F->ColorMap);
    if (F->Extensions.Count() > 0) {
      // Through their file form, so the copies are made and hooked up as when reading a file.
      TMemoryStream M;
      const_cast<TGIFExtensionList&>(F->Extensions).SaveToStream(M);
      M.SetPosition(0);
      Extensions.LoadFromStream(M, this);
    }
    if (F->Bitmap) {
      Bitmap = std::make_unique<TBitmap>();
      Bitmap->Assign(F->Bitmap.get());
    }
    return;
  }
  if (const auto* B = dynamic_cast<const TBitmap*>(Source)) {
    AssignFromBitmap(*B);
    return;
  }
  if (const auto* G = dynamic_cast<const TGraphic*>(Source)) {
    Clear();
    if (G->Empty()) return;
    TBitmap Temp;
    try {
      // A graphic that cannot be turned into a bitmap directly is drawn onto a 24-bit one of its
      // own size, and that is imported instead.
      Temp.Assign(G);
    } catch (const Exception&) {
      Temp.Assign(nullptr);
      Temp.SetPixelFormat(TPixelFormat::pf24bit);
      Temp.SetSize(G->Width(), G->Height());
      Temp.Canvas().Draw(0, 0, G);
    }
    AssignFromBitmap(Temp);
    return;
  }
  TGIFItem::Assign(Source);
}

namespace {
bool IsIndexedFormat(TPixelFormat F) {
  return F == TPixelFormat::pf1bit || F == TPixelFormat::pf4bit || F == TPixelFormat::pf8bit;
}

// A transparent bitmap's transparency as the class library makes it: the pixels of the colour of
// its bottom-left pixel, as an 8-bit bitmap of 0 (opaque) and 1 (transparent).
std::unique_ptr<TBitmap> TransparencyOf(const TBitmap& Source) {
  TBitmap Colors;
  Colors.Assign(&Source);
  // Every pixel becomes 3 bytes, so the key can be compared with a plain three-byte memcmp
  // whatever the source format was.
  Colors.SetPixelFormat(TPixelFormat::pf24bit);
  auto Mask = std::make_unique<TBitmap>();
  Mask->SetPixelFormat(TPixelFormat::pf8bit);
  Mask->SetSize(Colors.Width(), Colors.Height());
  const uint8_t* Key = Colors.ScanLine(Colors.Height() - 1);
  for (int32_t Y = 0; Y < Colors.Height(); ++Y) {
    const uint8_t* In = Colors.ScanLine(Y);
    uint8_t* Out = Mask->ScanLine(Y);
    for (int32_t X = 0; X < Colors.Width(); ++X) Out[X] = std::memcmp(In + X * 3, Key, 3) == 0 ? 1 : 0;
  }
  return Mask;
}
}  // namespace

// An indexed bitmap is kept as a copy and its indices are taken over; any other format first goes
// through ReduceColors(). Both then meet in the same import, which fills Data and the local colour
// table from Bitmap. Transparency comes last, since it renumbers the pixels the import has
// written.
void TGIFSubImage::AssignFromBitmap(const TBitmap& Source) {
  Clear();
  if (Source.Empty()) return;
  // Width first, while the height is still 0: the area stays 0 until the second call, which
  // allocates the pixels once and can grow the screen.
  SetBoundsField(3, Source.Width());
  SetBoundsField(4, Source.Height());
  const TPixelFormat Format = GetBitmapPixelFormat(Source);
  if (IsIndexedFormat(Format)) {
    Bitmap = std::make_unique<TBitmap>();
    Bitmap->Assign(&Source);
  } else {
    // The reduction settings belong to the picture; a frame without one uses crNetscape, dmNearest
    // and 8 bits.
    const TGIFColorReduction Reduction = Image != nullptr ? Image->ColorReduction : crNetscape;
    const TGIFDitherMode Dither = Image != nullptr ? Image->DitherMode : dmNearest;
    const int32_t Bits = Image != nullptr ? Image->ReductionBits : 8;
    // The reduction reads 24-bit rows and would convert another format in place; the caller's
    // bitmap stays as it is, so such a source is reduced from a copy.
    if (Format == TPixelFormat::pf24bit) {
      Bitmap = ReduceColors(const_cast<TBitmap&>(Source), Reduction, Dither, Bits, nullptr);
    } else {
      TBitmap Copy;
      Copy.Assign(&Source);
      Bitmap = ReduceColors(Copy, Reduction, Dither, Bits, nullptr);
    }
  }
  NewImage();
  TGIFProgressReport Report(Image, this, "Converting...");
  const TPixelFormat Found = GetBitmapPixelFormat(*Bitmap);
  // A reduction that gave nothing (an unknown mode) leaves the pixels at 0.
  if (Bitmap->Width() == Width() && Bitmap->Height() == Height()) {
    // Formats without an import of their own are read as 24-bit rows and end in ImportBitmap24().
    TDIBReader Reader(*Bitmap, IsIndexedFormat(Found) ? Found : TPixelFormat::pf24bit);
    switch (Found) {
      case TPixelFormat::pf8bit: ImportBitmap8(Reader); break;
      case TPixelFormat::pf4bit: ImportPackedBitmap(Reader, 4); break;
      case TPixelFormat::pf1bit: ImportPackedBitmap(Reader, 1); break;
      default: ImportBitmap24(Reader); break;
    }
  }
  if (Source.GetTransparent()) {
    MakeTransparent(*TransparencyOf(Source));
  }
  Report.End(Image != nullptr && Image->PaletteModified);
}

// Reports on every 32nd row only, so the handler does not slow the loops. Row 64 of 256 gives
// MulDiv(64, 100, 256) = 25 percent. Height() cannot be 0 here, as the callers loop over its rows.
void TGIFSubImage::RowProgress(int32_t Row, const char* Message) {
  // A painter renders on its own thread, where no handler of the program may run.
  if (Row % 32 == 0 && Image != nullptr && !InPainterThread())
    Image->Progress(this, TProgressStage::psRunning, static_cast<uint8_t>(MulDiv(Row, 100, Height())), false, TRect{},
                    Message);
}

void TGIFSubImage::ImportBitmap8(TDIBReader& Reader) {
  // The table is taken over in its stored order, so the indices in the rows stay right without
  // renumbering.
  ColorMap.ImportDIBColors(Reader.Bitmap);
  const int32_t W = Width();
  for (int32_t Y = 0; Y < Height(); ++Y) {
    RowProgress(Y, "Converting...");
    // Copied row by row and not as one block, because bitmap rows may be padded while rows in Data
    // are not.
    std::memcpy(Data.data() + int64_t{Y} * W, Reader.GetScanline(Y), static_cast<size_t>(W));
  }
}

// 4 or 1 bits per pixel, the first pixel in the highest bits of a byte.
void TGIFSubImage::ImportPackedBitmap(TDIBReader& Reader, int Bits) {
  ColorMap.ImportPalette(Reader.Bitmap.GetPalette());
  const int32_t W = Width();
  const int PerByte = 8 / Bits;
  const uint8_t Mask = static_cast<uint8_t>((1 << Bits) - 1);
  for (int32_t Y = 0; Y < Height(); ++Y) {
    RowProgress(Y, "Converting...");
    const uint8_t* In = Reader.GetScanline(Y);
    uint8_t* Out = Data.data() + int64_t{Y} * W;
    // With 4 bits, pixel 3 is in byte 3 / 2 = 1, shifted by (2 - 1 - 1) * 4 = 0, the low half.
    // With 1 bit, pixel 10 is in byte 1, shifted by 7 - 2 = 5.
    for (int32_t X = 0; X < W; ++X) Out[X] = (In[X / PerByte] >> ((PerByte - 1 - X % PerByte) * Bits)) & Mask;
  }
}

// The table is built while reading: the colours in the order they first occur. A small cache of
// the last colours spares most searches of the table.
void TGIFSubImage::ImportBitmap24(TDIBReader& Reader) {
  struct TCacheEntry {
    TColor Color = 0;
    uint8_t Index = 0;
    bool Used = false;
  } Cache[8];
  int Last = 0;
  const int32_t W = Width();
  for (int32_t Y = 0; Y < Height(); ++Y) {
    RowProgress(Y, "Converting...");
    const uint8_t* In = Reader.GetScanline(Y);
    uint8_t* Out = Data.data() + int64_t{Y} * W;
    for (int32_t X = 0; X < W; ++X, In += 3) {
      // Bitmap rows store blue first, so the bytes are picked in reverse.
      const TColor C = RGB(In[2], In[1], In[0]);
      int I = Last;
      bool Hit = false;
      // Walks backwards round the ring from the entry used last, so a run of one colour is settled
      // by the first comparison. Stopping early at an unused slot does no harm: a miss only costs
      // a search in AddUnique(), which finds a colour already in the table.
      do {
        if (!Cache[I].Used) break;
        if (Cache[I].Color == C) {
          Hit = true;
          break;
        }
        I = I == 0 ? 7 : I - 1;
      } while (I != Last);
      if (Hit) {
        Last = I;
      } else {
        // The slot after the last used one is overwritten, wrapping from 7 to 0. The very first
        // colour goes into slot 1.
        Last = (Last + 1) & 7;
        Cache[Last] = {C, static_cast<uint8_t>(ColorMap.AddUnique(C)), true};
      }
      Out[X] = Cache[Last].Index;
    }
  }
}

// Gives the marked pixels an index of their own, leaving all others as they are. A nonzero byte in
// TransparencyBitmap marks a transparent pixel.
void TGIFSubImage::MakeTransparent(TBitmap& TransparencyBitmap) {
  // Drops unused colours first, which may free a place in a full table. If 256 are still in use
  // there is no room for a transparent entry, and the frame stays opaque.
  ColorMap.Optimize();
  if (ColorMap.Count == 0 || ColorMap.Count == 256) return;
  const int T = ColorMap.Add(clBlack);
  TDIBReader Reader(TransparencyBitmap, TPixelFormat::pf8bit);
  // The mask may be smaller than the frame; pixels beyond it are left alone.
  const int32_t W = std::min(Width(), TransparencyBitmap.Width());
  const int32_t H = std::min(Height(), TransparencyBitmap.Height());
  bool Changed = false;
  for (int32_t Y = 0; Y < H; ++Y) {
    const uint8_t* In = Reader.GetScanline(Y);
    uint8_t* Out = Data.data() + int64_t{Y} * Width();
    for (int32_t X = 0; X < W; ++X)
      if (In[X] != 0) {
        Out[X] = static_cast<uint8_t>(T);
        Changed = true;
      }
  }
  if (!Changed) {
    // T is the last entry, added above and used by no pixel, so removing it shifts no other index.
    ColorMap.Delete(T);
    return;
  }
  auto* G = new TGIFGraphicControlExtension(this);
  // From here the list owns the extension and deletes it.
  Extensions.Add(G);
  G->SetTransparent(true);
  G->SetTransparentColorIndex(T);
}

void TGIFSubImage::AssignTo(TPersistent* Dest) const {
  if (auto* B = dynamic_cast<TBitmap*>(Dest)) {
    // Renders the frame if no bitmap is cached, hence the const_cast. The cached bitmap stays with
    // the frame.
    B->Assign(const_cast<TGIFSubImage*>(this)->GetBitmap());
    return;
  }
  TGIFItem::AssignTo(Dest);
}

// ---------------------------------------------------------------------------------------------
// Palette and rendering.

HPALETTE TGIFSubImage::GetPalette() {
  if (Bitmap && Bitmap->GetPalette() != nullptr) return Bitmap->GetPalette();
  if (Palette != nullptr) return Palette;
  // Dithering draws every frame in the same 216 web colours, so the frame's own table plays no
  // part here.
  if (Image != nullptr && Image->DoDither()) return Palette = CreateWebPalette();
  if (ColorMap.Count == 0) return Image != nullptr ? Image->GetPalette() : nullptr;
  return Palette = ColorMap.ExportPalette();
}

// Takes ownership of Value and deletes the old handle. The colour table calls it with null after a
// change, so that GetPalette() builds a fresh one from the new colours.
void TGIFSubImage::SetPalette(HPALETTE Value) {
  if (Value == Palette) return;
  DeletePalette(Palette);
  Palette = Value;
  // A cached bitmap with another palette shows outdated colours; it is dropped and drawn again on
  // demand, and the picture is told.
  if (Bitmap && Bitmap->GetPalette() != Value) {
    FreeBitmap();
    if (Image != nullptr) {
      Image->PaletteModified = true;
      Image->Changed(this);
    }
  }
}

void TGIFSubImage::NewBitmap() {
  FreeBitmap();
  Bitmap = std::make_unique<TBitmap>();
}

void TGIFSubImage::FreeBitmap() { Bitmap.reset(); }

void TGIFSubImage::FreeMask() {
  Mask.reset();
  // NeedMask means that no rendering has looked for transparent pixels yet. A null Mask with
  // NeedMask false means one has looked and found none.
  NeedMask = true;
}

bool TGIFSubImage::HasMask() {
  if (NeedMask && Transparent) {
    // The mask is only made during a rendering, and GetBitmap() returns a cached bitmap without
    // rendering, so the bitmap has to go first. Pointers from an earlier GetBitmap() are invalid
    // after this.
    FreeBitmap();
    GetBitmap();
  }
  return Mask != nullptr;
}

// Renders once and keeps the result. It returns null for a frame without area and also when a
// progress handler aborts, so callers must test for it.
TBitmap* TGIFSubImage::GetBitmap() {
  if (Bitmap || Empty()) return Bitmap.get();
  TGIFProgressReport Report(Image, this, "Rendering...");
  try {
    auto B = std::make_unique<TBitmap>();
    if (int64_t{Width()} * Height() > 500000) SetBitmapPixelFormat(*B, TPixelFormat::pf1bit);
    if (Image != nullptr && Image->DoDither())
      RenderDithered(*B);
    else
      RenderPlain(*B);
    // Stored only when the rendering is complete; an exception on the way leaves no half-drawn
    // bitmap behind.
    Bitmap = std::move(B);
  } catch (const EAbort&) {
    // A silent abort (from a progress handler) keeps whatever bitmap exists.
  }
  const bool Modified = Image != nullptr && Image->PaletteModified;
  Report.End(Modified);
  if (Modified) {
    // Change notices can run the program's handlers, so a painter thread hands them over to the
    // main thread.
    if (InPainterThread())
      Image->OnMainThread([](TGIFPicture& I) { I.Changed(&I); });
    else
      Image->Changed(this);
  }
  return Bitmap.get();
}

namespace {
// The transparency bitmap being built beside a rendering: one bit per pixel, 1 = transparent.
class TMaskBuilder {
 public:
  TMaskBuilder(bool Wanted, int32_t W, int32_t H) {
    if (!Wanted) return;
    Mask_ = std::make_unique<TBitmap>();
    Mask_->SetPixelFormat(TPixelFormat::pf1bit);
    // Index 0 is black and index 1 white, which is what DrawMasked() relies on when it copies only
    // where the mask is black.
    const TPaletteEntry BW[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    Mask_->SetPalette(GDICheck(CreatePalette(BW, 2)));
    Mask_->SetSize(W, H);
  }
  // May be called only on a builder made with Wanted true. The leftmost pixel is the highest bit:
  // X = 10 is byte 1 with 0x80 >> 2 = 0x20.
  void Set(int32_t X, int32_t Y) {
    Mask_->ScanLine(Y)[X >> 3] |= static_cast<uint8_t>(0x80 >> (X & 7));
    Any_ = true;
  }
  // The bitmap, when at least one bit was set.
  std::unique_ptr<TBitmap> Take() { return Any_ ? std::move(Mask_) : nullptr; }

 private:
  std::unique_ptr<TBitmap> Mask_;
  bool Any_ = false;
};
}  // namespace

// Copies the indices unchanged and lets the palette do the colouring. The mask is gathered in the
// same pass, from the pixels that carry the transparent index.
void TGIFSubImage::RenderPlain(TBitmap& Target) {
  if (Empty()) {
    Target.SetSize(Width(), Height());
    Target.SetPalette(CopyPalette(GetPalette()));
    return;
  }
  const int32_t W = Width(), H = Height();
  const bool WithMask = Transparent && NeedMask && GraphicControlExtension != nullptr;
  const uint8_t T = WithMask ? GraphicControlExtension->GetTransparentColorIndex() : 0;
  TMaskBuilder M(WithMask, W, H);
  TDIBWriter Writer(Target, TPixelFormat::pf8bit, W, H, GetPalette());
  for (int32_t Y = 0; Y < H; ++Y) {
    RowProgress(Y, "Rendering...");
    const uint8_t* In = Data.data() + int64_t{Y} * W;
    std::memcpy(Writer.GetScanline(Y), In, static_cast<size_t>(W));
    if (WithMask)
      for (int32_t X = 0; X < W; ++X)
        if (In[X] == T) M.Set(X, Y);
  }
  if (Transparent && NeedMask) {
    // Cleared even when no transparent pixel was found and Mask stays null; otherwise HasMask()
    // would render the frame again at every draw.
    NeedMask = false;
    Mask = M.Take();
  }
}

// Turns each index into its colour and dithers that to the palette. Transparent pixels take no
// part, so their colour spreads no error into the visible ones.
void TGIFSubImage::RenderDithered(TBitmap& Target) {
  if (Empty()) {
    RenderPlain(Target);
    return;
  }
  const int32_t W = Width(), H = Height();
  TGIFColorMap& Map = ActiveColorMap();
  const bool WithTransparency = Transparent && GraphicControlExtension != nullptr;
  const uint8_t T = WithTransparency ? GraphicControlExtension->GetTransparentColorIndex() : 0;
  const bool WithMask = WithTransparency && NeedMask;
  uint8_t Fill = 0;
  if (WithTransparency) {
    const TColor C = Map.GetColor(T);
    Fill = static_cast<uint8_t>((MulDiv(36, GetRValue(C), 51) + MulDiv(6, GetGValue(C), 51) + GetBValue(C) / 51 + 1) &
                                0xFF);
  }
  TMaskBuilder M(WithMask, W, H);
  HPALETTE P = GetPalette();
  TDIBWriter Writer(Target, TPixelFormat::pf8bit, W, H, P);
  // Looks colours up in the same palette the target bitmap gets, so the index it finds is valid
  // there.
  TNetscapeColorLookup Lookup(P);
  TFloydSteinbergDitherer Ditherer(W, &Lookup);
  uint8_t R, G, B;
  for (int32_t Y = 0; Y < H; ++Y) {
    RowProgress(Y, "Rendering...");
    const uint8_t* In = Data.data() + int64_t{Y} * W;
    uint8_t* Out = Writer.GetScanline(Y);
    // The loop below skips transparent pixels, so they keep the value set here.
    if (WithTransparency) std::memset(Out, Fill, static_cast<size_t>(W));
    // The ditherer decides the column and the direction. Dither() moves Column on by itself, while
    // a skipped pixel has to move it by hand or the loop would not end.
    while (Ditherer.Column >= 0 && Ditherer.Column < W) {
      const int32_t X = Ditherer.Column;
      const uint8_t I = In[X];
      if (WithTransparency && I == T) {
        if (WithMask) M.Set(X, Y);
        Ditherer.Column += Ditherer.Direction;
        continue;
      }
      // Reads the table directly for a valid index. GetColor() is left for indices beyond it,
      // where it warns and takes entry 0, or throws for an empty table.
      const TColor C = I < Map.Count ? RGB(Map.Data[I].Red, Map.Data[I].Green, Map.Data[I].Blue) : Map.GetColor(I);
      Out[X] = Ditherer.Dither(GetRValue(C), GetGValue(C), GetBValue(C), R, G, B);
    }
    Ditherer.NextLine();
  }
  if (WithMask) {
    NeedMask = false;
    Mask = M.Take();
  }
}

// ---------------------------------------------------------------------------------------------
// Drawing.

TRect TGIFSubImage::ScaleRect(const TRect& R) const {
  // A screen side of 0 (a careless file) scales as the smallest screen that holds the frame.
  const int32_t SW = Image != nullptr && Image->GetWidth() > 0 ? Image->GetWidth() : std::max(1, Left() + Width());
  const int32_t SH = Image != nullptr && Image->GetHeight() > 0 ? Image->GetHeight() : std::max(1, Top() + Height());
  // Both edges are scaled from the screen's origin and not the width by itself, so frames that
  // touch on the screen still touch after rounding. On a screen 200 wide drawn 100 wide, a frame
  // from 10 to 60 lands at 5 to 30.
  return TRect{R.Left + MulDiv(Left(), R.Width(), SW), R.Top + MulDiv(Top(), R.Height(), SH),
               R.Left + MulDiv(Left() + Width(), R.Width(), SW), R.Top + MulDiv(Top() + Height(), R.Height(), SH)};
}

void TGIFSubImage::Draw(TCanvas& ACanvas, const TRect& Rect, bool DoTile, bool DoTransparent) {
  StretchDraw(ACanvas, DoTile ? Rect : ScaleRect(Rect), DoTile, DoTransparent);
}

namespace {
// Draws Picture stretched into R, leaving the canvas where Mask (drawn the same way) is white.
void DrawMasked(TCanvas& Canvas, const TRect& R, const TBitmap& Picture, const TBitmap& Mask) {
  const TSurface24& S = Canvas.Surface();
  // Only the visible part is drawn, so the temporary bitmaps are never larger than the surface.
  // For R.Left = -20, L is 0 and Inside starts at -20, which keeps the scaling of the whole
  // picture.
  const int32_t L = std::max(0, R.Left), T = std::max(0, R.Top);
  const int32_t Rt = std::min(S.Width, R.Right), B = std::min(S.Height, R.Bottom);
  if (L >= Rt || T >= B) return;
  const TRect Inside{R.Left - L, R.Top - T, R.Right - L, R.Bottom - T};
  TBitmap Pic, Msk;
  for (TBitmap* X : {&Pic, &Msk}) {
    X->SetPixelFormat(TPixelFormat::pf24bit);
    X->SetSize(Rt - L, B - T);
  }
  Pic.Canvas().StretchDraw(Inside, &Picture);
  Msk.Canvas().StretchDraw(Inside, &Mask);
  for (int32_t Y = 0; Y < B - T; ++Y) {
    const uint8_t* P = Pic.ScanLine(Y);
    const uint8_t* M = Msk.ScanLine(Y);
    uint8_t* Out = S.Top + int64_t{T + Y} * S.Stride + int64_t{L} * 3;
    for (int32_t X = 0; X < Rt - L; ++X)
      if (M[X * 3] == 0) std::memcpy(Out + X * 3, P + X * 3, 3);
  }
}
}  // namespace

void TGIFSubImage::StretchDraw(TCanvas& ACanvas, const TRect& Rect, bool DoTile, bool DoTransparent) {
  // Must come before GetBitmap(): HasMask() may free the cached bitmap and render a new one, which
  // would leave B pointing at a deleted object.
  const bool Masked = DoTransparent && Transparent && HasMask();
  TBitmap* B = GetBitmap();
  if (B == nullptr) return;
  auto Paint = [&](const TRect& R) {
    if (Masked)
      DrawMasked(ACanvas, R, *B, *Mask);
    else
      ACanvas.StretchDraw(R, B);
  };
  if (!DoTile) {
    Paint(Rect);
    return;
  }
  // Tiles step by the logical screen (a screen of size 0 steps by the frame).
  const int32_t SW = std::max(1, Image != nullptr && Image->GetWidth() > 0 ? Image->GetWidth() : Width());
  const int32_t SH = std::max(1, Image != nullptr && Image->GetHeight() > 0 ? Image->GetHeight() : Height());
  // 64-bit counters, so that adding the step near the top of the 32-bit range cannot overflow.
  // Tiles are drawn at the frame's natural size.
  for (int64_t X = int64_t{Rect.Left} + Left(); X < Rect.Right; X += SW)
    for (int64_t Y = int64_t{Rect.Top} + Top(); Y < Rect.Bottom; Y += SH)
      Paint(Bounds(static_cast<int32_t>(X), static_cast<int32_t>(Y), Width(), Height()));
}

// ---------------------------------------------------------------------------------------------
// Frame optimisation.

int TGIFSubImage::TransparentIndex() const {
  // The -1 for no transparency equals no pixel, since pixels are 0 to 255, so callers can compare
  // without a separate test.
  return Transparent && GraphicControlExtension != nullptr ? GraphicControlExtension->GetTransparentColorIndex() : -1;
}

// An index past the table reads as entry 0, as in GetColor(), but without a warning; an empty
// table gives a default colour.
TGIFColor TGIFSubImage::ColorOf(int Index) {
  const TGIFColorMap& Map = ActiveColorMap();
  if (Index >= 0 && Index < Map.Count) return Map.Data[Index];
  return Map.Count > 0 ? Map.Data[0] : TGIFColor{};
}

bool TGIFSubImage::CanAddColor() {
  if (ColorMap.Count > 0) return ColorMap.Count < 256;
  return Image == nullptr || Image->Header->ColorMap.Count < 256;
}

// Cuts away the outer rows and columns that are wholly transparent and moves the frame so the rest
// stays in place. Opaque columns 3 to 6 give L = 3 and R = 7: Left grows by 3 and the width
// becomes 4.
void TGIFSubImage::Crop() {
  const int T = TransparentIndex();
  if (Empty() || T < 0) return;
  const int32_t W = Width(), H = Height();
  int32_t L = W, R = 0, Tp = H, B = 0;
  for (int32_t Y = 0; Y < H; ++Y) {
    const uint8_t* Row = Data.data() + int64_t{Y} * W;
    for (int32_t X = 0; X < W; ++X)
      if (Row[X] != T) {
        L = std::min(L, X);
        R = std::max(R, X + 1);
        Tp = std::min(Tp, Y);
        B = std::max(B, Y + 1);
      }
  }
  // L and R still have their starting values, so no opaque pixel was found. Clear() also takes the
  // frame's extensions with it.
  if (L >= R) {
    Clear();
    return;
  }
  std::vector<uint8_t> Cut(static_cast<size_t>(int64_t{R - L} * (B - Tp)));
  for (int32_t Y = Tp; Y < B; ++Y)
    std::memcpy(Cut.data() + int64_t{Y - Tp} * (R - L), Data.data() + int64_t{Y} * W + L, static_cast<size_t>(R - L));
  // Written directly, as SetBounds() would take this for a resize and replace the pixels with
  // zeros.
  Descriptor.Left = static_cast<uint16_t>(Descriptor.Left + L);
  Descriptor.Top = static_cast<uint16_t>(Descriptor.Top + Tp);
  Descriptor.Width = static_cast<uint16_t>(R - L);
  Descriptor.Height = static_cast<uint16_t>(B - Tp);
  Data = std::move(Cut);
  FreeBitmap();
  FreeMask();
}

// Makes pixels transparent where Previous already shows the same colour, which gives longer runs
// to compress. Previous has to be the frame drawn just before this one and is not changed.
void TGIFSubImage::Merge(TGIFSubImage* Previous) {
  if (Previous == nullptr || Previous == this || Empty() || Previous->Empty()) return;
  // Disposal 2 restores the background and 3 the earlier picture, so the pixels of Previous are
  // gone when this frame is drawn and nothing may show through to them.
  if (const TGIFGraphicControlExtension* G = Previous->GraphicControlExtension)
    if (G->GetDisposal() == 2 || G->GetDisposal() == 3) return;
  const TRect A = BoundsRect(), P = Previous->BoundsRect();
  const int32_t L = std::max(A.Left, P.Left), R = std::min(A.Right, P.Right);
  const int32_t Tp = std::max(A.Top, P.Top), B = std::min(A.Bottom, P.Bottom);
  if (L >= R || Tp >= B) return;

  int T = TransparentIndex();
  const int PT = Previous->TransparentIndex();
  bool NewIndex = false;
  // A new transparent entry, taken when the first pixel needs one: black added to the frame's
  // table, or to the global one unless another frame on it already has a transparent entry.
  auto TakeIndex = [&]() -> int {
    if (!CanAddColor()) return -1;
    if (ColorMap.Count > 0) return ColorMap.Add(clBlack);
    if (Image == nullptr) return -1;
    for (int I = 0; I < Image->Images->Count(); ++I) {
      TGIFSubImage* F = Image->Images->GetFrame(I);
      if (F != this && F->ColorMap.Count == 0 && F->TransparentIndex() >= 0) return F->TransparentIndex();
    }
    return Image->Header->ColorMap.Add(clBlack);
  };
  const bool SameTable = &ActiveColorMap() == &Previous->ActiveColorMap();
  for (int32_t Y = Tp; Y < B; ++Y) {
    // Each row starts at the left edge of the overlap, counted from the frame's own corner. With L
    // = 30 and frames at 10 and 25, the offsets are 20 and 5.
    uint8_t* Own = Data.data() + int64_t{Y - Top()} * Width() + (L - Left());
    const uint8_t* Under = Previous->Data.data() + int64_t{Y - Previous->Top()} * Previous->Width() + (L - Previous->Left());
    for (int32_t X = 0; X < R - L; ++X) {
      const uint8_t C = Own[X], U = Under[X];
      // Already transparent here, or transparent in Previous, where the colour beneath is not
      // known.
      if (C == T || U == PT) continue;
      // Equal indices in a shared table settle it quickly; otherwise the colours decide, as frames
      // with separate tables may number the same colour differently.
      if (!(SameTable && C == U) && !(ColorOf(C) == Previous->ColorOf(U))) continue;
      if (T < 0) {
        T = TakeIndex();
        // No pixel has been changed yet, because T is taken before the first one is written, so
        // leaving here keeps the frame and its caches valid.
        if (T < 0) return;
        NewIndex = true;
      }
      Own[X] = static_cast<uint8_t>(T);
    }
  }
  if (NewIndex) {
    // An existing extension is reused, which leaves its other settings as they were.
    TGIFGraphicControlExtension* G = GraphicControlExtension;
    if (G == nullptr) {
      G = new TGIFGraphicControlExtension(this);
      Extensions.Add(G);
    }
    G->SetTransparent(true);
    G->SetTransparentColorIndex(T);
  }
  FreeBitmap();
  FreeMask();
}

}  // namespace mq
