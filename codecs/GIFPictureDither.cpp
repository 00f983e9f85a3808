// Colour lookups and the ditherers: the serpentine walk, the error-diffusion kernels and the
// row loop that maps a 24-bit picture into palette indices. Every number here is fixed to the
// bit: 32-bit integer error sums, corrections rounded as (sum + divisor div 2) div divisor with
// truncation toward zero, channels clamped to 0..255.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "codecs/GIFPicture.h"

namespace mq {

// ---------------------------------------------------------------------------------------------
// Lookups.

TFastColorLookup::TFastColorLookup(HPALETTE Palette) : TColorLookup(Palette), Cache(std::make_unique<uint16_t[]>(32768)) {
  Colors = GetPaletteEntries(Palette, 0, 256, PaletteEntries);
  std::fill_n(Cache.get(), 32768, uint16_t{0xFFFF});
  for (int I = 0; I < 256; ++I) {
    const bool Used = I < Colors;
    Channels_[0][I] = Used ? PaletteEntries[I].peRed : 1000;
    Channels_[1][I] = Used ? PaletteEntries[I].peGreen : 1000;
    Channels_[2][I] = Used ? PaletteEntries[I].peBlue : 1000;
  }
  // An earlier entry owns the bucket of its own colour; later entries of that bucket share it.
  for (int I = 0; I < Colors; ++I) {
    const TPaletteEntry& E = PaletteEntries[I];
    const uint32_t Key = (E.peRed >> 3) | ((E.peGreen & 0xF8u) << 2) | ((E.peBlue & 0xF8u) << 7);
    if (Cache[Key] == 0xFFFF) Cache[Key] = static_cast<uint16_t>(I);
  }
}

// The entry with the smallest sum of channel differences, the first of equal ones (as a search
// from 30000 hex that keeps only a strictly smaller sum). The distances of all 256 entries are
// computed at once and then the smallest is looked for: both loops vectorise. An unused entry's
// distance is at least 2235, a used one's at most 765.
namespace {
// In 16 bits throughout, so that eight entries go in one step.
inline int16_t AbsDiff(int16_t A, int16_t B) {
  const int16_t D = static_cast<int16_t>(A - B);
  return D < 0 ? static_cast<int16_t>(-D) : D;
}
}  // namespace

uint16_t TFastColorLookup::Search(uint8_t Red, uint8_t Green, uint8_t Blue) const {
  if (Colors <= 0) return 0;
  int16_t D[256];
  const int16_t R = Red, G = Green, B = Blue;
  for (int I = 0; I < 256; ++I)
    D[I] = static_cast<int16_t>(AbsDiff(Channels_[0][I], R) + AbsDiff(Channels_[1][I], G) + AbsDiff(Channels_[2][I], B));
  int16_t Min = D[0];
  for (int I = 1; I < 256; ++I) Min = D[I] < Min ? D[I] : Min;
  // The first entry at that distance: eight at a time, then within the eight.
  using TEight = int16_t __attribute__((vector_size(16)));
  int Block = 0;
  for (;; Block += 8) {
    TEight V;
    std::memcpy(&V, D + Block, sizeof V);
    const TEight Hit = V == Min;
    uint64_t Half[2];
    std::memcpy(Half, &Hit, sizeof Half);
    if ((Half[0] | Half[1]) != 0) break;
  }
  int Best = Block;
  while (D[Best] != Min) ++Best;
  return static_cast<uint16_t>(Best);
}

// ---------------------------------------------------------------------------------------------
// The engines.

namespace {

inline int32_t Clamp255(int32_t V) { return V < 0 ? 0 : V > 255 ? 255 : V; }

// The correction an error sum makes: rounded, truncated toward zero.
inline int32_t Correction(int32_t Sum, int32_t Divisor) { return (Sum + Divisor / 2) / Divisor; }

// The rows of an error-diffusion ditherer: NextLine zeroes the current row and rotates it to the
// end, so the next row becomes current.
template <size_t N>
void RotateRows(std::vector<int32_t> (&Rows)[N]) {
  std::fill(Rows[0].begin(), Rows[0].end(), 0);
  for (size_t I = 0; I + 1 < N; ++I) std::swap(Rows[I], Rows[I + 1]);
}

}  // namespace

TDitherEngine::TDitherEngine(int32_t AWidth, TColorLookup* ALookup) : Lookup(ALookup), Width(AWidth) {}

uint8_t TDitherEngine::Dither(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) {
  const uint8_t Index = Lookup->Lookup(Red, Green, Blue, R, G, B);
  Column += Direction;
  return Index;
}

void TDitherEngine::NextLine() { EngineNextLine(); }

// Floyd-Steinberg in its running-sum form.
TFloydSteinbergDitherer::TFloydSteinbergDitherer(int32_t AWidth, TColorLookup* ALookup)
    : TDitherEngine(AWidth, ALookup), Errors(static_cast<size_t>(AWidth + 2) * 3, 0) {}

template <class L>
uint8_t TFloydSteinbergDitherer::Step(L& Lk, uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G,
                                      uint8_t& B) {
  int32_t* E = Errors.data() + Position * 3;
  const uint8_t In[3] = {Red, Green, Blue};
  for (int C = 0; C < 3; ++C) Current[C] = Clamp255(In[C] + (E[C] + Current[C] + 8) / 16);
  const uint8_t Index = Lk.Lookup(static_cast<uint8_t>(Current[0]), static_cast<uint8_t>(Current[1]),
                                  static_cast<uint8_t>(Current[2]), R, G, B);
  Column += Direction;
  const uint8_t Chosen[3] = {R, G, B};
  for (int C = 0; C < 3; ++C) {
    const int32_t Err = Current[C] - Chosen[C];
    Current[C] = Err;
    if (Err != 0) {
      E[C] = BelowPrev[C] + 3 * Err;
      BelowPrev[C] = BelowNext[C] + 5 * Err;
      BelowNext[C] = Err;
      Current[C] = 7 * Err;
    }
  }
  Position += Direction;
  return Index;
}

uint8_t TFloydSteinbergDitherer::Dither(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) {
  return Step(*Lookup, Red, Green, Blue, R, G, B);
}

void TFloydSteinbergDitherer::NextLine() {
  int32_t* E = Errors.data() + Position * 3;
  for (int C = 0; C < 3; ++C) {
    E[C] = BelowPrev[C];
    Current[C] = BelowNext[C] = BelowPrev[C] = 0;
  }
  EngineNextLine();
  Position = Direction == 1 ? 0 : Width + 1;
}

template <int N, int Margin>
TKernelDitherer<N, Margin>::TKernelDitherer(int32_t AWidth, TColorLookup* ALookup, int32_t ADivisor)
    : TDitherEngine(AWidth, ALookup), Divisor(ADivisor) {
  for (auto& R : Rows) R.assign(static_cast<size_t>(AWidth + 2 * Margin) * Lanes, 0);
}

template <int N, int Margin>
void TKernelDitherer<N, Margin>::NextLine() {
  RotateRows(Rows);
  EngineNextLine();
  Direction2 = 2 * Direction;
  Direction3 = 3 * Direction;
  Position = Direction == 1 ? Margin : Width - 1 + Margin;
}

// 1. each channel plus the correction of its sum at the current column, clamped; 2. the lookup
// (the column moves on); 3. the errors spread by the kernel (an error of 0 adds nothing); 4. the
// position moves on. At points at the current column's entry of every kernel row.
template <int N, int Margin>
template <class K, class L>
uint8_t TKernelDitherer<N, Margin>::PixelStep(L& Lk, int32_t* const* At, int32_t Dir, uint8_t Red, uint8_t Green,
                                              uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) const {
  // The kernel's own divisor (the same as Divisor) lets the compiler divide by a constant.
  constexpr int32_t D = K::Divisor;
  const int32_t V[3] = {Clamp255(Red + Correction(At[0][0], D)), Clamp255(Green + Correction(At[0][1], D)),
                        Clamp255(Blue + Correction(At[0][2], D))};
  const uint8_t Index =
      Lk.Lookup(static_cast<uint8_t>(V[0]), static_cast<uint8_t>(V[1]), static_cast<uint8_t>(V[2]), R, G, B);
  const TErrorLanes E = {V[0] - R, V[1] - G, V[2] - B, 0};
  SpreadError<K>(At, E, Dir * Lanes);
  return Index;
}

template <int N, int Margin>
template <class K, class L>
uint8_t TKernelDitherer<N, Margin>::KernelStep(L& Lk, uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G,
                                               uint8_t& B) {
  int32_t* At[N];
  for (int Row = 0; Row < N; ++Row) At[Row] = Rows[Row].data() + Position * Lanes;
  const uint8_t Index = PixelStep<K>(Lk, At, Direction, Red, Green, Blue, R, G, B);
  Column += Direction;
  Position += Direction;
  return Index;
}

// The same sums as pixel by pixel, with fewer trips to memory: what the row's pixels add is
// gathered in a window of registers per kernel row (Acc[r][k] for the entry k - Margin columns
// from the current one) and added to an entry once no later pixel of the row adds to it. The
// current row's entry gets its share when its pixel is reached (its window is kept per channel,
// as the next pixel waits for it), the rows below theirs Margin columns later, and what is left
// goes to memory after the row; the arrays then hold exactly what the pixel-by-pixel walk leaves.
template <int N, int Margin>
template <class K, class L>
void TKernelDitherer<N, Margin>::KernelRow(L& Lk, const uint8_t* In, uint8_t* Out) {
  static_assert(K::Rows == N && K::Margin == Margin);
  constexpr int S = 2 * Margin + 1;
  constexpr int32_t D = K::Divisor;
  int32_t Col = Column, Pos = Position;
  const int32_t Dir = Direction, W = Width, Step = Dir * Lanes;
  int32_t* At[N];
  for (int Row = 0; Row < N; ++Row) At[Row] = Rows[Row].data() + Pos * Lanes;
  int32_t Cur[3][S] = {};      // the current row's window, per channel
  TErrorLanes Acc[N][S] = {};  // the rows below (row 0 unused)
  uint8_t R, G, B;
  while (Col >= 0 && Col < W) {
    const uint8_t* P = In + int64_t{Col} * 3;
    const int32_t Sum[3] = {At[0][0] + Cur[0][Margin], At[0][1] + Cur[1][Margin], At[0][2] + Cur[2][Margin]};
    const int32_t V[3] = {Clamp255(P[2] + Correction(Sum[0], D)), Clamp255(P[1] + Correction(Sum[1], D)),
                          Clamp255(P[0] + Correction(Sum[2], D))};
    Out[Col] = Lk.Lookup(static_cast<uint8_t>(V[0]), static_cast<uint8_t>(V[1]), static_cast<uint8_t>(V[2]), R, G, B);
    const int32_t E[3] = {V[0] - R, V[1] - G, V[2] - B};
    At[0][0] = Sum[0], At[0][1] = Sum[1], At[0][2] = Sum[2];
    for (int C = 0; C < 3; ++C) {
      for (int K2 = 0; K2 + 1 < S; ++K2) Cur[C][K2] = Cur[C][K2 + 1];
      Cur[C][S - 1] = 0;
      for (int K2 = Margin; K2 + 1 < S; ++K2) Cur[C][K2] += K::Weights[0][K2 + 1] * E[C];
    }
    const TErrorLanes EL = {E[0], E[1], E[2], 0};
    for (int Row = 1; Row < N; ++Row) {
      for (int K2 = 0; K2 < S; ++K2)
        if (K::Weights[Row][K2] != 0) Acc[Row][K2] += K::Weights[Row][K2] * EL;
      int32_t* Done = At[Row] - Margin * Step;
      StoreLanes(Done, LoadLanes(Done) + Acc[Row][0]);
      for (int K2 = 0; K2 + 1 < S; ++K2) Acc[Row][K2] = Acc[Row][K2 + 1];
      Acc[Row][S - 1] = TErrorLanes{};
    }
    for (int Row = 0; Row < N; ++Row) At[Row] += Step;
    Col += Dir;
    Pos += Dir;
  }
  // What the row gave entries that no pixel of it reached: the current row's entries beyond its
  // end, and the last entries of the rows below.
  for (int K2 = Margin; K2 + 1 < S; ++K2) {
    int32_t* Entry = At[0] + (K2 - Margin) * Step;
    for (int C = 0; C < 3; ++C) Entry[C] += Cur[C][K2];
  }
  for (int Row = 1; Row < N; ++Row)
    for (int K2 = 0; K2 + 1 < S; ++K2) {
      int32_t* Entry = At[Row] + (K2 - Margin) * Step;
      StoreLanes(Entry, LoadLanes(Entry) + Acc[Row][K2]);
    }
  Column = Col;
  Position = Pos;
}

template <class K>
uint8_t T5by3KernelDitherer<K>::Dither(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) {
  return Step(*Lookup, Red, Green, Blue, R, G, B);
}

template <class K>
void T5by3KernelDitherer<K>::Distribute(int32_t* CurrentRow, int32_t* NextRow, int32_t* RowAfter, int32_t Error) {
  int32_t* const Rows3[3] = {CurrentRow, NextRow, RowAfter};
  SpreadError<K>(Rows3, Error, Direction * Lanes);
}

template <class K, int N, int Margin>
uint8_t TWideKernelDitherer<K, N, Margin>::Dither(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G,
                                                  uint8_t& B) {
  return Step(*this->Lookup, Red, Green, Blue, R, G, B);
}

template class TKernelDitherer<3, 2>;
template class TKernelDitherer<2, 2>;
template class TKernelDitherer<4, 3>;
template class T5by3KernelDitherer<TStuckiKernel>;
template class T5by3KernelDitherer<TSierraKernel>;
template class T5by3KernelDitherer<TJaJuNiKernel>;
template class TWideKernelDitherer<TBurkesKernel, 2, 2>;
template class TWideKernelDitherer<TSteveArcheKernel, 4, 3>;

// ---------------------------------------------------------------------------------------------
// The row loop.

namespace {

// Step(Red, Green, Blue) gives the index of one pixel and moves the ditherer's column.
template <class D, class S>
void RunRows(D& Ditherer, const S& Step, TDIB& Source, TDIB& Result, int32_t Width, int32_t Height) {
  for (int32_t Row = 0; Row < Height; ++Row) {
    const uint8_t* In = Source.GetScanline(Row);
    uint8_t* Out = Result.GetScanline(Row);
    while (Ditherer.Column >= 0 && Ditherer.Column < Width) {
      const int32_t X = Ditherer.Column;
      const uint8_t* P = In + int64_t{X} * 3;
      Out[X] = Step(P[2], P[1], P[0]);
    }
    Ditherer.NextLine();
  }
}

template <class D, class L>
void RunKernel(TDitherEngine& Ditherer, L& Lk, TDIB& Source, TDIB& Result, int32_t Width, int32_t Height) {
  D& Dt = static_cast<D&>(Ditherer);
  uint8_t R, G, B;
  RunRows(Dt, [&](uint8_t Red, uint8_t Green, uint8_t Blue) { return Dt.Step(Lk, Red, Green, Blue, R, G, B); },
          Source, Result, Width, Height);
}

// The kernel ditherers walk a whole row at a time.
template <class D, class L>
void RunKernelRows(TDitherEngine& Ditherer, L& Lk, TDIB& Source, TDIB& Result, int32_t Height) {
  D& Dt = static_cast<D&>(Ditherer);
  for (int32_t Row = 0; Row < Height; ++Row) {
    Dt.Row(Lk, Source.GetScanline(Row), Result.GetScanline(Row));
    Dt.NextLine();
  }
}

template <class L>
void RunWithLookup(TDitherEngine& Ditherer, L& Lk, TDIB& Source, TDIB& Result, int32_t Width, int32_t Height) {
  const std::type_info& T = typeid(Ditherer);
  if (T == typeid(TStuckiDitherer))
    RunKernelRows<TStuckiDitherer>(Ditherer, Lk, Source, Result, Height);
  else if (T == typeid(TSierraDitherer))
    RunKernelRows<TSierraDitherer>(Ditherer, Lk, Source, Result, Height);
  else if (T == typeid(TJaJuNiDitherer))
    RunKernelRows<TJaJuNiDitherer>(Ditherer, Lk, Source, Result, Height);
  else if (T == typeid(TSteveArcheDitherer))
    RunKernelRows<TSteveArcheDitherer>(Ditherer, Lk, Source, Result, Height);
  else if (T == typeid(TBurkesDitherer))
    RunKernelRows<TBurkesDitherer>(Ditherer, Lk, Source, Result, Height);
  else if (T == typeid(TFloydSteinbergDitherer))
    RunKernel<TFloydSteinbergDitherer>(Ditherer, Lk, Source, Result, Width, Height);
  else if (T == typeid(TDitherEngine)) {
    uint8_t R, G, B;
    RunRows(
        Ditherer,
        [&](uint8_t Red, uint8_t Green, uint8_t Blue) {
          const uint8_t I = Lk.Lookup(Red, Green, Blue, R, G, B);
          Ditherer.Column += Ditherer.Direction;
          return I;
        },
        Source, Result, Width, Height);
  } else {
    uint8_t R, G, B;
    RunRows(
        Ditherer, [&](uint8_t Red, uint8_t Green, uint8_t Blue) { return Ditherer.Dither(Red, Green, Blue, R, G, B); },
        Source, Result, Width, Height);
  }
}

}  // namespace

void DitherRows(TDitherEngine& Ditherer, TColorLookup& Lookup, TDIB& Source, TDIB& Result, int32_t Width,
                int32_t Height) {
  const std::type_info& T = typeid(Lookup);
  if (T == typeid(TFastColorLookup))
    RunWithLookup(Ditherer, static_cast<TFastColorLookup&>(Lookup), Source, Result, Width, Height);
  else if (T == typeid(TNetscapeColorLookup))
    RunWithLookup(Ditherer, static_cast<TNetscapeColorLookup&>(Lookup), Source, Result, Width, Height);
  else if (T == typeid(TGrayScaleLookup))
    RunWithLookup(Ditherer, static_cast<TGrayScaleLookup&>(Lookup), Source, Result, Width, Height);
  else if (T == typeid(TMonochromeLookup))
    RunWithLookup(Ditherer, static_cast<TMonochromeLookup&>(Lookup), Source, Result, Width, Height);
  else
    RunWithLookup(Ditherer, Lookup, Source, Result, Width, Height);
}

}  // namespace mq
