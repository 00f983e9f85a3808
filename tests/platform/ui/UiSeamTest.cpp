#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "platform/ui/QtUi.h"
#include "platform/ui/UiSeam.h"

namespace mq {
namespace {

TEST(UiSeam, DefaultHostAnswersWithoutWindows) {
  IUiHost& H = Ui();
  TMessageRequest R;
  R.Buttons = mbYes | mbNo;
  R.DefaultResult = mrYes;
  R.EscapeResult = mrNo;
  EXPECT_EQ(H.MessageBox(R), mrNo);
  std::vector<std::string> Files{"kept"};
  std::string Folder = "kept";
  uint32_t Color = 0x123456;
  EXPECT_FALSE(H.OpenFiles({}, Files));
  EXPECT_FALSE(H.SelectFolder({}, Folder));
  EXPECT_FALSE(H.ChooseColor(Color));
  EXPECT_FALSE(H.InputQuery({}, Folder));
  EXPECT_EQ(Files, std::vector<std::string>{"kept"});
  EXPECT_EQ(Folder, "kept");
  EXPECT_EQ(Color, 0x123456u);
  int Code = -1;
  EXPECT_TRUE(H.Launch({"false"}, true, &Code));  // programs still start without windows
  EXPECT_EQ(Code, 1);
}

TEST(UiSeam, ScriptedHostAnswersInOrderAndRecords) {
  TScriptedUi Script;
  IUiHost* Old = SetUi(&Script);
  EXPECT_EQ(&Ui(), &Script);
  Script.MessageAnswers = {mrYes};
  Script.FolderAnswers.push_back([](std::string& F) { F = "/picked"; return true; });
  TMessageRequest R;
  R.Text = "first";
  R.EscapeResult = mrCancel;
  EXPECT_EQ(Ui().MessageBox(R), mrYes);
  R.Text = "second";
  EXPECT_EQ(Ui().MessageBox(R), mrCancel);  // the script ran out: Escape
  std::string Folder;
  EXPECT_TRUE(Ui().SelectFolder({"title", "/start"}, Folder));
  EXPECT_EQ(Folder, "/picked");
  EXPECT_FALSE(Ui().SelectFolder({}, Folder));  // no answer left: cancelled
  Ui().Launch({"xdg-open", "/x y"}, false, nullptr);
  Ui().SetCursor(TCursor::crAppStart);
  Ui().ProcessMessages();
  int Window = 0;
  Ui().BringToFront(&Window);
  ASSERT_EQ(Script.Messages.size(), 2u);
  EXPECT_EQ(Script.Messages[1].Text, "second");
  ASSERT_EQ(Script.FolderRequests.size(), 2u);
  EXPECT_EQ(Script.FolderRequests[0].InitialDir, "/start");
  EXPECT_EQ(Script.Launches, (std::vector<std::vector<std::string>>{{"xdg-open", "/x y"}}));
  EXPECT_EQ(Script.Cursors, std::vector<TCursor>{TCursor::crAppStart});
  EXPECT_EQ(Script.Pumps, 1);
  EXPECT_EQ(Script.Raised, std::vector<TWindowHandle>{&Window});
  SetUi(Old);
  EXPECT_NE(&Ui(), &Script);
}

TEST(UiSeam, OpenFileFiltersBecomeQtLists) {
  struct Case {
    const char* Filter;
    const char* Expected;
  } Cases[] = {
      {"全てのファイル (*.*)|*.*", "全てのファイル (*)"},
      {"Pictures (*.jpg;*.png)|*.jpg;*.png", "Pictures (*.jpg *.png)"},
      {"Pictures (JPEG)|*.jpg", "Pictures (JPEG) (*.jpg)"},
      {"Images|*.jpg;*.png|Text|*.txt", "Images (*.jpg *.png);;Text (*.txt)"},
      {"Spaced| *.a ; *.b ;", "Spaced (*.a *.b)"},
      {"No pattern|", ""},
      {"Dangling", ""},
      {"", ""},
  };
  for (const auto& C : Cases) EXPECT_EQ(QtFileFilter(C.Filter), C.Expected) << C.Filter;
}

// The real boxes: caption, Japanese buttons, the default and the escape button as asked.
TEST(UiSeam, QtMessageBoxHonoursTheRequest) {
  int Argc = 1;
  char Name[] = "platform_ui_tests";
  char* Argv[] = {Name, nullptr};
  QApplication App(Argc, Argv);
  InstallQtUi();
  EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("1.0.1.0"));

  struct Seen {
    QString Title, Default, Escape;
    QStringList Buttons;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
  } S;
  bool Press = false;  // false: Escape, true: click the default button
  std::function<void()> Inspect;
  Inspect = [&] {
    auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!Box) {
      QTimer::singleShot(10, Inspect);
      return;
    }
    S.Title = Box->windowTitle();
    S.Icon = Box->icon();
    for (auto* B : Box->buttons()) S.Buttons << B->text();
    S.Buttons.sort();
    S.Default = Box->defaultButton() ? Box->defaultButton()->text() : QString();
    S.Escape = Box->escapeButton() ? Box->escapeButton()->text() : QString();
    if (Press) Box->defaultButton()->click();
    else Box->escapeButton()->click();
  };
  TMessageRequest R;
  R.Text = "よろしいですか。";
  R.Caption = "確認";
  R.Type = TMsgDlgType::mtConfirmation;
  R.Buttons = mbYes | mbNo;
  R.DefaultResult = mrYes;
  R.EscapeResult = mrNo;
  QTimer::singleShot(0, Inspect);
  EXPECT_EQ(Ui().MessageBox(R), mrNo);
  EXPECT_EQ(S.Title, QString::fromUtf8("確認"));
  EXPECT_EQ(S.Icon, QMessageBox::Question);
  EXPECT_EQ(S.Buttons, (QStringList{QString::fromUtf8("いいえ"), QString::fromUtf8("はい")}));
  EXPECT_EQ(S.Default, QString::fromUtf8("はい"));
  EXPECT_EQ(S.Escape, QString::fromUtf8("いいえ"));
  Press = true;
  QTimer::singleShot(0, Inspect);
  EXPECT_EQ(Ui().MessageBox(R), mrYes);
  SetUi(nullptr);
}

}  // namespace
}  // namespace mq
