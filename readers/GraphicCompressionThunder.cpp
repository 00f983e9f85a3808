// The ThunderScan decoder: 4-bit pixels from run, delta and raw codes, written one pixel at a
// time so that no code can reach past its row or the output.
#include <cstdint>

#include "readers/GraphicCompression.h"

namespace mq {

namespace {

constexpr int TwoBitDeltas[4] = {0, 1, 0, -1};         // index 2 writes nothing
constexpr int ThreeBitDeltas[8] = {0, 1, 2, 3, 0, -3, -2, -1};  // index 4 writes nothing

class TThunderRow {
 public:
  TThunderRow(uint8_t* Row, uint64_t Bytes, uint32_t Width) : Row_(Row), Bytes_(Bytes), Width_(Width) {}
  bool Full() const { return Count_ >= Width_; }
  // The pixel becomes the last one; a pixel past the row or the output is dropped.
  void Put(int Value) {
    Last_ = static_cast<uint8_t>(Value & 0x0F);
    if (Full()) return;
    const uint64_t Byte = Count_ / 2;
    if (Byte < Bytes_) {
      uint8_t& B = Row_[Byte];
      B = (Count_ & 1) ? static_cast<uint8_t>((B & 0xF0) | Last_) : static_cast<uint8_t>((B & 0x0F) | (Last_ << 4));
    }
    ++Count_;
  }
  uint8_t Last() const { return Last_; }

 private:
  uint8_t* Row_;
  uint64_t Bytes_;
  uint32_t Width_;
  uint32_t Count_ = 0;
  uint8_t Last_ = 0;
};

}  // namespace

void TThunderDecoder::Decode(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
                             int64_t UnpackedSize) {
  if (UnpackedSize <= 0 || PackedSize <= 0 || Width_ == 0) return;
  const uint64_t RowBytes = (uint64_t{Width_} + 1) / 2;
  const auto Size = static_cast<uint64_t>(UnpackedSize);
  const uint8_t* S = Source;
  const uint8_t* End = Source + PackedSize;
  for (uint64_t Start = 0; Start < Size && S < End; Start += RowBytes) {
    TThunderRow Row(Dest + Start, Size - Start, Width_);
    while (S < End && !Row.Full()) {
      const uint8_t C = *S++;
      switch (C >> 6) {
        case 0:
          // The run's copies beyond the row are dropped; one code gives at most 63.
          for (int N = C & 0x3F; N > 0 && !Row.Full(); --N) Row.Put(Row.Last());
          break;
        case 1:
          for (const int Shift : {4, 2, 0}) {
            const int D = (C >> Shift) & 3;
            if (D != 2) Row.Put(Row.Last() + TwoBitDeltas[D]);
          }
          break;
        case 2:
          for (const int Shift : {3, 0}) {
            const int D = (C >> Shift) & 7;
            if (D != 4) Row.Put(Row.Last() + ThreeBitDeltas[D]);
          }
          break;
        default:
          Row.Put(C);
          break;
      }
    }
  }
}

}  // namespace mq
