// Format with the class library's semantics, type-checked at run time: the argument list carries
// each value's kind, and a directive that does not fit its argument raises EConvertError. The
// format text is interpreted here, never handed to printf, so a run-time text is always safe.
//
// Directives: "%" [index ":"] ["-"] [width] ["." precision] type, where width and precision may
// be "*", and type is one of d u e f g n m p s x (either case); "%%" is a percent sign.
//   d, u, x  integers; precision = the least number of digits (zero-padded)
//   e f g n m  floating point; f, n and m default to 2 decimals, e and g to 15 digits
//   s  texts and characters; precision = the most characters
//   p  a pointer as 8 upper-case hex digits
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/SysUtils.h"

namespace mq {

// One entry of an "array of const".
class TVarRec {
 public:
  enum class Kind { Integer, Int64, UInt64, Extended, String, Char, Boolean, Pointer };

  TVarRec(int V) : Kind_(Kind::Integer), I_(V) {}
  TVarRec(unsigned V) : Kind_(Kind::Int64), I_(V) {}
  TVarRec(long V) : Kind_(Kind::Int64), I_(V) {}
  TVarRec(long long V) : Kind_(Kind::Int64), I_(V) {}
  TVarRec(unsigned long V) : Kind_(Kind::UInt64), U_(V) {}
  TVarRec(unsigned long long V) : Kind_(Kind::UInt64), U_(V) {}
  TVarRec(short V) : Kind_(Kind::Integer), I_(V) {}
  TVarRec(unsigned short V) : Kind_(Kind::Integer), I_(V) {}
  TVarRec(signed char V) : Kind_(Kind::Integer), I_(V) {}
  TVarRec(unsigned char V) : Kind_(Kind::Integer), I_(V) {}
  TVarRec(float V) : Kind_(Kind::Extended), F_(V) {}
  TVarRec(double V) : Kind_(Kind::Extended), F_(V) {}
  TVarRec(long double V) : Kind_(Kind::Extended), F_(V) {}
  TVarRec(bool V) : Kind_(Kind::Boolean), I_(V ? 1 : 0) {}
  TVarRec(char V) : Kind_(Kind::Char), S_(1, V) {}
  TVarRec(const char* V) : Kind_(Kind::String), S_(V ? V : "") {}
  TVarRec(std::string V) : Kind_(Kind::String), S_(std::move(V)) {}
  TVarRec(std::string_view V) : Kind_(Kind::String), S_(V) {}
  TVarRec(const void* V) : Kind_(Kind::Pointer), P_(V) {}

  Kind kind() const { return Kind_; }
  int64_t AsInt64() const { return I_; }
  uint64_t AsUInt64() const { return U_; }
  long double AsExtended() const { return F_; }
  const std::string& AsString() const { return S_; }
  const void* AsPointer() const { return P_; }

 private:
  Kind Kind_;
  int64_t I_ = 0;
  uint64_t U_ = 0;
  long double F_ = 0;
  std::string S_;
  const void* P_ = nullptr;
};

using TVarRecs = std::vector<TVarRec>;

// The currency sign that %m puts before the number (and after a minus sign).
inline constexpr std::string_view CurrencyString = "$";

// Raises EConvertError "Format '%s' invalid or incompatible with argument" on a mismatch and
// "No argument for format '%s'" when the list runs out.
std::string Format(std::string_view Fmt, const TVarRecs& Args);
inline std::string Format(std::string_view Fmt, std::initializer_list<TVarRec> Args) {
  return Format(Fmt, TVarRecs(Args));
}

}  // namespace mq
