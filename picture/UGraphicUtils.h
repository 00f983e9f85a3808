// The batch's per-picture steps on containers: working pictures, scaling to the thumbnail size,
// edge, outline and drop shadow, rotation, and colours as six-digit texts. Every step reads Src
// and writes Dst; the caller then lets Src share Dst's result.
#pragma once

#include <cstdint>
#include <string>

#include "picture/CGraphicEffect.h"
#include "picture/PxDIB.h"
#include "picture/ULoadImage.h"

namespace mq {

// Result codes of ScaleToThumbnail.
constexpr int32_t thOK = 0;
constexpr int32_t thAborted = 1;
constexpr int32_t thInvalidParameter = 2;
constexpr int32_t thEffectError = -1;
constexpr int32_t thException = -2;
constexpr int32_t thBadMode = -3;
constexpr int32_t thFrameTooSmall = -4;
constexpr int32_t thImageTooSmall = -5;
constexpr int32_t thZeroSize = -6;

// A new 24-bit container; null after an error box when it cannot be made. The caller owns it
// and gives it back with DisposeDIB.
TPxDIB* NewTrueColorDIB();
void DisposeDIB(TPxDIB*& DIB);

// Six upper-case hexadecimal digits in red, green, blue order ("FF0000" is red).
void ColorToHtml(TColor Color, std::string& Text);
std::string ColorToHtml(TColor Color);
// The reverse; a leading "#" is accepted. Raises EConvertError for a text that is not hex.
TColor HtmlToColor(const std::string& Text);

// Fits Width x Height into the box keeping the aspect ratio; returns the scale in whole percent
// (100 when a side is 0, 0 after a logged exception).
int32_t FitSize(int32_t BoxWidth, int32_t BoxHeight, int32_t& Width, int32_t& Height, bool Enlarge);

// The size ScaleToThumbnail gives a picture of its own size SrcWidth x SrcHeight, without
// touching it: Result is thOK or the refusal (thFrameTooSmall, thZeroSize, thImageTooSmall);
// Percent is the fit's scale (-1 without the aspect ratio).
struct TThumbnailPlan {
  int32_t Result = thOK;
  int32_t Width = 0, Height = 0;
  int32_t Percent = -1;
};
TThumbnailPlan PlanThumbnail(int32_t SrcWidth, int32_t SrcHeight, int32_t Width, int32_t Height, int32_t MinWidth,
                             int32_t MinHeight, bool KeepAspect, bool AllowEnlarge);
// True when ScaleToThumbnail shrinks such a picture through the imaging layer (Mode 6 or 7) to a
// thumbnail smaller in both directions; DrawWidth x DrawHeight is then the size it draws the
// picture at, (w + 3) x (h + 3). A loader may decode it reduced for that drawing.
bool ThumbnailDrawSize(int32_t SrcWidth, int32_t SrcHeight, int32_t Width, int32_t Height, int32_t MinWidth,
                       int32_t MinHeight, bool KeepAspect, bool AllowEnlarge, int32_t Mode, int32_t& DrawWidth,
                       int32_t& DrawHeight);

// Mode 6 and 7 shrink through the imaging layer with that interpolation mode, 100 with the
// program's own resampler; enlarging always uses the resampler. Returns a th* code. Src's own
// size (TPxDIB::OwnWidth) decides the fit and the checks, so a reduced decode gives the
// thumbnail its full-size picture would.
int32_t ScaleToThumbnail(TPxDIB& Src, TPxDIB& Dst, int32_t Width, int32_t Height, int32_t MinWidth,
                         int32_t MinHeight, bool KeepAspect, bool AllowEnlarge, const bool* Cancel,
                         const TGEProgressEvent& OnProgress, int32_t& Percent, int32_t Mode, bool ReRaise);

// The four picture steps log an exception and return false.
bool AddSnapFrame(const TPxDIB& Src, TPxDIB& Dst, int32_t Size, TColor FrameColor);
bool AddOutlineFrame(const TPxDIB& Src, TPxDIB& Dst, TColor FrameColor);
bool AddDropShadow(const TPxDIB& Src, TPxDIB& Dst, int32_t Margin, int32_t Offset, int32_t Range,
                   TColor BackColor, TColor ShadowColor);
bool RotateImage(const TPxDIB& Src, TPxDIB& Dst, TColor BackColor, float Angle);

}  // namespace mq
