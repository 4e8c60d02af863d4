/*
 * Tests the two services of CnfHelper: deciding whether a formula already has the shape of a
 * clause, and counting how many parent slots refer to a subterm. The clause test runs a table of
 * formulas through check_clause with a fresh memo, then shares one memo between calls to pin down
 * when entries are reused. The parent test adds and removes formulas in a random push and pop
 * sequence. After each step it compares the incrementally kept counts with ones recomputed from
 * the live formulas by reference_counts.
 */
#include "engine/preprocessing/cnfgeneratorhelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/terms/termmanager.h"

namespace drvk {
namespace {

// The term manager must stay the first member: members are initialised in declaration order, and
// the initialisers of a, b and c call var, which uses it.
struct Vars {
  TermManager tm;
  const Term_* a = var("a");
  const Term_* b = var("b");
  const Term_* c = var("c");
  const Term_* var(const char* n) {
    return tm.make_constant(tm.make_symbol(n, tm.get_bool_type()));
  }
};

TEST(CnfHelper, ClauseShapes) {
  Vars v;
  TermManager& tm = v.tm;
  auto n = [&](const Term_* x) { return tm.make_not(x); };
  auto o = [&](const Term_* x, const Term_* y) { return tm.make_or(x, y); };
  auto A = [&](const Term_* x, const Term_* y) { return tm.make_and(x, y); };
  auto I = [&](const Term_* x, const Term_* y) { return tm.make_iff(x, y); };
  const Term_* ab = A(v.a, v.b);
  // The table shows the rules: nested disjunctions of literals are clauses, a negated conjunction
  // is one by De Morgan, and an equivalence qualifies at the top, possibly negated, when both
  // sides are literals. Below a disjunction it does not. The constants true and false are not
  // clauses.
  const struct {
    const Term_* f;
    bool clause;
    const char* text;
  } cases[] = {
      {o(v.a, o(n(v.b), v.c)), true, "(or a (or (not b) c))"},
      {o(v.a, A(v.b, v.c)), false, "(or a (and b c))"},
      {n(o(v.a, v.b)), false, "(not (or a b))"},
      {n(A(v.a, v.b)), true, "(not (and a b))"},
      {n(A(v.a, n(v.b))), true, "(not (and a (not b)))"},
      {I(v.a, n(v.b)), true, "(iff a (not b))"},
      {n(I(v.a, v.b)), true, "(not (iff a b))"},
      {I(v.a, A(v.b, v.c)), false, "(iff a (and b c))"},
      {o(v.a, I(v.b, v.c)), false, "(or a (iff b c))"},
      {v.a, true, "a"},
      {n(v.a), true, "(not a)"},
      {tm.get_true_term(), false, "true"},
      {tm.get_false_term(), false, "false"},
      // The shared conjunction occurs in both polarities.
      {o(ab, n(ab)), false, "(or (and a b) (not (and a b)))"},
      {o(n(ab), ab), false, "(or (not (and a b)) (and a b))"},
  };
  CnfHelper h(&tm);
  for (const auto& k : cases) {
    // A new memo for each case keeps verdicts on shared subterms, such as ab, from influencing the
    // next one.
    CnfHelper::ClauseMemo memo;
    h.check_clause(k.f, memo);
    ASSERT_TRUE(memo.find(k.f) != memo.end()) << k.text;
    EXPECT_EQ(memo.find(k.f)->second, k.clause) << k.text;
  }

  // A memo entry is reused only in a positive position; an existing entry
  // for the formula itself is kept.
  CnfHelper::ClauseMemo memo;
  const Term_* p = v.var("p");
  const Term_* q = v.var("q");
  // Puts p into the memo. The disjunction with p can then build on that entry, but the one with
  // its negation comes out false, although a fresh memo accepts such a literal, as the first case
  // in the table shows.
  h.check_clause(p, memo);
  h.check_clause(o(q, p), memo);
  h.check_clause(o(q, n(p)), memo);
  EXPECT_TRUE(memo.find(o(q, p))->second);
  EXPECT_FALSE(memo.find(o(q, n(p)))->second);
  // Plants a verdict opposite to the one that would be computed; that it survives shows the entry
  // is not recomputed.
  memo[o(v.a, v.b)] = false;
  h.check_clause(o(v.a, v.b), memo);
  EXPECT_FALSE(memo.find(o(v.a, v.b))->second);
}

// Parent counts by direct enumeration: one per argument slot of each
// distinct connective node below the root.
void reference_counts(const TermManager& tm, const Term_* f,
                      std::map<const Term_*, int>& counts, int step) {
  std::set<const Term_*> seen;
  std::function<void(const Term_*)> walk = [&](const Term_* t) {
    // The insertion comes first so that a shared node is expanded once. Atoms end the walk, which
    // leaves their arguments uncounted.
    if (!seen.insert(t).second || is_boolean_atom(&tm, t)) return;
    for (const Term_* a : *t) {
      // Counts the slot before walking on, so a child met earlier still gains one for this parent.
      counts[a] += step;
      walk(a);
    }
  };
  walk(f);
}

TEST(CnfHelper, ParentCountsFollowPushAndPop) {
  Vars v;
  TermManager& tm = v.tm;
  CnfHelper h(&tm);
  {
    CnfHelper::ParentCounts counts;
    const Term_* ob = tm.make_or(v.a, v.b);
    const Term_* f = tm.make_and(v.a, ob);
    h.find_parents(f, counts, true);
    // In (and a (or a b)), a fills one slot of the conjunction and one of the disjunction, hence
    // 2.
    EXPECT_EQ(counts.find(v.a)->second, 2);
    EXPECT_EQ(counts.find(v.b)->second, 1);
    EXPECT_EQ(counts.find(ob)->second, 1);
    h.find_parents(f, counts, false);
    // Removing the formula must erase entries that drop to zero, not keep them with count 0.
    EXPECT_EQ(counts.size(), 0u);
    // An atom's arguments are not counted.
    const Term_* x = tm.make_constant(tm.make_symbol("x", tm.get_int_type()));
    const Term_* eq = tm.make_equal(x, tm.make_number(1));
    h.find_parents(tm.make_and(eq, v.c), counts, true);
    EXPECT_TRUE(counts.find(x) == counts.end());
    EXPECT_EQ(counts.find(eq)->second, 1);
  }

  std::mt19937_64 rng(9);
  std::vector<const Term_*> atoms{v.a, v.b, v.c, v.var("d")};
  // Grows with the formulas built, so later ones contain earlier ones and share subterms across
  // levels.
  std::vector<const Term_*> pool(atoms);
  auto random_formula = [&] {
    for (int k = 0; k < 6; ++k) {
      const Term_* x = pool[rng() % pool.size()];
      const Term_* y = pool[rng() % pool.size()];
      switch (rng() % 4) {
        case 0:
          pool.push_back(tm.make_and(x, y));
          break;
        case 1:
          pool.push_back(tm.make_or(x, y));
          break;
        case 2:
          pool.push_back(tm.make_not(x));
          break;
        default:
          pool.push_back(tm.make_iff(x, y));
          break;
      }
    }
    return pool.back();
  };
  CnfHelper::ParentCounts counts;
  std::vector<std::vector<const Term_*>> levels(1);
  for (int step = 0; step < 300; ++step) {
    // One draw in six pushes and one pops. At the base level a pop draw adds a formula instead, so
    // levels is never empty.
    const unsigned op = rng() % 6;
    if (op == 0) {
      levels.emplace_back();
    } else if (op == 1 && levels.size() > 1) {
      for (const Term_* f : levels.back()) h.find_parents(f, counts, false);
      levels.pop_back();
    } else {
      const Term_* f = random_formula();
      h.find_parents(f, counts, true);
      levels.back().push_back(f);
    }
    // Recomputed from nothing in each step. Every live formula is walked separately, so a subterm
    // shared by two of them is counted for both.
    std::map<const Term_*, int> want;
    for (const auto& level : levels) {
      for (const Term_* f : level) reference_counts(tm, f, want, 1);
    }
    std::size_t nonzero = 0;
    for (const auto& [t, c] : want) {
      if (c == 0) continue;
      ++nonzero;
      auto it = counts.find(t);
      ASSERT_TRUE(it != counts.end()) << "step " << step;
      ASSERT_EQ(it->second, c) << "step " << step;
    }
    // The loop above found each expected entry; equal sizes then rule out leftover ones.
    ASSERT_EQ(counts.size(), nonzero) << "step " << step;
  }
}

}  // namespace
}  // namespace drvk
