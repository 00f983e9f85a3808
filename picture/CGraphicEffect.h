// The image effects. An effect takes a shared copy of a source picture, a few parameters, an
// optional cancel flag and an optional progress event, and makes its Destination picture when it
// is executed. Every run has the same life: common checks and set-up, timing, progress in rows,
// the message pump and the cancel test before every row, one status with a message, and every
// failure raised again as the program's general error.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "picture/PxDIB.h"

namespace mq {

enum TGEStatus : uint8_t {
  gesOK = 0,                // ran, or nothing to do
  gesAborted = 1,           // the cancel flag was seen
  gesError = 2,             // failed (always raised)
  gesInvalidParameter = 3,  // out of range (raised), or asks for no change (not raised)
};

constexpr uint8_t gpkMinimum = 0;
constexpr uint8_t gpkMaximum = 1;
constexpr uint8_t gpkPosition = 2;

using TGEProgressEvent = std::function<void(TObject* Sender, uint8_t Kind, int32_t Value)>;

// The effects run on the main thread and let the user's input through while they work; the
// program installs its message pump here (the default does nothing).
using TGEMessagePump = std::function<void()>;
void SetGraphicEffectPump(TGEMessagePump Pump);
void PumpGraphicEffectMessages();

// The working picture of an effect: a container with row tables.
class TGEInternalGraphic : public TPxDIB {
 public:
  MQ_CLASSNAME(TGEInternalGraphic)
  TGEInternalGraphic() = default;

  uint8_t* CurrentLine = nullptr;
  std::vector<uint8_t*> LineCache;            // writable rows (the picture's private copy)
  std::vector<const uint8_t*> ReadLineCache;  // rows for reading only: never copies

  // New data drops the row tables, whose pointers would dangle otherwise.
  void Assign(const TPersistent* Source) override;
  void SetWidth(int32_t Value) override;
  void SetHeight(int32_t Value) override;

  void Make24Bit();
  // Raises "ResizeImage,Invalid size" below 1; keeps the pixels when the size is already W x H.
  void ResizeImage(int32_t W, int32_t H);
  void SelectLine(int32_t Row);
  void BuildLineCache();
  void BuildReadLineCache();
  void ClearLineCaches();

  // Pixels as blue, green, red bytes (0x00RRGGBB as an integer) through the row tables; "no
  // cache" without them. No bounds check: callers stay inside the picture.
  TColor GetPixel(int32_t X, int32_t Y) const;
  void SetPixel(int32_t X, int32_t Y, TColor Color);
  static void SetPixelInLine(uint8_t* Line, int32_t X, TColor Color);
  void SetPixelInCurrentLine(int32_t X, TColor Color);
  // Red, green and blue sums of the 3 x 3 neighbourhood; a row or column outside the picture
  // counts the centre's again.
  void Sum3x3(int32_t X, int32_t Y, int32_t (&Sums)[3], int32_t Height, int32_t Width) const;

 private:
  const uint8_t* ReadRow(int32_t Y) const;
};

class TGECustomGraphicEffect : public TObject {
 public:
  MQ_CLASSNAME(TGECustomGraphicEffect)
  TGECustomGraphicEffect();
  ~TGECustomGraphicEffect() override;
  TGECustomGraphicEffect(const TGECustomGraphicEffect&) = delete;
  TGECustomGraphicEffect& operator=(const TGECustomGraphicEffect&) = delete;

  virtual void Step(int32_t Row);
  virtual void SelectLines(int32_t Row);
  virtual void Execute();

  // Shares Value's pixels until either side writes.
  void SetSource(const TPxDIB* Value);
  TGEInternalGraphic* Source() const { return Source_.get(); }
  TGEInternalGraphic* Destination() const { return Destination_.get(); }
  void SetCancel(const bool* Value) { Cancel_ = Value; }
  void SetOnProgress(TGEProgressEvent Value) { OnProgress_ = std::move(Value); }
  void SetProgressMode(uint8_t Value) { ProgressMode_ = Value; }

  TGEStatus Status() const { return Status_; }
  const std::string& StatusMessage() const { return StatusMessage_; }
  const std::string& StatusDetail() const { return StatusDetail_; }
  uint32_t StartTick() const { return StartTick_; }
  uint32_t EndTick() const { return EndTick_; }

 protected:
  void ResetStatus();
  [[noreturn]] void SetError(const std::string& Detail, const std::string& Text);
  void SetInvalidParameter(const std::string& Detail, bool Raise);
  void SetUserAbort(const std::string& Detail);
  bool IsCancelled() const { return Cancel_ != nullptr && *Cancel_; }
  void Notify(uint8_t Kind, int32_t Value);
  void ProgressBegin(int32_t Min, int32_t Max);
  void CommonInitialize();
  // The handler around every effect's work: ticks, the closing cancel test, and any exception
  // turned into gesError and raised again with its message.
  void RunWork(const std::function<void()>& Work);
  // Before every row: the message pump, then the cancel test (true: go on).
  bool NextRow();
  // The rows [0, Count): NextRow before each, Work over groups of accepted rows (on several
  // threads: each row is one range's alone), then After(row) in row order, Step when After is
  // empty. Returns the rows done (Count unless cancelled).
  int32_t ForEachRow(int32_t Count, const std::function<void(int64_t Begin, int64_t End)>& Work,
                     const std::function<void(int32_t)>& After = {});
  // The same over rectangles of the rows and of the columns [0, Columns), TileColumns wide.
  int32_t ForEachTile(int32_t Count, int32_t Columns, int32_t TileColumns,
                      const std::function<void(int32_t Y0, int32_t Y1, int32_t X0, int32_t X1)>& Work,
                      const std::function<void(int32_t)>& After = {});

  std::unique_ptr<TGEInternalGraphic> Source_;
  std::unique_ptr<TGEInternalGraphic> Destination_;
  uint16_t ResetSize_ = 32;
  const bool* Cancel_ = nullptr;
  std::string StatusDetail_;
  std::string StatusMessage_;
  TGEStatus Status_ = gesOK;
  uint32_t StartTick_ = 0;
  uint32_t EndTick_ = 0;
  TGEProgressEvent OnProgress_;
  uint8_t ProgressMode_ = 1;
  int32_t ProgressInterval_ = 0;
  int32_t ProgressCounter_ = 0;
  const uint8_t* SourceLine_ = nullptr;
  uint8_t* DestLine_ = nullptr;
};

class TGEResample : public TGECustomGraphicEffect {
 public:
  MQ_CLASSNAME(TGEResample)
  TGEResample() = default;
  void SetNewHeight(int32_t Value) { NewHeight_ = Value; }
  void SetNewWidth(int32_t Value) { NewWidth_ = Value; }
  void Execute() override;

 private:
  int32_t NewHeight_ = 0;
  int32_t NewWidth_ = 0;
};

class TGESharpness : public TGECustomGraphicEffect {
 public:
  MQ_CLASSNAME(TGESharpness)
  TGESharpness() = default;
  void SetSharpness(uint16_t Value);  // above 255: "無効なパラメータ", not stored
  void Execute() override;

 private:
  uint16_t Sharpness_ = 0;
};

class TGEGamma : public TGECustomGraphicEffect {
 public:
  MQ_CLASSNAME(TGEGamma)
  TGEGamma() = default;
  void SetGamma(float Value) { Gamma_ = Value; }
  void Execute() override;
  const uint8_t (&Table() const)[256] { return Table_; }

 private:
  float Gamma_ = 0.0f;
  uint8_t Table_[256]{};
};

class TGEGaussianBlur : public TGECustomGraphicEffect {
 public:
  MQ_CLASSNAME(TGEGaussianBlur)
  TGEGaussianBlur() = default;
  void SetRadius(int32_t Value);  // outside 1..30: "無効なパラメータ", not stored
  void Execute() override;

 private:
  int32_t Radius_ = 0;
};

// Quarter turns, clockwise on screen for positive angles.
class TGERotate : public TGECustomGraphicEffect {
 public:
  MQ_CLASSNAME(TGERotate)
  TGERotate() = default;
  void SetAngle(int32_t Value) { Angle_ = Value; }
  void Execute() override;

 private:
  int32_t Angle_ = 0;
};

// Any angle, bilinear, into the rotated picture's bounding box; corners in BackColor.
class TGERotateEx : public TGECustomGraphicEffect {
 public:
  MQ_CLASSNAME(TGERotateEx)
  TGERotateEx() = default;
  void SetAngle(float Value) { Angle_ = Value; }
  void SetBackColor(TColor Value) { BackColor_ = Value; }
  void Execute() override;

 private:
  float Angle_ = 0.0f;
  TColor BackColor_ = clWhite;
};

}  // namespace mq
