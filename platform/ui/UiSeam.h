// The one seam between the program and the desktop for boxes, standard dialogs, shell opening
// and the screen cursor. The program asks through Ui(); the Qt host answers with real windows,
// tests install a TScriptedUi that answers from a script and records every request.
// This header is free of Qt so that every layer may use it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace mq {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons as a set of bits.
enum TMsgDlgBtn : unsigned {
  mbYes = 1u << 0, mbNo = 1u << 1, mbOK = 1u << 2, mbCancel = 1u << 3,
  mbAbort = 1u << 4, mbRetry = 1u << 5, mbIgnore = 1u << 6,
};

// Modal results as the class library numbers them.
constexpr int mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
              mrYes = 6, mrNo = 7;

// A window of the program as the seam passes it around; the Qt host's windows are QWidgets.
using TWindowHandle = void*;

// Screen cursors the program uses.
enum class TCursor { crDefault, crHourGlass, crAppStart };

struct TMessageRequest {
  std::string Text;
  std::string Caption;
  TMsgDlgType Type = TMsgDlgType::mtInformation;
  unsigned Buttons = mbOK;
  int DefaultResult = mrOk;  // the button that Enter presses
  int EscapeResult = mrOk;   // what Escape answers
};

struct TOpenFilesRequest {
  std::string Title;
  std::string Filter;        // "text|pattern|text|pattern"
  std::string InitialDir;
  bool MultiSelect = true;
  TWindowHandle Owner = nullptr;  // the dialog is centred over this window (null: the active one)
};

struct TFolderRequest {
  std::string Title;
  std::string InitialDir;
  TWindowHandle Owner = nullptr;  // the dialog is centred over this window (null: the active one)
};

struct TInputRequest {
  std::string Caption;
  std::string Prompt;
  TWindowHandle Owner = nullptr;  // the box is centred over this window (null: the active one)
};

class IUiHost {
 public:
  virtual ~IUiHost() = default;
  // Returns the modal result of the pressed button.
  virtual int MessageBox(const TMessageRequest& R) = 0;
  // Each returns false when the user cancels.
  virtual bool OpenFiles(const TOpenFilesRequest& R, std::vector<std::string>& Files) = 0;
  virtual bool SelectFolder(const TFolderRequest& R, std::string& Folder) = 0;
  // Color is a TColor, 0x00BBGGRR; the dialog is centred over Owner (null: the active window).
  virtual bool ChooseColor(uint32_t& Color, TWindowHandle Owner) = 0;
  virtual bool InputQuery(const TInputRequest& R, std::string& Value) = 0;
  // Starts a program with an argument vector (never a shell line). With Wait, waits for its end
  // and gives its exit code. False when it could not be started.
  virtual bool Launch(const std::vector<std::string>& Argv, bool Wait, int* ExitCode) = 0;
  virtual void SetCursor(TCursor C) = 0;
  // Lets the windows handle what is waiting for them (Application.ProcessMessages).
  virtual void ProcessMessages() = 0;
  // Brings a window of the program to the front (shown normally when minimised). Hosts without
  // windows have nothing to raise.
  virtual void BringToFront(TWindowHandle Window) {}
  // Runs Call on the main thread the next time it handles its messages (it does so while it
  // waits for a worker, too); any thread may ask. Hosts without windows run it at once.
  virtual void RunOnMainThread(std::function<void()> Call) { Call(); }
};

// The host in use: the Qt host once the application object exists, else a host that answers
// every box with its escape result and every dialog with a cancel.
IUiHost& Ui();
// Installs a host (not owned); null restores the default. Returns the previous one.
IUiHost* SetUi(IUiHost* Host);

// For tests: answers come from queues, every request is recorded.
class TScriptedUi : public IUiHost {
 public:
  std::deque<int> MessageAnswers;  // empty: the request's EscapeResult
  std::deque<std::function<bool(std::vector<std::string>&)>> OpenFilesAnswers;
  std::deque<std::function<bool(std::string&)>> FolderAnswers;
  std::deque<std::function<bool(uint32_t&)>> ColorAnswers;
  std::deque<std::function<bool(std::string&)>> InputAnswers;
  std::function<bool(const std::vector<std::string>&, bool, int*)> Launcher;  // null: succeeds

  std::vector<TMessageRequest> Messages;
  std::vector<TOpenFilesRequest> OpenFilesRequests;
  std::vector<TFolderRequest> FolderRequests;
  std::vector<TInputRequest> InputRequests;
  std::vector<TWindowHandle> ColorOwners;
  std::vector<std::vector<std::string>> Launches;
  std::vector<TCursor> Cursors;
  std::vector<TWindowHandle> Raised;
  int Pumps = 0;
  int MainThreadCalls = 0;  // calls queued by RunOnMainThread so far

  int MessageBox(const TMessageRequest& R) override;
  bool OpenFiles(const TOpenFilesRequest& R, std::vector<std::string>& Files) override;
  bool SelectFolder(const TFolderRequest& R, std::string& Folder) override;
  bool ChooseColor(uint32_t& Color, TWindowHandle Owner) override;
  bool InputQuery(const TInputRequest& R, std::string& Value) override;
  bool Launch(const std::vector<std::string>& Argv, bool Wait, int* ExitCode) override;
  void SetCursor(TCursor C) override;
  void ProcessMessages() override;
  void BringToFront(TWindowHandle Window) override;
  // Queued calls run in ProcessMessages, as the Qt host runs them in its event loop.
  void RunOnMainThread(std::function<void()> Call) override;

 private:
  std::mutex QueueLock_;
  std::deque<std::function<void()>> Queued_;
};

}  // namespace mq
