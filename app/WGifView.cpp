#include "app/WGifView.h"

#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "app/ViewerControls.h"
#include "picture/PxDIB.h"
#include "platform/ui/UiSeam.h"
#include "platform/ui/WindowPlacement.h"
#include "support/UExportUtility.h"

namespace mq {

void TQtGIFDispatcher::Notify() {
  QMetaObject::invokeMethod(&Context_, [this] { RunQueued(); }, Qt::QueuedConnection);
}

namespace {

constexpr int TrackBaseHeight = 29;

}  // namespace

TfrmGifAnimation::TfrmGifAnimation(QWidget* Owner)
    : QDialog(Owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                         Qt::WindowCloseButtonHint) {
  QFont F;
  F.setFamilies(QStringList{QStringLiteral("Century Gothic"), QStringLiteral("URW Gothic"),
                            QStringLiteral("IPAPGothic")});
  F.setPixelSize(12);
  setFont(F);
  setWindowTitle(QStringLiteral(" GIF Animation Viewer"));
  resize(488, 367);

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  // The window takes the size the picture asks for; the controls' wishes do not limit it.
  Layout->setSizeConstraint(QLayout::SetNoConstraint);

  ScrollBox = new TViewerScrollBox(this);
  Layout->addWidget(ScrollBox, 1);
  Image = new TViewerPaintBox;
  ScrollBox->SetContent(Image);
  // The picture draws itself: the first time it starts its painter, afterwards it shows the
  // frame its painter last put into the cached bitmap.
  Image->OnPaint = [this](TWidgetCanvas& Canvas) {
    if (FPicture) Canvas.StretchDrawAt(Rect(0, 0, FPicture->Width(), FPicture->Height()), FPicture.get());
  };

  pnlTrackBase = new QFrame(this);
  pnlTrackBase->setFrameShape(QFrame::NoFrame);
  pnlTrackBase->setFixedHeight(TrackBaseHeight);
  Layout->addWidget(pnlTrackBase);
  TrackBar1 = new QSlider(Qt::Horizontal, pnlTrackBase);
  TrackBar1->setGeometry(0, 0, 127, TrackBaseHeight);
  TrackBar1->setRange(10, 100);
  TrackBar1->setSingleStep(10);
  TrackBar1->setPageStep(10);
  TrackBar1->setTickInterval(10);
  TrackBar1->setTickPosition(QSlider::TicksBelow);
  TrackBar1->setToolTip(QStringLiteral("アニメーションスピードの調節"));
  connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });

  // The window sees every key and wheel turn before its controls do, and the mouse on the
  // picture and on the area around it.
  installEventFilter(this);
  for (QWidget* W : findChildren<QWidget*>()) W->installEventFilter(this);

  FormCreate();
}

TfrmGifAnimation::~TfrmGifAnimation() {
  // While the painters stop, their last calls may still reach the picture's change notice,
  // which repaints the picture: the widgets are still there now.
  FPicture.reset();
}

void TfrmGifAnimation::FormCreate() { BackColor = clBackground; }

void TfrmGifAnimation::SetGifFileName(const std::string& FileName) {
  GifFileName = FileName;
  FPicture.reset();
  auto Picture = std::make_unique<TGIFPicture>();
  Picture->LoadFromFile(FileName);
  // The notice comes on the main thread after every frame the painter has put into the cached
  // bitmap; the repaint shows that bitmap.
  Picture->OnChange = [this](TObject*) { Image->update(); };
  FPicture = std::move(Picture);
}

int32_t TfrmGifAnimation::GetGifFrameCount() const { return FPicture ? FPicture->Images->Count() : -1; }

bool TfrmGifAnimation::CopyFirstGifFrame(TPxDIB& DIB) {
  const TBitmap* First = FPicture ? FPicture->GetBitmap() : nullptr;
  if (First == nullptr || First->Empty()) {
    DIB.Assign(nullptr);
    return false;
  }
  DIB.Assign(First);
  return true;
}

int TfrmGifAnimation::ShowModal() {
  FormShow();
  return exec() == QDialog::Accepted ? mrOk : mrCancel;
}

void TfrmGifAnimation::FormShow() {
  Ui().SetCursor(TCursor::crHourGlass);
  // The cursor comes back also when the picture cannot be shown.
  try {
    const int32_t W = FPicture ? FPicture->Width() : 0, H = FPicture ? FPicture->Height() : 0;
    ScrollBox->PlaceContent(Bounds(0, 0, W, H));
    resize(std::max(1, W), static_cast<int>(std::min<int64_t>(int64_t{H} + TrackBaseHeight, INT32_MAX)));
    setWindowTitle(QString::fromStdString(GifFileName));
    // The window's own colour is what shows around the picture; the track bar's panel keeps the
    // standard one.
    ScrollBox->SetColor(BackColor);
    Image->Color = BackColor;
    TrackBar1->setValue(TrackBar1->maximum() / 2);
    TrackBar1Change();
    // The window's outer size: before it is first shown, with the frame it is going to get.
    const QSize Outer = ExpectedFrameGeometry(this).size();
    TTaskbarInfo Info;
    GetTaskbarInfo(Info);
    CenterFormInWorkArea(this);
    if (Outer.width() > Info.WorkAreaWidth || Outer.height() > Info.WorkAreaHeight)
      setWindowState(windowState() | Qt::WindowMaximized);
    // The first drawing starts the painter and renders the first frame: a picture that cannot
    // be rendered is reported now, before the window shows. The background it keeps under
    // transparent pixels is the window's colour.
    if (FPicture) {
      TBitmap Probe;
      Probe.SetPixelFormat(TPixelFormat::pf24bit);
      Probe.SetSize(1, 1);
      Probe.Canvas().Brush.Color = BackColor;
      Probe.Canvas().FillRect(Rect(0, 0, 1, 1));
      FPicture->Draw(Probe.Canvas(), Rect(0, 0, W, H));
    }
  } catch (...) {
    Ui().SetCursor(TCursor::crDefault);
    throw;
  }
  Ui().SetCursor(TCursor::crDefault);
}

void TfrmGifAnimation::TrackBar1Change() {
  if (FPicture) FPicture->SetAnimationSpeed(TrackBar1->value());
}

bool TfrmGifAnimation::FormKeyDown(int Key) {
  switch (Key) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter: reject(); return true;
    default: return false;
  }
}

void TfrmGifAnimation::FormMouseWheel(int Delta) { ScrollBox->ScrollByWheel(Delta); }

// A press marks the window; a release after it closes the window unless the press became a
// move of the window (the window manager then has the button, as a move by the caption would).
bool TfrmGifAnimation::PictureMouse(QEvent* E) {
  auto* M = static_cast<QMouseEvent*>(E);
  const QPoint At = M->globalPosition().toPoint(), Local = M->position().toPoint();
  switch (E->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (M->button() != Qt::LeftButton) return false;
      LeftPressed = 1;
      FPressAt = At;
      FDragged = false;
      return true;
    case QEvent::MouseMove:
      if (!(M->buttons() & Qt::LeftButton)) return false;
      if (FDragged || At == FPressAt || (windowState() & Qt::WindowMaximized)) return true;
      FDragged = true;
      DragWindowByMouse(this, ssLeft, Local.x(), Local.y());
      return true;
    case QEvent::MouseButtonRelease:
      if (M->button() != Qt::LeftButton) return false;
      if (LeftPressed != 0 && !FDragged) reject();
      FDragged = false;
      return true;
    default: return false;
  }
}

bool TfrmGifAnimation::eventFilter(QObject* Watched, QEvent* E) {
  const QEvent::Type T = E->type();
  auto* W = qobject_cast<QWidget*>(Watched);
  if (T == QEvent::MouseButtonPress || T == QEvent::MouseButtonDblClick || T == QEvent::MouseMove ||
      T == QEvent::MouseButtonRelease) {
    if (W == Image || W == ScrollBox->viewport()) return PictureMouse(E);
    return QDialog::eventFilter(Watched, E);
  }
  if (T != QEvent::KeyPress && T != QEvent::Wheel) return QDialog::eventFilter(Watched, E);
  // A tool tip is a window of its own.
  if (!W || W->window() != this) return false;
  if (T == QEvent::Wheel) {
    FormMouseWheel(static_cast<QWheelEvent*>(E)->angleDelta().y());
    E->accept();
    return true;
  }
  if (!FormKeyDown(static_cast<QKeyEvent*>(E)->key())) return false;
  E->accept();
  return true;
}

}  // namespace mq
