// Each test program runs with a runtime folder of its own, so that its lock files never meet
// those of the program or of other test runs.
#pragma once

#include <string>

namespace mq::test {

// The private 0700 folder made for this run; XDG_RUNTIME_DIR points at it.
const std::string& PrivateRuntimeDir();
// A fresh empty folder below the test's temporary folder.
std::string MakeTempDir(const std::string& Tag);

}  // namespace mq::test
