// Around the picture work of a run: output names, loading a source and writing a thumbnail (on a
// worker thread when the file or the picture is big), the wait for the worker, and one writer
// per output format.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>

#include "app/UBatch.h"
#include "app/UBatchLoads.h"
#include "picture/PxDIB.h"
#include "picture/UGdiPlus.h"
#include "picture/ULoadGraphic.h"
#include "picture/ULoadImage.h"
#include "platform/core/Format.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Thread.h"
#include "support/CFileAttribute.h"
#include "support/UApplicationCommon.h"
#include "support/UStringTable.h"

namespace mq {

namespace {

// The reader thread: loads one source into its picture.
class TTLocalClassFileReadThread : public TThread {
 public:
  MQ_CLASSNAME(TTLocalClassFileReadThread)
  TTLocalClassFileReadThread(const std::string& AFileName, TPxDIB& ATarget, const TLoadHint& AHint)
      : FileName(AFileName), Target(&ATarget), Hint(AHint) {
    Start();
  }
  ~TTLocalClassFileReadThread() override {
    Terminate();
    WaitFor();
  }

  const std::string FileName;
  TPxDIB* const Target;
  const TLoadHint Hint;

 protected:
  void Execute() override {
    SetReturnValue(RunGuarded([this] { return LoadImageIntoDIB(*Target, FileName, &Hint); }));
  }
};

// The saver thread: writes one thumbnail.
class TTLocalClassFileSaveThread : public TThread {
 public:
  MQ_CLASSNAME(TTLocalClassFileSaveThread)
  TTLocalClassFileSaveThread(const std::string& AFileName, uint8_t AFormat, TPxDIB& AImage,
                             const TWriterOptions& AOptions)
      : FileName(AFileName), Format(AFormat), Image(&AImage), Options(AOptions) {
    Start();
  }
  ~TTLocalClassFileSaveThread() override {
    Terminate();
    WaitFor();
  }

  const std::string FileName;
  const uint8_t Format;
  TPxDIB* const Image;
  const TWriterOptions Options;

 protected:
  void Execute() override {
    SetReturnValue(RunGuarded([this] {
      SaveGraphicFile(FileName, Format, *Image, Options);
      return true;
    }));
  }
};

std::string LowerShortName(uint8_t ID) {
  TLGRecordGraphicFormatInformation Info;
  GetFormatInformation(ID, Info);
  return LowerCase(Info.ShortName);
}

}  // namespace

// Writes the encoded file. The name is taken as bytes, so that names that are not valid UTF-8
// reach the file system unchanged; opening does not wait on a FIFO and anything but a regular
// file is refused. A file whose writing fails is removed again, so that no half-written
// thumbnail is left under its name.
void WriteOutputFile(const std::string& FileName, TMemoryStream& Data) {
  const int Fd = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (Fd < 0) {
    const int Error = errno;
    throw EFCreateError(Format("Cannot create file \"%s\". %s", {FileName, std::string(std::strerror(Error))}));
  }
  struct stat St {};
  if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
    ::close(Fd);
    throw EFCreateError(Format("Cannot create file \"%s\". %s", {FileName, "Not a regular file"}));
  }
  ::fcntl(Fd, F_SETFL, ::fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
  const auto* P = static_cast<const uint8_t*>(Data.Memory());
  int64_t Left = Data.Size();
  int Error = 0;
  while (Left > 0) {
    const ssize_t N = ::write(Fd, P, static_cast<size_t>(Left));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) {
      Error = N < 0 ? errno : ENOSPC;
      break;
    }
    P += N;
    Left -= N;
  }
  if (::close(Fd) != 0 && Error == 0) Error = errno;
  if (Error != 0) {
    ::unlink(FileName.c_str());
    throw EWriteError(Format("Stream write error: %s", {std::string(std::strerror(Error))}));
  }
}

namespace {

// JPEG and TIFF through the imaging layer's encoder of MimeType. The bitmap is encoded into
// memory and written by WriteOutputFile.
void SaveThroughEncoder(const std::string& FileName, TPxDIB& Image, const char* MimeType,
                        const EncoderParameters* Params, const char* ClsidError, const char* SaveError) {
  CLSID Clsid{};
  if (GetEncoderClsid(MimeType, Clsid) < 0) RaiseError(ClsidError);
  GpBitmap* Bitmap = GraphicToGPBitmap(Image);
  TMemoryStream Data;
  IStream* Stream = CreateStreamAdapter(&Data, false);
  const GpStatus Status = Bitmap ? GdipSaveImageToStream(Bitmap, Stream, &Clsid, Params) : GenericError;
  Stream->Release();
  if (Bitmap) GdipDisposeImage(Bitmap);
  if (Status != Ok) RaiseError(SaveError);
  try {
    WriteOutputFile(FileName, Data);
  } catch (const std::exception&) {
    RaiseError(SaveError);
  }
}

}  // namespace

int GetPngCompressLevel(int Index) {
  switch (Index) {
    case 0: return 0;
    case 1: return 7;
    case 2: return 1;
    case 3: return 9;
    default: return 1;
  }
}

std::string MakeOutputFileName(const std::string& SourcePath, const std::string& SourceName, uint8_t Format,
                               bool KeepExtension) {
  const std::string Ext = "." + LowerShortName(Format);
  if (!KeepExtension) return ChangeFileExt(SourceName, Ext);
  if (!ExtractFileExt(SourcePath).empty()) return SourceName + Ext;
  return SourceName + "." + LowerShortName(DetectFileFormat(SourcePath, false)) + Ext;
}

namespace {
// One thread at a time uses it: the saver thread runs only while the window waits, locked.
std::unique_ptr<TBitmap> SaveBitmap;
}  // namespace

TBitmap& GetSaveBitmap(TPxDIB& Image) {
  if (!SaveBitmap) {
    SaveBitmap = std::make_unique<TBitmap>();
    SaveBitmap->SetPixelFormat(TPixelFormat::pf24bit);
  }
  SaveBitmap->Assign(&Image);
  return *SaveBitmap;
}

void FreeSaveBitmap() { SaveBitmap.reset(); }

void SaveJpegFile(const std::string& FileName, TPxDIB& Image, uint8_t Quality) {
  int32_t Value = Quality;
  EncoderParameters Params{};
  Params.Count = 1;
  Params.Parameter[0] = {EncoderQuality, 1, EncoderParameterValueTypeLong, &Value};
  SaveThroughEncoder(FileName, Image, "image/jpeg", &Params, "Jpeg GDI+ CLSID error.", "Jpeg save error.");
}

void SaveTiffFile(const std::string& FileName, TPxDIB& Image) {
  SaveThroughEncoder(FileName, Image, "image/tiff", nullptr, "Tiff GDI+ CLSID error.", "Tiff save error.");
}

void SaveGraphicFile(const std::string& FileName, uint8_t Format, TPxDIB& Image, const TWriterOptions& Options) {
  switch (Format) {
    case ofBMP: {
      TMemoryStream Data;
      Image.SaveToStream(Data);
      WriteOutputFile(FileName, Data);
      return;
    }
    case ofJPG: SaveJpegFile(FileName, Image, Options.JpegQuality); return;
    case ofTIF: SaveTiffFile(FileName, Image); return;
    case ofPNG: SavePngFile(FileName, Image, Options.PngCompressLevel); return;
    case ofGIF: SaveGifFile(FileName, Image); return;
    default:
      // Reporting success for a format without a writer would claim a thumbnail that is not there.
      RaiseErrorFmt("Unknown output format : %d", {static_cast<int>(Format)});
  }
}

// ---------------------------------------------------------------------------------------------

// Pumps messages until Ended (waiting at most the given time) says the work is over; a cancel
// confirmed meanwhile is only acknowledged.
void TBatchEngine::WaitUntil(const std::function<bool(unsigned Milliseconds)>& Ended) {
  for (;;) {
    Host_.ProcessMessages();
    if (IsCanceled() && Host_.CancelEnabled()) {
      SetCursor(TCursor::crHourGlass);
      Host_.SetCancelEnabled(false);
      Host_.SetProgressStatus(GetMessageTableText(0, 206));
    }
    if (Ended(100)) break;
  }
}

bool TBatchEngine::WaitFor(TThread& Worker) {
  WaitUntil([&](unsigned Milliseconds) { return Worker.WaitForTimeout(Milliseconds); });
  return (Worker.ReturnValue() & 0xFF) != 0;
}

void TBatchEngine::AfterWorker(TCursor Remembered) {
  if (!Host_.CancelEnabled()) {
    Host_.SetCancelEnabled(true);
    SetCursor(Remembered);
    WriteLog(llInformation, "Process cancel.");
  }
}

// Runs one load or save, which may wait pumping and acknowledge a cancel. Afterwards an
// acknowledged cancel is undone; nothing raises out.
bool TBatchEngine::RunGuardedWork(const std::function<bool()>& Work) {
  const TCursor Remembered = Cursor_;
  bool Result = false;
  try {
    try {
      Result = Work();
    } catch (...) {
      AfterWorker(Remembered);
      throw;
    }
    AfterWorker(Remembered);
  } catch (const std::exception& E) {
    Result = false;
    WriteLog(llException, E.what());
  }
  return Result;
}

// On the worker that StartWorker makes, waiting for it (the worker is gone before the cancel is
// undone), or, when it makes none, OnMainThread here.
bool TBatchEngine::RunWork(const std::function<std::unique_ptr<TThread>()>& StartWorker,
                           const std::function<bool()>& OnMainThread) {
  return RunGuardedWork([&] {
    const std::unique_ptr<TThread> Worker = StartWorker();
    return Worker ? WaitFor(*Worker) : OnMainThread();
  });
}

// Logs the size of a source; true (also logged) for one big enough for a thread of its own.
bool TBatchEngine::LogSourceSize(const std::string& FileName) {
  TFAFileAttribute Attribute;
  Attribute.GetFileAttribute(FileName);
  WriteLogFmt(llInformation, "File size : %d byte", {Attribute.Size});
  if (Attribute.Size <= LargeSourceSize) return false;
  WriteLog(llDebug, "Large size.");
  return true;
}

bool TBatchEngine::LoadImageFile(const std::string& FileName, TPxDIB& Target) {
  const TLoadHint Hint = MakeLoadHint(P_);
  return RunWork(
      [&]() -> std::unique_ptr<TThread> {
        if (!LogSourceSize(FileName)) return nullptr;
        return std::make_unique<TTLocalClassFileReadThread>(FileName, Target, Hint);
      },
      [&] { return LoadImageIntoDIB(Target, FileName, &Hint); });
}

// A load that a worker did ahead, taken where the run would have loaded the file itself: the
// same lines in the same order, the same wait (pumping, with a cancel acknowledged) for a big
// file, and the load's held lines where its own work would have written them.
bool TBatchEngine::TakeLoadAhead(TAheadLoad& Load, const std::string& FileName) {
  return RunGuardedWork([&] {
    if (LogSourceSize(FileName))
      WaitUntil([&](unsigned Milliseconds) { return Loads_->Wait(Load, Milliseconds); });
    else
      Loads_->Wait(Load);
    WriteHeldLog(Load.Log);
    for (const auto& [Text, Caption] : Load.Warnings) ReaderWarning(Text, Caption);
    if (Load.Loaded) Source_->Assign(Load.Picture.get());
    return Load.Loaded;
  });
}

void TBatchEngine::StartLoadsAhead(const TStringList& Targets) {
  Loads_.reset();
  Written_.clear();
  TakenAhead_ = 0;
  const int Cores = LoadWorkerCount();
  const int Workers = LoadWorkers > 0 ? LoadWorkers : LoadWorkers < 0 ? 0 : (Cores > 1 ? Cores : 0);
  if (Workers < 1 || Targets.Count() < 2) return;
  std::vector<std::string> Paths;
  for (int I = 0; I < Targets.Count(); ++I) Paths.push_back(Targets[I]);
  try {
    Loads_ = std::make_unique<TBatchLoads>(std::move(Paths), MakeLoadHint(P_), std::min(Workers, Targets.Count()));
  } catch (const std::exception&) {
    // No threads to be had: every file is loaded when the run reaches it, as on one core.
    Loads_.reset();
  }
}

bool TBatchEngine::LoadTarget(int Index, const std::string& Path) {
  TAheadLoad* Load = Loads_ ? Loads_->Claim(Index) : nullptr;
  // A load that began before an output of this run replaced its source read the old file.
  if (Load && WrittenOver(Path, Load->WrittenBefore)) Load = nullptr;
  if (!Load) return LoadImageFile(Path, *Source_);
  ++TakenAhead_;
  return TakeLoadAhead(*Load, Path);
}

void TBatchEngine::NoteWritten(const std::string& Output) {
  if (!Loads_) return;
  Written_.push_back(Output);
  Loads_->Written(static_cast<int64_t>(Written_.size()));
}

bool TBatchEngine::WrittenOver(const std::string& Source, int64_t Since) const {
  for (size_t I = static_cast<size_t>(Since); I < Written_.size(); ++I)
    if (IsSameFile(Source, Written_[I])) return true;
  return false;
}

bool TBatchEngine::SaveImageFile(const std::string& FileName, uint8_t Format, TPxDIB& Image) {
  return RunWork(
      [&]() -> std::unique_ptr<TThread> {
        if (Image.GetWidth() < LargeThumbnailWidth || Image.GetHeight() < LargeThumbnailHeight) return nullptr;
        return std::make_unique<TTLocalClassFileSaveThread>(FileName, Format, Image, Writer);
      },
      [&] {
        SaveGraphicFile(FileName, Format, Image, Writer);
        return true;
      });
}

}  // namespace mq
