#include "app/UVistrane2.h"

#include <exception>

#include "app/WGifView.h"
#include "app/WVistrane2.h"
#include "picture/PxDIB.h"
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

// The GIF class reads the file whatever its extension, as the file was found to be a GIF by its
// content. A GIF of fewer than two frames has nothing to play: the picture viewer shows it.
void ShowGifAnimation(const std::string& FileName) {
  try {
    TfrmGifAnimation Form;
    Form.SetGifFileName(FileName);
    if (Form.GetGifFrameCount() < 2) {
      TPxDIB DIB;
      // A picture container never counts as empty: without a first frame the viewer is given
      // no picture, which it reports.
      const bool HasFrame = Form.CopyFirstGifFrame(DIB);
      ShowVistraneGraphic(HasFrame ? &DIB : nullptr);
    } else {
      Form.ShowModal();
    }
  } catch (const std::exception& E) {
    ReportViewerFailure(E);
  }
}

}  // namespace mq
