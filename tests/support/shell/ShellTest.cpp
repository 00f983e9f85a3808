// Shell launching with a faked launcher, the folder dialog answered through the ui seam, and
// window placement against a scripted screen.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/SysUtils.h"
#include "platform/ui/UiSeam.h"
#include "platform/ui/WindowSeam.h"
#include "support/UExportUtility.h"
#include "support/USelectFolder.h"
#include "tests/support/shell/TestFolder.h"

namespace {

using mqtest::TEnv;
using mqtest::TTempFolder;
using Argv = std::vector<std::string>;

// Puts a scripted ui and scripted windows in place for each test, so launches, dialogs and window
// moves are recorded instead of carried out. The former seams are kept and restored in TearDown,
// because the scripted ones die with the fixture.
class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    OldUi = mq::SetUi(&Ui);
    OldWindows = mq::SetWindowSeam(&Windows);
  }
  void TearDown() override {
    mq::SetUi(OldUi);
    mq::SetWindowSeam(OldWindows);
  }
  mq::TScriptedUi Ui;
  mq::TScriptedWindows Windows;
  mq::IUiHost* OldUi = nullptr;
  mq::IWindowSeam* OldWindows = nullptr;
  int Window = 0;
  // The address of a fixture member is a handle that is never null and can be recognised in the
  // recorded calls.
  mq::TWindowHandle Handle() { return &Window; }
};

TEST_F(Shell, ShellRunHandsEveryNameOverAsOneUnchangedArgument) {
  TTempFolder T;
  // Relative names are completed with the working folder, so it has to be a known one. "-rf" then
  // reaches the launcher as a full path beginning with a slash.
  ASSERT_EQ(chdir(T.Path.c_str()), 0);
  struct {
    std::string FileName, Target;
  } const Cases[] = {
      {"/data/a \"quoted\" name.jpg", "/data/a \"quoted\" name.jpg"},
      {"/data/$(rm -rf ~).png", "/data/$(rm -rf ~).png"},
      {"/data/line\nbreak", "/data/line\nbreak"},
      {"-rf", T.Path + "/-rf"},  // never read as an option
      {"out/folder; ls", T.Path + "/out/folder; ls"},
      {"https://example.org/a?b=c&d", "https://example.org/a?b=c&d"},
  };
  for (const auto& C : Cases) {
    Ui.Launches.clear();
    mq::ShellRun(Handle(), C.FileName, "open", "", 5, false, false);
    ASSERT_EQ(Ui.Launches.size(), 1u) << C.FileName;
    // The launcher gets a list of arguments, not a command line. Quotes, line breaks and $( ) must
    // therefore arrive as they are, without added escapes, and a web address is not treated as a
    // relative path.
    EXPECT_EQ(Ui.Launches[0], (Argv{"xdg-open", C.Target}));
  }
  ASSERT_EQ(chdir("/"), 0);
  // With both trailing flags false the window is neither disabled nor raised.
  EXPECT_TRUE(Windows.Enables.empty());
  EXPECT_TRUE(Ui.Raised.empty());
}

TEST_F(Shell, ShellRunWaitingDisablesTheWindowAndEnablesItAgainEvenOnAnError) {
  mq::ShellRun(Handle(), "/data/x", "open", "", 5, true, true);
  using E = std::pair<mq::TWindowHandle, bool>;
  EXPECT_EQ(Windows.Enables, (std::vector<E>{{Handle(), false}, {Handle(), true}}));
  EXPECT_EQ(Ui.Raised, std::vector<mq::TWindowHandle>{Handle()});

  Windows.Enables.clear();
  Ui.Raised.clear();
  // The launcher fails while the window is disabled. The window must be enabled again as the
  // exception passes, but it is not raised, since that belongs to a finished run.
  Ui.Launcher = [](const Argv&, bool, int*) -> bool { throw mq::Exception("launcher broke"); };
  EXPECT_THROW(mq::ShellRun(Handle(), "/data/x", "open", "", 5, true, true), mq::Exception);
  EXPECT_EQ(Windows.Enables, (std::vector<E>{{Handle(), false}, {Handle(), true}}));
  EXPECT_TRUE(Ui.Raised.empty());
  Ui.Launcher = nullptr;
  // Launches is not cleared in this test, so the empty name is judged by the count staying the
  // same.
  const size_t Before = Ui.Launches.size();
  mq::ShellRun(Handle(), "", "open", "", 5, true, true);
  EXPECT_EQ(Ui.Launches.size(), Before) << "an empty name started something";
}

TEST_F(Shell, OpenExplorerAtOpensTheFolderOrShowsTheFileSelected) {
  TTempFolder T;
  const std::string Bin = T.Dir("bin");
  const std::string Opener = T.File("bin/xdg-open", "#!/bin/sh\n");
  chmod(Opener.c_str(), 0700);
  // PATH holds only the scratch bin folder, so the opener found is the script made here and its
  // full path can be compared.
  TEnv Path("PATH", Bin);
  // The name holds characters that mean something to a shell, to a URI or to dbus-send.
  // Percent-encoding matters for the comma above all, because dbus-send splits array values at
  // commas; as %2C the name stays one element.
  const std::string Odd = T.File("a, \"b\" $(c)\n-d.jpg");
  const std::string Uri = "file://" + T.Path + "/a%2C%20%22b%22%20%24%28c%29%0A-d.jpg";
  EXPECT_EQ(mq::FileUri(Odd), Uri);
  const Argv Show = {"dbus-send", "--session", "--print-reply", "--reply-timeout=5000",
                     "--dest=org.freedesktop.FileManager1", "--type=method_call",
                     "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
                     "array:string:" + Uri, "string:"};

  mq::OpenExplorerAt(Handle(), Odd, mq::emOpenFolder);
  mq::OpenExplorerAt(Handle(), T.Path, mq::emOpenFolder);
  // A file opens its parent and a folder opens itself, so both calls give the same launch.
  EXPECT_EQ(Ui.Launches, (std::vector<Argv>{{Opener, T.Path}, {Opener, T.Path}}));

  // The file manager's service answers: nothing more; it fails (exit code or no start): the
  // folder is opened instead.
  for (int Outcome : {0, 1, 2}) {
    Ui.Launches.clear();
    Ui.Launcher = [Outcome](const Argv&, bool, int* Code) {
      // For outcome 2 the code stays 0, so the fallback there can come only from the false return
      // value. The pointer is checked because a caller may not ask for a code.
      if (Code) *Code = Outcome == 1 ? 1 : 0;
      return Outcome != 2;
    };
    mq::OpenExplorerAt(Handle(), Odd, mq::emSelectItem);
    std::vector<Argv> Expected = {Show};
    if (Outcome != 0) Expected.push_back({Opener, T.Path});
    EXPECT_EQ(Ui.Launches, Expected) << Outcome;
  }
}

TEST_F(Shell, OpenExplorerAtRefusesMissingPathsAndAMissingOpener) {
  TTempFolder T;
  const std::string Opener = T.File("bin/xdg-open", "#!/bin/sh\n");
  chmod(Opener.c_str(), 0700);
  struct {
    std::string PathEnv, Target, Message;
  } const Cases[] = {
      {T.Path + "/bin", T.Path + "/missing", "フォルダまたはファイルが存在しません。\r\n" + T.Path + "/missing"},
      {T.Path + "/bin", "relative", "フォルダまたはファイルが存在しません。\r\nrelative"},
      {T.Path + "/nothing", T.Path, "エクスプローラーのパスが間違っています。\r\n/usr/bin/xdg-open"},
  };
  for (const auto& C : Cases) {
    TEnv Path("PATH", C.PathEnv);
    // The last case finds no opener in PATH and falls back to /usr/bin/xdg-open. Where that file
    // exists there would be no error to check, so the case is left out.
    if (C.PathEnv.find("nothing") != std::string::npos && mq::FileExists("/usr/bin/xdg-open")) continue;
    try {
      mq::OpenExplorerAt(Handle(), C.Target, mq::emOpenFolder);
      ADD_FAILURE() << "no error for " << C.Target;
    } catch (const mq::Exception& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
  }
  EXPECT_TRUE(Ui.Launches.empty());
}

TEST_F(Shell, SelectFolderAsksThroughTheSeam) {
  TTempFolder T;
  const std::string Target = T.Dir("target");
  const std::string Link = T.Path + "/link";
  ASSERT_EQ(symlink(Target.c_str(), Link.c_str()), 0);
  // Makes a dialog reply that chooses A. The inner lambda holds its own copy, since the parameter
  // is gone by the time the dialog is asked.
  auto Answer = [](std::string A) {
    return [A](std::string& F) {
      F = A;
      return true;
    };
  };
  struct {
    std::string Title;
    mq::TSelectFolderMode Mode;
    std::function<bool(std::string&)> Reply;
    // Folder is the expected result: a chosen link comes back as the folder it points to, and a
    // blank at the end of a name is kept.
    std::string AskedTitle, Folder;
  } const Cases[] = {
      {"", mq::sfmShellBrowse, Answer(T.Path + "/ends in blank "), "フォルダの参照", T.Path + "/ends in blank "},
      {"出力ディレクトリの確認", mq::sfmShellBrowse, Answer(Link), "出力ディレクトリの確認", Target},
      {"", mq::sfmShellBrowseFiles, nullptr, "フォルダの参照", ""},  // cancelled
      {"x", mq::sfmSelectDirectory, Answer("/tmp"), "x", "/tmp"},
      {"", mq::sfmShellBrowse, [](std::string&) -> bool { throw mq::Exception("dialog broke"); }, "フォルダの参照", ""},
  };
  for (const auto& C : Cases) {
    Ui.FolderRequests.clear();
    Ui.FolderAnswers.push_back(C.Reply);
    // The leftover text shows that a cancelled dialog and one that throws both empty the result,
    // and that the exception does not reach the caller.
    std::string Folder = "stale";
    mq::SelectFolder(Handle(), C.Title, "/start", C.Mode, Folder);
    EXPECT_EQ(Folder, C.Folder);
    ASSERT_EQ(Ui.FolderRequests.size(), 1u);
    EXPECT_EQ(Ui.FolderRequests[0].Title, C.AskedTitle);
    EXPECT_EQ(Ui.FolderRequests[0].InitialDir, "/start");
    EXPECT_EQ(Ui.FolderRequests[0].Owner, Handle());  // the dialog is centred over it
  }
  std::string Folder = "stale";
  Ui.FolderRequests.clear();
  // Mode 7 is none of the modes used above: no dialog is asked for, and the result is still
  // emptied.
  mq::SelectFolder(Handle(), "", "/start", static_cast<mq::TSelectFolderMode>(7), Folder);
  EXPECT_EQ(Folder, "");
  EXPECT_TRUE(Ui.FolderRequests.empty());
}

TEST_F(Shell, TaskbarEdgeAndWorkAreaComeFromTheScreenGeometry) {
  struct {
    mq::TScreenRect Screen, Available;
    // The edge is the side where the available area falls short of the screen: 0 left, 1 top, 2
    // right, 3 bottom. With no gap, or nothing available, it is 3 with height 0 and the whole
    // screen is the work area.
    int Edge, BarW, BarH, WorkW, WorkH, FormLeft, FormTop;
  } const Cases[] = {
      {{0, 0, 1024, 768}, {0, 0, 1024, 738}, 3, 1024, 30, 1024, 738, 272, 189},  // bottom, 30 high
      {{0, 0, 1920, 1080}, {0, 32, 1920, 1080}, 1, 1920, 32, 1920, 1048, 720, 344},
      {{0, 0, 1280, 1024}, {64, 0, 1280, 1024}, 0, 64, 1024, 1216, 1024, 368, 332},
      {{0, 0, 1280, 1024}, {0, 0, 1200, 1024}, 2, 80, 1024, 1200, 1024, 360, 332},
      {{0, 0, 800, 600}, {0, 0, 800, 600}, 3, 800, 0, 800, 600, 160, 120},  // no panel
      {{0, 0, 800, 600}, {0, 0, 0, 0}, 3, 800, 0, 800, 600, 160, 120},      // nothing available
      {{0, 0, 400, 300}, {0, 0, 400, 300}, 3, 400, 0, 400, 300, -40, -30},  // form bigger than screen
      {{1920, 0, 3200, 1024}, {1920, 0, 3200, 994}, 3, 1280, 30, 1280, 994, 2320, 317},
  };
  for (const auto& C : Cases) {
    Windows.Screen = C.Screen;
    Windows.Available = C.Available;
    Windows.Window = {5, 5, 485, 365};  // 480 x 360
    mq::TTaskbarInfo I;
    EXPECT_TRUE(mq::GetTaskbarInfo(I));
    EXPECT_EQ(I.Edge, C.Edge);
    EXPECT_EQ(I.TaskbarWidth, C.BarW);
    EXPECT_EQ(I.TaskbarHeight, C.BarH);
    EXPECT_EQ(I.WorkAreaWidth, C.WorkW);
    EXPECT_EQ(I.WorkAreaHeight, C.WorkH);
    EXPECT_EQ(I.AppBarData.cbSize, 36u);
    Windows.Moves.clear();
    // The form is placed at the screen's corner plus half the room left in the work area: (1024 -
    // 480) / 2 = 272 and (738 - 360) / 2 = 189 in the first case, 1920 + (1280 - 480) / 2 = 2320
    // in the last. The work area's own offset is not added, so a 32 high top panel gives 344. A
    // form larger than the screen gets negative positions.
    mq::CenterFormInWorkArea(Handle());
    ASSERT_EQ(Windows.Moves.size(), 1u);
    EXPECT_EQ(Windows.Moves[0].Left, C.FormLeft);
    EXPECT_EQ(Windows.Moves[0].Top, C.FormTop);
  }
  // Without a screen the work area must still have a positive size, so that callers can compute
  // with it.
  Windows.HasScreen = false;
  mq::TTaskbarInfo I;
  mq::GetTaskbarInfo(I);
  EXPECT_GT(I.WorkAreaWidth, 0);
  EXPECT_GT(I.WorkAreaHeight, 0);
}

TEST_F(Shell, DragWindowByMouseOnlyWithTheLeftButton) {
  mq::DragWindowByMouse(Handle(), mq::ssShift | mq::ssRight, 3, 4);
  EXPECT_TRUE(Windows.Drags.empty());
  mq::DragWindowByMouse(Handle(), mq::ssLeft, 3, 4);
  EXPECT_EQ(Windows.Drags, std::vector<mq::TWindowHandle>{Handle()});
}

}  // namespace
