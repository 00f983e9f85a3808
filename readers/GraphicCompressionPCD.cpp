// The Photo CD residual decoder. The coded data are read from the stream through a 2048-byte
// buffer into a 32-bit reservoir whose top bits are matched against the code tables. Past the
// stream's end the reservoir fills with zeros, and every loop below ends once the data's last
// bit has left it, so a file can neither make the decoder read past its end nor keep it going.
#include <cstring>
#include <vector>

#include "platform/core/Classes.h"
#include "readers/GraphicColor.h"
#include "readers/GraphicCompression.h"

namespace mq {

namespace {

constexpr int64_t BufferSize = 2048;
constexpr int MaxCodeLength = 16;
constexpr int64_t OneTableWidth = 1536;
// A row starts where the top 24 bits of the reservoir are 23 ones and a zero.
constexpr uint32_t SyncMask = 0xFFFFFF00u;
constexpr uint32_t SyncMark = 0xFFFFFE00u;
// Whole bytes are skipped until bits 23..12 are ones, then single bits until the mark.
constexpr uint32_t ByteSyncMask = 0x00FFF000u;

struct TPCDCode {
  uint8_t CodeLength;
  uint32_t Sequence;  // left-aligned in 32 bits
  uint8_t Key;        // added to the sample: 0..127 as it is, 128..255 as Key - 256
  uint32_t CodeMask;  // the top CodeLength bits
};
using TCodeTable = std::vector<TPCDCode>;

// The bytes of the stream from its position to its end, read a buffer at a time.
class TByteSource {
 public:
  explicit TByteSource(TStream& Stream) : Stream_(Stream) {}
  // False (and B 0) once the stream has no more.
  bool Next(uint8_t& B) {
    if (At_ == Held_ && !Ended_) {
      Held_ = Stream_.Read(Buffer_, BufferSize);
      At_ = 0;
      if (Held_ <= 0) {
        Held_ = 0;
        Ended_ = true;
      }
    }
    if (At_ == Held_) {
      B = 0;
      return false;
    }
    B = Buffer_[At_++];
    return true;
  }

 private:
  TStream& Stream_;
  uint8_t Buffer_[BufferSize];
  int64_t Held_ = 0;
  int64_t At_ = 0;
  bool Ended_ = false;
};

// The reservoir starts with 32 bits that are no data (the first synchronisation skips them).
class TBitReader {
 public:
  explicit TBitReader(TByteSource& Bytes) : Bytes_(Bytes) {}
  uint32_t Sum() const { return Sum_; }
  // The stream has ended and every bit it gave has been shifted out.
  bool Exhausted() const { return Ended_ && DataBits_ <= 0; }

  // N is at most 16: the reservoir then still holds what it shifts out.
  void Shift(int N) {
    const int Placeholders = N < Placeholders_ ? N : Placeholders_;
    Placeholders_ -= Placeholders;
    DataBits_ -= N - Placeholders;
    if (DataBits_ < 0) DataBits_ = 0;
    Sum_ <<= N;
    Bits_ -= N;
    while (Bits_ <= 24) {
      uint8_t B;
      if (Bytes_.Next(B))
        DataBits_ += 8;
      else
        Ended_ = true;
      Sum_ |= uint32_t{B} << (24 - Bits_);
      Bits_ += 8;
    }
  }

 private:
  TByteSource& Bytes_;
  uint32_t Sum_ = 0;
  int Bits_ = 32;
  int Placeholders_ = 32;
  int64_t DataBits_ = 0;
  bool Ended_ = false;
};

// A byte n, then n + 1 entries of four bytes. False for a table cut short or a code longer
// than 16 bits, which ends the decoding.
bool ReadTable(TByteSource& Bytes, TCodeTable& Table) {
  uint8_t N;
  if (!Bytes.Next(N)) return false;
  Table.resize(size_t{N} + 1);
  for (TPCDCode& C : Table) {
    uint8_t E[4];
    for (uint8_t& B : E)
      if (!Bytes.Next(B)) return false;
    const int Length = E[0] + 1;
    if (Length > MaxCodeLength) return false;
    C.CodeLength = static_cast<uint8_t>(Length);
    C.Sequence = uint32_t(E[1] << 8 | E[2]) << 16;
    C.Key = E[3];
    C.CodeMask = ~uint32_t{0} << (32 - Length);
  }
  return true;
}

const TPCDCode* FindCode(const TCodeTable& Table, uint32_t Sum) {
  for (const TPCDCode& C : Table)
    if ((Sum & C.CodeMask) == C.Sequence) return &C;
  return nullptr;
}

// Skips 32 bits, then to the next row mark; false when the data end first.
bool Synchronise(TBitReader& R) {
  R.Shift(16);
  R.Shift(16);
  while ((R.Sum() & ByteSyncMask) != ByteSyncMask) {
    if (R.Exhausted()) return false;
    R.Shift(8);
  }
  while ((R.Sum() & SyncMask) != SyncMark) {
    if (R.Exhausted()) return false;
    R.Shift(1);
  }
  return true;
}

}  // namespace

void TPCDDecoder::DecodePlanes(const TPCDPlane (&Planes)[3], int64_t Width, int64_t Height) {
  TByteSource Bytes(Stream_);
  const int TableCount = Width <= OneTableWidth ? 1 : 3;
  TCodeTable Tables[3];
  for (int T = 0; T < TableCount; ++T)
    if (!ReadTable(Bytes, Tables[T])) return;

  TBitReader R(Bytes);
  if (!Synchronise(R)) return;
  const TCodeTable* Table = nullptr;
  uint8_t* Row = nullptr;  // none: the row lies outside its plane
  int64_t Columns = 0;
  int64_t Column = 0;
  while (!R.Exhausted()) {
    if ((R.Sum() & SyncMask) == SyncMark) {
      R.Shift(16);
      const int64_t RowNumber = (R.Sum() >> 9) & 0x1FFF;
      if (RowNumber == Height) return;
      R.Shift(8);
      const uint32_t Plane = R.Sum() >> 30;
      R.Shift(16);
      if (Plane == 1) throw EAbort("Operation aborted");
      const int Index = Plane == 0 ? 0 : static_cast<int>(Plane) - 1;
      const TPCDPlane& P = Planes[Index];
      const int64_t PlaneRow = Plane == 0 ? RowNumber : RowNumber / 2;
      Table = Index < TableCount ? &Tables[Index] : nullptr;
      Row = P.Data != nullptr && PlaneRow < P.Rows ? P.Data + PlaneRow * P.Stride : nullptr;
      Columns = Row != nullptr ? P.Columns : 0;
      Column = 0;
      continue;
    }
    const TPCDCode* Code = Table != nullptr ? FindCode(*Table, R.Sum()) : nullptr;
    if (Code == nullptr) {
      if (!Synchronise(R)) return;
      continue;
    }
    if (Column < Columns) {
      const int32_t Delta = Code->Key < 128 ? Code->Key : Code->Key - 256;
      Row[Column] = ClipToByte(Row[Column] + Delta);
    }
    ++Column;
    R.Shift(Code->CodeLength);
  }
}

}  // namespace mq
