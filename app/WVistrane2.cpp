/*
 * Loads a picture, or takes one handed over, and shows it at actual size, stretched, fitted or
 * full screen. Loading fills FSourceDIB, the picture as read, and FDrawDIB, which fitted mode
 * replaces by a scaled one; FDisplayMode decides which of them is laid out and painted. The order
 * is construct, load, ShowModal: FormShow checks and sizes, showEvent lays out, and a resize or
 * change of mode lays out again. Closing releases both pictures, so another showing needs a new
 * load. Errors in loading go through RaiseViewerError into globals shared by all viewer windows.
 */
#include "app/WVistrane2.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/UGeneric.h"
#include "app/ViewerControls.h"
#include "picture/PxDIB.h"
#include "picture/ULoadGraphic.h"
#include "picture/ULoadImage.h"
#include "platform/core/Format.h"
#include "platform/core/IniFiles.h"
#include "platform/ui/UiSeam.h"
#include "platform/ui/WindowPlacement.h"
#include "support/UApplicationCommon.h"
#include "support/UExportUtility.h"
#include "support/UFileSystem.h"

namespace mq {

TQVRecordGraphicFileInformation GraphicFileInformation;
// Turns false in RaiseViewerError and true again in FormCreate, so an error stays on record until
// the next window is made.
bool ViewerSucceeded = true;
std::string ViewerErrorMessage;
std::string ViewerErrorMethod;
bool RaiseViewerErrors = true;

namespace {

const char* const ViewerName = "Vistrane";
const char* const ViewerVersion = "7.03.00";
const char* const secConfig = "CONFIG";

// The absolute form of a path, "." and ".." resolved by name (no links followed).
std::string ExpandFileName(const std::string& FileName) {
  std::error_code Ec;
  std::filesystem::path P = std::filesystem::absolute(FileName, Ec);
  // On failure the name goes back as it came, and the FileExists test in LoadPicture decides about
  // it. Otherwise the work is on the text alone: /pics/a/../b.bmp becomes /pics/b.bmp.
  if (Ec) return FileName;
  return P.lexically_normal().string();
}

// Run-length formats count by the depth of their pixels. A format without a case gives -1, so
// callers must not take the result for a valid depth unseen.
int32_t BitsOfPixelFormat(const TPxDIB& DIB) {
  switch (DIB.GetPixelFormat()) {
    case pxPf1Bit: return 1;
    case pxPf4Bit:
    case pxPf4BitRLE: return 4;
    case pxPf8Bit:
    case pxPf8BitRLE: return 8;
    case pxPf24Bit: return 24;
    default: return -1;
  }
}

}  // namespace

// The globals are filled before the throw, so they hold the error either way. With
// RaiseViewerErrors off this returns normally: the caller has to leave by itself, and FormShow
// shows the stored message later.
void RaiseViewerError(const std::string& Message, const std::string& MethodName) {
  ViewerSucceeded = false;
  ViewerErrorMessage = Message;
  ViewerErrorMethod = MethodName;
  if (RaiseViewerErrors) throw EQVTypeVistrane(Message);
}

std::string GetViewerTitle() { return Format("%s Version %s", {ViewerName, ViewerVersion}); }

std::string QViewIniFileName() { return ApplicationDir(true) + "qview.ini"; }

bool ReadPictureFile(TPxDIB& DIB, const std::string& FileName, TQVRecordGraphicFileInformation& Info) {
  // Info is emptied first, so after a failed load it holds the file name and no values from the
  // picture before.
  Info = TQVRecordGraphicFileInformation{};
  Info.FileName = FileName;
  if (!LoadImageIntoDIB(DIB, FileName)) return false;
  TLGRecordGraphicFormatInformation Detected;
  GetFormatInformation(DetectFileFormat(FileName, false), Detected);
  Info.FormatID = Detected.FormatID;
  Info.FormatName = Detected.ShortName;
  // Height over width: a picture 800 wide and 600 high gives 0.75.
  Info.HeightRatio = static_cast<float>(static_cast<double>(DIB.GetHeight()) / DIB.GetWidth());
  TFSRecordFileAttribute Attribute;
  // A file whose attributes cannot be had still counts as read; its sizes just keep their
  // defaults.
  if (FSGetFileAttribute(FileName, Attribute)) {
    Info.FileSize = static_cast<int32_t>(Attribute.SizeLow);
    Info.FileSizeKB = Attribute.SizeKB;
  }
  Info.BitsPerPixel = BitsOfPixelFormat(DIB);
  return true;
}

// ---- Geometry ----

void FitViewerWindow(int32_t& Width, int32_t& Height, int32_t WorkWidth, int32_t WorkHeight, int32_t HorzBarHeight,
                     int32_t VertBarWidth) {
  // Takes 97 percent of a side, rounded: 1040 gives 1008.8 and so 1009.
  auto Part = [](int32_t Side) { return static_cast<int32_t>(Round(static_cast<long double>(Side) * 0.97L)); };
  if (Width > WorkWidth && Height > WorkHeight) {
    Width = Part(WorkWidth);
    Height = Part(WorkHeight);
    return;
  }
  // With one side cut, a scroll bar appears along it and the other side grows to make room. The
  // height is tested after that growth, so the order matters. In a work area of 1920 by 1040 with
  // bars of 16, a window of 2000 by 1030 first becomes 1862 by 1046, then 1878 by 1009.
  if (Width > WorkWidth) {
    Width = Part(WorkWidth);
    Height += HorzBarHeight;
  }
  if (Height > WorkHeight) {
    Height = Part(WorkHeight);
    Width += VertBarWidth;
  }
}

// Places a picture of W by H in an area of A by B. A side that fills the area starts at 0, and the
// other is centred in what the scroll bar leaves. For 1000 by 300 in 800 by 600 with a bar of 16,
// Top is (600 - 16 - 300) / 2 = 142. With a height of 700 it would be -58, which the last line
// raises to 0. A width equal to A needs no bar, so nothing is taken off.
TRect ActualSizeBox(int32_t W, int32_t H, int32_t A, int32_t B, int32_t HorzBarHeight, int32_t VertBarWidth) {
  int64_t Left, Top;
  if (W < A && H < B) {
    Left = (int64_t{A} - W) / 2;
    Top = (int64_t{B} - H) / 2;
  } else if (W >= A) {
    Left = 0;
    Top = (int64_t{B} - (W > A ? HorzBarHeight : 0) - H) / 2;
  } else {
    Top = 0;
    Left = (int64_t{A} - (H > B ? VertBarWidth : 0) - W) / 2;
  }
  return Bounds(static_cast<int32_t>(std::max<int64_t>(0, Left)), static_cast<int32_t>(std::max<int64_t>(0, Top)), W, H);
}

TARSize FittedPictureSize(int32_t Width, int32_t Height, int32_t AreaWidth, int32_t AreaHeight) {
  TARAspectRect Fit;
  TARSize Size{Width, Height};
  TRect Fitted;
  // Size goes in as the picture's size and is read back as the fitted one. The rectangle is not
  // used, because PaintBoxPaint works out the position when it draws.
  Fit.Calculate(TARSize{AreaWidth, AreaHeight}, Size, true, Fitted);
  // A picture far wider than high (or the reverse) fits to less than a pixel on its short side;
  // it is drawn one pixel thick rather than making a picture of no size.
  Size.Width = std::max(1, Size.Width);
  Size.Height = std::max(1, Size.Height);
  return Size;
}

// Centres each side by itself: 90 in a box of 200 starts at 55, while 300 in 200 starts at 0 and
// loses its far end.
TPoint CentredOffset(int32_t Width, int32_t Height, int32_t BoxWidth, int32_t BoxHeight) {
  return TPoint{std::max(0, (BoxWidth - Width) / 2), std::max(0, (BoxHeight - Height) / 2)};
}

// ---- The window ----

template <class F> void TfrmSimple::Handle(F&& Fn) {
  // Qt does not support exceptions passing through its event dispatch, so handlers that may throw
  // run in here. What is not a std::exception still gets through.
  try {
    Fn();
  } catch (const std::exception& E) {
    ErrorBox(E.what());
  }
}

TfrmSimple::TfrmSimple(QWidget* Owner)
    : QDialog(Owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                         Qt::WindowCloseButtonHint) {
  SetFormFont(this);
  resize(484, 369);

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  // The window takes the size the picture asks for; the controls' wishes do not limit it.
  Layout->setSizeConstraint(QLayout::SetNoConstraint);

  mMainMenu = new QMenuBar(this);
  Layout->setMenuBar(mMainMenu);
  mFile = mMainMenu->addMenu(QStringLiteral("ファイル(&F)"));
  mSaveAs = mFile->addAction(QStringLiteral("名前を付けて保存(&S)..."));
  mSaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  mFile->addSeparator();
  mVersion = mFile->addAction(QStringLiteral("このビュワーについて(&A)"));
  mClose = mFile->addAction(QStringLiteral("閉じる(&X)"));
  mView = mMainMenu->addMenu(QStringLiteral("表示 (&V)"));
  mStretch = mView->addAction(QStringLiteral("拡大 (&S)"));
  mStretch->setShortcut(QKeySequence(Qt::Key_F5));
  mAspect = mView->addAction(QStringLiteral("伸縮 (&A)"));
  mAspect->setShortcut(QKeySequence(Qt::Key_F6));
  mFullScreen = mView->addAction(QStringLiteral("全画面表示 (&W)"));
  mFullScreen->setShortcut(QKeySequence(Qt::Key_F7));
  mtest = mMainMenu->addAction(QStringLiteral("test"));
  mtest->setVisible(false);

  mPopupMenu = new QMenu(this);
  pmStretch = mPopupMenu->addAction(QStringLiteral("拡大"));
  pmAspect = mPopupMenu->addAction(QStringLiteral("伸縮"));
  pmFullScreen = mPopupMenu->addAction(QStringLiteral("全画面表示"));
  mPopupMenu->addSeparator();
  pmClose = mPopupMenu->addAction(QStringLiteral("閉じる"));
  for (QAction* A : {mStretch, mAspect, pmStretch, pmAspect}) A->setCheckable(true);

  ScrollBox = new TViewerScrollBox(this);
  Layout->addWidget(ScrollBox, 1);
  PaintBox = new TViewerPaintBox;
  ScrollBox->SetContent(PaintBox);
  PaintBox->OnPaint = [this](TWidgetCanvas& C) { PaintBoxPaint(C); };

  StatusBar = new TViewerStatusBar(this);
  // The first three panels are fixed key hints. The fourth, index 3, is the one SetInfoPanel
  // writes to.
  const struct {
    const char* Text;
    int Width;
  } Panels[5] = {{"F5 : 拡大", 55}, {"F6 : 伸縮", 55}, {"F7 : 全画面", 68}, {"", 120}, {"", 50}};
  for (int I = 0; I < 5; ++I)
    StatusPanels[I] = StatusBar->AddPanel(QString::fromUtf8(Panels[I].Text), Panels[I].Width,
                                          I < 4 ? Qt::AlignHCenter : Qt::AlignLeft);
  Layout->addWidget(StatusBar);

  connect(mStretch, &QAction::triggered, this, [this] { Handle([&] { mStretchClick(); }); });
  connect(pmStretch, &QAction::triggered, this, [this] { Handle([&] { mStretchClick(); }); });
  connect(mAspect, &QAction::triggered, this, [this] { Handle([&] { mAspectClick(); }); });
  connect(pmAspect, &QAction::triggered, this, [this] { Handle([&] { mAspectClick(); }); });
  connect(mFullScreen, &QAction::triggered, this, [this] { mFullScreenClick(); });
  connect(pmFullScreen, &QAction::triggered, this, [this] { mFullScreenClick(); });
  connect(mClose, &QAction::triggered, this, [this] { reject(); });
  connect(pmClose, &QAction::triggered, this, [this] { reject(); });
  connect(mVersion, &QAction::triggered, this, [this] { mVersionClick(); });
  connect(mtest, &QAction::triggered, this, [this] { mtestClick(); });
  connect(mView, &QMenu::aboutToShow, this, [this] { MenuPopup(false); });
  connect(mPopupMenu, &QMenu::aboutToShow, this, [this] { MenuPopup(true); });
  ConnectPictureMouse(this, ScrollBox, PaintBox, mPopupMenu, FPopupShown, [this] { PictureClick(); });
  connect(ScrollBox, &TViewerScrollBox::resized, this, [this] { Handle([&] { LayoutViewerPicture(); }); });

  // The window sees every key and wheel turn before its controls do.
  installEventFilter(this);
  // This reaches the children that exist now, at any depth, so it has to follow the building of
  // all controls; one added later would keep its keys and wheel turns to itself.
  for (QWidget* W : findChildren<QWidget*>()) W->installEventFilter(this);

  FormCreate();
}

TfrmSimple::~TfrmSimple() {
  try {
    FormDestroy();
  } catch (...) {
    // Nothing may leave a destructor; the launchers call FormDestroy themselves to hear of it.
  }
}

void TfrmSimple::FormCreate() {
  ViewerSucceeded = true;
  ViewerErrorMessage.clear();
  ViewerErrorMethod.clear();
  setWindowTitle(QString::fromStdString(GetViewerTitle()));
  ScrollBox->SetColor(clBackground);
  PaintBox->Color = clBackground;
  FSaveConfig = std::make_unique<TQVSaveConfig>();
  FDisplayMode = dmActualSize;
  MakePictures();
  // A missing key gives 80 or -1. FormDestroy writes both values back, so they stand in the file
  // afterwards.
  const TIniFile Ini(QViewIniFileName());
  FJpegQuality = Ini.ReadInteger(secConfig, "JPGQUALITY", 80);
  FPngCompress = Ini.ReadInteger(secConfig, "PNGCOMPRESS", -1);
}

void TfrmSimple::FormDestroy() {
  if (FDestroyed) return;
  // Set before the work, so when writing the settings fails for a launcher that calls this itself,
  // the destructor does not try again.
  FDestroyed = true;
  FSaveConfig.reset();
  FSourceDIB.reset();
  FDrawDIB.reset();
  TIniFile Ini(QViewIniFileName());
  Ini.WriteInteger(secConfig, "JPGQUALITY", FJpegQuality);
  Ini.WriteInteger(secConfig, "PNGCOMPRESS", FPngCompress);
}

// Makes only what is missing. FormClose releases both pictures, and this lets the same window load
// again after a close.
void TfrmSimple::MakePictures() {
  if (!FSourceDIB) FSourceDIB = std::make_unique<TPxDIB>();
  if (!FDrawDIB) FDrawDIB = std::make_unique<TPxDIB>();
}

void TfrmSimple::SetInfoPanel(const std::string& Text) { StatusPanels[3]->setText(QString::fromStdString(Text)); }

// The value is only stored; FormShow carries it to the menu item, so a change made while the
// window is open is not seen until the next showing. After FormDestroy the configuration is gone
// and the call does nothing.
void TfrmSimple::SetSaveEnabled(bool Enabled) {
  if (FSaveConfig) FSaveConfig->SaveEnabled = Enabled;
}

void TfrmSimple::SetViewerTitle(const std::string& Text) {
  setWindowTitle(QString::fromStdString(Text.empty() ? GetViewerTitle() : Text));
}

void TfrmSimple::LoadPicture(const std::string& FileName) {
  MakePictures();
  const std::string FullName = FileName.empty() ? std::string() : ExpandFileName(FileName);
  if (FullName.empty() || !FileExists(FullName)) {
    RaiseViewerError("不正なファイル名です。", "LoadPicture");
    // Reached when errors are only recorded; a picture loaded earlier then stays in place.
    return;
  }
  Ui().SetCursor(TCursor::crHourGlass);
  try {
    // What nothing could read leaves the picture empty; showing the window reports it.
    FSourceEmpty = !ReadPictureFile(*FSourceDIB, FileName, GraphicFileInformation);
    setWindowTitle(QString::fromStdString(FullName));
    SetInfoPanel(Format("%d × %d  %dbits", {FSourceDIB->GetWidth(), FSourceDIB->GetHeight(),
                                             GraphicFileInformation.BitsPerPixel}));
    // The copy must be renewed with every load. RedrawFittedPicture compares sizes only, so a
    // scaled picture left from the last file could pass for the new one.
    FDrawDIB->Assign(FSourceDIB.get());
  } catch (...) {
    Ui().SetCursor(TCursor::crDefault);
    throw;
  }
  Ui().SetCursor(TCursor::crDefault);
}

void TfrmSimple::SetViewerPicture(const TGraphic* Graphic, const std::string& Title) {
  SetViewerTitle(Title);
  LoadPictureBasic(Graphic);
  // The test is needed for a null graphic when LoadPictureBasic has recorded the error and
  // returned instead of throwing.
  if (Graphic) SetInfoPanel(Format("%d × %d", {Graphic->Width(), Graphic->Height()}));
}

void TfrmSimple::LoadPictureBasic(const TGraphic* Graphic) {
  if (Graphic == nullptr || Graphic->Empty()) {
    RaiseViewerError("不正な画像オブジェクトです。", "LoadPictureBasic");
    return;
  }
  MakePictures();
  FSourceDIB->Assign(Graphic);
  FDrawDIB->Assign(FSourceDIB.get());
  // Cleared last: if an assignment throws after a close, the viewer still counts as empty and
  // FormShow refuses to open it.
  FSourceEmpty = false;
}

int TfrmSimple::ShowModal() {
  // Runs before exec, so with no picture the exception reaches the caller and no window opens.
  FormShow();
  return exec() == QDialog::Accepted ? mrOk : mrCancel;
}

void TfrmSimple::FormShow() {
  // On success the hourglass stays on until showEvent has laid out the picture; only a failure
  // takes it back here.
  Ui().SetCursor(TCursor::crHourGlass);
  // The cursor comes back also when the window refuses to show.
  try {
    setWindowState(Qt::WindowNoState);
    if (ScrollBox->ContentAligned()) ScrollBox->PlaceContent(Bounds(0, 0, PaintBox->width(), PaintBox->height()));
    mStretch->setChecked(false);
    mAspect->setChecked(false);
    mSaveAs->setEnabled(FSaveConfig && FSaveConfig->SaveEnabled);
    // Tells an error that was only recorded. It does not stop the showing by itself: if a picture
    // is there, the window opens with the 320 by 240 default of SizeViewerWindow.
    if (!ViewerSucceeded) ErrorBox(ViewerErrorMessage);
    if (FSourceEmpty || !FSourceDIB) throw Exception("Picture not loading.");
    SizeViewerWindow(FSourceDIB->GetWidth(), FSourceDIB->GetHeight());
  } catch (...) {
    Ui().SetCursor(TCursor::crDefault);
    throw;
  }
}

void TfrmSimple::showEvent(QShowEvent* E) {
  QDialog::showEvent(E);
  if (E->spontaneous()) return;
  // The scroll box gets its size from the window's layout, which is settled when the window is
  // shown; measured in FormShow it could still be an old size.
  Handle([&] { LayoutViewerPicture(); });
  PaintBox->update();
  Ui().SetCursor(TCursor::crDefault);
}

// The menu bar lies inside this widget, the frame around it is the window manager's.
void TfrmSimple::SizeViewerWindow(int32_t W, int32_t H) {
  // Goes from the client size to the outer size, fits that into the work area and takes off the
  // frame alone, as the menu bar is part of the widget. With a status bar of 20, a menu of 24 and
  // a frame of 8 by 31, a picture of 800 by 600 gives 808 by 675 outside and a resize to 800 by
  // 644.
  int32_t ClientWidth = 320, ClientHeight = 240;
  if (ViewerSucceeded) {
    ClientWidth = W;
    ClientHeight = static_cast<int32_t>(std::min<int64_t>(int64_t{H} + StatusBar->sizeHint().height(), INT32_MAX));
  }
  // The frame the window manager puts around the window: known once it has been shown; before
  // that, the frame of another window of the program stands in for it.
  const QSize Frame = ExpectedFrameGeometry(this).size() - size();
  // A menu bar narrower than its items wraps them into more rows.
  const int32_t MenuHeight =
      mMainMenu->hasHeightForWidth() ? mMainMenu->heightForWidth(ClientWidth) : mMainMenu->sizeHint().height();
  // Summed in 64 bits and capped, because a very large picture plus the frame could pass the
  // 32-bit limit.
  int32_t OuterWidth = static_cast<int32_t>(std::min<int64_t>(int64_t{ClientWidth} + Frame.width(), INT32_MAX));
  int32_t OuterHeight =
      static_cast<int32_t>(std::min<int64_t>(int64_t{ClientHeight} + MenuHeight + Frame.height(), INT32_MAX));
  TTaskbarInfo Info;
  GetTaskbarInfo(Info);
  FitViewerWindow(OuterWidth, OuterHeight, Info.WorkAreaWidth, Info.WorkAreaHeight, ScrollBox->HorzBarHeight(),
                  ScrollBox->VertBarWidth());
  resize(std::max(1, OuterWidth - Frame.width()), std::max(1, OuterHeight - Frame.height()));
  CenterFormInWorkArea(this);
}

void TfrmSimple::LayoutViewerPicture() {
  // Resize signals also come when no picture is loaded, for instance after FormClose has released
  // it.
  if (!FSourceDIB || FSourceEmpty) return;
  switch (FDisplayMode) {
    case dmStretch: ScrollBox->AlignContent(); break;
    case dmAspect:
      ScrollBox->AlignContent();
      RedrawFittedPicture();
      break;
    case dmActualSize:
      ScrollBox->PlaceContent(ActualSizeBox(FSourceDIB->GetWidth(), FSourceDIB->GetHeight(), ScrollBox->width(),
                                            ScrollBox->height(), ScrollBox->HorzBarHeight(), ScrollBox->VertBarWidth()));
      break;
    // Takes dmRedrawing too, so a layout asked for while the fitted picture is being made does not
    // start another one.
    default: break;
  }
  ScrollBox->viewport()->update();
  PaintBox->update();
}

// A fitted picture of the size it has already is not made again: it would be the same picture.
// With no room at all there is nothing to draw, and the picture is left as it is.
void TfrmSimple::RedrawFittedPicture() {
  const int32_t AreaWidth = ScrollBox->width(), AreaHeight = ScrollBox->height();
  if (AreaWidth <= 0 || AreaHeight <= 0) return;
  const TARSize Fit = FittedPictureSize(FSourceDIB->GetWidth(), FSourceDIB->GetHeight(), AreaWidth, AreaHeight);
  if (FDrawDIB->GetWidth() == Fit.Width && FDrawDIB->GetHeight() == Fit.Height) return;
  // PaintBoxPaint draws nothing in this mode, so the repaint clears the old picture of the wrong
  // size before the scaling starts. Both ways out have to set dmAspect again, or the box would
  // stay blank.
  FDisplayMode = dmRedrawing;
  PaintBox->repaint();
  try {
    // Built apart and swapped in when finished, so a failure leaves the former FDrawDIB whole.
    auto Fitted = std::make_unique<TPxDIB>();
    Fitted->SetBitCount(24);
    Fitted->SetWidth(Fit.Width);
    Fitted->SetHeight(Fit.Height);
    {
      // The inner block ends the canvas before the picture it draws on is handed over.
      TPxDIBCanvas Canvas(Fitted.get());
      // Scales from the source and not from the last fitted picture, so repeated resizing does not
      // add up losses.
      Canvas.StretchDraw(Rect(0, 0, Fit.Width, Fit.Height), FSourceDIB.get());
    }
    FDrawDIB = std::move(Fitted);
  } catch (...) {
    FDisplayMode = dmAspect;
    throw;
  }
  FDisplayMode = dmAspect;
}

void TfrmSimple::PaintBoxPaint(TWidgetCanvas& Canvas) {
  if (!FSourceDIB || FSourceEmpty) return;
  switch (FDisplayMode) {
    // Drawn at the corner of the box, as LayoutViewerPicture has already given the box the
    // picture's size and place.
    case dmActualSize: Canvas.DrawAt(0, 0, FSourceDIB.get()); break;
    case dmStretch: Canvas.StretchDrawAt(Rect(0, 0, PaintBox->width(), PaintBox->height()), FSourceDIB.get()); break;
    case dmAspect: {
      // In fitted mode the box is not cut to the picture, so the margins are worked out here at
      // each paint.
      const TPoint At = CentredOffset(FDrawDIB->GetWidth(), FDrawDIB->GetHeight(), PaintBox->width(), PaintBox->height());
      Canvas.DrawAt(At.X, At.Y, FDrawDIB.get());
      break;
    }
    default: break;  // the canvas is filled with the background already
  }
}

void TfrmSimple::mStretchClick() {
  FDisplayMode = ToggleDisplayMode(FDisplayMode, dmStretch);
  // If the mark stayed set after a command from the popup menu, PictureClick would swallow the
  // next click instead of closing the window.
  FPopupShown = false;
  LayoutViewerPicture();
}

void TfrmSimple::mAspectClick() {
  FDisplayMode = ToggleDisplayMode(FDisplayMode, dmAspect);
  FPopupShown = false;
  LayoutViewerPicture();
}

void TfrmSimple::mFullScreenClick() {
  FPopupShown = false;
  try {
    TfrmBorderless Full;
    Full.SetBorderlessMode(FDisplayMode);
    {
      TBitmap Copy;
      Copy.Assign(FSourceDIB.get());
      Full.SetBorderlessImage(Copy);
    }
    Full.ShowModal();
    // The mode can differ when the full-screen window comes back, so it is taken over and the
    // picture laid out for it.
    FDisplayMode = Full.DisplayMode();
    LayoutViewerPicture();
  } catch (const std::exception& E) {
    LogLine(E.what());
    ErrorBox(E.what());
  }
}

void TfrmSimple::mVersionClick() { InformationBox(GetViewerTitle()); }

void TfrmSimple::mtestClick() { pmStretch->setChecked(!pmStretch->isChecked()); }

void TfrmSimple::MenuPopup(bool Popup) {
  // Qt flips a checkable action when it is clicked, so the checks may not match the mode. All four
  // are cleared and the pair for FDisplayMode is set each time a menu opens.
  for (QAction* A : {mStretch, mAspect, pmStretch, pmAspect}) A->setChecked(false);
  if (FDisplayMode == dmStretch) {
    mStretch->setChecked(true);
    pmStretch->setChecked(true);
  } else if (FDisplayMode == dmAspect) {
    mAspect->setChecked(true);
    pmAspect->setChecked(true);
  }
  if (Popup) FPopupShown = true;
}

// The click that follows the popup menu is the one that dismissed it: it only clears the mark.
void TfrmSimple::PictureClick() {
  if (FPopupShown) {
    FPopupShown = false;
    return;
  }
  reject();
}

// Returns whether the key was used; on false eventFilter lets it go on to the control. F5 to F7
// count only without modifiers, while for the arrows Shift makes the step larger.
bool TfrmSimple::FormKeyDown(int Key, Qt::KeyboardModifiers Shift) {
  const bool WithShift = Shift & Qt::ShiftModifier;
  const bool Plain = !(Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  // Back moves towards 0 and not from below 1; forward not from the range on.
  auto Back = [](int32_t Position, int32_t Step, auto Set) {
    // Tests the start and not the result: from 3 with a step of 10 this asks for -7, so keeping
    // the range is left to the scroll box. The page keys rely on it in the same way.
    if (Position >= 1) Set(Position - Step);
  };
  auto Forward = [](int32_t Position, int32_t Range, int32_t Step, auto Set) {
    if (Position < Range) Set(Position + Step);
  };
  auto SetV = [this](int32_t V) { ScrollBox->SetVertPosition(V); };
  auto SetH = [this](int32_t V) { ScrollBox->SetHorzPosition(V); };
  const int32_t VR = ScrollBox->VertRange(), HR = ScrollBox->HorzRange();
  switch (Key) {
    case Qt::Key_F5:
      if (!Plain) return false;
      mStretchClick();
      return true;
    case Qt::Key_F6:
      if (!Plain) return false;
      mAspectClick();
      return true;
    case Qt::Key_F7:
      if (!Plain) return false;
      mFullScreenClick();
      return true;
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter: reject(); return true;
    // With Shift an arrow moves a tenth of the range, 100 for a range of 1000; a range below 10
    // gives a step of 0.
    case Qt::Key_Up: Back(ScrollBox->VertPosition(), WithShift ? VR / 10 : 1, SetV); return true;
    case Qt::Key_Left: Back(ScrollBox->HorzPosition(), WithShift ? HR / 10 : 1, SetH); return true;
    case Qt::Key_Down: Forward(ScrollBox->VertPosition(), VR, WithShift ? VR / 10 : 1, SetV); return true;
    case Qt::Key_Right: Forward(ScrollBox->HorzPosition(), HR, WithShift ? HR / 10 : 1, SetH); return true;
    case Qt::Key_PageUp: SetV(ScrollBox->VertPosition() - VR / 10); return true;
    case Qt::Key_PageDown: SetV(ScrollBox->VertPosition() + VR / 10); return true;
    default: return false;
  }
}

void TfrmSimple::FormMouseWheel(int Delta) { ScrollBox->ScrollByWheel(Delta); }

// Accepting, rejecting and the close box all end in done, so the pictures are released whichever
// way the user leaves.
void TfrmSimple::done(int Result) {
  FormClose();
  QDialog::done(Result);
}

void TfrmSimple::FormClose() {
  FSourceDIB.reset();
  FDrawDIB.reset();
  // Layout and painting test this flag, so events that still arrive after the close do not touch
  // the released pictures.
  FSourceEmpty = true;
}

bool TfrmSimple::eventFilter(QObject* Watched, QEvent* E) {
  const QEvent::Type T = E->type();
  if (T != QEvent::KeyPress && T != QEvent::ShortcutOverride && T != QEvent::Wheel)
    return QDialog::eventFilter(Watched, E);
  auto* W = qobject_cast<QWidget*>(Watched);
  // The menus are windows of their own and keep their keys.
  if (!W || W->window() != this) return false;
  if (T == QEvent::Wheel) {
    Handle([&] { FormMouseWheel(static_cast<QWheelEvent*>(E)->angleDelta().y()); });
    // The turn ends here; passed on, it could make the scroll box scroll a second time.
    E->accept();
    return true;
  }
  auto* K = static_cast<QKeyEvent*>(E);
  if (T == QEvent::ShortcutOverride) {
    // The menu keys come as key presses, handled below like every other key of the window.
    const bool Plain = !(K->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (Plain && (K->key() == Qt::Key_F5 || K->key() == Qt::Key_F6 || K->key() == Qt::Key_F7)) {
      // Accepting makes Qt drop the menu shortcut and send an ordinary key press, so one F5
      // toggles once, through FormKeyDown. Ctrl+S is not claimed and stays a shortcut.
      E->accept();
      return true;
    }
    return false;
  }
  // Stays false when FormKeyDown throws: Handle shows the message, and the key then goes on to the
  // control.
  bool Handled = false;
  Handle([&] { Handled = FormKeyDown(K->key(), K->modifiers()); });
  if (Handled) E->accept();
  return Handled;
}

}  // namespace mq
