#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>

namespace drvk {

// Three-valued truth in one byte: the byte of a variable in the assignment,
// XORed with a literal's sign, gives the literal's value (0 true, 1 false,
// 2 or 3 undefined).
using lbool = std::uint8_t;
inline constexpr lbool l_True = 0;
inline constexpr lbool l_False = 1;
inline constexpr lbool l_Undef = 2;

namespace dpll {

using Var = std::int32_t;

// A SAT literal: code 2 * var + sign, sign 1 for the negated literal. The two
// literals of a variable are adjacent codes, so codes index per-literal
// arrays directly.
class Lit {
 public:
  constexpr Lit() : code_(-2) {}
  constexpr Lit(Var var, bool negated) : code_(2 * var + (negated ? 1 : 0)) {}

  static constexpr Lit from_code(std::int32_t code) {
    Lit l;
    l.code_ = code;
    return l;
  }

  constexpr std::int32_t code() const { return code_; }
  constexpr Var var() const { return code_ >> 1; }
  constexpr bool sign() const { return (code_ & 1) != 0; }
  constexpr Lit operator~() const { return from_code(code_ ^ 1); }
  constexpr std::int64_t hash() const { return code_; }

  friend constexpr bool operator==(Lit a, Lit b) { return a.code_ == b.code_; }
  friend constexpr bool operator!=(Lit a, Lit b) { return a.code_ != b.code_; }
  friend constexpr bool operator<(Lit a, Lit b) { return a.code_ < b.code_; }

 private:
  std::int32_t code_;
};

inline constexpr Lit lit_Undef = Lit::from_code(-2);
inline constexpr Lit lit_Error = Lit::from_code(-1);

// "~" for a negated literal, then the variable number: code 7 prints "~3".
std::ostream& operator<<(std::ostream& out, Lit l);

}  // namespace dpll
}  // namespace drvk

template <>
struct std::hash<drvk::dpll::Lit> {
  std::size_t operator()(drvk::dpll::Lit l) const {
    return static_cast<std::size_t>(l.hash());
  }
};
