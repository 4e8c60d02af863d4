/*
 * Checks an integer equation solver by small worked examples and by seeded random systems. The
 * random test compares each verdict with a brute-force search of a small box and, for some systems
 * without a solution there, with z3. An accepted system must also yield a model that satisfies its
 * equations, and a refused one a combination of its equations that has no integer solution.
 * Equations go in and come out like a stack, and a counting provider of fresh variables shows
 * whether undoing them hands every such variable back. Non-incremental systems are reset, filled
 * and then checked, and must agree with incremental ones.
 */
#include "engine/theory/laz/diophantine.h"

#include <gmpxx.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace drvk::laz {
namespace {

QNumber q(long n, long d = 1) { return QNumber(mpz_class(n), mpz_class(d)); }

// sum of (coeff, var) + k = 0
Equation eqn(std::vector<std::pair<int, long>> terms, long k) {
  Equation e;
  // Each pair holds the variable first and its coefficient second, so {4, 2} adds 2*x4.
  for (auto [v, c] : terms) e.add_var(q(c), v);
  e.add_const(q(k));
  return e;
}

// Fresh variables above every test variable, recycled like a counter.
class Counter : public FreshVarProvider {
 public:
  // The first number must lie above every variable the test uses itself, or a fresh variable would
  // clash with one of them.
  explicit Counter(int first) : next_(first) {}
  int new_var() override {
    live_.insert(next_);
    return next_++;
  }
  void free_var(int v) override {
    EXPECT_EQ(live_.count(v), 1u) << "freed twice or never made: " << v;
    live_.erase(v);
    // Only the newest number is taken back. With 10 and 11 live, freeing 11 and then 10 returns
    // the counter to 10, while freeing 10 first leaves it at 11.
    if (v == next_ - 1) --next_;
  }
  size_t live() const { return live_.size(); }

 private:
  int next_;
  std::set<int> live_;
};

TEST(DiophantineEquation, TextAndStructuralEquality) {
  Equation e = eqn({{-2, 1}, {4, 2}, {7, -3}}, 5);
  EXPECT_EQ(e.to_str(), "1*x-2 + 2*x4 + -3*x7 + 5 = 0");
  EXPECT_EQ(eqn({}, 5).to_str(), "5 = 0");
  EXPECT_EQ(Equation().to_str(), "EMPTY");
  Equation z = eqn({{4, 2}}, 1);
  Equation z0 = z;
  // Writing to the entries directly puts in an explicit zero coefficient. z0 then means the same
  // as z but differs in structure, and the comparison below must tell them apart.
  z0.entries.emplace_back(9, QNumber());
  EXPECT_EQ(z0.to_str(), "2*x4 + 0*x9 + 1 = 0");
  Equation_hash_eq he;
  EXPECT_TRUE(he(z, eqn({{4, 2}}, 1)));
  EXPECT_EQ(he(z), he(eqn({{4, 2}}, 1)));
  EXPECT_FALSE(he(z, z0));
}

// The whole part is returned and the fraction stays in the argument, both with the sign of the
// input: -7/3 gives -2 and leaves -1/3, where rounding down would give -3 and leave 2/3.
TEST(DiophantineEquation, SelfDecomposeTruncatesTowardZero) {
  const struct {
    long n, d, q, fn, fd;
  } cases[] = {
      {-7, 3, -2, -1, 3}, {7, 3, 2, 1, 3}, {6, 3, 2, 0, 1}, {-1, 2, 0, -1, 2}};
  for (const auto& c : cases) {
    QNumber x = q(c.n, c.d);
    EXPECT_EQ(self_decompose(x), q(c.q)) << c.n << "/" << c.d;
    EXPECT_EQ(x, q(c.fn, c.fd)) << c.n << "/" << c.d;
  }
}

// An equation has an integer solution only if the gcd of its coefficients divides the constant:
// 2*x1 + 4*x2 - 3 fails because 2 does not divide 3, while a constant of -6 passes. With no
// variables, only the constant 0 passes.
TEST(Diophantine, GcdTestOnAdd) {
  const struct {
    Equation e;
    bool ok;
  } cases[] = {
      {eqn({}, 5), false},
      {eqn({}, 0), true},
      {Equation(), true},
      {eqn({{1, 2}, {2, 4}}, -3), false},
      {eqn({{1, 2}, {2, 4}}, -6), true},
  };
  for (const auto& c : cases) {
    Counter fresh(100);
    DiophantineSystem inc(&fresh, true);
    EXPECT_EQ(inc.add_equation(1, c.e), c.ok) << c.e;
    DiophantineSystem batch(&fresh, false);
    // The non-incremental system may refuse in either call, so the two results are joined; check
    // runs only if the equation was accepted.
    EXPECT_EQ(batch.add_equation(1, c.e) && batch.check(), c.ok) << c.e;
  }
}

TEST(Diophantine, EliminatesWithoutAndWithFreshVariables) {
  Counter fresh(100);
  DiophantineSystem d(&fresh, true);
  // 2x + 4y - 6 = 0: x := 3 - 2y, the marker taking -1/2.
  ASSERT_TRUE(d.add_equation(1, eqn({{1, 2}, {2, 4}}, -6)));
  EXPECT_TRUE(d.has_substitution(1));
  // Dividing by the gcd 2 leaves x1 with coefficient 1, so it can be solved for directly and no
  // fresh variable is needed.
  EXPECT_EQ(fresh.live(), 0u);
  d.build_model();
  Equation v;
  ASSERT_TRUE(d.get_model_value(1, &v));
  EXPECT_EQ(v.to_str(), "-2*x2 + 3 = 0");
  // A variable without a definition must yield false and leave the caller's equation as it was,
  // hence the filled-in value here.
  Equation untouched = eqn({{5, 1}}, 1);
  EXPECT_FALSE(d.get_model_value(2, &untouched));
  EXPECT_EQ(untouched.to_str(), "1*x5 + 1 = 0");

  // 3a + 5b - 1 = 0 needs a fresh variable and a remainder under -t.
  ASSERT_TRUE(d.add_equation(2, eqn({{3, 3}, {4, 5}}, -1)));
  EXPECT_GE(fresh.live(), 1u);
  // The remainder is stored under the negated number of fresh variable 100, which keeps it apart
  // from the caller's positive identifiers.
  EXPECT_TRUE(d.has_equation(-100));
  EXPECT_TRUE(d.is_artificial_var(100, false));
  EXPECT_FALSE(d.is_artificial_var(100, true));  // snapshot is older
  EXPECT_FALSE(d.is_artificial_var(0, false));
  EXPECT_FALSE(d.is_artificial_var(-1, false));
  // One pop undoes the caller's equation together with the fresh variable and the remainder it
  // brought in, and returns the caller's identifier, not the internal one.
  EXPECT_EQ(d.pop_equation(), 2);
  EXPECT_EQ(fresh.live(), 0u);
  EXPECT_FALSE(d.has_equation(-100));
  EXPECT_EQ(d.get_last_added_equation(), 1);
  EXPECT_EQ(d.pop_equation(), 1);
  // Zero means that no equation is left, so callers need nonzero identifiers.
  EXPECT_EQ(d.get_last_added_equation(), 0);
  EXPECT_EQ(d.size(), 0u);
}

TEST(Diophantine, ConflictExplanationAndRecovery) {
  Counter fresh(100);
  DiophantineSystem d(&fresh, true);
  ASSERT_TRUE(d.add_equation(1, eqn({{1, 1}, {2, -1}}, -1)));
  // Both equations fix x1 - x2, first to 1 and then to 2. Taking the second minus the first leaves
  // -1 = 0, which is the proof expected below, with multipliers 1 and -1.
  EXPECT_FALSE(d.add_equation(2, eqn({{1, 1}, {2, -1}}, -2)));
  std::vector<int> ids;
  std::vector<QNumber> coeffs;
  d.get_unsat_proof(&ids, &coeffs);
  EXPECT_EQ(ids, (std::vector<int>{2, 1}));
  EXPECT_EQ(coeffs, (std::vector<QNumber>{q(1), q(-1)}));
  // A refused equation still counts as added and must be popped before the system can be used
  // again. The equation added next merely repeats the first one and so has to be accepted.
  EXPECT_EQ(d.pop_equation(), 2);
  EXPECT_TRUE(d.add_equation(3, eqn({{1, 1}, {2, -1}}, -1)));
}

TEST(Diophantine, ApplySubstitutionDividesByGcd) {
  Counter fresh(100);
  DiophantineSystem d(&fresh, true);
  ASSERT_TRUE(d.add_equation(1, eqn({{1, 1}, {2, -2}}, 0)));  // x1 = 2 x2
  Equation out;
  std::vector<int> ids;
  QNumber g;
  std::vector<QNumber> coeffs;
  // x1 + 2 x2 + 3 = 0 -> 4 x2 + 3 = 0 -> x2 + 3/4 = 0
  EXPECT_TRUE(
      d.apply_substitution(eqn({{1, 1}, {2, 2}}, 3), &out, &ids, &g, &coeffs));
  EXPECT_EQ(out.to_str(), "1*x2 + 3/4 = 0");
  EXPECT_EQ(g, q(4));
  EXPECT_EQ(ids, (std::vector<int>{1}));
}

// The seeded random systems below are checked against brute force over a
// box and, outside it, against z3.

constexpr int kBox = 5;

struct Sys {
  int nvars;
  std::vector<Equation> eqs;  // over variables 1..nvars
};

// Enumerates the box, solving the first equation for its last variable.
bool brute_sat(const Sys& s, size_t count) {
  // Zero stands for no solved variable, since variables start at 1; the search then runs through
  // every value of every variable.
  int solved = 0;
  QNumber sc;
  if (!s.eqs[0].entries.empty()) {
    solved = s.eqs[0].entries.back().first;
    sc = s.eqs[0].entries.back().second;
  }
  std::vector<QNumber> x(s.nvars + 1, QNumber(-kBox));
  for (;;) {
    bool ok = true;
    if (solved != 0) {
      QNumber rest = s.eqs[0].constant;
      for (const auto& [v, c] : s.eqs[0].entries) {
        if (v != solved) rest += c * x[v];
      }
      // Solves c*x + rest = 0 for x. For 2*x1 + 4*x2 - 6 = 0 with x1 = -5, rest is -16 and x2
      // becomes -16 / -4 = 4. A fraction or a value beyond the box rules out this choice of the
      // other variables.
      rest /= sc.neg();
      x[solved] = rest;
      ok = rest.is_integer() && !(rest < QNumber(-kBox)) &&
           !(QNumber(kBox) < rest);
    }
    for (size_t i = 0; i < count && ok; ++i) {
      QNumber sum = s.eqs[i].constant;
      for (const auto& [v, c] : s.eqs[i].entries) sum += c * x[v];
      ok = sum.sign() == 0;
    }
    if (ok) return true;
    // Steps the variables like the digits of a counter: those at the upper end go back to the
    // lower end and the next one rises by one. The solved variable is skipped because it is
    // recomputed in each pass. Running past the last variable means the box is exhausted.
    int k = 1;
    while (k <= s.nvars && (k == solved || x[k] == QNumber(kBox))) {
      if (k != solved) x[k] = QNumber(-kBox);
      ++k;
    }
    if (k > s.nvars) return false;
    x[k] += 1;
  }
}

// SMT-LIB has no negative literals, so -3 is written as (- 3).
std::string smt_int(long v) {
  return v < 0 ? "(- " + std::to_string(-v) + ")" : std::to_string(v);
}

std::string z3_script(const Sys& s, size_t count) {
  std::ostringstream o;
  for (int v = 1; v <= s.nvars; ++v) o << "(declare-const x" << v << " Int)\n";
  for (size_t i = 0; i < count; ++i) {
    o << "(assert (= 0 (+ " << smt_int(s.eqs[i].constant.get_long());
    for (const auto& [v, c] : s.eqs[i].entries) {
      o << " (* " << smt_int(c.get_long()) << " x" << v << ")";
    }
    o << ")))\n";
  }
  o << "(check-sat)\n";
  return o.str();
}

std::string run_z3(const std::string& script) {
  char path[] = "/tmp/dioph_z3_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return "";
  close(fd);
  // The temporary stream is closed at the end of this statement, so the script is fully written
  // before z3 opens the file.
  std::ofstream(path) << script;
  FILE* f = popen(("z3 -smt2 " + std::string(path)).c_str(), "r");
  std::string out;
  char buf[256];
  while (f != nullptr && fgets(buf, sizeof buf, f) != nullptr) out += buf;
  if (f != nullptr) pclose(f);
  unlink(path);
  // Trailing line ends are cut so that callers can compare the answer exactly. If z3 could not be
  // started the result is empty and matches neither verdict.
  while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
    out.pop_back();
  return out;
}

// Scales a rational linear form to integers and applies the gcd test.
bool combination_refutes(const Equation& comb) {
  // Multiplying by the least common multiple of all denominators, the constant's included, makes
  // the form integral: 1/2*x1 + x2 + 1/4 becomes 2*x1 + 4*x2 + 1. The gcd 2 does not divide 1, so
  // no integers satisfy it. An integer solution of the system would satisfy any combination of its
  // equations, so one such combination refutes them all.
  mpz_class l = 1;
  auto scale = [&](const QNumber& c) {
    mpz_class d = c.get_den().to_mpq().get_num();
    mpz_lcm(l.get_mpz_t(), l.get_mpz_t(), d.get_mpz_t());
  };
  for (const auto& [v, c] : comb.entries) scale(c);
  scale(comb.constant);
  mpz_class g = 0;
  for (const auto& [v, c] : comb.entries) {
    mpq_class x = c.to_mpq() * l;
    mpz_gcd(g.get_mpz_t(), g.get_mpz_t(), x.get_num().get_mpz_t());
  }
  mpq_class k = comb.constant.to_mpq() * l;
  // Without variables the form is just a constant, which refutes the system if it is nonzero. This
  // case also keeps the remainder below from dividing by zero.
  if (g == 0) return k != 0;
  return k.get_num() % g != 0;
}

TEST(Diophantine, RandomSystemsAgainstBruteForceAndZ3) {
  const bool have_z3 = system("z3 -version >/dev/null 2>&1") == 0;
  int z3_checks = 0, sat_count = 0, unsat_count = 0;
  for (unsigned seed = 1; seed <= 400; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) {
      return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    Sys s;
    s.nvars = pick(2, 5);
    const int neqs = pick(1, 4);
    for (int i = 0; i < neqs; ++i) {
      Equation e;
      for (int v = 1; v <= s.nvars; ++v) {
        if (pick(0, 2) != 0) e.add_var(q(pick(-7, 7)), v);
      }
      e.add_const(q(pick(-30, 30)));
      s.eqs.push_back(e);
    }
    Counter fresh(s.nvars + 1);
    DiophantineSystem d(&fresh, true);
    // Add all, popping back to a random depth and re-adding once, so the
    // verdict after each step exercises the undo.
    const int redo = pick(0, neqs - 1);
    size_t added = 0;
    bool ok = true;
    auto add_upto = [&](size_t n) {
      while (added < n && ok) {
        ok = d.add_equation(static_cast<int>(added + 1), s.eqs[added]);
        // The equation that was refused is counted too, because it also has to be popped and
        // belongs to the system judged below.
        ++added;
      }
    };
    add_upto(neqs);
    while (added > static_cast<size_t>(redo)) {
      ASSERT_EQ(d.get_last_added_equation(), static_cast<int>(added));
      EXPECT_EQ(d.pop_equation(), static_cast<int>(added));
      --added;
      // A refused equation is the last one added, so the first pop removes it and the rest is
      // consistent again. If the refusal came at or before the depth redo, nothing is popped, ok
      // stays false and the second round adds nothing.
      ok = true;
    }
    if (redo == 0) {
      EXPECT_EQ(d.size(), 0u) << "seed " << seed;
      EXPECT_EQ(fresh.live(), 0u) << "seed " << seed;
    }
    add_upto(neqs);
    const size_t count = added;
    // This check works one way only: a solution in the box proves the system solvable, but finding
    // none proves nothing, as solutions may lie further out.
    const bool box = brute_sat(s, count);
    if (box) {
      EXPECT_TRUE(ok) << "seed " << seed << ": box solution exists";
    }
    if (ok) {
      ++sat_count;
      d.build_model();
      std::map<int, QNumber> val;
      std::mt19937 vr(seed * 7 + 1);
      // Evaluates a variable through its definition, where v equals the constant plus the sum of
      // c*w, and remembers each result so that a variable keeps one value throughout. Variables
      // without a definition are free and get a random integer from -10 to 10; the equations must
      // hold whatever is drawn.
      auto value_of = [&](auto&& self, int v) -> QNumber {
        auto it = val.find(v);
        if (it != val.end()) return it->second;
        Equation def;
        QNumber r;
        if (d.get_model_value(v, &def)) {
          r = def.constant;
          for (const auto& [w, c] : def.entries) r += c * self(self, w);
        } else {
          r = QNumber(static_cast<long>(vr() % 21) - 10);
        }
        val[v] = r;
        return r;
      };
      for (size_t i = 0; i < count; ++i) {
        QNumber sum = s.eqs[i].constant;
        for (const auto& [v, c] : s.eqs[i].entries) {
          QNumber x = value_of(value_of, v);
          EXPECT_TRUE(x.is_integer()) << "seed " << seed;
          sum += c * x;
        }
        EXPECT_EQ(sum.sign(), 0) << "seed " << seed << ": equation " << i + 1
                                 << " false in the model";
      }
    } else {
      ++unsat_count;
      std::vector<int> ids;
      std::vector<QNumber> coeffs;
      d.get_unsat_proof(&ids, &coeffs);
      ASSERT_EQ(ids.size(), coeffs.size());
      Equation comb;
      for (size_t i = 0; i < ids.size(); ++i) {
        // The proof may name only equations the caller added, not the internal ones with negative
        // identifiers.
        ASSERT_GE(ids[i], 1);
        ASSERT_LE(ids[i], static_cast<int>(count));
        comb.comb_with(s.eqs[ids[i] - 1], coeffs[i]);
      }
      EXPECT_TRUE(combination_refutes(comb))
          << "seed " << seed << ": combination " << comb;
      // Unsolvable systems stop using z3 after 15 checks in total, which leaves the rest of the 30
      // to solvable systems whose solutions lie outside the box.
      if (!box && have_z3 && z3_checks < 15) {
        ++z3_checks;
        EXPECT_EQ(run_z3(z3_script(s, count)), "unsat") << "seed " << seed;
      }
    }
    if (ok && !box && have_z3 && z3_checks < 30) {
      ++z3_checks;
      EXPECT_EQ(run_z3(z3_script(s, count)), "sat") << "seed " << seed;
    }
  }
  // Guards against a generator that yields almost only one verdict, which would leave the other
  // branch untested.
  EXPECT_GT(sat_count, 20);
  EXPECT_GT(unsat_count, 20);
}

// Non-incremental use: reset, fill, check; the fresh variables of one round
// go back at the next reset.
TEST(Diophantine, BatchModeResetsAndAgreesWithIncremental) {
  for (unsigned seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) {
      return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    Counter fresh(10);
    DiophantineSystem inc(&fresh, true);
    DiophantineSystem batch(&fresh, false);
    std::vector<Equation> eqs;
    const int n = pick(1, 4);
    for (int i = 0; i < n; ++i) {
      Equation e;
      for (int v = 1; v <= 4; ++v) e.add_var(q(pick(-7, 7)), v);
      e.add_const(q(pick(-30, 30)));
      eqs.push_back(e);
    }
    bool a = true;
    for (int i = 0; i < n && a; ++i) a = inc.add_equation(i + 1, eqs[i]);
    while (inc.get_last_added_equation() != 0) inc.pop_equation();
    // Both systems draw from the same counter, so this one must have returned everything before
    // the count below can speak for the other.
    EXPECT_EQ(fresh.live(), 0u);
    bool b = true;
    batch.reset();
    for (int i = 0; i < n && b; ++i) b = batch.add_equation(i + 1, eqs[i]);
    if (b) b = batch.check();
    EXPECT_EQ(a, b) << "seed " << seed;
    batch.reset();
    EXPECT_EQ(fresh.live(), 0u) << "seed " << seed;
  }
}

// Many rounds of adds and pops leave no equation, substitution or fresh
// variable behind, so identifiers do not grow.
TEST(Diophantine, RepeatedAddAndPopKeepsNothing) {
  Counter fresh(10);
  DiophantineSystem d(&fresh, true);
  std::mt19937 rng(99);
  auto pick = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  int id = 0;
  for (int round = 0; round < 3000; ++round) {
    const int n = pick(1, 4);
    int added = 0;
    for (int k = 0; k < n; ++k) {
      Equation e;
      for (int v = 1; v <= 5; ++v) e.add_var(q(pick(-7, 7)), v);
      e.add_const(q(pick(-30, 30)));
      ++added;
      if (!d.add_equation(++id, e)) break;
    }
    for (int k = 0; k < added; ++k) d.pop_equation();
    ASSERT_EQ(d.size(), 0u) << "round " << round;
    ASSERT_EQ(fresh.live(), 0u) << "round " << round;
    ASSERT_EQ(d.get_last_added_equation(), 0) << "round " << round;
  }
  // An empty live set alone would not show this: the counter is back at 10 only if the variables
  // were also released in an order that lets it step down each time.
  EXPECT_EQ(fresh.new_var(), 10);
}

}  // namespace
}  // namespace drvk::laz
