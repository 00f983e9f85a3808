// The one entry the program uses to ask the user for a folder.
#pragma once

#include <string>

#include "platform/ui/UiSeam.h"

namespace mq {

enum TSelectFolderMode : int {
  sfmShellBrowse = 0,       // the folder dialog (the program always uses this)
  sfmSelectDirectory = 1,   // the class library's directory dialog
  sfmShellBrowseFiles = 2,  // the folder dialog listing files too
};

// Folder := the chosen folder, or empty when cancelled (or for an unknown mode). Never raises.
void SelectFolder(TWindowHandle Owner, const std::string& Title, const std::string& InitialDir,
                  TSelectFolderMode Mode, std::string& Folder);

}  // namespace mq
