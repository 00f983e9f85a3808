/*
 * Checks the two progress windows, which treat a wish to stop differently. TfrmProgress asks first
 * and sets its flag only on yes; the standard form, one per program and reached through free
 * functions, sets its flag without a question. Neither closes on the user's request: the code that
 * runs the job ends them with Finish or CloseStdProgress. Questions go to Script, which hands out
 * prepared answers and records the messages.
 */
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include "DialogTestSupport.h"
#include "app/UGeneric.h"
#include "app/VmRRLabel.h"
#include "app/WProgress.h"
#include "app/WStdProgress.h"

namespace mq {
namespace {

class Progress : public test::DialogTest {
 protected:
  // The standard form belongs to the program, not to a test, so one left open would be reused by
  // the next test with its old style and owner.
  void TearDown() override {
    CloseStdProgress();
    test::DialogTest::TearDown();
  }
};

// Asks the window manager's close, as Alt+F4 or the close box do.
void UserClose(QWidget* W) {
  QCloseEvent E;
  QCoreApplication::sendEvent(W, &E);
}

TEST_F(Progress, CancelAsksAndOnlyYesSetsTheFlag) {
  QWidget Owner;
  enum How { Button, Escape, Close };
  struct Case {
    How Way;
    int Answer;
    bool Cancel;
  };
  const Case Cases[] = {{Button, mrNo, false}, {Button, mrYes, true}, {Escape, mrNo, false},
                        {Escape, mrYes, true}, {Close, mrNo, false},  {Close, mrYes, true}};
  for (const Case& C : Cases) {
    TfrmProgress P(&Owner);
    P.SetProgressConfirm("中止しますか。");
    P.show();
    // Script lives through the whole loop; without clearing, the count of one below would hold
    // only for the first case.
    Script.Messages.clear();
    Script.MessageAnswers = {C.Answer};
    if (C.Way == Button) P.btnCancel->click();
    // Sent to the button, not the dialog, as when the button has the focus.
    if (C.Way == Escape) test::PressKey(P.btnCancel, Qt::Key_Escape);
    if (C.Way == Close) UserClose(&P);
    SCOPED_TRACE(testing::Message() << "way " << C.Way << " answer " << C.Answer);
    // Stops here if no question was asked, because the next lines read element 0.
    ASSERT_EQ(Script.Messages.size(), 1u);
    EXPECT_EQ(Script.Messages[0].Text, "中止しますか。");
    EXPECT_EQ(Script.Messages[0].Caption, "確認");
    EXPECT_EQ(P.Cancel, C.Cancel);
    EXPECT_EQ(*P.CancelFlag(), C.Cancel);
    EXPECT_TRUE(P.isVisible());  // the dialog never leaves in the middle of a run
  }
}

TEST_F(Progress, BatchDialogStartsEveryShowClean) {
  TfrmProgress P(nullptr);
  EXPECT_EQ(P.ConfirmText, "中止しますか。");  // the message table's text until the batch sets one
  EXPECT_EQ(P.size(), QSize(348, 97));
  EXPECT_EQ(P.btnCancel->text(), QStringLiteral("中止"));
  P.SetProgressMax(5);
  P.SetProgressLanguage(1);
  P.show();
  P.SetProgressPosition(3);
  P.SetProgressInfo("/pictures/a b,c.jpg");
  P.SetProgressStatus("画像読込中");
  EXPECT_EQ(P.lbStatus->Caption(), QStringLiteral("画像読込中"));
  EXPECT_EQ(P.Language, 1);
  Script.MessageAnswers = {mrYes};
  P.AskProgressCancel();
  ASSERT_TRUE(P.Cancel);
  P.Finish();
  EXPECT_FALSE(P.isVisible());
  P.show();
  // The second show drops the cancel flag, the info text and the position 3, but keeps the maximum
  // of 5 set before the first show.
  EXPECT_FALSE(P.Cancel);
  EXPECT_TRUE(P.lbInfo->Caption().isEmpty());
  EXPECT_EQ(P.ProgressPosition(), 0);
  EXPECT_EQ(P.ProgressBar->maximum(), 5);
  EXPECT_EQ(P.lbInfo->TextEllipsis(), TTextEllipsis::tePath);
}

TEST_F(Progress, StandardFormRefusesToCloseAndSetsTheFlag) {
  QWidget Owner;
  for (bool Escape : {false, true}) {
    ShowStdProgress(&Owner, TPosition::poOwnerFormCenter, "", true, "設定中");
    TfrmStdProgress* F = StdProgressForm();
    ASSERT_NE(F, nullptr);
    EXPECT_FALSE(StdProgressCanceled());
    if (Escape) test::PressKey(F, Qt::Key_Escape);
    else UserClose(F);
    EXPECT_TRUE(StdProgressCanceled());
    EXPECT_TRUE(F->isVisible());
    EXPECT_EQ(StdProgressForm(), F);
    EXPECT_TRUE(Script.Messages.empty());  // no question asked
    // Clears the flag only; the form stays until CloseStdProgress.
    ResetStdProgressCancel();
    EXPECT_FALSE(*StdProgressCancelFlag());
    CloseStdProgress();
    EXPECT_EQ(StdProgressForm(), nullptr);
  }
}

TEST_F(Progress, StandardFormIsOnePerProgramAndKeepsItsFirstStyle) {
  QWidget Owner;
  ShowStdProgress(&Owner, "最終チェックしています", false, "処理中");
  TfrmStdProgress* F = StdProgressForm();
  // The form already exists, so only the text and the caption are taken over. The new style, true,
  // and the missing owner are ignored.
  ShowStdProgress(nullptr, TPosition::poScreenCenter, "/x/second.jpg", true, "設定中");
  EXPECT_EQ(StdProgressForm(), F);
  EXPECT_FALSE(F->DialogStyle());
  EXPECT_EQ(F->parentWidget(), &Owner);
  EXPECT_EQ(F->Information(), "/x/second.jpg");
  EXPECT_EQ(F->windowTitle(), QStringLiteral("設定中"));
  // The pointer leads into the form itself, so it must not be used after the form is gone.
  EXPECT_EQ(StdProgressCancelFlag(), &F->Cancel);

  UpdateStdProgress("third", "");
  EXPECT_EQ(F->Information(), "third");
  EXPECT_EQ(F->windowTitle(), QStringLiteral("設定中"));  // an empty caption keeps the old one
  UpdateStdProgress("fourth", "ディレクトリ検索中");
  EXPECT_EQ(F->windowTitle(), QStringLiteral("ディレクトリ検索中"));
  // The text stays readable through Information() although its label is hidden.
  EXPECT_TRUE(F->lblInformation->isHidden());
  EXPECT_EQ(F->size(), QSize(300, 72));
}

TEST_F(Progress, RoutinesWithoutAFormDoNothingAndTheVariableNeverDangles) {
  UpdateStdProgress("x", "y");
  CloseStdProgress();
  ResetStdProgressCancel();
  EXPECT_FALSE(StdProgressCanceled());
  // Without a form there is no flag to point to, so a caller has to test for null before reading
  // it.
  EXPECT_EQ(StdProgressCancelFlag(), nullptr);

  auto* Owner = new QWidget;
  ShowStdProgress(Owner, "", true, "設定中");
  ASSERT_NE(StdProgressForm(), nullptr);
  delete Owner;  // the owner takes the form with it
  // Null at once, with no deferred deletion to send: a widget's destructor deletes its children
  // directly.
  EXPECT_EQ(StdProgressForm(), nullptr);
  ShowStdProgress(nullptr, TPosition::poScreenCenter, "again", false, "");
  ASSERT_NE(StdProgressForm(), nullptr);
  // With the old form gone, this call builds a new one, without an owner and kept on top.
  EXPECT_TRUE(StdProgressForm()->windowFlags() & Qt::WindowStaysOnTopHint);
}

}  // namespace
}  // namespace mq
