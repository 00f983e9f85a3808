// The settings file beside the executable: read once while the window is made, written once
// when it closes. Every access goes through TIniFile, so that sections and keys that belong to
// others (the help window's placement, keys a later version may add) stay as they are.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "app/MqWidgets.h"
#include "picture/UGraphicUtils.h"
#include "app/VmEdit.h"
#include "app/WMain.h"
#include "app/WMainPrivate.h"
#include "platform/core/IniFiles.h"
#include "platform/ui/WindowPlacement.h"
#include "support/UFileSystem.h"

namespace mq {

namespace {

const std::string secEnvironment = "Environment";
const std::string secFiles = "Files";

std::string DocumentsFolder() {
  std::string Path;
  FSGetSpecialFolder(CSIDL_PERSONAL, Path);
  return Path;
}

}  // namespace

void TfrmMain::ReadApplicationProfile() {
  Log(llEvent, "Application profile read.");
  try {
    TIniFile Ini(FIniPath);
    ReadCommonProfile(Ini);
    ReadExtendProfile(Ini);
    LogFmt(llInformation, "Output directory : %s", {OutputDirectory()});
  } catch (const std::exception& E) {
    ReportException(E);
  }
}

void TfrmMain::WriteApplicationProfile() {
  Log(llEvent, "Application profile write.");
  try {
    TIniFile Ini(FIniPath);
    WriteCommonProfile(Ini);
    WriteExtendProfile(Ini);
  } catch (const std::exception& E) {
    ReportException(E);
  }
}

void TfrmMain::WriteCommonProfileOnly() {
  TIniFile Ini(FIniPath);
  WriteCommonProfile(Ini);
}

void TfrmMain::ReadCommonProfile(TIniFile& Ini) {
  Log(llEvent, "Application profile (common) read.");
  int Top = Ini.ReadInteger(secEnvironment, "Top", 5);
  int Left = Ini.ReadInteger(secEnvironment, "Left", 5);
  if (Top < 0) Top = 5;
  if (Left < 0) Left = 5;
  // "Left" and "Top" are where the frame's corner goes, as they are written back from it; the
  // window has no frame of the window manager's yet, so it is placed again once it has one.
  MoveFrameAndSettle(this, QPoint(Left, Top));
  TBatchSettings S;
  ReadBatchEnvironment(Ini, S);
  FOverWrite = S.OverWrite;
  FShrinkingMode = S.ShrinkingMode;
  FFileListMax = Ini.ReadInteger(secEnvironment, "FileListMax", 5000);
  chkFileNameOnly->setChecked(Ini.ReadBool(secFiles, "FileName", false));
  LastDir = Ini.ReadString(secFiles, "LastDir", DocumentsFolder());
  LogFmt(llInformation, "OverWrite : %d", {FOverWrite ? 1 : 0});
  LogFmt(llInformation, "FileListMax : %d", {FFileListMax});
}

void TfrmMain::ReadExtendProfile(TIniFile& Ini) {
  Log(llEvent, "Application profile (extend) read.");
  // A value that cannot be read ends the reading; what was read before it still counts.
  TBatchSettings S = BatchSettings();
  try {
    ReadBatchProfile(Ini, S);
  } catch (...) {
    SetBatchSettings(S);
    throw;
  }
  SetBatchSettings(S);
}

void TfrmMain::WriteCommonProfile(TIniFile& Ini) {
  Log(llEvent, "Application profile (common) write.");
  // The frame's top-left corner, by the frame the window manager says it gave (Qt may not know).
  const QPoint Corner = ExpectedFrameGeometry(this).topLeft();
  Ini.WriteInteger(secEnvironment, "Top", Corner.y());
  Ini.WriteInteger(secEnvironment, "Left", Corner.x());
  Ini.WriteBool(secEnvironment, "Logfile", FLogfile);
  WriteBatchEnvironment(Ini, BatchSettings());
  Ini.WriteBool(secFiles, "FileName", chkFileNameOnly->isChecked());
  Ini.WriteString(secFiles, "LastDir", LastDir);
}

void TfrmMain::WriteExtendProfile(TIniFile& Ini) {
  Log(llEvent, "Application profile (exports) write.");
  WriteBatchProfile(Ini, BatchSettings());
}

// Combo indices outside a list leave it without selection; the up-down controls keep their
// positions inside their ranges.
void TfrmMain::SetBatchSettings(const TBatchSettings& S) {
  cbxSurfaceSize->setCurrentIndex(S.SurfaceIndex);
  FSurfaceIndex = cbxSurfaceSize->currentIndex();
  edWidth->setText(QString::fromStdString(S.WidthText));
  edHeight->setText(QString::fromStdString(S.HeightText));
  chkZoom->setChecked(S.Zoom);
  chkAspect->setChecked(S.AspectRatio);
  chkFrameColor->setChecked(S.Frame);
  pnlFrameColor->SetColor(S.FrameColor);
  chkSnapColor->setChecked(S.Snap);
  pnlSnapColor->SetColor(S.SnapColor);
  edAngle->setText(QString::fromStdString(S.AngleText));
  chkDropShadow->setChecked(S.DropShadow);
  cbShadowOffset->setCurrentIndex(S.ShadowOffsetIndex);
  cbShadowRange->setCurrentIndex(S.ShadowRangeIndex);
  cbShadowDepth->setCurrentIndex(S.ShadowDepthIndex);
  pnlShadowBackColor->SetColor(S.ShadowBackColor);
  udSharp->SetPosition(S.SharpPosition);
  udGamma->SetPosition(S.GammaPosition);
  cbOutputFileFormat->setCurrentIndex(S.FormatIndex);
  SetOutputDirectory(S.OutputDirectory);
  chkFilePrefix->setChecked(S.Prefix);
  chkBaseSuffix->setChecked(S.BaseSuffix);
  JpegQuality = S.JpegQuality;
  PngCompressIndex = S.PngCompressIndex;
}

}  // namespace mq
