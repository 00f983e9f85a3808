/*
 * Reads a file's size and times through FSReadFileStatus into one record, clearing the old values
 * first and turning each raw time into a date value and a text.
 */
#include "support/CFileAttribute.h"

namespace mq {

void TFAFileAttribute::Clear() {
  CreationTime = 0;
  Size = 0;
  LastWriteTime = 0;
  LastAccessTime = 0;
  LastWriteFileTime = CreationFileTime = LastAccessFileTime = 0;
  LastWriteTimeText.clear();
  CreationTimeText.clear();
  LastAccessTimeText.clear();
}

bool TFAFileAttribute::GetFileAttribute(const std::string& FileName) {
  Clear();
  TFileStatus S;
  if (!FSReadFileStatus(FileName, S)) return false;
  // Filled before the folder test, so a folder still leaves its name and kind here while Size and
  // the times stay cleared.
  SearchRec = TSearchRec{ExtractFileName(FileName), S.Size, S.IsDirectory};
  if (S.IsDirectory) return false;
  CreationFileTime = S.CreationTime;
  LastWriteFileTime = S.LastWriteTime;
  LastAccessFileTime = S.LastAccessTime;
  FSFileTimeToText(CreationFileTime, CreationTimeText, CreationTime);
  FSFileTimeToText(LastWriteFileTime, LastWriteTimeText, LastWriteTime);
  FSFileTimeToText(LastAccessFileTime, LastAccessTimeText, LastAccessTime);
  Size = S.Size;
  return true;
}

}  // namespace mq
