// The GIF animation viewer: an animated GIF file plays in a modal window sized to the picture,
// with a track bar under it that sets the playback speed (10..100 percent, 50 at the start). The
// launcher ShowGifAnimation (UVistrane2.h) owns it:
//
//   TfrmGifAnimation Form;
//   Form.SetGifFileName(FileName);        // loads the file with the GIF class; raises on failure
//   if (Form.GetGifFrameCount() >= 2) Form.ShowModal();
//   else { TPxDIB DIB; Form.CopyFirstGifFrame(DIB); ... }   // the picture viewer shows it
//
// The codec's painter thread plays the frames into the picture's cached bitmap; the window
// repaints from that bitmap when the picture's change notice comes, which is always on the main
// thread. Esc, Return and a click without movement close the window; dragging the picture moves
// it (not while maximised).
#pragma once

#include <QDialog>
#include <QObject>
#include <cstdint>
#include <memory>
#include <string>

#include "codecs/GIFPicture.h"
#include "platform/graphics/Graphics.h"

class QFrame;
class QSlider;

namespace mq {

class TPxDIB;
class TViewerPaintBox;
class TViewerScrollBox;

// Runs the GIF painters' calls for the main thread from Qt's event loop: every queued call posts
// one event to the main thread, which runs the queue. Installed once at start-up
// (SetGIFDispatcher) before any picture plays, and uninstalled only after every picture is gone.
class TQtGIFDispatcher : public TGIFCallQueue {
 public:
  // Made on the main thread.
  TQtGIFDispatcher() = default;

 protected:
  void Notify() override;

 private:
  // Lives on the main thread; its posted calls go with it, so none outlives the dispatcher.
  QObject Context_;
};

class TfrmGifAnimation : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmGifAnimation(QWidget* Owner = nullptr);
  // Stops the picture's painters and waits for them.
  ~TfrmGifAnimation() override;

  TViewerScrollBox* ScrollBox = nullptr;  // the window's own scrolling, above the track bar
  TViewerPaintBox* Image = nullptr;       // the picture, at (0, 0) of its own size
  QFrame* pnlTrackBase = nullptr;         // 29 pixels at the bottom
  QSlider* TrackBar1 = nullptr;           // the speed in percent

  // Loads the file with the GIF class, whatever its extension says; a file that is not a GIF
  // (or cannot be read) raises, and no picture is kept.
  void SetGifFileName(const std::string& FileName);
  const std::string& GetGifFileName() const { return GifFileName; }
  // The frames of the loaded picture; -1 without one.
  int32_t GetGifFrameCount() const;
  // DIB takes the picture's bitmap of its first frame; false (and DIB cleared) when there is no
  // picture or its first frame has no pixels.
  bool CopyFirstGifFrame(TPxDIB& DIB);
  // Sizes and places the window for the picture and starts the animation (raising, with the
  // window not shown, when the picture cannot be rendered), then shows it modally.
  int ShowModal();

  TGIFPicture* Picture() const { return FPicture.get(); }
  int32_t GetLeftPressed() const { return LeftPressed; }
  TColor GetBackColor() const { return BackColor; }

  // The commands.
  void TrackBar1Change();
  // True when the key was the window's (Esc and Return close it).
  bool FormKeyDown(int Key);
  // Delta as the wheel reports it: positive for the wheel turned away from the user.
  void FormMouseWheel(int Delta);

 protected:
  bool eventFilter(QObject* Watched, QEvent* E) override;

 private:
  void FormCreate();
  void FormShow();
  // The mouse on the picture or on the window around it; true when the event was the window's.
  bool PictureMouse(QEvent* E);

  std::string GifFileName;
  int32_t LeftPressed = 0;  // 1 once the left button was pressed on the picture or the window
  TColor BackColor = clBackground;
  std::unique_ptr<TGIFPicture> FPicture;
  QPoint FPressAt;        // where the left button went down, in global coordinates
  bool FDragged = false;  // the window manager took this press to move the window
};

}  // namespace mq
