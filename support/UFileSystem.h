// What the file system says about a path: a file's times and sizes, the true spelling of a
// path, whether a "drive" (here: the root file system) is ready, the folder a path names or lies
// in, the folder of the desktop's opener program and the user's special folders (XDG).
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/DateTime.h"

namespace mq {

// A file time as the program keeps it: 100-nanosecond ticks since 1601-01-01 in universal time;
// 0 means none (a file system that keeps no birth time).
using TFileTime = uint64_t;
TFileTime UnixToFileTime(int64_t Seconds, long Nanoseconds);

// One look at a path, following links: its three times, its size and whether it is a folder.
struct TFileStatus {
  TFileTime CreationTime = 0;  // the birth time where the file system keeps one, else 0
  TFileTime LastWriteTime = 0;
  TFileTime LastAccessTime = 0;
  int64_t Size = 0;
  bool IsDirectory = false;
};
bool FSReadFileStatus(const std::string& Path, TFileStatus& Status);

struct TFSRecordFileAttribute {
  std::string CreationTimeText, LastAccessTimeText, LastWriteTimeText;  // empty for a zero time
  TDateTime CreationTime = 0, LastAccessTime = 0, LastWriteTime = 0;
  int32_t SizeKB = 0;    // the size in kilobytes, at least 1 for a small file
  uint32_t SizeLow = 0;  // the size when it fits in 32 bits, else 0
  int64_t Size = 0;
};

// Shell folder identifiers the program knows.
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_PERSONAL = 0x0005;  // the user's documents folder
constexpr int CSIDL_MYMUSIC = 0x000D;
constexpr int CSIDL_MYVIDEO = 0x000E;
constexpr int CSIDL_MYPICTURES = 0x0027;

bool FSGetFileAttribute(const std::string& Path, TFSRecordFileAttribute& Rec);
// The path as the file system spells each of its names; empty for a missing path.
void FSExpandLongPathName(const std::string& Path, std::string& Result);
// The only drive here is the root file system, "/".
bool FSIsDriveReady(char Drive);
// -1 for a path that is not absolute (no drive), else 0.
int FSGetDriveKind(const std::string& Path);
// An existing file gives its folder, an existing folder itself, anything else an empty text.
void FSGetExistingFolder(const std::string& Path, std::string& Folder);
bool FSFileOrFolderExists(const std::string& Path);
// The folder of the desktop's opener program xdg-open (found in PATH), which stands where the
// original looked for its file manager; "/usr/bin" when PATH has none.
void FSGetWindowsFolder(std::string& Folder);
// The user's special folder as xdg-user-dir reports it (read from user-dirs.dirs), else the
// home folder; never made. Unknown identifiers give an empty text.
void FSGetSpecialFolder(int Csidl, std::string& Path);
// The value of Key ("DOCUMENTS") in user-dirs.dirs text, with $HOME replaced; empty when the
// text does not set it or sets it to something that is not an absolute path.
std::string XdgUserDirFromText(const std::string& Text, const std::string& Key, const std::string& Home);

// Local time; a zero file time stays 0.
TDateTime FSFileTimeToDateTime(TFileTime FileTime);
// Text "yyyy/mm/dd hh:nn:ss" and local time; an empty text, 0 and false for a zero time.
bool FSFileTimeToText(TFileTime FileTime, std::string& Text, TDateTime& Time);

}  // namespace mq
