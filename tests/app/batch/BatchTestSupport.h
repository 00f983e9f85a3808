// A scripted host for the batch engine, small fixtures written by hand, and a scratch folder.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/UBatch.h"
#include "platform/ui/UiSeam.h"

namespace mq {
// Stands in for the user and the progress window, and supplies the fixtures and read-back helpers
// of the batch tests. A test fills the answer fields of TTestHost, hands it to the engine and
// reads the counters and lists after the run; callbacks receive the host itself, so a script can
// change it in mid-run. TScratch has to outlive every use of the files below it. PrintTo is in
// namespace mq because gtest finds it through the argument's namespace.
inline void PrintTo(const TBatchError& E, std::ostream* Os) { *Os << "{" << E.Message << " | " << E.Path << "}"; }
}  // namespace mq

namespace mq::test {

// Records what the engine asks and answers from the script.
class TTestHost : public IBatchHost {
 public:
  std::string Folder;  // the folder question's answer ("" cancels)
  bool JpegAnswer = true, PngAnswer = true;
  uint8_t JpegQualityAnswer = 90;
  bool Cancel = false;
  bool CancelButton = true;
  // Called on every pump and every status text.
  std::function<void(TTestHost&)> OnPump;
  std::function<void(TTestHost&, const std::string&)> OnStatus;

  int Pumps = 0, FolderQuestions = 0, JpegQuestions = 0, PngQuestions = 0;
  int Opened = 0, Freed = 0, Locks = 0, Unlocks = 0, Position = 0;
  bool Completed = false;
  std::string CompletedFolder;
  std::vector<TBatchError> Reported;
  std::vector<std::string> Statuses, Infos;
  std::vector<TCursor> Cursors;
  std::vector<TBatchRefusal> Focused;
  std::vector<bool> CancelButtonStates;

  void ProcessMessages() override {
    ++Pumps;
    if (OnPump) OnPump(*this);
  }
  void SetCursor(TCursor C) override { Cursors.push_back(C); }
  void FocusRefused(TBatchRefusal R) override { Focused.push_back(R); }
  std::string SelectOutputFolder(const std::string&, const std::string&) override {
    ++FolderQuestions;
    return Folder;
  }
  // Q changes only on a yes; after a no the caller's quality is untouched.
  bool ShowJpegProperty(uint8_t& Q) override {
    ++JpegQuestions;
    if (JpegAnswer) Q = JpegQualityAnswer;
    return JpegAnswer;
  }
  // Even a yes leaves the argument as it came, so the value passed in by the engine stays in
  // force.
  bool ShowPngProperty(int&) override {
    ++PngQuestions;
    return PngAnswer;
  }
  void OpenProgress(int) override { ++Opened; }
  // Only the latest position is kept, which lets an OnStatus script tell which file is being
  // worked on.
  void SetProgressPosition(int P) override { Position = P; }
  void SetProgressInfo(const std::string& Path) override { Infos.push_back(Path); }
  void SetProgressStatus(const std::string& Text) override {
    Statuses.push_back(Text);
    if (OnStatus) OnStatus(*this, Text);
  }
  void FreeProgress() override { ++Freed; }
  // The engine gets the address, not a copy, so a callback that sets Cancel during a run is seen
  // at the next look.
  bool* CancelFlag() override { return &Cancel; }
  bool CancelEnabled() override { return CancelButton; }
  void SetCancelEnabled(bool E) override {
    CancelButton = E;
    CancelButtonStates.push_back(E);
  }
  void LockWindow() override { ++Locks; }
  void UnlockWindow() override { ++Unlocks; }
  // Reported is filled here only. A cancelled run leaves it empty too, so an empty list proves
  // success only together with Completed.
  void ShowComplete(const std::string& F, const std::vector<TBatchError>& Errors) override {
    Completed = true;
    CompletedFolder = F;
    Reported = Errors;
  }
};

// A scratch folder removed at the end of the test.
class TScratch {
 public:
  TScratch() {
    // mkdtemp overwrites the X characters in place, hence a writable array and not a literal
    // pointer.
    char Pattern[] = "/tmp/mq-batch-XXXXXX";
    Dir_ = ::mkdtemp(Pattern);
  }
  ~TScratch() {
    // With an error code remove_all reports file system errors there instead of throwing out of
    // the destructor.
    std::error_code E;
    std::filesystem::remove_all(Dir_, E);
  }
  const std::string& Dir() const { return Dir_; }
  std::string Path(const std::string& Name) const { return Dir_ + "/" + Name; }
  std::string MakeDir(const std::string& Name) const {
    std::filesystem::create_directories(Path(Name));
    return Path(Name);
  }

 private:
  std::string Dir_;
};

// Low byte first on any machine, as BMP wants it: 54 becomes 36 00 00 00 in hex.
inline void Put32(std::string& S, uint32_t V) {
  for (int I = 0; I < 4; ++I) S.push_back(static_cast<char>((V >> (8 * I)) & 0xFF));
}
inline void Put16(std::string& S, uint16_t V) {
  S.push_back(static_cast<char>(V & 0xFF));
  S.push_back(static_cast<char>(V >> 8));
}

// A 24-bit Windows BMP of one colour with a diagonal band, written byte by byte.
inline void WriteBmp(const std::string& Path, int W, int H) {
  // BMP rows are padded to a multiple of 4 bytes: a width of 203 needs 609 bytes and takes 612.
  const uint32_t Row = (static_cast<uint32_t>(W) * 3 + 3) & ~3u;
  std::string S = "BM";
  Put32(S, 54 + Row * H);
  Put32(S, 0);
  Put32(S, 54);
  Put32(S, 40);
  Put32(S, static_cast<uint32_t>(W));
  // A positive height means bottom-up storage, so Y = 0 below is the lowest row of the picture.
  Put32(S, static_cast<uint32_t>(H));
  Put16(S, 1);
  Put16(S, 24);
  Put32(S, 0);
  Put32(S, Row * H);
  Put32(S, 2835);
  Put32(S, 2835);
  Put32(S, 0);
  Put32(S, 0);
  for (int Y = 0; Y < H; ++Y) {
    std::string R(Row, '\0');
    for (int X = 0; X < W; ++X) {
      const bool Band = std::abs(X - Y) < 8;
      // Bytes go in the order blue, green, red; the ground colour is therefore RGB 200, 120, 40.
      R[X * 3 + 0] = static_cast<char>(Band ? 255 : 40);
      R[X * 3 + 1] = static_cast<char>(Band ? 255 : 120);
      R[X * 3 + 2] = static_cast<char>(Band ? 255 : 200);
    }
    S += R;
  }
  std::ofstream(Path, std::ios::binary) << S;
}

inline void WriteText(const std::string& Path, const std::string& Text) {
  std::ofstream(Path, std::ios::binary) << Text;
}

inline bool Exists(const std::string& Path) {
  // lstat does not follow links, so a link counts as existing even when its target is gone.
  struct stat St {};
  return ::lstat(Path.c_str(), &St) == 0;
}

inline std::string TestData(const std::string& Rel) { return std::string(MQ_TESTDATA_DIR) + "/" + Rel; }

inline std::string ReadFile(const std::string& Path) {
  // A file that cannot be opened reads as "", so check for content before comparing two results.
  std::ifstream F(Path, std::ios::binary);
  std::stringstream S;
  S << F.rdbuf();
  return S.str();
}

// How often Part occurs in Text.
inline size_t CountOf(const std::string& Text, const std::string& Part) {
  size_t N = 0;
  // The search resumes one byte further on, so overlapping hits count: "aa" occurs twice in "aaa".
  for (size_t P = Text.find(Part); P != std::string::npos; P = Text.find(Part, P + 1)) ++N;
  return N;
}

inline std::string Quote(const std::string& S) { return "'" + S + "'"; }

// Runs a command line; its standard output, and its exit status when asked.
inline std::string Capture(const std::string& Command, int* Status = nullptr) {
  std::string R;
  FILE* P = ::popen(Command.c_str(), "r");
  // Status is not written on this path, so callers should preset it to a failure value.
  if (!P) return R;
  char Buf[512];
  while (size_t N = std::fread(Buf, 1, sizeof Buf, P)) R.append(Buf, N);
  const int W = ::pclose(P);
  // A command ended by a signal has no exit code and gives -1.
  if (Status) *Status = WIFEXITED(W) ? WEXITSTATUS(W) : -1;
  return R;
}

// What ImageMagick decodes from a file, formatted (by default "format width height
// colourspace"); "" when it cannot read it.
inline std::string Identify(const std::string& Path, const char* Format = "%m %w %h %[colorspace]") {
  // [0] picks the first frame, so an animated GIF still yields a single line.
  return Capture(std::string("identify -format '") + Format + "' " + Quote(Path) + "[0] 2>/dev/null");
}

}  // namespace mq::test
