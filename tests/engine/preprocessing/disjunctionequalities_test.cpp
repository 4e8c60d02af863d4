/*
 * Checks that conjoin_disjunction_equalities() adds to a formula the equalities that all disjuncts
 * imply. One test fixes the exact result by pointer, one compares input and answer by evaluating
 * random formulas under every small assignment, and one feeds a chain of disjunctions to top-level
 * propagation. The first two share a fixture whose five integer variables are addressed by index.
 */
#include "engine/preprocessing/disjunctionequalities.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/preprocessing/rewritestack.h"
#include "engine/preprocessing/toplevelpropagator.h"
#include "tests/engine/preprocessing/fixture.h"

namespace drvk {
namespace {

using testing::Terms;

struct EqTerms : Terms {
  std::vector<const Term_*> v;
  EqTerms() {
    for (const char* n : {"a", "b", "c", "d", "e"}) v.push_back(ivar(n));
  }
  const Term_* any(const std::vector<const Term_*>& fs) {
    // Starts from the first element, so the list must not be empty.
    const Term_* r = fs[0];
    for (std::size_t i = 1; i < fs.size(); ++i) r = tm.make_or(r, fs[i]);
    return r;
  }
  // The value of an and/or/not formula over equalities of the variables.
  bool holds(const Term_* f, const std::vector<int>& val) {
    switch (tm.get_tag(f->get_symbol())) {
      case SymbolTag::AND:
        for (const Term_* c : *f)
          if (!holds(c, val)) return false;
        return true;
      case SymbolTag::OR:
        for (const Term_* c : *f)
          if (holds(c, val)) return true;
        return false;
      case SymbolTag::NOT: return !holds(f->get_child(0), val);
      case SymbolTag::TRUE: return true;
      case SymbolTag::FALSE: return false;
      case SymbolTag::EQ: return value(f->get_child(0), val) == value(f->get_child(1), val);
      // Any other symbol, a Boolean constant included, fails the test, so formulas given to
      // holds() must be built from equalities alone.
      default: ADD_FAILURE() << f->to_str(); return false;
    }
  }
  int value(const Term_* t, const std::vector<int>& val) {
    // val runs parallel to v and needs an entry for each variable.
    for (std::size_t i = 0; i < v.size(); ++i)
      if (v[i] == t) return val[i];
    ADD_FAILURE() << t->to_str();
    return 0;
  }
};

// What each disjunct implies through its own equalities, and nothing else.
TEST(DisjunctionEqualities, ConjoinsWhatEveryDisjunctImplies) {
  EqTerms T;
  const auto& v = T.v;
  auto eq = [&](int i, int j) { return T.eq(v[i], v[j]); };
  const Term_* p = T.bvar("p");
  struct Case {
    const char* what;
    const Term_* f;
    std::vector<const Term_*> added;
  };
  // An equality is added when its two sides share a class in each disjunct. In "two classes" the
  // first disjunct has {a,b} and {c,d}, the second {a,b} and {c,d,e}, which leaves a = b and c =
  // d. In "nothing common", {a,b} and {a,c} share no pair. A negated equality merges nothing.
  const Case cases[] = {
      {"diamond", T.any({T.conj({eq(0, 1), eq(1, 2)}), T.conj({eq(0, 3), eq(3, 2)})}),
       {eq(0, 2)}},
      {"three disjuncts, other conjuncts",
       T.conj({p, T.any({T.conj({p, eq(0, 1), eq(1, 2), eq(3, 4)}), eq(2, 0),
                         T.conj({eq(0, 4), T.tm.make_not(p), eq(4, 2)})})}),
       {eq(0, 2)}},
      {"two classes", T.any({T.conj({eq(0, 1), eq(2, 3)}), T.conj({eq(1, 0), eq(3, 4), eq(4, 2)})}),
       {eq(0, 1), eq(2, 3)}},
      {"nothing common", T.any({eq(0, 1), eq(0, 2)}), {}},
      {"a disjunct without equalities", T.any({T.conj({eq(0, 1)}), p}), {}},
      {"negated equalities", T.any({T.tm.make_not(eq(0, 1)), T.tm.make_not(eq(0, 1))}), {}},
  };
  for (const Case& c : cases) {
    // The comparison is by pointer, so it also fixes the order and the direction of the added
    // equalities; with none to add, the input itself must come back.
    const Term_* expected = c.f;
    for (const Term_* e : c.added) expected = T.tm.make_and(expected, e);
    EXPECT_EQ(conjoin_disjunction_equalities(&T.tm, c.f), expected) << c.what;
  }
}

// Random disjunctions of conjunctions of equalities and their negations:
// the answer has the same value as the input under every assignment of
// the five variables to five values.
TEST(DisjunctionEqualities, AnswerIsEquivalentToTheInput) {
  std::mt19937 rng(11);
  int changed = 0;
  for (int round = 0; round < 200; ++round) {
    EqTerms T;
    std::vector<const Term_*> ds;
    for (int k = 0, n = 2 + rng() % 3; k < n; ++k) {
      std::vector<const Term_*> lits;
      for (int i = 0, m = 1 + rng() % 4; i < m; ++i) {
        const Term_* e = T.eq(T.v[rng() % 5], T.v[rng() % 5]);
        lits.push_back(rng() % 5 == 0 ? T.tm.make_not(e) : e);
      }
      ds.push_back(T.conj(lits));
    }
    const Term_* f = T.any(ds);
    const Term_* g = conjoin_disjunction_equalities(&T.tm, f);
    // Counts the rounds in which something was added, since an unchanged answer is trivially
    // equivalent; the final check demands more than 20 of them.
    changed += g != f;
    std::vector<int> val(5);
    // The base-5 digits of code are the assignment, and 5^5 is 3125. Code 7 gives 2 for a, 1 for b
    // and 0 for the others.
    for (int code = 0; code < 3125; ++code) {
      for (int i = 0, c = code; i < 5; ++i, c /= 5) val[i] = c % 5;
      ASSERT_EQ(T.holds(f, val), T.holds(g, val)) << f->to_str();
    }
  }
  EXPECT_GT(changed, 20);
}

// In a chain of diamonds, top-level propagation substitutes every link
// but one.
TEST(DisjunctionEqualities, DiamondChainFallsToTopLevelPropagation) {
  Terms T;
  RewriteStack stack;
  ToplevelPropagator tp(&T.tm, &stack, false, true, false);
  std::vector<const Term_*> parts, xs{T.ivar("x0")};
  for (int i = 0; i < 30; ++i) {
    xs.push_back(T.ivar("x" + std::to_string(i + 1)));
    const Term_* y = T.ivar("y" + std::to_string(i));
    const Term_* z = T.ivar("z" + std::to_string(i));
    parts.push_back(T.tm.make_or(T.conj({T.eq(xs[i], y), T.eq(y, xs[i + 1])}),
                                 T.conj({T.eq(xs[i], z), T.eq(z, xs[i + 1])})));
  }
  // The ends are linked only by a disequality, so no equality of two x constants is stated
  // outright.
  parts.push_back(T.tm.make_not(T.eq(xs.front(), xs.back())));
  tp(T.conj(parts), 0);
  int substituted = 0;
  // Each diamond implies that its two ends are equal, which puts 31 constants in one class; one
  // stays as the representative and 30 are substituted.
  for (const Term_* x : xs) substituted += tp.get_substitution(x) != nullptr;
  EXPECT_EQ(substituted, 30);
}

}  // namespace
}  // namespace drvk
