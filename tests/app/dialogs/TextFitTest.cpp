// The fixed-size forms show every text whole in the font the machine gives them, and the
// dialogs that are centred on their owner sit in the middle of its frame, inside the work area.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>

#include "DialogTestSupport.h"
#include "TextFit.h"
#include "app/WAboutEx.h"
#include "app/WCompleteDlg.h"
#include "app/WHelpDoc.h"
#include "app/WJpegProp.h"
#include "app/WPngProp.h"
#include "app/WProgress.h"
#include "app/WStdProgress.h"
#include "support/UApplicationCommon.h"

namespace mq {
namespace {

class Forms : public test::DialogTest {};

std::string LongNotice() {
  std::string Notice;
  RightsNoticeText("2008,2009", 0, Notice);
  return Notice;
}

// The texts in a fallback Japanese face: the long notice is wider than the designed about box.
TEST_F(Forms, EveryFixedFormShowsItsTextsWhole) {
  TfrmAboutEx About;
  About.SetAboutTitle("%s Version %s", {"marrowquill", "1.01.0"});
  About.SetAboutCopyright(LongNotice());
  About.SetAboutExInfo("Platform : Win32 on Windows XP");
  TfrmJpegProperty Jpeg;
  TfrmPngProperty Png;
  TfrmProgress Progress(nullptr);
  TfrmStdProgress Std(nullptr, TPosition::poScreenCenter, true);
  TfrmComplete Complete;
  TfrmWHelp* Help = new TfrmWHelp(nullptr);
  const std::vector<QWidget*> Forms = {&About, &Jpeg, &Png, &Progress, &Std, &Complete, Help};
  for (QWidget* F : Forms) {
    SCOPED_TRACE(F->metaObject()->className());
    F->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(test::TextsThatDoNotFit(F), QStringList());
    F->hide();
  }
  delete Help;
}

TEST_F(Forms, TheAboutBoxGrowsToItsNoticeAndNoFurther) {
  const std::string Notice = LongNotice();
  TfrmAboutEx Short;
  Short.SetAboutCopyright("Copyright (C) 2008,2009");
  EXPECT_EQ(Short.size(), QSize(394, 276));  // the designed form where the texts fit

  TfrmAboutEx About;
  About.SetAboutCopyright(Notice);
  EXPECT_EQ(About.lblCopyright->text().toStdString(), Notice);
  const QRect Label = About.lblCopyright->geometry();
  EXPECT_GE(Label.width(), About.lblCopyright->sizeHint().width());
  EXPECT_LE(Label.right(), About.width() - 15);
  EXPECT_EQ(About.height(), 276);
  // Memo and button keep their places relative to the edges.
  EXPECT_EQ(About.moUnitInfo->geometry().right(), About.width() - 16);
  EXPECT_EQ(About.btnOK->x(), (About.width() - 75) / 2);
  // A shorter notice afterwards gives the designed form back.
  About.SetAboutCopyright("Copyright (C)");
  EXPECT_EQ(About.width(), 394);
}

// Each "centred on its owner" dialog: its frame's middle is its owner's (halves truncated); over
// a small owner at an edge of the screen it stays inside the work area.
TEST_F(Forms, DialogsAreCentredOverTheirOwnersFrame) {
  QWidget Owner;
  Owner.show();
  const QRect Area = Owner.screen()->availableGeometry();
  const auto FrameOf = [&](QDialog& D) {
    QRect Frame;
    test::WhenModal([&] {
      Frame = D.frameGeometry();
      D.reject();
    });
    D.exec();
    return Frame;
  };
  const std::vector<std::pair<const char*, std::function<QRect()>>> Dialogs = {
      {"jpeg", [&] { TfrmJpegProperty D(&Owner); return FrameOf(D); }},
      {"png", [&] { TfrmPngProperty D(&Owner); return FrameOf(D); }},
      {"about", [&] {
         TfrmAboutEx D(&Owner);
         D.SetAboutCopyright(LongNotice());
         return FrameOf(D);
       }},
  };
  for (const auto& [Name, Open] : Dialogs) {
    SCOPED_TRACE(Name);
    Owner.setGeometry(Area.left() + 37, Area.top() + 61, 535, 514);
    QCoreApplication::processEvents();
    QRect Frame = Open();
    const QRect O = Owner.frameGeometry();
    EXPECT_EQ(Frame.topLeft(), QPoint(O.left() + (O.width() - Frame.width()) / 2,
                                      O.top() + (O.height() - Frame.height()) / 2));
    for (const QPoint Corner : {Area.topLeft(), Area.bottomRight() - QPoint(120, 80)}) {
      Owner.setGeometry(QRect(Corner, QSize(120, 80)));
      QCoreApplication::processEvents();
      Frame = Open();
      EXPECT_TRUE(Area.contains(Frame)) << Frame.x() << "," << Frame.y();
    }
  }
}

// The help window's tool buttons: one icon size, the tool bar's 32 x 32, and one caption line.
TEST_F(Forms, TheHelpToolButtonsAreEven) {
  TfrmWHelp* Help = new TfrmWHelp(nullptr);
  Help->show();
  QCoreApplication::processEvents();
  std::vector<QToolButton*> Buttons;
  for (QAction* A : {Help->tbPrev, Help->tbNext, Help->tbHome, Help->tbMain})
    Buttons.push_back(qobject_cast<QToolButton*>(Help->ToolBar1->widgetForAction(A)));
  for (QToolButton* B : Buttons) {
    ASSERT_NE(B, nullptr);
    SCOPED_TRACE(B->text().toStdString());
    EXPECT_EQ(B->iconSize(), QSize(32, 32));
    EXPECT_EQ(B->icon().actualSize(QSize(32, 32)), QSize(32, 32));
    EXPECT_EQ(B->icon().pixmap(QSize(32, 32), 1.0, QIcon::Disabled).size(), QSize(32, 32));
    EXPECT_EQ(B->geometry().top(), Buttons[0]->geometry().top());
    EXPECT_EQ(B->height(), Buttons[0]->height());
  }
  delete Help;
}

}  // namespace
}  // namespace mq
