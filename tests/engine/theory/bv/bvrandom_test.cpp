// Both bit-vector solvers on random atoms over a few narrow variables,
// against brute force: the atoms are evaluated under every assignment of
// the variables by an evaluator of the tests' own. Each run tells the
// atoms, assumes random literals level by level (the lazy solver also gets
// equalities with explanations) and checks every answer: a consistent
// trail has a model that the solver's values satisfy, and every conflict is
// a subset of the assumed literals with no assignment satisfying it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/preprocessing/stdtermsimplifier.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/bv/bveagerinterface.h"
#include "engine/theory/bv/bvlazyinterface.h"
#include "engine/utils/numbers.h"
#include "tests/engine/theory/bv/bvvalue.h"

namespace drvk::bv {
namespace {

using dpll::Lit;

// An equality that carries the one literal it follows from. The literal is fixed at construction
// and handed on to copies, so a copy explains itself in the same way.
class ExplainedEq : public TheoryEq {
 public:
  ExplainedEq(const Term_* a, const Term_* b, TheoryLit why)
      : TheoryEq(a, b), why_(why) {}
  bool explain(std::vector<TheoryLit>& out,
               dpll::proof::TheoryProof** proof) override {
    (void)proof;
    // The reason is appended, and what the caller has already collected in the vector stays.
    out.push_back(why_);
    return true;
  }
  TheoryEq* new_copy() const override {
    return new ExplainedEq(first, second, why_);
  }

 private:
  TheoryLit why_;
};

struct Problem {
  TermManager mgr;
  StdTermSimplifier simp{&mgr};
  std::vector<const Term_*> vars;
  std::vector<const Term_*> terms;  // shared pool, the variables first
  std::vector<const Term_*> atoms;
  std::mt19937 rng;

  explicit Problem(unsigned seed) : rng(seed) {
    mgr.simplifier = &simp;
    // Two or three variables of at most 4 bits give at most 12 bits in all, so brute force never
    // tries more than 4096 assignments.
    const int n = 2 + static_cast<int>(rng() % 2);
    for (int i = 0; i < n; ++i) {
      const std::uint64_t w = 1 + rng() % 4;
      const std::string name = "v" + std::to_string(i);
      vars.push_back(
          mgr.make_constant(mgr.make_symbol(name, mgr.get_bv_type(w))));
    }
    terms = vars;
    // Each new term joins the pool from which later ones draw their operands, so terms can nest
    // deeper than the depth of 2 suggests. The atoms come last and draw on the full pool.
    for (int i = 0; i < 14; ++i) terms.push_back(random_term(2));
    for (int i = 0; i < 8; ++i) atoms.push_back(random_atom());
  }

  std::uint64_t width(const Term_* t) const {
    std::uint64_t w = 0;
    mgr.is_bv_type(t->get_type(), &w);
    return w;
  }
  const Term_* pick() { return terms[rng() % terms.size()]; }
  // A term of width `w` made from `t`: extracted or extended.
  const Term_* fit(const Term_* t, std::uint64_t w) {
    const std::uint64_t v = width(t);
    if (v == w) return t;
    if (v > w) {
      // The slice may start anywhere it fits: from 4 bits to 2, lo is 0, 1 or 2 and the top bit is
      // at most 3.
      const std::uint64_t lo = rng() % (v - w + 1);
      return mgr.make_bv_extract(lo + w - 1, lo, t);
    }
    return rng() % 2 ? mgr.make_bv_zero_extend(w - v, t)
                     : mgr.make_bv_sign_extend(w - v, t);
  }
  const Term_* random_term(int depth) {
    const Term_* a = depth == 0 || rng() % 3 == 0 ? pick() : random_term(depth - 1);
    // The first operand decides the width, and the second is fitted to it, because the operators
    // below need equal widths.
    const std::uint64_t w = width(a);
    if (rng() % 6 == 0) return mgr.make_bv_number(rng() % (1u << w), w);
    const Term_* b = fit(depth == 0 ? pick() : random_term(depth - 1), w);
    switch (rng() % 22) {
      case 0: return mgr.make_bv_not(a);
      case 1: return mgr.make_bv_neg(a);
      case 2: return mgr.make_bv_and(a, b);
      case 3: return mgr.make_bv_or(a, b);
      case 4: return mgr.make_bv_xor(a, b);
      case 5: return mgr.make_bv_add(a, b);
      case 6: return mgr.make_bv_sub(a, b);
      case 7: return mgr.make_bv_mul(a, b);
      case 8: return mgr.make_bv_udiv(a, b);
      case 9: return mgr.make_bv_urem(a, b);
      case 10: return mgr.make_bv_sdiv(a, b);
      case 11: return mgr.make_bv_srem(a, b);
      case 12: return mgr.make_bv_lshl(a, b);
      case 13: return mgr.make_bv_lshr(a, b);
      case 14: return mgr.make_bv_ashr(a, b);
      case 15: return mgr.make_bv_rotate_left(rng() % (w + 1), a);
      case 16: return mgr.make_bv_rotate_right(rng() % (w + 1), a);
      case 17: return mgr.make_bv_comp(a, b);
      case 18:
        // Keeps widths within 1 to 4: a narrower term gains one bit, while a 4-bit one is cut to
        // 3. The shifts of 1u and the brute-force evaluation rely on small widths.
        return w < 4 ? mgr.make_bv_concat(a, fit(pick(), 1)) : fit(a, w - 1);
      case 19: return fit(a, 1 + rng() % 4);
      default: return a;
    }
  }
  const Term_* random_atom() {
    const Term_* a = pick();
    const Term_* b = fit(rng() % 2 ? pick() : random_term(1), width(a));
    switch (rng() % 5) {
      case 0: return mgr.make_equal(a, b);
      case 1: return mgr.make_bv_ult(a, b);
      case 2: return mgr.make_bv_slt(a, b);
      case 3: return mgr.make_bv_ule(a, b);
      default: return mgr.make_bv_sle(a, b);
    }
  }

  std::uint64_t value(const Term_* t, const std::vector<std::uint64_t>& vals) {
    return testing::bv_value(mgr, t, vars, vals);
  }
  bool holds(const std::vector<TheoryLit>& lits,
             const std::vector<std::uint64_t>& vals) {
    // A literal fails when the truth of its atom equals its negation flag. An empty list holds
    // under any assignment.
    for (TheoryLit l : lits)
      if ((value(l.atom(), vals) != 0) == l.negated()) return false;
    return true;
  }
  // Whether some assignment of the variables satisfies every literal.
  bool satisfiable(const std::vector<TheoryLit>& lits) {
    std::vector<std::uint64_t> cur(vars.size(), 0);
    while (true) {
      if (holds(lits, cur)) return true;
      // Counts like an odometer: the first variable is raised, and one that reaches 2^width
      // returns to 0 and carries into the next. With widths 1 and 2 the order is (0,0), (1,0),
      // (0,1), (1,1) and so on. A carry out of the last variable means that all assignments
      // failed.
      std::size_t i = 0;
      while (i < vars.size() && ++cur[i] == (1u << width(vars[i]))) cur[i++] = 0;
      if (i == vars.size()) return false;
    }
  }
  // The variables' values in a solver's model (0 without one).
  template <class Solver>
  std::vector<std::uint64_t> model(Solver& s) {
    std::vector<std::uint64_t> out;
    for (const Term_* v : vars) {
      // A variable for which the solver offers no numeral is read as 0, so the caller's check then
      // requires that 0 really satisfies the literals.
      QNumber q(0);
      if (const Term_* x = s.get_model_value(v)) mgr.is_number(x->get_symbol(), &q);
      out.push_back(q.get_long());
    }
    return out;
  }
  // Every compound term whose model value is a numeral has the value of
  // its definition.
  template <class Solver>
  void check_terms(Solver& s, const std::vector<std::uint64_t>& vals,
                   unsigned seed) {
    for (const Term_* t : terms) {
      const Term_* x = s.get_model_value(t);
      QNumber q;
      if (x == nullptr || !mgr.is_number(x->get_symbol(), &q)) continue;
      EXPECT_EQ(static_cast<std::uint64_t>(q.get_long()), value(t, vals))
          << "seed " << seed << ": " << t->to_str();
    }
  }
};

bool subset_of(const std::vector<TheoryLit>& a,
               const std::vector<TheoryLit>& b) {
  for (TheoryLit l : a)
    if (std::find(b.begin(), b.end(), l) == b.end()) return false;
  return true;
}

TEST(BvRandom, LazySolverAgainstBruteForce) {
  int conflicts = 0, models = 0;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    // Both settings start from the same problem, rebuilt from the seed, because a run adds atoms
    // to the manager and advances the generator.
    for (bool delay : {true, false}) {
      Problem p(seed);
      Configuration cfg;
      cfg.theory.bv.bit_blast_mode = 0;
      cfg.theory.bv.delay_propagated_eqs = delay;
      lazy::LazyBVSolverInterface s(&cfg.theory.bv, &p.mgr);
      for (const Term_* a : p.atoms) s.tell_atom(a);
      for (const Term_* v : p.vars) s.notify_interface_term(v);
      // Mirrors the solver's trail for the brute-force check. The equalities are kept until the
      // run ends, even after backtracking, because the solver is given bare pointers to them.
      std::vector<TheoryLit> assumed;
      std::vector<std::unique_ptr<ExplainedEq>> eqs;
      int level = 0;
      for (int step = 0; step < 10; ++step) {
        s.new_decision_level();
        ++level;
        const std::size_t mark = assumed.size();
        if (step % 3 == 2) {
          // An equality of two variables of one width, explained by an atom
          // that says so.
          const Term_* x = p.vars[p.rng() % p.vars.size()];
          // The right side is any term of the pool, cut or extended to the width of x, so it may
          // be compound.
          const Term_* y = p.fit(p.pick(), p.width(x));
          const Term_* why = p.mgr.make_equal(x, y);
          // The reason is told and assumed before the equality that rests on it. It is also
          // recorded in assumed, so a conflict explained through the equality still consists of
          // assumed literals.
          s.tell_atom(why);
          s.assume(TheoryLit(why, false));
          assumed.push_back(TheoryLit(why, false));
          eqs.push_back(std::make_unique<ExplainedEq>(
              x, y, TheoryLit(why, false)));
          // A refusal here counts as a failure: contradictions are expected to show up in the
          // check below, not when the equality is assumed.
          if (!s.assume(eqs.back().get())) ADD_FAILURE() << "seed " << seed;
        } else {
          const TheoryLit l(p.atoms[p.rng() % p.atoms.size()], p.rng() % 2);
          s.assume(l);
          assumed.push_back(l);
        }
        const bool sat = p.satisfiable(assumed);
        const bool ok = s.check(false);
        // A fatal check, because after a wrong answer the solver and the mirrored trail no longer
        // agree.
        ASSERT_EQ(ok, sat) << "seed " << seed << " step " << step;
        if (!ok) {
          ++conflicts;
          std::vector<TheoryLit> conflict;
          s.get_conflict(conflict);
          EXPECT_TRUE(subset_of(conflict, assumed)) << "seed " << seed;
          EXPECT_FALSE(p.satisfiable(conflict)) << "seed " << seed;
          // Only the level of this step is undone, in the solver and in assumed alike: a conflict
          // at level 4 goes back to 3. The literals that remain passed the previous check, so each
          // step starts from a satisfiable trail. The conflict has to be read before this.
          s.cancel_until(level - 1);
          --level;
          assumed.resize(mark);
          continue;
        }
        ++models;
        const std::vector<std::uint64_t> values = p.model(s);
        EXPECT_TRUE(p.holds(assumed, values)) << "seed " << seed;
        p.check_terms(s, values, seed);
      }
    }
  }
  // The 1200 steps each end in a conflict or a model, and both kinds must be well represented for
  // the comparison to mean something.
  EXPECT_GT(conflicts, 50);
  EXPECT_GT(models, 50);
}

TEST(BvRandom, EagerSolverAgainstBruteForce) {
  int unsat = 0;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    Problem p(seed);
    Configuration cfg;
    cfg.theory.bv.bit_blast_mode = 0;
    DpllSolver dpll(&cfg.dpll, &p.mgr);
    eager::EagerBVSolverInterface s(&cfg.theory.bv, &p.mgr, &dpll);
    for (const Term_* a : p.atoms) {
      int v = -1;
      dpll.make_proxy(a, &v);
      s.tell_atom(a);
    }
    // The rounds share one engine. The literals are passed as assumptions, which bind a single
    // call, so an unsatisfiable round must not affect the next.
    for (int round = 0; round < 6; ++round) {
      std::vector<TheoryLit> lits;
      std::vector<Lit> assume;
      // Literals are drawn with repetition, so a round may contain duplicates or an atom together
      // with its negation, which makes it unsatisfiable.
      for (int k = 0; k < 4; ++k) {
        const TheoryLit l(p.atoms[p.rng() % p.atoms.size()], p.rng() % 2);
        lits.push_back(l);
        assume.push_back(Lit(dpll.proxy_for_term(l.atom()), l.negated()));
      }
      const bool sat = dpll.solve(assume);
      ASSERT_EQ(sat, p.satisfiable(lits)) << "seed " << seed;
      if (!sat) {
        ++unsat;
        continue;
      }
      // The values are read through the theory solver, not the engine, so this also tests how bits
      // are put back together into numbers.
      const std::vector<std::uint64_t> values = p.model(s);
      EXPECT_TRUE(p.holds(lits, values)) << "seed " << seed;
      p.check_terms(s, values, seed);
    }
  }
  EXPECT_GT(unsat, 20);
}

}  // namespace
}  // namespace drvk::bv
