// The file list: the source files of the batch run, added by the open-file dialog, a folder
// dialog and drag and drop, each checked by its content; deleted, cleared, and shown in the file
// manager. The list lives only in memory.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUrl>
#include <set>
#include <sys/stat.h>
#include <unordered_set>

#include "app/ListDelegate.h"
#include "app/WMain.h"
#include "app/WMainPrivate.h"
#include "app/UGeneric.h"
#include "picture/ULoadGraphic.h"
#include "platform/ui/DropQt.h"
#include "support/UDropFiles.h"
#include "support/UExportUtility.h"
#include "support/UFindDir.h"
#include "support/USelectFolder.h"

namespace mq {

// The list's drawing: the icon at 16 x 16, then the path or only the file name on one line,
// vertically centred. Every row is as wide as the widest text, so that the horizontal range
// follows what is shown.
class TMainListDelegate : public TListBoxDelegate {
 public:
  // The base class is given Form->ListBox, so the list must exist before the delegate is made.
  explicit TMainListDelegate(TfrmMain* Form) : TListBoxDelegate(Form->ListBox), Form_(Form) {
    // 18 pixels hold the 16 pixel icon with one free pixel above and below.
    ItemHeight = 18;
    OnDrawItem = [this](QPainter& P, const QStyleOptionViewItem& O, const QModelIndex& I) { DrawItem(P, O, I); };
  }

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    // The answer is the same for every index, which the list's uniform item sizes depend on. The
    // width is the value last computed by SetHorizontalExtent.
    return QSize(Form_->FHorizontalExtent, ItemHeight);
  }

  std::string ShownText(const std::string& Path) const {
    // Drawing and measuring both go through this function, so the horizontal range fits what is
    // painted. With the box checked "/pics/a.png" is shown as "a.png"; the item itself keeps the
    // full path.
    return Form_->chkFileNameOnly->isChecked() ? ExtractFileName(Path) : Path;
  }

 private:
  void DrawItem(QPainter& P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    const QRect R = Option.rect;
    QIcon Icon = qvariant_cast<QIcon>(Index.data(Qt::DecorationRole));
    // An item without an icon, such as the designed placeholder, is drawn with the window's stock
    // file icon.
    if (Icon.isNull()) Icon = Form_->ImageNG;
    Icon.paint(&P, QRect(R.left() + 1, R.top() + 1, 16, 16));
    const QString Shown = QString::fromStdString(ShownText(Index.data(Qt::DisplayRole).toString().toStdString()));
    // The text starts at 21: one pixel of edge, 16 of icon and 4 of gap. The same 21 is taken off
    // the width, so the rectangle ends at the row's right edge.
    P.drawText(QRect(R.left() + 21, R.top() + 1, R.width() - 21, R.height() - 2),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Shown);
  }

  TfrmMain* Form_;
};

namespace {

// A file's identity on this system: the same device and inode, following links.
struct TFileId {
  dev_t Dev;
  ino_t Ino;
  // Orders by device first and by inode within a device, as std::set needs. An inode number alone
  // is unique only within its file system.
  bool operator<(const TFileId& O) const { return Dev != O.Dev ? Dev < O.Dev : Ino < O.Ino; }
};

bool FileIdOf(const std::string& Path, TFileId& Id) {
  struct stat St;
  // A missing or unreachable file has no identity; Id is then left unset and callers must not use
  // it.
  if (::stat(Path.c_str(), &St) != 0) return false;
  Id = {St.st_dev, St.st_ino};
  return true;
}

QIcon SmallIconOf(const std::string& Path) {
  // One provider serves all calls; it is built at the first one, when the application object
  // already exists.
  static QFileIconProvider Provider;
  return Provider.icon(QFileInfo(QString::fromStdString(Path)));
}

}  // namespace

void TfrmMain::InstallListDrawing() {
  // SetHorizontalExtent and UpdateFileCount cast the list's delegate to this class without a
  // check, so no delegate of another type may be installed in its place.
  ListBox->setItemDelegate(new TMainListDelegate(this));
}

// An item keeps its path's bytes beside the shown text: a name that is no UTF-8 cannot make the
// round trip through the text.
std::string TfrmMain::ItemPath(int Index) const {
  // Index must name an existing row: item() returns null outside the range and the next line uses
  // the pointer.
  const QListWidgetItem* Item = ListBox->item(Index);
  const QVariant Bytes = Item->data(Qt::UserRole);
  // The text serves only items added without bytes, as the placeholder is in CreateControls.
  return Bytes.isValid() ? Bytes.toByteArray().toStdString() : Item->text().toStdString();
}

std::vector<int> TfrmMain::SelectedRows() const {
  std::vector<int> Rows;
  // Scanning from row 0 gives the rows in ascending order, which DeleteItem relies on.
  for (int I = 0; I < ListBox->count(); ++I)
    if (ListBox->item(I)->isSelected()) Rows.push_back(I);
  return Rows;
}

int TfrmMain::GetFileCount() const { return ListBox->count(); }

bool TfrmMain::CanAppendFile() const { return ListBox->count() < FFileListMax; }

bool TfrmMain::IsSupportedFile(const std::string& Path) {
  try {
    // The format is taken from the file's content, not from its extension.
    const int Id = DetectFileFormat(Path, true);
    return Id != 21 && Id != 1;
  } catch (const std::exception& E) {
    Log(llException, E.what());
    // A file that cannot be examined counts as unsupported, so one bad file does not end the whole
    // registration.
    return false;
  }
}

bool TfrmMain::RegistFiles(const TStringList& Names) {
  // The result is true only when all names were gone through. A full list, no names, a confirmed
  // cancel or reaching the limit give false; duplicates and unsupported files do not.
  if (!CanAppendFile() || Names.Count() == 0) return false;
  bool Result = false;
  int Added = 0, Skipped = 0;
  UpdateStdProgress("", MessageText(203));
  // "Already in the list" means the same file: the same path, or the same device and inode.
  std::unordered_set<std::string> Paths;
  std::set<TFileId> Ids;
  for (int I = 0; I < ListBox->count(); ++I) {
    const std::string P = ItemPath(I);
    Paths.insert(P);
    TFileId Id;
    // Listed files that have since vanished are remembered by path alone.
    if (FileIdOf(P, Id)) Ids.insert(Id);
  }
  try {
    bool Completed = true;
    for (int I = 0; I < Names.Count(); ++I) {
      const std::string& Name = Names[I];
      // Handles waiting events, without which a click on the progress window's cancel button would
      // not arrive during the loop.
      Ui().ProcessMessages();
      if (StdProgressCanceled()) {
        if (ConfirmBox(MessageText(108)) == mrYes) {
          Completed = false;
          break;
        }
        // After a No the request must be withdrawn, or the same question would come up again at
        // the next file.
        ResetStdProgressCancel();
      }
      const std::string FileName = ExtractFileName(Name);
      // The comparison ignores case, so "THUMBS.DB" is left out too. Only these files count as
      // skipped; duplicates and unsupported files pass silently.
      if (SameText(FileName, "Thumbs.db")) {
        ++Skipped;
        LogFmt(llInformation, "skip : %s", {Name});
        continue;
      }
      TFileId Id;
      const bool HasId = FileIdOf(Name, Id);
      // The duplicate test comes before IsSupportedFile, so a known file is not opened again. If
      // "/p/a.png" is listed, a link "/q/b.png" to it has another path but the same device and
      // inode and is passed over.
      if (Paths.count(Name) || (HasId && Ids.count(Id))) continue;
      UpdateStdProgress(FileName, "");
      if (!IsSupportedFile(Name)) continue;
      auto* Item = new QListWidgetItem(QString::fromStdString(Name));
      Item->setData(Qt::UserRole, QByteArray::fromStdString(Name));
      Item->setIcon(SmallIconOf(Name));
      ListBox->addItem(Item);
      // The sets grow with the list, so a name that occurs twice in Names is added once.
      Paths.insert(Name);
      if (HasId) Ids.insert(Id);
      ++Added;
      // The test follows the insertion: with a limit of 100 the hundredth file is kept, the
      // warning appears and the remaining names are dropped.
      if (!CanAppendFile()) {
        Log(llWarning, "Over file list max.");
        WarningBox(MessageText(127) + "\n" + Format(MessageText(128), {FFileListMax}));
        Completed = false;
        break;
      }
    }
    Result = Completed;
  } catch (...) {
    // The counts are logged on the failing path too, because files added before the exception stay
    // in the list.
    LogFmt(llInformation, "Regist : %d files", {Added});
    LogFmt(llInformation, "Skip : %d files", {Skipped});
    throw;
  }
  LogFmt(llInformation, "Regist : %d files", {Added});
  LogFmt(llInformation, "Skip : %d files", {Skipped});
  return Result;
}

void TfrmMain::AppendFile() {
  Log(llInformation, "Append file.");
  if (!CanAppendFile()) {
    WarningBox(MessageText(126));
    return;
  }
  TOpenFilesRequest R;
  R.Filter = MessageText(106);
  R.MultiSelect = true;
  R.Owner = this;
  std::vector<std::string> Files;
  if (!Ui().OpenFiles(R, Files)) return;
  TStringList Names;
  for (const std::string& F : Files) Names.Add(F);
  // Painting is held back while items are added, and both ways out below must switch it on again.
  ListBox->setUpdatesEnabled(false);
  try {
    ShowStdProgress(this, "", true, MessageText(202));
    RegistFiles(Names);
  } catch (...) {
    CloseStdProgress();
    ListBox->setUpdatesEnabled(true);
    throw;
  }
  CloseStdProgress();
  ListBox->setUpdatesEnabled(true);
}

void TfrmMain::AppendDirectory() {
  Log(llEvent, "Append directory.");
  if (!CanAppendFile()) {
    WarningBox(MessageText(126));
    return;
  }
  std::string Folder;
  SelectFolder(this, MessageText(101), LastDir, sfmShellBrowse, Folder);
  if (Folder.empty()) return;
  LogFmt(llInformation, "Directory : %s", {Folder});
  LastDir = Folder;
  // The question about subfolders is asked only if the folder has any; otherwise the search stays
  // flat.
  const bool Recursive =
      CountFolderEntries(Folder, fdmFolders) > 0 && ConfirmBox(MessageText(109)) == mrYes;
  TStringList Folders;
  Folders.Add(Folder);
  ShowStdProgress(this, "", true, MessageText(202));
  try {
    AppendDirectories(Folders, Recursive);
  } catch (...) {
    CloseStdProgress();
    throw;
  }
  CloseStdProgress();
}

void TfrmMain::AppendDirectories(const TStringList& Folders, bool Recursive) {
  if (Folders.Count() == 0) return;
  // The lock makes the window refuse drops and ignore Escape while the loop below pumps messages.
  Lock();
  EnableControls(false);
  ListBox->setUpdatesEnabled(false);
  // One cleanup for both ways out; a return added inside the try block would bypass it and leave
  // the window locked.
  auto Finally = [this] {
    Unlock();
    EnableControls(true);
    ListBox->setUpdatesEnabled(true);
  };
  try {
    TStringList Work;
    // The pointer may be null, so each later test checks it before reading the flag.
    bool* CancelFlag = StdProgressCancelFlag();
    for (int I = 0; I < Folders.Count(); ++I) {
      const std::string& Folder = Folders[I];
      Ui().ProcessMessages();
      // Work is reused, so it is emptied first; otherwise the files of the previous folder would
      // be handed over again.
      Work.Clear();
      UpdateStdProgress(Folder, MessageText(204));
      FindFiles(Folder, &Work, fdmFiles, Recursive, CancelFlag, MessageText(108));
      if (CancelFlag && *CancelFlag) break;  // the walk's question was answered Yes
      LogFmt(llInformation, "Dir : %s", {Folder});
      LogFmt(llInformation, "Find : %d files", {Work.Count()});
      if (!RegistFiles(Work)) break;
      // The flag is read once more after the registration, so that a request still standing ends
      // the loop before LastDir moves on to this folder.
      if (CancelFlag && *CancelFlag) break;
      LastDir = Folder;
    }
  } catch (...) {
    Finally();
    throw;
  }
  Finally();
}

bool TfrmMain::AskIncludeSubdirectories(const TStringList& Folders) {
  // Asks for each folder that has subfolders until the first Yes, which then holds for the whole
  // drop. With A and C having subfolders and B none, a No at A leads to a second question at C.
  for (int I = 0; I < Folders.Count(); ++I)
    if (CountFolderEntries(Folders[I], fdmFolders) > 0 && ConfirmBox(MessageText(109)) == mrYes) return true;
  return false;
}

// While a drop is handled or the window is locked, the long loops pump messages; a second drop
// then would start a second loop inside the first, so the window takes none.
void TfrmMain::dragEnterEvent(QDragEnterEvent* E) {
  if (E->mimeData()->hasUrls() && !FDropPending && !IsLocked())
    E->acceptProposedAction();
  else
    E->ignore();
}

// The drop is answered at once; its names are handled afterwards, so that no box and no long
// loop runs inside the desktop's drag and drop.
void TfrmMain::dropEvent(QDropEvent* E) {
  // Tested again because a drop or a lock may have begun after the drag entered the window.
  if (FDropPending || IsLocked()) {
    E->ignore();
    return;
  }
  // The names are taken out now, since the event's mime data is not valid once this handler has
  // returned.
  TDropMessage Msg = DropMessageFrom(E->mimeData());
  E->acceptProposedAction();
  // Set before the timer is armed and cleared after the handling, so the gap between the two is
  // covered as well.
  FDropPending = true;
  // The lambda owns a copy of the message, as Msg ends with this method. With the window as
  // context the call is dropped if the window is destroyed first.
  QTimer::singleShot(0, this, [this, Msg]() mutable {
    WMDropFiles(Msg);
    FDropPending = false;
  });
}

void TfrmMain::WMDropFiles(TDropMessage& Msg) {
  try {
    Log(llEvent, "OnDropFiles.");
    if (!CanAppendFile()) {
      WarningBox(MessageText(126));
      Msg.Finished = true;
      return;
    }
    if (GetDropFiles(this, Msg, true) == 0) {
      FreeDropFiles();
      return;
    }
    // A reference into the shared drop list: FreeDropFiles may run only after the last use of
    // Names, which is why it sits in the cleanup.
    const TStringList& Names = *DropFiles();
    Ui().SetCursor(TCursor::crHourGlass);
    EnableControls(false);
    auto Finally = [this] {
      FreeDropFiles();
      CloseStdProgress();
      EnableControls(true);
      Ui().SetCursor(TCursor::crDefault);
    };
    try {
      ShowStdProgress(this, "", true, MessageText(202));
      TStringList Folders, Files;
      for (int I = 0; I < Names.Count(); ++I) {
        const std::string& N = Names[I];
        Ui().ProcessMessages();
        // Folders and single files take different routes: folders are walked by AppendDirectories,
        // while all other names go straight to RegistFiles.
        if (DirectoryExists(N))
          Folders.Add(N);
        else
          Files.Add(N);
      }
      AppendDirectories(Folders, AskIncludeSubdirectories(Folders));
      RegistFiles(Files);
      // A drop does not pass through ExecuteFileListOperation, so the count, the range and the
      // hint panel are brought up to date here.
      RefreshFileList();
      ForceForegroundWindow(this);
    } catch (...) {
      Finally();
      throw;
    }
    Finally();
  } catch (const std::exception& E) {
    // The method runs from a timer, where no caller could handle the exception, so it is reported
    // here.
    ReportException(E);
  }
}

void TfrmMain::DeleteItem() {
  Log(llEvent, "Delete item.");
  if (ListBox->count() == 0) return;
  const std::vector<int> Rows = SelectedRows();
  if (Rows.empty()) {
    InformationBox(MessageText(925));
    return;
  }
  if (ConfirmBox(MessageText(103) + "\n" + MessageText(107)) != mrYes) return;
  ListBox->setUpdatesEnabled(false);
  // Deletes from the highest row down, because each removal shifts the rows after it. With rows 1
  // and 3 selected, 3 goes first and 1 is still right; the other way round, old row 3 would have
  // become 2. takeItem hands the item over to the caller, hence the delete.
  for (auto It = Rows.rbegin(); It != Rows.rend(); ++It) delete ListBox->takeItem(*It);
  ListBox->setUpdatesEnabled(true);
}

void TfrmMain::ListClear() {
  Log(llEvent, "List clear.");
  ListBox->setUpdatesEnabled(false);
  // Unlike DeleteItem this asks nothing; clear() also destroys the items.
  ListBox->clear();
  ListBox->setUpdatesEnabled(true);
}

void TfrmMain::OpenSelectFileDirectory() {
  Log(llEvent, "Open select file directory.");
  if (ListBox->count() == 0) return;
  if (SelectedRows().size() == 1 && ListBox->currentRow() >= 0)
    OpenExplorerAt(this, ItemPath(ListBox->currentRow()), emSelectItem);
  else
    InformationBox(MessageText(920));
}

void TfrmMain::ExecuteFileListOperation(int Index) {
  // Menus, links and the combo box all use these numbers, so a new operation or order must be
  // changed in each of them.
  switch (Index) {
    case 0: AppendFile(); break;
    case 1: AppendDirectory(); break;
    case 2: DeleteItem(); break;
    case 3: ListClear(); break;
    case 4: OpenSelectFileDirectory(); break;
    default: break;
  }
  // Runs after every operation, also a cancelled one or an unknown index such as -1.
  RefreshFileList();
}

void TfrmMain::RefreshFileList() {
  Log(llEvent, "Refresh file list.");
  ListBox->viewport()->update();
  // Must follow any change of the items or of chkFileNameOnly, since the row width depends on
  // both.
  SetHorizontalExtent(17, true);
  UpdateFileCount();
  SetMessagePanel("");
}

// The widest shown text and two blanks, plus Margin, is the list's horizontal range.
void TfrmMain::SetHorizontalExtent(int Margin, bool Repaint) {
  const QFontMetrics M(ListBox->font());
  auto* D = static_cast<TMainListDelegate*>(ListBox->itemDelegate());
  int Widest = 0;
  for (int I = 0; I < ListBox->count(); ++I)
    Widest = std::max(Widest, M.horizontalAdvance(QString::fromStdString(D->ShownText(ItemPath(I)) + "  ")));
  // A widest text of 200 pixels, blanks included, and a margin of 17 give 217; an empty list gives
  // just the margin.
  FHorizontalExtent = Widest + Margin;
  // Every row has the same size; telling the view so makes it measure the range anew.
  ListBox->setUniformItemSizes(false);
  ListBox->setUniformItemSizes(true);
  if (Repaint) ListBox->viewport()->update();
}

void TfrmMain::UpdateFileCount() {
  SetFileCountPanel(Format("%d %s", {ListBox->count(), MessageText(121)}));
  const bool Empty = ListBox->count() == 0;
  static_cast<TMainListDelegate*>(ListBox->itemDelegate())->EnableForcusRect = !Empty;
  // An empty list takes no keyboard focus, so the keys that FormKeyDown handles for a focused list
  // do not reach it then.
  ListBox->setFocusPolicy(Empty ? Qt::NoFocus : Qt::StrongFocus);
  // The hint panel, with its links for adding files, is shown exactly while the list is empty.
  pnlListBoxInfo->setVisible(Empty);
}

void TfrmMain::ListBoxClick() {
  // The folder is shown only when the rows hide it, that is, in file-name-only mode, and only for
  // a single selection.
  if (ListBox->count() > 0 && SelectedRows().size() == 1 && chkFileNameOnly->isChecked() &&
      ListBox->currentRow() >= 0)
    SetMessagePanel(ExtractFilePath(ItemPath(ListBox->currentRow())));
}

void TfrmMain::pmListBoxPopup() {
  const bool HasItems = ListBox->count() > 0;
  // Called just before the menu opens, so the state fits the list of that moment.
  pmSelectItemDelete->setEnabled(HasItems);
  pmListClear->setEnabled(HasItems);
}

// The hint panel follows the list's colour when the desktop's colours change.
void TfrmMain::tmTimerTimer() {
  const QColor ListColor = ListBox->palette().color(QPalette::Base);
  // The colours are compared first, so the palette is set only after a real change and not at
  // every tick.
  if (pnlListBoxInfo->palette().color(QPalette::Window) != ListColor) {
    QPalette P = pnlListBoxInfo->palette();
    P.setColor(QPalette::Window, ListColor);
    pnlListBoxInfo->setPalette(P);
  }
}

}  // namespace mq
