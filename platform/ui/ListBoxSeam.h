// A list box as the support library's list helpers see it: items with a text and an object
// the list does not own, a multiple selection, and redrawing that can be switched off while the
// items are rebuilt. The Qt list of the main window answers through ListBoxQt.h; TMemoryListBox
// holds the items in memory (tests, and lists without a window). Free of Qt.
#pragma once

#include <string>
#include <vector>

#include "platform/core/SysUtils.h"

namespace mq {

class IListBoxSeam {
 public:
  virtual ~IListBoxSeam() = default;
  virtual std::string Name() const = 0;  // the control's name, for the helpers' errors
  virtual bool IsListBox() const = 0;
  virtual bool MultiSelect() const = 0;
  virtual int Count() const = 0;
  virtual std::string ItemText(int Index) const = 0;
  virtual TObject* ItemObject(int Index) const = 0;
  virtual bool Selected(int Index) const = 0;
  virtual void SetSelected(int Index, bool Selected) = 0;
  virtual int ItemIndex() const = 0;  // the current item, -1 for none
  virtual void Clear() = 0;
  virtual void AddItem(const std::string& Text, TObject* Object) = 0;
  virtual void SetRedraw(bool Redraw) = 0;
  // Whether the focused item is drawn with its focus rectangle (default true).
  virtual bool EnableForcusRect() const = 0;
  virtual void SetEnableForcusRect(bool Enable) = 0;
};

class TMemoryListBox : public IListBoxSeam {
 public:
  struct TItem {
    std::string Text;
    TObject* Object = nullptr;
    bool Selected = false;
  };
  std::string ControlName = "ListBox";
  bool ListBox = true;
  bool Multi = true;
  std::vector<TItem> Items;
  int Current = -1;
  bool Redraw = true;
  bool FocusRect = true;

  std::string Name() const override { return ControlName; }
  bool IsListBox() const override { return ListBox; }
  bool MultiSelect() const override { return Multi; }
  int Count() const override { return static_cast<int>(Items.size()); }
  std::string ItemText(int Index) const override { return Item(Index).Text; }
  TObject* ItemObject(int Index) const override { return Item(Index).Object; }
  bool Selected(int Index) const override { return Item(Index).Selected; }
  void SetSelected(int Index, bool S) override { Item(Index).Selected = S; }
  int ItemIndex() const override { return Current; }
  void Clear() override {
    Items.clear();
    Current = -1;
  }
  void AddItem(const std::string& Text, TObject* Object) override { Items.push_back({Text, Object, false}); }
  void SetRedraw(bool R) override { Redraw = R; }
  bool EnableForcusRect() const override { return FocusRect; }
  void SetEnableForcusRect(bool Enable) override { FocusRect = Enable; }

 private:
  const TItem& Item(int Index) const { return const_cast<TMemoryListBox*>(this)->Item(Index); }
  TItem& Item(int Index) {
    if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return Items[static_cast<size_t>(Index)];
  }
};

}  // namespace mq
