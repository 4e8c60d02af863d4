#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/dpll/dpllproof.h"
#include "engine/dpll/lit.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/la/constraintmapper.h"
#include "engine/theory/la/laproof.h"
#include "engine/theory/la/solver.h"
#include "engine/theory/la/termmapper.h"
#include "engine/theory/laz/diophantine.h"
#include "engine/theory/laz/lazproofs.h"
#include "engine/theory/theorylit.h"

namespace drvk {
class LaSolverInterface;
class Logger;
class TerminationTest;
namespace itp {
class AtomClassifier;
}
namespace opt {
class OptSearch;
}

namespace laz {

struct QNumberHash {
  size_t operator()(const QNumber& q) const { return q.hash(); }
};

// Fresh Diophantine variables numbered from the term mapper's variable
// counter, so that they never meet a variable of a term or a row.
class TermMapperFreshVarProvider : public FreshVarProvider {
 public:
  explicit TermMapperFreshVarProvider(la::LinearTermMapper* mapper)
      : mapper_(mapper) {}

  int new_var() override;
  void free_var(int var) override;
  // Forgets the freed variables numbered n or above.
  void retract_vars_upto(int n);
  // Never hands out var again (it now stands for something else).
  void forget(int var) { free_set_.erase(var); }
  // One above the highest variable handed out and not given back; 0 when
  // none is out.
  int live_upto() const { return live_.empty() ? 0 : *live_.rbegin() + 1; }

  la::LinearTermMapper* mapper_;
  std::vector<int> free_list_;
  std::unordered_set<int> free_set_;

 private:
  std::set<int> live_;
};

// Tells whether a variable stands for an interface term of theory
// combination.
class InterfaceTermChecker {
 public:
  virtual ~InterfaceTermChecker() = default;
  virtual bool operator()(int var) const = 0;
};

// The integer layer of the linear arithmetic solver. The adapter pushes the
// same constraints into it as into the simplex and, after a satisfiable
// simplex check, asks it whether the model is integral, then runs equality
// elimination (which may run an internal branch and bound on a private
// simplex) and, in complete checks, branch and bound. It answers with a
// conflict (constraint ids), a lemma (a clause of atoms) or an integral
// model.
class Solver {
 public:
  Solver(Configuration::Theory::La* config, TermManager* mgr, Logger* logger,
         la::Solver* la_solver, la::LinearTermMapper* term_mapper,
         la::ConstraintMapper* constraint_mapper);
  virtual ~Solver();
  Solver(const Solver&) = delete;
  Solver& operator=(const Solver&) = delete;

  void set_logger(Logger* l) { logger_ = l; }
  void set_termination_test(const TerminationTest* t);
  void set_interface_term_checker(const InterfaceTermChecker* c) {
    interface_checker_ = c;
  }

  // Bookkeeping, called by the adapter.
  void notify_pushed_constraint(int c);
  void pop_constraint(int c);
  void retract_constraint(int c);
  void retract_vars_upto(int n);
  // The lowest index the term mapper's variable counter may go down to
  // while the Diophantine systems hold fresh variables.
  int fresh_var_floor() const { return fresh_vars_->live_upto(); }
  void set_linear_term(int c, const la::LinearTerm& lt);
  const la::LinearTerm& get_linear_term(int c);
  bool constr_is_int(int c);

  // Checks.
  bool model_is_integral(bool full);
  bool model_is_integral();
  bool check_equalities();
  lbool check_substitute_equalities(
      const std::unordered_set<TheoryLit, hsh::hash<TheoryLit>>& lemma_lits,
      bool complete);
  bool branch_and_bound(
      const std::unordered_set<TheoryLit, hsh::hash<TheoryLit>>& lemma_lits,
      const itp::AtomClassifier* classifier);

  // Results.
  bool get_conflict(std::vector<int>* out);
  proof::Proof* get_conflict_proof();
  bool get_branch_and_bound_clause(std::vector<const Term_*>* out,
                                   bool* extended);
  // Whether an atom was first made by a lemma of this layer.
  bool is_lemma_atom(const Term_* atom) const {
    return lemma_atoms_.count(atom) != 0;
  }
  void get_stats(std::vector<std::pair<std::string, std::string>>& out) const;
  int integrality() const { return integrality_; }

  // Models.
  bool get_model_value(int v, QNumber* out);
  bool get_abstract_model_value(int v, la::DNumber* out);
  bool equal_in_model(int a, int b);
  void build_model(const std::vector<la::Equation>& eqs);
  void build_abstract_model(const std::unordered_set<const Term_*>& terms);

  // Lemma builders and their helpers.
  void build_branch_and_bound_clause_from_var();
  void build_branch_and_bound_clause_from_unsat_proof();
  // False when no defining constraint is an inequality with an atom and
  // integral coefficients.
  bool build_branch_and_bound_clause_from_defining_constraint();
  bool good_unsat_proof();
  void mark_extended_bb_constraint(const Term_* atom);
  bool equation_is_good_for_bb(int var) const;
  bool var_is_good_for_bb(int var) const;
  int find_in_tightening_cache(int c) const;
  proof::Proof* get_tightening_proof(proof::Proof* p);

  // Equality elimination helpers.
  Equation* get_equation(int c);
  void identify_defining_constraints(la::Solver* s);
  bool defining_constraints_infeasible();
  bool eval_to_zero(la::Solver* s, const Equation& e) const;
  const Term_* get_term(const QNumber& q);
  const Term_* get_term_for_var(int x);

  // Internal branch and bound.
  int internal_bb(
      const std::unordered_set<TheoryLit, hsh::hash<TheoryLit>>& lemma_lits,
      unsigned limit);
  lbool internal_bb_init(
      const std::unordered_set<TheoryLit, hsh::hash<TheoryLit>>& lemma_lits);
  void internal_bb_deinit();
  bool internal_bb_branch(bool cuts);
  int internal_bb_pick_variable();
  void internal_bb_push_cube_constraints(int c, la::LinearTerm& lt,
                                         bool is_int);
  bool internal_bb_model_is_integral();
  bool internal_bb_get_value(int x, QNumber* out);
  bool internal_bb_get_abstract_value(int x, la::DNumber* out);

  virtual bool optimization_set(opt::OptSearch* search, int var);
  virtual bool optimization_unset();
  virtual bool optimization_store_optimum();
  virtual bool should_skip_variable(int var) const;
  virtual la::Solver* create_bb_solver();
  virtual bool should_use_laz_equality_elimination() const;

  struct BBFrame {
    int var;
    int left;
    int right;
    std::unordered_set<int> reasons;
  };
  struct BBVarScore {
    std::uint64_t left_sum = 0;
    std::uint64_t right_sum = 0;
    std::uint64_t left_count = 0;
    std::uint64_t right_count = 0;
    double operator()() const;
  };

 protected:
  using LitSet = std::unordered_set<TheoryLit, hsh::hash<TheoryLit>>;

  Logger& log(int level = 4);
  bool is_int_var(int v) const;
  bool has_int_term(int v) const;
  std::uint32_t draw(std::uint32_t n);
  bool coin();
  // Distinct constraints of a solver's stack, bottom first.
  std::vector<int> stacked_constraints(const la::Solver* s) const;
  void record_eq_conflict();
  // Tells the simplex a tightened constraint once; false when it has no
  // variable.
  bool tell_tightened(int n, const la::LinearTerm& nt);
  // Pushes and checks; false on a conflict.
  bool bb_push_and_check(int c);
  void bb_conflict(BBFrame& f, int branch);
  proof::Proof* bb_frame_proof(const BBFrame& f);
  void evaluate_eliminated(std::unordered_map<int, QNumber>& values,
                           bool abstract);
  void note_lemma_atom(const Term_* atom);
  // A value of v for the final model while the internal branch and bound's
  // model stands; false when v has none.
  bool bb_model_value(int v, QNumber* out);
  // Whether the Diophantine values of the substituted variables, over the
  // simplex values of the others, satisfy every stacked constraint.
  bool dioph_model_holds();
  // Whether a variable must keep an integral value while the model is
  // mutated: an artificial Diophantine variable or one with an integer
  // term, not substituted. Without `dioph` the simplex values alone make
  // the model, substituted variables included.
  struct IntVarTest {
    TermManager* mgr;
    la::LinearTermMapper* mapper;
    const DiophantineSystem* dioph;
    bool operator()(int v) const;
  };
  // Moves the model-relevant variables of s apart (see lazmutation.cpp);
  // answers the moves made, each with the variable's old value.
  std::vector<std::pair<int, la::DNumber>> mutate_model(
      la::Solver* s, const IntVarTest& is_int);
  static void undo_moves(la::Solver* s,
                         const std::vector<std::pair<int, la::DNumber>>& moves);
  int new_constraint_id() { return term_mapper_->next_constraint++; }
  void forget_constraint(int c);

  Configuration::Theory::La* config_;
  TermManager* mgr_;
  Logger* logger_;
  la::Solver* la_solver_;
  la::LinearTermMapper* term_mapper_;
  la::ConstraintMapper* constraint_mapper_;
  TermMapperFreshVarProvider* fresh_vars_;
  const TerminationTest* termination_test_ = nullptr;
  const InterfaceTermChecker* interface_checker_ = nullptr;
  bool proofs_enabled_;
  proof::Proof* conflict_proof_ = nullptr;
  bool conflict_proof_ready_ = false;
  std::vector<int> bb_candidates_;
  std::vector<int> bb_candidate_equations_;
  std::unordered_map<int, Equation*> equations_;
  std::map<int, Equation*> defining_constraints_;
  QNumber max_defining_coeff_;
  DiophantineSystem dioph_;
  int integrality_ = 0;
  bool dioph_changed_ = false;
  int substituted_upto_ = -1;
  int cuts_countdown_ = 1;
  int cuts_period_ = 2;
  DiophantineSystem defining_dioph_;
  std::vector<int> def_unsat_proof_;
  Equation def_unsat_equation_;
  QNumber def_unsat_gcd_;
  std::vector<const Term_*> bb_clause_;
  bool bb_clause_extended_ = false;
  // The atoms of normal lemmas and of extended lemmas; a constraint counts
  // as theirs through its literal.
  std::unordered_set<const Term_*> bb_constraints_;
  std::unordered_set<const Term_*> extended_bb_constraints_;
  std::vector<int> conflict_;
  std::vector<QNumber> conflict_coeffs_;
  std::unordered_map<QNumber, const Term_*, QNumberHash> number_terms_;
  std::unordered_map<int, la::LinearTerm> linear_terms_;
  std::unordered_map<int, int> tightening_cache_;
  std::unordered_map<int, std::vector<int>> tightening_premises_;
  std::vector<std::pair<int, std::vector<int>>> bb_eliminated_;
  std::unordered_map<int, QNumber> model_values_;
  std::unordered_map<int, QNumber> abstract_values_;
  std::uint64_t num_eq_conflicts_ = 0;
  std::uint64_t num_eq_elim_tightening_conflicts_ = 0;
  std::uint64_t num_internal_bb_calls_ = 0;
  std::uint64_t num_internal_bb_timeouts_ = 0;
  std::uint64_t num_internal_bb_conflicts_ = 0;
  std::uint64_t num_internal_bb_branches_ = 0;
  std::uint64_t num_normal_bb_lemmas_ = 0;
  std::uint64_t num_extended_bb_lemmas_ = 0;
  std::vector<BBFrame> bb_stack_;
  std::unordered_map<int, BBVarScore> bb_var_scores_;
  std::vector<int> bb_own_constraints_;
  // Numbers the rows of the internal solver apart from the adapter's.
  std::unique_ptr<la::LinearTermMapper> bb_term_mapper_;
  la::ConstraintMapper* bb_constraint_mapper_ = nullptr;
  la::Solver* bb_solver_ = nullptr;
  std::vector<int> bb_base_constraints_;
  std::vector<int> bb_cube_constraints_;
  std::unordered_map<int, proof::Proof*> bb_constraint_proofs_;
  std::uint64_t random_state_;
  std::unordered_set<Equation, Equation_hash_eq, Equation_hash_eq>
      bb_branch_equations_;
  std::unordered_map<int, std::pair<QNumber, std::vector<QNumber>>>
      tightening_coeffs_;
  std::unordered_map<proof::Proof*, proof::Proof*> tightening_proof_memo_;
  std::unordered_set<const Term_*> lemma_atoms_;
};

// The factory the linear arithmetic solver creates its integer layer with
// (defined with OptSolver, the class it builds).
std::shared_ptr<Solver> make_laz_solver(LaSolverInterface* la);

}  // namespace laz
}  // namespace drvk
