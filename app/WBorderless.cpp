/*
 * Shows one picture over the whole primary screen and closes on a click or on most keys. ShowModal
 * checks for a picture and opens the window, showEvent lays it out, and the mode commands lay it
 * out again. BorderlessLayout does the arithmetic; the form passes its result to the scroll box,
 * and the paint box scales the picture to whatever size it was given. FPopupShown links the menu
 * and the mouse, so that a click that dismisses the menu does not also close the window.
 */
#include "app/WBorderless.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPalette>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "app/UGeneric.h"
#include "app/ViewerControls.h"
#include "picture/CAspectRect.h"
#include "platform/ui/WindowSeam.h"

namespace mq {

namespace {

// The primary screen, where the window goes.
TScreenRect PrimaryScreen(const QWidget* Fallback) {
  // When the screen cannot be read or is reported empty, the fallback widget's own size at 0, 0
  // stands in.
  TScreenRect Screen, Available;
  if (WindowSeam().ScreenAreas(Screen, Available) && Screen.Width() > 0 && Screen.Height() > 0) return Screen;
  return {0, 0, Fallback->width(), Fallback->height()};
}

}  // namespace

// L is cleared first, so a caller that gets false holds an empty layout and not a stale one.
bool BorderlessLayout(uint8_t Mode, int32_t SW, int32_t SH, int32_t W, int32_t H, TPictureLayout& L) {
  L = TPictureLayout{};
  switch (Mode) {
    case dmStretch: L.Aligned = true; return true;
    case dmAspect: {
      TARAspectRect Fit;
      TARSize Size{W, H};
      TRect Fitted;
      Fit.Calculate(TARSize{SW, SH}, Size, true, Fitted);
      // Size is read again after Calculate, so the centring uses what that call left in it: a
      // width of 1440 on a 1920 screen starts at 240.
      L.Box = Bounds(std::max(0, (SW - Size.Width) / 2), std::max(0, (SH - Size.Height) / 2), Size.Width, Size.Height);
      return true;
    }
    case dmActualSize: {
      if (W == SW && H == SH) {
        L.Box = Bounds(0, 0, W, H);
      } else if (W < SW && H < SH) {
        // An 800 x 600 picture on 1920 x 1080 goes to (560, 240), with both scroll ranges left at
        // 0.
        L.Box = Bounds((SW - W) / 2, (SH - H) / 2, W, H);
      } else if (W > SW && H > SH) {
        L.Box = Bounds(0, 0, W, H);
        L.HorzRange = W;
        L.VertRange = H;
      } else {
        // Reached when the two sides compare differently with the screen. A 3000 x 500 picture on
        // 1920 x 1080 is placed at (0, 290) and scrolls only sideways, with HorzRange 3000.
        L.Box = Bounds(std::max(0, (SW - W) / 2), std::max(0, (SH - H) / 2), W, H);
        if (W > SW) L.HorzRange = W;
        if (H > SH) L.VertRange = H;
      }
      return true;
    }
    default: return false;
  }
}

TfrmBorderless::TfrmBorderless(QWidget* Owner)
    : QDialog(Owner, Qt::Window | Qt::FramelessWindowHint), FBorderlessImage(std::make_unique<TBitmap>()) {
  SetFormFont(this);
  QPalette Pal = palette();
  Pal.setColor(QPalette::Window, ToQColor(clBackground));
  setPalette(Pal);
  setAutoFillBackground(true);

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  ScrollBox = new TViewerScrollBox(this);
  ScrollBox->SetColor(clBackground);
  // The ranges come from the layout, not from the paint box.
  ScrollBox->SetAutoScroll(false);
  Layout->addWidget(ScrollBox);
  PaintBox = new TViewerPaintBox;
  PaintBox->Color = clBackground;
  ScrollBox->SetContent(PaintBox);
  // PaintBoxPaint draws nothing at 1 x 1, so the picture stays out of sight until the first real
  // layout.
  ScrollBox->PlaceContent(Bounds(0, 0, 1, 1));
  PaintBox->OnPaint = [this](TWidgetCanvas& C) { PaintBoxPaint(C); };

  mPopupMenu = new QMenu(this);
  pmStretch = mPopupMenu->addAction(QStringLiteral("拡大"));
  pmAspect = mPopupMenu->addAction(QStringLiteral("伸縮"));
  mPopupMenu->addSeparator();
  pmClose = mPopupMenu->addAction(QStringLiteral("閉じる"));
  pmStretch->setCheckable(true);
  pmAspect->setCheckable(true);
  connect(pmStretch, &QAction::triggered, this, [this] { pmStretchClick(); });
  connect(pmAspect, &QAction::triggered, this, [this] { pmAspectClick(); });
  connect(pmClose, &QAction::triggered, this, [this] { reject(); });
  connect(mPopupMenu, &QMenu::aboutToShow, this, [this] { mPopupMenuPopup(); });
  ConnectPictureMouse(this, ScrollBox, PaintBox, mPopupMenu, FPopupShown, [this] { PictureClick(); });

  // The window sees every key and wheel turn before its controls do.
  installEventFilter(this);
  // Only widgets that exist by now get the filter, so a control has to be created above this loop
  // for its keys and wheel turns to reach the form.
  for (QWidget* W : findChildren<QWidget*>()) W->installEventFilter(this);
}

TfrmBorderless::~TfrmBorderless() = default;

void TfrmBorderless::SetBorderlessImage(const TBitmap& Bitmap) { FBorderlessImage->Assign(&Bitmap); }

void TfrmBorderless::FormShow() {
  if (FBorderlessImage->Empty()) throw EBLTypeBorderless("画像が設定されていません。");
}

// The check comes first so that its exception leaves before the window is moved or shown.
int TfrmBorderless::ShowModal() {
  FormShow();
  const TScreenRect S = PrimaryScreen(this);
  setGeometry(S.Left, S.Top, S.Width(), S.Height());
  setWindowState(Qt::WindowFullScreen);
  return exec();
}

void TfrmBorderless::showEvent(QShowEvent* E) {
  QDialog::showEvent(E);
  if (E->spontaneous()) return;
  LayoutBorderlessImage();
}

// Without a picture, or in a mode that BorderlessLayout refuses, the previous placement stays
// untouched.
void TfrmBorderless::LayoutBorderlessImage() {
  if (FBorderlessImage->Empty()) return;
  const TScreenRect S = PrimaryScreen(this);
  TPictureLayout L;
  if (!BorderlessLayout(FDisplayMode, S.Width(), S.Height(), FBorderlessImage->Width(), FBorderlessImage->Height(), L))
    return;
  ScrollBox->SetRanges(L.HorzRange, L.VertRange);
  if (L.Aligned)
    ScrollBox->AlignContent();
  else
    ScrollBox->PlaceContent(L.Box);
  ScrollBox->viewport()->update();
  PaintBox->update();
}

void TfrmBorderless::PaintBoxPaint(TWidgetCanvas& Canvas) {
  // At 1:1 in the actual-size mode, where the paint box has the picture's size.
  if (PaintBox->width() > 1 && PaintBox->height() > 1)
    Canvas.StretchDrawAt(Rect(0, 0, PaintBox->width(), PaintBox->height()), FBorderlessImage.get());
}

// Choosing the current mode again returns to actual size. The popup mark is cleared because the
// menu has done its work, so the next click closes the window as usual.
void TfrmBorderless::pmStretchClick() {
  FDisplayMode = ToggleDisplayMode(FDisplayMode, dmStretch);
  FPopupShown = false;
  LayoutBorderlessImage();
}

void TfrmBorderless::pmAspectClick() {
  FDisplayMode = ToggleDisplayMode(FDisplayMode, dmAspect);
  FPopupShown = false;
  LayoutBorderlessImage();
}

// The marks are set at each opening because F5 and F6 change the mode without touching the
// actions.
void TfrmBorderless::mPopupMenuPopup() {
  FPopupShown = true;
  pmStretch->setChecked(FDisplayMode == dmStretch);
  pmAspect->setChecked(FDisplayMode == dmAspect);
}

// The click that follows the popup menu is the one that dismissed it: it only clears the mark.
void TfrmBorderless::PictureClick() {
  if (FPopupShown) {
    FPopupShown = false;
    return;
  }
  reject();
}

void TfrmBorderless::FormKeyDown(int Key) {
  if (Key == Qt::Key_F5)
    pmStretchClick();
  else if (Key == Qt::Key_F6)
    pmAspectClick();
  else
    reject();
}

void TfrmBorderless::FormMouseWheel(int Delta) { ScrollBox->ScrollByWheel(Delta); }

// A second ShowModal on the same object needs SetBorderlessImage again; FormShow throws otherwise.
void TfrmBorderless::done(int Result) {
  // The window's copy of the picture goes with it; its mode stays for the viewer to read.
  FBorderlessImage->Assign(nullptr);
  QDialog::done(Result);
}

// Returning true stops the event here, so the scroll box does not scroll a second time on the same
// wheel turn and no control acts on the key.
bool TfrmBorderless::eventFilter(QObject* Watched, QEvent* E) {
  if (E->type() != QEvent::KeyPress && E->type() != QEvent::Wheel) return QDialog::eventFilter(Watched, E);
  auto* W = qobject_cast<QWidget*>(Watched);
  // The popup menu is a window of its own and keeps its keys.
  if (!W || W->window() != this) return false;
  if (E->type() == QEvent::KeyPress)
    FormKeyDown(static_cast<QKeyEvent*>(E)->key());
  else
    FormMouseWheel(static_cast<QWheelEvent*>(E)->angleDelta().y());
  E->accept();
  return true;
}

}  // namespace mq
