/*
 * Reports the end of a run: it shows a link to the result folder and a foldable list of problems,
 * which is also written to a log. The caller sets the folder and the results before showing the
 * dialog, because showEvent decides from the list whether the info button appears. Tag is 0 while
 * the list is folded and 1 while it is open. The heights and the folder path are shared by all
 * dialogs of this kind, and closing one clears the path.
 */
#include "app/WCompleteDlg.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <memory>

#include "app/MqWidgets.h"
#include "app/UGeneric.h"
#include "app/VmRRLabel.h"
#include "platform/core/Thread.h"
#include "platform/ui/UiSeam.h"
#include "support/CAppSupport.h"
#include "support/UApplicationCommon.h"
#include "support/UExportUtility.h"

namespace mq {

namespace {
// Module-level values, one set for every dialog.
int FullClientHeight = 0;
int FoldedClientHeight = 0;
int CurrentClientHeight = 0;
// The full path is kept apart from the link label, whose text may be shortened and could not be
// opened.
std::string SaveDirectoryPath;

constexpr int kClientWidth = 419;
constexpr int kDesignedClientHeight = 286;
// Equal to the top of lvResultInfo, so the folded form ends just where the list begins.
constexpr int kFoldedHeight = 144;
constexpr int kStep = 15;
}  // namespace

// The first comma divides the line, so a path may contain commas but a message may not. With the
// token "@$#", "Read@$#error,/p/a,b.jpg" gives "Read error" and "/p/a,b.jpg". Info is left
// untouched when there is no comma, and an empty token skips the replacement.
bool SplitErrorLine(const std::string& Line, const std::string& Token, TErrorInfo& Info) {
  const size_t Comma = Line.find(',');
  if (Comma == std::string::npos) return false;
  const auto Unescape = [&Token](std::string S) {
    return Token.empty() ? S : StringReplaceAll(S, Token, " ", true);
  };
  Info.Message = Unescape(Line.substr(0, Comma));
  Info.Path = Unescape(Line.substr(Comma + 1));
  return true;
}

std::string ExecLogFileName() {
  return MakeLogFileName(ApplicationDir(false), ApplicationBaseName(), "Exec", "log");
}

TfrmComplete::TfrmComplete(QWidget* Owner)
    : QDialog(Owner, DialogBorderFlags()) {
  // The layout names no caption; the application title marks the dialog as the boxes are marked.
  InitDialog(this, QCoreApplication::applicationName(), kClientWidth, kDesignedClientHeight);

  Label1 = new QLabel(QStringLiteral("サムネイルの作成が完了しました。"), this);
  Label1->setGeometry(16, 12, 390, 16);
  Bevel1 = new QFrame(this);
  Bevel1->setFrameShape(QFrame::HLine);
  Bevel1->setFrameShadow(QFrame::Sunken);
  Bevel1->setGeometry(12, 32, 395, 2);
  Label2 = new QLabel(QStringLiteral("作成されたサムネイル画像は下記に保存されました。 (Shift + Enter)"), this);
  Label2->setGeometry(16, 44, 390, 16);
  lbpSaveDirectory = new TMqLinkLabel(QString(), this);
  lbpSaveDirectory->setTextFormat(Qt::PlainText);
  lbpSaveDirectory->move(24, 68);
  lbpSaveDirectory->setToolTip(QStringLiteral("結果のフォルダを開く"));
  btnInfo = new QPushButton(QStringLiteral("情報 (&M)"), this);
  btnInfo->setGeometry(16, 104, 96, 25);
  btnInfo->setToolTip(QStringLiteral("実行時の情報表示・非表示"));
  // Without this, the focused info button would take Enter for itself; now Enter goes to the
  // default button, btnClose.
  btnInfo->setAutoDefault(false);
  btnClose = new QPushButton(QStringLiteral("閉じる (&C)"), this);
  btnClose->setGeometry(307, 104, 96, 25);
  btnClose->setToolTip(QStringLiteral("ダイアログを閉じる"));
  btnClose->setDefault(true);
  lvResultInfo = new QTreeWidget(this);
  lvResultInfo->setGeometry(8, 144, 403, 134);
  lvResultInfo->setColumnCount(2);
  lvResultInfo->setHeaderLabels({QStringLiteral("状況"), QStringLiteral("情報")});
  lvResultInfo->setColumnWidth(0, 142);
  lvResultInfo->setColumnWidth(1, 240);
  lvResultInfo->setRootIsDecorated(false);
  lvResultInfo->setItemsExpandable(false);
  lvResultInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvResultInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvResultInfo->header()->setSectionsClickable(false);
  lvResultInfo->header()->setSectionsMovable(false);
  lvResultInfo->hide();
  DmyPanel = new QFrame(this);
  DmyPanel->setGeometry(0, 0, 40, kFoldedHeight);
  DmyPanel->hide();

  connect(btnInfo, &QPushButton::clicked, this, [this] { btnInfoClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  connect(lbpSaveDirectory, &TMqLinkLabel::clicked, this, [this] { OpenSaveDirectory(); });
  connect(lbpSaveDirectory, &TMqLinkLabel::mouseEntered, this, [this] { lbpSaveDirectory->SetHot(true); });
  connect(lbpSaveDirectory, &TMqLinkLabel::mouseLeft, this, [this] { lbpSaveDirectory->SetHot(false); });

  installEventFilter(this);
  // The filter sits on each child too, so Shift+Enter works whichever control has the focus.
  for (QWidget* W : findChildren<QWidget*>()) W->installEventFilter(this);

  // FormCreate
  FullClientHeight = ClientHeight();
  FoldedClientHeight = DmyPanel->height();
  SetClientHeight(FoldedClientHeight);
  EscapeToken = "@$#";
}

TfrmComplete::~TfrmComplete() = default;

int TfrmComplete::ClientHeight() const { return height(); }

void TfrmComplete::SetClientHeight(int Height) { setFixedSize(kClientWidth, Height); }

// PathEllipsis keeps the last folder name readable and cuts the part before it. An empty path
// clears the link, which is how done uses this.
void TfrmComplete::SetSaveDirectory(const std::string& Path) {
  const QString Text = QString::fromStdString(Path);
  SaveDirectoryPath = Path;
  const QFontMetrics Metrics(lbpSaveDirectory->font());
  // The underlined (hot) font is as wide as the plain one, so one measure serves both.
  lbpSaveDirectory->setText(Metrics.horizontalAdvance(Text) > SaveDirectoryDisplayWidth
                                ? PathEllipsis(Text, Metrics, SaveDirectoryDisplayWidth)
                                : Text);
  lbpSaveDirectory->adjustSize();
}

const std::string& TfrmComplete::SaveDirectory() const { return SaveDirectoryPath; }

// Rows are added to those already in the list; only done empties it. Each pair goes to the list
// and, separated by a tab, to the log.
void TfrmComplete::SetResultInfo(const std::vector<TErrorInfo>& Errors) {
  if (Errors.empty()) return;  // the log of an earlier run stays as it is
  auto Log = std::make_unique<TASPrivateLogManager>(ExecLogFileName());
  Log->OpenReport(1);
  std::string Line;
  for (const TErrorInfo& E : Errors) {
    auto* Item = new QTreeWidgetItem(lvResultInfo);
    Item->setText(0, QString::fromStdString(E.Message));
    Item->setText(1, QString::fromStdString(E.Path));
    Log->WriteReportFmt("%s%s%s", {E.Message, "\t", E.Path}, Line);
  }
}

void TfrmComplete::SetResultInfo(const TStrings& ErrorLines) {
  // Lines that carry no pair still open (and so empty) the log, as every run with lines does.
  if (ErrorLines.Count() == 0) return;
  std::vector<TErrorInfo> Errors;
  // One Info serves all lines, because SplitErrorLine overwrites both the message and the path
  // whenever it returns true.
  TErrorInfo Info;
  for (int I = 0; I < ErrorLines.Count(); ++I)
    if (SplitErrorLine(ErrorLines[I], EscapeToken, Info)) Errors.push_back(Info);
  // The other overload returns on an empty vector before it touches the log, so the log has to be
  // opened here.
  if (Errors.empty()) {
    TASPrivateLogManager Log(ExecLogFileName());
    Log.OpenReport(1);
    return;
  }
  SetResultInfo(Errors);
}

// From 144 the form grows through 159, 174 and so on to 279; the next step, 294, would pass 286,
// so the loop ends and the exact full height is set. The list appears only once there is room for
// it.
void TfrmComplete::ExpandResultList() {
  for (;;) {
    CurrentClientHeight += kStep;
    if (CurrentClientHeight >= FullClientHeight) break;
    SetClientHeight(CurrentClientHeight);
    Sleep(10);
  }
  CurrentClientHeight = FullClientHeight;
  SetClientHeight(CurrentClientHeight);
  Tag = 1;
  Sleep(100);
  lvResultInfo->show();
}

// The reverse of ExpandResultList: the list is hidden first, then the height falls from 286
// through 271 to 151 before it is set to exactly 144.
void TfrmComplete::CollapseResultList() {
  lvResultInfo->hide();
  Sleep(50);
  for (;;) {
    CurrentClientHeight -= kStep;
    if (CurrentClientHeight <= FoldedClientHeight) break;
    SetClientHeight(CurrentClientHeight);
    Sleep(10);
  }
  CurrentClientHeight = FoldedClientHeight;
  SetClientHeight(CurrentClientHeight);
  Tag = 0;
}

void TfrmComplete::btnInfoClick() {
  if (Tag == 0) ExpandResultList();
  else CollapseResultList();
}

// The hourglass is taken back on both ways out, including when an exception passes through.
void TfrmComplete::OpenSaveDirectory() {
  Ui().SetCursor(TCursor::crHourGlass);
  try {
    // Only a folder is ever handed to the file manager.
    if (!SaveDirectoryPath.empty() && DirectoryExists(SaveDirectoryPath))
      ShellRun(static_cast<QWidget*>(this), SaveDirectoryPath, "open", "", 5, false, false);
    // A hidden info button means there were no problems to read, so opening the folder also
    // finishes the dialog. This has to follow the folder call, since done erases
    // SaveDirectoryPath.
    if (btnInfo->isHidden()) done(QDialog::Accepted);
  } catch (...) {
    Ui().SetCursor(TCursor::crDefault);
    throw;
  }
  Ui().SetCursor(TCursor::crDefault);
}

// Each showing starts folded, whatever state the last one ended in. Folding comes before PlaceForm
// so that the form is placed with its folded height.
void TfrmComplete::showEvent(QShowEvent* E) {
  if (!E->spontaneous()) {
    Tag = 0;
    CurrentClientHeight = FoldedClientHeight;
    SetClientHeight(FoldedClientHeight);
    lvResultInfo->hide();
    btnInfo->setVisible(lvResultInfo->topLevelItemCount() > 0);
    PlaceForm(this, TPosition::poOwnerFormCenter, parentWidget());
  }
  QDialog::showEvent(E);
}

// Key_Return is the main key and Key_Enter the one on the keypad. Returning true keeps the focused
// control from handling the same key press.
bool TfrmComplete::eventFilter(QObject* Watched, QEvent* E) {
  if (E->type() == QEvent::KeyPress) {
    const auto* K = static_cast<QKeyEvent*>(E);
    if ((K->key() == Qt::Key_Return || K->key() == Qt::Key_Enter) && (K->modifiers() & Qt::ShiftModifier)) {
      OpenSaveDirectory();
      return true;
    }
  }
  return QDialog::eventFilter(Watched, E);
}

// The results and the folder belong to one showing, so SaveDirectory returns an empty string once
// the dialog has closed.
void TfrmComplete::done(int Result) {
  lvResultInfo->clear();
  SetSaveDirectory("");
  QDialog::done(Result);
}

}  // namespace mq
