// The item delegate of the owner-drawn list boxes. The owner paints each item through OnDrawItem
// (the background is already filled for the selected state and the painter's pen is the item's
// text colour); the delegate then draws the dotted focus rectangle over the item, but only while
// EnableForcusRect is true. Without OnDrawItem the item is drawn as Qt draws it, focus frame
// excluded, and the same rule applies to the focus rectangle.
//
//   auto* D = new TListBoxDelegate(ListBox);   // owned by the list
//   D->ItemHeight = 18;
//   D->OnDrawItem = [this](QPainter& P, const QStyleOptionViewItem& O, const QModelIndex& I) {...};
//   ListBox->setItemDelegate(D);
//   D->EnableForcusRect = false;               // plain store; the next paint honours it
#pragma once

#include <QModelIndex>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <functional>

class QPainter;

namespace mq {

class TListBoxDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit TListBoxDelegate(QObject* Parent = nullptr);

  bool EnableForcusRect = true;
  int ItemHeight = 18;  // fixed item height; 0 leaves the height to Qt
  std::function<void(QPainter&, const QStyleOptionViewItem&, const QModelIndex&)> OnDrawItem;

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
             const QModelIndex& Index) const override;
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
};

// The dotted one-pixel rectangle the system draws around the focused item.
void DrawFocusRect(QPainter& Painter, const QRect& Rect, const QColor& Color);

}  // namespace mq
