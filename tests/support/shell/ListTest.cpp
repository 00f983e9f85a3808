// The list-box helpers over an in-memory list, and the dropped-file list.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/SysUtils.h"
#include "platform/ui/ListBoxSeam.h"
#include "platform/ui/UiSeam.h"
#include "platform/ui/WindowSeam.h"
#include "support/UDropFiles.h"
#include "support/ULBItems.h"

namespace {

struct TTag : mq::TObject {};

// Builds a list of N items named item0, item1 and so on, each tied to its own tag. Tags is resized
// before any address is taken, since growing the vector later would move the tags. The list only
// points at them, so Tags must outlive it.
mq::TMemoryListBox ListOf(int N, std::vector<TTag>& Tags) {
  mq::TMemoryListBox L;
  Tags.resize(static_cast<size_t>(N));
  for (int I = 0; I < N; ++I) L.AddItem("item" + std::to_string(I), &Tags[static_cast<size_t>(I)]);
  return L;
}

// Runs F and returns the message of the mq::Exception it throws, or an empty string if it throws
// nothing. Tables can thus list a call that must succeed with the message "". Other exception
// types pass through.
std::string MessageOf(const std::function<void()>& F) {
  try {
    F();
  } catch (const mq::Exception& E) {
    return E.Message();
  }
  return "";
}

TEST(ListBoxItems, DeletionKeepsTextAndObjectTogetherInOrder) {
  struct {
    std::vector<int> Selected;
    mq::TDeleteItemsMode Mode;
    // Original row numbers in their expected order. They identify both the text and the tag, so a
    // row that kept its text but took a neighbour's object is caught.
    std::vector<int> Kept;
  } const Cases[] = {
      {{1, 3}, mq::dimSelected, {0, 2, 4}},
      {{1, 3}, mq::dimUnselected, {1, 3}},
      {{}, mq::dimSelected, {0, 1, 2, 3, 4}},
      {{0, 1, 2, 3, 4}, mq::dimSelected, {}},
      {{4}, mq::dimUnselected, {4}},
  };
  for (const auto& C : Cases) {
    std::vector<TTag> Tags;
    auto L = ListOf(5, Tags);
    for (int I : C.Selected) L.SetSelected(I, true);
    mq::DeleteListItems(L, C.Mode);
    ASSERT_EQ(L.Count(), static_cast<int>(C.Kept.size()));
    for (size_t K = 0; K < C.Kept.size(); ++K) {
      EXPECT_EQ(L.ItemText(static_cast<int>(K)), "item" + std::to_string(C.Kept[K]));
      EXPECT_EQ(L.ItemObject(static_cast<int>(K)), &Tags[static_cast<size_t>(C.Kept[K])]);
    }
    EXPECT_TRUE(L.Redraw);
  }
}

TEST(ListBoxItems, RedrawComesBackOnAfterAnError) {
  // Records each redraw switch and, once armed, fails on AddItem. The deletion puts the kept items
  // back through AddItem, so the failure strikes in the middle of its work.
  struct TBreaking : mq::TMemoryListBox {
    std::vector<bool> Switches;
    void SetRedraw(bool R) override {
      Switches.push_back(R);
      TMemoryListBox::SetRedraw(R);
    }
    void AddItem(const std::string& T, mq::TObject* O) override {
      if (Armed) throw mq::Exception("list broke");
      TMemoryListBox::AddItem(T, O);
    }
    bool Armed = false;
  } L;
  L.AddItem("a", nullptr);
  L.AddItem("b", nullptr);
  // Armed only after the list is filled, otherwise the test's own AddItem calls would throw.
  L.Armed = true;
  EXPECT_THROW(mq::DeleteListItems(L, mq::dimSelected), mq::Exception);
  // Exactly one switch off and one on: drawing was stopped before the error and resumed although
  // the exception left the function.
  EXPECT_EQ(L.Switches, (std::vector<bool>{false, true}));
  EXPECT_TRUE(L.Redraw);
}

TEST(ListBoxItems, SelectionRangesAndTheirChecks) {
  std::vector<TTag> Tags;
  auto L = ListOf(4, Tags);
  // An end of -1 stands for the last item, so this selects all four.
  mq::SelectItemRange(L, 0, -1, true);
  for (int I = 0; I < 4; ++I) EXPECT_TRUE(L.Selected(I));
  mq::SelectItemRange(L, 1, 2, false);
  EXPECT_EQ((std::vector<bool>{L.Selected(0), L.Selected(1), L.Selected(2), L.Selected(3)}),
            (std::vector<bool>{true, false, false, true}));
  mq::SetItemSelected(L, -1, false);  // ignored
  EXPECT_TRUE(L.Selected(0));

  mq::TMemoryListBox Empty;
  // On an empty list the open range and even index 0 do nothing, whereas index 9 in the list of
  // four is an error in the table below.
  mq::SelectItemRange(Empty, 0, -1, true);
  mq::SetItemSelected(Empty, 0, true);
  EXPECT_EQ(Empty.Count(), 0);

  mq::TMemoryListBox Single = ListOf(2, Tags);
  Single.ControlName = "lbFiles";
  Single.Multi = false;
  mq::TMemoryListBox Other = ListOf(2, Tags);
  Other.ControlName = "cbKind";
  Other.ListBox = false;
  struct {
    std::function<void()> Call;
    std::string Message;
  } const Errors[] = {
      {[&] { mq::CheckItemIndex(L, 4); }, "The index value is illegal."},
      {[&] { mq::CheckItemIndex(L, 2147483647); }, "The index value is illegal."},
      {[&] { mq::CheckItemIndex(L, 3); }, ""},
      {[&] { mq::SetItemSelected(L, 9, true); }, "The index value is illegal."},
      {[&] { mq::SelectItemRange(L, 0, 4, true); }, "The index value is illegal."},
      {[&] { mq::SelectItemRange(Single, 0, 1, true); }, "[lbFiles]is not multi select."},
      {[&] { mq::CheckMultiSelect(Other); }, "[cbKind] is not TListBox."},
  };
  // The calls are stored as lambdas over references and run only here, so the lists they name must
  // still be alive. With four items index 3 is the last valid one and gives no message, while 4
  // fails.
  for (const auto& E : Errors) EXPECT_EQ(MessageOf(E.Call), E.Message);
}

TEST(DroppedFiles, EachDropReplacesTheListAndIsFinished) {
  mq::TScriptedUi Ui;
  mq::TScriptedWindows Windows;
  mq::IUiHost* OldUi = mq::SetUi(&Ui);
  mq::IWindowSeam* OldWindows = mq::SetWindowSeam(&Windows);
  // Only the address of W matters; it serves as a window handle that is not null.
  int W = 0;
  EXPECT_EQ(mq::DropFiles(), nullptr);
  const std::string Long = "/d/" + std::string(400, 'n') + ".jpg";  // longer than the original's buffer
  mq::TDropMessage First{{"/d/b.jpg", "/d/a.png", Long}, false};
  EXPECT_EQ(mq::GetDropFiles(&W, First, true), 3);
  EXPECT_TRUE(First.Finished);
  ASSERT_NE(mq::DropFiles(), nullptr);
  EXPECT_EQ(mq::DropFiles()->CommaText(), "/d/b.jpg,/d/a.png," + Long);
  EXPECT_EQ(Ui.Raised, std::vector<mq::TWindowHandle>{&W});
  using S = std::pair<mq::TWindowHandle, bool>;
  // Accepting drops is switched off while the list is taken over and on again afterwards, in that
  // order.
  EXPECT_EQ(Windows.DropSwitches, (std::vector<S>{{&W, false}, {&W, true}}));

  mq::TDropMessage Second{{"/e/only.gif"}, false};
  EXPECT_EQ(mq::GetDropFiles(&W, Second, false), 1);
  EXPECT_EQ(mq::DropFiles()->CommaText(), "/e/only.gif");
  // Still one entry, from the first drop: the second call passed false and must not raise the
  // window.
  EXPECT_EQ(Ui.Raised.size(), 1u);

  EXPECT_EQ(MessageOf([&] { mq::GetDropFiles(nullptr, Second, false); }), "UDropFiles : Parameter Error");
  mq::FreeDropFiles();
  EXPECT_EQ(mq::DropFiles(), nullptr);
  // The previous seams go back before the scripted ones, which are locals of this test, are
  // destroyed.
  mq::SetUi(OldUi);
  mq::SetWindowSeam(OldWindows);
}

}  // namespace
