// TGIFPicture: the image with its defaults, the version and flag rules, saving and loading
// whole files, assigning, the palette and the cached bitmap, and the module's registration.
#include <algorithm>

#include "codecs/GIFPicture.h"

namespace mq {

// Holds a GIF picture as a header and a list of frames, and turns it into streams, palettes and a
// cached bitmap. Loading and copying start from Clear, which stops the painters before the frames
// go, because painter threads read the same list; Add and Optimize stop them too. Bitmap and
// GlobalPalette are caches, made on demand by GetBitmap and GetPalette and dropped when size or
// palette changes. Long work reports through TGIFProgressReport, whose destructor closes the
// report when an error cuts the work short.
const bool IsPalettedDisplay = false;  // a desktop here always shows true colour

// Registered clipboard formats are numbered from C000 hex; nothing here ever reaches a clipboard.
const uint16_t CF_GIF = 0xC0A1;

// ---------------------------------------------------------------------------------------------
// Progress.

// Nothing is reported from a painter's thread, where no handler of the program may run.
TGIFProgressReport::TGIFProgressReport(TGIFPicture* AImage, TObject* ASender, const char* AMessage)
    : Image_(InPainterThread() ? nullptr : AImage), Sender_(ASender), Message_(AMessage) {
  if (Image_ != nullptr) Image_->Progress(Sender_, TProgressStage::psStarting, 0, false, TRect{}, Message_);
}

TGIFProgressReport::~TGIFProgressReport() {
  if (Ended_ || Image_ == nullptr) return;
  // Left by an exception: the ending report says 0, and a handler's own failure is not let out.
  try {
    Image_->Progress(Sender_, TProgressStage::psEnding, 0, false, TRect{}, Message_);
  } catch (...) {
  }
}

void TGIFProgressReport::Running(int32_t Percent) {
  if (Image_ != nullptr)
    Image_->Progress(Sender_, TProgressStage::psRunning, static_cast<uint8_t>(std::clamp(Percent, 0, 100)), false,
                     TRect{}, Message_);
}

void TGIFProgressReport::End(bool RedrawNow) {
  // Set before the handler is called: if that handler throws, the destructor must not send a
  // second ending report.
  Ended_ = true;
  if (Image_ != nullptr) Image_->Progress(Sender_, TProgressStage::psEnding, 100, RedrawNow, TRect{}, Message_);
}

// ---------------------------------------------------------------------------------------------
// Life cycle.

TGIFPicture::TGIFPicture()
    : Images(std::make_unique<TGIFPictureList>(this)),
      Header(std::make_unique<TGIFHeader>(this)),
      Alive_(std::make_shared<std::atomic<TGIFPicture*>>(this)) {
  NewImage();
}

TGIFPicture::~TGIFPicture() {
  StopAllPainters();
  // What is left runs in a caller up the stack (a painter without its own thread).
  Painters.Lock.Enter();
  // The painter's loop tests Image, and its Frame gives null once Image is cleared, so a painter
  // still on the stack finds no frames to play.
  for (auto It = Painters.Items.rbegin(); It != Painters.Items.rend(); ++It) (*It)->Image = nullptr;
  Painters.Lock.Leave();
  *Alive_ = nullptr;  // calls still queued for this image are dropped
  // Needs Images and Header alive, since it dereferences both, so it comes before the two resets.
  Clear();
  Images.reset();
  Header.reset();
  DeletePalette(GlobalPalette);
}

void TGIFPicture::Clear() {
  // Comes first because the frames freed next may be on a painter's thread. It also frees the
  // cached bitmap.
  StopAllPainters();
  Images->Clear();
  Header->ColorMap.Clear();
  Header->Descriptor.Width = 0;
  Header->Descriptor.Height = 0;
  Header->PrepareFlags();
  // With the bitmap already gone, this only deletes the cached palette and reports no change.
  SetPalette(nullptr);
}

void TGIFPicture::Warning(TObject* Sender, uint8_t Severity, const std::string& Message) {
  if (InPainterThread()) {
    // The sender may be gone by the time the main thread runs the call: the image stands in.
    OnMainThread([Severity, Message](TGIFPicture& I) { I.Warning(&I, Severity, Message); });
    return;
  }
  if (OnWarning) OnWarning(Sender, Severity, Message);
}

// A TGIFSubImage is taken over as it is and belongs to this image from then on. Any other graphic
// is copied into a new frame and stays the caller's. Null passes neither cast and ends in
// sUnsupportedClass.
int TGIFPicture::Add(TPersistent* Source) {
  // A painter plays the frame list: none may run while it changes.
  StopAllPainters();
  TGIFSubImage* Frame = dynamic_cast<TGIFSubImage*>(Source);
  if (Frame != nullptr && Frame->Image != this) {
    // A frame of another image moves here: left in both lists, it would be freed twice.
    if (Frame->Image != nullptr) Frame->Image->Images->Remove(Frame);
    Frame->Image = this;
    Frame->Extensions.Image = this;
    // The frame, its extension list and each extension hold their own pointer to the image; one
    // left behind would still name the former owner.
    for (TGIFItem* E : Frame->Extensions.Items) E->Image = this;
  }
  if (Frame == nullptr) {
    const auto* G = dynamic_cast<const TGraphic*>(Source);
    if (G == nullptr) GIFError(sUnsupportedClass);
    auto New = std::make_unique<TGIFSubImage>(this);
    New->Assign(G);
    Frame = New.release();
  }
  const int Index = Images->Add(Frame);
  FreeBitmap();
  Changed(this);
  return Index;
}

// ---------------------------------------------------------------------------------------------
// Size, version and flags.

void TGIFPicture::SetWidth(int32_t Value) { SetScreenSide(true, Value); }

void TGIFPicture::SetHeight(int32_t Value) { SetScreenSide(false, Value); }

// The screen must hold every frame; the descriptor has 16-bit sides.
void TGIFPicture::SetScreenSide(bool Horizontal, int32_t Value) {
  if (Value < 0 || Value > 65535) GIFError(sImageTooLarge);
  // All checks come before the write, so a refused size leaves the screen as it was. A frame at
  // Left 10 with Width 100 refuses a screen width of 109 and accepts 110.
  for (int I = 0; I < Images->Count(); ++I) {
    const TGIFSubImage* F = Images->GetFrame(I);
    if ((Horizontal ? F->Left() + F->Width() : F->Top() + F->Height()) > Value)
      GIFError(Horizontal ? sScreenBadWidth : sScreenBadHeight);
  }
  uint16_t& Side = Horizontal ? Header->Descriptor.Width : Header->Descriptor.Height;
  if (Value == Side) return;
  Side = static_cast<uint16_t>(Value);
  FreeBitmap();
  Changed(this);
}

// Only the frames decide, not the header: one gv89a frame makes the whole picture gv89a and ends
// the search. std::max relies on the enum's values rising with the version.
TGIFVersion TGIFPicture::GetVersion() const {
  if (Images->Count() == 0) return gvUnknown;
  TGIFVersion V = gv87a;
  for (int I = 0; I < Images->Count() && V != gv89a; ++I) V = std::max(V, Images->GetFrame(I)->GetVersion());
  return V;
}

int TGIFPicture::GetColorResolution() const {
  int R = Header->GetColorResolution();
  for (int I = 0; I < Images->Count(); ++I) R = std::max(R, Images->GetFrame(I)->GetColorResolution());
  return R;
}

int TGIFPicture::GetBitsPerPixel() const {
  int B = Header->GetBitsPerPixel();
  for (int I = 0; I < Images->Count(); ++I) B = std::max(B, Images->GetFrame(I)->GetBitsPerPixel());
  return B;
}

// drDither alone dithers; together with drAutoDither it dithers only on a paletted display, so
// with IsPalettedDisplay false that pair gives no dithering.
bool TGIFPicture::DoDither() const {
  return (DrawOptions & drDither) != 0 && ((DrawOptions & drAutoDither) == 0 || IsPalettedDisplay);
}

// ---------------------------------------------------------------------------------------------
// Streams.

void TGIFPicture::SaveToStream(TStream& Stream) const {
  // Saving recomputes the header's flags, as the file says them.
  auto& Self = const_cast<TGIFPicture&>(*this);
  TGIFProgressReport Report(&Self, &Self, "Saving...");
  Header->SaveToStream(Stream);
  const int Count = Images->Count();
  for (int I = 0; I < Count; ++I) {
    Images->GetFrame(I)->SaveToStream(Stream);
    // MulDiv rounds to the nearest, so three frames report 33, 67 and 100.
    Report.Running(MulDiv(I + 1, 100, Count));
  }
  TGIFTrailer Trailer(&Self);
  Trailer.SaveToStream(Stream);
  Report.End(true);
}

void TGIFPicture::LoadFromStream(TStream& Stream) {
  TGIFProgressReport Report(this, this, "Loading...");
  // The old picture goes before the first byte is read, so a failed load does not bring it back.
  Clear();
  const int64_t Start = Stream.Position();
  try {
    Header->LoadFromStream(Stream);
    Images->LoadFromStream(Stream, this);
    TGIFTrailer Trailer(this);
    Trailer.LoadFromStream(Stream);
  } catch (...) {
    // A caller can try another reader from the same place. The rethrow then lets Report send its
    // ending report.
    Stream.SetPosition(Start);
    throw;
  }
  Report.End(true);
}

void TGIFPicture::LoadFromClipboardFormat(uint16_t AFormat, THandle AData, HPALETTE APalette) {
  if (AData != nullptr && AFormat == CF_GIF) {
    TReadOnlyMemoryStream S(GlobalLock(AData), static_cast<int64_t>(GlobalSize(AData)));
    LoadFromStream(S);
    return;
  }
  if (AData != nullptr && AFormat == CF_BITMAP) {
    TBitmap B;
    B.LoadFromClipboardFormat(AFormat, AData, APalette);
    Assign(&B);
    return;
  }
  GIFError(sUnsupportedClipboard);
}

// There is no clipboard to hold the GIF form beside it: only the bitmap's own form is given.
void TGIFPicture::SaveToClipboardFormat(uint16_t& AFormat, THandle& AData, HPALETTE& APalette) const {
  // An empty picture leaves all three output parameters untouched.
  if (GetEmpty()) return;
  TBitmap* B = const_cast<TGIFPicture*>(this)->GetBitmap();
  if (B != nullptr) B->SaveToClipboardFormat(AFormat, AData, APalette);
}

// ---------------------------------------------------------------------------------------------
// Assigning.

void TGIFPicture::Assign(const TPersistent* Source) {
  // Copying starts with Clear, which would destroy the source if it were this same object.
  if (Source == this) return;
  if (Source == nullptr) {
    Clear();
    return;
  }
  // Tested before TGraphic, because a TGIFPicture is a TGraphic as well and would otherwise end up
  // as a single frame.
  if (const auto* G = dynamic_cast<const TGIFPicture*>(Source)) {
    AssignPicture(*G);
    return;
  }
  if (const auto* Graphic = dynamic_cast<const TGraphic*>(Source)) {
    Clear();
    auto Frame = std::make_unique<TGIFSubImage>(this);
    Frame->Assign(Graphic);
    Add(Frame.release());
    return;
  }
  TGraphic::Assign(Source);
}

void TGIFPicture::AssignPicture(const TGIFPicture& Source) {
  Clear();
  // The source's handlers are borrowed for the copy, so its progress and warnings reach them. Both
  // fields are null afterwards, on success and on failure.
  OnProgress = Source.OnProgress;
  OnWarning = Source.OnWarning;
  try {
    // Lives inside the try block, so on an error its ending report goes out during unwinding,
    // before the catch clears the handlers.
    TGIFProgressReport Report(this, this, "Copying...");
    Header->Assign(Source.Header.get());
    ThreadPriority = Source.ThreadPriority;
    DrawBackgroundColor = Source.DrawBackgroundColor;
    DrawOptions = Source.DrawOptions;
    ColorReduction = Source.ColorReduction;
    DitherMode = Source.DitherMode;
    const int Count = Source.Images->Count();
    for (int I = 0; I < Count; ++I) {
      auto Frame = std::make_unique<TGIFSubImage>(this);
      Frame->Assign(Source.Images->GetFrame(I));
      Images->Add(Frame.release());
      Report.Running(MulDiv(I + 1, 100, Count));
    }
    Report.End(false);
  } catch (...) {
    OnWarning = nullptr;
    OnProgress = nullptr;
    throw;
  }
  OnWarning = nullptr;
  OnProgress = nullptr;
}

void TGIFPicture::AssignTo(TPersistent* Dest) const {
  if (auto* B = dynamic_cast<TBitmap*>(Dest)) {
    // GetBitmap may have to render and cache the bitmap, hence the cast. For an empty picture it
    // gives null, and that is what B is assigned.
    B->Assign(const_cast<TGIFPicture*>(this)->GetBitmap());
    return;
  }
  TGraphic::AssignTo(Dest);
}

// ---------------------------------------------------------------------------------------------
// Palette, cached bitmap and drawing.

HPALETTE TGIFPicture::GetPalette() const {
  // A frame without a table of its own asks the image, which asks its first frame.
  if (InGetPalette) GIFError(sNoColorTable);
  InGetPalette = true;
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } Reset{InGetPalette};
  if (Bitmap && Bitmap->GetPalette() != nullptr) return Bitmap->GetPalette();
  // The palettes made in the next two steps are stored in GlobalPalette and so owned by this
  // image. A handle from the bitmap or the first frame is returned without being stored, so
  // SetPalette does not delete it.
  if (GlobalPalette != nullptr) return GlobalPalette;
  if (DoDither()) return GlobalPalette = CreateWebPalette();
  if (Header->ColorMap.Count > 0) return GlobalPalette = Header->ColorMap.ExportPalette();
  if (Images->Count() > 0) return Images->GetFrame(0)->GetPalette();
  return nullptr;
}

// Takes ownership of Value. Setting the handle already held must return early, or it would be
// deleted and then kept.
void TGIFPicture::SetPalette(HPALETTE Value) {
  if (Value == GlobalPalette) return;
  DeletePalette(GlobalPalette);
  GlobalPalette = Value;
  if (Bitmap && Bitmap->GetPalette() != Value) {
    FreeBitmap();
    PaletteModified = true;
    Changed(this);
  }
}

void TGIFPicture::NewBitmap() {
  FreeBitmap();
  Bitmap = std::make_unique<TBitmap>();
  Bitmap->OnChange = [this](TObject*) { Changed(this); };
  // The bitmap gets a copy, because the handle from GetPalette stays with GlobalPalette or a
  // frame.
  Bitmap->SetPalette(CopyPalette(GetPalette()));
  Bitmap->SetSize(GetWidth(), GetHeight());
}

void TGIFPicture::FreeBitmap() {
  // The draw painter may be playing onto this bitmap's canvas, so it has to end before the bitmap
  // is destroyed.
  StopDrawPainter();
  Bitmap.reset();
}

// The bitmap stays owned by the picture, and the pointer is valid only until FreeBitmap. While
// Draw plays an animation through the cache, this is the bitmap the painter draws into.
TBitmap* TGIFPicture::GetBitmap() {
  if (GetEmpty()) return nullptr;
  if (Bitmap) return Bitmap.get();
  TGIFSubImage* First = Images->GetFrame(0);
  // A first frame as large as the screen is copied from its own rendering. A smaller one, say
  // 50x80 on a 100x80 screen, is drawn at its place on a new bitmap.
  if (First->Width() == GetWidth() && First->Height() == GetHeight()) {
    TBitmap* Rendering = First->GetBitmap();
    Bitmap = std::make_unique<TBitmap>();
    Bitmap->OnChange = [this](TObject*) { Changed(this); };
    Bitmap->Assign(Rendering);
  } else {
    NewBitmap();
    if (!Bitmap->Empty()) First->Draw(Bitmap->Canvas(), Rect(0, 0, GetWidth(), GetHeight()), false, false);
  }
  return Bitmap.get();
}

// ---------------------------------------------------------------------------------------------
// Frame optimisation.

namespace {
uint8_t DisposalOf(const TGIFSubImage* F) {
  // A frame without the extension counts as 0, so a result of 2 or 3 proves that the extension is
  // there.
  return F->GraphicControlExtension != nullptr ? F->GraphicControlExtension->GetDisposal() : 0;
}

bool Inside(const TRect& A, const TRect& B) {
  return A.Left >= B.Left && A.Top >= B.Top && A.Right <= B.Right && A.Bottom <= B.Bottom;
}
}  // namespace

void TGIFPicture::Optimize(TGIFOptimizeOptions Options, TGIFColorReduction Reduction, TGIFDitherMode ADitherMode,
                           int32_t AReductionBits) {
  if (GetEmpty()) return;
  StopAllPainters();
  // Held through all passes, since Paint needs this lock to enter a new painter in the list.
  // TUnlock gives it back on errors too.
  Painters.Lock.Enter();
  struct TUnlock {
    TCriticalSection& C;
    ~TUnlock() { C.Leave(); }
  } Unlock{Painters.Lock};
  TGIFProgressReport Report(this, this, "Optimizing...");
  // Fixed before any frame is deleted, so the percentage cannot fall. Passes not chosen leave
  // their share unused, and End reports 100.
  const int32_t Steps = 6 * Images->Count();
  int32_t Step = 0;
  auto Advance = [&] { Report.Running(MulDiv(++Step, 100, Steps)); };

  if (Options & ooColorMap) {
    if (Header->ColorMap.Count > 0) Header->ColorMap.Optimize();
    for (int I = 0; I < Images->Count(); ++I) {
      TGIFSubImage* F = Images->GetFrame(I);
      if (F->ColorMap.Count > 0) F->ColorMap.Optimize();
      Advance();
    }
  }

  if (Options & ooCleanup) {
    // A transparent index that no pixel uses makes nothing transparent.
    for (int I = 0; I < Images->Count(); ++I) {
      TGIFSubImage* F = Images->GetFrame(I);
      const int T = F->TransparentIndex();
      if (T >= 0 && std::find(F->Data.begin(), F->Data.end(), static_cast<uint8_t>(T)) == F->Data.end())
        F->GraphicControlExtension->SetTransparent(false);
      Advance();
    }
    // A frame that the next, opaque frame covers whole needs nothing restored under it.
    for (int I = 0; I + 1 < Images->Count(); ++I) {
      TGIFSubImage* F = Images->GetFrame(I);
      const TGIFSubImage* Next = Images->GetFrame(I + 1);
      const uint8_t D = DisposalOf(F);
      // Runs before the merge, which skips frames with disposal 3: one reset to 0 here can serve
      // as the base there. A transparent next frame would let the leftovers show through, so it
      // does not qualify.
      if ((D == 2 || D == 3) && !Next->Transparent && Inside(F->BoundsRect(), Next->BoundsRect()))
        F->GraphicControlExtension->SetDisposal(0);
    }
  }

  if (Options & ooMerge) {
    // Goes from last to first, so the earlier frame handed to Merge has not itself been merged
    // yet.
    for (int I = Images->Count() - 1; I >= 1; --I) {
      int P = I - 1;
      while (P > 0 && DisposalOf(Images->GetFrame(P)) == 3) --P;
      Images->GetFrame(I)->Merge(Images->GetFrame(P));
      Advance();
    }
  }

  if (Options & ooCrop) {
    for (int I = Images->Count() - 1; I >= 0; --I) {
      TGIFSubImage* F = Images->GetFrame(I);
      if (F->Empty() || !F->Transparent) continue;
      // Read before Crop, because a frame cropped to nothing is deleted and its time on screen
      // would go with it.
      const int Delay = F->GraphicControlExtension != nullptr ? F->GraphicControlExtension->GetDelay() : 0;
      F->Crop();
      if (F->Empty()) {
        if (I > 0) {
          TGIFSubImage* Before = Images->GetFrame(I - 1);
          if (Before->Transparent && Before->GraphicControlExtension != nullptr) {
            TGIFGraphicControlExtension* G = Before->GraphicControlExtension;
            // The lost time is added to the frame before, capped at the field's 16 bits: 65000 and
            // 1000 give 65535.
            G->SetDelay(static_cast<uint16_t>(std::min(65535, G->GetDelay() + Delay)));
          }
        }
        Images->Delete(I);
      }
      Advance();
    }
  }

  if (Options & ooCleanup) {
    // This pass comes last, since cropping can still change delays. Count keeps the number from
    // before its own deletions, so the tests below judge each frame alike.
    const int Count = Images->Count();
    for (int I = Count - 1; I >= 0; --I) {
      TGIFSubImage* F = Images->GetFrame(I);
      for (int E = F->Extensions.Count() - 1; E >= 0; --E) {
        TGIFExtension* X = F->Extensions.GetExtension(E);
        bool Drop = dynamic_cast<TGIFCommentExtension*>(X) != nullptr || dynamic_cast<TGIFTextExtension*>(X) != nullptr ||
                    dynamic_cast<TGIFUnknownAppExtension*>(X) != nullptr;
        // The loop extension is kept only on the first frame of a picture with several frames.
        if (dynamic_cast<TGIFAppExtNSLoop*>(X) != nullptr) Drop = !(I == 0 && Count > 1);
        // Kept when it marks transparency or user input, or, among several frames, has a delay or
        // a disposal above 1. Delay 10 with disposal 1 stays in an animation but goes from a
        // single picture.
        if (auto* G = dynamic_cast<TGIFGraphicControlExtension*>(X))
          Drop = !G->GetTransparent() && !G->GetUserInput() &&
                 (Count == 1 || (G->GetDelay() == 0 && G->GetDisposal() <= 1));
        if (Drop) F->Extensions.Delete(E);
      }
      // A frame without pixels stays as long as an extension still hangs on it.
      if (F->Empty() && F->Extensions.Count() == 0) Images->Delete(I);
      Advance();
    }
  }

  if ((Options & ooReduceColors) && Reduction == crPalette) GIFError(sInvalidReduction);
  Report.End(true);
}

// ---------------------------------------------------------------------------------------------
// Registration: the picture registry reads files named *.gif with this class.

const TGraphicClassInfo TGIFPicture::ClassInfo = {"TGIFPicture",
                                                  []() -> std::unique_ptr<TGraphic> { return std::make_unique<TGIFPicture>(); }};

namespace {
// The static object below registers the class during static initialisation and withdraws it at
// exit. ClassInfo is defined above it, so it is initialised first and destroyed last.
struct TGIFRegistration {
  TGIFRegistration() {
    TPicture::RegisterFileFormat("GIF", "GIF Image", &TGIFPicture::ClassInfo);
    TPicture::RegisterClipboardFormat(CF_GIF, &TGIFPicture::ClassInfo);
  }
  ~TGIFRegistration() { TPicture::UnregisterGraphicClass(&TGIFPicture::ClassInfo); }
} Registration;
}  // namespace

}  // namespace mq
