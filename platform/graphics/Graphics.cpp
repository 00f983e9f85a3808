/*
 * Holds pictures in memory, draws them into 24-bit surfaces and finds the class that reads a given
 * file extension. Drawing runs from a canvas to the graphic's own Draw, which asks the canvas for
 * its surface again and hands the pixels to StretchDibToSurface. A bitmap describes itself through
 * one header and one colour table, and drawing, format conversion, saving and clipboard export
 * share these. Changes to its size or format go through Reshape, which swaps the pixel buffer, so
 * row pointers and surfaces taken earlier must be fetched again. The registry is shared by the
 * whole process and guarded by a mutex.
 */
#include "platform/graphics/Graphics.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/core/Format.h"

namespace mq {

// Values from 0 up just lose their top byte, so clNone comes out as 0xFFFFFF and clDefault as 0.
// Negative values are system colours picked by their low byte: clBtnFace ends in 0x0F, which is
// case 15.
TColor ColorToRGB(TColor Color) {
  if (Color >= 0) return Color & 0xFFFFFF;
  // System colours of a plain light scheme; there is no colour scheme to ask.
  switch (Color & 0xFF) {
    case 1: return clBlack;    // desktop: black, the default of Linux desktops
    case 5: return clWhite;    // window
    case 8: return clBlack;    // window text
    case 15: return 0xF0F0F0;  // button face
    default: return clGray;
  }
}

// ---------------------------------------------------------------------------------------------
HPALETTE CreatePalette(const TPaletteEntry* Entries, int Count) {
  if (Entries == nullptr || Count < 1 || Count > 256) return nullptr;
  auto* P = new (std::nothrow) TPaletteObject;
  if (P == nullptr) return nullptr;
  // The entries are copied, so the caller's array may go away afterwards.
  P->Entries.assign(Entries, Entries + Count);
  return P;
}

void DeletePalette(HPALETTE Palette) { delete Palette; }

HPALETTE CopyPalette(HPALETTE Palette) {
  if (Palette == nullptr) return nullptr;
  return CreatePalette(Palette->Entries.data(), static_cast<int>(Palette->Entries.size()));
}

int GetPaletteEntries(HPALETTE Palette, int Start, int Count, TPaletteEntry* Out) {
  if (Palette == nullptr || Start < 0 || Count <= 0) return 0;
  const int Have = static_cast<int>(Palette->Entries.size());
  if (Start >= Have) return 0;
  // With 256 entries, Start 250 and Count 10 give 6. The result is the same when Out is null,
  // which lets a caller ask for the count alone.
  const int N = std::min(Count, Have - Start);
  if (Out != nullptr) std::copy_n(Palette->Entries.begin() + Start, N, Out);
  return N;
}

int PaletteEntryCount(HPALETTE Palette) {
  return Palette == nullptr ? 0 : static_cast<int>(Palette->Entries.size());
}

// ---------------------------------------------------------------------------------------------
HGLOBAL GlobalAlloc(uint64_t Size) {
  if (Size > (uint64_t{1} << 32)) return nullptr;
  try {
    auto* B = new TGlobalBlock;
    B->Bytes.assign(static_cast<size_t>(Size), 0);
    return B;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void GlobalFree(HGLOBAL Block) { delete Block; }
uint64_t GlobalSize(HGLOBAL Block) { return Block == nullptr ? 0 : Block->Bytes.size(); }
uint8_t* GlobalLock(HGLOBAL Block) { return Block == nullptr ? nullptr : Block->Bytes.data(); }

// ---------------------------------------------------------------------------------------------
void TGraphic::SetTransparent(bool Value) {
  if (Value != Transparent_) {
    Transparent_ = Value;
    Changed(this);
  }
}

void TGraphic::LoadFromFile(const std::string& FileName) {
  TFileStream S(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(S);
}

void TGraphic::SaveToFile(const std::string& FileName) const {
  TFileStream S(FileName, fmCreate);
  SaveToStream(S);
}

// Modified is set before the event so that a handler already sees it. Handlers receive the graphic
// itself, whatever Sender was passed in.
void TGraphic::Changed(TObject* Sender) {
  Modified = true;
  if (OnChange) OnChange(this);
}

void TGraphic::Progress(TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow,
                        const TRect& R, const std::string& Msg) {
  if (OnProgress) OnProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
}

// ---------------------------------------------------------------------------------------------
bool TCanvas::AcquireSurface(TSurface24& S) {
  if (!HasFixed_) return false;
  S = Fixed_;
  return true;
}

// The target is asked for on each call because a bitmap may have replaced its buffer since the
// last one. The reference is to a member that the next Surface or HasSurface call overwrites.
const TSurface24& TCanvas::Surface() {
  if (!AcquireSurface(S_)) throw EInvalidGraphicOperation("Canvas does not allow drawing");
  return S_;
}

void TCanvas::CanvasChanged() {
  if (OnChange) OnChange(this);
}

namespace {
// The rectangle clipped to the surface; false when nothing is left.
bool Clip(const TSurface24& S, const TRect& R, int64_t& L, int64_t& T, int64_t& Rt, int64_t& B) {
  L = std::max<int64_t>(0, R.Left);
  T = std::max<int64_t>(0, R.Top);
  Rt = std::min<int64_t>(S.Width, R.Right);
  B = std::min<int64_t>(S.Height, R.Bottom);
  return L < Rt && T < B;
}
}  // namespace

void TCanvas::FillRect(const TRect& R) {
  const TSurface24& S = Surface();
  int64_t L, T, Rt, B;
  if (!Clip(S, R, L, T, Rt, B)) return;
  const TColor C = ColorToRGB(Brush.Color);
  // Surface pixels are stored blue first, the reverse of the byte order in TColor.
  const uint8_t Px[3] = {GetBValue(C), GetGValue(C), GetRValue(C)};
  uint8_t* First = S.Top + T * S.Stride + L * 3;
  for (int64_t X = 0; X < Rt - L; ++X) std::memcpy(First + X * 3, Px, 3);
  // The first row is painted pixel by pixel and then serves as the source for the rest. Only the
  // clipped span is copied, so row padding and neighbouring pixels stay untouched, and a negative
  // stride works as well.
  for (int64_t Y = T + 1; Y < B; ++Y) std::memcpy(S.Top + Y * S.Stride + L * 3, First, static_cast<size_t>((Rt - L) * 3));
  CanvasChanged();
}

// Each strip goes through FillRect, so clipping is done there and OnChange can fire up to four
// times for one frame. Corners are painted twice, which is harmless with a single colour.
void TCanvas::FrameRect(const TRect& R) {
  if (R.Right <= R.Left || R.Bottom <= R.Top) return;
  FillRect(Rect(R.Left, R.Top, R.Right, R.Top + 1));
  FillRect(Rect(R.Left, R.Bottom - 1, R.Right, R.Bottom));
  FillRect(Rect(R.Left, R.Top, R.Left + 1, R.Bottom));
  FillRect(Rect(R.Right - 1, R.Top, R.Right, R.Bottom));
}

// An empty graphic returns before a surface is requested, so it raises nothing even on a canvas
// that cannot be drawn on.
void TCanvas::Draw(int32_t X, int32_t Y, const TGraphic* Graphic) {
  if (Graphic == nullptr || Graphic->Empty()) return;
  Graphic->Draw(*this, Bounds(X, Y, Graphic->Width(), Graphic->Height()));
  CanvasChanged();
}

void TCanvas::StretchDraw(const TRect& R, const TGraphic* Graphic) {
  if (Graphic == nullptr || Graphic->Empty()) return;
  Graphic->Draw(*this, R);
  CanvasChanged();
}

TColor TCanvas::GetPixel(int32_t X, int32_t Y) {
  const TSurface24& S = Surface();
  if (X < 0 || Y < 0 || X >= S.Width || Y >= S.Height) return clNone;
  // X is widened before the multiplication by 3.
  const uint8_t* P = S.Top + Y * S.Stride + int64_t{X} * 3;
  return RGB(P[2], P[1], P[0]);
}

void TCanvas::SetPixel(int32_t X, int32_t Y, TColor Color) {
  const TSurface24& S = Surface();
  if (X < 0 || Y < 0 || X >= S.Width || Y >= S.Height) return;
  const TColor C = ColorToRGB(Color);
  uint8_t* P = S.Top + Y * S.Stride + int64_t{X} * 3;
  P[0] = GetBValue(C);
  P[1] = GetGValue(C);
  P[2] = GetRValue(C);
}

// ---------------------------------------------------------------------------------------------
int PixelFormatBits(TPixelFormat Format) {
  switch (Format) {
    case TPixelFormat::pf1bit: return 1;
    case TPixelFormat::pf4bit: return 4;
    case TPixelFormat::pf8bit: return 8;
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit: return 16;
    case TPixelFormat::pfDevice:
    case TPixelFormat::pf24bit: return 24;
    case TPixelFormat::pf32bit: return 32;
    default: return 0;
  }
}

// Presents the bitmap's live buffer as a drawing surface. It reads the bitmap's fields at each
// request, so one canvas object keeps working after a resize or format change. It refers to its
// bitmap without owning it, and the bitmap owns the canvas.
class TBitmap::TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap& B) : B_(B) {}

 protected:
  bool AcquireSurface(TSurface24& S) override {
    if (B_.BitCount() != 24 || B_.Empty()) return false;
    const int64_t RowSize = B_.RowSize();
    // The top picture row is the last one in memory, hence the negative stride. With 3 rows of 8
    // bytes, Top is at offset 16 and row 2 at offset 0.
    S.Top = B_.Bits_.data() + (B_.Height_ - 1) * RowSize;
    S.Stride = -RowSize;
    S.Width = B_.Width_;
    S.Height = B_.Height_;
    return true;
  }

 private:
  TBitmap& B_;
};

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() { DeletePalette(Palette_); }

TCanvas& TBitmap::Canvas() {
  // Created on first use; the same canvas is returned from then on, so its brush and OnChange
  // handler persist.
  if (!Canvas_) Canvas_ = std::make_unique<TBitmapCanvas>(*this);
  return *Canvas_;
}

uint8_t* TBitmap::ScanLine(int32_t Y) {
  return const_cast<uint8_t*>(static_cast<const TBitmap*>(this)->ScanLine(Y));
}

const uint8_t* TBitmap::ScanLine(int32_t Y) const {
  if (Y < 0 || Y >= Height_ || Width_ == 0) throw EInvalidGraphicOperation("Scan line index out of range");
  // With a height of 4, row 1 is found 2 rows into the buffer. The pointer is good only until the
  // buffer is replaced.
  return Bits_.data() + (int64_t{Height_} - 1 - Y) * RowSize();
}

TBitmapInfoHeader TBitmap::DibHeader() const {
  TBitmapInfoHeader H{};
  H.biSize = sizeof(TBitmapInfoHeader);
  H.biWidth = Width_;
  H.biHeight = Height_;
  H.biPlanes = 1;
  H.biBitCount = static_cast<uint16_t>(BitCount());
  // BI_BITFIELDS announces that three channel masks follow the header; DibColors puts them where
  // the colour table would be. The positive biHeight above marks the rows as bottom-up.
  H.biCompression = BitCount() == 16 ? BI_BITFIELDS : BI_RGB;
  H.biXPelsPerMeter = H.biYPelsPerMeter = 3780;
  H.biClrUsed = BitCount() <= 8 ? static_cast<uint32_t>(PaletteEntryCount(Palette_)) : 0;
  return H;
}

void TBitmap::DibColors(TRGBQuad (&Colors)[256]) const {
  std::memset(Colors, 0, sizeof Colors);
  if (BitCount() == 16) {
    // The masks are red, green, blue: 5-6-5 for pf16bit and 5-5-5 for pf15bit. They take the first
    // 12 bytes of the table, the space of three quads.
    const uint32_t M[3] = {Format_ == TPixelFormat::pf16bit ? 0xF800u : 0x7C00u,
                           Format_ == TPixelFormat::pf16bit ? 0x07E0u : 0x03E0u, 0x001Fu};
    std::memcpy(Colors, M, sizeof M);
    return;
  }
  // CreatePalette admits at most 256 entries, which is what Colors can hold. Without a palette the
  // table stays zero.
  const int N = PaletteEntryCount(Palette_);
  for (int I = 0; I < N; ++I) {
    const TPaletteEntry& E = Palette_->Entries[I];
    Colors[I] = TRGBQuad{E.peBlue, E.peGreen, E.peRed, 0};
  }
}

// Both checks and the new allocation come before any member is written, so a throw leaves the
// bitmap as it was. A side of 0 is accepted and gives an empty buffer. The palette is not touched
// and no event is fired; callers do that after it returns.
void TBitmap::Reshape(int32_t W, int32_t H, TPixelFormat F, bool KeepPixels) {
  if (W < 0 || H < 0 || (W > 0 && H > 0 && !PictureSizeAllowed(W, H)))
    throw EOutOfResources("Not enough storage is available to process this command");
  const int Bits = PixelFormatBits(F);
  if (Bits == 0) throw EInvalidGraphic("Invalid pixel format");
  const int64_t NewRow = DibRowSize(Bits, W);
  std::vector<uint8_t> NewBits(static_cast<size_t>(NewRow * H), 0);
  // Pixels survive only between formats of equal depth, since the bytes are copied without
  // conversion.
  if (KeepPixels && Bits == BitCount()) {
    // Rows are bottom-up: the top rows of both are what stays.
    const int64_t OldRow = RowSize();
    // Shrinking from 4 rows to 2 copies old memory rows 3 and 2 into new rows 1 and 0, which drops
    // the bottom of the picture.
    const int64_t CopyRows = std::min(Height_, H);
    const int64_t CopyBytes = std::min<int64_t>(DibRowSize(Bits, std::min(Width_, W)), std::min(OldRow, NewRow));
    // A side of 0 on either shape leaves no bytes to keep (and no block to copy from).
    for (int64_t Y = 0; CopyBytes > 0 && Y < CopyRows; ++Y)
      std::memcpy(NewBits.data() + (H - 1 - Y) * NewRow, Bits_.data() + (Height_ - 1 - Y) * OldRow,
                  static_cast<size_t>(CopyBytes));
  }
  Bits_ = std::move(NewBits);
  Width_ = W;
  Height_ = H;
  Format_ = F;
}

void TBitmap::SetWidth(int32_t Value) {
  if (Value == Width_) return;
  Reshape(Value, Height_, Format_, true);
  Changed(this);
}

void TBitmap::SetHeight(int32_t Value) {
  if (Value == Height_) return;
  Reshape(Width_, Value, Format_, true);
  Changed(this);
}

void TBitmap::SetSize(int32_t W, int32_t H) {
  if (W == Width_ && H == Height_) return;
  Reshape(W, H, Format_, true);
  Changed(this);
}

// Takes over Value and deletes the previous palette; the equality test keeps a palette that is set
// again from being deleted while in use. Pixel indices are not remapped, so an indexed picture
// changes its colours. Null just removes the palette.
void TBitmap::SetPalette(HPALETTE Value) {
  if (Value == Palette_) return;
  DeletePalette(Palette_);
  Palette_ = Value;
  PaletteModified = true;
  Changed(this);
}

namespace {
// The palette an indexed bitmap gets when it has none: black and white, the 16 standard
// colours, or those followed by a 6 x 6 x 6 colour cube.
std::vector<TPaletteEntry> DefaultPalette(int Bits) {
  static const uint8_t Vga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                     {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                     {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                     {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  std::vector<TPaletteEntry> P;
  if (Bits == 1) return {{0, 0, 0, 0}, {255, 255, 255, 0}};
  for (const auto& C : Vga) P.push_back({C[0], C[1], C[2], 0});
  // The cube brings the total to 16 + 216 = 232 entries. Levels R, G, B land at index 16 + 36R +
  // 6G + B, so 5, 0, 0 is entry 196 with the colour 255, 0, 0.
  if (Bits == 8)
    for (int R = 0; R < 6; ++R)
      for (int G = 0; G < 6; ++G)
        for (int B = 0; B < 6; ++B)
          P.push_back({static_cast<uint8_t>(R * 51), static_cast<uint8_t>(G * 51), static_cast<uint8_t>(B * 51), 0});
  return P;
}

// Compares squared RGB distances over the whole palette; on a tie the lower index wins. Gray 128
// against black and white gives 3 × 128² = 49152 and 3 × 127² = 48387, so white is chosen.
int NearestEntry(const std::vector<TPaletteEntry>& P, const uint8_t* Bgr) {
  int Best = 0;
  int64_t BestD = INT64_MAX;
  for (size_t I = 0; I < P.size(); ++I) {
    const int64_t DR = P[I].peRed - Bgr[2], DG = P[I].peGreen - Bgr[1], DB = P[I].peBlue - Bgr[0];
    const int64_t D = DR * DR + DG * DG + DB * DB;
    if (D < BestD) BestD = D, Best = static_cast<int>(I);
  }
  return Best;
}
}  // namespace

void TBitmap::SetPixelFormat(TPixelFormat Value) {
  if (Value == Format_) return;
  if (PixelFormatBits(Value) == 0) throw EInvalidGraphic("Invalid pixel format");
  // With no pixels to convert, only the format changes; no default palette is installed.
  if (Empty()) {
    Reshape(Width_, Height_, Value, false);
    Changed(this);
    return;
  }
  // Through 24 bits: the old pixels as colours, then packed into the new format.
  std::vector<uint8_t> Rgb(static_cast<size_t>(DibRowSize(24, Width_) * Height_), 0);
  // This scratch copy is top-down with a positive stride, unlike the bitmap's own rows.
  TSurface24 S{Rgb.data(), DibRowSize(24, Width_), Width_, Height_};
  TRGBQuad Colors[256];
  // Colours and header describe the old format, so they must be taken, and the pixels expanded,
  // before Reshape discards both.
  DibColors(Colors);
  const TBitmapInfoHeader Hd = DibHeader();
  StretchDibToSurface(S, 0, 0, Width_, Height_, 0, 0, Width_, Height_, Bits_.data(), Bits_.size(), Hd, Colors);

  const int NewBits = PixelFormatBits(Value);
  std::vector<TPaletteEntry> Pal;
  if (NewBits <= 8) {
    if (Palette_ != nullptr) Pal = Palette_->Entries;
    if (Pal.empty()) Pal = DefaultPalette(NewBits);
    // Indices must fit the new depth: a 256-entry palette going to 4 bits keeps its first 16
    // colours.
    if (Pal.size() > (size_t{1} << NewBits)) Pal.resize(size_t{1} << NewBits);
  }
  // The new buffer is all zero, and the 1-bit and 4-bit cases below rely on that because they OR
  // their indices into shared bytes.
  Reshape(Width_, Height_, Value, false);
  for (int32_t Y = 0; Y < Height_; ++Y) {
    const uint8_t* In = Rgb.data() + Y * S.Stride;
    uint8_t* Out = ScanLine(Y);
    for (int32_t X = 0; X < Width_; ++X, In += 3) {
      switch (NewBits) {
        // The leftmost pixel is the highest bit: X = 10 goes to byte 1, shifted left by 5.
        case 1: Out[X >> 3] |= static_cast<uint8_t>(NearestEntry(Pal, In) << (7 - (X & 7))); break;
        // Even columns take the high half of the byte, odd ones the low half.
        case 4: Out[X >> 1] |= static_cast<uint8_t>(NearestEntry(Pal, In) << ((X & 1) ? 0 : 4)); break;
        case 8: Out[X] = static_cast<uint8_t>(NearestEntry(Pal, In)); break;
        case 16: {
          // Red 255, green 128, blue 0 packs to 0xFC00 as 5-6-5 and to 0x7E00 as 5-5-5. Low bits
          // are cut off, not rounded.
          const uint16_t V = Value == TPixelFormat::pf16bit
                                 ? static_cast<uint16_t>((In[2] >> 3) << 11 | (In[1] >> 2) << 5 | In[0] >> 3)
                                 : static_cast<uint16_t>((In[2] >> 3) << 10 | (In[1] >> 3) << 5 | In[0] >> 3);
          std::memcpy(Out + X * 2, &V, 2);
          break;
        }
        // The fourth byte keeps the 0 it got from Reshape.
        case 32: std::memcpy(Out + X * 4, In, 3); break;
        default: std::memcpy(Out + X * 3, In, 3); break;
      }
    }
  }
  // An existing palette that was used whole keeps its handle; it is replaced only when it was
  // missing or trimmed. Going to more than 8 bits leaves the palette in place.
  if (NewBits <= 8 && (Palette_ == nullptr || Palette_->Entries != Pal)) {
    DeletePalette(Palette_);
    Palette_ = CreatePalette(Pal.data(), static_cast<int>(Pal.size()));
    PaletteModified = true;
  }
  Changed(this);
}

// Scales the whole bitmap into R. It does not report the change to the canvas; TCanvas::Draw and
// StretchDraw do so afterwards.
void TBitmap::Draw(TCanvas& ACanvas, const TRect& R) const {
  if (Empty()) return;
  TRGBQuad Colors[256];
  DibColors(Colors);
  const TBitmapInfoHeader H = DibHeader();
  StretchDibToSurface(ACanvas.Surface(), R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top, 0, 0, Width_,
                      Height_, Bits_.data(), Bits_.size(), H, Colors);
}

void TBitmap::Assign(const TPersistent* Source) {
  if (Source == this) return;
  if (const auto* B = dynamic_cast<const TBitmap*>(Source)) {
    // The palette is duplicated because each bitmap deletes its own handle in its destructor.
    HPALETTE P = CopyPalette(B->Palette_);
    Bits_ = B->Bits_;
    Width_ = B->Width_;
    Height_ = B->Height_;
    Format_ = B->Format_;
    DeletePalette(Palette_);
    Palette_ = P;
    PaletteModified = true;
    Changed(this);
    return;
  }
  if (Source == nullptr) {
    // A null source empties the bitmap but keeps its format and palette.
    Reshape(0, 0, Format_, false);
    Changed(this);
    return;
  }
  TPersistent::Assign(Source);
}

namespace {
TBitmapStreamReader& BitmapReaderSlot() {
  static TBitmapStreamReader Reader = nullptr;
  return Reader;
}
}  // namespace

void SetBitmapStreamReader(TBitmapStreamReader Reader) { BitmapReaderSlot() = Reader; }

// Parsing and filling the bitmap are left entirely to the installed reader; with none installed,
// the stream is not read.
void TBitmap::LoadFromStream(TStream& Stream) {
  if (BitmapReaderSlot() == nullptr) throw EInvalidGraphicOperation("Bitmap image is not valid");
  BitmapReaderSlot()(Stream, *this);
}

void TBitmap::SaveToStream(TStream& Stream) const {
  const TBitmapInfoHeader H = DibHeader();
  TRGBQuad Colors[256];
  DibColors(Colors);
  // 16-bit data is preceded by three 4-byte masks, indexed data by 4 bytes per palette entry, and
  // 24-bit or 32-bit data by nothing.
  const uint32_t TableBytes = BitCount() == 16 ? 12 : 4 * H.biClrUsed;
  TBitmapFileHeader F{};
  F.bfType = 0x4D42;
  // Pixel rows start right behind both headers and the table, so this sum has to match the writes
  // below in size.
  F.bfOffBits = static_cast<uint32_t>(sizeof F + sizeof H + TableBytes);
  F.bfSize = static_cast<uint32_t>(F.bfOffBits + Bits_.size());
  Stream.WriteBuffer(&F, sizeof F);
  Stream.WriteBuffer(&H, sizeof H);
  Stream.WriteBuffer(Colors, TableBytes);
  Stream.WriteBuffer(Bits_.data(), static_cast<int64_t>(Bits_.size()));
}

// Raises without looking at the arguments, so the block and palette remain the caller's.
void TBitmap::LoadFromClipboardFormat(uint16_t AFormat, THandle AData, HPALETTE APalette) {
  // The program never pastes; the container reads CF_DIB blocks itself.
  throw EInvalidGraphic("Unsupported clipboard format");
}

void TBitmap::SaveToClipboardFormat(uint16_t& AFormat, THandle& AData, HPALETTE& APalette) const {
  TMemoryStream M;
  SaveToStream(M);
  // A CF_DIB block begins at the info header, so the image is saved as a BMP file and its file
  // header is skipped.
  const uint64_t N = static_cast<uint64_t>(M.Size()) - sizeof(TBitmapFileHeader);
  HGLOBAL G = GlobalAlloc(N);
  if (G == nullptr) throw EOutOfMemory("Out of memory");
  std::memcpy(GlobalLock(G), static_cast<const uint8_t*>(M.Memory()) + sizeof(TBitmapFileHeader), N);
  AFormat = CF_DIB;
  AData = G;
  // This is a fresh copy that the caller has to delete, or null when the bitmap has no palette.
  APalette = CopyPalette(Palette_);
}

// ---------------------------------------------------------------------------------------------
namespace {
struct TFileFormat {
  std::string Extension;  // lower case, no dot
  std::string Description;
  TGraphicClass Class;
};
// Lock guards both lists. Class pointers are stored without ownership, so a class info must
// outlive its registration.
struct TRegistry {
  std::mutex Lock;
  std::vector<TFileFormat> Files;
  std::vector<std::pair<uint16_t, TGraphicClass>> Clipboard;
};
TRegistry& Registry() {
  // Constructed on the first call, so registrations made from static initialisers elsewhere find
  // it ready.
  static TRegistry R;
  return R;
}
// Turns ".BMP" into "bmp". Registration and lookup both pass through here, which is what makes
// their comparison ignore case and the leading dot.
std::string NormalExt(const std::string& E) {
  std::string S = LowerCase(E);
  if (!S.empty() && S[0] == '.') S.erase(0, 1);
  return S;
}
}  // namespace

void TPicture::RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                  TGraphicClass Class) {
  auto& R = Registry();
  std::lock_guard L(R.Lock);
  // Duplicates are kept, and lookups search from the back to find the newest.
  R.Files.push_back({NormalExt(Extension), Description, Class});
}

void TPicture::RegisterClipboardFormat(uint16_t Format, TGraphicClass Class) {
  auto& R = Registry();
  std::lock_guard L(R.Lock);
  R.Clipboard.emplace_back(Format, Class);
}

// Removes each entry of the class from both lists. If it had overridden an earlier registration of
// an extension, that one becomes visible again.
void TPicture::UnregisterGraphicClass(TGraphicClass Class) {
  auto& R = Registry();
  std::lock_guard L(R.Lock);
  std::erase_if(R.Files, [&](const TFileFormat& F) { return F.Class == Class; });
  std::erase_if(R.Clipboard, [&](const auto& C) { return C.second == Class; });
}

TGraphicClass TPicture::FileFormatClass(const std::string& Extension) {
  auto& R = Registry();
  std::lock_guard L(R.Lock);
  const std::string E = NormalExt(Extension);
  for (auto It = R.Files.rbegin(); It != R.Files.rend(); ++It)
    if (It->Extension == E) return It->Class;
  return nullptr;
}

// Returns a copy made under the lock, so it stays valid when the entry is later removed.
std::string TPicture::FileFormatDescription(const std::string& Extension) {
  auto& R = Registry();
  std::lock_guard L(R.Lock);
  const std::string E = NormalExt(Extension);
  for (auto It = R.Files.rbegin(); It != R.Files.rend(); ++It)
    if (It->Extension == E) return It->Description;
  return {};
}

TGraphicClass TPicture::ClipboardFormatClass(uint16_t Format) {
  auto& R = Registry();
  std::lock_guard L(R.Lock);
  for (auto It = R.Clipboard.rbegin(); It != R.Clipboard.rend(); ++It)
    if (It->first == Format) return It->second;
  return nullptr;
}

void TPicture::LoadFromFile(const std::string& FileName) {
  const std::string Ext = NormalExt(ExtractFileExt(FileName));
  TGraphicClass C = FileFormatClass(Ext);
  if (C == nullptr) throw EInvalidGraphic(Format("Unknown picture file extension (.%s)", {Ext}));
  // The file is loaded into a new object first; if that raises, the picture keeps the graphic it
  // had.
  std::unique_ptr<TGraphic> G = C->Create();
  G->LoadFromFile(FileName);
  Graphic_ = std::move(G);
}

// Without a graphic nothing is written and no file is created. The graphic held decides the
// format, not the extension of FileName.
void TPicture::SaveToFile(const std::string& FileName) const {
  if (Graphic_) Graphic_->SaveToFile(FileName);
}

}  // namespace mq
