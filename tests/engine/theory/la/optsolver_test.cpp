// The optimising simplex on raw rows and bounds, with a fake objective
// search: edge cases of the steps, and random LPs whose optima are checked
// against glpsol's exact simplex and z3.

#include "engine/theory/la/optsolver.h"

#include <gmpxx.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/dpll/terminationtest.h"
#include "fakelaoptsearch.h"
#include "lrascript.h"

namespace drvk::la {
namespace {

using opt::FakeLaOptSearch;
using opt::Objective;

// The denominator must not be zero. Every caller here passes literals, such as oq(1, 2) for one
// half.
QNumber oq(long n, long d = 1) { return QNumber(mpz_class(n), mpz_class(d)); }
// A number with an infinitesimal part: odn(3, -1) is 3 - delta, the largest value allowed by x <
// 3, and odn(0, 1) is delta, the smallest allowed by x > 0.
DNumber odn(long r, long d = 0) { return DNumber(oq(r), oq(d)); }
DNumber half_delta() { return DNumber(oq(0), oq(1, 2)); }

// Builds basic = sum of c * v. row(3, {{1, 1}, {2, -1}}) stands for x3 = x1 - x2.
Equation row(int basic, std::vector<std::pair<int, long>> entries) {
  Equation eq;
  eq.basic = basic;
  for (auto [v, c] : entries) eq.entries.emplace_back(v, oq(c));
  return eq;
}

// The solver with the configuration and search it points to. Members are constructed in
// declaration order, so cfg has to stay above s, which is given the address of cfg.theory.la. The
// helpers return void because ASSERT_TRUE needs that, so a failure leaves only the helper and the
// calling test runs on.
struct Fixture {
  explicit Fixture(Objective::Goal goal) : search(goal, nullptr) {}
  void attach(int v) { ASSERT_TRUE(s.optimization_set(&search, v)); }
  void push(int id) { ASSERT_TRUE(s.push_constraint(id)); }

  Configuration cfg;
  OptSolver s{&cfg.theory.la, false, 0};
  FakeLaOptSearch search;
};

TEST(OptSolver, MinimisesThroughARowAndKeepsTheOptimum) {
  // x3 = x1 + x2, x1 >= 1, x2 >= 2, x3 <= 10 with x1 first moved to 7.
  Fixture f(Objective::minimize);
  f.s.tell_equation(100, row(3, {{1, 1}, {2, 1}}));
  f.s.tell_lower_bound(1, 1, oq(1));
  f.s.tell_lower_bound(2, 2, oq(2));
  f.s.tell_upper_bound(3, 3, oq(10));
  // This bound serves only to move x1 away from its optimum. With x1 = 7 and x2 >= 2, x3 is at
  // least 9, still within 10, so the check passes. It is pushed last so that a single pop removes
  // it and nothing else.
  f.s.tell_lower_bound(4, 1, oq(7));
  for (int id : {1, 2, 3, 4}) f.push(id);
  ASSERT_TRUE(f.s.check());
  f.s.pop_constraint();
  f.attach(3);
  ASSERT_TRUE(f.s.check());
  // With the extra bound gone, x1 falls back to 1 and x2 stays at 2, so the minimum of x3 is 1 + 2
  // = 3.
  EXPECT_EQ(f.s.get_optimum(), odn(3));
  EXPECT_EQ(f.s.get_value(1), odn(1));
  EXPECT_EQ(f.s.get_value(2), odn(2));
  EXPECT_EQ(f.s.get_value(3), odn(3));
  // The committed assignment is the model.
  f.s.build_model();
  EXPECT_EQ(f.s.get_model_value(3), oq(3));
  ASSERT_TRUE(f.s.optimization_store_optimum());
  ASSERT_EQ(f.search.stored.size(), 1u);
  EXPECT_EQ(f.search.stored[0].first, odn(3));
  EXPECT_EQ(f.search.stored[0].second, opt::LaOptSearch::LA_OPTIMUM);
  // An approximate check does not optimise.
  f.s.tell_lower_bound(5, 1, oq(4));
  // Raising x1 to at least 4 makes the old optimum of 3 unreachable. The approximate check still
  // reports 3, and the full check after it finds 4 + 2 = 6.
  f.push(5);
  ASSERT_TRUE(f.s.check(true));
  EXPECT_EQ(f.s.get_optimum(), odn(3));
  ASSERT_TRUE(f.s.check());
  EXPECT_EQ(f.s.get_optimum(), odn(6));
}

TEST(OptSolver, ObjectiveThatNoRowMentionsMovesToItsBound) {
  // x1 starts at 2 (a popped bound moved it); the optimum is its bound, or
  // one delta inside when a disequality excludes the bound.
  const struct {
    Objective::Goal goal;
    // When false, the bound is told to the solver but never pushed, so nothing limits x1 in the
    // direction of the goal.
    bool has_bound;
    DNumber bound;
    // When true, the value of the bound itself is excluded as well, so the optimum has to stop
    // short of it.
    bool diseq;
    DNumber want;
  } cases[] = {
      {Objective::minimize, true, odn(0), false, odn(0)},
      {Objective::minimize, true, odn(0, 1), false, odn(0, 1)},
      {Objective::minimize, true, odn(0), true, odn(0, 1)},
      {Objective::maximize, true, odn(3), true, odn(3, -1)},
      {Objective::maximize, true, odn(3, -1), false, odn(3, -1)},
      {Objective::minimize, false, odn(0), false, DNumber::minus_inf()},
      {Objective::maximize, false, odn(0), false, DNumber::plus_inf()},
  };
  for (const auto& c : cases) {
    Fixture f(c.goal);
    const bool max = c.goal == Objective::maximize;
    // Pushed together with constraint 4 (x1 >= 2), this pins x1 at 2 for either goal: the
    // maximising cases get x1 <= 2, the minimising ones a second x1 >= 2. Both are popped before
    // the real bound is pushed, and 2 satisfies every bound in the table.
    f.s.do_tell_bound(1, 1, odn(2),
                      max ? RangeConstraint::UPPER : RangeConstraint::LOWER);
    f.s.do_tell_bound(2, 1, c.bound,
                      max ? RangeConstraint::UPPER : RangeConstraint::LOWER);
    f.s.tell_diseq_bound(3, 1, c.bound);
    f.s.tell_lower_bound(4, 1, odn(2));
    f.push(4);
    f.push(1);
    ASSERT_TRUE(f.s.check());
    f.s.pop_constraint();
    f.s.pop_constraint();
    if (c.has_bound) f.push(2);
    if (c.diseq) f.push(3);
    f.attach(1);
    ASSERT_TRUE(f.s.check());
    const std::string what = c.want.to_str();
    EXPECT_EQ(f.s.get_optimum(), c.want) << what;
    if (!c.want.is_inf()) {
      EXPECT_EQ(f.s.get_value(1), c.want) << what;
    } else {
      // An infinite optimum is reported but not assigned, so x1 keeps the finite value it had
      // before the optimisation.
      EXPECT_EQ(f.s.get_value(1), odn(2)) << what;
    }
  }
}

TEST(OptSolver, EliminatedObjectiveComesBackIntoTheTableau) {
  // x3 = x1 + x2. Minimising x3 with x1 >= 1 and x2 >= 2 and no bound on
  // x3, x3 is eliminated at the first push; minimising x2 with 0 <= x3 <=
  // 10 and x1 <= 4, x2 is eliminated through x3's row (x2 = x3 - x1).
  const struct {
    int objective;
    std::vector<std::tuple<int, int, long>> bounds;  // var, kind, bound
    // The first case gives 1 + 2 = 3. In the second, x2 = x3 - x1 is smallest at x3 = 0 and x1 =
    // 4, which gives -4.
    DNumber want;
  } cases[] = {
      {3, {{1, RangeConstraint::LOWER, 1}, {2, RangeConstraint::LOWER, 2}},
       odn(3)},
      {2,
       {{3, RangeConstraint::LOWER, 0},
        {3, RangeConstraint::UPPER, 10},
        {1, RangeConstraint::UPPER, 4}},
       odn(-4)},
  };
  for (const auto& c : cases) {
    Fixture f(Objective::minimize);
    f.s.tell_equation(100, row(3, {{1, 1}, {2, 1}}));
    int id = 0;
    // Ids run from 1 in table order, so the loop below can push them by counting up to the last id
    // used.
    for (const auto& [v, kind, b] : c.bounds) {
      f.s.do_tell_bound(++id, v, odn(b), kind);
    }
    for (int k = 1; k <= id; ++k) f.push(k);
    // Checked before attaching, because the test only means something if the objective has really
    // left the tableau by then.
    ASSERT_TRUE(f.s.is_eliminated(c.objective)) << c.objective;
    f.attach(c.objective);
    ASSERT_TRUE(f.s.check());
    EXPECT_FALSE(f.s.is_eliminated(c.objective));
    EXPECT_EQ(f.s.get_optimum(), c.want) << c.objective;
    EXPECT_EQ(f.s.get_value(c.objective), c.want);
    // The row must still hold after the objective has been brought back, not just the objective's
    // own value.
    EXPECT_EQ(f.s.get_value(3), f.s.get_value(1) + f.s.get_value(2));
  }
}

TEST(OptSolver, UnboundedObjectivesGiveTheInfinity) {
  // x2 = x1 has only an upper bound behind it, so minimising can lower x1 without end.
  Fixture min(Objective::minimize);
  min.s.tell_equation(100, row(2, {{1, 1}}));
  min.s.tell_upper_bound(1, 1, oq(4));
  min.push(1);
  min.attach(2);
  ASSERT_TRUE(min.s.check());
  EXPECT_EQ(min.s.get_optimum(), DNumber::minus_inf());

  // In x3 = x1 - x2 the bound x2 <= 4 does not help: x1 can grow and x2 can fall, and both raise
  // x3.
  Fixture max(Objective::maximize);
  max.s.tell_equation(100, row(3, {{1, 1}, {2, -1}}));
  max.s.tell_upper_bound(1, 2, oq(4));
  max.push(1);
  max.attach(3);
  ASSERT_TRUE(max.s.check());
  EXPECT_EQ(max.s.get_optimum(), DNumber::plus_inf());
}

TEST(OptSolver, StepsStopOneDeltaBeforeAnExcludedValue) {
  // Minimise x3 = x1 with x1 >= 0 and x1 moved to 10.
  //  - x1 != 0: the step to 0 stops at delta.
  //  - x4 = 2 x1, x4 != 0: the basic x4 would reach 0; x4 leaves the basis
  //    and later steps halve the distance: x1 = delta/2, x4 = delta.
  for (bool through_basic : {false, true}) {
    Fixture f(Objective::minimize);
    f.s.tell_equation(100, row(3, {{1, 1}}));
    f.s.tell_equation(101, row(4, {{1, 2}}));
    // Pushed, checked and popped only to bring x1 to 10, so that the minimisation has a real
    // distance to travel towards the excluded value.
    f.s.tell_lower_bound(1, 1, oq(10));
    f.s.tell_lower_bound(2, 1, oq(0));
    f.s.tell_diseq_bound(3, through_basic ? 4 : 1, oq(0));
    f.push(1);
    ASSERT_TRUE(f.s.check());
    f.s.pop_constraint();
    f.push(2);
    f.push(3);
    f.attach(3);
    ASSERT_TRUE(f.s.check());
    const DNumber want = through_basic ? half_delta() : odn(0, 1);
    EXPECT_EQ(f.s.get_optimum(), want) << through_basic;
    EXPECT_EQ(f.s.get_value(1), want);
    // x4 = 2 x1 must hold in the delta part too: x1 = delta gives x4 = 2 delta, and x1 = delta/2
    // gives x4 = delta.
    EXPECT_EQ(f.s.get_value(4), want * oq(2));
    f.s.build_model();
    // The model holds plain rationals, so delta has been replaced by a concrete number. That
    // number must be positive, or x1 would land on the excluded 0.
    EXPECT_LT(QNumber(0), f.s.get_model_value(1));
  }
}

TEST(OptSolver, RepairsViolatedRowsFirstUnderBlandsRule) {
  // Under Bland's rule from the first iteration, a direct call with a basic
  // variable out of its bounds repairs once and optimises (no re-entry).
  Fixture f(Objective::maximize);
  f.s.greedy_threshold_ = 1;
  f.s.tell_equation(100, row(3, {{1, 1}, {2, 1}}));
  f.s.tell_equation(101, row(4, {{1, 1}, {2, -1}}));
  f.s.tell_upper_bound(1, 3, oq(8));
  f.s.tell_lower_bound(2, 4, oq(2));
  f.s.tell_upper_bound(3, 1, oq(6));
  f.s.tell_upper_bound(4, 2, oq(1));
  for (int id : {1, 2, 3, 4}) f.push(id);
  f.attach(3);
  // x3 = x1 + x2 <= 8, x4 = x1 - x2 >= 2, x1 <= 6, x2 <= 1: x4 starts at 0.
  EXPECT_EQ(f.s.objective_optimize(), odn(7));
  // The optimum is at x1 = 6 and x2 = 1. It gives x3 = 7, below its limit of 8, and x4 = 5, which
  // meets x4 >= 2.
  EXPECT_EQ(f.s.get_value(3), odn(7));
  EXPECT_FALSE(cmp(f.s.get_value(4), odn(2)) < 0);

  // x3 >= 8 agrees with x3 <= 8, so the push itself succeeds. Only the row shows the
  // contradiction, since x1 + x2 reaches at most 7. A direct call answers this with an exception,
  // as no check() has run to report a conflict.
  f.s.tell_lower_bound(5, 3, oq(8));
  f.push(5);
  try {
    f.s.objective_optimize();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(),
                 "optimization: inconsistent LA tableau before optimization");
  }
}

TEST(OptSolver, PollsTheTerminationTestOncePerStep) {
  // Counts the polls and throws on the first one past the limit. The counter is mutable because
  // the call operator is const.
  struct StopAfter : TerminationTest {
    mutable int polls = 0;
    int limit = 1 << 30;
    void operator()() const override {
      if (++polls > limit) throw terminated("user-requested termination");
    }
  };
  // Minimise x5 = x1 + x2 + x3 + x4, each at 5 with lower bound 0: four
  // steps after the check.
  Fixture f(Objective::minimize);
  f.s.tell_equation(100, row(5, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}));
  for (int v = 1; v <= 4; ++v) {
    // These bounds bring all four variables to 5 and are then popped, so x5 starts at 20 with only
    // the lower bounds of 0 in force.
    f.s.tell_lower_bound(v, v, oq(5));
    f.s.tell_lower_bound(10 + v, v, oq(0));
    f.push(v);
  }
  ASSERT_TRUE(f.s.check());
  for (int v = 4; v >= 1; --v) f.s.pop_constraint();
  for (int v = 1; v <= 4; ++v) f.push(10 + v);
  StopAfter stop;
  // Installed after the preparing check, so that check's polls are not counted.
  f.s.set_termination_test(&stop);
  f.attach(5);
  // With a limit of 3 the fourth poll throws, which falls in the middle of the optimisation.
  stop.limit = 1 + 2;  // the check's one poll and two steps
  EXPECT_THROW(f.s.check(), TerminationTest::terminated);
  // The same solver must be usable after the interruption: without popping or attaching again, the
  // next check has to reach the optimum of 0.
  stop.polls = 0;
  stop.limit = 1 << 30;
  ASSERT_TRUE(f.s.check());
  EXPECT_EQ(f.s.get_optimum(), odn(0));
  // A run of four steps from the start would poll five times. The lower figure leaves open whether
  // steps made before the interruption were kept.
  EXPECT_GE(stop.polls, 3);
}

TEST(OptSolver, AttachingAndDetaching) {
  Fixture f(Objective::maximize);
  opt::OtherOptSearch other;
  // Another kind of search and a null pointer are both refused. As nothing is attached afterwards,
  // storing the optimum is refused too and f.search stays untouched.
  EXPECT_FALSE(f.s.optimization_set(&other, 1));
  EXPECT_FALSE(f.s.optimization_set(nullptr, 1));
  EXPECT_FALSE(f.s.optimization_store_optimum());
  EXPECT_TRUE(f.search.stored.empty());
  f.s.tell_upper_bound(1, 1, oq(4));
  f.push(1);
  f.attach(1);
  // Before any check the optimum is the worst value for the goal, which is minus infinity when
  // maximising.
  EXPECT_EQ(f.s.get_optimum(), DNumber::minus_inf());
  ASSERT_TRUE(f.s.check());
  EXPECT_EQ(f.s.get_optimum(), odn(4));
  EXPECT_TRUE(f.s.optimization_unset());
  // Detaching leaves the last optimum readable, but it can no longer be stored.
  EXPECT_EQ(f.s.get_optimum(), odn(4));
  EXPECT_FALSE(f.s.optimization_store_optimum());
  // The same search on the same variable keeps the optimum of the last
  // check (the SAT engine attaches it around every theory check); another
  // variable starts from the worst value.
  f.attach(1);
  EXPECT_EQ(f.s.get_optimum(), odn(4));
  EXPECT_TRUE(f.s.optimization_unset());
  f.attach(2);
  EXPECT_EQ(f.s.get_optimum(), DNumber::minus_inf());
}

// ---- Random LPs against glpsol and z3 ----

struct Bound {
  int var;
  int kind;    // RangeConstraint kinds: LOWER, UPPER, DISEQ
  // tell_lp uses this number directly as the delta coefficient: x < 3 becomes the upper bound 3 -
  // delta and x > 3 the lower bound 3 + delta. For a disequality it must be 0.
  int strict;  // -1 x < c, +1 x > c, 0 otherwise
  mpq_class c;
};

// A linear program over x1..xn with the objective given as a variable. A linear objective is
// therefore written as a row whose basic variable is the objective.
struct Lp {
  int nvars = 0;
  int objective = 0;
  bool maximise = false;
  LraRows rows;
  std::vector<Bound> bounds;  // id = index + 1
};

std::string dec(const mpq_class& v) {
  // Every value here has a finite decimal expansion (denominators 1, 2, 4).
  std::ostringstream os;
  // Denominators of 1, 2 and 4 are exact in a double, and 17 significant digits are enough to
  // print any double without loss, so 3/4 is written as 0.75.
  os.precision(17);
  os << v.get_d();
  return os.str();
}

// Like output_of, but the temporary file keeps a suffix. The result is empty if the command cannot
// be started.
std::string run(const std::string& cmd, const std::string& input,
                const char* suffix) {
  char path[64];
  std::snprintf(path, sizeof path, "/tmp/la_optsolver_XXXXXX%s", suffix);
  // mkstemps has to be told the suffix length so that it finds the X characters in front of it.
  int fd = mkstemps(path, static_cast<int>(std::string(suffix).size()));
  EXPECT_GE(fd, 0);
  close(fd);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the command reads it.
  std::ofstream(path) << input;
  std::string out;
  if (FILE* p = popen((cmd + " " + path + " 2>&1").c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  unlink(path);
  return out;
}

std::string lp_text(const Lp& p) {
  std::ostringstream os;
  os << (p.maximise ? "Maximize" : "Minimize") << "\n obj: x" << p.objective
     << "\nSubject To\n";
  for (const auto& [b, entries] : p.rows) {
    os << " r" << b << ": x" << b;
    for (const auto& [v, c] : entries) {
      // The terms move to the left side, so the signs flip: x5 = -2 x1 + 3 x2 is written as x5 + 2
      // x1 - 3 x2 = 0.
      os << (sgn(c) < 0 ? " + " : " - ") << dec(abs(c)) << " x" << v;
    }
    os << " = 0\n";
  }
  os << "Bounds\n";
  for (int v = 1; v <= p.nvars; ++v) {
    // Both ends must be written even without a bound, because the LP format otherwise takes 0 as
    // the lower bound of a variable.
    std::string lo = "-inf", hi = "+inf";
    for (const Bound& b : p.bounds) {
      if (b.var != v) continue;
      // Strictness is dropped and disequalities are skipped, which leaves the closure. If a
      // variable had two bounds of one kind the later would win; random_lp gives at most one of
      // each.
      if (b.kind == RangeConstraint::LOWER) lo = dec(b.c);
      if (b.kind == RangeConstraint::UPPER) hi = dec(b.c);
    }
    os << " " << lo << " <= x" << v << " <= " << hi << "\n";
  }
  os << "End\n";
  return os.str();
}

std::string smt_bound(const Bound& b) {
  const std::string x = "x" + std::to_string(b.var);
  switch (b.kind) {
    case RangeConstraint::LOWER:
      return "(" + std::string(b.strict ? ">" : ">=") + " " + x + " " +
             smt_num(b.c) + ")";
    case RangeConstraint::UPPER:
      return "(" + std::string(b.strict ? "<" : "<=") + " " + x + " " +
             smt_num(b.c) + ")";
    default:
      return "(not (= " + x + " " + smt_num(b.c) + "))";
  }
}

// Declares and asserts the problem without a query, so the caller can append the questions it
// needs.
std::string smt_problem(const Lp& p) {
  std::string s = smt_rows(p.nvars, p.rows);
  for (const Bound& b : p.bounds) s += "(assert " + smt_bound(b) + ")\n";
  return s;
}

// A value z3 prints: decimals, (- a), (/ a b).
mpq_class parse_value(std::istringstream& in) {
  std::string tok;
  in >> tok;
  // Reading stops at white space, so an operator arrives together with its opening bracket, as in
  // "(- 7.0)".
  if (tok == "(-" || tok == "(/") {
    mpq_class a = parse_value(in);
    in >> std::ws;
    // A bracket right after the first operand means a negation; otherwise a second operand follows
    // and the minus is a subtraction.
    if (in.peek() == ')') {
      in.get();
      return -a;
    }
    mpq_class b = parse_value(in);
    in >> std::ws;
    in.get();
    return tok == "(-" ? mpq_class(a - b) : mpq_class(a / b);
  }
  size_t close = tok.find(')');
  if (close != std::string::npos) {
    // A number can have several closing brackets attached, as in "(- (/ 7.0 2.0))". They are put
    // back last first, so that each level of the recursion finds its own: the inner one returns
    // 7/2, the outer one -7/2.
    for (size_t i = tok.size(); i-- > close;) in.putback(tok[i]);
    tok = tok.substr(0, close);
  }
  size_t dot = tok.find('.');
  mpz_class den = 1;
  if (dot != std::string::npos) {
    std::string frac = tok.substr(dot + 1);
    tok = tok.substr(0, dot) + frac;
    for (size_t i = 0; i < frac.size(); ++i) den *= 10;
  }
  mpq_class v(mpz_class(tok), den);
  // GMP expects rationals in lowest terms when comparing them, so 20/10 has to become 2 first.
  v.canonicalize();
  return v;
}

Lp random_lp(std::mt19937& rng) {
  auto pick = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  // The fractions are already in lowest terms, so the entries built from them need no
  // canonicalize.
  const long coeffs[][2] = {{-2, 1}, {-1, 1}, {-1, 2}, {1, 2},
                            {1, 1},  {2, 1},  {3, 1},  {3, 4}};
  Lp p;
  const int norig = pick(2, 6), nrows = pick(1, 4);
  // With norig = 3 and nrows = 2, x1..x3 are free, x4 and x5 are defined by ordinary rows and x6
  // by one more row, which is the objective.
  p.nvars = norig + nrows + 1;
  p.objective = p.nvars;
  p.maximise = pick(0, 1) == 1;
  for (int r = 1; r <= nrows + 1; ++r) {
    std::vector<std::pair<int, mpq_class>> entries;
    for (int v = 1; v <= norig; ++v) {
      if (pick(0, 2) == 0) continue;
      const auto& c = coeffs[pick(0, 7)];
      entries.emplace_back(v, mpq_class(c[0], c[1]));
    }
    // All variables may have been skipped above; one is then added so that no row is empty.
    if (entries.empty()) entries.emplace_back(pick(1, norig), mpq_class(1));
    p.rows.emplace_back(norig + r, entries);
  }
  // Stops before the objective, which gets no bound of its own. It is limited only through its
  // row, so unbounded problems can occur.
  for (int v = 1; v < p.nvars; ++v) {
    const int shape = pick(0, 5);  // 0 none, 1 lower, 2 upper, else both
    mpq_class lo(pick(-10, 6), pick(1, 2)), hi(pick(-6, 10), pick(1, 2));
    // The drawn numerator and denominator may share a factor: -4/2 must become -2 before the
    // comparison below.
    lo.canonicalize();
    hi.canonicalize();
    if (hi < lo) std::swap(lo, hi);
    if (shape == 1 || shape >= 3) {
      // One bound in four is strict. If lo equals hi, a strict bound leaves no value, which is one
      // way to get an infeasible problem.
      p.bounds.push_back(
          {v, RangeConstraint::LOWER, pick(0, 3) == 0 ? 1 : 0, lo});
    }
    if (shape == 2 || shape >= 3) {
      p.bounds.push_back(
          {v, RangeConstraint::UPPER, pick(0, 3) == 0 ? -1 : 0, hi});
    }
    if (pick(0, 7) == 0) {
      // The excluded value is a small integer, so it can coincide with a bound and push the
      // optimum one delta inside.
      mpq_class c(pick(-4, 4));
      p.bounds.push_back({v, RangeConstraint::DISEQ, 0, c});
    }
  }
  return p;
}

// Takes the base class, so the optimising and the plain solver are given identical ids and rows.
// Bounds are only told here; the caller still has to push them.
void tell_lp(Solver& s, const Lp& p) {
  // Row ids start far above the bound ids, which count from 1 and reach at most 30 (ten variables
  // with three bounds each).
  int id = 1000;
  for (const auto& [b, entries] : p.rows) {
    Equation eq;
    eq.basic = b;
    for (const auto& [v, c] : entries) {
      eq.entries.emplace_back(v, QNumber(c.get_num(), c.get_den()));
    }
    s.tell_equation(id++, eq);
  }
  for (size_t i = 0; i < p.bounds.size(); ++i) {
    const Bound& b = p.bounds[i];
    s.do_tell_bound(
        static_cast<int>(i) + 1, b.var,
        DNumber(QNumber(b.c.get_num(), b.c.get_den()), QNumber(b.strict)),
        b.kind);
  }
}

mpq_class opt_to_mpq(const QNumber& v) { return v.to_mpq(); }

TEST(OptSolver, RandomLpsMatchGlpsolAndZ3) {
  if (system("z3 -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no z3";
  const bool glpk = system("glpsol --version >/dev/null 2>&1") == 0;
  int bounded = 0, unbounded = 0, with_delta = 0, infeasible = 0;
  // One z3 run answers the queries of every problem, in order: per problem
  // the lines it must print, and the exact optimum z3 must report (when
  // it is asked to optimise).
  std::string script;
  struct Expect {
    std::string where, lines;
    bool ask_optimum = false;
    mpq_class optimum;
  };
  std::vector<Expect> expects;
  for (unsigned seed = 1; seed <= 80; ++seed) {
    std::mt19937 rng(seed);
    const Lp p = random_lp(rng);
    const std::string where = "seed " + std::to_string(seed);
    Configuration cfg;
    OptSolver s(&cfg.theory.la, false, 0);
    // A solver without an objective, used as the reference for verdicts and conflicts.
    Solver plain(false, 0);
    FakeLaOptSearch search(
        p.maximise ? Objective::maximize : Objective::minimize, nullptr);
    tell_lp(s, p);
    tell_lp(plain, p);
    ASSERT_TRUE(s.optimization_set(&search, p.objective));
    bool pushed = true;
    for (size_t i = 1; i <= p.bounds.size(); ++i) {
      // The push stands before the && so that it still happens after an earlier one has failed.
      // Both solvers thus see the same sequence.
      pushed = s.push_constraint(static_cast<int>(i)) && pushed;
      plain.push_constraint(static_cast<int>(i));
    }
    const bool sat = pushed && s.check();
    // The objective changes no verdict or conflict.
    ASSERT_EQ(plain.check(), sat) << where;
    script += smt_problem(p);
    Expect e{where, "", false, 0};
    if (!sat) {
      ++infeasible;
      EXPECT_EQ(plain.conflict_, s.conflict_) << where;
      script += "(check-sat)\n(reset)\n";
      e.lines = "unsat\n";
      expects.push_back(e);
      continue;
    }
    const DNumber opt = s.get_optimum();

    // The assignment is committed at the optimum and satisfies everything.
    auto val = [&](int v) { return s.get_value(v); };
    for (const auto& [b, entries] : p.rows) {
      DNumber sum;
      for (const auto& [v, c] : entries) {
        sum += val(v) * QNumber(c.get_num(), c.get_den());
      }
      // Compared as delta numbers, so the row must hold in the real part and in the delta part.
      ASSERT_EQ(sum, val(b)) << where << ": row of x" << b;
    }
    for (const Bound& b : p.bounds) {
      // The strictness sits in the delta part, so a plain >= or <= is enough: for x > 3 the value
      // 3 fails and 3 + delta passes.
      const DNumber c(QNumber(b.c.get_num(), b.c.get_den()), QNumber(b.strict));
      const int r = cmp(val(b.var), c);
      const bool ok = b.kind == RangeConstraint::LOWER   ? r >= 0
                      : b.kind == RangeConstraint::UPPER ? r <= 0
                                                         : r != 0;
      ASSERT_TRUE(ok) << where << ": " << smt_bound(b) << " at "
                      << val(b.var).to_str();
    }
    if (!opt.is_inf()) {
      ASSERT_EQ(val(p.objective), opt) << where;
    }

    // glpsol solves the closure: no strict bounds, no disequalities.
    if (glpk) {
      // Writing the solution to standard output puts it in the same string as the program's
      // messages.
      const std::string sol =
          run("glpsol --exact -w /dev/stdout --lp", lp_text(p), ".lp");
      if (opt.is_inf()) {
        EXPECT_NE(sol.find("c Status:     UNBOUNDED"), std::string::npos)
            << where << "\n"
            << sol;
      } else {
        EXPECT_NE(sol.find("c Status:     OPTIMAL"), std::string::npos)
            << where << "\n"
            << sol;
        const size_t at = sol.find("\ns bas ");
        ASSERT_NE(at, std::string::npos) << where << "\n" << sol;
        // Skips the seven characters of the marker. Two sizes and two status letters come before
        // the objective value.
        std::istringstream line(sol.substr(at + 7));
        std::string m, n, ps, ds;
        double value = 0;
        line >> m >> n >> ps >> ds >> value;
        // Only the real part is compared, since an optimum of 3 - delta is 3 in the closure. The
        // tolerance is relative for values above 1 and absolute below.
        const double r = opt_to_mpq(opt.real()).get_d();
        EXPECT_NEAR(value, r, 1e-9 * std::max(1.0, std::abs(r))) << where;
      }
    }

    // z3: an unbounded objective passes any value; a bounded one has no
    // better value, and reaches its value unless it lies one delta inside.
    const std::string o = "x" + std::to_string(p.objective);
    if (opt.is_inf()) {
      ++unbounded;
      EXPECT_EQ(opt, p.maximise ? DNumber::plus_inf() : DNumber::minus_inf());
      script += std::string("(assert (") + (p.maximise ? "> " : "< ") + o +
                (p.maximise ? " 1000000" : " (- 1000000)") +
                "))\n(check-sat)\n(reset)\n";
      e.lines = "sat\n";
      expects.push_back(e);
      continue;
    }
    ++bounded;
    const std::string r = smt_num(opt_to_mpq(opt.real()));
    const int d = opt.delta().sign();
    // A maximum can only lie at or just below a real value, a minimum at or just above it.
    EXPECT_NE(d, p.maximise ? 1 : -1) << where << ": " << opt.to_str();
    if (d != 0) ++with_delta;
    // When maximising, an optimum of 3 means x > 3 has no solution while x = 3 has one. An optimum
    // of 3 - delta means that already x >= 3 has none.
    const char* better =
        p.maximise ? (d == 0 ? ">" : ">=") : (d == 0 ? "<" : "<=");
    script += std::string("(push)(assert (") + better + " " + o + " " + r +
              "))(check-sat)(pop)\n";
    e.lines = "unsat\n";
    if (d == 0) {
      script += "(push)(assert (= " + o + " " + r + "))(check-sat)(pop)\n";
      e.lines += "sat\n";
    }
    // With strict bounds or disequalities the optimum may not be attained, and z3 then answers
    // with an epsilon term, which parse_value cannot read. Such problems rely on the queries
    // above.
    bool exact = true;
    for (const Bound& b : p.bounds) {
      exact = exact && b.strict == 0 && b.kind != RangeConstraint::DISEQ;
    }
    if (exact) {
      script += std::string("(") + (p.maximise ? "maximize " : "minimize ") +
                o + ")\n(check-sat)\n(get-objectives)\n";
      e.ask_optimum = true;
      e.optimum = opt_to_mpq(opt.real());
    }
    script += "(reset)\n";
    expects.push_back(e);
  }
  const std::string out = run("z3 -smt2", script, ".smt2");
  size_t at = 0;
  for (const Expect& e : expects) {
    // Fatal, because the answers are read by position: after one mismatch, every later comparison
    // would look at the wrong text.
    ASSERT_EQ(out.substr(at, e.lines.size()), e.lines) << e.where << "\n"
                                                       << out.substr(at, 200);
    at += e.lines.size();
    if (!e.ask_optimum) continue;
    // The block ends with the bracket that closes the objectives list. It starts with the answer
    // of the optimising check-sat, which e.lines leaves out.
    const size_t end = out.find("\n)\n", at);
    ASSERT_NE(end, std::string::npos) << e.where;
    const std::string block = out.substr(at, end + 3 - at);
    at = end + 3;
    const size_t v = block.find(" (x");
    ASSERT_NE(v, std::string::npos) << e.where << "\n" << block;
    // Starts at the space after the variable's name, so for " (x6 7)" the parser sees " 7)".
    std::istringstream in(block.substr(block.find(' ', v + 1)));
    EXPECT_EQ(parse_value(in), e.optimum) << e.where << "\n" << block;
  }
  // Keeps the comparison from passing on a one-sided sample. A change to random_lp or to the seeds
  // can shift these counts. So can another standard library, as the numbers
  // uniform_int_distribution draws are not fixed by the standard.
  EXPECT_GT(bounded, 20);
  EXPECT_GT(unbounded, 5);
  EXPECT_GT(with_delta, 3);
  EXPECT_GT(infeasible, 3);
}

}  // namespace
}  // namespace drvk::la
