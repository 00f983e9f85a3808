// The program's own label: a windowless text line inside a rounded or square one-pixel frame,
// with an ellipsis mode for texts longer than the frame and mouse enter/leave notifications.
// The progress dialogs show their text lines in it.
#pragma once

#include <QColor>
#include <QFontMetrics>
#include <QPainterPath>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "platform/graphics/Graphics.h"

namespace mq {

// The class library's alignments, shared with TVmEdit.
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
enum class TTextLayout { tlTop, tlCenter, tlBottom };
enum class TTextEllipsis { teNormal, teEnd, tePath };
// How the control is docked in its parent; only the automatic corner rule reads it, the parent's
// layout does the docking.
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// A colour of the program (0x00BBGGRR, system colours resolved) for Qt's painting.
QColor QColorOfTColor(TColor Color);

// Text shortened to fit Width pixels of Metrics the way the system's path ellipsis does it: the
// last component ("/" separated) is kept and the end of what comes before it is replaced by
// "..."; when even "..." and the last component do not fit, the last component loses its end
// too. A text that fits comes back whole.
QString PathEllipsis(const QString& Text, const QFontMetrics& Metrics, int Width);
// The text cut at its end with "..." to fit Width pixels; whole when it fits.
QString EndEllipsis(const QString& Text, const QFontMetrics& Metrics, int Width);

class TVmRRLabel : public QWidget {
  Q_OBJECT
 public:
  // The text flags, as bits of the system's text drawing call.
  static constexpr uint32_t DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
                            DT_SINGLELINE = 0x20, DT_PATH_ELLIPSIS = 0x4000,
                            DT_END_ELLIPSIS = 0x8000;

  explicit TVmRRLabel(QWidget* Parent = nullptr);  // 80 x 30, rounded, grey frame

  QString Caption() const { return Caption_; }
  void SetCaption(const QString& Text);
  void SetCaption(const std::string& Text) { SetCaption(QString::fromStdString(Text)); }
  TColor Color() const { return Color_; }
  void SetColor(TColor Value);
  TColor BorderColor() const { return BorderColor_; }
  void SetBorderColor(TColor Value);
  TAlignment Alignment() const { return Alignment_; }
  void SetAlignment(TAlignment Value);
  TTextLayout Layout() const { return Layout_; }
  void SetLayout(TTextLayout Value);
  TTextEllipsis TextEllipsis() const { return TextEllipsis_; }
  void SetTextEllipsis(TTextEllipsis Value);
  bool Round() const { return Round_; }
  void SetRound(bool Value);
  bool AutoRound() const { return AutoRound_; }
  void SetAutoRound(bool Value);
  bool Transparent() const { return Transparent_; }
  void SetTransparent(bool Value);
  TAlign Align() const { return Align_; }
  void SetAlign(TAlign Value);

  // The geometry the painting uses, after the last change.
  uint32_t DrawFlags() const { return DrawFlags_; }
  int CornerWidth() const { return Synced().CornerWidth_; }
  int CornerHeight() const { return Synced().CornerHeight_; }
  QRect TextRect() const { return Synced().TextRect_; }
  // The caption as it is drawn, shortened by the ellipsis mode.
  QString DisplayText() const;

 signals:
  void mouseEntered();
  void mouseLeft();

 protected:
  void paintEvent(QPaintEvent* E) override;
  void resizeEvent(QResizeEvent* E) override;
  void enterEvent(QEnterEvent* E) override;
  void leaveEvent(QEvent* E) override;
  void changeEvent(QEvent* E) override;

 private:
  void SetRRLabelFlags();
  void UpdateRRLabelRegion();
  // Qt delivers the resize of a hidden widget only when it is shown; the frame follows the
  // bounds at once all the same.
  const TVmRRLabel& Synced() const;

  QString Caption_;
  TColor Color_ = clBtnFace;
  TColor BorderColor_ = 0x808080;
  int FrameLeft_ = 0, FrameRight_ = 0, CornerWidth_ = 0;
  int FrameTop_ = 0, FrameBottom_ = 0, CornerHeight_ = 0;
  QRect TextRect_;
  uint32_t DrawFlags_ = 0;
  TAlignment Alignment_ = TAlignment::taLeftJustify;
  TTextLayout Layout_ = TTextLayout::tlCenter;
  bool Transparent_ = false;
  QPainterPath FrameRegion_;
  bool HasRegion_ = false;
  bool Round_ = true;
  bool AutoRound_ = false;
  TTextEllipsis TextEllipsis_ = TTextEllipsis::teNormal;
  TAlign Align_ = TAlign::alNone;
  QSize FrameSize_;  // the bounds the frame was last made for
};

}  // namespace mq
