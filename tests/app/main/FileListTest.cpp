// The file list: what enters it (content, not name, decides), what stays out (the same file
// twice, "Thumbs.db", icons, unrecognised content), the limit, drops of folders and files, and
// deleting.
#include <QCoreApplication>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>
#include <cstdlib>
#include <unistd.h>

#include "tests/app/main/MainTestSupport.h"

namespace mq::test {
namespace {

// Feeds a main window's file list through the open-files dialog, the folder dialog and drag and
// drop, then compares the listed paths, the status text and the boxes shown. Real picture files
// are made in the test's own folder, and a settings file, where one is needed, is written before
// Open() builds the window from it. Answers for dialogs and boxes are queued in Ui ahead of the
// operation that uses them. Ui.Messages keeps growing across operations, so a test clears it or
// looks at its last entry before judging a later step.
class FileListTest : public MainWindowTest {
 protected:
  // A small picture made by ImageMagick in the given format.
  std::string Picture(const fs::path& P, const std::string& Kind = "png") {
    fs::create_directories(P.parent_path());
    // The "kind:" prefix makes ImageMagick write that format whatever the file is called, so a
    // valid PNG can be stored as THUMBS.DB.
    const std::string Cmd = "convert -size 4x4 xc:red " + Kind + ":'" + P.string() + "'";
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns a string.
    EXPECT_EQ(std::system(Cmd.c_str()), 0) << Cmd;
    return P.string();
  }

  std::vector<std::string> Listed() const {
    std::vector<std::string> L;
    for (int I = 0; I < Window->ListBox->count(); ++I) L.push_back(Window->ItemPath(I));
    return L;
  }

  void AddByDialog(const std::vector<std::string>& Names) {
    // Names is captured by copy, so the queued answer does not depend on the caller's vector.
    // Returning true stands for a confirmed dialog.
    Ui.OpenFilesAnswers.push_back([Names](std::vector<std::string>& F) {
      F = Names;
      return true;
    });
    Window->ExecuteFileListOperation(0);
  }

  // Sends the enter event and then the drop, as a real drag does, with the same data. Ui.Messages
  // must be empty on entry, since the check after the drop event would count older boxes too.
  void Drop(const std::vector<std::string>& Names) {
    auto* Data = new QMimeData;
    QList<QUrl> Urls;
    for (const std::string& N : Names) Urls.push_back(QUrl::fromLocalFile(QString::fromStdString(N)));
    Data->setUrls(Urls);
    QDragEnterEvent Enter(QPoint(20, 20), Qt::CopyAction, Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Window.get(), &Enter);
    EXPECT_TRUE(Enter.isAccepted());
    QDropEvent E(QPointF(20, 20), Qt::CopyAction, Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Window.get(), &E);
    EXPECT_TRUE(E.isAccepted());
    // Nothing is asked inside the drop itself.
    EXPECT_TRUE(Ui.Messages.empty());
    // The boxes and the filling of the list come after the drop event has returned, so the queued
    // events must run before a test can look at the result.
    QCoreApplication::processEvents();
    // The drag events only point to the mime data and do not own it; it is freed here once both
    // events and the queued work are done.
    delete Data;
  }
};

TEST_F(FileListTest, TakesEachFileOnceByContent) {
  const std::string A = Picture(Dir / "a.png");
  const std::string B = Picture(Dir / "b.bmp", "bmp3");
  fs::create_symlink(A, Dir / "link-to-a");
  // A hard link has a path of its own that resolves to no other, so comparing resolved paths would
  // not reveal it as a.png; the symbolic link covers the other case.
  fs::create_hard_link(A, Dir / "hard-a.png");
  const std::string Thumbs = Picture(Dir / "sub" / "THUMBS.DB");
  const std::string Icon = Picture(Dir / "icon.ico", "ico");
  WriteFile(Dir / "x.jpg", "not a picture at all");
  Open();
  // Of nine names two remain: the links and the second A are the same file as the first, THUMBS.DB
  // is refused although it holds a valid PNG, and the icon, the text file and the missing file
  // drop out without a box.
  AddByDialog({A, (Dir / "link-to-a").string(), (Dir / "hard-a.png").string(), A, Thumbs, Icon,
               (Dir / "x.jpg").string(), (Dir / "missing.png").string(), B});
  EXPECT_EQ(Listed(), (std::vector<std::string>{A, B}));
  EXPECT_TRUE(Ui.Messages.empty());
  EXPECT_EQ(Window->StatusPanel0->text().toStdString(), "2 ﾌｧｲﾙ");
  // The window is not shown in this test, so isVisible() would be false in any case; isVisibleTo()
  // tells whether the panel itself is hidden.
  EXPECT_FALSE(Window->pnlListBoxInfo->isVisibleTo(Window.get()));
}

TEST_F(FileListTest, StopsAtTheLimitWithItsWarning) {
  WriteFile(IniPath, "[Environment]\r\nFileListMax=3\r\n");
  std::vector<std::string> Names;
  for (int I = 0; I < 5; ++I) Names.push_back(Picture(Dir / ("p" + std::to_string(I) + ".png")));
  Open();
  EXPECT_EQ(Window->StatusPanel0->text().toStdString(), "0 ﾌｧｲﾙ");
  // Five names meet a limit of three: the first three stay, and a single warning covers the
  // remaining two.
  AddByDialog(Names);
  EXPECT_EQ(Listed(), (std::vector<std::string>{Names[0], Names[1], Names[2]}));
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0], "設定可能なファイル数の上限に達したため、処理を打切ります。\n3ファイル以下になるようにして下さい。");
  EXPECT_EQ(Ui.Messages[0].Caption, "警告");

  // A full list refuses the dialog, a folder and a drop up front.
  Ui.Messages.clear();
  // The drop has to come first of the three attempts, because Drop() expects no box to have been
  // shown yet.
  Drop({Names[3]});
  Window->ExecuteFileListOperation(0);
  Window->ExecuteFileListOperation(1);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>(3, "設定可能なファイル数の上限に達しています。"));
  // The one request is the earlier dialog that filled the list; the refused attempt opened none.
  EXPECT_EQ(Ui.OpenFilesRequests.size(), 1u);
  EXPECT_TRUE(Ui.FolderRequests.empty());
  EXPECT_EQ(Window->GetFileCount(), 3);
}

TEST_F(FileListTest, ADropAddsTheFoldersFilesThenTheFilesInOrder) {
  const std::string A1 = Picture(Dir / "A" / "1.png");
  const std::string A2 = Picture(Dir / "A" / "sub" / "2.png");
  const std::string B1 = Picture(Dir / "B" / "3.png");
  const std::string B2 = Picture(Dir / "B" / "sub" / "4.png");
  const std::string F1 = Picture(Dir / "f1.png"), F2 = Picture(Dir / "f2.png"), F3 = Picture(Dir / "f3.png");
  Open();
  Ui.MessageAnswers = {mrNo, mrYes};  // subfolders: not for the first question, yes for the second
  Drop({(Dir / "A").string(), F2, (Dir / "B").string(), F1, F3});
  EXPECT_EQ(BoxTexts(), std::vector<std::string>(2, "サブディレクトリを含めますか。"));
  // Folder contents come first although F2 was dropped between A and B. The single files keep
  // their drop order, F2 before F1, and are not sorted.
  EXPECT_EQ(Listed(), (std::vector<std::string>{A1, A2, B1, B2, F2, F1, F3}));
  EXPECT_FALSE(Ui.Raised.empty());  // the window comes to the front
  EXPECT_EQ(Window->FLockCount, 0);
  EXPECT_TRUE(Window->gbFile->isEnabled());
  EXPECT_EQ(Window->StatusPanel0->text().toStdString(), "7 ﾌｧｲﾙ");
}

TEST_F(FileListTest, AFolderIsAskedForItsSubfoldersOnlyWhenItHasSome) {
  const std::string Top = Picture(Dir / "F" / "top.png");
  const std::string Deep = Picture(Dir / "F" / "deep" / "d.png");
  const std::string Flat = Picture(Dir / "G" / "g.png");
  WriteFile(IniPath, "[Files]\r\nLastDir=" + Dir.string() + "\r\n");
  Open();
  Ui.FolderAnswers.push_back([&](std::string& F) {
    F = (Dir / "F").string();
    return true;
  });
  Ui.MessageAnswers = {mrYes};
  Window->ExecuteFileListOperation(1);
  ASSERT_EQ(Ui.FolderRequests.size(), 1u);
  EXPECT_EQ(Ui.FolderRequests[0].Title, "ディレクトリの選択");
  EXPECT_EQ(Ui.FolderRequests[0].InitialDir, Dir.string());
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"サブディレクトリを含めますか。"}));
  // The subfolder's picture is listed ahead of the folder's own, so a folder's direct files do not
  // automatically come first.
  EXPECT_EQ(Listed(), (std::vector<std::string>{Deep, Top}));
  EXPECT_EQ(Window->LastDir, (Dir / "F").string());

  Ui.Messages.clear();
  Ui.FolderAnswers.push_back([&](std::string& F) {
    F = (Dir / "G").string();
    return true;
  });
  Window->ExecuteFileListOperation(1);
  EXPECT_TRUE(Ui.Messages.empty());  // no subfolder, no question
  EXPECT_EQ(Listed(), (std::vector<std::string>{Deep, Top, Flat}));
  // The second dialog starts in the folder chosen the first time, no longer in the LastDir of the
  // settings file.
  EXPECT_EQ(Ui.FolderRequests[1].InitialDir, (Dir / "F").string());
  EXPECT_EQ(Window->FLockCount, 0);
}

TEST_F(FileListTest, DeletesOnlyTheSelectedAfterTheQuestion) {
  std::vector<std::string> Names;
  for (int I = 0; I < 5; ++I) Names.push_back(Picture(Dir / ("d" + std::to_string(I) + ".png")));
  Open();
  AddByDialog(Names);
  // With nothing selected a hint appears in place of the question, so no answer needs to be
  // queued.
  Window->ExecuteFileListOperation(2);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"ファイルを選択して下さい。"}));
  // Rows 1 and 2 are neighbours and 4 stands apart, so a deletion that lost count as rows move up
  // would leave something other than rows 0 and 3.
  for (int Row : {1, 2, 4}) Window->ListBox->item(Row)->setSelected(true);
  Ui.MessageAnswers = {mrNo, mrYes};
  Window->ExecuteFileListOperation(2);
  // Answering no keeps the five entries and also the selection, which the next call deletes
  // without selecting again.
  EXPECT_EQ(Window->GetFileCount(), 5);
  Window->ExecuteFileListOperation(2);
  EXPECT_EQ(Listed(), (std::vector<std::string>{Names[0], Names[3]}));
  EXPECT_EQ(BoxTexts().back(), "選択されたファイルを削除します。\nよろしいですか。");
  Window->ExecuteFileListOperation(3);
  EXPECT_EQ(Window->GetFileCount(), 0);
  EXPECT_TRUE(Window->pnlListBoxInfo->isVisibleTo(Window.get()));
}

}  // namespace
}  // namespace mq::test
