// The classifier's purity walks and mixed-term test on doubling ladders
// t_{k+1} = f(t_k, t_k) of depth 20 to 40: each distinct sub-term is looked
// at once, so the time grows linearly with the depth, not with 2^depth.

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/config/configuration.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/proofs/classifier.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"

namespace {

using namespace drvk;

void BM_LadderPurity(benchmark::State& state) {
  Configuration cfg;
  TermManager m;
  DpllSolver dpll(&cfg.dpll, &m);
  itp::AtomClassifier c;
  c.dpll = &dpll;
  const Type* u = m.get_simple_type("U", false);
  const Term_* x = m.make_constant(m.make_symbol("x", u));
  const Term_* y = m.make_constant(m.make_symbol("y", u));
  const Symbol* f = m.make_symbol("f", m.get_function_type({u, u}, u));
  // f and x in group 0, so the whole ladder is walked.
  int v = -1, w = -1;
  dpll.make_proxy(m.make_equal(m.make_term(f, {x, x}), y), &v);
  dpll.make_proxy(m.make_equal(y, y), &w);
  c.new_group_index();
  c.new_group_index();
  c.add_atom(v, 0);
  c.add_atom(w, 1);
  c.set_A_groups({0});
  const Term_* t = x;
  for (int i = 0; i < state.range(0); ++i) t = m.make_term(f, {t, t});
  for (auto _ : state) {
    benchmark::DoNotOptimize(c.get_term_status(t));
    benchmark::DoNotOptimize(c.term_is_mixed(t));
  }
  state.counters["depth"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_LadderPurity)->DenseRange(20, 40, 10);

}  // namespace
