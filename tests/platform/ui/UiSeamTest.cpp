#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <functional>
#include <thread>
#include <vector>

#include "platform/ui/QtUi.h"
#include "platform/ui/UiSeam.h"
#include "platform/ui/WindowSeam.h"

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
  EXPECT_FALSE(H.ChooseColor(Color, nullptr));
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

// Centred over the owner, halves truncated toward zero, and moved the least into the work area; a
// frame larger than the area keeps its caption corner inside.
TEST(UiSeam, CentredFramesStayInsideTheWorkArea) {
  const TScreenRect Area{0, 30, 1024, 768};
  struct Case {
    TScreenRect Owner;
    int Width, Height, Left, Top;
  } Cases[] = {
      {{100, 100, 637, 635}, 319, 129, 209, 303},   // room: centred
      {{100, 100, 637, 635}, 320, 130, 208, 302},   // odd differences truncate
      {{4, -15, 541, 520}, 638, 430, 0, 37},        // wider than its owner at the left edge
      {{900, 700, 1000, 760}, 317, 108, 707, 660},  // at the right and bottom edges
      {{-300, -300, -100, -100}, 200, 100, 0, 30},  // owner off the screen
      {{0, 30, 1024, 768}, 1100, 900, 0, 30},       // larger than the area
  };
  for (const Case& C : Cases) {
    int Left = -1, Top = -1;
    CentredOver(C.Owner, C.Width, C.Height, Area, Left, Top);
    EXPECT_EQ(Left, C.Left) << C.Owner.Left << "," << C.Owner.Top;
    EXPECT_EQ(Top, C.Top) << C.Owner.Left << "," << C.Owner.Top;
  }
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

// A call any thread queues for the main thread runs there the next time it pumps, in order;
// the scripted host does the same in ProcessMessages, the windowless one at once.
TEST(UiSeam, CallsQueuedForTheMainThreadRunWhenItPumps) {
  {
    TQtHost Host;
    std::vector<int> Ran;
    std::thread::id Where;
    std::thread Worker([&] {
      for (int I = 1; I <= 2; ++I)
        Ui().RunOnMainThread([&Ran, &Where, I] {
          Ran.push_back(I);
          Where = std::this_thread::get_id();
        });
    });
    Worker.join();
    EXPECT_TRUE(Ran.empty());
    Ui().ProcessMessages();
    EXPECT_EQ(Ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(Where, std::this_thread::get_id());
  }
  TScriptedUi Script;
  IUiHost* Old = SetUi(&Script);
  int Calls = 0;
  Ui().RunOnMainThread([&] { ++Calls; });
  EXPECT_EQ(Calls, 0);
  EXPECT_EQ(Script.MainThreadCalls, 1);
  Ui().ProcessMessages();
  EXPECT_EQ(Calls, 1);
  SetUi(Old);
  Ui().RunOnMainThread([&] { ++Calls; });
  EXPECT_EQ(Calls, 2);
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

// Where a dialog of the host that Open shows lands, as its frame; it is then cancelled.
template <class T>
QRect FrameOf(const std::function<void()>& Open) {
  QRect Frame;
  WhenModal<T>([&](T* Dialog) {
    Frame = Dialog->frameGeometry();
    Dialog->reject();
  });
  Open();
  return Frame;
}

// The open-file, folder, colour and input dialogs go over the window that asks for them, in the
// middle of its frame (halves truncated) where there is room, and never beyond the work area of
// its screen (a wide dialog over a window at the screen's edge).
TEST(UiSeam, QtDialogsAreCentredOverTheirOwnerInsideTheWorkArea) {
  TQtHost Host;
  QWidget Owner;
  Owner.show();
  const QRect Area = Owner.screen()->availableGeometry();
  const std::vector<std::pair<const char*, std::function<QRect()>>> Dialogs = {
      {"files", [&] {
         return FrameOf<QFileDialog>([&] {
           TOpenFilesRequest R;
           R.Owner = &Owner;
           std::vector<std::string> Files;
           Ui().OpenFiles(R, Files);
         });
       }},
      {"folder", [&] {
         return FrameOf<QFileDialog>([&] {
           TFolderRequest R;
           R.Owner = &Owner;
           std::string Folder;
           Ui().SelectFolder(R, Folder);
         });
       }},
      {"colour", [&] {
         return FrameOf<QColorDialog>([&] {
           uint32_t Color = 0x0000FF;
           Ui().ChooseColor(Color, &Owner);
         });
       }},
      {"input", [&] {
         return FrameOf<QInputDialog>([&] {
           TInputRequest R;
           R.Caption = "枠線の色";
           R.Prompt = "16進数でRGB値を入力して下さい。";
           R.Owner = &Owner;
           std::string Value = "202020";
           Ui().InputQuery(R, Value);
         });
       }},
  };
  for (const auto& [Name, Open] : Dialogs) {
    SCOPED_TRACE(Name);
    // Room all round: centred over the owner.
    Owner.setGeometry(Area.adjusted(41, 57, -40, -58));
    QCoreApplication::processEvents();
    QRect Frame = Open();
    const QRect O = Owner.frameGeometry();
    ASSERT_TRUE(Frame.isValid());
    ASSERT_LE(Frame.width(), O.width());
    ASSERT_LE(Frame.height(), O.height());
    EXPECT_EQ(Frame.topLeft(), QPoint(O.left() + (O.width() - Frame.width()) / 2,
                                        O.top() + (O.height() - Frame.height()) / 2));
    // A small owner in a corner: the dialog is wider than it and stays inside the work area.
    for (const QPoint Corner : {Area.topLeft(), Area.bottomRight() - QPoint(150, 100)}) {
      Owner.setGeometry(QRect(Corner, QSize(150, 100)));
      QCoreApplication::processEvents();
      Frame = Open();
      EXPECT_TRUE(Area.contains(Frame)) << Frame.x() << "," << Frame.y() << " " << Frame.width() << "x"
                                        << Frame.height();
    }
  }
}

// Qt's own dialogs speak Japanese, as the rest of the interface does.
TEST(UiSeam, QtDialogsSpeakJapanese) {
  TQtHost Host;
  ASSERT_TRUE(InstallQtTranslations());
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QString::fromUtf8("アドレス:"));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8("キャンセル"));
  QString Title;
  WhenModal<QColorDialog>([&](QColorDialog* Dialog) {
    Title = Dialog->windowTitle();
    Dialog->reject();
  });
  uint32_t Color = 0;
  EXPECT_FALSE(Ui().ChooseColor(Color, nullptr));
  EXPECT_EQ(Title, QString::fromUtf8("色を選択"));
  EXPECT_EQ(QLocale().language(), QLocale::Japanese);
}

}  // namespace
}  // namespace mq
