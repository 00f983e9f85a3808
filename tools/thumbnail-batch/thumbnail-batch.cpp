// thumbnail-batch [--ini SETTINGS.ini] --out DIR FILE...
//
// Runs the program's batch over FILE... in order with the settings of a settings file (the main
// window's sections and keys; the program's defaults where a key or the file is missing). The
// folder question is answered with DIR, the option dialogs with the file's JpgQuality and
// PngCompress. Each failure of the completion report is printed as "message<TAB>path".
// Exit status: 0 the run completed (failures included), 1 it was aborted, 2 bad usage.
#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/UBatch.h"
#include "platform/core/IniFiles.h"
#include "platform/ui/UiSeam.h"
#include "readers/GraphicWarnings.h"
#include "support/UApplicationCommon.h"

namespace {

using namespace mq;

class TToolHost : public IBatchHost {
 public:
  explicit TToolHost(std::string Out) : Out_(std::move(Out)) {}
  void ProcessMessages() override {}
  void SetCursor(TCursor) override {}
  std::string SelectOutputFolder(const std::string&, const std::string&) override { return Out_; }
  bool ShowJpegProperty(uint8_t&) override { return true; }
  bool ShowPngProperty(int&) override { return true; }
  bool* CancelFlag() override { return &Cancel_; }
  void ShowComplete(const std::string&, const std::vector<TBatchError>& Errors) override { Errors_ = Errors; }
  const std::vector<TBatchError>& Errors() const { return Errors_; }

 private:
  std::string Out_;
  bool Cancel_ = false;
  std::vector<TBatchError> Errors_;
};

int Usage(const char* Why) {
  std::fprintf(stderr, "thumbnail-batch: %s\nusage: thumbnail-batch [--ini SETTINGS.ini] --out DIR FILE...\n", Why);
  return 2;
}

bool IsDirectory(const std::string& Path) {
  struct stat St {};
  return ::stat(Path.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

bool IsRegularFile(const std::string& Path) {
  struct stat St {};
  return ::stat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

}  // namespace

int main(int argc, char** argv) {
  std::string IniPath, Out;
  std::vector<std::string> Files;
  bool Options = true;
  for (int I = 1; I < argc; ++I) {
    const std::string A = argv[I];
    if (Options && (A == "--ini" || A == "--out")) {
      if (I + 1 >= argc) return Usage(("missing value of " + A).c_str());
      (A == "--ini" ? IniPath : Out) = argv[++I];
    } else if (Options && A == "--") {
      Options = false;
    } else if (Options && A.size() > 1 && A[0] == '-') {
      return Usage(("unknown option " + A).c_str());
    } else {
      Files.push_back(A);
    }
  }
  if (Out.empty()) return Usage("--out DIR is required");
  if (!IsDirectory(Out)) return Usage("the output folder does not exist");
  if (!IniPath.empty() && !IsRegularFile(IniPath)) return Usage("the settings file cannot be read");
  if (Files.empty()) return Usage("no source files");

  // Boxes (a refused setting) have no window here: they are recorded and printed.
  TScriptedUi Boxes;
  SetUi(&Boxes);
  // A reader's warning box has no window either: logged (when a log is open) and printed.
  SetReaderWarningSink([](const std::string& Text, const std::string& Caption) {
    WriteLog(llWarning, Text);
    std::fprintf(stderr, "thumbnail-batch: %s: %s\n", Caption.c_str(), Text.c_str());
  });
  int Status = 1;
  try {
    TBatchSettings Settings;
    TIniFile Ini(IniPath);
    ReadBatchSettings(Ini, Settings);
    TStringList Targets;
    for (const std::string& F : Files) Targets.Add(F);
    TToolHost Host(Out);
    TBatchEngine Engine(Host);
    const TBatchOutcome Outcome = Engine.CreateThumbnail(Targets, Settings);
    for (const TBatchError& E : Host.Errors()) std::printf("%s\t%s\n", E.Message.c_str(), E.Path.c_str());
    Status = Outcome == TBatchOutcome::boCompleted ? 0 : 1;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "thumbnail-batch: %s\n", E.what());
    Status = 1;
  }
  for (const TMessageRequest& M : Boxes.Messages) std::fprintf(stderr, "thumbnail-batch: %s\n", M.Text.c_str());
  SetUi(nullptr);
  return Status;
}
