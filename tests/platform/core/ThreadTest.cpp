/*
 * Tests how a TThread hands back its result, how waiting with a timeout behaves and how an
 * exception that leaves Execute is kept for the owner. Worker runs one of three endings, and Gate
 * holds it at the start so that a test can look at a thread that is certainly still running. The
 * last test covers the critical section on a single thread.
 */
#include "platform/core/Thread.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/core/SysUtils.h"

namespace mq {
namespace {

// A latch that opens once and stays open, so it does not matter whether Pass or Open comes first.
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> L(M_);
    Open_ = true;
    Cv_.notify_all();
  }
  void Pass() {
    std::unique_lock<std::mutex> L(M_);
    // The predicate covers both an Open that came before the wait and a spurious wake-up.
    Cv_.wait(L, [this] { return Open_; });
  }

 private:
  std::mutex M_;
  std::condition_variable Cv_;
  bool Open_ = false;
};

class Worker : public TThread {
 public:
  enum class End { Value, MqException, Foreign };
  // Start comes in the constructor's body, after How_ and Gate_ are set, because Execute may read
  // them at once.
  Worker(End How, Gate* G) : How_(How), Gate_(G) { Start(); }
  // Waits here and not only in the base class, since the members Execute uses are gone once this
  // destructor has finished.
  ~Worker() override {
    Terminate();
    WaitFor();
  }

 protected:
  void Execute() override {
    if (Gate_) Gate_->Pass();
    switch (How_) {
      case End::Value:
        SetReturnValue(42);
        break;
      case End::MqException:
        throw EConvertError("boom");
      case End::Foreign:
        throw 5;
    }
  }

 private:
  End How_;
  Gate* Gate_;
};

TEST(Thread, ReturnsItsValueAndWaitsWithATimeout) {
  // Declared before W and therefore destroyed after it, so the thread never waits on a dead gate.
  Gate G;
  Worker W(Worker::End::Value, &G);
  // The timeout can only run out, as the gate is still closed; the long limit further down is an
  // upper bound and not a delay.
  EXPECT_FALSE(W.WaitForTimeout(20));  // held at the gate
  EXPECT_FALSE(W.Finished());
  G.Open();
  EXPECT_TRUE(W.WaitForTimeout(60000));
  EXPECT_EQ(W.WaitFor(), 42);
  EXPECT_EQ(W.FatalException(), nullptr);
  EXPECT_EQ(W.FatalMessage(), "");
}

TEST(Thread, KeepsTheExceptionThatEndedIt) {
  struct {
    Worker::End How;
    const char* Message;
  } const Cases[] = {{Worker::End::MqException, "boom"}, {Worker::End::Foreign, "Unknown exception"}};
  for (const auto& C : Cases) {
    Worker W(C.How, nullptr);
    W.WaitFor();
    EXPECT_TRUE(W.Finished());
    ASSERT_NE(W.FatalException(), nullptr);
    EXPECT_EQ(W.FatalMessage(), C.Message);
  }
  try {
    Worker W(Worker::End::MqException, nullptr);
    W.WaitFor();
    // Rethrowing restores the original type, which the message alone could not show. W is
    // destroyed while the exception passes, so its destructor waits a second time on a finished
    // thread.
    std::rethrow_exception(W.FatalException());
  } catch (const EConvertError& E) {
    EXPECT_STREQ(E.ClassName(), "EConvertError");
  }
}

TEST(Thread, CriticalSectionIsRecursive) {
  TCriticalSection Cs;
  Cs.Enter();
  // A lock that is not recursive would refuse its own holder here; each successful entry needs its
  // own Leave.
  EXPECT_TRUE(Cs.TryEnter());  // recursive
  Cs.Leave();
  Cs.Leave();
}

}  // namespace
}  // namespace mq
