#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/dpll/clause.h"
#include "engine/dpll/dpllconfig.h"
#include "engine/dpll/dplllog.h"
#include "engine/dpll/heap.h"
#include "engine/dpll/lit.h"
#include "engine/dpll/reallocvector.h"
#include "engine/terms/hashmap.h"
#include "engine/theory/theorylit.h"
#include "engine/utils/exception.h"

namespace drvk {

class Term_;
class TermManager;
class TheoryManager;
class TerminationTest;
class DpllPreprocessor;
namespace opt {
class OptSearch;
}
namespace proof {
class Proof;
}
namespace dpll {
class GhostFilter;
class DpllCallbackEvents;
namespace proof {
class BooleanResolutionChain;
}
}  // namespace dpll

// Receives the models of an all-SAT enumeration. The engine calls an
// operation only when the hook's class overrides it.
class AllSatModelFoundHook {
 public:
  virtual ~AllSatModelFoundHook() = default;
  // One model, projected on the important atoms; false asks to stop.
  virtual bool operator()(const std::vector<TheoryLit>& model) const {
    (void)model;
    return true;
  }
  virtual bool has_new_clauses() const { return false; }
  virtual void get_new_clause(std::vector<TheoryLit>& out) const { (void)out; }
  // Which of the three operations the class overrides.
  virtual bool overrides_model_found() const { return true; }
  virtual bool overrides_new_clauses() const { return false; }
};

// The CDCL SAT engine: two-watched-literal propagation with blockers,
// first-UIP learning with minimisation, activity branching, restarts,
// learnt-clause reduction, backtrack points by activation literals,
// assumptions, a theory interface, all-SAT enumeration and resolution
// proofs.
class DpllSolver {
 public:
  using Lit = dpll::Lit;
  using Clause = dpll::Clause;

  // A watch is 8 bytes: the blocker and the clause's arena reference
  // shifted up by one, bit 0 set for a binary clause.
  struct Watch {
    Lit blocker;
    std::uint32_t cref;
    static std::uint32_t ref_of(const Clause& c) {
      return (dpll::ClauseArena::ref_of(&c) << 1) | (c.size() == 2 ? 1u : 0u);
    }
    Clause* clause() const { return dpll::ClauseArena::at(cref >> 1); }
    bool binary() const { return (cref & 1u) != 0; }
  };

  struct VarOrderLt {
    // Activities are never NaN, and equal ones are ordered by variable.
    static constexpr bool total = true;
    const std::vector<double>* activity;
    bool operator()(int a, int b) const {
      double x = (*activity)[a], y = (*activity)[b];
      // Where x > y fails, x >= y holds exactly when x == y (also for NaN),
      // and takes one flag test fewer.
      return x > y || (x >= y && a < b);
    }
  };

  // Orders literals by decreasing trail position (newest first).
  struct analyze_ccmin_lt {
    const std::vector<std::int32_t>* trail_pos;
    bool operator()(dpll::Lit a, dpll::Lit b) const {
      return (*trail_pos)[a.var()] > (*trail_pos)[b.var()];
    }
  };

  // Orders a theory clause: unassigned literals first (by code), then the
  // assigned ones from the latest to the oldest.
  struct TheoryClauseLitLess {
    const DpllSolver* s;
    bool operator()(const Lit& a, const Lit& b) const;
  };

  struct ReduceDbClauseLess {
    float weight;
    bool operator()(const Clause* a, const Clause* b) const;
  };

  struct Stats {
    std::uint64_t checks = 0;
    std::uint64_t restarts = 0;
    std::uint64_t decisions = 0;
    std::uint64_t random_decisions = 0;
    std::uint64_t propagations = 0;
    std::uint64_t theory_propagations = 0;
    std::uint64_t watched_clauses_visited = 0;
    std::uint64_t binary_watched_clauses_visited = 0;
    std::uint64_t conflicts = 0;
    std::uint64_t theory_conflicts = 0;
    std::uint64_t unused1 = 0;
    std::uint64_t unused2 = 0;
    std::uint64_t unused3 = 0;
    std::uint64_t unused4 = 0;
    double unused5 = 0.0;
  };

  // Thrown when an all-SAT hook asks to stop.
  class interrupted : public Exception {
   public:
    explicit interrupted(const std::string& msg) : Exception(msg, true) {}
  };

  DpllSolver(dpll::DpllConfig* config, TermManager* mgr);
  DpllSolver(const DpllSolver&) = delete;
  DpllSolver& operator=(const DpllSolver&) = delete;
  virtual ~DpllSolver();

  // --- virtual interface ---
  virtual bool make_proxy(const Term_* t, int* var);
  // Adds a clause (the vector may be changed); the stored clause or null.
  virtual Clause* add_clause_inplace(std::vector<Lit>& lits, bool theory,
                                     bool tell_ghost);
  virtual bool solve(bool keep);
  virtual bool solve();
  virtual int push_backtrack_point();
  virtual int pop_backtrack_point();
  virtual std::size_t next_var() const { return lit_values.size() / 2; }
  virtual void build_model();
  virtual void set_frozen(int v, bool b);
  virtual int new_var();
  // Makes room for `n` more variables, so that creating them moves no
  // watch-list head; the room grows at least twofold when it must grow.
  void reserve_vars(std::size_t n);
  virtual int pop_var();
  virtual void check_theory(bool approx);
  virtual bool enqueue_theory_implications();
  virtual lbool add_theory_lemmas();
  virtual Lit pick_branch_lit();
  virtual void cancel_until(std::size_t level);
  virtual bool solve(const std::vector<Lit>& assumptions, bool keep);
  virtual bool solve(const std::vector<Lit>& assumptions);
  virtual void remove_clauses_containing(int var);
  virtual void optimization_set(std::vector<opt::OptSearch*>::iterator first,
                                std::vector<opt::OptSearch*>::iterator last);
  virtual void optimization_unset();
  virtual const std::vector<Clause*>& learnt_clauses() const;
  virtual std::uint64_t get_conflicts() const;

  // --- clause database ---
  bool do_add_clause(std::vector<Lit>& lits, Clause*& out, bool simplify);
  bool do_add_clause(std::vector<Lit>& lits);
  bool remove_clause(Clause* c, bool retract);
  // Removes the clauses with one sweep over the watch lists instead of one
  // search per clause; every clause must be removable (retract is true, so
  // each is dropped).
  void remove_clauses_in_bulk(const std::vector<Clause*>& cs);
  // Takes the clauses' watches out of every list in one sweep and forgets
  // their literal counts, as detach_clause on each.
  void detach_in_bulk(const std::vector<Clause*>& cs);
  // Below this many clauses, detach_clause on each is cheaper.
  static constexpr std::size_t BULK_DETACH_MIN = 32;
  // Whether detach_in_bulk costs less than detach_clause on each: the sweep
  // reads every list and watch, detach_clause the two lists of its clause.
  bool bulk_detach_pays(const std::vector<Clause*>& cs) const;
  void remove_satisfied(std::vector<Clause*>& cs, int act_var);
  std::size_t remove_learnt_clauses();
  bool simplify();
  bool add_pending_units();
  int proxy_for_term(const Term_* t) const;
  const Term_* term_of(int v) const {
    return static_cast<std::size_t>(v) < term.size() ? term[v] : nullptr;
  }
  Stats get_stats() const { return stats; }
  void set_logger(Logger* l, const std::string& section,
                  const std::string& prefix);
  void set_termination_test(const TerminationTest* t) { termination = t; }
  void attach_clause(Clause& c);
  // A run of clause additions (bit-blasting a term, say) whose watches are
  // written when the run ends, each list grown once to its final length
  // rather than watch by watch; the lists end as pushing gives them, in
  // contents and capacity. Runs nest. Propagation and the other uses of
  // the lists write the pending watches first.
  void begin_attach_run() { ++attach_runs_; }
  void end_attach_run() {
    if (--attach_runs_ == 0) write_deferred_watches();
  }
  void detach_clause(Clause& c);
  // The part of removal that follows detaching; false when a theory lemma
  // must stay (it is attached again).
  bool drop_detached_clause(Clause* c, bool retract);
  void forget_literal_counts(const Clause& c);
  bool locked(const Clause& c) const;
  void insert_var_order(int v);

  // --- search ---
  lbool solve_limited(const std::vector<Lit>& assumptions,
                      std::uint64_t conflicts, std::uint64_t propagations,
                      std::uint64_t decisions, bool keep);
  lbool do_solve(const std::vector<Lit>& assumptions, bool keep);
  void add_preferred_for_branching(int v) { preferred.push_back(v); }
  void clear_preferred_for_branching() {
    preferred.clear();
    preferred_head = 0;
  }
  void set_decision_var(int v, bool b);
  bool is_decision_var(int v) const { return decision[v] != 0; }
  void reset_var_order();
  void set_polarity(int v, lbool value) { polarity[v] = value; }
  lbool get_polarity(int v) const { return polarity[v]; }
  // The phase cache: l_True, l_False, or l_Undef when undefined or
  // invalidated.
  void set_phase(int v, lbool value) { phase[v] = value == l_True ? 0 : 1; }
  lbool get_phase(int v) const {
    return phase[v] == 0 ? l_True : phase[v] == 1 ? l_False : l_Undef;
  }
  const std::vector<int>& get_preferred_for_branching() const {
    return preferred;
  }

  // --- assignment ---
  lbool value(Lit l) const { return static_cast<lbool>(lit_values[l.code()]); }
  lbool value(int v) const {
    return static_cast<lbool>(lit_values[2 * static_cast<std::size_t>(v)]);
  }
  bool is_true(Lit l) const { return value(l) == l_True; }
  bool is_false(Lit l) const { return value(l) == l_False; }
  bool is_unassigned(int v) const { return (value(v) & 2) != 0; }
  int level_of(int v) const { return level[v]; }
  int trail_pos_of(int v) const { return trail_pos[v]; }
  Clause* reason_of(int v) const { return reason[v]; }
  std::size_t decision_level() const { return level_starts.size(); }
  const std::vector<Lit>& get_trail() const { return trail; }
  void new_decision_level();
  void unchecked_enqueue(Lit p, Clause* from) {
    const int v = p.var();
    if (preprocessor != nullptr && is_dropped_assignment(v)) return;
    set_assign(v, p.sign() ? l_False : l_True);
    level[v] = static_cast<std::int32_t>(level_starts.size());
    reason[v] = from;
    trail_pos[v] = static_cast<std::int32_t>(trail.size());
    trail.push_back(p);
  }
  Clause* propagate();
  // Forgets every clause's false prefix (see ScanHint): to be called when
  // assignments are undone other than by cancel_until.
  void forget_scan_hints();

  // --- theory interface ---
  void set_theory_manager(TheoryManager* tm);
  TheoryManager* get_theory_manager() const { return theory_manager; }
  TermManager* get_term_manager() const { return term_manager; }
  dpll::DpllConfig* get_config() const { return config; }
  bool is_problem_var(int v) const { return problem_vars[v]; }
  void set_problem_var(int v, bool b);
  Clause* get_theory_conflict();
  Clause* get_theory_reason(Lit l, bool required);
  bool pending_theory_lemmas();
  unsigned next_theory_lemma(std::vector<Lit>& out, bool* ghost_relevant,
                             bool* permanent);

  // --- backtrack points and final conflicts ---
  lbool search_btpoints();
  void get_backtrack_points(std::vector<int>& out) const;
  void set_decision_var_dep(int var, int dep);
  std::size_t remove_clauses(const hsh::HashSet<const Clause*>& s);
  void analyze_final(Lit p, std::vector<Lit>& out);
  const std::vector<Lit>& get_final_conflict() const { return final_conflict; }
  int get_unsat_level() const { return unsat_level; }
  std::size_t num_btpoints() const { return btpoint_lits.size(); }

  // --- models ---
  lbool get_model_value(int v) const {
    return static_cast<std::size_t>(v) < model.size() ? model[v] : l_Undef;
  }
  // The value before model minimisation: what the theories' models were
  // built from.
  lbool get_full_model_value(int v) const {
    if (full_model.empty()) return get_model_value(v);
    return static_cast<std::size_t>(v) < full_model.size() ? full_model[v]
                                                           : l_Undef;
  }
  bool model_is_good(bool allow_non_decision) const;
  std::size_t minimize_model();
  void unproxy(int var);
  void verify_model() {}
  int allsat(const AllSatModelFoundHook* hook,
             const std::vector<int>& important);
  bool allsat_backjump_and_learn();

  // --- proofs ---
  void set_proof_logging(bool b) { proof_logging = b; }
  bool get_proof_logging() const { return proof_logging; }
  void store_hyp_proof(Clause* c);
  void store_proof(Clause* c, proof::Proof* p);
  proof::Proof* get_proof_of(const Clause* c);
  void delete_proof(Clause* c);
  void create_assumption_proof(Lit l);
  void build_toplevel_conflict_proof(Clause* c);
  void build_toplevel_conflict_proof(Lit a);
  // Builds the proof of a conflict at level 0 and drops the conflict's
  // reference, also when an explanation the proof asks for throws.
  void close_toplevel_conflict(Clause* confl);
  proof::Proof* get_unsat_proof();
  // Forgets the proof of the last unsatisfiable solve: it does not refute
  // what the caller found unsatisfiable without solving.
  void drop_unsat_proof();
  // Replays the resolution chains of `p` down to its leaves and answers
  // whether they derive the empty clause, or, with `assumptions`, a clause
  // of negated assumption literals only.
  bool check_unsat_proof(proof::Proof* p, const std::vector<Lit>* assumptions);
  void print_proof(std::ostream& out) const;

  // --- dumps ---
  void dump_trail(std::ostream& out, bool atoms_only) const;
  void dump_trail(bool atoms_only) const;
  void debug_dump(std::ostream& out) const;
  void debug_dump() const;
  void debug_dump(const char* filename) const;
  void dump_bool_model();
  // Writes the trail as an SMT-LIB 2 script: the declarations, one commented
  // assertion per trail literal that stands for a term (with
  // `theory_atoms_only`, only atoms with arguments), and "(check-sat)". With
  // `mark_ghosts`, the assertions of ghost literals are commented out.
  // Creates terms and symbols in the term manager, which must be set.
  void dump_trail_smtlib(std::ostream& out, bool theory_atoms_only,
                         bool mark_ghosts);
  void dump_trail_smtlib(bool theory_atoms_only, bool mark_ghosts);

  // Clause lists (read by tests and the preprocessor).
  const std::vector<Clause*>& problem_clauses() const { return clauses_; }
  const std::vector<Clause*>& learnt_list() const { return learnts_; }
  std::size_t num_assigned() const { return trail.size(); }
  DpllPreprocessor* get_preprocessor() const { return preprocessor; }
  dpll::GhostFilter* get_ghost_filter() const { return ghost_filter; }
  std::int64_t next_clause_id() const { return clause_counter; }
  // The clauses watched in the list of `l`, in list order (for tests).
  std::vector<Clause*> watchers_of(Lit l) const {
    std::vector<Clause*> out;
    for (const Watch& w : watches[l.code()]) out.push_back(w.clause());
    return out;
  }
  bool watch_is_binary(Lit l, std::size_t i) const {
    return watches[l.code()][i].binary();
  }
  std::uint64_t watch_capacity(Lit l) const {
    return watches[l.code()].capacity();
  }

 protected:
  friend class DpllPreprocessor;
  friend class dpll::GhostFilter;
  friend class dpll::DpllCallbackEvents;

  struct VarFilter {
    const DpllSolver* s;
    bool operator()(int v) const {
      return s->is_unassigned(v) && s->decision[v] != 0;
    }
  };

  Clause* make_clause(const std::vector<Lit>& lits, bool learnt, bool theory);
  bool has_been_eliminated(int v) const;
  // An eliminated variable is not assigned while none has reappeared.
  bool is_dropped_assignment(int v) const;
  void pop_var_checked(bool allow_assigned);
  bool expose_vars(const std::vector<int>& vars, std::vector<bool>& was_frozen);
  lbool search();
  void analyze(Clause* confl, std::vector<Lit>& out, int& btlevel);
  bool lit_redundant(Lit p, std::uint32_t abstract_levels);
  bool backjump_and_learn(Clause* confl, bool from_theory);
  void var_bump_activity(int v);
  void cla_bump_activity(Clause* c);
  std::size_t reduce_db();
  std::uint32_t compute_glue(const Lit* lits, std::uint32_t n);
  void restart_strategy_update_agility(int v);
  void tie_to_btpoint(std::vector<Lit>& lits, bool newest);
  void sort_theory_clause(std::vector<Lit>& lits);
  std::uint32_t next_random();
  double random_uniform();
  bool log_on(int level) const {
    return logger != nullptr && level >= 0 &&
           level <= logger->get_verbosity() &&
           logger->section_enabled(log_section.c_str());
  }
  dpll::LogLine log(int level, bool prefix = true);
  // Logs a decision: the literal at level 3, its term at level 4.
  void log_branch(dpll::Lit l);
  void show_progress() {
    if (logger != nullptr) logger->show_interactive_progress();
  }
  bool propagate_ok();
  lbool assigned_value_phase(int v) const;
  std::uint8_t initial_phase() const {
    return config->branching_initial_phase == 1 ? 0 : 1;
  }

  // Settings and collaborators.
  dpll::DpllConfig* config;
  TermManager* term_manager;
  TheoryManager* theory_manager = nullptr;
  Logger* logger = nullptr;
  bool logger_owned = false;
  std::string log_section = "DPLL";
  std::string log_prefix;
  const TerminationTest* termination = nullptr;
  dpll::GhostFilter* ghost_filter = nullptr;
  DpllPreprocessor* preprocessor = nullptr;
  bool remove_satisfied_problem_clauses = true;
  bool proof_logging = false;

  // Clause database.
  std::vector<Clause*> clauses_;
  std::vector<Clause*> learnts_;
  std::uint64_t problem_literals = 0;
  std::uint64_t learnt_literals = 0;
  std::uint64_t learnt_theory_clauses = 0;
  std::int64_t clause_counter = 0;
  std::vector<Clause*> pending_units;
  Clause* lazy_reason = nullptr;
  std::vector<Clause*> stored_tlemmas;
  // A theory implication found false, handed to the next propagate as its
  // conflict (one reference).
  Clause* implied_conflict = nullptr;

  // The bytes that the inner loops store, the values and the seen marks,
  // are of types of their own: a store through a plain byte type may alias
  // any object, and would make the compiler reload fields and vector ends
  // after each one.
  enum class ValueByte : std::uint8_t {};
  // Seen marks of analysis: seen in the conflict walk, found not redundant
  // by the minimisation, and the two marks of the binary minimisation.
  enum class Mark : std::uint8_t {
    CLEAR = 0,
    SEEN = 1,
    FAILED = 2,
    BINARY_CANDIDATE = 3,
    BINARY_IMPLIED = 4,
  };

  // Per variable.
  // Per literal code: the value of its variable XOR its sign, so that
  // propagation reads a literal's value with one load; a variable's value is
  // that of its positive literal.
  std::vector<ValueByte> lit_values;
  void set_assign(int v, lbool b) {
    lit_values[2 * v] = static_cast<ValueByte>(b);
    lit_values[2 * v + 1] = static_cast<ValueByte>(b ^ 1);
  }
  std::vector<std::int32_t> level;
  std::vector<Clause*> reason;
  std::vector<std::int32_t> trail_pos;
  std::vector<double> activity;
  // No activity has been bumped since the last reset of the variable order.
  bool activities_zero = true;
  std::vector<std::uint8_t> phase;
  std::vector<lbool> polarity;
  std::vector<std::uint8_t> decision;
  std::vector<Mark> seen;
  std::vector<bool> problem_vars;
  std::vector<const Term_*> term;
  std::vector<ReallocVector<Watch>> watches;

  // Trail and levels.
  std::vector<Lit> trail;
  std::vector<std::uint32_t> level_starts;
  // Per level (0 included): a number that no earlier opening of a level
  // had, so that a level's entry changes whenever it is left.
  std::vector<std::uint64_t> level_openings{0};
  std::uint64_t openings = 0;
  // The false prefix of a long clause: its literals at positions 2..pos
  // were false while level `level` was open as `opening`, and stay false
  // while it is, so the search for a new watch starts behind them. Kept by
  // clause id, for attached clauses of SCAN_HINT_MIN literals or more.
  struct ScanHint {
    std::uint32_t pos;
    std::uint32_t level;
    std::uint64_t opening;
  };
  static constexpr std::uint32_t SCAN_HINT_MIN = 64;
  hsh::HashMap<std::int64_t, ScanHint> scan_hints;
  void drop_scan_hint(const Clause& c) {
    if (c.size() >= SCAN_HINT_MIN && !scan_hints.empty())
      scan_hints.erase(c.id());
  }
  std::uint64_t qhead = 0;
  std::uint64_t theory_head = 0;
  std::vector<std::uint64_t> theory_heads;

  // Variable order and branching.
  Heap<VarOrderLt> order_heap;
  std::vector<int> preferred;
  // preferred[0 .. preferred_head) are assigned: until a backtrack the
  // branching scan starts behind them.
  std::size_t preferred_head = 0;
  std::vector<int> set_aside_vars;
  std::uint64_t random_state;
  double var_inc = 1.0;
  double cla_inc = 1.0;

  // Simplification bookkeeping.
  std::int64_t simp_db_assigns = -1;
  std::int64_t simp_db_props = 0;

  // Search bookkeeping.
  std::int32_t unsat_level = -1;
  // The lowest level of an implication that a top-level proof had a theory
  // explain in this check. A theory explains from the state in which it
  // implied, undoing what it was told after: that level and those above it
  // must be assumed again.
  std::int32_t explained_level = INT32_MAX;
  std::vector<Lit> assumptions;
  std::vector<Lit> final_conflict;
  std::vector<lbool> model;
  std::vector<lbool> full_model;  // kept by minimize_model
  // Sets model to the current value of every variable.
  void copy_values_to_model();
  int restart_strategy;
  double restart_limit = 0;
  std::int32_t luby_index = 0;
  std::int32_t luby_unit = 0;
  double agility = 0.0;
  ReallocVector<std::uint32_t> glue_queue;
  std::uint64_t glue_entries = 0;
  std::uint64_t glue_capacity = 100;
  std::uint64_t glue_oldest = 0;
  std::uint64_t glue_next = 0;
  std::uint64_t glue_queue_sum = 0;
  std::uint64_t check_conflicts = 0;
  std::uint64_t check_propagations = 0;
  std::uint64_t check_decisions = 0;
  std::uint64_t conflict_limit = 0;
  std::uint64_t propagation_limit = 0;
  std::uint64_t decision_limit = 0;
  bool limits_active = false;
  bool preprocessing_done = false;
  std::uint64_t sched_base = 20000;
  std::uint64_t sched_inc = 500;
  std::uint64_t sched_mult = 1;
  double reduce_fraction = 0.5;
  std::uint64_t learnt_limit = 0;
  double learnt_limit_growth = 1.1;
  Stats stats;

  // Analysis scratch.
  std::vector<Lit> learnt_scratch;
  std::vector<Lit> to_clear;
  // The redundancy test: the open path (literal, next reason position), and
  // the literals found not redundant, marked FAILED until the end of the
  // minimisation.
  struct RedundantFrame {
    Lit lit;
    std::uint32_t next;
  };
  std::vector<RedundantFrame> redundant_stack;
  std::vector<Lit> failed_lits;
  // With proofs: the removed literals, newest first.
  std::vector<Lit> redundant_order;
  // With proofs: the steps of the chain being built, each holding a
  // reference.
  std::vector<std::pair<Lit, proof::Proof*>> chain_steps;
  // sort_theory_clause's keys: (class and position, literal code).
  std::vector<std::pair<std::uint64_t, std::int32_t>> theory_sort_keys;
  std::vector<int> glue_bump_vars;
  std::uint32_t level_stamp = 1;
  ReallocVector<std::uint32_t> level_stamps;
  std::uint64_t learnt_lits_before = 0;
  std::uint64_t learnt_lits_after = 0;

  // Term-variable map.
  hsh::HashMap<const Term_*, int> term_to_var;

  // Theory lemmas.
  hsh::HashMap<std::int64_t, unsigned> lemma_handles;

  // Backtrack points.
  std::vector<Lit> btpoint_lits;
  hsh::HashSet<int> btpoint_vars;
  std::vector<std::int64_t> btpoint_clause_ids;
  // With a preprocessor: per open point, the ids of the permanent theory
  // lemmas tied to it. The preprocessor may free such a lemma itself (set
  // aside, eliminated or satisfied), so the pop retracts what is left.
  std::vector<std::vector<std::int64_t>> btpoint_lemmas;
  hsh::HashMap<int, hsh::HashSet<int>> decision_deps;
  std::vector<std::pair<int, int>> decision_deps_undo;
  std::vector<std::uint64_t> stored_tlemmas_marks;
  bool needs_backtrack = false;

  // All-SAT.
  bool allsat_mode = false;
  std::vector<int> allsat_important;
  std::uint64_t allsat_model_count = 0;
  const AllSatModelFoundHook* allsat_hook = nullptr;
  std::vector<TheoryLit> allsat_model;

  // Proofs.
  hsh::HashMap<std::int64_t, proof::Proof*> clause_proofs;
  std::vector<Clause*> proof_clauses;
  proof::Proof* unsat_proof = nullptr;
  bool proof_simplified = false;
  dpll::proof::BooleanResolutionChain* pending_chain = nullptr;
  proof::Proof* pending_proof = nullptr;

  // The clauses attached in an open run, in attachment order, by watch
  // reference: their watches are still to be written.
  ReallocVector<std::uint32_t> deferred_watches_;
  std::uint32_t attach_runs_ = 0;
  void write_deferred_watches() {
    if (!deferred_watches_.empty()) append_deferred_watches();
  }
  void append_deferred_watches();
  // Files a clause's watches for the end of the open run; false when there
  // is no room, after the run's watches so far were written.
  [[gnu::always_inline]] bool defer_watches(std::uint32_t ref) {
    if (deferred_watches_.size() < deferred_watches_.capacity()) [[likely]] {
      deferred_watches_.push_back_within_capacity(ref);
      return true;
    }
    return defer_watches_growing(ref);
  }
  bool defer_watches_growing(std::uint32_t ref);
};

// Inline: the clause intake attaches every clause it keeps.
[[gnu::always_inline]] inline void DpllSolver::attach_clause(Clause& c) {
  assert(c.size() >= 2);
  const std::uint32_t ref = Watch::ref_of(c);
  drop_scan_hint(c);
  if (attach_runs_ == 0 || !defer_watches(ref)) {
    watches[(~c[0]).code()].push_back(Watch{c[1], ref});
    watches[(~c[1]).code()].push_back(Watch{c[0], ref});
  }
  if (c.learnt())
    learnt_literals += c.size();
  else
    problem_literals += c.size();
}

}  // namespace drvk
