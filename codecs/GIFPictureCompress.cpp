// A frame's pixel indices as GIF image data: the sub-block writer, the pixel walk (plain or
// interlaced), the code packing, the LZW encoder with its hash table and the run-length
// encoder.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "codecs/GIFPicture.h"

namespace mq {

// ---------------------------------------------------------------------------------------------
// Streams.

int64_t TGIFStream::Read(void* Buffer, int64_t Count) { throw Exception(sInvalidStream); }
int64_t TGIFStream::Write(const void* Buffer, int64_t Count) { throw Exception(sInvalidStream); }
int64_t TGIFStream::Seek(int64_t Offset, TSeekOrigin Origin) { throw Exception(sInvalidStream); }

// Returns Count in full, since bytes go one by one through PutByte into the same sub-blocks as the
// packed codes.
int64_t TGIFWriter::Write(const void* Buffer, int64_t Count) {
  const auto* P = static_cast<const uint8_t*>(Buffer);
  for (int64_t I = 0; I < Count; ++I) PutByte(P[I]);
  return Count;
}

// BufferIndex starts at 1 because byte 0 is kept for the length, so a block holds BufferIndex - 1
// data bytes. Calling this with no data would write a zero length, which readers take as the end
// of the image data.
void TGIFWriter::WriteBlock() {
  Buffer[0] = static_cast<uint8_t>(BufferIndex - 1);
  Stream.WriteBuffer(Buffer, BufferIndex);
  BufferIndex = 1;
  Dirty = false;
}

// ---------------------------------------------------------------------------------------------
// The common encoder.

void TGIFEncoder::Compress(TStream& AStream, uint8_t ABitsPerPixel, int32_t AMaxColor, const uint8_t* AData,
                           bool AInterlace, int32_t AHeight, int32_t AWidth) {
  Stream = &AStream;
  // GIF sets 2 as the smallest code size, even for a two-colour image.
  BitsPerPixel = ABitsPerPixel <= 1 ? 2 : ABitsPerPixel;
  MaxColor = AMaxColor;
  Data = AData;
  Interlace = AInterlace;
  Height = AHeight;
  Width = AWidth;
  InitBits = BitsPerPixel + 1;
  WriteByte(*Stream, BitsPerPixel);

  BitSize = InitBits;
  MaxCode = (1 << BitSize) - 1;
  // At 8 bits per pixel the codes start 9 bits wide, with clear 256, end 257, first table entry
  // 258 and MaxCode 511.
  ClearCode = 1 << (InitBits - 1);
  EOFCode = ClearCode + 1;
  BaseCode = EOFCode + 1;
  BitBuffer = 0;
  BitCount = 0;
  // Interlaced frames count one row at a time, and NextInterlacedRow reloads the count; plain
  // frames count the whole image.
  PixelsLeft = Interlace ? Width : int64_t{Width} * Height;
  Row = 0;
  Pass = 0;

  TGIFWriter W(*Stream);
  W.OnWarning = OnWarning;
  Writer = &W;
  try {
    // An empty frame skips the encoder but still gets its end code, sub-block and terminator.
    if (Data != nullptr && Height >= 1 && Width >= 1) DoCompress();
    Output(EOFCode);
  } catch (...) {
    // The writer is local to this call, so the pointer must not outlive it when an error passes
    // through.
    Writer = nullptr;
    throw;
  }
  W.Flush();
  Writer = nullptr;
  WriteByte(*Stream, 0);
}

// With Height 10 the rows run 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9. After it returns false,
// Pass is 4 and a further call would index past Steps.
bool TGIFEncoder::NextInterlacedRow() {
  static constexpr int32_t Steps[4] = {8, 8, 4, 2}, Starts[4] = {0, 4, 2, 1};
  PixelsLeft = Width;
  Row += Steps[Pass];
  // A loop, because short images skip whole passes: with Height 3, row 8 leads to row 4, also
  // outside, and then to row 2.
  while (Row >= Height) {
    if (++Pass > 3) return false;
    Row = Starts[Pass];
  }
  Pixel = Data + int64_t{Row} * Width;
  return true;
}

// Low bits go first, and a partial last byte is written too: 11 waiting bits give two bytes.
void TGIFEncoder::FlushBits() {
  while (BitCount > 0) {
    Writer->PutByte(static_cast<uint8_t>(BitBuffer));
    BitBuffer >>= 8;
    BitCount -= 8;
  }
}

void TGIFEncoder::Output(int32_t Code) { PutCode(Code); }

void TGIFEncoder::Clear() {
  ClearFlag = true;
  Output(ClearCode);
}

// ---------------------------------------------------------------------------------------------
// LZW.

int32_t HashKey(uint32_t Key) { return static_cast<int32_t>(((Key >> 4) ^ Key) % THashTable::Size); }

// Amounts to doubling the slot modulo Size, except that slot 0 leads to Size - 1. The walk does
// not reach every slot, so a search can fail to meet an empty one even when the table has some.
int32_t NextHashSlot(int32_t Slot) {
  const int32_t D = Slot == 0 ? 1 : THashTable::Size - Slot;
  Slot -= D;
  if (Slot < 0) Slot += THashTable::Size;
  return Slot;
}

namespace {
// As an entry this would carry code 4095, which the LZW encoder does not store, so it cannot be
// mistaken for a real one.
constexpr uint32_t EmptySlot_ = 0xFFFFFFFFu;
}

// The new array is zero-filled, and a zero slot would read as key 0 with code 0, hence the Clear.
THashTable::THashTable() : Slots(std::make_unique<uint32_t[]>(Size)) { Clear(); }

void THashTable::Clear() { std::memset(Slots.get(), 0xFF, sizeof(uint32_t) * Size); }

namespace {
// The probe walk of Find over a table's slots.
inline int32_t FindIn(const uint32_t* Slots, uint32_t Key, int32_t& EmptySlot) {
  // A slot holds a 20-bit key above a 12-bit code. Prefix 258 with pixel 3 gives key 0x10203;
  // stored with code 300 it is 0x1020312C.
  const uint32_t Wanted = Key << 12;
  int32_t H = HashKey(Key);
  for (int32_t Probe = 0; Probe < THashTable::Size; ++Probe) {
    const uint32_t S = Slots[H];
    if (S == EmptySlot_) {
      EmptySlot = H;
      return -1;
    }
    if ((S & 0xFFFFF000u) == Wanted) {
      EmptySlot = -1;
      return static_cast<int32_t>(S & 0xFFF);
    }
    H = NextHashSlot(H);
  }
  EmptySlot = -1;
  return -1;
}
}  // namespace

int32_t THashTable::Find(uint32_t Key, int32_t& EmptySlot) const { return FindIn(Slots.get(), Key, EmptySlot); }

// Does not look for an existing equal key; a duplicate would land further along the walk, where
// Find does not reach it.
bool THashTable::Insert(uint32_t Key, int32_t Code) {
  int32_t H = HashKey(Key);
  for (int32_t Probe = 0; Probe < Size; ++Probe) {
    if (Slots[H] == EmptySlot_) {
      Store(H, Key, Code);
      return true;
    }
    H = NextHashSlot(H);
  }
  return false;
}

int32_t THashTable::Lookup(uint32_t Key) const {
  int32_t Slot;
  return Find(Key, Slot);
}

// The code goes out at the current width, and only then does the width change for the next one.
// The decoder makes each entry one code later than the encoder, so widening any earlier would put
// the two out of step.
void TLZWEncoder::LZWOutput(int32_t Code) {
  PutCode(Code);
  if (FreeEntry > MaxCode || ClearFlag) {
    if (ClearFlag) {
      BitSize = InitBits;
      MaxCode = (1 << BitSize) - 1;
      ClearFlag = false;
    } else {
      ++BitSize;
      // FreeEntry stops at 4095, so a limit of 4096 keeps the width from growing past 12 bits.
      MaxCode = BitSize == 12 ? 4096 : (1 << BitSize) - 1;
    }
  }
}

void TLZWEncoder::LZWClear() {
  // Set before the output so that the clear code still has the old width and the codes after it
  // the starting width.
  ClearFlag = true;
  LZWOutput(ClearCode);
  HashTable->Clear();
  FreeEntry = ClearCode + 2;
}

void TLZWEncoder::Output(int32_t Code) { LZWOutput(Code); }

void TLZWEncoder::Clear() { LZWClear(); }

void TLZWEncoder::DoCompress() {
  HashTable = std::make_unique<THashTable>();
  LZWClear();
  uint32_t* const Slots = HashTable->Slots.get();
  const int32_t Colors = MaxColor;
  // The string read so far stays in a register: the code writer's byte stores could alias it.
  int32_t Code = Data[0];
  // MaxColor is a count: with 16, index 15 passes and 16 is refused.
  if (Code >= Colors) GIFError(sInvalidColor);
  // Extends the current string by one pixel, or writes it and starts again from that pixel. At 8
  // bits, four pixels of value 1 give the codes 1, 258, 1: the first miss defines 258 as "1 1",
  // which then matches the next two.
  auto Next = [&](uint8_t C) {
    if (C >= Colors) GIFError(sInvalidColor);
    const uint32_t Key = (static_cast<uint32_t>(Code) << 8) + C;
    int32_t Slot;
    const int32_t Found = FindIn(Slots, Key, Slot);
    if (Found >= 0) {
      Code = Found;
      return;
    }
    LZWOutput(Code);
    Code = C;
    // Code 4095 is never assigned; a probe sequence without an empty slot (never seen in
    // practice) starts a new table the same way. Otherwise the key goes where Insert would put it.
    if (FreeEntry >= 4095 || Slot < 0) {
      // Code already holds the new pixel, so it opens the first string of the new table; the key
      // just missed is not stored.
      LZWClear();
    } else {
      Slots[Slot] = (Key << 12) | static_cast<uint32_t>(FreeEntry);
      ++FreeEntry;
    }
  };
  if (!Interlace) {
    // The pixels in order, without the interlace walk.
    const uint8_t* const End = Data + int64_t{Width} * Height;
    for (const uint8_t* P = Data + 1; P < End; ++P) Next(*P);
    PixelsLeft = 0;
  } else {
    Pixel = Data + 1;
    while (BumpPixel()) Next(*Pixel++);
  }
  // The last string is still pending when the pixels run out.
  Prefix = Code;
  LZWOutput(Prefix);
  HashTable.reset();
}

// ---------------------------------------------------------------------------------------------
// Run lengths: after a clear, the run pixel followed by BaseCode, BaseCode + 1, ... makes the
// decoder's table hold n repetitions of the pixel at BaseCode + n - 2. The encoder counts the
// decoder's codes (OutCount) to widen its codes when the decoder does and clears before the
// table is full.

void TRLEEncoder::RLEClear() {
  OutBump = OutBumpInit;
  OutClear = OutClearInit;
  OutCount = 0;
  RunTableMax = 0;
  ClearFlag = true;
  PutCode(ClearCode);
  // Reset after PutCode, so the clear code itself goes out at the old width.
  BitSize = InitBits;
}

void TRLEEncoder::Clear() { RLEClear(); }

// May end with a clear, so callers check OutCount or ClearFlag afterwards. The first code after a
// clear adds no decoder entry: at 8 bits, 255 codes make 254 entries, 258 to 511, and the width
// becomes 10; the next step is at 767.
void TRLEEncoder::OutputPlain(int32_t C) {
  ClearFlag = false;
  PutCode(C);
  ++OutCount;
  if (OutCount >= OutBump) {
    ++BitSize;
    OutBump += 1 << (BitSize - 1);
  }
  if (OutCount >= OutClear) RLEClear();
}

// Counts the codes for a run built from cleared tables, where N codes cover 1 + 2 + ... + N
// pixels: 10 pixels take 4 codes, 11 take 5. N is the most codes per table and must be at least 1,
// or the loop would not end.
int32_t TRLEEncoder::TriangleCost(int32_t Count, int32_t N) {
  int64_t Cost = 0, C = Count;
  const int64_t Per = int64_t{N} * (N + 1) / 2;
  while (C >= Per) {
    Cost += N;
    C -= Per;
  }
  if (C > 0) {
    // Only a starting guess; the two loops below settle the exact value in integers.
    int64_t K = static_cast<int64_t>(std::sqrt(static_cast<double>(C)));
    while (K > 0 && K * (K + 1) >= 2 * C) --K;
    while (K * (K + 1) < 2 * C) ++K;
    Cost += K;
  }
  return static_cast<int32_t>(Cost);
}

void TRLEEncoder::ResetOutClear() {
  OutClear = OutClearInit;
  if (OutCount >= OutClear) RLEClear();
}

// Needs a freshly cleared table. A run of 7 becomes the pixel, BaseCode, BaseCode + 1 and the
// pixel again, covering 1 + 2 + 3 + 1.
void TRLEEncoder::RunFlushFromClear(int32_t Count) {
  OutClear = MaxOCodes;
  RunTablePixel = RunPixel;
  int32_t N = 1;
  while (Count > 0) {
    if (N == 1) {
      // RunTableMax is set before each output, because a clear inside OutputPlain must leave it at
      // 0.
      RunTableMax = 1;
      OutputPlain(RunPixel);
      --Count;
    } else if (Count >= N) {
      RunTableMax = N;
      // This entry is the one the decoder is just about to make: the previous string plus its own
      // first pixel.
      OutputPlain(BaseCode + N - 2);
      Count -= N;
    } else {
      ++RunTableMax;
      OutputPlain(Count == 1 ? RunPixel : BaseCode + Count - 2);
      Count = 0;
    }
    // A count of 0 means the output cleared the table, so the lengths start again from a single
    // pixel.
    N = OutCount == 0 ? 1 : N + 1;
  }
  ResetOutClear();
}

void TRLEEncoder::RunFlushClearOrRepeat(int32_t Count) {
  // Compares numbers of codes, with 1 for the clear: a run of 5 costs 4 and clears, while a run of
  // 4 would also cost 4 and is written pixel by pixel.
  if (1 + TriangleCost(Count, MaxOCodes) < Count) {
    RLEClear();
    RunFlushFromClear(Count);
  } else {
    for (int32_t I = 0; I < Count; ++I) OutputPlain(RunPixel);
  }
}

// With RunTableMax 4, a run of 10 is two codes of 4 pixels and one of 2, against 5 codes after a
// clear. RunTableMax must not be 0 here.
void TRLEEncoder::RunFlushWithTable(int32_t Count) {
  int32_t RepMax = Count / RunTableMax;
  int32_t Leftover = Count % RunTableMax;
  int32_t RepLeft = Leftover > 0 ? 1 : 0;
  if (OutCount + RepMax + RepLeft > MaxOCodes) {
    // Only this many codes fit before the table is cleared, so the rest is costed as a run from a
    // new table.
    RepMax = MaxOCodes - OutCount;
    Leftover = Count - RepMax * RunTableMax;
    RepLeft = 1 + TriangleCost(Leftover, MaxOCodes);
  }
  if (1 + TriangleCost(Count, MaxOCodes) < RepMax + RepLeft) {
    RLEClear();
    RunFlushFromClear(Count);
    return;
  }
  OutClear = MaxOCodes;
  for (int32_t I = 0; I < RepMax; ++I) OutputPlain(BaseCode + RunTableMax - 2);
  if (Leftover > 0) {
    // The repeats filled the table and cleared it, so the run codes no longer exist.
    if (ClearFlag)
      RunFlushFromClear(Leftover);
    else
      OutputPlain(Leftover == 1 ? RunPixel : BaseCode + Leftover - 2);
  }
  ResetOutClear();
}

// Run codes stay valid while other pixels add entries behind them, until a clear sets RunTableMax
// to 0; that also makes an old RunTablePixel harmless.
void TRLEEncoder::RunFlush(int32_t Count) {
  if (Count == 1)
    OutputPlain(RunPixel);
  else if (ClearFlag)
    RunFlushFromClear(Count);
  else if (RunTableMax >= 2 && RunTablePixel == RunPixel)
    RunFlushWithTable(Count);
  else
    RunFlushClearOrRepeat(Count);
}

void TRLEEncoder::DoCompress() {
  OutBumpInit = ClearCode - 1;
  // From 4 bits up, this clears one code before the first widening, at 8 bits after 254 codes. At
  // 2 bits the same rule would clear after every 2 codes.
  OutClearInit = BitsPerPixel <= 3 ? 9 : OutBumpInit - 1;
  MaxOCodes = 4095 - BaseCode;
  RLEClear();
  Pixel = Data;
  // No pixel equals -1, so the first one opens a run.
  RunPixel = -1;
  int32_t Count = 0;
  do {
    const int32_t C = ReadPixel();
    if (Count > 0 && C != RunPixel) {
      RunFlush(Count);
      Count = 0;
    }
    if (C != RunPixel) {
      RunPixel = C;
      Count = 1;
    } else {
      ++Count;
    }
  } while (BumpPixel());
  // The loop flushes a run only when the pixel changes, so the last one is left for here.
  RunFlush(Count);
}

}  // namespace mq
