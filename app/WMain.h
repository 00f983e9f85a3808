// The main window: the file list, every setting of size, style, effect and output, the settings
// file that keeps them from one start to the next, and the commands around the batch run.
// The batch run itself (btnExecuteClick, GetTargetItem, CreateThumbnail and what they call)
// is defined in WMainBatch.cpp; it reads the controls and fields below, which are public for it.
#pragma once

#include <QIcon>
#include <QMainWindow>
#include <cstdint>
#include <string>
#include <vector>

#include "app/UBatch.h"
#include "platform/core/Classes.h"
#include "platform/ui/WindowSeam.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QStatusBar;
class QTimer;
class QAction;

namespace mq {

class TIniFile;
class TPxDIB;
class TMqLinkLabel;
class TMqLabel;
class TMqColorPanel;
class TMqUpDown;
class TVmEdit;

// Module-level values of the window's module that the settings file keeps and the batch's
// writers use.
extern uint8_t JpegQuality;       // "JpgQuality", default 80
extern int PngCompressIndex;      // "PngCompress", default 1
extern int PngCompressLevel;      // set only when the PNG option dialog is confirmed
// Frees the writers' shared bitmap (defined with the writers).
void FreeSaveBitmap();

// True only for exactly six hexadecimal digits; then Color is that colour (red first).
bool IsValidColorText(const std::string& Text, uint32_t& Color);
// The program folder's "Help/" folder, and one help page of it shown in the help window.
std::string GetHelpDirectory();
void OpenHelpDocument(QWidget* Owner, int HelpContext, const std::string& Caption);

class TfrmMain : public QMainWindow {
  Q_OBJECT

 public:
  // IniPath: the settings file; empty means the one beside the executable.
  explicit TfrmMain(std::string IniPath = {}, QWidget* Parent = nullptr);
  ~TfrmMain() override;

  const std::string& IniPath() const { return FIniPath; }
  // True when the creation steps failed: the window is then never shown.
  bool CreationFailed() const { return FCreationFailed; }

  // ---- Controls, by the names the program gives them ----
  QWidget* Client = nullptr;
  QGroupBox* gbFile = nullptr;
  QListWidget* ListBox = nullptr;
  QFrame* pnlListBoxInfo = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* lbPortalMsg1 = nullptr;
  QLabel* lbPortalMsg2 = nullptr;
  TMqLinkLabel* lbpAppendFile = nullptr;
  TMqLinkLabel* lbpAppendDirectory = nullptr;
  TMqLinkLabel* lbpOpenDoc = nullptr;
  TMqLinkLabel* lbpAppTerm = nullptr;
  QComboBox* cbxFileListOperation = nullptr;
  QPushButton* btnApply = nullptr;
  QCheckBox* chkFileNameOnly = nullptr;

  QGroupBox* gbSize = nullptr;
  QLabel* lbSize = nullptr;
  QComboBox* cbxSurfaceSize = nullptr;
  TVmEdit* edWidth = nullptr;
  TVmEdit* edHeight = nullptr;
  QCheckBox* chkZoom = nullptr;
  QCheckBox* chkAspect = nullptr;

  QGroupBox* gbStyle = nullptr;
  QCheckBox* chkFrameColor = nullptr;
  TMqColorPanel* pnlFrameColor = nullptr;
  QPushButton* btnFrameColor = nullptr;
  QCheckBox* chkSnapColor = nullptr;
  TMqColorPanel* pnlSnapColor = nullptr;
  QPushButton* btnSnapColor = nullptr;
  TMqLabel* lbRotate = nullptr;
  TVmEdit* edAngle = nullptr;

  QGroupBox* gbEffect = nullptr;
  QCheckBox* chkDropShadow = nullptr;
  QComboBox* cbShadowOffset = nullptr;
  QComboBox* cbShadowRange = nullptr;
  QComboBox* cbShadowDepth = nullptr;
  TMqColorPanel* pnlShadowBackColor = nullptr;
  QPushButton* btnShadowBackColor = nullptr;
  TMqLabel* lbSharp = nullptr;
  TMqUpDown* udSharp = nullptr;
  TVmEdit* edSharp = nullptr;
  TMqLabel* lbGamma = nullptr;
  TMqUpDown* udGamma = nullptr;
  TVmEdit* edGamma = nullptr;

  QGroupBox* gbOutput = nullptr;
  QComboBox* cbOutputFileFormat = nullptr;
  QCheckBox* chkFilePrefix = nullptr;
  QCheckBox* chkBaseSuffix = nullptr;
  TMqLinkLabel* lbpOutputDirectory = nullptr;
  QLineEdit* edOutputFileDirectory = nullptr;
  QPushButton* btnOutputSelectDirectory = nullptr;
  QPushButton* btnExecute = nullptr;

  QStatusBar* StatusBar = nullptr;
  QLabel* StatusPanel0 = nullptr;  // the file count
  QLabel* StatusPanel1 = nullptr;  // the long hint and short messages

  QMenu* mFile = nullptr;
  QAction* mOpenOutputDirectory = nullptr;
  QMenu* mInputColor = nullptr;
  QAction* mInputFrameColor = nullptr;
  QAction* mInputSnapColor = nullptr;
  QAction* mInputBackgroundColor = nullptr;
  QAction* mClose = nullptr;
  QMenu* mInformation = nullptr;
  QAction* mHelp = nullptr;
  QAction* mVersion = nullptr;

  QMenu* pmListBox = nullptr;
  QAction* pmAppendFile = nullptr;
  QAction* pmAppendDirectory = nullptr;
  QAction* pmSelectItemDelete = nullptr;
  QAction* pmListClear = nullptr;
  QAction* pmFileDirOpen = nullptr;
  QMenu* pmFileInitialPanel = nullptr;
  QAction* pmAppendFile2 = nullptr;
  QAction* pmAppendDirectory2 = nullptr;
  QMenu* pmFile = nullptr;
  QMenu* pmSize = nullptr;
  QMenu* pmStyle = nullptr;
  QMenu* pmEffect = nullptr;
  QMenu* pmOutput = nullptr;

  QTimer* tmTimer = nullptr;
  QIcon ImageNG;  // drawn for files the desktop gives no icon for

  // ---- Settings values that no control shows ----
  bool FLogfile = true;
  int FLockCount = 0;
  bool FOverWrite = false;
  int FShrinkingMode = 7;
  bool FImportMode = false;
  std::string FImportFileName;
  int FFileListMax = 5000;
  std::string LastDir;  // the start folder of the next add-folder dialog

  // ---- Life cycle ----
  void ApplicationInitialize();
  void ApplicationFinalize();
  void FormInitialize();
  void FormFinalize();
  void InitializeLayout();
  void SetCaptions();
  void ReportException(const std::exception& E);
  void CloseLog();
  void SetLogfile(bool Value);
  void Lock();
  void Unlock();
  bool IsLocked() const { return FLockCount != 0; }
  void EnableControls(bool Enable);
  std::string SetFileCountPanel(const std::string& Text);
  std::string SetMessagePanel(const std::string& Text);
  static std::string GetMessageText(int Id);
  void mCloseClick();

  // ---- Settings file ----
  void ReadApplicationProfile();
  void WriteApplicationProfile();
  void WriteCommonProfileOnly();
  void ReadCommonProfile(TIniFile& Ini);
  void ReadExtendProfile(TIniFile& Ini);
  void WriteCommonProfile(TIniFile& Ini);
  void WriteExtendProfile(TIniFile& Ini);
  // The settings values into the controls (BatchSettings gives them back).
  void SetBatchSettings(const TBatchSettings& S);

  // ---- File list ----
  bool IsSupportedFile(const std::string& Path);
  bool CanAppendFile() const;
  int GetFileCount() const;
  bool RegistFiles(const TStringList& Names);
  void AppendFile();
  void AppendDirectory();
  void AppendDirectories(const TStringList& Folders, bool Recursive);
  bool AskIncludeSubdirectories(const TStringList& Folders);
  void DeleteItem();
  void ListClear();
  void OpenSelectFileDirectory();
  void ExecuteFileListOperation(int Index);
  void RefreshFileList();
  void UpdateFileCount();
  void SetHorizontalExtent(int Margin, bool Repaint);
  // A drop, handled after the drop event has been answered.
  void WMDropFiles(TDropMessage& Msg);
  void ListBoxClick();
  void pmListBoxPopup();
  void tmTimerTimer();
  std::string ItemPath(int Index) const;
  // The selected rows, in list order.
  std::vector<int> SelectedRows() const;

  // ---- Commands and controls ----
  void PickColor(TMqColorPanel* Panel);
  void PanelColorDblClick(TMqColorPanel* Panel);
  void InputColorClick(int Tag);
  void SetColorHints();
  void SetHelpHome();
  void OpenHelpHome();
  // F1: the help context of the focused control (or of the nearest parent that has one).
  void FormHelp(QWidget* Focused);
  void OpenOutputDirectory();
  void btnOutputSelectDirectoryClick();
  // The output folder box as bytes: a folder the program put there keeps its name's bytes (a
  // name that is no UTF-8 cannot make the round trip through the shown text); a text the user
  // has edited since is taken as it stands.
  std::string OutputDirectory() const;
  void SetOutputDirectory(const std::string& Folder);
  void edAngleKeyDown(int Key);
  void lbRotateDblClick();
  void lbSharpDblClick();
  void lbGammaDblClick();
  // Viewing one listed file; Focused is the control that has the focus.
  void ViewSelectFile(QWidget* Focused);
  void mVersionClick();
  void LinkLabelMouseEnter(TMqLinkLabel* Label);
  void LinkLabelMouseLeave(TMqLinkLabel* Label);
  // The window's preview of every key; Focused is the control the key was typed into.
  void FormKeyDown(int Key, Qt::KeyboardModifiers Shift, QWidget* Focused);

  // ---- The batch run (WMainBatch.cpp; its engine, with naming, loading and the writers, is
  // TBatchEngine of app/UBatch.h) ----
  void btnExecuteClick();
  int GetTargetItem(TStringList& Targets);
  void CreateThumbnail(TStringList& Targets);
  // The controls' values as a run reads them.
  TBatchSettings BatchSettings() const;

 signals:
  // The window has closed (its settings are written); the program ends with it, whatever other
  // windows are open.
  void closed();

 protected:
  void showEvent(QShowEvent* E) override;
  void closeEvent(QCloseEvent* E) override;
  void changeEvent(QEvent* E) override;
  bool event(QEvent* E) override;
  bool eventFilter(QObject* Watched, QEvent* E) override;
  void dragEnterEvent(QDragEnterEvent* E) override;
  void dropEvent(QDropEvent* E) override;

 private:
  void CreateParams();
  void FormCreate();
  void FormShow();
  void FormClose();
  void FormDestroy();
  void ApplicationIdle();
  void ApplicationHint(const QString& Hint);
  void CreateControls();
  void InstallListDrawing();
  void ConnectControls();
  // Runs a handler; an exception goes to ReportException (Guarded) or is shown as the class
  // library's default handler shows it.
  template <class F> void Guarded(F&& Fn);
  template <class F> void Unguarded(F&& Fn);

  std::string FIniPath;
  bool FClosing = false;   // closed through a command of the window, not by the window manager
  bool FClosed = false;
  bool FIdleHooked = false;  // the first idle is awaited
  bool FIdleDone = false;
  bool FCreationFailed = false;
  bool FDropPending = false;  // a drop is waiting or being handled
  const QEvent* FKeyInHand = nullptr;  // the key press being handled, while it travels up
  int FHorizontalExtent = 0;
  std::string FOutputDirectory;  // the bytes behind the output folder box's text
  friend class TMainListDelegate;
  int FSurfaceIndex = 0;  // the size item remembered while the size list is refilled
};

}  // namespace mq
