/*
 * Runs picture effects from a source picture to a destination, both held by the effect and brought
 * to 24 bits before work starts. Execute first goes through CommonInitialize, which clears the
 * last run's status, checks the source and resets the destination; the effect's own work then runs
 * inside RunWork, which records times, cancellation and failure. Row and tile loops call NextRow
 * to pump messages and test for cancellation, and report through Step. Errors are stored in the
 * status fields before they are raised, so a caller can read them after catching. The pictures can
 * cache row pointers, which must be dropped whenever their pixel storage may change.
 */
#include "picture/CGraphicEffect.h"

#include <exception>

#include "picture/CGraphicEffectKernels.h"
#include "picture/UResampling.h"
#include "platform/core/Thread.h"
#include "support/UApplicationCommon.h"

namespace mq {

namespace {

TGEMessagePump& Pump() {
  // One pump serves all effects; being a local static, it is built on first use, whatever the
  // order of static initialization.
  static TGEMessagePump P;
  return P;
}

const char* const InvalidParameterText = "無効なパラメータ";
const char* const UserAbortText = "ユーザーにより中断";
const char* const InitPrefix = "CommonInitialize:";

}  // namespace

void SetGraphicEffectPump(TGEMessagePump P) { Pump() = std::move(P); }

void PumpGraphicEffectMessages() {
  if (Pump()) Pump()();
}

// ---------------------------------------------------------------------------------------------

void TGEInternalGraphic::ClearLineCaches() {
  CurrentLine = nullptr;
  LineCache.clear();
  ReadLineCache.clear();
}

void TGEInternalGraphic::Assign(const TPersistent* Source) {
  ClearLineCaches();
  TPxDIB::Assign(Source);
}

void TGEInternalGraphic::SetWidth(int32_t Value) {
  if (Value != GetWidth()) ClearLineCaches();
  TPxDIB::SetWidth(Value);
}

void TGEInternalGraphic::SetHeight(int32_t Value) {
  ClearLineCaches();
  TPxDIB::SetHeight(Value);
}

void TGEInternalGraphic::Make24Bit() {
  if (GetPixelFormat() != pxPf24Bit) {
    ClearLineCaches();
    SetPixelFormat(pxPf24Bit);
  }
}

void TGEInternalGraphic::ResizeImage(int32_t W, int32_t H) {
  if (W < 1 || H < 1) RaiseError("ResizeImage,Invalid size");
  // An unchanged size keeps the old pixels and the caches; nothing is cleared.
  if (GetWidth() == W && GetHeight() == H) return;
  SetWidth(W);
  SetHeight(H);
}

void TGEInternalGraphic::SelectLine(int32_t Row) { CurrentLine = GetScanLine(Row); }

void TGEInternalGraphic::BuildLineCache() {
  LineCache.clear();
  LineCache.resize(static_cast<size_t>(GetHeight()));
  for (int32_t Y = 0; Y < GetHeight(); ++Y) LineCache[Y] = GetScanLine(Y);
  // Once the picture is private its writable rows serve for reading too.
  ReadLineCache.assign(LineCache.begin(), LineCache.end());
}

void TGEInternalGraphic::BuildReadLineCache() {
  // Leaves LineCache alone, so after this call by itself GetPixel works while SetPixel still
  // raises.
  ReadLineCache.clear();
  ReadLineCache.resize(static_cast<size_t>(GetHeight()));
  for (int32_t Y = 0; Y < GetHeight(); ++Y) ReadLineCache[Y] = GetScanLineRead(Y);
}

// Needs a built cache and coordinates inside the picture. The pixel's first byte becomes the low
// byte of the colour: bytes 10 20 30 (hex) give 0x302010. SetPixelInLine writes the same order
// back.
TColor TGEInternalGraphic::GetPixel(int32_t X, int32_t Y) const {
  if (ReadLineCache.empty()) RaiseError("no cache");
  const uint8_t* P = ReadLineCache[Y] + 3 * int64_t{X};
  return P[0] | (P[1] << 8) | (P[2] << 16);
}

void TGEInternalGraphic::SetPixel(int32_t X, int32_t Y, TColor Color) {
  if (LineCache.empty()) RaiseError("no cache");
  SetPixelInLine(LineCache[Y], X, Color);
}

void TGEInternalGraphic::SetPixelInLine(uint8_t* Line, int32_t X, TColor Color) {
  uint8_t* P = Line + 3 * int64_t{X};
  P[0] = static_cast<uint8_t>(Color);
  P[1] = static_cast<uint8_t>(Color >> 8);
  P[2] = static_cast<uint8_t>(Color >> 16);
}

void TGEInternalGraphic::SetPixelInCurrentLine(int32_t X, TColor Color) { SetPixelInLine(CurrentLine, X, Color); }

const uint8_t* TGEInternalGraphic::ReadRow(int32_t Y) const {
  return ReadLineCache.empty() ? GetScanLineRead(Y) : ReadLineCache[Y];
}

// A neighbour outside the given Width or Height is replaced by the centre's own column or row, so
// nine samples are always added and the divisor stays the same at the edges. With X = 0 the
// columns read are 0, 0 and 1. Sums[0] takes the pixel's third byte and Sums[2] its first.
void TGEInternalGraphic::Sum3x3(int32_t X, int32_t Y, int32_t (&Sums)[3], int32_t Height, int32_t Width) const {
  Sums[0] = Sums[1] = Sums[2] = 0;
  for (int32_t DY = -1; DY <= 1; ++DY) {
    const int32_t R = (Y + DY < 0 || Y + DY >= Height) ? Y : Y + DY;
    const uint8_t* Row = ReadRow(R);
    for (int32_t DX = -1; DX <= 1; ++DX) {
      const int32_t C = (X + DX < 0 || X + DX >= Width) ? X : X + DX;
      const uint8_t* P = Row + 3 * int64_t{C};
      Sums[0] += P[2];
      Sums[1] += P[1];
      Sums[2] += P[0];
    }
  }
}

// ---------------------------------------------------------------------------------------------

TGECustomGraphicEffect::TGECustomGraphicEffect() : Destination_(std::make_unique<TGEInternalGraphic>()) {
  Destination_->Make24Bit();
  ResetStatus();
}

TGECustomGraphicEffect::~TGECustomGraphicEffect() = default;

void TGECustomGraphicEffect::SetSource(const TPxDIB* Value) {
  if (!Source_) {
    Source_ = std::make_unique<TGEInternalGraphic>();
    Source_->Make24Bit();
  }
  // The assigned picture may bring another pixel format; CommonInitialize converts it again before
  // the run.
  Source_->Assign(Value);
}

void TGECustomGraphicEffect::ResetStatus() {
  StartTick_ = EndTick_ = 0;
  ProgressInterval_ = ProgressCounter_ = 0;
  SourceLine_ = nullptr;
  DestLine_ = nullptr;
  Status_ = gesOK;
  StatusMessage_.clear();
  StatusDetail_.clear();
}

void TGECustomGraphicEffect::SetError(const std::string& Detail, const std::string& Text) {
  Status_ = gesError;
  StatusMessage_ = Text;
  StatusDetail_ = Detail;
  RaiseError(Text);
}

// Without Raise the refusal shows in the status alone, and the caller must return by itself.
void TGECustomGraphicEffect::SetInvalidParameter(const std::string& Detail, bool Raise) {
  Status_ = gesInvalidParameter;
  StatusMessage_ = InvalidParameterText;
  StatusDetail_ = Detail;
  if (Raise) RaiseError(InvalidParameterText);
}

// Cancelling is not an error: nothing is raised, and the caller learns of it from the status.
void TGECustomGraphicEffect::SetUserAbort(const std::string& Detail) {
  Status_ = gesAborted;
  StatusDetail_ = Detail;
  StatusMessage_ = UserAbortText;
}

void TGECustomGraphicEffect::Notify(uint8_t Kind, int32_t Value) {
  if (OnProgress_) OnProgress_(this, Kind, Value);
}

void TGECustomGraphicEffect::ProgressBegin(int32_t Min, int32_t Max) {
  // The interval is the number of Step calls passed over between two reports. In mode 1 a Max of
  // 100 gives 10, so positions 11, 22, 33 and so on are reported; a Max below 10 gives 0, which
  // reports every row.
  if (ProgressMode_ == 0)
    ProgressInterval_ = 0;
  else if (ProgressMode_ == 1)
    ProgressInterval_ = Max / 10;
  Notify(gpkPosition, 0);
  Notify(gpkMinimum, Min);
  Notify(gpkMaximum, Max);
}

void TGECustomGraphicEffect::Step(int32_t Row) {
  if (!OnProgress_) return;
  if (ProgressCounter_ == ProgressInterval_) {
    Notify(gpkPosition, Row + 1);
    ProgressCounter_ = 0;
  } else {
    ++ProgressCounter_;
  }
}

void TGECustomGraphicEffect::SelectLines(int32_t Row) {
  SourceLine_ = Source_->GetScanLineRead(Row);
  DestLine_ = Destination_->GetScanLine(Row);
}

void TGECustomGraphicEffect::CommonInitialize() {
  ResetStatus();
  // The tests rely on SetError not returning, since the next line already uses Source_.
  if (!Source_) SetError(ClassName(), std::string(InitPrefix) + "Source object is nil");
  if (Source_->GetEmpty()) SetError(ClassName(), std::string(InitPrefix) + "Source object is empty");
  if (!Destination_) SetError(ClassName(), std::string(InitPrefix) + "Destination object is nil");
  std::string Failure;
  try {
    Source_->Make24Bit();
    Destination_->Make24Bit();
  } catch (const std::exception& E) {
    Failure = E.what();
  }
  if (!Failure.empty()) SetError(ClassName(), InitPrefix + Failure);
  bool ResetFailed = false;
  try {
    // Drops the previous result; the effect gives the destination its real size later.
    Destination_->ResizeImage(ResetSize_, ResetSize_);
  } catch (const std::exception&) {
    ResetFailed = true;
  }
  if (ResetFailed) SetError(ClassName(), std::string(InitPrefix) + "転送先オブジェクトの初期化に失敗しました。");
  ProgressBegin(0, Source_->GetHeight());
}

void TGECustomGraphicEffect::Execute() { CommonInitialize(); }

void TGECustomGraphicEffect::RunWork(const std::function<void()>& Work) {
  std::string Failure;
  bool Failed = false;
  try {
    StartTick_ = GetTickCount();
    Work();
    // Cancellation is looked at once Work has returned normally; an exception from Work ends as
    // gesError instead.
    if (IsCancelled()) SetUserAbort(ClassName());
  } catch (const std::exception& E) {
    Failed = true;
    Failure = E.what();
  }
  // Taken before SetError raises, so a failed run has its end time too.
  EndTick_ = GetTickCount();
  if (Failed) SetError(ClassName(), Failure);
}

bool TGECustomGraphicEffect::NextRow() {
  // Messages go first, so that a cancel request made while they are handled stops the loop at this
  // very row.
  PumpGraphicEffectMessages();
  return !IsCancelled();
}

int32_t TGECustomGraphicEffect::ForEachRow(int32_t Count, const std::function<void(int64_t, int64_t)>& Work,
                                           const std::function<void(int32_t)>& After) {
  return RowsInGroups(
      Count, [this](int32_t) { return NextRow(); }, Work,
      [&](int32_t Y) {
        // A given After takes the place of Step, so it has to call Step itself if progress is to
        // be reported.
        if (After)
          After(Y);
        else
          Step(Y);
      });
}

int32_t TGECustomGraphicEffect::ForEachTile(int32_t Count, int32_t Columns, int32_t TileColumns,
                                            const std::function<void(int32_t, int32_t, int32_t, int32_t)>& Work,
                                            const std::function<void(int32_t)>& After) {
  return TilesInGroups(
      Count, Columns, TileColumns, [this](int32_t) { return NextRow(); }, Work,
      [&](int32_t Y) {
        if (After)
          After(Y);
        else
          Step(Y);
      });
}

// ---------------------------------------------------------------------------------------------

void TGEResample::Execute() {
  // Runs before the size tests, so even a refused run has already reset the destination.
  TGECustomGraphicEffect::Execute();
  // Negative sizes are refused with zero: the container would read a negative height as a
  // request for top-down rows and hand back a picture of another size than asked.
  if (NewWidth_ < 1 || NewHeight_ < 1) SetInvalidParameter(ClassName(), true);
  if (Source_->GetWidth() == NewWidth_ && Source_->GetHeight() == NewHeight_) {
    // An equal size is no exception: the status becomes gesInvalidParameter and the destination
    // holds no resampled picture, so callers must check the status.
    SetInvalidParameter(ClassName(), false);
    return;
  }
  RunWork([this] {
    // Progress counts percent here, replacing the maximum that CommonInitialize took from the
    // source's height.
    Notify(gpkMaximum, 100);
    Resample(*Source_, *Destination_, NewWidth_, NewHeight_,
             [this](int32_t Percent) {
               PumpGraphicEffectMessages();
               Step(Percent);
             },
             Cancel_);
  });
}

}  // namespace mq
