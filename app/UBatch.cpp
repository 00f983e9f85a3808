// The batch run: its parameters, the loop over the targets with the checks and steps in their
// fixed order, and the clean-up on every path.
#include "app/UBatch.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <memory>

#include "app/UBatchLoads.h"
#include "picture/PxDIB.h"
#include "picture/UFilter.h"
#include "picture/UGraphicUtils.h"
#include "picture/ULoadGraphic.h"
#include "platform/core/Format.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/PixelBlock.h"
#include "support/UApplicationCommon.h"
#include "support/UStringTable.h"

namespace mq {

const TSurfaceSize SurfaceSizeTable[10] = {
    {-1, -1}, {-1, -1}, {108, 81}, {120, 90}, {144, 108}, {192, 144}, {256, 192}, {320, 240}, {480, 360}, {-1, -1},
};

const uint32_t ShadowColorTable[8] = {0xE0E0E0, 0xC0C0C0, 0xA0A0A0, 0x808080, 0x606060, 0x404040, 0x202020, 0x000000};

namespace {

std::string MessageText(int Id) { return GetMessageTableText(0, Id); }

void LogFmt(TLogLevel Level, std::string_view Fmt, std::initializer_list<TVarRec> Args) {
  WriteLogFmt(Level, Fmt, TVarRecs(Args));
}

std::string ColorText(uint32_t Color) {
  std::string Text;
  ColorToHtml(static_cast<TColor>(Color), Text);
  return Text;
}

// A message-table text of a failed file without the ",%s" that the path fills.
std::string MessageWithoutPath(int Id) {
  std::string Text = MessageText(Id);
  if (Text.size() >= 3 && Text.compare(Text.size() - 3, 3, ",%s") == 0) Text.resize(Text.size() - 3);
  return Text;
}

// "Exists" for the overwrite check: any entry of that name but a folder, a dangling link
// included, so that a thumbnail is never written through a link planted in the output folder.
bool OutputEntryExists(const std::string& Path) {
  struct stat St {};
  if (::lstat(Path.c_str(), &St) != 0) return false;
  if (S_ISDIR(St.st_mode)) return false;
  if (S_ISLNK(St.st_mode) && DirectoryExists(Path)) return false;
  return true;
}

}  // namespace

// With the default token, "Not found" and "/a b.jpg" give "Not@#$found,/a@#$b.jpg".
std::string TBatchError::Line(const std::string& Token) const {
  return StringReplaceAll(Message + "," + Path, " ", Token);
}

bool GetSurfaceSize(const TBatchSettings& S, int& Width, int& Height, TBatchRefusal& Refusal) {
  Refusal = TBatchRefusal::brNone;
  const int Index = S.SurfaceIndex;
  if (Index == 0) {
    Width = Height = -1;
    return true;
  }
  if (Index == 1) {
    if (!TryStrToInt(S.WidthText, Width)) {
      Refusal = TBatchRefusal::brWidthNotInteger;
      return false;
    }
    // Both texts must parse before either is measured: "10" by "abc" is refused as
    // brHeightNotInteger, not as brWidthTooSmall.
    if (!TryStrToInt(S.HeightText, Height)) {
      Refusal = TBatchRefusal::brHeightNotInteger;
      return false;
    }
    if (Width < BatchMinimumSize) {
      Refusal = TBatchRefusal::brWidthTooSmall;
      return false;
    }
    if (Height < BatchMinimumSize) {
      Refusal = TBatchRefusal::brHeightTooSmall;
      return false;
    }
    return true;
  }
  // Rows beyond the table's end row have no size: they are refused like a missing item.
  if (Index >= 2 && Index < static_cast<int>(std::size(SurfaceSizeTable))) {
    Width = SurfaceSizeTable[Index].Width;
    Height = SurfaceSizeTable[Index].Height;
    return true;
  }
  Refusal = TBatchRefusal::brNoSurface;
  return false;
}

bool GetAngle(std::string Text, int& Angle, TBatchRefusal& Refusal) {
  Refusal = TBatchRefusal::brNone;
  if (Text.empty()) Text = "0";
  if (!TryStrToInt(Text, Angle)) {
    Refusal = TBatchRefusal::brAngleNotInteger;
    return false;
  }
  // The range applies to the angle as typed, before ReduceAngle: 400 passes and later becomes 40,
  // while 10000 is refused.
  if (Angle > 9999 || Angle < -9999) {
    Refusal = TBatchRefusal::brAngleOutOfRange;
    return false;
  }
  return true;
}

uint8_t GetOutputFormat(int Index) {
  switch (Index) {
    case 0: return ofJPG;
    case 1: return ofPNG;
    case 2: return ofBMP;
    case 3: return ofGIF;
    case 4: return ofTIF;
    default: return ofNone;
  }
}

// For 250 targets Digits is 3 and the inner Format turns "%%.%dd" into "%.3d", so file 7 is
// numbered 007. The time part holds digits and an underscore but no percent sign, so the whole
// string can serve as a Format pattern again in RunTargets.
std::string MakePrefixPattern(TDateTime Start, int Count) {
  const int Digits = static_cast<int>(IntToStr(Count).size());
  return FormatDateTime("yymmdd_hhnnss", Start) + "_" + Format("%%.%dd", {Digits});
}

// The product is cut, not rounded: a larger side of 48 gives 1, 144 gives 4 (from 4.32), and 320
// gives 9, which the limit brings down to 6.
int GetSnapFrameSize(int Width, int Height) {
  const long double Side = std::max(Width, Height);
  return static_cast<int>(std::min<int64_t>(Trunc(Side * 0.03L), 6));
}

bool IsSameFile(const std::string& A, const std::string& B) {
  // Equal texts count as one file even if nothing exists there. Otherwise both must exist: an
  // output not yet written fails stat and so differs from its source.
  if (A == B) return true;
  struct stat SA {
  }, SB{};
  if (::stat(A.c_str(), &SA) != 0 || ::stat(B.c_str(), &SB) != 0) return false;
  // Device and inode also match for two hard links to one file, which no comparison of paths would
  // find.
  return SA.st_dev == SB.st_dev && SA.st_ino == SB.st_ino;
}

// ---------------------------------------------------------------------------------------------

TBatchEngine::TBatchEngine(IBatchHost& Host) : Host_(Host) {}

// Defined here because the header only declares TBatchLoads; the unique_ptr needs the complete
// type to delete it.
TBatchEngine::~TBatchEngine() = default;

// The host is asked for its flag on each call; a host that returns null cannot be cancelled.
bool TBatchEngine::IsCanceled() const {
  const bool* Flag = Host_.CancelFlag();
  return Flag && *Flag;
}

void TBatchEngine::SetStatus(int MessageId) { Host_.SetProgressStatus(MessageText(MessageId)); }

void TBatchEngine::SetCursor(TCursor C) {
  Cursor_ = C;
  Host_.SetCursor(C);
}

void TBatchEngine::AddError(int MessageId, const std::string& Path) {
  AddErrorText(MessageWithoutPath(MessageId), Path);
}

void TBatchEngine::AddErrorText(const std::string& Message, const std::string& Path) {
  Errors_.push_back({Message, Path});
}

// Each picture step reads Source_ and writes Work_. Copying the result back lets the next step
// build on it, and leaves the final picture in Source_ for the save, however many optional steps
// were skipped.
void TBatchEngine::Share() { Source_->Assign(Work_); }

// The end of a picture step: the source takes the result, or the step's log line and error line.
bool TBatchEngine::StepDone(bool Done, const char* LogText, int MessageId, const std::string& Path) {
  if (Done) {
    Share();
    return true;
  }
  // Source_ still holds the result of the step before; the false makes RunTargets give up this
  // target and go on with the next.
  WriteLog(llWarning, LogText);
  AddError(MessageId, Path);
  return false;
}

// Fills P_ in the order in which problems are reported: size, then angle, then the folder
// question. On false P_ is left partly filled, but no progress dialog has been opened, no picture
// made and no window locked, so CreateThumbnail can return without a clean-up.
bool TBatchEngine::TakeParameters(const TStringList& Targets, const TBatchSettings& S) {
  LogFmt(llInformation, "Target item count : %d", {Targets.Count()});
  P_ = TBatchParams();
  TBatchRefusal Refusal;
  if (!GetSurfaceSize(S, P_.Width, P_.Height, Refusal)) {
    switch (Refusal) {
      case TBatchRefusal::brWidthNotInteger: ErrorBox(MessageText(900)); break;
      case TBatchRefusal::brHeightNotInteger: ErrorBox(MessageText(901)); break;
      case TBatchRefusal::brWidthTooSmall: ErrorBoxFmt(MessageText(902), {BatchMinimumSize}); break;
      case TBatchRefusal::brHeightTooSmall: ErrorBoxFmt(MessageText(903), {BatchMinimumSize}); break;
      default: break;
    }
    // A text that is no number moves the focus to its box; a size that is too small gets the
    // message alone, and a missing size item gets neither.
    if (Refusal == TBatchRefusal::brWidthNotInteger || Refusal == TBatchRefusal::brHeightNotInteger)
      Host_.FocusRefused(Refusal);
    return false;
  }
  LogFmt(llInformation, "Surface size : %d x %d", {P_.Width, P_.Height});

  P_.KeepAspect = S.AspectRatio;
  P_.AllowEnlarge = S.Zoom;
  P_.Frame = S.Frame;
  P_.FrameColor = S.FrameColor;
  if (P_.Frame) LogFmt(llInformation, "Outline frame Color : %s", {ColorText(P_.FrameColor)});
  P_.Snap = S.Snap;
  P_.SnapColor = S.SnapColor;
  if (P_.Snap) LogFmt(llInformation, "Snap frame color : %s", {ColorText(P_.SnapColor)});

  // This only tells the host; GetAngle replaces the empty text with "0" on its own copy, as S is
  // constant.
  if (S.AngleText.empty()) Host_.AngleTextDefaulted();
  if (!GetAngle(S.AngleText, P_.Angle, Refusal)) {
    ErrorBox(MessageText(Refusal == TBatchRefusal::brAngleNotInteger ? 912 : 911));
    Host_.FocusRefused(Refusal);
    return false;
  }
  LogFmt(llInformation, "Angle : %d", {P_.Angle});
  // The sign stays: -450 becomes -90. Full turns such as 720 become 0, which makes RotateStep skip
  // the picture.
  P_.Angle = ReduceAngle(P_.Angle);
  LogFmt(llInformation, "Angle(base360) : %d", {P_.Angle});

  P_.DropShadow = S.DropShadow;
  P_.ShadowOffset = S.ShadowOffsetIndex + 3;
  P_.ShadowRange = S.ShadowRangeIndex;
  // With the default items, offset index 2 gives 5 and range index 3 gives 3, so the margin is 5 +
  // 3 + 3 = 11.
  P_.ShadowMargin = P_.ShadowOffset + P_.ShadowRange + 3;
  // A depth the list does not have takes its nearest item, as the window shows it.
  P_.ShadowColor = ShadowColorTable[std::clamp(S.ShadowDepthIndex, 0, 7)];
  P_.ShadowBackColor = S.ShadowBackColor;
  if (P_.DropShadow) {
    LogFmt(llInformation, "Drop shadow margin : %d", {P_.ShadowMargin});
    LogFmt(llInformation, "Drop shadow offset : %d", {P_.ShadowOffset});
    LogFmt(llInformation, "Drop shadow range : %d", {P_.ShadowRange});
    LogFmt(llInformation, "Drop shadow backcolor : %s", {ColorText(P_.ShadowBackColor)});
    LogFmt(llInformation, "Drop shadow color : %s", {ColorText(P_.ShadowColor)});
  }

  // Position -9 gives 0.1 and 15 gives 2.5. Position 0 gives exactly 1.0, and GammaStep relies on
  // that to recognise "no change".
  P_.Gamma = static_cast<float>(static_cast<long double>(S.GammaPosition) / 10 + 1.0L);
  LogFmt(llInformation, "Gamma level : %f", {P_.Gamma});
  P_.SharpLevel = S.SharpPosition;
  LogFmt(llInformation, "Sharp level : %d", {P_.SharpLevel});

  Counter_ = 1;
  // The clock is read once, so all names of a run carry the same time, that of the moment before
  // the folder question.
  P_.PrefixPattern = S.Prefix ? MakePrefixPattern(Clock(), Targets.Count()) : std::string();

  P_.OutputFolder = Host_.SelectOutputFolder(MessageText(110), S.OutputDirectory);
  // Besides meaning a cancel, an empty folder must not get past here: RunTargets looks at the
  // folder's last character.
  if (P_.OutputFolder.empty()) {
    WriteLog(llInformation, "Process cancel.");
    return false;
  }
  // An item outside the list gives ofNone, which is let through here; SetOutputOption then returns
  // false for it and the run ends as boNotRun.
  P_.OutputFormat = GetOutputFormat(S.FormatIndex);
  TLGRecordGraphicFormatInformation Info;
  GetFormatInformation(P_.OutputFormat, Info);
  LogFmt(llInformation, "Output format : %s", {Info.ShortName});

  P_.KeepExtension = S.BaseSuffix;
  P_.OverWrite = S.OverWrite;
  P_.ShrinkingMode = S.ShrinkingMode;
  // These are the starting values for the option dialogs. The PNG deflate level is not set here
  // but in SetOutputOption, once its dialog is confirmed.
  Writer.JpegQuality = S.JpegQuality;
  PngCompressIndex = S.PngCompressIndex;
  return true;
}

bool TBatchEngine::SetOutputOption(uint8_t Format) {
  switch (Format) {
    case ofBMP:
    case ofGIF:
    case ofTIF: return true;
    case ofJPG: {
      // The dialog works on a copy, so a cancel leaves the writer's value as it was; the PNG case
      // does the same.
      uint8_t Quality = Writer.JpegQuality;
      if (!Host_.ShowJpegProperty(Quality)) return false;
      Writer.JpegQuality = Quality;
      LogFmt(llInformation, "JPG Quality : %d", {Writer.JpegQuality});
      return true;
    }
    case ofPNG: {
      int Index = PngCompressIndex;
      if (!Host_.ShowPngProperty(Index)) return false;
      PngCompressIndex = Index;
      Writer.PngCompressLevel = GetPngCompressLevel(Index);
      LogFmt(llInformation, "PNG Compress level : %d", {PngCompressIndex});
      return true;
    }
    default: return false;
  }
}

TBatchOutcome TBatchEngine::CreateThumbnail(const TStringList& Targets, const TBatchSettings& S) {
  WriteLog(llEvent, "Create thumbnail.");
  // Cleared before the first return, so that Errors() does not show an earlier run's failures
  // after a run that was refused.
  Errors_.clear();
  if (Targets.Count() == 0) return TBatchOutcome::boNotRun;
  if (!TakeParameters(Targets, S)) return TBatchOutcome::boNotRun;

  TBatchOutcome Outcome = TBatchOutcome::boNotRun;
  // These record how far the run got, so that the clean-up undoes just what was taken. A cancelled
  // option dialog returns before either is set, with nothing to undo.
  bool Started = false, Locked = false;
  // The pictures are held in locals until both exist: if making the second one fails, the clean-up
  // still reaches the first, although Source_ is not set yet.
  TPxDIB* Source = nullptr;
  TPxDIB* Work = nullptr;
  try {
    if (!SetOutputOption(P_.OutputFormat)) {
      WriteLog(llInformation, "Process cancel.");
      return TBatchOutcome::boNotRun;
    }
    // Set before the first change to the surroundings, so an exception from the cursor or progress
    // calls also goes through the clean-up.
    Started = true;
    SetCursor(TCursor::crAppStart);
    Host_.OpenProgress(Targets.Count());
    Host_.LockWindow();
    Locked = true;
    Source = NewTrueColorDIB();
    Work = NewTrueColorDIB();
    if (!Source || !Work) throw Exception("The working pictures could not be made.");
    Source_ = Source;
    Work_ = Work;
    RunTargets(Targets);
    Host_.CloseProgress();
    // Asked again after the loop: a cancel during the last file also makes the outcome boCanceled
    // and suppresses the completion report, even if that file was saved.
    if (IsCanceled()) {
      Outcome = TBatchOutcome::boCanceled;
    } else {
      Outcome = TBatchOutcome::boCompleted;
      Host_.ShowComplete(P_.OutputFolder, Errors_);
    }
  } catch (const std::exception& E) {
    WriteLog(llException, E.what());
    Outcome = TBatchOutcome::boException;
  }
  // The clean-up, in the order opposite to what was taken, also after an exception.
  if (Started) {
    // Loads ahead that the run did not reach are dropped (those under way are waited for).
    Loads_.reset();
    Written_.clear();
    // A failure here is only logged. Without this inner try it would leave the function with the
    // pictures not disposed and the window still locked.
    try {
      ReleaseFilterImages();
      FreeSaveBitmap();
    } catch (const std::exception& E) {
      WriteLog(llException, E.what());
    }
    // The members are cleared before the pictures are disposed, so they do not point at freed
    // memory between runs.
    Source_ = Work_ = nullptr;
    DisposeDIB(Source);
    DisposeDIB(Work);
    Host_.FreeProgress();
    if (Locked) Host_.UnlockWindow();
    SetCursor(TCursor::crDefault);
    // The blocks kept for the next picture go back now that no picture follows.
    TrimPixelBlocks();
  }
  return Outcome;
}

// In this loop "continue" gives up one target, whose error line has been added by then, and
// "break" is kept for a cancel. An exception passes through to CreateThumbnail and ends the run.
void TBatchEngine::RunTargets(const TStringList& Targets) {
  StartLoadsAhead(Targets);
  for (int I = 0; I < Targets.Count(); ++I) {
    if (Loads_) Loads_->Reach(I);
    Host_.ProcessMessages();
    Host_.SetProgressPosition(I + 1);
    // Asked right after the messages are handled, since that is when a click on the cancel button
    // can set the flag.
    if (IsCanceled()) break;
    const std::string& Path = Targets[I];
    Host_.SetProgressInfo(Path);

    if (!FileExists(Path)) {
      WriteLog(llWarning, "No file");
      AddError(918, Path);
      continue;
    }
    const std::string Name = MakeOutputFileName(Path, ExtractFileName(Path), P_.OutputFormat, P_.KeepExtension);
    std::string Folder = P_.OutputFolder;
    if (Folder.back() != PathDelim) Folder += PathDelim;
    std::string Output;
    if (P_.PrefixPattern.empty()) {
      Output = Folder + Name;
    } else {
      Output = Folder + Format(P_.PrefixPattern, {Counter_}) + "_" + Name;
      // The number is used up here, before the checks and steps below. In a run of 12, if the
      // second target fails to load, the files are numbered 01, 03 and so on; if the second target
      // does not exist, the third still gets 02.
      ++Counter_;
    }
    // Never over its own source: the same text in any letter case, or the same file by any path.
    if (CompareText(Path, Output) == 0 || IsSameFile(Path, Output)) {
      WriteLog(llWarning, "Input = Output");
      // This error and the next name the output path, the others in the loop the source.
      AddError(917, Output);
      continue;
    }
    // OverWrite lifts only this check; the one above holds either way. As it is made at each
    // target's turn, it also sees files of this run: x.png and x.bmp saved as JPG without prefix
    // or kept extension both become x.jpg, and once the first is written the second is refused.
    if (!P_.OverWrite && OutputEntryExists(Output)) {
      WriteLog(llWarning, "Exists.");
      AddError(919, Output);
      continue;
    }

    SetStatus(112);
    if (!LoadStep(I, Path)) continue;
    if (IsCanceled()) break;
    SetStatus(113);
    // If a cancel makes the scaler return something other than thOK, the target counts as failed,
    // but the check at the top of the next round still ends the loop before another file is
    // opened.
    if (!ResampleStep(Path)) continue;
    if (IsCanceled()) break;
    if (!SharpnessStep(Path)) continue;
    if (IsCanceled()) break;
    if (!GammaStep(Path)) continue;
    if (IsCanceled()) break;
    if (!SnapFrameStep(Path)) continue;
    if (IsCanceled()) break;
    if (!BorderStep(Path)) continue;
    if (IsCanceled()) break;
    if (!DropShadowStep(Path)) continue;
    if (IsCanceled()) break;
    if (!RotateStep(Path)) continue;

    // The flag is not asked after the last step: a picture that got this far still goes to the
    // save.
    SetStatus(111);
    const bool Saved = SaveImageFile(Output, P_.OutputFormat, *Source_);
    // Noted before the result is looked at, because a failed save can also have changed or removed
    // the file of that name.
    NoteWritten(Output);
    if (!Saved) {
      WriteLog(llWarning, "Incomplete.");
      AddError(915, Path);
    }
  }
  // Covers the normal end and a cancel; after an exception the reset in CreateThumbnail does it.
  Loads_.reset();
}

bool TBatchEngine::LoadStep(int Index, const std::string& Path) {
  // Logged when the run reaches the file, not when a worker loads it, so the log keeps the order
  // of the targets.
  LogFmt(llInformation, "File : %s", {Path});
  if (LoadTarget(Index, Path)) return true;
  WriteLog(llWarning, "Image load error.");
  AddError(904, Path);
  return false;
}

// The picture's own size (its file's, also for a reduced decode) is the one of every decision
// and text here.
bool TBatchEngine::ResampleStep(const std::string& Path) {
  int W = P_.Width, H = P_.Height;
  // This is the "source size" choice. The picture still goes through the scaler, so the minimum
  // size is passed along for it too.
  if (W < 0 && H < 0) {
    W = Source_->OwnWidth();
    H = Source_->OwnHeight();
  }
  int Result;
  // An exception in here costs just this file: its own text becomes the error line and the run
  // goes on.
  try {
    Result = ScaleToThumbnail(*Source_, *Work_, W, H, BatchMinimumSize, BatchMinimumSize, P_.KeepAspect,
                              P_.AllowEnlarge, Host_.CancelFlag(), {}, Percent_, P_.ShrinkingMode, true);
  } catch (const std::exception& E) {
    AddErrorText(E.what(), Path);
    return false;
  }
  if (Result == thOK) {
    // Must come before Share, which replaces Source_ with the thumbnail and so loses the original
    // size that this line reports.
    LogFmt(llInformation, "Resampling : %d x %d => %d x %d %d%%",
           {Source_->OwnWidth(), Source_->OwnHeight(), Work_->GetWidth(), Work_->GetHeight(), Percent_});
    Share();
    return true;
  }
  LogFmt(llWarning, "Thumbnail create error : %d", {Result});
  switch (Result) {
    case thZeroSize: AddError(924, Path); break;
    case thImageTooSmall: AddError(923, Path); break;
    case thFrameTooSmall: AddError(922, Path); break;
    default: AddError(921, Path); break;
  }
  return false;
}

// Sharpness and gamma let their exceptions through: they end the whole run.
bool TBatchEngine::SharpnessStep(const std::string& Path) {
  if (P_.SharpLevel <= 0) return true;
  SetStatus(205);
  // The filter takes a 16-bit level. Without the limit the cast would wrap, turning 70000 into
  // 4464.
  return StepDone(ApplySharpness(*Source_, *Work_, static_cast<uint16_t>(std::min(P_.SharpLevel, 65535))),
                  "Sharpness filter error.", 905, Path);
}

bool TBatchEngine::GammaStep(const std::string& Path) {
  // Comparing floats for equality works here because slider position 0 yields exactly 1.0.
  if (P_.Gamma == 1.0f) return true;
  SetStatus(205);
  return StepDone(ApplyGamma(*Source_, *Work_, P_.Gamma), "Gamma filter error.", 906, Path);
}

bool TBatchEngine::SnapFrameStep(const std::string& Path) {
  if (!P_.Snap) return true;
  // Source_ is already the thumbnail at this point, so the width follows the output size: 192 x
  // 144 gives 5, whatever the size of the original.
  const int Size = GetSnapFrameSize(Source_->GetWidth(), Source_->GetHeight());
  LogFmt(llInformation, "Snap frame size : %d", {Size});
  return StepDone(AddSnapFrame(*Source_, *Work_, Size, static_cast<TColor>(P_.SnapColor)), "Snap frame draw error.",
                  907, Path);
}

bool TBatchEngine::BorderStep(const std::string& Path) {
  if (!P_.Frame) return true;
  // Placed between the edge and the shadow, so the shadow step receives the picture with both
  // frames on it.
  return StepDone(AddOutlineFrame(*Source_, *Work_, static_cast<TColor>(P_.FrameColor)), "Border draw error.", 908,
                  Path);
}

bool TBatchEngine::DropShadowStep(const std::string& Path) {
  if (!P_.DropShadow) return true;
  const bool Done = AddDropShadow(*Source_, *Work_, P_.ShadowMargin, P_.ShadowOffset, P_.ShadowRange,
                                  static_cast<TColor>(P_.ShadowBackColor), static_cast<TColor>(P_.ShadowColor));
  return StepDone(Done, "Drop shadow draw error.", 909, Path);
}

bool TBatchEngine::RotateStep(const std::string& Path) {
  if (P_.Angle == 0) return true;
  SetStatus(205);
  // The shadow's back colour is used here even when the shadow is off; TakeParameters copies it in
  // either case.
  return StepDone(RotateImage(*Source_, *Work_, static_cast<TColor>(P_.ShadowBackColor), static_cast<float>(P_.Angle)),
                  "Rotate filter error.", 910, Path);
}

}  // namespace mq
