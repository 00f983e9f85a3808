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

 private:
  int32_t PixelSize_;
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

 private:
  uint8_t SampleSize_;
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
