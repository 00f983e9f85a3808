// The picture viewer: one listed file, or one picture in memory, in a modal window of its own,
// at actual size with scroll bars (mode 0), stretched to the window (1), fitted to it keeping the
// aspect ratio (3), or on the whole screen (TfrmBorderless). It is a viewer component with its own
// title ("Vistrane Version 7.03.00"), its own small settings file "qview.ini" beside the
// executable and its own error class. The launchers of UVistrane2.h create and show it:
//
//   TfrmSimple Viewer;
//   Viewer.SetSaveEnabled(false);
//   Viewer.LoadPicture(FileName);   // or SetViewerPicture(Graphic, "")
//   Viewer.ShowModal();             // raises "Picture not loading." for a file nothing could read
//   Viewer.FormDestroy();           // writes "qview.ini"; the destructor does it otherwise
//
// The geometry of the window and of the picture in it is computed by the plain functions below.
#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>

#include "app/WBorderless.h"
#include "picture/CAspectRect.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Graphics.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;

namespace mq {

class TPxDIB;
class TViewerPaintBox;
class TViewerScrollBox;
class TViewerStatusBar;
class TWidgetCanvas;

MQ_DECLARE_EXCEPTION(EQVTypeVistrane, Exception);

// What the last file load found; the window shows only the bit count.
struct TQVRecordGraphicFileInformation {
  int32_t FormatID = 21;  // "unknown" until a load succeeds
  std::string FormatName;
  int32_t FileSize = 0;   // the low 32 bits of the size; 0 above 4 GB
  int32_t FileSizeKB = 0;
  int32_t BitsPerPixel = 0;  // 1, 4, 8, 24, or -1 for other pixel formats
  float HeightRatio = 0;     // height / width
  std::string FileName;
};
extern TQVRecordGraphicFileInformation GraphicFileInformation;

// The save-as settings of the viewer component; only SaveEnabled matters here, and the
// launchers always set it false.
class TQVSaveConfig : public TObject {
 public:
  MQ_CLASSNAME(TQVSaveConfig)
  std::string SaveFolder;
  bool SaveEnabled = false;
  std::string SaveFileName;
  uint8_t SaveFormat = 0;  // 0 BMP, 4 JPEG, 6 PNG
};

// The error state of the viewer module.
extern bool ViewerSucceeded;
extern std::string ViewerErrorMessage;
extern std::string ViewerErrorMethod;
extern bool RaiseViewerErrors;

// Records the error and, while RaiseViewerErrors is true, raises EQVTypeVistrane with Message.
void RaiseViewerError(const std::string& Message, const std::string& MethodName);
// "Vistrane Version 7.03.00".
std::string GetViewerTitle();
// "qview.ini" in the program folder.
std::string QViewIniFileName();
// Reads FileName into DIB (the imaging layer first, then the program's readers) and fills Info;
// false when nothing could read it (Info then holds only the file name).
bool ReadPictureFile(TPxDIB& DIB, const std::string& FileName, TQVRecordGraphicFileInformation& Info);

// ---- Geometry ----

// The viewer window's outer size against the work area: a window wider and higher than the
// work area becomes 0.97 of it; one only wider becomes 0.97 of its width and grows by the
// horizontal bar's height, then one (now) higher becomes 0.97 of its height and grows by the
// vertical bar's width.
void FitViewerWindow(int32_t& Width, int32_t& Height, int32_t WorkWidth, int32_t WorkHeight, int32_t HorzBarHeight,
                     int32_t VertBarWidth);
// The paint box at actual size in an AreaWidth x AreaHeight scroll box: centred while the
// picture is smaller both ways; a picture at least as wide starts at the left and is centred
// vertically above the horizontal bar, one at least as high starts at the top and is centred
// horizontally beside the vertical bar; never at a negative offset.
TRect ActualSizeBox(int32_t Width, int32_t Height, int32_t AreaWidth, int32_t AreaHeight, int32_t HorzBarHeight,
                    int32_t VertBarWidth);
// The picture fitted into the area keeping its aspect ratio, enlarging allowed; every side at
// least 1 pixel.
TARSize FittedPictureSize(int32_t Width, int32_t Height, int32_t AreaWidth, int32_t AreaHeight);
// Where a Width x Height picture sits centred in a BoxWidth x BoxHeight box (never negative).
TPoint CentredOffset(int32_t Width, int32_t Height, int32_t BoxWidth, int32_t BoxHeight);

class TfrmSimple : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmSimple(QWidget* Owner = nullptr);
  ~TfrmSimple() override;

  QMenuBar* mMainMenu = nullptr;
  QMenu* mFile = nullptr;
  QAction* mSaveAs = nullptr;
  QAction* mVersion = nullptr;
  QAction* mClose = nullptr;
  QMenu* mView = nullptr;
  QAction* mStretch = nullptr;
  QAction* mAspect = nullptr;
  QAction* mFullScreen = nullptr;
  QAction* mtest = nullptr;  // hidden
  QMenu* mPopupMenu = nullptr;
  QAction* pmStretch = nullptr;
  QAction* pmAspect = nullptr;
  QAction* pmFullScreen = nullptr;
  QAction* pmClose = nullptr;
  TViewerScrollBox* ScrollBox = nullptr;
  TViewerPaintBox* PaintBox = nullptr;
  TViewerStatusBar* StatusBar = nullptr;
  QLabel* StatusPanels[5] = {};  // the three keys, the picture information, an empty panel

  // Raises EQVTypeVistrane "不正なファイル名です。" for an empty name or one that names no file.
  // A file that nothing can read is not an error here: the window refuses to show.
  void LoadPicture(const std::string& FileName);
  // A picture in memory with the caption Title (empty: the viewer's title).
  void SetViewerPicture(const TGraphic* Graphic, const std::string& Title);
  // Raises EQVTypeVistrane "不正な画像オブジェクトです。" for no graphic or an empty one.
  void LoadPictureBasic(const TGraphic* Graphic);
  void SetViewerTitle(const std::string& Text);
  void SetSaveEnabled(bool Enabled);
  // Readies the window for the picture (raising "Picture not loading." without one, and the
  // window is not shown), then shows it modally.
  int ShowModal();
  // Writes "qview.ini"; once only. Raises when the file cannot be written.
  void FormDestroy();

  uint8_t DisplayMode() const { return FDisplayMode; }
  bool PopupShown() const { return FPopupShown; }
  const TPxDIB* SourceDIB() const { return FSourceDIB.get(); }
  const TPxDIB* DrawDIB() const { return FDrawDIB.get(); }
  int32_t JpegQuality() const { return FJpegQuality; }
  int32_t PngCompress() const { return FPngCompress; }
  const TQVSaveConfig& SaveConfig() const { return *FSaveConfig; }

  // The commands.
  void mStretchClick();
  void mAspectClick();
  void mFullScreenClick();
  void mVersionClick();
  void mtestClick();
  // Opening the view menu (Popup false) or the popup menu (true).
  void MenuPopup(bool Popup);
  void PictureClick();
  // True when the key was the window's.
  bool FormKeyDown(int Key, Qt::KeyboardModifiers Shift);
  // Delta as the wheel reports it: positive for the wheel turned away from the user.
  void FormMouseWheel(int Delta);
  void SizeViewerWindow(int32_t Width, int32_t Height);
  void LayoutViewerPicture();

  void done(int Result) override;

 protected:
  void showEvent(QShowEvent* E) override;
  bool eventFilter(QObject* Watched, QEvent* E) override;

 private:
  void FormCreate();
  void FormShow();
  void FormClose();
  void MakePictures();
  void RedrawFittedPicture();
  void PaintBoxPaint(TWidgetCanvas& Canvas);
  void SetInfoPanel(const std::string& Text);
  // Runs a handler of a Qt event; an error is shown in the error box, as nothing may leave
  // an event handler.
  template <class F> void Handle(F&& Fn);

  int32_t FJpegQuality = 80;
  std::unique_ptr<TPxDIB> FSourceDIB;
  std::unique_ptr<TPxDIB> FDrawDIB;
  uint8_t FDisplayMode = dmActualSize;
  bool FPopupShown = false;
  std::unique_ptr<TQVSaveConfig> FSaveConfig;
  int32_t FPngCompress = -1;
  bool FSourceEmpty = true;  // no picture has been read or handed in
  bool FDestroyed = false;
};

}  // namespace mq
