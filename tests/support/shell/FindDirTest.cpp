// Walking a folder tree in each mode, interrupted and not, and through a link loop.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Classes.h"
#include "platform/ui/UiSeam.h"
#include "support/UFindDir.h"
#include "tests/support/shell/TestFolder.h"

namespace {

using mqtest::TTempFolder;

class FindDir : public ::testing::Test {
 protected:
  void SetUp() override {
    Old = mq::SetUi(&Ui);
    // Names chosen so that creation order and name order differ.
    T.File("b.jpg");
    T.File("a.png");
    T.File("sub/c.gif");
    T.Dir("sub/empty");
  }
  void TearDown() override { mq::SetUi(Old); }
  std::vector<std::string> Walk(const std::string& Dir, mq::TFindDirMode Mode, bool Recursive,
                                bool* Abort = nullptr, const std::string& Confirm = "") {
    mq::TStringList L;
    mq::FindFiles(Dir, &L, Mode, Recursive, Abort, Confirm);
    std::vector<std::string> R;
    for (int I = 0; I < L.Count(); ++I) R.push_back(L[I].substr(T.Path.size()));
    return R;
  }
  TTempFolder T;
  mq::TScriptedUi Ui;
  mq::IUiHost* Old = nullptr;
};

using Paths = std::vector<std::string>;

TEST_F(FindDir, EachModeInNameOrder) {
  struct {
    mq::TFindDirMode Mode;
    bool Recursive;
    Paths Expected;
  } const Cases[] = {
      {mq::fdmFiles, true, {"/a.png", "/b.jpg", "/sub/c.gif"}},
      {mq::fdmFiles, false, {"/a.png", "/b.jpg"}},
      {mq::fdmFolders, false, {"/", "/sub"}},
      {mq::fdmFolders, true, {"/", "/sub", "/sub/", "/sub/empty", "/sub/empty/"}},
      {mq::fdmAll, false, {"/", "/a.png", "/b.jpg", "/sub"}},
      {mq::fdmAll, true, {"/", "/a.png", "/b.jpg", "/sub", "/sub/", "/sub/c.gif", "/sub/empty", "/sub/empty/"}},
  };
  for (const auto& C : Cases) EXPECT_EQ(Walk(T.Path, C.Mode, C.Recursive), C.Expected) << C.Mode << C.Recursive;
  EXPECT_EQ(Walk(T.Path + "/missing", mq::fdmFiles, true), Paths{});
  EXPECT_GT(Ui.Pumps, 0);

  struct {
    mq::TFindDirMode Mode;
    int Count;
  } const Counts[] = {{mq::fdmAll, 3}, {mq::fdmFolders, 1}, {mq::fdmFiles, 2}};
  for (const auto& C : Counts) EXPECT_EQ(mq::CountFolderEntries(T.Path, C.Mode), C.Count);
  EXPECT_EQ(mq::CountFolderEntries(T.Path + "/missing", mq::fdmAll), 0);
}

TEST_F(FindDir, AnInterruptionAskedNoGoesOnAndYesEndsTheWalk) {
  T.File("sub/d.gif");
  T.File("z.bmp");
  bool Abort = false;
  int Entries = 0;
  // The cancel button is pressed while the walk is inside "sub", at its second entry.
  struct TPressing : mq::TScriptedUi {
    bool* Flag = nullptr;
    int* Count = nullptr;
    void ProcessMessages() override {
      if (++*Count == 5) *Flag = true;
    }
  } Pressing;
  Pressing.Flag = &Abort;
  Pressing.Count = &Entries;
  mq::SetUi(&Pressing);

  // No: the nested walk has ended without asking, the outer one asks and resumes after "sub".
  Pressing.MessageAnswers = {mq::mrNo};
  EXPECT_EQ(Walk(T.Path, mq::fdmFiles, true, &Abort, "中止しますか。"), (Paths{"/a.png", "/b.jpg", "/sub/c.gif", "/z.bmp"}));
  ASSERT_EQ(Pressing.Messages.size(), 1u);
  EXPECT_EQ(Pressing.Messages[0].Text, "中止しますか。");
  EXPECT_EQ(Pressing.Messages[0].Caption, "確認");
  EXPECT_FALSE(Abort);

  // Yes: the walk ends with what it found so far.
  Entries = 0;
  Pressing.Messages.clear();
  Pressing.MessageAnswers = {mq::mrYes};
  EXPECT_EQ(Walk(T.Path, mq::fdmFiles, true, &Abort, "中止しますか。"), (Paths{"/a.png", "/b.jpg", "/sub/c.gif"}));
  EXPECT_EQ(Pressing.Messages.size(), 1u);
  EXPECT_TRUE(Abort);

  // Without a question the flag ends the walk at once.
  Entries = 0;
  Abort = false;
  Pressing.Messages.clear();
  EXPECT_EQ(Walk(T.Path, mq::fdmFiles, true, &Abort, ""), (Paths{"/a.png", "/b.jpg", "/sub/c.gif"}));
  EXPECT_TRUE(Pressing.Messages.empty());
}

TEST_F(FindDir, ALinkBackIntoTheTreeIsListedButNotEntered) {
  ASSERT_EQ(symlink("..", (T.Path + "/sub/up").c_str()), 0);
  ASSERT_EQ(symlink(T.Path.c_str(), (T.Path + "/sub/empty/root").c_str()), 0);
  ASSERT_EQ(symlink("sub", (T.Path + "/side").c_str()), 0);  // a link to a sibling is followed
  ASSERT_EQ(symlink("nowhere", (T.Path + "/dangling").c_str()), 0);
  EXPECT_EQ(Walk(T.Path, mq::fdmFiles, true), (Paths{"/a.png", "/b.jpg", "/dangling", "/side/c.gif", "/sub/c.gif"}));
  EXPECT_EQ(Walk(T.Path, mq::fdmFolders, true),
            (Paths{"/", "/side", "/side/", "/side/empty", "/side/empty/", "/side/empty/root", "/side/up", "/sub",
                   "/sub/", "/sub/empty", "/sub/empty/", "/sub/empty/root", "/sub/up"}));
}

}  // namespace
