/*
 * Checks a mutex known by name, which exists while some handle to it lives in this or another
 * process and which has a lock file in the runtime folder. The first tests cover handles, a forked
 * holder and the file names made from mutex names. The fixture tests then change XDG_RUNTIME_DIR
 * to see which folder RuntimeFolder accepts, and the fixture restores the variable after each.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "PrivateRuntime.h"
#include "platform/core/SysUtils.h"
#include "platform/system/NamedMutex.h"

namespace mq {
namespace {

TEST(NamedMutex, ExistsExactlyWhileAHandleLives) {
  const std::string Name = "held-while-alive";
  EXPECT_FALSE(TNamedMutex::Exists(Name));
  // Starts as the opposite of what is expected, so a Create that never writes it is noticed.
  bool Existed = true;
  auto First = TNamedMutex::Create(Name, &Existed);
  EXPECT_FALSE(Existed);
  EXPECT_TRUE(TNamedMutex::Exists(Name));
  // A probe must not take the mutex away from its holder.
  EXPECT_TRUE(TNamedMutex::Exists(Name));
  auto Second = TNamedMutex::Create(Name, &Existed);
  EXPECT_TRUE(Existed);
  // The creator goes first: the name must last until the last handle is gone, whichever that is.
  First.reset();
  EXPECT_TRUE(TNamedMutex::Exists(Name));
  Second.reset();
  EXPECT_FALSE(TNamedMutex::Exists(Name));
  // The lock file stays, so a later holder never races one that removes it.
  EXPECT_TRUE(FileExists(RuntimeFolder() + "/" + Name + ".lock"));
}

TEST(NamedMutex, SeenAcrossProcesses) {
  const std::string Name = "across-fork";
  int ToParent[2], ToChild[2];
  ASSERT_EQ(pipe(ToParent), 0);
  ASSERT_EQ(pipe(ToChild), 0);
  pid_t Pid = fork();
  ASSERT_GE(Pid, 0);
  if (Pid == 0) {
    bool Existed = true;
    auto M = TNamedMutex::Create(Name, &Existed);
    char C = Existed ? 'e' : 'n';
    (void)!write(ToParent[1], &C, 1);
    (void)!read(ToChild[0], &C, 1);  // hold until the parent has looked
    // Leaves without running M's destructor, so only the end of the process can release the mutex.
    _exit(0);
  }
  char C = 0;
  // Waiting for this byte makes sure that the child already holds the mutex when the parent looks.
  ASSERT_EQ(read(ToParent[0], &C, 1), 1);
  EXPECT_EQ(C, 'n');
  EXPECT_TRUE(TNamedMutex::Exists(Name));
  bool Existed = false;
  auto Mine = TNamedMutex::Create(Name, &Existed);
  EXPECT_TRUE(Existed);
  // Dropped before the child is let go, so that the last check depends on the child's handle
  // alone.
  Mine.reset();
  ASSERT_EQ(write(ToChild[1], "x", 1), 1);
  int Status = 0;
  // The child must have ended before the next check, or it could still be holding the mutex.
  waitpid(Pid, &Status, 0);
  EXPECT_FALSE(TNamedMutex::Exists(Name));  // the holder's end releases it
  for (int Fd : {ToParent[0], ToParent[1], ToChild[0], ToChild[1]}) close(Fd);
}

TEST(NamedMutex, NamesStayInsideTheRuntimeFolder) {
  // Slashes, the backslash and the space each become an underscore while dots stay, so the name
  // cannot lead to another folder.
  auto M = TNamedMutex::Create("../escape/..\\x y");
  EXPECT_TRUE(FileExists(RuntimeFolder() + "/.._escape_.._x_y.lock"));
  EXPECT_TRUE(TNamedMutex::Exists("../escape/..\\x y"));
  EXPECT_THROW(TNamedMutex::Create(""), Exception);
  EXPECT_THROW(TNamedMutex::Create(std::string(300, 'a')), Exception);
}

class RuntimeFolderTest : public ::testing::Test {
 protected:
  // The variable must be set by now, since a std::string cannot take a null pointer; the test
  // environment sets it before the first test.
  void SetUp() override { Saved_ = std::getenv("XDG_RUNTIME_DIR"); }
  void TearDown() override { setenv("XDG_RUNTIME_DIR", Saved_.c_str(), 1); }
  std::string Saved_;
};

TEST_F(RuntimeFolderTest, UsesAPrivateXdgFolderOnly) {
  std::string Private = test::PrivateRuntimeDir();
  EXPECT_EQ(RuntimeFolder(), Private + "/marrowquill");

  std::string Fallback = "/tmp/marrowquill-" + std::to_string(geteuid());
  // A folder others may write, and a relative one, are not trusted.
  std::string Open = test::MakeTempDir("open");
  chmod(Open.c_str(), 0777);
  for (const std::string& Bad : {Open, std::string("relative/run"), std::string("/nonexistent/run")}) {
    setenv("XDG_RUNTIME_DIR", Bad.c_str(), 1);
    EXPECT_EQ(RuntimeFolder(), Fallback) << Bad;
    struct stat St {};
    // lstat does not follow links, so a link in place of the folder would show its own mode.
    ASSERT_EQ(lstat(Fallback.c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 07777, 0700u);
  }
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(RuntimeFolder(), Fallback);
}

TEST_F(RuntimeFolderTest, RefusesALinkInPlaceOfItsFolder) {
  std::string Xdg = test::MakeTempDir("xdg");
  // The outer folder is private, which leaves the link inside it as the reason for the refusal.
  chmod(Xdg.c_str(), 0700);
  std::string Elsewhere = test::MakeTempDir("elsewhere");
  std::filesystem::create_directory_symlink(Elsewhere, Xdg + "/marrowquill");
  setenv("XDG_RUNTIME_DIR", Xdg.c_str(), 1);
  EXPECT_THROW(RuntimeFolder(), Exception);
  EXPECT_THROW(TNamedMutex::Create("x"), Exception);
  // No lock file may have been made through the link.
  EXPECT_TRUE(std::filesystem::is_empty(Elsewhere));
}

}  // namespace
}  // namespace mq
