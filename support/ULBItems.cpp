/*
 * Selects and deletes list box items through the list box interface. The two Check functions raise
 * an error on a wrong control or index, and the selecting functions call them before changing
 * anything. Deleting rebuilds the list from the items to be kept, with redrawing off meanwhile.
 */
#include "support/ULBItems.h"

#include <string>
#include <utility>
#include <vector>

#include "support/UApplicationCommon.h"

namespace mq {

void CheckMultiSelect(IListBoxSeam& ListBox) {
  if (!ListBox.IsListBox()) RaiseErrorFmt("[%s] is not TListBox.", {ListBox.Name()});
  if (!ListBox.MultiSelect()) RaiseErrorFmt("[%s]is not multi select.", {ListBox.Name()});
}

// Only the upper end is checked: a negative Index passes, and the callers deal with it themselves.
void CheckItemIndex(IListBoxSeam& ListBox, int Index) {
  // In 64 bits, so that the largest index cannot wrap to a small count.
  if (static_cast<int64_t>(ListBox.Count()) < static_cast<int64_t>(Index) + 1)
    RaiseError("The index value is illegal.");
}

void SetItemSelected(IListBoxSeam& ListBox, int Index, bool Selected) {
  if (Index < 0 || ListBox.Count() == 0) return;
  CheckMultiSelect(ListBox);
  CheckItemIndex(ListBox, Index);
  ListBox.SetSelected(Index, Selected);
}

void SelectItemRange(IListBoxSeam& ListBox, int First, int Last, bool Selected) {
  CheckMultiSelect(ListBox);
  // An empty list has nothing to select, whatever the range says.
  if (ListBox.Count() == 0) return;
  CheckItemIndex(ListBox, First);
  CheckItemIndex(ListBox, Last);
  // Comes after the checks, which let a negative Last through. With 5 items, First 2 and Last -1
  // select 2, 3 and 4.
  if (Last < 0) Last = ListBox.Count() - 1;
  for (int I = First; I <= Last; ++I) SetItemSelected(ListBox, I, Selected);
}

void SetListRedraw(IListBoxSeam& ListBox, bool Redraw) { ListBox.SetRedraw(Redraw); }

void DeleteListItems(IListBoxSeam& ListBox, TDeleteItemsMode Mode) {
  struct TRedrawOff {
    IListBoxSeam& L;
    explicit TRedrawOff(IListBoxSeam& List) : L(List) { SetListRedraw(L, false); }
    ~TRedrawOff() { SetListRedraw(L, true); }
  } Off(ListBox);
  const bool KeepSelected = Mode == dimUnselected;
  std::vector<std::pair<std::string, TObject*>> Kept;
  // The items to keep are copied out before Clear, as their texts and objects could not be read
  // afterwards. With dimSelected, KeepSelected is false, so the unselected ones are kept.
  for (int I = 0; I < ListBox.Count(); ++I)
    if (ListBox.Selected(I) == KeepSelected) Kept.emplace_back(ListBox.ItemText(I), ListBox.ItemObject(I));
  ListBox.Clear();
  for (const auto& [Text, Object] : Kept) ListBox.AddItem(Text, Object);
}

}  // namespace mq

