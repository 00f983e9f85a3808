// What the main window's source files share among themselves: the short forms through which
// they log and read the message table, and the two ways a handler deals with an exception.
#pragma once

#include <exception>
#include <string>

#include "app/WMain.h"
#include "platform/core/Format.h"
#include "platform/system/SystemInfo.h"
#include "platform/ui/UiSeam.h"
#include "support/UApplicationCommon.h"
#include "support/UStringTable.h"

namespace mq {

inline void Log(TLogLevel Level, const std::string& Text) { WriteLog(Level, Text); }
inline void LogFmt(TLogLevel Level, std::string_view Fmt, std::initializer_list<TVarRec> Args) {
  WriteLogFmt(Level, Fmt, TVarRecs(Args));
}
// The message-table text in the program's language (always Japanese).
inline std::string MessageText(int Id) { return GetMessageTableText(0, Id); }
// The product version text of the running executable.
inline std::string ProgramVersionText() { return ProductVersionText(ExecutablePath()); }

template <class F> void TfrmMain::Guarded(F&& Fn) {
  try {
    Fn();
  } catch (const std::exception& E) {
    ReportException(E);
  }
}

// What the class library does with an exception that leaves a handler: its message in a box
// with the application title and a stop icon; the program goes on.
template <class F> void TfrmMain::Unguarded(F&& Fn) {
  try {
    Fn();
  } catch (const std::exception& E) {
    TMessageRequest R;
    R.Text = E.what();
    R.Caption = ApplicationBaseName();
    R.Type = TMsgDlgType::mtError;
    Ui().MessageBox(R);
  }
}

}  // namespace mq
