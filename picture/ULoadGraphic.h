// The program's vocabulary of image formats and the recognition of a file's format by its
// content (never by its extension).
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Classes.h"

namespace mq {

class TPxDIB;

using TLGGraphicFormatID = uint8_t;
enum : TLGGraphicFormatID {
  gfBMP = 0,
  gfICO = 1,
  gfWMF = 2,
  gfEMF = 3,
  gfJPG = 4,
  gfGIF = 5,
  gfPNG = 6,
  gfTIF = 7,
  gfJPGExif = 8,
  gfPCD = 9,
  gfPSD = 10,
  gfPSP = 11,
  gfPCX = 12,
  gfCEL = 13,
  gfCUT = 14,
  gfEPS = 15,
  gfPPM = 16,
  gfRLA = 17,
  gfSGI = 18,
  gfTGA = 19,
  gfMAG = 20,
  gfUnrecognised = 21,
};

struct TLGRecordGraphicFormatInformation {
  uint8_t FormatID = gfUnrecognised;
  std::string ShortName;
  std::string Extensions;
  std::string Description;
};

// The table's rows in order, the end row (ID 21) last.
constexpr int GraphicFormatTableRows = 22;
const TLGRecordGraphicFormatInformation& GraphicFormatTableRow(int Index);

// The format of a file from its first bytes; any failure to open or read gives 21, and is
// raised again when Reraise is true.
TLGGraphicFormatID DetectFileFormat(const std::string& FileName, bool Reraise);
// The same on a stream positioned anywhere: every test reads from offset 0.
TLGGraphicFormatID DetectStreamFormat(TStream& Stream);
// The row of ID, or the empty row of ID 21 for an ID not in the table.
void GetFormatInformation(TLGGraphicFormatID ID, TLGRecordGraphicFormatInformation& Info);

// The reader road: the readers' registry is asked last by detection, and loads what the
// imaging layer cannot. Until the registry is built there is no reader: IsReaderStream answers
// false and LoadByDetectedFormat fails.
bool IsReaderStream(TStream& Stream, TLGGraphicFormatID& ID);
bool LoadByDetectedFormat(TPxDIB& Target, const std::string& FileName);

}  // namespace mq
