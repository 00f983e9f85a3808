// Colour reduction by recursive variance splitting, and the two dithered targets (the halftone
// palette and black and white) by serpentine error diffusion.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "picture/PxConvert.h"

namespace mq {

namespace {

struct TPalette {
  TRGBQuad Entries[256]{};
  int32_t Count = 0;
};

// Chooses the channel to split: 0 red, 1 green, 2 blue (red wins ties, green wins against blue).
int SplitChannel(long double VR, long double VG, long double VB) {
  // The variances are compared with weights 3 for red, 4 for green and 2 for blue, and the largest
  // product decides. Variances of 100, 80 and 150 give 300, 320 and 300, so green is split
  // although blue varies most.
  if (4 * VG > 3 * VR || 2 * VB > 3 * VR) return (3 * VR > 4 * VG || 2 * VB > 4 * VG) ? 2 : 1;
  return 0;
}

// The statistics of one box: weighted means and variances per channel.
template <typename T, typename Get, typename Weight>
void BoxStats(const T* A, int64_t Lo, int64_t Hi, Get Value, Weight W, long double (&Mean)[3], long double (&Var)[3]) {
  // The range must not be empty, as N divides below; both splitters return on an empty box before
  // they call this.
  long double N = 0, S[3] = {0, 0, 0}, Q[3] = {0, 0, 0};
  for (int64_t I = Lo; I < Hi; ++I) {
    const long double Wt = W(A[I]);
    N += Wt;
    for (int C = 0; C < 3; ++C) {
      const long double V = Value(A[I], C);
      S[C] += Wt * V;
      Q[C] += Wt * V * V;
    }
  }
  for (int C = 0; C < 3; ++C) {
    Mean[C] = S[C] / N;
    Var[C] = Q[C] / N - Mean[C] * Mean[C];
  }
}

// Values <= Mean to the front; returns where the greater ones start.
template <typename T, typename Get>
int64_t Partition(T* A, int64_t Lo, int64_t Hi, int Channel, long double Mean, Get Value) {
  // With 5 1 9 3 and a mean of 4.5 the values become 3 1 9 5 and the result is 2. A box of equal
  // values lands on one side whole, so the result is Lo or Hi and one half is empty.
  int64_t I = Lo, J = Hi;
  do {
    while (I < J && Value(A[I], Channel) <= Mean) ++I;
    while (I < J && Value(A[J - 1], Channel) > Mean) --J;
    if (I != J) std::swap(A[I], A[J - 1]);
  } while (I < J);
  return I;
}

TRGBQuad MeanColour(const long double (&Mean)[3]) {
  auto R = [](long double V) { return static_cast<uint8_t>(std::clamp<int64_t>(Round(V), 0, 255)); };
  // Mean runs red, green, blue, while TRGBQuad starts with blue.
  return TRGBQuad{R(Mean[2]), R(Mean[1]), R(Mean[0]), 0};
}

// --- weighted colour cells ---------------------------------------------------------------------
struct TCell {
  int32_t Red = 0, Green = 0, Blue = 0;
  int32_t Weight = 0;  // pixels; the palette index once placed
  // Where the cell came from: a CellKey value or a source palette index. Partition reorders the
  // cells, so this is the way back after splitting.
  int32_t Key = 0;
};

long double CellValue(const TCell& C, int Ch) { return Ch == 0 ? C.Red : Ch == 1 ? C.Green : C.Blue; }

// Splits the box at the mean down to MaxDepth, where a box that still holds cells becomes one
// palette entry. The result is left in the cells: Weight turns from a pixel count into the palette
// index. Empty boxes add no entry, so a picture of one colour gives a palette of one.
void SplitColorBox(TCell* Cells, int64_t Lo, int64_t Hi, int Depth, int MaxDepth, TPalette& Pal, const TPxStep& Step) {
  if (Lo == Hi) {
    if (Depth == MaxDepth) {
      Step();
    } else {
      // An empty box still walks both branches down, so Step is called exactly 2^MaxDepth times
      // (16 or 256) whatever the picture holds.
      SplitColorBox(Cells, Lo, Hi, Depth + 1, MaxDepth, Pal, Step);
      SplitColorBox(Cells, Lo, Hi, Depth + 1, MaxDepth, Pal, Step);
    }
    return;
  }
  long double Mean[3], Var[3];
  BoxStats(Cells, Lo, Hi, CellValue, [](const TCell& C) { return static_cast<long double>(C.Weight); }, Mean, Var);
  if (Depth == MaxDepth) {
    const int32_t Index = Pal.Count++;
    Pal.Entries[Index] = MeanColour(Mean);
    for (int64_t I = Lo; I < Hi; ++I) Cells[I].Weight = Index;
    Step();
    return;
  }
  const int Ch = SplitChannel(Var[0], Var[1], Var[2]);
  const int64_t Mid = Partition(Cells, Lo, Hi, Ch, Mean[Ch], CellValue);
  // The greater half goes first, and this order decides how the palette is numbered.
  SplitColorBox(Cells, Mid, Hi, Depth + 1, MaxDepth, Pal, Step);
  SplitColorBox(Cells, Lo, Mid, Depth + 1, MaxDepth, Pal, Step);
}

// --- pixel triples and the decision tree ------------------------------------------------------
struct TTriple {
  // Three bytes without padding, so a row of 24-bit pixels can be copied straight into an array of
  // these.
  uint8_t Bgr[3];
};
long double TripleValue(const TTriple& T, int Ch) { return T.Bgr[2 - Ch]; }

// Kind is also the channel to test, found in byte 2 - Kind of a pixel. Values up to Threshold go
// to Lower, greater ones to Upper. The children are indices, not pointers, so they stay valid when
// the vector grows.
struct TNode {
  uint8_t Kind = 3;  // 0 red, 1 green, 2 blue, 3 leaf
  long double Threshold = 0;
  uint8_t Index = 0;
  int32_t Lower = 0, Upper = 0;
};

struct TTree {
  std::vector<TNode> Nodes;
  int32_t NewNode() {
    Nodes.emplace_back();
    return static_cast<int32_t>(Nodes.size() - 1);
  }
};

// Works as SplitColorBox does, but on single pixels. Partition loses their positions, so the
// splits are recorded in a tree that ReduceHigh walks again for each pixel.
void SplitPixelBox(TTriple* Px, int64_t Lo, int64_t Hi, int Depth, int MaxDepth, int32_t Node, TTree& Tree,
                   TPalette& Pal, const TPxStep& Step) {
  if (Lo == Hi) {
    if (Depth == MaxDepth) {
      Step();
    } else {
      // Node stays the leaf that NewNode made, with index 0. No source pixel is led to it, since
      // the comparison that left this box empty is repeated in the walk.
      SplitPixelBox(Px, Lo, Hi, Depth + 1, MaxDepth, Node, Tree, Pal, Step);
      SplitPixelBox(Px, Lo, Hi, Depth + 1, MaxDepth, Node, Tree, Pal, Step);
    }
    return;
  }
  long double Mean[3], Var[3];
  BoxStats(Px, Lo, Hi, TripleValue, [](const TTriple&) { return 1.0L; }, Mean, Var);
  if (Depth == MaxDepth) {
    const int32_t Index = Pal.Count++;
    Pal.Entries[Index] = MeanColour(Mean);
    Tree.Nodes[Node].Kind = 3;
    Tree.Nodes[Node].Index = static_cast<uint8_t>(Index);
    Step();
    return;
  }
  const int Ch = SplitChannel(Var[0], Var[1], Var[2]);
  Tree.Nodes[Node].Kind = static_cast<uint8_t>(Ch);
  // Kept unrounded: the walk must repeat Partition's comparison exactly, or a pixel could end in
  // another box.
  Tree.Nodes[Node].Threshold = Mean[Ch];
  Tree.Nodes[Node].Index = 0;
  const int64_t Mid = Partition(Px, Lo, Hi, Ch, Mean[Ch], TripleValue);
  const int32_t Upper = Tree.NewNode();
  Tree.Nodes[Node].Upper = Upper;
  SplitPixelBox(Px, Mid, Hi, Depth + 1, MaxDepth, Upper, Tree, Pal, Step);
  const int32_t Lower = Tree.NewNode();
  Tree.Nodes[Node].Lower = Lower;
  SplitPixelBox(Px, Lo, Mid, Depth + 1, MaxDepth, Lower, Tree, Pal, Step);
}

// --- shared by the reducers -------------------------------------------------------------------
void StoreIndex(uint8_t* Row, int Bits, int64_t X, uint8_t Index) {
  // With four bits an even X overwrites the whole byte and an odd X adds the low half, so X must
  // ascend: indices 3 and 10 give 0x30, then 0x3A. Index must then be below 16.
  if (Bits == 8) Row[X] = Index;
  else if ((X & 1) == 0) Row[X >> 1] = static_cast<uint8_t>(Index << 4);
  else Row[X >> 1] |= Index;
}

void FinishReduced(TPxDIBInfos& Dst, int Bits, const TPalette& Pal) {
  TBitmapInfoHeader& H = Dst.Header;
  H.biBitCount = static_cast<uint16_t>(Bits);
  H.biCompression = BI_RGB;
  H.biSizeImage = 0;
  H.biClrUsed = static_cast<uint32_t>(Pal.Count);
  std::memcpy(Dst.Colors, Pal.Entries, sizeof(TRGBQuad) * static_cast<size_t>(Pal.Count));
}

// Writes every pixel of a 24-bit source as Map(blue, green, red) into a new 8- or 4-bit block.
template <typename MapFn>
void MapTrueColor(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping, int Bits, MapFn Map) {
  const int64_t W = InfosWidth(Src), Rows = InfosRows(Src);
  const int64_t SrcRow = DibRowSize(24, W), DstRow = DibRowSize(Bits, W);
  BeginDest(Src, Dst, static_cast<uint64_t>(DstRow * Rows), UseFileMapping, true);
  // Y counts rows in memory for both blocks, so the source's row order carries over.
  for (int64_t Y = 0; Y < Rows; ++Y) {
    const uint8_t* In = Src.Bits + Y * SrcRow;
    uint8_t* Out = Dst.Bits + Y * DstRow;
    for (int64_t X = 0; X < W; ++X, In += 3) StoreIndex(Out, Bits, X, Map(In));
  }
}

// Keeps the top 5, 6 and 5 bits of red, green and blue, which gives 0 to 65535. Red 50, green 100
// and blue 200 give 6 * 2048 + 25 * 32 + 25 = 13113.
int32_t CellKey(const uint8_t* Bgr) { return (Bgr[2] >> 3) * 2048 + (Bgr[1] >> 2) * 32 + (Bgr[0] >> 3); }

void ReduceLow(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping, int Bits, const TPxStep& Step) {
  const char* Message = Bits == 8 ? "ConvertTrueColorTo8BitRGBLow: Invalid Bitcount" : "ConvertTrueColorTo4BitRGBLow: Invalid Bitcount";
  CheckSource(Src, 24, BI_RGB, Message);
  const int64_t W = InfosWidth(Src), Rows = InfosRows(Src), SrcRow = DibRowSize(24, W);
  std::vector<TCell> Cells(65536);
  for (int32_t K = 0; K < 65536; ++K) Cells[K].Key = K;
  for (int64_t Y = 0; Y < Rows; ++Y) {
    const uint8_t* In = Src.Bits + Y * SrcRow;
    for (int64_t X = 0; X < W; ++X, In += 3) {
      TCell& C = Cells[CellKey(In)];
      // The sums take just the low bits that the key drops; the key's part is added back below.
      // Reds 50 and 53 share the key part 6: their low bits 2 and 5 average to 3, and 3 + 48 is
      // 51.
      C.Red += In[2] & 7;
      C.Green += In[1] & 3;
      C.Blue += In[0] & 7;
      ++C.Weight;
    }
  }
  int64_t Used = 0;
  for (int32_t K = 0; K < 65536; ++K) {
    // The cells in use are packed to the front of the same array. Used never exceeds K, so no
    // unread cell is overwritten.
    TCell C = Cells[K];
    if (C.Weight == 0) continue;
    C.Red = C.Red / C.Weight + (K >> 11) * 8;
    C.Green = C.Green / C.Weight + ((K >> 5) & 63) * 4;
    C.Blue = C.Blue / C.Weight + (K & 31) * 8;
    Cells[Used++] = C;
  }
  TPalette Pal;
  SplitColorBox(Cells.data(), 0, Used, 0, Bits, Pal, Step);
  std::vector<uint8_t> Lookup(65536, 0);
  // Weight holds the palette index by now. Keys without pixels keep 0 and are not looked up,
  // because the same pixels are mapped.
  for (int64_t I = 0; I < Used; ++I) Lookup[Cells[I].Key] = static_cast<uint8_t>(Cells[I].Weight);
  MapTrueColor(Src, Dst, UseFileMapping, Bits, [&](const uint8_t* Bgr) { return Lookup[CellKey(Bgr)]; });
  FinishReduced(Dst, Bits, Pal);
}

void ReduceHigh(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping, int Bits, const TPxStep& Step) {
  const char* Message = Bits == 8 ? "ConvertTrueColorTo8BitRGBHigh: Invalid Bitcount" : "ConvertTrueColorTo4BitRGBHigh: Invalid Bitcount";
  CheckSource(Src, 24, BI_RGB, Message);
  const int64_t W = InfosWidth(Src), Rows = InfosRows(Src), SrcRow = DibRowSize(24, W);
  TTree Tree;
  TPalette Pal;
  {
    // The scope frees this copy of the picture before the destination block is allocated. Rows are
    // copied without their padding, so the boxes hold pixels alone.
    std::vector<TTriple> Px(static_cast<size_t>(W * Rows));
    for (int64_t Y = 0; Y < Rows; ++Y) std::memcpy(&Px[static_cast<size_t>(Y * W)], Src.Bits + Y * SrcRow, static_cast<size_t>(W * 3));
    // A full tree has 511 nodes for 8 bits and 31 for 4, so the reserved space holds it without
    // regrowth.
    Tree.Nodes.reserve(size_t{2} << Bits);
    Tree.NewNode();
    SplitPixelBox(Px.data(), 0, static_cast<int64_t>(Px.size()), 0, Bits, 0, Tree, Pal, Step);
  }
  MapTrueColor(Src, Dst, UseFileMapping, Bits, [&](const uint8_t* Bgr) {
    const TNode* N = &Tree.Nodes[0];
    while (N->Kind != 3) N = &Tree.Nodes[Bgr[2 - N->Kind] <= N->Threshold ? N->Lower : N->Upper];
    return N->Index;
  });
  FinishReduced(Dst, Bits, Pal);
}

// --- dithering ---------------------------------------------------------------------------------
struct TLevels {
  int8_t Index[769];  // value -256..512 -> level index
  const uint8_t* Values;
};

// The bounds are inclusive and must ascend. With the red bounds 25 gives level 0, 26 gives level 1
// (51) and 100 gives level 2 (102). Values is kept as a pointer, so the array must outlive the
// result.
TLevels MakeLevels(const uint8_t* Values, std::initializer_list<int> UpperBounds) {
  TLevels L{};
  L.Values = Values;
  for (int V = -256; V <= 512; ++V) {
    int I = 0;
    for (int B : UpperBounds) {
      if (V <= B) break;
      ++I;
    }
    L.Index[V + 256] = static_cast<int8_t>(I);
  }
  return L;
}

const uint8_t RedLevels[6] = {0, 51, 102, 153, 204, 255};
const uint8_t GreenLevels[7] = {0, 43, 85, 128, 171, 214, 255};
const uint8_t BlueLevels[5] = {0, 64, 128, 192, 255};

// The colour of pixel X of a 1-, 4-, 8- or 24-bit row as blue, green, red.
void SourceColour(const TPxDIBInfos& Src, const uint8_t* Row, int64_t X, int (&Bgr)[3]) {
  const int Bits = Src.Header.biBitCount;
  if (Bits == 24) {
    Bgr[0] = Row[X * 3], Bgr[1] = Row[X * 3 + 1], Bgr[2] = Row[X * 3 + 2];
    return;
  }
  const TRGBQuad& C = Src.Colors[PixelIndex(Row, Bits, X)];
  Bgr[0] = C.rgbBlue, Bgr[1] = C.rgbGreen, Bgr[2] = C.rgbRed;
}

// Serpentine error diffusion; Choose turns a corrected colour (blue, green, red) into the
// output pixel and the colour it stands for.
template <typename ChooseFn, typename StoreFn>
void Diffuse(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping, int Bits, const char* Message,
             ChooseFn Choose, StoreFn Store) {
  const int SrcBits = Src.Header.biBitCount;
  if (SrcBits != 1 && SrcBits != 4 && SrcBits != 8 && SrcBits != 24) throw EPxDIBBadDIBType(Message);
  CheckSource(Src, SrcBits, BI_RGB, Message);
  const int64_t W = InfosWidth(Src), Rows = InfosRows(Src);
  const int64_t SrcRow = DibRowSize(SrcBits, W), DstRow = DibRowSize(Bits, W);
  BeginDest(Src, Dst, static_cast<uint64_t>(DstRow * Rows), UseFileMapping, true);
  struct TErr {
    int16_t C[3];
  };
  // One entry per column plus a zero entry at both ends. Writes go to X + 1, which runs from 1 to
  // W, so the end entries stay zero.
  std::vector<TErr> Cur(static_cast<size_t>(W + 2), TErr{{0, 0, 0}}), Prev(Cur);
  for (int64_t Y = 0; Y < Rows; ++Y) {
    // A copy is needed because this row overwrites Cur as it goes, while the old error behind X is
    // still to be read.
    Prev = Cur;
    int Last[3] = {0, 0, 0};
    const bool Forward = (Y & 1) == 0;
    const uint8_t* In = Src.Bits + Y * SrcRow;
    uint8_t* Out = Dst.Bits + Y * DstRow;
    for (int64_t K = 0; K < W; ++K) {
      const int64_t X = Forward ? K : W - 1 - K;
      const int64_t Behind = Forward ? X - 1 : X + 1;  // -1 and W hit the zero end entries
      int V[3];
      SourceColour(Src, In, X, V);
      int Corrected[3], Chosen[3];
      for (int C = 0; C < 3; ++C) {
        // The error is chosen minus wanted, so it is subtracted. The weights add up to 29 of 32,
        // so a little is dropped at each pixel. In black and white a first grey of 100 turns black
        // with error -100; the next one becomes 100 + 37 = 137, turns white and leaves 118.
        const int E = (12 * Prev[X + 1].C[C] + 12 * Last[C] + 5 * Prev[Behind + 1].C[C]) / 32;
        // The limits are those of the TLevels table. They also keep the error within -512 to 511,
        // which fits int16_t.
        Corrected[C] = std::clamp(V[C] - E, -256, 512);
      }
      // Choose fills Chosen, which the error below needs. X runs backwards on odd rows, so Store
      // must not rely on ascending X as StoreIndex does.
      Store(Out, X, Choose(Corrected, Chosen));
      for (int C = 0; C < 3; ++C) {
        Last[C] = Chosen[C] - Corrected[C];
        Cur[X + 1].C[C] = static_cast<int16_t>(Last[C]);
      }
    }
  }
  Dst.Header.biBitCount = static_cast<uint16_t>(Bits);
  Dst.Header.biCompression = BI_RGB;
  Dst.Header.biSizeImage = 0;
}

}  // namespace

// Low groups the pixels into at most 65536 cells before splitting; High splits the pixels
// themselves, which takes a second copy of the picture in memory. The bit count is also the
// splitting depth.
void ConvertTrueColorTo8BitRGBLow(const TPxDIBInfos& S, TPxDIBInfos& D, bool F, const TPxStep& Step) { ReduceLow(S, D, F, 8, Step); }
void ConvertTrueColorTo4BitRGBLow(const TPxDIBInfos& S, TPxDIBInfos& D, bool F, const TPxStep& Step) { ReduceLow(S, D, F, 4, Step); }
void ConvertTrueColorTo8BitRGBHigh(const TPxDIBInfos& S, TPxDIBInfos& D, bool F, const TPxStep& Step) { ReduceHigh(S, D, F, 8, Step); }
void ConvertTrueColorTo4BitRGBHigh(const TPxDIBInfos& S, TPxDIBInfos& D, bool F, const TPxStep& Step) { ReduceHigh(S, D, F, 4, Step); }

void Convert8BitRGBTo4BitRGB(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping, const TPxStep& Step) {
  const char* Message = "Convert8BitRGBTo4BitRGB: Invalid Bitcount or Compression";
  CheckSource(Src, 8, BI_RGB, Message);
  const int64_t W = InfosWidth(Src), Rows = InfosRows(Src);
  const int64_t SrcRow = DibRowSize(8, W), DstRow = DibRowSize(4, W);
  int64_t Count[256] = {};
  for (int64_t Y = 0; Y < Rows; ++Y) {
    const uint8_t* In = Src.Bits + Y * SrcRow;
    for (int64_t X = 0; X < W; ++X) ++Count[In[X]];
  }
  // Palette entries that no pixel uses get no cell and so do not affect the split. Entries of
  // equal colour pass through the same boxes and share one new index.
  std::vector<TCell> Cells;
  for (int I = 0; I < 256; ++I)
    if (Count[I] != 0)
      Cells.push_back(TCell{Src.Colors[I].rgbRed, Src.Colors[I].rgbGreen, Src.Colors[I].rgbBlue,
                            static_cast<int32_t>(Count[I]), I});
  TPalette Pal;
  // The depth is fixed, so colours can merge even when there are 16 or fewer: with one pixel each
  // of the greys 0, 1, 2, 4, 8, 16, 32, 64, 128 and 255, the splits at 51, 9, 3 and 1 leave 0 and
  // 1 in one box.
  SplitColorBox(Cells.data(), 0, static_cast<int64_t>(Cells.size()), 0, 4, Pal, Step);
  uint8_t Map[256] = {};
  for (const TCell& C : Cells) Map[C.Key] = static_cast<uint8_t>(C.Weight);
  BeginDest(Src, Dst, static_cast<uint64_t>(DstRow * Rows), UseFileMapping, true);
  for (int64_t Y = 0; Y < Rows; ++Y) {
    const uint8_t* In = Src.Bits + Y * SrcRow;
    uint8_t* Out = Dst.Bits + Y * DstRow;
    for (int64_t X = 0; X < W; ++X) StoreIndex(Out, 4, X, Map[In[X]]);
  }
  FinishReduced(Dst, 4, Pal);
}

void ConvertToHalftone(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping) {
  static const TLevels R = MakeLevels(RedLevels, {25, 76, 127, 178, 230});
  static const TLevels G = MakeLevels(GreenLevels, {21, 63, 106, 149, 192, 233});
  static const TLevels B = MakeLevels(BlueLevels, {31, 95, 159, 223});
  Diffuse(Src, Dst, UseFileMapping, 8, "ConvertToHalftone: Invalid Bitcount",
          [](const int (&V)[3], int (&Chosen)[3]) {
            const int BI = B.Index[V[0] + 256], GI = G.Index[V[1] + 256], RI = R.Index[V[2] + 256];
            Chosen[0] = B.Values[BI], Chosen[1] = G.Values[GI], Chosen[2] = R.Values[RI];
            // Red varies slowest and blue fastest, and the halftone palette must be in the same
            // order. A first pixel of grey 100 takes level 2 in all channels, red 102, green 85
            // and blue 128, and gives 70 + 10 + 2 = 82.
            return RI * 35 + GI * 5 + BI;
          },
          [](uint8_t* Row, int64_t X, int Out) { Row[X] = static_cast<uint8_t>(Out); });
  TPaletteEntry E[215];
  GetPaletteEntries(PxHalftonePalette(), 0, 215, E);
  for (int I = 0; I < 215; ++I) Dst.Colors[I] = TRGBQuad{E[I].peBlue, E[I].peGreen, E[I].peRed, 0};
  Dst.Header.biClrUsed = 215;
}

void ConvertToBlackWhite(const TPxDIBInfos& Src, TPxDIBInfos& Dst, bool UseFileMapping) {
  Diffuse(Src, Dst, UseFileMapping, 1, "ConvertToBlackWhite: Invalid Bitcount",
          [](const int (&V)[3], int (&Chosen)[3]) {
            // A sum of 384 is an average of 128. The choice is common to the three channels, but
            // each carries its own error on.
            const bool White = V[0] + V[1] + V[2] >= 384;
            Chosen[0] = Chosen[1] = Chosen[2] = White ? 255 : 0;
            return White ? 1 : 0;
          },
          [](uint8_t* Row, int64_t X, int Out) {
            // The leftmost pixel is the highest bit: X = 10 sets 0x20 in byte 1. Bits are added
            // and not cleared, so the block has to start zeroed.
            if (Out) Row[X >> 3] |= static_cast<uint8_t>(0x80 >> (X & 7));
          });
  Dst.Header.biClrUsed = 2;
  // The order must match the stored bit: 0 is black, 1 is white.
  Dst.Colors[0] = TRGBQuad{0, 0, 0, 0};
  Dst.Colors[1] = TRGBQuad{255, 255, 255, 0};
}

}  // namespace mq
