// Scaling of the simplex outside pivoting: build_model over n variables
// with distinct values (each also under a disequality it satisfies), and n
// told bounds on one variable, pushed tighter and tighter, checked and
// popped. The fitted complexity should stay linear (or n log n).

#include <benchmark/benchmark.h>

#include "engine/theory/la/solver.h"

namespace {

using drvk::QNumber;
using drvk::la::DNumber;
using drvk::la::Equation;
using drvk::la::Solver;

// x_i in (i, i + 1] with x_i != i + 1/(i + 1), and s = x_1 + ... + x_n.
void BM_BuildModel(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Solver s(false, 0);
  Equation sum;
  sum.basic = n + 1;
  for (int i = 1; i <= n; ++i) {
    s.tell_lower_bound(3 * i, i, DNumber(QNumber(i), QNumber(1)));
    s.tell_upper_bound(3 * i + 1, i, DNumber(QNumber(i + 1)));
    s.tell_diseq_bound(3 * i + 2, i,
                       DNumber(QNumber(i) + QNumber(1) / QNumber(i + 1)));
    sum.entries.emplace_back(i, QNumber(1));
  }
  s.tell_equation(1, sum);
  for (int id = 3; id <= 3 * n + 2; ++id) {
    if (!s.push_constraint(id)) state.SkipWithError("push failed");
  }
  if (!s.check()) state.SkipWithError("unsat");
  for (auto _ : state) {
    s.build_model();
    benchmark::DoNotOptimize(s.get_model_value(n));
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_BuildModel)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// x <= n, x <= n - 1, ..., x <= 1 and x >= 0 on one variable with a row
// y = x + z over it, with implications on: push all, check, pop all.
void BM_BoundsOnOneVariable(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Solver s(false, 0);
  s.deduction_level_ = 2;
  Equation row;
  row.basic = 3;
  row.entries = {{1, QNumber(1)}, {2, QNumber(1)}};
  s.tell_equation(1, row);
  for (int i = 1; i <= n; ++i) {
    s.tell_upper_bound(i, 1, DNumber(QNumber(n + 1 - i)));
  }
  s.tell_lower_bound(n + 1, 1, DNumber(QNumber(0)));
  s.tell_upper_bound(n + 2, 3, DNumber(QNumber(n)));
  for (auto _ : state) {
    for (int id = 1; id <= n + 2; ++id) s.push_constraint(id);
    if (!s.check()) state.SkipWithError("unsat");
    s.implications_head_ = s.implications_.size();
    while (s.constraint_stack_size() != 0) s.pop_constraint();
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_BoundsOnOneVariable)
    ->RangeMultiplier(10)
    ->Range(10, 10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
