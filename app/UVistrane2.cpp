#include "app/UVistrane2.h"

#include <exception>

#include "app/WVistrane2.h"
#include "picture/ULoadGraphic.h"
#include "support/UApplicationCommon.h"
#include "support/UFileSystem.h"

namespace mq {

namespace {

void ReportViewerFailure(const std::exception& E) {
  LogLine(E.what());
  ErrorBox(E.what());
}

// Shows the picture viewer on what Load puts into it.
template <class F> void RunViewer(F&& Load) {
  try {
    TfrmSimple Viewer;
    Viewer.SetSaveEnabled(false);
    Load(Viewer);
    Viewer.ShowModal();
    Viewer.FormDestroy();
  } catch (const std::exception& E) {
    ReportViewerFailure(E);
  }
}

}  // namespace

void ViewPictureFile(const std::string& FileName) {
  std::string Path;
  FSExpandLongPathName(FileName, Path);
  if (Path.empty()) {
    ErrorBox("ファイルが見つかりません。\n" + FileName);
    return;
  }
  if (DetectFileFormat(Path, false) == gfGIF)
    ShowGifAnimation(Path);
  else
    ShowVistrane(Path);
}

void ShowVistrane(const std::string& FileName) {
  RunViewer([&](TfrmSimple& Viewer) { Viewer.LoadPicture(FileName); });
}

void ShowVistraneGraphic(const TGraphic* Graphic) {
  RunViewer([&](TfrmSimple& Viewer) { Viewer.SetViewerPicture(Graphic, ""); });
}

// The animation viewer is not built yet: until it is, a GIF opens in the picture viewer, which
// shows its first frame.
void ShowGifAnimation(const std::string& FileName) { ShowVistrane(FileName); }

}  // namespace mq
