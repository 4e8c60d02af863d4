// Bit-blasts adders, multipliers, dividers, barrel shifters, comparator
// chains and random mixed terms at 32 and 64 bits in the three modes (0 the
// word clausifier, 1 the graph with gates, 2 the graph with cuts) and runs
// z3's bit-blasting tactic (simplify, bit-blast, tseitin-cnf) on the same
// atom as SMT-LIB text. Counters: our time per bit-blast, clauses per
// second, variables and clauses; z3's tactic time (see run_z3) and the
// clauses of the goal it prints; the ratios ours / z3 of time and of
// clauses.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/bv/aigwordclausifier.h"
#include "engine/theory/bv/wordclausifier.h"
#include "tests/engine/theory/bv/bvreference.h"

namespace {

using drvk::Configuration;
using drvk::Term_;
using drvk::TermManager;
using drvk::bv::BvLit;

// Counts the atoms and the clauses that a real sink would keep.
class CountSink : public drvk::bv::ClauseSink {
 public:
  BvLit new_atom() override { return ++vars + 1; }
  bool get_proxy(const Term_*, BvLit*) override { return false; }
  void add_clause() override {
    bool satisfied = false;
    for (BvLit l : lits) satisfied = satisfied || l == drvk::bv::l_true;
    if (!satisfied) ++clauses;
    lits.clear();
  }
  long vars = 0;
  long clauses = 0;
};

// An atom over fresh variables with its SMT-LIB text.
struct Problem {
  const Term_* atom;
  std::string smt2;
};

using Builder = std::function<Problem(TermManager&, unsigned)>;

// The variables, and p, the literal that stands for the atom: like our
// bit-blasters, z3 then encodes both directions of p <-> atom.
std::string declare(unsigned w, int n) {
  std::string s = "(declare-fun p () Bool)\n";
  for (int i = 0; i < n; ++i)
    s += "(declare-fun x" + std::to_string(i) + " () (_ BitVec " +
         std::to_string(w) + "))\n";
  return s;
}

std::vector<const Term_*> vars(TermManager& m, unsigned w, int n) {
  std::vector<const Term_*> v;
  for (int i = 0; i < n; ++i)
    v.push_back(
        m.make_named_variable("x" + std::to_string(i), m.get_bv_type(w)));
  return v;
}

// (= (op x0 x1) x2)
Builder binary(const char* name,
               const Term_* (TermManager::*make)(const Term_*, const Term_*)) {
  return [=](TermManager& m, unsigned w) {
    auto v = vars(m, w, 3);
    return Problem{
        m.make_equal((m.*make)(v[0], v[1]), v[2]),
        declare(w, 3) + "(assert (= p (= (" + name + " x0 x1) x2)))\n"};
  };
}

// x0 <s x1 <u x2 <s ... over eight variables.
Problem comparator_chain(TermManager& m, unsigned w) {
  auto v = vars(m, w, 8);
  const Term_* acc = nullptr;
  std::string text = "(and";
  for (int i = 0; i + 1 < 8; ++i) {
    const bool s = i % 2 == 0;
    const Term_* c =
        s ? m.make_bv_slt(v[i], v[i + 1]) : m.make_bv_ult(v[i], v[i + 1]);
    acc = acc == nullptr ? c : m.make_and(acc, c);
    text += std::string(" (") + (s ? "bvslt" : "bvult") + " x" +
            std::to_string(i) + " x" + std::to_string(i + 1) + ")";
  }
  std::string nested = text;  // the engine's AND is binary; z3 takes n-ary
  return Problem{acc, declare(w, 8) + "(assert (= p " + nested + ")))\n"};
}

Problem random_mixed(TermManager& m, unsigned w) {
  std::mt19937_64 rng(w);
  drvk::bv::testing::RandomTerms gen{m, w, rng, vars(m, w, 3)};
  auto a = gen.make(3);
  auto b = gen.make(3);
  return Problem{
      m.make_equal(a.first, b.first),
      declare(w, 3) + "(assert (= p (= " + a.second + " " + b.second + ")))\n"};
}

struct Z3Result {
  double seconds = 0;
  long clauses = 0;
};

double run_seconds(const std::string& path, std::string* out) {
  const auto t0 = std::chrono::steady_clock::now();
  const std::string cmd = "z3 -smt2 " + path;
  if (std::FILE* in = popen(cmd.c_str(), "r")) {
    char buf[1 << 16];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
      if (out != nullptr) out->append(buf, n);
    pclose(in);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
      .count();
}

void write_file(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

// z3's tactic time: the tactic applied k times in one run without printing
// its goal, minus a run that only reads the script, divided by k; k grows
// until the difference stands well above the noise of starting z3, and the
// final runs are the best of three. The clauses come from one printed run.
Z3Result run_z3(const std::string& smt2, const std::string& key) {
  static std::map<std::string, Z3Result> done;
  auto it = done.find(key);
  if (it != done.end()) return it->second;
  const std::string head = "(set-logic QF_BV)\n" + smt2;
  const std::string tactic = "(apply (then simplify bit-blast tseitin-cnf)";
  const std::string path = "/tmp/bench_bitblast_" + key + ".smt2";
  const std::string parse = "/tmp/bench_bitblast_" + key + "_parse.smt2";
  write_file(path, head + tactic + ")\n");
  write_file(parse, head);
  Z3Result r;
  std::string goal;
  run_seconds(path, &goal);
  auto repeated = [&](int k) {
    std::string text = head;
    for (int i = 0; i < k; ++i) text += tactic + " :print false)\n";
    write_file(path, text);
  };
  const double start = run_seconds(parse, nullptr);
  int k = 1;
  for (;;) {
    repeated(k);
    const double spent = run_seconds(path, nullptr) - start;
    if (spent >= 0.3 || k >= 4096) break;
    k *= spent > 0.03 ? std::max(2, static_cast<int>(0.4 / spent)) : 8;
    k = std::min(k, 4096);
  }
  double best = 1e30, best_parse = start;
  for (int i = 0; i < 3; ++i) {
    best = std::min(best, run_seconds(path, nullptr));
    best_parse = std::min(best_parse, run_seconds(parse, nullptr));
  }
  r.seconds = std::max(best - best_parse, 1e-6) / k;
  // Each formula of the goal is one line indented by two blanks.
  std::size_t pos = 0;
  while ((pos = goal.find("\n  ", pos)) != std::string::npos) {
    pos += 3;
    if (pos < goal.size() && goal[pos] != ' ' && goal[pos] != ':') ++r.clauses;
  }
  std::remove(path.c_str());
  std::remove(parse.c_str());
  done[key] = r;
  return r;
}

void BM_BitBlast(benchmark::State& state, std::string family, Builder build,
                 unsigned w, int mode) {
  Configuration cfg;
  cfg.theory.bv.bit_blast_mode = mode;
  TermManager mgr;
  const Problem p = build(mgr, w);
  CountSink counts;
  double seconds = 0;
  long runs = 0;
  for (auto _ : state) {
    CountSink sink;
    std::unique_ptr<drvk::bv::WordClausifierInterface> wc;
    const auto t0 = std::chrono::steady_clock::now();
    if (mode == 0)
      wc = std::make_unique<drvk::bv::WordClausifier>(&mgr, &cfg.theory.bv);
    else
      wc = std::make_unique<drvk::bv::AigWordClausifier>(&mgr, &cfg.theory.bv,
                                                         false);
    benchmark::DoNotOptimize(wc->bit_blast(p.atom, &sink));
    seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
            .count();
    ++runs;
    counts = sink;
  }
  const Z3Result z3 = run_z3(p.smt2, family + std::to_string(w));
  const double per_run = seconds / static_cast<double>(runs);
  state.counters["vars"] = static_cast<double>(counts.vars);
  state.counters["clauses"] = static_cast<double>(counts.clauses);
  state.counters["clauses_per_s"] =
      static_cast<double>(counts.clauses) / per_run;
  state.counters["ours_s"] = per_run;
  state.counters["z3_s"] = z3.seconds;
  state.counters["z3_clauses"] = static_cast<double>(z3.clauses);
  state.counters["time_ratio"] = per_run / z3.seconds;
  state.counters["clause_ratio"] =
      z3.clauses > 0 ? static_cast<double>(counts.clauses) / z3.clauses : 0;
}

const bool registered = [] {
  using TM = TermManager;
  const std::pair<const char*, Builder> families[] = {
      {"adder", binary("bvadd", &TM::make_bv_add)},
      {"multiplier", binary("bvmul", &TM::make_bv_mul)},
      {"divider", binary("bvudiv", &TM::make_bv_udiv)},
      {"shifter", binary("bvshl", &TM::make_bv_lshl)},
      {"comparators", comparator_chain},
      {"random", random_mixed},
  };
  for (const auto& [name, build] : families)
    for (unsigned w : {32u, 64u})
      for (int mode = 0; mode < 3; ++mode)
        benchmark::RegisterBenchmark(
            (std::string(name) + "/" + std::to_string(w) + "/mode" +
             std::to_string(mode))
                .c_str(),
            BM_BitBlast, std::string(name), build, w, mode)
            ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
