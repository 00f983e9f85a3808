// The window's commands: the lock against closing, colours typed as text, the angle keys and
// the reset labels, the hint of a colour panel, and keys that need exactly one selected file.
#include <QLineEdit>
#include <algorithm>
#include <QListWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>

#include "app/MqWidgets.h"
#include "picture/UGraphicUtils.h"
#include "app/VmEdit.h"
#include "app/WAboutEx.h"
#include "app/WHelpDoc.h"
#include "platform/core/IniFiles.h"
#include "support/UApplicationCommon.h"
#include "tests/app/main/MainTestSupport.h"

namespace mq::test {
namespace {

using CommandsTest = MainWindowTest;

// The lock is a count, not a switch: two Lock calls need two Unlock calls before a close or Esc
// gets through.
TEST_F(CommandsTest, TheLockRefusesEveryClose) {
  TfrmMain& W = Open();
  W.show();
  W.Lock();
  W.Lock();
  EXPECT_FALSE(W.close());  // the window manager's close
  W.FormKeyDown(Qt::Key_Escape, Qt::NoModifier, &W);
  EXPECT_TRUE(W.isVisible());
  W.Unlock();
  EXPECT_FALSE(W.close());  // still locked once
  // A refused close must not write the settings either; the file appears only after the real
  // close.
  EXPECT_FALSE(fs::exists(IniPath));
  // The log line is checked only when the run has a log open.
  if (ApplicationLog)
    EXPECT_NE(ReadFile(ApplicationLog->FileName()).find(",Information,Cancel System Command : 61536\r\n"),
              std::string::npos);
  W.Unlock();
  W.FormKeyDown(Qt::Key_Escape, Qt::NoModifier, &W);
  EXPECT_FALSE(W.isVisible());
  EXPECT_TRUE(fs::exists(IniPath));  // closing wrote the settings
}

TEST_F(CommandsTest, ColourTextsNeedExactlySixHexDigits) {
  // The text is RRGGBB, but the stored number has red in its lowest byte: "ff0000" becomes
  // 0x0000FF and "00FF80" becomes 0x80FF00. Both letter cases are accepted. " FF000" has six
  // characters and still fails, as a blank is no hex digit.
  const struct {
    const char* Text;
    bool Accepted;
    uint32_t Color;
  } Cases[] = {
      {"ff0000", true, 0x0000FF}, {"00FF80", true, 0x80FF00}, {"#FF0000", false, 0},
      {"FF000", false, 0},        {"FF00000", false, 0},      {" FF000", false, 0},
      {"GG0000", false, 0},       {"", false, 0},
  };
  TfrmMain& W = Open();
  for (const auto& C : Cases) {
    Ui.Messages.clear();
    // A known start colour serves two checks: it is offered as "563412", its bytes in reverse
    // order, and it must still be there after a refused text.
    W.pnlFrameColor->SetColor(0x123456);
    std::string Offered;
    // V holds the offered text on entry and the typed text on return; true stands for OK.
    Ui.InputAnswers.push_back([&](std::string& V) {
      Offered = V;
      V = C.Text;
      return true;
    });
    W.PanelColorDblClick(W.pnlFrameColor);
    EXPECT_EQ(Offered, "563412");
    if (C.Accepted) {
      EXPECT_TRUE(Ui.Messages.empty()) << C.Text;
      EXPECT_EQ(W.pnlFrameColor->Color(), C.Color) << C.Text;
      EXPECT_EQ(W.pnlFrameColor->toolTip().toStdString(), UpperCase(C.Text));
    } else {
      EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"色値に変換できませんでした。"})) << C.Text;
      EXPECT_EQ(W.pnlFrameColor->Color(), 0x123456u) << C.Text;
    }
  }
  // The menu item of the shadow background asks with that caption and prompt.
  Ui.InputAnswers.push_back(nullptr);
  W.InputColorClick(2);
  // back() on an empty vector is undefined, so the test stops here if nothing was asked.
  ASSERT_FALSE(Ui.InputRequests.empty());
  EXPECT_EQ(Ui.InputRequests.back().Caption, "ドロップシャドウの背景色");
  EXPECT_EQ(Ui.InputRequests.back().Prompt, "16進数でRGB値を入力して下さい。");
  EXPECT_EQ(W.pnlShadowBackColor->statusTip().toStdString(), "ダブルクリックすると16進文字列で入力できます。");
}

TEST_F(CommandsTest, AngleKeysStayWithinTheLimits) {
  // At 9999 and -9999 a further step changes nothing and reports the limit; one step before, 9998
  // goes to 9999 and the panel is cleared. Text that is no number stays and is reported. An empty
  // field becomes 0, not -1, on Down. Left is no angle key, so text and panel stay as they were.
  const struct {
    const char* Text;
    int Key;
    const char* After;
    const char* Panel;
  } Cases[] = {
      {"9999", Qt::Key_Up, "9999", "回転角度が制限値に達しました。"},
      {"-9999", Qt::Key_Down, "-9999", "回転角度が制限値に達しました。"},
      {"9998", Qt::Key_Up, "9999", ""},
      {"-9998", Qt::Key_Down, "-9999", ""},
      {"abc", Qt::Key_Up, "abc", "回転角度を数値に変換できません。"},
      {"", Qt::Key_Down, "0", ""},
      {"5", Qt::Key_Left, "5", "before"},
  };
  TfrmMain& W = Open();
  for (const auto& C : Cases) {
    W.edAngle->setText(C.Text);
    // The marker tells a panel that was cleared from one that was never touched.
    W.SetMessagePanel("before");
    W.edAngleKeyDown(C.Key);
    EXPECT_EQ(W.edAngle->text().toStdString(), C.After) << C.Text;
    EXPECT_EQ(W.StatusPanel1->text().toStdString(), C.Panel) << C.Text;
  }
  // All three start away from 0, so that a reset can be seen. Gamma is set through udGamma and
  // read back from edGamma, which shows that the two follow each other.
  W.edAngle->setText("45");
  W.udSharp->SetPosition(7);
  W.udGamma->SetPosition(-4);
  W.lbRotateDblClick();
  W.lbSharpDblClick();
  W.lbGammaDblClick();
  EXPECT_EQ(W.edAngle->text(), "0");
  EXPECT_EQ(W.udSharp->Position(), 0);
  EXPECT_EQ(W.edGamma->text(), "0");
}

TEST_F(CommandsTest, ViewingNeedsExactlyOneSelectedFile) {
  TfrmMain& W = Open();
  for (const char* Name : {"/a.png", "/b.png"}) W.ListBox->addItem(Name);
  W.ListBox->item(0)->setSelected(true);
  W.ListBox->item(1)->setSelected(true);
  W.FormKeyDown(Qt::Key_Return, Qt::ShiftModifier, W.ListBox);
  W.FormKeyDown(Qt::Key_Return, Qt::NoModifier, W.ListBox);  // Enter without Shift only logs
  W.FormKeyDown(Qt::Key_Return, Qt::ShiftModifier, W.cbxSurfaceSize);
  W.ExecuteFileListOperation(4);
  // Both files are selected, and the four calls above must give exactly two boxes.
  EXPECT_EQ(BoxTexts(), std::vector<std::string>(2, "ファイルを１つだけ選択して下さい。"));
  W.ListBox->item(0)->setSelected(false);
  // Select adds to the selection instead of replacing it, so /b.png becomes the current row and
  // stays the only selected one.
  W.ListBox->setCurrentRow(1, QItemSelectionModel::Select);
  Ui.Messages.clear();
  W.FormKeyDown(Qt::Key_Return, Qt::ShiftModifier, W.ListBox);
  // One selected: the viewer is asked for it, and finds no such file.
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"ファイルが見つかりません。\n/b.png"});
  // With names only, a click on one item shows its folder.
  W.chkFileNameOnly->setChecked(true);
  W.ListBoxClick();
  EXPECT_EQ(W.StatusPanel1->text(), "/");
}

TEST_F(CommandsTest, F1OpensThePageOfTheFocusedControlsGroup) {
  // The help window saves its placement when it goes, so it is given this test's settings file.
  SetHelpSettingsFile(IniPath);
  // The pages beside the test program, where the window looks for its help folder.
  fs::create_directories(GetHelpDirectory());
  for (int Page : {1000, 1010, 1020, 1030, 1040, 1050})
    WriteFile(GetHelpDirectory() + std::to_string(Page) + ".htm", "<html><body>" + std::to_string(Page) + "</body></html>");
  TfrmMain& W = Open();
  // Each control leads to the page of its group; the window itself, which is in no group, leads to
  // 1000.htm.
  const std::pair<QWidget*, const char*> Cases[] = {
      {W.cbOutputFileFormat, "1050.htm"}, {W.edWidth, "1020.htm"}, {W.edAngle, "1030.htm"},
      {W.udGamma, "1040.htm"},            {W.ListBox, "1010.htm"}, {&W, "1000.htm"},
  };
  for (const auto& [Focused, Page] : Cases) {
    W.FormHelp(Focused);
    ASSERT_NE(HelpForm(), nullptr);
    EXPECT_EQ(HelpForm()->WebBrowser->source().toLocalFile().toStdString(), GetHelpDirectory() + Page);
    EXPECT_EQ(HelpForm()->windowTitle().toStdString(), ApplicationBaseName() + " Help");
  }
  EXPECT_EQ(GetHelpDirectory(), ApplicationDir(true) + "Help/");
  // Deleted while the settings path is still set, because the window writes its placement as it
  // goes.
  delete HelpForm();
  SetHelpSettingsFile("");
}

TEST_F(CommandsTest, TheWindowSeesKeysBeforeItsControls) {
  SetHelpSettingsFile(IniPath);
  TfrmMain& W = Open();
  W.show();
  W.activateWindow();
  QApplication::processEvents();
  W.cbOutputFileFormat->setFocus();
  // Some platforms give no keyboard focus to a test window, and then the test would prove nothing.
  if (QApplication::focusWidget() != W.cbOutputFileFormat) GTEST_SKIP() << "no keyboard focus on this platform";
  // The key goes to the combo box, yet the window has to act on it first.
  PressKey(W.cbOutputFileFormat, Qt::Key_F1);
  ASSERT_NE(HelpForm(), nullptr);
  EXPECT_EQ(HelpForm()->windowTitle().toStdString(), ApplicationBaseName() + " Help");
  delete HelpForm();
  W.activateWindow();
  W.Lock();
  // Esc through a control obeys the lock too: the same key closes the window only after Unlock.
  PressKey(W.cbOutputFileFormat, Qt::Key_Escape);
  EXPECT_TRUE(W.isVisible());
  W.Unlock();
  PressKey(W.cbOutputFileFormat, Qt::Key_Escape);
  EXPECT_FALSE(W.isVisible());
  SetHelpSettingsFile("");
}

TEST_F(CommandsTest, TheOutputFolderOpensOnlyWhenItIsAnExistingDirectory) {
  WriteFile(Dir / "file.txt", "x");
  const struct {
    std::string Text;
    bool Opens;
  } Cases[] = {
      {Dir.string(), true},
      {(Dir / "missing").string(), false},
      {(Dir / "file.txt").string(), false},
      {"", false},
      {"https://example.invalid/", false},
  };
  TfrmMain& W = Open();
  // Stands in for the real launcher, so no program starts; the calls are still recorded in
  // Ui.Launches.
  Ui.Launcher = [](const std::vector<std::string>&, bool, int*) { return true; };
  for (const auto& C : Cases) {
    Ui.Launches.clear();
    W.edOutputFileDirectory->setText(QString::fromStdString(C.Text));
    W.OpenOutputDirectory();
    // Must stop the test on a wrong count, since the next line reads Launches[0].
    ASSERT_EQ(Ui.Launches.size(), C.Opens ? 1u : 0u) << C.Text;
    // The folder has to be one whole argument, unchanged; its place among the arguments is left
    // open.
    if (C.Opens) EXPECT_NE(std::find(Ui.Launches[0].begin(), Ui.Launches[0].end(), C.Text), Ui.Launches[0].end());
  }
}

// A chosen folder whose name is no UTF-8 keeps its bytes: it opens, goes into the settings file
// and comes back at the next start; a text the user edits afterwards is taken as typed.
TEST_F(CommandsTest, TheOutputFolderKeepsTheBytesOfItsName) {
  // The bytes FF and FE occur in no valid UTF-8, so a trip through QString would lose them. The
  // name therefore cannot be rebuilt from the text in the edit field.
  const std::string Odd = (Dir / "out\xff\xfe").string();
  fs::create_directories(Odd);
  TfrmMain& W = Open();
  Ui.Launcher = [](const std::vector<std::string>&, bool, int*) { return true; };
  Ui.FolderAnswers.push_back([&](std::string& F) {
    F = Odd;
    return true;
  });
  W.btnOutputSelectDirectoryClick();
  EXPECT_EQ(W.OutputDirectory(), Odd);
  W.OpenOutputDirectory();
  ASSERT_EQ(Ui.Launches.size(), 1u);
  EXPECT_NE(std::find(Ui.Launches[0].begin(), Ui.Launches[0].end(), Odd), Ui.Launches[0].end());
  // Closing writes the settings, so the file is read only afterwards. W refers to a destroyed
  // window from here on.
  CloseAndDestroy();
  EXPECT_EQ(TIniFile(IniPath).ReadString("Output", "Directory", ""), Odd);

  TfrmMain& Again = Open();
  EXPECT_EQ(Again.OutputDirectory(), Odd);
  // New text in the field replaces the remembered bytes; otherwise the old folder would win over
  // what was typed.
  Again.edOutputFileDirectory->setText(QStringLiteral("/typed/by/hand"));
  EXPECT_EQ(Again.OutputDirectory(), "/typed/by/hand");
}

TEST_F(CommandsTest, TheAboutBoxNamesVersionPlatformAndFolder) {
  TfrmMain& W = Open();
  std::string Title, Lines;
  // Prepared before mVersionClick, which does not return until the box is closed. The texts are
  // copied out while the box still exists.
  WhenModal([&] {
    auto* About = qobject_cast<TfrmAboutEx*>(QApplication::activeModalWidget());
    ASSERT_NE(About, nullptr);
    Title = About->lblApplicationTitle->text().toStdString();
    Lines = About->moUnitInfo->toPlainText().toStdString();
    About->accept();
  });
  W.mVersionClick();
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(Title.rfind(ApplicationBaseName() + " Version ", 0), 0u) << Title;
  EXPECT_EQ(Lines.rfind("Platform : \nOperating System Version : ", 0), 0u) << Lines;
  EXPECT_NE(Lines.find("\nPath : " + ApplicationDir(false)), std::string::npos) << Lines;
}

// The colour and file dialogs go over the window whichever command opens them: the menu's colour
// input and the panel's double click ask alike.
TEST_F(CommandsTest, TheWindowOwnsItsDialogsWhicheverCommandOpensThem) {
  TfrmMain& W = Open();
  W.InputColorClick(0);
  W.PanelColorDblClick(W.pnlFrameColor);
  W.PickColor(W.pnlSnapColor);
  W.AppendFile();
  // One request from the menu command and one from the double click; the count is asserted before
  // both are indexed.
  ASSERT_EQ(Ui.InputRequests.size(), 2u);
  EXPECT_EQ(Ui.InputRequests[0].Owner, static_cast<TWindowHandle>(&W));
  EXPECT_EQ(Ui.InputRequests[1].Owner, static_cast<TWindowHandle>(&W));
  EXPECT_EQ(Ui.InputRequests[0].Caption, Ui.InputRequests[1].Caption);
  // PickColor goes through the colour dialog, which records its owner in a list of its own.
  EXPECT_EQ(Ui.ColorOwners, std::vector<TWindowHandle>{&W});
  ASSERT_EQ(Ui.OpenFilesRequests.size(), 1u);
  EXPECT_EQ(Ui.OpenFilesRequests[0].Owner, static_cast<TWindowHandle>(&W));
}

}  // namespace
}  // namespace mq::test
