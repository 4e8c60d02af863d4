/*
 * Tests the replacement of unconstrained applications by fresh proxies: an application whose
 * operands occur nowhere else can take any value, so a free constant may stand for it. Formulas
 * run in sessions; when an operand turns up again in a later session, closing that session hands
 * back the constraints that the proxies had dropped. The coder and the rewrite stack both keep
 * backtrack levels, so the tests push and pop them together. Results are checked by queries on the
 * coder's state and by z3 verdicts on input and output.
 */
#include "engine/preprocessing/freecoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/preprocessing/fixture.h"

namespace drvk {
namespace {

using testing::Terms;

struct Coder {
  // fc is built with the addresses of the manager and the stack, so it has to be declared after
  // both.
  Terms T;
  RewriteStack stack;
  FreeCoder fc{&T.tm, &stack};

  // One session on `f`: the output conjoined with the restored constraints.
  const Term_* run(const Term_* f) {
    // The order is fixed: open, process, close. close_session() fills in restored, which is true
    // when nothing came back. Leaving it out of the result would lose constraints once a replaced
    // constant reappears.
    fc.open_session();
    const Term_* g = fc(f);
    const Term_* restored;
    fc.close_session(restored);
    return T.tm.make_and(g, restored);
  }
};

// Each case builds an application over fresh constants; `used` are the
// operands made non-free by a second occurrence.
TEST(FreeCoder, WhichApplicationsAreFree) {
  struct Case {
    const char* what;
    std::function<const Term_*(Terms&, std::vector<const Term_*>& used)> make;
    bool is_free;
  };
  auto bv = [](Terms& T, const char* n) { return T.bv(n, 4); };
  const std::vector<Case> cases = {
      {"bvadd x x",
       [&](Terms& T, auto&) {
         // Both operands are the same x, so the sum is always even and cannot take every value.
         const Term_* x = bv(T, "x");
         return T.tm.make_bv_add(x, x);
       },
       false},
      {"bvadd x y, y used",
       [&](Terms& T, auto& u) {
         u.push_back(bv(T, "y"));
         // One free operand is enough: x = t - y reaches any target t, whatever y is.
         return T.tm.make_bv_add(bv(T, "x"), u.back());
       },
       true},
      {"bvmul x 3",
       [&](Terms& T, auto&) {
         // 3 is odd and so has an inverse modulo 16: 3 * 11 = 33 = 1. Any target t is reached by x
         // = 11 * t.
         return T.tm.make_bv_mul(bv(T, "x"), T.bvnum(3, 4));
       },
       true},
      {"bvmul x 2",
       [&](Terms& T, auto&) {
         // 2 has no inverse modulo 16, so odd results are out of reach.
         return T.tm.make_bv_mul(bv(T, "x"), T.bvnum(2, 4));
       },
       false},
      {"bvmul x z",
       [&](Terms& T, auto&) {
         // Setting z to 1 lets x supply any product.
         return T.tm.make_bv_mul(bv(T, "x"), bv(T, "z"));
       },
       true},
      {"bvmul x x",
       [&](Terms& T, auto&) {
         const Term_* x = bv(T, "x");
         // Squares modulo 16 are only 0, 1, 4 and 9.
         return T.tm.make_bv_mul(x, x);
       },
       false},
      {"bvult x 5",
       [&](Terms& T, auto&) {
         // Both truth values are in reach: x = 0 satisfies the comparison and x = 5 does not.
         return T.tm.make_bv_ult(bv(T, "x"), T.bvnum(5, 4));
       },
       true},
      {"bvult x y, y used",
       [&](Terms& T, auto& u) {
         u.push_back(bv(T, "y"));
         // If y is 0 elsewhere, no x is below it, so a free x does not give both truth values.
         return T.tm.make_bv_ult(bv(T, "x"), u.back());
       },
       false},
      {"bvule x z",
       [&](Terms& T, auto&) {
         // With both sides free, 0 <= 0 is true and 1 <= 0 is false.
         return T.tm.make_bv_ule(bv(T, "x"), bv(T, "z"));
       },
       true},
      // Comparisons that a bound or an identical operand decides.
      {"bvult x 0",
       [&](Terms& T, auto&) {
         return T.tm.make_bv_ult(bv(T, "x"), T.bvnum(0, 4));
       },
       false},
      {"bvult max x",
       [&](Terms& T, auto&) {
         return T.tm.make_bv_ult(T.bvnum(15, 4), bv(T, "x"));
       },
       false},
      {"bvule x max",
       [&](Terms& T, auto&) {
         return T.tm.make_bv_ule(bv(T, "x"), T.bvnum(15, 4));
       },
       false},
      {"bvule 0 x",
       [&](Terms& T, auto&) {
         return T.tm.make_bv_ule(T.bvnum(0, 4), bv(T, "x"));
       },
       false},
      {"bvslt x smin",
       [&](Terms& T, auto&) {
         // In four bits the pattern 8 is -8, the smallest signed value, and 7 is the largest; the
         // signed cases below use the same two bounds.
         return T.tm.make_bv_slt(bv(T, "x"), T.bvnum(8, 4));
       },
       false},
      {"bvslt smax x",
       [&](Terms& T, auto&) {
         return T.tm.make_bv_slt(T.bvnum(7, 4), bv(T, "x"));
       },
       false},
      {"bvsle x smax",
       [&](Terms& T, auto&) {
         return T.tm.make_bv_sle(bv(T, "x"), T.bvnum(7, 4));
       },
       false},
      {"bvsle smin x",
       [&](Terms& T, auto&) {
         return T.tm.make_bv_sle(T.bvnum(8, 4), bv(T, "x"));
       },
       false},
      {"bvslt x 0",
       [&](Terms& T, auto&) {
         // 0 is no bound in the signed order: x = -1 makes this true and x = 0 false.
         return T.tm.make_bv_slt(bv(T, "x"), T.bvnum(0, 4));
       },
       true},
      {"bvult x x",
       [&](Terms& T, auto&) {
         const Term_* x = bv(T, "x");
         return T.tm.make_bv_ult(x, x);
       },
       false},
      {"bvule x x",
       [&](Terms& T, auto&) {
         const Term_* x = bv(T, "x");
         return T.tm.make_bv_ule(x, x);
       },
       false},
      {"bvurem x z",
       [&](Terms& T, auto&) {
         return T.tm.make_bv_urem(bv(T, "x"), bv(T, "z"));
       },
       false},
      {"zero_extend x",
       [&](Terms& T, auto&) { return T.tm.make_bv_zero_extend(2, bv(T, "x")); },
       false},
      {"bv equality, one side free",
       [&](Terms& T, auto& u) {
         u.push_back(bv(T, "y"));
         // x = y gives true and any other x gives false, whatever value y has.
         return T.tm.make_equal(bv(T, "x"), u.back());
       },
       true},
      {"bv equality of a term with itself",
       [&](Terms& T, auto&) {
         const Term_* x = bv(T, "x");
         return T.tm.make_equal(x, x);
       },
       false},
      {"int equality",
       [&](Terms& T, auto& u) {
         u.push_back(T.ivar("j"));
         return T.tm.make_equal(T.ivar("i"), u.back());
       },
       false},
      {"iff",
       [&](Terms& T, auto& u) {
         u.push_back(T.bvar("q"));
         return T.tm.make_iff(T.bvar("p"), u.back());
       },
       false},
      {"ite c x z",
       [&](Terms& T, auto& u) {
         u.push_back(T.bvar("c"));
         // c is used elsewhere, but both branches are free and can be given the same value, so the
         // result does not depend on c.
         return T.tm.make_term_ite(u.back(), bv(T, "x"), bv(T, "z"));
       },
       true},
      {"ite c y w, only c free",
       [&](Terms& T, auto& u) {
         u.push_back(bv(T, "y"));
         u.push_back(bv(T, "w"));
         // A free condition chooses only between y and w and reaches no third value.
         return T.tm.make_term_ite(T.bvar("c"), u[0], u[1]);
       },
       false},
      {"store a i v, all free",
       [&](Terms& T, auto&) {
         const Type* A =
             T.tm.get_array_type(T.tm.get_bv_type(4), T.tm.get_bv_type(4));
         return T.tm.make_array_write(T.var("a", A), bv(T, "i"), bv(T, "v"));
       },
       true},
      {"store a i v, v used",
       [&](Terms& T, auto& u) {
         const Type* A =
             T.tm.get_array_type(T.tm.get_bv_type(4), T.tm.get_bv_type(4));
         u.push_back(bv(T, "v"));
         // The result holds v at index i, so with v fixed elsewhere not every array can be
         // produced.
         return T.tm.make_array_write(T.var("a", A), bv(T, "i"), u.back());
       },
       false},
      {"select a y, y used",
       [&](Terms& T, auto& u) {
         const Type* A =
             T.tm.get_array_type(T.tm.get_bv_type(4), T.tm.get_bv_type(4));
         u.push_back(bv(T, "y"));
         // The array alone is free, and it can hold any wanted value at y.
         return T.tm.make_array_read(T.var("a", A), u.back());
       },
       true},
      {"uninterpreted function",
       [&](Terms& T, auto&) {
         return T.fun("f", {bv(T, "x")}, T.tm.get_bv_type(4));
       },
       false},
  };
  for (const Case& c : cases) {
    // A new coder for each case, so that no constant counts as having appeared before.
    Coder C;
    std::vector<const Term_*> used;
    const Term_* app = c.make(C.T, used);
    // A context that holds the application and uses each `used` operand
    // once more.
    const Term_* ctx = app->get_type() == C.T.tm.get_bool_type()
                           ? app
                           : C.T.eq(app, C.T.var("k", app->get_type()));
    std::vector<const Term_*> parts{ctx};
    for (const Term_* u : used) {
      // An uninterpreted predicate is never free, so u keeps this parent.
      parts.push_back(
          u->get_type() == C.T.tm.get_bool_type()
              ? u
              : C.T.fun("P_" + std::string(u->get_symbol()->get_name()), {u},
                        C.T.tm.get_bool_type()));
    }
    const Term_* f = C.T.conj(parts);
    C.fc.open_session();
    const Term_* g = C.fc(f);
    // Asked while the session is still open; this test never closes it.
    EXPECT_EQ(C.fc.is_replaceable(app), c.is_free) << c.what;
    if (!c.is_free) {
      EXPECT_NE(g, C.T.tm.get_true_term()) << c.what;
    }
  }
}

TEST(FreeCoder, SessionsProxiesAndRestoration) {
  Coder C;
  Terms& T = C.T;
  const Term_* x = T.bv("x", 8);
  const Term_* y = T.bv("y", 8);
  const Term_* z = T.bv("z", 8);
  // A session without formulas must hand back true and not leave the result unset.
  C.fc.open_session();
  const Term_* none;
  C.fc.close_session(none);
  EXPECT_EQ(none, T.tm.get_true_term());

  const Term_* sum = T.tm.make_bv_add(x, y);
  const Term_* f = T.tm.make_bv_ult(sum, z);
  // The coder and the stack keep separate levels, so each push on one needs its counterpart on the
  // other, and likewise each pop.
  C.fc.push_backtrack_point();
  C.stack.push_backtrack_point();
  const Term_* g = C.run(f);
  const Term_* p1 = C.fc.return_proxy_for_unconstrained_term(sum);
  const Term_* p2 = C.fc.return_proxy_for_unconstrained_term(f);
  // x and y free the sum, and the sum's proxy together with z frees the comparison, so all that is
  // left of f is the proxy p2. The second conjunct is the empty restoration.
  EXPECT_EQ(g, T.tm.make_and(p2, T.tm.get_true_term()));
  EXPECT_TRUE(C.fc.is_proxy_for_unconstrained_term(p1));
  EXPECT_TRUE(C.fc.is_proxy_for_unconstrained_term(x));
  int active = 0;
  for (auto it = C.stack.begin(); it != C.stack.end(); ++it) {
    EXPECT_TRUE((*it)->is_adhoc());
    active += (*it)->is_active();
  }
  EXPECT_EQ(active, 2);

  // x reappears: its proxies' constraints come back.
  const Term_* h = C.run(T.eq(x, T.bvnum(3, 8)));
  EXPECT_TRUE(C.fc.has_its_unconstraint_part_restored(p1));
  EXPECT_TRUE(C.fc.has_its_unconstraint_part_restored(p2));
  for (auto it = C.stack.begin(); it != C.stack.end(); ++it) {
    EXPECT_FALSE((*it)->is_active());
  }
  // Both formulas together are equivalent to the inputs (no proxy left
  // unconstrained).
  const Term_* in = T.tm.make_and(f, T.eq(x, T.bvnum(3, 8)));
  testing::Z3Batch z3(&T.tm);
  // The conjunction of both outputs is needed here, since the constraints of f come back only with
  // the second one.
  z3.add({in});
  z3.add({T.tm.make_and(g, h)});
  auto v = z3.run("QF_BV");
  EXPECT_EQ(v[0], v[1]);

  C.stack.pop_backtrack_point();
  C.fc.pop_backtrack_point();
  // The restoration happened above the backtrack point, so the pop forgets it together with the
  // proxies' status; only the choice of proxy for f survives, as checked last.
  EXPECT_FALSE(C.fc.has_its_unconstraint_part_restored(p1));
  EXPECT_FALSE(C.fc.is_proxy_for_unconstrained_term(p2));
  // The same proxy after the pop.
  EXPECT_EQ(C.fc.return_proxy_for_unconstrained_term(f), p2);
}

// A replaced term whose argument was proxied too must not stay replaceable
// after the pop, or a later formula gets it replaced by a free proxy.
TEST(FreeCoder, PopForgetsTheDeclaredTerm) {
  Coder C;
  Terms& T = C.T;
  const Term_* x = T.bv("x", 8);
  const Term_* y = T.bv("y", 8);
  const Term_* z = T.bv("z", 8);
  const Term_* f = T.tm.make_bv_ult(T.tm.make_bv_add(x, y), z);
  C.stack.push_backtrack_point();
  C.fc.push_backtrack_point();
  C.run(f);
  C.stack.pop_backtrack_point();
  C.fc.pop_backtrack_point();
  EXPECT_FALSE(C.fc.is_replaceable(f));
  const Term_* zero = T.bvnum(0, 8);
  // With x, y and z all 0, f reads 0 < 0 and the query is unsat. If f were still taken for
  // replaceable, a free proxy would stand in its place and the query would become sat.
  const Term_* again = T.conj({f, T.eq(x, zero), T.eq(y, zero), T.eq(z, zero)});
  EXPECT_EQ(testing::z3_check(&T.tm, {C.run(again)}), "unsat");
}

// A Boolean constant asserted as a whole formula counts as appeared, before
// or after the formula that would free it.
TEST(FreeCoder, ConstantAssertedAloneIsNotFreeLater) {
  for (bool alone_first : {true, false}) {
    Coder C;
    Terms& T = C.T;
    const Term_* b = T.bvar("b");
    const Term_* c = T.bvar("c");
    std::vector<const Term_*> in = {b, c, T.tm.make_not(b)};
    // Swaps b and (not b), so the constant alone comes first in one round and last in the other; c
    // sits between them in a session of its own.
    if (!alone_first) std::swap(in[0], in[2]);
    std::vector<const Term_*> out;
    // Each formula gets its own session, so the coder has to remember b from one to the next.
    // Treating b as free in either session would lose the contradiction.
    for (const Term_* f : in) out.push_back(C.run(f));
    EXPECT_EQ(testing::z3_check(&T.tm, out), "unsat") << alone_first;
  }
}

TEST(FreeCoder, UserSymbolWithAProxyNameIsNotCaptured) {
  Coder C;
  Terms& T = C.T;
  const Term_* x = T.bv("x", 8);
  const Term_* app = T.tm.make_bv_neg(x);
  // Built before the user's constant, whose name contains the id of this comparison.
  const Term_* f = T.tm.make_bv_ult(app, T.bvnum(9, 8));
  // A user constant of another type under the name of app's proxy.
  const Term_* user = T.ivar(".free_" + std::to_string(f->get_id()) + "_");
  const Term_* g = C.run(T.tm.make_and(f, T.tm.make_leq(user, T.num(2))));
  // Sharing the name must not mean sharing the constant: the proxy is Boolean, while the user's
  // constant is an integer used in an inequality.
  EXPECT_NE(C.fc.return_proxy_for_unconstrained_term(f), user);
  EXPECT_EQ(testing::z3_check(&T.tm, {g}), "sat");
}

// Random bit-vector formulas, asserted one per session with pushes and
// pops: at every check the preprocessed assertions and the originals get
// the same verdict, and every model of a single preprocessed formula
// extends to its input.
TEST(FreeCoder, RandomScriptsAgreeWithZ3) {
  // A fixed seed gives the same sequence of random numbers on each run.
  std::mt19937 rng(11);
  for (int script = 0; script < 6; ++script) {
    Coder C;
    Terms& T = C.T;
    std::vector<const Term_*> vars;
    // With only eight constants, terms soon repeat them, so formulas mix free operands with ones
    // that have appeared before.
    for (int i = 0; i < 8; ++i)
      vars.push_back(T.bv("v" + std::to_string(i), 3));
    auto pick = [&] { return vars[rng() % vars.size()]; };
    // A std::function and not a plain lambda, because the body calls itself by name. d bounds the
    // depth: at 0 a leaf is forced, and above that one is taken in about a third of the calls.
    std::function<const Term_*(int)> term = [&](int d) -> const Term_* {
      if (d == 0 || rng() % 3 == 0) {
        return rng() % 4 == 0 ? T.bvnum(static_cast<long>(rng() % 8), 3)
                              : pick();
      }
      switch (rng() % 6) {
        case 0:
          return T.tm.make_bv_add(term(d - 1), term(d - 1));
        case 1:
          return T.tm.make_bv_mul(term(d - 1), term(d - 1));
        case 2:
          return T.tm.make_bv_and(term(d - 1), term(d - 1));
        case 3:
          return T.tm.make_bv_neg(term(d - 1));
        case 4:
          return T.tm.make_bv_lshr(term(d - 1), term(d - 1));
        default:
          return T.tm.make_term_ite(T.tm.make_bv_ult(term(0), term(0)),
                                    term(d - 1), term(d - 1));
      }
    };
    auto atom = [&]() -> const Term_* {
      switch (rng() % 4) {
        case 0:
          return T.tm.make_bv_ult(term(2), term(2));
        case 1:
          return T.tm.make_bv_sle(term(2), term(2));
        case 2:
          return T.tm.make_equal(term(2), term(2));
        default:
          return T.tm.make_not(T.tm.make_equal(term(2), term(1)));
      }
    };
    // One list per backtrack level, starting with a base level that is never popped.
    std::vector<std::vector<const Term_*>> in_levels{{}}, out_levels{{}};
    testing::Z3Batch z3(&T.tm);
    for (int step = 0; step < 10; ++step) {
      const unsigned r = rng() % 5;
      if (r == 0) {
        C.stack.push_backtrack_point();
        C.fc.push_backtrack_point();
        in_levels.push_back({});
        out_levels.push_back({});
        continue;
      }
      // At the base level there is nothing to pop, and the step falls through to asserting a
      // formula.
      if (r == 1 && in_levels.size() > 1) {
        C.stack.pop_backtrack_point();
        C.fc.pop_backtrack_point();
        in_levels.pop_back();
        out_levels.pop_back();
        continue;
      }
      const Term_* f = T.tm.make_or(atom(), atom());
      in_levels.back().push_back(f);
      // An output is kept as it was when asserted. Constraints restored later arrive in a later
      // output, possibly on a deeper level, and a pop that drops them must also make the coder
      // forget that it restored them.
      out_levels.back().push_back(C.run(f));
      std::vector<const Term_*> ins, outs;
      // Each check takes the formulas of all open levels, not just the newest.
      for (auto& l : in_levels) ins.insert(ins.end(), l.begin(), l.end());
      for (auto& l : out_levels) outs.insert(outs.end(), l.begin(), l.end());
      z3.add(ins, "script " + std::to_string(script) + " step " +
                      std::to_string(step) + " input");
      z3.add(outs, "output");
    }
    auto v = z3.run("QF_BV");
    // Inputs have even indices and outputs follow them; a script without assertions has no
    // verdicts, and the bound i + 1 keeps the loop from running.
    for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
      EXPECT_EQ(v[i], v[i + 1]) << z3.label(i);
      EXPECT_TRUE(v[i] == "sat" || v[i] == "unsat") << v[i];
    }
  }
}

}  // namespace
}  // namespace drvk
