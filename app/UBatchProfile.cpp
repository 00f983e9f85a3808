// The settings file's keys of what a run reads. The main window reads and writes them here and
// the headless tool reads them here, so that the keys and their defaults exist once.
#include <algorithm>

#include "app/UBatch.h"
#include "picture/UGraphicUtils.h"
#include "platform/core/Format.h"
#include "platform/core/IniFiles.h"
#include "platform/core/SysUtils.h"
#include "support/UApplicationCommon.h"
#include "support/UFileSystem.h"

namespace mq {

namespace {

const std::string secEnvironment = "Environment";
const std::string secSize = "Size";
const std::string secStyle = "Style";
const std::string secEffect = "Effect";
const std::string secOutput = "Output";

// The item counts of the window's lists: an index they do not have leaves a list without a
// selected item, as the class library does.
constexpr int SurfaceItems = 9, ShadowOffsetItems = 10, ShadowRangeItems = 6, FormatItems = 5;

// With 5 items, 0 to 4 pass and 5 becomes -1.
int ItemIndex(int Index, int Count) { return Index >= 0 && Index < Count ? Index : -1; }

// Runs at each reading of the profile, even when the Directory key is there, because the default
// is worked out before ReadString is called.
std::string DocumentsFolder() {
  std::string Path;
  FSGetSpecialFolder(CSIDL_PERSONAL, Path);
  return Path;
}

}  // namespace

// The file holds 0, 1 or 2 and the run works with 100, 7 or 6. Any other number, such as 5, is
// taken as 1 and so gives 7.
int ShrinkingModeFromProfile(int Value) {
  int Method;
  switch (Value) {
    case 0: Method = 100; break;
    case 2: Method = 6; break;
    default: Method = 7; break;
  }
  WriteLogFmt(llInformation, "Shrinking mode. %d => %d", {Value, Method});
  return Method;
}

// The inverse of ShrinkingModeFromProfile; a mode added to one must be added to the other, or it
// comes back from the file as 7. A method not listed is stored as 1.
int ShrinkingModeToProfile(int Method) {
  switch (Method) {
    case 6: return 2;
    case 100: return 0;
    default: return 1;
  }
}

void ReadBatchEnvironment(TIniFile& Ini, TBatchSettings& S) {
  S.OverWrite = Ini.ReadBool(secEnvironment, "OverWrite", false);
  // The default is in the file's numbering, not the run's: a missing key reads as 1 and becomes
  // method 7.
  S.ShrinkingMode = ShrinkingModeFromProfile(Ini.ReadInteger(secEnvironment, "ShrinkingMode", 1));
}

void WriteBatchEnvironment(TIniFile& Ini, const TBatchSettings& S) {
  Ini.WriteBool(secEnvironment, "OverWrite", S.OverWrite);
  Ini.WriteInteger(secEnvironment, "ShrinkingMode", ShrinkingModeToProfile(S.ShrinkingMode));
}

// Each key has a default, so an empty settings file still fills every field set here.
// ShrinkingMode and OverWrite are not among them; ReadBatchEnvironment sets those.
void ReadBatchProfile(TIniFile& Ini, TBatchSettings& S) {
  S.SurfaceIndex = ItemIndex(Ini.ReadInteger(secSize, "Surface", 0), SurfaceItems);
  // Sizes are numbers in the file but text in the settings. No range is applied, so a negative
  // number stays negative.
  S.WidthText = IntToStr(Ini.ReadInteger(secSize, "Width", 0));
  S.HeightText = IntToStr(Ini.ReadInteger(secSize, "Height", 0));
  S.Zoom = Ini.ReadBool(secSize, "Zoom", false);
  S.AspectRatio = Ini.ReadBool(secSize, "AspectRatio", false);

  S.Frame = Ini.ReadBool(secStyle, "Frame", false);
  S.Snap = Ini.ReadBool(secStyle, "Snap", false);
  // The default is HTML text like the stored value and takes the same conversion.
  S.FrameColor = static_cast<uint32_t>(HtmlToColor(Ini.ReadString(secStyle, "FrameColor", "202020")));
  S.SnapColor = static_cast<uint32_t>(HtmlToColor(Ini.ReadString(secStyle, "SnapColor", "FFFFFF")));

  S.DropShadow = Ini.ReadBool(secEffect, "DropShadow", false);
  // An index outside the list becomes -1 here, while a missing key selects item 2; the depth below
  // is moved to the nearest item instead.
  S.ShadowOffsetIndex = ItemIndex(Ini.ReadInteger(secEffect, "ShadowOffset", 2), ShadowOffsetItems);
  S.ShadowRangeIndex = ItemIndex(Ini.ReadInteger(secEffect, "ShadowRange", 3), ShadowRangeItems);
  // A depth outside the list would leave the shadow without a colour; the nearest item is taken.
  S.ShadowDepthIndex = std::clamp(Ini.ReadInteger(secEffect, "ShadowDepth", 3), 0, 7);
  S.ShadowBackColor = static_cast<uint32_t>(HtmlToColor(Ini.ReadString(secEffect, "ShadowBackColor", "FFFFFF")));
  // The window's up-down controls hold these within their ranges.
  S.SharpPosition = std::clamp(Ini.ReadInteger(secEffect, "Sharp", 0), 0, 10);
  // A stored 40 becomes 15 and -20 becomes -9.
  S.GammaPosition = std::clamp(Ini.ReadInteger(secEffect, "Gamma", 0), -9, 15);
  S.AngleText = Ini.ReadString(secEffect, "Rotate", "");
  int Angle = 0;
  // Angle serves only as the test; the text itself is kept. A missing key gives an empty text,
  // which is no number and so becomes "0".
  if (!TryStrToInt(S.AngleText, Angle)) S.AngleText = "0";

  S.FormatIndex = ItemIndex(Ini.ReadInteger(secOutput, "Format", 0), FormatItems);
  S.OutputDirectory = Ini.ReadString(secOutput, "Directory", DocumentsFolder());
  S.Prefix = Ini.ReadBool(secOutput, "Prefix", false);
  S.BaseSuffix = Ini.ReadBool(secOutput, "BaseSuffix", false);
  // Only the low byte is kept, as the field is one byte wide: 336 reads as 80.
  S.JpegQuality = static_cast<uint8_t>(Ini.ReadInteger(secOutput, "JpgQuality", 80) & 0xFF);
  // Not limited to a list here. GetPngCompressLevel answers for any index: the default 1 means
  // level 7, and an index outside 0 to 3 means level 1.
  S.PngCompressIndex = Ini.ReadInteger(secOutput, "PngCompress", 1);
}

// Sections and keys must match those in ReadBatchProfile letter for letter; a key changed on one
// side only would read as its default from then on.
void WriteBatchProfile(TIniFile& Ini, const TBatchSettings& S) {
  Ini.WriteInteger(secSize, "Surface", S.SurfaceIndex);
  // Text that is not a whole number, an empty box included, is stored as 0.
  Ini.WriteInteger(secSize, "Width", StrToIntDef(S.WidthText, 0));
  Ini.WriteInteger(secSize, "Height", StrToIntDef(S.HeightText, 0));
  Ini.WriteBool(secSize, "Zoom", S.Zoom);
  Ini.WriteBool(secSize, "AspectRatio", S.AspectRatio);

  Ini.WriteBool(secStyle, "Frame", S.Frame);
  Ini.WriteBool(secStyle, "Snap", S.Snap);
  Ini.WriteString(secStyle, "FrameColor", ColorToHtml(static_cast<TColor>(S.FrameColor)));
  Ini.WriteString(secStyle, "SnapColor", ColorToHtml(static_cast<TColor>(S.SnapColor)));

  Ini.WriteBool(secEffect, "DropShadow", S.DropShadow);
  // A list without a selection is stored as -1, which ItemIndex gives back as -1, so that state
  // outlives a restart. The depth differs: -1 would be read as 0.
  Ini.WriteInteger(secEffect, "ShadowOffset", S.ShadowOffsetIndex);
  Ini.WriteInteger(secEffect, "ShadowRange", S.ShadowRangeIndex);
  Ini.WriteInteger(secEffect, "ShadowDepth", S.ShadowDepthIndex);
  Ini.WriteString(secEffect, "ShadowBackColor", ColorToHtml(static_cast<TColor>(S.ShadowBackColor)));
  Ini.WriteInteger(secEffect, "Sharp", S.SharpPosition);
  Ini.WriteInteger(secEffect, "Gamma", S.GammaPosition);
  // Written as it stands; text that is no number is turned into "0" only at the next reading.
  Ini.WriteString(secEffect, "Rotate", S.AngleText);

  Ini.WriteInteger(secOutput, "Format", S.FormatIndex);
  Ini.WriteString(secOutput, "Directory", S.OutputDirectory);
  Ini.WriteBool(secOutput, "Prefix", S.Prefix);
  Ini.WriteBool(secOutput, "BaseSuffix", S.BaseSuffix);
  Ini.WriteInteger(secOutput, "JpgQuality", S.JpegQuality);
  Ini.WriteInteger(secOutput, "PngCompress", S.PngCompressIndex);
}

// The two parts read different sections and set different fields, so neither depends on the other
// having run.
void ReadBatchSettings(TIniFile& Ini, TBatchSettings& S) {
  ReadBatchEnvironment(Ini, S);
  ReadBatchProfile(Ini, S);
}

}  // namespace mq
