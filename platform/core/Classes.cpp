/*
 * Provides assignment between persistent objects, a string list with attached objects, and streams
 * over memory and files. The base stream builds its size, exact-length and copy operations on the
 * Read, Write and Seek of the concrete stream. Raw Read and Write answer with a possibly short
 * count, which ReadBuffer and WriteBuffer turn into exceptions. The list parses and produces its
 * text in memory and uses streams just to carry it. Its changes report through Changed, which
 * stays quiet between BeginUpdate and the matching EndUpdate.
 */
#include "platform/core/Classes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/core/Format.h"

namespace mq {

// ---- TPersistent -------------------------------------------------------------------------------

void TPersistent::Assign(const TPersistent* Source) {
  // A class that does not know how to copy from Source ends up here, and the request is turned
  // round: Source may know how to write itself into this object. If it does not, the base AssignTo
  // raises the error.
  if (Source != nullptr)
    Source->AssignTo(this);
  else
    AssignError(nullptr);
}

// The error is raised on Dest so that the message names both classes in the right order, source
// first.
void TPersistent::AssignTo(TPersistent* Dest) const { Dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* Source) const {
  const std::string SourceName = Source != nullptr ? Source->ClassName() : "nil";
  throw EConvertError(Format("Cannot assign a %s to a %s", {SourceName, std::string(ClassName())}));
}

// ---- TStringList -------------------------------------------------------------------------------

void TStringList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
}

int TStringList::Compare(std::string_view A, std::string_view B) const {
  if (!CaseSensitive_) return CompareText(A, B);
  const int C = A.compare(B);
  // Reduces the result of compare, which may be any integer, to -1, 0 or 1.
  return C < 0 ? -1 : (C > 0 ? 1 : 0);
}

void TStringList::Changed() {
  if (UpdateCount_ == 0 && OnChange) OnChange(this);
}

void TStringList::EndUpdate() {
  // Nested updates are counted, and the outermost end sends one notification, even if nothing was
  // changed. An EndUpdate without a BeginUpdate is ignored.
  if (UpdateCount_ > 0 && --UpdateCount_ == 0) Changed();
}

// The reference points into the list and holds only until the list is next changed.
const std::string& TStringList::Strings(int Index) const {
  CheckIndex(Index);
  return Items_[static_cast<size_t>(Index)].S;
}

void TStringList::Put(int Index, std::string S) {
  // A replaced string could belong elsewhere in the order, and Find relies on that order.
  if (Sorted_) throw EListError("Operation not allowed on sorted list");
  CheckIndex(Index);
  Items_[static_cast<size_t>(Index)].S = std::move(S);
  Changed();
}

TObject* TStringList::Objects(int Index) const {
  CheckIndex(Index);
  return Items_[static_cast<size_t>(Index)].Obj;
}

// Objects play no part in the order, so this is allowed on a sorted list too. The pointer replaced
// here is not deleted.
void TStringList::PutObject(int Index, TObject* Obj) {
  CheckIndex(Index);
  Items_[static_cast<size_t>(Index)].Obj = Obj;
  Changed();
}

int TStringList::Add(std::string S) { return AddObject(std::move(S), nullptr); }

int TStringList::AddObject(std::string S, TObject* Obj) {
  int Index = Count();
  if (Sorted_) {
    // Find sets Index to the place for S whether or not S is present, so the insertion below keeps
    // the order. With dupIgnore the existing entry's index is returned and Obj is dropped.
    // Duplicates_ has no effect on an unsorted list.
    if (Find(S, Index)) {
      if (Duplicates_ == TDuplicates::dupIgnore) return Index;
      if (Duplicates_ == TDuplicates::dupError) throw EListError("String list does not allow duplicates");
    }
  }
  Items_.insert(Items_.begin() + Index, Item{std::move(S), Obj});
  Changed();
  return Index;
}

void TStringList::AddStrings(const TStringList& Other) {
  if (&Other == this) {
    // Inserting into the vector while iterating over it would invalidate the loop's iterators, so
    // a list added to itself is copied first.
    const TStringList Copy = Other;
    AddStrings(Copy);
    return;
  }
  BeginUpdate();
  for (const Item& It : Other.Items_) AddObject(It.S, It.Obj);
  EndUpdate();
}

void TStringList::Insert(int Index, std::string S) { InsertObject(Index, std::move(S), nullptr); }

void TStringList::InsertObject(int Index, std::string S, TObject* Obj) {
  if (Sorted_) throw EListError("Operation not allowed on sorted list");
  // An Index equal to Count is accepted here and appends, unlike in CheckIndex.
  if (Index < 0 || Index > Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  Items_.insert(Items_.begin() + Index, Item{std::move(S), Obj});
  Changed();
}

void TStringList::Delete(int Index) {
  CheckIndex(Index);
  Items_.erase(Items_.begin() + Index);
  Changed();
}

void TStringList::Clear() {
  // Clearing an empty list sends no notification.
  if (Items_.empty()) return;
  Items_.clear();
  Changed();
}

void TStringList::Exchange(int A, int B) {
  CheckIndex(A);
  CheckIndex(B);
  std::swap(Items_[static_cast<size_t>(A)], Items_[static_cast<size_t>(B)]);
  Changed();
}

void TStringList::Move(int From, int To) {
  if (From == To) return;
  CheckIndex(From);
  CheckIndex(To);
  Item It = std::move(Items_[static_cast<size_t>(From)]);
  Items_.erase(Items_.begin() + From);
  // To is the final index, counted after the removal: moving 0 to 2 in A B C D gives B C A D.
  Items_.insert(Items_.begin() + To, std::move(It));
  Changed();
}

// A binary search, valid only while the items are ordered by the same Compare. Index receives the
// match or, failing that, the place to insert: looking for b in a, c gives false and 1.
bool TStringList::Find(std::string_view S, int& Index) const {
  bool Found = false;
  int L = 0, H = Count() - 1;
  while (L <= H) {
    const int I = (L + H) / 2;
    const int C = Compare(Items_[static_cast<size_t>(I)].S, S);
    if (C < 0) {
      L = I + 1;
    } else {
      H = I - 1;
      if (C == 0) {
        Found = true;
        // With H already at I - 1 this ends the loop at the match. When duplicates are accepted
        // the search goes on to the left instead, so Index ends at the first of the equal items.
        if (Duplicates_ != TDuplicates::dupAccept) L = I;
      }
    }
  }
  Index = L;
  return Found;
}

int TStringList::IndexOf(std::string_view S) const {
  if (Sorted_) {
    int Index = 0;
    return Find(S, Index) ? Index : -1;
  }
  for (int I = 0; I < Count(); ++I)
    if (Compare(Items_[static_cast<size_t>(I)].S, S) == 0) return I;
  return -1;
}

int TStringList::IndexOfObject(const TObject* Obj) const {
  for (int I = 0; I < Count(); ++I)
    if (Items_[static_cast<size_t>(I)].Obj == Obj) return I;
  return -1;
}

int TStringList::IndexOfName(std::string_view Name) const {
  for (int I = 0; I < Count(); ++I) {
    const std::string& S = Items_[static_cast<size_t>(I)].S;
    const size_t P = S.find('=');
    // The name ends at the first equals sign, so a=b=c has the name a and the value b=c. Lines
    // without the sign are passed over.
    if (P != std::string::npos && Compare(std::string_view(S).substr(0, P), Name) == 0) return I;
  }
  return -1;
}

std::string TStringList::Names(int Index) const {
  const std::string& S = Strings(Index);
  const size_t P = S.find('=');
  return P == std::string::npos ? std::string() : S.substr(0, P);
}

std::string TStringList::ValueFromIndex(int Index) const {
  const std::string& S = Strings(Index);
  const size_t P = S.find('=');
  return P == std::string::npos ? std::string() : S.substr(P + 1);
}

// A missing name and a name with an empty value both give an empty string; IndexOfName tells them
// apart.
std::string TStringList::Values(std::string_view Name) const {
  const int I = IndexOfName(Name);
  return I >= 0 ? ValueFromIndex(I) : std::string();
}

void TStringList::SetValue(std::string_view Name, std::string_view Value) {
  const int I = IndexOfName(Name);
  // Setting an empty value removes the line, so this method cannot store a name with nothing after
  // the sign.
  if (!Value.empty()) {
    std::string Line = std::string(Name) + "=" + std::string(Value);
    if (I < 0) {
      Add(std::move(Line));
    } else if (Sorted_) {
      // The name, and so the place in the order, is unchanged.
      Items_[static_cast<size_t>(I)].S = std::move(Line);
      Changed();
    } else {
      Put(I, std::move(Line));
    }
  } else if (I >= 0) {
    Delete(I);
  }
}

void TStringList::SetSorted(bool V) {
  if (V == Sorted_) return;
  // Sorting must come before the flag is set, because Sort returns at once on a list already
  // marked as sorted. Clearing the flag leaves the order as it is.
  if (V) Sort();
  Sorted_ = V;
}

void TStringList::Sort() {
  if (Sorted_ || Count() < 2) return;
  CustomSort([](const TStringList& L, int A, int B) {
    return L.Compare(L.Items_[static_cast<size_t>(A)].S, L.Items_[static_cast<size_t>(B)].S);
  });
}

// The class library's quicksort, so that equal items end in the same order as there; the
// bounds checks only matter for a comparison that contradicts itself.
void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& Compare) {
  if (Count() < 2) return;
  struct Sorter {
    TStringList& L;
    const std::function<int(const TStringList&, int, int)>& Cmp;
    void Run(int Lo, int Hi) {
      int I = 0;
      do {
        I = Lo;
        int J = Hi;
        // The pivot is kept as an index, since the comparison works on positions in the list and
        // not on values.
        int P = (Lo + Hi) / 2;
        do {
          while (I < Hi && Cmp(L, I, P) < 0) ++I;
          while (J > Lo && Cmp(L, J, P) > 0) --J;
          if (I <= J) {
            std::swap(L.Items_[static_cast<size_t>(I)], L.Items_[static_cast<size_t>(J)]);
            // If the swap has just moved the pivot item, P follows it; otherwise the rest of the
            // partition would compare against a different string.
            if (P == I)
              P = J;
            else if (P == J)
              P = I;
            ++I;
            --J;
          }
        } while (I <= J);
        // The left part is sorted by recursion and the right part by going round the outer loop
        // with a new Lo.
        if (Lo < J) Run(Lo, J);
        Lo = I;
      } while (I < Hi);
    }
  };
  Sorter{*this, Compare}.Run(0, Count() - 1);
  Changed();
}

std::string TStringList::Text() const {
  std::string R;
  for (const Item& It : Items_) {
    R += It.S;
    // Every line gets a break, the last one too. A list holding one empty string therefore differs
    // from an empty list, and SetText restores it.
    R += LineBreak;
  }
  return R;
}

void TStringList::SetText(std::string_view S) {
  // S must not point into this list's own strings, because Clear runs before S is read.
  BeginUpdate();
  Clear();
  size_t I = 0;
  while (I < S.size()) {
    const size_t Start = I;
    while (I < S.size() && S[I] != '\r' && S[I] != '\n') ++I;
    Add(std::string(S.substr(Start, I - Start)));
    // Taking an optional CR and then an optional LF makes CR, LF and CRLF one break each. A break
    // at the very end adds no empty line: "a\n" gives one item, while "a\n\nb" gives three.
    if (I < S.size() && S[I] == '\r') ++I;
    if (I < S.size() && S[I] == '\n') ++I;
  }
  EndUpdate();
}

std::string TStringList::CommaText() const {
  std::string R;
  for (size_t I = 0; I < Items_.size(); ++I) {
    const std::string& S = Items_[I].S;
    // An empty item is written as a pair of quotes, which keeps a list with one empty string
    // distinct from an empty list. Blanks, control characters, commas and quotes inside an item
    // call for quoting as well, and inner quotes are doubled.
    bool Quote = S.empty();
    for (char C : S)
      if (static_cast<unsigned char>(C) <= ' ' || C == ',' || C == '"') Quote = true;
    if (I > 0) R += ',';
    if (Quote) {
      R += '"';
      for (char C : S) {
        if (C == '"') R += '"';
        R += C;
      }
      R += '"';
    } else {
      R += S;
    }
  }
  return R;
}

void TStringList::SetCommaText(std::string_view Text) {
  // A NUL ends the text, as it ends the original's character pointer walk.
  const size_t Nul = Text.find('\0');
  if (Nul != std::string_view::npos) Text = Text.substr(0, Nul);
  const size_t N = Text.size();
  auto Blank = [&](size_t I) { return I < N && static_cast<unsigned char>(Text[I]) <= ' '; };
  // As in SetText, Text must not refer to strings held by this list, which are cleared before the
  // parsing.
  BeginUpdate();
  Clear();
  size_t P = 0;
  while (Blank(P)) ++P;
  while (P < N) {
    std::string S;
    if (Text[P] == '"') {
      ++P;
      while (P < N) {
        if (Text[P] == '"') {
          // Two quotes in a row stand for one quote inside the item; a single one closes it. If
          // the closing quote is absent, the item runs to the end of the text.
          if (P + 1 < N && Text[P + 1] == '"') {
            S += '"';
            P += 2;
            continue;
          }
          ++P;
          break;
        }
        S += Text[P++];
      }
    } else {
      // Outside quotes a blank ends an item just as a comma does, so a b,c gives three items.
      // Between two adjacent commas this run is empty and yields an empty item.
      const size_t Start = P;
      while (P < N && static_cast<unsigned char>(Text[P]) > ' ' && Text[P] != ',') ++P;
      S.assign(Text.substr(Start, P - Start));
    }
    Add(std::move(S));
    while (Blank(P)) ++P;
    if (P < N && Text[P] == ',') {
      // A comma that is the last character announces one more, empty item, which the outer loop
      // would not reach.
      if (P + 1 == N) Add(std::string());
      do {
        ++P;
      } while (Blank(P));
    }
  }
  EndUpdate();
}

void TStringList::LoadFromStream(TStream& Stream) {
  // Reading starts at the stream's current position, not at its beginning.
  const int64_t Size = Stream.Size() - Stream.Position();
  std::string Buf;
  if (Size > 0) {
    if (static_cast<uint64_t>(Size) > std::numeric_limits<size_t>::max() / 2)
      throw EOutOfMemory("Out of memory");
    Buf.resize(static_cast<size_t>(Size));
    // The second resize cuts the buffer to what was delivered, so a short read does not add zero
    // bytes to the text.
    Buf.resize(static_cast<size_t>(Stream.Read(Buf.data(), Size)));
  }
  SetText(Buf);
}

void TStringList::SaveToStream(TStream& Stream) const {
  const std::string T = Text();
  Stream.WriteBuffer(T.data(), static_cast<int64_t>(T.size()));
}

void TStringList::LoadFromFile(const std::string& FileName) {
  TFileStream F(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(F);
}

void TStringList::SaveToFile(const std::string& FileName) const {
  TStringList Copy;
  // The items are copied directly, without AddObject, so their order is kept and no notification
  // is sent. The copy exists because files get CRLF whatever the list's own LineBreak is.
  Copy.Items_ = Items_;
  Copy.LineBreak = "\r\n";
  TFileStream F(FileName, fmCreate);
  Copy.SaveToStream(F);
}

void TStringList::Assign(const TPersistent* Source) {
  if (const auto* Other = dynamic_cast<const TStringList*>(Source)) {
    // Without this test the Clear below would empty the source as well.
    if (Other == this) return;
    BeginUpdate();
    Clear();
    // The items are added under this list's own sorting and duplicate settings, so the result may
    // differ from Other in order and count.
    AddStrings(*Other);
    EndUpdate();
    return;
  }
  TPersistent::Assign(Source);
}

// ---- TStream -----------------------------------------------------------------------------------

int64_t TStream::Size() {
  // The size is found by seeking to the end, after which the old position is restored.
  const int64_t Pos = Seek(0, TSeekOrigin::soCurrent);
  const int64_t End = Seek(0, TSeekOrigin::soEnd);
  Seek(Pos, TSeekOrigin::soBeginning);
  return End;
}

void TStream::SetSize(int64_t) {}

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  // Reads exactly Count bytes or raises. A Count of 0 succeeds without calling Read, and bytes
  // taken before a failure stay consumed.
  if (Count < 0 || (Count != 0 && Read(Buffer, Count) != Count)) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count < 0 || (Count != 0 && Write(Buffer, Count) != Count)) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  // Zero stands for the whole source from its beginning; any other count starts at the source's
  // current position.
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  if (Count < 0) throw EReadError("Stream read error");
  constexpr int64_t BufSize = 64 * 1024;
  // Small copies get a buffer of their own size, larger ones go in pieces of 64 KiB: 100000 bytes
  // move as 65536 and then 34464.
  std::vector<uint8_t> Buf(static_cast<size_t>(Count < BufSize ? (Count > 0 ? Count : 1) : BufSize));
  const int64_t Total = Count;
  while (Count > 0) {
    const int64_t N = Count < static_cast<int64_t>(Buf.size()) ? Count : static_cast<int64_t>(Buf.size());
    Source.ReadBuffer(Buf.data(), N);
    WriteBuffer(Buf.data(), N);
    Count -= N;
  }
  return Total;
}

// ---- memory blocks ----------------------------------------------------------------------------

namespace {

// Reading a block in memory: what is left, at most Count bytes.
int64_t ReadBlock(const uint8_t* Data, int64_t Size, int64_t& Pos, void* Buffer, int64_t Count) {
  // The position may lie beyond the end after a seek; reading there gives 0 bytes and no error.
  if (Count <= 0 || Pos >= Size) return 0;
  const int64_t N = Count < Size - Pos ? Count : Size - Pos;
  std::memcpy(Buffer, Data + Pos, static_cast<size_t>(N));
  Pos += N;
  return N;
}

// Any place from the start on may be sought, beyond the end too; before the start is refused.
int64_t SeekBlock(int64_t Size, int64_t& Pos, int64_t Offset, TSeekOrigin Origin) {
  int64_t Base = 0;
  if (Origin == TSeekOrigin::soCurrent) Base = Pos;
  if (Origin == TSeekOrigin::soEnd) Base = Size;
  // The sum is tested before it is formed, because signed overflow is undefined. A refused seek
  // leaves Pos alone, and the caller can tell by the returned position.
  if (Offset > 0 && Base > std::numeric_limits<int64_t>::max() - Offset) return Pos;
  const int64_t NewPos = Base + Offset;
  if (NewPos >= 0) Pos = NewPos;
  return Pos;
}

}  // namespace

// ---- TMemoryStream -----------------------------------------------------------------------------

TMemoryStream::~TMemoryStream() { std::free(Data_); }

void TMemoryStream::SetCapacity(int64_t NewCapacity) {
  // Capacity cannot fall below the stored size, so no data is cut off here.
  if (NewCapacity < Size_) NewCapacity = Size_;
  if (NewCapacity == Capacity_) return;
  // Freed explicitly, since what realloc does with a size of 0 depends on the C library.
  if (NewCapacity == 0) {
    std::free(Data_);
    Data_ = nullptr;
    Capacity_ = 0;
    return;
  }
  if (static_cast<uint64_t>(NewCapacity) > std::numeric_limits<size_t>::max() / 2)
    throw EOutOfMemory("Out of memory while expanding memory stream");
  void* P = std::realloc(Data_, static_cast<size_t>(NewCapacity));
  // A failed realloc leaves the old block valid. Data_ has not been changed at this point, so the
  // stream keeps its contents when this raises.
  if (P == nullptr) throw EOutOfMemory("Out of memory while expanding memory stream");
  Data_ = static_cast<uint8_t*>(P);
  Capacity_ = NewCapacity;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) throw EOutOfMemory("Out of memory while expanding memory stream");
  if (NewSize > Capacity_) {
    // Doubling keeps many small writes from reallocating each time: from an empty stream, a size
    // of 1000 goes 256, 512, 1024. Near the integer limit the exact size is taken instead.
    int64_t Cap = Capacity_ > 0 ? Capacity_ : 256;
    while (Cap < NewSize) Cap = Cap > std::numeric_limits<int64_t>::max() / 2 ? NewSize : Cap * 2;
    try {
      SetCapacity(Cap);
    } catch (const EOutOfMemory&) {
      SetCapacity(NewSize);  // the doubled block may not fit where the exact one does
    }
  }
  Size_ = NewSize;
  // Shrinking keeps the block and just pulls the position back to the new end.
  if (Pos_ > Size_) Pos_ = Size_;
}

void TMemoryStream::Clear() {
  std::free(Data_);
  Data_ = nullptr;
  Size_ = Capacity_ = Pos_ = 0;
}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) { return ReadBlock(Data_, Size_, Pos_, Buffer, Count); }

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0 || Pos_ < 0) return 0;
  // An end beyond the integer range is answered with 0 bytes written, which WriteBuffer turns into
  // EWriteError.
  if (Count > std::numeric_limits<int64_t>::max() - Pos_) return 0;
  const int64_t End = Pos_ + Count;
  if (End > Size_) {
    // SetSize overwrites Size_, so the old value is needed to find the gap. With size 10, position
    // 15 and 4 bytes to write, the new size is 19: bytes 10 to 14 are zeroed and the data goes to
    // 15 to 18.
    const int64_t OldSize = Size_;
    const int64_t Pos = Pos_;
    SetSize(End);
    // A seek beyond the end left a gap; it reads as zeros rather than old heap contents.
    if (Pos > OldSize) std::memset(Data_ + OldSize, 0, static_cast<size_t>(Pos - OldSize));
    Pos_ = Pos;
  }
  std::memcpy(Data_ + Pos_, Buffer, static_cast<size_t>(Count));
  Pos_ = End;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) { return SeekBlock(Size_, Pos_, Offset, Origin); }

void TMemoryStream::LoadFromStream(TStream& Stream) {
  // The source is taken whole, whatever its position was.
  Stream.SetPosition(0);
  const int64_t Count = Stream.Size();
  SetSize(Count);
  if (Count != 0) Stream.ReadBuffer(Data_, Count);
  Pos_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream F(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(F);
}

void TMemoryStream::SaveToStream(TStream& Stream) {
  // Writes the whole content independently of Pos_, which is left where it was.
  if (Size_ != 0) Stream.WriteBuffer(Data_, Size_);
}

void TMemoryStream::SaveToFile(const std::string& FileName) {
  TFileStream F(FileName, fmCreate);
  SaveToStream(F);
}

// ---- TReadOnlyMemoryStream ---------------------------------------------------------------------

int64_t TReadOnlyMemoryStream::Read(void* Buffer, int64_t Count) { return ReadBlock(Data_, Size_, Pos_, Buffer, Count); }

// Reports nothing written, so WriteBuffer raises EWriteError for any count above 0.
int64_t TReadOnlyMemoryStream::Write(const void*, int64_t) { return 0; }

int64_t TReadOnlyMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) { return SeekBlock(Size_, Pos_, Offset, Origin); }

// ---- TFileStream -------------------------------------------------------------------------------

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode) : FileName_(FileName) {
  // fmCreate is compared as a whole value before the access bits are looked at. It empties an
  // existing file and opens it for reading as well as writing.
  if (Mode == fmCreate) {
    Fd_ = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (Fd_ < 0) {
      // errno is saved at once, since building the message may change it.
      const int E = errno;
      throw EFCreateError(Format("Cannot create file \"%s\". %s", {FileName, std::string(std::strerror(E))}));
    }
    return;
  }
  // Only the two low bits choose the access; the rest of Mode is not used.
  const int Access = Mode & 3;
  const int Flags = (Access == fmOpenWrite ? O_WRONLY : Access == fmOpenReadWrite ? O_RDWR : O_RDONLY);
  // Non-blocking while we look at what it is: opening a FIFO for reading would wait for a writer.
  Fd_ = ::open(FileName.c_str(), Flags | O_NONBLOCK | O_CLOEXEC);
  std::string Why;
  if (Fd_ < 0) {
    Why = std::strerror(errno);
  } else {
    struct stat St {};
    if (::fstat(Fd_, &St) != 0) {
      Why = std::strerror(errno);
    } else if (!S_ISREG(St.st_mode)) {
      Why = "Not a regular file";
    } else {
      // Once the file is known to be regular, the descriptor goes back to blocking mode for the
      // reads and writes that follow.
      const int Fl = ::fcntl(Fd_, F_GETFL);
      if (Fl < 0 || ::fcntl(Fd_, F_SETFL, Fl & ~O_NONBLOCK) != 0) Why = std::strerror(errno);
    }
    if (!Why.empty()) {
      ::close(Fd_);
      // The descriptor is closed by hand because the destructor does not run when a constructor
      // throws, as happens just below.
      Fd_ = -1;
    }
  }
  if (!Why.empty()) throw EFOpenError(Format("Cannot open file \"%s\". %s", {FileName, Why}));
}

TFileStream::~TFileStream() {
  if (Fd_ >= 0) ::close(Fd_);
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  int64_t Done = 0;
  auto* P = static_cast<uint8_t*>(Buffer);
  // One read call may return less than asked, so the loop continues to Count or the end of the
  // file. A read error also ends it and shows up as a short count.
  while (Done < Count) {
    const int64_t Want = Count - Done;
    const size_t Chunk = static_cast<size_t>(Want > (1 << 30) ? (1 << 30) : Want);
    const ssize_t N = ::read(Fd_, P + Done, Chunk);
    // An interrupting signal is not an error, and the same piece is asked for again.
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Done += N;
  }
  return Done;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  int64_t Done = 0;
  const auto* P = static_cast<const uint8_t*>(Buffer);
  while (Done < Count) {
    const int64_t Want = Count - Done;
    // Each call is limited to 1 GiB, and the loop takes care of the rest.
    const size_t Chunk = static_cast<size_t>(Want > (1 << 30) ? (1 << 30) : Want);
    const ssize_t N = ::write(Fd_, P + Done, Chunk);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Done += N;
  }
  return Done;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const int Whence = Origin == TSeekOrigin::soBeginning ? SEEK_SET : Origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  const off_t R = ::lseek(Fd_, static_cast<off_t>(Offset), Whence);
  // A failed seek returns -1 here, whereas the memory streams answer with their unchanged
  // position.
  return static_cast<int64_t>(R);
}

void TFileStream::SetSize(int64_t NewSize) {
  const int64_t Pos = Position();
  if (NewSize < 0 || ::ftruncate(Fd_, static_cast<off_t>(NewSize)) != 0) throw EWriteError("Stream write error");
  // ftruncate does not move the file position. Left beyond the new end, the next write would
  // create a gap.
  if (Pos > NewSize) Seek(NewSize, TSeekOrigin::soBeginning);
}

}  // namespace mq
