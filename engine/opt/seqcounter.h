#pragma once

#include <vector>

#include "engine/opt/circuit.h"

namespace drvk::opt {

// A sequential counter, built as the inputs come: row r holds s(r,1) ..
// s(r,r), where s(r,k) holds exactly when at least k of the first r inputs
// are true. Each input's row is defined by equivalences asserted at once,
// at the environment's current level; popping an input leaves them to the
// environment's matching pop.
class SeqCounter : public Circuit {
 public:
  SeqCounter(OptEnvironment* env, const Term_* output, const Term_* weight);

  std::size_t size() const override { return n; }
  bool is_empty() const override { return n == 0; }
  void push_clause(const Term_* input) override;
  void pop_clause() override;
  bool has_pending_push(const Term_*& t) override;
  bool has_pending_assumptions(std::vector<TheoryLit>&) override {
    return false;
  }

 private:
  // s(r,k), 1 <= k <= r, in the triangle.
  const Term_* at(std::size_t r, std::size_t k) const {
    return vars[r * (r - 1) / 2 + k - 1];
  }

  std::vector<const Term_*> vars;
  std::size_t n = 0;
  const Term_* false_term;
  const Term_* pending = nullptr;
};

}  // namespace drvk::opt
