// Cardinality circuits checked over every input assignment, and the
// bookkeeping of pseudo-Boolean sums and their manager. The optima of
// soft formulas are checked against z3 by soft_oracle.py.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/opt/cardconstr.h"
#include "engine/opt/pbmanager.h"
#include "engine/opt/seqcounter.h"
#include "engine/terms/termmanager.h"
#include "tests/engine/opt/optrig.h"

namespace drvk::opt {
namespace {

using testing::OptRig;

std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.get_msg();
  }
  return "";
}

// Every assignment of n inputs forces the output to w times the count, and
// the bound for k inputs holds exactly when at most k are true.
TEST(Circuits, CountEveryAssignment) {
  for (const char* kind : {"seq", "car"})
    for (int w : {1, 3, -2})
      for (std::size_t n = 1; n <= 8; ++n) {
        SCOPED_TRACE(std::string(kind) + " w=" + std::to_string(w) +
                     " n=" + std::to_string(n));
        OptRig rig;
        TermManager* m = rig.env->get_term_manager();
        const Term_* o =
            m->make_constant(m->make_unique_symbol("out", m->get_int_type()));
        const Term_* wt = m->make_number(w);
        std::unique_ptr<Circuit> c;
        if (std::string(kind) == "seq")
          c = std::make_unique<SeqCounter>(rig.env.get(), o, wt);
        else
          c = std::make_unique<CardConstr>(rig.env.get(), o, wt);
        std::vector<const Term_*> xs;
        for (std::size_t i = 0; i < n; ++i) {
          xs.push_back(m->make_constant(m->make_unique_symbol(
              "x" + std::to_string(i), m->get_bool_type())));
          c->push_clause(xs.back());
        }
        ASSERT_EQ(c->size(), n);
        const Term_* f = nullptr;
        ASSERT_TRUE(c->has_pending_push(f));
        rig.env->assert_formula(f);
        // value[k]: output = k·w; bound[k]: the bounded range for k.
        std::vector<const Term_*> value, bound;
        for (std::size_t k = 0; k <= n; ++k) {
          value.push_back(m->make_constant(m->make_unique_symbol(
              "v" + std::to_string(k), m->get_bool_type())));
          rig.env->assert_formula(m->make_iff(
              value.back(), m->make_equal(o, m->make_number(int(k) * w))));
          bound.push_back(m->make_constant(m->make_unique_symbol(
              "b" + std::to_string(k), m->get_bool_type())));
          rig.env->assert_formula(
              m->make_iff(bound.back(), c->make_circuit_bounded(k)));
        }
        for (unsigned bits = 0; bits < (1u << n); ++bits) {
          std::vector<TheoryLit> as;
          std::size_t count = 0;
          for (std::size_t i = 0; i < n; ++i) {
            const bool on = (bits >> i) & 1;
            count += on;
            as.emplace_back(xs[i], !on);
          }
          auto with = [&](const Term_* t, bool neg) {
            std::vector<TheoryLit> a = as;
            a.emplace_back(t, neg);
            return rig.env->check_with_assumptions(a);
          };
          ASSERT_EQ(with(value[count], false), 1) << bits;
          ASSERT_EQ(with(value[count], true), 0) << bits;
          ASSERT_EQ(with(bound[count], false), 1) << bits;
          if (count > 0) { ASSERT_EQ(with(bound[count - 1], false), 0) << bits; }
        }
      }
}

// Popping an input rebuilds the formula over the inputs left; the counter
// keeps the names of its variables apart from another counter's.
TEST(Circuits, PushPopAndFreshNames) {
  OptRig rig;
  TermManager* m = rig.env->get_term_manager();
  const Term_* o = m->make_constant(m->make_symbol("o", m->get_int_type()));
  const Term_* p = m->make_constant(m->make_symbol("p", m->get_int_type()));
  SeqCounter a(rig.env.get(), o, m->make_number(1));
  SeqCounter b(rig.env.get(), p, m->make_number(1));
  rig.script("(declare-fun x () Bool) (declare-fun y () Bool)");
  const Term_* x = rig.term("x");
  const Term_* y = rig.term("y");
  a.push_clause(x);
  b.push_clause(x);
  const Term_* f1 = nullptr;
  ASSERT_TRUE(a.has_pending_push(f1));
  a.push_clause(y);
  b.push_clause(y);
  const Term_* f2 = nullptr;
  a.has_pending_push(f2);
  EXPECT_NE(f1, f2);
  a.pop_clause();
  const Term_* f3 = nullptr;
  a.has_pending_push(f3);
  EXPECT_EQ(f1, f3);
  EXPECT_NE(m->get_signature()->get_symbol(".s_i_j"), nullptr);
  EXPECT_NE(m->get_signature()->get_symbol(".s_i_j_2"), nullptr);
  a.pop_clause();
  EXPECT_TRUE(a.is_empty());
  EXPECT_FALSE(a.has_pending_push(f3));

  CardConstr net(rig.env.get(), o, m->make_number(1));
  net.push_clause(x);
  net.push_clause(y);
  ASSERT_TRUE(net.has_pending_push(f1));
  EXPECT_NE(m->get_signature()->get_symbol(".cc_y_1"), nullptr);
  EXPECT_NE(m->get_signature()->get_symbol(".cc_y_2"), nullptr);
}

// Minimises the cost of id g and answers its optimum as text.
std::string optimum(OptRig& rig) {
  OptSearch* s = rig.minimize("g");
  EXPECT_EQ(rig.env->check(), 1);
  return rig.value(s);
}

TEST(SoftFormulas, GroupsPushPopAndErrors) {
  for (const char* enc : {"la", "seq", "car"}) {
    SCOPED_TRACE(enc);
    OptRig rig(testing::Options{{"opt.asoft.encoding", enc}});
    OptEnvironment& env = *rig.env;
    rig.script(
        "(declare-fun a () Bool) (declare-fun b () Bool)"
        "(declare-fun k () Int) (assert (not (and a b)))");
    const Term_* a = rig.term("a");
    const Term_* b = rig.term("b");
    env.assert_soft_formula(a, rig.term("2"), "g");
    env.assert_soft_formula(b, rig.term("3"), "g");
    // Changes nothing: zero weight, the true formula.
    env.assert_soft_formula(b, rig.term("0"), "g");
    env.assert_soft_formula(rig.term("true"), rig.term("5"), "g");
    PBManager* pb = env.get_pb_manager();
    const Term_* g = rig.term("g");
    ASSERT_TRUE(pb->is_tracked_pseudo_boolean(g));
    EXPECT_EQ(pb->softclauses_end(g) - pb->softclauses_begin(g), 2);
    EXPECT_FALSE(pb->is_tracked_pseudo_boolean(a));
    EXPECT_EQ(message_of([&] { pb->softclauses_begin(a); }),
              "argument is not a tracked pseudo boolean");

    env.push_obj_backtrack_point();
    env.push_backtrack_point();
    // A new group and a heavier clause, both gone with the pop.
    env.assert_soft_formula(rig.term("(not b)"), rig.term("10"), "g");
    env.assert_soft_formula(a, rig.term("1"), "h");
    EXPECT_TRUE(pb->is_tracked_pseudo_boolean(rig.term("h")));
    EXPECT_EQ(optimum(rig), "3");
    env.pop_obj_backtrack_point();
    env.pop_backtrack_point();
    EXPECT_EQ(env.get_symbol("h"), nullptr);
    EXPECT_EQ(optimum(rig), "2");
    // A second check with nothing changed asserts nothing again.
    EXPECT_EQ(env.check(), 1);
    EXPECT_EQ(env.num_backtrack_points(), 1u);

    EXPECT_EQ(message_of([&] {
                env.assert_soft_formula(rig.term("1"), rig.term("1"), "g");
              }),
              "assert_soft: soft clause must be of Boolean type");
    EXPECT_EQ(message_of([&] { env.assert_soft_formula(a, a, "g"); }),
              "assert_soft: all weights must be of Real or Int type");
    EXPECT_EQ(
        message_of([&] { env.assert_soft_formula(a, rig.term("k"), "g"); }),
        "assert_soft: weight must be a constant value");
    EXPECT_EQ(message_of([&] {
                pb->make_circuit({a, b, a}, {rig.term("1"), rig.term("1")}, g);
              }),
              "there must be the same number of clauses and weights");
  }
}

// A user's own symbol named as the id is used as the cost term and never
// freed; a symbol the manager declared is freed with its group.
TEST(SoftFormulas, UserSymbolAsCostTermSurvives) {
  OptRig rig;
  OptEnvironment& env = *rig.env;
  rig.script("(declare-fun a () Bool) (declare-fun mine () Real)");
  for (const char* id : {"mine", "fresh"}) {
    env.push_obj_backtrack_point();
    env.push_backtrack_point();
    env.assert_soft_formula(rig.term("a"), rig.term("1"), id);
    env.pop_obj_backtrack_point();
    env.pop_backtrack_point();
  }
  EXPECT_NE(env.get_symbol("mine"), nullptr);
  EXPECT_EQ(env.get_symbol("fresh"), nullptr);
}

// A group whose soft formulas all simplified away stays until a pop of a
// point opened before it: its id is still minimised (to 0) after a pop of
// an inner point.
TEST(SoftFormulas, EmptyGroupLivesToItsOwnPop) {
  OptRig rig;
  OptEnvironment& env = *rig.env;
  rig.script("(declare-fun a () Bool)");
  auto push = [&] {
    env.push_obj_backtrack_point();
    env.push_backtrack_point();
  };
  auto pop = [&] {
    env.pop_obj_backtrack_point();
    env.pop_backtrack_point();
  };
  PBManager* pb = env.get_pb_manager();
  env.assert_soft_formula(rig.term("true"), rig.term("3"), "g");
  push();
  env.assert_soft_formula(rig.term("true"), rig.term("3"), "h");
  push();
  pop();
  EXPECT_TRUE(pb->is_tracked_pseudo_boolean(rig.term("h")));
  pop();
  EXPECT_EQ(env.get_symbol("h"), nullptr);
  const Term_* g = rig.term("g");
  ASSERT_TRUE(pb->is_tracked_pseudo_boolean(g));
  EXPECT_EQ(pb->softclauses_end(g) - pb->softclauses_begin(g), 0);
  EXPECT_EQ(optimum(rig), "0");
}

// Soft formulas without an id share the default group.
TEST(SoftFormulas, NoIdJoinsTheDefaultGroup) {
  OptRig rig;
  rig.script(
      "(declare-fun a () Bool) (declare-fun b () Bool)"
      "(assert (not (and a b)))");
  rig.env->assert_soft_formula(rig.term("a"), rig.term("2"), "");
  rig.env->assert_soft_formula(rig.term("b"), rig.term("3"), "");
  OptSearch* s = rig.minimize(PBManager::default_id);
  ASSERT_EQ(rig.env->check(), 1);
  EXPECT_EQ(rig.value(s), "2");
}

// Negative and rational weights, a false formula, more soft formulas of
// one weight than a counter takes, and labels of their own for compound
// formulas: each optimum is known by hand.
TEST(SoftFormulas, WeightsAndEncodings) {
  struct Case {
    const char* hard;
    std::vector<std::pair<const char*, const char*>> soft;
    const char* expected;
  };
  const std::vector<Case> cases = {
      // -2·[a false] + 3·[b false] with a and b exclusive: a false, b true.
      {"(not (and a b))", {{"a", "(- 2)"}, {"b", "3"}}, "(- 2)"},
      {"(not a)", {{"a", "(/ 1 2)"}, {"false", "(/ 3 4)"}}, "(/ 5 4)"},
      {"(not (and a b))",
       {{"(or a b)", "7"}, {"(and a b)", "2"}, {"(and a (not b))", "1"}},
       "2"},
  };
  for (const char* enc : {"la", "seq", "car"})
    for (const char* reduce : {"true", "false"})
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(enc) + " " + reduce + " " + c.hard);
        OptRig rig(
            {{"opt.asoft.encoding", enc}, {"opt.asoft.reduce_vars", reduce}});
        rig.script(std::string("(declare-fun a () Bool)"
                               "(declare-fun b () Bool) (assert ") +
                   c.hard + ")");
        for (const auto& [f, w] : c.soft)
          rig.env->assert_soft_formula(rig.term(f), rig.term(w), "g");
        EXPECT_EQ(optimum(rig), c.expected);
      }
  // 22 soft formulas of weight 1 under "seq": the 22nd starts a second
  // counter; the optimum counts all of them.
  OptRig rig(testing::Options{{"opt.asoft.encoding", "seq"}});
  std::string decls;
  for (int i = 0; i < 22; ++i)
    decls += "(declare-fun p" + std::to_string(i) + " () Bool)";
  rig.script(decls + "(assert (not p0)) (assert (not p21))");
  for (int i = 0; i < 22; ++i)
    rig.env->assert_soft_formula(rig.term("p" + std::to_string(i)),
                                 rig.term("1"), "g");
  EXPECT_EQ(optimum(rig), "2");
  int counters = 0;
  for (int k = 0; k < 1000; ++k)
    counters += rig.env->get_symbol(".pb_circ_" + std::to_string(k)) != nullptr;
  EXPECT_EQ(counters, 2);
}

// The labels and weight variables share one process-wide counter: the
// label of a soft formula is numbered one above its weight variable.
TEST(SoftFormulas, FreshNames) {
  OptRig rig(testing::Options{{"opt.asoft.reduce_vars", "false"}});
  rig.script("(declare-fun a () Bool) (declare-fun b () Bool)");
  rig.env->assert_soft_formula(rig.term("(or a b)"), rig.term("1"), "g");
  TermManager* m = rig.env->get_term_manager();
  std::size_t k = 0;
  while (m->get_signature()->get_symbol(
             (".pb_w_" + std::to_string(k)).c_str()) == nullptr)
    ++k;
  EXPECT_NE(m->get_signature()->get_symbol(
                (".pb_b_" + std::to_string(k + 1)).c_str()),
            nullptr);
}

}  // namespace
}  // namespace drvk::opt
