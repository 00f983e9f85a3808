#include "support/UExportUtility.h"

#include <unistd.h>

#include <cctype>

#include "platform/core/Format.h"
#include "platform/core/SysUtils.h"
#include "support/UApplicationCommon.h"
#include "support/UFileSystem.h"

namespace mq {

namespace {

// Without a screen to measure, the work area of the smallest display the program was made for.
constexpr int FallbackWidth = 1024, FallbackHeight = 768;

bool IsUrl(const std::string& S) {
  size_t Colon = S.find(':');
  if (Colon == std::string::npos || Colon < 2 || !std::isalpha(static_cast<unsigned char>(S[0]))) return false;
  for (size_t I = 1; I < Colon; ++I) {
    unsigned char C = static_cast<unsigned char>(S[I]);
    if (!std::isalnum(C) && C != '+' && C != '.' && C != '-') return false;
  }
  return true;
}

// An absolute path can never be taken for an option by the program it is handed to.
std::string Absolute(const std::string& Path) {
  if (!Path.empty() && Path[0] == '/') return Path;
  char Buffer[4096];
  if (!getcwd(Buffer, sizeof Buffer)) return "";
  return IncludeTrailingPathDelimiter(Buffer) + Path;
}

// Disables a window for as long as it lives, and enables it again on every way out.
class TDisabledWindow {
 public:
  explicit TDisabledWindow(TWindowHandle W) : W_(W) {
    if (W_) WindowSeam().EnableWindow(W_, false);
  }
  ~TDisabledWindow() {
    if (W_) WindowSeam().EnableWindow(W_, true);
  }
  TDisabledWindow(const TDisabledWindow&) = delete;
  TDisabledWindow& operator=(const TDisabledWindow&) = delete;

 private:
  TWindowHandle W_;
};

}  // namespace

std::string FileUri(const std::string& AbsolutePath) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string U = "file://";
  for (unsigned char C : AbsolutePath) {
    if (std::isalnum(C) || C == '-' || C == '.' || C == '_' || C == '~' || C == '/') {
      U += static_cast<char>(C);
    } else {
      U += '%';
      U += Hex[C >> 4];
      U += Hex[C & 15];
    }
  }
  return U;
}

void ShellRun(TWindowHandle Window, const std::string& FileName, const std::string&, const std::string&, int,
              bool Wait, bool BringToFront) {
  if (FileName.empty()) return;
  const std::string Target = IsUrl(FileName) ? FileName : Absolute(FileName);
  if (Target.empty()) return;
  const std::vector<std::string> Argv = {"xdg-open", Target};
  if (!Wait) {
    Ui().Launch(Argv, false, nullptr);
    return;
  }
  int Code = 0;
  {
    TDisabledWindow Disabled(Window);
    Ui().Launch(Argv, true, &Code);
  }
  if (BringToFront && Window) ForceForegroundWindow(Window);
}

void OpenExplorerAt(TWindowHandle, const std::string& Path, TExplorerMode Mode) {
  std::string Folder;
  FSGetWindowsFolder(Folder);
  const std::string Opener = IncludeTrailingPathDelimiter(Folder) + "xdg-open";
  if (!FileExists(Opener)) RaiseErrorFmt("エクスプローラーのパスが間違っています。%s%s", {"\r\n", Opener});
  if (!FSFileOrFolderExists(Path)) RaiseErrorFmt("フォルダまたはファイルが存在しません。%s%s", {"\r\n", Path});
  std::string Existing;
  FSGetExistingFolder(Path, Existing);
  // Only a folder is ever opened: the opener would start a program or a document in its place.
  if (!DirectoryExists(Existing)) RaiseErrorFmt("フォルダまたはファイルが存在しません。%s%s", {"\r\n", Path});
  const std::vector<std::string> OpenFolder = {Opener, Absolute(Existing)};
  switch (Mode) {
    case emOpenFolder:
      Ui().Launch(OpenFolder, false, nullptr);
      break;
    case emSelectItem: {
      const std::vector<std::string> Show = {
          "dbus-send", "--session", "--print-reply", "--reply-timeout=5000",
          "--dest=org.freedesktop.FileManager1", "--type=method_call", "/org/freedesktop/FileManager1",
          "org.freedesktop.FileManager1.ShowItems",
          // The URI's percent-encoding also keeps commas out, which dbus-send reads as separators.
          "array:string:" + FileUri(Absolute(Path)), "string:"};
      int Code = -1;
      if (!Ui().Launch(Show, true, &Code) || Code != 0) Ui().Launch(OpenFolder, false, nullptr);
      break;
    }
    default:
      break;
  }
}

bool GetTaskbarInfo(TTaskbarInfo& Info) {
  TTaskbarInfo I;
  TScreenRect S{0, 0, FallbackWidth, FallbackHeight}, A = S;
  if (!WindowSeam().ScreenAreas(S, A) || S.Width() <= 0 || S.Height() <= 0) {
    S = {0, 0, FallbackWidth, FallbackHeight};
    A = S;
  }
  // The panel is the widest strip that the available part leaves at an edge of the screen; a
  // strip that would leave nothing is no panel.
  auto Strip = [](int V, int Whole) { return V > 0 && V < Whole ? V : 0; };
  const int Left = Strip(A.Left - S.Left, S.Width()), Top = Strip(A.Top - S.Top, S.Height());
  const int Right = Strip(S.Right - A.Right, S.Width()), Bottom = Strip(S.Bottom - A.Bottom, S.Height());
  I.Edge = 3;
  int Best = Bottom;
  if (Top > Best) I.Edge = 1, Best = Top;
  if (Left > Best) I.Edge = 0, Best = Left;
  if (Right > Best) I.Edge = 2, Best = Right;
  TScreenRect Bar;
  switch (I.Edge) {
    case 0: Bar = {S.Left, S.Top, S.Left + Left, S.Bottom}; break;
    case 1: Bar = {S.Left, S.Top, S.Right, S.Top + Top}; break;
    case 2: Bar = {S.Right - Right, S.Top, S.Right, S.Bottom}; break;
    default: Bar = {S.Left, S.Bottom - Bottom, S.Right, S.Bottom}; break;
  }
  if (Best == 0) Bar = {S.Left, S.Bottom, S.Right, S.Bottom};  // no panel: an empty strip at the bottom
  I.TaskbarWidth = Bar.Width();
  I.TaskbarHeight = Bar.Height();
  I.WorkAreaWidth = S.Width();
  I.WorkAreaHeight = S.Height();
  if (I.Edge == 0 || I.Edge == 2)
    I.WorkAreaWidth -= I.TaskbarWidth;
  else
    I.WorkAreaHeight -= I.TaskbarHeight;
  I.AppBarData.uEdge = static_cast<uint32_t>(I.Edge);
  I.AppBarData.rc = Bar;
  Info = I;
  return true;
}

void CenterFormInWorkArea(TWindowHandle Form) {
  TTaskbarInfo Info;
  GetTaskbarInfo(Info);
  TScreenRect R;
  if (!WindowSeam().WindowRect(Form, R)) return;
  TScreenRect S{0, 0, 0, 0}, A;
  if (!WindowSeam().ScreenAreas(S, A)) S = {0, 0, 0, 0};
  // Integer division truncates toward zero, as the original's div does.
  WindowSeam().MoveWindow(Form, S.Left + (Info.WorkAreaWidth - R.Width()) / 2,
                          S.Top + (Info.WorkAreaHeight - R.Height()) / 2);
}

void DragWindowByMouse(TWindowHandle Handle, TShiftState Shift, int, int) {
  if (!(Shift & ssLeft)) return;
  try {
    WindowSeam().StartWindowDrag(Handle);
  } catch (...) {
  }
}

}  // namespace mq
