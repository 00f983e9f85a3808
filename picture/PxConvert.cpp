// The pixel-format dispatcher, the widening conversions and the conversions to a 1-bit mask.
#include "picture/PxConvert.h"

#include <cstring>
#include <vector>

namespace mq {

void CheckSource(const TPxDIBInfos& Src, int BitCount, uint32_t Compression, const char* Message) {
  const TBitmapInfoHeader& H = Src.Header;
  if (H.biBitCount != BitCount || H.biCompression != Compression || Src.Bits == nullptr ||
      !PictureSizeAllowed(InfosWidth(Src), InfosRows(Src)))
    throw EPxDIBBadDIBType(Message);
  // Only uncompressed data has a length fixed by its dimensions, so run-length blocks skip this
  // test. Rows are padded to four bytes: 24 bits at width 5 take 16 bytes a row, so three rows
  // need 48. The size test above comes first and bounds the product.
  if (Compression == BI_RGB &&
      Src.BitsSize < static_cast<uint64_t>(DibRowSize(BitCount, InfosWidth(Src)) * InfosRows(Src)))
    throw EPxDIBBadDIBType(Message);
}

// Src and Dst must be different records, since the callers go on reading Src.Bits after this call.
void BeginDest(const TPxDIBInfos& Src, TPxDIBInfos& Dst, uint64_t Size, bool UseFileMapping, bool ZeroFill) {
  Dst = Src;
  // The copied record still points at the source's block. Clearing these fields before allocating
  // means that a failing GetMemory leaves Dst without a claim on that block, so the holder cannot
  // free it.
  Dst.Bits = nullptr;
  Dst.BitsSize = 0;
  Dst.MappingHandle = 0;
  GetMemory(Dst, Size, UseFileMapping, ZeroFill);
}

namespace {

// Every widening: the same walk, the destination pixel written from the source index.
void Widen(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping, int From, int To, const char* Message) {
  CheckSource(Src, From, BI_RGB, Message);
  const int64_t W = InfosWidth(Src), Rows = InfosRows(Src);
  const int64_t SrcRow = DibRowSize(From, W), DstRow = DibRowSize(To, W);
  // Indexed destinations OR nibbles in and every destination has pad bytes: start from zero.
  BeginDest(Src, Dst, static_cast<uint64_t>(DstRow * Rows), UseFileMapping, true);
  // Rows are walked in memory order and the sign of biHeight is copied with the header, so
  // bottom-up and top-down pictures both keep their orientation.
  for (int64_t Y = 0; Y < Rows; ++Y) {
    const uint8_t* In = Src.Bits + Y * SrcRow;
    uint8_t* Out = Dst.Bits + Y * DstRow;
    for (int64_t X = 0; X < W; ++X) {
      const int I = PixelIndex(In, From, X);
      switch (To) {
        // The even pixel takes the high half of the byte and the odd one the low half: indices 3
        // and 10 give 0x30, then 0x3A.
        case 4: Out[X >> 1] |= static_cast<uint8_t>((X & 1) == 0 ? I << 4 : I); break;
        case 8: Out[X] = static_cast<uint8_t>(I); break;
        default: {
          // True colour has no indices, so the palette is resolved here and stored in the blue,
          // green, red order of a DIB.
          const TRGBQuad& C = Src.Colors[I];
          Out[X * 3] = C.rgbBlue;
          Out[X * 3 + 1] = C.rgbGreen;
          Out[X * 3 + 2] = C.rgbRed;
        }
      }
    }
  }
  // The header copied from the source is corrected for the new depth. For 4 and 8 bits the index
  // values are unchanged, so the copied palette still fits them. A zero biSizeImage is valid for
  // uncompressed data.
  Dst.Header.biBitCount = static_cast<uint16_t>(To);
  Dst.Header.biCompression = BI_RGB;
  Dst.Header.biSizeImage = 0;
}

// Every mask conversion: 1 where the colour equals the mask colour.
void ToMask(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping, int From, TColor MaskRGB,
            const char* Message) {
  CheckSource(Src, From, BI_RGB, Message);
  const int64_t W = InfosWidth(Src), Rows = InfosRows(Src);
  const int64_t SrcRow = DibRowSize(From, W), DstRow = DibRowSize(1, W);
  const uint8_t R = GetRValue(MaskRGB), G = GetGValue(MaskRGB), B = GetBValue(MaskRGB);
  // The block must start at zero, because the loop only sets bits for matches and leaves the
  // others alone.
  BeginDest(Src, Dst, static_cast<uint64_t>(DstRow * Rows), UseFileMapping, true);
  for (int64_t Y = 0; Y < Rows; ++Y) {
    const uint8_t* In = Src.Bits + Y * SrcRow;
    uint8_t* Out = Dst.Bits + Y * DstRow;
    for (int64_t X = 0; X < W; ++X) {
      bool Hit;
      if (From == 24) {
        Hit = In[X * 3] == B && In[X * 3 + 1] == G && In[X * 3 + 2] == R;
      } else {
        // Palette pixels are compared by colour and not by index, so when several entries hold the
        // mask colour, pixels of each of them match.
        const TRGBQuad& C = Src.Colors[PixelIndex(In, From, X)];
        Hit = C.rgbBlue == B && C.rgbGreen == G && C.rgbRed == R;
      }
      // The leftmost pixel is the highest bit: X = 10 sets 0x20 in byte 1.
      if (Hit) Out[X >> 3] |= static_cast<uint8_t>(0x80 >> (X & 7));
    }
  }
  TBitmapInfoHeader& H = Dst.Header;
  H.biBitCount = 1;
  H.biCompression = BI_RGB;
  H.biSizeImage = 0;
  // The source palette came along with the record and is replaced by two entries, black for 0 and
  // white for a match.
  H.biClrUsed = 2;
  Dst.Colors[0] = TRGBQuad{0, 0, 0, 0};
  Dst.Colors[1] = TRGBQuad{255, 255, 255, 0};
}

}  // namespace

void Convert1BitRGBTo4BitRGB(const TPxDIBInfos& S, TPxDIBInfos& D, bool F) {
  Widen(S, D, F, 1, 4, "Convert1BitRGBTo4BitRGB: Invalid Bitcount & Compression Combination");
}
void Convert1BitRGBTo8BitRGB(const TPxDIBInfos& S, TPxDIBInfos& D, bool F) {
  Widen(S, D, F, 1, 8, "Convert1BitRGBTo8BitRGB: Invalid Bitcount & Compression Combination");
}
void Convert4BitRGBTo8BitRGB(const TPxDIBInfos& S, TPxDIBInfos& D, bool F) {
  Widen(S, D, F, 4, 8, "Convert4BitRGBTo8BitRGB: Invalid Bitcount & Compression Combination");
}
void Convert1BitRGBToTrueColor(const TPxDIBInfos& S, TPxDIBInfos& D, bool F) {
  Widen(S, D, F, 1, 24, "Convert1BitRGBToTrueColor: Invalid Bitcount & Compression Combination");
}
void Convert4BitRGBToTrueColor(const TPxDIBInfos& S, TPxDIBInfos& D, bool F) {
  Widen(S, D, F, 4, 24, "Convert4BitRGBToTrueColor: Invalid Bitcount & Compression Combination");
}
void Convert8BitRGBToTrueColor(const TPxDIBInfos& S, TPxDIBInfos& D, bool F) {
  Widen(S, D, F, 8, 24, "Convert8BitRGBToTrueColor: Invalid Bitcount & Compression Combination");
}
void ConvertTrueColorTo1BitRGB(const TPxDIBInfos& S, TPxDIBInfos& D, bool F, TColor M) {
  ToMask(S, D, F, 24, M, "ConvertTrueColorTo1BitRGB: Invalid Bitcount");
}
void Convert8BitTo1BitRGB(const TPxDIBInfos& S, TPxDIBInfos& D, bool F, TColor M) {
  ToMask(S, D, F, 8, M, "Convert8BitTo1BitRGB: Invalid Bitcount or Compression");
}
void Convert4BitRGBTo1BitRGB(const TPxDIBInfos& S, TPxDIBInfos& D, bool F, TColor M) {
  ToMask(S, D, F, 4, M, "Convert4BitRGBTo1BitRGB: Invalid Bitcount");
}

// ---------------------------------------------------------------------------------------------
void ConvertPixelFormat(TPxInternalDIB& Data, TPxPixelFormat NewFormat, uint8_t Quality, const TPxStep& Step,
                        TColor MaskRGB) {
  using TConv = std::function<void(const TPxDIBInfos&, TPxDIBInfos&, bool)>;
  // Any Quality other than 1 selects the low variants.
  const bool High = Quality == 1;
  const TConv Decode4 = Convert4BitRLETo4BitRGB, Decode8 = Convert8BitRLETo8BitRGB;
  const TConv Encode4 = Convert4BitRGBTo4BitRLE, Encode8 = Convert8BitRGBTo8BitRLE;
  const TConv To4 = Convert1BitRGBTo4BitRGB, To8From1 = Convert1BitRGBTo8BitRGB, To8From4 = Convert4BitRGBTo8BitRGB;
  const TConv To24From1 = Convert1BitRGBToTrueColor, To24From4 = Convert4BitRGBToTrueColor,
              To24From8 = Convert8BitRGBToTrueColor;
  // The lambdas bring converters with extra arguments to the common three-argument form. They
  // capture by reference, which holds because the chain runs before this function returns.
  const TConv Mask24 = [&](const TPxDIBInfos& S, TPxDIBInfos& D, bool F) { ConvertTrueColorTo1BitRGB(S, D, F, MaskRGB); };
  const TConv Mask8 = [&](const TPxDIBInfos& S, TPxDIBInfos& D, bool F) { Convert8BitTo1BitRGB(S, D, F, MaskRGB); };
  const TConv Mask4 = [&](const TPxDIBInfos& S, TPxDIBInfos& D, bool F) { Convert4BitRGBTo1BitRGB(S, D, F, MaskRGB); };
  const TConv Reduce8To4 = [&](const TPxDIBInfos& S, TPxDIBInfos& D, bool F) { Convert8BitRGBTo4BitRGB(S, D, F, Step); };
  const TConv Reduce24To4 = [&](const TPxDIBInfos& S, TPxDIBInfos& D, bool F) {
    High ? ConvertTrueColorTo4BitRGBHigh(S, D, F, Step) : ConvertTrueColorTo4BitRGBLow(S, D, F, Step);
  };
  const TConv Reduce24To8 = [&](const TPxDIBInfos& S, TPxDIBInfos& D, bool F) {
    High ? ConvertTrueColorTo8BitRGBHigh(S, D, F, Step) : ConvertTrueColorTo8BitRGBLow(S, D, F, Step);
  };
  const TConv Halftone = ConvertToHalftone, BlackWhite = ConvertToBlackWhite;

  const TPxPixelFormat Current = Data.GetPixelFormat();
  std::vector<TConv> Chain;
  if (NewFormat == pxPfHalftone || NewFormat == pxPfBlackWhite) {
    // The dithering converters are given uncompressed data, so run-length sources are decoded
    // first; the other formats go in directly.
    if (Current == pxPf4BitRLE) Chain.push_back(Decode4);
    if (Current == pxPf8BitRLE) Chain.push_back(Decode8);
    Chain.push_back(NewFormat == pxPfHalftone ? Halftone : BlackWhite);
  } else if (NewFormat <= pxPf24Bit && NewFormat != Current) {
    // Rows: the current format; columns: the wanted one (1, 4, 4RLE, 8, 8RLE, 24 bits).
    const std::vector<TConv> Routes[6][6] = {
        {{}, {To4}, {To4, Encode4}, {To8From1}, {To8From1, Encode8}, {To24From1}},
        {{Mask4}, {}, {Encode4}, {To8From4}, {To8From4, Encode8}, {To24From4}},
        {{Decode4, Mask4}, {Decode4}, {}, {Decode4, To8From4}, {Decode4, To8From4, Encode8}, {Decode4, To24From4}},
        {{Mask8}, {Reduce8To4}, {Reduce8To4, Encode4}, {}, {Encode8}, {To24From8}},
        {{Decode8, Mask8}, {Decode8, Reduce8To4}, {Decode8, Reduce8To4, Encode4}, {Decode8}, {}, {Decode8, To24From8}},
        {{Mask24}, {Reduce24To4}, {Reduce24To4, Encode4}, {Reduce24To8}, {Reduce24To8, Encode8}, {}},
    };
    // The enumerator values serve as indices, so their order must match the table. From 4-bit RLE
    // to 8-bit RLE, for example, row 2 and column 4 give Decode4, To8From4, Encode8.
    Chain = Routes[Current][NewFormat];
  }
  // An empty chain means the format is already the wanted one or has no route; Data stays as it
  // is.
  if (Chain.empty()) return;

  // The data is only touched once the whole chain has succeeded; intermediate blocks are freed
  // on the way, also when a step raises.
  TPxInfosHolder Result;
  bool HaveResult = false;
  for (const TConv& C : Chain) {
    TPxInfosHolder Next;
    // The first step reads the container's own record and each later one the previous result. Next
    // is a fresh holder every time, as a converter needs a destination distinct from its source.
    C(HaveResult ? Result.Infos : Data.Infos, Next.Infos, Data.UseFileMapping);
    // The previous intermediate can go only now, after the step has read it. On the first pass
    // Result is still empty, and Data's block is not involved.
    FreeMemory(Result.Infos);
    // Release gives up Next's ownership, so its destructor at the end of the pass does not free
    // the block Result now holds.
    Result.Infos = Next.Release();
    HaveResult = true;
  }
  // Ownership of the final block passes from Result to the container.
  Data.Install(Result.Release());
}

}  // namespace mq
