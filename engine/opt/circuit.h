#pragma once

#include <vector>

#include "engine/theory/theorylit.h"

namespace drvk {
class Term_;
class TermManager;
}  // namespace drvk

namespace drvk::opt {

class OptEnvironment;

// A cardinality circuit: ties its output to the weight times the number of
// its Boolean inputs that are true. The inputs are pushed and popped one at
// a time; the formula that connects them to the output is handed out as the
// pending push, to be asserted for one check.
class Circuit {
 public:
  Circuit(OptEnvironment* env, const Term_* output, const Term_* weight);
  virtual ~Circuit() = default;
  Circuit(const Circuit&) = delete;
  Circuit& operator=(const Circuit&) = delete;

  virtual std::size_t size() const = 0;
  virtual bool is_empty() const = 0;
  virtual void push_clause(const Term_* input) = 0;
  virtual void pop_clause() = 0;
  // False without inputs; else sets `t` to the circuit's formula.
  virtual bool has_pending_push(const Term_*& t) = 0;
  virtual bool has_pending_assumptions(std::vector<TheoryLit>& lits) = 0;

  // The range of the output for at most k true inputs: output = 0 for
  // k = 0, else between 0 and k times the weight.
  const Term_* make_circuit_bounded(std::size_t k);

 protected:
  // k times the weight.
  const Term_* weight_times(std::size_t k);
  // Ties the count literals (c[k-1] holds when at least k inputs are true)
  // to the output.
  const Term_* make_connection(const std::vector<const Term_*>& counts);
  const Term_* make_bool_var(const char* name);

  OptEnvironment* env;
  TermManager* mgr;
  const Term_* output;
  const Term_* weight;
  const Term_* zero;
  bool weight_positive;
};

}  // namespace drvk::opt
