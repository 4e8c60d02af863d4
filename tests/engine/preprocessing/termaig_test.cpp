/*
 * Checks the simplifier in two ways: small Boolean terms with known results, and random formulas
 * handed to an equivalence batch together with their simplified form. Both tests build terms
 * through AigEnv, whose manager has its own simplifier switched on, so the object under test gets
 * what that level has left. Results are compared as pointers, which relies on the manager sharing
 * equal terms.
 */
#include "engine/preprocessing/termaig.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/preprocessing/stdtermsimplifier.h"
#include "tests/engine/preprocessing/smt2_oracle.h"

namespace drvk {
namespace {

struct AigEnv {
  TermManager tm;
  // Declared after tm, so the manager is complete when its address is taken and still exists while
  // simp is destroyed.
  StdTermSimplifier simp{&tm};
  AigEnv() {
    tm.simplifier = &simp;
    tm.simplification_enabled = true;
  }
  const Term_* var(const std::string& n) {
    return tm.make_constant(tm.make_symbol(n, tm.get_bool_type()));
  }
};

// Whether `t` uses only and, or, not and atoms.
bool only_and_or_not(const TermManager& tm, const Term_* t) {
  if (tm.get_tag(t->get_symbol()) == SymbolTag::IFF) return false;
  for (const Term_* c : *t) {
    if (c->get_type() == tm.get_bool_type() && !only_and_or_not(tm, c)) {
      return false;
    }
  }
  return true;
}

TEST(TermAigSimplifier, FindsWhatTheTermLevelMisses) {
  AigEnv e;
  TermManager& tm = e.tm;
  const Term_* a = e.var("a");
  const Term_* b = e.var("b");
  TermAigSimplifier s(&tm);
  auto n = [&](const Term_* x) { return tm.make_not(x); };
  // The or needs a or b true while the other side makes both false; seeing this takes both
  // arguments together.
  EXPECT_EQ(s(tm.make_and(tm.make_or(a, b), tm.make_and(n(a), n(b)))),
            tm.get_false_term());
  EXPECT_EQ(s(tm.make_or(tm.make_and(a, b), tm.make_or(n(a), n(b)))),
            tm.get_true_term());
  EXPECT_EQ(s(tm.make_or(a, b)), tm.make_or(a, b));
  EXPECT_TRUE(only_and_or_not(tm, s(tm.make_iff(a, b))));
  EXPECT_EQ(s(tm.get_true_term()), tm.get_true_term());

  // Indices in conversion order, last argument first; atoms keep theirs.
  TermAigSimplifier fresh(&tm);
  fresh.term2aig(tm.make_and(a, b));
  fresh.term2aig(tm.make_or(b, tm.make_not(a)));
  // The expected atoms are read back from the built conjunction, so the check does not depend on
  // how the manager orders a and b. The later or brings no new atom, hence index 3 throws.
  EXPECT_EQ(fresh.aig_term(1), tm.make_and(a, b)->get_child(1));
  EXPECT_EQ(fresh.aig_term(2), tm.make_and(a, b)->get_child(0));
  EXPECT_EQ(fresh.aig_var(a), fresh.aig_var(a));
  EXPECT_THROW(fresh.aig_term(3), Exception);
}

TEST(TermAigSimplifier, RandomFormulasKeepTheirMeaning) {
  AigEnv e;
  TermManager& tm = e.tm;
  std::mt19937_64 rng(4);
  std::vector<const Term_*> atoms;
  for (int k = 0; k < 5; ++k) atoms.push_back(e.var("p" + std::to_string(k)));
  const Term_* x = tm.make_constant(tm.make_symbol("x", tm.get_bv_type(8)));
  atoms.push_back(tm.make_equal(x, tm.make_bv_number(3, 8)));
  atoms.push_back(tm.make_bv_ult(x, tm.make_bv_number(9, 8)));
  test_support::EquivalenceBatch batch(tm);
  TermAigSimplifier s(&tm);
  for (int round = 0; round < 60; ++round) {
    // The pool starts with 7 atoms and gains one term a step, ending at 32; p and q may be earlier
    // results, so f can nest and share subterms.
    std::vector<const Term_*> pool(atoms);
    for (int k = 0; k < 25; ++k) {
      const Term_* p = pool[rng() % pool.size()];
      const Term_* q = pool[rng() % pool.size()];
      switch (rng() % 4) {
        case 0:
          pool.push_back(tm.make_and(p, q));
          break;
        case 1:
          pool.push_back(tm.make_or(p, q));
          break;
        case 2:
          pool.push_back(tm.make_not(p));
          break;
        default:
          pool.push_back(tm.make_iff(p, q));
          break;
      }
    }
    const Term_* f = pool.back();
    batch.add(f, s(f), "formula " + std::to_string(round));
  }
  for (const std::string& fail : batch.run()) ADD_FAILURE() << fail;
}

}  // namespace
}  // namespace drvk
