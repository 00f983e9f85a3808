// The folder dialog, opened on an initial folder and centred over its owner (when one is given);
// a chosen link to a folder gives the folder it points to.
#pragma once

#include <string>

#include "platform/ui/UiSeam.h"

namespace mq {

// False (and an empty Folder) when cancelled or when anything fails; never raises. IncludeFiles
// asks for files to be listed too, which the folder dialog here does not offer.
bool BrowseForFolder(TWindowHandle Owner, const std::string& Title, const std::string& InitialDir,
                     std::string& Folder, bool IncludeFiles);

// A chosen link stands for its target; anything else, a dangling link included, for itself.
std::string ResolveFolderLink(const std::string& Path);

}  // namespace mq
