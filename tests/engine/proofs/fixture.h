/*
 * Gives the proof tests a solver over Boolean constants, ways to inspect the terms it yields, and
 * a thread with little stack for exercising deep proofs. BoolWorld ties variable numbers to
 * constants, so clauses can be written as signed integers. The term helpers walk recursively
 * without remembering shared subterms, which suits small terms.
 */
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/dpll/clause.h"
#include "engine/dpll/dpllproof.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"

namespace drvk::testing {

// Runs `f` on a thread with a 256 KB stack.
inline void on_small_stack(const std::function<void()>& f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t t;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  // The address of f is handed to the thread, which is valid because the join below comes before
  // this function returns. A failed assertion leaves only this helper: the caller carries on with
  // f never run.
  ASSERT_EQ(
      pthread_create(&t, &attr, run, const_cast<std::function<void()>*>(&f)),
      0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
}

// A SAT engine over Boolean constants b0, b1, ...: variable i stands for bi.
struct BoolWorld {
  // cfg and mgr come before dpll because the solver is built from pointers to both and must be
  // destroyed first.
  Configuration cfg;
  TermManager mgr;
  std::unique_ptr<DpllSolver> dpll;
  std::vector<const Term_*> atoms;

  explicit BoolWorld(int n, bool proofs = true, bool simplify = false) {
    cfg.proof_generation = proofs;
    cfg.dpll.proof_simplification = simplify;
    dpll = std::make_unique<DpllSolver>(&cfg.dpll, &mgr);
    for (int i = 0; i < n; ++i) {
      const Term_* t = mgr.make_constant(
          mgr.make_symbol("b" + std::to_string(i), mgr.get_bool_type()));
      int v = -1;
      // Proxies are requested in index order on a fresh solver; add() relies on bi having variable
      // i.
      dpll->make_proxy(t, &v);
      atoms.push_back(t);
    }
  }
  // DIMACS-style literals: +-(i+1).
  dpll::Clause* add(const std::vector<int>& c) {
    std::vector<dpll::Lit> lits;
    // For example, 3 becomes the positive literal of variable 2 and -1 the negated literal of
    // variable 0. Zero must not be passed, as it would give variable -1.
    for (int d : c) lits.push_back(dpll::Lit(std::abs(d) - 1, d < 0));
    return dpll->add_clause_inplace(lits, false, false);
  }
};

// The truth of a Boolean term over constants under `value`.
inline bool eval(const TermManager& m, const Term_* t,
                 const std::function<bool(const Term_*)>& value) {
  const Symbol* s = t->get_symbol();
  if (s == m.get_true_symbol()) return true;
  if (s == m.get_false_symbol()) return false;
  if (s == m.get_not_symbol()) return !eval(m, t->get_child(0), value);
  if (s == m.get_and_symbol()) {
    for (std::size_t i = 0; i < t->get_arity(); ++i)
      if (!eval(m, t->get_child(i), value)) return false;
    return true;
  }
  if (s == m.get_or_symbol()) {
    for (std::size_t i = 0; i < t->get_arity(); ++i)
      if (eval(m, t->get_child(i), value)) return true;
    return false;
  }
  if (s == m.get_iff_symbol())
    return eval(m, t->get_child(0), value) == eval(m, t->get_child(1), value);
  // Any other symbol counts as an atom, an equality between non-Boolean terms included, and its
  // truth is left to the caller.
  return value(t);
}

// The uninterpreted constants of a term.
inline void constants_of(const Term_* t, std::set<const Term_*>& out) {
  // Arity alone decides, so true and false are collected like other leaves.
  if (t->get_arity() == 0) {
    out.insert(t);
    return;
  }
  for (std::size_t i = 0; i < t->get_arity(); ++i)
    constants_of(t->get_child(i), out);
}

}  // namespace drvk::testing
