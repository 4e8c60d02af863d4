// The error texts of cores and interpolation, and the environment's
// interpolants of trivially unsatisfiable groups.

#include <gtest/gtest.h>

#include <functional>

#include "engine/env/environment.h"
#include "engine/proofs/classifier.h"
#include "engine/proofs/unsatcore.h"
#include "tests/engine/proofs/fixture.h"

namespace drvk::testing {
namespace {

// Runs f and turns its outcome into text that a test can compare directly. A call that throws
// nothing yields "<no error>", so a missing error shows up as a mismatch. An exception of another
// type than Exception passes through to the test framework.
std::string message(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.get_msg();
  }
  return "<no error>";
}

// The options are filled in before the Environment is built from a pointer to cfg, and cfg is
// declared first so that it outlives env. Core mode 1 switches proof generation on by itself; mode
// 3, used below, has it only because interpolation is on too.
struct Env {
  Configuration cfg;
  std::unique_ptr<Environment> env;
  explicit Env(bool interpolation, int cores = 0) {
    cfg.interpolation = interpolation;
    cfg.proof_generation = interpolation || cores == 1;
    cfg.preprocessor.toplevel_propagation = false;
    cfg.unsat_core_generation = cores;
    env = std::make_unique<Environment>(&cfg, false);
  }
  TermManager& m() { return *env->get_term_manager(); }
  const Term_* var(const char* name) {
    return m().make_constant(m().make_symbol(name, m().get_bool_type()));
  }
};

// None of the three environments runs check(), so the "not UNSAT" texts come from queries made
// before there is a result. No group was created in itp, so even index 0 is invalid there, while
// the classifier c has just group 0, which makes 1 and -2 invalid.
TEST(Errors, QuotedTexts) {
  Env plain(false), itp(true), cores(false, 1);
  BoolWorld w(4);
  itp::AtomClassifier c;
  c.dpll = w.dpll.get();
  c.new_group_index();
  std::vector<dpll::Lit> lits{dpll::Lit(1, false)};
  dpll::Clause* cl = dpll::Clause_new(false, 0, lits, false, false);
  struct {
    std::function<void()> call;
    const char* want;
  } cases[] = {
      {[&] { plain.env->new_interpolation_group(); },
       "Interpolation not enabled in this environment"},
      {[&] { plain.env->get_interpolant({}); },
       "Interpolation not enabled in this environment"},
      {[&] { itp.env->set_interpolation_group(0); }, "Invalid interpolation group"},
      {[&] { itp.env->get_interpolant({}); }, "the environment status is not UNSAT"},
      {[&] { itp.env->assert_formula(itp.var("p")); },
       "Interpolation enabled, but no interpolation group set"},
      {[&] { c.set_A_groups({0, 1}); }, "Invalid interpolation group"},
      {[&] { c.set_A_groups({-2}); }, "Invalid interpolation group"},
      {[&] { c.add_atom(3, -1); }, "No interpolation group for atom: 3"},
      {[&] { c.add_clause(cl, -1); }, "No interpolation group for clause: C0(1 S:A L:-1 lrnt:0)"},
      {[&] {
         std::vector<const Term_*> out;
         plain.env->get_unsat_core(out);
       },
       "unsat core generation not enabled"},
      {[&] { plain.env->set_external_core_extractor(nullptr); },
       "unsat core generation not enabled"},
      {[&] { cores.env->unsat_core_begin(); },
       "the environment status is not UNSAT"},
      {[&] {
         std::vector<const Term_*> out;
         cores.env->get_unsat_core(out);
       },
       "the environment status is not UNSAT"},
  };
  for (const auto& k : cases) EXPECT_EQ(message(k.call), k.want);
  dpll::release(cl);
}

// Group 2 holds false, and groups 0 and 1 hold p and not p, so there are two independent
// contradictions. With A = {2} the interpolant is false. With A = {0, 1} the false formula lies in
// B and the expected answer is true, although A is contradictory as well. The core is likewise
// expected to be false alone, without the pair on p.
TEST(Errors, TriviallyUnsatGroupsAndCores) {
  Env e(true, 3);
  const int g0 = e.env->new_interpolation_group();
  const int g1 = e.env->new_interpolation_group();
  const int g2 = e.env->new_interpolation_group();
  EXPECT_EQ(g2, 2);
  const Term_* p = e.var("p");
  e.env->set_interpolation_group(g0);
  e.env->assert_formula(p);
  e.env->set_interpolation_group(g2);
  e.env->assert_formula(e.m().get_false_term());
  e.env->set_interpolation_group(g1);
  e.env->assert_formula(e.m().make_not(p));
  ASSERT_EQ(e.env->check(), 0);
  EXPECT_EQ(e.env->get_interpolant({2}), e.m().get_false_term());
  EXPECT_EQ(e.env->get_interpolant({0, 1}), e.m().get_true_term());
  std::vector<const Term_*> core;
  e.env->get_unsat_core(core);
  EXPECT_EQ(core, std::vector<const Term_*>{e.m().get_false_term()});
  // Indices 0 to 2 exist, so 3 is the first one out of range.
  EXPECT_EQ(message([&] { e.env->set_interpolation_group(3); }),
            "Invalid interpolation group");
}

// A lies below the backtrack point and B above it, so the pop removes B only. What remains, p and
// (not p or q), is satisfiable with p and q true, hence check() goes from 0 to 1.
TEST(Errors, InterpolantsUnderPushAndPop) {
  Env e(true);
  const int a = e.env->new_interpolation_group();
  const int b = e.env->new_interpolation_group();
  const Term_* p = e.var("p");
  const Term_* q = e.var("q");
  const Term_* r = e.var("r");
  e.env->set_interpolation_group(a);
  e.env->assert_formula(e.m().make_or(e.m().make_not(p), q));
  e.env->assert_formula(p);
  e.env->push_backtrack_point();
  e.env->set_interpolation_group(b);
  e.env->assert_formula(e.m().make_not(q));
  e.env->assert_formula(r);
  ASSERT_EQ(e.env->check(), 0);
  const Term_* I = e.env->get_interpolant({a});
  // Over q alone, implied by A and contradicting B: q itself.
  EXPECT_TRUE(eval(e.m(), I, [&](const Term_* t) { return t == q; }));
  // The first valuation makes q alone true, this one everything except q. An interpolant that was
  // p instead would fail both checks.
  EXPECT_FALSE(eval(e.m(), I, [&](const Term_* t) { return t != q; }));
  e.env->pop_backtrack_point();
  ASSERT_EQ(e.env->check(), 1);
  EXPECT_EQ(message([&] { e.env->get_interpolant({a}); }),
            "the environment status is not UNSAT");
}

}  // namespace
}  // namespace drvk::testing
