#pragma once

#include <cstdint>
#include <vector>

#include "engine/dpll/clause.h"
#include "engine/dpll/dpllconfig.h"
#include "engine/dpll/heap.h"
#include "engine/dpll/lit.h"
#include "engine/dpll/occlists.h"
#include "engine/dpll/reallocvector.h"

namespace drvk {

class DpllSolver;

// SAT-level preprocessing between searches: bounded variable elimination
// by clause distribution, backward subsumption and self-subsuming
// strengthening, kept sound across the engine's backtrack points by
// re-elimination, and model reconstruction for the eliminated variables.
// It works on clauses with the extension words; their state says where a
// clause currently belongs (active, inactive, ignored, locked, dropped).
class DpllPreprocessor {
 public:
  using Lit = dpll::Lit;
  using Clause = dpll::Clause;
  using Config = dpll::DpllConfig::Preprocessor;

  struct OccursDeleted {
    bool operator()(const Clause* c) const {
      return c->has_extension() && c->state() != dpll::CLAUSE_ACTIVE;
    }
  };

  struct ElimLt {
    const std::vector<std::uint32_t>* n_occ;
    std::int32_t cost(int v) const {
      return static_cast<std::int32_t>((*n_occ)[2 * v]) *
             static_cast<std::int32_t>((*n_occ)[2 * v + 1]);
    }
    bool operator()(int a, int b) const { return cost(a) < cost(b); }
  };

  class RewriteStep {
   public:
    virtual ~RewriteStep() = default;
    virtual int type() const = 0;
    virtual void extend_model_based_on_this_rewrite() = 0;
    bool active = true;
  };

  class VariableEliminationStep : public RewriteStep {
   public:
    VariableEliminationStep(DpllPreprocessor* p, int v)
        : preprocessor(p), var(v) {}
    ~VariableEliminationStep() override;
    int type() const override { return 2; }
    void extend_model_based_on_this_rewrite() override;
    // Self-checks against the engine's model: every resolvent, and every
    // saved clause of the variable, has a true literal; each logs the first
    // clause that has none.
    bool resolvants_satisfied() const;
    bool saved_clause_satisfied() const;

    DpllPreprocessor* preprocessor;
    std::int32_t var;
    std::vector<Clause*> resolvents;
  };

  DpllPreprocessor(Config* config, DpllSolver& solver);
  DpllPreprocessor(const DpllPreprocessor&) = delete;
  DpllPreprocessor& operator=(const DpllPreprocessor&) = delete;
  ~DpllPreprocessor();

  // Variables.
  void new_var();
  void pop_var();
  void set_frozen(int v, bool b) { frozen[v] = b; }
  bool is_frozen(int v) const { return frozen[v]; }
  bool is_bt_point(int v) const;
  bool has_been_eliminated(int v) const {
    return static_cast<std::size_t>(v) < elim_index.size() &&
           elim_index[v] != NOT_ELIMINATED;
  }
  std::int64_t get_number_of_active_occurences(int v) const {
    return static_cast<std::int32_t>(n_occ[2 * v] + n_occ[2 * v + 1]);
  }
  // Widens the range of eliminated variables that must be re-examined.
  void mark_reappearing(int v);

  // Clauses told and retracted by the engine.
  void tell_clause(Clause* c);
  void retract_clause(Clause* c);

  // One preprocessing run; false: unsatisfiable under the open points, or,
  // when `conflict_at_top` then holds, whatever the points.
  bool boolean_preprocessing();
  bool conflict_at_top() const { return top_conflict; }
  bool perform_reelimination();
  void mark_satisfied_clauses_as_dropped();
  void clean_occurrences() { occurs.clean_all(); }
  void clean_solver_database();
  void push_backtrack_point();
  void pop_backtrack_point();
  void flush_elimination_queue();
  void flush_model_reconstruction_stack();
  // Re-eliminates every active step, forced for the variables of `c`, and
  // keeps in the queue, in order, only the steps that stay eliminated.
  void refine_formula_on_conflict(Clause* c);
  const std::vector<VariableEliminationStep*>& get_elimination_queue() const {
    return elimination_queue;
  }
  void extend_model();
  // Gives the variables that the search left unassigned and that occur in
  // saved clauses the values the active clauses ask for.
  void complete_saved_clause_vars();
  void extend_model_with_assignment(Lit l);

  // Statistics of the last run.
  std::uint64_t eliminated_vars() const { return n_eliminated; }
  std::uint64_t subsumptions() const { return n_subsumed; }
  std::uint64_t strengthened() const { return n_strengthened; }

  std::int32_t reelim_first = -1;
  std::int32_t reelim_last = -1;

  // Self-checks for debugging, called by no operation of the search; each
  // logs the first offending clause. Every active or locked problem clause
  // of two or more literals is watched by its first two literals:
  bool watches_correct() const;
  // No problem clause and no locked clause of a level list is pending:
  bool no_outstanding_units() const;
  // Exactly one literal of `c` is true and the others are false.
  bool is_unit(const Clause& c) const;

 private:
  friend class VariableEliminationStep;

  // Whether a literal of `c` is true in the engine's model.
  bool model_satisfies(const Clause& c) const;

  // Classification codes of check_satsified.
  enum { NOT_SATISFIED = 0, SAT_IGNORED = 2, SAT_LOCKED = 3, SAT_DROPPED = 4 };

  bool boolean_preprocessing_loop();
  bool backward_subsumption_check();
  bool strenghten_clause(Clause* d, Lit l);
  bool add_pending_shortend_clauses();
  bool eliminate(int v);
  bool test_merge(const Clause& a, const Clause& b, int v,
                  std::uint64_t& size) const;
  int merge(const Clause& a, const Clause& b, int v,
            std::vector<Lit>& out) const;
  Clause* make_resolvent(const std::vector<Lit>& lits, int state,
                         const Clause& a, const Clause& b);
  void add_resolvant(Clause* r);
  void update_elim_heap(int v);
  bool reeliminate(VariableEliminationStep& step, bool force, bool& unsat);
  void undo_step(VariableEliminationStep& step, bool& unsat);
  bool return_saved_clauses(int v);
  int check_satsified(const Clause& c, int& level, Lit& unit) const;
  bool is_pending(const Clause& c) const;
  bool is_pending_unit_clause(int v) const;
  void add_clause_to_problem(Clause* c);
  std::uint32_t add_to_occurence_and_update_following_clause_addition(
      Clause* c);
  void updates_occurence_stats_following_clause_removal(Clause* c);
  void add_to_subsumption_queue(Clause& c);
  void gather_touched_clauses();
  bool should_drop_learnt_clause(const Clause& c) const;
  void clean_learnt_clauses(std::vector<Clause*>& learnts);
  void reset_elimination_stats();
  void print_stats(double seconds, bool unsat);

  // State moves.
  void make_active_clause_inactive(Clause* c, bool rel);
  void make_active_clause_dropped(Clause* c, bool rel);
  void make_active_clause_locked(Clause* c, int level, bool rel);
  void make_active_clause_ignored(Clause* c, int level, bool rel);
  bool make_inactive_clause_active(Clause* c);
  void make_inactive_clause_ignored(Clause* c, int level);
  void make_inactive_clause_dropped(Clause* c);
  void make_ignored_clause_active(Clause* c);
  void make_ignored_clause_dropped(Clause* c);
  void make_locked_clause_active(Clause* c);

  // Parts of a pop for the activation variable t.
  void flush_pending_shortend_clauses(int t);
  void flush_subsumption_queue_of_clauses_to_be_deleted(int t);
  void flush_occurence_and_remove_references_containing(int t);
  void delete_resolvents_containing(int t);
  void delete_saved_clauses_containing(int t);
  void update_ignored_clauses_following_a_pop(int t);

  bool value_true(Lit l) const;
  bool value_false(Lit l) const;
  bool unassigned(int v) const;
  int level_of_var(int v) const;

  Config* config;
  DpllSolver& solver;
  dpll::OccLists<int, ReallocVector<Clause*>, OccursDeleted> occurs;
  std::uint64_t n_reeliminated = 0, n_not_reeliminated = 0,
                n_not_reappeared = 0, n_eliminated = 0, n_elim_calls = 0,
                n_reelim_calls = 0, n_removed = 0, n_added = 0,
                n_strengthened = 0, n_subsumed = 0, n_full_checks = 0,
                n_half_checks = 0;
  std::uint64_t trail_done = 0;
  std::int32_t log_level = 4;
  std::int32_t preprocessed_vars = -1;
  // A clause of the run was false at decision level 0.
  bool top_conflict = false;
  std::vector<std::uint32_t> n_occ;
  Heap<ElimLt> elim_heap;
  std::vector<VariableEliminationStep*> elimination_queue;
  std::vector<ReallocVector<Clause*>> saved_pos;
  std::vector<ReallocVector<Clause*>> saved_neg;
  std::vector<std::vector<Clause*>> level_clauses;
  // Position of each variable's step in the elimination queue, or
  // NOT_ELIMINATED.
  static constexpr std::uint32_t NOT_ELIMINATED = ~std::uint32_t{0};
  std::vector<std::uint32_t> elim_index;
  std::vector<Clause*> pending_unit_clauses;
  std::vector<Clause*> pending_shortend_clauses;
  std::vector<Clause*> subsumption_queue;
  std::vector<RewriteStep*> model_reconstruction_stack;
  std::vector<bool> frozen;
  std::vector<bool> elim_tried;
  std::vector<bool> touched;
  std::int64_t elimination_grow_limit;
  std::int64_t clause_size_limit;
  std::int64_t subsumption_size_limit;
};

}  // namespace drvk
