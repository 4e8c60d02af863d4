#pragma once

#include <cstdint>

namespace drvk {

class Term_;

// A theory literal: a term pointer whose lowest bit is the negation flag.
class TheoryLit {
 public:
  TheoryLit() = default;
  TheoryLit(const Term_* t, bool negated)
      : bits_(reinterpret_cast<std::uintptr_t>(t) | (negated ? 1u : 0u)) {}

  const Term_* term() const {
    return reinterpret_cast<const Term_*>(bits_ & ~std::uintptr_t{1});
  }
  bool negated() const { return (bits_ & 1u) != 0; }
  TheoryLit operator~() const { return TheoryLit(term(), !negated()); }
  friend bool operator==(TheoryLit a, TheoryLit b) {
    return a.bits_ == b.bits_;
  }

 private:
  std::uintptr_t bits_ = 0;
};

}  // namespace drvk
