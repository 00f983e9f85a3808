/*
 * Adapts a QListWidget to the list-box interface without keeping a copy of the items: calls read
 * and write the widget directly. An item's object travels as an integer in the item's own data,
 * and the focus-frame switch is a dynamic property of the widget, so the delegate and the static
 * helpers reach both without an adapter. Calls that take an index go through At, which throws when
 * no item stands there. The adapter holds a plain pointer, so the widget must outlive it.
 */
#include "platform/ui/ListBoxQt.h"

#include <QPainter>
#include <QStyledItemDelegate>
#include <QVariant>
#include <string>

namespace mq {

namespace {

constexpr const char* FocusRectProperty = "EnableForcusRect";
constexpr int ObjectRole = Qt::UserRole + 0x4D51;

// Draws as the default delegate does, without the focus frame while the list has it off.
class TFocusRectDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    QStyleOptionViewItem O(Option);
    // The constructor passes the list as the delegate's parent, which is how painting finds the
    // property. The flag is cleared on a copy because the option arrives const.
    if (!TQtListBox::FocusRectEnabled(qobject_cast<const QListWidget*>(parent())))
      O.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(Painter, O, Index);
  }
};

}  // namespace

TQtListBox::TQtListBox(QListWidget* List) : List_(List) {
  // A value already set on the list is kept, so wrapping it again does not switch the frame back
  // on.
  if (!List_->property(FocusRectProperty).isValid()) List_->setProperty(FocusRectProperty, true);
  // The meta-objects are compared for identity: a delegate class declared with Q_OBJECT has its
  // own and stays in place.
  if (List_->itemDelegate() && List_->itemDelegate()->metaObject() == &QStyledItemDelegate::staticMetaObject)
    List_->setItemDelegate(new TFocusRectDelegate(List_));
}

std::string TQtListBox::Name() const { return List_->objectName().toStdString(); }

bool TQtListBox::MultiSelect() const {
  auto M = List_->selectionMode();
  return M == QAbstractItemView::MultiSelection || M == QAbstractItemView::ExtendedSelection;
}

int TQtListBox::Count() const { return List_->count(); }

QListWidgetItem* TQtListBox::At(int Index) const {
  // item() gives null past the end, so with three items both -1 and 3 throw.
  QListWidgetItem* Item = Index >= 0 ? List_->item(Index) : nullptr;
  if (!Item) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return Item;
}

std::string TQtListBox::ItemText(int Index) const { return At(Index)->text().toStdString(); }
TObject* TQtListBox::ItemObject(int Index) const { return ItemObjectOf(At(Index)); }
bool TQtListBox::Selected(int Index) const { return At(Index)->isSelected(); }
void TQtListBox::SetSelected(int Index, bool S) { At(Index)->setSelected(S); }
int TQtListBox::ItemIndex() const { return List_->currentRow(); }
void TQtListBox::Clear() { List_->clear(); }

void TQtListBox::AddItem(const std::string& Text, TObject* Object) {
  // Constructing the item with the list as parent appends it and makes the list its owner; Object
  // stays the caller's.
  auto* Item = new QListWidgetItem(QString::fromStdString(Text), List_);
  SetItemObject(Item, Object);
}

void TQtListBox::SetRedraw(bool Redraw) {
  List_->setUpdatesEnabled(Redraw);
  if (Redraw) List_->viewport()->update();
}

bool TQtListBox::EnableForcusRect() const { return FocusRectEnabled(List_); }

// A plain store, as the list's property is: the next paint shows it.
void TQtListBox::SetEnableForcusRect(bool Enable) { List_->setProperty(FocusRectProperty, Enable); }

void TQtListBox::SetItemObject(QListWidgetItem* Item, TObject* Object) {
  Item->setData(ObjectRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(Object)));
}

TObject* TQtListBox::ItemObjectOf(const QListWidgetItem* Item) {
  // An item that was never given an object holds an invalid variant, which converts to 0 and so to
  // null.
  return reinterpret_cast<TObject*>(Item->data(ObjectRole).value<quintptr>());
}

bool TQtListBox::FocusRectEnabled(const QListWidget* List) {
  if (!List) return true;
  QVariant V = List->property(FocusRectProperty);
  return !V.isValid() || V.toBool();
}

}  // namespace mq
