/*
 * Makes a temporary tree for the test program, points XDG_RUNTIME_DIR at its run folder before the
 * first test and removes the tree after the last. Both helper functions build on Root, so they may
 * be called only after SetUp.
 */
#include "PrivateRuntime.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

namespace mq::test {

namespace {

std::string Root;

class TRuntimeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    char Pattern[] = "/tmp/mq-system-test-XXXXXX";
    ASSERT_NE(mkdtemp(Pattern), nullptr);
    Root = Pattern;
    std::filesystem::create_directory(Root + "/run");
    std::filesystem::permissions(Root + "/run", std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (Root + "/run").c_str(), 1);
  }
  void TearDown() override {
    std::error_code E;
    std::filesystem::remove_all(Root, E);
  }
};

const auto* Registered = ::testing::AddGlobalTestEnvironment(new TRuntimeEnvironment);

}  // namespace

const std::string& PrivateRuntimeDir() {
  // Fixed by the first call; one made before SetUp would keep a path without the root.
  static const std::string Dir = Root + "/run";
  return Dir;
}

std::string MakeTempDir(const std::string& Tag) {
  static int Counter = 0;
  std::string Dir = Root + "/" + Tag + std::to_string(++Counter);
  std::filesystem::create_directories(Dir);
  return Dir;
}

}  // namespace mq::test
