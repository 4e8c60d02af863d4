#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/theory/dl/graph.h"
#include "engine/theory/la/dnumber.h"
#include "engine/theory/theorylit.h"
#include "engine/theory/theorysolver.h"

namespace drvk {
class Logger;
class TerminationTest;
class TermManager;
namespace la {
class LinearTermMapper;
struct Equation;
}  // namespace la
}  // namespace drvk

namespace drvk::dl {

// Decides conjunctions of difference constraints P - N op b (N the zero
// node 0 for a bound on one variable) beside the simplex. Each told bound
// becomes one or two edges of the constraint graph under its constraint
// id; the owner pushes and pops constraint ids in step with the simplex,
// asks for a check, reads the conflict as constraint ids and forwards the
// learned lemmas. No proofs, nothing is ever implied.
class Solver {
 public:
  enum Kind { LOWER = 1, EQUAL = 2, UPPER = 3, DISEQ = 4 };

  Solver(Configuration::Theory::La* config, la::LinearTermMapper* mapper,
         TermManager* mgr);
  virtual ~Solver() = default;
  Solver(const Solver&) = delete;
  Solver& operator=(const Solver&) = delete;

  // Clears the unsat flag; called at every backtrack point.
  bool initialize();
  void set_logger(Logger* l);
  void set_termination_test(const TerminationTest* t) { termination_test_ = t; }

  // A bound b on variable v, or with `eq` (the linear form 1*P - 1*N that
  // v stands for, copied as needed) on P - N. A strict bound arrives with
  // its delta part in b. Telling an id again replaces its edges.
  void tell_upper_bound(int c, int v, const la::Equation* eq,
                        const la::DNumber& b) {
    do_tell_bound(c, v, eq, b, UPPER);
  }
  void tell_lower_bound(int c, int v, const la::Equation* eq,
                        const la::DNumber& b) {
    do_tell_bound(c, v, eq, b, LOWER);
  }
  void tell_equal_bound(int c, int v, const la::Equation* eq,
                        const la::DNumber& b) {
    do_tell_bound(c, v, eq, b, EQUAL);
  }
  void tell_diseq_bound(int c, int v, const la::Equation* eq,
                        const la::DNumber& b) {
    do_tell_bound(c, v, eq, b, DISEQ);
  }
  bool has_constraint(int c) const {
    return c >= 0 && static_cast<size_t>(c) < constraints_.size() &&
           constraints_[c];
  }
  // Forgets c, which must be popped. Unknown ids are ignored here and in
  // push and pop.
  void retract_bound(int c);
  bool push_constraint(int c);
  int pop_constraint(int c);

  bool check(bool approx);
  bool is_unsat() const { return unsat_; }
  // The constraint ids of the conflict cycle in path order.
  bool get_conflict_set(std::vector<int>* out);
  proof::Proof* get_conflict_proof() const { return nullptr; }

  bool has_lemmas() const { return graph_.has_lemmas(); }
  // The oldest learned lemma as a clause: the negated constraints of a path
  // and the edge they imply.
  LemmaRecord get_lemma(std::vector<TheoryLit>& out);
  proof::Proof* get_lemma_proof(void* data) const {
    (void)data;
    return nullptr;
  }
  void retract_lemma(void* data) { (void)data; }
  int get_next_implied() const { return 0; }

  void set_constraint_deducible(int c, bool b) {
    (void)c;
    (void)b;
  }
  void set_constraint_deduced(int c, bool b) {
    (void)c;
    (void)b;
  }
  void set_constraint_never_deducible(int c, bool b) {
    (void)c;
    (void)b;
  }

  void print_stats(std::ostream& out) const { graph_.print_stats(out); }
  void get_stats(Graph::Stats& out) const { graph_.get_stats(out); }
  void dump_debug_status(std::ostream& out) const;

  const Graph& graph() const { return graph_; }

 private:
  Logger& log(int level);
  bool log_on(int level) const;
  void do_tell_bound(int c, int v, const la::Equation* eq, const la::DNumber& b,
                     Kind kind);

  std::vector<char> constraints_;
  bool unsat_ = false;
  const TerminationTest* termination_test_ = nullptr;
  Logger* logger_ = nullptr;
  int log_level_ = 2;
  TermManager* mgr_;
  Graph graph_;
};

}  // namespace drvk::dl
