#include "support/UBrowseForFolder.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

namespace mq {

std::string ResolveFolderLink(const std::string& Path) {
  struct stat St {};
  if (lstat(Path.c_str(), &St) != 0 || !S_ISLNK(St.st_mode)) return Path;
  char* Target = realpath(Path.c_str(), nullptr);
  if (!Target) return Path;
  std::string T = Target;
  std::free(Target);
  return T;
}

bool BrowseForFolder(TWindowHandle Owner, const std::string& Title, const std::string& InitialDir,
                     std::string& Folder, bool) {
  Folder.clear();
  try {
    TFolderRequest R;
    R.Title = Title;
    R.InitialDir = InitialDir;
    R.Owner = Owner;
    std::string Chosen;
    if (!Ui().SelectFolder(R, Chosen) || Chosen.empty()) return false;
    // The original trimmed trailing blanks off a fixed buffer; names here may end in a blank,
    // so the chosen text is kept as it is.
    Folder = ResolveFolderLink(Chosen);
    return true;
  } catch (...) {
    Folder.clear();
    return false;
  }
}

}  // namespace mq
