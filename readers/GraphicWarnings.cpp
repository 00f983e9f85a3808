#include "readers/GraphicWarnings.h"

#include <mutex>
#include <utility>

namespace mq {

namespace {

std::mutex SinkLock;
TReaderWarningSink ProcessSink;
thread_local const TReaderWarningSink* ThreadSink = nullptr;

}  // namespace

TReaderWarningSink SetReaderWarningSink(TReaderWarningSink Sink) {
  std::lock_guard<std::mutex> Guard(SinkLock);
  std::swap(ProcessSink, Sink);
  return Sink;
}

void SetThreadReaderWarningSink(const TReaderWarningSink* Sink) { ThreadSink = Sink; }

void ReaderWarning(const std::string& Text, const std::string& Caption) {
  try {
    if (ThreadSink != nullptr) {
      if (*ThreadSink) (*ThreadSink)(Text, Caption);
      return;
    }
    TReaderWarningSink Sink;
    {
      // A copy, so that a sink being replaced meanwhile is not called half gone, and the lock is
      // not held while the sink runs.
      std::lock_guard<std::mutex> Guard(SinkLock);
      Sink = ProcessSink;
    }
    if (Sink) Sink(Text, Caption);
  } catch (...) {
  }
}

}  // namespace mq
