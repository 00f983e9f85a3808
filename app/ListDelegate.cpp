/*
 * Paints list items either through the owner's callback or through Qt's own painting, and in both
 * cases draws the focus rectangle last, over the finished item. Both paths get an option whose
 * focus bit is already cleared, so no second frame appears.
 */
#include "app/ListDelegate.h"

#include <QPainter>
#include <QPen>

namespace mq {

void DrawFocusRect(QPainter& Painter, const QRect& Rect, const QColor& Color) {
  if (Rect.width() <= 0 || Rect.height() <= 0) return;
  Painter.save();
  Painter.setRenderHint(QPainter::Antialiasing, false);
  Painter.setBrush(Qt::NoBrush);
  QPen Pen(Color);
  Pen.setWidth(1);
  Pen.setStyle(Qt::CustomDashLine);
  Pen.setDashPattern({1, 1});  // every other pixel, as the system's focus rectangle
  Pen.setCosmetic(true);
  Painter.setPen(Pen);
  // The half-pixel inset puts the line on pixel centres: a rectangle 10 wide at x 0 runs from 0.5
  // to 9.5, so it covers columns 0 and 9 and stays inside the item.
  Painter.drawRect(QRectF(Rect).adjusted(0.5, 0.5, -0.5, -0.5));
  Painter.restore();
}

TListBoxDelegate::TListBoxDelegate(QObject* Parent) : QStyledItemDelegate(Parent) {}

void TListBoxDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                             const QModelIndex& Index) const {
  QStyleOptionViewItem Opt = Option;
  initStyleOption(&Opt, Index);
  const bool Focused = Opt.state & QStyle::State_HasFocus;
  // The focus frame is ours to draw, not the style's.
  Opt.state &= ~QStyle::State_HasFocus;
  const bool Selected = Opt.state & QStyle::State_Selected;
  const QPalette::ColorGroup Group =
      (Opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
  const QColor Text = Opt.palette.color(Group, Selected ? QPalette::HighlightedText : QPalette::Text);
  if (OnDrawItem) {
    Painter->save();
    Painter->fillRect(Opt.rect, Opt.palette.brush(Group, Selected ? QPalette::Highlight : QPalette::Base));
    Painter->setPen(Text);
    Painter->setFont(Opt.font);
    OnDrawItem(*Painter, Opt, Index);
    Painter->restore();
  } else {
    // The base class fills in the index's data itself, so it starts from the caller's option, not
    // from Opt.
    QStyleOptionViewItem Plain = Option;
    Plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(Painter, Plain, Index);
  }
  if (Focused && EnableForcusRect) DrawFocusRect(*Painter, Opt.rect, Text);
}

QSize TListBoxDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  QSize Size = QStyledItemDelegate::sizeHint(Option, Index);
  if (ItemHeight > 0) Size.setHeight(ItemHeight);
  return Size;
}

}  // namespace mq
