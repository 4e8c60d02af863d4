// The bit-vector solvers on their own, over a real SAT engine: the clause
// sinks, the eager solver with its theory equalities and model evaluator,
// the lazy solver with its atom map, and the adapter.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/preprocessing/stdtermsimplifier.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/bv/atommap.h"
#include "engine/theory/bv/bveagerinterface.h"
#include "engine/theory/bv/bveagermodelevaluator.h"
#include "engine/theory/bv/bvlazyinterface.h"
#include "engine/theory/bv/bvsolverinterface.h"
#include "engine/theory/bv/eagerclausesink.h"
#include "engine/theory/iesimplifier.h"
#include "engine/utils/numbers.h"
#include "tests/engine/theory/scriptedeq.h"

namespace drvk::bv {
namespace {

using dpll::Lit;

using test::ScriptedEq;

// The order of the members matters: the simplifier is built on the manager, and the engine, which
// holds pointers to the configuration and the manager, comes last so that it is destroyed first.
struct Fixture {
  Configuration cfg;
  TermManager mgr;
  StdTermSimplifier simp{&mgr};
  std::unique_ptr<DpllSolver> dpll;

  // The simplifier is installed for the evaluators, which switch it on;
  // atoms are built as written.
  Fixture() {
    mgr.simplifier = &simp;
    cfg.theory.bv.bit_blast_mode = 0;
  }
  // Separate from the constructor so that a test can change the configuration first, as the
  // adapter test does. Until it is called `dpll` is null and var_of and decide cannot be used.
  void build() { dpll = std::make_unique<DpllSolver>(&cfg.dpll, &mgr); }
  const Term_* var(const char* name, std::uint64_t w) {
    return mgr.make_constant(mgr.make_symbol(name, mgr.get_bv_type(w)));
  }
  const Term_* boolean(const char* name) {
    return mgr.make_constant(mgr.make_symbol(name, mgr.get_bool_type()));
  }
  // The tests compare its result with other terms by pointer, which relies on the manager
  // returning the same node for the same numeral.
  const Term_* num(int v, std::uint64_t w) { return mgr.make_bv_number(v, w); }
  // Gives the engine variable that stands for `t`. Repeated calls for one term must return the
  // same variable, since the tests look atoms up again after telling them.
  int var_of(const Term_* t) {
    int v = -1;
    dpll->make_proxy(t, &v);
    return v;
  }
  // Asserts `t` (or its negation) as a decision on a new level.
  void decide(const Term_* t, bool value) {
    dpll->new_decision_level();
    // The second argument of Lit means negated, hence `!value`. The null reason marks an
    // assignment that no clause implies.
    dpll->unchecked_enqueue(Lit(var_of(t), !value), nullptr);
  }
};

// ---- Sinks ----

TEST(EagerClauseSink, ConstantsInClausesAndProxies) {
  Fixture f;
  f.build();
  eager::EagerClauseSink sink(f.dpll.get());
  // A sink literal is the engine's variable plus 2, with negation as the minus sign, which is why
  // the engine is asked about x - 2 further down.
  const BvLit x = sink.new_atom();
  const BvLit y = sink.new_atom();
  const std::size_t before = f.dpll->problem_clauses().size();
  sink.lits = {x, y, l_true};  // satisfied: nothing reaches the engine
  sink.add_clause();
  EXPECT_EQ(f.dpll->problem_clauses().size(), before);
  EXPECT_TRUE(sink.lits.empty());
  sink.lits = {l_false, -x};  // the unit ~x
  sink.add_clause();
  ASSERT_TRUE(f.dpll->solve());
  EXPECT_EQ(sink.value(x - 2, true), l_False);
  // The stored model survives the engine's backtracking; the trail does not.
  f.dpll->cancel_until(0);
  EXPECT_EQ(sink.value(x - 2, true), l_False);

  const Term_* p = f.boolean("p");
  // An arbitrary marker: a refused lookup must leave the output untouched.
  BvLit out = 77;
  sink.enable_proxy(false);
  EXPECT_FALSE(sink.get_proxy(p, &out));
  EXPECT_EQ(out, 77);
  sink.enable_proxy(true);
  ASSERT_TRUE(sink.get_proxy(p, &out));
  EXPECT_EQ(out, f.dpll->proxy_for_term(p) + 2);

  sink.lits = {l_false, l_false};  // the empty clause
  // Both constants are dropped and nothing remains that could be satisfied, so the engine has to
  // answer unsatisfiable from here on.
  sink.add_clause();
  EXPECT_FALSE(f.dpll->solve());
}

TEST(LazyClauseSink, CountsOnlyClausesItAdds) {
  Fixture f;
  f.build();
  lazy::LazyClauseSink sink(f.dpll.get());
  const BvLit x = sink.new_atom();
  BvLit out = 5;
  // This sink refuses even a Boolean constant, and there is no switch turned here as in the eager
  // test.
  EXPECT_FALSE(sink.get_proxy(f.boolean("p"), &out));
  EXPECT_EQ(out, 5);
  sink.lits = {l_true, x};
  sink.add_clause();
  sink.lits = {l_false, x};
  sink.add_clause();
  // The first clause contains l_true and is skipped, so only the second, the unit x, counts. That
  // unit is also what forces x to true in the solve.
  EXPECT_EQ(sink.num_clauses(), 1u);
  ASSERT_TRUE(f.dpll->solve());
  EXPECT_EQ(f.dpll->value(x - 2), l_True);
}

// ---- Eager solver ----

TEST(EagerSolver, AtomsDecidedByConstruction) {
  Fixture f;
  f.build();
  eager::EagerBVSolverInterface s(&f.cfg.theory.bv, &f.mgr, f.dpll.get());
  const Term_* x = f.var("x", 8);
  // Holds for each 8-bit value, the next one for none and the third for some, so the circuits of
  // the first two collapse to constants.
  const Term_* always = f.mgr.make_bv_ule(x, f.num(255, 8));
  const Term_* never = f.mgr.make_bv_ult(x, f.num(0, 8));
  const Term_* open = f.mgr.make_bv_ult(x, f.num(3, 8));
  for (const Term_* a : {always, never, open}) {
    // The proxy variable is made before the atom is told, so that the sink finds it and ties the
    // circuit to it.
    f.var_of(a);
    EXPECT_TRUE(s.tell_atom(a).interested);
  }
  // Through its proxy the atom's own variable is fixed by the clauses.
  EXPECT_FALSE(f.dpll->solve({Lit(f.var_of(always), true)}));
  // Assuming the impossible atom true must fail, just as assuming the valid one false does above;
  // the open atom can still be made true.
  EXPECT_FALSE(f.dpll->solve({Lit(f.var_of(never), false)}));
  EXPECT_TRUE(f.dpll->solve({Lit(f.var_of(open), false)}));
  // Telling again bit-blasts nothing new.
  const std::size_t n = f.dpll->next_var();
  // The count of engine variables is compared around this call, so a second encoding of the atom
  // would show as new variables.
  EXPECT_TRUE(s.tell_atom(open).interested);
  EXPECT_EQ(f.dpll->next_var(), n);
  // Without proxies a decided atom comes back as a constant: a unit lemma,
  // handed out in the order of telling.
  s.get_sink()->enable_proxy(false);
  // A fresh variable gives new atoms, because those over x have already been told and would not be
  // encoded again.
  const Term_* y = f.var("y", 8);
  const Term_* always2 = f.mgr.make_bv_ule(y, f.num(255, 8));
  const Term_* never2 = f.mgr.make_bv_ult(y, f.num(0, 8));
  for (const Term_* a : {always2, never2}) s.tell_atom(a);
  std::vector<TheoryLit> out;
  ASSERT_TRUE(s.has_lemmas());
  LemmaRecord r = s.get_lemma(out);
  // The second argument of TheoryLit means negated: the valid atom comes back as itself, the
  // impossible one below as its negation.
  EXPECT_EQ(out, std::vector<TheoryLit>{TheoryLit(always2, false)});
  EXPECT_EQ(r.flags, 1u);
  EXPECT_EQ(r.data, always2);
  // get_lemma is given the same vector again, so it is emptied to compare the second lemma alone.
  out.clear();
  s.get_lemma(out);
  EXPECT_EQ(out, std::vector<TheoryLit>{TheoryLit(never2, true)});
  EXPECT_FALSE(s.has_lemmas());
  // Not handled: a Boolean equivalence.
  const Term_* beq = f.mgr.make_iff(f.boolean("p"), f.boolean("q"));
  EXPECT_FALSE(s.tell_atom(beq).interested);
}

TEST(EagerSolver, AtomSharesItsSatVariableWithItsCircuit) {
  Fixture f;
  f.build();
  eager::EagerBVSolverInterface s(&f.cfg.theory.bv, &f.mgr, f.dpll.get());
  const Term_* x = f.var("x", 4);
  const Term_* y = f.var("y", 4);
  // Three atoms over the same two variables, so the test only works out if their circuits share
  // the bits of x and y.
  const Term_* a = f.mgr.make_equal(f.mgr.make_bv_add(x, y), f.num(5, 4));
  const Term_* b = f.mgr.make_bv_ult(x, f.num(2, 4));
  const Term_* c = f.mgr.make_bv_ult(y, f.num(4, 4));
  for (const Term_* t : {a, b, c}) {
    f.var_of(t);
    s.tell_atom(t);
  }
  // x + y = 5, x < 2, y < 4 has no solution over 4 bits.
  std::vector<Lit> assume{Lit(f.var_of(a), false), Lit(f.var_of(b), false),
                          Lit(f.var_of(c), false)};
  // x is at most 1 and y at most 3, so the sum is at most 4 and cannot wrap around to 5.
  EXPECT_FALSE(f.dpll->solve(assume));
  // Negating the last atom asks for y >= 4, which leaves x = 0 with y = 5, or x = 1 with y = 4.
  assume[2] = Lit(f.var_of(c), true);
  ASSERT_TRUE(f.dpll->solve(assume));
  const Term_* vx = s.get_model_value(x);
  const Term_* vy = s.get_model_value(y);
  QNumber qx, qy;
  ASSERT_TRUE(f.mgr.is_number(vx->get_symbol(), &qx));
  ASSERT_TRUE(f.mgr.is_number(vy->get_symbol(), &qy));
  // Addition at 4 bits is modulo 16, so the sum of the two model values is reduced before it is
  // compared.
  EXPECT_EQ((qx.get_long() + qy.get_long()) % 16, 5);
  EXPECT_EQ(s.get_model_value(f.mgr.make_bv_add(x, y)), f.num(5, 4));
}

// Values kept while the model is held are those computed afresh, a walk
// that fails keeps failing, and released values do not outlive the model.
TEST(EagerSolver, HeldModelValuesFollowTheModel) {
  Fixture f;
  f.build();
  eager::EagerBVSolverInterface s(&f.cfg.theory.bv, &f.mgr, f.dpll.get());
  const Term_* x = f.var("x", 4);
  const Term_* y = f.var("y", 4);
  // The atoms a and b fix x = 3 and y = 5; c fixes x = 4 and is used for the second model.
  const Term_* a = f.mgr.make_equal(x, f.num(3, 4));
  const Term_* b = f.mgr.make_equal(y, f.num(5, 4));
  const Term_* c = f.mgr.make_equal(x, f.num(4, 4));
  for (const Term_* t : {a, b, c}) {
    f.var_of(t);
    s.tell_atom(t);
  }
  // Terms without bits of their own, sharing the product.
  const Term_* xy = f.mgr.make_bv_mul(x, y);
  const Term_* i =
      f.mgr.make_constant(f.mgr.make_symbol("i", f.mgr.get_int_type()));
  // The third term contains an integer constant, which has no value here, so its walk fails. It
  // sits between terms that share the product, and the fourth term contains the first, so a held
  // pass meets both kept values and a failure.
  const std::vector<const Term_*> terms = {
      f.mgr.make_bv_add(xy, x), xy,
      f.mgr.make_bv_add(xy, f.mgr.make_int_to_bv(4, i)),
      f.mgr.make_bv_sub(f.mgr.make_bv_add(xy, x), y)};
  auto values = [&](bool hold) {
    std::vector<const Term_*> out;
    // Holding starts just before the reads and ends right after them, so nothing kept by one call
    // can reach the next.
    s.hold_model_values(hold);
    for (const Term_* t : terms) out.push_back(s.get_model_value(t));
    s.hold_model_values(false);
    return out;
  };
  ASSERT_TRUE(
      f.dpll->solve({Lit(f.var_of(a), false), Lit(f.var_of(b), false)}));
  const std::vector<const Term_*> fresh = values(false);
  // Covers the null result too: the failing term must fail in the held pass as it did without
  // holding.
  EXPECT_EQ(values(true), fresh);
  EXPECT_EQ(fresh[0], f.num(2, 4));  // 3 * 5 + 3 = 18
  EXPECT_EQ(fresh[2], nullptr);
  ASSERT_TRUE(
      f.dpll->solve({Lit(f.var_of(c), false), Lit(f.var_of(b), false)}));
  // The held pass comes first after the new solve. Had the product survived from the first model
  // it would be 15 instead of 20 mod 16 = 4, and the first sum would come out wrong.
  const std::vector<const Term_*> now = values(true);
  EXPECT_EQ(now, values(false));
  EXPECT_EQ(now[0], f.num(8, 4));  // 4 * 5 + 4 = 24
}

// equal_in_model keeps what it reads through one scan of interface pairs;
// the next scan reads the assignment again.
TEST(EagerSolver, EachScanComparesUnderItsAssignment) {
  Fixture f;
  f.build();
  eager::EagerBVSolverInterface s(&f.cfg.theory.bv, &f.mgr, f.dpll.get());
  const Term_* x = f.var("x", 4);
  const Term_* y = f.var("y", 4);
  // Telling this atom is what gives x and y their bits; its own truth value plays no part in the
  // test.
  const Term_* a = f.mgr.make_equal(x, y);
  f.var_of(a);
  s.tell_atom(a);
  // Decides the bits of `t` to `value` on the current level.
  auto assign = [&](const Term_* t, unsigned value) {
    BvLitList bits;
    // Bits come lowest first, so bit k of the wanted value belongs to bits[k].
    ASSERT_TRUE(s.get_bit_blaster()->get_bits(t, bits));
    for (std::size_t k = 0; k < bits.size(); ++k) {
      const bool on = ((value >> k) & 1) != 0;
      // The literal itself is made true for a 1 and its negation for a 0, which also works when a
      // bit is represented by a negative literal.
      const BvLit l = on ? bits[k] : -bits[k];
      f.dpll->unchecked_enqueue(Lit(std::abs(l) - 2, l < 0), nullptr);
    }
  };
  const Term_* xy = f.mgr.make_bv_mul(x, y);
  const Term_* sum = f.mgr.make_bv_add(xy, x);
  // For 3 and 5 the product is 15 and the sum 18 mod 16 = 2; for 4 and 5 they are 20 mod 16 = 4
  // and 4 + 4 = 8. The first case returns at the end, so values left over from either case would
  // be caught.
  const struct {
    unsigned x, y;
    int sum, product;
  } cases[] = {{3, 5, 2, 15}, {4, 5, 8, 4}, {3, 5, 2, 15}};
  for (const auto& k : cases) {
    f.dpll->new_decision_level();
    assign(x, k.x);
    assign(y, k.y);
    // Starts a new scan, so it has to come after the bits are assigned; the comparisons below may
    // reuse what they read from then on.
    s.build_abstract_model();
    // The second round asks the same questions again, to compare the answers given from kept
    // values with the first ones.
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(s.equal_in_model(sum, f.num(k.sum, 4)), l_True);
      EXPECT_EQ(s.equal_in_model(xy, f.num(k.product, 4)), l_True);
      EXPECT_EQ(s.equal_in_model(sum, xy), l_False);
      EXPECT_EQ(s.equal_in_model(x, f.num(k.x, 4)), l_True);
    }
    // Unassigns the bits of x and y, so that the next case can enqueue them with other values.
    f.dpll->cancel_until(0);
  }
}

TEST(EagerSolver, SortTestsAndValueHints) {
  Fixture f;
  f.build();
  eager::EagerBVSolverInterface s(&f.cfg.theory.bv, &f.mgr, f.dpll.get());
  const Term_* x = f.var("x", 4);
  const Type* u = f.mgr.get_bv_type(4);
  // An uninterpreted function between bit-vector sorts: its applications have a bit-vector sort
  // but do not belong to this theory.
  const Symbol* g = f.mgr.make_symbol(
      "g", f.mgr.get_function_type({u}, u));
  const Term_* gx = f.mgr.make_term(g, {x});
  const Term_* i = f.mgr.make_constant(f.mgr.make_symbol("i", f.mgr.get_int_type()));
  // A bit-vector operator is not alien even above an alien argument, as in x + g(x) or the
  // conversion of an integer. The application itself and the integer are alien, and so is an
  // equality with an alien side.
  struct Case {
    const Term_* t;
    bool alien;
  } cases[] = {
      {x, false},
      {f.num(3, 4), false},
      {f.mgr.make_bv_add(x, gx), false},
      {gx, true},
      {i, true},
      {f.mgr.make_equal(x, gx), true},
      {f.mgr.make_equal(x, f.num(1, 4)), false},
      {f.mgr.make_int_to_bv(4, i), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(s.is_alien(c.t), c.alien) << c.t->to_str();
  // -1 is the answer when there is no hint, here for an integer and below for a bit-vector without
  // bits.
  EXPECT_EQ(s.get_model_value_hint(i), -1);
  EXPECT_EQ(s.get_model_value_hint(x), -1);  // no bits yet
  const Term_* a = f.mgr.make_bv_ult(x, f.num(9, 4));
  f.var_of(a);
  s.tell_atom(a);
  const Term_* k = f.num(6, 4);
  // The numeral occurs in no atom, so this notification is the only step that prepares it before
  // its hint is read.
  s.notify_interface_term(k);
  EXPECT_EQ(s.get_model_value_hint(k), 0);
}

// An 8-bit term whose bits are, from bit 0: true, false, unassigned, true,
// then false.
TEST(EagerModelEvaluator, ReadsBitsAndRebuildsTermsWithoutBits) {
  Fixture f;
  f.build();
  eager::EagerBVSolverInterface s(&f.cfg.theory.bv, &f.mgr, f.dpll.get());
  WordClausifierInterface* bb = s.get_bit_blaster();
  eager::EagerClauseSink* sink = s.get_sink();
  const Term_* x = f.var("x", 8);
  const BvLit p = sink->new_atom(), q = sink->new_atom(), r = sink->new_atom();
  // Sets the bits by hand instead of blasting x, which allows a mix of a positive literal, a
  // negative one, an unassigned one and constants.
  bb->set_bits(x, sink, {p, -q, r, l_true, l_false, l_false, l_false, l_false});
  f.dpll->new_decision_level();
  f.dpll->unchecked_enqueue(Lit(p - 2, false), nullptr);
  // Making q true makes bit 1 false, since the bit is -q. r is left unassigned on purpose.
  f.dpll->unchecked_enqueue(Lit(q - 2, false), nullptr);
  eager::EagerBVModelEvaluator ev(&f.mgr, bb, sink,
                                  f.cfg.theory.bv.div_by_zero_mode);
  // Bits 0 and 3 are set, giving 1 + 8 = 9, so the unassigned bit 2 is read as 0.
  EXPECT_EQ(ev(x, true, false, false), f.num(9, 8));

  const Term_* rm = f.mgr.make_constant(
      f.mgr.make_symbol("rm", f.mgr.get_fprounding_type()));
  bb->set_bits(rm, sink, {l_true, l_true});
  // Rounding-mode terms are turned down unless the last argument is set; with it, the two true
  // bits give the rounding mode toward minus infinity.
  EXPECT_EQ(ev(rm, true, false, false), nullptr);
  EXPECT_EQ(ev(rm, true, false, true), f.mgr.make_fprounding_minus_inf());

  // y was never bit-blasted: it counts as 0 inside a term.
  const Term_* y = f.var("y", 8);
  // Asked for directly, a variable without bits has no value, while the sum in the next line
  // treats it as 0 and gives 9 + 0.
  EXPECT_EQ(ev(y, true, false, false), nullptr);
  EXPECT_EQ(ev(f.mgr.make_bv_add(x, y), true, false, false), f.num(9, 8));
  // A division by y = 0 folds as the default semantics defines it, as the
  // bits of the same term would give.
  const Term_* neg = f.mgr.make_bv_neg(x);  // -9
  // The remainders return the dividend, 9 and 247 (-9 at 8 bits). Unsigned division gives 255;
  // signed division gives 255 (-1) for the positive dividend and 1 for the negative one.
  const struct {
    const Term_* t;
    int v;
  } by_zero[] = {
      {f.mgr.make_bv_udiv(x, y), 255}, {f.mgr.make_bv_urem(x, y), 9},
      {f.mgr.make_bv_srem(neg, y), 247}, {f.mgr.make_bv_sdiv(x, y), 255},
      {f.mgr.make_bv_sdiv(neg, y), 1},
  };
  for (const auto& c : by_zero)
    EXPECT_EQ(ev(c.t, true, false, false), f.num(c.v, 8)) << c.t->to_str();
  // A predicate has no value of its own; inside a term it folds.
  const Term_* pred = f.mgr.make_bv_ult(y, x);
  EXPECT_EQ(ev(pred, true, false, false), nullptr);
  // y counts as 0 and x is 9, so y < x folds to true.
  EXPECT_EQ(ev.evaluate_with_current_model(pred, false), f.mgr.get_true_term());
  // An integer leaf has no value, and neither has the term above it.
  const Term_* i =
      f.mgr.make_constant(f.mgr.make_symbol("i", f.mgr.get_int_type()));
  EXPECT_EQ(ev(f.mgr.make_bv_add(x, f.mgr.make_int_to_bv(8, i)), true, false,
               false),
            nullptr);
  EXPECT_EQ(s.get_model_value(f.mgr.make_int_to_bv(8, i)), nullptr);
}

// ---- Eager theory equalities ----

struct EqFixture : Fixture {
  // As a member of the derived struct it is destroyed before the engine in the base, to which it
  // holds a pointer.
  std::unique_ptr<eager::EagerBVSolverInterface> s;
  const Term_* x;
  const Term_* y;
  const Term_* atom;
  const Term_* why;  // a literal that "explains" equalities
  EqFixture() {
    build();
    s = std::make_unique<eager::EagerBVSolverInterface>(&cfg.theory.bv, &mgr,
                                                        dpll.get());
    x = var("x", 4);
    y = var("y", 4);
    // Gives x and y bits in the engine and contradicts x = y, which the tests use to see whether
    // an equality really took effect.
    atom = mgr.make_bv_ult(x, y);
    var_of(atom);
    s->tell_atom(atom);
    why = boolean("w");
    var_of(why);
  }
  // Every equality made here has the literal w as its whole explanation, so expected conflicts can
  // be written out exactly.
  ScriptedEq eq(const Term_* a, const Term_* b) {
    return ScriptedEq(a, b, {TheoryLit(why, false)});
  }
};

TEST(EagerEqualities, IgnoredBeforeAnyInterfaceTerm) {
  EqFixture f;
  ScriptedEq e = f.eq(f.x, f.y);
  // The equality is accepted but has no effect: nothing is implied, and no proxy symbol is found
  // under the name that the equality's id would give.
  EXPECT_TRUE(f.s->assume(&e));
  EXPECT_EQ(f.s->get_next_implied(), tlit_Undef);
  EXPECT_EQ(f.mgr.get_signature()->get_symbol(
                (".bvteq" + std::to_string(
                                make_interface_equality(&f.mgr, f.x, f.y)
                                    ->get_id()))
                    .c_str()),
            nullptr);
}

TEST(EagerEqualities, ProxyIsImpliedWithTheExplanation) {
  for (bool delay : {true, false}) {
    EqFixture f;
    // The solver is already built but was given a pointer to this part of the configuration; the
    // test relies on the option being read later than in the constructor.
    f.cfg.theory.bv.delay_propagated_eqs = delay;
    // Notifying comes first, because equalities assumed before any interface term are ignored.
    f.s->notify_interface_term(f.x);
    f.s->notify_interface_term(f.y);
    const Term_* ie = make_interface_equality(&f.mgr, f.x, f.y);
    // The sides are swapped against the interface equality above, yet the proxy must carry that
    // equality's id: the order of the sides makes no difference.
    ScriptedEq e = f.eq(f.y, f.x);
    EXPECT_TRUE(f.s->assume(&e));
    const TheoryLit p = f.s->get_next_implied();
    ASSERT_NE(p, tlit_Undef);
    EXPECT_EQ(p.atom()->get_symbol()->get_name(),
              ".bvteq" + std::to_string(ie->get_id()));
    // The engine must not branch on the proxy, which is set only as a consequence of the equality.
    EXPECT_FALSE(f.dpll->is_decision_var(f.var_of(p.atom())));
    std::vector<TheoryLit> out;
    // With delayed propagation the first request, made with false, is turned down and the second
    // one succeeds; without it the first one already delivers. Either way the explanation ends up
    // in `out` exactly once.
    EXPECT_EQ(f.s->get_explanation(p, false, out), !delay);
    if (delay) { EXPECT_TRUE(f.s->get_explanation(p, true, out)); }
    EXPECT_EQ(out, std::vector<TheoryLit>{TheoryLit(f.why, false)});
    // The proxy forces x = y in the SAT engine, so x < y cannot hold.
    std::vector<Lit> as{Lit(f.var_of(p.atom()), false),
                        Lit(f.var_of(f.atom), false)};
    EXPECT_FALSE(f.dpll->solve(as));
    // Assumed again later: one proxy, no new encoding.
    const std::size_t n = f.dpll->next_var();
    // Backtracks the solver so that the same equality counts as new. The encoding must survive
    // this: no engine variable is added, and the same proxy literal is implied again.
    f.s->cancel_until(0);
    EXPECT_TRUE(f.s->assume(&e));
    EXPECT_EQ(f.dpll->next_var(), n);
    EXPECT_EQ(f.s->get_next_implied(), p);
  }
}

TEST(EagerEqualities, ConflictsFromImpossibleAndFalsifiedEqualities) {
  EqFixture f;
  f.s->notify_interface_term(f.x);
  // Two distinct numerals: the conflict is exactly the explanation.
  ScriptedEq e1 = f.eq(f.num(1, 4), f.num(2, 4));
  // Two different numerals can be refuted without the engine, so assume itself reports the failure
  // and check repeats it.
  EXPECT_FALSE(f.s->assume(&e1));
  EXPECT_FALSE(f.s->check(false));
  std::vector<TheoryLit> out;
  f.s->get_conflict(out);
  EXPECT_EQ(out, std::vector<TheoryLit>{TheoryLit(f.why, false)});
  // Fetching the conflict also clears it, so the next check passes.
  EXPECT_TRUE(f.s->check(false));
  // x = x folds to true: a unit lemma, nothing implied.
  ScriptedEq e2 = f.eq(f.x, f.x);
  EXPECT_TRUE(f.s->assume(&e2));
  EXPECT_EQ(f.s->get_next_implied(), tlit_Undef);

  // The proxy is made false first, then the equality comes.
  ScriptedEq e3 = f.eq(f.x, f.y);
  EXPECT_TRUE(f.s->assume(&e3));
  const TheoryLit p = f.s->get_next_implied();
  ASSERT_NE(p, tlit_Undef);
  // The solver and the engine count levels separately. decide opens one in the engine, so the
  // solver is given one as well to stay in step.
  f.s->new_decision_level();
  f.decide(p.atom(), false);
  // assume still accepts the equality although its proxy is already false; the clash is only
  // reported by the check that follows.
  EXPECT_TRUE(f.s->assume(&e3));
  EXPECT_FALSE(f.s->check(false));
  out.clear();
  f.s->get_conflict(out);
  // The two literals that cannot hold together: w, which explains the equality and so implies the
  // proxy, and the negated proxy that was decided.
  EXPECT_EQ(out, (std::vector<TheoryLit>{TheoryLit(f.why, false), ~p}));
  // Backtracking drops what was queued at the level.
  EXPECT_TRUE(f.s->assume(&e3));
  // Both sides go back to level 0, which frees the proxy in the engine and empties the queue in
  // the solver.
  f.dpll->cancel_until(0);
  f.s->cancel_until(0);
  EXPECT_TRUE(f.s->check(false));
  EXPECT_EQ(f.s->get_next_implied(), tlit_Undef);
}

// ---- Atom map ----

TEST(AtomMap, RecordsTranslatesAndBacktracks) {
  TermManager mgr;
  auto atom = [&](const char* n) {
    return mgr.make_constant(mgr.make_symbol(n, mgr.get_bool_type()));
  };
  const Term_* a = atom("a");
  const Term_* b = atom("b");
  const Term_* c = atom("c");
  lazy::AtomMap m;
  m.add_atom(a, -5);
  // The atom was stored with a negative literal, so its positive theory literal maps to -5 and the
  // negated one to 5.
  EXPECT_EQ(m.theory_lit_to_satlit(TheoryLit(a, false)), -5);
  EXPECT_EQ(m.theory_lit_to_satlit(TheoryLit(a, true)), 5);
  ::testing::internal::CaptureStdout();
  // Adding the same pair twice is silent. Only the second call, with another literal, prints the
  // message, and the first literal is kept.
  m.add_atom(a, -5);
  m.add_atom(a, 9);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Atom : " + a->to_shallow_str() +
                ": already seen with a different clausification\n");
  EXPECT_EQ(m.theory_lit_to_satlit(TheoryLit(a, false)), -5);
  m.push_backtrack_point();
  m.add_atom(b, 7);
  m.add_atom(c, -8);
  // Variables are numbered two below the absolute literal: -8 belongs to variable 6, and the -5 of
  // the first atom to variable 3.
  EXPECT_EQ(m.atom_of(6), c);
  // Both atoms added since the matching push disappear, in either direction of lookup, and the
  // highest variable falls back to that of the first atom.
  m.pop_backtrack_point();
  BvLit l;
  EXPECT_FALSE(m.find(b, &l));
  EXPECT_FALSE(m.find(c, &l));
  EXPECT_EQ(m.atom_of(5), nullptr);
  EXPECT_EQ(m.atom_of(3), a);
  EXPECT_EQ(m.highest_var(), 3);
  // This atom is already gone, and removing it again must leave the remaining entry alone.
  m.remove_atom(b);
  EXPECT_EQ(m.size(), 1u);
}

// ---- Lazy solver ----

struct LazyFixture : Fixture {
  std::unique_ptr<lazy::LazyBVSolverInterface> s;
  // The option is set before the solver is built. Only the configuration and the manager are
  // passed, so `dpll` stays null here and var_of and decide are not available.
  LazyFixture(bool delay = true) {
    cfg.theory.bv.delay_propagated_eqs = delay;
    s = std::make_unique<lazy::LazyBVSolverInterface>(&cfg.theory.bv, &mgr);
  }
  // Tells the atom and returns the literal to assume for it, negated when `value` is false.
  TheoryLit tell(const Term_* a, bool value = true) {
    s->tell_atom(a);
    return TheoryLit(a, !value);
  }
};

TEST(LazySolver, ConflictIsTheFailingAssumptions) {
  LazyFixture f;
  const Term_* x = f.var("x", 4);
  const Term_* y = f.var("y", 4);
  // x < y, y < 3 and 2 < x clash only together: the last asks for x >= 3, so y would have to be at
  // least 4. The atom over z has no part in this and must stay out of the conflict.
  const TheoryLit a = f.tell(f.mgr.make_bv_ult(x, y));
  const TheoryLit b = f.tell(f.mgr.make_bv_ult(y, f.num(3, 4)));
  const TheoryLit c = f.tell(f.mgr.make_bv_ult(f.num(2, 4), x));
  const TheoryLit d = f.tell(f.mgr.make_equal(f.var("z", 4), f.num(1, 4)));
  EXPECT_TRUE(f.s->check(false));  // nothing assumed
  f.s->new_decision_level();
  for (TheoryLit l : {d, a, b}) f.s->assume(l);
  // Without the third bound there is a solution, for example x = 0 and y = 1.
  EXPECT_TRUE(f.s->check(false));
  f.s->new_decision_level();
  f.s->assume(c);
  EXPECT_TRUE(f.s->check(true));  // approximate checks do nothing
  EXPECT_FALSE(f.s->check(false));
  std::vector<TheoryLit> out;
  f.s->get_conflict(out);
  // The order of literals in a conflict is not fixed, so both sides are sorted by the literal's
  // word before they are compared.
  std::sort(out.begin(), out.end(),
            [](TheoryLit p, TheoryLit q) { return p.word() < q.word(); });
  std::vector<TheoryLit> want{a, b, c};
  std::sort(want.begin(), want.end(),
            [](TheoryLit p, TheoryLit q) { return p.word() < q.word(); });
  EXPECT_EQ(out, want);
  // Cancelling the second level removes c; the rest is consistent again.
  f.s->cancel_until(1);
  EXPECT_TRUE(f.s->check(false));
  f.s->cancel_until(5);  // above the current level: nothing changes
  EXPECT_TRUE(f.s->check(false));
  // A model value can be read because the check just before succeeded; the sum is rebuilt from the
  // bits of x and y.
  EXPECT_EQ(f.s->get_model_value(f.mgr.make_bv_add(x, y)) != nullptr, true);
}

TEST(LazySolver, FalseByConstructionAndRetelling) {
  LazyFixture f;
  const Term_* x = f.var("x", 4);
  const Term_* never = f.mgr.make_bv_ult(x, f.num(0, 4));
  const Term_* also_never = f.mgr.make_bv_ult(f.var("y", 4), f.num(0, 4));
  f.tell(never);
  f.tell(also_never);
  // Both are decided by construction and get distinct variables.
  BvLit l1, l2;
  ASSERT_TRUE(f.s->get_atom_map().find(never, &l1));
  ASSERT_TRUE(f.s->get_atom_map().find(also_never, &l2));
  // Each atom needs a variable of its own even though both are constantly false, because the map
  // also leads from a variable back to a single atom.
  EXPECT_NE(std::abs(l1), std::abs(l2));
  f.s->new_decision_level();
  f.s->assume(TheoryLit(never, false));
  EXPECT_FALSE(f.s->check(false));
  std::vector<TheoryLit> out;
  f.s->get_conflict(out);
  // The atom contradicts itself, so the conflict has no other literal.
  EXPECT_EQ(out, std::vector<TheoryLit>{TheoryLit(never, false)});
  f.s->cancel_until(0);

  const Term_* a = f.mgr.make_bv_ult(x, f.num(5, 4));
  f.tell(a);
  f.tell(a);  // told again: retracting once keeps it
  // Tellings are counted: the first retraction takes back one of two, and only the second removes
  // the atom from the map.
  f.s->retract_atom(a);
  BvLit l;
  EXPECT_TRUE(f.s->get_atom_map().find(a, &l));
  f.s->retract_atom(a);
  EXPECT_FALSE(f.s->get_atom_map().find(a, &l));
}

TEST(LazySolver, EqualitiesJoinTheSecondSolveAndAreExplained) {
  for (bool delay : {true, false}) {
    LazyFixture f(delay);
    const Term_* x = f.var("x", 4);
    const Term_* y = f.var("y", 4);
    const Term_* w = f.boolean("w");
    const TheoryLit a = f.tell(f.mgr.make_bv_ult(x, y));
    const TheoryLit b = f.tell(f.mgr.make_bv_ult(y, f.num(3, 4)));
    ScriptedEq e(x, y, {TheoryLit(w, false)});
    EXPECT_TRUE(f.s->assume(&e));  // before any interface term: ignored
    f.s->notify_interface_term(x);
    f.s->notify_interface_term(y);
    f.s->new_decision_level();
    // The two atoms agree with each other, for example with x = 0 and y = 1, so the conflict can
    // only come from the equality.
    f.s->assume(a);
    f.s->assume(b);
    EXPECT_TRUE(f.s->assume(&e));
    EXPECT_FALSE(f.s->check(false));
    std::vector<TheoryLit> out;
    f.s->get_conflict(out);
    // The assumed literals with the equality replaced by its explanation;
    // x < y and x = y clash, so a and w are in it.
    for (TheoryLit l : out)
      EXPECT_TRUE(l == a || l == b || l == TheoryLit(w, false));
    // b may or may not appear, since x < y and x = y already clash without it; the other two are
    // required.
    EXPECT_NE(std::find(out.begin(), out.end(), a), out.end());
    EXPECT_NE(std::find(out.begin(), out.end(), TheoryLit(w, false)),
              out.end());
    f.s->cancel_until(0);
    // Cancelling the level drops the equality together with the atoms, so nothing is left to
    // contradict.
    EXPECT_TRUE(f.s->check(false));
    // An equality that simplifies to false fails at once.
    ScriptedEq bad(f.num(1, 4), f.num(2, 4), {TheoryLit(w, true)});
    EXPECT_FALSE(f.s->assume(&bad));
    // The failure reported by assume is kept but an approximate check does not reveal it; the full
    // check below does.
    EXPECT_TRUE(f.s->check(true));
    EXPECT_FALSE(f.s->check(false));
    out.clear();
    f.s->get_conflict(out);
    // The explanation was built with the negated w, and it must come back with that sign.
    EXPECT_EQ(out, std::vector<TheoryLit>{TheoryLit(w, true)});
  }
}

TEST(LazySolver, ModelValuesStatisticsAndFpLink) {
  LazyFixture f;
  // 70 bits do not fit a machine word, and the value 2^69 + 3 sets the top bit and the two lowest,
  // so a value cut to 64 bits would be noticed.
  const Term_* x = f.var("x", 70);
  const Term_* a = f.mgr.make_equal(x, f.mgr.make_bv_number(
                                          BVNumber::pow2(69) + QNumber(3), 70));
  f.tell(a);
  f.s->new_decision_level();
  f.s->assume(TheoryLit(a, false));
  ASSERT_TRUE(f.s->check(false));
  EXPECT_EQ(f.s->get_model_value(x),
            f.mgr.make_bv_number(BVNumber::pow2(69) + QNumber(3), 70));
  EXPECT_EQ(f.s->get_model_value(a), nullptr);  // Boolean: no value
  const Term_* y = f.var("y", 70);
  EXPECT_EQ(f.s->get_model_value(y), nullptr);  // a leaf never bit-blasted
  // Inside a term the unknown y counts as 0, so the sum equals x, although y alone has no value.
  EXPECT_EQ(f.s->get_model_value(f.mgr.make_bv_add(x, y)),
            f.mgr.make_bv_number(BVNumber::pow2(69) + QNumber(3), 70));
  EXPECT_EQ(f.s->equal_in_model(x, f.mgr.make_bv_add(x, y)), l_True);
  // One side has no value, so the comparison is undecided rather than false.
  EXPECT_EQ(f.s->equal_in_model(x, y), l_Undef);
  const Term_* i =
      f.mgr.make_constant(f.mgr.make_symbol("i", f.mgr.get_int_type()));
  EXPECT_EQ(f.s->get_model_value(f.mgr.make_bv_add(
                x, f.mgr.make_int_to_bv(70, i))),
            nullptr);

  const auto stats = f.s->get_stats();
  const char* names[] = {"num sat vars",     "num sat clauses",
                         "dpll restarts",    "dpll decisions",
                         "dpll propagations", "dpll conflicts"};
  ASSERT_EQ(stats.size(), 6u);
  // The names are compared by position, so reordering the statistics breaks this test as well.
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(stats[k].first, names[k]);
  EXPECT_NE(stats[0].second, "0");

  f.s->set_fp_bv_combination(nullptr);
  std::vector<BvLit> bits;
  // Both calls have to throw, so each gets its own pass through the try block; the failure line is
  // reached only if the call returns.
  for (int k = 0; k < 2; ++k) {
    try {
      if (k == 0)
        f.s->fp_bv_comb_notify_tell(x);
      else
        f.s->fp_bv_comb_get_bits(x, bits);
      ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "unsupported");
    }
  }
}

// ---- Adapter ----

TEST(BVSolverInterface, ChoosesTheSolverAndForwards) {
  for (bool eager : {true, false}) {
    Fixture f;
    // Must be set before the adapter is constructed, because that is where the solver is chosen.
    f.cfg.theory.bv.eager = eager;
    f.build();
    BVSolverInterface s(&f.cfg.theory.bv, &f.mgr, f.dpll.get());
    EXPECT_EQ(s.is_eager(), eager);
    EXPECT_STREQ(s.get_name(), "bv");
    // The eager solver works in the shared engine and reports nothing of its own; the lazy one
    // reports six figures.
    EXPECT_EQ(s.get_stats().size(), eager ? 0u : 6u);
    EXPECT_EQ(s.get_stats(), s.get_solver()->get_stats());
    const Term_* x = f.var("x", 4);
    EXPECT_FALSE(s.is_alien(x));
    const Term_* a = f.mgr.make_bv_ult(x, f.num(0, 4));
    f.var_of(a);
    EXPECT_TRUE(s.tell_atom(a).interested);
    // Proof generation is refused by the eager solver only.
    f.cfg.proof_generation = true;
    // A new atom, since the other one was already told before proof generation was switched on.
    const Term_* b = f.mgr.make_bv_ult(x, f.num(3, 4));
    f.var_of(b);
    if (eager) {
      try {
        s.tell_atom(b);
        ADD_FAILURE() << "accepted";
      } catch (const Exception& e) {
        EXPECT_STREQ(e.what(),
                     "eager bv solver does not support proof generation");
      }
      try {
        // The null argument does not matter, as the call is expected to throw.
        s.get_lemma_proof(nullptr);
        ADD_FAILURE() << "accepted";
      } catch (const Exception& e) {
        EXPECT_STREQ(e.what(),
                     "EagerBVSolverInterface does not support proof "
                     "generation");
      }
    } else {
      EXPECT_TRUE(s.tell_atom(b).interested);
    }
  }
}

}  // namespace
}  // namespace drvk::bv
