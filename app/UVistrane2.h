// The launchers of the viewers. ViewPictureFile is what the main window calls for the one
// selected file: it finds the file and sends a GIF (by content) to the animation viewer and
// everything else to the picture viewer. Every launcher reports its own failures: the message
// goes to the application log as a stamped line and into the error box; nothing raises.
#pragma once

#include <string>

namespace mq {

class TGraphic;

void ViewPictureFile(const std::string& FileName);
// The picture viewer on a file, save-as disabled.
void ShowVistrane(const std::string& FileName);
// The picture viewer on a picture in memory, with the viewer's own caption.
void ShowVistraneGraphic(const TGraphic* Graphic);
// The animation viewer on a GIF file.
void ShowGifAnimation(const std::string& FileName);

}  // namespace mq
