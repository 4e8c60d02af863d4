// The arithmetic theory solver driven on terms as the theory manager drives
// it, without one: tell, assume, check, conflicts, lemmas, levels, models.

#include "engine/theory/la/lasolverinterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/terms/term.h"
#include "fakelaoptsearch.h"

namespace drvk {
namespace {

class LaSolverInterfaceTest : public ::testing::Test {
 protected:
  const Term_* real(const std::string& n) {
    return m.make_constant(m.make_symbol(n, m.get_real_type()));
  }
  const Term_* num(long a, long b = 1) {
    return m.make_number(QNumber(mpz_class(a), mpz_class(b)));
  }
  const Term_* minus(const Term_* a, const Term_* b) {
    return m.make_plus(a, m.make_times(num(-1), b));
  }
  std::vector<std::string> texts(const std::vector<TheoryLit>& v) {
    std::vector<std::string> out;
    for (TheoryLit l : v) {
      out.push_back((l.negated() ? "!" : "") + l.atom()->to_str());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // The exact value of an arithmetic term in the solver's model.
  QNumber value(LaSolverInterface& s, const Term_* t) {
    QNumber v;
    const Term_* n = s.get_model_value(t);
    EXPECT_NE(n, nullptr) << t->to_str();
    if (n != nullptr) {
      EXPECT_TRUE(m.is_number(n->get_symbol(), &v));
    }
    return v;
  }

  Configuration cfg;
  TermManager m;
};

TEST_F(LaSolverInterfaceTest, ConflictOnASharedSlackAndBacktracking) {
  LaSolverInterface s(&cfg.theory.la, &m);
  const Term_* x = real("x");
  const Term_* y = real("y");
  const Term_* le3 = m.make_leq(minus(x, y), num(3));
  const Term_* le5 = m.make_leq(num(5), minus(x, y));
  EXPECT_TRUE(s.tell_atom(le3).interested);
  EXPECT_TRUE(s.tell_atom(le5).interested);
  EXPECT_FALSE(s.tell_atom(m.make_and(le3, le5)).interested);

  s.assume(TheoryLit(le3, false));
  EXPECT_TRUE(s.check(true));
  s.new_decision_level();
  s.assume(TheoryLit(le5, false));
  EXPECT_FALSE(s.check(true));
  std::vector<TheoryLit> conflict;
  s.get_conflict(conflict);
  EXPECT_EQ(texts(conflict),
            texts({TheoryLit(le3, false), TheoryLit(le5, false)}));

  // Back at level 0 only x - y <= 3 holds; its negation at level 1 too.
  s.cancel_until(0);
  s.new_decision_level();
  s.assume(TheoryLit(le5, true));
  ASSERT_TRUE(s.check(false));
  s.build_model();
  EXPECT_FALSE(QNumber(3) < value(s, x) - value(s, y));
  EXPECT_EQ(value(s, m.make_plus(m.make_times(num(2), x), num(1))),
            QNumber(2) * value(s, x) + QNumber(1));
}

TEST_F(LaSolverInterfaceTest, ObjectiveSearchOnTheCostTermsVariable) {
  LaSolverInterface s(&cfg.theory.la, &m);
  const Term_* x = real("x");
  const Term_* y = real("y");
  const Term_* c = real("c");
  const Term_* atoms[] = {m.make_leq(num(1), x), m.make_leq(num(2), y),
                          m.make_equal(c, m.make_plus(x, y))};
  for (const Term_* a : atoms) {
    s.tell_atom(a);
    s.assume(TheoryLit(a, false));
  }
  opt::OtherOptSearch other;
  opt::FakeLaOptSearch unknown(opt::Objective::MINIMIZE, real("z"));
  EXPECT_FALSE(s.optimization_set(&other));
  EXPECT_FALSE(s.optimization_set(&unknown));
  EXPECT_FALSE(s.optimization_store_optimum());

  opt::FakeLaOptSearch search(opt::Objective::MINIMIZE, c);
  ASSERT_TRUE(s.optimization_set(&search));
  ASSERT_TRUE(s.check(false));
  ASSERT_TRUE(s.optimization_store_optimum());
  ASSERT_EQ(search.stored.size(), 1u);
  EXPECT_EQ(search.stored[0].first, la::DNumber(QNumber(3)));
  EXPECT_EQ(search.stored[0].second, opt::LaOptSearch::FROM_SIMPLEX);
  s.build_model();
  EXPECT_EQ(value(s, x), QNumber(1));
  EXPECT_EQ(value(s, y), QNumber(2));
  EXPECT_EQ(value(s, c), QNumber(3));

  EXPECT_TRUE(s.optimization_unset());
  EXPECT_FALSE(s.optimization_store_optimum());
  EXPECT_EQ(search.stored.size(), 1u);
}

TEST_F(LaSolverInterfaceTest, EqualityFragmentModeWaitsForTheFirstOtherAtom) {
  cfg.theory.la.detect_euf_fragment = true;
  LaSolverInterface s(&cfg.theory.la, &m);
  const la::Solver* simplex = s.get_la_solver();
  const Term_* x = real("x");
  const Term_* y = real("y");
  const Term_* e1 = m.make_equal(x, y);
  const Term_* e2 = m.make_equal(y, num(1));
  s.tell_atom(e1);
  s.tell_atom(e2);
  s.new_decision_level();
  s.assume(TheoryLit(e1, false));
  s.new_decision_level();
  s.assume(TheoryLit(e2, true));
  EXPECT_TRUE(s.check(false));
  EXPECT_EQ(simplex->constraint_stack_size(), 0u);
  EXPECT_FALSE(s.has_lemmas());
  s.build_model();
  EXPECT_EQ(s.get_model_value(x), nullptr);
  EXPECT_EQ(s.equal_in_model(x, y), l_Undef);

  // An inequality ends the mode: the trail reaches the simplex at its
  // levels and the deferred splits are due.
  const Term_* le = m.make_leq(x, num(0));
  s.tell_atom(le);
  EXPECT_EQ(simplex->constraint_stack_size(), 2u);  // x - y = 0, two halves
  ASSERT_TRUE(s.check(false));
  EXPECT_TRUE(s.has_lemmas());
  s.build_model();
  EXPECT_EQ(value(s, x), value(s, y));
  s.cancel_until(1);
  EXPECT_EQ(simplex->constraint_stack_size(), 2u);
  s.cancel_until(0);
  EXPECT_EQ(simplex->constraint_stack_size(), 0u);
  // Retracting that atom brings the mode back.
  s.retract_atom(le);
  EXPECT_EQ(s.get_model_value(x), nullptr);
}

TEST_F(LaSolverInterfaceTest, DelayedAlienEqualitiesJoinCompleteChecksOnly) {
  cfg.theory.la.delay_alien = true;
  LaSolverInterface s(&cfg.theory.la, &m);
  const la::Solver* simplex = s.get_la_solver();
  const Symbol* f = m.make_symbol(
      "f", m.get_function_type({m.get_real_type()}, m.get_real_type()));
  const Term_* fx = m.make_term(f, {real("x")});
  const Term_* y = real("y");
  const Term_* eq = m.make_equal(fx, y);
  const Term_* le1 = m.make_leq(y, num(0));
  const Term_* le2 = m.make_leq(num(1), fx);
  for (const Term_* a : {eq, le1, le2}) s.tell_atom(a);
  s.new_decision_level();
  for (const Term_* a : {eq, le1, le2}) s.assume(TheoryLit(a, false));
  EXPECT_TRUE(s.check(true));
  EXPECT_FALSE(s.check(false));
  std::vector<TheoryLit> conflict;
  s.get_conflict(conflict);
  EXPECT_EQ(texts(conflict), texts({TheoryLit(eq, false), TheoryLit(le1, false),
                                    TheoryLit(le2, false)}));
  EXPECT_EQ(simplex->constraint_stack_size(), 2u);  // the two bounds only

  // Backtracking drops the delayed equality with its level.
  s.cancel_until(0);
  s.new_decision_level();
  s.assume(TheoryLit(eq, false));
  EXPECT_TRUE(s.check(false));
  EXPECT_EQ(simplex->constraint_stack_size(), 0u);
  s.cancel_until(0);
  s.new_decision_level();
  s.assume(TheoryLit(le1, false));
  s.assume(TheoryLit(le2, false));
  EXPECT_TRUE(s.check(false));
}

TEST_F(LaSolverInterfaceTest, LemmasForGroundAtomsAndEqualitySplits) {
  LaSolverInterface s(&cfg.theory.la, &m);
  const Term_* x = real("x");
  const Term_* y = real("y");
  const Term_* eq = m.make_equal(x, y);
  const Term_* ground = m.make_leq(num(2), num(1));
  s.tell_atom(ground);
  s.tell_atom(eq);
  ASSERT_TRUE(s.check(true));
  ASSERT_TRUE(s.has_lemmas());
  std::vector<TheoryLit> lemma;
  LemmaRecord rec = s.get_lemma(lemma);
  EXPECT_EQ(rec.flags, 0u);
  EXPECT_EQ(texts(lemma), texts({TheoryLit(ground, true)}));

  ASSERT_TRUE(s.has_lemmas());
  rec = s.get_lemma(lemma);
  EXPECT_EQ(rec.flags, 15u);
  EXPECT_EQ(rec.term, eq);
  const Term_* le1 = m.make_leq(x, y);
  const Term_* le2 = m.make_leq(y, x);
  EXPECT_EQ(texts(lemma), texts({TheoryLit(eq, false), TheoryLit(le1, true),
                                 TheoryLit(le2, true)}));
  EXPECT_FALSE(s.has_lemmas());
  EXPECT_EQ(
      s.get_stats()[0],
      std::make_pair(std::string("num equalities split"), std::string("1")));
  // The disequality never reaches the simplex; a retracted lemma comes back.
  s.assume(TheoryLit(eq, true));
  EXPECT_TRUE(s.check(false));
  s.retract_lemma(rec.data);
  EXPECT_TRUE(s.has_lemmas());
}

TEST_F(LaSolverInterfaceTest, RefusedAtomsAndRetractionGiveBackEverything) {
  cfg.theory.la.laz_enabled = true;
  LaSolverInterface s(&cfg.theory.la, &m);
  const Term_* x = real("x");
  const Term_* i = m.make_constant(m.make_symbol("i", m.get_int_type()));
  const struct {
    const Term_* atom;
    const char* prefix;
  } refused[] = {
      {m.make_leq(i, m.make_number(3)),
       "the linear integer arithmetic solver is not available in this build"},
      {m.make_leq(m.make_times(x, x), num(1)), "unsupported term: "},
      {m.make_leq(m.make_divide(num(1), x), num(1)), "unsupported term: "},
  };
  for (const auto& c : refused) {
    const int vars = s.get_mapper()->next_var;
    const int ids = s.get_mapper()->next_constraint;
    try {
      s.tell_atom(c.atom);
      ADD_FAILURE() << "accepted " << c.atom->to_str();
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.prefix, 0), 0u) << e.what();
    }
    EXPECT_EQ(s.get_mapper()->next_var, vars) << c.atom->to_str();
    EXPECT_EQ(s.get_mapper()->next_constraint, ids) << c.atom->to_str();
  }
  // Telling and retracting atoms with slack rows restores the counters.
  const int vars = s.get_mapper()->next_var;
  const Term_* a = m.make_leq(minus(x, real("y")), num(1));
  const Term_* b = m.make_equal(m.make_plus(x, real("z")), num(0));
  s.tell_atom(a);
  s.tell_atom(b);
  s.retract_atom(b);
  s.retract_atom(a);
  EXPECT_EQ(s.get_mapper()->next_var, vars);
  EXPECT_EQ(s.get_mapper()->next_constraint, 1);
  EXPECT_FALSE(s.get_mapper()->is_mapped(a));
  s.tell_atom(a);
  s.assume(TheoryLit(a, true));
  EXPECT_TRUE(s.check(false));
}

// Random bounds on random sums, assumed over random decision levels with
// backtracking: every verdict equals that of a fresh solver on the literals
// in force, every model satisfies them exactly, every conflict is
// inconsistent alone and every implied literal follows from its reasons.
TEST_F(LaSolverInterfaceTest, RandomLevelsAgreeWithAFreshSolver) {
  std::mt19937 rng(7);
  std::vector<const Term_*> vars;
  for (int k = 0; k < 4; ++k) vars.push_back(real("v" + std::to_string(k)));
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  std::vector<const Term_*> atoms;
  for (int k = 0; k < 12; ++k) {
    // Two distinct variables with non-zero coefficients: never ground.
    const long coeffs[] = {-2, -1, 1, 2};
    const int u = pick(4);
    const int w = (u + 1 + pick(3)) % 4;
    const Term_* sum = m.make_times(num(coeffs[pick(4)]), vars[u]);
    // Some atoms bound one variable, so that bounds imply others.
    if (k % 2 == 0) {
      sum = m.make_plus(sum, m.make_times(num(coeffs[pick(4)]), vars[w]));
    }
    const Term_* bound = num(pick(9) - 4, 1 + pick(2));
    atoms.push_back(pick(4) == 0 ? m.make_equal(sum, bound)
                                 : m.make_leq(sum, bound));
  }
  auto holds = [&](LaSolverInterface& s, TheoryLit l) {
    const Term_* t = l.atom();
    const QNumber a = value(s, t->get_child(0));
    const QNumber b = value(s, t->get_child(1));
    const bool r = m.is_equality(t->get_symbol()) ? a == b : !(b < a);
    return r != l.negated();
  };
  int conflicts = 0;
  int implied = 0;
  for (int round = 0; round < 40; ++round) {
    LaSolverInterface s(&cfg.theory.la, &m);
    for (const Term_* a : atoms) s.tell_atom(a);
    std::vector<std::vector<TheoryLit>> levels(1);
    for (int step = 0; step < 10; ++step) {
      if (pick(4) == 0 && levels.size() > 1) {
        const int to = pick(static_cast<int>(levels.size()));
        s.cancel_until(to);
        levels.resize(to + 1);
        continue;
      }
      s.new_decision_level();
      levels.emplace_back();
      const TheoryLit l(atoms[pick(12)], pick(2) == 1);
      levels.back().push_back(l);
      s.assume(l);
      const bool sat = s.check(false);
      std::vector<TheoryLit> in_force;
      for (const auto& lv : levels) {
        in_force.insert(in_force.end(), lv.begin(), lv.end());
      }
      // Negated equalities are split by lemmas in both solvers alike.
      LaSolverInterface fresh(&cfg.theory.la, &m);
      for (const Term_* a : atoms) fresh.tell_atom(a);
      for (TheoryLit x : in_force) fresh.assume(x);
      EXPECT_EQ(sat, fresh.check(false)) << round << "/" << step;
      if (sat) {
        // Each implied literal follows from its explanation alone.
        for (TheoryLit imp = s.get_next_implied(); imp != tlit_Undef;
             imp = s.get_next_implied()) {
          ++implied;
          std::vector<TheoryLit> why;
          ASSERT_TRUE(s.get_explanation(imp, true, why));
          LaSolverInterface entail(&cfg.theory.la, &m);
          for (const Term_* a : atoms) entail.tell_atom(a);
          for (TheoryLit x : why) {
            EXPECT_NE(std::find(in_force.begin(), in_force.end(), x),
                      in_force.end());
            entail.assume(x);
          }
          entail.assume(~imp);
          EXPECT_FALSE(entail.check(false)) << imp.atom()->to_str();
        }
        s.build_model();
        for (TheoryLit x : in_force) {
          if (x.negated() && m.is_equality(x.atom()->get_symbol())) continue;
          EXPECT_TRUE(holds(s, x))
              << round << "/" << step << " " << x.atom()->to_str();
        }
      } else {
        ++conflicts;
        std::vector<TheoryLit> conflict;
        s.get_conflict(conflict);
        LaSolverInterface core(&cfg.theory.la, &m);
        for (const Term_* a : atoms) core.tell_atom(a);
        for (TheoryLit x : conflict) {
          EXPECT_NE(std::find(in_force.begin(), in_force.end(), x),
                    in_force.end());
          core.assume(x);
        }
        EXPECT_FALSE(core.check(false)) << round << "/" << step;
        // The SAT engine backjumps below the conflict's newest literal.
        s.cancel_until(static_cast<int>(levels.size()) - 2);
        levels.pop_back();
      }
    }
  }
  EXPECT_GT(conflicts, 10);
  EXPECT_GT(implied, 10);
}

}  // namespace
}  // namespace drvk
