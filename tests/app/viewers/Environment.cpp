// The application object and the imaging layer live for the whole test run; the application
// object goes before the process ends, so that the libraries under Qt release what they hold.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/gdiplus/GdiPlus.h"
#include "tests/app/dialogs/DialogTestSupport.h"

namespace {

class TViewerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    mq::test::EnsureApplication();
    const mq::GdiplusStartupInput Input;
    ASSERT_EQ(mq::GdiplusStartup(&Token, &Input, nullptr), mq::Ok);
  }
  void TearDown() override {
    mq::GdiplusShutdown(Token);
    delete QApplication::instance();
  }
  uintptr_t Token = 0;
};

const auto* const Registered = ::testing::AddGlobalTestEnvironment(new TViewerEnvironment);

}  // namespace
