/*
 * Turns pictures into thumbnails, adds frames and shadows, rotates them and converts colours to
 * and from text. PlanThumbnail works out the target size from numbers alone, so ThumbnailDrawSize
 * can tell a loader beforehand what ScaleToThumbnail will later do with the pixels. Scaling then
 * copies the picture, draws it through GdiPlusResize or runs the resampling effect. The frame,
 * shadow and rotation steps stand alone, build their result in Dst, and turn an exception into a
 * log entry and false.
 */
#include "picture/UGraphicUtils.h"

#include <cmath>
#include <exception>

#include "picture/CAspectRect.h"
#include "picture/UGdiPlus.h"
#include "platform/core/SysUtils.h"
#include "support/UApplicationCommon.h"

namespace mq {

namespace {

// Converts the container in place, so a caller's own picture changes format too.
void To24Bit(TPxDIB& DIB) {
  if (DIB.GetPixelFormat() != pxPf24Bit) DIB.SetPixelFormat(pxPf24Bit);
}

void LogException(const std::exception& E) { WriteLog(llException, E.what()); }

// Dst is written only on gesOK; after a cancelled or failed run it still holds what it held
// before.
int32_t ResampleWithEffect(TPxDIB& Src, TPxDIB& Dst, int32_t W, int32_t H, const bool* Cancel,
                           const TGEProgressEvent& OnProgress) {
  TGEResample Effect;
  Effect.SetSource(&Src);
  Effect.SetNewWidth(W);
  Effect.SetNewHeight(H);
  Effect.SetCancel(Cancel);
  Effect.SetOnProgress(OnProgress);
  Effect.Execute();
  switch (Effect.Status()) {
    case gesOK:
      Dst.Assign(Effect.Destination());
      return thOK;
    case gesAborted:
      return thAborted;
    case gesError:
      return thEffectError;
    case gesInvalidParameter:
      return thInvalidParameter;
  }
  return thBadMode;
}

}  // namespace

TPxDIB* NewTrueColorDIB() {
  try {
    auto DIB = std::make_unique<TPxDIB>();
    DIB->SetPixelFormat(pxPf24Bit);
    // Ownership leaves the unique_ptr only after the format is set, so an exception before this
    // frees the container.
    return DIB.release();
  } catch (const std::exception& E) {
    ErrorBox(E.what());
    return nullptr;
  }
}

void DisposeDIB(TPxDIB*& DIB) {
  delete DIB;
  DIB = nullptr;
}

void ColorToHtml(TColor Color, std::string& Text) {
  // Red is 0x0000FF as a TColor, giving "0000FF" here and "FF0000" after the swaps. The minimum of
  // six digits keeps indexes 0 to 5 valid.
  std::string Hex = IntToHex(static_cast<uint32_t>(ColorToRGB(Color)), 6);
  // Swapping the first and the third pair turns the blue-green-red order into red first.
  std::swap(Hex[0], Hex[4]);
  std::swap(Hex[1], Hex[5]);
  Text = std::move(Hex);
}

std::string ColorToHtml(TColor Color) {
  std::string Text;
  ColorToHtml(Color, Text);
  return Text;
}

TColor HtmlToColor(const std::string& Text) {
  std::string S = Text;
  // The "#" is removed only from a text longer than six characters.
  if (S.size() > 6 && S[0] == '#') S = S.substr(1, 7);
  auto Part = [&S](size_t From) { return From < S.size() ? S.substr(From, 2) : std::string(); };
  // The pairs are put back in blue, green, red order: "FF8000" becomes "$0080FF". Part gives an
  // empty string past the end, so "FF" is read as "$FF", and characters after the sixth are
  // ignored.
  return static_cast<TColor>(StrToInt("$" + Part(4) + Part(2) + Part(0)));
}

int32_t FitSize(int32_t BoxWidth, int32_t BoxHeight, int32_t& Width, int32_t& Height, bool Enlarge) {
  try {
    TARAspectRect Fitter;
    TARSize Size{Width, Height};
    TRect Bounds;
    Fitter.Calculate(TARSize{BoxWidth, BoxHeight}, Size, Enlarge, Bounds);
    // Written only once the fit has succeeded; after an exception the caller's sizes are
    // unchanged.
    Width = Size.Width;
    Height = Size.Height;
    return static_cast<int32_t>(Round(static_cast<long double>(Fitter.Ratio()) * 100));
  } catch (const std::exception& E) {
    LogException(E);
    return 0;
  }
}

TThumbnailPlan PlanThumbnail(int32_t SrcWidth, int32_t SrcHeight, int32_t Width, int32_t Height, int32_t MinWidth,
                             int32_t MinHeight, bool KeepAspect, bool AllowEnlarge) {
  TThumbnailPlan P;
  // Refused only when both sides are below the minimum: a 100 x 20 frame passes a 50 x 50 minimum.
  if (Width < MinWidth && Height < MinHeight) {
    P.Result = thFrameTooSmall;
    return P;
  }
  if (KeepAspect) {
    P.Width = SrcWidth;
    P.Height = SrcHeight;
    P.Percent = FitSize(Width, Height, P.Width, P.Height, AllowEnlarge);
    // A scale that rounds to 100 percent skips both size checks, so a small picture that needs no
    // scaling is not refused.
    if (P.Percent != 100) {
      if (P.Width == 0 || P.Height == 0) P.Result = thZeroSize;
      else if (P.Width < MinWidth && P.Height < MinHeight) P.Result = thImageTooSmall;
    }
  } else {
    P.Percent = -1;
    // One side larger than the frame is enough to take the frame's exact size: 200 x 50 in a 100 x
    // 100 frame becomes 100 x 100.
    if (AllowEnlarge || SrcWidth > Width || SrcHeight > Height) {
      P.Width = Width;
      P.Height = Height;
    } else {
      P.Width = SrcWidth;
      P.Height = SrcHeight;
    }
  }
  return P;
}

bool ThumbnailDrawSize(int32_t SrcWidth, int32_t SrcHeight, int32_t Width, int32_t Height, int32_t MinWidth,
                       int32_t MinHeight, bool KeepAspect, bool AllowEnlarge, int32_t Mode, int32_t& DrawWidth,
                       int32_t& DrawHeight) {
  if (Mode != 6 && Mode != 7) return false;
  const TThumbnailPlan P = PlanThumbnail(SrcWidth, SrcHeight, Width, Height, MinWidth, MinHeight, KeepAspect, AllowEnlarge);
  // The plan can be thOK with a side of 0, hence the tests against 1. A side that stays equal or
  // grows also rules out the reduced decode.
  if (P.Result != thOK || P.Width < 1 || P.Height < 1 || P.Width >= SrcWidth || P.Height >= SrcHeight) return false;
  // GdiPlusResize draws three pixels more each way than it keeps.
  DrawWidth = P.Width + 3;
  // A 160 x 120 thumbnail is therefore drawn at 163 x 123.
  DrawHeight = P.Height + 3;
  return true;
}

int32_t ScaleToThumbnail(TPxDIB& Src, TPxDIB& Dst, int32_t Width, int32_t Height, int32_t MinWidth,
                         int32_t MinHeight, bool KeepAspect, bool AllowEnlarge, const bool* Cancel,
                         const TGEProgressEvent& OnProgress, int32_t& Percent, int32_t Mode, bool ReRaise) {
  try {
    // The picture's own size decides, also when the pixels are a reduced decode of it.
    const int32_t SrcW = Src.OwnWidth(), SrcH = Src.OwnHeight();
    const TThumbnailPlan P = PlanThumbnail(SrcW, SrcH, Width, Height, MinWidth, MinHeight, KeepAspect, AllowEnlarge);
    // Percent keeps the caller's value on this refusal; the later ones report the plan's scale.
    if (P.Result == thFrameTooSmall) return P.Result;
    Percent = P.Percent;
    if (P.Result != thOK) return P.Result;
    const int32_t W = P.Width, H = P.Height;
    // A reduced decode has fewer pixels than its own size says, so even at equal sizes it must go
    // through scaling.
    if (SrcW == W && SrcH == H && !Src.Reduced()) {
      Percent = 100;
      Dst.Assign(&Src);
      return thOK;
    }
    // This changes Src itself, and comes after the plain copy so that an unscaled picture keeps
    // its format.
    To24Bit(Src);
    // One growing side is enough to choose the resampler, and Mode is then not looked at.
    if (SrcW < W || SrcH < H) return ResampleWithEffect(Src, Dst, W, H, Cancel, OnProgress);
    switch (Mode) {
      case 6:
      case 7:
        // Mode is passed on as the interpolation mode. Cancel and OnProgress play no part on this
        // path.
        GdiPlusResize(Src, Dst, W, H, Mode);
        return thOK;
      case 100:
        return ResampleWithEffect(Src, Dst, W, H, Cancel, OnProgress);
      default:
        return thBadMode;
    }
  } catch (const std::exception& E) {
    LogException(E);
    if (ReRaise) throw;
    return thException;
  }
}

// Src and Dst must be different containers, here and in the next two steps, because Dst is resized
// and filled before Src is drawn. With Size 5, a 100 x 80 picture gives 110 x 90.
bool AddSnapFrame(const TPxDIB& Src, TPxDIB& Dst, int32_t Size, TColor FrameColor) {
  try {
    To24Bit(Dst);
    Dst.SetWidth(Src.Width() + 2 * Size);
    Dst.SetHeight(Src.Height() + 2 * Size);
    TPxDIBCanvas Canvas(&Dst);
    Canvas.Brush.Color = FrameColor;
    Canvas.FillRect(Rect(0, 0, Dst.Width(), Dst.Height()));
    Canvas.Draw(Size, Size, &Src);
    return true;
  } catch (const std::exception& E) {
    LogException(E);
    return false;
  }
}

bool AddOutlineFrame(const TPxDIB& Src, TPxDIB& Dst, TColor FrameColor) {
  try {
    To24Bit(Dst);
    Dst.SetWidth(Src.Width() + 2);
    Dst.SetHeight(Src.Height() + 2);
    TPxDIBCanvas Canvas(&Dst);
    Canvas.Brush.Color = clWhite;
    Canvas.FillRect(Rect(0, 0, Dst.Width(), Dst.Height()));
    Canvas.Brush.Color = FrameColor;
    // Dst is two pixels larger each way, so this border lies around the picture and covers none of
    // it.
    Canvas.FrameRect(Rect(0, 0, Dst.Width(), Dst.Height()));
    Canvas.Draw(1, 1, &Src);
    return true;
  } catch (const std::exception& E) {
    LogException(E);
    return false;
  }
}

// For a 100 x 80 picture with Margin 10 and Offset 4, Dst is 124 x 104 and the shadow spans (14,
// 14) to (114, 94), which leaves the margin of 10 free at the right and bottom.
bool AddDropShadow(const TPxDIB& Src, TPxDIB& Dst, int32_t Margin, int32_t Offset, int32_t Range,
                   TColor BackColor, TColor ShadowColor) {
  try {
    To24Bit(Dst);
    Dst.SetWidth(Src.Width() + 2 * Margin + Offset);
    Dst.SetHeight(Src.Height() + 2 * Margin + Offset);
    {
      TPxDIBCanvas Canvas(&Dst);
      Canvas.Brush.Color = BackColor;
      Canvas.FillRect(Rect(0, 0, Dst.Width(), Dst.Height()));
      Canvas.Brush.Color = ShadowColor;
      const int32_t At = Margin + Offset;
      Canvas.FillRect(Rect(At, At, Src.Width() + At, Src.Height() + At));
    }
    // The blur runs over background and shadow before the picture is drawn, so the picture stays
    // sharp. A Range of 0 or less leaves the shadow hard-edged.
    if (Range > 0) {
      TGEGaussianBlur Blur;
      Blur.SetSource(&Dst);
      Blur.SetRadius(Range);
      Blur.Execute();
      Dst.Assign(Blur.Destination());
    }
    TPxDIBCanvas Canvas(&Dst);
    Canvas.Draw(Margin, Margin, &Src);
    return true;
  } catch (const std::exception& E) {
    LogException(E);
    return false;
  }
}

bool RotateImage(const TPxDIB& Src, TPxDIB& Dst, TColor BackColor, float Angle) {
  try {
    if (std::trunc(Angle) == Angle) {
      // A whole angle is taken as an integer before it is reduced. Beyond the 64-bit range (or
      // infinite) it has none: the any-angle effect would see a whole number of turns there and
      // hand back its blank reset picture, a failure that must not pass for a rotation.
      if (!(std::fabs(Angle) < 0x1p63f)) throw EConvertError("Invalid floating point operation");
      // The remainder keeps the sign: 450 becomes 90 and -450 becomes -90, and both go to the
      // quarter-turn effect.
      const int64_t Turned = static_cast<int64_t>(Angle) % 360;
      if (Turned == 0) {
        Dst.Assign(&Src);
        return true;
      }
      if (Turned % 90 == 0) {
        TGERotate Effect;
        Effect.SetSource(&Src);
        Effect.SetAngle(static_cast<int32_t>(Turned));
        Effect.Execute();
        Dst.Assign(Effect.Destination());
        return true;
      }
    }
    // Reached by fractional angles and by whole ones such as 45 that are no quarter turn; only
    // this route uses BackColor.
    TGERotateEx Effect;
    Effect.SetSource(&Src);
    Effect.SetAngle(Angle);
    Effect.SetBackColor(BackColor);
    Effect.Execute();
    Dst.Assign(Effect.Destination());
    return true;
  } catch (const std::exception& E) {
    LogException(E);
    return false;
  }
}

}  // namespace mq
