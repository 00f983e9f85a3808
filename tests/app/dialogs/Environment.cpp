// The application object lives for the whole test run and goes before the process ends, so
// that the libraries under Qt release what they hold.
#include <gtest/gtest.h>

#include <QApplication>

#include "DialogTestSupport.h"

namespace {

class TApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { mq::test::EnsureApplication(); }
  void TearDown() override { delete QApplication::instance(); }
};

const auto* const Registered = ::testing::AddGlobalTestEnvironment(new TApplicationEnvironment);

}  // namespace
