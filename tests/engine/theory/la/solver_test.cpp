#include "engine/theory/la/solver.h"

#include <gmpxx.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/theory/la/laproof.h"
#include "engine/utils/exception.h"
#include "lrascript.h"

namespace drvk::la {
namespace {

QNumber q(long n, long d = 1) { return QNumber(mpz_class(n), mpz_class(d)); }

TEST(Solver, BoundStackAndPairConflict) {
  Solver s(false, 0);
  s.tell_upper_bound(1, 1, q(5));
  s.tell_upper_bound(2, 1, q(7));
  s.tell_lower_bound(3, 1, q(3));
  s.tell_upper_bound(4, 1, q(2));
  EXPECT_TRUE(s.push_constraint(1));
  EXPECT_TRUE(s.push_constraint(2));  // looser: the stack keeps x <= 5
  DNumber u;
  s.get_upper_bound(1, &u);
  EXPECT_EQ(u, DNumber(q(5)));
  EXPECT_EQ(s.pop_constraint(), 2);
  s.get_upper_bound(1, &u);
  EXPECT_EQ(u, DNumber(q(5)));
  EXPECT_TRUE(s.push_constraint(3));
  EXPECT_FALSE(s.push_constraint(4));
  EXPECT_EQ(s.conflict_, (std::vector<int>{3, 4}));
  EXPECT_FALSE(s.check());
  EXPECT_EQ(s.pop_constraint(), 4);
  EXPECT_FALSE(s.in_conflict_);
  EXPECT_TRUE(s.check());
  EXPECT_EQ(s.num_pushed_, 2u);
}

// x >= 5 implies x >= 3 and x != 2; popping keeps the records' slots, and
// the next implication reuses one with an empty reason.
TEST(Solver, ImplicationRecordsAreReusedAfterAPop) {
  Solver s(false, 0);
  s.deduction_level_ = 2;
  s.tell_lower_bound(1, 1, q(5));
  s.tell_lower_bound(2, 1, q(3));
  s.tell_diseq_bound(3, 1, q(2));
  s.tell_upper_bound(4, 1, q(1));
  s.tell_upper_bound(5, 1, q(4));
  ASSERT_TRUE(s.push_constraint(1));
  ASSERT_EQ(s.num_implications_, 2u);
  EXPECT_EQ(s.implications_[0].constraint, 2);
  EXPECT_EQ(s.implications_[1].constraint, 3);
  EXPECT_EQ(s.implications_[1].reason, std::vector<int>{1});
  s.implications_head_ = 2;
  EXPECT_EQ(s.pop_constraint(), 1);
  EXPECT_EQ(s.num_implications_, 0u);
  EXPECT_EQ(s.implications_head_, 0u);
  EXPECT_EQ(s.implications_.size(), 2u);
  EXPECT_FALSE(s.constraints_.at(2).implied);
  ASSERT_TRUE(s.push_constraint(4));  // x <= 1 implies x != 2 and x <= 4
  ASSERT_EQ(s.num_implications_, 2u);
  EXPECT_EQ(s.implications_.size(), 2u);
  EXPECT_EQ(s.implications_[0].constraint, 3);
  EXPECT_EQ(s.implications_[0].reason, std::vector<int>{4});
  EXPECT_EQ(s.implications_[1].constraint, 5);
  EXPECT_TRUE(s.constraints_.at(5).implied);
}

// Steps: "+n" pushes constraint n, "en" adds equation entry n, "-" pops.
// After each step: num_pushed_, the stack size and x1's bounds.
TEST(Solver, EquationEntriesPopWithoutTouchingBoundsOrTheCount) {
  struct Step {
    std::string op;
    unsigned long pushed;
    size_t stack;
    long lower, upper;  // 99 stands for an infinite bound
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"alone", {{"e9", 0, 1, 99, 99}, {"-", 0, 0, 99, 99}}},
      {"over a bound",
       {{"+1", 1, 1, 99, 5},
        {"e9", 1, 2, 99, 5},
        {"-", 1, 1, 99, 5},
        {"-", 0, 0, 99, 99}}},
      {"same id as the bound below",
       {{"+1", 1, 1, 99, 5},
        {"e1", 1, 2, 99, 5},
        {"-", 1, 1, 99, 5},
        {"-", 0, 0, 99, 99}}},
      {"over an equality",
       {{"+5", 1, 2, 4, 4},
        {"e9", 1, 3, 4, 4},
        {"+1", 2, 4, 4, 4},
        {"-", 1, 3, 4, 4},
        {"-", 1, 2, 4, 4},
        {"-", 0, 0, 99, 99}}},
      {"under a conflict",
       {{"+3", 1, 1, 3, 99},
        {"e9", 1, 2, 3, 99},
        {"+4", 2, 3, 3, 99},
        {"-", 1, 2, 3, 99},
        {"-", 1, 1, 3, 99},
        {"-", 0, 0, 99, 99}}},
  };
  auto bound = [](long b, const DNumber& inf) {
    return b == 99 ? inf : DNumber(q(b));
  };
  for (const Case& c : cases) {
    Solver s(false, 0);
    s.tell_upper_bound(1, 1, q(5));
    s.tell_lower_bound(3, 1, q(3));
    s.tell_upper_bound(4, 1, q(2));
    s.tell_equal_bound(5, 1, q(4));
    for (const Step& st : c.steps) {
      if (st.op[0] == '+') {
        s.push_constraint(std::stoi(st.op.substr(1)));
      } else if (st.op[0] == 'e') {
        s.add_equation(std::stoi(st.op.substr(1)));
      } else {
        s.pop_constraint();
      }
      SCOPED_TRACE(std::string(c.name) + " after " + st.op);
      EXPECT_EQ(s.num_pushed_, st.pushed);
      EXPECT_EQ(s.constraint_stack_size(), st.stack);
      DNumber lo, up;
      s.get_lower_bound(1, &lo);
      s.get_upper_bound(1, &up);
      EXPECT_EQ(lo, bound(st.lower, DNumber::minus_inf()));
      EXPECT_EQ(up, bound(st.upper, DNumber::plus_inf()));
    }
    EXPECT_TRUE(s.check()) << c.name;
    EXPECT_TRUE(s.constraints_.at(1).inactive) << c.name;
  }
}

TEST(Solver, StrictBoundsThroughARow) {
  // s = x + y, x > 0, y > 0, s < 1 is sat; with s <= 0 it is not.
  Solver s(false, 0);
  Equation eq;
  eq.basic = 3;
  eq.entries = {{1, q(1)}, {2, q(1)}};
  s.tell_equation(100, eq);
  s.tell_lower_bound(1, 1, DNumber(q(0), q(1)));
  s.tell_lower_bound(2, 2, DNumber(q(0), q(1)));
  s.tell_upper_bound(3, 3, DNumber(q(1), q(-1)));
  s.tell_upper_bound(4, 3, q(0));
  for (int id : {1, 2, 3}) ASSERT_TRUE(s.push_constraint(id));
  ASSERT_TRUE(s.check());
  s.build_model();
  QNumber x = s.get_model_value(1), y = s.get_model_value(2);
  EXPECT_GT(x, q(0));
  EXPECT_GT(y, q(0));
  EXPECT_LT(x + y, q(1));
  EXPECT_EQ(s.get_model_value(3), x + y);
  ASSERT_TRUE(s.push_constraint(4));
  EXPECT_FALSE(s.check());
  EXPECT_EQ(s.conflict_, (std::vector<int>{4, 1, 2}));
}

// A conflicting row names the violated bound of its basic variable first,
// then the bound each entry is stuck at, by variable; the proof folds them
// in that order, each step recording the side of the violated bound (1
// below, 2 above), the entry's sign and the sign of its value.
TEST(Solver, RowConflictsListTheViolatedBoundFirst) {
  struct Case {
    const char* what;
    int kind;   // of the bound on the basic variable x
    long b;     // its bound
    long y, z;  // the bounds that y (id 9) and z (id 3) are stuck at
    int side;
  };
  const Case cases[] = {
      {"x <= 1 above y >= 1, -z >= 1", RangeConstraint::UPPER, 1, 1, -1, 2},
      {"x >= -1 below y <= -1, -z <= -1", RangeConstraint::LOWER, -1, -1, 1,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // x = y - z over ids 7 (x), 9 (y) and 3 (z).
    Solver s(true, 0);
    Equation eq;
    eq.basic = 1;
    eq.entries = {{2, q(1)}, {3, q(-1)}};
    s.tell_equation(100, eq);
    s.do_tell_bound(7, 1, q(c.b), c.kind);
    const bool up = c.kind == RangeConstraint::UPPER;
    s.do_tell_bound(9, 2, q(c.y), up ? RangeConstraint::LOWER
                                     : RangeConstraint::UPPER);
    s.do_tell_bound(3, 3, q(c.z), up ? RangeConstraint::UPPER
                                     : RangeConstraint::LOWER);
    for (int id : {9, 3, 7}) ASSERT_TRUE(s.push_constraint(id));
    ASSERT_FALSE(s.check());
    EXPECT_EQ(s.conflict_, (std::vector<int>{7, 9, 3}));
    proof::Proof* p = s.get_conflict_proof();
    auto* outer = dynamic_cast<LaComb*>(p);
    ASSERT_NE(outer, nullptr);
    auto* inner = dynamic_cast<LaComb*>(outer->premise1);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(dynamic_cast<LaHyp*>(inner->premise1)->cid, 7);
    EXPECT_EQ(dynamic_cast<LaHyp*>(inner->premise2)->cid, 9);
    EXPECT_EQ(dynamic_cast<LaHyp*>(outer->premise2)->cid, 3);
    EXPECT_EQ(*outer->coeff2, q(1));
    const int y_sign = c.y > 0 ? 1 : -1, z_sign = c.z > 0 ? 1 : -1;
    EXPECT_EQ((std::vector<int>{inner->kind, inner->sign, inner->cmp}),
              (std::vector<int>{c.side, 1, y_sign}));
    EXPECT_EQ((std::vector<int>{outer->kind, outer->sign, outer->cmp}),
              (std::vector<int>{c.side, -1, z_sign}));
    p->release();
  }
}

TEST(Solver, DisequalitiesSplitBothWays) {
  // 0 <= x <= 1, x != 0, x != 1 is sat; x = y, y != 0 with x <= 0 is not.
  Solver s(false, 0);
  s.tell_lower_bound(1, 1, q(0));
  s.tell_upper_bound(2, 1, q(1));
  s.tell_diseq_bound(3, 1, q(0));
  s.tell_diseq_bound(4, 1, q(1));
  s.tell_upper_bound(5, 1, q(0));
  for (int id : {1, 2, 3, 4}) ASSERT_TRUE(s.push_constraint(id));
  ASSERT_TRUE(s.check());
  s.build_model();
  QNumber x = s.get_model_value(1);
  EXPECT_GT(x, q(0));
  EXPECT_LT(x, q(1));
  ASSERT_TRUE(s.push_constraint(5));
  EXPECT_FALSE(s.check());
  EXPECT_EQ(s.conflict_, (std::vector<int>{1, 3, 5}));
}

Equation row_of(int basic, std::vector<std::pair<int, QNumber>> entries) {
  Equation eq;
  eq.basic = basic;
  eq.entries = std::move(entries);
  return eq;
}

TEST(Solver, EnteringVariableBySparsestColumnThenSmallestVariable) {
  // Row 10 = x1 + x2 - x3 + x4; rows 11 = x1 + x2 and 12 = x1 make the
  // columns of x1..x4 hold 3, 2, 1 and 1 rows. Values are all 0; a bound
  // at 0 keeps a variable from moving on that side. The greedy limit is
  // 5, so iteration 4 is greedy and iteration 5 is not.
  struct Case {
    const char* what;
    bool increase;
    unsigned long iteration;
    std::vector<std::pair<int, int>> bounds;  // (variable, kind) at 0
    int expected;
  };
  const int lo = RangeConstraint::LOWER, up = RangeConstraint::UPPER;
  const Case cases[] = {
      {"sparsest, ties to the smaller", true, 4, {}, 3},
      {"smallest past the limit", true, 5, {}, 1},
      {"sparsest that can fall", true, 4, {{3, lo}}, 4},
      {"sparsest that can rise or fall", false, 4, {{3, up}, {4, lo}}, 2},
      {"smallest that can fall", false, 5, {{1, lo}}, 2},
      {"none can move, greedy", true, 4,
       {{1, up}, {2, up}, {3, lo}, {4, up}}, -1},
      {"none can move", true, 5, {{1, up}, {2, up}, {3, lo}, {4, up}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Solver s(false, 0);
    s.remove_unconstrained_ = false;
    s.greedy_threshold_ = 5;
    s.tell_equation(-10, row_of(10, {{1, q(1)}, {2, q(1)}, {3, q(-1)},
                                     {4, q(1)}}));
    s.tell_equation(-11, row_of(11, {{1, q(1)}, {2, q(1)}}));
    s.tell_equation(-12, row_of(12, {{1, q(1)}}));
    int id = 1;
    for (const auto& [v, kind] : c.bounds) {
      s.do_tell_bound(id, v, q(0), kind);
      ASSERT_TRUE(s.push_constraint(id++));
    }
    const std::vector<DNumber> beta(13);
    EXPECT_EQ(
        s.get_nonbasic_for_pivoting(beta, 10, c.increase, c.iteration),
        c.expected);
  }
}

// Reaches the restoration of a set of eliminated variables.
struct Eliminating : Solver {
  Eliminating() : Solver(false, 0) {}
  using Solver::restore_eliminated;
};

TEST(Solver, EliminationPivotsTheShortestRowIntoTheEquation) {
  // x1 alone has no told constraint; x2, x3 and the rows' basic x4 and x5
  // have one each.
  struct Case {
    const char* what;
    std::vector<std::pair<int, QNumber>> row4, row5;
    std::vector<std::pair<int, QNumber>> eliminated;  // x1 = ...
    bool integral;
    size_t left;  // tableau variables afterwards
  };
  const Case cases[] = {
      {"shorter row", {{1, q(1)}, {2, q(1)}, {3, q(1)}}, {{1, q(1)}, {2, q(1)}},
       {{2, q(-1)}, {5, q(1)}}, true, 3},  // x4 = x5 + x3
      {"equal rows: the smaller basic", {{1, q(1)}, {2, q(1)}},
       {{1, q(1)}, {3, q(1)}}, {{2, q(-1)}, {4, q(1)}}, true, 4},
      {"fractional", {{1, q(2)}, {2, q(1)}}, {{1, q(1)}, {2, q(1)}, {3, q(1)}},
       {{2, q(-1, 2)}, {4, q(1, 2)}}, false, 4},
  };
  for (const Case& c : cases) {
    Solver s(false, 0);
    s.tell_equation(-4, row_of(4, c.row4));
    s.tell_equation(-5, row_of(5, c.row5));
    for (int v : {2, 3, 4, 5}) s.tell_lower_bound(v, v, q(-10));
    EXPECT_EQ(s.get_num_variables(), 5u) << c.what;
    ASSERT_TRUE(s.initialize());
    ASSERT_TRUE(s.is_eliminated(1)) << c.what;
    EXPECT_EQ(s.get_eliminated_equation(1).entries, c.eliminated) << c.what;
    EXPECT_EQ(s.integral_eliminations(), c.integral) << c.what;
    EXPECT_EQ(s.num_pivots(), 0) << c.what;
    // The remaining rows no longer hold x1, and x1 no longer counts.
    for (int b : {4, 5}) {
      for (const auto& [v, a] : s.get_row(b)) EXPECT_NE(v, 1) << c.what;
    }
    EXPECT_EQ(s.get_num_variables(), c.left) << c.what;
    EXPECT_EQ(s.default_greedy_threshold_, 20u) << c.what;
  }
}

TEST(Solver, EliminationIntoRowsThatShareOnlyTheEliminatedVariable) {
  // x3 = x1 - x2 and x4 = x5 - x2 (c = f(d) or d = f(d)) with only x2 free:
  // eliminating it through x3's row rewrites x4's row, which shares no
  // other variable with x3's.
  Solver s(false, 0);
  s.tell_equation(-3, row_of(3, {{1, q(1)}, {2, q(-1)}}));
  s.tell_equation(-4, row_of(4, {{2, q(-1)}, {5, q(1)}}));
  s.tell_equal_bound(1, 3, q(2));
  s.tell_equal_bound(2, 4, q(7));
  s.tell_lower_bound(3, 1, q(0));
  s.tell_lower_bound(4, 5, q(0));
  ASSERT_TRUE(s.initialize());
  ASSERT_TRUE(s.is_eliminated(2));
  ASSERT_TRUE(s.push_constraint(1));
  ASSERT_TRUE(s.push_constraint(2));
  ASSERT_TRUE(s.check());
  s.build_model();
  EXPECT_EQ(s.get_model_value(1) - s.get_model_value(2), q(2));
  EXPECT_EQ(s.get_model_value(5) - s.get_model_value(2), q(7));
}

TEST(Solver, AllVariablesListTheBasicOnesFirstAndEliminationGoesUp) {
  // x3 = x1 + x2 and x4 = x1 - x2, with bounds on x2 and x4 only: the
  // list names x3, x4, then x1, x2. The unconstrained x1 and x3 go in
  // increasing order: x1 through x3's row (as short as x4's, x3 smaller),
  // then x3 through x4's row, now x3 - 2*x2.
  Solver s(false, 0);
  s.tell_equation(-3, row_of(3, {{1, q(1)}, {2, q(1)}}));
  s.tell_equation(-4, row_of(4, {{1, q(1)}, {2, q(-1)}}));
  EXPECT_EQ(s.get_all_variables(), (std::vector<int>{3, 4, 1, 2}));
  s.tell_lower_bound(1, 2, q(0));
  s.tell_lower_bound(2, 4, q(0));
  ASSERT_TRUE(s.initialize());
  using Entries = std::vector<std::pair<int, QNumber>>;
  ASSERT_TRUE(s.is_eliminated(1) && s.is_eliminated(3));
  EXPECT_EQ(s.get_eliminated_equation(1).entries,
            (Entries{{2, q(-1)}, {3, q(1)}}));
  EXPECT_EQ(s.get_eliminated_equation(3).entries,
            (Entries{{2, q(2)}, {4, q(1)}}));
  EXPECT_EQ(s.eliminated_variables(), (std::vector<int>{1, 3}));
}

TEST(Solver, FirstBoundPushOrCheckInitializesOnce) {
  // x3 = x1 + x2 with x3 >= 0 (id 1) and x3 != 5 (id 2): initializing
  // eliminates the unconstrained x1 and x2. A disequality push does not
  // initialize; rows told after initializing keep their unconstrained
  // variables.
  struct Case {
    const char* what;
    int push;    // the constraint pushed, 0 for none
    bool check;  // whether a check follows
    bool initialized;
  };
  const Case cases[] = {
      {"bound push", 1, false, true},
      {"check", 0, true, true},
      {"disequality push", 2, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Solver s(false, 0);
    s.tell_equation(-3, row_of(3, {{1, q(1)}, {2, q(1)}}));
    s.tell_lower_bound(1, 3, q(0));
    s.tell_diseq_bound(2, 3, q(5));
    if (c.push != 0) {
      ASSERT_TRUE(s.push_constraint(c.push));
    }
    if (c.check) {
      ASSERT_TRUE(s.check());
    }
    EXPECT_EQ(s.eliminated_variables().empty(), !c.initialized);
    s.tell_equation(-6, row_of(6, {{4, q(1)}, {5, q(1)}}));
    ASSERT_TRUE(s.check());
    EXPECT_FALSE(s.eliminated_variables().empty());
    EXPECT_EQ(s.is_eliminated(4) || s.is_eliminated(5), !c.initialized);
  }
}

// x3 = x1 + x2 and x4 = x1 - x2 with x3 = 1 and x4 = 3 pushed and checked:
// x1 is eliminated through x3's row (x1 = x3 - x2), then x2 through x4's
// (x2 = x3/2 - x4/2), so x1's value passes through x2's equation.
void push_two_eliminated(Solver& s) {
  s.tell_equation(-3, row_of(3, {{1, q(1)}, {2, q(1)}}));
  s.tell_equation(-4, row_of(4, {{1, q(1)}, {2, q(-1)}}));
  s.tell_equal_bound(1, 3, q(1));
  s.tell_equal_bound(2, 4, q(3));
  ASSERT_TRUE(s.push_constraint(1));
  ASSERT_TRUE(s.push_constraint(2));
  ASSERT_TRUE(s.check());
  ASSERT_TRUE(s.is_eliminated(1));
  ASSERT_TRUE(s.is_eliminated(2));
}

TEST(Solver, EliminatedVariablesComeBackNewestFirstWithTheirValues) {
  Eliminating s;
  push_two_eliminated(s);
  EXPECT_EQ(s.get_eliminated_equation(1).entries,
            (std::vector<std::pair<int, QNumber>>{{2, q(-1)}, {3, q(1)}}));
  EXPECT_EQ(s.eliminated_variables(), (std::vector<int>{1, 2}));
  EXPECT_EQ(s.elimination_support(1), (std::vector<int>{3, 4}));
  EXPECT_EQ(s.get_num_variables(), 0u);
  DNumber v;
  ASSERT_TRUE(s.get_abstract_value(1, &v));
  EXPECT_EQ(v, DNumber(q(2)));
  ASSERT_TRUE(s.get_abstract_value(2, &v));
  EXPECT_EQ(v, DNumber(q(-1)));
  s.build_model();
  EXPECT_EQ(s.get_model_value(1), q(2));
  EXPECT_EQ(s.get_model_value(2), q(-1));
  // Values that move carry the eliminated ones along.
  ASSERT_EQ(s.pop_constraint(), 2);
  s.tell_equal_bound(3, 4, q(5));
  ASSERT_TRUE(s.push_constraint(3));
  ASSERT_TRUE(s.check());
  EXPECT_EQ(s.get_value(1), DNumber(q(3)));
  EXPECT_EQ(s.get_value(2), DNumber(q(-2)));
  QNumber f;
  s.get_floor_value(1, &f);
  EXPECT_EQ(f, q(3));

  std::vector<int> out;
  s.restore_eliminated({1, 2}, &out);
  EXPECT_EQ(out, (std::vector<int>{2, 1}));
  ASSERT_TRUE(s.is_basic(1) && s.is_basic(2));
  EXPECT_EQ(s.get_row(1), (std::vector<std::pair<int, QNumber>>{
                              {3, q(1, 2)}, {4, q(1, 2)}}));
  EXPECT_EQ(s.get_value(1), DNumber(q(3)));
  EXPECT_EQ(s.get_value(2), DNumber(q(-2)));
}

TEST(Solver, AreEqualReadsEliminatedValuesAndEvalSumsAValueVector) {
  // x3 = 1, x4 = 3, eliminated x1 = 2 and x2 = -1; then x5 = 2.
  Solver s(false, 0);
  push_two_eliminated(s);
  s.tell_equal_bound(3, 5, q(2));
  ASSERT_TRUE(s.push_constraint(3));
  ASSERT_TRUE(s.check());
  ASSERT_TRUE(s.is_eliminated(1));
  const struct {
    int x, y;
    bool equal;
  } pairs[] = {{1, 5, true},  {5, 1, true},   {1, 2, false},  {3, 3, true},
               {2, 3, false}, {1, 99, false}, {99, 99, false}};
  for (const auto& p : pairs) {
    EXPECT_EQ(s.are_equal(p.x, p.y), p.equal) << p.x << " " << p.y;
  }

  // beta: x1 = 2, x2 = -1, x3 = 1 + delta; nothing beyond.
  const std::vector<DNumber> beta = {DNumber(), DNumber(q(2)), DNumber(q(-1)),
                                     DNumber(q(1), q(1))};
  const struct {
    std::vector<std::pair<int, QNumber>> entries;
    bool skip_basic;
    DNumber sum;
  } cases[] = {
      {{{1, q(2)}, {2, q(3)}, {3, q(-1)}}, false, DNumber(q(0), q(-1))},
      {{{1, q(2)}, {2, q(3)}, {3, q(-1)}}, true, DNumber(q(1))},
      {{{1, q(1, 2)}, {9, q(5)}}, false, DNumber(q(1))},
      {{}, false, DNumber()},
  };
  for (const auto& c : cases) {
    Equation eq = row_of(3, c.entries);
    eq.constant = q(7);  // never added
    EXPECT_EQ(Solver::eval_equation(eq, beta, c.skip_basic), c.sum)
        << c.entries.size() << c.skip_basic;
  }
}

TEST(Solver, ABoundOnAnEliminatedVariableRestoresItsRows) {
  // x1 >= 5 brings back x1 and the x2 its equation names, and contradicts
  // x3 = 1, x4 = 3 (x1 = 2).
  Solver s(false, 0);
  push_two_eliminated(s);
  s.tell_lower_bound(3, 1, q(5));
  EXPECT_FALSE(s.is_eliminated(1));
  EXPECT_FALSE(s.is_eliminated(2));
  EXPECT_EQ(s.get_value(1), DNumber(q(2)));
  EXPECT_EQ(s.get_value(2), DNumber(q(-1)));
  EXPECT_EQ(s.get_num_variables(), 4u);
  EXPECT_EQ(s.default_greedy_threshold_, 20u);
  ASSERT_TRUE(s.push_constraint(3));
  EXPECT_FALSE(s.check());
  EXPECT_EQ(s.conflict_, (std::vector<int>{3, 1, 2}));
  ASSERT_EQ(s.pop_constraint(), 3);
  // An equation told later over x1 joins the restored rows.
  s.tell_equation(-5, row_of(5, {{1, q(1)}, {3, q(1)}}));
  s.tell_upper_bound(4, 5, q(2));
  ASSERT_TRUE(s.push_constraint(4));
  EXPECT_FALSE(s.check());  // x5 = 3
  ASSERT_EQ(s.pop_constraint(), 4);
  ASSERT_TRUE(s.check());
  EXPECT_EQ(s.get_value(5), DNumber(q(3)));
}

TEST(Solver, RetractingAnEquationBringsTheEliminatedRowsBackFirst) {
  // x3 = x1 + x2 with x3 <= 10 and 0 <= x2 <= 1 eliminates x1 as x3 - x2.
  // Once x3's equation is retracted, x3 is given to x3 = x2 with x3 >= 0:
  // x1 is then free, and x1 >= 100 must hold.
  Solver s(false, 0);
  s.tell_equation(-3, row_of(3, {{1, q(1)}, {2, q(1)}}));
  s.tell_upper_bound(1, 3, q(10));
  s.tell_lower_bound(2, 2, q(0));
  s.tell_upper_bound(3, 2, q(1));
  for (int id : {1, 2, 3}) ASSERT_TRUE(s.push_constraint(id));
  ASSERT_TRUE(s.check());
  ASSERT_TRUE(s.is_eliminated(1));
  for (int i = 0; i < 3; ++i) s.pop_constraint();
  s.retract_bound(1);
  // The retraction pivots x3 into x1's restored row; no repair pivot.
  const int pivots = s.num_pivots();
  s.retract_equation(-3, 3);
  EXPECT_FALSE(s.is_eliminated(1));
  EXPECT_EQ(s.num_pivots(), pivots);
  s.tell_equation(-30, row_of(3, {{2, q(1)}}));
  s.tell_lower_bound(4, 3, q(0));
  s.tell_lower_bound(5, 1, q(100));
  for (int id : {2, 3, 4, 5}) ASSERT_TRUE(s.push_constraint(id));
  ASSERT_TRUE(s.check());
  s.build_model();
  EXPECT_GE(s.get_model_value(1), q(100));
  EXPECT_EQ(s.get_model_value(3), s.get_model_value(2));
}

TEST(Solver, RetractingANonBasicEquationVariablePivotsItIntoTheShortestRow) {
  // x10 = x1 + x20 with x1 fixed at 0 and x10 >= 5: the repair pivots x20
  // in, x20 = x10 - x1. Then x5 = x20 + x6 + x7 reads x10 - x1 + x6 + x7.
  // Retracting x10's equation pivots x10 into x20's row, the shorter of the
  // two, though x5 is smaller; x5 stays basic, over x20 again.
  Solver s(false, 0);
  s.tell_equation(-10, row_of(10, {{1, q(1)}, {20, q(1)}}));
  s.tell_lower_bound(1, 1, q(0));
  s.tell_upper_bound(2, 1, q(0));
  s.tell_lower_bound(3, 10, q(5));
  s.tell_upper_bound(4, 20, q(100));
  for (int id : {1, 2, 3, 4}) ASSERT_TRUE(s.push_constraint(id));
  ASSERT_TRUE(s.check());
  ASSERT_TRUE(s.is_basic(20));
  s.tell_equation(-5, row_of(5, {{6, q(1)}, {7, q(1)}, {20, q(1)}}));
  s.tell_lower_bound(5, 5, q(0));
  s.tell_lower_bound(6, 6, q(0));
  s.tell_lower_bound(7, 7, q(0));
  for (int id : {5, 6, 7}) ASSERT_TRUE(s.push_constraint(id));
  ASSERT_TRUE(s.check());
  for (int i = 0; i < 7; ++i) s.pop_constraint();
  s.retract_bound(3);
  s.retract_equation(-10, 10);
  EXPECT_FALSE(s.is_basic(10));
  EXPECT_FALSE(s.is_basic(20));
  ASSERT_TRUE(s.is_basic(5));
  EXPECT_EQ(s.get_row(5), (std::vector<std::pair<int, QNumber>>{
                              {6, q(1)}, {7, q(1)}, {20, q(1)}}));
}

// 30 rows x31..x60 over x1..x30 with a bound on every row and on x1..x5;
// with unconstrained variables removed, x6..x30 go at the first check.
void tell_ring(Solver& s) {
  for (int r = 0; r < 30; ++r) {
    s.tell_equation(-(31 + r), row_of(31 + r, {{1 + r, q(1)},
                                               {1 + (r + 1) % 30, q(1)}}));
    s.tell_lower_bound(100 + r, 31 + r, q(0));
  }
  for (int v = 1; v <= 5; ++v) s.tell_upper_bound(200 + v, v, q(4));
}

TEST(Solver, GreedyDefaultCountsTheConstrainedVariables) {
  // 35 tableau variables with a constraint stay.
  for (bool remove : {true, false}) {
    Solver s(false, 0);
    s.remove_unconstrained_ = remove;
    tell_ring(s);
    ASSERT_TRUE(s.check());
    EXPECT_EQ(s.default_greedy_threshold_, remove ? 35u : 60u);
    EXPECT_EQ(s.eliminated_variables().size(), remove ? 25u : 0u);
    // Bounds on the others bring every row back, and the next check
    // counts them.
    for (int v = 6; v <= 30; ++v) s.tell_upper_bound(200 + v, v, q(4));
    EXPECT_TRUE(s.eliminated_variables().empty());
    ASSERT_TRUE(s.check());
    EXPECT_EQ(s.get_num_variables(), 60u);
    EXPECT_EQ(s.default_greedy_threshold_, 60u);
  }
}

// The default counts the tableau as it stood when rows last came back;
// retracting a row afterwards does not recount it.
TEST(Solver, GreedyDefaultKeepsTheCountFromBeforeARetraction) {
  Solver s(false, 0);
  tell_ring(s);
  ASSERT_TRUE(s.check());
  s.tell_upper_bound(206, 6, q(4));
  const size_t told = s.get_num_variables();
  ASSERT_GT(told, 35u);
  s.retract_bound(129);
  s.retract_equation(-60, 60);
  ASSERT_NE(s.get_num_variables(), told);
  ASSERT_TRUE(s.check());
  EXPECT_EQ(s.default_greedy_threshold_, told);
}

// A failed check puts back the values of the last successful one; those
// that a bound pushed since excludes are moved onto it, so the next check
// starts inside every bound in force.
TEST(Solver, FailedChecksRollBackToTheLastConsistentValues) {
  // s = x + y with x >= 5 (moves the non-basic x) and then, per case, a
  // constraint that conflicts at once or through the row.
  struct Case {
    const char* what;
    int kind;
    int var;
    long bound;
  };
  const Case cases[] = {
      {"x <= 3 clashes with x >= 5 in the push", RangeConstraint::UPPER, 1, 3},
      {"s <= 1 clashes through the row", RangeConstraint::UPPER, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Solver s(false, 0);
    s.tell_equation(100, row_of(3, {{1, q(1)}, {2, q(1)}}));
    s.tell_lower_bound(1, 2, q(0));
    s.tell_lower_bound(2, 1, q(5));
    s.do_tell_bound(3, c.var, q(c.bound), c.kind);
    s.tell_upper_bound(4, 2, q(1));
    ASSERT_TRUE(s.push_constraint(4));
    ASSERT_TRUE(s.check());
    const DNumber y0 = s.get_value(2);
    ASSERT_TRUE(s.push_constraint(1));
    ASSERT_TRUE(s.push_constraint(2));
    EXPECT_EQ(s.get_value(1), DNumber(q(5)));
    s.push_constraint(3);
    ASSERT_FALSE(s.check());
    // x sits on its bound 5 again; y and s are as the last check left them.
    EXPECT_EQ(s.get_value(1), DNumber(q(5)));
    EXPECT_EQ(s.get_value(2), y0);
    EXPECT_EQ(s.get_value(3), y0 + DNumber(q(5)));
    EXPECT_EQ(s.pop_constraint(), 3);
    ASSERT_TRUE(s.check());
    s.build_model();
    const QNumber x = s.get_model_value(1), y = s.get_model_value(2);
    EXPECT_GE(x, q(5));
    EXPECT_GE(y, q(0));
    EXPECT_LE(y, q(1));
    EXPECT_EQ(s.get_model_value(3), x + y);
  }
}

// The flag stays true while every committed value is an integer and turns
// false for good at the first one that is not.
TEST(Solver, AllValuesIntegralIsStickyOverCommittedValues) {
  Solver s(false, 0);
  s.tell_lower_bound(1, 1, q(2));
  s.tell_lower_bound(2, 1, q(5, 2));
  s.tell_upper_bound(3, 1, q(1));
  ASSERT_TRUE(s.push_constraint(1));
  ASSERT_TRUE(s.check());
  EXPECT_TRUE(s.all_values_integral_);
  ASSERT_FALSE(s.push_constraint(3));
  EXPECT_FALSE(s.check());  // rolled back: nothing committed
  EXPECT_TRUE(s.all_values_integral_);
  s.pop_constraint();
  ASSERT_TRUE(s.push_constraint(2));
  ASSERT_TRUE(s.check());
  EXPECT_FALSE(s.all_values_integral_);
  s.pop_constraint();
  ASSERT_TRUE(s.check());
  EXPECT_FALSE(s.all_values_integral_);
}

// Each disequality on its excluded value is tried below and above it
// against the bounds; the values end as the check found them.
TEST(Solver, DisequalityCheckTriesBothSidesAndKeepsTheValues) {
  // s = x + y with x in [0, 1]; per case the bounds on y and the
  // disequality, told as id 9.
  struct Case {
    const char* what;
    int var;       // of the disequality
    long y_lo, y_hi;
    bool sat;
    std::vector<int> conflict;
  };
  const Case cases[] = {
      {"off its value", 3, 2, 2, true, {}},
      {"only above", 3, 0, 0, true, {}},
      {"x fixed by y = 0 and x = 0", 1, 0, 0, false, {1, 5, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Solver s(true, 0);
    Equation eq;
    eq.basic = 3;
    eq.entries = {{1, q(1)}, {2, q(1)}};
    s.tell_equation(100, eq);
    s.tell_lower_bound(1, 1, q(0));
    s.tell_upper_bound(2, 1, q(1));
    s.tell_lower_bound(3, 2, q(c.y_lo));
    s.tell_upper_bound(4, 2, q(c.y_hi));
    s.tell_upper_bound(5, 1, q(0));
    s.tell_diseq_bound(9, c.var, q(0));
    for (int id : {1, 2, 3, 4}) ASSERT_TRUE(s.push_constraint(id));
    if (!c.sat) {
      ASSERT_TRUE(s.push_constraint(5));
    }
    ASSERT_TRUE(s.check(true));
    const DNumber before[] = {s.get_value(1), s.get_value(2), s.get_value(3)};
    ASSERT_TRUE(s.push_constraint(9));
    ASSERT_EQ(s.check(), c.sat);
    EXPECT_EQ(s.conflict_, c.conflict);
    if (!c.sat) {
      proof::Proof* p = s.get_conflict_proof();
      auto* neq = dynamic_cast<LaNeq*>(p);
      ASSERT_NE(neq, nullptr);
      EXPECT_EQ(neq->cid, 9);
      EXPECT_NE(neq->premise_lt, nullptr);
      EXPECT_NE(neq->premise_gt, nullptr);
      p->release();
      continue;
    }
    for (int v = 1; v <= 3; ++v) EXPECT_EQ(s.get_value(v), before[v - 1]) << v;
    // The adjustment moves the values off the excluded one and leaves the
    // bounds; the model keeps the disequality.
    s.adjust_model_for_disequalities();
    EXPECT_NE(cmp(s.get_value(c.var), DNumber(q(0))), 0);
    DNumber lo, hi;
    s.get_lower_bound(3, &lo);
    s.get_upper_bound(3, &hi);
    EXPECT_TRUE(lo.is_minus_inf() && hi.is_plus_inf());
    s.build_model();
    EXPECT_NE(s.get_model_value(c.var), q(0));
    EXPECT_EQ(s.get_model_value(3), s.get_model_value(1) + s.get_model_value(2));
  }
}

// Model values take one delta for all: the largest that keeps every
// bound, halved while two different symbolic values or a separable
// equation of `nonzero` would come out equal; it gives up after
// max(100, variables) halvings.
TEST(Solver, ModelDeltaKeepsBoundsAndSeparatesValues) {
  const DNumber delta(q(0), q(1));
  struct Case {
    const char* what;
    std::vector<DNumber> lower;  // per variable from 1, its lower bound
    int nonzero;                 // equations x1 - 2^-k, k below this
    std::vector<QNumber> model;  // empty: build_model raises
  };
  const Case cases[] = {
      {"no variable", {}, 0, {}},
      {"value 2 over the strict bound 1", {DNumber(q(1), q(1)), DNumber(q(2))},
       0, {q(2), q(2)}},
      {"2*delta and 1 + delta meet at delta = 1",
       {DNumber(q(0), q(2)), DNumber(q(1), q(1))}, 0, {q(1), q(3, 2)}},
      {"an equation met at delta = 1 halves it", {delta}, 1, {q(1, 2)}},
      {"too many equations met", {delta}, 150, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Solver s(false, 0);
    for (size_t i = 0; i < c.lower.size(); ++i) {
      const int x = static_cast<int>(i) + 1;
      s.tell_lower_bound(x, x, c.lower[i]);
      ASSERT_TRUE(s.push_constraint(x));
    }
    if (c.what == std::string("value 2 over the strict bound 1")) {
      // x1 = x2 + 0 lifts x1 to 2 through a row.
      s.tell_equation(100, row_of(3, {{1, q(1)}, {2, q(-1)}}));
      s.tell_equal_bound(9, 3, q(0));
      ASSERT_TRUE(s.push_constraint(9));
    }
    ASSERT_TRUE(s.check());
    std::vector<Equation> nonzero;
    QNumber p(1);
    for (int k = 0; k < c.nonzero; ++k, p /= QNumber(2)) {
      Equation eq = row_of(0, {{1, q(1)}});
      eq.constant = p.neg();
      nonzero.push_back(eq);
    }
    if (c.model.empty() && c.nonzero > 0) {
      EXPECT_THROW(s.build_model(nonzero), Exception);
      continue;
    }
    s.build_model(nonzero);
    for (size_t i = 0; i < c.model.size(); ++i) {
      QNumber v;
      ASSERT_TRUE(s.get_value(static_cast<int>(i) + 1, &v));
      EXPECT_EQ(v, c.model[i]) << i + 1;
    }
    QNumber v;
    EXPECT_FALSE(s.get_value(static_cast<int>(c.model.size()) + 4, &v));
  }
}

// Interface variables that share a value move apart within their ranges:
// above every group to integers, or through the range by 1 (integer) or
// delta; a variable alone in its group stays.
TEST(Solver, ModelMutationSpreadsSharedValues) {
  struct Case {
    const char* what;
    QNumber lo1, hi1;  // x1's bounds, hi1 0 for none; x2 >= lo1 throughout
    bool int1;
    QNumber want1, want2;
  };
  const Case cases[] = {
      {"both unbounded above at 0", q(0), q(0), false, q(2), q(0)},
      {"integer range [5/2, 7/2] holds only 3", q(5, 2), q(7, 2), true, q(3),
       q(5, 2)},
      {"integer range [5/2, 14/5] holds none", q(5, 2), q(14, 5), true,
       q(5, 2), q(4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Solver s(false, 0);
    s.tell_lower_bound(1, 1, c.lo1);
    s.tell_lower_bound(2, 2, c.lo1);
    ASSERT_TRUE(s.push_constraint(1));
    ASSERT_TRUE(s.push_constraint(2));
    if (c.hi1 != q(0)) {
      s.tell_upper_bound(3, 1, c.hi1);
      ASSERT_TRUE(s.push_constraint(3));
    }
    ASSERT_TRUE(s.check());
    s.model_relevant_vars_ = {1, 2};
    s.do_model_mutation([&](int v) { return c.int1 && v == 1; });
    EXPECT_EQ(s.get_value(1), DNumber(c.want1));
    EXPECT_EQ(s.get_value(2), DNumber(c.want2));
  }
}

// Seeded random systems checked against z3: rows define slack variables
// over the original ones, constraints are pushed and popped, and every
// check's verdict, model and conflict is verified.
struct Constraint {
  int var;
  int kind;    // RangeConstraint kinds
  int strict;  // -1 x < c, +1 x > c, 0 non-strict
  mpq_class c;
};

struct Problem {
  int nvars = 0;
  LraRows rows;
  std::vector<Constraint> cons;  // id = index + 1
};

std::string smt_constraint(const Constraint& c) {
  std::string x = "x" + std::to_string(c.var), k = smt_num(c.c);
  switch (c.kind) {
    case RangeConstraint::LOWER:
      return "(" + std::string(c.strict ? ">" : ">=") + " " + x + " " + k + ")";
    case RangeConstraint::UPPER:
      return "(" + std::string(c.strict ? "<" : "<=") + " " + x + " " + k + ")";
    case RangeConstraint::EQUAL:
      return "(= " + x + " " + k + ")";
    default:
      return "(not (= " + x + " " + k + "))";
  }
}

std::string smt_prelude(const Problem& p) { return smt_rows(p.nvars, p.rows); }

std::string query(const Problem& p, const std::vector<int>& ids) {
  std::string s = "(push)\n";
  for (int id : ids) s += "(assert " + smt_constraint(p.cons[id - 1]) + ")\n";
  return s + "(check-sat)\n(pop)\n";
}

std::vector<std::string> run_z3(const std::string& script) {
  char path[] = "/tmp/la_solver_testXXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  close(fd);
  std::ofstream(path) << script;
  std::vector<std::string> out;
  FILE* f = popen(("z3 -smt2 " + std::string(path)).c_str(), "r");
  char line[256];
  while (f && fgets(line, sizeof line, f)) {
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    out.push_back(l);
  }
  if (f) pclose(f);
  unlink(path);
  return out;
}

QNumber to_q(const mpq_class& v) { return QNumber(v.get_num(), v.get_den()); }
mpq_class to_mpq(const QNumber& v) { return v.to_mpq(); }

void tell_bound(Solver& s, const Problem& p, size_t i) {
  const Constraint& c = p.cons[i];
  DNumber b(to_q(c.c), QNumber(c.strict));
  s.do_tell_bound(static_cast<int>(i) + 1, c.var, b, c.kind);
}

// The rows, then the bounds that `late` does not hold back.
void tell_all(Solver& s, const Problem& p,
              const std::vector<char>* late = nullptr) {
  int eq_id = 100000;
  for (const auto& [b, entries] : p.rows) {
    Equation eq;
    eq.basic = b;
    for (const auto& [v, c] : entries) eq.entries.emplace_back(v, to_q(c));
    s.tell_equation(eq_id++, eq);
  }
  for (size_t i = 0; i < p.cons.size(); ++i) {
    if (late == nullptr || !(*late)[i]) tell_bound(s, p, i);
  }
}

bool holds(const Constraint& c, const mpq_class& x) {
  switch (c.kind) {
    case RangeConstraint::LOWER:
      return c.strict ? x > c.c : x >= c.c;
    case RangeConstraint::UPPER:
      return c.strict ? x < c.c : x <= c.c;
    case RangeConstraint::EQUAL:
      return x == c.c;
    default:
      return x != c.c;
  }
}

TEST(Solver, RandomSystemsAgreeWithZ3) {
  if (system("z3 -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no z3";
  int sats = 0, unsats = 0;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) {
      return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    Problem p;
    int norig = pick(2, 14), nrows = pick(0, std::min(12, 40 - norig));
    p.nvars = norig + nrows;
    for (int r = 0; r < nrows; ++r) {
      std::vector<std::pair<int, mpq_class>> entries;
      int len = pick(1, std::min(4, norig));
      std::vector<int> used;
      while (static_cast<int>(entries.size()) < len) {
        int v = pick(1, norig);
        if (std::find(used.begin(), used.end(), v) != used.end()) continue;
        used.push_back(v);
        int n = pick(-4, 4);
        if (n == 0) n = 1;
        entries.emplace_back(v, mpq_class(n, pick(1, 3)));
      }
      for (auto& e : entries) e.second.canonicalize();
      p.rows.emplace_back(norig + r + 1, entries);
    }
    int ncons = pick(4, 40);
    for (int i = 0; i < ncons; ++i) {
      Constraint c;
      c.var = pick(1, p.nvars);
      int k = pick(0, 9);
      c.kind = k < 4    ? RangeConstraint::LOWER
               : k < 8  ? RangeConstraint::UPPER
               : k == 8 ? RangeConstraint::EQUAL
                        : RangeConstraint::DISEQ;
      c.strict = 0;
      if ((c.kind == RangeConstraint::LOWER ||
           c.kind == RangeConstraint::UPPER) &&
          pick(0, 2) == 0) {
        c.strict = c.kind == RangeConstraint::LOWER ? 1 : -1;
      }
      c.c = mpq_class(pick(-6, 6), pick(1, 2));
      c.c.canonicalize();
      p.cons.push_back(c);
    }

    // The bounds of some variables are told only at their first push, so
    // those variables are eliminated at first and come back then; the
    // solve from scratch tells everything at once.
    std::vector<char> late_var(p.nvars + 1), late(p.cons.size());
    for (int v = 1; v <= p.nvars; ++v) late_var[v] = pick(0, 3) == 0;
    for (size_t i = 0; i < p.cons.size(); ++i) late[i] = late_var[p.cons[i].var];
    Solver s(false, 0);
    tell_all(s, p, &late);
    std::vector<int> stack;  // ids pushed, in order
    std::string script = smt_prelude(p);
    std::vector<std::pair<bool, std::string>>
        expect;  // (is a conflict query, what)
    std::vector<bool> verdicts;
    int ops = pick(5, 30);
    for (int op = 0; op < ops; ++op) {
      int what = pick(0, 5);
      bool pushed_ok = true;
      if (what <= 2 || stack.empty()) {
        int id = pick(1, ncons);
        if (late[id - 1]) {
          tell_bound(s, p, id - 1);
          late[id - 1] = 0;
        }
        pushed_ok = s.push_constraint(id);
        stack.push_back(id);
      } else if (what == 3) {
        int n = pick(1, static_cast<int>(stack.size()));
        for (int i = 0; i < n; ++i) {
          ASSERT_EQ(s.pop_constraint(), stack.back());
          stack.pop_back();
        }
      }
      if (pushed_ok && what < 4 && pick(0, 1)) continue;
      bool sat = s.check();
      if (!pushed_ok) {
        ASSERT_FALSE(sat);
      }

      // A solve from scratch of the same stack agrees.
      Solver fresh(false, 0);
      tell_all(fresh, p);
      for (int id : stack) fresh.push_constraint(id);
      ASSERT_EQ(fresh.check(), sat) << "seed " << seed << " op " << op;

      script += query(p, stack);
      verdicts.push_back(sat);
      std::string where =
          "seed " + std::to_string(seed) + " op " + std::to_string(op);
      if (sat) {
        ++sats;
        s.build_model();
        std::vector<mpq_class> val(p.nvars + 1);
        for (int v = 1; v <= p.nvars; ++v)
          val[v] = to_mpq(s.get_model_value(v));
        for (const auto& [b, entries] : p.rows) {
          mpq_class sum = 0;
          for (const auto& [v, c] : entries) sum += c * val[v];
          ASSERT_EQ(sum, val[b]) << where << ": row of x" << b;
        }
        for (int id : stack) {
          ASSERT_TRUE(holds(p.cons[id - 1], val[p.cons[id - 1].var]))
              << where << ": " << smt_constraint(p.cons[id - 1]);
        }
        expect.emplace_back(false, where);
      } else {
        ++unsats;
        for (int id : s.conflict_) {
          ASSERT_NE(std::find(stack.begin(), stack.end(), id), stack.end())
              << where << ": conflict names unpushed " << id;
        }
        script += query(p, s.conflict_);
        expect.emplace_back(true, where);
        // Like the theory adapter, backtrack before asserting more.
        int n = pick(1, static_cast<int>(stack.size()));
        for (int i = 0; i < n; ++i) {
          ASSERT_EQ(s.pop_constraint(), stack.back());
          stack.pop_back();
        }
      }
    }
    std::vector<std::string> out = run_z3(script);
    size_t at = 0;
    for (size_t i = 0; i < expect.size(); ++i) {
      ASSERT_LT(at, out.size()) << "z3 output short, seed " << seed;
      EXPECT_EQ(out[at++], verdicts[i] ? "sat" : "unsat") << expect[i].second;
      if (expect[i].first) {
        ASSERT_LT(at, out.size());
        EXPECT_EQ(out[at++], "unsat") << expect[i].second << ": conflict set";
      }
    }
  }
  EXPECT_GT(sats, 20);
  EXPECT_GT(unsats, 20);
}

// Pivots a random basic variable of `s` (variables 1..vars) with a random
// variable of its row; false when the row is empty.
template <class S, class Pick>
bool pivot_at_random(S& s, int vars, Pick& pick) {
  std::vector<int> basics;
  for (int v = 1; v <= vars; ++v) {
    if (s.is_basic(v)) basics.push_back(v);
  }
  const int b = basics[pick(0, static_cast<int>(basics.size()) - 1)];
  const auto row = s.get_row(b);
  if (row.empty()) return false;
  s.pivot(b, row[pick(0, static_cast<int>(row.size()) - 1)].first);
  return true;
}

// Pivots on random dense rows with fractional coefficients, long enough
// for the numbers to outgrow a word: after each, every row read back holds
// in values chosen for the non-basic variables, the basic ones computed
// from the original equations by exact elimination, and over the least
// common denominator of its coefficients.
TEST(Solver, PivotedRowsStayExact) {
  struct Pivoting : Solver {
    Pivoting() : Solver(false, 0) {}
    using Solver::pivot;
    // Row numerators in the big form.
    int big_numerators() const {
      int k = 0;
      for (const Row& r : rows_) {
        for (const RowEntry& e : r) k += !e.num.is_small();
      }
      return k;
    }
    // Whether every row's denominator is the least common one of its
    // coefficients, so numerators and denominator share no factor.
    bool rows_in_lowest_terms() const {
      for (int v = 0; v < static_cast<int>(rows_.size()); ++v) {
        if (!is_basic(v)) continue;
        QNumber l(1);
        for (const RowEntry& e : rows_[v]) l = lcm(l, coeff(v, e).get_den());
        if (!(l == dens_[v])) return false;
      }
      return true;
    }
  };
  int big = 0;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) {
      return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    const int n = 10, m = 10;  // originals 1..n, slacks n+1..n+m
    std::vector<std::vector<mpq_class>> rows(m, std::vector<mpq_class>(n));
    Pivoting s;
    for (int r = 0; r < m; ++r) {
      Equation eq;
      eq.basic = n + r + 1;
      for (int j = 0; j < n; ++j) {
        rows[r][j] = mpq_class(pick(-99, 99), pick(1, 30));
        rows[r][j].canonicalize();
        if (rows[r][j] != 0) {
          eq.entries.emplace_back(
              j + 1, QNumber(rows[r][j].get_num(), rows[r][j].get_den()));
        }
      }
      s.tell_equation(r + 1, eq);
    }
    for (int step = 0; step < 60; ++step) {
      if (!pivot_at_random(s, n + m, pick)) continue;
      // Values for the non-basic variables; the originals follow from the
      // slack definitions by solving for the basic originals exactly.
      std::vector<mpq_class> val(n + m + 1);
      std::vector<bool> known(n + m + 1, false);
      for (int v = 1; v <= n + m; ++v) {
        if (!s.is_basic(v)) {
          val[v] = mpq_class(pick(-5, 5), pick(1, 4));
          val[v].canonicalize();
          known[v] = true;
        }
      }
      for (int v = 1; v <= n + m; ++v) {
        if (!s.is_basic(v)) continue;
        mpq_class sum = 0;
        for (const auto& [j, a] : s.get_row(v)) {
          ASSERT_TRUE(known[j]) << "row of x" << v << " holds basic x" << j;
          sum += a.to_mpq() * val[j];
        }
        val[v] = sum;
      }
      for (int r = 0; r < m; ++r) {
        mpq_class sum = 0;
        for (int j = 0; j < n; ++j) sum += rows[r][j] * val[j + 1];
        ASSERT_EQ(sum, val[n + r + 1])
            << "seed " << seed << " step " << step << " slack " << r;
      }
      ASSERT_TRUE(s.rows_in_lowest_terms())
          << "seed " << seed << " step " << step;
      // Each column is its variable's entries of the rows.
      std::vector<std::vector<std::pair<int, QNumber>>> cols(n + m + 1);
      for (int v = 1; v <= n + m; ++v) {
        if (!s.is_basic(v)) continue;
        for (const auto& [j, a] : s.get_row(v)) cols[j].emplace_back(v, a);
      }
      for (int j = 1; j <= n + m; ++j) {
        auto col = s.get_column(j);
        std::sort(col.begin(), col.end(),
                  [](const auto& x, const auto& y) { return x.first < y.first; });
        ASSERT_EQ(col, cols[j]) << "seed " << seed << " step " << step << " x" << j;
      }
      big += s.big_numerators();
    }
  }
  EXPECT_GT(big, 0);
}

// Rows over big power-of-two denominators, as wrapped machine arithmetic
// gives them, pivoted at random: denominators that cancel to 1 leave the
// count of fraction rows right, and moving a non-basic variable keeps every
// basic value equal to its row.
TEST(Solver, BigDenominatorsKeepTheFractionRowCountAndValuesExact) {
  struct Pivoting : Solver {
    Pivoting() : Solver(false, 0) {}
    using Solver::pivot;
    size_t counted() const { return fraction_rows_; }
    size_t fractions() const {
      size_t k = 0;
      for (const QNumber& d : dens_) k += !is_one(d);
      return k;
    }
    const DNumber& value(int v) const { return cur_beta_[v]; }
  };
  const mpz_class two = 2;
  for (unsigned seed = 1; seed <= 8; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) {
      return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    const int n = 6, m = 6;  // originals 1..n, slacks n+1..n+m
    Pivoting s;
    for (int r = 0; r < m; ++r) {
      Equation eq;
      eq.basic = n + r + 1;
      for (int j = 0; j < n; ++j) {
        const long a = pick(-3, 3);
        if (a == 0) continue;
        mpz_class den;
        mpz_pow_ui(den.get_mpz_t(), two.get_mpz_t(), 64 * pick(0, 4));
        mpq_class c(a, den);
        c.canonicalize();
        eq.entries.emplace_back(j + 1, QNumber(c.get_num(), c.get_den()));
      }
      s.tell_equation(r + 1, eq);
    }
    for (int step = 0; step < 80; ++step) {
      if (!pivot_at_random(s, n + m, pick)) continue;
      ASSERT_EQ(s.counted(), s.fractions())
          << "seed " << seed << " step " << step;
      for (int v = 1; v <= n + m; ++v) {
        if (!s.is_basic(v) && pick(0, 2) == 0) {
          s.update(v, DNumber(QNumber(pick(-9, 9))));
        }
      }
      for (int v = 1; v <= n + m; ++v) {
        if (!s.is_basic(v)) continue;
        DNumber sum;
        for (const auto& [j, a] : s.get_row(v)) sum += s.value(j) * a;
        ASSERT_EQ(sum, s.value(v))
            << "seed " << seed << " step " << step << " x" << v;
      }
    }
  }
}

// Reducing a row from a multiple of its common factor, with factors of
// one and several words, and small ones that keep every entry in a word,
// that hold for a while and then shrink, to 1 or not: the row comes out as
// the plain gcd division gives it.
TEST(Solver, RowReductionMatchesAPlainGcd) {
  struct Reducing : Solver {
    Reducing() : Solver(false, 0) {}
    using Solver::reduce_row;
    void set(int b, const std::vector<mpz_class>& nums, const mpz_class& d) {
      for (size_t p = 0; p < nums.size(); ++p) {
        rows_[b][p].num = QNumber(nums[p], mpz_class(1));
      }
      dens_[b] = QNumber(d, mpz_class(1));
    }
    bool holds(int b, const std::vector<mpz_class>& nums,
               const mpz_class& d) const {
      for (size_t p = 0; p < nums.size(); ++p) {
        if (!(rows_[b][p].num == QNumber(nums[p], mpz_class(1)))) return false;
      }
      return dens_[b] == QNumber(d, mpz_class(1));
    }
  };
  std::mt19937 rng(7);
  bool small = false;
  auto factor = [&]() {
    mpz_class f = 1;
    const int words = std::uniform_int_distribution<int>(0, 3)(rng);
    for (int i = 0; i < words; ++i) {
      f *= std::uniform_int_distribution<long>(2, small ? 12 : 1L << 40)(rng);
    }
    return f;
  };
  for (int trial = 0; trial < 600; ++trial) {
    small = trial % 2 == 1;
    Reducing s;
    const int len = std::uniform_int_distribution<int>(1, 8)(rng);
    Equation eq;
    eq.basic = len + 1;
    for (int j = 1; j <= len; ++j) eq.entries.emplace_back(j, QNumber(1));
    s.tell_equation(1, eq);
    // Entries share `common`; a prefix also shares `extra`, which the
    // starting factor carries too.
    const mpz_class common = factor(), extra = factor();
    const int prefix = std::uniform_int_distribution<int>(0, len)(rng);
    std::vector<mpz_class> nums(len);
    for (int p = 0; p < len; ++p) {
      nums[p] = common * factor() * (p < prefix ? extra : mpz_class(1)) *
                (std::uniform_int_distribution<int>(0, 1)(rng) ? 1 : -1);
      if (nums[p] == 0) nums[p] = common;
    }
    const mpz_class den = common * extra * factor();
    s.set(len + 1, nums, den);
    s.reduce_row(len + 1, QNumber(den, mpz_class(1)));
    mpz_class g = den;
    for (const mpz_class& n : nums) g = gcd(g, n);
    for (mpz_class& n : nums) n /= g;
    ASSERT_TRUE(s.holds(len + 1, nums, den / g)) << "trial " << trial;
  }
}

// Implications, trivial and through rows, on random systems: each reason
// with the negated implied constraint is unsat in z3.
TEST(Solver, ImplicationsFollowFromTheirReasonsInZ3) {
  if (system("z3 -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no z3";
  std::string script;
  std::vector<std::string> where;
  int through_rows = 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) {
      return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    Problem p;
    const int norig = pick(2, 6), nrows = pick(1, 5);
    p.nvars = norig + nrows;
    for (int r = 0; r < nrows; ++r) {
      std::vector<std::pair<int, mpq_class>> entries;
      for (int v = 1; v <= norig; ++v) {
        if (pick(0, 1) == 0) continue;
        mpq_class a(pick(-3, 3) | 1, pick(1, 2));
        a.canonicalize();
        entries.emplace_back(v, a);
      }
      if (entries.empty()) entries.emplace_back(1, mpq_class(1));
      p.rows.emplace_back(norig + r + 1, entries);
    }
    for (int i = 0; i < 30; ++i) {
      Constraint c;
      c.var = pick(1, p.nvars);
      const int k = pick(0, 9);
      c.kind = k < 4    ? RangeConstraint::LOWER
               : k < 8  ? RangeConstraint::UPPER
               : k == 8 ? RangeConstraint::EQUAL
                        : RangeConstraint::DISEQ;
      c.strict = 0;
      if (k < 8 && pick(0, 2) == 0) {
        c.strict = c.kind == RangeConstraint::LOWER ? 1 : -1;
      }
      c.c = mpq_class(pick(-8, 8), pick(1, 2));
      c.c.canonicalize();
      p.cons.push_back(c);
    }
    Solver s(false, 0);
    s.deduction_level_ = 2;
    tell_all(s, p);
    const std::string prelude = smt_prelude(p);
    std::vector<int> stack;
    for (int step = 0; step < 12; ++step) {
      const int id = pick(1, static_cast<int>(p.cons.size()));
      if (!s.constraints_.at(id).inactive) continue;
      stack.push_back(id);
      if (!s.push_constraint(id) || !s.check()) break;
      for (; s.implications_head_ < s.num_implications_;
           ++s.implications_head_) {
        const Solver::Implication& im = s.implications_[s.implications_head_];
        const Constraint& c = p.cons[im.constraint - 1];
        bool other_var = false;
        script += prelude;
        for (int r : im.reason) {
          ASSERT_NE(std::find(stack.begin(), stack.end(), r), stack.end());
          other_var = other_var || p.cons[r - 1].var != c.var;
          script += "(assert " + smt_constraint(p.cons[r - 1]) + ")\n";
        }
        through_rows += other_var;
        script +=
            "(assert (not " + smt_constraint(c) + "))\n(check-sat)\n(reset)\n";
        where.push_back("seed " + std::to_string(seed) + " step " +
                        std::to_string(step) + ": " + smt_constraint(c));
      }
    }
  }
  const std::vector<std::string> out = run_z3(script);
  ASSERT_EQ(out.size(), where.size());
  for (size_t i = 0; i < out.size(); ++i)
    EXPECT_EQ(out[i], "unsat") << where[i];
  EXPECT_GT(through_rows, 20);
}

// The row x = y - z bounds x by [lower(y) - upper(z), upper(y) - lower(z)];
// an end with an unbounded term is open and implies nothing, and a told
// constraint on x is implied exactly when the interval entails it.
TEST(Solver, RowIntervalsImplyWhatTheirEndsEntail) {
  constexpr long kNone = LONG_MIN;
  struct Told {
    int kind;
    long b;
    bool implied;
  };
  struct Case {
    const char* what;
    long y_lo, y_hi, z_lo, z_hi;
    std::vector<Told> told;
  };
  const int lo = RangeConstraint::LOWER, up = RangeConstraint::UPPER,
            eq = RangeConstraint::EQUAL;
  const Case cases[] = {
      {"both ends closed: [0, 2]", 1, 2, 0, 1,
       {{lo, 0, true}, {lo, 1, false}, {up, 2, true}, {up, 1, false}}},
      {"z without an upper bound opens the lower end", 1, 2, 0, kNone,
       {{up, 2, true}, {lo, -5, false}}},
      {"y without an upper bound and z without a lower one open the upper "
       "end",
       1, kNone, kNone, 1,
       {{lo, 0, true}, {up, 100, false}}},
      {"both ends open", 1, kNone, 0, kNone,
       {{lo, -100, false}, {up, 100, false}}},
      {"a point interval implies the equality", 2, 2, 1, 1,
       {{eq, 1, true}, {lo, 1, true}, {up, 1, true}, {eq, 0, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Solver s(false, 0);
    s.deduction_level_ = 2;
    Equation row;
    row.basic = 1;
    row.entries = {{2, q(1)}, {3, q(-1)}};
    s.tell_equation(100, row);
    std::vector<int> pushed;
    int id = 10;
    for (const auto& [var, b, kind] :
         {std::tuple{2, c.y_lo, lo}, std::tuple{2, c.y_hi, up},
          std::tuple{3, c.z_lo, lo}, std::tuple{3, c.z_hi, up}}) {
      ++id;
      if (b == kNone) continue;
      s.do_tell_bound(id, var, q(b), kind);
      pushed.push_back(id);
    }
    std::vector<int> expected;
    for (size_t i = 0; i < c.told.size(); ++i) {
      s.do_tell_bound(static_cast<int>(20 + i), 1, q(c.told[i].b),
                      c.told[i].kind);
      if (c.told[i].implied) expected.push_back(static_cast<int>(20 + i));
    }
    // y >= 1 moves y off 0 first, which puts x's row up for checking.
    for (int p : pushed) ASSERT_TRUE(s.push_constraint(p));
    ASSERT_TRUE(s.check());
    std::vector<int> implied;
    for (size_t i = 0; i < s.num_implications_; ++i) {
      const int k = s.implications_[i].constraint;
      if (k >= 20) implied.push_back(k);
    }
    std::sort(implied.begin(), implied.end());
    EXPECT_EQ(implied, expected);
  }
}

// The row x = y - z with closed ends: a check implies exactly the open told
// constraints on x that [L, U] entails, by the table of kinds, in telling
// order, whether x has few told constraints or many (found by bound), with
// x's own bounds in force or not and with L = U now and then.
TEST(Solver, RangeImplicationsOfManyToldConstraintsMatchAScan) {
  for (const int told : {4, 10, 80}) {
    std::mt19937 rng(static_cast<unsigned>(told));
    auto pick = [&](int lo, int hi) {
      return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    for (int round = 0; round < 150; ++round) {
      Solver s(false, 0);
      s.deduction_level_ = 2;
      s.tell_equation(1000, row_of(1, {{2, q(1)}, {3, q(-1)}}));
      // y moves to ylo and z stays at 0, so x = ylo lies within its bounds
      // and stays basic.
      const int ylo = pick(1, 4), yhi = ylo + pick(0, 3);
      const int zlo = pick(-2, 0), zhi = pick(0, 2);
      const int l = ylo - zhi, u = yhi - zlo;
      const int kinds[] = {RangeConstraint::LOWER, RangeConstraint::UPPER,
                           RangeConstraint::EQUAL, RangeConstraint::DISEQ};
      for (int id = 1; id <= told; ++id) {
        const int d = pick(0, 3) == 0 ? pick(-1, 1) : 0;
        const DNumber b(q(pick(l - 2, u + 2)), q(d));
        s.do_tell_bound(id, 1, b, kinds[pick(0, 3)]);
      }
      // x's own bounds, from told constraints: lx in [L, ylo], ux in [ylo, U].
      std::vector<int> pushes;
      if (pick(0, 1) == 0) {
        s.tell_lower_bound(told + 1, 1, DNumber(q(pick(l, ylo))));
        pushes.push_back(told + 1);
      }
      if (pick(0, 1) == 0) {
        s.tell_upper_bound(told + 2, 1, DNumber(q(pick(ylo, u))));
        pushes.push_back(told + 2);
      }
      const int bounds[][3] = {{2, ylo, RangeConstraint::LOWER},
                               {2, yhi, RangeConstraint::UPPER},
                               {3, zlo, RangeConstraint::LOWER},
                               {3, zhi, RangeConstraint::UPPER}};
      for (int k = 0; k < 4; ++k) {
        s.do_tell_bound(told + 3 + k, bounds[k][0], DNumber(q(bounds[k][1])),
                        bounds[k][2]);
        pushes.push_back(told + 3 + k);
      }
      bool ok = true;
      for (int p : pushes) ok = ok && s.push_constraint(p);
      if (!ok) continue;  // x's own told bound conflicts with one implied
      std::vector<char> open(told + 1, 0);
      for (int c = 1; c <= told; ++c) {
        const RangeConstraint& rc = s.constraints_.at(c);
        open[c] = rc.inactive && !rc.assumed && !rc.implied;
      }
      const size_t had = s.num_implications_;
      ASSERT_TRUE(s.check());
      ASSERT_TRUE(s.is_basic(1));
      DNumber lx, ux;
      s.get_lower_bound(1, &lx);
      s.get_upper_bound(1, &ux);
      const DNumber lo(q(l)), hi(q(u));
      std::vector<int> expect;
      for (int c = 1; c <= told; ++c) {
        if (!open[c]) continue;
        const RangeConstraint& rc = s.constraints_.at(c);
        bool follows = false;
        switch (rc.kind) {
          case RangeConstraint::LOWER:
            follows = cmp(lo, rc.bound) >= 0;
            break;
          case RangeConstraint::UPPER:
            follows = cmp(hi, rc.bound) <= 0;
            break;
          case RangeConstraint::EQUAL:
            follows = cmp(lo, rc.bound) == 0 && cmp(hi, rc.bound) == 0;
            break;
          default:
            follows = (cmp(lo, rc.bound) > 0 && cmp(lo, lx) <= 0) ||
                      (cmp(hi, rc.bound) < 0 && cmp(hi, ux) >= 0);
        }
        if (follows) expect.push_back(c);
      }
      std::vector<int> got;
      for (size_t i = had; i < s.num_implications_; ++i) {
        const int k = s.implications_[i].constraint;
        if (k > told) continue;
        got.push_back(k);
        EXPECT_FALSE(s.implications_[i].reason.empty());
      }
      ASSERT_EQ(got, expect) << told << " told, round " << round;
    }
  }
}

// Bounds on one variable: every tightening push implies exactly the told,
// unpushed constraints that its bound entails, in telling order, whether
// the variable has few or many told constraints and with constraints told
// between the pushes.
TEST(Solver, TrivialImplicationsOfManyBoundsOnOneVariable) {
  for (const int told : {4, 10, 80, 400}) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
      std::mt19937 rng(seed);
      auto pick = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(rng);
      };
      Solver s(false, 0);
      s.deduction_level_ = 1;
      int next = 1;
      auto tell = [&] {
        const DNumber b(q(pick(-40, 40), pick(1, 2)), q(pick(-1, 1)));
        switch (pick(0, 6)) {
          case 0:
            s.tell_equal_bound(next, 1, b);
            break;
          case 1:
          case 2:
            s.tell_diseq_bound(next, 1, b);
            break;
          case 3:
          case 4:
            s.tell_lower_bound(next, 1, b);
            break;
          default:
            s.tell_upper_bound(next, 1, b);
        }
        ++next;
      };
      for (int i = 0; i < told; ++i) tell();
      for (int step = 0; step < 300; ++step) {
        const int r = pick(0, 9);
        if (r == 0) {
          tell();
          continue;
        }
        if (r < 4 && s.constraint_stack_size() != 0) {
          s.pop_constraint();
          continue;
        }
        const int id = pick(1, next - 1);
        if (!s.constraints_.at(id).inactive) continue;
        DNumber lo0, hi0, lo1, hi1;
        s.get_lower_bound(1, &lo0);
        s.get_upper_bound(1, &hi0);
        std::vector<char> before(next, 0);
        for (int c = 1; c < next; ++c) before[c] = s.constraints_.at(c).implied;
        const size_t had = s.num_implications_;
        if (!s.push_constraint(id)) {
          s.pop_constraint();
          continue;
        }
        s.get_lower_bound(1, &lo1);
        s.get_upper_bound(1, &hi1);
        const bool up = cmp(hi1, hi0) != 0, down = cmp(lo1, lo0) != 0;
        // An equality tightens the lower side first, then the upper one.
        std::vector<int> expect;
        for (const bool upper : {false, true}) {
          if (!(upper ? up : down)) continue;
          for (int c = 1; c < next; ++c) {
            const RangeConstraint& rc = s.constraints_.at(c);
            if (c == id || before[c] || (!rc.inactive && !rc.implied)) continue;
            if (std::find(expect.begin(), expect.end(), c) != expect.end()) {
              continue;
            }
            const int k = upper ? cmp(hi1, rc.bound) : cmp(lo1, rc.bound);
            const bool follows =
                rc.kind == RangeConstraint::DISEQ
                    ? (upper ? k < 0 : k > 0)
                    : rc.kind == (upper ? RangeConstraint::UPPER
                                        : RangeConstraint::LOWER) &&
                          (upper ? k <= 0 : k >= 0);
            if (follows) expect.push_back(c);
          }
        }
        std::vector<int> got;
        for (size_t i = had; i < s.num_implications_; ++i) {
          got.push_back(s.implications_[i].constraint);
          EXPECT_EQ(s.implications_[i].reason, std::vector<int>{id});
        }
        ASSERT_EQ(got, expect)
            << told << " told, seed " << seed << " step " << step;
      }
    }
  }
}

}  // namespace
}  // namespace drvk::la
