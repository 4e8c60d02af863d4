#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "engine/terms/hash.h"

namespace drvk {

class Term_;
class TermManager;

// A theory literal: the address of its atom with the lowest bit set when the
// literal is negated (terms are at least 2-byte aligned). The word 0 is the
// undefined literal.
class TheoryLit {
 public:
  TheoryLit() = default;
  TheoryLit(const Term_* t, bool negated)
      : bits_(reinterpret_cast<std::uintptr_t>(t) | (negated ? 1u : 0u)) {}

  const Term_* term() const {
    return reinterpret_cast<const Term_*>(bits_ & ~std::uintptr_t{1});
  }
  const Term_* atom() const { return term(); }
  bool negated() const { return (bits_ & 1u) != 0; }
  TheoryLit operator~() const { return TheoryLit(term(), !negated()); }
  std::uintptr_t word() const { return bits_; }
  std::size_t hash() const { return static_cast<std::size_t>(bits_); }
  friend bool operator==(TheoryLit a, TheoryLit b) {
    return a.bits_ == b.bits_;
  }
  friend bool operator!=(TheoryLit a, TheoryLit b) {
    return a.bits_ != b.bits_;
  }

 private:
  std::uintptr_t bits_ = 0;
};

inline const TheoryLit tlit_Undef{};

// Writes the atom, or "(not " atom ")" for a negated literal.
struct outtlit {
  const TermManager* mgr;
  TheoryLit lit;
};
std::ostream& operator<<(std::ostream& os, const outtlit& o);

namespace hsh {
// A literal hashes by its word.
template <>
struct hash<TheoryLit, void> {
  std::size_t operator()(TheoryLit l) const { return l.hash(); }
};
}  // namespace hsh

}  // namespace drvk
