#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/system/UniqueFd.h"
#include "platform/system/VersionData.h"

namespace mq {

namespace {

// Any program that can read version data carries its own: the reference keeps the record's
// object in the link whenever this reader is linked.
[[gnu::used]] const TVersionNumbers& (*const KeepOwnRecord)() = &EmbeddedProductVersion;

std::optional<TVersionNumbers> RecordAt(const uint8_t* P) {
  TVersionNumbers N{};
  for (std::size_t I = 0; I < 4; ++I) {
    uint16_t V = static_cast<uint16_t>(P[8 + 2 * I] | (P[9 + 2 * I] << 8));
    uint16_t C = static_cast<uint16_t>(P[16 + 2 * I] | (P[17 + 2 * I] << 8));
    if (static_cast<uint16_t>(~V) != C) return std::nullopt;
    N[I] = V;
  }
  return N;
}

}  // namespace

std::optional<TVersionNumbers> ReadVersionData(const std::string& FileName) {
  // Non-blocking, so that a FIFO given as the name cannot hold the caller.
  TUniqueFd Fd(open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (Fd.Get() < 0) return std::nullopt;
  struct stat St {};
  if (fstat(Fd.Get(), &St) != 0 || !S_ISREG(St.st_mode)) return std::nullopt;
  if (St.st_size < static_cast<off_t>(VersionRecordSize) || int64_t{St.st_size} > MaxVersionFileSize)
    return std::nullopt;

  uint8_t Marker[8];
  for (std::size_t I = 0; I < 8; ++I) Marker[I] = static_cast<uint8_t>(~InvertedVersionMarker[I]);

  // A window that keeps the last record's length minus one of the previous chunk, so that a
  // record split across two reads is still found.
  constexpr std::size_t Chunk = 1 << 20;
  std::vector<uint8_t> Buf(Chunk + VersionRecordSize);
  std::size_t Kept = 0;
  int64_t Total = 0;
  for (;;) {
    ssize_t N = read(Fd.Get(), Buf.data() + Kept, Chunk);
    if (N < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (N == 0) return std::nullopt;
    Total += N;
    if (Total > MaxVersionFileSize) return std::nullopt;  // the file grew while we read it
    std::size_t Have = Kept + static_cast<std::size_t>(N);
    std::size_t Pos = 0;
    while (Have >= VersionRecordSize && Pos <= Have - VersionRecordSize) {
      const void* Hit = memchr(Buf.data() + Pos, Marker[0], Have - VersionRecordSize + 1 - Pos);
      if (!Hit) break;
      Pos = static_cast<std::size_t>(static_cast<const uint8_t*>(Hit) - Buf.data());
      if (memcmp(Buf.data() + Pos, Marker, sizeof Marker) == 0)
        if (auto R = RecordAt(Buf.data() + Pos)) return R;
      ++Pos;
    }
    Kept = Have < VersionRecordSize - 1 ? Have : VersionRecordSize - 1;
    memmove(Buf.data(), Buf.data() + Have - Kept, Kept);
  }
}

}  // namespace mq
