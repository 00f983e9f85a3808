// The animation painter: the clock and the dispatcher it runs on, the painter's loop with its
// delays, loops and disposal methods, and the image's drawing, painting and stopping of
// painters.
//
// A threaded painter's thread renders frames and times them; everything that belongs to the
// main thread (painting, the notify events, the image's change notification, warnings) it hands
// to the dispatcher and waits for. Every wait of the main thread for a painter keeps running the
// dispatcher's calls, so a painter waiting for the main thread is never waited for in turn.
#include <algorithm>
#include <cstring>

#include "codecs/GIFPicture.h"

namespace mq {

namespace {

thread_local bool PainterThread = false;

class TSystemClock final : public TGIFClock {
 public:
  uint32_t Now() override { return GetTickCount(); }
  bool Wait(TGIFEvent& Event, uint32_t Milliseconds) override { return Event.WaitFor(Milliseconds); }
  void Sleep(uint32_t Milliseconds) override { mq::Sleep(Milliseconds); }
};

TSystemClock& SystemClock() {
  static TSystemClock C;
  return C;
}

TGIFCallQueue& DefaultQueue() {
  static TGIFCallQueue Q;
  return Q;
}

std::atomic<TGIFClock*> InstalledClock{nullptr};
std::atomic<TGIFDispatcher*> InstalledDispatcher{nullptr};
std::atomic<int> LiveThreads{0};

// (A x B) / C rounded half away from zero, in 64 bits; false when the result leaves 32 bits.
bool MulDiv64(int64_t A, int64_t B, int64_t C, int64_t& Result) {
  const int64_t N = A * B;
  const int64_t Q = ((N < 0 ? -N : N) + C / 2) / C;
  Result = N < 0 ? -Q : Q;
  return Result >= INT32_MIN && Result <= INT32_MAX;
}

// Copies the pixels of S's rectangle SR into D's rectangle DR, stretched when the sizes differ.
// A canvas without a surface takes and gives nothing.
void CopyCanvasRect(TCanvas& D, const TRect& DR, TCanvas& S, const TRect& SR) {
  if (DR.Width() <= 0 || DR.Height() <= 0 || SR.Width() <= 0 || SR.Height() <= 0) return;
  if (!D.HasSurface() || !S.HasSurface()) return;
  if (DR.Width() != SR.Width() || DR.Height() != SR.Height()) {
    if (!PictureSizeAllowed(SR.Width(), SR.Height())) return;
    TBitmap Temp;
    Temp.SetPixelFormat(TPixelFormat::pf24bit);
    Temp.SetSize(SR.Width(), SR.Height());
    CopyCanvasRect(Temp.Canvas(), Rect(0, 0, SR.Width(), SR.Height()), S, SR);
    D.StretchDraw(DR, &Temp);
    return;
  }
  const TSurface24 From = S.Surface();
  const TSurface24 To = D.Surface();
  const int64_t X0 = std::max<int64_t>({0, -int64_t{SR.Left}, -int64_t{DR.Left}});
  const int64_t X1 = std::min<int64_t>({SR.Width(), int64_t{From.Width} - SR.Left, int64_t{To.Width} - DR.Left});
  if (X0 >= X1) return;
  for (int64_t Y = 0; Y < SR.Height(); ++Y) {
    const int64_t SY = SR.Top + Y, DY = DR.Top + Y;
    if (SY < 0 || SY >= From.Height || DY < 0 || DY >= To.Height) continue;
    std::memmove(To.Top + DY * To.Stride + (DR.Left + X0) * 3, From.Top + SY * From.Stride + (SR.Left + X0) * 3,
                 static_cast<size_t>((X1 - X0) * 3));
  }
}

class TLock {
 public:
  explicit TLock(TCriticalSection& C) : C_(C) { C_.Enter(); }
  ~TLock() { C_.Leave(); }
  TLock(const TLock&) = delete;
  TLock& operator=(const TLock&) = delete;

 private:
  TCriticalSection& C_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The event, the clock and the dispatcher.

void TGIFEvent::Set() {
  std::lock_guard<std::mutex> L(M_);
  Set_ = true;
  CV_.notify_all();
}

void TGIFEvent::Wake() {
  // Under the lock, so that a waiter between its look at the time and its sleep is not missed.
  std::lock_guard<std::mutex> L(M_);
  CV_.notify_all();
}

bool TGIFEvent::WaitUntil(const std::function<bool()>& TimeUp, std::chrono::milliseconds Poll) {
  std::unique_lock<std::mutex> L(M_);
  for (;;) {
    if (Set_) {
      Set_ = false;
      return true;
    }
    if (TimeUp()) return false;
    if (Poll.count() > 0)
      CV_.wait_for(L, Poll);
    else
      CV_.wait(L);
  }
}

bool TGIFEvent::WaitFor(uint32_t Milliseconds) {
  std::unique_lock<std::mutex> L(M_);
  if (Milliseconds == GIFInfinite)
    CV_.wait(L, [this] { return Set_; });
  else
    CV_.wait_for(L, std::chrono::milliseconds(Milliseconds), [this] { return Set_; });
  const bool Woken = Set_;
  Set_ = false;
  return Woken;
}

void TGIFCallQueue::Queue(std::function<void()> Call) {
  {
    std::lock_guard<std::mutex> L(M_);
    Calls_.push_back(std::move(Call));
  }
  CV_.notify_all();
  Notify();
}

void TGIFCallQueue::RunQueued() {
  for (;;) {
    std::function<void()> Call;
    {
      std::lock_guard<std::mutex> L(M_);
      if (Calls_.empty()) return;
      Call = std::move(Calls_.front());
      Calls_.pop_front();
    }
    Call();
  }
}

void TGIFCallQueue::WaitQueued(uint32_t Milliseconds) {
  std::unique_lock<std::mutex> L(M_);
  CV_.wait_for(L, std::chrono::milliseconds(Milliseconds), [this] { return !Calls_.empty(); });
}

bool TGIFCallQueue::Empty() {
  std::lock_guard<std::mutex> L(M_);
  return Calls_.empty();
}

void SetGIFClock(TGIFClock* Clock) { InstalledClock = Clock; }

TGIFClock& GIFClock() {
  TGIFClock* C = InstalledClock;
  return C != nullptr ? *C : SystemClock();
}

void SetGIFDispatcher(TGIFDispatcher* Dispatcher) { InstalledDispatcher = Dispatcher; }

TGIFDispatcher& GIFDispatcher() {
  TGIFDispatcher* D = InstalledDispatcher;
  return D != nullptr ? *D : DefaultQueue();
}

bool InPainterThread() { return PainterThread; }

// ---------------------------------------------------------------------------------------------
// The painter.

TGIFPainter::TGIFPainter(TGIFPicture* AImage, TCanvas* ACanvas, const TRect& ARect, TGIFDrawOptions AOptions,
                         TGIFPainter** APainterRef)
    : Image(AImage),
      Canvas(ACanvas),
      Rect(ARect),
      DrawOptions(AOptions),
      PainterRef(APainterRef),
      Clock_(GIFClock()),
      Dispatcher_(GIFDispatcher()),
      AnimationSpeed_(AImage->AnimationSpeed) {
  HasEvent_ = (DrawOptions & drThreaded) && (DrawOptions & drAnimate) && Image->Images->Count() > 1;
  TGIFHeader& H = *Image->Header;
  if (Image->DrawBackgroundColor != clNone)
    BackgroundColor_ = ColorToRGB(Image->DrawBackgroundColor);
  else if (H.ColorMap.Count == 0)
    BackgroundColor_ = ColorToRGB(clWindow);
  else
    BackgroundColor_ = H.ColorMap.GetColor(H.Descriptor.BackgroundIndex);

  bool Uses[8] = {};
  for (int I = 0; I < Image->Images->Count(); ++I)
    if (const TGIFGraphicControlExtension* G = Image->Images->GetFrame(I)->GraphicControlExtension)
      Uses[G->GetDisposal() & 7] = true;
  if (DrawOptions & drClearOnLoop) Uses[2] = true;
  const bool Background = Uses[2] && (DrawOptions & drTransparent);
  const bool Buffers = Uses[2] || Uses[3];
  if (Background || Buffers) {
    const int64_t W = Rect.Width(), H2 = Rect.Height();
    const int64_t Count = (Background ? 1 : 0) + (Buffers ? 2 : 0);
    // Each buffer is a 24-bit picture of the target rectangle; with the cached bitmap they stay
    // within what one picture may hold.
    if (!PictureSizeAllowed(W, H2) || Count * W * H2 * 3 > (int64_t{1} << 30)) GIFError(sImageTooLarge);
    auto MakeBuffer = [&](bool Copy) {
      auto B = std::make_unique<TBitmap>();
      B->SetPixelFormat(TPixelFormat::pf24bit);
      B->SetSize(static_cast<int32_t>(W), static_cast<int32_t>(H2));
      B->Canvas().Brush.Color = BackgroundColor_;
      if (Copy) CopyCanvasRect(B->Canvas(), mq::Rect(0, 0, B->Width(), B->Height()), *Canvas, Rect);
      return B;
    };
    if (Background) BackgroundBuffer = MakeBuffer(true);
    if (Buffers) {
      FrameBuffer = MakeBuffer(true);
      PreviousBuffer = MakeBuffer(false);
    }
  }
  if (PainterRef != nullptr) *PainterRef = this;
}

TGIFPainter::~TGIFPainter() { Join(); }

int TGIFPainter::RunningThreads() { return LiveThreads; }

void TGIFPainter::Start() {
  if (!Threaded() || Started_ || Ended_) return;
  Started_ = true;
  ++LiveThreads;
  Thread_ = std::thread([this] {
    PainterThread = true;
    try {
      Execute();
    } catch (const std::exception& E) {
      Failure = E.what();
    } catch (...) {
      Failure = "Unknown exception";
    }
    // The end handler runs on the main thread. Once Ended_ is set the image may reap this
    // painter at any moment: nothing of it is touched after that.
    std::shared_ptr<TGIFPainter> Self = shared_from_this();
    Image->OnMainThread([Self, F = Failure](TGIFPicture& I) {
      if (!F.empty()) I.Warning(Self.get(), 1, F);
      I.PainterEnded(Self);
    });
    Self.reset();
    Ended_ = true;
  });
}

void TGIFPainter::Stop() {
  {
    std::lock_guard<std::mutex> L(CallM_);
    Terminated_ = true;
  }
  CallCV_.notify_all();
  if (HasEvent_) Event_.Set();
  // A threaded painter that was never started has nothing left to run.
  if (Threaded() && !Started_) Ended_ = true;
}

void TGIFPainter::Join() {
  if (Thread_.joinable()) {
    Thread_.join();
    --LiveThreads;
  }
}

void TGIFPainter::SetAnimationSpeed(int32_t Value) {
  Value = std::clamp(Value, 0, 1000);
  if (Value == AnimationSpeed_) return;
  AnimationSpeed_ = Value;
  if (HasEvent_)
    Event_.Set();  // the wait ends now and its clock starts again
  else
    Restart_ = true;
}

TGIFSubImage* TGIFPainter::Frame(int32_t Index) const {
  if (Image == nullptr || Index < 0 || Index >= Image->Images->Count()) return nullptr;
  return Image->Images->GetFrame(Index);
}

void TGIFPainter::DoSynchronize(const std::function<void()>& Method) {
  if (Terminated_) return;
  if (!Threaded()) {
    Method();
    return;
  }
  struct TCall {
    enum { Pending, Running, Done, Cancelled } State = Pending;
    std::string Failure;
    bool Failed = false;
  };
  auto Call = std::make_shared<TCall>();
  std::shared_ptr<TGIFPainter> Self = shared_from_this();
  Dispatcher_.Queue([Self, Call, Method] {
    {
      std::lock_guard<std::mutex> L(Self->CallM_);
      if (Call->State != TCall::Pending) return;
      Call->State = TCall::Running;
    }
    try {
      if (!Self->Terminated_) Method();
    } catch (const std::exception& E) {
      Call->Failed = true;
      Call->Failure = E.what();
    } catch (...) {
      Call->Failed = true;
      Call->Failure = "Unknown exception";
    }
    {
      std::lock_guard<std::mutex> L(Self->CallM_);
      Call->State = TCall::Done;
    }
    Self->CallCV_.notify_all();
  });
  Self.reset();
  std::unique_lock<std::mutex> L(CallM_);
  CallCV_.wait(L, [&] { return Call->State == TCall::Done || Terminated_; });
  // Stopped first: a call that has not run is dropped; one that runs is the main thread's own
  // (it stopped this painter from inside the call) and is not waited for.
  if (Call->State == TCall::Pending) Call->State = TCall::Cancelled;
  if (Call->State == TCall::Done && Call->Failed) throw GIFException(Call->Failure);
}

void TGIFPainter::FireEvent(const TNotifyEvent& Event) {
  if (!Event) return;
  TNotifyEvent E = Event;
  DoSynchronize([this, E] { E(this); });
}

void TGIFPainter::Prepare(TGIFSubImage& F) {
  if (Image == nullptr) return;
  // Only ahead of time: while another painter renders or a paint runs, the paint renders it.
  std::unique_lock<std::recursive_mutex> L(Image->RenderLock, std::try_to_lock);
  if (L.owns_lock()) F.GetBitmap();
}

bool TGIFPainter::WaitDelay(uint32_t Delay) {
  // Without the event (no animation) the wait ends at once, as a wait on nothing does.
  if (!HasEvent_) return true;
  return Clock_.Wait(Event_, Delay);
}

void TGIFPainter::Execute() {
  const bool IsThreaded = Threaded();
  const bool Animate = (DrawOptions & drAnimate) != 0;
  Restart_ = true;
  while (Restart_ && !Terminated_) {
    ActiveImage_ = 0;
    FireEvent(OnAnimationStart);
    Painted_ = false;
    Restart_ = false;
    int32_t LoopCount = 1, LoopPoint = 0;
    bool LoopFound = false;
    int64_t Delay = IsThreaded ? 0 : 1;
    OldDisposal = 1;
    uint32_t OldTime = Clock_.Now();
    int64_t LastWait = 0;
    while ((LoopCount != 0 || (DrawOptions & drLoopAlways)) && !Terminated_ && !Restart_ && Image != nullptr) {
      ActiveImage_ = LoopPoint;
      if (Painted_) FireEvent(OnLoopRestart);
      bool FirstOfPass = true;
      while (!Terminated_ && !Restart_ && (FirstOfPass || Animate)) {
        FirstOfPass = false;
        TGIFSubImage* F = Frame(ActiveImage_);
        if (F == nullptr || F->Empty()) break;
        if (Delay > 0) {
          Prepare(*F);
          const uint32_t Now = Clock_.Now();
          const int32_t Speed = AnimationSpeed_;
          if (Speed > 0) {
            // Half of what the last frame took beyond its planned wait comes off this one.
            const int64_t Elapsed = (int64_t{static_cast<uint32_t>(Now - OldTime)} - LastWait) / 2;
            if (MulDiv64(Delay * 12 - Elapsed, 100, Speed, Delay)) {
              LastWait = Delay;
            } else {
              Delay = 12000;
              LastWait = 0;
            }
          } else {
            Delay = IsThreaded ? GIFInfinite : 12000;
          }
          OldTime = Now;
          if (IsThreaded) {
            if ((Delay > 0 || Speed == 0) && WaitDelay(static_cast<uint32_t>(std::min<int64_t>(Delay, GIFInfinite)))) {
              LastWait = 0;
              OldTime = Clock_.Now();
            }
          } else {
            Delay = std::max<int64_t>(Delay, 1);
            while (Delay > 0 && !Terminated_ && !Restart_) {
              const uint32_t Before = Clock_.Now();
              Clock_.Sleep(static_cast<uint32_t>(std::min<int64_t>(Delay, 100)));
              Delay -= static_cast<uint32_t>(Clock_.Now() - Before);
              // The caller's thread keeps running what is queued for it.
              Dispatcher_.RunQueued();
            }
          }
        } else {
          std::this_thread::yield();
        }
        if (Terminated_) break;
        FireEvent(OnBeforeFrame);
        if (Terminated_) break;
        F = Frame(ActiveImage_);
        if (F == nullptr) break;
        Disposal = 1;
        for (const TGIFItem* E : F->Extensions.Items) {
          if (const auto* L = dynamic_cast<const TGIFAppExtNSLoop*>(E)) {
            if (!LoopFound) {
              LoopFound = true;
              LoopCount = L->Loops;
              if (IsThreaded && (L->Loops == 0 || (DrawOptions & drLoopAlways))) LoopCount = -1;
              LoopPoint = ActiveImage_;
            }
          } else if (const auto* G = dynamic_cast<const TGIFGraphicControlExtension*>(E)) {
            Disposal = G->GetDisposal();
          }
        }
        DoSynchronize([this] {
          if (Image == nullptr) return;
          {
            std::lock_guard<std::recursive_mutex> L(Image->RenderLock);
            if (FrameBuffer)
              DoPaintFrame();
            else
              DoPaint();
          }
          // Painting into the image's own bitmap changes the image; the handler of the change
          // may do anything with it, so nothing comes after.
          if (Image->Bitmap && Canvas == &Image->Bitmap->Canvas()) Image->Changed(Image);
        });
        OldDisposal = Disposal;
        if (!Terminated_) {
          Delay = 10;
          if (const TGIFGraphicControlExtension* G = F->GraphicControlExtension)
            if (G->GetDelay() != 0) {
              Delay = std::max<int64_t>(G->GetDelay(), 3);
              if (!IsThreaded) Delay = std::min<int64_t>(Delay, 1000);
            }
        }
        const int32_t Shown = ActiveImage_;
        FireEvent(OnAfterFrame);
        if (!Terminated_ && ActiveImage_ == Shown) ActiveImage_ = Shown + 1;
      }
      if (LoopCount > 0) --LoopCount;
      if (!Animate || !(DrawOptions & drLoop)) break;
    }
  }
  ActiveImage_ = -1;
  FireEvent(OnAnimationEnd);
}

// The canvas is checked before every paint with drCheckCanvas: one that can no longer be drawn
// on ends the painter.
void TGIFPainter::DoPaint() {
  if ((DrawOptions & drCheckCanvas) && !Canvas->HasSurface()) {
    Stop();
    return;
  }
  if (TGIFSubImage* F = Frame(ActiveImage_))
    F->Draw(*Canvas, Rect, (DrawOptions & drTile) != 0, (DrawOptions & drTransparent) != 0);
  Painted_ = true;
}

void TGIFPainter::DoPaintFrame() {
  if ((DrawOptions & drCheckCanvas) && !Canvas->HasSurface()) {
    Stop();
    return;
  }
  TGIFSubImage* F = Frame(ActiveImage_);
  if (F == nullptr) return;
  const TRect Whole = mq::Rect(0, 0, Rect.Width(), Rect.Height());
  TCanvas* Dest = nullptr;
  TRect DestRect = Whole;
  TBitmap* Buffer = nullptr;
  switch (Disposal) {
    case 0:
    case 1:
    case 2:
      Buffer = FrameBuffer.get();
      break;
    case 3:
      if (OldDisposal == 0 || OldDisposal == 1) {
        // Straight on the canvas: the frame buffer keeps the picture without this frame.
        Dest = Canvas;
        DestRect = Rect;
      } else if (OldDisposal == 2 || OldDisposal == 3) {
        CopyCanvasRect(PreviousBuffer->Canvas(), Whole, FrameBuffer->Canvas(), Whole);
        Buffer = PreviousBuffer.get();
      }
      break;
    default:
      break;
  }
  if (Buffer != nullptr) Dest = &Buffer->Canvas();
  if (Dest == nullptr) return;
  if ((DrawOptions & drClearOnLoop) && ActiveImage_ == 0) RestoreBackground(*F, FrameBuffer->Canvas());
  F->Draw(*Dest, DestRect, (DrawOptions & drTile) != 0, (DrawOptions & drTransparent) != 0);
  if (Buffer != nullptr) CopyCanvasRect(*Canvas, Rect, Buffer->Canvas(), Whole);
  if (Disposal == 2) RestoreBackground(*F, FrameBuffer->Canvas());
  Painted_ = true;
}

// The frame's area of the frame buffer (every place of it with drTile) becomes background again:
// what lay under the target at the start with drTransparent, else the background colour.
void TGIFPainter::RestoreBackground(TGIFSubImage& F, TCanvas& Buffer) {
  const TRect Whole = mq::Rect(0, 0, Rect.Width(), Rect.Height());
  const int32_t SW = std::max(1, Image->GetWidth()), SH = std::max(1, Image->GetHeight());
  const bool Transparent = (DrawOptions & drTransparent) != 0;
  const bool Tiles = (DrawOptions & drTile) && (Transparent || (F.Width() != SW && F.Height() != SH));
  std::vector<TRect> Areas;
  if (Tiles) {
    for (int64_t X = F.Left(); X < Whole.Right; X += SW)
      for (int64_t Y = F.Top(); Y < Whole.Bottom; Y += SH)
        Areas.push_back(Bounds(static_cast<int32_t>(X), static_cast<int32_t>(Y), F.Width(), F.Height()));
  } else {
    Areas.push_back(F.ScaleRect(Whole));
  }
  for (const TRect& A : Areas) {
    if (Transparent && BackgroundBuffer) {
      CopyCanvasRect(Buffer, A, BackgroundBuffer->Canvas(), A);
    } else {
      Buffer.Brush.Color = BackgroundColor_;
      Buffer.FillRect(A);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The image's drawing and its painters.

void TGIFPicture::OnMainThread(std::function<void(TGIFPicture&)> Call) {
  if (!InPainterThread()) {
    Call(*this);
    return;
  }
  GIFDispatcher().Queue([Token = Alive_, Call = std::move(Call)] {
    if (TGIFPicture* I = *Token) Call(*I);
  });
}

void TGIFPicture::PainterEnded(const std::shared_ptr<TGIFPainter>& Painter) {
  TLock L(Painters.Lock);
  if (Painter->Reaped_) return;
  Painter->Reaped_ = true;
  Painter->Join();
  if (Painter->PainterRef != nullptr && *Painter->PainterRef == Painter.get()) *Painter->PainterRef = nullptr;
  auto& Items = Painters.Items;
  Items.erase(std::remove(Items.begin(), Items.end(), Painter), Items.end());
  Painter->Image = nullptr;
  Painter->FrameBuffer.reset();
  Painter->PreviousBuffer.reset();
  Painter->BackgroundBuffer.reset();
}

void TGIFPicture::WaitForPainters(const std::function<bool()>& Done) {
  TGIFDispatcher& D = GIFDispatcher();
  while (!Done()) {
    D.RunQueued();
    if (Done()) return;
    D.WaitQueued(10);
  }
}

TGIFPainter* TGIFPicture::Paint(TCanvas& ACanvas, const TRect& R, TGIFDrawOptions Options, TGIFPainter*& PainterRef) {
  if (GetEmpty() || R.Left >= R.Right || R.Top >= R.Bottom) return nullptr;
  if (Images->Count() == 1) Options &= static_cast<TGIFDrawOptions>(~(drThreaded | drAnimate));
  auto P = std::make_shared<TGIFPainter>(this, &ACanvas, R, Options, &PainterRef);
  {
    TLock L(Painters.Lock);
    Painters.Items.push_back(P);
  }
  P->OnAnimationStart = OnAnimationStart;
  P->OnBeforeFrame = OnBeforeFrame;
  P->OnAfterFrame = OnAfterFrame;
  P->OnLoopRestart = OnLoopRestart;
  P->OnAnimationEnd = OnAnimationEnd;
  if (P->Threaded()) return P.get();
  std::exception_ptr Failure;
  try {
    P->Execute();
  } catch (...) {
    Failure = std::current_exception();
  }
  P->Ended_ = true;
  PainterEnded(P);
  PainterRef = nullptr;
  if (Failure) std::rethrow_exception(Failure);
  return nullptr;
}

void TGIFPicture::PaintBitmap(TCanvas& ACanvas, const TRect& R, TBitmap* ABitmap) {
  if (ABitmap == nullptr || ABitmap->Empty()) return;
  if (DrawOptions & drTile) {
    const int32_t SW = std::max(1, GetWidth()), SH = std::max(1, GetHeight());
    for (int64_t X = R.Left; X < R.Right; X += SW)
      for (int64_t Y = R.Top; Y < R.Bottom; Y += SH)
        ACanvas.StretchDraw(Bounds(static_cast<int32_t>(X), static_cast<int32_t>(Y), SW, SH), ABitmap);
  } else {
    ACanvas.StretchDraw(R, ABitmap);
  }
}

void TGIFPicture::Draw(TCanvas& ACanvas, const TRect& R) const {
  auto& Self = const_cast<TGIFPicture&>(*this);
  if (Drawing || GetEmpty()) return;
  Self.Drawing = true;
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } Reset{Self.Drawing};
  const bool Tile = (DrawOptions & drTile) != 0, Transparent = (DrawOptions & drTransparent) != 0;
  const bool Direct = (DrawOptions & drDirect) != 0;
  if (Images->Count() == 1 || !(DrawOptions & drAnimate)) {
    Images->GetFrame(0)->Draw(ACanvas, R, Tile, Transparent);
    return;
  }
  if (Bitmap && !Direct) {
    Self.PaintBitmap(ACanvas, R, Self.GetBitmap());
    return;
  }
  TLock L(Self.Painters.Lock);
  if (DrawPainter != nullptr && DrawPainter->Canvas == &ACanvas && DrawPainter->Rect == R) return;
  Self.StopDraw();
  TCanvas* Dest = &ACanvas;
  TRect DestRect = R;
  if (!Direct) {
    // The painter plays into the cached bitmap, over what lies under the target.
    Self.NewBitmap();
    DestRect = Rect(0, 0, Bitmap->Width(), Bitmap->Height());
    CopyCanvasRect(Bitmap->Canvas(), DestRect, ACanvas, R);
    Dest = &Bitmap->Canvas();
  }
  TGIFPainter* P = Self.Paint(*Dest, DestRect, DrawOptions, Self.DrawPainter);
  if (P == nullptr) return;
  P->Start();
  if (Direct) return;
  Self.WaitForPainters([&] { return Self.DrawPainter != P || P->Terminated() || P->Painted(); });
  Self.PaintBitmap(ACanvas, R, Self.GetBitmap());
}

void TGIFPicture::StopDrawPainter() {
  WaitForPainters([this] {
    TLock L(Painters.Lock);
    TGIFPainter* P = DrawPainter;
    if (P == nullptr) return true;
    P->Stop();
    if (!P->Threaded()) return true;
    if (!P->Ended()) return false;
    for (const auto& Item : Painters.Items)
      if (Item.get() == P) {
        const std::shared_ptr<TGIFPainter> Keep = Item;
        PainterEnded(Keep);
        break;
      }
    return DrawPainter == nullptr;
  });
}

void TGIFPicture::StopDraw() {
  StopDrawPainter();
  FreeBitmap();
}

void TGIFPicture::StopAllPainters() {
  WaitForPainters([this] {
    TLock L(Painters.Lock);
    const auto Items = Painters.Items;
    bool Running = false;
    for (auto It = Items.rbegin(); It != Items.rend(); ++It) {
      (*It)->Stop();
      if (!(*It)->Threaded()) continue;
      if ((*It)->Ended())
        PainterEnded(*It);
      else
        Running = true;
    }
    return !Running;
  });
  FreeBitmap();
}

void TGIFPicture::SetAnimationSpeed(int32_t Value) {
  Value = std::clamp(Value, 0, 1000);
  if (Value == AnimationSpeed) return;
  AnimationSpeed = Value;
  TLock L(Painters.Lock);
  if (DrawPainter != nullptr) DrawPainter->SetAnimationSpeed(Value);
}

}  // namespace mq
