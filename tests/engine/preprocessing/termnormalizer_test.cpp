/*
 * Drives the term normalizer with rules made from lambdas, so that each test decides what a
 * rewrite answers and can count how often it is asked. Single steps go through normalize and
 * norm_single; calling the normalizer itself works through a whole term, with global rules applied
 * at the root and session handlers called around the run. Rules and handlers are handed over as
 * new heap objects that the tests do not delete, while counters and logs stay local to the test
 * and are reached by pointer or reference.
 */
#include "engine/preprocessing/termnormalizer.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/terms/termmanager.h"
#include "engine/utils/logger.h"

namespace drvk {
namespace {

using Rewrite = std::function<const Term_*(TermManager*, const Term_*)>;

// A rule from a function; null from the function means "does not apply".
// Counts its calls.
class FnRule : public TermNormalizer::norm_fun {
 public:
  // The counter is borrowed, so it must outlive every use of the rule; null turns counting off.
  FnRule(SymbolTag::tag tag, int group, Rewrite fn, int* calls = nullptr)
      : tag_(tag), group_(group), fn_(std::move(fn)), calls_(calls) {}
  SymbolTag::tag get_applicant() const override { return tag_; }
  bool operator()(TermManager* mgr, const Term_* t,
                  const Term_** out) const override {
    // Counted before the function is asked, so a call that ends in "does not apply" counts too.
    if (calls_ != nullptr) ++*calls_;
    const Term_* r = fn_(mgr, t);
    if (r == nullptr) return false;
    *out = r;
    return true;
  }
  std::string get_signature() const override { return "fn"; }
  TermNormalizer::norm_group get_group() const override { return group_; }

 private:
  SymbolTag::tag tag_;
  int group_;
  Rewrite fn_;
  int* calls_;
};

// The counterpart for global rules, which carry no group. It has no counter, so a test that wants
// one increments a captured variable in its lambda.
class FnGlobalRule : public TermNormalizer::global_norm_fun {
 public:
  FnGlobalRule(SymbolTag::tag tag, Rewrite fn)
      : tag_(tag), fn_(std::move(fn)) {}
  SymbolTag::tag get_applicant() const override { return tag_; }
  bool operator()(TermManager* mgr, const Term_* t,
                  const Term_** out) const override {
    const Term_* r = fn_(mgr, t);
    if (r == nullptr) return false;
    *out = r;
    return true;
  }
  std::string get_signature() const override { return "global"; }

 private:
  SymbolTag::tag tag_;
  Rewrite fn_;
};

// Several recorders share one log, so the string shows how their calls interleave: a handler named
// h1 adds "h1b " at the start and "h1e " at the end.
class Recorder : public TermNormalizer::session_fun {
 public:
  Recorder(std::string name, std::string* log) : name_(name), log_(log) {}
  void begin() override { *log_ += name_ + "b "; }
  void end() override { *log_ += name_ + "e "; }

 private:
  std::string name_;
  std::string* log_;
};

struct Fixture {
  // Must stay the first member: the initialisers below run in declaration order and already call
  // into tm.
  TermManager tm;
  const Type* bv8 = tm.get_bv_type(8);
  const Term_* x = var("x", bv8);
  const Term_* y = var("y", bv8);
  const Term_* p = var("p", tm.get_bool_type());
  const Term_* q = var("q", tm.get_bool_type());

  const Term_* var(const char* n, const Type* t) {
    return tm.make_constant(tm.make_symbol(n, t));
  }
};

TEST(TermNormalizer, SingleStepDispatchesByTagAndEqualityGroup) {
  Fixture f;
  TermManager& tm = f.tm;
  TermNormalizer norm(&tm);
  int bool_eq_calls = 0, bv_eq_calls = 0;
  // Group-0 equalities become false, group-2 ones true.
  norm.register_rule(new FnRule(
      SymbolTag::EQ, 0,
      [](TermManager* m, const Term_*) { return m->get_false_term(); },
      &bool_eq_calls));
  norm.register_rule(new FnRule(
      SymbolTag::EQ, 2,
      [](TermManager* m, const Term_*) { return m->get_true_term(); },
      &bv_eq_calls));
  // The first bvnot rule answers its own input, so the second one decides.
  norm.register_rule(new FnRule(
      SymbolTag::BV_NOT, 0, [](TermManager*, const Term_* t) { return t; }));
  // Reached because a rule that returns true with the term it was given does not end the search.
  norm.register_rule(
      new FnRule(SymbolTag::BV_NOT, 0,
                 [](TermManager*, const Term_* t) { return t->get_child(0); }));

  const Type* u = tm.get_simple_type("U", false);
  const Term_* a = f.var("a", u);
  const Term_* b = f.var("b", u);
  const Type* fp = tm.get_fp_type(5, 10);
  const Term_* fa = f.var("fa", fp);
  const Term_* fb = f.var("fb", fp);
  const Term_* i = f.var("i", tm.get_int_type());

  EXPECT_EQ(norm.normalize(tm.make_equal(f.x, f.y)), tm.get_true_term());
  EXPECT_EQ(norm.normalize(tm.make_equal(fa, fb)), tm.get_true_term());
  // The bit-vector and the floating-point equality both landed in group 2.
  EXPECT_EQ(bv_eq_calls, 2);
  EXPECT_EQ(norm.normalize(tm.make_equal(a, b)), tm.get_false_term());
  EXPECT_EQ(bool_eq_calls, 1);
  // Int equalities are group 1: no rule.
  const Term_* ieq = tm.make_equal(i, tm.make_number(3));
  EXPECT_EQ(norm.normalize(ieq), ieq);
  EXPECT_EQ(norm.normalize(tm.make_bv_not(f.x)), f.x);
  // Constants and numerals are answered as they are.
  EXPECT_EQ(norm.normalize(f.x), f.x);
  EXPECT_EQ(norm.normalize(tm.make_bv_number(3, 8)), tm.make_bv_number(3, 8));
  // One group-0 call and two group-2 calls; the Int equality, the bvnot and the leaves reached
  // neither equality rule.
  EXPECT_EQ(bool_eq_calls + bv_eq_calls, 3);
}

TEST(TermNormalizer, CacheFollowsChainsAndSkipsUnchangedTerms) {
  Fixture f;
  TermManager& tm = f.tm;
  TermNormalizer norm(&tm);
  const Term_* a = tm.make_bv_neg(f.x);
  const Term_* b = tm.make_bv_neg(f.y);
  const Term_* c = tm.make_bv_not(f.y);
  // Captured by reference and switched on halfway, so the same rule first declines b and later
  // rewrites it.
  bool b_to_c = false;
  int calls = 0;
  norm.register_rule(new FnRule(
      SymbolTag::BV_NEG, 0,
      [&](TermManager*, const Term_* t) -> const Term_* {
        if (t == a) return b;
        if (t == b && b_to_c) return c;
        // The explicit return type is needed because a null pointer literal and a term pointer
        // would not deduce to one type.
        return nullptr;
      },
      &calls));

  EXPECT_EQ(norm.norm_single(b), b);
  EXPECT_EQ(norm.norm_single(b), b);
  EXPECT_EQ(calls, 2);  // no entry for an unchanged term
  // The third call: a is rewritten to b and remembered, and b is not tried again within this step.
  EXPECT_EQ(norm.norm_single(a), b);
  b_to_c = true;
  EXPECT_EQ(norm.norm_single(b), c);
  // Answered without a rule call by following a to b and b to c, so calls stays at 4: two for the
  // unchanged b, one for a, one for the rewritten b.
  EXPECT_EQ(norm.norm_single(a), c);
  EXPECT_EQ(norm.find_in_cache(a), c);
  EXPECT_EQ(norm.find_in_cache(c), c);
  EXPECT_EQ(calls, 4);
  // The two find_in_cache lookups above do not add to the hits.
  EXPECT_EQ(norm.get_cache_hits(), 1u);
}

TEST(TermNormalizer, FullRunReachesFixpointWithGlobalRulesAndSessions) {
  Fixture f;
  TermManager& tm = f.tm;
  TermNormalizer norm(&tm);
  std::string order;
  norm.register_session_handler(new Recorder("h1", &order));
  norm.register_session_handler(new Recorder("h2", &order));
  // bvnot(bvnot(t)) -> t at every depth.
  norm.register_rule(new FnRule(
      SymbolTag::BV_NOT, 0, [](TermManager* m, const Term_* t) -> const Term_* {
        const Term_* c = t->get_child(0);
        return m->is_bv_not(c->get_symbol()) ? c->get_child(0) : nullptr;
      }));
  // The root conjunction (and a b) becomes (and b (not a)); a second global
  // rule sees the root left by the first.
  int and_roots = 0;
  norm.register_global_rule(
      new FnGlobalRule(SymbolTag::AND, [&](TermManager* m, const Term_* t) {
        ++and_roots;
        // Answers with a disjunction, so the root changes its tag from AND to OR and the rule
        // registered next gets its turn.
        return m->make_or(t->get_child(1), m->make_not(t->get_child(0)));
      }));
  int or_roots = 0;
  norm.register_global_rule(new FnGlobalRule(
      SymbolTag::OR, [&](TermManager*, const Term_*) -> const Term_* {
        // Declines, so the count proves that the rule was consulted while the root stays as it is.
        ++or_roots;
        return nullptr;
      }));

  auto nn = [&](const Term_* t) { return tm.make_bv_not(tm.make_bv_not(t)); };
  // The left side has four bvnots over x, so one collapse is not enough: the rule has to apply
  // again to what remains until x is bare.
  const Term_* e = tm.make_equal(nn(nn(f.x)), tm.make_bv_add(nn(f.y), f.x));
  const Term_* root = tm.make_and(e, f.p);
  const Term_* want = tm.make_or(
      f.p, tm.make_not(tm.make_equal(f.x, tm.make_bv_add(f.y, f.x))));
  EXPECT_EQ(norm(root), want);
  // Handlers begin in registration order and end in reverse, like nested scopes.
  EXPECT_EQ(order, "h1b h2b h2e h1e ");
  EXPECT_EQ(and_roots, 1);
  EXPECT_EQ(or_roots, 1);
  // A conjunction below the root never meets the global rule.
  EXPECT_EQ(norm(tm.make_or(f.q, tm.make_and(f.p, f.q))),
            tm.make_or(f.q, tm.make_and(f.p, f.q)));
  EXPECT_EQ(and_roots, 1);
  // A second run answers from the cache; only global rules run again.
  EXPECT_EQ(norm(root), want);
  EXPECT_EQ(and_roots, 2);
}

TEST(TermNormalizer, DeepTermsDoNotRecurse) {
  Fixture f;
  TermManager& tm = f.tm;
  TermNormalizer norm(&tm);
  norm.register_rule(new FnRule(
      SymbolTag::BV_NOT, 0, [](TermManager* m, const Term_* t) -> const Term_* {
        const Term_* c = t->get_child(0);
        return m->is_bv_not(c->get_symbol()) ? c->get_child(0) : nullptr;
      }));
  const Term_* t = f.x;
  // Each round adds two levels, 200000 in all, which a walk with one stack frame per level could
  // exhaust. The bvadd between the bvnots keeps the rule from firing inside t.
  for (int i = 0; i < 100000; ++i) t = tm.make_bv_not(tm.make_bv_add(t, f.y));
  const Term_* d = tm.make_bv_not(tm.make_bv_not(t));
  // The top of d is three bvnots in a row, as t starts with one itself. Whichever pair collapses
  // first, one bvnot remains over the last sum, which is t.
  EXPECT_EQ(norm(d), t);
}

TEST(TermNormalizer, WinningStepIsLoggedWithSignature) {
  Fixture f;
  TermManager& tm = f.tm;
  TermNormalizer norm(&tm);
  Logger logger;
  std::ostringstream out;
  logger.set_stream(&out);
  logger.set_verbosity(3);
  // The test sets the verbosity, the section and the stream before the step runs, since the text
  // is checked right after it.
  logger.enable_section("NORM");
  norm.set_logger(&logger);
  norm.register_rule(
      new FnRule(SymbolTag::BV_NEG, 0,
                 [](TermManager*, const Term_* t) { return t->get_child(0); }));
  norm.norm_single(tm.make_bv_neg(f.x));
  EXPECT_NE(out.str().find("TermNormalizer - normalizing with fn\n"),
            std::string::npos)
      << out.str();
  // The rule strips the negation, so the logged result is the bare variable.
  EXPECT_NE(out.str().find(" ===> x"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace drvk
