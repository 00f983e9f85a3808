// The main window's button "作成 (&B)" over listed files: the option dialog of the format, the
// progress dialog, the lock and the completion report, in every format the writers have.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/VmEdit.h"
#include "app/WCompleteDlg.h"
#include "app/WJpegProp.h"
#include "app/WProgress.h"
#include "tests/app/batch/BatchTestSupport.h"
#include "tests/app/main/MainTestSupport.h"

namespace mq::test {
namespace {

class BatchWindowTest : public MainWindowTest {
 protected:
  // The window with one listed 64 x 64 picture, Dir/a.bmp.
  TfrmMain& OpenWithOnePicture() {
    WriteBmp((Dir / "a.bmp").string(), 64, 64);
    TfrmMain& W = Open();
    TStringList Names;
    Names.Add((Dir / "a.bmp").string());
    W.RegistFiles(Names);
    return W;
  }
};

TEST_F(BatchWindowTest, ButtonMakesThumbnailsInEveryFormatWithTheReport) {
  const std::string Out = (Dir / "out").string();
  fs::create_directories(Out);
  WriteBmp((Dir / "a.bmp").string(), 200, 150);
  // Names are bytes: one in Japanese, one that is no UTF-8 at all.
  WriteBmp((Dir / "日本.bmp").string(), 120, 90);
  WriteBmp((Dir / "\xff.bmp").string(), 64, 200);
  TfrmMain& W = Open();
  TStringList Names;
  for (const char* N : {"a.bmp", "日本.bmp", "\xff.bmp"}) Names.Add((Dir / N).string());
  W.RegistFiles(Names);
  ASSERT_EQ(W.GetFileCount(), 3);
  W.cbxSurfaceSize->setCurrentIndex(2);  // 108 x 81
  W.chkAspect->setChecked(true);

  const std::pair<int, const char*> Formats[] = {{2, ".bmp"}, {0, ".jpg"}, {4, ".tif"}};
  for (auto [Index, Ext] : Formats) {
    W.cbOutputFileFormat->setCurrentIndex(Index);
    Ui.FolderAnswers.push_back([&](std::string& F) {
      F = Out;
      return true;
    });
    // The modal dialogs of the run, answered as they come.
    std::vector<std::string> Modals;
    bool LockedMeanwhile = false;
    QTimer Answer;
    Answer.setInterval(5);
    QObject::connect(&Answer, &QTimer::timeout, [&] {
      LockedMeanwhile = LockedMeanwhile || W.IsLocked();
      QWidget* M = QApplication::activeModalWidget();
      if (auto* J = qobject_cast<TfrmJpegProperty*>(M)) {
        Modals.push_back("jpeg");
        J->accept();
      } else if (auto* C = qobject_cast<TfrmComplete*>(M)) {
        Modals.push_back("complete");
        C->accept();
      }
    });
    Answer.start();
    W.btnExecute->click();
    Answer.stop();

    const std::vector<std::string> Expected =
        Index == 0 ? std::vector<std::string>{"jpeg", "complete"} : std::vector<std::string>{"complete"};
    EXPECT_EQ(Modals, Expected) << Ext;
    EXPECT_TRUE(LockedMeanwhile) << Ext;  // the report comes over the still locked window
    for (QWidget* Top : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TfrmProgress*>(Top), nullptr);
    ASSERT_FALSE(Ui.Cursors.empty());
    EXPECT_EQ(Ui.Cursors.back(), TCursor::crDefault);
    EXPECT_FALSE(W.IsLocked()) << Ext;
    EXPECT_TRUE(W.btnExecute->isEnabled()) << Ext;
    EXPECT_EQ(W.edOutputFileDirectory->text().toStdString(), Out);
    EXPECT_EQ(Identify(Out + "/a" + Ext, "%w %h"), "108 81") << Ext;
    EXPECT_EQ(Identify(Out + "/日本" + Ext, "%w %h"), "108 81") << Ext;
    EXPECT_EQ(Identify(Out + "/\xff" + Ext, "%w %h"), "26 81") << Ext;
  }
  EXPECT_TRUE(BoxTexts().empty());
}

// Listed files that are gone by the time of the run: nothing is asked and nothing is shown.
TEST_F(BatchWindowTest, OnlyVanishedFilesAskNothing) {
  TfrmMain& W = OpenWithOnePicture();
  ASSERT_EQ(W.GetFileCount(), 1);
  fs::remove(Dir / "a.bmp");
  W.btnExecute->click();
  EXPECT_TRUE(Ui.FolderRequests.empty());
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_FALSE(W.IsLocked());
}

// An empty angle box becomes "0" only when the run gets as far as the angle: a refused size
// comes first and leaves the box as it is.
TEST_F(BatchWindowTest, AnEmptyAngleBecomesZeroWhenTheRunReachesIt) {
  TfrmMain& W = OpenWithOnePicture();
  struct Case {
    const char* Width;
    const char* AngleAfter;
    size_t Boxes;
  };
  const Case Cases[] = {{"47", "", 1}, {"48", "0", 0}};
  for (const Case& C : Cases) {
    Ui.Messages.clear();
    W.cbxSurfaceSize->setCurrentIndex(1);
    W.edWidth->setText(C.Width);
    W.edHeight->setText("48");
    W.edAngle->setText("");
    W.btnExecute->click();  // the folder question, if it comes, is cancelled
    EXPECT_EQ(W.edAngle->text().toStdString(), C.AngleAfter) << C.Width;
    EXPECT_EQ(Ui.Messages.size(), C.Boxes) << C.Width;
  }
  EXPECT_EQ(Ui.FolderRequests.size(), 1u);
}

}  // namespace
}  // namespace mq::test
