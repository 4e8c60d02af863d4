/*
 * Holds the counters and clock readings from which a search reports its progress and cost. The
 * search drives it: reset names the SAT engine, search_start fixes the baseline, search_is_sat
 * runs at a model and search_end closes the record. The step methods only count. The engine
 * figures come from two stored samples, dpll_start and dpll_last, so their getters do not query
 * the engine.
 */
#pragma once

#include <cstdint>

#include "engine/dpll/dpllsolver.h"

namespace drvk::opt {

// The step counts, processor times and SAT-engine effort of one objective
// search. The three times split the search: to the first model, from it to
// the latest model, and from there to the end. The SAT engine's statistics
// are sampled at the start, at each satisfiable step and at the end.
class OptSearchStats {
 public:
  OptSearchStats() = default;
  virtual ~OptSearchStats() = default;

  // Everything zero; samples `dpll` (not owned; may be null) from now on.
  void reset(DpllSolver* dpll);

  void search_start();
  void search_is_sat(bool first);
  void search_end();
  // A step adds to its own kind and to the total, so search_steps stays the sum of linear and
  // binary steps. Success is counted apart, by the matching _sat method.
  void linear_step() { ++lin_search_steps, ++search_steps; }
  void binary_step() { ++search_steps, ++bin_search_steps; }
  void linear_step_sat() { ++sat_lin_search_steps; }
  void binary_step_sat() { ++sat_bin_search_steps; }

  bool has_sat_linear_step() const { return sat_lin_search_steps != 0; }
  bool has_sat_binary_step() const { return sat_bin_search_steps != 0; }
  std::uint64_t get_search_steps() const { return search_steps; }
  std::uint64_t get_bin_search_steps() const { return bin_search_steps; }
  std::uint64_t get_lin_search_steps() const { return lin_search_steps; }
  std::uint64_t get_sat_search_steps() const {
    return sat_lin_search_steps + sat_bin_search_steps;
  }
  std::uint64_t get_sat_bin_search_steps() const {
    return sat_bin_search_steps;
  }
  std::uint64_t get_sat_lin_search_steps() const {
    return sat_lin_search_steps;
  }

  // The plain getters give the engine's running totals at the latest sample, which can include
  // work done before this search.
  std::uint64_t get_restarts() const { return dpll_last.restarts; }
  std::uint64_t get_decisions() const { return dpll_last.decisions; }
  std::uint64_t get_random_decisions() const {
    return dpll_last.random_decisions;
  }
  std::uint64_t get_propagations() const { return dpll_last.propagations; }
  std::uint64_t get_theory_propagations() const {
    return dpll_last.theory_propagations;
  }
  std::uint64_t get_watch_visits() const {
    return dpll_last.watched_clauses_visited;
  }
  std::uint64_t get_binary_watch_visits() const {
    return dpll_last.binary_watched_clauses_visited;
  }
  std::uint64_t get_conflicts() const { return dpll_last.conflicts; }
  std::uint64_t get_theory_conflicts() const {
    return dpll_last.theory_conflicts;
  }

  // The delta getters subtract the baseline: 120 restarts at the last sample and 100 at the start
  // give 20. The values are unsigned, so read them once search_is_sat or search_end has refreshed
  // dpll_last after search_start.
  std::uint64_t get_delta_restarts() const {
    return dpll_last.restarts - dpll_start.restarts;
  }
  std::uint64_t get_delta_decisions() const {
    return dpll_last.decisions - dpll_start.decisions;
  }
  std::uint64_t get_delta_random_decisions() const {
    return dpll_last.random_decisions - dpll_start.random_decisions;
  }
  std::uint64_t get_delta_propagations() const {
    return dpll_last.propagations - dpll_start.propagations;
  }
  std::uint64_t get_delta_theory_propagations() const {
    return dpll_last.theory_propagations - dpll_start.theory_propagations;
  }
  std::uint64_t get_delta_watch_visits() const {
    return dpll_last.watched_clauses_visited -
           dpll_start.watched_clauses_visited;
  }
  std::uint64_t get_delta_binary_watch_visits() const {
    return dpll_last.binary_watched_clauses_visited -
           dpll_start.binary_watched_clauses_visited;
  }
  std::uint64_t get_delta_conflicts() const {
    return dpll_last.conflicts - dpll_start.conflicts;
  }
  std::uint64_t get_delta_theory_conflicts() const {
    return dpll_last.theory_conflicts - dpll_start.theory_conflicts;
  }

  double get_time_since_start() const;
  // After search_end the three parts add up to the time since search_start; until then the
  // certification part is still zero.
  double get_time_global() const {
    return time_sat + time_optimization + time_certification;
  }
  double get_time_sat() const { return time_sat; }
  double get_time_optimization() const { return time_optimization; }
  double get_time_certification() const { return time_certification; }
  // Divides bytes by 1024 * 1024, so 3145728 gives 3.0. The figure stays 0 until search_end reads
  // the memory use.
  double get_mb_memory() const {
    return static_cast<double>(mem_used) / 1048576.0;
  }

 private:
  // Without an engine this yields a default Stats, so a search can be timed and its steps counted
  // all the same.
  DpllSolver::Stats sample() const;

  DpllSolver::Stats dpll_start;
  DpllSolver::Stats dpll_last;
  double time_start = 0;
  double time_sat = 0;
  double time_optimization = 0;
  double time_certification = 0;
  std::uint64_t search_steps = 0;
  std::uint64_t bin_search_steps = 0;
  std::uint64_t lin_search_steps = 0;
  std::uint64_t sat_bin_search_steps = 0;
  std::uint64_t sat_lin_search_steps = 0;
  std::uint64_t mem_used = 0;
  DpllSolver* dpll = nullptr;
};

}  // namespace drvk::opt
