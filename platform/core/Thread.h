// TThread and TCriticalSection. A thread never lets an exception escape: Execute's exception is
// caught and kept as FatalException.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/SysUtils.h"

namespace mq {

class TThread : public TObject {
 public:
  MQ_CLASSNAME(TThread)
  // A C++ object is not whole until its most derived constructor has run, so the thread never
  // starts in this constructor: a class that starts "at once" calls Start() as the last step
  // of its own constructor.
  TThread();
  // Terminate, then wait for the end. By the time this runs the derived part is already gone,
  // so a class whose Execute may still be running calls Terminate() and WaitFor() in its own
  // destructor; this one then only reaps a finished thread.
  ~TThread() override;
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  void Start();
  void Terminate() { Terminated_ = true; }
  bool Terminated() const { return Terminated_; }
  bool Finished() const { return Finished_; }
  // Waits for the end and returns ReturnValue.
  int WaitFor();
  // Waits at most Milliseconds for the end (the wait on the thread's handle); true when ended.
  bool WaitForTimeout(unsigned Milliseconds);
  int ReturnValue() const { return ReturnValue_; }
  // The exception that ended Execute, or null; null too while Execute still runs, so that a
  // caller that polls never reads it while the thread writes it.
  std::exception_ptr FatalException() const { return Finished_ ? Fatal_ : nullptr; }
  std::string FatalMessage() const;  // its message, empty when none

 protected:
  virtual void Execute() = 0;
  void SetReturnValue(int V) { ReturnValue_ = V; }

 private:
  void Run();
  std::thread Thread_;
  std::atomic<bool> Terminated_{false};
  std::atomic<bool> Finished_{false};
  std::atomic<int> ReturnValue_{0};
  std::exception_ptr Fatal_;
  std::mutex M_;
  std::condition_variable Done_;
  bool Started_ = false;
};

// A recursive lock, as a Windows critical section is.
class TCriticalSection : public TObject {
 public:
  MQ_CLASSNAME(TCriticalSection)
  void Enter() { M_.lock(); }
  void Leave() { M_.unlock(); }
  void Acquire() { Enter(); }
  void Release() { Leave(); }
  bool TryEnter() { return M_.try_lock(); }

 private:
  std::recursive_mutex M_;
};

// Milliseconds since some fixed moment, wrapping at 2^32 (GetTickCount, timeGetTime).
uint32_t GetTickCount();
void Sleep(unsigned Milliseconds);

}  // namespace mq
