/*
 * Chooses the host that answers the program's ui requests and implements the two that work without
 * windows. Ui() returns the host last given to SetUi, or a built-in one that cancels dialogs while
 * none is set. The scripted host records what it is asked and replies from queues of prepared
 * answers, treating an empty queue as a cancel. Work handed to its RunOnMainThread waits under a
 * lock until ProcessMessages runs it.
 */
#include "platform/ui/UiSeam.h"

#include <atomic>

#include "platform/system/Process.h"

namespace mq {

namespace {

// Without windows there is nobody to ask: boxes take their escape answer, dialogs are cancelled,
// and programs are still started, because starting one needs no window.
class TDefaultUi final : public IUiHost {
 public:
  int MessageBox(const TMessageRequest& R) override { return R.EscapeResult; }
  bool OpenFiles(const TOpenFilesRequest&, std::vector<std::string>&) override { return false; }
  bool SelectFolder(const TFolderRequest&, std::string&) override { return false; }
  bool ChooseColor(uint32_t&, TWindowHandle) override { return false; }
  bool InputQuery(const TInputRequest&, std::string&) override { return false; }
  bool Launch(const std::vector<std::string>& Argv, bool Wait, int* ExitCode) override {
    return LaunchProcess(Argv, Wait, ExitCode);
  }
  void SetCursor(TCursor) override {}
  void ProcessMessages() override {}
};

TDefaultUi& DefaultUi() {
  // Built on first use, so Ui() already works while other static objects are being constructed.
  static TDefaultUi Host;
  return Host;
}

std::atomic<IUiHost*> Current{nullptr};

template <typename Queue, typename Value>
bool Answer(Queue& Answers, Value& V) {
  if (Answers.empty()) return false;
  // The answer leaves the queue before it runs, so each serves one request. An empty function
  // stands for a cancelled dialog.
  auto F = std::move(Answers.front());
  Answers.pop_front();
  return F ? F(V) : false;
}

}  // namespace

IUiHost& Ui() {
  IUiHost* H = Current.load();
  return H ? *H : DefaultUi();
}

// Returns the previous host, never null, so a caller can put it back later. Passing null goes back
// to the default host. The host is not owned and must outlive its use.
IUiHost* SetUi(IUiHost* Host) {
  IUiHost* Old = Current.exchange(Host);
  return Old ? Old : &DefaultUi();
}

int TScriptedUi::MessageBox(const TMessageRequest& R) {
  Messages.push_back(R);
  if (MessageAnswers.empty()) return R.EscapeResult;
  int A = MessageAnswers.front();
  MessageAnswers.pop_front();
  return A;
}

bool TScriptedUi::OpenFiles(const TOpenFilesRequest& R, std::vector<std::string>& Files) {
  OpenFilesRequests.push_back(R);
  return Answer(OpenFilesAnswers, Files);
}

bool TScriptedUi::SelectFolder(const TFolderRequest& R, std::string& Folder) {
  FolderRequests.push_back(R);
  return Answer(FolderAnswers, Folder);
}

bool TScriptedUi::ChooseColor(uint32_t& Color, TWindowHandle Owner) {
  ColorOwners.push_back(Owner);
  return Answer(ColorAnswers, Color);
}

bool TScriptedUi::InputQuery(const TInputRequest& R, std::string& Value) {
  InputRequests.push_back(R);
  return Answer(InputAnswers, Value);
}

bool TScriptedUi::Launch(const std::vector<std::string>& Argv, bool Wait, int* ExitCode) {
  Launches.push_back(Argv);
  // Without a Launcher the start counts as a success with exit code 0, and nothing is run.
  if (Launcher) return Launcher(Argv, Wait, ExitCode);
  if (ExitCode) *ExitCode = 0;
  return true;
}

void TScriptedUi::SetCursor(TCursor C) { Cursors.push_back(C); }
void TScriptedUi::ProcessMessages() {
  ++Pumps;
  std::deque<std::function<void()>> Calls;
  {
    std::lock_guard<std::mutex> Guard(QueueLock_);
    // The calls are taken out under the lock but run after its release. A call may therefore use
    // RunOnMainThread itself without deadlock; what it adds waits for the next ProcessMessages.
    Calls.swap(Queued_);
  }
  for (auto& Call : Calls) Call();
}

void TScriptedUi::RunOnMainThread(std::function<void()> Call) {
  std::lock_guard<std::mutex> Guard(QueueLock_);
  ++MainThreadCalls;
  Queued_.push_back(std::move(Call));
}
void TScriptedUi::BringToFront(TWindowHandle Window) { Raised.push_back(Window); }

}  // namespace mq
