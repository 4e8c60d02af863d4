// Encodes one floating-point operation, (= r (op rm x y)) over fresh
// variables with a rounding-mode variable (all four roundings in the
// circuit), and bit-blasts it in the three modes, binary32 and binary64:
// time per encoding and the variables and clauses it makes (side
// conditions included), the clauses per floating-point operation; "lt" is
// (ite (fp.lt x y) x y).

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/bv/bveagerinterface.h"
#include "engine/theory/bv/clausesink.h"
#include "engine/theory/fp/fpbvencoder.h"

namespace {

using drvk::Configuration;
using drvk::Term_;
using drvk::TermManager;
using drvk::bv::BvLit;

// Measures how long one floating-point equation takes to become clauses, and how many variables
// and clauses come out. BM_FpOperation builds the term once, then on each pass encodes it to
// bit-vectors and bit-blasts the result into a CountSink, which keeps totals instead of the
// clauses. The side conditions are known only after the encoding, so they are bit-blasted second,
// into the same sink. The constant at the end registers one benchmark for each operation, format
// and mode during static initialization.
class CountSink : public drvk::bv::ClauseSink {
 public:
  // The first atom is 2 and the next 3, so vars equals the number of atoms handed out.
  BvLit new_atom() override { return ++vars + 1; }
  bool get_proxy(const Term_*, BvLit*) override { return false; }
  // Counts the clause pending in lits unless it holds l_true, since such a clause constrains
  // nothing. lits is emptied either way, or the next clause would inherit these literals.
  void add_clause() override {
    bool satisfied = false;
    for (BvLit l : lits) satisfied = satisfied || l == drvk::bv::l_true;
    if (!satisfied) ++clauses;
    lits.clear();
  }
  long vars = 0;
  long clauses = 0;
};

// m leaves out the hidden leading bit: binary32 is {8, 23}, and 1 + 8 + 23 = 32 with the sign.
struct Format {
  unsigned e, m;
};

using Op = std::function<const Term_*(TermManager&, const Term_* rm,
                                      const Term_* x, const Term_* y)>;

void BM_FpOperation(benchmark::State& state, Op op, Format f, int mode) {
  Configuration cfg;
  cfg.theory.fp.bv.bit_blast_mode = mode;
  TermManager mgr;
  const drvk::Type* t = mgr.get_fp_type(f.e, f.m);
  auto var = [&](const char* name, const drvk::Type* ty) {
    return mgr.make_constant(mgr.make_symbol(name, ty));
  };
  const Term_* rm = var("rm", mgr.get_fprounding_type());
  const Term_* atom =
      mgr.make_equal(var("r", t), op(mgr, rm, var("x", t), var("y", t)));
  CountSink counts;
  double seconds = 0;
  long runs = 0;
  for (auto _ : state) {
    // Target, encoder, clausifier and sink are new on each pass, so nothing they hold can shorten
    // the next pass or add to its counts.
    TermManager target;
    drvk::fp::FpBvEncoder enc(&mgr, &target, &cfg.theory.fp);
    std::unique_ptr<drvk::bv::WordClausifierInterface> bb(
        drvk::bv::make_word_clausifier(&target, &cfg.theory.fp.bv));
    CountSink sink;
    std::vector<const Term_*> side;
    // The clock starts after the setup above, so ours_s leaves that out, while the library's own
    // time per iteration includes it.
    const auto t0 = std::chrono::steady_clock::now();
    const Term_* e = enc.get_bv_encoding(atom, &side);
    benchmark::DoNotOptimize(bb->bit_blast(e, &sink));
    for (const Term_* s : side)
      benchmark::DoNotOptimize(bb->bit_blast(s, &sink));
    seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
            .count();
    ++runs;
    counts = sink;
  }
  state.counters["vars"] = static_cast<double>(counts.vars);
  state.counters["clauses"] = static_cast<double>(counts.clauses);
  state.counters["ours_s"] = seconds / static_cast<double>(runs);
}

const bool registered = [] {
  using TM = TermManager;
  auto binary = [](const Term_* (TM::*make)(const Term_*, const Term_*,
                                            const Term_*)) -> Op {
    // make is captured by value because it is a parameter of binary, which has returned by the
    // time the Op runs.
    return [make](TM& m, const Term_* rm, const Term_* x, const Term_* y) {
      return (m.*make)(rm, x, y);
    };
  };
  const std::pair<const char*, Op> ops[] = {
      {"add", binary(&TM::make_fp_add)},
      {"mul", binary(&TM::make_fp_mul)},
      {"div", binary(&TM::make_fp_div)},
      {"sqrt", [](TM& m, const Term_* rm, const Term_* x,
                  const Term_*) { return m.make_fp_sqrt(rm, x); }},
      {"roundToIntegral",
       [](TM& m, const Term_* rm, const Term_* x, const Term_*) {
         return m.make_fp_round_to_int(rm, x);
       }},
      {"lt",
       [](TM& m, const Term_*, const Term_* x, const Term_* y) {
         return m.make_term_ite(m.make_fp_lt(x, y), x, y);
       }},
  };
  const std::pair<const char*, Format> formats[] = {{"binary32", {8, 23}},
                                                    {"binary64", {11, 52}}};
  // Makes 6 * 2 * 3 = 36 benchmarks, with names such as add/binary32/mode0.
  for (const auto& [name, op] : ops)
    for (const auto& [fname, f] : formats)
      for (int mode = 0; mode < 3; ++mode)
        benchmark::RegisterBenchmark(
            (std::string(name) + "/" + fname + "/mode" + std::to_string(mode))
                .c_str(),
            BM_FpOperation, op, f, mode)
            ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
