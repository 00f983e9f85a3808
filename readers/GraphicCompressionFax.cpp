// The CCITT fax decoders: T.4 Modified Huffman runs read through two code trees. A bit reader
// that can look at the next bit without taking it carries the tree walk (a code is known only
// by the bit after it), and every run is written through one routine that clips it to its row
// and to the output.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "readers/GraphicCompression.h"

namespace mq {

namespace {

// The T.4 codes, as bit strings, by run length.
constexpr std::string_view WhiteTerminating[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100"};

// 64, 128, ..., 1728.
constexpr std::string_view WhiteMakeUp[27] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011"};

constexpr std::string_view BlackTerminating[64] = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111"};

constexpr std::string_view BlackMakeUp[27] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",
    "000000110100",  "000000110101",  "0000001101100", "0000001101101", "0000001001010",
    "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
    "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101"};

// 1792, 1856, ..., 2560, the same for both colours.
constexpr std::string_view ExtendedMakeUp[13] = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111"};

constexpr int32_t EndOfLine = -1;
constexpr int32_t InvalidCode = -2;

void AddCode(TStateArray& States, std::string_view Code, int32_t Value) {
  uint32_t State = 0;
  for (const char C : Code) {
    const int Bit = C == '1';
    if (States[State].NextState[Bit] == 0) {
      States[State].NextState[Bit] = static_cast<uint32_t>(States.size());
      States.emplace_back();
    }
    State = States[State].NextState[Bit];
  }
  States[State].Value = Value;
}

TStateArray BuildTree(const std::string_view (&Terminating)[64], const std::string_view (&MakeUp)[27]) {
  TStateArray States(1);
  for (int32_t I = 0; I < 64; ++I) AddCode(States, Terminating[I], I);
  for (int32_t I = 0; I < 27; ++I) AddCode(States, MakeUp[I], (I + 1) * 64);
  for (int32_t I = 0; I < 13; ++I) AddCode(States, ExtendedMakeUp[I], 1792 + I * 64);
  AddCode(States, "000000000001", EndOfLine);
  AddCode(States, "000000001", InvalidCode);
  AddCode(States, "0000000001", InvalidCode);
  AddCode(States, "00000000001", InvalidCode);
  AddCode(States, "000000000000", InvalidCode);
  return States;
}

constexpr std::array<uint8_t, 256> ReversedBits = [] {
  std::array<uint8_t, 256> T{};
  for (int I = 0; I < 256; ++I) {
    int R = 0;
    for (int B = 0; B < 8; ++B)
      if (I & (1 << B)) R |= 0x80 >> B;
    T[static_cast<size_t>(I)] = static_cast<uint8_t>(R);
  }
  return T;
}();

// The strip's bits, most significant first (after the reversal of fill order 2). Position
// counts the bits taken; a bit looked at is taken only by Take.
class TBitReader {
 public:
  TBitReader(const uint8_t* Data, int64_t Size, bool Swap)
      : Data_(Data), Bits_(Size > 0 ? static_cast<uint64_t>(Size) * 8 : 0), Swap_(Swap) {}
  bool AtEnd() const { return Position_ >= Bits_; }
  int Peek() const {
    uint8_t B = Data_[Position_ >> 3];
    if (Swap_) B = ReversedBits[B];
    return (B >> (7 - (Position_ & 7))) & 1;
  }
  void Take() { ++Position_; }
  // The next row starts on a new byte, or a new 16-bit word, of the strip.
  void Align(uint64_t Bits) { Position_ = std::min(Bits_, (Position_ + Bits - 1) / Bits * Bits); }
  uint64_t Position() const { return Position_; }
  void SetPosition(uint64_t P) { Position_ = std::min(P, Bits_); }

 private:
  const uint8_t* Data_;
  uint64_t Bits_;
  bool Swap_;
  uint64_t Position_ = 0;
};

// One code read from the tree: a run length (make-up codes added up, held at the row width so
// that no sum can grow without bound), or the end-of-line or invalid value of the code that
// ended it.
int32_t ReadRun(const TStateArray& States, TBitReader& R, uint32_t Width) {
  int64_t Run = 0;
  uint32_t State = 0;
  for (;;) {
    if (R.AtEnd()) {
      // A code that ends with the data counts (the bit that would show its end is missing); a
      // code cut short is an internal node, whose value is 0.
      const int32_t V = States[State].Value;
      return V < 0 ? V : static_cast<int32_t>(std::min<int64_t>(Run + V, Width));
    }
    const int Bit = R.Peek();
    uint32_t Next = States[State].NextState[Bit];
    if (Next == 0) {
      const int32_t V = States[State].Value;
      if (V < 0) return V;
      Run = std::min<int64_t>(Run + V, Width);
      if (V < 64) return static_cast<int32_t>(Run);
      Next = States[0].NextState[Bit];  // a make-up code: this bit starts the next code
    }
    State = Next;
    R.Take();
  }
}

// The rows being written: Dest's UnpackedSize bytes, rows of RowBytes from RowStart on.
class TFaxRows {
 public:
  TFaxRows(uint8_t* Dest, int64_t Size, uint32_t Width)
      : Dest_(Dest), Size_(Size > 0 ? static_cast<uint64_t>(Size) : 0), Width_(Width),
        RowBytes_((uint64_t{Width} + 7) / 8) {
    if (Size_ > 0) std::memset(Dest_, 0, Size_);
  }
  bool Full() const { return RowStart_ >= Size_ || RowBytes_ == 0; }
  uint32_t RestWidth() const { return Width_ - X_; }
  bool RowComplete() const { return X_ == Width_; }
  bool RowStarted() const { return Started_; }
  // Writes a run at the row's current position, cut at the row's end; answers whether the row
  // is complete. A run of 0 still counts as the row's first code.
  bool FillRun(uint32_t Run, bool Black) {
    Started_ = true;
    const uint32_t N = std::min(Run, RestWidth());
    if (Black) SetBits(X_, N);
    X_ += N;
    return RowComplete();
  }
  // The next row starts RowBytes after this one, whatever this one got.
  void EndRow() {
    RowStart_ += RowBytes_;
    X_ = 0;
    Started_ = false;
  }

 private:
  void SetBits(uint64_t From, uint64_t Count) {
    const uint64_t End = std::min(From + Count, (Size_ - RowStart_) * 8);
    uint8_t* Row = Dest_ + RowStart_;
    for (uint64_t B = From; B < End;) {
      if ((B & 7) == 0 && End - B >= 8) {
        const uint64_t Bytes = (End - B) / 8;
        std::memset(Row + B / 8, 0xFF, Bytes);
        B += Bytes * 8;
      } else {
        Row[B / 8] |= static_cast<uint8_t>(0x80 >> (B & 7));
        ++B;
      }
    }
  }

  uint8_t* Dest_;
  uint64_t Size_;
  uint32_t Width_;
  uint64_t RowBytes_;
  uint64_t RowStart_ = 0;
  uint32_t X_ = 0;
  bool Started_ = false;
};

// At an end-of-line code (eleven or more zeros, then a 1): takes it and answers true; anything
// else is left as it is.
bool TakeEndOfLine(TBitReader& R) {
  const uint64_t Start = R.Position();
  uint64_t Zeros = 0;
  while (!R.AtEnd() && R.Peek() == 0) {
    R.Take();
    ++Zeros;
  }
  if (Zeros >= 11) {
    if (!R.AtEnd()) R.Take();
    return true;
  }
  R.SetPosition(Start);
  return false;
}

// Reads on until an end-of-line code has been taken or the data end.
void SeekEndOfLine(TBitReader& R) {
  uint64_t Zeros = 0;
  while (!R.AtEnd()) {
    const int Bit = R.Peek();
    R.Take();
    if (Bit == 0) {
      ++Zeros;
    } else if (Zeros >= 11) {
      return;
    } else {
      Zeros = 0;
    }
  }
}

}  // namespace

TCCITTDecoder::TCCITTDecoder(uint32_t Options, bool SwapBits, bool WordAligned, uint32_t Width)
    : Options_(Options), SwapBits_(SwapBits), WordAligned_(WordAligned), Width_(Width),
      WhiteStates_(BuildTree(WhiteTerminating, WhiteMakeUp)), BlackStates_(BuildTree(BlackTerminating, BlackMakeUp)) {}

void TCCITTFax3Decoder::Decode(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
                               int64_t UnpackedSize) {
  TFaxRows Rows(Dest, UnpackedSize, Width_);
  TBitReader R(Source, PackedSize, SwapBits_);
  // Writers put an end-of-line code before every row, or before none.
  const bool Synchronised = TakeEndOfLine(R);
  bool AfterEndOfLine = Synchronised;
  while (!R.AtEnd() && !Rows.Full()) {
    if (Synchronised && !AfterEndOfLine) SeekEndOfLine(R);
    AfterEndOfLine = false;
    bool White = true;
    while (!R.AtEnd()) {
      const int32_t Run = ReadRun(White ? WhiteStates_ : BlackStates_, R, Width_);
      if (Run == EndOfLine) {
        AfterEndOfLine = true;
        break;
      }
      if (Run < 0) break;
      if (Rows.FillRun(static_cast<uint32_t>(Run), !White)) break;
      White = !White;
    }
    // A row ended early keeps its white rest; end-of-line codes with nothing between them (the
    // end of a page) make no row.
    if (Rows.RowStarted()) Rows.EndRow();
  }
}

void TCCITTMHDecoder::Decode(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
                             int64_t UnpackedSize) {
  TFaxRows Rows(Dest, UnpackedSize, Width_);
  TBitReader R(Source, PackedSize, SwapBits_);
  bool White = true;
  while (!R.AtEnd() && !Rows.Full()) {
    const int32_t Run = ReadRun(White ? WhiteStates_ : BlackStates_, R, Width_);
    if (Run > 0 && Rows.FillRun(static_cast<uint32_t>(Run), !White)) {
      Rows.EndRow();
      R.Align(WordAligned_ ? 16 : 8);
      White = false;  // the flip below starts the next row white
    }
    White = !White;
  }
}

}  // namespace mq
