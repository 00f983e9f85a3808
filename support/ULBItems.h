// Selecting and deleting items of the main window's multi-selection list box.
#pragma once

#include "platform/ui/ListBoxSeam.h"

namespace mq {

enum TDeleteItemsMode : int {
  dimSelected = 0,    // delete the selected items (the program uses only this)
  dimUnselected = 1,  // delete the items that are not selected
};

// Raise the general error "[%s] is not TListBox." or "[%s]is not multi select." with the name.
void CheckMultiSelect(IListBoxSeam& ListBox);
// Raises "The index value is illegal." when the list holds fewer than Index + 1 items.
void CheckItemIndex(IListBoxSeam& ListBox, int Index);
// Does nothing for a negative Index or an empty list.
void SetItemSelected(IListBoxSeam& ListBox, int Index, bool Selected);
// A negative Last means the last item.
void SelectItemRange(IListBoxSeam& ListBox, int First, int Last, bool Selected);
void SetListRedraw(IListBoxSeam& ListBox, bool Redraw);
// Keeps the other items, each with its object, in their order. Redrawing is switched on again
// also when an error passes on.
void DeleteListItems(IListBoxSeam& ListBox, TDeleteItemsMode Mode);

}  // namespace mq
