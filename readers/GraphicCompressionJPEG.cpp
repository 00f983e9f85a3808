// JPEG strips of TIFF files through libjpeg-turbo, fed from memory. The library reports errors
// through its error manager, which must not return: it jumps back (longjmp) into one of the
// small step functions below, each of which holds nothing that would need unwinding, and only
// there, outside the library, does the error become an exception. No C++ exception ever passes
// through the library's frames, and after an error the decompressor is aborted, never finished.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "readers/GraphicCompression.h"
#include "readers/GraphicReaders.h"
#include "readers/GraphicStrings.h"
#include "readers/GraphicWarnings.h"

namespace mq {

namespace {

// The binding's own text for the library's errors, with its message code.
constexpr const char* rsJPEGError = "JPEG error #%d";

// Beyond this the library's memory manager fails instead of allocating (a progressive strip
// keeps a coefficient buffer of the whole strip).
constexpr long MaxLibraryMemory = 512L << 20;

struct TErrorManager {
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
};

}  // namespace

struct TTIFFJPEGDecoder::TState {
  jpeg_decompress_struct Info;
  TErrorManager Error;
  jpeg_source_mgr Source;
  // What the source serves: the tables, then each strip.
  const uint8_t* Data = nullptr;
  size_t Size = 0;
  TImageProperties* Properties = nullptr;
  bool Created = false;
  bool Warned = false;
  uint16_t SubsamplingH = 1;
  uint16_t SubsamplingV = 1;
};

namespace {

using TState = TTIFFJPEGDecoder::TState;

TState& StateOf(j_common_ptr C) { return *static_cast<TState*>(C->client_data); }

// The error manager: errors jump back to the step that called the library, messages are not
// shown (the binding's hooks show nothing and format nothing).
void ErrorExit(j_common_ptr C) { std::longjmp(reinterpret_cast<TErrorManager*>(C->err)->Jump, 1); }
void EmitMessage(j_common_ptr, int) {}
void OutputMessage(j_common_ptr) {}
void FormatMessage(j_common_ptr, char* Buffer) { Buffer[0] = '\0'; }
void ResetErrorManager(j_common_ptr C) {
  C->err->num_warnings = 0;
  C->err->msg_code = 0;
}

// The source manager over S.Data. Data that ends before the image does gets an end-of-image
// marker, and the person is told once per decoder.
void InitSource(j_decompress_ptr C) {
  TState& S = StateOf(reinterpret_cast<j_common_ptr>(C));
  C->src->next_input_byte = S.Data;
  C->src->bytes_in_buffer = S.Size;
}

boolean FillInputBuffer(j_decompress_ptr C) {
  static const JOCTET EndOfImage[2] = {0xFF, JPEG_EOI};
  TState& S = StateOf(reinterpret_cast<j_common_ptr>(C));
  if (!S.Warned) {
    S.Warned = true;
    ReaderWarning(rsJPEGEOI, rsWarning);  // raises nothing
  }
  C->src->next_input_byte = EndOfImage;
  C->src->bytes_in_buffer = 2;
  return TRUE;
}

void SkipInputData(j_decompress_ptr C, long Count) {
  if (Count <= 0) return;
  if (static_cast<unsigned long>(Count) <= C->src->bytes_in_buffer) {
    C->src->next_input_byte += Count;
    C->src->bytes_in_buffer -= static_cast<size_t>(Count);
  } else {
    FillInputBuffer(C);
  }
}

void TermSource(j_decompress_ptr) {}

// The steps that call the library. Each answers false when the library raised an error; the
// message code is then in the error manager.
bool StepCreate(TState* S) {
  if (setjmp(S->Error.Jump)) return false;
  jpeg_create_decompress(&S->Info);
  S->Info.mem->max_memory_to_use = MaxLibraryMemory;
  return true;
}

bool StepReadHeader(TState* S, boolean RequireImage, int* Result) {
  if (setjmp(S->Error.Jump)) return false;
  *Result = jpeg_read_header(&S->Info, RequireImage);
  return true;
}

bool StepStart(TState* S) {
  if (setjmp(S->Error.Jump)) return false;
  jpeg_start_decompress(&S->Info);
  return true;
}

bool StepReadLine(TState* S, JSAMPROW Row, JDIMENSION* Lines) {
  if (setjmp(S->Error.Jump)) return false;
  *Lines = jpeg_read_scanlines(&S->Info, &Row, 1);
  return true;
}

bool StepFinish(TState* S) {
  if (setjmp(S->Error.Jump)) return false;
  jpeg_finish_decompress(&S->Info);
  return true;
}

// jpeg_abort and jpeg_destroy free pools and never call the error manager.
void Abort(TState& S) { jpeg_abort(reinterpret_cast<j_common_ptr>(&S.Info)); }

[[noreturn]] void AbortAndRaise(TState& S, const char* Message) {
  Abort(S);
  RaiseCompressionError(Message);
}

[[noreturn]] void AbortAndRaiseLibraryError(TState& S) {
  const int Code = S.Error.Pub.msg_code;
  Abort(S);
  RaiseReaderErrorFmt(rsJPEGError, {Code});
}

void UseSource(TState& S, const uint8_t* Data, size_t Size) {
  S.Data = Data;
  S.Size = Size;
  S.Source.next_input_byte = nullptr;
  S.Source.bytes_in_buffer = 0;
  S.Info.src = &S.Source;
}

uint32_t DivideUp(uint32_t Value, uint16_t By) { return By == 0 ? Value : (Value + By - 1) / By; }

}  // namespace

TTIFFJPEGDecoder::TTIFFJPEGDecoder(TImageProperties* Properties) : State_(std::make_unique<TState>()) {
  State_->Properties = Properties;
}

TTIFFJPEGDecoder::~TTIFFJPEGDecoder() { DecodeEnd(); }

void TTIFFJPEGDecoder::DecodeInit() {
  DecodeEnd();
  TState& S = *State_;
  std::memset(&S.Info, 0, sizeof S.Info);
  S.Info.err = jpeg_std_error(&S.Error.Pub);
  S.Error.Pub.error_exit = ErrorExit;
  S.Error.Pub.emit_message = EmitMessage;
  S.Error.Pub.output_message = OutputMessage;
  S.Error.Pub.format_message = FormatMessage;
  S.Error.Pub.reset_error_mgr = ResetErrorManager;
  S.Info.client_data = &S;
  S.Source.init_source = InitSource;
  S.Source.fill_input_buffer = FillInputBuffer;
  S.Source.skip_input_data = SkipInputData;
  S.Source.resync_to_restart = jpeg_resync_to_restart;
  S.Source.term_source = TermSource;
  S.Warned = false;
  if (!StepCreate(&S)) {
    const int Code = S.Error.Pub.msg_code;
    if (S.Info.mem != nullptr) jpeg_destroy_decompress(&S.Info);
    RaiseReaderErrorFmt(rsJPEGError, {Code});
  }
  S.Created = true;

  const TImageProperties& P = *S.Properties;
  S.SubsamplingH = P.YCbCrSubSampling.size() >= 1 ? P.YCbCrSubSampling[0] : 1;
  S.SubsamplingV = P.YCbCrSubSampling.size() >= 2 ? P.YCbCrSubSampling[1] : 1;
  if (!P.JPEGTables.empty()) {
    // The tables stay loaded in the decompressor for every strip.
    UseSource(S, P.JPEGTables.data(), P.JPEGTables.size());
    int Result = 0;
    if (!StepReadHeader(&S, FALSE, &Result)) AbortAndRaiseLibraryError(S);
    if (Result != JPEG_HEADER_TABLES_ONLY) AbortAndRaise(S, rsJPEGBogusTableField);
  }
}

void TTIFFJPEGDecoder::Decode(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
                              int64_t UnpackedSize) {
  TState& S = *State_;
  if (!S.Created) DecodeInit();
  const TImageProperties& P = *S.Properties;
  Abort(S);
  UseSource(S, Source, PackedSize > 0 ? static_cast<size_t>(PackedSize) : 0);
  int Result = 0;
  if (!StepReadHeader(&S, TRUE, &Result)) AbortAndRaiseLibraryError(S);

  uint32_t Width = P.Width;
  uint32_t Height = P.CurrentRow < P.Height ? P.Height - P.CurrentRow : 0;
  if (!P.RowsPerStrip.empty() && P.RowsPerStrip[0] < Height) Height = P.RowsPerStrip[0];
  // Separate planes: only PlanarConfiguration 2 says so; the tag's absence means contiguous.
  const bool Planar = P.PlanarConfig == 2;
  if (Planar && P.CurrentStrip == P.StripCount) {
    Width = DivideUp(Width, S.SubsamplingH);
    Height = DivideUp(Height, S.SubsamplingV);
  }
  const jpeg_decompress_struct& I = S.Info;
  if (I.image_width != Width || I.image_height != Height) AbortAndRaise(S, rsJPEGStripSize);
  if (I.num_components != (Planar ? 1 : P.SamplesPerPixel)) AbortAndRaise(S, rsJPEGComponentCount);
  if (I.data_precision != P.BitsPerSample) AbortAndRaise(S, rsJPEGDataPrecision);
  for (int C = 0; C < I.num_components; ++C) {
    const bool First = C == 0 && !Planar;
    const int H = First ? S.SubsamplingH : 1;
    const int V = First ? S.SubsamplingV : 1;
    if (I.comp_info[C].h_samp_factor != H || I.comp_info[C].v_samp_factor != V)
      AbortAndRaise(S, rsJPEGSamplingFactors);
  }

  // Only YCbCr converts; any other scheme ends in the library's error when decoding starts.
  S.Info.jpeg_color_space = P.ColorScheme == csYCbCr ? JCS_YCbCr : JCS_UNKNOWN;
  S.Info.out_color_space = JCS_EXT_BGR;
  S.Info.raw_data_out = FALSE;
  if (!StepStart(&S)) AbortAndRaiseLibraryError(S);

  const uint64_t LineSize = P.BytesPerLine;
  if (LineSize == 0 || uint64_t{I.output_width} * static_cast<uint64_t>(I.output_components) > LineSize)
    AbortAndRaise(S, rsJPEGStripSize);
  const uint64_t Unpacked = UnpackedSize > 0 ? static_cast<uint64_t>(UnpackedSize) : 0;
  if (Unpacked % LineSize != 0) AbortAndRaise(S, rsJPEGFractionalLine);
  const uint64_t Lines = Unpacked / LineSize;
  for (uint64_t Line = 0; Line < Lines; ++Line) {
    JDIMENSION Got = 0;
    if (!StepReadLine(&S, Dest + Line * LineSize, &Got)) AbortAndRaiseLibraryError(S);
    if (Got != 1) break;
  }
  // A strip read to its end is finished; one the buffer could not take whole is only aborted.
  if (I.output_scanline < I.output_height)
    Abort(S);
  else if (!StepFinish(&S))
    AbortAndRaiseLibraryError(S);
}

void TTIFFJPEGDecoder::DecodeEnd() {
  TState& S = *State_;
  if (!S.Created) return;
  jpeg_destroy_decompress(&S.Info);
  S.Created = false;
}

}  // namespace mq
