#pragma once

#include <vector>

#include "engine/opt/circuit.h"

namespace drvk::opt {

// A sorting network over the inputs (odd-even merges), built anew, with
// fresh comparator variables, at the first request after every change of
// the inputs. Its comparators exist only inside the pending formula.
class CardConstr : public Circuit {
 public:
  CardConstr(OptEnvironment* env, const Term_* output, const Term_* weight)
      : Circuit(env, output, weight) {}

  std::size_t size() const override { return inputs.size(); }
  bool is_empty() const override { return inputs.empty(); }
  void push_clause(const Term_* input) override;
  void pop_clause() override;
  bool has_pending_push(const Term_*& t) override;
  bool has_pending_assumptions(std::vector<TheoryLit>&) override {
    return false;
  }

 private:
  using Terms = std::vector<const Term_*>;

  // Sorts `in` into `out`, true before false; the comparators go into `f`.
  void sorting_network(const Terms& in, Terms& out, const Term_*& f);
  void merge_network(const Terms& a, const Terms& b, Terms& out,
                     const Term_*& f);
  void two_comparator(const Term_* x, const Term_* y, Terms& out,
                      const Term_*& f);

  Terms inputs;
  const Term_* pending = nullptr;
};

}  // namespace drvk::opt
