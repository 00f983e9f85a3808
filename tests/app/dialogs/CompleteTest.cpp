/*
 * Exercises the completion dialog: how failures reach its list and the log file, how the list
 * folds out, and how the link opens the output folder. Failures come in as message and path pairs
 * or as text lines split at a comma, with a token standing for spaces; both ways must give the
 * same rows and log. The token has to be set before lines are handed over. Launches and cursor
 * changes are recorded by the scripted ui, so no file manager starts.
 */
#include <QPushButton>
#include <QTreeWidget>

#include "DialogTestSupport.h"
#include "app/MqWidgets.h"
#include "app/WCompleteDlg.h"

namespace mq {
namespace {

class Complete : public test::DialogTest {
 protected:
  // The base class installs the scripted ui first. A log left by an earlier run is then removed,
  // so that whatever a test reads was written by that test.
  void SetUp() override {
    test::DialogTest::SetUp();
    LogPath = ExecLogFileName();
    std::filesystem::remove(LogPath);
  }
  void TearDown() override {
    std::filesystem::remove(LogPath);
    test::DialogTest::TearDown();
  }
  // Reads the list back as pairs, column 0 being the message and column 1 the path, so that it
  // compares directly with the failures handed in.
  static std::vector<TErrorInfo> Rows(const TfrmComplete& D) {
    std::vector<TErrorInfo> R;
    for (int I = 0; I < D.lvResultInfo->topLevelItemCount(); ++I) {
      const QTreeWidgetItem* It = D.lvResultInfo->topLevelItem(I);
      R.push_back({It->text(0).toStdString(), It->text(1).toStdString()});
    }
    return R;
  }
  // The log format: message, tab, path and CRLF for each failure, with no quoting. A tab inside a
  // path is therefore written as it is.
  static std::string LogOf(const std::vector<TErrorInfo>& Errors) {
    std::string S;
    for (const TErrorInfo& E : Errors) S += E.Message + "\t" + E.Path + "\r\n";
    return S;
  }
  std::string LogPath;
};

// Failures whose fields the comma-text rule would split, unquote or trim.
const std::vector<TErrorInfo> kHostile = {
    {"ファイルが見つかりません", "/pics/My Pictures/a.jpg"},
    {"画像の読込みに失敗しました", "/pics/a,b,,c.jpg"},
    {"作成サイズの幅と高さが制限値以下になります。", "\"/pics/quoted\" name.jpg"},
    {"Stream read error, at 5", "/pics/tab\there.png"},
    {"ファイルの保存に失敗しました", " lead and trail "},
    {"既にファイルが存在します", "/out/@#$/x.bmp"},
};

// Pairs bypass the line format, so the token is not replaced in them: "/out/@#$/x.bmp" must come
// out unchanged although "@#$" is the token in force.
TEST_F(Complete, FailuresReachTheListAndTheLogIntact) {
  TfrmComplete D;
  D.SetEscapeToken("@#$");
  D.SetResultInfo(kHostile);
  EXPECT_EQ(Rows(D), kHostile);
  EXPECT_EQ(test::ReadFile(LogPath), LogOf(kHostile));
  D.show();
  EXPECT_TRUE(D.btnInfo->isVisible());
  EXPECT_EQ(D.windowTitle(), QCoreApplication::applicationName());  // never an untitled window
  EXPECT_FALSE(D.windowTitle().isEmpty());
}

// Only the first comma separates: "/a,b.jpg" stays whole as the path. Each token then becomes a
// space, so "@#$lead," gives the message " lead" and an empty path, which still counts as a row. A
// line without a comma gives no row.
TEST_F(Complete, ErrorLinesAreSplitAtTheBatchsComma) {
  struct Case {
    std::string Line;
    bool Row;
    TErrorInfo Info;
  };
  const Case Cases[] = {
      {"ファイルが見つかりません,/My@#$Pictures/a.jpg", true, {"ファイルが見つかりません", "/My Pictures/a.jpg"}},
      {"入出力が同じファイルです,/a,b.jpg", true, {"入出力が同じファイルです", "/a,b.jpg"}},
      {"画像の読込みに失敗しました,\"q\"@#$x.jpg", true, {"画像の読込みに失敗しました", "\"q\" x.jpg"}},
      {"縁の設定に失敗しました,/t\tx.png", true, {"縁の設定に失敗しました", "/t\tx.png"}},
      {"@#$lead,", true, {" lead", ""}},
      {"no comma at all", false, {}},
      {"", false, {}},
  };
  TStringList Lines;
  std::vector<TErrorInfo> Expected;
  for (const Case& C : Cases) {
    Lines.Add(C.Line);
    if (C.Row) Expected.push_back(C.Info);
  }
  TfrmComplete D;
  D.SetEscapeToken("@#$");
  D.SetResultInfo(Lines);
  EXPECT_EQ(Rows(D), Expected);
  EXPECT_EQ(test::ReadFile(LogPath), LogOf(Expected));

  // Every pair of a hostile failure survives the line format, when its message has no comma.
  for (const TErrorInfo& E : kHostile) {
    // A comma in the message, as in "Stream read error, at 5", would be taken for the separator,
    // so such a pair can't make the round trip.
    if (E.Message.find(',') != std::string::npos) continue;
    TErrorInfo Back;
    ASSERT_TRUE(SplitErrorLine(E.Line("@#$"), "@#$", Back));
    EXPECT_EQ(Back.Message, E.Message);
    // A path that already contains the token comes back with a space in its place:
    // "/out/@#$/x.bmp" turns into "/out/ /x.bmp".
    if (E.Path.find("@#$") == std::string::npos) EXPECT_EQ(Back.Path, E.Path);
  }
}

TEST_F(Complete, TheTokenMatchesInAnyCase) {
  TStringList Lines;
  Lines.Add("aXqb,cxQd");
  TfrmComplete D;
  // The default has its last two characters in another order than the "@#$" used by the other
  // tests, so lines built with that one need SetEscapeToken first.
  EXPECT_EQ(D.EscapeToken, "@$#");  // until the batch sets its own
  D.SetEscapeToken("xq");
  D.SetResultInfo(Lines);
  EXPECT_EQ(Rows(D), (std::vector<TErrorInfo>{{"a b", "c d"}}));
}

TEST_F(Complete, WithoutFailuresTheLogIsLeftAlone) {
  test::WriteFile(LogPath, "earlier run\r\n");
  {
    TfrmComplete D;
    // An empty result in either form must not touch the log, so the text of the earlier run
    // survives both calls.
    D.SetResultInfo(TStringList());
    D.SetResultInfo(std::vector<TErrorInfo>());
    D.show();
    EXPECT_FALSE(D.btnInfo->isVisible());
  }
  EXPECT_EQ(test::ReadFile(LogPath), "earlier run\r\n");

  // Lines that carry no failure still start a new log, which stays empty.
  TStringList Lines;
  // What starts a new log is a list that isn't empty, not a row that was parsed: this line has no
  // comma, yet the old text is replaced by an empty file.
  Lines.Add("one field only");
  TfrmComplete D;
  D.SetResultInfo(Lines);
  EXPECT_TRUE(std::filesystem::exists(LogPath));
  EXPECT_EQ(test::ReadFile(LogPath), "");
  D.show();
  EXPECT_FALSE(D.btnInfo->isVisible());
}

TEST_F(Complete, ResultListFoldsToExactHeights) {
  TfrmComplete D;
  D.SetResultInfo(std::vector<TErrorInfo>{{"m", "/p"}});
  D.show();
  EXPECT_EQ(D.ClientHeight(), 144);
  // The second round shows that the heights don't drift: unfolding adds 142 and folding takes the
  // same 142 away, with Tag following the state.
  for (int Round = 0; Round < 2; ++Round) {
    D.btnInfo->click();
    EXPECT_EQ(D.ClientHeight(), 286);
    EXPECT_EQ(D.Tag, 1);
    EXPECT_TRUE(D.lvResultInfo->isVisible());
    D.btnInfo->click();
    EXPECT_EQ(D.ClientHeight(), 144);
    EXPECT_EQ(D.Tag, 0);
    EXPECT_FALSE(D.lvResultInfo->isVisible());
  }
}

// The path must name an existing folder to be launched; a plain file or a missing path launches
// nothing. Whether the dialog stays open depends only on listed failures, not on the launch: the
// file case closes it without launching, the missing one stays open. The space and comma in the
// folder's name show that the path travels as one argument.
TEST_F(Complete, TheLinkOpensOnlyTheFolder) {
  const std::string Folder = (Dir / "out put,1").string();
  std::filesystem::create_directories(Folder);
  const std::string File = (Dir / "file.jpg").string();
  test::WriteFile(File, "x");
  struct Case {
    std::string Path;
    bool Failures;
    bool ShiftEnter;
    bool Launched, StaysOpen;
  };
  const Case Cases[] = {
      {Folder, false, false, true, false}, {Folder, false, true, true, false},
      {Folder, true, false, true, true},   {Folder, true, true, true, true},
      {File, false, false, false, false},  {(Dir / "missing").string(), true, false, false, true},
  };
  for (const Case& C : Cases) {
    Script.Launches.clear();
    Script.Cursors.clear();
    TfrmComplete D;
    D.SetSaveDirectory(C.Path);
    if (C.Failures) D.SetResultInfo(std::vector<TErrorInfo>{{"m", "/p"}});
    D.show();
    if (C.ShiftEnter) test::PressKey(D.btnClose, Qt::Key_Return, Qt::ShiftModifier);
    else emit D.lbpSaveDirectory->clicked();
    SCOPED_TRACE(C.Path);
    if (C.Launched)
      EXPECT_EQ(Script.Launches, (std::vector<std::vector<std::string>>{{"xdg-open", C.Path}}));
    else
      EXPECT_TRUE(Script.Launches.empty());
    EXPECT_EQ(D.isVisible(), C.StaysOpen);
    // The hourglass is set and taken back in every case, also when nothing is launched.
    EXPECT_EQ(Script.Cursors, (std::vector<TCursor>{TCursor::crHourGlass, TCursor::crDefault}));
  }
}

// Without Shift, Enter on the same button only closes, even with failures listed. Closing clears
// the rows, the label and the stored folder, so all of them must be read before that.
TEST_F(Complete, EnterAloneClosesAndClosingEmptiesTheDialog) {
  TfrmComplete D;
  D.SetSaveDirectory(Dir.string());
  D.SetResultInfo(std::vector<TErrorInfo>{{"m", "/p"}});
  D.show();
  test::PressKey(D.btnClose, Qt::Key_Return);
  EXPECT_FALSE(D.isVisible());
  EXPECT_TRUE(Script.Launches.empty());
  EXPECT_EQ(D.lvResultInfo->topLevelItemCount(), 0);
  EXPECT_TRUE(D.lbpSaveDirectory->text().isEmpty());
  EXPECT_TRUE(D.SaveDirectory().empty());
}

TEST_F(Complete, ALongFolderIsShortenedInItsMiddle) {
  std::string Folder = Dir.string();
  // Twelve long components make the path far wider than the label, which forces the shortening.
  for (int I = 0; I < 12; ++I) Folder += "/a-somewhat-long-folder-name-" + std::to_string(I);
  Folder += "/最後のフォルダ";
  std::filesystem::create_directories(Folder);
  TfrmComplete D;
  D.SetSaveDirectory(Folder);
  const QString Shown = D.lbpSaveDirectory->text();
  EXPECT_TRUE(Shown.contains(QStringLiteral("...")));
  EXPECT_TRUE(Shown.endsWith(QStringLiteral("/最後のフォルダ"))) << Shown.toStdString();
  EXPECT_TRUE(Shown.startsWith(QString::fromStdString(Dir.string().substr(0, 4))));
  EXPECT_LE(QFontMetrics(D.lbpSaveDirectory->font()).horizontalAdvance(Shown), SaveDirectoryDisplayWidth);
  // Only the label is shortened. The stored folder stays whole, and the launch below must use it,
  // since the shown text with its dots names no real folder.
  EXPECT_EQ(D.SaveDirectory(), Folder);
  D.SetResultInfo(std::vector<TErrorInfo>{{"m", "/p"}});
  D.show();
  D.OpenSaveDirectory();
  EXPECT_EQ(Script.Launches, (std::vector<std::vector<std::string>>{{"xdg-open", Folder}}));

  D.SetSaveDirectory("/short");
  EXPECT_EQ(D.lbpSaveDirectory->text(), QStringLiteral("/short"));
}

}  // namespace
}  // namespace mq
