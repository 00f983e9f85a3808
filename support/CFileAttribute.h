// A source file's size and times, which the batch reads before loading it (a big file is
// loaded on a worker thread).
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/DateTime.h"
#include "platform/core/SysUtils.h"
#include "support/UFileSystem.h"

namespace mq {

// What the search of the last call found.
struct TSearchRec {
  std::string Name;  // the file name without its folder
  int64_t Size = 0;
  bool IsDirectory = false;
};

class TFAFileAttribute : public TObject {
 public:
  MQ_CLASSNAME(TFAFileAttribute)
  TFAFileAttribute() { Clear(); }

  TDateTime CreationTime = 0;
  int64_t Size = 0;
  TDateTime LastWriteTime = 0;
  TDateTime LastAccessTime = 0;
  TFileTime LastWriteFileTime = 0;
  TFileTime CreationFileTime = 0;
  TFileTime LastAccessFileTime = 0;
  std::string LastWriteTimeText;  // "yyyy/mm/dd hh:nn:ss"; empty for a zero time
  std::string CreationTimeText;
  std::string LastAccessTimeText;
  TSearchRec SearchRec;

  // Every value back to 0 and every text empty, so that a failed call leaves nothing of the
  // one before.
  void Clear();
  // False for a missing path and for a folder.
  bool GetFileAttribute(const std::string& FileName);
};

}  // namespace mq
