// The loading road of a source file, fed from memory: the bytes become a file in memory (memfd)
// that LoadImageIntoDIB reads by its path as it reads any source, the imaging layer first and,
// for what it refuses, content detection and the program's own readers. Shared by the fuzz
// target and the test that replays its corpus.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "picture/PxDIB.h"
#include "picture/ULoadImage.h"

namespace mqfuzz {

// LoadImageIntoDIB's answer; it raises nothing for a bad file, so whatever it lets through
// reaches the caller.
inline bool LoadFromMemory(const uint8_t* Data, size_t Size, mq::TPxDIB& Target) {
  struct TFile {
    int Fd = memfd_create("source", MFD_CLOEXEC);
    ~TFile() {
      if (Fd >= 0) close(Fd);
    }
  } File;
  if (File.Fd < 0) return false;
  for (size_t Done = 0; Done < Size;) {
    const ssize_t N = write(File.Fd, Data + Done, Size - Done);
    if (N <= 0) return false;
    Done += static_cast<size_t>(N);
  }
  return mq::LoadImageIntoDIB(Target, "/proc/self/fd/" + std::to_string(File.Fd));
}

}  // namespace mqfuzz
