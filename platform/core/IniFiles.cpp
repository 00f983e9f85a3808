#include "platform/core/IniFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace mq {

namespace {

// One physical line: its text and the line break that ended it (empty for a last line without).
struct Line {
  std::string Text;
  std::string Break;
};

enum class LineKind { Other, Section, Key };

struct Parsed {
  LineKind Kind = LineKind::Other;
  std::string Name;   // section name or key
  std::string Value;  // key value, trimmed and unquoted
};

std::string TrimBlanks(std::string_view S) {
  size_t B = 0, E = S.size();
  while (B < E && (S[B] == ' ' || S[B] == '\t')) ++B;
  while (E > B && (S[E - 1] == ' ' || S[E - 1] == '\t')) --E;
  return std::string(S.substr(B, E - B));
}

Parsed ParseLine(std::string_view Text) {
  Parsed P;
  const std::string T = TrimBlanks(Text);
  if (T.empty() || T[0] == ';') return P;
  if (T[0] == '[') {
    const size_t Close = T.find(']');
    if (Close != std::string::npos) {
      P.Kind = LineKind::Section;
      P.Name = TrimBlanks(std::string_view(T).substr(1, Close - 1));
    }
    return P;
  }
  const size_t Eq = T.find('=');
  if (Eq == std::string::npos) return P;
  P.Kind = LineKind::Key;
  P.Name = TrimBlanks(std::string_view(T).substr(0, Eq));
  P.Value = TrimBlanks(std::string_view(T).substr(Eq + 1));
  if (P.Value.size() >= 2 && (P.Value.front() == '"' || P.Value.front() == '\'') && P.Value.back() == P.Value.front())
    P.Value = P.Value.substr(1, P.Value.size() - 2);
  return P;
}

// The file as lines; a missing or unreadable file (or one that is not a regular file) is empty.
std::vector<Line> LoadLines(const std::string& FileName) {
  std::vector<Line> Lines;
  std::string Data;
  try {
    TFileStream F(FileName, fmOpenRead | fmShareDenyNone);
    char Buf[8192];
    for (;;) {
      const int64_t N = F.Read(Buf, sizeof Buf);
      if (N <= 0) break;
      Data.append(Buf, static_cast<size_t>(N));
    }
  } catch (const EStreamError&) {
    return Lines;
  }
  size_t I = 0;
  while (I < Data.size()) {
    const size_t Start = I;
    while (I < Data.size() && Data[I] != '\r' && Data[I] != '\n') ++I;
    Line L;
    L.Text = Data.substr(Start, I - Start);
    const size_t BreakStart = I;
    if (I < Data.size() && Data[I] == '\r') ++I;
    if (I < Data.size() && Data[I] == '\n') ++I;
    L.Break = Data.substr(BreakStart, I - BreakStart);
    Lines.push_back(std::move(L));
  }
  return Lines;
}

Parsed ParseAt(const std::vector<Line>& Lines, size_t I) {
  std::string_view T = Lines[I].Text;
  // A byte order mark in front of the first line is not part of a section name.
  if (I == 0 && T.substr(0, 3) == "\xEF\xBB\xBF") T.remove_prefix(3);
  return ParseLine(T);
}

// The first section of that name: [Begin, End) are the lines after its header up to the next
// header. False when there is none.
bool FindSection(const std::vector<Line>& Lines, const std::string& Section, size_t& Header, size_t& Begin,
                 size_t& End) {
  for (size_t I = 0; I < Lines.size(); ++I) {
    const Parsed P = ParseAt(Lines, I);
    if (P.Kind != LineKind::Section || !SameText(P.Name, Section)) continue;
    Header = I;
    Begin = I + 1;
    End = Begin;
    while (End < Lines.size() && ParseAt(Lines, End).Kind != LineKind::Section) ++End;
    return true;
  }
  return false;
}

bool FindKey(const std::vector<Line>& Lines, size_t Begin, size_t End, const std::string& Ident, size_t& At,
             std::string* Value) {
  for (size_t I = Begin; I < End; ++I) {
    const Parsed P = ParseAt(Lines, I);
    if (P.Kind == LineKind::Key && SameText(P.Name, Ident)) {
      At = I;
      if (Value) *Value = P.Value;
      return true;
    }
  }
  return false;
}

// The key lines of the first section of that name, in order.
std::vector<Parsed> SectionKeys(const std::vector<Line>& Lines, const std::string& Section) {
  std::vector<Parsed> Keys;
  size_t H = 0, B = 0, E = 0;
  if (!FindSection(Lines, Section, H, B, E)) return Keys;
  for (size_t I = B; I < E; ++I) {
    Parsed P = ParseAt(Lines, I);
    if (P.Kind == LineKind::Key) Keys.push_back(std::move(P));
  }
  return Keys;
}

[[noreturn]] void WriteFailed(const std::string& FileName) {
  throw EIniFileException("Unable to write to " + FileName);
}

// Writes the lines to a temporary file beside the target and renames it over, so the settings
// are either wholly old or wholly new, whatever happens meanwhile.
void StoreLines(const std::string& FileName, std::vector<Line>& Lines) {
  std::string Target = FileName;
  if (char* Real = ::realpath(FileName.c_str(), nullptr)) {
    Target = Real;  // replace what a link points at, not the link
    std::free(Real);
  }
  mode_t Mode = 0;
  struct stat St {};
  if (::stat(Target.c_str(), &St) == 0) {
    Mode = St.st_mode & 07777;
  } else {
    const mode_t Mask = ::umask(0);
    ::umask(Mask);
    Mode = 0666 & ~Mask;
  }
  std::string Temp = ExtractFilePath(Target) + "." + ExtractFileName(Target) + ".XXXXXX";
  const int Fd = ::mkostemp(Temp.data(), O_CLOEXEC);
  if (Fd < 0) WriteFailed(FileName);
  bool Ok = ::fchmod(Fd, Mode) == 0;
  std::string Data;
  for (size_t I = 0; I < Lines.size(); ++I) {
    Data += Lines[I].Text;
    Data += Lines[I].Break;
  }
  size_t Done = 0;
  while (Ok && Done < Data.size()) {
    const ssize_t N = ::write(Fd, Data.data() + Done, Data.size() - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) Ok = false;
    else Done += static_cast<size_t>(N);
  }
  if (Ok && ::fsync(Fd) != 0) Ok = false;
  if (::close(Fd) != 0) Ok = false;
  if (Ok && ::rename(Temp.c_str(), Target.c_str()) != 0) Ok = false;
  if (!Ok) {
    ::unlink(Temp.c_str());
    WriteFailed(FileName);
  }
}

// The place where a new key of the section goes: after its last line that is not blank.
size_t SectionAppendPoint(const std::vector<Line>& Lines, size_t Begin, size_t End) {
  size_t At = End;
  while (At > Begin && TrimBlanks(Lines[At - 1].Text).empty()) --At;
  return At;
}

}  // namespace

TIniFile::TIniFile(std::string FileName) : FileName_(std::move(FileName)) {}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) const {
  const std::vector<Line> Lines = LoadLines(FileName_);
  size_t H = 0, B = 0, E = 0, At = 0;
  std::string Value;
  if (FindSection(Lines, Section, H, B, E) && FindKey(Lines, B, E, Ident, At, &Value)) return Value;
  return Default;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) {
  std::vector<Line> Lines = LoadLines(FileName_);
  // A profile line cannot hold a line break: what follows one would be read back as lines of
  // their own (a forged key, even a forged section), so the value ends at the first one.
  const std::string NewLine = Ident + "=" + Value.substr(0, Value.find_first_of("\r\n"));
  size_t H = 0, B = 0, E = 0, At = 0;
  if (FindSection(Lines, Section, H, B, E)) {
    if (FindKey(Lines, B, E, Ident, At, nullptr)) {
      Lines[At].Text = NewLine;
    } else {
      const size_t Pos = SectionAppendPoint(Lines, B, E);
      if (Pos > 0 && Lines[Pos - 1].Break.empty()) Lines[Pos - 1].Break = "\r\n";
      Lines.insert(Lines.begin() + static_cast<std::ptrdiff_t>(Pos), Line{NewLine, "\r\n"});
    }
  } else {
    if (!Lines.empty() && Lines.back().Break.empty()) Lines.back().Break = "\r\n";
    Lines.push_back(Line{"[" + Section + "]", "\r\n"});
    Lines.push_back(Line{NewLine, "\r\n"});
  }
  StoreLines(FileName_, Lines);
}

int TIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default) const {
  std::string S = ReadString(Section, Ident, "");
  if (S.size() > 2 && S[0] == '0' && (S[1] == 'x' || S[1] == 'X')) S = "$" + S.substr(2);
  return StrToIntDef(S, Default);
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

bool TIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) const {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

void TIniFile::ReadSection(const std::string& Section, TStringList& Idents) const {
  Idents.BeginUpdate();
  Idents.Clear();
  for (const Parsed& P : SectionKeys(LoadLines(FileName_), Section)) Idents.Add(P.Name);
  Idents.EndUpdate();
}

void TIniFile::ReadSections(TStringList& Sections) const {
  Sections.BeginUpdate();
  Sections.Clear();
  const std::vector<Line> Lines = LoadLines(FileName_);
  for (size_t I = 0; I < Lines.size(); ++I) {
    const Parsed P = ParseAt(Lines, I);
    if (P.Kind == LineKind::Section) Sections.Add(P.Name);
  }
  Sections.EndUpdate();
}

void TIniFile::ReadSectionValues(const std::string& Section, TStringList& Values) const {
  Values.BeginUpdate();
  Values.Clear();
  const std::vector<Parsed> Keys = SectionKeys(LoadLines(FileName_), Section);
  for (const Parsed& P : Keys) {
    // Each key with what reading it gives, which is its first occurrence.
    for (const Parsed& First : Keys) {
      if (SameText(First.Name, P.Name)) {
        Values.Add(P.Name + "=" + First.Value);
        break;
      }
    }
  }
  Values.EndUpdate();
}

bool TIniFile::SectionExists(const std::string& Section) const {
  TStringList Keys;
  ReadSection(Section, Keys);
  return Keys.Count() > 0;
}

bool TIniFile::ValueExists(const std::string& Section, const std::string& Ident) const {
  TStringList Keys;
  ReadSection(Section, Keys);
  return Keys.IndexOf(Ident) >= 0;
}

void TIniFile::EraseSection(const std::string& Section) {
  std::vector<Line> Lines = LoadLines(FileName_);
  size_t H = 0, B = 0, E = 0;
  if (!FindSection(Lines, Section, H, B, E)) return;
  Lines.erase(Lines.begin() + static_cast<std::ptrdiff_t>(H), Lines.begin() + static_cast<std::ptrdiff_t>(E));
  StoreLines(FileName_, Lines);
}

void TIniFile::DeleteKey(const std::string& Section, const std::string& Ident) {
  std::vector<Line> Lines = LoadLines(FileName_);
  size_t H = 0, B = 0, E = 0, At = 0;
  if (!FindSection(Lines, Section, H, B, E) || !FindKey(Lines, B, E, Ident, At, nullptr)) return;
  Lines.erase(Lines.begin() + static_cast<std::ptrdiff_t>(At));
  StoreLines(FileName_, Lines);
}

}  // namespace mq
