#include "support/USelectFolder.h"

#include "support/UBrowseForFolder.h"

namespace mq {

void SelectFolder(TWindowHandle Owner, const std::string& Title, const std::string& InitialDir,
                  TSelectFolderMode Mode, std::string& Folder) {
  Folder.clear();
  switch (Mode) {
    case sfmSelectDirectory:
      // Both dialogs are Qt's folder dialog here; this one keeps the caller's title as it is.
      BrowseForFolder(Owner, Title, InitialDir, Folder, false);
      break;
    case sfmShellBrowse:
    case sfmShellBrowseFiles:
      BrowseForFolder(Owner, Title.empty() ? std::string("フォルダの参照") : Title, InitialDir, Folder,
                      Mode == sfmShellBrowseFiles);
      break;
    default:
      break;
  }
}

}  // namespace mq
