/*
 * Checks how version records are found in files, how kernel release texts are split, and how error
 * texts, the program's own path and started programs come out. In the version tests Record builds
 * the bytes of a record, WriteFile puts them into a file in a fresh folder, and ReadVersionData
 * must give back the four numbers or nothing.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "PrivateRuntime.h"
#include "platform/system/Process.h"
#include "platform/system/SystemInfo.h"
#include "platform/system/VersionData.h"

namespace mq {
namespace {

// A record is the marker, four 16-bit numbers with the low byte first, and the same numbers with
// all bits inverted as a check. For example, 300 is 0x012C, stored as 2C 01, and its check 0xFED3
// as D3 FE. With Valid false the numbers are repeated unchanged, which can never match, as no
// number equals its own inverse.
std::string Record(TVersionNumbers V, bool Valid = true) {
  std::string R;
  for (uint8_t B : InvertedVersionMarker) R += static_cast<char>(~B);
  for (uint16_t N : V) R += {static_cast<char>(N & 0xFF), static_cast<char>(N >> 8)};
  for (uint16_t N : V) {
    uint16_t C = Valid ? static_cast<uint16_t>(~N) : N;
    R += {static_cast<char>(C & 0xFF), static_cast<char>(C >> 8)};
  }
  return R;
}

std::string WriteFile(const std::string& Name, const std::string& Data) {
  std::string Path = test::MakeTempDir("ver") + "/" + Name;
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // when its path is returned.
  std::ofstream(Path, std::ios::binary) << Data;
  return Path;
}

TEST(VersionData, ReadsTheRecordOfABuiltProgram) {
  EXPECT_EQ(ReadVersionData(MQ_VERSIONED_FIXTURE), (TVersionNumbers{2, 3, 4, 5}));
  // This test program carries the project's own version.
  EXPECT_EQ(EmbeddedProductVersion(), (TVersionNumbers{1, 0, 1, 0}));
  EXPECT_EQ(ReadVersionData(ExecutablePath()), EmbeddedProductVersion());
}

TEST(VersionData, FindsOnlyWholeValidRecords) {
  // Takes in both ends of the 16-bit range and a number that needs both bytes.
  const TVersionNumbers V{7, 65535, 0, 300};
  const std::string Decoy = Record({9, 9, 9, 9}, false);
  // A broken record must not end the search, since a valid one may follow. In the chunk case the
  // record starts 10 bytes before the 1 MiB mark and is longer than that, so it lies across it.
  struct Case {
    const char* What;
    std::string Data;
    std::optional<TVersionNumbers> Expected;
  } Cases[] = {
      {"plain text", "no version here", std::nullopt},
      {"empty", "", std::nullopt},
      {"at the start", Record(V) + "tail", V},
      {"after a broken record", Decoy + Record(V), V},
      {"only a broken record", Decoy, std::nullopt},
      {"cut short", Record(V).substr(0, VersionRecordSize - 1), std::nullopt},
      {"across the read chunks", std::string((1 << 20) - 10, 'x') + Record(V), V},
      {"marker at the very end", std::string(100, 'x') + Record(V).substr(0, 8), std::nullopt},
  };
  for (const auto& C : Cases) EXPECT_EQ(ReadVersionData(WriteFile("f", C.Data)), C.Expected) << C.What;
}

TEST(VersionData, RefusesWhatIsNotAnOrdinaryBoundedFile) {
  std::string Dir = test::MakeTempDir("odd");
  EXPECT_EQ(ReadVersionData(Dir + "/missing"), std::nullopt);
  EXPECT_EQ(ReadVersionData(Dir), std::nullopt);
  std::string Fifo = Dir + "/fifo";
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  EXPECT_EQ(ReadVersionData(Fifo), std::nullopt);  // must not wait for a writer
  // A sparse file over the limit is refused before it is read.
  std::string Big = WriteFile("big", Record({1, 2, 3, 4}));
  // One byte over the limit. The record at the start stays valid, so only the size can cause the
  // refusal.
  ASSERT_EQ(truncate(Big.c_str(), MaxVersionFileSize + 1), 0);
  EXPECT_EQ(ReadVersionData(Big), std::nullopt);
}

TEST(SystemInfo, KernelReleaseSplits) {
  // Parts that are missing count as 0, and the separator before the remaining text is dropped, so
  // "6.2-rc1" gives 6, 2, 0 and "rc1". A number takes nine digits at most, which fits 32 bits; the
  // other two digits of the last case open Extra.
  struct Case {
    const char* Release;
    uint32_t Major, Minor, Build;
    const char* Extra;
  } Cases[] = {
      {"6.1.0-18-amd64", 6, 1, 0, "18-amd64"},
      {"5.15.133.1-microsoft-standard-WSL2", 5, 15, 133, "1-microsoft-standard-WSL2"},
      {"6.8.0", 6, 8, 0, ""},
      {"4.19", 4, 19, 0, ""},
      {"6.2-rc1", 6, 2, 0, "rc1"},
      {"weird", 0, 0, 0, "weird"},
      {"3.x", 3, 0, 0, "x"},
      {"99999999999.1.1", 999999999, 0, 0, "99.1.1"},
  };
  for (const auto& C : Cases) {
    TKernelVersion K = ParseKernelRelease(C.Release);
    EXPECT_EQ(K.Major, C.Major) << C.Release;
    EXPECT_EQ(K.Minor, C.Minor) << C.Release;
    EXPECT_EQ(K.Build, C.Build) << C.Release;
    EXPECT_EQ(K.Extra, C.Extra) << C.Release;
  }
}

TEST(SystemInfo, ErrorTextsAndPaths) {
  EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
  EXPECT_EQ(SystemErrorText(EACCES), "Permission denied");
  EXPECT_FALSE(SystemErrorText(987654).empty());
  std::string Exe = ExecutablePath();
  EXPECT_EQ(Exe.front(), '/');
  // Holds only while the test program is built under this name.
  EXPECT_EQ(Exe.substr(Exe.rfind('/') + 1), "platform_system_tests");
}

TEST(Process, StartsArgumentVectorsWithoutAShell) {
  int Code = -1;
  EXPECT_TRUE(LaunchProcess({"true"}, true, &Code));
  EXPECT_EQ(Code, 0);
  EXPECT_TRUE(LaunchProcess({"false"}, true, &Code));
  EXPECT_EQ(Code, 1);
  // Shell syntax arrives as plain text: "test" sees three words and they compare equal.
  EXPECT_TRUE(LaunchProcess({"test", "a; exit 7 $(x)", "=", "a; exit 7 $(x)"}, true, &Code));
  // A shell would have cut the text at the semicolon and exited with 7.
  EXPECT_EQ(Code, 0);
  // A program that cannot be found and an empty list are both reported by the return value.
  EXPECT_FALSE(LaunchProcess({"mq-no-such-program-here"}, true, &Code));
  EXPECT_FALSE(LaunchProcess({}, true, &Code));
  EXPECT_TRUE(LaunchProcess({"true"}, false));
}

}  // namespace
}  // namespace mq
