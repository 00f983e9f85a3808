// load-picture [--24] IN OUT.bmp
// Loads IN the way the program loads a source file, optionally widens it to 24 bits, and writes
// it with the container's BMP writer. Exit 0 on success; 1 with the error on stderr otherwise.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "picture/PxDIB.h"
#include "picture/ULoadImage.h"
#include "readers/GraphicWarnings.h"

namespace {

// The one place where the tool loads: the program's own loading call (GDI+ first, then the
// readers).
void LoadPicture(const std::string& FileName, mq::TPxDIB& Picture) {
  if (!mq::LoadImageIntoDIB(Picture, FileName)) throw mq::Exception("cannot load " + FileName);
}

int Usage() {
  std::fputs("usage: load-picture [--24] IN OUT.bmp\n", stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool To24 = false;
  int I = 1;
  if (I < argc && std::strcmp(argv[I], "--24") == 0) {
    To24 = true;
    ++I;
  }
  if (argc - I != 2) return Usage();
  // No window here: a reader's warning box becomes a line on standard error.
  mq::SetReaderWarningSink([](const std::string& Text, const std::string& Caption) {
    std::fprintf(stderr, "load-picture: %s: %s\n", Caption.c_str(), Text.c_str());
  });
  try {
    mq::TPxDIB Picture;
    LoadPicture(argv[I], Picture);
    if (To24) Picture.SetPixelFormat(mq::pxPf24Bit);
    Picture.SaveToFile(argv[I + 1]);
    return 0;
  } catch (const mq::Exception& E) {
    std::fprintf(stderr, "%s: %s\n", E.ClassName(), E.Message().c_str());
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
  }
  return 1;
}
