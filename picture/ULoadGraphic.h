// The program's vocabulary of image formats and the recognition of a file's format by its
// content (never by its extension).
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Classes.h"

namespace mq {

class TPxDIB;
struct TReaderGraphicClassInfo;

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

// The reader road. Detection asks the readers' registry last: IsReaderStream answers whether
// one of its readers accepts the stream (from offset 0), with that reader's format ID (21 for a
// reader the table does not know). LoadByDetectedFormat reads what the imaging layer cannot:
// PCX through the second PCX reader (then the registry's), MAG through the MAG image, every
// other recognised format through the registry's reader chosen by content. The three reader
// steps log a reader's failure at level "Exception" and answer false; none of them raises for a
// bad file.
bool IsReaderStream(TStream& Stream, TLGGraphicFormatID& ID);
TLGGraphicFormatID ReaderClassToFormatID(const TReaderGraphicClassInfo* Class);
bool LoadByDetectedFormat(TPxDIB& Target, const std::string& FileName);
bool LoadPcxFile(TPxDIB& Target, const std::string& FileName);
bool LoadMagFile(TPxDIB& Target, const std::string& FileName);
bool LoadReaderFile(TPxDIB& Target, const std::string& FileName);

}  // namespace mq
