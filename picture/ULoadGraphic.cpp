/*
 * Recognises an image format from a file's leading bytes and loads the picture through a reader
 * that suits it. DetectFileFormat opens the file and DetectStreamFormat runs the signature tests
 * in a fixed order, strong marks before weak ones, with the readers' registry asked last.
 * LoadByDetectedFormat turns the resulting ID into a choice of reader. The loaders all pass
 * through LoadThrough, which differs between them just in the factory it is given and turns a
 * reader's exception into a log entry and false.
 */
#include "picture/ULoadGraphic.h"

#include <cstring>
#include <functional>
#include <memory>

#include "picture/PxDIB.h"
#include "picture/PxStream.h"
#include "platform/core/ByteOrder.h"
#include "readers/GraphicReaders.h"
#include "readers/Mag.h"
#include "readers/Pcxctrl.h"
#include "support/UApplicationCommon.h"

namespace mq {

namespace {

// A row's index equals its FormatID, and the end row with the empty strings doubles as the answer
// for unknown IDs. A new format must keep both properties and raise GraphicFormatTableRows.
const TLGRecordGraphicFormatInformation Table[GraphicFormatTableRows] = {
    {gfBMP, "BMP", "bmp,dib", "Windows Bitmap"},
    {gfICO, "ICO", "ico", "Windows Icon file"},
    {gfWMF, "WMF", "wmf", "Windows Meta File"},
    {gfEMF, "EMF", "emf", "Windows Enhanced Metafile"},
    {gfJPG, "JPG", "jpg,jpeg,jpe,jfif", "Joint Photographic Experts Group"},
    {gfGIF, "GIF", "gif", "Graphic Interchange Format"},
    {gfPNG, "PNG", "png", "Portable Network Graphic"},
    {gfTIF, "TIF", "tiff,tif", "Tagged Image Format"},
    {gfJPGExif, "JPG", "jpg,jpeg,jpe,jfif", "Exchangeable Image File Format"},
    {gfPCD, "PCD", "pcd", "Kodak Photo-CD"},
    {gfPSD, "PSD", "psd,pdd", "Photoshop"},
    {gfPSP, "PSP", "psp", "Paintshop Pro"},
    {gfPCX, "PCX", "pcx,pcc", "ZSoft Paintbrush"},
    {gfCEL, "CEL", "cel,pic", "Autodesk"},
    {gfCUT, "CUT", "cut", "Dr.Halo"},
    {gfEPS, "EPS", "eps", "Enhanced Postscript"},
    {gfPPM, "PPM", "ppm,pgm,pbm", "Portable Pixel Map"},
    {gfRLA, "RLA", "rla,rpf", "Alias/Wavefront"},
    {gfSGI, "SGI", "sgi,rgb, bw", "SGI true color"},
    {gfTGA, "TGA", "tga,vst,isb,vda,win", "Truevision"},
    {gfMAG, "MAG", "mag", "MAKIchan Graphic loader"},
    {gfUnrecognised, "", "", ""},
};

// Every test reads its bytes from offset 0 into a zeroed buffer: a short file leaves zeros.
void Peek(TStream& S, uint8_t* Buf, int Count) {
  // Callers use one buffer for several tests, so clearing also removes what the previous test left
  // there.
  std::memset(Buf, 0, static_cast<size_t>(Count));
  S.Seek(0, TSeekOrigin::soBeginning);
  int64_t Got = 0;
  // Read may deliver less than asked, so the loop goes on until Count bytes are in or the stream
  // gives nothing more.
  while (Got < Count) {
    int64_t N = S.Read(Buf + Got, Count - Got);
    if (N <= 0) break;
    Got += N;
  }
}

// ID is written only when the answer is true; the caller's value survives a false.
bool IsMetafile(TStream& S, TLGGraphicFormatID& ID) {
  uint8_t B[100];
  const int64_t Here = S.Position();
  if (S.Size() - Here > 100) {
    Peek(S, B, 100);
    S.Seek(Here, TSeekOrigin::soBeginning);
    // Read as little-endian, the constant at offset 40 is the bytes 0x20, 'E', 'M', 'F'; the first
    // field must be 1 as well.
    if (GetLE32(B) == 1 && GetLE32(B + 40) == 0x464D4520u) {
      ID = gfEMF;
      return true;
    }
  }
  Peek(S, B, 22);
  if (GetLE32(B) == 0x9AC6CDD7u) {
    uint16_t Sum = 0;
    // The ten words in bytes 0 to 19 are XORed and must equal the word at offset 20, hence the 22
    // bytes fetched. The leading key alone is not enough.
    for (int I = 0; I < 10; ++I) Sum ^= GetLE16(B + 2 * I);
    if (GetLE16(B + 20) == Sum) {
      ID = gfWMF;
      return true;
    }
  }
  return false;
}

bool IsGif(const uint8_t* B) {
  // Letters match in either case: 'G' is 0x47 and 'g' is 0x67, 32 apart.
  auto Is = [](uint8_t C, char Upper) { return C == Upper || C == Upper + ('a' - 'A'); };
  return Is(B[0], 'G') && Is(B[1], 'I') && Is(B[2], 'F') && B[3] == '8' && (B[4] == '7' || B[4] == '9') &&
         Is(B[5], 'A');
}

}  // namespace

const TLGRecordGraphicFormatInformation& GraphicFormatTableRow(int Index) {
  return Table[(Index >= 0 && Index < GraphicFormatTableRows) ? Index : GraphicFormatTableRows - 1];
}

TLGGraphicFormatID DetectStreamFormat(TStream& S) {
  TLGGraphicFormatID ID = gfUnrecognised;
  if (IsMetafile(S, ID)) return ID;
  uint8_t B[18];
  Peek(S, B, 18);
  // Two letters are a weak mark, so the info header's size at offset 14 must also be 40 or 12.
  if (B[0] == 'B' && B[1] == 'M' && (GetLE32(B + 14) == 40 || GetLE32(B + 14) == 12)) return gfBMP;
  Peek(S, B, 4);
  // FF D8 settles JPEG; the next two bytes only choose between the IDs, FF E1 giving gfJPGExif and
  // FF E0 gfJPG.
  if (B[0] == 0xFF && B[1] == 0xD8) return (B[2] == 0xFF && B[3] == 0xE1) ? gfJPGExif : gfJPG;
  Peek(S, B, 6);
  if (IsGif(B)) return gfGIF;
  Peek(S, B, 8);
  // The number 42 is stored in the byte order that the first two letters announce: 2A 00 after II,
  // 00 2A after MM.
  if ((B[0] == 'I' && B[1] == 'I' && GetLE16(B + 2) == 42) || (B[0] == 'M' && B[1] == 'M' && ((B[2] << 8) | B[3]) == 42))
    return gfTIF;
  static const uint8_t PngSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (std::memcmp(B, PngSig, 8) == 0) return gfPNG;
  Peek(S, B, 4);
  // PCX has just one fixed byte, so the three that follow must also hold plausible values for
  // version, encoding and bits per pixel.
  if (B[0] == 0x0A && B[1] != 1 && B[1] < 6 && B[2] <= 1 && (B[3] == 1 || B[3] == 2 || B[3] == 4 || B[3] == 8))
    return gfPCX;
  Peek(S, B, 7);
  if (std::memcmp(B, "PCD_OPA", 7) == 0) return gfPCD;
  Peek(S, B, 8);
  if (std::memcmp(B, "MAKI02  ", 8) == 0) return gfMAG;
  Peek(S, B, 6);
  // This looks at nothing but the word at offset 2, so it has to stay behind the signature tests.
  // An EMF begins 01 00 00 00, its word there is 0, and it would be taken for an icon if this came
  // first.
  if (GetLE16(B + 2) < 2) return gfICO;
  if (IsReaderStream(S, ID)) return ID;
  return gfUnrecognised;
}

TLGGraphicFormatID DetectFileFormat(const std::string& FileName, bool Reraise) {
  try {
    TFileStream File(FileName, fmOpenRead | fmShareDenyNone);
    // Buffered is built on File, so it is declared second and destroyed first.
    TPxBufferedStream Buffered(File, 64);
    return DetectStreamFormat(Buffered);
  } catch (...) {
    if (Reraise) throw;
    return gfUnrecognised;
  }
}

void GetFormatInformation(TLGGraphicFormatID ID, TLGRecordGraphicFormatInformation& Info) {
  for (const auto& Row : Table) {
    // The end row is not matched in the loop; a request for gfUnrecognised gets the same row from
    // the fallback below.
    if (Row.FormatID == gfUnrecognised) break;
    if (Row.FormatID == ID) {
      Info = Row;
      return;
    }
  }
  Info = Table[GraphicFormatTableRows - 1];
}

bool IsReaderStream(TStream& Stream, TLGGraphicFormatID& ID) {
  // The signature tests leave the stream at varying places, so it is rewound before the registry
  // looks at it.
  Stream.Seek(0, TSeekOrigin::soBeginning);
  TReaderGraphicClass Class = GraphicFormatList().ClassByContent(Stream);
  if (Class == nullptr) return false;
  ID = ReaderClassToFormatID(Class);
  return true;
}

TLGGraphicFormatID ReaderClassToFormatID(const TReaderGraphicClassInfo* Class) {
  const struct {
    TReaderGraphicClass Class;
    TLGGraphicFormatID ID;
  } Classes[] = {
      {&TPSDGraphic::ClassInfo, gfPSD},   {&TPSPGraphic::ClassInfo, gfPSP},   {&TAutodeskGraphic::ClassInfo, gfCEL},
      {&TCUTGraphic::ClassInfo, gfCUT},   {&TEPSGraphic::ClassInfo, gfEPS},   {&TPCDGraphic::ClassInfo, gfPCD},
      {&TPCXGraphic::ClassInfo, gfPCX},   {&TPNGGraphic::ClassInfo, gfPNG},   {&TPPMGraphic::ClassInfo, gfPPM},
      {&TRLAGraphic::ClassInfo, gfRLA},   {&TSGIGraphic::ClassInfo, gfSGI},   {&TTargaGraphic::ClassInfo, gfTGA},
      {&TTIFFGraphic::ClassInfo, gfTIF},
  };
  // A reader class is identified by the address of its ClassInfo, so comparing pointers is enough,
  // and a null Class matches no row.
  for (const auto& C : Classes)
    if (C.Class == Class) return C.ID;
  return gfUnrecognised;
}

namespace {

// One reader step: the reader graphic loads the file and hands its picture to Target; whatever
// it raises is logged and makes the step fail. The graphic is freed in every case.
bool LoadThrough(TPxDIB& Target, const std::string& FileName, const std::function<std::unique_ptr<TGraphic>()>& Make) {
  try {
    std::unique_ptr<TGraphic> Graphic = Make();
    if (!Graphic) return false;
    Graphic->LoadFromFile(FileName);
    // Target is touched only after the load has succeeded, so a reader that fails in LoadFromFile
    // leaves the earlier picture in place.
    Target.Assign(Graphic.get());
    return true;
  } catch (const Exception& E) {
    WriteLog(llException, E.Message());
  } catch (const std::exception& E) {
    WriteLog(llException, E.what());
  }
  return false;
}

}  // namespace

bool LoadPcxFile(TPxDIB& Target, const std::string& FileName) {
  return LoadThrough(Target, FileName, [] { return std::make_unique<TPCXBitmap>(); });
}

bool LoadMagFile(TPxDIB& Target, const std::string& FileName) {
  return LoadThrough(Target, FileName, [] { return std::make_unique<TMAGImage>(); });
}

bool LoadReaderFile(TPxDIB& Target, const std::string& FileName) {
  return LoadThrough(Target, FileName, [&]() -> std::unique_ptr<TGraphic> {
    // The lookup sits inside the factory so that an exception raised while examining the file is
    // logged by LoadThrough too. No matching reader gives null, and so false without a log entry.
    TReaderGraphicClass Class = GraphicFormatList().ClassByFileContent(FileName);
    return Class == nullptr ? nullptr : Class->Create();
  });
}

bool LoadByDetectedFormat(TPxDIB& Target, const std::string& FileName) {
  const TLGGraphicFormatID ID = DetectFileFormat(FileName, false);
  switch (ID) {
    case gfPCX:
      // A failure here is not final: the break leads to the registry's reader below, whereas MAG
      // has no second try.
      if (LoadPcxFile(Target, FileName)) return true;
      break;
    case gfMAG:
      return LoadMagFile(Target, FileName);
    case gfUnrecognised:
      return false;
    default:
      break;
  }
  return LoadReaderFile(Target, FileName);
}

}  // namespace mq
