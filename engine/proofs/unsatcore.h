#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/dpll/lit.h"
#include "engine/terms/hashmap.h"
#include "engine/utils/exception.h"

namespace drvk {

class Term_;
class DpllSolver;
namespace dpll {
class Clause;
namespace proof {
class BooleanResolutionChain;
}
}  // namespace dpll
namespace proof {
class Proof;
}

// Finds a subset of groups whose clauses are unsatisfiable together. The
// clauses come in DIMACS form with a group number per clause (0 for theory
// lemmas); the answer is written as group numbers into `core`.
class BooleanUnsatCoreExtractor {
 public:
  virtual ~BooleanUnsatCoreExtractor() = default;
  virtual bool operator()(const std::vector<std::vector<int>>& clauses,
                          const std::vector<int>& groups,
                          std::vector<int>& core) = 0;
};

// The input clauses of one resolution proof, collected on first use. Holds
// one reference to the proof and one to each collected clause.
class CNFUnsatCoreStore {
 public:
  explicit CNFUnsatCoreStore(proof::Proof* p);
  CNFUnsatCoreStore(const CNFUnsatCoreStore&) = delete;
  CNFUnsatCoreStore& operator=(const CNFUnsatCoreStore&) = delete;
  ~CNFUnsatCoreStore();

  using const_iterator = std::vector<const dpll::Clause*>::const_iterator;
  const_iterator begin() {
    if (!computed_) compute();
    return clauses_.cbegin();
  }
  const_iterator end() {
    if (!computed_) compute();
    return clauses_.cend();
  }

 private:
  void compute();

  proof::Proof* proof_;
  std::vector<const dpll::Clause*> clauses_;
  bool computed_ = false;
};

// Records what an unsat core needs while formulas are asserted and computes
// the core on demand: from the labels that guard each formula
// ("unsat_core_generation" 3), with an external extractor when one is set,
// or from the SAT engine's resolution proof.
class UnsatCoreStore {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  using Core = hsh::HashSet<const Term_*>;

  explicit UnsatCoreStore(DpllSolver* dpll);
  UnsatCoreStore(const UnsatCoreStore&) = delete;
  UnsatCoreStore& operator=(const UnsatCoreStore&) = delete;
  ~UnsatCoreStore();

  // Records a formula; answers the formula to assert in its place.
  const Term_* add_formula(const Term_* f);
  // Records that `c` came from the formula added last.
  void add_clause(const dpll::Clause* c);
  void set_trivial_unsat_core();
  void push_backtrack_point();
  void pop_backtrack_point();
  // Starts a check: appends its label assumptions. A core computed for an
  // earlier check is out of date, the trivial core is not.
  void start_check(std::vector<dpll::Lit>& out);
  void set_external_core_extractor(BooleanUnsatCoreExtractor* e) {
    extractor_ = e;
  }
  bool uses_labels() const { return use_labels_; }

  // Compute the core first when it is not up to date; a failed computation
  // throws `error` and is tried again by the next request.
  Core::ConstIter begin();
  Core::ConstIter end();

  const Term_* create_label();
  void clause_to_dimacs(const dpll::Clause& c, const hsh::HashSet<int>& skip,
                        std::vector<int>& out) const;
  // Strict weak order on recorded clauses: by identifier; clauses made
  // outside the engine (identifier 0) by length, then literal codes.
  static bool DimacsClause_lt(const dpll::Clause* a, const dpll::Clause* b);

  std::size_t num_recorded_clauses() const { return origins_.size(); }
  const std::vector<const Term_*>& formulas() const { return formulas_; }

 private:
  void compute();
  void drop_core();
  void compute_from_proof();
  void compute_from_labels();
  void compute_external();

  DpllSolver* dpll_;
  Core core_;
  std::int32_t trivial_ = -1;
  std::vector<const Term_*> formulas_;
  std::vector<dpll::Lit> labels_;
  // By position in `formulas_`: one formula may be asserted at two levels,
  // and the inner pop keeps the outer one's clauses.
  hsh::HashMap<const dpll::Clause*, int> origins_;
  // The earlier origins of a clause that a newer formula recorded too,
  // oldest first.
  hsh::HashMap<const dpll::Clause*, std::vector<int>> shadowed_;
  hsh::HashMap<int, hsh::HashSet<const dpll::Clause*>> formula_clauses_;
  bool computed_ = false;
  bool use_labels_;
  BooleanUnsatCoreExtractor* extractor_ = nullptr;
};

}  // namespace drvk
