/*
 * Locates the parts of a MAG file and converts its palette to and from a system palette, keeping
 * no state between calls. The position from ParseMagHeader is where the caller takes the
 * TMagHeader from; nothing here fills one. Bit 7 of its ScreenMode then decides colour count,
 * palette size and flag width alike, so the same header must go to every later call.
 */
#include "readers/MagTypes.h"

#include <algorithm>
#include <cstring>

namespace mq {

int64_t ParseMagHeader(const uint8_t* Data, uint64_t Size, TMagFileStart& FileStart, std::string& Comment) {
  std::memset(FileStart, 0, sizeof FileStart);
  if (Size > 0) std::memcpy(FileStart, Data, static_cast<size_t>(std::min<uint64_t>(Size, MagFileStartSize)));
  Comment.clear();
  if (Size < MagSignatureSize || std::memcmp(Data, MagSignature, MagSignatureSize) != 0) return MagNotMag;
  // At exactly 32 bytes there is no room even for the end byte.
  if (Size <= MagFileStartSize) return MagNoCommentEnd;
  const uint8_t* First = Data + MagFileStartSize;
  const uint8_t* End = static_cast<const uint8_t*>(std::memchr(First, MagCommentEnd, static_cast<size_t>(Size - MagFileStartSize)));
  if (End == nullptr) return MagNoCommentEnd;
  Comment.assign(reinterpret_cast<const char*>(First), static_cast<size_t>(End - First));
  // An empty comment has its end byte at offset 32 and gives 33; the result can equal Size, with
  // no header bytes behind it.
  return End - Data + 1;
}

bool MagIs256Colours(const TMagHeader& Header) { return (Header.ScreenMode & 0x80) != 0; }

int MagColourCount(const TMagHeader& Header) { return MagIs256Colours(Header) ? 256 : 16; }

int MagFlagPixels(const TMagHeader& Header) { return MagIs256Colours(Header) ? 4 : 8; }

int64_t MagWidth(const TMagHeader& Header) {
  const int64_t P = MagFlagPixels(Header);
  const int64_t X1 = Header.X1, X2 = Header.X2;
  // With 16 colours, X1 = 5 and X2 = 20 widen to 0 and 23, giving 24.
  return (X2 - X2 % P + P - 1) - (X1 - X1 % P) + 1;
}

int64_t MagHeight(const TMagHeader& Header) { return int64_t{Header.Y2} - Header.Y1 + 1; }

int64_t ReadMagPalette(const uint8_t* Data, uint64_t Size, uint64_t Position, const TMagHeader& Header,
                       std::vector<TMagTriple>& Triples) {
  const uint64_t Bytes = uint64_t(MagColourCount(Header)) * sizeof(TMagTriple);
  // Testing Position first keeps the unsigned subtraction from wrapping; on failure Triples stays
  // untouched.
  if (Position > Size || Size - Position < Bytes) return -1;
  Triples.resize(static_cast<size_t>(MagColourCount(Header)));
  std::memcpy(Triples.data(), Data + Position, static_cast<size_t>(Bytes));
  return static_cast<int64_t>(Position + Bytes);
}

HPALETTE MagPaletteToPalette(const TMagHeader& Header, const std::vector<TMagTriple>& Triples) {
  std::vector<TPaletteEntry> Entries(static_cast<size_t>(MagColourCount(Header)));
  for (size_t I = 0; I < Entries.size() && I < Triples.size(); ++I)
    Entries[I] = TPaletteEntry{Triples[I].Red, Triples[I].Green, Triples[I].Blue, 0};
  return CreatePalette(Entries.data(), static_cast<int>(Entries.size()));
}

void PaletteToMagPalette(const TMagHeader& Header, HPALETTE Palette, std::vector<TMagTriple>& Triples) {
  const int N = MagColourCount(Header);
  std::vector<TPaletteEntry> Entries(static_cast<size_t>(N));
  // A shorter palette leaves the remaining entries at their initial zeros.
  GetPaletteEntries(Palette, 0, N, Entries.data());
  Triples.assign(static_cast<size_t>(N), TMagTriple{});
  for (int I = 0; I < N; ++I) Triples[I] = TMagTriple{Entries[I].peGreen, Entries[I].peRed, Entries[I].peBlue};
}

}  // namespace mq
