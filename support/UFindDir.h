// Walking a folder, optionally with its subfolders, while the windows stay responsive and the
// user may interrupt.
#pragma once

#include <string>

#include "platform/core/Classes.h"

namespace mq {

enum TFindDirMode : int {
  fdmAll = 0,      // files and folders, the start folder included
  fdmFolders = 1,  // folders, the start folder included
  fdmFiles = 2,    // files only (the program uses only this)
};

// Appends the paths under Dir to List in name order; folders are walked when Recursive. Before
// each entry the windows are given their turn; when *AbortFlag is then set, an empty
// ConfirmText ends the walk at once, else the confirmation box asks: Yes ends it, No clears the
// flag and goes on. Nested walks ask nothing, so an interruption in a subfolder is asked about
// by the outermost walk at its next entry. A link back into a folder on the current path is
// listed but not entered; a folder that cannot be read counts as empty.
void FindFiles(const std::string& Dir, TStringList* List, TFindDirMode Mode, bool Recursive, bool* AbortFlag,
               const std::string& ConfirmText);
// The number of entries of Dir that the mode counts (subfolders not entered).
int CountFolderEntries(const std::string& Dir, TFindDirMode Mode);

}  // namespace mq
