/*
 * Runs the JPEG and PNG option dialogs modally and checks that accepting stores the control's
 * value in the dialog's field, while cancelling leaves the value handed in, even one out of range.
 * Each table case gets a fresh dialog. The action handed to WhenModal notes what is shown, changes
 * the control and calls EndDialog; ShowModal then returns and the results are compared.
 */
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "DialogTestSupport.h"
#include "app/WJpegProp.h"
#include "app/WPngProp.h"

namespace mq {
namespace {

class Options : public test::DialogTest {};

// The first two accept and the other three cancel. Failure traces print the plain number, from 0
// for OkButton to 4 for CloseBox.
enum class TEnd { OkButton, Enter, CancelButton, Escape, CloseBox };

// Ends a shown dialog as the user does.
template <class D>
void EndDialog(D& Dlg, TEnd End) {
  switch (End) {
    case TEnd::OkButton: Dlg.btnOK->click(); break;
    case TEnd::Enter: test::PressKey(&Dlg, Qt::Key_Return); break;
    case TEnd::CancelButton: Dlg.btnCancel->click(); break;
    case TEnd::Escape: test::PressKey(&Dlg, Qt::Key_Escape); break;
    case TEnd::CloseBox: {
      // sendEvent handles the event before it returns and does not take ownership, so it can live
      // on the stack.
      QCloseEvent E;
      QCoreApplication::sendEvent(&Dlg, &E);
      break;
    }
  }
}

TEST_F(Options, JpegQualityOkAndCancel) {
  struct Case {
    int HandedIn;
    int Move;  // new slider position, or 0 for none
    TEnd End;
    int Result, Quality;
    const char* Shown;  // the panel at show time
  };
  // The slider runs from 50 to 100, so 30 is shown as 50 and 120 as 100. OK stores the limited
  // value, but Cancel gives back the 30 or 120 untouched: showing the dialog must not write to
  // Quality.
  const Case Cases[] = {
      {80, 0, TEnd::OkButton, mrOk, 80, "80"},       {75, 95, TEnd::OkButton, mrOk, 95, "75"},
      {75, 95, TEnd::Enter, mrOk, 95, "75"},         {75, 95, TEnd::CancelButton, mrCancel, 75, "75"},
      {75, 95, TEnd::Escape, mrCancel, 75, "75"},    {75, 95, TEnd::CloseBox, mrCancel, 75, "75"},
      {30, 0, TEnd::OkButton, mrOk, 50, "50"},       {30, 0, TEnd::CancelButton, mrCancel, 30, "50"},
      {120, 0, TEnd::OkButton, mrOk, 100, "100"},    {120, 60, TEnd::Escape, mrCancel, 120, "100"},
  };
  for (const Case& C : Cases) {
    TfrmJpegProperty D;
    D.SetJpegQuality(static_cast<uint8_t>(C.HandedIn));
    std::string Shown, Moved;
    // Set up before ShowModal, which blocks until the dialog ends.
    test::WhenModal([&] {
      Shown = D.pnlQuality->text().toStdString();
      if (C.Move) {
        D.tbQuality->setValue(C.Move);
        // Read before the dialog ends, so the panel has to follow the slider at once.
        Moved = D.pnlQuality->text().toStdString();
      }
      EndDialog(D, C.End);
    });
    SCOPED_TRACE(testing::Message() << "in " << C.HandedIn << " end " << int(C.End));
    EXPECT_EQ(D.ShowModal(), C.Result);
    EXPECT_EQ(D.Quality, C.Quality);
    EXPECT_EQ(Shown, C.Shown);
    if (C.Move) EXPECT_EQ(Moved, std::to_string(C.Move));
  }
}

TEST_F(Options, JpegDialogLayout) {
  TfrmJpegProperty D;
  EXPECT_EQ(D.Quality, 80);
  EXPECT_EQ(D.windowTitle(), QStringLiteral("JPEGファイルの保存条件"));
  EXPECT_EQ(D.size(), QSize(317, 108));
  EXPECT_EQ(D.tbQuality->minimum(), 50);
  EXPECT_EQ(D.tbQuality->maximum(), 100);
  EXPECT_EQ(D.tbQuality->pageStep(), 5);
  EXPECT_EQ(D.btnOK->text(), QStringLiteral("適用(&A)"));
  EXPECT_EQ(D.btnCancel->text(), QStringLiteral("取消し(&C)"));
}

TEST_F(Options, PngCompressOkAndCancel) {
  struct Case {
    int HandedIn;
    int Choose;  // new index, or -2 for none
    TEnd End;
    int Result, Compress, ShownIndex;
  };
  // Indexes 0 to 3 exist. 7 and -5 select nothing, so the box shows -1; OK then stores -1, while
  // Cancel keeps -5. A choice made afterwards counts as usual: 7 followed by index 2 gives 2.
  const Case Cases[] = {
      {1, -2, TEnd::OkButton, mrOk, 1, 1},         {0, 3, TEnd::OkButton, mrOk, 3, 0},
      {2, 0, TEnd::Enter, mrOk, 0, 2},             {2, 0, TEnd::CancelButton, mrCancel, 2, 2},
      {3, 1, TEnd::Escape, mrCancel, 3, 3},        {3, 1, TEnd::CloseBox, mrCancel, 3, 3},
      {7, -2, TEnd::OkButton, mrOk, -1, -1},       {-5, -2, TEnd::CancelButton, mrCancel, -5, -1},
      {7, 2, TEnd::OkButton, mrOk, 2, -1},
  };
  for (const Case& C : Cases) {
    TfrmPngProperty D;
    D.SetPngCompress(C.HandedIn);
    // No combo box index is -9, so the comparison fails if the modal action never ran.
    int Shown = -9;
    test::WhenModal([&] {
      Shown = D.cbCompress->currentIndex();
      // 0 is a real choice and -1 is the box's own "no selection", so -2 marks a case without a
      // change.
      if (C.Choose != -2) D.cbCompress->setCurrentIndex(C.Choose);
      EndDialog(D, C.End);
    });
    SCOPED_TRACE(testing::Message() << "in " << C.HandedIn << " end " << int(C.End));
    EXPECT_EQ(D.ShowModal(), C.Result);
    EXPECT_EQ(D.Compress, C.Compress);
    EXPECT_EQ(Shown, C.ShownIndex);
  }
}

TEST_F(Options, PngChoices) {
  TfrmPngProperty D;
  EXPECT_EQ(D.Compress, 1);
  EXPECT_EQ(D.windowTitle(), QStringLiteral("PNGファイルの保存条件"));
  // The index is the stored value, so the order matters: the default 1 has to stay the recommended
  // standard compression.
  const char* Texts[] = {"圧縮無し", "標準圧縮 (推奨)", "圧縮速度優先", "最高圧縮"};
  ASSERT_EQ(D.cbCompress->count(), 4);
  for (int I = 0; I < 4; ++I) EXPECT_EQ(D.cbCompress->itemText(I).toStdString(), Texts[I]);
}

}  // namespace
}  // namespace mq
