// Clause sinks and helpers shared by the tests of the graph-based
// bit-blasting.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/dpll/dpllsolver.h"
#include "engine/theory/bv/clausesink.h"

namespace drvk::bv::testing {

// Hands the clauses to the SAT engine, literal v as variable v - 2; an
// optional proxy answers every atom.
class SatSink : public ClauseSink {
 public:
  explicit SatSink(DpllSolver* s) : s_(s) {}
  BvLit new_atom() override {
    ++atoms;
    return s_->new_var() + 2;
  }
  bool get_proxy(const Term_*, BvLit* out) override {
    ++proxy_asks;
    if (proxy == l_undef) return false;
    *out = proxy;
    return true;
  }
  void add_clause() override {
    ++clauses;
    if (keep) kept.push_back(lits);
    std::vector<dpll::Lit> c;
    bool satisfied = false;
    for (BvLit l : lits) {
      EXPECT_NE(l, l_undef);
      if (l == l_true) satisfied = true;
      if (l != l_true && l != l_false) c.push_back(lit(l));
    }
    lits.clear();
    if (!satisfied) s_->add_clause_inplace(c, false, false);
  }
  static dpll::Lit lit(BvLit l) { return dpll::Lit(std::abs(l) - 2, l < 0); }

  // The value of a literal in the last model.
  bool value(BvLit l) const {
    if (l == l_true || l == l_false) return l == l_true;
    return (s_->get_model_value(std::abs(l) - 2) == l_True) != (l < 0);
  }

  BvLit proxy = l_undef;
  int atoms = 0;
  int clauses = 0;
  int proxy_asks = 0;
  bool keep = false;
  std::vector<std::vector<BvLit>> kept;

 private:
  DpllSolver* s_;
};

}  // namespace drvk::bv::testing
