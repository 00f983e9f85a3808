// Where the program's windows go when they are shown: centred over their owner's frame, or in
// the work area of the screen when there is no shown owner, and always kept inside the work area
// of that screen. A window that has not been shown yet has no frame of the window manager's; it
// is taken to get the frame its owner (or another framed window of the program) has, and it is
// centred once more if its own frame, once known, turns out otherwise.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>

class QWidget;

namespace mq {

// The frame geometry Window has, or will have when the window manager frames it like Like (the
// owner; null: any framed window of the program).
QRect ExpectedFrameGeometry(const QWidget* Window, const QWidget* Like = nullptr);

// Moves Window so that its frame (the one it is going to get, when it has none yet) has its
// top-left corner at Corner.
void MoveFrameTo(QWidget* Window, const QPoint& Corner);

// Moves Window's frame to Corner now, and once more when the window manager gives it another frame
// than the one reckoned with (a window placed before it is first shown).
void MoveFrameAndSettle(QWidget* Window, const QPoint& Corner);

// Moves Window so that its frame is centred over the frame of Owner's window (halves truncated
// toward zero) inside the work area of Owner's screen; with no owner, or one that is not shown,
// centred in the work area of Window's screen. Returns the frame margins it reckoned with.
QMargins CentreOverOwner(QWidget* Window, const QWidget* Owner);

// Centres Window over Owner (null: on its screen) every time it is shown, its size final by then,
// and once more when the window manager gives it another frame than the one reckoned with.
void CentreWhenShown(QWidget* Window, QWidget* Owner);

// Centres Window over Owner now (its size final), and once more when the window manager gives it
// another frame than the one reckoned with.
void CentreAndSettle(QWidget* Window, QWidget* Owner);

}  // namespace mq
