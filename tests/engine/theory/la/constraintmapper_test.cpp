#include "engine/theory/la/constraintmapper.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <tuple>

#include "engine/config/configuration.h"
#include "engine/theory/dl/dlsolver.h"

namespace drvk::la {
namespace {

// The variable list against a set, over random inserts (single and by
// equation, repeats included) and cuts: ascending, each variable once, and
// a cut variable comes back when inserted again.
TEST(ConstraintMapper, VariableListFollowsInsertsAndCuts) {
  TermManager m;
  LinearTermMapper tm(&m);
  ConstraintMapper cm(&tm);
  std::set<int> want;
  std::mt19937 rng(11);
  for (int round = 0; round < 400; ++round) {
    const unsigned op = rng() % 4;
    if (op == 0) {
      const int v = 1 + static_cast<int>(rng() % 60);
      cm.insert_var(v);
      want.insert(v);
    } else if (op == 1) {
      const int v = 1 + static_cast<int>(rng() % 60);
      cm.remove_vars_upto(v);
      want.erase(want.lower_bound(v), want.end());
    } else {
      std::set<int> vars;
      for (unsigned k = rng() % 12; k > 0; --k) {
        vars.insert(1 + static_cast<int>(rng() % 60));
      }
      Equation e;
      for (int v : vars) e.entries.emplace_back(v, QNumber(1));
      cm.insert_vars(e);
      want.insert(vars.begin(), vars.end());
    }
    ASSERT_EQ(cm.get_all_vars(), std::vector<int>(want.begin(), want.end()))
        << "round " << round;
  }
}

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
  ConstraintMapper cm(&tm);
  int ids[4][2];
  const Term_* atoms[] = {a1, a2, a3, a4};
  for (int i = 0; i < 4; ++i) {
    for (int neg = 0; neg < 2; ++neg) {
      LinearTerm lt;
      ids[i][neg] = tm.map_term(atoms[i], neg, &lt, true);
      ASSERT_TRUE(cm.tell_constraint(&s, ids[i][neg], lt, nullptr)) << lt;
    }
  }
  EXPECT_EQ(tm.next_var, 5);  // x, y, slacks for x + y and for -2*x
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
  const Term_* forms[] = {
      m.make_times(half, i),
      m.make_plus(m.make_times(half, i), m.make_times(half, j))};
  for (const Term_* form : forms) {
    LinearTermMapper tm(&m);
    Solver s(false, 0);
    ConstraintMapper cm(&tm);
    // form < 1/2, i >= 0, j >= 0: sat at i = j = 0.
    const Term_* atoms[] = {m.make_leq(half, form), m.make_leq(zero, i),
                            m.make_leq(zero, j)};
    for (int k = 0; k < 3; ++k) {
      LinearTerm lt;
      const bool negated = k == 0;  // not (1/2 <= form)
      const int id = tm.map_term(atoms[k], negated, &lt, true);
      ASSERT_TRUE(cm.tell_constraint(&s, id, lt, nullptr)) << lt;
      ASSERT_TRUE(s.push_constraint(id)) << lt;
    }
    EXPECT_TRUE(s.check()) << form->to_str();
  }
}

// Constraints over the variables 1 (x) and 2 (y), built as linear terms.
class MapperTest : public ::testing::Test {
 protected:
  static LinearTerm lt(std::vector<std::pair<int, long>> entries,
                       LinearTerm::op op, long bound) {
    LinearTerm t;
    for (auto [v, c] : entries) t.equation.entries.emplace_back(v, QNumber(c));
    t.op_ = op;
    t.bound = QNumber(bound);
    return t;
  }
  // The told bound of id: (variable, kind, bound).
  std::tuple<int, int, DNumber> bound_of(int id) const {
    const RangeConstraint& rc = s.constraints_.at(id);
    return {rc.var, rc.kind, rc.bound};
  }
  void SetUp() override { tm.next_var = 3; }

  TermManager m;
  LinearTermMapper tm{&m};
  Solver s{false, 0};
  ConstraintMapper cm{&tm};
};

TEST_F(MapperTest, FormsAndNegationsShareOneSlackRow) {
  using L = LinearTerm;
  const QNumber one(1);
  const DNumber minus2_plus_delta(QNumber(-2), one);
  struct Case {
    int id;
    LinearTerm t;
    bool is_int;
    int slack;  // what map_constraint gives
    std::tuple<int, int, DNumber> told;
    int next_var;
  } cases[] = {
      // x - y <= 3 makes slack 3 with row -1.
      {1,
       lt({{1, 1}, {2, -1}}, L::LE, 3),
       false,
       3,
       {3, RangeConstraint::UPPER, DNumber(QNumber(3))},
       4},
      // y - x < 2 is the negation: s > -2, no new row.
      {2,
       lt({{1, -1}, {2, 1}}, L::LT, 2),
       false,
       -3,
       {3, RangeConstraint::LOWER, minus2_plus_delta},
       4},
      // Over Int the same bound is s >= -1.
      {3,
       lt({{1, -1}, {2, 1}}, L::LT, 2),
       true,
       -3,
       {3, RangeConstraint::LOWER, DNumber(QNumber(-1))},
       4},
      // Forms are never scaled: two rows.
      {4,
       lt({{1, 2}, {2, 4}}, L::LE, 6),
       false,
       4,
       {4, RangeConstraint::UPPER, DNumber(QNumber(6))},
       5},
      {5,
       lt({{1, 1}, {2, 2}}, L::LE, 3),
       false,
       5,
       {5, RangeConstraint::UPPER, DNumber(QNumber(3))},
       6},
      // -x <= 5 bounds x itself; 2*y < 1 needs a slack.
      {6,
       lt({{1, -1}}, L::LE, 5),
       false,
       0,
       {1, RangeConstraint::LOWER, DNumber(QNumber(-5))},
       6},
      {7,
       lt({{2, 2}}, L::LT, 1),
       false,
       6,
       {6, RangeConstraint::UPPER, DNumber(QNumber(1), one.neg())},
       7},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(cm.tell_constraint(&s, c.id, c.t, c.is_int, nullptr)) << c.id;
    EXPECT_EQ(cm.map_constraint(c.id, c.t), c.slack) << c.id;
    EXPECT_EQ(bound_of(c.id), c.told) << c.id;
    EXPECT_EQ(tm.next_var, c.next_var) << c.id;
  }
  // Rows are numbered -1, -2, ... in the order of their slacks.
  for (int v = 3; v <= 6; ++v) {
    ASSERT_TRUE(cm.is_equation_var(v));
    EXPECT_EQ(cm.get_constraint(v), 2 - v);
    EXPECT_TRUE(s.has_equation(2 - v));
  }
  EXPECT_EQ(cm.get_equation(4)->entries, cases[3].t.equation.entries);
  EXPECT_FALSE(cm.is_equation_var(1));
  EXPECT_EQ(cm.get_all_vars(), (std::vector<int>{1, 2}));

  // Telling a known id again changes nothing.
  EXPECT_FALSE(
      cm.tell_constraint(&s, 1, lt({{1, 1}}, L::LE, 0), false, nullptr));
  EXPECT_EQ(bound_of(1), cases[0].told);

  // The rows and their bounds solve together: x - y <= 3 with
  // y - x < 2 and -x <= 5 is sat; x - y <= -2 on top is not.
  for (int id : {1, 2, 6}) ASSERT_TRUE(s.push_constraint(id));
  EXPECT_TRUE(s.check());
  EXPECT_TRUE(cm.tell_constraint(&s, 8, lt({{1, 1}, {2, -1}}, L::LE, -2), false,
                                 nullptr));
  EXPECT_FALSE(s.push_constraint(8) && s.check());
  for (int i = 0; i < 4; ++i) s.pop_constraint();

  // Retracting a sharer keeps the row; retracting the creator removes it
  // and gives its variables back.
  for (int id : {8, 7, 6, 5, 4, 3, 2}) cm.retract_constraint(&s, id, nullptr);
  EXPECT_EQ(tm.next_var, 4);
  EXPECT_TRUE(cm.is_equation_var(3));
  EXPECT_TRUE(s.has_equation(-1));
  EXPECT_FALSE(s.has_equation(-2));
  cm.retract_constraint(&s, 1, nullptr);
  EXPECT_EQ(tm.next_var, 3);
  EXPECT_FALSE(cm.is_equation_var(3));
  EXPECT_FALSE(s.has_equation(-1));
  EXPECT_FALSE(s.constraints_.count(1));
  // The next form takes row -1 again.
  EXPECT_TRUE(cm.tell_constraint(&s, 9, lt({{1, 1}, {2, 1}}, L::GE, 0), false,
                                 nullptr));
  EXPECT_EQ(cm.get_constraint(3), -1);
}

TEST_F(MapperTest, ProofsKeepTheOrientationOfEqualities) {
  using L = LinearTerm;
  cm.set_proof_logging(true);
  // x = 3 gets a row of its own, x <= 3 still bounds x.
  ASSERT_TRUE(
      cm.tell_constraint(&s, 1, lt({{1, 1}}, L::EQ, 3), false, nullptr));
  EXPECT_EQ(bound_of(1), std::make_tuple(3, int{RangeConstraint::EQUAL},
                                         DNumber(QNumber(3))));
  ASSERT_TRUE(
      cm.tell_constraint(&s, 2, lt({{1, 1}}, L::LE, 3), false, nullptr));
  EXPECT_EQ(std::get<0>(bound_of(2)), 1);
  // x - y = 0 and y - x = 0 get two slacks.
  EXPECT_EQ(cm.map_constraint(3, lt({{1, 1}, {2, -1}}, L::EQ, 0)), 4);
  EXPECT_EQ(cm.map_constraint(4, lt({{1, -1}, {2, 1}}, L::EQ, 0)), 5);
  // An inequality still meets a form's negation.
  EXPECT_EQ(cm.map_constraint(5, lt({{1, -1}, {2, 1}}, L::LE, 0)), 5);
  EXPECT_EQ(cm.map_constraint(6, lt({{1, 1}, {2, -1}}, L::GT, 0)), 4);
}

TEST_F(MapperTest, DifferenceLogicGetsTheSameBounds) {
  using L = LinearTerm;
  Configuration cfg;
  dl::Solver dl(&cfg.theory.la, &tm, &m);
  // -x <= 5 reaches the graph as x >= -5, y - x < 2 as a bound on the
  // slack of x - y.
  const LinearTerm told[] = {
      lt({{1, -1}}, L::LE, 5), lt({{1, 1}, {2, -1}}, L::LE, 3),
      lt({{1, -1}, {2, 1}}, L::LT, 2), lt({{1, 1}}, L::LE, -6),
      lt({{1, 1}, {2, -1}}, L::LE, -2)};
  for (int id = 1; id <= 5; ++id) {
    ASSERT_TRUE(cm.tell_constraint(&s, id, told[id - 1], false, &dl));
    EXPECT_TRUE(dl.has_constraint(id));
  }
  // Pairs that contradict, and pairs that do not.
  const struct {
    int a, b;
    bool unsat;
  } pairs[] = {{1, 4, true}, {1, 2, false}, {2, 3, false}, {3, 5, true}};
  for (const auto& p : pairs) {
    dl::Solver fresh(&cfg.theory.la, &tm, &m);
    ConstraintMapper cm2(&tm);
    Solver s2(false, 0);
    tm.next_var = 3;
    for (int id : {p.a, p.b}) {
      ASSERT_TRUE(cm2.tell_constraint(&s2, id, told[id - 1], false, &fresh));
      fresh.push_constraint(id);
    }
    fresh.check(false);
    EXPECT_EQ(fresh.is_unsat(), p.unsat) << p.a << " " << p.b;
    for (int id : {p.b, p.a}) cm2.retract_constraint(&s2, id, &fresh);
    EXPECT_FALSE(fresh.has_constraint(p.a));
  }
  for (int id = 5; id >= 1; --id) cm.retract_constraint(&s, id, &dl);
  EXPECT_FALSE(dl.has_constraint(1));
}

}  // namespace
}  // namespace drvk::la
