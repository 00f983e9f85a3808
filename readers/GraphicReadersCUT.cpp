// Dr. Halo CUT: width and height (16-bit, little-endian), a reserved word, then the rows packed
// one after another. The colours come from a companion palette file of the same name with the
// extension ".pal"; without one the picture is gray. A CUT file has no mark to know it by, so the
// content test refuses everything: only a caller that knows the file loads it.
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/core/ByteOrder.h"
#include "platform/core/SysUtils.h"
#include "readers/GraphicCompression.h"
#include "readers/GraphicReaders.h"
#include "readers/GraphicStrings.h"

namespace mq {

namespace {
constexpr int64_t HeaderSize = 6;
constexpr int PaletteBlock = 512;
constexpr int PaletteCountAt = 12;
constexpr int PaletteEntriesAt = 40;
constexpr int LastEntryStart = 506;  // an entry never crosses a block
constexpr int EntrySize = 6;
constexpr int MaxEntries = 256;
// Two bytes give at most 127 pixels (a run); a row also spends its length word and end byte.
constexpr int64_t MostPixelsPerByte = 64;

// The palette file as its DOS and Windows users named it: the exact name, or else the first
// file of the folder (in name order) whose name differs from it only in letter case.
std::string FindPaletteFile(const std::string& Name) {
  if (Name.empty() || FileExists(Name)) return Name;
  namespace fs = std::filesystem;
  const fs::path P(Name);
  const std::string Wanted = P.filename().string();
  std::vector<std::string> Matches;
  std::error_code E;
  for (fs::directory_iterator It(P.has_parent_path() ? P.parent_path() : fs::path("."), E), End; !E && It != End;
       It.increment(E)) {
    const std::string Found = It->path().filename().string();
    if (SameText(Found, Wanted) && FileExists(It->path().string())) Matches.push_back(It->path().string());
  }
  if (Matches.empty()) return {};
  return *std::min_element(Matches.begin(), Matches.end());
}
}  // namespace

struct TCUTGraphic::TState {};

MQ_READER_CLASS_INFO(TCUTGraphic);

TCUTGraphic::TCUTGraphic() = default;
TCUTGraphic::~TCUTGraphic() = default;

const char* TCUTGraphic::FormatName() const { return "CUT"; }

bool TCUTGraphic::IsReadableStream(TStream& Stream) { return false; }

void TCUTGraphic::LoadFromFile(const std::string& FileName) {
  PaletteFile = ChangeFileExt(FileName, ".pal");
  TReaderGraphic::LoadFromFile(FileName);
}

bool TCUTGraphic::ReadHeaderProperties(TStream& Stream, uint32_t ImageIndex) {
  TReaderGraphic::ReadHeaderProperties(Stream, ImageIndex);
  SetPixelFormat(TPixelFormat::pf8bit);
  ReaderLimits(Stream, FormatName()).Length(4);
  uint8_t H[4];
  Stream.ReadBuffer(H, sizeof H);
  TImageProperties& P = ImageProperties;
  P.Width = GetLE16(H);
  P.Height = GetLE16(H + 2);
  P.ColorScheme = csIndexed;
  P.BitsPerSample = 8;
  P.SamplesPerPixel = 1;
  P.BitsPerPixel = 8;
  P.Compression = icRLE;
  return true;
}

HPALETTE TCUTGraphic::LoadPalette() {
  TPaletteEntry Entries[MaxEntries];
  const std::string Name = FindPaletteFile(PaletteFile);
  if (Name.empty()) {
    for (int I = 0; I < MaxEntries; ++I) Entries[I] = {uint8_t(I), uint8_t(I), uint8_t(I), 0};
    return CreatePalette(Entries, MaxEntries);
  }
  TFileStream S(Name, fmOpenRead | fmShareDenyNone);
  // A block is taken as far as the file holds it: the padding of the last block may be missing,
  // an entry may not.
  uint8_t Block[PaletteBlock] = {};
  int64_t Held = S.Read(Block, PaletteBlock);
  if (Held < PaletteCountAt + 2) RaiseReaderErrorFmt(rsInvalidPalette, {FormatName()});
  // The count is one less than the colours, in 16 bits: 65535 wraps to no colours at all.
  const int Count = std::min<int>(static_cast<uint16_t>(GetLE16(Block + PaletteCountAt) + 1), MaxEntries);
  int Offset = PaletteEntriesAt;
  for (int I = 0; I < Count; ++I) {
    if (Offset > LastEntryStart) {
      Held = S.Read(Block, PaletteBlock);
      Offset = 0;
    }
    if (Offset + EntrySize > Held) RaiseReaderErrorFmt(rsInvalidPalette, {FormatName()});
    Entries[I] = {Block[Offset], Block[Offset + 2], Block[Offset + 4], 0};
    Offset += EntrySize;
  }
  return CreatePalette(Entries, Count);
}

void TCUTGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  ReadHeaderProperties(Stream, 0);
  const TImageProperties& P = ImageProperties;
  Stream.SetPosition(BasePosition + HeaderSize);
  ProgressRect = Rect(0, 0, static_cast<int32_t>(P.Width), 0);
  Notify(TProgressStage::psStarting, 0, false, rsTransfering);

  // A picture larger than the data could describe is refused before it is made.
  const ReaderLimits Limits = this->Limits();
  Limits.Picture(P.Width, P.Height, 8);
  Limits.Decoded(int64_t{P.Width} * P.Height, MostPixelsPerByte);
  std::vector<uint8_t> Data(Limits.Length(static_cast<int64_t>(ReaderLimits::Remaining(Stream))));
  Stream.ReadBuffer(Data.data(), static_cast<int64_t>(Data.size()));

  HPALETTE Palette = LoadPalette();
  SetPixelFormat(TPixelFormat::pf8bit);
  SetSize(static_cast<int32_t>(P.Width), static_cast<int32_t>(P.Height));
  SetPalette(Palette);

  TCUTRLEDecoder Decoder;
  Decoder.DecodeInit();
  const uint8_t* Source = Data.data();
  const uint8_t* const End = Data.data() + Data.size();
  for (uint32_t Y = 0; Y < P.Height; ++Y) {
    uint8_t* Row = ScanLine(static_cast<int32_t>(Y));
    Decoder.Decode(Source, Row, End - Source, P.Width);
    NotifyRow(Y);
  }
  Decoder.DecodeEnd();
  Notify(TProgressStage::psEnding, 0, false, "");
}

}  // namespace mq
