// Reading GIF files: the header with the logical screen and the global table, the block loop up
// to the trailer, a frame's descriptor and local table, and the LZW decoder that turns a frame's
// image data into its pixel indices.
#include <algorithm>
#include <cctype>

#include "codecs/GIFPicture.h"

namespace mq {

namespace {

// Over data sub-blocks up to and including the zero block, or to the end of the stream.
void SkipSubBlocks(TStream& Stream) {
  uint8_t N;
  while (NextByte(Stream, N) && N != 0) SkipBytes(Stream, N);
}

// The decoder's state for one frame: the string table, the stack of a string's pixels (last
// first) and the sub-block being read with the two bytes before it.
class TLZWDecoder {
 public:
  TLZWDecoder(TStream& AStream, TGIFSubImage& AFrame, int AMinCodeSize)
      : Stream_(AStream), Frame_(AFrame), StreamSize_(AStream.Size()), MinCodeSize_(AMinCodeSize) {
    ClearCode_ = 1 << MinCodeSize_;
    EndCode_ = ClearCode_ + 1;
    CodeSize_ = MinCodeSize_ + 1;
    MaxCodeSize_ = 2 * ClearCode_;
    FreeCode_ = ClearCode_ + 2;
  }

  // The next pixel, or a negative value at the end of the data (-2: the end code).
  int ReadLZW() { return StackTop_ > 0 ? Stack_[--StackTop_] : DecodeLZW(); }

  bool EndSeen = false;    // the end code was read, and the sub-blocks after it skipped
  bool ZeroBlock = false;  // the zero block was read

 private:
  static constexpr int TableSize = 4096, StackSize = 8192;

  void Push(int Value) {
    // A chain of table entries that loops through several of them never reaches a root.
    if (StackTop_ >= StackSize) GIFError(sDecodeCircular);
    Stack_[StackTop_++] = Value;
  }

  int DecodeLZW() {
    int Code = ReadCode(CodeSize_);
    if (Code < 0) return Code;
    if (Code == ClearCode_) {
      for (int I = 0; I < TableSize; ++I) {
        Prefix_[I] = 0;
        Suffix_[I] = I < ClearCode_ ? I : 0;
      }
      CodeSize_ = MinCodeSize_ + 1;
      MaxCodeSize_ = 2 * ClearCode_;
      FreeCode_ = ClearCode_ + 2;
      StackTop_ = 0;
      do {
        FirstCode_ = ReadCode(CodeSize_);
        OldCode_ = FirstCode_;
      } while (FirstCode_ == ClearCode_);
      return FirstCode_;
    }
    if (Code == EndCode_) {
      EndSeen = true;
      if (!ZeroBlock) SkipSubBlocks(Stream_);
      return -2;
    }
    if (OldCode_ < 0) return -1;
    const int InCode = Code;
    if (Code >= FreeCode_) {
      Push(FirstCode_);
      Code = OldCode_;
    }
    while (Code >= ClearCode_) {
      Push(Suffix_[Code]);
      if (Prefix_[Code] == Code) GIFError(sDecodeCircular);
      Code = Prefix_[Code];
    }
    FirstCode_ = Suffix_[Code];
    Push(FirstCode_);
    if (FreeCode_ < TableSize) {
      Prefix_[FreeCode_] = OldCode_;
      Suffix_[FreeCode_] = FirstCode_;
      ++FreeCode_;
      if (FreeCode_ >= MaxCodeSize_ && MaxCodeSize_ < TableSize) {
        MaxCodeSize_ *= 2;
        ++CodeSize_;
      }
    }
    OldCode_ = InCode;
    return Stack_[--StackTop_];
  }

  int ReadCode(int Size) {
    if (First_) {
      // Data that does not begin with a clear code decodes as if it did.
      First_ = false;
      return ClearCode_;
    }
    if (CurBit_ + Size >= LastBit_) {
      if (Done_) {
        if (CurBit_ >= LastBit_) Frame_.Warning(1, sDecodeTooFewBits);
        return -1;
      }
      if (!NextBlock()) return -1;
      // A code wider than a byte may go on in the blocks after a block of one byte; without
      // them, the reads would creep past the buffer.
      while (CurBit_ + Size > LastBit_ && !Done_ && NextBlock()) {
      }
    }
    // A code spans at most three bytes; those past the valid ones (at the end of the data only)
    // are what the buffer last held.
    const int At = CurBit_ >> 3;
    const uint32_t Bits = uint32_t{Buffer_[At]} | uint32_t{Buffer_[At + 1]} << 8 | uint32_t{Buffer_[At + 2]} << 16;
    CurBit_ += Size;
    return static_cast<int>((Bits >> (CurBit_ - Size - At * 8)) & ((1u << Size) - 1));
  }

  // The next sub-block after the last two bytes of the buffer; false at the end of the stream.
  bool NextBlock() {
    Buffer_[0] = Buffer_[LastByte_ - 2];
    Buffer_[1] = Buffer_[LastByte_ - 1];
    uint8_t Count;
    if (!NextByte(Stream_, Count)) return false;
    int N = Count;
    if (N > 0) {
      const int64_t Left = std::max<int64_t>(0, StreamSize_ - Stream_.Position());
      if (Left < N) {
        Frame_.Warning(1, sOutOfData);
        N = static_cast<int>(Left);
      }
      ReadCheck(Stream_, Buffer_ + 2, N);
    } else {
      ZeroBlock = true;
      Done_ = true;
    }
    LastByte_ = 2 + N;
    CurBit_ = CurBit_ - LastBit_ + 16;
    LastBit_ = LastByte_ * 8;
    return true;
  }

  TStream& Stream_;
  TGIFSubImage& Frame_;
  const int64_t StreamSize_;
  const int MinCodeSize_;
  int CodeSize_, ClearCode_, EndCode_, MaxCodeSize_, FreeCode_;
  int FirstCode_ = 0, OldCode_ = 0;
  int32_t Prefix_[TableSize] = {}, Suffix_[TableSize] = {}, Stack_[StackSize] = {};
  int StackTop_ = 0;
  // One sub-block from byte 2 on, after the last two bytes of the one before; the spare bytes at
  // the end let a code's three bytes be read without a test.
  uint8_t Buffer_[2 + 255 + 3] = {};
  int CurBit_ = 0, LastBit_ = 0, LastByte_ = 2;
  bool Done_ = false, First_ = true;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The file level.

void TGIFHeader::LoadFromStream(TStream& Stream) {
  const int64_t Start = Stream.Position();
  char Signature[6];
  auto IsGIF = [&] {
    return std::toupper(static_cast<unsigned char>(Signature[0])) == 'G' &&
           std::toupper(static_cast<unsigned char>(Signature[1])) == 'I' &&
           std::toupper(static_cast<unsigned char>(Signature[2])) == 'F';
  };
  ReadCheck(Stream, Signature, 6);
  if (!IsGIF()) {
    // Some files carry four bytes of their own before the signature.
    Stream.SetPosition(Start + 4);
    ReadCheck(Stream, Signature, 6);
    if (!IsGIF()) GIFError(sBadSignature);
  }
  ReadCheck(Stream, &Descriptor, sizeof Descriptor);
  // The cached bitmap has the screen's size.
  if (int64_t{Descriptor.Width} * Descriptor.Height > MaxPicturePixels) GIFError(sImageTooLarge);
  if (Descriptor.Flags & ScreenHasColorMap)
    ColorMap.LoadFromStream(Stream, 2 << (Descriptor.Flags & 7));
  else
    ColorMap.Clear();
}

void TGIFPictureList::LoadFromStream(TStream& Stream, TObject* Parent) {
  auto* Picture = static_cast<TGIFPicture*>(Parent);
  uint8_t B = 0;
  auto NextBlock = [&] {
    while (NextByte(Stream, B))
      if (B != 0) return true;
    return false;
  };
  LoadedPixels = 0;
  for (const TGIFItem* F : Items) LoadedPixels += static_cast<const TGIFSubImage*>(F)->DataSize();
  if (!NextBlock()) return;
  const int64_t Size = Stream.Size();
  while (B != bsTrailer) {
    Stream.Seek(-1, TSeekOrigin::soCurrent);
    if (B != bsExtensionIntroducer && B != bsImageSeparator) {
      Warning(1, sUnknownBlock);
      break;
    }
    auto Frame = std::make_unique<TGIFSubImage>(Picture);
    Frame->LoadFromStream(Stream);
    LoadedPixels += Frame->DataSize();
    Add(Frame.release());
    if (Picture != nullptr && Size > 0)
      Picture->Progress(Picture, TProgressStage::psRunning,
                        static_cast<uint8_t>(std::clamp<int64_t>((Stream.Position() * 100 + Size / 2) / Size, 0, 100)),
                        false, TRect{}, "Loading...");
    if (!NextBlock()) return;
  }
  // The trailer reads the ";" (after a block byte of another kind, the byte before it).
  Stream.Seek(-1, TSeekOrigin::soCurrent);
}

// ---------------------------------------------------------------------------------------------
// A frame.

void TGIFSubImage::LoadFromStream(TStream& Stream) {
  Clear();
  Extensions.LoadFromStream(Stream, this);
  uint8_t B;
  if (!NextByte(Stream, B)) return;
  Stream.Seek(-1, TSeekOrigin::soCurrent);
  if (B == bsTrailer || B == 0) return;  // a frame of extensions only
  // The separator (or whatever byte stood where an extension was expected) is not examined.
  ReadCheck(Stream, &Descriptor, sizeof Descriptor);
  if (Descriptor.Width == 0 || Descriptor.Height == 0) {
    if (Image != nullptr) {
      Descriptor.Height = static_cast<uint16_t>(Image->GetHeight());
      Descriptor.Width = static_cast<uint16_t>(Image->GetWidth());
    }
    Warning(1, sBadDimension);
  }
  if (Descriptor.Flags & ImageHasColorMap) ColorMap.LoadFromStream(Stream, 2 << (Descriptor.Flags & 7));
  Decompress(Stream);
}

void TGIFSubImage::Decompress(TStream& Stream) {
  // Refused before anything is allocated: a frame beyond the picture limits or beyond what all
  // frames of one file may hold, and a code size that would run past the decoder's tables.
  const int64_t W = Width(), H = Height();
  if (W * H > 0) {
    if (!PictureSizeAllowed(W, H)) GIFError(sImageTooLarge);
    if (Image != nullptr && W * H + Image->Images->LoadedPixels > Image->MaxTotalPixels) GIFError(sFramesTooLarge);
  }
  uint8_t MinCodeSize = 0;
  const bool HasData = NextByte(Stream, MinCodeSize);
  if (HasData && MinCodeSize > 11) GIFError(sBadCodeSize);
  NewImage();
  // Pixels that the data does not reach keep the transparent index of a transparent frame.
  const uint8_t Fill = Transparent && GraphicControlExtension != nullptr
                           ? GraphicControlExtension->GetTransparentColorIndex()
                           : 0;
  std::fill(Data.begin(), Data.end(), Fill);
  if (!HasData) return;

  auto Decoder = std::make_unique<TLZWDecoder>(Stream, *this, MinCodeSize);
  uint8_t* const Pixels = Data.data();
  if (!Interlaced()) {
    const int64_t N = W * H;
    for (int64_t I = 0; I < N; ++I) {
      const int P = Decoder->ReadLZW();
      if (P < 0) break;
      Pixels[I] = static_cast<uint8_t>(P);
    }
  } else {
    // Rows 0, 8, 16, ..., then 4, 12, ..., then 2, 6, ..., then 1, 3, 5, ...
    int64_t Row = 0, Step = 8;
    int Pass = 0;
    bool More = true;
    for (int64_t Y = 0; Y < H && More; ++Y) {
      uint8_t* Line = Pixels + Row * W;
      for (int64_t X = 0; X < W; ++X) {
        const int P = Decoder->ReadLZW();
        if (P < 0) {
          More = false;
          break;
        }
        Line[X] = static_cast<uint8_t>(P);
      }
      Row += Step;
      while (Row >= H && Pass < 4) {
        if (Pass > 0) Step /= 2;
        ++Pass;
        Row = Step / 2;
      }
    }
  }
  // A complete frame is followed by the end code, which skips to the zero block. Once the end
  // code or the zero block has come, no read is left to make: another would take the next
  // block's first byte for a sub-block. Codes past the picture are passed over up to the zero
  // block.
  if (!Decoder->EndSeen && !Decoder->ZeroBlock) Decoder->ReadLZW();
  if (!Decoder->EndSeen && !Decoder->ZeroBlock) SkipSubBlocks(Stream);
}

}  // namespace mq
