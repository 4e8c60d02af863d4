// The arithmetic theory solver driven on terms as the theory manager drives
// it, without one: tell, assume, check, conflicts, lemmas, levels, models.

#include "engine/theory/la/lasolverinterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/terms/term.h"
#include "fakelaoptsearch.h"
#include "lrascript.h"
#include "tests/engine/theory/scriptedeq.h"

namespace drvk {
namespace {

class LaSolverInterfaceTest : public ::testing::Test {
 protected:
  const Term_* real(const std::string& n) {
    return m.make_constant(m.make_symbol(n, m.get_real_type()));
  }
  const Term_* num(long a, long b = 1) {
    return m.make_number(QNumber(mpz_class(a), mpz_class(b)));
  }
  const Term_* minus(const Term_* a, const Term_* b) {
    return m.make_plus(a, m.make_times(num(-1), b));
  }
  // An arithmetic term as SMT-LIB text.
  std::string smtlib(const Term_* t) {
    QNumber v;
    if (m.is_number(t->get_symbol(), &v)) return la::smt_num(v.to_mpq());
    std::string name = t->get_symbol()->get_name();
    if (t->get_arity() == 0) return name;
    // Interpreted symbols are printed as `op_rat`.
    name = name.substr(1, name.find('_') - 1);
    for (const Term_* c : *t) name += " " + smtlib(c);
    return "(" + name + ")";
  }
  std::vector<std::string> texts(const std::vector<TheoryLit>& v) {
    std::vector<std::string> out;
    for (TheoryLit l : v) {
      out.push_back((l.negated() ? "!" : "") + l.atom()->to_str());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // The exact value of an arithmetic term in the solver's model.
  QNumber value(LaSolverInterface& s, const Term_* t) {
    QNumber v;
    const Term_* n = s.get_model_value(t);
    EXPECT_NE(n, nullptr) << t->to_str();
    if (n != nullptr) {
      EXPECT_TRUE(m.is_number(n->get_symbol(), &v));
    }
    return v;
  }

  Configuration cfg;
  TermManager m;
};

// The simplex's statistics, then the graph's when difference logic is on.
TEST_F(LaSolverInterfaceTest, ExtraStatisticsOfTheSimplexAndTheGraph) {
  for (bool dl : {false, true}) {
    cfg.theory.la.dl_enabled = dl;
    LaSolverInterface s(&cfg.theory.la, &m);
    const Term_* d = minus(real("x"), real("y"));
    ASSERT_TRUE(s.tell_atom(m.make_leq(d, num(3))).interested);
    ASSERT_TRUE(s.tell_atom(m.make_leq(num(1), real("x"))).interested);
    s.assume(TheoryLit(m.make_leq(d, num(3)), false));
    s.assume(TheoryLit(m.make_leq(num(1), real("x")), false));
    ASSERT_TRUE(s.check(false));
    std::ostringstream out;
    s.print_extra_stats(out);
    const std::string text = out.str();
    std::ostringstream simplex;
    s.get_la_solver()->print_stats(simplex);
    EXPECT_EQ(text.rfind(simplex.str(), 0), 0u) << text;
    EXPECT_EQ(text.rfind("Num of rows in the tableau: ", 0), 0u) << text;
    EXPECT_EQ(text.find("DL - Conflicts: 0\n") != std::string::npos, dl)
        << text;
  }
}

TEST_F(LaSolverInterfaceTest, ConflictOnASharedSlackAndBacktracking) {
  LaSolverInterface s(&cfg.theory.la, &m);
  const Term_* x = real("x");
  const Term_* y = real("y");
  const Term_* le3 = m.make_leq(minus(x, y), num(3));
  const Term_* le5 = m.make_leq(num(5), minus(x, y));
  EXPECT_TRUE(s.tell_atom(le3).interested);
  EXPECT_TRUE(s.tell_atom(le5).interested);
  EXPECT_FALSE(s.tell_atom(m.make_and(le3, le5)).interested);

  s.assume(TheoryLit(le3, false));
  EXPECT_TRUE(s.check(true));
  s.new_decision_level();
  s.assume(TheoryLit(le5, false));
  EXPECT_FALSE(s.check(true));
  std::vector<TheoryLit> conflict;
  s.get_conflict(conflict);
  EXPECT_EQ(texts(conflict),
            texts({TheoryLit(le3, false), TheoryLit(le5, false)}));

  // Back at level 0 only x - y <= 3 holds; its negation at level 1 too.
  s.cancel_until(0);
  s.new_decision_level();
  s.assume(TheoryLit(le5, true));
  ASSERT_TRUE(s.check(false));
  s.build_model();
  EXPECT_FALSE(QNumber(3) < value(s, x) - value(s, y));
  EXPECT_EQ(value(s, m.make_plus(m.make_times(num(2), x), num(1))),
            QNumber(2) * value(s, x) + QNumber(1));
}

TEST_F(LaSolverInterfaceTest, ObjectiveSearchOnTheCostTermsVariable) {
  LaSolverInterface s(&cfg.theory.la, &m);
  const Term_* x = real("x");
  const Term_* y = real("y");
  const Term_* c = real("c");
  const Term_* atoms[] = {m.make_leq(num(1), x), m.make_leq(num(2), y),
                          m.make_equal(c, m.make_plus(x, y))};
  for (const Term_* a : atoms) {
    s.tell_atom(a);
    s.assume(TheoryLit(a, false));
  }
  opt::OtherOptSearch other;
  opt::FakeLaOptSearch unknown(opt::Objective::minimize, real("z"));
  EXPECT_FALSE(s.optimization_set(&other));
  EXPECT_FALSE(s.optimization_set(&unknown));
  EXPECT_FALSE(s.optimization_store_optimum());

  opt::FakeLaOptSearch search(opt::Objective::minimize, c);
  ASSERT_TRUE(s.optimization_set(&search));
  ASSERT_TRUE(s.check(false));
  ASSERT_TRUE(s.optimization_store_optimum());
  ASSERT_EQ(search.stored.size(), 1u);
  EXPECT_EQ(search.stored[0].first, la::DNumber(QNumber(3)));
  EXPECT_EQ(search.stored[0].second, opt::LaOptSearch::LA_OPTIMUM);
  s.build_model();
  EXPECT_EQ(value(s, x), QNumber(1));
  EXPECT_EQ(value(s, y), QNumber(2));
  EXPECT_EQ(value(s, c), QNumber(3));

  EXPECT_TRUE(s.optimization_unset());
  EXPECT_FALSE(s.optimization_store_optimum());
  EXPECT_EQ(search.stored.size(), 1u);
}

TEST_F(LaSolverInterfaceTest, EqualityFragmentModeWaitsForTheFirstOtherAtom) {
  cfg.theory.la.detect_euf_fragment = true;
  LaSolverInterface s(&cfg.theory.la, &m);
  const la::Solver* simplex = s.get_la_solver();
  const Term_* x = real("x");
  const Term_* y = real("y");
  const Term_* e1 = m.make_equal(x, y);
  const Term_* e2 = m.make_equal(y, num(1));
  s.tell_atom(e1);
  s.tell_atom(e2);
  s.new_decision_level();
  s.assume(TheoryLit(e1, false));
  s.new_decision_level();
  s.assume(TheoryLit(e2, true));
  EXPECT_TRUE(s.check(false));
  EXPECT_EQ(simplex->constraint_stack_size(), 0u);
  EXPECT_FALSE(s.has_lemmas());
  s.build_model();
  EXPECT_EQ(s.get_model_value(x), nullptr);
  EXPECT_EQ(s.equal_in_model(x, y), l_Undef);

  // An inequality ends the mode: the trail reaches the simplex at its
  // levels and the deferred splits are due.
  const Term_* le = m.make_leq(x, num(0));
  s.tell_atom(le);
  EXPECT_EQ(simplex->constraint_stack_size(), 2u);  // x - y = 0, two halves
  ASSERT_TRUE(s.check(false));
  EXPECT_TRUE(s.has_lemmas());
  s.build_model();
  EXPECT_EQ(value(s, x), value(s, y));
  s.cancel_until(1);
  EXPECT_EQ(simplex->constraint_stack_size(), 2u);
  s.cancel_until(0);
  EXPECT_EQ(simplex->constraint_stack_size(), 0u);
  // Retracting that atom brings the mode back.
  s.retract_atom(le);
  EXPECT_EQ(s.get_model_value(x), nullptr);
}

// With the graph on, the delayed equality reaches it too, and the graph's
// conflict stays readable after the withdrawal.
TEST_F(LaSolverInterfaceTest, DelayedAlienEqualitiesJoinCompleteChecksOnly) {
  cfg.theory.la.delay_alien = true;
  for (bool dl : {false, true}) {
    cfg.theory.la.dl_enabled = dl;
    LaSolverInterface s(&cfg.theory.la, &m);
    const la::Solver* simplex = s.get_la_solver();
    const Symbol* f = m.make_symbol(
        "f", m.get_function_type({m.get_real_type()}, m.get_real_type()));
    const Term_* fx = m.make_term(f, {real("x")});
    const Term_* y = real("y");
    const Term_* eq = m.make_equal(fx, y);
    const Term_* le1 = m.make_leq(y, num(0));
    const Term_* le2 = m.make_leq(num(1), fx);
    for (const Term_* a : {eq, le1, le2}) s.tell_atom(a);
    s.new_decision_level();
    for (const Term_* a : {eq, le1, le2}) s.assume(TheoryLit(a, false));
    EXPECT_TRUE(s.check(true));
    EXPECT_FALSE(s.check(false));
    std::vector<TheoryLit> conflict;
    s.get_conflict(conflict);
    EXPECT_EQ(texts(conflict),
              texts({TheoryLit(eq, false), TheoryLit(le1, false),
                     TheoryLit(le2, false)}));
    EXPECT_EQ(simplex->constraint_stack_size(), 2u);  // the two bounds only
    if (dl) {
      const TheorySolver::Stats stats = s.get_stats();
      EXPECT_NE(std::find(stats.begin(), stats.end(),
                          std::make_pair(std::string("dl conflicts"),
                                         std::string("1"))),
                stats.end());
    }

    // A consistent complete check keeps the delayed equality in for the
    // model built from it, which the other theories see through the
    // interface terms; the next check withdraws it, and backtracking drops
    // it with its level.
    s.cancel_until(0);
    s.notify_interface_term(fx);
    s.notify_interface_term(y);
    s.new_decision_level();
    s.assume(TheoryLit(eq, false));
    s.assume(TheoryLit(le2, false));
    EXPECT_TRUE(s.check(false));
    EXPECT_EQ(simplex->constraint_stack_size(), 3u);
    s.build_abstract_model();
    EXPECT_EQ(s.equal_in_model(fx, y), l_True);
    s.build_model();
    EXPECT_EQ(value(s, fx), value(s, y));
    s.new_decision_level();
    s.assume(TheoryLit(le1, false));
    EXPECT_TRUE(s.check(true));
    EXPECT_EQ(simplex->constraint_stack_size(), 2u);  // the two bounds
    s.cancel_until(0);
    EXPECT_EQ(simplex->constraint_stack_size(), 0u);
    s.new_decision_level();
    s.new_decision_level();
    s.assume(TheoryLit(le1, false));
    s.assume(TheoryLit(le2, false));
    EXPECT_TRUE(s.check(false)) << dl;
  }
}

TEST_F(LaSolverInterfaceTest, LemmasForGroundAtomsAndEqualitySplits) {
  LaSolverInterface s(&cfg.theory.la, &m);
  const Term_* x = real("x");
  const Term_* y = real("y");
  const Term_* eq = m.make_equal(x, y);
  const Term_* ground = m.make_leq(num(2), num(1));
  s.tell_atom(ground);
  s.tell_atom(eq);
  ASSERT_TRUE(s.check(true));
  ASSERT_TRUE(s.has_lemmas());
  std::vector<TheoryLit> lemma;
  LemmaRecord rec = s.get_lemma(lemma);
  EXPECT_EQ(rec.flags, 0u);
  EXPECT_EQ(texts(lemma), texts({TheoryLit(ground, true)}));

  ASSERT_TRUE(s.has_lemmas());
  rec = s.get_lemma(lemma);
  EXPECT_EQ(rec.flags, 15u);
  EXPECT_EQ(rec.term, eq);
  const Term_* le1 = m.make_leq(x, y);
  const Term_* le2 = m.make_leq(y, x);
  EXPECT_EQ(texts(lemma), texts({TheoryLit(eq, false), TheoryLit(le1, true),
                                 TheoryLit(le2, true)}));
  EXPECT_FALSE(s.has_lemmas());
  EXPECT_EQ(
      s.get_stats()[0],
      std::make_pair(std::string("num equalities split"), std::string("1")));
  // The disequality never reaches the simplex; a retracted lemma comes back.
  s.assume(TheoryLit(eq, true));
  EXPECT_TRUE(s.check(false));
  s.retract_lemma(rec.data);
  EXPECT_TRUE(s.has_lemmas());
}

// Every split lemma is valid: its negation is unsat in z3.
TEST_F(LaSolverInterfaceTest, EqualitySplitLemmasAreValidInZ3) {
  if (system("z3 -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no z3";
  std::mt19937 rng(3);
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  const Term_* vars[] = {real("x"), real("y"), real("z")};
  std::ostringstream script;
  script << "(set-logic QF_LRA)\n"
            "(declare-fun x () Real)\n(declare-fun y () Real)\n"
            "(declare-fun z () Real)\n";
  int lemmas = 0;
  for (int k = 0; k < 20; ++k) {
    // Sums of one to three variables against sums or numbers.
    const long coeffs[] = {-3, -1, 1, 2};
    const Term_* lhs = nullptr;
    for (const Term_* v : vars) {
      if (lhs != nullptr && pick(2) == 0) continue;
      const Term_* t = m.make_times(num(coeffs[pick(4)], 1 + pick(2)), v);
      lhs = lhs == nullptr ? t : m.make_plus(lhs, t);
    }
    const Term_* rhs =
        pick(2) == 0 ? num(pick(7) - 3, 1 + pick(3)) : vars[pick(3)];
    const Term_* eq = m.make_equal(lhs, rhs);
    if (!m.is_equality(eq->get_symbol())) continue;
    LaSolverInterface s(&cfg.theory.la, &m);
    s.tell_atom(eq);
    ASSERT_TRUE(s.check(true));
    std::vector<TheoryLit> lemma;
    while (s.has_lemmas()) {
      const LemmaRecord rec = s.get_lemma(lemma);
      if (rec.term != eq) continue;
      ++lemmas;
      script << "(push 1)\n";
      for (TheoryLit l : lemma) {
        const std::string a = smtlib(l.atom());
        script << "(assert " << (l.negated() ? a : "(not " + a + ")") << ")\n";
      }
      script << "(check-sat)\n(pop 1)\n";
    }
  }
  ASSERT_GT(lemmas, 10);
  script << "(echo \"done\")\n";
  const std::string out = la::output_of("z3 -smt2", script.str());
  std::string want;
  for (int k = 0; k < lemmas; ++k) want += "unsat\n";
  EXPECT_EQ(out, want + "done\n") << script.str();
}

// Equalities deduced elsewhere that cannot say why they hold are a fault of
// their solver: a conflict or an explanation resting on one is an internal
// error, never a clause with a hole.
TEST_F(LaSolverInterfaceTest, UnexplainedInterfaceEqualitiesAreInternalErrors) {
  const Symbol* f = m.make_symbol(
      "f", m.get_function_type({m.get_real_type()}, m.get_real_type()));
  const Term_* fx = m.make_term(f, {real("x")});
  const Term_* y = real("y");
  auto expect_internal_error = [](auto&& call) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const TheorySolver::error& e) {
      EXPECT_NE(std::string(e.what()).find(
                    "internal error: unexplained interface equality"),
                std::string::npos)
          << e.what();
    }
  };
  {
    LaSolverInterface s(&cfg.theory.la, &m);
    const Term_* le1 = m.make_leq(y, num(0));
    const Term_* le2 = m.make_leq(num(1), fx);
    for (const Term_* a : {le1, le2}) {
      s.tell_atom(a);
      s.assume(TheoryLit(a, false));
    }
    TheoryEq eq(fx, y);
    EXPECT_TRUE(s.assume(&eq));
    ASSERT_FALSE(s.check(false));
    std::vector<TheoryLit> conflict;
    expect_internal_error([&] { s.get_conflict(conflict); });
  }
  {
    LaSolverInterface s(&cfg.theory.la, &m);
    // f(x) = y and 1 <= y give 1 <= f(x) through the equality's row.
    const Term_* ge = m.make_leq(num(1), y);
    const Term_* le = m.make_leq(num(1), fx);
    for (const Term_* a : {ge, le}) s.tell_atom(a);
    s.assume(TheoryLit(ge, false));
    TheoryEq eq(fx, y);
    EXPECT_TRUE(s.assume(&eq));
    ASSERT_TRUE(s.check(true));
    const TheoryLit imp = s.get_next_implied();
    ASSERT_EQ(imp, TheoryLit(le, false));
    std::vector<TheoryLit> why;
    expect_internal_error([&] { s.get_explanation(imp, true, why); });
  }
}

// An explanation that received equalities make longer than the threshold
// is withheld unless forced, though its own list of constraints is short.
TEST_F(LaSolverInterfaceTest, LongExplanationsOfReceivedEqualitiesAreCut) {
  const Symbol* f = m.make_symbol(
      "f", m.get_function_type({m.get_real_type()}, m.get_real_type()));
  const Term_* fx = m.make_term(f, {real("x")});
  const Term_* y = real("y");
  std::vector<TheoryLit> why;
  for (int k = 0; k < 10; ++k) {
    why.emplace_back(m.make_leq(real("z" + std::to_string(k)), num(0)), false);
  }
  LaSolverInterface s(&cfg.theory.la, &m);
  ASSERT_EQ(cfg.theory.la.lazy_expl_threshold, 10u);
  const Term_* ge = m.make_leq(num(1), y);
  const Term_* le = m.make_leq(num(1), fx);
  for (const Term_* a : {ge, le}) s.tell_atom(a);
  s.assume(TheoryLit(ge, false));
  test::ScriptedEq eq(fx, y, why);
  EXPECT_TRUE(s.assume(&eq));
  ASSERT_TRUE(s.check(true));
  const TheoryLit imp = s.get_next_implied();
  ASSERT_EQ(imp, TheoryLit(le, false));
  std::vector<TheoryLit> out;
  EXPECT_FALSE(s.get_explanation(imp, false, out));
  ASSERT_TRUE(s.get_explanation(imp, true, out));
  why.emplace_back(ge, false);
  EXPECT_EQ(texts(out), texts(why));
}

// A negative greedy threshold in the configuration means the default, as 0
// does; the option reader refuses negative values, so only a caller that
// fills the configuration itself can hand one over.
TEST_F(LaSolverInterfaceTest, NegativeGreedyThresholdsMeanTheDefault) {
  const struct {
    int configured;
    unsigned long used;
  } cases[] = {{INT_MIN, 0}, {-5, 0}, {0, 0}, {1, 1}, {7, 7}};
  for (const auto& c : cases) {
    cfg.theory.la.pivoting_greedy_threshold = c.configured;
    LaSolverInterface s(&cfg.theory.la, &m);
    EXPECT_EQ(s.get_la_solver()->greedy_threshold_, c.used) << c.configured;
    const Term_* x = real("x");
    const Term_* y = real("y");
    const Term_* atoms[] = {m.make_leq(minus(x, y), num(1)),
                            m.make_leq(num(2), minus(y, x))};
    for (const Term_* a : atoms) {
      s.tell_atom(a);
      s.assume(TheoryLit(a, true));
    }
    EXPECT_TRUE(s.check(false)) << c.configured;
  }
}

// Products of two variables are refused only without the non-linear solver.
TEST_F(LaSolverInterfaceTest, RefusedAtomsAndRetractionGiveBackEverything) {
  cfg.theory.la.laz_enabled = true;
  cfg.theory.na.enabled = false;
  LaSolverInterface s(&cfg.theory.la, &m);
  const Term_* x = real("x");
  const Term_* i = m.make_constant(m.make_symbol("i", m.get_int_type()));
  const struct {
    const Term_* atom;
    const char* prefix;
  } refused[] = {
      {m.make_leq(i, m.make_number(3)),
       "the linear integer arithmetic solver is not available in this build"},
      {m.make_leq(m.make_times(x, x), num(1)),
       "unsupported term: non-linear product in "},
  };
  for (const auto& c : refused) {
    const int vars = s.get_mapper()->next_var;
    const int ids = s.get_mapper()->next_constraint;
    try {
      s.tell_atom(c.atom);
      ADD_FAILURE() << "accepted " << c.atom->to_str();
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.prefix, 0), 0u) << e.what();
    }
    EXPECT_EQ(s.get_mapper()->next_var, vars) << c.atom->to_str();
    EXPECT_EQ(s.get_mapper()->next_constraint, ids) << c.atom->to_str();
  }
  // Telling and retracting atoms with slack rows restores the counters.
  const int vars = s.get_mapper()->next_var;
  const Term_* a = m.make_leq(minus(x, real("y")), num(1));
  const Term_* b = m.make_equal(m.make_plus(x, real("z")), num(0));
  s.tell_atom(a);
  s.tell_atom(b);
  s.retract_atom(b);
  s.retract_atom(a);
  EXPECT_EQ(s.get_mapper()->next_var, vars);
  EXPECT_EQ(s.get_mapper()->next_constraint, 1);
  EXPECT_FALSE(s.get_mapper()->is_mapped(a));
  s.tell_atom(a);
  s.assume(TheoryLit(a, true));
  EXPECT_TRUE(s.check(false));
}

// A product of two variables is a variable of its own; the model check
// compares its value with the product of its factors' values.
TEST_F(LaSolverInterfaceTest, ProductsAreVariablesThatTheModelCheckCompares) {
  cfg.theory.la.split_rat_eq = false;  // no pending split lemmas
  const Term_* x = real("x");
  const Term_* y = real("y");
  const Term_* xy = m.make_times(x, y);
  const Term_* fixed[] = {m.make_equal(x, num(2)), m.make_equal(y, num(4))};
  const struct {
    long product;
    bool agrees;
  } cases[] = {{8, true}, {6, false}};
  for (const auto& c : cases) {
    LaSolverInterface s(&cfg.theory.la, &m);
    EXPECT_FALSE(s.has_nonlinear_constraints());
    const Term_* p = m.make_equal(xy, num(c.product));
    for (const Term_* a : {fixed[0], fixed[1], p}) {
      EXPECT_TRUE(s.tell_atom(a).interested);
      s.assume(TheoryLit(a, false));
    }
    EXPECT_TRUE(s.has_nonlinear_constraints());
    ASSERT_TRUE(s.check(false)) << c.product;
    EXPECT_EQ(s.check_nonlinear_model(), c.agrees) << c.product;
    EXPECT_EQ(value(s, xy), QNumber(c.product));
    // Retracting the product's atom forgets the product.
    s.cancel_until(0);
    s.retract_atom(p);
    EXPECT_FALSE(s.has_nonlinear_constraints());
  }
}

// Random bounds on random sums, assumed over random decision levels with
// backtracking: every verdict equals that of a fresh solver on the literals
// in force, every model satisfies them exactly, every conflict is
// inconsistent alone and every implied literal follows from its reasons.
TEST_F(LaSolverInterfaceTest, RandomLevelsAgreeWithAFreshSolver) {
  std::mt19937 rng(7);
  std::vector<const Term_*> vars;
  for (int k = 0; k < 4; ++k) vars.push_back(real("v" + std::to_string(k)));
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  std::vector<const Term_*> atoms;
  for (int k = 0; k < 12; ++k) {
    // Two distinct variables with non-zero coefficients: never ground.
    const long coeffs[] = {-2, -1, 1, 2};
    const int u = pick(4);
    const int w = (u + 1 + pick(3)) % 4;
    const Term_* sum = m.make_times(num(coeffs[pick(4)]), vars[u]);
    // Some atoms bound one variable, so that bounds imply others.
    if (k % 2 == 0) {
      sum = m.make_plus(sum, m.make_times(num(coeffs[pick(4)]), vars[w]));
    }
    const Term_* bound = num(pick(9) - 4, 1 + pick(2));
    atoms.push_back(pick(4) == 0 ? m.make_equal(sum, bound)
                                 : m.make_leq(sum, bound));
  }
  auto holds = [&](LaSolverInterface& s, TheoryLit l) {
    const Term_* t = l.atom();
    const QNumber a = value(s, t->get_child(0));
    const QNumber b = value(s, t->get_child(1));
    const bool r = m.is_equality(t->get_symbol()) ? a == b : !(b < a);
    return r != l.negated();
  };
  int conflicts = 0;
  int implied = 0;
  for (int round = 0; round < 40; ++round) {
    LaSolverInterface s(&cfg.theory.la, &m);
    for (const Term_* a : atoms) s.tell_atom(a);
    std::vector<std::vector<TheoryLit>> levels(1);
    for (int step = 0; step < 10; ++step) {
      if (pick(4) == 0 && levels.size() > 1) {
        const int to = pick(static_cast<int>(levels.size()));
        s.cancel_until(to);
        levels.resize(to + 1);
        continue;
      }
      s.new_decision_level();
      levels.emplace_back();
      const TheoryLit l(atoms[pick(12)], pick(2) == 1);
      levels.back().push_back(l);
      s.assume(l);
      const bool sat = s.check(false);
      std::vector<TheoryLit> in_force;
      for (const auto& lv : levels) {
        in_force.insert(in_force.end(), lv.begin(), lv.end());
      }
      // Negated equalities are split by lemmas in both solvers alike.
      LaSolverInterface fresh(&cfg.theory.la, &m);
      for (const Term_* a : atoms) fresh.tell_atom(a);
      for (TheoryLit x : in_force) fresh.assume(x);
      EXPECT_EQ(sat, fresh.check(false)) << round << "/" << step;
      if (sat) {
        // Each implied literal follows from its explanation alone.
        for (TheoryLit imp = s.get_next_implied(); imp != tlit_Undef;
             imp = s.get_next_implied()) {
          ++implied;
          std::vector<TheoryLit> why;
          ASSERT_TRUE(s.get_explanation(imp, true, why));
          LaSolverInterface entail(&cfg.theory.la, &m);
          for (const Term_* a : atoms) entail.tell_atom(a);
          for (TheoryLit x : why) {
            EXPECT_NE(std::find(in_force.begin(), in_force.end(), x),
                      in_force.end());
            entail.assume(x);
          }
          entail.assume(~imp);
          EXPECT_FALSE(entail.check(false)) << imp.atom()->to_str();
        }
        s.build_model();
        for (TheoryLit x : in_force) {
          if (x.negated() && m.is_equality(x.atom()->get_symbol())) continue;
          EXPECT_TRUE(holds(s, x))
              << round << "/" << step << " " << x.atom()->to_str();
        }
      } else {
        ++conflicts;
        std::vector<TheoryLit> conflict;
        s.get_conflict(conflict);
        LaSolverInterface core(&cfg.theory.la, &m);
        for (const Term_* a : atoms) core.tell_atom(a);
        for (TheoryLit x : conflict) {
          EXPECT_NE(std::find(in_force.begin(), in_force.end(), x),
                    in_force.end());
          core.assume(x);
        }
        EXPECT_FALSE(core.check(false)) << round << "/" << step;
        // The SAT engine backjumps below the conflict's newest literal.
        s.cancel_until(static_cast<int>(levels.size()) - 2);
        levels.pop_back();
      }
    }
  }
  EXPECT_GT(conflicts, 10);
  EXPECT_GT(implied, 10);
}

// Interface terms that share a value are spread apart in the abstract
// model, within their bounds, so the other theories see no equality that
// the constraints do not force; a forced one stays.
TEST_F(LaSolverInterfaceTest, AbstractModelSpreadsInterfaceTermsApart) {
  LaSolverInterface s(&cfg.theory.la, &m);
  const Term_* x = real("x");
  const Term_* y = real("y");
  const Term_* z = real("z");
  const Term_* atoms[] = {m.make_leq(num(0), x), m.make_leq(num(0), y),
                          m.make_leq(m.make_plus(x, y), num(10)),
                          m.make_equal(z, num(3))};
  for (const Term_* a : atoms) s.tell_atom(a);
  for (const Term_* t : {x, y, z}) s.notify_interface_term(t);
  s.new_decision_level();
  for (const Term_* a : atoms) s.assume(TheoryLit(a, false));
  ASSERT_TRUE(s.check(false));
  s.build_abstract_model();
  EXPECT_EQ(s.equal_in_model(x, y), l_False);
  EXPECT_EQ(s.equal_in_model(z, num(3)), l_True);
  s.build_model();
  const QNumber vx = value(s, x), vy = value(s, y);
  EXPECT_FALSE(vx == vy);
  for (const QNumber& v : {vx, vy}) EXPECT_GE(v.sign(), 0);
  EXPECT_TRUE(vx + vy <= QNumber(10));
}

// An interface term in no atom has no simplex value and is 0 in the
// model, so it equals another such term and differs from a term of value 1.
TEST_F(LaSolverInterfaceTest, TermsWithoutValuesAreZeroInTheModel) {
  LaSolverInterface s(&cfg.theory.la, &m);
  const Term_* x = real("x");
  const Term_* u = real("u");
  const Term_* w = real("w");
  const Term_* atom = m.make_equal(x, num(1));
  s.tell_atom(atom);
  for (const Term_* t : {x, u, w}) s.notify_interface_term(t);
  s.new_decision_level();
  s.assume(TheoryLit(atom, false));
  ASSERT_TRUE(s.check(false));
  s.build_abstract_model();
  EXPECT_EQ(s.equal_in_model(u, w), l_True);
  EXPECT_EQ(s.equal_in_model(x, u), l_False);
  s.build_model();
  EXPECT_EQ(value(s, u), value(s, w));
  EXPECT_EQ(value(s, x), QNumber(1));
}

}  // namespace
}  // namespace drvk
