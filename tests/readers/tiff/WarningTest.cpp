// The JPEG-in-TIFF warning for strip data that ends early: once per load whatever the number
// of short strips, through the process-wide sink or the loading thread's own, queued for the
// main thread through the ui seam, and printed by the headless tools.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "picture/ULoadImage.h"
#include "platform/ui/UiSeam.h"
#include "readers/GraphicWarnings.h"
#include "tests/readers/tiff/TiffSupport.h"

namespace mq {
namespace {

using namespace mqtest;

TBytes JpegStrip(int W, int H) {
  const std::string In = WriteFixture("warn.ppm", Netpbm(W, H, 3, 9));
  bool Ok;
  const std::string Out = RunCapture({"cjpeg", "-quality", "90", "-sample", "2x2", In}, Ok);
  EXPECT_TRUE(Ok);
  return {Out.begin(), Out.end()};
}

// A YCbCr JPEG TIFF of three strips of 16 rows, each cut short (as a writer that stopped would
// leave it): its byte counts tell the truth, the JPEG data simply ends.
TBytes CutJpegTiff() {
  TTiffBuilder B = Basic(false, 32, 48, 3, 8, 7, 6, 16);
  B.Short1(284, 1);
  for (int I = 0; I < 3; ++I) {
    const TBytes J = JpegStrip(32, 16);
    B.Strip(TBytes(J.begin(), J.begin() + static_cast<std::ptrdiff_t>(J.size() * 3 / 4)));
  }
  return B.Build();
}

// The same preview inside an EPS file, which only the program's own readers read.
TBytes CutJpegEps() {
  const TBytes Tiff = CutJpegTiff();
  TBytes E = {0xC5, 0xD0, 0xD3, 0xC6};
  const uint32_t Fields[6] = {0, 0, 0, 0, 30, static_cast<uint32_t>(Tiff.size())};
  for (const uint32_t F : Fields)
    for (int I = 0; I < 4; ++I) E.push_back(static_cast<uint8_t>(F >> (8 * I)));
  E.insert(E.end(), {0xFF, 0xFF});
  E.insert(E.end(), Tiff.begin(), Tiff.end());
  return E;
}

struct TRecorder {
  std::mutex Lock;
  std::vector<std::string> Lines;
  TReaderWarningSink Sink() {
    return [this](const std::string& Text, const std::string& Caption) {
      std::lock_guard<std::mutex> G(Lock);
      Lines.push_back(Caption + ": " + Text);
    };
  }
};

const std::string Line = "Warning: JPEG decompression error. Unexpected end of input.";

TEST(ReaderWarning, OncePerLoadWhateverTheShortStrips) {
  TRecorder R;
  const TReaderWarningSink Old = SetReaderWarningSink(R.Sink());
  const TBytes F = CutJpegTiff();
  for (int Load = 1; Load <= 2; ++Load) {
    const TLoaded L = LoadWith(F);
    EXPECT_TRUE(L.Ok) << L.Error;
    EXPECT_EQ(R.Lines, std::vector<std::string>(static_cast<size_t>(Load), Line));
  }
  SetReaderWarningSink(Old);
}

TEST(ReaderWarning, ALoadingThreadCanKeepItsWarningsForItself) {
  TRecorder Process, Thread;
  const TReaderWarningSink Old = SetReaderWarningSink(Process.Sink());
  const TBytes F = CutJpegTiff();
  std::thread Worker([&] {
    const TReaderWarningSink Own = Thread.Sink();
    SetThreadReaderWarningSink(&Own);
    EXPECT_TRUE(LoadWith(F).Ok);
    SetThreadReaderWarningSink(nullptr);
    EXPECT_TRUE(LoadWith(F).Ok);  // the process-wide sink again
  });
  Worker.join();
  EXPECT_EQ(Thread.Lines, std::vector<std::string>{Line});
  EXPECT_EQ(Process.Lines, std::vector<std::string>{Line});
  SetReaderWarningSink(Old);
}

TEST(ReaderWarning, AWorkersWarningBoxComesWhenTheMainThreadPumps) {
  // The program's sink: the box is queued for the main thread through the ui seam.
  TScriptedUi Ui;
  IUiHost* OldUi = SetUi(&Ui);
  const TReaderWarningSink Old = SetReaderWarningSink([](const std::string& Text, const std::string& Caption) {
    mq::Ui().RunOnMainThread([Text, Caption] {
      TMessageRequest Box;
      Box.Text = Text;
      Box.Caption = Caption;
      Box.Type = TMsgDlgType::mtWarning;
      mq::Ui().MessageBox(Box);
    });
  });
  const std::string Path = WriteFixture("cut.eps", CutJpegEps());
  bool Loaded = false;
  std::thread Worker([&] {
    TPxDIB D;
    Loaded = LoadImageIntoDIB(D, Path);
  });
  Worker.join();
  EXPECT_TRUE(Loaded);
  EXPECT_TRUE(Ui.Messages.empty());
  EXPECT_EQ(Ui.MainThreadCalls, 1);
  Ui.ProcessMessages();
  ASSERT_EQ(Ui.Messages.size(), 1u);
  EXPECT_EQ(Ui.Messages[0].Text, "JPEG decompression error. Unexpected end of input.");
  EXPECT_EQ(Ui.Messages[0].Caption, "Warning");
  EXPECT_EQ(Ui.Messages[0].Type, TMsgDlgType::mtWarning);
  SetReaderWarningSink(Old);
  SetUi(OldUi);
}

// Runs a tool and gives its standard error.
std::string ErrorsOf(const std::vector<std::string>& Argv, int& Status) {
  int Pipe[2];
  EXPECT_EQ(pipe(Pipe), 0);
  posix_spawn_file_actions_t A;
  posix_spawn_file_actions_init(&A);
  posix_spawn_file_actions_adddup2(&A, Pipe[1], 2);
  posix_spawn_file_actions_addclose(&A, Pipe[0]);
  posix_spawn_file_actions_addopen(&A, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> Args;
  for (const auto& S : Argv) Args.push_back(const_cast<char*>(S.c_str()));
  Args.push_back(nullptr);
  pid_t Pid = 0;
  EXPECT_EQ(posix_spawn(&Pid, Args[0], &A, nullptr, Args.data(), environ), 0);
  posix_spawn_file_actions_destroy(&A);
  close(Pipe[1]);
  std::string Out;
  char Buf[4096];
  ssize_t N;
  while ((N = read(Pipe[0], Buf, sizeof Buf)) > 0) Out.append(Buf, static_cast<size_t>(N));
  close(Pipe[0]);
  int W = 0;
  waitpid(Pid, &W, 0);
  Status = WIFEXITED(W) ? WEXITSTATUS(W) : -1;
  return Out;
}

TEST(ReaderWarning, TheHeadlessToolsPrintIt) {
  const std::string Eps = WriteFixture("tool.eps", CutJpegEps());
  int Status = -1;
  const std::string Load = ErrorsOf(
      {std::string(MQ_BINARY_DIR) + "/tools/load-picture/load-picture", Eps, (FixtureDir() / "tool.bmp").string()},
      Status);
  EXPECT_EQ(Status, 0);
  EXPECT_EQ(Load, "load-picture: " + Line + "\n");
  const std::filesystem::path Out = FixtureDir() / "out";
  std::filesystem::create_directories(Out);
  const std::string Batch =
      ErrorsOf({std::string(MQ_BINARY_DIR) + "/tools/thumbnail-batch/thumbnail-batch", "--out", Out.string(), Eps}, Status);
  EXPECT_EQ(Status, 0);
  EXPECT_EQ(Batch, "thumbnail-batch: " + Line + "\n");
  EXPECT_TRUE(std::filesystem::exists(Out / "tool.jpg"));
}

}  // namespace
}  // namespace mq
