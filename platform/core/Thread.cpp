/*
 * Runs Execute once on its own std::thread. Start launches it under the mutex, Run stores an
 * escaped exception before it sets Finished_ and wakes the timed waiters, and WaitFor joins. That
 * order lets FatalMessage read the exception only once Finished_ is set.
 */
#include "platform/core/Thread.h"

#include <chrono>
#include <ctime>

namespace mq {

TThread::TThread() = default;

TThread::~TThread() {
  Terminate();
  if (Thread_.joinable()) Thread_.join();
}

void TThread::Start() {
  std::lock_guard<std::mutex> Lock(M_);
  if (Started_) return;
  Started_ = true;
  Thread_ = std::thread([this] { Run(); });
}

void TThread::Run() {
  try {
    Execute();
  } catch (...) {
    Fatal_ = std::current_exception();
  }
  {
    // The flag changes under the mutex, so a timed waiter cannot test it and then miss the notify.
    std::lock_guard<std::mutex> Lock(M_);
    Finished_ = true;
  }
  Done_.notify_all();
}

int TThread::WaitFor() {
  std::thread::id Self = std::this_thread::get_id();
  if (Thread_.joinable() && Thread_.get_id() != Self) Thread_.join();
  return ReturnValue_;
}

bool TThread::WaitForTimeout(unsigned Milliseconds) {
  std::unique_lock<std::mutex> Lock(M_);
  // Before Start nothing would signal Done_, so the call answers at once.
  if (!Started_) return Finished_;
  return Done_.wait_for(Lock, std::chrono::milliseconds(Milliseconds), [this] { return Finished_.load(); });
}

std::string TThread::FatalMessage() const {
  if (!Fatal_ || !Finished_) return std::string();
  try {
    std::rethrow_exception(Fatal_);
  } catch (const std::exception& E) {
    return E.what();
  } catch (...) {
    return "Unknown exception";
  }
}

uint32_t GetTickCount() {
  struct timespec Ts {};
  clock_gettime(CLOCK_MONOTONIC, &Ts);
  const uint64_t Ms = static_cast<uint64_t>(Ts.tv_sec) * 1000u + static_cast<uint64_t>(Ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(Ms);
}

void Sleep(unsigned Milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds)); }

}  // namespace mq
