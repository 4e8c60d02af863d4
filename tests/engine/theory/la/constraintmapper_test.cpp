#include "engine/theory/la/constraintmapper.h"

#include <gtest/gtest.h>

namespace drvk::la {
namespace {

TEST(ConstraintMapper, AtomsShareSlackRowsAndReachTheSolver) {
  TermManager m;
  const Term_* x = m.make_constant(m.make_symbol("x", m.get_real_type()));
  const Term_* y = m.make_constant(m.make_symbol("y", m.get_real_type()));
  auto num = [&](long v) { return m.make_number(QNumber(v)); };
  const Term_* sum = m.make_plus(x, y);
  const Term_* a1 = m.make_leq(sum, num(1));                       // x + y <= 1
  const Term_* a2 = m.make_equal(m.make_plus(y, x), num(3));       // y + x = 3
  const Term_* a3 = m.make_leq(m.make_times(num(-2), x), num(4));  // x >= -2
  const Term_* a4 = m.make_leq(x, num(-3));

  LinearTermMapper tm(&m);
  Solver s(false, 0);
  ConstraintMapper cm(&tm, &s);
  int ids[4][2];
  const Term_* atoms[] = {a1, a2, a3, a4};
  for (int i = 0; i < 4; ++i) {
    for (int neg = 0; neg < 2; ++neg) {
      LinearTerm lt;
      ids[i][neg] = tm.map_term(atoms[i], neg, &lt, true);
      ASSERT_TRUE(cm.tell_constraint(ids[i][neg], lt)) << lt;
    }
  }
  EXPECT_EQ(tm.next_var, 4);  // x, y and one slack for x + y
  struct Case {
    std::vector<std::pair<int, int>> lits;  // (atom, negated)
    bool sat;
  } cases[] = {
      {{{0, 0}, {1, 0}}, false},         // x + y <= 1, x + y = 3
      {{{0, 1}, {1, 0}, {2, 0}}, true},  // x + y > 1, = 3, x >= -2
      {{{2, 0}, {3, 0}}, false},         // x >= -2, x <= -3
      {{{2, 1}, {3, 0}, {1, 1}}, true},  // x < -2, x <= -3, x + y != 3
  };
  for (const auto& c : cases) {
    std::vector<int> pushed;
    bool ok = true;
    for (auto [a, neg] : c.lits) {
      pushed.push_back(ids[a][neg]);
      ok = s.push_constraint(ids[a][neg]) && ok;
    }
    ok = ok && s.check();
    EXPECT_EQ(ok, c.sat);
    if (!ok) {
      for (int id : s.conflict_) {
        EXPECT_NE(std::find(pushed.begin(), pushed.end(), id), pushed.end());
      }
    } else {
      s.build_model();
      QNumber vx = s.get_model_value(tm.variable(x, true));
      QNumber vy = s.get_model_value(tm.variable(y, true));
      for (auto [a, neg] : c.lits) {
        // Evaluate the relation of the literal on the model.
        LinearTerm lt = tm.make_linear(atoms[a], neg);
        QNumber lhs;
        for (const auto& [v, k] : lt.equation.entries) {
          lhs += k * (tm.term(v) == x ? vx : vy);
        }
        QNumber d = lhs - lt.bound;
        bool holds = lt.op_ == LinearTerm::LE   ? d.sign() <= 0
                     : lt.op_ == LinearTerm::LT ? d.sign() < 0
                     : lt.op_ == LinearTerm::GE ? d.sign() >= 0
                     : lt.op_ == LinearTerm::GT ? d.sign() > 0
                     : lt.op_ == LinearTerm::EQ ? d.sign() == 0
                                                : d.sign() != 0;
        EXPECT_TRUE(holds) << lt << " at x=" << vx << " y=" << vy;
      }
    }
    for (size_t i = 0; i < c.lits.size(); ++i) s.pop_constraint();
  }
}

// Over the integers a strict bound on a form with fractional coefficients
// stays strict, unrounded: 1/2*i < 1/2 holds at i = 0, so it must not
// become i <= -1 (nor its slack s < 1/2 become s <= -1/2).
TEST(ConstraintMapper, FractionalFormsOverIntegersAreNotRounded) {
  TermManager m;
  auto integer = [&](const char* n) {
    return m.make_constant(m.make_symbol(n, m.get_int_type()));
  };
  const Term_* i = integer("i");
  const Term_* j = integer("j");
  const Term_* half = m.make_number(QNumber(mpz_class(1), mpz_class(2)));
  const Term_* zero = m.make_number(QNumber(0));
  const Term_* forms[] = {m.make_times(half, i),
                          m.make_plus(m.make_times(half, i),
                                      m.make_times(half, j))};
  for (const Term_* form : forms) {
    LinearTermMapper tm(&m);
    Solver s(false, 0);
    ConstraintMapper cm(&tm, &s);
    // form < 1/2, i >= 0, j >= 0: sat at i = j = 0.
    const Term_* atoms[] = {m.make_leq(half, form), m.make_leq(zero, i),
                            m.make_leq(zero, j)};
    for (int k = 0; k < 3; ++k) {
      LinearTerm lt;
      const bool negated = k == 0;  // not (1/2 <= form)
      const int id = tm.map_term(atoms[k], negated, &lt, true);
      ASSERT_TRUE(cm.tell_constraint(id, lt)) << lt;
      ASSERT_TRUE(s.push_constraint(id)) << lt;
    }
    EXPECT_TRUE(s.check()) << form->to_str();
  }
}

}  // namespace
}  // namespace drvk::la
