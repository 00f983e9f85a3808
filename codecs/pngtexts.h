// The PNG image class's message texts, by their resource numbers.
#pragma once

#include <string>

namespace mq {

constexpr int EPNGMissingMultipleIDATText = 65200;
constexpr int EPNGZLIBErrorText = 65201;
constexpr int EPNGInvalidPaletteText = 65202;
constexpr int EPNGInvalidFileHeaderText = 65203;
constexpr int EPNGIHDRNotFirstText = 65204;
constexpr int EPNGSizeExceedsText = 65205;
constexpr int EPNGInvalidPaletteIndexText = 65206;
constexpr int EPNGUnknownCriticalChunkText = 65207;
constexpr int EPNGUnknownCompressionText = 65208;
constexpr int EPNGUnknownInterlaceText = 65209;
constexpr int EPNGCannotAssignChunkText = 65210;
constexpr int EPNGUnexpectedEndText = 65211;
constexpr int EPNGNoImageDataText = 65212;
constexpr int EPNGOutMemoryText = 65213;
constexpr int EPNGHeaderNotPresentText = 65214;
constexpr int EPNGInvalidNewSizeText = 65215;
constexpr int EPNGInvalidCRCText = 65230;
constexpr int EPNGInvalidIHDRText = 65231;

// The text of a resource number; empty for a number that has none.
std::string PngText(int Id);

}  // namespace mq
