// The full-screen window: one picture on the whole screen, without border or caption, over the
// desktop colour, in the picture viewer's three display modes (actual size with scrolling,
// stretched to the screen, fitted to it keeping the aspect ratio). The viewer hands it a copy of
// its picture and its mode, and takes the mode back:
//
//   TfrmBorderless Full;
//   Full.SetBorderlessMode(Mode);
//   Full.SetBorderlessImage(Bitmap);
//   Full.ShowModal();              // raises EBLTypeBorderless when no picture was given
//   Mode = Full.DisplayMode();
//
// F5 and F6 switch the mode; every other key, a click and the popup's "閉じる" close it.
#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>

#include "platform/core/SysUtils.h"
#include "platform/graphics/Graphics.h"

class QAction;
class QMenu;

namespace mq {

class TViewerPaintBox;
class TViewerScrollBox;
class TWidgetCanvas;

MQ_DECLARE_EXCEPTION(EBLTypeBorderless, Exception);

// The display modes of both picture windows; the fitted mode is dmRedrawing only while the
// fitted picture is being made.
constexpr uint8_t dmActualSize = 0, dmStretch = 1, dmAspect = 3, dmRedrawing = 4;
// What a mode command (F5 stretched, F6 fitted) makes of the current mode: that mode, or back to
// actual size when it is that mode already.
inline uint8_t ToggleDisplayMode(uint8_t Current, uint8_t Mode) { return Current == Mode ? dmActualSize : Mode; }

// Where a picture window puts its paint box: aligned to the whole scroll box, or at Box (in
// the scroll box's content coordinates), and the scroll ranges.
struct TPictureLayout {
  bool Aligned = false;
  TRect Box;
  int32_t HorzRange = 0, VertRange = 0;
  bool operator==(const TPictureLayout&) const = default;
};

// The full-screen layout of a Width x Height picture on a ScreenWidth x ScreenHeight screen;
// false (nothing to lay out) for a mode other than 0, 1 and 3.
bool BorderlessLayout(uint8_t Mode, int32_t ScreenWidth, int32_t ScreenHeight, int32_t Width, int32_t Height,
                      TPictureLayout& Layout);

class TfrmBorderless : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmBorderless(QWidget* Owner = nullptr);
  ~TfrmBorderless() override;

  TViewerScrollBox* ScrollBox = nullptr;
  TViewerPaintBox* PaintBox = nullptr;
  QMenu* mPopupMenu = nullptr;
  QAction* pmStretch = nullptr;
  QAction* pmAspect = nullptr;
  QAction* pmClose = nullptr;

  void SetBorderlessMode(uint8_t Mode) { FDisplayMode = Mode; }
  // Takes a copy of Bitmap.
  void SetBorderlessImage(const TBitmap& Bitmap);
  uint8_t DisplayMode() const { return FDisplayMode; }
  const TBitmap& BorderlessImage() const { return *FBorderlessImage; }
  bool PopupShown() const { return FPopupShown; }

  // Checks that a picture was given (EBLTypeBorderless otherwise, and the window is not shown),
  // then shows the window on the whole primary screen until it closes.
  int ShowModal();

  // The commands.
  void pmStretchClick();
  void pmAspectClick();
  void mPopupMenuPopup();
  void PictureClick();
  void FormKeyDown(int Key);
  // Delta as the wheel reports it: positive for the wheel turned away from the user.
  void FormMouseWheel(int Delta);
  void LayoutBorderlessImage();

  void done(int Result) override;

 protected:
  void showEvent(QShowEvent* E) override;
  bool eventFilter(QObject* Watched, QEvent* E) override;

 private:
  void FormShow();
  void PaintBoxPaint(TWidgetCanvas& Canvas);

  uint8_t FDisplayMode = dmActualSize;
  std::unique_ptr<TBitmap> FBorderlessImage;
  bool FPopupShown = false;
};

}  // namespace mq
