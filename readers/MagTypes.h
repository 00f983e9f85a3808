// The MAG file layout: the file start with its signature and user name, the comment, the 32-byte
// header, the green-red-blue palette, and the geometry of units and flags. Pure functions over
// the file's bytes; every read is bounded by the size of the data given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/Graphics.h"

namespace mq {

constexpr char MagSignature[] = "MAKI02  ";  // eight bytes, two blanks
constexpr int MagSignatureSize = 8;
constexpr int MagFileStartSize = 32;
constexpr int MagHeaderSize = 32;
constexpr uint8_t MagCommentEnd = 0x1A;

using TMagFileStart = uint8_t[MagFileStartSize];

#pragma pack(push, 1)
struct TMagHeader {
  uint8_t Head;          // 0
  uint8_t Machine;
  uint8_t MachineFlags;
  uint8_t ScreenMode;    // bit 7: 256 colours (else 16); bit 0 kept as it is
  uint16_t X1;           // left
  uint16_t Y1;           // top
  uint16_t X2;           // right
  uint16_t Y2;           // bottom
  uint32_t FlagAOffset;  // from the header's first byte, as are the two below
  uint32_t FlagBOffset;
  uint32_t FlagBSize;
  uint32_t PixelOffset;
  uint32_t PixelSize;
};
#pragma pack(pop)
static_assert(sizeof(TMagHeader) == MagHeaderSize);

// One palette entry as the file stores it.
struct TMagTriple {
  uint8_t Green = 0;
  uint8_t Red = 0;
  uint8_t Blue = 0;
  bool operator==(const TMagTriple&) const = default;
};
static_assert(sizeof(TMagTriple) == 3);

// A flag f (1..15) copies the unit DY rows up and DX units to the left; 0 takes the next unit
// from the pixel data. A unit is two bytes: four pixels of 16 colours or two of 256.
constexpr uint8_t MagCopyDY[16] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 4, 4, 4, 8, 8, 8, 16};
constexpr uint8_t MagCopyDX[16] = {0, 1, 2, 4, 0, 1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0};

// ParseMagHeader's answers other than a position.
constexpr int64_t MagNotMag = -1;        // the first eight bytes are not the signature
constexpr int64_t MagNoCommentEnd = -2;  // the comment never ends

// Copies the first 32 bytes (zeros behind a shorter file) to FileStart; with the signature,
// Comment takes the bytes from offset 32 up to the byte 1A hex, and the answer is the position
// after that byte: where the header starts.
int64_t ParseMagHeader(const uint8_t* Data, uint64_t Size, TMagFileStart& FileStart, std::string& Comment);

bool MagIs256Colours(const TMagHeader& Header);
int MagColourCount(const TMagHeader& Header);  // 16 or 256
// Pixels a flag byte covers: 8 for 16 colours, 4 for 256.
int MagFlagPixels(const TMagHeader& Header);
// Width rounded out to whole flag bytes on both sides, and height; 0 or less for a right edge
// left of the left one or a bottom above the top.
int64_t MagWidth(const TMagHeader& Header);
int64_t MagHeight(const TMagHeader& Header);

// The 16 or 256 triples at Position; the answer is the position behind them, or -1 when the
// data ends first.
int64_t ReadMagPalette(const uint8_t* Data, uint64_t Size, uint64_t Position, const TMagHeader& Header,
                       std::vector<TMagTriple>& Triples);
// A palette of 16 or 256 entries from the triples (missing triples read black); the caller owns it.
HPALETTE MagPaletteToPalette(const TMagHeader& Header, const std::vector<TMagTriple>& Triples);
// The reverse: 16 or 256 triples from the palette's entries (black beyond its end).
void PaletteToMagPalette(const TMagHeader& Header, HPALETTE Palette, std::vector<TMagTriple>& Triples);

}  // namespace mq
