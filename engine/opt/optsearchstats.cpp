/*
 * Measures a search by differences from the clock and engine readings taken in search_start, which
 * therefore has to run before the other measuring calls.
 */
#include "engine/opt/optsearchstats.h"

#include "engine/utils/rusage.h"

namespace drvk::opt {

void OptSearchStats::reset(DpllSolver* d) {
  *this = OptSearchStats();
  dpll = d;
}

DpllSolver::Stats OptSearchStats::sample() const {
  return dpll != nullptr ? dpll->get_stats() : DpllSolver::Stats();
}

void OptSearchStats::search_start() {
  dpll_start = sample();
  time_start = get_cpu_time_sec();
}

// With the first model at 2 s and the latest at 5 s, time_sat is 2 and time_optimization 3; an end
// at 9 s leaves 4 for certification.
void OptSearchStats::search_is_sat(bool first) {
  const double t = get_cpu_time_sec() - time_start;
  if (first)
    time_sat = t;
  else
    time_optimization = t - time_sat;
  dpll_last = sample();
}

void OptSearchStats::search_end() {
  time_certification =
      get_cpu_time_sec() - time_start - time_optimization - time_sat;
  mem_used = get_mem_used_bytes();
  dpll_last = sample();
}

double OptSearchStats::get_time_since_start() const {
  return get_cpu_time_sec() - time_start;
}

}  // namespace drvk::opt
