// Viewing from the main window: a double click or Shift+Enter on the one selected file opens
// the picture viewer on it; with none or two selected the warning box says so.
#include <QListWidget>

#include "app/WMain.h"
#include "app/WVistrane2.h"
#include "tests/app/viewers/ViewerTestSupport.h"

namespace mq::test {
namespace {

using MainViewing = ViewerTest;

TEST_F(MainViewing, TheOneSelectedFileOpensInTheViewer) {
  const std::string Ini = (Dir / "main.ini").string();
  // The test's own application log stays the one in use.
  WriteFile(Ini, "[Environment]\r\nLogfile=0\r\n");
  TfrmMain W(Ini);
  W.SetCaptions();
  TStringList Names;
  Names.Add(Picture(40, 30, "one.bmp"));
  Names.Add(Picture(50, 20, "two.bmp"));
  ASSERT_TRUE(W.RegistFiles(Names));
  ASSERT_EQ(W.ListBox->count(), 2);

  std::vector<std::string> Titles;
  auto CloseViewer = [&] {
    WhenModal([&] {
      if (auto* V = ModalWindow<TfrmSimple>()) {
        Titles.push_back(V->windowTitle().toStdString());
        PressKey(V, Qt::Key_Escape);
      }
    });
  };
  W.ListBox->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
  CloseViewer();
  W.FormKeyDown(Qt::Key_Return, Qt::ShiftModifier, W.ListBox);
  W.ListBox->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
  CloseViewer();
  emit W.ListBox->itemDoubleClicked(W.ListBox->item(0));
  EXPECT_EQ(Titles, (std::vector<std::string>{(Dir / "two.bmp").string(), (Dir / "one.bmp").string()}));
  EXPECT_TRUE(Script.Messages.empty());
  EXPECT_NE(Log().find("Viewing : " + (Dir / "two.bmp").string()), std::string::npos);

  W.ListBox->selectAll();
  W.FormKeyDown(Qt::Key_Return, Qt::ShiftModifier, W.ListBox);
  emit W.ListBox->itemDoubleClicked(W.ListBox->item(0));
  ASSERT_EQ(Script.Messages.size(), 2u);
  EXPECT_EQ(Script.Messages[0].Text, "ファイルを１つだけ選択して下さい。");
  EXPECT_EQ(Script.Messages[1].Text, "ファイルを１つだけ選択して下さい。");
  EXPECT_EQ(Titles.size(), 2u);
}

}  // namespace
}  // namespace mq::test
