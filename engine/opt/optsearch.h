#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dpll/lit.h"
#include "engine/env/modelstore.h"
#include "engine/opt/objective.h"
#include "engine/opt/optsearchstats.h"

namespace drvk {
class Environment;
class Configuration;
class DpllSolver;
class TermManager;
class Logger;
class SmtLib2TermPrinter;
namespace opt {
class OptEnvironment;
class OptSearch;
}  // namespace opt

// Told of the models found while optimising. The first operator receives
// the searches of the check and the model of a Pareto-optimal point and
// answers whether to go on; the second is told of every model a search
// stores.
class OptModelFoundHook {
 public:
  using iterator = std::vector<opt::OptSearch*>::iterator;

  virtual ~OptModelFoundHook() = default;
  virtual bool operator()(iterator begin, iterator end,
                          ModelStore::ModelIterator first,
                          ModelStore::ModelIterator last) {
    (void)begin, (void)end, (void)first, (void)last;
    return true;
  }
  virtual bool operator()(opt::OptSearch* search) {
    (void)search;
    return true;
  }
};

}  // namespace drvk

namespace drvk::opt {

// The search of one objective. It narrows an interval of possible values by
// steps, each one satisfiability check: a linear step asks for any value
// better than the best found so far, a binary step for one better than a
// pivot inside the interval. The base keeps the status, the step kind, the
// options that steer the steps, the statistics, the cached SAT literals of
// the step cuts, the candidate optimum and the model of the best solution;
// the value arithmetic lives in the subclasses.
//
// A search is reference-counted: 1 at construction (the reference of the
// caller that asked for it), one more per entry on the objective stack.
// `release` drops one and deletes the search at zero; never delete a search
// directly. A search made without an environment (null) is detached: it
// reads defaults for its options and takes no literals.
class OptSearch {
 public:
  using iterator = std::vector<OptSearch*>::iterator;
  enum search_step : std::int32_t { linear = 0, binary = 1 };
  enum api_code : std::int32_t { optimum = 0, lower = 1, upper = 2, error = 3 };
  enum search_status : std::int32_t {
    unknown = 0,
    sat_partial = 1,
    sat_approx = 2,
    sat_optimal = 3,
    unsat = 4
  };
  // The names the drivers of the SAT engine use.
  static constexpr search_step LINEAR = linear;
  static constexpr search_step BINARY = binary;

  // Takes ownership of `objective`.
  OptSearch(Environment* env, const Objective* objective);
  virtual ~OptSearch();
  OptSearch(const OptSearch&) = delete;
  OptSearch& operator=(const OptSearch&) = delete;

  // ---- Protocol ----
  virtual void reset();
  virtual bool search_should_start() const;
  virtual bool search_had_some_progress() const;
  virtual bool search_was_sat() const;
  virtual bool search_should_continue() const;
  virtual void search_impose_limit_on_sat_steps(unsigned long n);
  virtual bool theory_solver_enabled() const = 0;
  virtual void search_start() = 0;
  virtual search_step search_propose_next_step() = 0;
  virtual void search_step_start(search_step step) = 0;
  virtual void search_step_unsat_pivot() = 0;
  virtual void search_step_unsat() = 0;
  // Accepts the candidate optimum of a satisfiable step; answers
  // `rebuild_model` when it was accepted, false otherwise.
  virtual bool search_step_sat(bool rebuild_model) = 0;
  // true before the first model, false once the goal is reached, else the
  // cut asking for a better value (than the one before the last model with
  // `previous`).
  virtual const Term_* search_get_linear_step_term(bool previous) const;
  virtual dpll::Lit search_get_linear_step_lit(bool previous);
  // The cut of a binary step; true during a linear step.
  virtual const Term_* search_get_binary_step_term(bool flag) const;
  virtual dpll::Lit search_get_binary_step_lit(bool flag);
  virtual bool is_bounded() const = 0;
  virtual bool is_lower_bounded() const = 0;
  virtual bool is_upper_bounded() const = 0;
  // Stores the model value of the cost term as the candidate optimum.
  virtual void candidate_optimum_store(const Term_* value) = 0;
  virtual void candidate_optimum_store() { candidate_valid = true; }
  virtual bool candidate_optimum_valid() const { return candidate_valid; }
  virtual void candidate_optimum_discard() { candidate_valid = false; }

  // ---- Values: each throws "Unrecognized code value." for a bad code ----
  virtual bool value_is_unbounded(api_code c) const = 0;
  virtual bool value_is_minus_inf(api_code c) const = 0;
  virtual bool value_is_plus_inf(api_code c) const = 0;
  virtual bool value_is_strict(api_code c) const = 0;
  virtual int value_get_epsilon(api_code c) const = 0;
  // The value as a term; infinite and infinitesimal parts are written with
  // `inf` and `eps` when given.
  virtual const Term_* value_to_term(api_code c, const Term_* inf,
                                     const Term_* eps) const = 0;
  virtual std::string value_to_str(api_code c) = 0;

  // ---- Comparisons of the cost term with `t`, in the goal's direction ----
  virtual const Term_* make_equal(const Term_* t) const = 0;
  virtual const Term_* make_worse_than(const Term_* t) const = 0;
  virtual const Term_* make_not_worse_than(const Term_* t) const = 0;
  virtual const Term_* make_better_than(const Term_* t) const = 0;
  virtual const Term_* make_not_better_than(const Term_* t) const = 0;

  // Hands the environment's model to the searches of the range that can use
  // it (those without a model, and those whose current linear cut holds).
  virtual void distribute_modelstore_values(iterator begin, iterator end,
                                            bool rebuild_model, bool skip_self);

  // ---- Texts ----
  std::string label();
  std::string obj_fun();
  std::string interval_to_str();
  // One line, " (term value)" with notes, ending in a line break.
  std::string to_str();

  // ---- References, objective, model ----
  void retain() { ++refcount; }
  // Drops one reference; deletes the search at zero.
  void release();
  std::uint64_t get_refcount() const { return refcount; }
  const Objective* get_objective() const { return objective; }
  Environment* get_environment() const { return env; }
  // The model of the best solution, or null; not a new reference.
  ModelStore* get_model() const { return model; }
  void reset_model();
  void store_model(bool rebuild_model);
  const OptSearchStats& get_stats() const { return stats; }
  search_status get_status() const { return status; }
  search_step get_step() const { return step; }
  void set_partial_model_handler(OptModelFoundHook* h) {
    partial_model_handler = h;
  }
  static void set_partial_model_handler(OptModelFoundHook* h, iterator begin,
                                        iterator end);
  static void reset(iterator begin, iterator end);
  // While set, a search whose value is strict does not continue: in a
  // search shared with other objectives that value is the supremum under
  // their cuts only, and closing in on it can take forever.
  void set_hold_at_strict(bool hold) { hold_at_strict = hold; }
  // Forgets the literals of the step cuts, made in a backtrack point that
  // is gone.
  void forget_step_lits() {
    for (CachedLit& c : step_lits) c = CachedLit();
  }

 protected:
  virtual bool compute_pivot() = 0;
  virtual bool has_solution() const = 0;
  virtual bool has_reached_goal() const = 0;
  virtual bool abs_threshold_condition() const { return false; }
  virtual const Term_* make_better_than_optvalue(bool previous) const = 0;
  virtual const Term_* make_better_than_pivot(bool flag) const = 0;
  virtual bool adaptive_heuristic_requires_linear_step() const { return true; }
  virtual void log_search_start();
  virtual void log_search_step_start();
  virtual void log_search_step_learn_pivot(const Term_* pivot_cut);
  virtual void log_search_step_unsat();
  virtual void log_search_step_sat();
  virtual void log_search_terminated();
  virtual void log_update_lower_bound();
  virtual void log_update_upper_bound();
  virtual std::string log_additional_info() { return ""; }
  virtual dpll::Lit term_to_lit(const Term_* t) const;

  void init();
  // The step choice shared by the subclasses: linear, or binary when the
  // strategy allows it and a pivot exists.
  search_step propose_by_strategy();
  void do_search_start();
  void do_search_step_start(search_step kind);
  void do_search_step_unsat_pivot() { ++unsat_pivots; }
  void do_search_step_unsat();
  void do_search_step_sat();
  void do_check_termination();
  // The linear cache after a satisfiable step: current into previous.
  void shift_linear_cache();
  std::string print_term(const Term_* t);
  std::string head();
  void log_line(const std::string& text);

  Environment* env;
  OptEnvironment* opt_env = nullptr;
  Configuration* config = nullptr;
  DpllSolver* dpll = nullptr;
  TermManager* tmgr = nullptr;
  Logger* logger = nullptr;
  std::unique_ptr<SmtLib2TermPrinter> printer;
  search_status status = unknown;
  search_step step = linear;
  std::uint32_t strategy = 1;
  std::uint64_t unsat_pivots = 0;
  std::uint32_t max_consecutive = 1;
  bool verbose = false;
  bool started = false;
  ModelStore* model = nullptr;
  const Objective* objective;
  OptSearchStats stats;
  std::uint64_t sat_step_limit = 0;
  std::uint64_t sat_step_base = 0;
  struct CachedLit {
    bool valid = false;
    dpll::Lit lit;
  };
  mutable CachedLit step_lits[4];
  bool candidate_valid = false;
  bool hold_at_strict = false;
  OptModelFoundHook* partial_model_handler = nullptr;
  std::uint64_t refcount = 1;
};

}  // namespace drvk::opt
