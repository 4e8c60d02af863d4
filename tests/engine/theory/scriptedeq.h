#pragma once

#include <utility>
#include <vector>

#include "engine/theory/theorysolver.h"

namespace drvk::test {

// An equality deduced elsewhere, explained by a fixed list of literals.
class ScriptedEq : public TheoryEq {
 public:
  ScriptedEq(const Term_* a, const Term_* b, std::vector<TheoryLit> why)
      : TheoryEq(a, b), why_(std::move(why)) {}
  bool explain(std::vector<TheoryLit>& out,
               dpll::proof::TheoryProof** proof) override {
    (void)proof;
    out.insert(out.end(), why_.begin(), why_.end());
    return true;
  }
  TheoryEq* new_copy() const override {
    return new ScriptedEq(first, second, why_);
  }

 private:
  std::vector<TheoryLit> why_;
};

}  // namespace drvk::test
