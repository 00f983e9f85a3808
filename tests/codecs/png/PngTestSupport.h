// Small tools of the PNG tests: bitmaps made by hand, a PNG file split into its chunks by a
// parser of the tests' own, and the independent decoders (zlib, libpng, pngcheck).
#pragma once

#include <png.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/graphics/Graphics.h"

namespace mq::test {

using TBytes = std::vector<uint8_t>;

// Reads four bytes at P, highest first, so the caller must know that four are there. Each byte is
// widened to uint32_t before its shift, because shifting a promoted int could run into its sign
// bit. Bytes 00 00 0B 13 give 2835.
inline uint32_t BE32(const uint8_t* P) { return uint32_t{P[0]} << 24 | uint32_t{P[1]} << 16 | uint32_t{P[2]} << 8 | P[3]; }

// Crc is the value stored in the file; CrcOk says whether it matches the one computed from the
// type and the data.
struct TFileChunk {
  std::string Type;
  TBytes Data;
  uint32_t Crc = 0;
  bool CrcOk = false;
};

// The chunks after the signature, CRCs checked with zlib's crc32.
inline std::vector<TFileChunk> SplitChunks(const TBytes& File) {
  std::vector<TFileChunk> R;
  // The eight signature bytes are stepped over without a look at their values.
  size_t P = 8;
  // An empty chunk takes 12 bytes: length, type and CRC. With that many left, the length can be
  // read before the whole chunk is checked against the end.
  while (P + 12 <= File.size()) {
    const uint32_t N = BE32(&File[P]);
    if (P + 12 + N > File.size()) throw std::runtime_error("chunk runs past the end");
    TFileChunk C;
    C.Type.assign(reinterpret_cast<const char*>(&File[P + 4]), 4);
    C.Data.assign(File.begin() + static_cast<ptrdiff_t>(P + 8), File.begin() + static_cast<ptrdiff_t>(P + 8 + N));
    C.Crc = BE32(&File[P + 8 + N]);
    // The CRC covers the type and the data but not the length, so it starts at P + 4 and runs N +
    // 4 bytes.
    C.CrcOk = crc32(0, &File[P + 4], N + 4) == C.Crc;
    R.push_back(std::move(C));
    P += 12 + N;
  }
  // A remainder of 1 to 11 bytes ends the loop with P short of the size and is refused here, and
  // so is a file shorter than its signature.
  if (P != File.size()) throw std::runtime_error("bytes after the last chunk");
  return R;
}

// The concatenated IDAT data inflated by zlib.
inline TBytes InflateIDAT(const std::vector<TFileChunk>& Chunks) {
  // The parts are joined before inflating because a zlib stream may be cut between IDAT chunks at
  // any byte.
  TBytes In;
  for (const auto& C : Chunks)
    if (C.Type == "IDAT") In.insert(In.end(), C.Data.begin(), C.Data.end());
  z_stream Z{};
  if (inflateInit(&Z) != Z_OK) throw std::runtime_error("inflateInit");
  Z.next_in = In.data();
  Z.avail_in = static_cast<uInt>(In.size());
  TBytes Out;
  uint8_t Buf[65536];
  int R;
  // Cut-off input ends the loop too: with nothing left to read, inflate returns an error code
  // instead of Z_OK.
  do {
    Z.next_out = Buf;
    Z.avail_out = sizeof Buf;
    R = inflate(&Z, Z_NO_FLUSH);
    Out.insert(Out.end(), Buf, Buf + (sizeof Buf - Z.avail_out));
  } while (R == Z_OK);
  inflateEnd(&Z);
  // Bytes left over after the end of the stream count as a fault, just as an unfinished stream
  // does.
  if (R != Z_STREAM_END || Z.avail_in != 0) throw std::runtime_error("IDAT data is no single zlib stream");
  return Out;
}

// One chunk made by hand: length, type, data, CRC (or a wrong one).
inline TBytes MakeChunk(const std::string& Type, const TBytes& Data, bool GoodCrc = true) {
  const uint32_t N = static_cast<uint32_t>(Data.size());
  TBytes C;
  C.reserve(N + 12);
  C = {uint8_t(N >> 24), uint8_t(N >> 16), uint8_t(N >> 8), uint8_t(N)};
  for (char T : Type) C.push_back(uint8_t(T));
  C.insert(C.end(), Data.begin(), Data.end());
  // Computed once type and data are both in C; the + 4 leaves out the length field.
  uint32_t Crc = crc32(0, C.data() + 4, N + 4);
  // Flipping one bit is enough to make the stored CRC differ from the right one.
  if (!GoodCrc) Crc ^= 1;
  for (int S = 24; S >= 0; S -= 8) C.push_back(uint8_t(Crc >> S));
  return C;
}

inline TBytes Signature() { return {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}; }

// Packs the 13 header bytes without checking them, so that tests can build headers a reader must
// refuse. A width of 65536 becomes 00 01 00 00.
inline TBytes IHDRData(uint32_t W, uint32_t H, uint8_t Depth, uint8_t Type, uint8_t Compression = 0,
                       uint8_t Filter = 0, uint8_t Interlace = 0) {
  return {uint8_t(W >> 24), uint8_t(W >> 16), uint8_t(W >> 8), uint8_t(W), uint8_t(H >> 24), uint8_t(H >> 16),
          uint8_t(H >> 8), uint8_t(H), Depth, Type, Compression, Filter, Interlace};
}

// What libpng decodes: samples of every pixel, one a sample (sub-byte samples unpacked, 16-bit
// samples as numbers), rows from the top.
struct TDecoded {
  // Sample K of pixel (X, Y) is at (Y * Width + X) * Channels + K. Error is empty when decoding
  // succeeded; otherwise the other fields keep their defaults.
  uint32_t Width = 0, Height = 0;
  int ColorType = -1, BitDepth = 0, Channels = 0, Interlace = 0;
  std::vector<uint16_t> Samples;
  std::vector<png_color> Palette;
  std::string Error;
};

inline TDecoded DecodeWithLibpng(const TBytes& File) {
  TDecoded D;
  png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop Info = png_create_info_struct(Png);
  struct TSource {
    const TBytes* Data;
    size_t Pos;
  } Src{&File, 0};
  png_set_read_fn(Png, &Src, [](png_structp P, png_bytep Out, png_size_t N) {
    auto* S = static_cast<TSource*>(png_get_io_ptr(P));
    // png_error does not return but jumps to the setjmp below, so the copy is not reached with too
    // few bytes left.
    if (S->Pos + N > S->Data->size()) png_error(P, "read past the end");
    std::memcpy(Out, S->Data->data() + S->Pos, N);
    S->Pos += N;
  });
  // Must come before png_read_png, whose errors jump back to this point. Both structures are freed
  // here before the failure is reported.
  if (setjmp(png_jmpbuf(Png))) {
    D.Error = "libpng failed";
    png_destroy_read_struct(&Png, &Info, nullptr);
    return D;
  }
  png_read_png(Png, Info, PNG_TRANSFORM_PACKING, nullptr);
  D.Width = png_get_image_width(Png, Info);
  D.Height = png_get_image_height(Png, Info);
  D.ColorType = png_get_color_type(Png, Info);
  // Asked after the packing transform, so files of 1, 2 or 4 bits report 8 here. The depth stored
  // in the file has to be read from its header.
  D.BitDepth = png_get_bit_depth(Png, Info);
  D.Channels = png_get_channels(Png, Info);
  D.Interlace = png_get_interlace_type(Png, Info);
  png_colorp Pal = nullptr;
  int N = 0;
  // Pal points into libpng's memory, so the entries are copied before the structures are
  // destroyed. Without a PLTE chunk Palette stays empty.
  if (png_get_PLTE(Png, Info, &Pal, &N)) D.Palette.assign(Pal, Pal + N);
  png_bytepp Rows = png_get_rows(Png, Info);
  for (uint32_t Y = 0; Y < D.Height; ++Y)
    for (uint32_t X = 0; X < D.Width * static_cast<uint32_t>(D.Channels); ++X)
      D.Samples.push_back(D.BitDepth == 16 ? static_cast<uint16_t>(Rows[Y][2 * X] << 8 | Rows[Y][2 * X + 1])
                                           : Rows[Y][X]);
  png_destroy_read_struct(&Png, &Info, nullptr);
  return D;
}

// Standard error is merged into the returned text. Status receives the exit code, or -1 when the
// command did not exit normally.
inline std::string RunCommand(const std::string& Command, int* Status) {
  std::string R;
  FILE* P = ::popen((Command + " 2>&1").c_str(), "r");
  if (!P) return R;
  char Buf[512];
  while (size_t N = std::fread(Buf, 1, sizeof Buf, P)) R.append(Buf, N);
  const int W = ::pclose(P);
  *Status = WIFEXITED(W) ? WEXITSTATUS(W) : -1;
  return R;
}

inline TBytes StreamBytes(TMemoryStream& M) {
  const auto* P = static_cast<const uint8_t*>(M.Memory());
  return TBytes(P, P + M.Size());
}

// A 24-bit bitmap whose pixel (X, Y), Y from the top, is Colour(X, Y) as 0xRRGGBB.
inline void Fill24(TBitmap& B, int W, int H, const std::function<uint32_t(int, int)>& Colour) {
  B.SetPixelFormat(TPixelFormat::pf24bit);
  B.SetSize(W, H);
  for (int Y = 0; Y < H; ++Y) {
    uint8_t* Row = B.ScanLine(Y);
    for (int X = 0; X < W; ++X) {
      const uint32_t C = Colour(X, Y);
      // The low byte goes first, so the row holds blue, green, red: 0x112233 is stored as 33 22
      // 11.
      Row[X * 3] = uint8_t(C);
      Row[X * 3 + 1] = uint8_t(C >> 8);
      Row[X * 3 + 2] = uint8_t(C >> 16);
    }
  }
}

}  // namespace mq::test
