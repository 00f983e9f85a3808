// The class library's persistent objects, string lists and streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/SysUtils.h"

namespace mq {

using TNotifyEvent = std::function<void(TObject* Sender)>;

// Assign asks the source to copy itself (AssignTo); when neither side knows the other the
// class library's error "Cannot assign a %s to a %s" (source class, destination class) is raised
// as EConvertError, with "nil" for a missing source.
class TPersistent : public TObject {
 public:
  MQ_CLASSNAME(TPersistent)
  virtual void Assign(const TPersistent* Source);

 protected:
  virtual void AssignTo(TPersistent* Dest) const;
  [[noreturn]] void AssignError(const TPersistent* Source) const;
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };

// A list of texts, each with an object pointer that the list does not own.
class TStringList : public TPersistent {
 public:
  MQ_CLASSNAME(TStringList)
  TStringList() = default;

  int Count() const { return static_cast<int>(Items_.size()); }
  const std::string& Strings(int Index) const;  // raises EListError "List index out of bounds (%d)"
  const std::string& operator[](int Index) const { return Strings(Index); }
  void Put(int Index, std::string S);
  TObject* Objects(int Index) const;
  void PutObject(int Index, TObject* Obj);

  int Add(std::string S);
  int AddObject(std::string S, TObject* Obj);
  void AddStrings(const TStringList& Other);
  void Insert(int Index, std::string S);
  void InsertObject(int Index, std::string S, TObject* Obj);
  void Delete(int Index);
  void Clear();
  void Exchange(int A, int B);
  void Move(int From, int To);
  int IndexOf(std::string_view S) const;  // honours CaseSensitive (default off)
  int IndexOfObject(const TObject* Obj) const;
  int IndexOfName(std::string_view Name) const;

  // Name=Value lines.
  std::string Names(int Index) const;
  std::string Values(std::string_view Name) const;
  void SetValue(std::string_view Name, std::string_view Value);
  std::string ValueFromIndex(int Index) const;

  bool Sorted() const { return Sorted_; }
  void SetSorted(bool V);
  void Sort();
  void CustomSort(const std::function<int(const TStringList&, int, int)>& Compare);
  bool Find(std::string_view S, int& Index) const;  // binary search of a sorted list
  TDuplicates Duplicates() const { return Duplicates_; }
  void SetDuplicates(TDuplicates D) { Duplicates_ = D; }
  bool CaseSensitive() const { return CaseSensitive_; }
  void SetCaseSensitive(bool V) { CaseSensitive_ = V; }

  // Every line followed by LineBreak; reading splits at CR LF, LF or CR.
  std::string Text() const;
  void SetText(std::string_view S);
  std::string LineBreak = "\r\n";

  // The comma text: on reading, a comma and every character up to a blank delimit (blanks and
  // control characters between items are skipped), and a text in double quotes may hold those,
  // with "" for a quote. On writing, an item with a blank, a comma, a quote or a control
  // character is quoted.
  std::string CommaText() const;
  void SetCommaText(std::string_view S);

  void LoadFromFile(const std::string& FileName);  // raises EFOpenError
  void SaveToFile(const std::string& FileName) const;  // raises EFCreateError
  void LoadFromStream(class TStream& Stream);
  void SaveToStream(class TStream& Stream) const;

  void BeginUpdate() { ++UpdateCount_; }
  void EndUpdate();
  TNotifyEvent OnChange;

  void Assign(const TPersistent* Source) override;

 private:
  struct Item {
    std::string S;
    TObject* Obj = nullptr;
  };
  void Changed();
  void CheckIndex(int Index) const;
  int Compare(std::string_view A, std::string_view B) const;
  std::vector<Item> Items_;
  bool Sorted_ = false;
  bool CaseSensitive_ = false;
  TDuplicates Duplicates_ = TDuplicates::dupIgnore;
  int UpdateCount_ = 0;
};
using TStrings = TStringList;

enum class TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream : public TObject {
 public:
  MQ_CLASSNAME(TStream)
  // Read and Write move at most Count bytes and return how many they moved.
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t Pos) { Seek(Pos, TSeekOrigin::soBeginning); }
  virtual int64_t Size();
  virtual void SetSize(int64_t NewSize);

  // Exactly Count bytes or EReadError "Stream read error" / EWriteError "Stream write error".
  void ReadBuffer(void* Buffer, int64_t Count);
  void WriteBuffer(const void* Buffer, int64_t Count);
  // Copies Count bytes from Source (Count 0: all of Source from its start); returns the count.
  int64_t CopyFrom(TStream& Source, int64_t Count);
};

// A growable block in memory. SetSize does not clear what it adds.
class TMemoryStream : public TStream {
 public:
  MQ_CLASSNAME(TMemoryStream)
  TMemoryStream() = default;
  ~TMemoryStream() override;
  TMemoryStream(const TMemoryStream&) = delete;
  TMemoryStream& operator=(const TMemoryStream&) = delete;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return Size_; }
  void SetSize(int64_t NewSize) override;  // raises EOutOfMemory "Out of memory while expanding memory stream"
  void SetCapacity(int64_t NewCapacity);
  void Clear();
  void* Memory() { return Data_; }
  const void* Memory() const { return Data_; }

  void LoadFromStream(TStream& Stream);
  void LoadFromFile(const std::string& FileName);
  void SaveToStream(TStream& Stream);
  void SaveToFile(const std::string& FileName);

 private:
  uint8_t* Data_ = nullptr;
  int64_t Size_ = 0;
  int64_t Capacity_ = 0;
  int64_t Pos_ = 0;
};

// A read-only view of memory owned by someone else.
class TReadOnlyMemoryStream : public TStream {
 public:
  MQ_CLASSNAME(TReadOnlyMemoryStream)
  TReadOnlyMemoryStream(const void* Data, int64_t Size) : Data_(static_cast<const uint8_t*>(Data)), Size_(Size) {}
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;  // always 0
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return Size_; }

 private:
  const uint8_t* Data_;
  int64_t Size_;
  int64_t Pos_ = 0;
};

// File modes as the class library numbers them; the share bits are accepted and have no meaning.
constexpr uint16_t fmCreate = 0xFFFF;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

// Opening for reading accepts only regular files (a FIFO or device would block or never end):
// anything else raises EFOpenError 'Cannot open file "%s". %s' like a missing file.
// fmCreate raises EFCreateError 'Cannot create file "%s". %s'.
class TFileStream : public TStream {
 public:
  MQ_CLASSNAME(TFileStream)
  TFileStream(const std::string& FileName, uint16_t Mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;
  const std::string& FileName() const { return FileName_; }
  int Handle() const { return Fd_; }

 private:
  std::string FileName_;
  int Fd_ = -1;
};

}  // namespace mq
