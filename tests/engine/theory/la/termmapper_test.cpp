#include "engine/theory/la/termmapper.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "engine/utils/logger.h"

namespace drvk::la {
namespace {

class TermMapperTest : public ::testing::Test {
 protected:
  const Term_* real(const char* n) {
    return m.make_constant(m.make_symbol(n, m.get_real_type()));
  }
  const Term_* integer(const char* n) {
    return m.make_constant(m.make_symbol(n, m.get_int_type()));
  }
  const Term_* num(long a, long b = 1) {
    return m.make_number(QNumber(mpz_class(a), mpz_class(b)));
  }
  std::string outterm_text(const Term_* t) {
    std::ostringstream os;
    os << outterm{&m, t};
    return os.str();
  }
  TermManager m;
};

TEST_F(TermMapperTest, LinearisesAtoms) {
  struct Case {
    std::function<const Term_*()> atom;
    bool negated;
    std::string want;
  } cases[] = {
      // The second argument is expanded first: y is x1, x is x2.
      {[&] { return m.make_leq(m.make_plus(real("x"), num(2)), real("y")); },
       false, "-1*x1 + 1*x2 <= -2"},
      {[&] { return m.make_leq(m.make_plus(real("x"), num(2)), real("y")); },
       true, "-1*x1 + 1*x2 > -2"},
      {[&] { return m.make_equal(m.make_times(num(3), real("x")), num(1, 2)); },
       true, "!(3*x1 = 1/2)"},
      // Over integers a strict relation is tightened...
      {[&] { return m.make_leq(integer("i"), num(3)); }, true, "1*x1 >= 4"},
      {[&] {
         return m.make_leq(m.make_plus(integer("i"), integer("i")), num(5, 2));
       },
       false, "2*x1 <= 2"},
      // ...but not when a coefficient is fractional: i = 1 must survive.
      {[&] {
         return m.make_leq(m.make_times(num(1, 2), integer("i")), num(1, 2));
       },
       false, "1/2*x1 <= 1/2"},
      {[&] {
         return m.make_leq(
             m.make_plus(real("x"), m.make_times(num(-1), real("x"))), num(1));
       },
       false, "0 <= 1"},
  };
  for (const auto& c : cases) {
    LinearTermMapper tm(&m);
    const Term_* a = c.atom();
    EXPECT_EQ(tm.make_linear(a, c.negated).to_str(), c.want) << a->to_str();
  }
}

// One walk gives both polarities as two separate linearisations would,
// tightening included: a Real summand that cancels keeps the negation
// strict, and a fractional bound over Int rounds on either side.
TEST_F(TermMapperTest, PairGivesBothPolarities) {
  m.simplification_enabled = false;
  const Term_* i = integer("i");
  const Term_* x = real("x");
  const Term_* atoms[] = {
      m.make_leq(i, num(5, 2)),
      m.make_leq(num(3), i),
      m.make_leq(m.make_plus(i, m.make_plus(x, m.make_times(num(-1), x))),
                 num(3)),
      m.make_leq(m.make_plus(x, num(2)), real("y")),
      m.make_equal(m.make_times(num(2), i), num(1, 2)),
      m.make_leq(m.make_plus(i, i), m.make_plus(i, i)),
  };
  for (const Term_* a : atoms) {
    LinearTermMapper one(&m), two(&m);
    const auto [pos, neg] = one.make_linear_pair(a);
    const LinearTerm want_pos = two.make_linear(a, false);
    const LinearTerm want_neg = two.make_linear(a, true);
    EXPECT_EQ(pos.to_str(), want_pos.to_str()) << a->to_str();
    EXPECT_EQ(neg.to_str(), want_neg.to_str()) << a->to_str();
    EXPECT_FALSE(pos.negated);
    EXPECT_TRUE(neg.negated);
    EXPECT_EQ(neg.term, a);
    EXPECT_EQ(one.next_var, two.next_var);
  }
}

// A long sum whose summands repeat a few variables, some cancelling out:
// one entry per variable with a nonzero total, in ascending order.
TEST_F(TermMapperTest, LongSumsMergeRepeatedSummands) {
  const Term_* vars[6];
  for (int i = 0; i < 6; ++i) vars[i] = real(("v" + std::to_string(i)).c_str());
  // Unsimplified, so that the term keeps every summand.
  m.simplification_enabled = false;
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::map<const Term_*, QNumber> want;
    const Term_* sum = num(0);
    for (int k = 0; k < 300; ++k) {
      const Term_* v = vars[rng() % 6];
      // v5 always cancels: every +1 is followed by a -1.
      const long c = v == vars[5] ? 1 : static_cast<long>(rng() % 7) - 3;
      sum = m.make_plus(sum, m.make_times(num(c), v));
      if (v == vars[5]) sum = m.make_plus(sum, m.make_times(num(-1), v));
      if (v != vars[5]) want[v] += QNumber(c);
    }
    LinearTermMapper tm(&m);
    const LinearTerm lt = tm.make_linear(m.make_leq(sum, num(1)), false);
    std::map<const Term_*, QNumber> got;
    for (std::size_t i = 0; i < lt.equation.entries.size(); ++i) {
      const auto& [x, c] = lt.equation.entries[i];
      if (i > 0) {
        EXPECT_LT(lt.equation.entries[i - 1].first, x);
      }
      EXPECT_NE(c.sign(), 0);
      got[tm.term(x)] = c;
    }
    for (auto it = want.begin(); it != want.end();) {
      it = it->second.sign() == 0 ? want.erase(it) : std::next(it);
    }
    EXPECT_EQ(got, want) << "round " << round;
  }
}

// Differences x - y and bounds on +-x; every other form is not one.
TEST_F(TermMapperTest, DifferenceShapes) {
  const Term_* x = real("x");
  const Term_* y = real("y");
  const Term_* z = real("z");
  auto times = [&](long k, const Term_* t) { return m.make_times(num(k), t); };
  const struct {
    const Term_* lhs;
    bool dl;
  } cases[] = {
      {m.make_plus(x, times(-1, y)), true},
      {x, true},
      {times(-1, x), true},
      {times(2, x), false},
      {m.make_plus(x, y), false},
      {m.make_plus(x, times(-2, y)), false},
      {m.make_plus(m.make_plus(x, times(-1, y)), z), false},
  };
  LinearTermMapper mapper(&m);
  for (const auto& c : cases) {
    const LinearTerm lt = mapper.make_linear(m.make_leq(c.lhs, num(3)), false);
    EXPECT_EQ(lt.is_dl(), c.dl) << lt;
  }
}

TEST_F(TermMapperTest, ProductsAndErrors) {
  LinearTermMapper tm(&m);
  const Term_* x = real("x");
  const Term_* y = real("y");
  const Term_* xy = m.make_times(x, y);
  LinearTerm lt =
      tm.make_linear(m.make_leq(m.make_plus(xy, xy), num(1)), false);
  ASSERT_EQ(tm.nonlinear_vars.size(), 1u);  // one variable for both uses
  EXPECT_EQ(tm.term(tm.nonlinear_vars[0]), xy);
  EXPECT_EQ(lt.to_str(), "2*x1 <= 1");

  const Term_* p = m.make_constant(m.make_symbol("p", m.get_bool_type()));
  const Type* u = m.get_simple_type("U", false);
  const Term_* a = m.make_constant(m.make_symbol("a", u));
  const Term_* b = m.make_constant(m.make_symbol("b", u));
  struct Bad {
    const Term_* t;
    std::string prefix;
  } bad[] = {
      {m.make_and(p, p), "unsupported symbol: "},
      {m.make_equal(a, b), "unknown term type: "},
  };
  for (const auto& b : bad) {
    try {
      tm.make_linear(b.t, false);
      ADD_FAILURE() << "no error for " << b.t->to_str();
    } catch (const LinearTermMapper::error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(b.prefix, 0), 0u) << e.what();
    }
  }
}

// get_linear reads the mapping and changes nothing, not even for a moment:
// the solvers walk the product list while they evaluate terms, and a
// product mapped and unmapped again could move the list.
TEST_F(TermMapperTest, GetLinearMapsNothing) {
  LinearTermMapper tm(&m);
  const Term_* x = real("x");
  const Term_* y = real("y");
  const Term_* xy = m.make_times(x, y);
  tm.make_linear(m.make_leq(m.make_plus(xy, x), num(1)), false);
  const int next = tm.next_var;
  tm.nonlinear_vars.shrink_to_fit();
  const int* products = tm.nonlinear_vars.data();
  LinearTerm lt;
  ASSERT_TRUE(tm.get_linear(m.make_plus(m.make_times(num(2), xy), x), lt));
  EXPECT_EQ(lt.to_str(), "1*x1 + 2*x2 ? 0");
  for (const Term_* t : {m.make_times(y, x), m.make_plus(x, real("z")),
                         m.make_times(num(3), real("w"))}) {
    EXPECT_FALSE(tm.get_linear(t, lt)) << t->to_str();
  }
  EXPECT_EQ(tm.next_var, next);
  EXPECT_EQ(tm.nonlinear_vars.data(), products);
  EXPECT_EQ(tm.nonlinear_vars, std::vector<int>{tm.variable(xy, true)});
  EXPECT_EQ(tm.variable(m.make_times(y, x), true), 0);
}

// New ids are logged under "MAPPER", with the linear term when one is
// made; a repeated mapping logs nothing.
TEST_F(TermMapperTest, ConstraintIdsPerPolarity) {
  LinearTermMapper tm(&m);
  Logger log;
  std::ostringstream lines;
  log.set_stream(&lines);
  log.set_verbosity(2);
  log.enable_section("MAPPER");
  tm.set_logger(&log);
  const Term_* a = m.make_leq(real("x"), num(1));
  LinearTerm lt;
  int pos = tm.map_term(a, false, &lt, true);
  int neg = tm.map_term(a, true, nullptr, true);
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(neg, 2);
  EXPECT_EQ(tm.map_term(a, false, nullptr, true), pos);
  EXPECT_TRUE(tm.is_mapped(a));
  EXPECT_EQ(tm.constraint_to_lit(neg), TheoryLit(a, true));
  EXPECT_EQ(tm.lit_to_constraint(TheoryLit(a, false)), pos);
  EXPECT_EQ(tm.constraint_to_lit(7), tlit_Undef);
  EXPECT_EQ(tm.linear_term(neg).to_str(), "1*x1 > 1");
  tm.unmap_term(a);
  const std::string atom = outterm_text(a);
  EXPECT_EQ(lines.str(),
            "MAPPER - term: " + atom + " mapped to: 1*x1 <= 1 (constr: 1)\n" +
                "MAPPER - term: (not " + atom +
                ") mapped to: NULL (constr: 2)\n" +
                "MAPPER - unmapping term: " + atom + "\n");
}

}  // namespace
}  // namespace drvk::la
