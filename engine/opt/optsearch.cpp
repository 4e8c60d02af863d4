// The bookkeeping half of the step protocol shared by every objective
// search: status, step kind, statistics, the cached literals of the step
// cuts, the model of the best solution, and the texts and log lines. The
// value arithmetic is the subclasses'.

#include "engine/opt/optsearch.h"

#include <algorithm>
#include <cassert>
#include <sstream>

#include "engine/dpll/dpllsolver.h"
#include "engine/env/environment.h"
#include "engine/opt/optenvironment.h"
#include "engine/smtlib/smtlibtermprinter.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/utils/logger.h"

namespace drvk::opt {

using dpll::Lit;
using dpll::lit_Undef;

namespace {
// Slots of `step_lits`. The two linear slots depend on the best value and survive from step to
// step until a model is accepted; the two binary slots depend on the pivot and are emptied
// whenever a step starts.
enum { lin_current = 0, lin_previous = 1, bin_cut = 2, bin_variant = 3 };
}

OptSearch::OptSearch(Environment* e, const Objective* obj)
    : env(e), objective(obj) {
  init();
  // The cast gives null for a null environment or one of another kind; `store_model` and
  // `distribute_modelstore_values` then return without building a model. `init` does not touch
  // this pointer, so it outlives a reset.
  opt_env = dynamic_cast<OptEnvironment*>(env);
}

OptSearch::~OptSearch() {
  delete objective;
  reset_model();
}

// The search may be gone when this returns, so a caller that gave up its last reference must not
// use the pointer again.
void OptSearch::release() {
  assert(refcount > 0);
  if (--refcount == 0) delete this;
}

// Shared by the constructor and `reset`. The options are read from the configuration again each
// time, so a changed setting takes effect at the next reset. The reference count, the
// hold-at-strict flag and the model handler are left as they are.
void OptSearch::init() {
  if (env != nullptr) {
    config = env->get_config();
    dpll = env->get_dpll_solver();
    tmgr = env->get_term_manager();
    logger = env->get_logger();
    printer = std::make_unique<SmtLib2TermPrinter>(tmgr, &config->printer, "",
                                                   "", true, nullptr);
    strategy = static_cast<std::uint32_t>(config->dpll.opt_strategy);
    verbose = config->dpll.opt_verbose;
    // A configured 0 becomes 1. With 0 the test `unsat_pivots >= max_consecutive` would hold from
    // the start, and strategies 1 and 2 would never take a binary step.
    max_consecutive = std::max(1u, config->dpll.bin_max_consecutive);
  }
  status = unknown;
  step = linear;
  unsat_pivots = 0;
  started = false;
  stats.reset(dpll);
  sat_step_limit = 0;
  sat_step_base = 0;
  candidate_valid = false;
  for (CachedLit& c : step_lits) c = CachedLit();
  reset_model();
}

void OptSearch::reset() { init(); }

void OptSearch::reset(iterator begin, iterator end) {
  for (auto it = begin; it != end; ++it) (*it)->reset();
}

bool OptSearch::search_should_start() const {
  return !started && status == unknown;
}

// A search that ended with `unsat` counts as progress too; use `search_was_sat` to ask for a
// solution.
bool OptSearch::search_had_some_progress() const { return status != unknown; }

bool OptSearch::search_was_sat() const {
  return status == sat_partial || status == sat_approx || status == sat_optimal;
}

bool OptSearch::search_should_continue() const {
  if (!started) return false;
  // The first model is sought whatever the limit on satisfiable steps; the limit matters only once
  // there is a solution to fall back on.
  if (status == unknown) return true;
  if (status != sat_partial) return false;
  if (hold_at_strict && value_is_strict(optimum)) return false;
  return sat_step_limit == 0 ||
         stats.get_sat_search_steps() - sat_step_base < sat_step_limit;
}

// The limit counts from this call, not from the start of the search: with 5 satisfiable steps done
// and n = 3, the search stops continuing at 8. Passing 0 lifts the limit.
void OptSearch::search_impose_limit_on_sat_steps(unsigned long n) {
  sat_step_limit = n;
  sat_step_base = stats.get_sat_search_steps();
}

// ---- Step choice and terms ----

OptSearch::search_step OptSearch::propose_by_strategy() {
  // Strategy 0 is purely linear. Strategy 1 also stays linear until a linear step has been
  // satisfiable, while strategy 2 asks the subclass's heuristic. Both force a linear step after
  // `max_consecutive` refuted pivots in a row; a satisfiable step sets that count back to 0. Other
  // values try a pivot at every step.
  switch (strategy) {
    case 0:
      return linear;
    case 1:
      if (unsat_pivots >= max_consecutive || !stats.has_sat_linear_step())
        return linear;
      break;
    case 2:
      if (unsat_pivots >= max_consecutive ||
          adaptive_heuristic_requires_linear_step())
        return linear;
      break;
    default:
      break;
  }
  // Without a pivot there is nothing to bisect, so even a strategy that prefers binary steps falls
  // back to a linear one.
  return compute_pivot() ? binary : linear;
}

const Term_* OptSearch::search_get_linear_step_term(bool previous) const {
  // The previous cut needs two satisfiable steps, because after the first one there is no earlier
  // optimum to compare with.
  if (stats.get_sat_search_steps() < (previous ? 2u : 1u))
    return tmgr->get_true_term();
  if (has_reached_goal()) return tmgr->get_false_term();
  return make_better_than_optvalue(previous);
}

const Term_* OptSearch::search_get_binary_step_term(bool flag) const {
  if (step != binary) return tmgr->get_true_term();
  return make_better_than_pivot(flag);
}

// Constant cuts have no literal: both true and false give `lit_Undef`, so a caller that must tell
// "no cut yet" from "goal reached" has to look at the term. A leading negation is moved into the
// sign of the literal, so a cut and its negation share one variable.
Lit OptSearch::term_to_lit(const Term_* t) const {
  if (t == nullptr || dpll == nullptr) return lit_Undef;
  const Symbol* s = t->get_symbol();
  if (s == tmgr->get_true_symbol() || s == tmgr->get_false_symbol())
    return lit_Undef;
  bool negated = false;
  if (s == tmgr->get_not_symbol()) {
    t = t->get_child(0);
    negated = true;
  }
  int v = -1;
  // A cut may be the only place where the cost term occurs: its atom
  // counts as the problem's, so the model gives the term its value.
  if (dpll->make_proxy(t, &v)) dpll->set_problem_var(v, true);
  return Lit(v, negated);
}

// The proxy is made once and reused until a model is accepted, the search is reset or
// `forget_step_lits` is called. An undefined literal is cached as well, which is right before the
// first model, since accepting that model empties the current slot.
Lit OptSearch::search_get_linear_step_lit(bool previous) {
  CachedLit& c = step_lits[previous ? lin_previous : lin_current];
  if (!c.valid) {
    c.lit = term_to_lit(search_get_linear_step_term(previous));
    c.valid = true;
  }
  return c.lit;
}

Lit OptSearch::search_get_binary_step_lit(bool flag) {
  CachedLit& c = step_lits[flag ? bin_variant : bin_cut];
  if (!c.valid) {
    c.lit = term_to_lit(search_get_binary_step_term(flag));
    c.valid = true;
  }
  return c.lit;
}

// The cut that asked for better than the old optimum becomes the previous cut, and the emptied
// slot is refilled on demand from the new optimum. Copy before clearing, or the old literal is
// lost.
void OptSearch::shift_linear_cache() {
  step_lits[lin_previous] = step_lits[lin_current];
  step_lits[lin_current] = CachedLit();
}

// ---- Bookkeeping halves ----

void OptSearch::do_search_start() {
  stats.search_start();
  started = true;
}

void OptSearch::do_search_step_start(search_step kind) {
  step = kind;
  if (kind == linear)
    stats.linear_step();
  else
    stats.binary_step();
  // The pivot may differ from that of the last step, so the binary cuts are made anew. The linear
  // ones stay, as starting a step does not change the best value.
  step_lits[bin_cut] = CachedLit();
  step_lits[bin_variant] = CachedLit();
}

void OptSearch::do_search_step_unsat() {
  stats.search_end();
  // No better value exists. If a solution was found earlier it is therefore optimal; otherwise the
  // problem itself has none. This must not be used for a refuted pivot, which only rules out part
  // of the interval.
  status = status == sat_partial ? sat_optimal : unsat;
  if (verbose) log_search_terminated();
}

void OptSearch::do_search_step_sat() {
  // Only the first model changes the status; later ones improve the value while the search stays
  // `sat_partial`.
  if (status == unknown) {
    stats.search_is_sat(true);
    status = sat_partial;
  } else {
    stats.search_is_sat(false);
  }
  if (step == linear)
    stats.linear_step_sat();
  else
    stats.binary_step_sat();
  unsat_pivots = 0;
  shift_linear_cache();
}

void OptSearch::do_check_termination() {
  // Ends a search whose goal is reached without a further check. The threshold is tested first, so
  // a search stopped by it reports `sat_approx` rather than claiming an optimum.
  if (status != sat_partial || !has_reached_goal()) return;
  stats.search_end();
  status = abs_threshold_condition() ? sat_approx : sat_optimal;
  if (verbose) log_search_terminated();
}

// ---- Models ----

void OptSearch::reset_model() {
  // The search holds one reference to its model. Clearing the pointer afterwards lets this be
  // called repeatedly without releasing twice.
  if (model != nullptr) model->release();
  model = nullptr;
}

// The old model is dropped before the new one is built, so none remains if building yields null.
// The handler runs last and can already read the new model through `get_model`; its answer is
// ignored here.
void OptSearch::store_model(bool rebuild_model) {
  reset_model();
  if (opt_env == nullptr) return;
  model = opt_env->build_model_store(rebuild_model);
  if (model != nullptr && partial_model_handler != nullptr)
    (*partial_model_handler)(this);
}

void OptSearch::set_partial_model_handler(OptModelFoundHook* h, iterator begin,
                                          iterator end) {
  for (auto it = begin; it != end; ++it) (*it)->set_partial_model_handler(h);
}

void OptSearch::distribute_modelstore_values(iterator begin, iterator end,
                                             bool rebuild_model,
                                             bool skip_self) {
  if (opt_env == nullptr) return;
  ModelStore* store = opt_env->build_model_store(rebuild_model);
  try {
    for (auto it = begin; it != end; ++it) {
      OptSearch* s = *it;
      if (s == this && skip_self) continue;
      if (!s->search_should_continue()) continue;
      // A search that already has a solution takes the model only if its linear cut is true in it,
      // that is, if the model improves its value. A search without a solution takes whatever value
      // the model gives.
      if (s->search_was_sat()) {
        const Lit l = s->search_get_linear_step_lit(false);
        if (l == lit_Undef || !dpll->is_true(l)) continue;
      }
      const Term_* v = store->get_value(s->get_objective()->cost_term);
      if (v == nullptr) continue;
      // The candidate must be stored first, since `search_step_sat` accepts or rejects that stored
      // value.
      s->candidate_optimum_store(v);
      s->search_step_sat(false);
    }
  } catch (...) {
    // The reference from `build_model_store` belongs to this function, so it is dropped on the
    // exceptional path as well as on the normal one.
    store->release();
    throw;
  }
  store->release();
}

// ---- Texts and log lines ----

std::string OptSearch::print_term(const Term_* t) {
  std::ostringstream out;
  printer->print_atom(out, t, true);
  return out.str();
}

std::string OptSearch::label() { return print_term(objective->cost_term); }

std::string OptSearch::obj_fun() { return print_term(objective->term); }

std::string OptSearch::interval_to_str() {
  return "[ " + value_to_str(lower) + ", " + value_to_str(upper) + " ]";
}

// With the term x, value 5 and interval 0 to 5, a partial search gives " (x 5), partial search,
// range: [ 0, 5 ]" and an optimal one just " (x 5)".
std::string OptSearch::to_str() {
  std::string value;
  std::string note;
  bool interval = false;
  switch (status) {
    case unknown:
      value = "unknown";
      interval = true;
      break;
    case sat_partial:
      value = value_to_str(optimum);
      note = "partial search";
      interval = true;
      break;
    case sat_approx:
      value = value_to_str(optimum);
      note = "interval threshold";
      interval = true;
      break;
    case sat_optimal:
      value = value_to_str(optimum);
      break;
    case unsat:
      value = "unsat";
      break;
  }
  std::string out = " (" + print_term(objective->term) + " " + value + ")";
  if (!note.empty()) out += ", " + note;
  if (interval) out += ", range: " + interval_to_str();
  return out + "\n";
}

// The parenthesis is left open on purpose: each text given to `log_line` starts with ")" to close
// it, as in "# obj(x) - linear step: 3".
std::string OptSearch::head() {
  return "# " + log_additional_info() + "obj(" + label();
}

void OptSearch::log_line(const std::string& text) {
  *logger << loglevel(0) << head() << text << endlog;
}

void OptSearch::log_search_start() {
  *logger << loglevel(0) << flushlog;
  log_line(") := " + obj_fun());
  log_line(") - search start: " + interval_to_str());
}

void OptSearch::log_search_step_start() {
  *logger << loglevel(0) << flushlog;
  if (step == linear)
    log_line(") - linear step: " +
             std::to_string(stats.get_lin_search_steps()));
  else
    log_line(") - binary step: " +
             std::to_string(stats.get_bin_search_steps()));
}

void OptSearch::log_search_step_learn_pivot(const Term_* pivot_cut) {
  *logger << loglevel(0) << flushlog;
  log_line(") - pivot: " + print_term(pivot_cut));
}

// A refuted step moves the bound on the side the goal heads for: nothing smaller exists when
// minimising, nothing larger when maximising.
void OptSearch::log_search_step_unsat() {
  if (objective->goal == Objective::minimize)
    log_update_lower_bound();
  else if (objective->goal == Objective::maximize)
    log_update_upper_bound();
}

void OptSearch::log_search_step_sat() {
  *logger << loglevel(0) << flushlog;
  log_line(") -  new: " + value_to_str(optimum));
}

void OptSearch::log_search_terminated() {
  // Indexed by `search_status`, so the order must follow the enumerators.
  static const char* const words[] = {"unknown", "sat_partial", "sat_approx",
                                      "sat_optimal", "unsat"};
  *logger << loglevel(0) << flushlog;
  log_line(std::string(") - search end: ") + words[status]);
}

void OptSearch::log_update_lower_bound() {
  *logger << loglevel(0) << flushlog;
  log_line(") -  update lower: " + interval_to_str());
}

void OptSearch::log_update_upper_bound() {
  *logger << loglevel(0) << flushlog;
  log_line(") -  update upper: " + interval_to_str());
}

}  // namespace drvk::opt
