// The one standard progress form of the program (TfrmStdProgress) behind plain routines, and the
// small form helpers the program's dialogs share (their font and their placement rules).
//
// The standard progress form lives in a module-level variable: ShowStdProgress makes it on first
// use, CloseStdProgress destroys it, and the form clears the variable whenever it is freed (also
// when its owner frees it). The callers pump messages themselves (Ui().ProcessMessages()) and poll
// the cancel flag between items:
//
//   ShowStdProgress(Main, "", true, GetMessageText(202));   // centred on Main
//   ResetStdProgressCancel();
//   for (...) { Ui().ProcessMessages(); UpdateStdProgress(Path, ""); if (StdProgressCanceled()) break; }
//   CloseStdProgress();
#pragma once

#include <QString>
#include <Qt>
#include <string>

class QDialog;
class QFrame;
class QPushButton;
class QWidget;

namespace mq {

class TfrmStdProgress;

// Where a form is placed when it is shown.
enum class TPosition { poDesigned, poDefault, poScreenCenter, poDesktopCenter, poMainFormCenter, poOwnerFormCenter };

// The dialogs' font: "ＭＳ Ｐゴシック" at 12 pixels, with the installed Japanese Gothic faces
// standing in where that face is missing.
void SetFormFont(QWidget* Form);
// The dialog border with only the system menu (a close box), as the program's dialogs have it.
Qt::WindowFlags DialogBorderFlags();
// The common start of a fixed-size dialog: its font, caption and client size.
void InitDialog(QDialog* Dialog, const QString& Caption, int ClientWidth, int ClientHeight);
// The one-question dialogs' parts: a raised panel over the whole client area, and the buttons
// "適用(&A)" (default, accepts) and "取消し(&C)" (rejects) at the right end of its row Top.
QFrame* NewRaisedPanel(QDialog* Dialog);
void AddOptionButtons(QDialog* Dialog, QWidget* Panel, int Top, QPushButton*& Ok, QPushButton*& Cancel);
// Places a top-level form by Position: centred on Owner's window (Owner null or hidden: on the
// screen), on the screen, or left where it is; a centred form stays inside the screen's work area.
void PlaceForm(QWidget* Form, TPosition Position, QWidget* Owner);

// Makes the form with Owner as owner: a window owner keeps the form above it; without one the
// form stays on top of every window. DialogStyle: a dialog frame with only a close box; else a
// tool-window frame without one. The form is then placed by Position whenever it is shown.
void CreateStdProgress(QWidget* Owner, TPosition Position, bool DialogStyle);
// Makes the form when there is none (a form that exists keeps its owner, position and style),
// sets its text and caption and shows it when it is not visible yet.
void ShowStdProgress(QWidget* Owner, TPosition Position, const std::string& Info, bool DialogStyle,
                     const std::string& Caption);
// The same, centred on the owner, as every caller of the program shows it.
void ShowStdProgress(QWidget* Owner, const std::string& Info, bool DialogStyle, const std::string& Caption);
// When the form exists: the text; the caption too when Caption is not empty.
void UpdateStdProgress(const std::string& Info, const std::string& Caption);
// When the form exists: closes and destroys it.
void CloseStdProgress();
// The form's cancel flag: set by Esc or by closing the window. False when there is no form.
bool StdProgressCanceled();
void ResetStdProgressCancel();
// The address of the form's cancel flag, for loops that poll an abort flag (the folder walk);
// null when there is no form.
bool* StdProgressCancelFlag();
// The form itself, or null.
TfrmStdProgress* StdProgressForm();

}  // namespace mq
