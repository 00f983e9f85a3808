// JPEG through libjpeg-turbo. Its errors come back by longjmp, so the functions that call
// setjmp are C-style: no object with a destructor lives in their frames, and the C++ work
// (allocation, streams) happens before and after them.
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/gdiplus/GpImage.h"

namespace mq {

namespace {

// A progressive file may hold any number of scans; past this many it is taken for hostile.
constexpr int MaxScans = 1000;
constexpr long MaxDecoderMemory = 1L << 30;

struct JpegError {
  jpeg_error_mgr Pub;
  jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

extern "C" void JpegErrorExit(j_common_ptr C) {
  JpegError* E = reinterpret_cast<JpegError*>(C->err);
  (*C->err->format_message)(C, E->Message);
  longjmp(E->Jump, 1);
}

// Warnings (a truncated file, extraneous bytes) are not reported: the decoder goes on.
extern "C" void JpegEmitMessage(j_common_ptr, int) {}
extern "C" void JpegOutputMessage(j_common_ptr) {}

extern "C" void JpegProgress(j_common_ptr C) {
  if (C->is_decompressor && reinterpret_cast<j_decompress_ptr>(C)->input_scan_number > MaxScans) {
    JpegError* E = reinterpret_cast<JpegError*>(C->err);
    std::snprintf(E->Message, sizeof E->Message, "too many scans");
    longjmp(E->Jump, 1);
  }
}

void InitError(JpegError& E) {
  jpeg_std_error(&E.Pub);
  E.Pub.error_exit = JpegErrorExit;
  E.Pub.emit_message = JpegEmitMessage;
  E.Pub.output_message = JpegOutputMessage;
  E.Message[0] = 0;
}

struct JpegDecoder {
  jpeg_decompress_struct Info;
  JpegError Error;
  jpeg_progress_mgr Progress;
  bool Created;
  bool Cmyk;
  bool Inverted;
};

// A source that reads the file in small pieces as the decoder asks: the file is never held
// whole. At its end the decoder is given an end-of-image marker, as a source in memory does.
constexpr size_t FilePieceSize = 65536;

struct JpegFileSource {
  jpeg_source_mgr Pub;
  int Fd;
  int64_t Left;  // bytes the file may still give
  uint8_t* Buffer;
};

extern "C" void FileSourceInit(j_decompress_ptr) {}
extern "C" void FileSourceTerm(j_decompress_ptr) {}

extern "C" boolean FileSourceFill(j_decompress_ptr C) {
  JpegFileSource* S = reinterpret_cast<JpegFileSource*>(C->src);
  ssize_t N = 0;
  if (S->Left > 0) {
    const size_t Want = S->Left < static_cast<int64_t>(FilePieceSize) ? static_cast<size_t>(S->Left) : FilePieceSize;
    do {
      N = ::read(S->Fd, S->Buffer, Want);
    } while (N < 0 && errno == EINTR);
  }
  if (N <= 0) {
    WARNMS(C, JWRN_JPEG_EOF);
    S->Buffer[0] = 0xFF;
    S->Buffer[1] = JPEG_EOI;
    N = 2;
    S->Left = 0;
  } else {
    S->Left -= N;
  }
  S->Pub.next_input_byte = S->Buffer;
  S->Pub.bytes_in_buffer = static_cast<size_t>(N);
  return TRUE;
}

extern "C" void FileSourceSkip(j_decompress_ptr C, long Count) {
  if (Count <= 0) return;
  jpeg_source_mgr* Src = C->src;
  while (Count > static_cast<long>(Src->bytes_in_buffer)) {
    Count -= static_cast<long>(Src->bytes_in_buffer);
    FileSourceFill(C);
  }
  Src->next_input_byte += Count;
  Src->bytes_in_buffer -= static_cast<size_t>(Count);
}

// The decoder's input: the bytes in memory, or those of a file (Head first, then the rest).
struct JpegInput {
  const uint8_t* Data;
  size_t Size;
  JpegFileSource* File;
};

// Reads the header and chooses the output colours; 0 on success.
int JpegStart(JpegDecoder* D, const JpegInput* In) {
  InitError(D->Error);
  D->Info.err = &D->Error.Pub;
  if (setjmp(D->Error.Jump)) return 1;
  jpeg_create_decompress(&D->Info);
  D->Created = true;
  // The whole-picture buffers of progressive files are capped: with no backing store, a
  // request beyond this fails the decode instead of taking the memory.
  D->Info.mem->max_memory_to_use = MaxDecoderMemory;
  D->Progress.progress_monitor = JpegProgress;
  D->Info.progress = &D->Progress;
  if (In->File) {
    JpegFileSource* S = In->File;
    S->Pub.init_source = FileSourceInit;
    S->Pub.fill_input_buffer = FileSourceFill;
    S->Pub.skip_input_data = FileSourceSkip;
    S->Pub.resync_to_restart = jpeg_resync_to_restart;
    S->Pub.term_source = FileSourceTerm;
    S->Pub.next_input_byte = In->Data;
    S->Pub.bytes_in_buffer = In->Size;
    D->Info.src = &S->Pub;
  } else {
    jpeg_mem_src(&D->Info, In->Data, static_cast<unsigned long>(In->Size));
  }
  jpeg_read_header(&D->Info, TRUE);
  D->Cmyk = false;
  D->Inverted = false;
  switch (D->Info.jpeg_color_space) {
    case JCS_GRAYSCALE:
      D->Info.out_color_space = JCS_GRAYSCALE;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      D->Info.out_color_space = JCS_CMYK;
      D->Cmyk = true;
      D->Inverted = D->Info.saw_Adobe_marker != 0;
      break;
    default:
      D->Info.out_color_space = JCS_EXT_BGR;
      break;
  }
  return 0;
}

// Sets the DCT scale Num / 8 and works out the output size; 0 on success.
int JpegScale(JpegDecoder* D, unsigned Num) {
  if (setjmp(D->Error.Jump)) return 1;
  D->Info.scale_num = Num;
  D->Info.scale_denom = 8;
  jpeg_calc_output_dimensions(&D->Info);
  return 0;
}

// Decodes into the rows (top first); a CMYK picture goes through Scratch, 4 bytes a pixel.
int JpegRead(JpegDecoder* D, uint8_t* const* Rows, uint8_t* Scratch) {
  if (setjmp(D->Error.Jump)) return 1;
  jpeg_start_decompress(&D->Info);
  const JDIMENSION W = D->Info.output_width;
  while (D->Info.output_scanline < D->Info.output_height) {
    JDIMENSION Y = D->Info.output_scanline;
    if (!D->Cmyk) {
      JSAMPROW R[8];
      JDIMENSION N = D->Info.output_height - Y;
      if (N > 8) N = 8;
      for (JDIMENSION K = 0; K < N; ++K) R[K] = Rows[Y + K];
      jpeg_read_scanlines(&D->Info, R, N);
      continue;
    }
    JSAMPROW R[1] = {Scratch};
    if (jpeg_read_scanlines(&D->Info, R, 1) != 1) continue;
    uint8_t* Out = Rows[Y];
    for (JDIMENSION X = 0; X < W; ++X) {
      uint32_t C = Scratch[X * 4], M = Scratch[X * 4 + 1], Ye = Scratch[X * 4 + 2], K = Scratch[X * 4 + 3];
      if (!D->Inverted) {
        C = 255 - C;
        M = 255 - M;
        Ye = 255 - Ye;
        K = 255 - K;
      }
      Out[X * 3] = static_cast<uint8_t>((Ye * K + 127) / 255);
      Out[X * 3 + 1] = static_cast<uint8_t>((M * K + 127) / 255);
      Out[X * 3 + 2] = static_cast<uint8_t>((C * K + 127) / 255);
    }
  }
  jpeg_finish_decompress(&D->Info);
  return 0;
}

struct JpegDestroyer {
  JpegDecoder* D;
  ~JpegDestroyer() {
    if (D->Created) jpeg_destroy_decompress(&D->Info);
  }
};

struct JpegEncoder {
  jpeg_compress_struct Info;
  JpegError Error;
  unsigned char* Buffer;
  unsigned long Size;
  bool Created;
};

int JpegWrite(JpegEncoder* E, const GpImage* Image, int Quality, uint8_t* Scratch) {
  InitError(E->Error);
  E->Info.err = &E->Error.Pub;
  if (setjmp(E->Error.Jump)) return 1;
  jpeg_create_compress(&E->Info);
  E->Created = true;
  jpeg_mem_dest(&E->Info, &E->Buffer, &E->Size);
  E->Info.image_width = static_cast<JDIMENSION>(Image->Width);
  E->Info.image_height = static_cast<JDIMENSION>(Image->Height);
  const bool Direct = Image->Format == PixelFormat24bppRGB;
  E->Info.input_components = Direct ? 3 : 4;
  E->Info.in_color_space = Direct ? JCS_EXT_BGR : JCS_EXT_BGRX;
  jpeg_set_defaults(&E->Info);
  jpeg_set_quality(&E->Info, Quality, TRUE);
  jpeg_start_compress(&E->Info, TRUE);
  while (E->Info.next_scanline < E->Info.image_height) {
    int32_t Y = static_cast<int32_t>(E->Info.next_scanline);
    JSAMPROW R[1];
    if (Direct) {
      R[0] = const_cast<uint8_t*>(Image->Row(Y));
    } else {
      GpRowToBGRA(*Image, Y, Scratch);
      R[0] = Scratch;
    }
    jpeg_write_scanlines(&E->Info, R, 1);
  }
  jpeg_finish_compress(&E->Info);
  return 0;
}

}  // namespace

bool GpIsJpeg(const GpSource& S) { return S.Size >= 3 && S.Data[0] == 0xFF && S.Data[1] == 0xD8 && S.Data[2] == 0xFF; }

namespace {

// The smallest DCT scale n / 8 whose picture still holds twice the drawn size in each direction
// (8 when none below it does). Only 1/8, 1/4 and 1/2: their reduced transforms average the
// block's pixels as the scaler would, while the others (3/8, 5/8, ...) ring inside each block
// and give thumbnails visibly unlike the full-size ones (about 30 dB apart on sample photos,
// against 46 dB and more for these three).
unsigned ReducedScale(int64_t W, int64_t H, int64_t DrawW, int64_t DrawH) {
  for (unsigned N : {1u, 2u, 4u})
    if ((W * N + 7) / 8 >= 2 * DrawW && (H * N + 7) / 8 >= 2 * DrawH) return N;
  return 8;
}

void Decode(const JpegInput& In, GpImage& Image, const GpDrawSize* DrawSize) {
  JpegDecoder D{};
  JpegDestroyer Guard{&D};
  if (JpegStart(&D, &In) != 0) throw GpError(InvalidParameter, std::string("JPEG: ") + D.Error.Message);
  // The limits are the file's own size, whatever scale the pixels are decoded at.
  const int64_t FW = D.Info.image_width, FH = D.Info.image_height;
  if (FW < 1 || FH < 1 || FW > GpMaxSide || FH > GpMaxSide || FW * FH > GpMaxPixels)
    throw GpError(InvalidParameter, "JPEG: picture size out of range");
  int32_t DrawW = 0, DrawH = 0;
  unsigned Num = 8;
  if (DrawSize && *DrawSize && (*DrawSize)(static_cast<int32_t>(FW), static_cast<int32_t>(FH), DrawW, DrawH) &&
      DrawW > 0 && DrawH > 0 && DrawW < FW && DrawH < FH)
    Num = ReducedScale(FW, FH, DrawW, DrawH);
  int64_t W = FW, H = FH;
  if (Num < 8) {
    if (JpegScale(&D, Num) != 0) throw GpError(InvalidParameter, std::string("JPEG: ") + D.Error.Message);
    W = D.Info.output_width;
    H = D.Info.output_height;
  }
  const bool Grey = D.Info.out_color_space == JCS_GRAYSCALE;
  Image.Allocate(W, H, Grey ? PixelFormat8bppIndexed : PixelFormat24bppRGB, false);
  Image.FileWidth = static_cast<int32_t>(FW);
  Image.FileHeight = static_cast<int32_t>(FH);
  if (Grey) Image.SetGreyPalette();
  std::vector<uint8_t*> Rows(static_cast<size_t>(H));
  for (int64_t Y = 0; Y < H; ++Y) Rows[static_cast<size_t>(Y)] = Image.Row(static_cast<int32_t>(Y));
  std::vector<uint8_t> Scratch(D.Cmyk ? static_cast<size_t>(W) * 4 : 0);
  if (JpegRead(&D, Rows.data(), Scratch.data()) != 0) throw GpError(InvalidParameter, std::string("JPEG: ") + D.Error.Message);
}

}  // namespace

void GpDecodeJpeg(const GpSource& S, GpImage& Image, const GpDrawSize* DrawSize) {
  Decode(JpegInput{S.Data, S.Size, nullptr}, Image, DrawSize);
}

void GpDecodeJpegFile(int Fd, int64_t Left, const std::vector<uint8_t>& Head, GpImage& Image, const GpDrawSize* DrawSize) {
  std::vector<uint8_t> Buffer(FilePieceSize);
  JpegFileSource Source{};
  Source.Fd = Fd;
  Source.Left = Left;
  Source.Buffer = Buffer.data();
  Decode(JpegInput{Head.data(), Head.size(), &Source}, Image, DrawSize);
}

void GpEncodeJpeg(const GpImage& Image, int32_t Quality, TStream& Out) {
  if (Quality < 0 || Quality > 100) throw GpError(InvalidParameter, "JPEG: quality out of range");
  std::vector<uint8_t> Scratch(static_cast<size_t>(Image.Width) * 4);
  JpegEncoder E{};
  int Failed = JpegWrite(&E, &Image, Quality, Scratch.data());
  if (E.Created) jpeg_destroy_compress(&E.Info);
  if (Failed) {
    std::free(E.Buffer);
    throw GpError(GenericError, std::string("JPEG: ") + E.Error.Message);
  }
  try {
    Out.WriteBuffer(E.Buffer, static_cast<int64_t>(E.Size));
  } catch (...) {
    std::free(E.Buffer);
    throw;
  }
  std::free(E.Buffer);
}

}  // namespace mq
