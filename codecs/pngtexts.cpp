/*
 * Turns a message number into its English text through a single switch over the header's
 * constants. Nothing is stored or looked up at run time, so the result depends on the number alone
 * and calls may come in any order.
 */
#include "codecs/pngtexts.h"

namespace mq {

// Takes a plain int, so a caller can pass any number. Each call builds a new string that the
// caller owns.
std::string PngText(int Id) {
  switch (Id) {
    case EPNGMissingMultipleIDATText:
      return "This \"Portable Network Graphics\" image is invalid because it has missing image parts.";
    // The text ends after the label and its space, and nothing is filled in here: the description
    // itself has to be appended to the returned string.
    case EPNGZLIBErrorText:
      return "Could not decompress the image because it contains invalid compressed data.\r\n Description: ";
    case EPNGInvalidPaletteText: return "The \"Portable Network Graphics\" image contains an invalid palette.";
    // Adjacent literals are joined with nothing between them, so the space that ends the first
    // piece is what separates "an" from "invalid". Keep it when rewrapping these texts.
    case EPNGInvalidFileHeaderText:
      return "The file being readed is not a valid \"Portable Network Graphics\" image because it contains an "
             "invalid header. This file may be corruped, try obtaining it again.";
    case EPNGIHDRNotFirstText:
      return "This \"Portable Network Graphics\" image is not supported or it might be invalid.\r\n(IHDR chunk is "
             "not the first)";
    // The limit is spelled out in the text, not taken from a constant, so it does not follow a
    // change made elsewhere.
    case EPNGSizeExceedsText:
      return "This \"Portable Network Graphics\" image is not supported because either it's width or height "
             "exceeds the maximum size, which is 65535 pixels length.";
    case EPNGInvalidPaletteIndexText: return "There is no such palette entry.";
    case EPNGUnknownCriticalChunkText:
      return "This \"Portable Network Graphics\" image contains an unknown critical part which could not be "
             "decoded.";
    case EPNGUnknownCompressionText:
      return "This \"Portable Network Graphics\" image is encoded with an unknown compression scheme which could "
             "not be decoded.";
    case EPNGUnknownInterlaceText:
      return "This \"Portable Network Graphics\" image uses an unknown interlace scheme which could not be "
             "decoded.";
    case EPNGCannotAssignChunkText: return "The chunks must be compatible to be assigned.";
    case EPNGUnexpectedEndText:
      return "This \"Portable Network Graphics\" image is invalid because the decoder found an unexpected end of "
             "the file.";
    case EPNGNoImageDataText: return "This \"Portable Network Graphics\" image contains no data.";
    case EPNGOutMemoryText:
      return "Some operation could not be performed because the system is out of resources. Close some windows "
             "and try again.";
    case EPNGHeaderNotPresentText:
      return "This operation is not valid because the current image contains no valid header.";
    case EPNGInvalidNewSizeText: return "The new size provided for image resizing is invalid.";
    case EPNGInvalidCRCText:
      return "This \"Portable Network Graphics\" image is not valid because it contains invalid pieces of data "
             "(crc error)";
    case EPNGInvalidIHDRText:
      return "The \"Portable Network Graphics\" image could not be loaded because one of its main piece of data "
             "(ihdr) might be corrupted";
    // Numbers between the two runs of constants land here too: 65215 has a text, 65216 to 65229
    // give an empty string, and 65230 has one again. A constant added to the header without a case
    // also ends here, with no compile error.
    default: return {};
  }
}

}  // namespace mq
