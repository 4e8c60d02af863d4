/*
 * Drives the nonlinear arithmetic solver on top of a linear one with small hand-made models. The
 * tests pin x, y and a product term to chosen numbers through equalities, let the linear solver
 * find a model, and then ask the nonlinear solver to accept it or give lemmas. The lemmas are
 * judged in exact rationals by evaluating them directly, so no second solver is needed. The linear
 * check comes first, because the nonlinear solver is built over the linear one and examines its
 * model.
 */
#include "engine/theory/na/nasolverinterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/terms/term.h"

namespace drvk {
namespace {

class NaSolverInterfaceTest : public ::testing::Test {
 protected:
  const Term_* real(const std::string& n) {
    return m.make_constant(m.make_symbol(n, m.get_real_type()));
  }
  const Term_* num(const QNumber& q) { return m.make_number(q); }
  // The value of an arithmetic term with the given terms replaced.
  QNumber eval(const Term_* t, const std::vector<const Term_*>& from,
               const std::vector<QNumber>& to) {
    // Replacement comes before looking inside the term, so a product in the list takes its given
    // value instead of being computed from its factors. This is how p = 6 can be tried with x = 2
    // and y = 4.
    for (size_t i = 0; i < from.size(); ++i) {
      if (from[i] == t) return to[i];
    }
    QNumber v;
    if (m.is_number(t->get_symbol(), &v)) return v;
    // A leaf has to be in the list or be a number, as the rest is read as a node with two
    // children.
    const QNumber a = eval(t->get_child(0), from, to);
    const QNumber b = eval(t->get_child(1), from, to);
    switch (m.get_tag(t->get_symbol())) {
      case SymbolTag::PLUS:
        return a + b;
      case SymbolTag::TIMES:
        return a * b;
      default:
        ADD_FAILURE() << t->to_str();
        return v;
    }
  }
  // The truth of a clause with the given terms replaced by numbers.
  bool holds(const std::vector<TheoryLit>& clause,
             const std::vector<const Term_*>& from,
             const std::vector<QNumber>& to) {
    for (TheoryLit l : clause) {
      const Term_* t = l.atom();
      const QNumber a = eval(t->get_child(0), from, to);
      const QNumber b = eval(t->get_child(1), from, to);
      const bool leq = m.get_tag(t->get_symbol()) == SymbolTag::LEQ;
      EXPECT_TRUE(leq || m.get_tag(t->get_symbol()) == SymbolTag::EQ);
      // A literal is true when the atom's truth differs from its sign: for a negated p <= 3 at p =
      // 5 the atom is false, false differs from true, and the clause holds.
      if ((leq ? a <= b : a == b) != l.negated()) return true;
    }
    return false;
  }

  Configuration cfg;
  TermManager m;
};

// A product whose value disagrees with its factors' values gets lemmas
// that hold for every exact product and cut the current model away.
TEST_F(NaSolverInterfaceTest, LemmasAreValidAndCutTheModel) {
  cfg.theory.la.split_rat_eq = false;
  // In each row v differs from a * b, for example 6 against 2 * 4 = 8. With square set, y is the
  // same term as x, so a and b must be equal.
  const struct {
    long a, b, v;
    bool square;
  } cases[] = {{2, 4, 6, false},  {2, 4, -1, false}, {0, 3, 5, false},
               {-1, 3, 3, false}, {3, 3, 5, true},   {-2, -2, -1, true},
               {0, 0, 2, true}};
  const QNumber points[] = {QNumber(-3),   QNumber(-1),  QNumber(0),
                            QNumber(1, 2), QNumber(2),   QNumber(3),
                            QNumber(4),    QNumber(7, 3)};
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.a) + "," + std::to_string(c.b) +
                             "," + std::to_string(c.v);
    // The solvers are new for each case while the terms are shared. The nonlinear solver is given
    // a pointer to la, so la is declared first and destroyed last.
    LaSolverInterface la(&cfg.theory.la, &m);
    opt::NaSolverInterface na(&cfg.theory.na, &m, &la);
    const Term_* x = real("x");
    const Term_* y = c.square ? x : real("y");
    const Term_* p = m.make_times(x, y);
    std::vector<const Term_*> atoms{m.make_equal(x, num(QNumber(c.a))),
                                    m.make_equal(p, num(QNumber(c.v)))};
    if (!c.square) atoms.push_back(m.make_equal(y, num(QNumber(c.b))));
    for (const Term_* a : atoms) {
      la.tell_atom(a);
      na.tell_atom(a);
      la.assume(TheoryLit(a, false));
    }
    ASSERT_TRUE(la.check(false)) << what;
    EXPECT_TRUE(na.check(true));
    EXPECT_FALSE(na.has_lemmas());
    // Rounds on the same model hand out the initial, bound, monotonicity
    // and tangent lemmas in turn; a check that finds none new gives up.
    std::vector<std::vector<TheoryLit>> lemmas;
    bool gave_up = false;
    for (int round = 0; round < 6 && !gave_up; ++round) {
      try {
        ASSERT_TRUE(na.check(false)) << what;
      } catch (const TheorySolver::error& e) {
        EXPECT_STREQ(e.what(), "unknown (no new lemma discovered)");
        gave_up = true;
      }
      while (na.has_lemmas()) {
        lemmas.emplace_back();
        na.get_lemma(lemmas.back());
      }
    }
    ASSERT_FALSE(lemmas.empty()) << what;
    bool cut = false;
    for (const auto& l : lemmas) {
      // One lemma that is false at the model's own values is enough, since the lemmas hold
      // together.
      cut = cut ||
            !holds(l, {p, x, y}, {QNumber(c.v), QNumber(c.a), QNumber(c.b)});
      for (const QNumber& u : points) {
        for (const QNumber& w : points) {
          const QNumber wy = c.square ? u : w;
          // Here p gets the exact product, so a false lemma would exclude a true solution, such as
          // p = -3/2 at x = -3, y = 1/2.
          EXPECT_TRUE(holds(l, {p, x, y}, {u * wy, u, wy}))
              << what << " at " << u.to_str() << "," << wy.to_str();
        }
      }
    }
    EXPECT_TRUE(cut) << what;
    EXPECT_THROW(na.build_model(), TheorySolver::error);
  }
}

// Products that agree with their factors need no lemma, and a model of them
// is given.
TEST_F(NaSolverInterfaceTest, AgreeingProductsPass) {
  cfg.theory.la.split_rat_eq = false;
  LaSolverInterface la(&cfg.theory.la, &m);
  opt::NaSolverInterface na(&cfg.theory.na, &m, &la);
  const Term_* x = real("x");
  const Term_* y = real("y");
  // The values agree exactly: 3/2 times -4 is -6.
  for (const Term_* a :
       {m.make_equal(x, num(QNumber(3, 2))), m.make_equal(y, num(QNumber(-4))),
        m.make_equal(m.make_times(x, y), num(QNumber(-6)))}) {
    la.tell_atom(a);
    la.assume(TheoryLit(a, false));
  }
  ASSERT_TRUE(la.check(false));
  EXPECT_TRUE(na.check(false));
  EXPECT_FALSE(na.has_lemmas());
  na.build_model();
}

}  // namespace
}  // namespace drvk
