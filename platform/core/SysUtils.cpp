#include "platform/core/SysUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <limits>

namespace mq {

namespace {

bool IsBlank(char C) { return static_cast<unsigned char>(C) <= ' '; }

char AsciiUpper(char C) { return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 32) : C; }
char AsciiLower(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C + 32) : C; }

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// Saturates instead of invoking undefined behaviour for values beyond 64 bits (and NaN).
int64_t ClampToInt64(long double X) {
  if (std::isnan(X)) return 0;
  constexpr long double Lo = -9223372036854775808.0L;
  constexpr long double Hi = 9223372036854775807.0L;
  if (X <= Lo) return std::numeric_limits<int64_t>::min();
  if (X >= Hi) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(X);
}

}  // namespace

int64_t Round(long double X) {
  const int Saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const long double R = std::nearbyintl(X);
  std::fesetround(Saved);
  return ClampToInt64(R);
}

int64_t Trunc(long double X) { return ClampToInt64(std::truncl(X)); }

std::string IntToStr(int64_t Value) { return std::to_string(Value); }

std::string IntToHex(int64_t Value, int Digits) {
  static const char Hex[] = "0123456789ABCDEF";
  uint64_t U = static_cast<uint64_t>(Value);
  std::string R;
  do {
    R.insert(R.begin(), Hex[U & 15]);
    U >>= 4;
  } while (U != 0);
  if (Digits > 32) Digits = 32;
  if (static_cast<int>(R.size()) < Digits) R.insert(0, static_cast<size_t>(Digits) - R.size(), '0');
  return R;
}

bool TryStrToInt(std::string_view S, int& Value) {
  size_t I = 0;
  while (I < S.size() && S[I] == ' ') ++I;
  bool Neg = false;
  if (I < S.size() && (S[I] == '-' || S[I] == '+')) {
    Neg = S[I] == '-';
    ++I;
  }
  bool IsHex = false;
  if (I < S.size() && S[I] == '$') {
    IsHex = true;
    ++I;
  } else if (I + 1 < S.size() && S[I] == '0' && (S[I + 1] == 'x' || S[I + 1] == 'X')) {
    IsHex = true;
    I += 2;
  }
  if (I >= S.size()) return false;
  uint64_t Acc = 0;
  // Hexadecimal may use all 32 bits (so "$FFFFFFFF" is -1, as colour values are written);
  // decimal must fit the signed range.
  const uint64_t Limit = IsHex ? 0xFFFFFFFFull : (Neg ? 0x80000000ull : 0x7FFFFFFFull);
  for (; I < S.size(); ++I) {
    int D = IsHex ? HexDigit(S[I]) : ((S[I] >= '0' && S[I] <= '9') ? S[I] - '0' : -1);
    if (D < 0) return false;
    Acc = Acc * (IsHex ? 16 : 10) + static_cast<uint64_t>(D);
    if (Acc > Limit) return false;
  }
  uint32_t Bits = static_cast<uint32_t>(Acc);
  if (Neg) Bits = 0u - Bits;
  Value = static_cast<int32_t>(Bits);
  return true;
}

int StrToInt(std::string_view S) {
  int V = 0;
  if (!TryStrToInt(S, V)) throw EConvertError("'" + std::string(S) + "' is not a valid integer value");
  return V;
}

int StrToIntDef(std::string_view S, int Default) {
  int V = 0;
  return TryStrToInt(S, V) ? V : Default;
}

std::string Trim(std::string_view S) {
  size_t B = 0, E = S.size();
  while (B < E && IsBlank(S[B])) ++B;
  while (E > B && IsBlank(S[E - 1])) --E;
  return std::string(S.substr(B, E - B));
}

std::string TrimLeft(std::string_view S) {
  size_t B = 0;
  while (B < S.size() && IsBlank(S[B])) ++B;
  return std::string(S.substr(B));
}

std::string TrimRight(std::string_view S) {
  size_t E = S.size();
  while (E > 0 && IsBlank(S[E - 1])) --E;
  return std::string(S.substr(0, E));
}

std::string UpperCase(std::string_view S) {
  std::string R(S);
  for (char& C : R) C = AsciiUpper(C);
  return R;
}

std::string LowerCase(std::string_view S) {
  std::string R(S);
  for (char& C : R) C = AsciiLower(C);
  return R;
}

int CompareText(std::string_view A, std::string_view B) {
  const size_t N = A.size() < B.size() ? A.size() : B.size();
  for (size_t I = 0; I < N; ++I) {
    const int CA = static_cast<unsigned char>(AsciiUpper(A[I]));
    const int CB = static_cast<unsigned char>(AsciiUpper(B[I]));
    if (CA != CB) return CA - CB;
  }
  if (A.size() == B.size()) return 0;
  return A.size() < B.size() ? -1 : 1;
}

bool SameText(std::string_view A, std::string_view B) { return A.size() == B.size() && CompareText(A, B) == 0; }

std::string StringReplaceAll(std::string_view S, std::string_view From, std::string_view To, bool IgnoreCase) {
  if (From.empty()) return std::string(S);
  std::string R;
  size_t I = 0;
  while (I < S.size()) {
    const bool Match = I + From.size() <= S.size() &&
                       (IgnoreCase ? SameText(S.substr(I, From.size()), From) : S.substr(I, From.size()) == From);
    if (Match) {
      R += To;
      I += From.size();
    } else {
      R += S[I++];
    }
  }
  return R;
}

std::string ExtractFileName(std::string_view Path) {
  const size_t P = Path.rfind(PathDelim);
  return std::string(P == std::string_view::npos ? Path : Path.substr(P + 1));
}

std::string ExtractFilePath(std::string_view Path) {
  const size_t P = Path.rfind(PathDelim);
  return P == std::string_view::npos ? std::string() : std::string(Path.substr(0, P + 1));
}

std::string ExtractFileDir(std::string_view Path) {
  const size_t P = Path.rfind(PathDelim);
  if (P == std::string_view::npos) return std::string();
  if (P == 0) return "/";
  return std::string(Path.substr(0, P));
}

std::string ExtractFileExt(std::string_view Path) {
  const size_t P = Path.find_last_of("./");
  if (P == std::string_view::npos || Path[P] != '.') return std::string();
  return std::string(Path.substr(P));
}

std::string ChangeFileExt(std::string_view Path, std::string_view Ext) {
  const size_t P = Path.find_last_of("./");
  std::string_view Stem = (P != std::string_view::npos && Path[P] == '.') ? Path.substr(0, P) : Path;
  return std::string(Stem) + std::string(Ext);
}

std::string IncludeTrailingPathDelimiter(std::string_view Path) {
  std::string R(Path);
  if (R.empty() || R.back() != PathDelim) R += PathDelim;
  return R;
}

std::string ExcludeTrailingPathDelimiter(std::string_view Path) {
  std::string R(Path);
  if (R.size() > 1 && R.back() == PathDelim) R.pop_back();
  return R;
}

bool FileExists(const std::string& Path) {
  struct stat St {};
  return !Path.empty() && ::stat(Path.c_str(), &St) == 0 && !S_ISDIR(St.st_mode);
}

bool DirectoryExists(const std::string& Path) {
  struct stat St {};
  return !Path.empty() && ::stat(Path.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

bool DeleteFile(const std::string& Path) { return !Path.empty() && ::unlink(Path.c_str()) == 0; }

bool ForceDirectories(const std::string& Path) {
  if (Path.empty()) return false;
  const std::string Dir = ExcludeTrailingPathDelimiter(Path);
  if (DirectoryExists(Dir)) return true;
  const std::string Parent = ExtractFileDir(Dir);
  if (!Parent.empty() && Parent != Dir && !ForceDirectories(Parent)) return false;
  if (::mkdir(Dir.c_str(), 0777) == 0) return true;
  return errno == EEXIST && DirectoryExists(Dir);
}

}  // namespace mq
