#include "support/UDropFiles.h"

#include <memory>

#include "support/UApplicationCommon.h"

namespace mq {

namespace {

std::unique_ptr<TStringList> DropFileList;

// Finishes the drop and lets the window take drops again on every way out: a window left
// refusing drops would never take another one.
class TDropTurn {
 public:
  TDropTurn(TWindowHandle W, TDropMessage& M) : W_(W), M_(M) { WindowSeam().AcceptDrops(W_, false); }
  ~TDropTurn() {
    M_.Finished = true;
    WindowSeam().AcceptDrops(W_, true);
  }
  TDropTurn(const TDropTurn&) = delete;
  TDropTurn& operator=(const TDropTurn&) = delete;

 private:
  TWindowHandle W_;
  TDropMessage& M_;
};

}  // namespace

int GetDropFiles(TWindowHandle Handle, TDropMessage& Msg, bool Activate) {
  if (!Handle) RaiseError("UDropFiles : Parameter Error");
  DropFileList = std::make_unique<TStringList>();
  {
    TDropTurn Turn(Handle, Msg);
    // Names keep their whole length: cutting one at a fixed buffer would name another file.
    for (const std::string& Name : Msg.Names) DropFileList->Add(Name);
  }
  if (Activate) ForceForegroundWindow(Handle);
  return DropFileList->Count();
}

TStringList* DropFiles() { return DropFileList.get(); }

void FreeDropFiles() { DropFileList.reset(); }

}  // namespace mq
