/*
 * Builds text from a pattern with % directives and a list of typed arguments. Format parses each
 * directive, takes the next argument, checks its kind, turns it into a piece of text and pads that
 * to the width. Floating-point values first become a Decimal, are rounded there by RoundDigits and
 * are then laid out as fixed, scientific or general text, so these layouts share one rounding
 * rule. A wrong kind, a missing argument or a broken directive raises EConvertError with the whole
 * pattern in the message.
 */
#include "platform/core/Format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace mq {

namespace {

// Widths and precisions beyond this are treated as this: no real text needs more, and an
// argument-supplied "*" must not make us allocate without bound.
constexpr int MaxWidth = 1 << 16;

using Kind = TVarRec::Kind;

[[noreturn]] void Invalid(std::string_view Fmt) {
  throw EConvertError("Format '" + std::string(Fmt) + "' invalid or incompatible with argument");
}

[[noreturn]] void NoArgument(std::string_view Fmt) {
  throw EConvertError("No argument for format '" + std::string(Fmt) + "'");
}

// The loop runs at least once, so zero gives "0". Base may be at most 16, the number of digits in
// the table.
std::string UnsignedDigits(uint64_t U, unsigned Base) {
  static const char Digits[] = "0123456789ABCDEF";
  std::string R;
  do {
    R.insert(R.begin(), Digits[U % Base]);
    U /= Base;
  } while (U != 0);
  return R;
}

// A negative MinDigits, as for an absent precision, adds nothing.
void PadLeftZeros(std::string& S, int MinDigits) {
  if (static_cast<int>(S.size()) < MinDigits) S.insert(0, static_cast<size_t>(MinDigits) - S.size(), '0');
}

// A finite value as decimal digits the way the class library's conversion sees it: at most 18
// significant digits, from which every later rounding is half away from zero.
struct Decimal {
  bool Negative = false;
  std::string Digits;  // no leading zeros; empty for zero
  int Exponent = 0;    // value = 0.Digits * 10^Exponent
};

// V must be finite; the layout functions handle NAN and INF before they call this. 1234.5 prints
// as 1.2345 with trailing zeros and e+03, which gives Digits "12345" and Exponent 4, that is
// 0.12345 * 10^4.
Decimal ToDecimal(long double V) {
  Decimal D;
  D.Negative = std::signbit(V);
  // Negative zero keeps its flag here, but its empty Digits make the layouts leave out the minus.
  if (V == 0) return D;
  char Buf[64];
  // Built from a constant format: 18 significant digits, correctly rounded.
  std::snprintf(Buf, sizeof Buf, "%.17Le", std::fabs(V));
  std::string Mant;
  const char* P = Buf;
  // Taking digits alone skips the decimal point, whichever character the locale uses for it.
  for (; *P && *P != 'e'; ++P)
    if (*P >= '0' && *P <= '9') Mant += *P;
  const int E10 = (*P == 'e') ? std::atoi(P + 1) : 0;
  while (!Mant.empty() && Mant.back() == '0') Mant.pop_back();
  D.Digits = Mant;
  D.Exponent = E10 + 1;
  return D;
}

// Keeps Keep leading digits (Keep may be <= 0), rounding half away from zero.
void RoundDigits(Decimal& D, int Keep) {
  if (Keep >= static_cast<int>(D.Digits.size())) return;
  // The first digit lies more than one place beyond the last one kept, so the value rounds to
  // zero.
  if (Keep < 0) {
    D.Digits.clear();
    return;
  }
  // With Keep = 0 the first digit alone decides: 0.75 to no decimals has Digits "75" and Exponent
  // 0, and becomes "1" with Exponent 1.
  const bool Up = D.Digits[static_cast<size_t>(Keep)] >= '5';
  D.Digits.resize(static_cast<size_t>(Keep));
  if (Up) {
    int I = Keep - 1;
    while (I >= 0 && D.Digits[static_cast<size_t>(I)] == '9') {
      D.Digits[static_cast<size_t>(I)] = '0';
      --I;
    }
    // The carry ran past the first digit, so the number gains a place: 9.5 to one digit goes from
    // "95" to "10" and Exponent 2, and the trailing zero is then trimmed.
    if (I < 0) {
      D.Digits.insert(D.Digits.begin(), '1');
      ++D.Exponent;
    } else {
      ++D.Digits[static_cast<size_t>(I)];
    }
  }
  while (!D.Digits.empty() && D.Digits.back() == '0') D.Digits.pop_back();
}

// Indexes outside Digits read as '0', which supplies the trimmed trailing zeros and, for negative
// indexes, the zeros between the point and the first digit.
char DigitAt(const Decimal& D, int I) {
  return (I >= 0 && I < static_cast<int>(D.Digits.size())) ? D.Digits[static_cast<size_t>(I)] : '0';
}

std::string SpecialValue(long double V) {
  if (std::isnan(V)) return "NAN";
  return V < 0 ? "-INF" : "INF";
}

std::string FixedText(long double V, int Decimals, bool Thousands) {
  if (!std::isfinite(V)) return SpecialValue(V);
  Decimal D = ToDecimal(V);
  // The digits to keep are those before the point plus the decimals: 1234.5 with Exponent 4 and no
  // decimals keeps 4 and becomes 1235.
  if (!D.Digits.empty()) RoundDigits(D, D.Exponent + Decimals);
  std::string IntPart;
  if (D.Digits.empty() || D.Exponent <= 0) {
    IntPart = "0";
  } else {
    for (int I = 0; I < D.Exponent; ++I) IntPart += DigitAt(D, I);
  }
  if (Thousands) {
    std::string Grouped;
    const int N = static_cast<int>(IntPart.size());
    for (int I = 0; I < N; ++I) {
      // A comma goes where a multiple of three digits remains: in 1234567 before the 2 and the 5.
      if (I > 0 && (N - I) % 3 == 0) Grouped += ',';
      Grouped += IntPart[static_cast<size_t>(I)];
    }
    IntPart = Grouped;
  }
  // The sign is chosen after rounding, so -0.001 with two decimals gives "0.00".
  std::string R = (D.Negative && !D.Digits.empty()) ? "-" : "";
  R += IntPart;
  if (Decimals > 0) {
    R += '.';
    for (int I = 0; I < Decimals; ++I) R += D.Digits.empty() ? '0' : DigitAt(D, D.Exponent + I);
  }
  return R;
}

std::string ExponentText(int E, bool PlusSign, int MinDigits) {
  std::string R = E < 0 ? "-" : (PlusSign ? "+" : "");
  std::string Num = std::to_string(E < 0 ? -E : E);
  PadLeftZeros(Num, MinDigits);
  return R + Num;
}

// Precision counts all significant digits, including the one before the point: 1234.5 with 3 gives
// "1.23E+003".
std::string ScientificText(long double V, int Precision) {
  if (!std::isfinite(V)) return SpecialValue(V);
  Decimal D = ToDecimal(V);
  RoundDigits(D, Precision);
  std::string R = (D.Negative && !D.Digits.empty()) ? "-" : "";
  R += DigitAt(D, 0);
  if (Precision > 1) {
    R += '.';
    for (int I = 1; I < Precision; ++I) R += DigitAt(D, I);
  }
  R += 'E';
  // Decimal puts the point before the first digit and this text puts it after, hence the exponent
  // less one.
  R += ExponentText(D.Digits.empty() ? 0 : D.Exponent - 1, true, 3);
  return R;
}

std::string GeneralText(long double V, int Precision) {
  if (!std::isfinite(V)) return SpecialValue(V);
  Decimal D = ToDecimal(V);
  RoundDigits(D, Precision);
  if (D.Digits.empty()) return "0";
  std::string R = D.Negative ? "-" : "";
  const int N = static_cast<int>(D.Digits.size());
  // Plain notation is used while the integer part fits the precision and at most four zeros follow
  // the point: 0.00001 stays plain, but 0.000001 becomes "1E-006".
  if (D.Exponent <= Precision && D.Exponent > -5) {
    if (D.Exponent <= 0) {
      R += "0.";
      R.append(static_cast<size_t>(-D.Exponent), '0');
      R += D.Digits;
    } else {
      for (int I = 0; I < D.Exponent; ++I) R += DigitAt(D, I);
      if (N > D.Exponent) R += "." + D.Digits.substr(static_cast<size_t>(D.Exponent));
    }
    return R;
  }
  R += D.Digits[0];
  if (N > 1) R += "." + D.Digits.substr(1);
  R += 'E';
  R += ExponentText(D.Exponent - 1, false, 3);
  return R;
}

// Cuts at most Max bytes without splitting a UTF-8 sequence.
std::string CutText(const std::string& S, int Max) {
  if (Max < 0 || static_cast<size_t>(Max) >= S.size()) return S;
  // S[N] is the first byte to be dropped. While it is a continuation byte the cut moves back, so a
  // character that does not fit is left out whole.
  size_t N = static_cast<size_t>(Max);
  while (N > 0 && (static_cast<unsigned char>(S[N]) & 0xC0) == 0x80) --N;
  return S.substr(0, N);
}

}  // namespace

std::string Format(std::string_view Fmt, const TVarRecs& Args) {
  std::string Out;
  size_t ArgIndex = 0;
  size_t I = 0;
  const size_t N = Fmt.size();

  // Each call uses up one argument, including those taken by "*".
  auto NextArg = [&]() -> const TVarRec& {
    if (ArgIndex >= Args.size()) NoArgument(Fmt);
    return Args[ArgIndex++];
  };
  // A number of the directive, or "*" taking an integer argument; -1 when absent.
  auto ReadNumber = [&](bool& Present) -> int {
    Present = false;
    if (I < N && Fmt[I] == '*') {
      ++I;
      Present = true;
      const TVarRec& A = NextArg();
      if (A.kind() != Kind::Integer && A.kind() != Kind::Int64) Invalid(Fmt);
      int64_t V = A.AsInt64();
      if (V < 0) V = 0;
      return static_cast<int>(V > MaxWidth ? MaxWidth : V);
    }
    int64_t V = 0;
    while (I < N && Fmt[I] >= '0' && Fmt[I] <= '9') {
      Present = true;
      V = V * 10 + (Fmt[I] - '0');
      // Clamping at every digit keeps a long run of digits from overflowing V.
      if (V > MaxWidth) V = MaxWidth;
      ++I;
    }
    // Without digits this is 0 and Present stays false, so a "." with no number after it means
    // precision 0.
    return static_cast<int>(V);
  };

  while (I < N) {
    const char C = Fmt[I];
    if (C != '%') {
      Out += C;
      ++I;
      continue;
    }
    ++I;
    if (I >= N) Invalid(Fmt);
    if (Fmt[I] == '%') {
      Out += '%';
      ++I;
      continue;
    }
    bool Present = false;
    int Width = ReadNumber(Present);
    bool HasWidth = Present;
    if (I < N && Fmt[I] == ':') {
      // What was read was the argument index.
      ++I;
      // Later directives go on from here: "%1:s %s" takes arguments 1 and 2, counted from 0. An
      // index past the end raises only when NextArg uses it.
      ArgIndex = static_cast<size_t>(Width);
      Width = 0;
      HasWidth = false;
    }
    bool Left = false;
    if (I < N && Fmt[I] == '-') {
      Left = true;
      ++I;
    }
    // A width after "-" is still unread at this point, as in "%-8s".
    if (!HasWidth) Width = ReadNumber(Present);
    int Prec = -1;
    if (I < N && Fmt[I] == '.') {
      ++I;
      Prec = ReadNumber(Present);
    }
    if (I >= N) Invalid(Fmt);
    const char Type = static_cast<char>(Fmt[I] >= 'A' && Fmt[I] <= 'Z' ? Fmt[I] + 32 : Fmt[I]);
    ++I;

    std::string Piece;
    switch (Type) {
      case 'd':
      case 'u':
      case 'x': {
        const TVarRec& A = NextArg();
        bool Neg = false;
        uint64_t Mag = 0;
        if (A.kind() == Kind::Integer) {
          const int64_t V = A.AsInt64();
          if (Type == 'd') {
            Neg = V < 0;
            // Negating as unsigned also gives the right magnitude for the lowest int64_t, which
            // has no positive counterpart.
            Mag = Neg ? 0 - static_cast<uint64_t>(V) : static_cast<uint64_t>(V);
          } else {
            // Cutting to 32 bits makes -1 print as FFFFFFFF with x; an Int64 argument of -1 prints
            // sixteen F digits.
            Mag = static_cast<uint32_t>(V);
          }
        } else if (A.kind() == Kind::Int64) {
          const int64_t V = A.AsInt64();
          if (Type == 'd') {
            Neg = V < 0;
            Mag = Neg ? 0 - static_cast<uint64_t>(V) : static_cast<uint64_t>(V);
          } else {
            Mag = static_cast<uint64_t>(V);
          }
        } else if (A.kind() == Kind::UInt64) {
          Mag = A.AsUInt64();
        } else {
          Invalid(Fmt);
        }
        Piece = UnsignedDigits(Mag, Type == 'x' ? 16 : 10);
        PadLeftZeros(Piece, Prec);
        // The sign is added after the zeros, so "%.5d" with -42 gives "-00042".
        if (Neg) Piece.insert(Piece.begin(), '-');
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm': {
        const TVarRec& A = NextArg();
        if (A.kind() != Kind::Extended) Invalid(Fmt);
        const long double V = A.AsExtended();
        if (Type == 'e' || Type == 'g') {
          // For e and g an absent or larger precision becomes 15 significant digits, and 0 becomes
          // 1.
          if (Prec < 0 || Prec > 15) Prec = 15;
          if (Prec == 0) Prec = 1;
          Piece = Type == 'e' ? ScientificText(V, Prec) : GeneralText(V, Prec);
        } else {
          if (Prec < 0) Prec = 2;
          if (Prec > 18) Prec = 18;
          Piece = FixedText(V, Prec, Type != 'f');
          if (Type == 'm' && std::isfinite(V)) {
            // The minus moves in front of the currency string.
            if (!Piece.empty() && Piece[0] == '-')
              Piece = "-" + std::string(CurrencyString) + Piece.substr(1);
            else
              Piece = std::string(CurrencyString) + Piece;
          }
        }
        break;
      }
      case 's': {
        const TVarRec& A = NextArg();
        if (A.kind() != Kind::String && A.kind() != Kind::Char) Invalid(Fmt);
        Piece = CutText(A.AsString(), Prec);
        break;
      }
      case 'p': {
        const TVarRec& A = NextArg();
        if (A.kind() != Kind::Pointer) Invalid(Fmt);
        Piece = UnsignedDigits(reinterpret_cast<uintptr_t>(A.AsPointer()), 16);
        PadLeftZeros(Piece, 8);
        break;
      }
      default:
        Invalid(Fmt);
    }
    // Width is a minimum counted in bytes and never shortens the piece; a two-byte UTF-8 character
    // uses up two of it.
    if (static_cast<int>(Piece.size()) < Width) {
      const size_t Pad = static_cast<size_t>(Width) - Piece.size();
      if (Left)
        Piece.append(Pad, ' ');
      else
        Piece.insert(0, Pad, ' ');
    }
    Out += Piece;
  }
  return Out;
}

}  // namespace mq
