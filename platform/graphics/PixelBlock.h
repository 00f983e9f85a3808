// Pixel memory shared by the imaging layer and the picture container: decoded rows can move
// from a bitmap into a container without a copy, and the large blocks of one picture serve the
// next one instead of fresh pages that the kernel must fault in and zero each time.
#pragma once

#include <cstdint>

namespace mq {

// Blocks from this size on are anonymous page mappings; smaller ones come from the heap.
constexpr uint64_t PixelBlockMappedFrom = 64 * 1024;

// A block of at least Size bytes, or null when the memory cannot be had. Mapped receives the
// length of its mapping (0: a heap block, freed with free()). Zero: the first Size bytes read as
// zero; otherwise they are as they come (a block the caller fills whole).
uint8_t* AllocatePixelBlock(uint64_t Size, bool Zero, uint64_t& Mapped);
// Gives a block back. A mapped block is kept for reuse while the kept blocks stay few and small
// in total; the oldest kept ones go first.
void FreePixelBlock(uint8_t* Block, uint64_t Mapped);
// Returns every kept block to the system (after a batch run, so that an idle program holds
// nothing it does not use).
void TrimPixelBlocks();
// What is kept now (tests).
uint64_t KeptPixelBlockBytes();

// An owned block on its way from one holder to another.
class TPixelBlock {
 public:
  TPixelBlock() = default;
  ~TPixelBlock() { Reset(); }
  TPixelBlock(TPixelBlock&& O) noexcept : Data_(O.Data_), Size_(O.Size_), Mapped_(O.Mapped_) { O.Forget(); }
  TPixelBlock& operator=(TPixelBlock&& O) noexcept {
    if (this != &O) {
      Reset();
      Data_ = O.Data_;
      Size_ = O.Size_;
      Mapped_ = O.Mapped_;
      O.Forget();
    }
    return *this;
  }
  TPixelBlock(const TPixelBlock&) = delete;
  TPixelBlock& operator=(const TPixelBlock&) = delete;

  // False when the memory cannot be had (the block stays empty).
  bool Allocate(uint64_t Size, bool Zero);
  void Reset();
  // Hands the block to a new owner, who frees it with FreePixelBlock(Data, Mapped).
  uint8_t* Release() {
    uint8_t* P = Data_;
    Forget();
    return P;
  }

  uint8_t* Data() const { return Data_; }
  uint64_t Size() const { return Size_; }
  uint64_t Mapped() const { return Mapped_; }
  explicit operator bool() const { return Data_ != nullptr; }

 private:
  void Forget() {
    Data_ = nullptr;
    Size_ = 0;
    Mapped_ = 0;
  }
  uint8_t* Data_ = nullptr;
  uint64_t Size_ = 0;
  uint64_t Mapped_ = 0;
};

}  // namespace mq
