// What the support library asks of the program's windows and the screen: geometry, moving,
// enabling, a drag by the window manager and accepting drops. The Qt windows answer by default
// (once the application object exists); tests install a TScriptedWindows. Free of Qt.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/UiSeam.h"

namespace mq {

// A rectangle in screen pixels, right and bottom exclusive.
struct TScreenRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const TScreenRect&) const = default;
};

// The top-left corner that centres a frame of Width x Height over Owner (halves truncated toward
// zero), moved the least that keeps it inside Area; a frame wider or higher than Area starts at
// Area's left or top edge, so that its caption stays reachable.
void CentredOver(const TScreenRect& Owner, int Width, int Height, const TScreenRect& Area, int& Left,
                 int& Top);

// The class library's shift state as a set of bits (mouse buttons included).
enum TShiftStateBits : unsigned {
  ssShift = 1u << 0, ssAlt = 1u << 1, ssCtrl = 1u << 2, ssLeft = 1u << 3, ssRight = 1u << 4,
  ssMiddle = 1u << 5, ssDouble = 1u << 6,
};
using TShiftState = unsigned;

class IWindowSeam {
 public:
  virtual ~IWindowSeam() = default;
  // The primary screen: all of it, and the part left to windows by panels and docks.
  // False when there is no screen.
  virtual bool ScreenAreas(TScreenRect& Screen, TScreenRect& Available) = 0;
  // The window's outer rectangle (frame included); false for no window.
  virtual bool WindowRect(TWindowHandle Window, TScreenRect& R) = 0;
  virtual void MoveWindow(TWindowHandle Window, int Left, int Top) = 0;
  virtual void EnableWindow(TWindowHandle Window, bool Enable) = 0;
  // Hands the window to the window manager to be moved with the pressed mouse button.
  virtual bool StartWindowDrag(TWindowHandle Window) = 0;
  virtual void AcceptDrops(TWindowHandle Window, bool Accept) = 0;
};

IWindowSeam& WindowSeam();
// Installs a seam (not owned); null restores the default. Returns the previous one.
IWindowSeam* SetWindowSeam(IWindowSeam* Seam);

// For tests: a screen and windows as given, every request recorded.
class TScriptedWindows : public IWindowSeam {
 public:
  bool HasScreen = true;
  TScreenRect Screen{0, 0, 1024, 768};
  TScreenRect Available{0, 0, 1024, 738};
  TScreenRect Window{0, 0, 480, 360};  // every window has this rectangle until moved

  struct TMove { TWindowHandle Window; int Left, Top; };
  std::vector<TMove> Moves;
  std::vector<std::pair<TWindowHandle, bool>> Enables;
  std::vector<TWindowHandle> Drags;
  std::vector<std::pair<TWindowHandle, bool>> DropSwitches;

  bool ScreenAreas(TScreenRect& S, TScreenRect& A) override;
  bool WindowRect(TWindowHandle W, TScreenRect& R) override;
  void MoveWindow(TWindowHandle W, int Left, int Top) override;
  void EnableWindow(TWindowHandle W, bool Enable) override;
  bool StartWindowDrag(TWindowHandle W) override;
  void AcceptDrops(TWindowHandle W, bool Accept) override;
};

// What a drop onto a window brought: the local paths in drop order, and whether the receiver
// has finished with it (the drop's memory given back).
struct TDropMessage {
  std::vector<std::string> Names;
  bool Finished = false;
};

}  // namespace mq
