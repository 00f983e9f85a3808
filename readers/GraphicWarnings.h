// Warnings of the readers that are meant for the person in front of the program: today only
// the JPEG-in-TIFF decoder's box for strip data that ends early. Readers know no windows and no
// log, and may run on a worker thread, so they hand the warning to a sink that whoever runs
// them installs: the program queues a box onto its main thread, the headless tools log or print
// it. Without a sink nothing is shown.
#pragma once

#include <functional>
#include <string>

namespace mq {

// Text and caption of one warning ("JPEG decompression error. Unexpected end of input.",
// "Warning"). A sink may be called on any thread and must not raise: whatever it raises is
// dropped, as a reader calls it from inside a C library's callback.
using TReaderWarningSink = std::function<void(const std::string& Text, const std::string& Caption)>;

// The process-wide sink; an empty one shows nothing. Answers the previous sink.
TReaderWarningSink SetReaderWarningSink(TReaderWarningSink Sink);

// The calling thread's own sink, which takes the thread's warnings instead of the process-wide
// one while it is set (a load run ahead of its time keeps them to raise them later). Null goes
// back to the process-wide sink. The sink is not copied: it must live while it is set.
void SetThreadReaderWarningSink(const TReaderWarningSink* Sink);

// Hands one warning to the thread's sink, else to the process-wide one. Raises nothing.
void ReaderWarning(const std::string& Text, const std::string& Caption);

}  // namespace mq
