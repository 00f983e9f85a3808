// A clock whose time moves only when the test says so, and the test's side of the painters'
// hand-over: the test thread is the main thread and runs the queued calls while it waits.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

#include "codecs/GIFPicture.h"

namespace mq::test {

class TFakeClock : public TGIFClock {
 public:
  uint32_t Now() override {
    std::lock_guard<std::mutex> L(M_);
    return Now_;
  }
  bool Wait(TGIFEvent& Event, uint32_t Milliseconds) override {
    uint32_t Start;
    {
      std::lock_guard<std::mutex> L(M_);
      Start = Now_;
      Waiters_.push_back(&Event);
      Waits_.push_back(Milliseconds);
    }
    const bool Woken = Event.WaitUntil(
        [&] {
          std::lock_guard<std::mutex> L(M_);
          return Milliseconds != GIFInfinite && Now_ - Start >= Milliseconds;
        },
        std::chrono::milliseconds(0));
    std::lock_guard<std::mutex> L(M_);
    Waiters_.erase(std::find(Waiters_.begin(), Waiters_.end(), &Event));
    return Woken;
  }
  // A painter in its caller's thread: the time moves by what it sleeps.
  void Sleep(uint32_t Milliseconds) override {
    std::lock_guard<std::mutex> L(M_);
    Now_ += Milliseconds;
    Sleeps_.push_back(Milliseconds);
  }
  // Called on the test thread only, which is also where painters are freed: the events woken
  // here are alive.
  void Advance(uint32_t Milliseconds) {
    std::vector<TGIFEvent*> W;
    {
      std::lock_guard<std::mutex> L(M_);
      Now_ += Milliseconds;
      W = Waiters_;
    }
    for (TGIFEvent* E : W) E->Wake();
  }
  bool Waiting() {
    std::lock_guard<std::mutex> L(M_);
    return !Waiters_.empty();
  }
  std::vector<uint32_t> Waits() {
    std::lock_guard<std::mutex> L(M_);
    return Waits_;
  }
  std::vector<uint32_t> Sleeps() {
    std::lock_guard<std::mutex> L(M_);
    return Sleeps_;
  }

 private:
  std::mutex M_;
  uint32_t Now_ = 100000;
  std::vector<TGIFEvent*> Waiters_;
  std::vector<uint32_t> Waits_, Sleeps_;
};

// The fake clock and a call queue installed for one test; declared before the pictures so that
// it outlives their painters.
struct TSeams {
  TFakeClock Clock;
  TGIFCallQueue Queue;
  explicit TSeams(bool FakeTime = true) {
    if (FakeTime) SetGIFClock(&Clock);
    SetGIFDispatcher(&Queue);
  }
  ~TSeams() {
    SetGIFClock(nullptr);
    SetGIFDispatcher(nullptr);
  }
  // Runs the queued calls until Done holds; false (and a failure) when it does not come within
  // a long time, so that a fault fails the test instead of hanging it.
  bool PumpUntil(const std::function<bool()>& Done, const char* What) {
    const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Done()) {
      Queue.RunQueued();
      if (Done()) break;
      if (std::chrono::steady_clock::now() > Limit) {
        ADD_FAILURE() << "never came: " << What;
        return false;
      }
      Queue.WaitQueued(1);
    }
    return true;
  }
  // Until the painter begins its next wait; returns what it waits for.
  uint32_t AwaitWait() {
    if (!PumpUntil([&] { return Clock.Waits().size() > Seen_; }, "a wait")) return 0;
    return Clock.Waits()[Seen_++];
  }
  // The next wait, then as much time as it asked for (and Extra more) passes.
  uint32_t NextWait(uint32_t Extra = 0) {
    const uint32_t Ms = AwaitWait();
    Clock.Advance(Ms + Extra);
    return Ms;
  }

 private:
  size_t Seen_ = 0;
};

}  // namespace mq::test
