// Loads the input as a GIF file and renders every frame it read, plainly and (small ones)
// dithered, with the transparency mask, then draws the image once. Only the codec's own refusals may come out; a
// small cap on the frames' pixels keeps each run short (the cap's arithmetic is what is tested,
// not its size).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "codecs/GIFPicture.h"

namespace {

using namespace mq;

void Render(TGIFPicture& Gif, int64_t MaxPixels) {
  for (int I = 0; I < Gif.Images->Count(); ++I) {
    TGIFSubImage* F = Gif.Images->GetFrame(I);
    if (int64_t{F->Width()} * F->Height() > MaxPixels) continue;
    try {
      TBitmap* B = F->GetBitmap();
      if (!F->Empty() && (B == nullptr || B->Width() != F->Width() || B->Height() != F->Height())) std::abort();
      F->HasMask();
    } catch (const GIFException&) {
      // no colour table anywhere, or an empty one
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TGIFPicture Gif;
  Gif.MaxTotalPixels = int64_t{1} << 16;
  Gif.OnWarning = [](TObject*, uint8_t, const std::string&) {};
  TReadOnlyMemoryStream S(Data, static_cast<int64_t>(Size));
  try {
    Gif.LoadFromStream(S);
  } catch (const GIFException&) {
    // refused; the frames read so far stay
  }
  Render(Gif, Gif.MaxTotalPixels);
  // The dithered renderer over fresh renderings (of small frames: its own target covers it).
  Gif.DrawOptions &= static_cast<TGIFDrawOptions>(~drAutoDither);
  for (int I = 0; I < Gif.Images->Count(); ++I) Gif.Images->GetFrame(I)->FreeBitmap();
  Render(Gif, 4096);
  // One drawing of the first frame, tiled (the screen's size may be 0).
  if (!Gif.GetEmpty() && int64_t{Gif.GetWidth()} * Gif.GetHeight() <= (int64_t{1} << 16) &&
      int64_t{Gif.Images->GetFrame(0)->Width()} * Gif.Images->GetFrame(0)->Height() <= 4096) {
    TBitmap Target;
    Target.SetPixelFormat(TPixelFormat::pf24bit);
    Target.SetSize(16, 16);
    Gif.DrawOptions = static_cast<TGIFDrawOptions>((Gif.DrawOptions | drTile) & ~drAnimate);
    try {
      Gif.Draw(Target.Canvas(), Rect(0, 0, 16, 16));
    } catch (const GIFException&) {
    }
  }
  return 0;
}
