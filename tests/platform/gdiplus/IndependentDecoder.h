// Test helpers: an independent decoder (ImageMagick's convert, run with an argument vector) and
// fixture files made by Debian tools. Header-only, shared by the imaging and loading tests.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace mqtest {

// Runs Argv, returns its standard output; Ok tells whether it exited with 0.
inline std::string RunCapture(const std::vector<std::string>& Argv, bool& Ok) {
  Ok = false;
  int Pipe[2];
  if (pipe(Pipe) != 0) return {};
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 1);
  posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
  posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", 0x1 /* O_WRONLY */, 0);
  std::vector<char*> Args;
  for (const auto& A : Argv) Args.push_back(const_cast<char*>(A.c_str()));
  Args.push_back(nullptr);
  pid_t Pid = 0;
  int Rc = posix_spawnp(&Pid, Args[0], &Actions, nullptr, Args.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  close(Pipe[1]);
  std::string Out;
  if (Rc == 0) {
    char Buf[65536];
    ssize_t N;
    while ((N = read(Pipe[0], Buf, sizeof Buf)) > 0) Out.append(Buf, static_cast<size_t>(N));
    int Status = 0;
    waitpid(Pid, &Status, 0);
    Ok = WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
  }
  close(Pipe[0]);
  return Out;
}

inline bool Run(const std::vector<std::string>& Argv) {
  bool Ok;
  RunCapture(Argv, Ok);
  return Ok;
}

// A picture as 8-bit RGB, top row first.
struct Rgb {
  int W = 0, H = 0;
  std::vector<uint8_t> Px;
  const uint8_t* At(int X, int Y) const { return Px.data() + (size_t(Y) * W + X) * 3; }
};

// The first frame or page as the independent decoder sees it (alpha ignored); false when it
// cannot read the file.
inline const std::filesystem::path& FixtureDir();

// PNG files go through netpbm first, which applies no gamma (the imaging layer applies none).
inline bool DecodeIndependently(const std::string& Path, Rgb& Out) {
  bool Ok;
  std::string Source = Path + "[0]";
  if (Path.size() > 4 && Path.compare(Path.size() - 4, 4, ".png") == 0) {
    std::string Pnm = RunCapture({"pngtopam", Path}, Ok);
    if (!Ok) return false;
    Source = (FixtureDir() / "independent.pnm").string();
    FILE* F = std::fopen(Source.c_str(), "wb");
    if (!F) return false;
    std::fwrite(Pnm.data(), 1, Pnm.size(), F);
    std::fclose(F);
  }
  std::string P = RunCapture({"convert", Source, "-depth", "8", "ppm:-"}, Ok);
  if (!Ok || P.size() < 2 || P[0] != 'P' || P[1] != '6') return false;
  size_t I = 2;
  int Vals[3];
  for (int K = 0; K < 3; ++K) {
    while (I < P.size() && (isspace(static_cast<unsigned char>(P[I])) || P[I] == '#')) {
      if (P[I] == '#')
        while (I < P.size() && P[I] != '\n') ++I;
      else
        ++I;
    }
    Vals[K] = 0;
    while (I < P.size() && isdigit(static_cast<unsigned char>(P[I]))) Vals[K] = Vals[K] * 10 + (P[I++] - '0');
  }
  ++I;
  if (Vals[2] != 255) return false;
  Out.W = Vals[0];
  Out.H = Vals[1];
  size_t Need = size_t(Out.W) * Out.H * 3;
  if (P.size() < I + Need) return false;
  Out.Px.assign(P.begin() + static_cast<long>(I), P.begin() + static_cast<long>(I + Need));
  return true;
}

// A private folder for fixtures, removed at the end of the test program.
inline const std::filesystem::path& FixtureDir() {
  static struct Dir {
    std::filesystem::path P;
    Dir() {
      char T[] = "/tmp/mq-gdip-XXXXXX";
      P = mkdtemp(T);
    }
    ~Dir() {
      std::error_code E;
      std::filesystem::remove_all(P, E);
    }
  } D;
  return D.P;
}

inline std::vector<uint8_t> ReadAll(const std::string& Path) {
  std::ifstream F(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(F), {}};
}

inline std::string TestData(const std::string& Rel) { return std::string(MQ_TESTDATA_DIR) + "/" + Rel; }

}  // namespace mqtest
