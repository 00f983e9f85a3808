// The batch run without widgets: the run's parameters taken from the values of the main
// window's controls, output naming, the per-file checks and steps in their fixed order, the error
// lines, loading and saving (on a worker thread when the file or the picture is big) and the
// writers of the output formats. The main window drives it through IBatchHost; the headless tool
// and the tests drive the same engine with hosts of their own. Nothing here includes Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/core/DateTime.h"
#include "platform/ui/UiSeam.h"

namespace mq {

class TIniFile;
class TPxDIB;
class TBitmap;
class TThread;
class TBatchLoads;
struct TAheadLoad;

// Output format IDs: the image-format table's IDs of the formats the batch writes.
constexpr uint8_t ofBMP = 0, ofJPG = 4, ofGIF = 5, ofPNG = 6, ofTIF = 7, ofNone = 21;

// The thumbnail's minimum width and height.
constexpr int BatchMinimumSize = 48;
// Sources above this many bytes are loaded on the reader thread.
constexpr int64_t LargeSourceSize = 5242880;
// Thumbnails at least this wide and high are written on the saver thread.
constexpr int LargeThumbnailWidth = 640, LargeThumbnailHeight = 480;

// The preset thumbnail sizes by item index of the size list; rows 0 and 1 are the source size
// and the custom size, the row of -1 x -1 ends the table.
struct TSurfaceSize {
  int Width, Height;
};
extern const TSurfaceSize SurfaceSizeTable[10];
// The grey shadow colours by depth item, lightest first (TColor values).
extern const uint32_t ShadowColorTable[8];
// The deflate level of a PNG option choice: 0 -> 0, 1 -> 7, 2 -> 1, 3 -> 9, any other -> 1.
int GetPngCompressLevel(int Index);

// The values of the main window's controls that a run reads, as the window holds them.
struct TBatchSettings {
  int SurfaceIndex = 0;  // item of the size list: 0 source size, 1 custom, 2.. presets; -1 none
  std::string WidthText = "0", HeightText = "0";
  bool Zoom = false;         // allow enlarging
  bool AspectRatio = false;  // keep the aspect ratio
  bool Frame = false;        // outline frame
  uint32_t FrameColor = 0x202020;
  bool Snap = false;  // edge
  uint32_t SnapColor = 0xFFFFFF;
  std::string AngleText = "0";
  bool DropShadow = false;
  int ShadowOffsetIndex = 2;  // items "1 (近)" .. "10 (遠)"; -1 none
  int ShadowRangeIndex = 3;   // items "0 (無)" .. "5 (大)"; -1 none
  int ShadowDepthIndex = 3;   // items "1 (薄)" .. "8 (濃)"
  uint32_t ShadowBackColor = 0xFFFFFF;
  int SharpPosition = 0;  // 0..10
  int GammaPosition = 0;  // -9..15
  int FormatIndex = 0;    // 0 JPG, 1 PNG, 2 BMP, 3 GIF, 4 TIFF; -1 none
  std::string OutputDirectory;
  bool Prefix = false;
  bool BaseSuffix = false;  // keep the source extension in the name
  bool OverWrite = false;
  int ShrinkingMode = 7;  // the scaler's method: 100 own resampler, 6 bilinear, 7 bicubic
  uint8_t JpegQuality = 80;
  int PngCompressIndex = 1;
};

// The settings file's keys of everything a run reads, kept only here: the main window reads and
// writes them through these, the headless tool reads them. Missing keys give the program's
// defaults. "Environment" holds OverWrite and ShrinkingMode, the other sections the rest.
void ReadBatchEnvironment(TIniFile& Ini, TBatchSettings& S);
void WriteBatchEnvironment(TIniFile& Ini, const TBatchSettings& S);
void ReadBatchProfile(TIniFile& Ini, TBatchSettings& S);
void WriteBatchProfile(TIniFile& Ini, const TBatchSettings& S);
void ReadBatchSettings(TIniFile& Ini, TBatchSettings& S);  // both
// The settings file's "ShrinkingMode" (0 own resampler, 2 bilinear, else bicubic) as the
// scaler's method (100, 6, 7; the reading is logged), and back.
int ShrinkingModeFromProfile(int Value);
int ShrinkingModeToProfile(int Method);

// What a run uses, taken once from the settings before the first file.
struct TBatchParams {
  int Width = -1, Height = -1;  // both -1: the source's own size
  bool KeepAspect = false, AllowEnlarge = false;
  bool Frame = false, Snap = false, DropShadow = false;
  uint32_t FrameColor = 0, SnapColor = 0;
  int Angle = 0;  // already reduced modulo 360
  int ShadowOffset = 3, ShadowRange = 0, ShadowMargin = 6;
  uint32_t ShadowColor = 0x808080, ShadowBackColor = 0xFFFFFF;
  float Gamma = 1.0f;
  int SharpLevel = 0;
  std::string PrefixPattern;
  std::string OutputFolder;
  uint8_t OutputFormat = ofNone;
  bool KeepExtension = false;
  bool OverWrite = false;
  int ShrinkingMode = 7;
};

// What the writers take besides the picture: read by the saver thread, so passed by value.
struct TWriterOptions {
  uint8_t JpegQuality = 80;
  int PngCompressLevel = 0;
};

// One failed file, kept losslessly: the message (a message-table text without its ",%s", or an
// exception's message) and the path it names.
struct TBatchError {
  std::string Message;
  std::string Path;
  bool operator==(const TBatchError&) const = default;
  // "message,path" with every blank replaced by Token: the hand-over form of the failure.
  std::string Line(const std::string& Token = "@#$") const;
};

// A setting that refuses the run before anything happens.
enum class TBatchRefusal {
  brNone,
  brNoSurface,         // no size item: refused silently
  brWidthNotInteger,   // 900, the width box gets the focus
  brHeightNotInteger,  // 901, the height box gets the focus
  brWidthTooSmall,     // 902
  brHeightTooSmall,    // 903
  brAngleOutOfRange,   // 911, the angle box gets the focus
  brAngleNotInteger,   // 912, the angle box gets the focus
};

enum class TBatchOutcome {
  boNotRun,     // no target, a refused setting, or a cancelled question: nothing was made
  boCompleted,  // every target was treated (failures included)
  boCanceled,   // the user confirmed a cancel
  boException,  // an exception ended the run
};

// What the engine asks of its surroundings. The defaults do nothing (a host without a window).
class IBatchHost {
 public:
  virtual ~IBatchHost() = default;
  // Lets the windows handle what is waiting (once per file and while a worker runs).
  virtual void ProcessMessages() { Ui().ProcessMessages(); }
  virtual void SetCursor(TCursor C) { Ui().SetCursor(C); }
  // A refused width, height or angle text: the box has been shown; the host puts the focus
  // into that box with its text selected.
  virtual void FocusRefused(TBatchRefusal) {}
  // The angle text was empty when the run reached it: the window shows "0" in its box.
  virtual void AngleTextDefaulted() {}
  // The output folder question; an empty answer cancels the run. The window also shows the
  // chosen folder in its output box at once.
  virtual std::string SelectOutputFolder(const std::string& Title, const std::string& InitialDir) = 0;
  // The option dialogs, given the current value; true and the new value on OK.
  virtual bool ShowJpegProperty(uint8_t& Quality) = 0;
  virtual bool ShowPngProperty(int& Index) = 0;
  // The progress dialog of the run.
  virtual void OpenProgress(int Maximum) {}
  virtual void SetProgressPosition(int Position) {}
  virtual void SetProgressInfo(const std::string& Path) {}
  virtual void SetProgressStatus(const std::string& Text) {}
  virtual void CloseProgress() {}  // hidden at the end of the loop
  virtual void FreeProgress() {}   // gone in the clean-up
  // The progress dialog's cancel flag (it must live as long as the run) and its cancel button.
  virtual bool* CancelFlag() = 0;
  virtual bool CancelEnabled() { return true; }
  virtual void SetCancelEnabled(bool) {}
  // The main window: disabled and locked while the loop runs.
  virtual void LockWindow() {}
  virtual void UnlockWindow() {}
  // The completion report of a run that was not cancelled (also one without failures).
  virtual void ShowComplete(const std::string& OutputFolder, const std::vector<TBatchError>& Errors) {}
};

// The parameter rules, each usable on its own.
// The size asked for: -1 x -1 for the source size; false for a refused value (Refusal says why).
bool GetSurfaceSize(const TBatchSettings& S, int& Width, int& Height, TBatchRefusal& Refusal);
// The angle text within -9999..9999; false for a refused text.
bool GetAngle(std::string Text, int& Angle, TBatchRefusal& Refusal);
// The remainder of the division by 360 with the sign of the dividend.
inline int ReduceAngle(int Angle) { return Angle % 360; }
// The format ID of an output-format item; ofNone for anything else.
uint8_t GetOutputFormat(int Index);
// "yymmdd_hhnnss_%.Nd" where N is the number of digits of Count.
std::string MakePrefixPattern(TDateTime Start, int Count);
// The edge width for a picture: Trunc(larger side x 0.03), at most 6.
int GetSnapFrameSize(int Width, int Height);
// The output file name (without folder) of a source: SourceName with the format's extension
// in place of its own, or appended when KeepExtension is on (a name without extension first
// gets the short name of the format its content shows).
std::string MakeOutputFileName(const std::string& SourcePath, const std::string& SourceName, uint8_t Format,
                               bool KeepExtension);
// True when two paths name one file: the same text, or the same device and inode (links
// followed).
bool IsSameFile(const std::string& A, const std::string& B);

// Writes Image as Format to FileName; raises on failure, also for a format without a writer.
void SaveGraphicFile(const std::string& FileName, uint8_t Format, TPxDIB& Image, const TWriterOptions& Options);
void SaveJpegFile(const std::string& FileName, TPxDIB& Image, uint8_t Quality);
void SaveTiffFile(const std::string& FileName, TPxDIB& Image);
// Writes Data as FileName (a regular file, opened without waiting); a failed write removes
// the file again. Raises EFCreateError or EWriteError.
void WriteOutputFile(const std::string& FileName, TMemoryStream& Data);
// The codecs' writers (app/UBatchPng.cpp, app/UBatchGif.cpp): they take the thumbnail through
// the shared bitmap.
void SavePngFile(const std::string& FileName, TPxDIB& Image, int CompressLevel);
void SaveGifFile(const std::string& FileName, TPxDIB& Image);
// The shared 24-bit bitmap of the PNG and GIF writers, made on first use and assigned Image
// anew each time; FreeSaveBitmap frees it (after every run and when the window closes).
TBitmap& GetSaveBitmap(TPxDIB& Image);
void FreeSaveBitmap();

// One batch run over a list of targets.
class TBatchEngine {
 public:
  explicit TBatchEngine(IBatchHost& Host);
  ~TBatchEngine();

  // The clock of the name prefix.
  std::function<TDateTime()> Clock = [] { return Now(); };
  // The writers' values, updated when an option dialog is confirmed.
  TWriterOptions Writer;
  int PngCompressIndex = 1;

  // Worker threads that load the next targets while one is scaled, filtered and written: 0 picks
  // as many as there are cores this process may run on (none on a single core), a negative
  // number none (every file is loaded when the run reaches it), any other that many. Whatever
  // the number, the run shows and logs the same.
  int LoadWorkers = 0;

  // Takes the parameters from S, asks the output folder and the format's options, then treats
  // the targets in order. Never raises: an exception inside the loop ends the run (logged).
  TBatchOutcome CreateThumbnail(const TStringList& Targets, const TBatchSettings& S);

  // Parameters and failures of the last run, and how many of its loads workers had done ahead.
  const TBatchParams& Params() const { return P_; }
  const std::vector<TBatchError>& Errors() const { return Errors_; }
  int LoadsTakenAhead() const { return TakenAhead_; }

  // Asks the option dialog of Format; false ends the run (cancelled, or no writer).
  bool SetOutputOption(uint8_t Format);
  // Loads a source into Target, on the reader thread for a big file. Never raises. A JPEG that
  // the run's parameters only shrink may arrive as a reduced decode (TPxDIB::OwnWidth).
  bool LoadImageFile(const std::string& FileName, TPxDIB& Target);
  // Writes a thumbnail, on the saver thread for a big one. Never raises.
  bool SaveImageFile(const std::string& FileName, uint8_t Format, TPxDIB& Image);

 private:
  bool TakeParameters(const TStringList& Targets, const TBatchSettings& S);
  void RunTargets(const TStringList& Targets);
  bool IsCanceled() const;
  void SetStatus(int MessageId);
  void SetCursor(TCursor C);
  void AddError(int MessageId, const std::string& Path);
  void AddErrorText(const std::string& Message, const std::string& Path);
  void WaitUntil(const std::function<bool(unsigned Milliseconds)>& Ended);
  bool WaitFor(TThread& Worker);
  bool RunGuardedWork(const std::function<bool()>& Work);
  bool RunWork(const std::function<std::unique_ptr<TThread>()>& StartWorker, const std::function<bool()>& OnMainThread);
  bool LogSourceSize(const std::string& FileName);
  void AfterWorker(TCursor Remembered);
  void StartLoadsAhead(const TStringList& Targets);
  bool LoadTarget(int Index, const std::string& Path);
  bool TakeLoadAhead(TAheadLoad& Load, const std::string& FileName);
  void NoteWritten(const std::string& Output);
  bool WrittenOver(const std::string& Source, int64_t Since) const;
  bool LoadStep(int Index, const std::string& Path);
  bool ResampleStep(const std::string& Path);
  bool SharpnessStep(const std::string& Path);
  bool GammaStep(const std::string& Path);
  bool SnapFrameStep(const std::string& Path);
  bool BorderStep(const std::string& Path);
  bool DropShadowStep(const std::string& Path);
  bool RotateStep(const std::string& Path);
  void Share();  // the source takes the work picture's result
  bool StepDone(bool Done, const char* LogText, int MessageId, const std::string& Path);

  IBatchHost& Host_;
  TBatchParams P_;
  std::vector<TBatchError> Errors_;
  TPxDIB* Source_ = nullptr;
  TPxDIB* Work_ = nullptr;
  TCursor Cursor_ = TCursor::crDefault;
  int Counter_ = 1;
  int Percent_ = 0;
  std::unique_ptr<TBatchLoads> Loads_;
  int TakenAhead_ = 0;
  std::vector<std::string> Written_;  // outputs of the run, in the order they were written
};

}  // namespace mq
