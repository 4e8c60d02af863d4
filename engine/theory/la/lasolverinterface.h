#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <ostream>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/la/constraintmapper.h"
#include "engine/theory/la/solver.h"
#include "engine/theory/la/termmapper.h"
#include "engine/theory/theorysolver.h"

namespace drvk {

namespace laz {
class Solver;
}
namespace opt {
class LaOptSearch;
}
namespace dl {
class Solver;
}
namespace la {
class Interpolator;
class LaItpMapper;
}  // namespace la

// The theory solver of linear arithmetic over the rationals. Atoms become
// bound constraints on simplex variables (over shared slack rows); assumed
// literals are queued and pushed into the simplex at the next check, one
// count per decision level so that backtracking pops exactly what a level
// pushed. The negation of an equality is not given to the simplex when it
// can be split: the solver hands out (x = y) or not (x <= y) or not
// (y <= x) instead.
class LaSolverInterface : public TheorySolver {
 public:
  // Makes the integer solver over this adapter; null while the build has
  // none. Set by whoever builds the engine with the integer layer.
  using LazFactory = std::shared_ptr<laz::Solver> (*)(LaSolverInterface* la);

  LaSolverInterface(Configuration::Theory::La* config, TermManager* mgr);
  ~LaSolverInterface() override;

  const char* get_name() const override { return "la"; }
  void set_logger(Logger* l) override;
  void set_termination_test(const TerminationTest* t) override;

  TellResult tell_atom(const Term_* atom) override;
  void retract_atom(const Term_* atom) override;
  void new_decision_level() override;
  void cancel_until(int level) override;
  void push_backtrack_point() override;

  bool assume(TheoryLit lit) override;
  bool assume(TheoryEq* eq) override;
  bool check(bool approx) override;
  void get_conflict(std::vector<TheoryLit>& out) override;
  proof::Proof* get_conflict_proof() override;
  TheoryLit get_next_implied() override;
  bool get_explanation(TheoryLit lit, bool required,
                       std::vector<TheoryLit>& out) override;
  proof::Proof* get_implied_proof(TheoryLit lit) override;
  bool has_lemmas() override;
  LemmaRecord get_lemma(std::vector<TheoryLit>& out) override;
  proof::Proof* get_lemma_proof(void* data) override;
  void retract_lemma(void* data) override;

  void build_model() override;
  const Term_* get_model_value(const Term_* t) override;
  void build_abstract_model() override;
  lbool equal_in_model(const Term_* a, const Term_* b) override;
  bool is_alien(const Term_* t) override;
  bool alien_by_head() const override { return true; }
  void notify_interface_term(const Term_* t) override;
  void retract_interface_term(const Term_* t) override;
  bool is_interesting_interface_equality(const Term_* a,
                                         const Term_* b) override;
  Stats get_stats() const override;
  // The simplex's statistics, then the difference-logic solver's.
  void print_extra_stats(std::ostream& out) const;
  const Term_* get_theory_interpolant(itp::TheoryAtomClassifier* c,
                                      proof::Proof* p) override;
  std::pair<proof::Proof*, proof::Proof*> split_mixed_proof(
      itp::TheoryAtomClassifier* c, proof::Proof* p,
      itp::EqItpMap& map) override;
  ExternalProof* get_external_proof(ProofManager* pm,
                                    proof::Proof* p) override;

  // Attaches an arithmetic objective search: the simplex then optimises
  // the variable of the search's cost term after every complete check.
  bool optimization_set(opt::OptSearch* s) override;
  bool optimization_unset() override;
  // Hands the optimum of the last complete check to the search.
  bool optimization_store_optimum() override;

  // Whether non-linear products were given to the solver.
  virtual bool has_nonlinear_constraints() {
    return !mapper_.nonlinear_vars.empty();
  }

  // Creates the integer solver when an integer atom was told and the
  // integer layer is on; answers whether it exists.
  bool create_laz_solver_if_needed();
  void set_laz_factory(LazFactory f) { laz_factory_ = f; }

  bool is_interface_term(const Term_* t) const {
    return interface_terms_.count(t) != 0;
  }
  // Whether an atom holds a product of two non-constant terms, which the
  // solver sees as a variable of its own.
  bool has_nonlinear_constraints() const {
    return !mapper_.nonlinear_vars.empty();
  }
  // Builds the model; true when every product's variable has the product
  // of its factors' values.
  bool check_nonlinear_model();
  // The same test on the model built last.
  bool nonlinear_model_agrees();
  // Gives `t` (and the factors of products in it) variables, so that the
  // model has values for them.
  void ensure_mapped(const Term_* t);
  la::Solver* get_la_solver() const { return la_solver_.get(); }
  la::LinearTermMapper* get_mapper() { return &mapper_; }
  la::ConstraintMapper* get_cmapper() { return &cmapper_; }
  laz::Solver* get_laz_solver() const { return laz_solver_.get(); }
  // The difference-logic solver, null unless theory.la.dl_enabled is set.
  dl::Solver* get_dl_solver() const { return dl_solver_.get(); }
  Configuration::Theory::La* get_config() const { return config_; }
  const std::vector<la::Equation>& get_model_eqs() const { return model_eqs_; }
  const std::unordered_set<TheoryLit, hsh::hash<TheoryLit>>& get_split_atoms()
      const {
    return split_atoms_;
  }

 private:
  struct SplitInfo {
    bool split = false;
    bool split_pending = false;      // the split lemma is not queued yet
    const Term_* made_by = nullptr;  // for an inequality made by a split
  };
  struct ConstrInfo {
    int constraint = 0;
    bool active = false;
  };
  using TermPair = std::pair<const Term_*, const Term_*>;

  Logger& log(int level);
  bool should_handle(const Term_* atom) const;
  bool check_int(const la::LinearTerm& lt) const;
  void tell_linear(int c, const la::LinearTerm& lt);
  void retract_linear(int c);
  TermPair ordered_sides(const Term_* eq) const;
  // The numeral of t's linear form in the model, null when t has none.
  const Term_* do_eval_model(const Term_* t);
  bool occurs_only_positively(const Term_* atom) const;
  void queue_split(const Term_* eq);
  void unqueue_split(const Term_* eq);
  // Pushes c into the simplex, the graph and the integer layer; false when
  // the simplex found a conflict.
  bool push_into_solvers(int c);
  void push_queued();
  void withdraw_delayed();
  // The graph's check, then the simplex's; false on a conflict.
  bool check_solvers(bool approx);
  // The queue an assumed constraint waits in: the equality-fragment trail,
  // the delayed alien equalities, or the ordinary queue.
  std::deque<int>& queue_for(bool delayable);
  bool is_delayable_equality(const Term_* a);
  bool stays_in_euf_fragment(const Term_* atom);
  // Leaves the equality-fragment mode: pushes what its trail recorded,
  // opening the levels it marked.
  void push_euf_fragment();
  void activate_theory_eq(int c);
  void retract_internal_constraints_upto(int limit);
  void check_split_eqs();
  // After a consistent complete check: the splits still owed, those of the
  // integer equalities of mixed atoms also without interface terms.
  void owe_split_eqs();
  void queue_int_eq_candidates();
  // The literals of constraint c; an equality received from another solver
  // gives those of its explanation and, with `links` not null, adds the
  // equality with its proof.
  using TeqLinks = std::vector<std::pair<TheoryEq*, dpll::proof::TheoryProof*>>;
  void append_literal(int c, std::vector<TheoryLit>& out,
                      TeqLinks* links = nullptr);
  // p, or a chain on p over the links when the step used received
  // equalities; takes over p and the links.
  proof::Proof* with_teq_links(proof::Proof* p, TeqLinks& links);
  const Term_* value_term(int var);
  // The integer layer's part of a check whose simplex answered `sat`; false
  // on a conflict, which it then holds. Sets *keeps_model_eqs when the
  // answer came from an integral model or substituted equalities.
  bool check_integers(bool sat, bool approx, bool* keeps_model_eqs);
  QNumber value_of(int var);
  // The symbolic value the model gives var, the integer layer's when it
  // holds the model.
  la::DNumber abstract_value_of(int var);

  Configuration::Theory::La* config_;
  std::unique_ptr<la::Solver> la_solver_;
  la::LinearTermMapper mapper_;
  la::ConstraintMapper cmapper_;
  std::vector<int> level_counts_;
  int num_pushed_at_level_ = 0;
  hsh::HashMap<const Term_*, SplitInfo> split_info_;
  bool has_int_vars_ = false;
  bool last_check_sat_ = true;
  // Whether the last check was a complete one.
  bool last_check_complete_ = false;
  // The other theories have read the abstract model of the last complete
  // check, which was consistent, and nothing was assumed or undone since.
  bool model_told_ = false;
  std::deque<int> assumed_queue_;
  std::vector<std::pair<const Term_*, int>> told_atoms_;
  // Equality atoms whose split lemma is due, in queueing order, each once.
  struct EqToSplitList {
    void push_back(const Term_* eq) {
      if (members.insert(eq).second) list.push_back(eq);
    }
    void erase(const Term_* eq);
    const Term_* pop_back() {
      const Term_* eq = list.back();
      list.pop_back();
      members.erase(eq);
      return eq;
    }
    bool empty() const { return list.empty(); }
    std::vector<const Term_*> list;
    std::unordered_set<const Term_*> members;
  };
  EqToSplitList eqs_to_split_;
  std::uint64_t num_eqs_split_ = 0;
  std::vector<TheoryLit> unit_lemmas_;
  // The reasons of the implied constraints handed out, with their proofs
  // (one reference each, null without proofs), by constraint id; `known`
  // marks the slots in use.
  struct Expl {
    std::vector<int> constraints;
    proof::Proof* proof = nullptr;
    bool known = false;
  };
  std::vector<Expl> explanations_;
  // The explanation of constraint c >= 0, made when absent.
  Expl& explanation_of(int c) {
    if (static_cast<size_t>(c) >= explanations_.size()) {
      explanations_.resize(static_cast<size_t>(c) + 1);
    }
    explanations_[c].known = true;
    return explanations_[c];
  }
  bool proofs_ = false;
  proof::Proof* last_proof_ = nullptr;  // of the last lemma handed out
  std::vector<const Term_*> int_eq_candidates_;
  std::map<TermPair, ConstrInfo> teq_constraints_;
  std::unordered_map<int, TheoryEq*> internal_teqs_;
  std::unordered_set<int> atom_teq_constraints_;
  TheoryEq* conflicting_teq_ = nullptr;
  TeqLinks conflict_links_;  // received equalities of the last conflict
  bool has_complex_terms_ = false;
  int complex_terms_constraint_ = -1;
  std::vector<la::Equation> model_eqs_;
  std::unordered_set<TheoryLit, hsh::hash<TheoryLit>> split_atoms_;
  std::unordered_set<const Term_*> interface_terms_;
  std::shared_ptr<laz::Solver> laz_solver_;
  // The integer layer's pending lemma, the literals of the atoms its lemmas
  // made, and whether the last conflict is its own.
  std::vector<const Term_*> bb_clause_;
  std::unordered_set<TheoryLit, hsh::hash<TheoryLit>> bb_lemma_lits_;
  bool laz_conflict_ = false;
  // The integer stage's counters: simplex conflicts, its own conflicts,
  // its runs, and its conflicts from equality elimination and substitution.
  std::uint64_t int_la_conflicts_ = 0;
  std::uint64_t int_conflicts_ = 0;
  std::uint64_t int_runs_ = 0;
  std::uint64_t int_eq_failures_ = 0;
  std::uint64_t int_subst_failures_ = 0;
  std::uint64_t bb_clauses_ = 0;
  std::uint64_t bb_clauses_flagged_ = 0;
  LazFactory laz_factory_ = nullptr;
  // Assumed alien equalities, pushed only for complete checks; -1 marks a
  // decision level.
  std::deque<int> delayed_;
  // How many of them lie on top of the solvers' stacks: a consistent
  // complete check leaves them there for the model built from it, until
  // the next check, backtrack or retraction withdraws them.
  int delayed_pushed_ = 0;
  std::uint64_t num_delay_markers_ = 0;
  // Equality-fragment mode: every atom so far equates two numerals or
  // terms with variables of their own, so the equality solver decides
  // them alone; assumed constraints and level marks (-1) wait in the trail.
  bool euf_fragment_ = false;
  int euf_fragment_exit_ = -1;  // the atom's constraint that ended the mode
  std::deque<int> euf_trail_;
  std::uint64_t num_euf_markers_ = 0;
  opt::LaOptSearch* opt_search_ = nullptr;  // not owned
  int opt_var_ = -1;
  std::unique_ptr<dl::Solver> dl_solver_;
  bool dl_conflict_ = false;  // the last conflict came from dl_solver_
  // The last check's conflict is the graph's: it stays readable after the
  // temporary constraints left the graph.
  bool dl_unsat_ = false;
  // Made on the first interpolation, split or proof export request.
  la::Interpolator* get_interpolator();
  std::unique_ptr<la::LaItpMapper> itp_mapper_;
  std::unique_ptr<la::Interpolator> interpolator_;
};

}  // namespace drvk
