#pragma once

// The tests' external MaxSAT engine: every solve() builds a fresh cadical
// instance over the clauses received, and searches linearly from the cost
// of a first model down, with a totalizer over the violated soft clauses
// (each repeated as often as its weight) capped at that cost.

#include <cadical.hpp>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/dpll/maxsatinterface.h"

namespace drvk::opt::testing {

class CadicalMaxSat : public dpll::MaxSatInterface {
 public:
  int add_soft_clause(int* lits, long weight) override {
    softs.push_back({read(lits), weight});
    return 0;
  }
  int add_hard_clause(int* lits, int flag) override {
    hards.push_back(read(lits));
    flags.push_back(flag);
    return 0;
  }
  long solve() override {
    ++solves;
    next = max_var;
    sat = std::make_unique<CaDiCaL::Solver>();
    for (const auto& c : hards) add(c);
    // A soft clause is violated when its (only) literals are all false:
    // v -> clause false, i.e. clause or v, with v a fresh variable.
    std::vector<int> viol;
    for (const auto& [c, w] : softs) {
      const int v = ++next;
      std::vector<int> cv = c;
      cv.push_back(v);
      add(cv);
      for (long i = 0; i < w; ++i) viol.push_back(v);
    }
    if (sat->solve() != 10) return -1;
    long best = cost();
    keep();
    if (best == 0) return 0;
    const std::vector<int> out = totalizer(viol, 0, viol.size(), best);
    while (best > 0) {
      sat->assume(-out[best - 1]);
      if (sat->solve() != 10) break;
      best = cost();
      keep();
    }
    return best;
  }
  int get_model_value(int v) override {
    return v >= 1 && static_cast<std::size_t>(v) < model.size() && model[v]
               ? 1
               : 0;
  }

  std::vector<std::pair<std::vector<int>, long>> softs;
  std::vector<std::vector<int>> hards;
  std::vector<int> flags;
  int solves = 0;

 private:
  std::vector<int> read(const int* lits) {
    std::vector<int> c;
    for (; *lits != 0; ++lits) {
      c.push_back(*lits);
      max_var = std::max(max_var, std::abs(*lits));
    }
    return c;
  }
  void add(const std::vector<int>& c) {
    for (int l : c) sat->add(l);
    sat->add(0);
  }
  long cost() {
    long c = 0;
    for (const auto& [cl, w] : softs) {
      bool t = false;
      for (int l : cl) t = t || sat->val(l) > 0;
      if (!t) c += w;
    }
    return c;
  }
  void keep() {
    model.assign(max_var + 1, false);
    for (int v = 1; v <= max_var; ++v) model[v] = sat->val(v) > 0;
  }
  // Outputs o_1 .. o_m, m = min(n, cap): at least j inputs true -> o_j.
  std::vector<int> totalizer(const std::vector<int>& in, std::size_t from,
                             std::size_t to, long cap) {
    if (to - from == 1) return {in[from]};
    const std::size_t mid = from + (to - from) / 2;
    const std::vector<int> a = totalizer(in, from, mid, cap);
    const std::vector<int> b = totalizer(in, mid, to, cap);
    const std::size_t m =
        std::min<std::size_t>(a.size() + b.size(), static_cast<std::size_t>(cap));
    std::vector<int> out;
    for (std::size_t i = 0; i < m; ++i) out.push_back(++next);
    for (std::size_t i = 0; i <= a.size(); ++i)
      for (std::size_t j = 0; j <= b.size(); ++j) {
        if (i + j == 0) continue;
        const std::size_t s = std::min(i + j, m);
        std::vector<int> c;
        if (i > 0) c.push_back(-a[i - 1]);
        if (j > 0) c.push_back(-b[j - 1]);
        c.push_back(out[s - 1]);
        add(c);
      }
    return out;
  }

  int max_var = 0;
  int next = 0;
  std::unique_ptr<CaDiCaL::Solver> sat;
  std::vector<bool> model;
};

}  // namespace drvk::opt::testing
