#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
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

// A Qt application with the Qt host installed, for the tests of the real windows.
struct TQtHost {
  int Argc = 1;
  char Name[18] = "platform_ui_tests";
  char* Argv[2] = {Name, nullptr};
  QApplication App{Argc, Argv};
  TQtHost() { InstallQtUi(); }
  ~TQtHost() { SetUi(nullptr); }
};

// Once a modal window of type T is up, hands it to Answer, which closes it.
template <class T>
void WhenModal(std::function<void(T*)> Answer) {
  auto* Poll = new QTimer(QCoreApplication::instance());
  Poll->setInterval(5);
  QObject::connect(Poll, &QTimer::timeout, [Poll, Answer] {
    auto* W = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!W) return;
    Poll->stop();
    Answer(W);
  });
  Poll->start();
}

// The real boxes: caption, Japanese buttons, the default and the escape button as asked.
TEST(UiSeam, QtMessageBoxHonoursTheRequest) {
  TQtHost Host;
  EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("1.0.1.0"));

  struct Seen {
    QString Title, Default, Escape;
    QStringList Buttons;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
  } S;
  bool Press = false;  // false: Escape, true: click the default button
  auto Inspect = [&](QMessageBox* Box) {
    S.Title = Box->windowTitle();
    S.Icon = Box->icon();
    S.Buttons.clear();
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
  WhenModal<QMessageBox>(Inspect);
  EXPECT_EQ(Ui().MessageBox(R), mrNo);
  EXPECT_EQ(S.Title, QString::fromUtf8("確認"));
  EXPECT_EQ(S.Icon, QMessageBox::Question);
  EXPECT_EQ(S.Buttons, (QStringList{QString::fromUtf8("いいえ"), QString::fromUtf8("はい")}));
  EXPECT_EQ(S.Default, QString::fromUtf8("はい"));
  EXPECT_EQ(S.Escape, QString::fromUtf8("いいえ"));
  Press = true;
  WhenModal<QMessageBox>(Inspect);
  EXPECT_EQ(Ui().MessageBox(R), mrYes);
}

// The real folder dialog: opened on the initial folder, centred over its owner's frame (halves
// truncated), a cancel answers false and an accepted dialog gives the folder it shows.
TEST(UiSeam, QtFolderDialogIsCentredOverItsOwner) {
  TQtHost Host;
  QWidget Owner, Active;
  Owner.setGeometry(101, 57, 641, 413);
  Owner.show();
  // Another window is the active one: the dialog goes over its owner all the same.
  Active.setGeometry(900, 500, 300, 200);
  Active.show();
  Active.activateWindow();
  QCoreApplication::processEvents();
  ASSERT_EQ(QApplication::activeWindow(), &Active);

  bool Accept = false;
  QRect Frame;
  QString Shown;
  auto Inspect = [&](QFileDialog* Dialog) {
    Frame = Dialog->frameGeometry();
    Shown = Dialog->directory().absolutePath();
    if (Accept) static_cast<QDialog*>(Dialog)->accept();
    else Dialog->reject();
  };
  const QString Start = QDir::tempPath();
  TFolderRequest R;
  R.Title = "フォルダの参照";
  R.InitialDir = Start.toStdString();
  R.Owner = &Owner;
  std::string Folder = "unchanged";
  WhenModal<QFileDialog>(Inspect);
  EXPECT_FALSE(Ui().SelectFolder(R, Folder));
  EXPECT_EQ(Folder, "unchanged");
  const QRect O = Owner.frameGeometry();
  EXPECT_EQ(Frame.topLeft(),
            QPoint(O.left() + (O.width() - Frame.width()) / 2, O.top() + (O.height() - Frame.height()) / 2));
  EXPECT_EQ(Shown, Start);

  Accept = true;
  WhenModal<QFileDialog>(Inspect);
  EXPECT_TRUE(Ui().SelectFolder(R, Folder));
  EXPECT_EQ(Folder, Start.toStdString());
}

}  // namespace
}  // namespace mq
