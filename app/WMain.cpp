// The main window's life cycle: creation (settings read, log opened), showing, the first idle
// moment, closing (settings written) and destruction (log closed), the hint panel, the lock
// that shields long loops, and the handling of exceptions that reach a handler.
#include "app/WMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>

#include "app/MqWidgets.h"
#include "app/VmEdit.h"
#include "app/WMainPrivate.h"
#include "platform/core/Format.h"
#include "platform/core/IniFiles.h"

namespace mq {

uint8_t JpegQuality = 80;
int PngCompressIndex = 1;
int PngCompressLevel = 0;

namespace {
// The system-command codes that the log lines name.
constexpr int SC_MINIMIZE = 0xF020;
constexpr int SC_CLOSE = 0xF060;
}  // namespace

TfrmMain::TfrmMain(std::string IniPath, QWidget* Parent)
    : QMainWindow(Parent), FIniPath(IniPath.empty() ? ApplicationIniPath() : std::move(IniPath)) {
  CreateControls();
  CreateParams();
  FormCreate();
  ConnectControls();
  qApp->installEventFilter(this);
}

TfrmMain::~TfrmMain() {
  qApp->removeEventFilter(this);
  FormDestroy();
}

std::string TfrmMain::GetMessageText(int Id) { return MessageText(Id); }

// Runs while the window's handle is made: whether to log, and the log's writer line.
void TfrmMain::CreateParams() {
  try {
    {
      TIniFile Ini(FIniPath);
      SetLogfile(Ini.ReadBool("Environment", "Logfile", true));
    }
    if (FLogfile && MediaCheck() && OpenApplicationLog(""))
    {
      // Straight into the log, without time or level, under the log's own header lines.
      std::string Line;
      ApplicationLog->WriteReport(Format("#Writer : %s ver %s", {ApplicationBaseName(), ProgramVersionText()}), Line);
    }
  } catch (const std::exception& E) {
    ReportException(E);
  }
}

void TfrmMain::SetLogfile(bool Value) { FLogfile = Value; }

void TfrmMain::FormCreate() {
  Log(llEvent, "OnCreate.");
  try {
    ApplicationInitialize();
    InitializeLayout();
    ReadApplicationProfile();
  } catch (const std::exception& E) {
    ReportException(E);
    CloseLog();
    FCreationFailed = true;
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  }
}

void TfrmMain::ApplicationInitialize() {
  Log(llEvent, "Application Initialize.");
  if (!qApp->windowIcon().isNull()) setWindowIcon(qApp->windowIcon());
  // The idle handler is hooked here; its first call comes once the message loop runs dry after
  // the window has been shown (showEvent). A box shown while the window is made runs a loop of
  // its own, and the first idle must not slip into it before "OnShow.".
  FIdleHooked = true;
  setAcceptDrops(true);
  QApplication::setApplicationName(QString::fromStdString(ApplicationBaseName()));
  setWindowTitle(QString::fromStdString(ApplicationBaseName()));
  FLockCount = 0;
  FImportMode = false;
  FImportFileName.clear();
  FFileListMax = 5000;
}

void TfrmMain::InitializeLayout() {
  setWindowTitle(QApplication::applicationName());
  ListBox->clear();
  pnlListBoxInfo->setGeometry(ListBox->x() + 3, ListBox->y() + 3, ListBox->width() - 6,
                              ListBox->height() - 6);
  QPalette P = pnlListBoxInfo->palette();
  P.setColor(QPalette::Window, ListBox->palette().color(QPalette::Base));
  pnlListBoxInfo->setPalette(P);
  pnlFrameColor->Tag = 0;
  pnlSnapColor->Tag = 1;
  pnlShadowBackColor->Tag = 2;
  mInputFrameColor->setData(0);
  mInputSnapColor->setData(1);
  mInputBackgroundColor->setData(2);
  tmTimer->start();
}

void TfrmMain::showEvent(QShowEvent* E) {
  QMainWindow::showEvent(E);
  if (E->spontaneous()) return;
  Log(llEvent, "OnShowingChanged.");
  FormShow();
  if (FIdleHooked && !FIdleDone) QTimer::singleShot(0, this, [this] { ApplicationIdle(); });
}

void TfrmMain::FormShow() {
  Log(llEvent, "OnShow.");
  try {
    SetCaptions();
  } catch (const std::exception& Ex) {
    ReportException(Ex);
    CloseLog();
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  }
}

void TfrmMain::SetCaptions() {
  const std::string Ops[5] = {MessageText(100), MessageText(101), MessageText(102), MessageText(104),
                              MessageText(105)};
  QAction* const Items[5] = {pmAppendFile, pmAppendDirectory, pmSelectItemDelete, pmListClear,
                             pmFileDirOpen};
  cbxFileListOperation->clear();
  for (int I = 0; I < 5; ++I) {
    Items[I]->setText(QString::fromStdString(Ops[I]));
    cbxFileListOperation->addItem(QString::fromStdString(Ops[I]));
  }
  pmAppendFile2->setText(pmAppendFile->text());
  pmAppendDirectory2->setText(pmAppendDirectory->text());
  lbpAppendFile->setText(pmAppendFile->text());
  lbpAppendDirectory->setText(pmAppendDirectory->text());
  lbpOpenDoc->setText(QString::fromStdString(MessageText(119)));
  lbpAppTerm->setText(QString::fromStdString(MessageText(120)));
  for (TMqLinkLabel* L : {lbpAppendFile, lbpAppendDirectory, lbpOpenDoc, lbpAppTerm}) L->adjustSize();

  // The size list is refilled; the item the settings chose is set again afterwards, so that an
  // index the real list does not have leaves it without selection.
  const int Kept = cbxSurfaceSize->currentIndex() >= 0 ? cbxSurfaceSize->currentIndex() : FSurfaceIndex;
  cbxSurfaceSize->clear();
  cbxSurfaceSize->addItem(QString::fromStdString(MessageText(122)));
  cbxSurfaceSize->addItem(QString::fromStdString(MessageText(123)));
  for (int Row = 2; !(SurfaceSizeTable[Row].Width < 0 && SurfaceSizeTable[Row].Height < 0); ++Row)
    cbxSurfaceSize->addItem(QString::fromStdString(
        Format("%d x %d", {SurfaceSizeTable[Row].Width, SurfaceSizeTable[Row].Height})));
  cbxSurfaceSize->setCurrentIndex(Kept);
  FSurfaceIndex = cbxSurfaceSize->currentIndex();

  cbxFileListOperation->setCurrentIndex(0);
  SetColorHints();
  UpdateFileCount();
  SetHelpHome();
}

void TfrmMain::ApplicationIdle() {
  if (FIdleDone || !FIdleHooked) return;
  FIdleDone = true;
  FIdleHooked = false;  // the handler is removed after its first call
  Log(llEvent, "OnIdle.");
  FormInitialize();
}

void TfrmMain::FormInitialize() { Log(llEvent, "Form Initialize."); }

void TfrmMain::ApplicationHint(const QString& Hint) { StatusPanel1->setText(Hint); }

bool TfrmMain::event(QEvent* E) {
  switch (E->type()) {
    case QEvent::StatusTip:
      // The long part of a control's hint goes to the message panel.
      ApplicationHint(static_cast<QStatusTipEvent*>(E)->tip());
      return true;
    case QEvent::Hide:
      if (!E->spontaneous()) Log(llEvent, "OnShowingChanged.");
      break;
    default:
      break;
  }
  return QMainWindow::event(E);
}

void TfrmMain::closeEvent(QCloseEvent* E) {
  if (FClosed) {
    E->accept();
    return;
  }
  if (!FClosing) {
    // The window manager's close (close box, Alt+F4) is the system command of the window.
    if (IsLocked()) {
      LogFmt(llInformation, "Cancel System Command : %d", {SC_CLOSE});
      E->ignore();
      return;
    }
    LogFmt(llInformation, "Inherited System Command : %d", {SC_CLOSE});
  }
  FClosing = false;
  FormClose();
  FClosed = true;
  E->accept();
  emit closed();
}

void TfrmMain::changeEvent(QEvent* E) {
  if (E->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) &&
      !(static_cast<QWindowStateChangeEvent*>(E)->oldState() & Qt::WindowMinimized)) {
    if (IsLocked()) {
      LogFmt(llInformation, "Cancel System Command : %d", {SC_MINIMIZE});
      setWindowState(windowState() & ~Qt::WindowMinimized);
    } else {
      LogFmt(llInformation, "Inherited System Command : %d", {SC_MINIMIZE});
    }
  }
  QMainWindow::changeEvent(E);
}

void TfrmMain::FormClose() {
  Log(llEvent, "OnClose.");
  try {
    FormFinalize();
  } catch (const std::exception& E) {
    ReportException(E);
  }
}

void TfrmMain::FormFinalize() {
  Log(llEvent, "Form Finalize.");
  ListClear();
  if (FImportMode)
    WriteCommonProfileOnly();
  else
    WriteApplicationProfile();
  FreeSaveBitmap();
}

void TfrmMain::FormDestroy() {
  try {
    Log(llEvent, "OnDestroy.");
    try {
      ApplicationFinalize();
    } catch (...) {
      CloseLog();
      throw;
    }
    CloseLog();
  } catch (const std::exception& E) {
    ReportException(E);
  }
}

void TfrmMain::ApplicationFinalize() { Log(llEvent, "Application Finalize."); }

void TfrmMain::CloseLog() { CloseApplicationLog(); }

void TfrmMain::ReportException(const std::exception& E) {
  Log(llException, E.what());
  ErrorBox(E.what());
}

void TfrmMain::mCloseClick() {
  FClosing = true;
  if (!close()) FClosing = false;
}

void TfrmMain::Lock() {
  ++FLockCount;
  LogFmt(llInformation, "Lock : reference(%d)", {FLockCount});
}

void TfrmMain::Unlock() {
  --FLockCount;
  LogFmt(llInformation, "Unlock : reference(%d)", {FLockCount});
}

// The controls placed directly on the window and the top-level menu items; what lies inside a
// group box follows its disabled parent.
void TfrmMain::EnableControls(bool Enable) {
  for (QObject* C : Client->children())
    if (auto* W = qobject_cast<QWidget*>(C)) W->setEnabled(Enable);
  StatusBar->setEnabled(Enable);
  mFile->menuAction()->setEnabled(Enable);
  mInformation->menuAction()->setEnabled(Enable);
}

std::string TfrmMain::SetFileCountPanel(const std::string& Text) {
  StatusPanel0->setText(QString::fromStdString(Text));
  return Text;
}

std::string TfrmMain::SetMessagePanel(const std::string& Text) {
  StatusPanel1->setText(QString::fromStdString(Text));
  return Text;
}

// The window sees every key before its controls do.
bool TfrmMain::eventFilter(QObject* Watched, QEvent* E) {
  // A new press is always announced by the release or the shortcut check before it.
  if (E->type() == QEvent::KeyRelease || E->type() == QEvent::ShortcutOverride) FKeyInHand = nullptr;
  if (E->type() != QEvent::KeyPress) return QMainWindow::eventFilter(Watched, E);
  auto* W = qobject_cast<QWidget*>(Watched);
  if (!W || W->window() != this) return false;
  // A key travels up the parents when a control ignores it; handle it once, where it arrived.
  // The focus cannot tell where that was once the handler has moved it (Esc closes the window,
  // and the closed window's parents then look like the first receiver), so the press in hand is
  // remembered.
  if (E == FKeyInHand) return false;
  QWidget* Focus = QApplication::focusWidget();
  if (Focus ? W != Focus : W != this) return false;
  FKeyInHand = E;
  auto* K = static_cast<QKeyEvent*>(E);
  if (K->key() == Qt::Key_F1) {
    Unguarded([&] { FormHelp(W); });
    return true;
  }
  Unguarded([&] { FormKeyDown(K->key(), K->modifiers(), W); });
  if (W == edAngle) Unguarded([&] { edAngleKeyDown(K->key()); });
  return false;
}

}  // namespace mq
