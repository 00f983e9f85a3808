// The batch run of the main window: the button "作成 (&B)", the check of the listed files and
// the run itself, which the engine of UBatch.h carries out with this window as its host (the
// progress dialog, the lock, the option dialogs and the completion dialog).
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/MqWidgets.h"
#include "app/UBatch.h"
#include "app/UGeneric.h"
#include "app/VmEdit.h"
#include "app/WCompleteDlg.h"
#include "app/WJpegProp.h"
#include "app/WMain.h"
#include "app/WMainPrivate.h"
#include "app/WPngProp.h"
#include "app/WProgress.h"
#include "platform/core/Thread.h"
#include "support/USelectFolder.h"

namespace mq {

namespace {

// The window's side of a run: the progress dialog lives from the start of the loop to the
// clean-up; the dialogs asked before it are made, shown modally and freed by their questions.
class TMainBatchHost : public IBatchHost {
 public:
  explicit TMainBatchHost(TfrmMain& Main) : M_(Main) {}
  ~TMainBatchHost() override { FreeProgress(); }

  void FocusRefused(TBatchRefusal R) override {
    QLineEdit* E = nullptr;
    switch (R) {
      case TBatchRefusal::brWidthNotInteger: E = M_.edWidth; break;
      case TBatchRefusal::brHeightNotInteger: E = M_.edHeight; break;
      case TBatchRefusal::brAngleNotInteger:
      case TBatchRefusal::brAngleOutOfRange: E = M_.edAngle; break;
      default: return;
    }
    E->setFocus();
    E->selectAll();
  }

  void AngleTextDefaulted() override { M_.edAngle->setText("0"); }

  std::string SelectOutputFolder(const std::string& Title, const std::string& InitialDir) override {
    std::string Folder;
    SelectFolder(static_cast<QWidget*>(&M_), Title, InitialDir, sfmShellBrowse, Folder);
    // The box shows the chosen folder at once, whatever the rest of the run does.
    if (!Folder.empty()) M_.SetOutputDirectory(Folder);
    return Folder;
  }

  bool ShowJpegProperty(uint8_t& Quality) override {
    TfrmJpegProperty D(&M_);
    D.SetJpegQuality(Quality);
    if (D.ShowModal() != mrOk) return false;
    Quality = JpegQuality = D.Quality;
    return true;
  }

  bool ShowPngProperty(int& Index) override {
    TfrmPngProperty D(&M_);
    D.SetPngCompress(Index);
    if (D.ShowModal() != mrOk) return false;
    Index = PngCompressIndex = D.Compress;
    PngCompressLevel = GetPngCompressLevel(PngCompressIndex);
    return true;
  }

  void OpenProgress(int Maximum) override {
    P_ = new TfrmProgress(&M_);
    P_->SetCaption(TfrmMain::GetMessageText(207));
    P_->SetProgressMax(Maximum);
    P_->SetProgressStatus("");
    P_->SetProgressLanguage(0);
    P_->SetProgressConfirm(TfrmMain::GetMessageText(108));
    P_->show();
  }
  void SetProgressPosition(int Position) override {
    if (P_) P_->SetProgressPosition(Position);
  }
  void SetProgressInfo(const std::string& Path) override {
    if (!P_) return;
    P_->SetProgressInfo(Path);
    P_->RepaintNow();
  }
  void SetProgressStatus(const std::string& Text) override {
    if (P_) P_->SetProgressStatus(Text);
  }
  void CloseProgress() override {
    if (P_) P_->Finish();
  }
  void FreeProgress() override {
    delete P_;
    P_ = nullptr;
  }
  bool* CancelFlag() override { return P_ ? P_->CancelFlag() : &NoCancel_; }
  bool CancelEnabled() override { return !P_ || P_->btnCancel->isEnabled(); }
  void SetCancelEnabled(bool Enabled) override {
    if (P_) P_->btnCancel->setEnabled(Enabled);
  }

  void LockWindow() override {
    M_.EnableControls(false);
    M_.Lock();
  }
  void UnlockWindow() override {
    M_.Unlock();
    M_.EnableControls(true);
  }

  void ShowComplete(const std::string& OutputFolder, const std::vector<TBatchError>& Errors) override {
    TfrmComplete D(&M_);
    D.SetSaveDirectory(OutputFolder);
    D.SetEscapeToken("@#$");
    std::vector<TErrorInfo> Infos;
    Infos.reserve(Errors.size());
    for (const TBatchError& E : Errors) Infos.push_back({E.Message, E.Path});
    D.SetResultInfo(Infos);
    D.exec();
  }

 private:
  TfrmMain& M_;
  TfrmProgress* P_ = nullptr;
  bool NoCancel_ = false;
};

// Closes the standard progress form however the check ends.
struct TStdProgressCloser {
  ~TStdProgressCloser() { CloseStdProgress(); }
};

}  // namespace

TBatchSettings TfrmMain::BatchSettings() const {
  TBatchSettings S;
  S.SurfaceIndex = cbxSurfaceSize->currentIndex();
  S.WidthText = edWidth->text().toStdString();
  S.HeightText = edHeight->text().toStdString();
  S.Zoom = chkZoom->isChecked();
  S.AspectRatio = chkAspect->isChecked();
  S.Frame = chkFrameColor->isChecked();
  S.FrameColor = pnlFrameColor->Color();
  S.Snap = chkSnapColor->isChecked();
  S.SnapColor = pnlSnapColor->Color();
  S.AngleText = edAngle->text().toStdString();
  S.DropShadow = chkDropShadow->isChecked();
  S.ShadowOffsetIndex = cbShadowOffset->currentIndex();
  S.ShadowRangeIndex = cbShadowRange->currentIndex();
  S.ShadowDepthIndex = cbShadowDepth->currentIndex();
  S.ShadowBackColor = pnlShadowBackColor->Color();
  S.SharpPosition = udSharp->Position();
  S.GammaPosition = udGamma->Position();
  S.FormatIndex = cbOutputFileFormat->currentIndex();
  S.OutputDirectory = OutputDirectory();
  S.Prefix = chkFilePrefix->isChecked();
  S.BaseSuffix = chkBaseSuffix->isChecked();
  S.OverWrite = FOverWrite;
  S.ShrinkingMode = FShrinkingMode;
  S.JpegQuality = JpegQuality;
  S.PngCompressIndex = PngCompressIndex;
  return S;
}

void TfrmMain::btnExecuteClick() {
  Guarded([&] {
    Log(llEvent, "Execute.");
    const int Count = GetFileCount();
    LogFmt(llInformation, "File count : %d", {Count});
    if (Count == 0) return;
    TStringList Targets;
    GetTargetItem(Targets);
    CreateThumbnail(Targets);
    RefreshFileList();
  });
}

int TfrmMain::GetTargetItem(TStringList& Targets) {
  Log(llEvent, "Get target item.");
  Targets.Clear();
  TStdProgressCloser Closer;
  const int Count = GetFileCount();
  if (Count > 100) {
    ShowStdProgress(this, GetMessageText(201), false, GetMessageText(200));
    Sleep(300);
  }
  // The list is not locked while it is checked: it is counted again after every pump.
  for (int I = 0; I < GetFileCount(); ++I) {
    Ui().ProcessMessages();
    if (I >= GetFileCount()) break;
    const std::string Path = ItemPath(I);
    if (FileExists(Path))
      Targets.Add(Path);
    else
      LogFmt(llWarning, "No file : %s", {Path});
  }
  LogFmt(llEvent, "Validated item : %d", {Targets.Count()});
  return Targets.Count();
}

void TfrmMain::CreateThumbnail(TStringList& Targets) {
  TMainBatchHost Host(*this);
  TBatchEngine Engine(Host);
  Engine.CreateThumbnail(Targets, BatchSettings());
}

}  // namespace mq
