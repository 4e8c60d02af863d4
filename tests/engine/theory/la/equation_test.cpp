/*
 * Builds small linear rows and checks them mostly through their printed form, which exposes order,
 * signs and dropped zeros at once. A row is a sum equal to zero in which the basic variable, when
 * printed, carries coefficient -1. The tests go from adding single entries to whole-row changes:
 * solving for another variable, substituting a definition, and choosing a basic variable, which
 * may negate the row.
 */
#include "engine/theory/la/equation.h"

#include <gtest/gtest.h>

namespace drvk::la {
namespace {

// Terms pass through add_var in the order given, so a test can supply them unsorted or with a zero
// coefficient.
Equation make(std::initializer_list<std::pair<int, long>> terms,
              int basic = 0) {
  Equation e;
  e.basic = basic;
  for (const auto& [v, c] : terms) e.add_var(QNumber(c), v);
  return e;
}

TEST(Equation, EntriesStaySortedWithoutZeros) {
  Equation e = make({{7, 1}, {3, 2}, {5, -1}});
  EXPECT_EQ(e.get_variables(), (std::vector<int>{3, 5, 7}));
  e.add_var(QNumber(0), 9);
  // Cancels the 2 already on x3, so the entry has to disappear.
  e.add_var(QNumber(-2), 3);
  EXPECT_EQ(e.get_variables(), (std::vector<int>{5, 7}));
  EXPECT_EQ(e.coeff(5), QNumber(-1));
  // Compares addresses: an absent variable yields the shared zero object itself, not merely an
  // equal value.
  EXPECT_EQ(&e.coeff(3), &Equation::coeff_zero);
  e.add_const(QNumber(3));
  e.mult(QNumber(-1));
  EXPECT_EQ(e.to_str(false), "1*x5 + -1*x7 + -3 = 0");
  e.add_const(QNumber(3));
  EXPECT_EQ(e.to_str(false), "1*x5 + -1*x7 = 0");
  EXPECT_EQ(Equation().to_str(true), "EMPTY");
  EXPECT_EQ(make({}, 7).to_str(true), "-1*x7 = 0");
  Equation f = make({{3, 2}, {5, 0}});
  f.add_var(QNumber(-1) / QNumber(2), 5);
  f.add_const(QNumber(7));
  EXPECT_EQ(f.to_str(false), "2*x3 + -1/2*x5 + 7 = 0");
}

// Simple means exactly one entry, with coefficient 1 or -1.
TEST(Equation, IsSimple) {
  const struct {
    std::initializer_list<std::pair<int, long>> terms;
    bool simple;
  } cases[] = {{{{4, -1}}, true},
               {{{4, 1}}, true},
               {{{4, 2}}, false},
               {{{4, 1}, {5, 1}}, false},
               {{}, false}};
  for (const auto& c : cases) EXPECT_EQ(make(c.terms).is_simple(), c.simple);
}

TEST(Equation, ChangeBasicVarSolvesTheRowForTheVariable) {
  // b = 2*v + 4*x, so v = 1/2*b - 2*x.
  Equation row = make({{2, 2}, {3, 4}}, 1);
  row.change_basic_var(2);
  EXPECT_EQ(row.basic, 2);
  EXPECT_EQ(row.to_str(true), "1/2*x1 + -1*x2 + -2*x3 = 0");
  // Solving for the variable that is already basic must change nothing.
  row.change_basic_var(2);
  EXPECT_EQ(row.to_str(true), "1/2*x1 + -1*x2 + -2*x3 = 0");
}

TEST(Equation, SubstituteVarMergesAndReportsCancellations) {
  // 3v - 3x + z with v = x + 2y gives 6y + z; x cancels.
  const int v = 1, x = 2, y = 3, z = 4;
  const Equation def = make({{x, 1}, {y, 2}}, v);
  Equation e = make({{v, 3}, {x, -3}, {z, 1}});
  std::vector<int> gone;
  std::vector<Equation::VarCoeff> scratch;
  // 3*(x + 2y) adds 3x + 6y; the 3x meets -3x, so x is reported as gone, while the replaced v is
  // not.
  e.substitute_var(v, def, &gone, scratch);
  EXPECT_EQ(e.to_str(false), "6*x3 + 1*x4 = 0");
  EXPECT_EQ(gone, std::vector<int>{x});
  // Coefficient -1 on v, no report.
  Equation g = make({{v, -1}, {z, 1}});
  g.substitute_var(v, def);
  EXPECT_EQ(g.to_str(false), "-1*x2 + -2*x3 + 1*x4 = 0");
}

TEST(Equation, GuessBasicVar) {
  Equation a = make({{1, 2}, {4, -1}, {7, 1}});
  EXPECT_EQ(a.guess_basic_var(0), 4);
  EXPECT_EQ(a.to_str(false), "2*x1 + -1*x4 + 1*x7 = 0");
  EXPECT_EQ(a.guess_basic_var(4), -1);
  Equation b = make({{1, 2}, {4, 1}});
  // No entry has coefficient -1 here, so x4 with coefficient 1 is taken and the whole row is
  // negated to give it -1.
  EXPECT_EQ(b.guess_basic_var(0), 4);
  EXPECT_EQ(b.to_str(false), "-2*x1 + -1*x4 = 0");
}

}  // namespace
}  // namespace drvk::la
