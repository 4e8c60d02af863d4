// Interval propagation through one floating-point operation: the
// constraint (fp.lt (op RNE x y) c) checked against boxes of x and y, in
// binary64 (native values) and in an 11:60 format (values of any width);
// propagations per second, each propagation one projection that narrowed
// an interval.

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "engine/terms/termmanager.h"
#include "engine/theory/fp/fpicdomain.h"
#include "engine/theory/fp/fpicp.h"
#include "engine/theory/fp/fpictrail.h"

namespace {

using drvk::IEEEFloat;
using drvk::QNumber;
using drvk::Term_;
using drvk::TermManager;

using Op = std::function<const Term_*(TermManager&, const Term_* rm,
                                      const Term_* x, const Term_* y)>;

// Times interval propagation on one fixed box, x in [1, 5] and y in [2, 9], under the constraint
// that the result of an operation is less than 7. This helper turns small integers into floats of
// the chosen format for the bounds and the constant. BM_Projection builds the constraint and the
// box once, then checks a fresh copy of the box on each pass while one stats object gathers the
// propagations of all passes.
IEEEFloat value(long v, IEEEFloat::format f) {
  return IEEEFloat::from_number(QNumber(v), f, IEEEFloat::ROUND_EVEN);
}

void BM_Projection(benchmark::State& state, Op op, unsigned e, unsigned m) {
  TermManager mgr;
  const drvk::Type* t = mgr.get_fp_type(e, m);
  const IEEEFloat::format f(e, m);
  auto var = [&](const char* name) {
    return mgr.make_constant(mgr.make_symbol(name, t));
  };
  const Term_* x = var("x");
  const Term_* y = var("y");
  const Term_* c = mgr.make_fp_bits_number(value(7, f).get_bits(), e, m);
  const drvk::fp::FpTLitConstraint constraint(drvk::TheoryLit(
      mgr.make_fp_lt(op(mgr, mgr.make_fprounding_even(), x, y), c), false));
  drvk::fp::FpIntervalDomain domain(&mgr);
  drvk::fp::FpIcp icp(nullptr, domain, true, 1);
  drvk::fp::FpIcp::stats stats;
  icp.set_stats(&stats);
  drvk::fp::FpValueElement base;
  base[x].init(&mgr, x);
  // With add, x + y < 7 and y >= 2 leave x below 5, and x >= 1 leaves y below 6. With div the
  // largest quotient is 5 / 2 = 2.5, so the constraint holds all over the box and tells nothing
  // new about x or y.
  base[x].lower() = value(1, f);
  base[x].upper() = value(5, f);
  base[y].init(&mgr, y);
  base[y].lower() = value(2, f);
  base[y].upper() = value(9, f);
  for (auto _ : state) {
    // The copy makes each check start from the full box; on an element that was already narrowed
    // there would be less left to propagate.
    drvk::fp::FpValueElement elem = base;
    benchmark::DoNotOptimize(icp.check_sat(elem, constraint, 0, false));
  }
  state.counters["propagations/s"] = benchmark::Counter(
      static_cast<double>(stats.propagations), benchmark::Counter::kIsRate);
  state.counters["checks/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

const bool registered = [] {
  const std::pair<const char*, Op> ops[] = {
      {"add", [](TermManager& g, const Term_* r, const Term_* a,
                 const Term_* b) { return g.make_fp_add(r, a, b); }},
      {"mul", [](TermManager& g, const Term_* r, const Term_* a,
                 const Term_* b) { return g.make_fp_mul(r, a, b); }},
      {"div", [](TermManager& g, const Term_* r, const Term_* a,
                 const Term_* b) { return g.make_fp_div(r, a, b); }}};
  // Both formats have 11 exponent bits and so the same range; 1 + 11 + 60 = 72 bits no longer fit
  // a double.
  const struct {
    const char* name;
    unsigned e, m;
  } formats[] = {{"binary64", 11, 52}, {"fp11_60", 11, 60}};
  for (const auto& [name, op] : ops)
    for (const auto& fmt : formats)
      benchmark::RegisterBenchmark(
          (std::string("ICP/") + name + "/" + fmt.name).c_str(),
          [op = op, fmt](benchmark::State& s) {
            // op and fmt are copies held by the lambda, because the arrays they come from are gone
            // once the initializer returns.
            BM_Projection(s, op, fmt.e, fmt.m);
          });
  return true;
}();

}  // namespace
