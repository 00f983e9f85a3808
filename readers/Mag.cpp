#include "readers/Mag.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "readers/GraphicReaders.h"

namespace mq {

namespace {

constexpr char MachineCode[] = "MRQL";
constexpr char DefaultComment[] = "TMAGImage Ver 1.01";
constexpr char DefaultUserName[] = ">?\?<";  // ">??<", kept apart from a trigraph
constexpr int UserNameOffset = 13;
constexpr int UserNameSize = 18;  // bytes 13 to 30

// Pixels of one flag byte in a colour mode: two units of four (16 colours) or two (256) pixels.
int FlagPixelsOfMode(uint8_t ColorMode) { return ColorMode == 1 ? 4 : 8; }

int64_t RoundUpTo(int64_t V, int64_t Step) { return (V + Step - 1) / Step * Step; }

}  // namespace

const TGraphicClassInfo TMAGImage::ClassInfo{"TMAGImage", &TMAGImage::NewGraphic};

std::unique_ptr<TGraphic> TMAGImage::NewGraphic() { return std::make_unique<TMAGImage>(); }

TMAGImage::TMAGImage() {
  NewMagData();
  SetHeaderDefaults();
}

TMAGImage::~TMAGImage() { DeletePalette(Palette_); }

void TMAGImage::NewMagData() {
  MagData_ = std::make_shared<TMagData>();
  std::memset(MagData_->FileStart, ' ', sizeof MagData_->FileStart);
  std::memcpy(MagData_->FileStart, MagSignature, MagSignatureSize);
  std::memcpy(MagData_->FileStart + MagSignatureSize, MachineCode, 4);
}

void TMAGImage::SetHeaderDefaults() {
  ColorMode = 0;
  Comment = DefaultComment;
  UserName = DefaultUserName;
  ScreenModeBit0 = false;
  Top = 0;
  Left = 0;
}

TBitmap* TMAGImage::GetBitmap() const {
  if (!Bitmap_) {
    Bitmap_ = std::make_unique<TBitmap>();
    Bitmap_->SetPixelFormat(TPixelFormat::pf4bit);
    Bitmap_->SetWidth(8);
    if (MagData_->HasFile()) DecodeMag();
  }
  return Bitmap_.get();
}

void TMAGImage::LoadFromStream(TStream& Stream) {
  ReadMagStream(static_cast<int64_t>(ReaderLimits::Remaining(Stream)), Stream);
}

void TMAGImage::ReadData(TStream& Stream) {
  uint32_t Count = 0;
  Stream.ReadBuffer(&Count, sizeof Count);
  // A count beyond the stream's end fails as the short read would, before anything is allocated.
  if (Count > ReaderLimits::Remaining(Stream)) throw EReadError("Stream read error");
  ReadMagStream(Count, Stream);
}

void TMAGImage::ReadMagStream(int64_t Size, TStream& Stream) {
  NewMagData();
  DeletePalette(Palette_);
  Palette_ = nullptr;
  Bitmap_ = std::make_unique<TBitmap>();
  Bitmap_->SetPixelFormat(TPixelFormat::pf4bit);
  Bitmap_->SetWidth(8);
  try {
    TMagData& M = *MagData_;
    if (Size < 0 || static_cast<uint64_t>(Size) > ReaderLimits::Remaining(Stream)) throw EReadError("Stream read error");
    // No picture within the limits needs more: a byte per pixel and a fraction of that in flags.
    if (Size > ReaderLimits::MaxBitmapBytes) throw EMagError("size over.");
    M.Data.SetSize(Size);
    Stream.ReadBuffer(M.Data.Memory(), Size);
    const auto* Data = static_cast<const uint8_t*>(M.Data.Memory());

    const int64_t Pos = ParseMagHeader(Data, static_cast<uint64_t>(Size), M.FileStart, Comment);
    if (Pos == MagNotMag) throw EMagError("is not MAG.");
    if (Pos == MagNoCommentEnd) throw EMagError("comment has no end.");
    if (Size - Pos < MagHeaderSize) throw EMagError("header cut short.");
    M.HeaderPosition = Pos;
    std::memcpy(&M.Header, Data + Pos, MagHeaderSize);
    UserName.assign(reinterpret_cast<const char*>(M.FileStart + UserNameOffset), UserNameSize);
    const TMagHeader& H = M.Header;
    ScreenModeBit0 = (H.ScreenMode & 1) != 0;
    Top = H.Y1;
    ColorMode = MagIs256Colours(H) ? 1 : 0;
    Left = static_cast<uint16_t>(H.X1 - H.X1 % MagFlagPixels(H));
    const int64_t W = MagWidth(H), Ht = MagHeight(H);
    if (H.X2 < H.X1 || H.Y2 < H.Y1 || !ReaderLimits::PictureFits(W, Ht, ColorMode == 1 ? 8 : 4))
      throw EMagError("size out of range.");
    M.Width = static_cast<int32_t>(W);
    M.Height = static_cast<int32_t>(Ht);
    DecodeMag();
  } catch (...) {
    // A file that fails leaves an empty picture, not half of one.
    NewMagData();
    SetHeaderDefaults();
    Bitmap_.reset();
    throw;
  }
}

void TMAGImage::LoadMagPalette() const {
  TMagData& M = *MagData_;
  DeletePalette(Palette_);
  Palette_ = nullptr;
  std::vector<TMagTriple> Triples;
  if (ReadMagPalette(static_cast<const uint8_t*>(M.Data.Memory()), static_cast<uint64_t>(M.Data.Size()),
                     static_cast<uint64_t>(M.HeaderPosition) + MagHeaderSize, M.Header, Triples) < 0)
    throw EMagError("palette cut short.");
  Palette_ = MagPaletteToPalette(M.Header, Triples);
  Bitmap_->SetPalette(CopyPalette(Palette_));
}

void TMAGImage::DecodeMag() const {
  TMagData& M = *MagData_;
  const TMagHeader& H = M.Header;
  Bitmap_->SetPixelFormat(MagIs256Colours(H) ? TPixelFormat::pf8bit : TPixelFormat::pf4bit);
  LoadMagPalette();
  const auto* Data = static_cast<const uint8_t*>(M.Data.Memory());
  const uint64_t Size = static_cast<uint64_t>(M.Data.Size());
  const uint64_t Base = static_cast<uint64_t>(M.HeaderPosition);
  auto Region = [&](uint32_t Offset) {
    const uint64_t P = Base + Offset;
    if (P > Size) throw EMagError("offset out of data.");
    return P;
  };
  uint64_t A = Region(H.FlagAOffset);
  uint64_t B = Region(H.FlagBOffset);
  uint64_t P = Region(H.PixelOffset);
  const int64_t U = M.Width / MagFlagPixels(H);
  // Every row reads one flag-A bit per flag byte, so the picture can be no larger than the
  // flag-A bytes that are there allow: checked before the bitmap is made.
  if ((uint64_t(U) * uint64_t(M.Height) + 7) / 8 > Size - A) throw EMagError("flag A data runs out.");

  Bitmap_->SetSize(M.Width, M.Height);

  std::vector<uint8_t> Line(static_cast<size_t>(U), 0);
  uint8_t Mask = 0x80;
  for (int32_t Y = 0; Y < M.Height; ++Y) {
    uint8_t* Row = Bitmap_->ScanLine(Y);
    for (int64_t X = 0; X < U; ++X) {
      if (Data[A] & Mask) {
        if (B >= Size) throw EMagError("flag B data runs out.");
        Line[X] ^= Data[B++];
      }
      Mask >>= 1;
      if (Mask == 0) {
        Mask = 0x80;
        ++A;
      }
      for (int K = 0; K < 2; ++K) {
        const int64_t Unit = 2 * X + K;
        const uint8_t F = K == 0 ? Line[X] >> 4 : Line[X] & 0x0F;
        uint8_t* Dest = Row + Unit * 2;
        if (F == 0) {
          if (Size - P < 2) throw EMagError("pixel data runs out.");
          std::memcpy(Dest, Data + P, 2);
          P += 2;
        } else {
          if (Y < MagCopyDY[F] || Unit < MagCopyDX[F]) throw EMagError("copy out of picture.");
          std::memcpy(Dest, Bitmap_->ScanLine(Y - MagCopyDY[F]) + (Unit - MagCopyDX[F]) * 2, 2);
        }
      }
    }
  }
}

void TMAGImage::EncodeMag(TStream& Stream) const {
  if (!Bitmap_ || Bitmap_->Empty()) throw EInvalidMagOperation("not have DIB");
  const bool Is256 = ColorMode == 1;
  const int Step = FlagPixelsOfMode(ColorMode);
  // The bitmap in the colour mode's depth and whole flag bytes wide.
  const TBitmap* Src = Bitmap_.get();
  TBitmap Copy;
  const TPixelFormat Want = Is256 ? TPixelFormat::pf8bit : TPixelFormat::pf4bit;
  if (Src->PixelFormat() != Want || Src->Width() % Step != 0) {
    Copy.Assign(Src);
    Copy.SetPixelFormat(Want);
    Copy.SetWidth(static_cast<int32_t>(RoundUpTo(Copy.Width(), Step)));
    Src = &Copy;
  }
  const int64_t W = Src->Width(), Ht = Src->Height();
  if (Left + W - 1 > 65535 || Top + Ht - 1 > 65535) throw EInvalidMagOperation("range over");

  TMagData M;
  std::memset(M.FileStart, ' ', sizeof M.FileStart);
  std::memcpy(M.FileStart, MagSignature, MagSignatureSize);
  std::memcpy(M.FileStart + MagSignatureSize, MachineCode, 4);
  std::memcpy(M.FileStart + UserNameOffset, UserName.data(), std::min<size_t>(UserName.size(), UserNameSize));

  const int C = Is256 ? 256 : 16;
  const int64_t U = W / Step;
  // One flag-A bit per flag byte and row, rounded up to whole bytes and then to an even count.
  int64_t ASize = (U * Ht + 7) / 8;
  if (ASize % 2 != 0) ++ASize;
  TMagHeader& H = M.Header;
  H = TMagHeader{};
  H.X1 = Left;
  H.Y1 = Top;
  H.X2 = static_cast<uint16_t>(W + Left - 1);
  H.Y2 = static_cast<uint16_t>(Ht + Top - 1);
  H.ScreenMode = static_cast<uint8_t>((Is256 ? 0x80 : 0) | (ScreenModeBit0 ? 1 : 0));
  H.FlagAOffset = static_cast<uint32_t>(3 * C + MagHeaderSize);
  H.FlagBOffset = static_cast<uint32_t>(H.FlagAOffset + ASize);
  std::vector<TMagTriple> Triples;
  PaletteToMagPalette(H, Src->GetPalette(), Triples);

  std::vector<uint8_t> FlagA(static_cast<size_t>(ASize), 0), FlagB, Pixels;
  std::vector<uint8_t> Prev(static_cast<size_t>(U), 0);
  auto SameUnit = [&](int64_t Y, int64_t Unit, int F) {
    if (Y < MagCopyDY[F] || Unit < MagCopyDX[F]) return false;
    return std::memcmp(Src->ScanLine(static_cast<int32_t>(Y)) + Unit * 2,
                       Src->ScanLine(static_cast<int32_t>(Y - MagCopyDY[F])) + (Unit - MagCopyDX[F]) * 2, 2) == 0;
  };
  int64_t AByte = 0;
  uint8_t Mask = 0x80;
  for (int64_t Y = 0; Y < Ht; ++Y) {
    const uint8_t* Row = Src->ScanLine(static_cast<int32_t>(Y));
    for (int64_t X = 0; X < U; ++X) {
      uint8_t Flags[2];
      for (int K = 0; K < 2; ++K) {
        const int64_t Unit = 2 * X + K;
        const int Old = K == 0 ? Prev[X] >> 4 : Prev[X] & 0x0F;
        int F = 0;
        if (Old != 0 && SameUnit(Y, Unit, Old)) {
          F = Old;
        } else {
          for (int G = 1; G < 16 && F == 0; ++G)
            if (SameUnit(Y, Unit, G)) F = G;
        }
        if (F == 0) Pixels.insert(Pixels.end(), Row + Unit * 2, Row + Unit * 2 + 2);
        Flags[K] = static_cast<uint8_t>(F);
      }
      const uint8_t New = static_cast<uint8_t>(Flags[0] << 4 | Flags[1]);
      if (New != Prev[X]) {
        FlagA[AByte] |= Mask;
        FlagB.push_back(New ^ Prev[X]);
        Prev[X] = New;
      }
      Mask >>= 1;
      if (Mask == 0) {
        Mask = 0x80;
        ++AByte;
      }
    }
  }
  if (FlagB.size() % 2 != 0) FlagB.push_back(0);
  H.FlagBSize = static_cast<uint32_t>(FlagB.size());
  H.PixelOffset = static_cast<uint32_t>(H.FlagBSize + H.FlagBOffset);
  H.PixelSize = static_cast<uint32_t>(Pixels.size());

  std::string Text = Comment;
  if (Text.size() % 2 == 0) Text += ' ';
  Text += static_cast<char>(MagCommentEnd);
  Stream.WriteBuffer(M.FileStart, sizeof M.FileStart);
  Stream.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
  Stream.WriteBuffer(&H, sizeof H);
  Stream.WriteBuffer(Triples.data(), static_cast<int64_t>(Triples.size() * sizeof(TMagTriple)));
  Stream.WriteBuffer(FlagA.data(), static_cast<int64_t>(FlagA.size()));
  Stream.WriteBuffer(FlagB.data(), static_cast<int64_t>(FlagB.size()));
  Stream.WriteBuffer(Pixels.data(), static_cast<int64_t>(Pixels.size()));
}

void TMAGImage::SaveToStream(TStream& Stream) const {
  if (MagData_->HasFile() && !Modified) {
    Stream.WriteBuffer(MagData_->Data.Memory(), MagData_->Data.Size());
    return;
  }
  EncodeMag(Stream);
}

void TMAGImage::WriteData(TStream& Stream) const {
  TMemoryStream M;
  SaveToStream(M);
  const uint32_t Count = static_cast<uint32_t>(M.Size());
  Stream.WriteBuffer(&Count, sizeof Count);
  Stream.WriteBuffer(M.Memory(), M.Size());
}

void TMAGImage::AssignTo(TPersistent* Dest) const {
  if (auto* G = dynamic_cast<TGraphic*>(Dest)) {
    G->Assign(GetBitmap());
    return;
  }
  TGraphic::AssignTo(Dest);
}

void TMAGImage::Assign(const TPersistent* Source) {
  if (Source == this) return;
  if (const auto* Other = dynamic_cast<const TMAGImage*>(Source)) {
    MagData_ = Other->MagData_;
    Comment = Other->Comment;
    UserName = Other->UserName;
    ColorMode = Other->ColorMode;
    ScreenModeBit0 = Other->ScreenModeBit0;
    Top = Other->Top;
    Left = Other->Left;
    DeletePalette(Palette_);
    Palette_ = CopyPalette(Other->Palette_);
    Bitmap_.reset();
    if (Other->Bitmap_) {
      Bitmap_ = std::make_unique<TBitmap>();
      Bitmap_->Assign(Other->Bitmap_.get());
    }
  } else if (dynamic_cast<const TGraphic*>(Source) != nullptr) {
    NewMagData();
    auto B = std::make_unique<TBitmap>();
    B->Assign(Source);
    SetHeaderDefaults();
    NormalizeMagBitmap(*B);
    ColorMode = B->BitCount() == 4 ? 0 : 1;
    Bitmap_ = std::move(B);
  } else {
    TGraphic::Assign(Source);
    return;
  }
  PaletteModified = true;
  Changed(this);
}

void TMAGImage::NormalizeMagBitmap(TBitmap& Bitmap) {
  if (Bitmap.BitCount() == 1) Bitmap.SetPixelFormat(TPixelFormat::pf4bit);
  if (Bitmap.BitCount() != 4 && Bitmap.BitCount() != 8) Bitmap.SetPixelFormat(TPixelFormat::pf8bit);
  const int Step = Bitmap.BitCount() == 4 ? 8 : 4;
  const int64_t W = RoundUpTo(Bitmap.Width(), Step);
  if (W != Bitmap.Width()) Bitmap.SetWidth(static_cast<int32_t>(W));
}

void TMAGImage::Draw(TCanvas& ACanvas, const TRect& R) const { GetBitmap()->Draw(ACanvas, R); }

bool TMAGImage::Equals(const TGraphic& Other) const {
  const auto* M = dynamic_cast<const TMAGImage*>(&Other);
  return M != nullptr && M->MagData_ == MagData_;
}

bool TMAGImage::GetEmpty() const {
  if (MagData_->HasFile()) return false;
  return !Bitmap_ || Bitmap_->Empty();
}

int32_t TMAGImage::GetWidth() const { return Bitmap_ ? Bitmap_->Width() : MagData_->Width; }

int32_t TMAGImage::GetHeight() const { return Bitmap_ ? Bitmap_->Height() : MagData_->Height; }

HPALETTE TMAGImage::GetPalette() const { return Bitmap_ ? Bitmap_->GetPalette() : Palette_; }

void TMAGImage::SetPalette(HPALETTE Value) { GetBitmap()->SetPalette(Value); }

void TMAGImage::SetHeight(int32_t Value) {
  if (int64_t{Top} + Value > 65535) throw EInvalidMagOperation("range over");
  GetBitmap()->SetHeight(Value);
  Changed(this);
}

void TMAGImage::SetWidth(int32_t Value) {
  const int64_t W = RoundUpTo(Value, FlagPixelsOfMode(ColorMode));
  if (int64_t{Left} + W > 65535) throw EInvalidMagOperation("range over");
  GetBitmap()->SetWidth(static_cast<int32_t>(W));
  Changed(this);
}

void TMAGImage::LoadFromClipboardFormat(uint16_t AFormat, THandle AData, HPALETTE APalette) {
  GetBitmap()->LoadFromClipboardFormat(AFormat, AData, APalette);
}

void TMAGImage::SaveToClipboardFormat(uint16_t& AFormat, THandle& AData, HPALETTE& APalette) const {
  GetBitmap()->SaveToClipboardFormat(AFormat, AData, APalette);
}

namespace {
// The picture registry knows the class from module start to module end; the program's own
// loading does not go through it.
struct TMagRegistration {
  TMagRegistration() { TPicture::RegisterFileFormat("MAG", "MAki chan Graphic format", &TMAGImage::ClassInfo); }
  ~TMagRegistration() { TPicture::UnregisterGraphicClass(&TMAGImage::ClassInfo); }
} Registration;
}  // namespace

}  // namespace mq
