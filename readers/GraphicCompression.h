// The decompressors of the readers: one small class per compression scheme, all derived from
// TDecoder. A reader creates its decoder before the first row, calls DecodeInit, then Decode
// once per row, strip or channel, then DecodeEnd, and frees it.
//
// The contract every decoder keeps: Decode reads at most PackedSize bytes from Source and
// writes at most UnpackedSize bytes to Dest (both counted in bytes, whatever the decoder's
// unit; a negative size counts as 0), and stops at whichever end comes first. A packet that
// would run past the end of the output is cut there; a packet cut short by the end of the
// input gives what it holds. No input makes a decoder loop: every turn of every loop consumes
// input or ends. Source and Dest are passed by reference; which of them a decoder leaves
// advanced is part of its contract, given with each class.
//
// The run-length decoders report no errors (bad data gives wrong pixels); the others raise
// EGraphicCompression or record their library's result, as each class says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <zlib.h>

#include "platform/core/SysUtils.h"

namespace mq {

MQ_DECLARE_EXCEPTION(EGraphicCompression, Exception);
[[noreturn]] void RaiseCompressionError(const char* Message);

class TDecoder : public TObject {
 public:
  MQ_CLASSNAME(TDecoder)
  TDecoder() = default;
  ~TDecoder() override = default;
  TDecoder(const TDecoder&) = delete;
  TDecoder& operator=(const TDecoder&) = delete;

  virtual void Decode(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
                      int64_t UnpackedSize) = 0;
  virtual void DecodeEnd() {}
  virtual void DecodeInit() {}
  // Encodes Count units from Source into Dest, which may be written for DestSize bytes;
  // BytesStored tells how many were written. Only the Targa decoder encodes; every other one
  // stores nothing, as here.
  virtual void Encode(const uint8_t* Source, uint8_t* Dest, size_t DestSize, uint32_t Count,
                      uint32_t& BytesStored) {
    BytesStored = 0;
  }
  virtual void EncodeInit() {}
  virtual void EncodeEnd() {}
};

// Targa image types 9 to 11. Pixels of 8, 15, 16, 24 or 32 bits (1, 2, 2, 3, 4 bytes); any
// other size decodes and encodes nothing. Control byte c: (c and 0x7F) + 1 pixels; above 0x7F
// one pixel repeated, else that many literal pixels. Decode writes whole pixels only and leaves
// Source just after the last packet it read (a packet cut at the end of the output is still
// consumed whole, so that the next row starts at the next packet). Dest is not advanced.
class TTargaRLEDecoder : public TDecoder {
 public:
  MQ_CLASSNAME(TTargaRLEDecoder)
  explicit TTargaRLEDecoder(int32_t PixelSize) : PixelSize_(PixelSize) {}
  void Decode(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
              int64_t UnpackedSize) override;
  // Count pixels of Source (which must hold Count whole pixels) as literal and run packets of
  // at most 128 pixels. The worst case needs Count × (bytes per pixel + 1) bytes; a packet that
  // would not fit into DestSize raises EGraphicCompression before anything past it is written.
  void Encode(const uint8_t* Source, uint8_t* Dest, size_t DestSize, uint32_t Count,
              uint32_t& BytesStored) override;
  int32_t PixelSize() const { return PixelSize_; }
  // Bytes the last Decode wrote: less than UnpackedSize when the packets ran out first.
  int64_t DecodedSize() const { return DecodedSize_; }

 private:
  int32_t PixelSize_;
  int64_t DecodedSize_ = 0;
};

// TIFF (compression 32773) and Photoshop. c as a signed byte: 0..127 c + 1 literal bytes,
// -127..-1 the next byte repeated 1 - c times, -128 nothing. Advances neither pointer.
class TPackbitsRLEDecoder : public TDecoder {
 public:
  MQ_CLASSNAME(TPackbitsRLEDecoder)
  void Decode(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
              int64_t UnpackedSize) override;
};

// PCX. (c and 0xC0) = 0xC0: the next byte repeated (c and 0x3F) times; else c is one literal
// byte. Advances neither pointer.
class TPCXRLEDecoder : public TDecoder {
 public:
  MQ_CLASSNAME(TPCXRLEDecoder)
  void Decode(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
              int64_t UnpackedSize) override;
  // Bytes the last Decode wrote: less than UnpackedSize when the packets ran out first.
  int64_t DecodedSize() const { return DecodedSize_; }

 private:
  int64_t DecodedSize_ = 0;
};

// SGI. SampleSize 8: bytes; any other value: big-endian 16-bit words (the reader passes 16),
// whose data keep the file's byte order. Control c (a byte, or the low byte of a word):
// count = c and 0x7F, 0 ends the row; bit 7 set: count literal samples; clear: the next sample
// repeated count times. Advances neither pointer.
class TSGIRLEDecoder : public TDecoder {
 public:
  MQ_CLASSNAME(TSGIRLEDecoder)
  explicit TSGIRLEDecoder(uint8_t SampleSize) : SampleSize_(SampleSize) {}
  void Decode(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
              int64_t UnpackedSize) override;
  // Bytes the last Decode wrote: less than UnpackedSize when the row ended first.
  int64_t DecodedSize() const { return DecodedSize_; }

 private:
  uint8_t SampleSize_;
  int64_t DecodedSize_ = 0;
};

// Dr. Halo CUT. Skips the row's 2-byte length, then control bytes c: count = c and 0x7F, 0 ends
// the row; bit 7 set: the next byte repeated count times; clear: count literal bytes. Leaves
// Source after the last byte it read (the row's end byte when there is one); Dest stays.
class TCUTRLEDecoder : public TDecoder {
 public:
  MQ_CLASSNAME(TCUTRLEDecoder)
  void Decode(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
              int64_t UnpackedSize) override;
};

// Paint Shop Pro. c below 128: c literal bytes; 128 or more: the next byte repeated c - 128
// times. Advances neither pointer.
class TPSPRLEDecoder : public TDecoder {
 public:
  MQ_CLASSNAME(TPSPRLEDecoder)
  void Decode(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
              int64_t UnpackedSize) override;
};

// RLA, one call per channel. c as a signed byte: 0..127 the next byte repeated c + 1 times;
// negative: -c literal bytes. Advances neither pointer.
class TRLADecoder : public TDecoder {
 public:
  MQ_CLASSNAME(TRLADecoder)
  void Decode(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
              int64_t UnpackedSize) override;
};

// zlib streams: TIFF Deflate (flush mode Z_PARTIAL_FLUSH, AutoReset: every strip its own
// stream), PNG image data (Z_PARTIAL_FLUSH, one stream across its chunks), Paint Shop Pro
// channels (Z_FINISH). DecodeInit and DecodeEnd raise "LZ77 decompression error." when zlib
// refuses. Decode inflates once from Source into Dest (resetting the stream first with
// AutoReset) and advances both past what was consumed and produced; it raises nothing: the
// caller reads ZLibResult (Z_OK, Z_STREAM_END, or zlib's negative error). Once the result is not
// Z_OK, a decoder without AutoReset does nothing more.
class TLZ77Decoder : public TDecoder {
 public:
  MQ_CLASSNAME(TLZ77Decoder)
  TLZ77Decoder(int32_t FlushMode, bool AutoReset);
  ~TLZ77Decoder() override;
  void DecodeInit() override;
  void Decode(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
              int64_t UnpackedSize) override;
  void DecodeEnd() override;
  // Input bytes of the last Decode not consumed; output bytes of it not filled.
  uint32_t AvailableInput() const { return ZStream_.avail_in; }
  uint32_t AvailableOutput() const { return ZStream_.avail_out; }
  int32_t ZLibResult() const { return ZLibResult_; }

 private:
  z_stream ZStream_{};
  int32_t ZLibResult_ = Z_OK;
  int32_t FlushMode_;
  bool AutoReset_;
  bool Initialised_ = false;
};

// The CCITT fax, JPEG-in-TIFF, ThunderScan and Photo CD decoders join this family here.

// ---------------------------------------------------------------------------------------------
// CCITT fax (TIFF compressions 2, 3 and 32771), one-dimensional coding only. Output rows hold one
// bit a pixel, most significant first, 1 black and 0 white; each row starts on a byte and is
// (Width + 7) div 8 bytes long. Decode fills all of Dest's UnpackedSize bytes with white first,
// writes only inside them, and advances neither pointer; no input raises. Runs come from two
// code trees of the T.4 Modified Huffman codes (white and black: terminating codes 0..63,
// make-up codes to 1728, the shared make-up codes to 2560, the end-of-line code and the invalid
// all-zero prefixes), built once per decoder.

// One node of a code tree; node 0 is the root. A leaf has no children and holds the run length
// (0..2560), -1 for the end-of-line code or -2 for an invalid code.
struct TStateEntry {
  uint32_t NextState[2] = {0, 0};
  int32_t Value = 0;
};
using TStateArray = std::vector<TStateEntry>;

class TCCITTDecoder : public TDecoder {
 public:
  MQ_CLASSNAME(TCCITTDecoder)
  // Options: the TIFF T4Options (kept, not used: the reader refuses two-dimensional coding).
  // SwapBits: the source bytes are stored least significant bit first (fill order 2); they are
  // read reversed, the caller's buffer stays as it is. WordAligned: every coded row starts on a
  // 16-bit boundary of the strip (compression 32771). Width: pixels a row.
  TCCITTDecoder(uint32_t Options, bool SwapBits, bool WordAligned, uint32_t Width);

  uint32_t Options() const { return Options_; }
  bool SwapBits() const { return SwapBits_; }
  bool WordAligned() const { return WordAligned_; }
  uint32_t Width() const { return Width_; }
  const TStateArray& WhiteStates() const { return WhiteStates_; }
  const TStateArray& BlackStates() const { return BlackStates_; }

 protected:
  uint32_t Options_;
  bool SwapBits_;
  bool WordAligned_;
  uint32_t Width_;
  TStateArray WhiteStates_;
  TStateArray BlackStates_;
};

// Group 3, one-dimensional (compression 3). A strip that starts with an end-of-line code (fill
// zeros before it allowed) has one before every row, and each row is looked for after the next
// such code; a strip without one has its rows back to back. An end-of-line or an invalid code
// ends a row early and the rest of it stays white; end-of-line codes with no row between them
// (the end of a page) give no rows.
class TCCITTFax3Decoder : public TCCITTDecoder {
 public:
  MQ_CLASSNAME(TCCITTFax3Decoder)
  using TCCITTDecoder::TCCITTDecoder;
  void Decode(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
              int64_t UnpackedSize) override;
};

// Modified Huffman (compressions 2 and 32771): rows without end-of-line codes, each starting on
// a new source byte, or on a new 16-bit word of the strip with WordAligned.
class TCCITTMHDecoder : public TCCITTDecoder {
 public:
  MQ_CLASSNAME(TCCITTMHDecoder)
  using TCCITTDecoder::TCCITTDecoder;
  void Decode(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
              int64_t UnpackedSize) override;
};

// ---------------------------------------------------------------------------------------------
// JPEG strips of TIFF compression 7 through libjpeg-turbo. Created with the reader's header
// record, which it reads at every call (size, rows per strip, the row being read, samples, bits,
// subsampling, the JPEGTables). DecodeInit makes the decompressor and loads the tables
// ("Bogus JPEG tables field." when they are no tables-only stream); Decode reads one strip into
// rows of BytesPerLine bytes, blue first, at most UnpackedSize bytes, and checks the strip's size,
// components, precision and sampling against the record ("Improper JPEG strip/tile size.",
// "... component count.", "... data precision.", "... sampling factors.", "Fractional JPEG
// scanline unsupported.", all EGraphicCompression); the library's own errors raise
// EInvalidGraphic "JPEG error #%d" with its message code. After any error the decompressor is
// aborted and ready for the next strip. Data that ends early gives an end-of-image marker and
// the warning "JPEG decompression error. Unexpected end of input." (caption "Warning") through
// ReaderWarning, at most once per decoder. Advances neither pointer.
struct TImageProperties;

class TTIFFJPEGDecoder : public TDecoder {
 public:
  MQ_CLASSNAME(TTIFFJPEGDecoder)
  explicit TTIFFJPEGDecoder(TImageProperties* Properties);
  ~TTIFFJPEGDecoder() override;
  void DecodeInit() override;
  void Decode(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
              int64_t UnpackedSize) override;
  void DecodeEnd() override;
  struct TState;

 private:
  std::unique_ptr<TState> State_;
};

// ---------------------------------------------------------------------------------------------
// ThunderScan 4-bit data (compression 32809). Width is in pixels; rows are (Width + 1) div 2
// bytes, two pixels a byte, the first in the high nibble. Code bytes by their top two bits: 00 a
// run of (c and 63) copies of the last pixel, 01 three 2-bit deltas (0, +1, skip, -1), 10 two
// 3-bit deltas (0, +1, +2, +3, skip, -3, -2, -1), 11 a raw pixel (the low 4 bits). A row takes
// codes until it has Width pixels; pixels beyond it are dropped. Writes only inside
// UnpackedSize bytes (pixels no code reaches keep what Dest held) and advances neither pointer.
class TThunderDecoder : public TDecoder {
 public:
  MQ_CLASSNAME(TThunderDecoder)
  explicit TThunderDecoder(uint32_t Width) : Width_(Width) {}
  void Decode(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
              int64_t UnpackedSize) override;
  uint32_t Width() const { return Width_; }

 private:
  uint32_t Width_;
};

// Photo CD: the Huffman-coded residuals of the resolutions above the base, added to the planes
// of the base image upsampled to the residuals' size. Its input is a stream (the code tables,
// then the coded rows, read to the stream's end at most) and its output three planes, which the
// byte counts of the family's Decode cannot describe: the planes go through DecodePlanes, and
// Decode does nothing.
class TStream;

struct TPCDPlane {
  uint8_t* Data = nullptr;
  int64_t Columns = 0;  // bytes of a row that may be written
  int64_t Rows = 0;
  int64_t Stride = 0;  // bytes from one row to the next
};

class TPCDDecoder : public TDecoder {
 public:
  MQ_CLASSNAME(TPCDDecoder)
  explicit TPCDDecoder(TStream& Stream) : Stream_(Stream) {}
  void Decode(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize, int64_t UnpackedSize) override {}
  // Adds the residuals to Planes (luma, chroma 1, chroma 2) of an image Width x Height pixels:
  // one code table for widths up to 1536, else three (one a plane), then the rows, each after a
  // sync mark with its row number and plane. A luma row r goes to row r of plane 0, a chroma row
  // to row r div 2 of its plane; rows and columns outside a plane, planes without a table and
  // codes no table knows are skipped. Ends at the row number Height, a code length above 16 or
  // the end of the stream. A row of plane 1 raises EAbort.
  void DecodePlanes(const TPCDPlane (&Planes)[3], int64_t Width, int64_t Height);

 private:
  TStream& Stream_;
};

}  // namespace mq
