#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/opt/pbsum.h"

namespace drvk::opt {

class Circuit;

// The circuit encoding: the soft formulas are grouped by weight, each group
// counted by cardinality circuits (sequential counters under "seq", one
// sorting network per weight under "car") whose outputs equal the weight
// times the number of violated formulas; the cost term is the sum of the
// outputs. Under "seq" a counter takes at most the circuit limit plus one
// inputs before the weight gets a new one.
class PBCompositeSum : public PBSum {
 public:
  PBCompositeSum(OptEnvironment* env, const Term_* cost);
  ~PBCompositeSum() override;

  bool is_empty() const override { return sum == nullptr; }
  void push() override;
  void assert_soft_formula(const Term_* formula, const Term_* weight) override;
  void pop() override;
  bool has_pending_push(const Term_*& t) override;
  bool has_pending_assumptions(std::vector<TheoryLit>&) override {
    return false;
  }

 protected:
  void do_push_soft_clause(const SoftClause& c) override;
  void do_pop_soft_clause(const SoftClause& c) override;
  virtual Circuit* new_circuit(const Term_* weight);

 private:
  // Weight terms ordered by value, so that the definition does not depend
  // on where the terms were allocated.
  struct ByValue {
    TermManager* mgr;
    bool operator()(const Term_* a, const Term_* b) const;
  };

  std::map<const Term_*, std::vector<Circuit*>, ByValue> circuits;
  const Term_* sum = nullptr;
  std::vector<const Term_*> saved_sums;
  int encoding;
  std::size_t limit;
  bool split;
  static std::uint64_t circuit_counter;
};

}  // namespace drvk::opt
