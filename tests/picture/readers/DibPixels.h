// The pixels of a picture container as 8-bit RGB rows, top row first, through a 24-bit copy:
// the form the independent decoder gives. Header-only, for the reader tests.
#pragma once

#include "picture/PxDIB.h"
#include "tests/platform/gdiplus/IndependentDecoder.h"

namespace mqtest {

inline Rgb RgbOf(const mq::TPxDIB& Dib) {
  mq::TPxDIB Copy;
  Copy.Assign(&Dib);
  Copy.SetPixelFormat(mq::pxPf24Bit);
  Rgb R;
  R.W = Copy.GetWidth();
  R.H = Copy.GetHeight();
  for (int Y = 0; Y < R.H; ++Y) {
    const uint8_t* Row = Copy.GetScanLineRead(Y);
    for (int X = 0; X < R.W; ++X) R.Px.insert(R.Px.end(), {Row[3 * X + 2], Row[3 * X + 1], Row[3 * X]});
  }
  return R;
}

}  // namespace mqtest
