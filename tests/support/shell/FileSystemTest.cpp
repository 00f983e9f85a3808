// File sizes, times and the path helpers against real (sparse) files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/CFileAttribute.h"
#include "support/UFileSystem.h"
#include "tests/support/shell/TestFolder.h"

namespace {

using mqtest::TEnv;
using mqtest::TTempFolder;

// Makes a file of Size bytes without writing data: ftruncate only sets the length, so even the 5
// GB cases need almost no disk space. False means the file could not be created or the file system
// refused the length.
bool MakeSparse(const std::string& Path, int64_t Size) {
  int Fd = open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (Fd < 0) return false;
  bool Ok = ftruncate(Fd, Size) == 0;
  // Closed before the result is returned, so a refused length does not leak the descriptor.
  close(Fd);
  return Ok;
}

TEST(FileSize, KilobytesAndLowPartFollowTheSizeRules) {
  struct {
    int64_t Size;
    // Whole kilobytes, rounded half to even and never below 1. 1025 bytes are just over 1 KB and
    // give 1, 1536 are 1.5 and give 2, and 2560 are 2.5 and also give 2.
    int32_t SizeKB;
    // The size itself while it fits in 32 bits, and 0 from 4294967296 upwards. It is not the low
    // half of a larger size: 5000000000 gives 0, not 705032704.
    uint32_t SizeLow;
  } const Cases[] = {
      {0, 1, 0},
      {1, 1, 1},
      {1024, 1, 1024},
      {1025, 1, 1025},
      {1536, 2, 1536},  // 1.5 to even
      {2560, 2, 2560},  // 2.5 to even
      {3584, 4, 3584},  // 3.5 to even
      {4294967295, 4194304, 4294967295u},
      {4294967296, 4194304, 0},
      {5000000000, 4882812, 0},  // 4882812.5 to even
      {5000001024, 4882814, 0},  // 4882813.5 to even
  };
  TTempFolder T;
  for (const auto& C : Cases) {
    const std::string P = T.Path + "/f" + std::to_string(C.Size);
    // GTEST_SKIP returns from the whole test, so the larger sizes after the refused one are not
    // tried either.
    if (!MakeSparse(P, C.Size)) GTEST_SKIP() << "no sparse file of " << C.Size;
    mq::TFSRecordFileAttribute Rec;
    ASSERT_TRUE(mq::FSGetFileAttribute(P, Rec)) << C.Size;
    EXPECT_EQ(Rec.Size, C.Size);
    EXPECT_EQ(Rec.SizeKB, C.SizeKB) << C.Size;
    EXPECT_EQ(Rec.SizeLow, C.SizeLow) << C.Size;
    mq::TFAFileAttribute A;
    ASSERT_TRUE(A.GetFileAttribute(P));
    EXPECT_EQ(A.Size, C.Size);
  }
}

TEST(FileAttribute, FoldersAndMissingPathsGiveFalseWithNothingLeft) {
  TTempFolder T;
  const std::string File = T.File("a.bin", std::string(3000, 'z'));
  // One record serves the whole test. The successful read fills it first, so the zeros checked in
  // the loop prove that a failed read clears old values.
  mq::TFAFileAttribute A;
  ASSERT_TRUE(A.GetFileAttribute(File));
  EXPECT_EQ(A.Size, 3000);
  EXPECT_NE(A.LastWriteTime, 0);
  for (const std::string& P : {T.Path, T.Path + "/missing", std::string()}) {
    EXPECT_FALSE(A.GetFileAttribute(P)) << P;
    EXPECT_EQ(A.Size, 0);
    EXPECT_EQ(A.CreationTime, 0);
    EXPECT_EQ(A.LastWriteTime, 0);
    EXPECT_EQ(A.LastAccessTime, 0);
    EXPECT_TRUE(A.LastWriteTimeText.empty());
  }
  // A folder still has a size record, but no times.
  mq::TFSRecordFileAttribute Rec;
  ASSERT_TRUE(mq::FSGetFileAttribute(T.Path, Rec));
  EXPECT_TRUE(Rec.LastWriteTimeText.empty());
  EXPECT_EQ(Rec.LastWriteTime, 0);
  EXPECT_FALSE(mq::FSGetFileAttribute(T.Path + "/missing", Rec));
}

TEST(FileTimes, LocalTimesAndTextsInAFixedZone) {
  // The zone is read again once the old one is back.
  struct TZone {
    // Members are initialised before the constructor body, so TZ already holds the new zone when
    // tzset reads it.
    TZone() { tzset(); }
    ~TZone() {
      // The variable must be put back by hand here. Members are destroyed only after the
      // destructor body, so without the reset tzset would read the test zone again and later tests
      // would keep it.
      Env.reset();
      tzset();
    }
    // POSIX counts zones west of Greenwich as positive, so JST-9 is nine hours ahead of UTC. Time
    // 0 therefore reads 09:00:00 on 1970/01/01.
    std::unique_ptr<TEnv> Env = std::make_unique<TEnv>("TZ", "JST-9");
  } Zone;
  TTempFolder T;
  const std::string P = T.File("t.txt");
  struct {
    time_t Access, Write;
    long WriteNs;
    const char* AccessText;
    const char* WriteText;
  } const Cases[] = {
      {946684800, 1234567890, 0, "2000/01/01 09:00:00", "2009/02/14 08:31:30"},
      {0, 1700000000, 500000000, "1970/01/01 09:00:00", "2023/11/15 07:13:20"},
      {1000000000, 951782400, 0, "2001/09/09 10:46:40", "2000/02/29 09:00:00"},
  };
  for (const auto& C : Cases) {
    // utimensat takes the access time first and the write time second.
    const timespec Times[2] = {{C.Access, 0}, {C.Write, C.WriteNs}};
    ASSERT_EQ(utimensat(AT_FDCWD, P.c_str(), Times, 0), 0);
    mq::TFSRecordFileAttribute Rec;
    ASSERT_TRUE(mq::FSGetFileAttribute(P, Rec));
    EXPECT_EQ(Rec.LastAccessTimeText, C.AccessText);
    EXPECT_EQ(Rec.LastWriteTimeText, C.WriteText);
    mq::TFAFileAttribute A;
    ASSERT_TRUE(A.GetFileAttribute(P));
    EXPECT_EQ(A.LastWriteTimeText, C.WriteText);
    EXPECT_EQ(A.LastAccessTimeText, C.AccessText);
    // The texts stop at whole seconds, but the file time must keep the fraction: the second case
    // was written half a second after 07:13:20.
    EXPECT_EQ(A.LastWriteFileTime, mq::UnixToFileTime(C.Write, C.WriteNs));
    // The birth time where the file system keeps one, else nothing at all.
    if (A.CreationFileTime == 0) {
      EXPECT_EQ(A.CreationTime, 0);
      EXPECT_TRUE(A.CreationTimeText.empty());
    } else {
      // 1577836800 is the start of 2020 in UTC. The file was made during this test, so its birth
      // time is later, whatever older access and write times were set on it.
      EXPECT_GT(A.CreationTime, mq::FSFileTimeToDateTime(mq::UnixToFileTime(1577836800, 0)));
    }
  }
  // Both outputs start with leftover values, so the checks show that a zero file time resets them
  // as well as returning false.
  std::string Text = "stale";
  mq::TDateTime Time = 5;
  EXPECT_FALSE(mq::FSFileTimeToText(0, Text, Time));
  EXPECT_EQ(Text, "");
  EXPECT_EQ(Time, 0);
  EXPECT_EQ(mq::FSFileTimeToDateTime(0), 0);
}

TEST(PathHelpers, ExistingFolderAndLongNames) {
  TTempFolder T;
  const std::string File = T.File("Sub Dir/Photo.JPG");
  const std::string Sub = T.Path + "/Sub Dir";
  struct {
    // Folder is the parent for a file and the path itself for a folder, with a trailing slash
    // kept. Long drops that slash, except for the root. Missing and relative paths give empty
    // strings in both.
    std::string Path, Folder, Long;
  } const Cases[] = {
      {File, Sub, File},
      {Sub, Sub, Sub},
      {Sub + "/", Sub + "/", Sub},
      {"/", "/", "/"},
      {T.Path + "/missing.jpg", "", ""},
      {"relative/Photo.JPG", "", ""},
      {"", "", ""},
  };
  for (const auto& C : Cases) {
    std::string Folder = "stale", Long = "stale";
    mq::FSGetExistingFolder(C.Path, Folder);
    EXPECT_EQ(Folder, C.Folder) << C.Path;
    // A path counts as existing exactly where the table expects a folder, so the empty Folder
    // column doubles as the expected false.
    EXPECT_EQ(mq::FSFileOrFolderExists(C.Path), !C.Folder.empty()) << C.Path;
    mq::FSExpandLongPathName(C.Path, Long);
    EXPECT_EQ(Long, C.Long) << C.Path;
  }
  EXPECT_EQ(mq::FSGetDriveKind("/x"), 0);
  EXPECT_EQ(mq::FSGetDriveKind("x"), -1);
  EXPECT_TRUE(mq::FSIsDriveReady('/'));
  EXPECT_FALSE(mq::FSIsDriveReady('C'));
}

TEST(PathHelpers, OpenerFolderComesFromAbsolutePathEntriesOnly) {
  TTempFolder T;
  const std::string Bin = T.Dir("bin");
  for (const std::string& Where : {T.Path + "/rel/xdg-open", Bin + "/xdg-open"}) {
    // File takes a path relative to the scratch folder, so the folder and its slash are cut off
    // the front again.
    T.File(Where.substr(T.Path.size() + 1), "#!/bin/sh\n");
    chmod(Where.c_str(), 0700);
  }
  // With this working folder the PATH entry "rel" leads to a real, executable opener. It can then
  // be passed over only for being relative, not for being empty.
  ASSERT_EQ(chdir(T.Path.c_str()), 0);
  std::string Folder;
  {
    // The expected answer is the second entry, and without the slash it carries here.
    TEnv Path("PATH", "rel:" + Bin + "/:/usr/bin");
    mq::FSGetWindowsFolder(Folder);
  }
  EXPECT_EQ(Folder, Bin);
  {
    // With no absolute entry to search, the answer falls back to /usr/bin.
    TEnv Path("PATH", "rel");
    mq::FSGetWindowsFolder(Folder);
  }
  EXPECT_EQ(Folder, "/usr/bin");
  // Leaves the scratch folder before it is deleted, so later tests do not run in a folder that is
  // gone.
  ASSERT_EQ(chdir("/"), 0);
}

TEST(SpecialFolder, DocumentsFollowUserDirsElseHome) {
  const std::string Home = "/home/u";
  struct {
    const char* Text;
    const char* Documents;
  } const Cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "/home/u/Docs"},
      {"XDG_DOCUMENTS_DIR=\"/data/docs/\"\n", "/data/docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "/home/u"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n", "/home/u/My \"Docs\""},
      {"XDG_DOCUMENTS_DIR=\"relative\"\n", ""},
      {"XDG_DOCUMENTS_DIR=\"$HOMEX/a\"\n", ""},
      {"XDG_DOCUMENTS_DIR=$HOME/unquoted\n", ""},
      {"# XDG_DOCUMENTS_DIR=\"$HOME/x\"\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n", ""},
      {"XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n", "/home/u/b"},
  };
  // An empty result means no usable entry: the value must be quoted, and must be absolute or start
  // with $HOME as a whole name, so $HOMEX does not count. Comment lines are passed over, and the
  // last of several entries wins.
  for (const auto& C : Cases) EXPECT_EQ(mq::XdgUserDirFromText(C.Text, "DOCUMENTS", Home), C.Documents) << C.Text;

  TTempFolder T;
  // HOME is both the fallback answer and what $HOME in the file expands to, so both kinds of
  // result land in the scratch folder.
  TEnv H("HOME", T.Path);
  TEnv Config("XDG_CONFIG_HOME", T.Path + "/conf");
  std::string Path;
  mq::FSGetSpecialFolder(mq::CSIDL_PERSONAL, Path);
  EXPECT_EQ(Path, T.Path);  // no user-dirs.dirs: the home folder
  T.File("conf/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/書類\"\nXDG_PICTURES_DIR=\"$HOME/Pics\"\n");
  mq::FSGetSpecialFolder(mq::CSIDL_PERSONAL, Path);
  EXPECT_EQ(Path, T.Path + "/書類");
  EXPECT_FALSE(std::filesystem::exists(Path)) << "the folder was made";
  mq::FSGetSpecialFolder(mq::CSIDL_MYPICTURES, Path);
  EXPECT_EQ(Path, T.Path + "/Pics");
  // An unknown folder number must empty Path, which still holds the pictures folder from the call
  // before.
  mq::FSGetSpecialFolder(0x7777, Path);
  EXPECT_EQ(Path, "");
}

}  // namespace
