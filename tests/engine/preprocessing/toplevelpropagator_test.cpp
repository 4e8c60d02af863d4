/*
 * Tests the top-level propagation pass, which turns equations among the conjuncts of a formula
 * into substitutions, along with the rewrite stack and the fresh-symbol table. A conjunction goes
 * through the propagator and comes back without the definitions it could take out, which stay
 * recorded in the propagator. Several tests therefore rebuild those definitions as a formula, add
 * it to both input and output, and ask z3 whether the two can still differ. The stack and the
 * propagator keep separate backtrack markers, so tests that use both push and pop them together,
 * and read the substitutions before popping.
 */
#include "engine/preprocessing/toplevelpropagator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "engine/dpll/terminationtest.h"
#include "engine/preprocessing/tpsubstitutions.h"
#include "tests/engine/preprocessing/fixture.h"

namespace drvk {
namespace {

using testing::Terms;

// A step that logs its undo and destroy calls.
struct LoggedStep : RewriteStep {
  LoggedStep(std::string* log, std::string name) : log(log), name(name) {}
  void undo() override { *log += "u" + name; }
  const Term_* src() const override { return nullptr; }
  const Term_* dst() const override { return nullptr; }
  // The copy writes to the same log, so that string has to outlive the stacks holding such steps.
  RewriteStep* new_copy() const override { return new LoggedStep(log, name); }
  void destroy() override {
    *log += "d" + name;
    // Valid only for steps made with new, as new_copy does; a local step such as a in the test
    // below must not be destroyed this way.
    delete this;
  }
  bool is_adhoc() const override { return false; }
  std::string* log;
  std::string name;
};

std::string names(const RewriteStack& s) {
  std::string r;
  for (auto it = s.begin(); it != s.end(); ++it) {
    // The cast holds because these tests push only LoggedStep objects. Iteration runs from the
    // oldest step and does not show markers.
    r += static_cast<LoggedStep*>(*it)->name;
  }
  return r;
}

TEST(RewriteStack, PopsUndoNewestFirstAndSkipMarkers) {
  std::string log;
  {
    RewriteStack s;
    // The pushes below build marker, a, marker, marker, b, c, marker. A pop takes off the newest
    // marker and whatever lies above it.
    s.push_backtrack_point();
    LoggedStep a(&log, "a");
    s.push_rewrite(a);
    a.name = "changed";  // the stack holds its own copy
    s.push_backtrack_point();
    s.push_backtrack_point();
    s.push_rewrite(LoggedStep(&log, "b"));
    s.push_rewrite(LoggedStep(&log, "c"));
    s.push_backtrack_point();
    EXPECT_EQ(names(s), "abc");
    s.pop_backtrack_point();  // only the top marker
    EXPECT_EQ(log, "");
    s.pop_backtrack_point();  // c, b and their marker
    // Each step is undone and destroyed before the one beneath it is touched, so c is finished
    // before b begins.
    EXPECT_EQ(log, "ucdcubdb");
    EXPECT_EQ(names(s), "a");
    log.clear();
    s.pop_backtrack_point();  // the second of two consecutive markers
    EXPECT_EQ(log, "");
    EXPECT_EQ(names(s), "a");
  }
  EXPECT_EQ(log, "da");  // destroyed, never undone

  log.clear();
  RewriteStack t;
  t.pop_backtrack_point();  // empty: nothing happens
  t.push_rewrite(LoggedStep(&log, "x"));
  t.push_rewrite(LoggedStep(&log, "y"));
  t.pop_backtrack_point();  // no marker: everything
  EXPECT_EQ(log, "uydyuxdx");
  EXPECT_TRUE(t.begin() == t.end());
  t.push_backtrack_point();
  t.push_backtrack_point();
  // Markers alone must look like an empty stack, so begin() has to pass over them too.
  EXPECT_TRUE(t.begin() == t.end());
}

TEST(FreshSymbols, NeverCaptureAUserSymbol) {
  Terms T;
  const Type* bv8 = T.tm.get_bv_type(8);
  const Term_* user = T.var(".k", T.tm.get_int_type());
  FreshSymbolTable fresh;
  // The user's .k is an integer, so handing it out here would give a term of the wrong type. The
  // repeated request must return the same constant, or two uses of one fresh symbol would drift
  // apart.
  const Term_* k = fresh.get_constant(&T.tm, ".k", bv8);  // other type
  const Term_* k2 = fresh.get_constant(&T.tm, ".k", bv8);
  EXPECT_NE(k, user);
  EXPECT_EQ(k, k2);
  EXPECT_EQ(k->get_type(), bv8);
  const Term_* u2 = T.var(".u", bv8);
  // Name and type both match the user's symbol here, so only the symbol itself can tell owns()
  // which one belongs to the table.
  const Term_* u = fresh.get_constant(&T.tm, ".u", bv8);  // same type
  EXPECT_NE(u, u2);
  EXPECT_TRUE(fresh.owns(u->get_symbol()));
  EXPECT_FALSE(fresh.owns(u2->get_symbol()));
}

struct Pass {
  // Members are initialised in this order, and the propagator takes the addresses of the manager
  // and the stack, so it has to come last.
  Terms T;
  RewriteStack stack;
  ToplevelPropagator tp{&T.tm, &stack, false, true, false};

  // The conjunction of the recorded substitutions, fully rewritten.
  const Term_* substitutions(const std::vector<const Term_*>& vars) {
    // Starting from true keeps the result neutral when none of the variables was substituted.
    const Term_* r = T.tm.get_true_term();
    for (const Term_* v : vars) {
      if (const Term_* val = tp.get_substitution(v)) {
        r = T.tm.make_and(r, T.eq(v, val));
      }
    }
    return r;
  }
};

TEST(ToplevelPropagator, RewritesOnceOrToAFixpoint) {
  Terms T;
  ToplevelPropagator tp(&T.tm, nullptr, false, true, false);
  const Term_* x = T.ivar("x");
  const Term_* y = T.ivar("y");
  const Term_* c = T.ivar("c");
  const Term_* fy = T.fun("f", {y}, T.tm.get_int_type());
  const Term_* g = T.fun("g", {x, y}, T.tm.get_int_type());
  ToplevelPropagator::TermMap m;
  EXPECT_EQ(tp.perform_substitutions(g, m), g);
  // With x mapped to f(y) and y to c, a single pass turns g(x, y) into g(f(y), c), because
  // inserted values are not rewritten again. The fixpoint version goes on to g(f(c), c).
  m[x] = fy;
  m[y] = c;
  const Term_* gfc = T.fun("g", {T.fun("f", {c}, T.tm.get_int_type()), c},
                           T.tm.get_int_type());
  EXPECT_EQ(tp.perform_substitutions(g, m),
            T.fun("g", {fy, c}, T.tm.get_int_type()));
  EXPECT_EQ(tp.perform_substitutions_fixpoint(g, m), gfc);
  ToplevelPropagator::TermMap other;
  other[T.ivar("z")] = c;
  EXPECT_EQ(tp.perform_substitutions_fixpoint(g, other), g);  // not rebuilt

  EXPECT_FALSE(tp.occurs(g, x, false));  // newer than the term
  EXPECT_TRUE(tp.occurs(x, x, false));
  EXPECT_TRUE(tp.occurs(y, g, false));
  EXPECT_FALSE(tp.occurs(c, g, false));
  EXPECT_TRUE(tp.occurs(y, gfc, true) == false);
  // The maps passed in above are separate from the propagator's own record, so x has no
  // substitution there.
  EXPECT_EQ(tp.get_substitution(x), nullptr);
  tp.undo_subst(x);  // no entry: nothing happens
}

// Each case: the conjuncts, the variables expected substituted, and the
// number of conjuncts the output must still hold as non-identities.
TEST(ToplevelPropagator, PassIsEquivalentUnderItsSubstitutions) {
  Pass P;
  Terms& T = P.T;
  const Term_* x = T.ivar("x");
  const Term_* y = T.ivar("y");
  const Term_* z = T.ivar("z");
  const Term_* p = T.bvar("p");
  const Term_* q = T.bvar("q");
  const Term_* b = T.bv("b", 8);
  const Term_* b1 = T.bv("b1", 1);
  const Type* I = T.tm.get_int_type();
  const Term_* one = T.num(1);
  struct Case {
    std::vector<const Term_*> conjuncts;
    std::vector<const Term_*> substituted;
    // Variables that must remain unsubstituted. With x = f(y) and y = g(x), replacing x turns the
    // second equation into y = g(f(y)), where y occurs in its own definition.
    std::vector<const Term_*> kept;
  };
  // Some cases are contradictory on purpose: with x = 1 and x = 2 the second equation becomes 1 =
  // 2, and a zero-extended 4-bit value can't equal 0x35, whose upper half is 3. In 2z + y = 5 only
  // y has coefficient 1, so only y can be solved for without dividing.
  std::vector<Case> cases = {
      {{T.eq(x, T.tm.make_plus(y, one)), T.eq(y, T.num(2))}, {x, y}, {}},
      {{T.eq(y, T.num(2)), T.eq(x, T.tm.make_plus(y, one))}, {x, y}, {}},
      {{T.eq(x, T.fun("f", {y}, I)), T.eq(y, T.fun("g", {x}, I))}, {x}, {y}},
      {{T.eq(x, T.tm.make_plus(x, one))}, {}, {x}},
      {{T.eq(x, one), T.eq(x, T.num(2))}, {x}, {}},
      {{p, T.tm.make_not(q), T.tm.make_or(p, q)}, {p, q}, {}},
      {{T.tm.make_iff(p, T.tm.make_leq(x, y)), p}, {p}, {}},
      {{T.tm.make_not(T.tm.make_iff(p, T.tm.make_leq(x, z)))}, {p}, {}},
      {{T.tm.make_not(T.eq(b1, T.bvnum(0, 1)))}, {b1}, {}},
      {{T.eq(T.tm.make_bv_extract(5, 2, b), T.bvnum(9, 4)),
        T.tm.make_bv_ult(b, T.bvnum(100, 8))},
       {b},
       {}},
      {{T.eq(T.tm.make_bv_zero_extend(4, T.bv("c4", 4)), T.bvnum(0x35, 8))},
       {T.tm.make_constant(T.tm.get_signature()->get_symbol("c4"))},
       {}},
      {{T.eq(T.tm.make_plus(T.tm.make_times(T.num(2), z), y), T.num(5)),
        T.tm.make_leq(y, z)},
       {y},
       {}},
  };
  testing::Z3Batch z3(&T.tm);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const Term_* in = T.conj(c.conjuncts);
    // The cases share one propagator and reuse variables, so each runs between its own markers;
    // otherwise the substitutions of one case would leak into the next.
    P.tp.push_backtrack_point();
    P.stack.push_backtrack_point();
    const Term_* out = P.tp(in, 0);
    for (const Term_* v : c.substituted) {
      EXPECT_TRUE(P.tp.is_substituted(v)) << i << ": " << v->to_str();
      EXPECT_FALSE(P.tp.occurs(v, out, true)) << i;
    }
    for (const Term_* v : c.kept) {
      EXPECT_FALSE(P.tp.is_substituted(v)) << i << ": " << v->to_str();
    }
    std::vector<const Term_*> vars;
    ToplevelPropagator::TermSet consts;
    P.tp.find_consts(in, consts);
    for (const Term_* v : consts) vars.push_back(v);
    // This must be read before the pops below, which discard the substitutions.
    const Term_* s = P.substitutions(vars);
    // Input and output alone need not agree: y = 2 and x = y + 1 can both vanish from the output.
    // Adding s to both sides restores what was taken out, and unsat for the negated equivalence
    // then means that no assignment separates them.
    z3.add({T.tm.make_not(
               T.tm.make_iff(T.tm.make_and(in, s), T.tm.make_and(out, s)))},
           "case " + std::to_string(i));
    P.stack.pop_backtrack_point();
    P.tp.pop_backtrack_point();
    for (const Term_* v : vars) EXPECT_FALSE(P.tp.is_substituted(v)) << i;
  }
  auto verdicts = z3.run();
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    EXPECT_EQ(verdicts[i], "unsat") << z3.label(i);
  }
}

TEST(ToplevelPropagator, LimitProtectionAndPartialDivision) {
  Terms T;
  const Term_* x = T.ivar("x");
  const Term_* y = T.ivar("y");
  const Term_* z = T.ivar("z");
  const Term_* chain =
      T.conj({T.eq(x, T.tm.make_plus(y, T.num(1))),
              T.eq(y, T.tm.make_plus(z, T.num(1))), T.eq(z, T.num(0))});
  {
    ToplevelPropagator tp(&T.tm, nullptr, false, true, false);
    // Now y = z + 1 may not serve as a definition, so y must survive in the output, while x can
    // still be replaced.
    tp.set_protected(y);
    const Term_* out = tp(chain, 1);
    EXPECT_FALSE(tp.is_substituted(y));
    EXPECT_TRUE(tp.is_substituted(x));
    EXPECT_TRUE(tp.occurs(y, out, true));
  }
  {
    // A partial division keeps its defining equation, and the variable
    // becomes protected instead of substituted.
    const Term_* r = T.rvar("r");
    const Term_* d = T.tm.make_divide(T.rvar("a"), T.rvar("b"));
    RewriteStack stack;
    ToplevelPropagator tp(&T.tm, &stack, true, true, true);
    const Term_* in = T.tm.make_and(T.eq(r, d), T.tm.make_leq(r, T.num(1)));
    const Term_* out = tp(in, 0);
    EXPECT_FALSE(tp.is_substituted(r));
    EXPECT_TRUE(tp.is_protected(r));
    // Nothing was substituted, so no step may be recorded, and the output has to be equivalent by
    // itself, without added definitions.
    EXPECT_TRUE(stack.begin() == stack.end());
    EXPECT_EQ(testing::z3_equivalence(&T.tm, in, out), "unsat");
  }
}

TEST(ToplevelPropagator, LateDefinitionsFollowEarlierFormulas) {
  Terms T;
  RewriteStack stack;
  ToplevelPropagator tp(&T.tm, &stack, true, true, false);
  const Term_* x = T.ivar("x");
  const Term_* y = T.ivar("y");
  const Term_* first = T.tm.make_leq(x, y);
  // This formula has already been handed out with x in it, and a later substitution can't reach
  // back to change it. Dropping x = 3 later would leave x unconstrained there.
  EXPECT_EQ(tp(first, 0), first);
  stack.push_backtrack_point();
  tp.push_backtrack_point();
  const Term_* def = T.eq(x, T.num(3));
  const Term_* out = tp(def, 0);
  // x occurs in the earlier formula, so its definition comes back.
  EXPECT_EQ(testing::z3_equivalence(&T.tm, out, def), "unsat");
  EXPECT_TRUE(tp.is_substituted(x));
  // Returning the definition does not replace recording it: the stack must still receive exactly
  // one step, from x to 3.
  std::size_t steps = 0;
  for (auto it = stack.begin(); it != stack.end(); ++it) {
    EXPECT_EQ((*it)->src(), x);
    EXPECT_EQ((*it)->dst(), T.num(3));
    ++steps;
  }
  EXPECT_EQ(steps, 1u);
  stack.pop_backtrack_point();
  tp.pop_backtrack_point();
  EXPECT_FALSE(tp.is_substituted(x));
  // After the pop, x is still seen (the first formula stands).
  const Term_* out2 = tp(T.eq(x, T.num(4)), 0);
  // The old value 3 must be gone and the new equation returned, since x still occurs in the
  // formula below the popped markers.
  EXPECT_EQ(testing::z3_equivalence(&T.tm, out2, T.eq(x, T.num(4))), "unsat");
}

// A checker that names an already substituted variable, which no standard
// checker does; the pass must refuse to overwrite it.
struct Rogue : ToplevelPropagator::subst_check_fun {
  const Term_* var;
  const Term_* val;
  using subst_check_fun::operator();
  bool operator()(ToplevelPropagator*, TermManager*, const Term_*,
                  const Term_** v, const Term_** w) override {
    *v = var;
    *w = val;
    return true;
  }
  std::string get_signature() override { return "Rogue"; }
};

TEST(ToplevelPropagator, FoundAgainIsAnErrorNotAnOverwrite) {
  Terms T;
  ToplevelPropagator tp(&T.tm, nullptr, false, true, false);
  const Term_* x = T.ivar("x");
  // Records x as 1. The later formula a <= b does not mention x, so only the rogue checker can
  // bring it up again.
  tp(T.eq(x, T.num(1)), 0);
  auto* rogue = new Rogue;
  rogue->var = x;
  rogue->val = T.num(2);
  tp.register_substitution(SymbolTag::LEQ, rogue);
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(tp(T.tm.make_leq(T.ivar("a"), T.ivar("b")), 0),
               ToplevelPropagator::error);
  // The error may travel only as an exception, with nothing printed. Type checking must be on
  // again and x must keep its first value.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(T.tm.typecheck_enabled);
  EXPECT_EQ(tp.get_subst_value(x), T.num(1));
}

struct StopAfter : TerminationTest {
  // Mutable because the call operator is const. The first n calls return and the next one throws:
  // starting from 2, left goes to 1, 0 and then -1.
  mutable int left;
  explicit StopAfter(int n) : left(n) {}
  void operator()() const override {
    if (--left < 0) throw terminated("user-requested termination");
  }
};

TEST(ToplevelPropagator, TerminationPassesThroughWithTheSwitchRestored) {
  Terms T;
  ToplevelPropagator tp(&T.tm, nullptr, false, true, false);
  StopAfter stop(2);
  tp.set_termination_test(&stop);
  const Term_* x = T.ivar("x");
  const Term_* y = T.ivar("y");
  const Term_* in = T.conj({T.eq(x, T.tm.make_plus(y, T.num(1))),
                            T.tm.make_leq(T.tm.make_plus(x, y), T.num(7))});
  EXPECT_THROW(tp(in, 0), TerminationTest::terminated);
  EXPECT_TRUE(T.tm.typecheck_enabled);
  // The counter stays below zero, so the test has to be detached or the second run would stop at
  // once. That run also shows that the propagator still works after an aborted pass.
  tp.set_termination_test(nullptr);
  EXPECT_NE(tp(in, 0), in);
}

TEST(ToplevelPropagator, RandomConjunctionsAgreeWithZ3) {
  std::mt19937 rng(7);
  Terms T;
  RewriteStack stack;
  ToplevelPropagator tp(&T.tm, &stack, true, true, false);
  std::vector<const Term_*> iv, bv;
  for (int i = 0; i < 6; ++i) iv.push_back(T.ivar("i" + std::to_string(i)));
  for (int i = 0; i < 4; ++i) bv.push_back(T.bv("v" + std::to_string(i), 4));
  auto pick = [&](const std::vector<const Term_*>& v) {
    return v[rng() % v.size()];
  };
  // Yields a variable, a numeral from 0 to 4, or a variable plus one, so equations can form chains
  // and cycles between variables.
  auto iterm = [&]() -> const Term_* {
    switch (rng() % 3) {
      case 0:
        return pick(iv);
      case 1:
        return T.num(static_cast<long>(rng() % 5));
      default:
        return T.tm.make_plus(pick(iv), T.num(1));
    }
  };
  testing::Z3Batch z3(&T.tm);
  for (int round = 0; round < 40; ++round) {
    std::vector<const Term_*> cs;
    const int n = 2 + static_cast<int>(rng() % 4);
    for (int k = 0; k < n; ++k) {
      switch (rng() % 4) {
        case 0:
          // Both sides may pick the same variable, giving x = x or the unsatisfiable x = x + 1,
          // neither of which can define x.
          cs.push_back(T.eq(pick(iv), iterm()));
          break;
        case 1:
          cs.push_back(T.tm.make_leq(iterm(), iterm()));
          break;
        case 2:
          cs.push_back(
              T.eq(pick(bv), T.tm.make_bv_add(pick(bv), T.bvnum(1, 4))));
          break;
        default:
          // Fixes only the two low bits of a 4-bit vector, so two such conjuncts on one vector
          // contradict each other when their values differ.
          cs.push_back(T.eq(T.tm.make_bv_extract(1, 0, pick(bv)),
                            T.bvnum(static_cast<long>(rng() % 4), 2)));
      }
    }
    const Term_* in = T.conj(cs);
    stack.push_backtrack_point();
    tp.push_backtrack_point();
    const Term_* out = tp(in, 0);
    ToplevelPropagator::TermSet consts;
    tp.find_consts(in, consts);
    // The output is searched as well, because a constant that appears only there could also carry
    // a substitution that s needs.
    tp.find_consts(out, consts);
    const Term_* s = T.tm.get_true_term();
    for (const Term_* v : consts) {
      if (const Term_* val = tp.get_substitution(v)) {
        s = T.tm.make_and(s, T.eq(v, val));
      }
    }
    z3.add({T.tm.make_not(
               T.tm.make_iff(T.tm.make_and(in, s), T.tm.make_and(out, s)))},
           "round " + std::to_string(round));
    stack.pop_backtrack_point();
    tp.pop_backtrack_point();
  }
  auto verdicts = z3.run();
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    EXPECT_EQ(verdicts[i], "unsat") << z3.label(i);
  }
}

TEST(Deep, ToplevelChain) {
  Terms T;
  RewriteStack stack;
  ToplevelPropagator tp(&T.tm, &stack, true, true, false);
  // CHAIN_N overrides the default length. atoi reads text that is not a number as 0, which leaves
  // x0 as the only variable.
  const int n =
      std::getenv("CHAIN_N") ? std::atoi(std::getenv("CHAIN_N")) : 100000;
  std::vector<const Term_*> xs;
  for (int i = 0; i <= n; ++i) xs.push_back(T.ivar("x" + std::to_string(i)));
  const Term_* f = T.eq(xs[0], T.num(0));
  // Each variable is defined by the one before it, so x_i equals i and resolving the last one
  // follows n links. A pass that recursed once per link would need a call stack that deep.
  for (int i = 1; i <= n; ++i) {
    f = T.tm.make_and(f, T.eq(xs[i], T.tm.make_plus(xs[i - 1], T.num(1))));
  }
  // The last variable equals n, so at the default length this bound is false and the whole
  // conjunction is unsatisfiable.
  f = T.tm.make_and(f, T.tm.make_leq(xs[n], T.num(5)));
  const auto start = std::chrono::steady_clock::now();
  const Term_* out = tp(f, 0);
  // The time is printed for information only; no limit is checked.
  std::cerr << "pass: "
            << std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                             start)
                   .count()
            << " s\n";
  EXPECT_TRUE(tp.is_substituted(xs[n]));
  EXPECT_NE(out, f);
}

}  // namespace
}  // namespace drvk
