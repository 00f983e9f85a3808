// The shrink road of the batch from arbitrary bytes: the first byte chooses the drawn size (so
// every DCT scale is reached), the rest is the file. The file lives in memory (memfd) and is read
// through its path as a source file is.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "picture/PxDIB.h"
#include "picture/UGdiPlus.h"
#include "picture/ULoadImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  const int Fd = memfd_create("source", MFD_CLOEXEC);
  if (Fd < 0) return 0;
  const uint8_t* P = Data + 1;
  size_t Left = Size - 1;
  while (Left > 0) {
    const ssize_t N = write(Fd, P, Left);
    if (N <= 0) break;
    P += N;
    Left -= static_cast<size_t>(N);
  }
  const int32_t Draw = 1 + (Data[0] & 0x7F);
  mq::TLoadHint Hint;
  Hint.DrawSize = [Draw](int32_t, int32_t, int32_t& W, int32_t& H) {
    W = H = Draw;
    return true;
  };
  // Pictures beyond 256 KiB are refused before they are decoded (as a bound on the memory in
  // flight may hold them back): the limits are fuzzed elsewhere, and filling huge pictures from
  // a few bytes would take the fuzzer's time.
  Hint.Reserve = [](uint64_t Bytes) {
    if (Bytes > (uint64_t(256) << 10)) throw std::length_error("picture too large for this target");
  };
  mq::TPxDIB Picture;
  if (mq::LoadImageIntoDIB(Picture, "/proc/self/fd/" + std::to_string(Fd), &Hint)) {
    try {
      // The scaler reads the container's own rows.
      mq::TPxDIB Thumbnail;
      if (Picture.GetPixelFormat() != mq::pxPf24Bit) Picture.SetPixelFormat(mq::pxPf24Bit);
      mq::GdiPlusResize(Picture, Thumbnail, 1 + Draw % 17, 1 + Draw % 13, (Data[0] & 0x80) ? 6 : 7);
    } catch (...) {
    }
  }
  close(Fd);
  return 0;
}
