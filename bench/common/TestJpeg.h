// The benchmarks' photograph stand-in: a picture encoded as JPEG in memory, quality 90 with the
// library's default 4:2:0 sampling, about what a camera gives. Header only; the including
// target links JPEG::JPEG.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include <jpeglib.h>

namespace mqbench {

// FillRow(Y, Rgb) writes row Y (top first) as W red, green, blue triples.
inline std::vector<uint8_t> EncodeTestJpeg(int W, int H, const std::function<void(int, uint8_t*)>& FillRow) {
  jpeg_compress_struct C{};
  jpeg_error_mgr E{};
  C.err = jpeg_std_error(&E);
  jpeg_create_compress(&C);
  unsigned char* Buf = nullptr;
  unsigned long Size = 0;
  jpeg_mem_dest(&C, &Buf, &Size);
  C.image_width = static_cast<JDIMENSION>(W);
  C.image_height = static_cast<JDIMENSION>(H);
  C.input_components = 3;
  C.in_color_space = JCS_RGB;
  jpeg_set_defaults(&C);
  jpeg_set_quality(&C, 90, TRUE);
  jpeg_start_compress(&C, TRUE);
  std::vector<uint8_t> Row(size_t(W) * 3);
  while (C.next_scanline < C.image_height) {
    FillRow(static_cast<int>(C.next_scanline), Row.data());
    JSAMPROW R = Row.data();
    jpeg_write_scanlines(&C, &R, 1);
  }
  jpeg_finish_compress(&C);
  std::vector<uint8_t> Out(Buf, Buf + Size);
  jpeg_destroy_compress(&C);
  std::free(Buf);
  return Out;
}

}  // namespace mqbench
