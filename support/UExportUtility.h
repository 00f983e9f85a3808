// Starting documents and folders through the desktop, showing a file in the file manager, the
// work area the panels leave, centring a form in it and dragging a borderless window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/UiSeam.h"
#include "platform/ui/WindowSeam.h"

namespace mq {

enum TExplorerMode : int { emOpenFolder = 0, emSelectItem = 1 };

// The application-bar record of the original, kept for its layout; here it carries the edge
// and the panel's rectangle derived from the screen.
struct TAppBarData {
  uint32_t cbSize = 36;
  TWindowHandle hWnd = nullptr;
  uint32_t uCallbackMessage = 0;
  uint32_t uEdge = 0;
  TScreenRect rc;
  int64_t lParam = 0;
};

struct TTaskbarInfo {
  int32_t TaskbarWidth = 0, TaskbarHeight = 0;
  int32_t WorkAreaWidth = 0, WorkAreaHeight = 0;
  bool AutoHide = false, AlwaysOnTop = false;
  int32_t Edge = 3;  // 0 left, 1 top, 2 right, 3 bottom
  TAppBarData AppBarData;
};

// Opens FileName (a document, a folder or a URL) with the desktop's opener, xdg-open, as one
// argument; a relative path is made absolute first so that no name can read as an option. Verb
// and ShowCmd have no meaning here, and Parameters cannot be passed to a document's program.
// With Wait, Window is disabled until the opener ends and, with BringToFront, raised afterwards.
// Reports nothing: what cannot be started is silently not started.
void ShellRun(TWindowHandle Window, const std::string& FileName, const std::string& Verb,
              const std::string& Parameters, int ShowCmd, bool Wait, bool BringToFront);

// Mode emOpenFolder opens Path's folder; emSelectItem shows Path selected in the file manager
// (its desktop service), falling back to opening its folder. Raises the general error
// "エクスプローラーのパスが間違っています。" when the opener is missing and
// "フォルダまたはファイルが存在しません。" when Path is neither file nor folder.
void OpenExplorerAt(TWindowHandle Window, const std::string& Path, TExplorerMode Mode);

// A path as a file:// URI, every byte but the unreserved ones and "/" percent-encoded.
std::string FileUri(const std::string& AbsolutePath);

// The panel's edge and size derived from the primary screen's geometry and the part left to
// windows; the work area is never 0 wide or high. Always true.
bool GetTaskbarInfo(TTaskbarInfo& Info);
void CenterFormInWorkArea(TWindowHandle Form);
// With the left button held, hands the window to the window manager to be moved. Never raises.
void DragWindowByMouse(TWindowHandle Handle, TShiftState Shift, int X, int Y);

}  // namespace mq
