// The list-box seam over a QListWidget, for the main window's file list. Item objects ride in
// the items' user data; the list does not own them.
#pragma once

#include <QListWidget>

#include "platform/ui/ListBoxSeam.h"

namespace mq {

class TQtListBox final : public IListBoxSeam {
 public:
  // Installs a delegate that honours EnableForcusRect unless the list already has its own;
  // an owner-drawing delegate asks FocusRectEnabled(List) instead.
  explicit TQtListBox(QListWidget* List);
  std::string Name() const override;
  bool IsListBox() const override { return true; }
  bool MultiSelect() const override;
  int Count() const override;
  std::string ItemText(int Index) const override;
  TObject* ItemObject(int Index) const override;
  bool Selected(int Index) const override;
  void SetSelected(int Index, bool Selected) override;
  int ItemIndex() const override;
  void Clear() override;
  void AddItem(const std::string& Text, TObject* Object) override;
  void SetRedraw(bool Redraw) override;
  bool EnableForcusRect() const override;
  void SetEnableForcusRect(bool Enable) override;

  static void SetItemObject(QListWidgetItem* Item, TObject* Object);
  static TObject* ItemObjectOf(const QListWidgetItem* Item);
  static bool FocusRectEnabled(const QListWidget* List);

 private:
  QListWidgetItem* At(int Index) const;
  QListWidget* List_;
};

}  // namespace mq
