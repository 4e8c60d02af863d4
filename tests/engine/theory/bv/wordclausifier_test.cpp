/*
 * Tests the translation of bit-vector, Boolean and float-to-integer terms into clauses. A term
 * goes to a WordClausifier, which sends atoms and clauses through a sink to a SAT solver, and the
 * literals cached for the term are read back afterwards. Inputs are fixed by assumptions rather
 * than clauses, so one translation serves many input values, and the outputs are compared with a
 * reference function, z3 or cadical. Further tests cover the cache, its backtracking, tracing and
 * interruption. A literal is a constant or a solver variable plus 2, negated by its sign.
 */
#include "engine/theory/bv/wordclausifier.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/dpll/terminationtest.h"
#include "engine/terms/termmanager.h"
#include "engine/utils/logger.h"
#include "engine/utils/numbers.h"
#include "tests/engine/theory/bv/bvreference.h"

namespace drvk::bv {
namespace {

using namespace testing;

using dpll::Lit;

// Hands the clauses to the SAT engine, literal v as variable v - 2; an
// optional proxy answers every atom.
class SatSink : public ClauseSink {
 public:
  explicit SatSink(DpllSolver* s) : s_(s) {}
  BvLit new_atom() override {
    ++atoms;
    return s_->new_var() + 2;
  }
  // The term is ignored, so while `proxy` is set each request gets the same literal; l_undef means
  // there is none.
  bool get_proxy(const Term_*, BvLit* out) override {
    if (proxy == l_undef) return false;
    *out = proxy;
    return true;
  }
  void add_clause() override {
    // Counts every call, including clauses dropped below as already true, so a count of zero shows
    // that nothing at all was emitted.
    ++clauses;
    std::vector<Lit> c;
    bool satisfied = false;
    for (BvLit l : lits) {
      EXPECT_NE(l, l_undef);
      // A true literal satisfies the whole clause, which is then not passed on, while a false one
      // is merely left out. A clause of false literals alone therefore reaches the solver empty,
      // as a contradiction.
      if (l == l_true) satisfied = true;
      if (l != l_true && l != l_false) c.push_back(lit(l));
    }
    // Cleared on both paths, since the next clause is gathered in the same list.
    lits.clear();
    if (!satisfied) s_->add_clause_inplace(c, false, false);
  }
  // Undoes the offset of new_atom: -5 becomes variable 3, negated. Constants have no variable, so
  // callers must filter them out first.
  static Lit lit(BvLit l) { return Lit(std::abs(l) - 2, l < 0); }

  BvLit proxy = l_undef;
  int atoms = 0;
  int clauses = 0;

 private:
  DpllSolver* s_;
};

// The members are declared in dependency order: the solver takes a pointer into `cfg`, the sink
// one to the solver, and the clausifier pointers to the term manager and the configuration.
// Construction follows this order and destruction reverses it.
struct Fixture {
  Configuration cfg;
  TermManager mgr;
  DpllSolver sat{&cfg.dpll, nullptr};
  SatSink sink{&sat};
  WordClausifier wc{&mgr, &cfg.theory.bv};

  const Term_* var(const std::string& name, std::uint64_t w) {
    return mgr.make_named_variable(name, mgr.get_bv_type(w));
  }
  const Term_* boolvar(const std::string& name) {
    return mgr.make_named_variable(name, mgr.get_bool_type());
  }
  // Index 0 of the list is the least significant bit, which is how fix and model_value read it.
  BvLitList bits(const Term_* t) {
    BvLitList out;
    EXPECT_TRUE(wc.get_bits(t, out));
    return out;
  }
  // Assumptions fixing `bits` to the low bits of `value`.
  static void fix(const BvLitList& bits, std::uint64_t value,
                  std::vector<Lit>& out) {
    for (std::size_t i = 0; i < bits.size(); ++i) {
      // Relies on the negation of one constant literal being the other. A constant bit that
      // already agrees with `value` needs no assumption.
      const BvLit l = ((value >> i) & 1) != 0 ? bits[i] : -bits[i];
      if (l == l_true) continue;
      if (l == l_false) {
        // A constant bit that contradicts `value` cannot be assumed, so variable 0 is assumed both
        // ways, which makes the solve fail as it should.
        out.push_back(Lit(0, false));
        out.push_back(Lit(0, true));
        continue;
      }
      out.push_back(SatSink::lit(l));
    }
  }
  std::uint64_t model_value(const BvLitList& bits) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bits.size(); ++i) {
      const BvLit l = bits[i];
      bool b;
      if (l == l_true || l == l_false) {
        b = l == l_true;
      } else {
        const lbool m = sat.get_model_value(std::abs(l) - 2);
        // The comparison with the sign flips the value for a negative literal. A variable without
        // a true value counts as false, so its negation reads as true.
        b = (m == l_True) != (l < 0);
      }
      if (b) v |= std::uint64_t{1} << i;
    }
    return v;
  }
  // Whether the inputs fixed by `assume` force `out` to `value`: the
  // clauses are satisfiable with it and not with any other value.
  ::testing::AssertionResult forces(const std::vector<Lit>& assume,
                                    const BvLitList& out, std::uint64_t value) {
    // This first solve matters on its own: with contradictory inputs the second one would fail too
    // and look like a proof.
    if (!sat.solve(assume)) return ::testing::AssertionFailure() << "unsat";
    const std::uint64_t got = model_value(out);
    if (got != value) return ::testing::AssertionFailure() << "model " << got;
    std::vector<Lit> other;
    // Builds the clause that some output bit differs from `value`. For value 5 on three bits it
    // is: not bit 0, or bit 1, or not bit 2.
    for (std::size_t i = 0; i < out.size(); ++i) {
      const BvLit l = ((value >> i) & 1) != 0 ? -out[i] : out[i];
      if (l == l_true) return ::testing::AssertionSuccess();
      if (l != l_false) other.push_back(SatSink::lit(l));
    }
    // The model has matched by now, so constant output bits agree with `value` and drop out of the
    // clause. If none is left, no other value is possible.
    if (other.empty()) return ::testing::AssertionSuccess();
    // The clause excluding `value` holds only up to the pop; left in place it would spoil the
    // checks of later inputs.
    sat.push_backtrack_point();
    sat.add_clause_inplace(other, false, false);
    const bool open = sat.solve(assume);
    // Read before the pop, while the model of the second solve is still the current one.
    const std::uint64_t alt = open ? model_value(out) : 0;
    sat.pop_backtrack_point();
    if (open) return ::testing::AssertionFailure() << "also allows " << alt;
    return ::testing::AssertionSuccess();
  }
};

// Every binary operator at every width and input pair, in both
// division-by-zero modes: the fixed inputs force the reference output (mode
// 1 leaves the results of a zero divisor open, but satisfiable).
TEST(WordClausifier, BinaryOperatorsExhaustive) {
  for (const BinOp& op : binary_ops()) {
    // The mode concerns only the operators that divide, so the others run once.
    for (int mode = 0; mode < (op.divides ? 2 : 1); ++mode) {
      for (unsigned w = 1; w <= op.max_width; ++w) {
        Fixture f;
        // Set before bit_blast, because the clauses are built there and are not rebuilt when the
        // mode changes.
        f.cfg.theory.bv.div_by_zero_mode = mode;
        const Term_* x = f.var("x", w);
        const Term_* y = f.var("y", w);
        const Term_* t = (f.mgr.*op.make)(x, y);
        f.wc.bit_blast(t, &f.sink);
        const BvLitList bx = f.bits(x), by = f.bits(y), bt = f.bits(t);
        // The clauses are built once per width and only the assumptions change: width 4 means 256
        // input pairs against the same solver. The bound is inclusive, as mask(w) is the largest
        // value.
        for (std::uint64_t a = 0; a <= mask(w); ++a) {
          for (std::uint64_t b = 0; b <= mask(w); ++b) {
            std::vector<Lit> assume;
            Fixture::fix(bx, a, assume);
            Fixture::fix(by, b, assume);
            if (op.divides && mode == 1 && b == 0) {
              ASSERT_TRUE(f.sat.solve(assume)) << op.name;
              continue;
            }
            ASSERT_TRUE(f.forces(assume, bt, op.ref(w, a, b)))
                << op.name << " w=" << w << " mode=" << mode << " a=" << a
                << " b=" << b;
          }
        }
      }
    }
  }
}

// Unary and indexed operators, and shifts by numerals, for every input.
TEST(WordClausifier, UnaryAndIndexedOperatorsExhaustive) {
  const std::vector<UnaryOp> cases = unary_ops();
  for (const UnaryOp& c : cases) {
    for (unsigned w = 1; w <= 8; ++w) {
      Fixture f;
      const Term_* x = f.var("x", w);
      // The width is passed along so that an operator can choose its indices to suit it.
      const Term_* t = c.make(f.mgr, x, w);
      f.wc.bit_blast(t, &f.sink);
      const BvLitList bx = f.bits(x), bt = f.bits(t);
      for (std::uint64_t a = 0; a <= mask(w); ++a) {
        std::vector<Lit> assume;
        Fixture::fix(bx, a, assume);
        ASSERT_TRUE(f.forces(assume, bt, c.ref(w, a)))
            << c.name << " w=" << w << " a=" << a;
      }
    }
  }
}

// Boolean connectives over atoms, for every assignment of the atoms.
TEST(WordClausifier, BooleanConnectives) {
  Fixture f;
  const Term_* p = f.boolvar("p");
  const Term_* r = f.boolvar("r");
  struct Case {
    const Term_* t;
    std::function<bool(bool, bool)> ref;
  };
  const std::vector<Case> cases = {
      {f.mgr.make_not(p), [](bool a, bool) { return !a; }},
      {f.mgr.make_and(p, r), [](bool a, bool b) { return a && b; }},
      {f.mgr.make_or(p, r), [](bool a, bool b) { return a || b; }},
      {f.mgr.make_iff(p, r), [](bool a, bool b) { return a == b; }},
      {f.mgr.make_and(p, f.mgr.make_not(p)), [](bool, bool) { return false; }},
  };
  // All connectives go into one solver before any check, so each is also tested in the presence of
  // the clauses of the others.
  for (const Case& c : cases) f.wc.bit_blast(c.t, &f.sink);
  // Bit 0 of `row` is p and bit 1 is r: row 2 means p false and r true.
  for (int row = 0; row < 4; ++row) {
    for (const Case& c : cases) {
      std::vector<Lit> assume;
      Fixture::fix(f.bits(p), row & 1, assume);
      Fixture::fix(f.bits(r), row >> 1, assume);
      EXPECT_TRUE(f.forces(assume, f.bits(c.t), c.ref(row & 1, row >> 1)))
          << c.t->to_shallow_str() << " row " << row;
    }
  }
  // forces accepts a variable that the clauses pin to false just as well as a constant. This asks
  // for the constant itself, so the contradiction must be folded.
  EXPECT_EQ(f.bits(cases.back().t), BvLitList{l_false});
  EXPECT_EQ(f.wc.bit_blast(f.mgr.get_true_term(), &f.sink), l_true);
  EXPECT_EQ(f.wc.bit_blast(f.mgr.get_false_term(), &f.sink), l_false);
}

// The text runs from the highest index to the lowest, the reverse of the list, and shows solver
// variables without the offset of 2: -5 prints as ~3 and 7 as 5.
TEST(WordClausifier, LiteralText) {
  EXPECT_EQ(to_str(BvLitList{l_true, -5, l_undef}), "[ ?, ~3, T ]");
  EXPECT_EQ(to_str(BvLitList{}), "[ ]");
  EXPECT_EQ(to_str(l_false), "F");
  EXPECT_EQ(to_str(7), "5");
}

// Constants fold: no variable and no clause.
TEST(WordClausifier, ConstantsFold) {
  Fixture f;
  // 200 + 100 is 300, which wraps to 300 - 256 = 44, or 00101100.
  const Term_* sum = f.mgr.make_bv_add(f.mgr.make_bv_number(200, 8),
                                       f.mgr.make_bv_number(100, 8));
  // In four bits 9 is -7, and division truncates toward zero: -7 / 2 is -3, stored as 13, or 1101.
  const Term_* quot = f.mgr.make_bv_sdiv(f.mgr.make_bv_number(9, 4),
                                         f.mgr.make_bv_number(2, 4));
  const Term_* comp = f.mgr.make_bv_comp(f.mgr.make_bv_number(5, 4),
                                         f.mgr.make_bv_number(5, 4));
  f.wc.bit_blast(sum, &f.sink);
  f.wc.bit_blast(quot, &f.sink);
  f.wc.bit_blast(comp, &f.sink);
  EXPECT_EQ(f.sink.atoms, 0);
  EXPECT_EQ(f.sink.clauses, 0);
  EXPECT_EQ(to_str(f.bits(sum)), "[ F, F, T, F, T, T, F, F ]");  // 44
  EXPECT_EQ(to_str(f.bits(quot)), "[ T, T, F, T ]");             // -3
  EXPECT_EQ(f.bits(comp), BvLitList{l_true});
}

// A proxy of the sink stands for the atom without linking clauses; its
// operands still get fresh bits.
TEST(WordClausifier, ProxyOfTheSink) {
  Fixture f;
  // Creates variables 0 to 9 so that the proxy literal 9, which is variable 7, names one that
  // exists.
  for (int i = 0; i < 10; ++i) f.sat.new_var();
  f.sink.proxy = 9;
  const Term_* x = f.var("x", 4);
  const Term_* y = f.var("y", 4);
  EXPECT_EQ(f.wc.bit_blast(f.mgr.make_equal(x, y), &f.sink), 9);
  EXPECT_EQ(f.bits(x).size(), 4u);
  EXPECT_EQ(f.wc.bit_blast(f.mgr.make_bv_ult(x, y), &f.sink), 9);
  f.sink.proxy = l_undef;
  // With the proxy cleared, the swapped equality has to get a literal of its own. A magnitude of
  // at least 2 means a solver variable rather than a constant.
  const BvLit e = f.wc.bit_blast(f.mgr.make_equal(y, x), &f.sink);
  EXPECT_GE(std::abs(e), 2);
  EXPECT_NE(e, 9);
}

// Leaves get free bits and their arguments are not visited; an unsupported
// term raises the error and leaves the cache usable.
// Level 3 names each connective's routine with its term and each gate it
// calls; a level below hides them.
TEST(WordClausifier, ConnectiveAndGateTraces) {
  Fixture f;
  const Term_* p = f.boolvar("p");
  const Term_* r = f.boolvar("r");
  const Term_* x = f.var("x", 2);
  const Term_* y = f.var("y", 2);
  const Term_* por = f.mgr.make_or(p, r);
  struct Case {
    const Term_* t;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {f.mgr.make_not(p), {"bool not ", "bit_not "}},
      {f.mgr.make_and(p, r), {"bool and  ", "bit_and "}},
      {por, {"bool or " + por->to_shallow_str() + "\n", "bit_or "}},
      {f.mgr.make_iff(p, r), {"bit xor "}},
      {f.mgr.make_equal(x, y), {"word equal B..", "word equal \n"}},
      {f.mgr.make_bv_ult(x, f.mgr.make_bv_number(1, 2)),
       {"word ult ", "bit ite "}},
  };
  std::ostringstream log;
  Logger logger;
  logger.set_stream(&log);
  logger.enable_section("BV");
  f.wc.set_logger(&logger);
  for (const Case& c : cases) {
    for (int level : {2, 3}) {
      log.str("");
      logger.set_verbosity(level);
      // Each term is bit-blasted once per level. Without the push and pop the second pass would
      // find it in the cache and trace nothing, and the check at level 3 would fail.
      f.wc.push_backtrack_point();
      f.wc.bit_blast(c.t, &f.sink);
      f.wc.pop_backtrack_point();
      for (const std::string& line : c.lines) {
        const bool found =
            log.str().find("BV:Word clausifier - " + line) != std::string::npos;
        // Works in both directions: the line has to appear at level 3 and has to be absent at
        // level 2.
        EXPECT_EQ(found, level == 3) << line << " in\n" << log.str();
      }
    }
  }
}

TEST(WordClausifier, LeavesAndUnsupportedTerms) {
  Fixture f;
  const Term_* c = f.boolvar("c");
  const Term_* x = f.var("x", 4);
  const Term_* y = f.var("y", 4);
  const Term_* ite = f.mgr.make_term_ite(c, x, y);
  EXPECT_TRUE(f.wc.is_terminal(ite));
  EXPECT_FALSE(f.wc.is_terminal(f.mgr.make_bv_add(x, y)));
  // The if-then-else is an operand here, so it gets bits as a whole. Its condition c and its
  // branch y occur only inside it and must stay uncached, while x is cached as the other operand.
  f.wc.bit_blast(f.mgr.make_equal(ite, x), &f.sink);
  EXPECT_TRUE(f.wc.is_cached(ite));
  EXPECT_FALSE(f.wc.is_cached(c));
  EXPECT_FALSE(f.wc.is_cached(y));

  const Term_* n = f.mgr.make_named_variable("n", f.mgr.get_int_type());
  std::ostringstream log;
  Logger logger;
  logger.set_stream(&log);
  logger.set_verbosity(1);
  logger.enable_section("BV");
  f.wc.set_logger(&logger);
  const Term_* bad = f.mgr.make_equal(n, n);
  try {
    f.wc.bit_blast(bad, &f.sink);
    FAIL() << "no error";
  } catch (const Exception& e) {
    // The message names the integer variable and not the equality around it, so the error comes
    // from the operand.
    EXPECT_EQ(e.get_msg(), "not supported: " + n->to_shallow_str());
  }
  EXPECT_NE(log.str().find("BV:Word clausifier - Trying to bitblast the "
                           "unsuported term "),
            std::string::npos);
  EXPECT_NE(log.str().find(" number:0 function:0 bv:0 bool:0"),
            std::string::npos);
  // The failed call must leave earlier entries in place and the clausifier able to take further
  // terms.
  EXPECT_TRUE(f.wc.is_cached(x));
  const BvLit l = f.wc.bit_blast(f.mgr.make_bv_ule(x, y), &f.sink);
  EXPECT_GE(std::abs(l), 2);
}

// Retraction and backtrack points forget exactly the terms cached since;
// breaches of the protocol raise errors instead of emptying the trail.
TEST(WordClausifier, Backtracking) {
  Fixture f;
  const Term_* x = f.var("x", 4);
  const Term_* y = f.var("y", 4);
  const Term_* z = f.var("z", 4);
  const Term_* a0 = f.mgr.make_bv_ult(x, y);
  const BvLit l0 = f.wc.bit_blast(a0, &f.sink);
  const std::size_t len = f.wc.trail_size();
  const int clauses = f.sink.clauses;
  // Repeating a cached atom returns the same literal and emits no clause, yet it adds one entry to
  // the trail.
  EXPECT_EQ(f.wc.bit_blast(a0, &f.sink), l0);
  EXPECT_EQ(f.sink.clauses, clauses);
  EXPECT_EQ(f.wc.trail_size(), len + 1);
  f.wc.push_backtrack_point();
  const Term_* sum = f.mgr.make_bv_add(x, z);
  const Term_* a = f.mgr.make_equal(sum, y);
  const Term_* b = f.mgr.make_bv_ule(z, x);
  f.wc.bit_blast(a, &f.sink);
  f.wc.bit_blast(b, &f.sink);
  // Forgets `a` and what was cached after it, which includes `b`. The terms `sum` and `z` go as
  // well, because they were first cached on behalf of `a`; x and y date from `a0` and stay.
  f.wc.retract_upto(a);
  for (const Term_* t : {a, b, sum, z}) EXPECT_FALSE(f.wc.is_cached(t));
  for (const Term_* t : {a0, x, y}) EXPECT_TRUE(f.wc.is_cached(t));
  // Caches `b` again inside the open level, so that the pop has something to forget.
  f.wc.bit_blast(b, &f.sink);
  f.wc.pop_backtrack_point();
  EXPECT_FALSE(f.wc.is_cached(b));
  EXPECT_TRUE(f.wc.is_cached(a0));

  // By now `b` is no longer cached and the only backtrack point is gone, so both calls have
  // nothing to act on. The check after them shows that the failed calls did not touch older
  // entries.
  EXPECT_THROW(f.wc.retract_upto(b), Exception);
  EXPECT_THROW(f.wc.pop_backtrack_point(), Exception);
  EXPECT_TRUE(f.wc.is_cached(a0));
  BvLitList out;
  EXPECT_THROW(f.wc.make_bits(b, out, &f.sink), Exception);
  std::vector<const Term_*> fp;
  fp.push_back(x);
  // No floating-point term was met, so the call reports false and leaves the caller's vector as it
  // was.
  EXPECT_FALSE(f.wc.get_new_fp_terms(fp));
  EXPECT_EQ(fp.size(), 1u);
}

// Imposed bits: a leaf takes them; a compound term keeps its definition and
// is tied to them, also when it was not cached before.
TEST(WordClausifier, SetBitsAndCopies) {
  Fixture f;
  const Term_* x = f.var("x", 3);
  const Term_* y = f.var("y", 3);
  const Term_* sum = f.mgr.make_bv_add(x, y);
  BvLitList given;
  for (int i = 0; i < 3; ++i) given.push_back(f.sink.new_atom());
  // `sum` is not cached yet, so this call has to translate the addition as well as tie the three
  // given atoms to its result.
  f.wc.set_bits(sum, &f.sink, given);
  BvLitList copy;
  f.wc.make_bits(x, copy, &f.sink);
  for (std::uint64_t a = 0; a < 8; ++a) {
    for (std::uint64_t b = 0; b < 8; ++b) {
      std::vector<Lit> assume;
      Fixture::fix(f.bits(x), a, assume);
      Fixture::fix(f.bits(y), b, assume);
      // Addition wraps at width 3: 5 + 6 is 11, and 11 & 7 is 3.
      ASSERT_TRUE(f.forces(assume, given, (a + b) & 7));
      ASSERT_TRUE(f.forces(assume, copy, a));
    }
  }
  const Term_* leaf = f.var("v", 3);
  f.wc.set_bits(leaf, &f.sink, given);
  // Compares the literals themselves: the leaf adopts the given ones instead of being linked to
  // fresh ones by clauses.
  EXPECT_EQ(f.bits(leaf), given);
  EXPECT_THROW(f.wc.set_bits(leaf, &f.sink, BvLitList{l_true}), Exception);
}

// The caller supplies the literal, and the clauses must tie it to the equality in both directions:
// it is forced true for the 8 equal pairs and false for the other 56.
TEST(WordClausifier, TheoryEquality) {
  Fixture f;
  const Term_* x = f.var("x", 3);
  const Term_* y = f.var("y", 3);
  const BvLit l = f.sink.new_atom();
  ASSERT_TRUE(f.wc.bit_blast_theory_eq(l, x, y, &f.sink));
  for (std::uint64_t a = 0; a < 8; ++a) {
    for (std::uint64_t b = 0; b < 8; ++b) {
      std::vector<Lit> assume;
      Fixture::fix(f.bits(x), a, assume);
      Fixture::fix(f.bits(y), b, assume);
      ASSERT_TRUE(f.forces(assume, BvLitList{l}, a == b ? 1 : 0));
    }
  }
  EXPECT_FALSE(f.wc.bit_blast_theory_eq(l, x, f.mgr.make_bv_not(x), &f.sink));
}

// The termination test stops a long bit-blast; what was cached stays.
TEST(WordClausifier, TerminationStopsTheWalk) {
  struct StopAfter : TerminationTest {
    // Mutable because the call operator is const. Fifty calls pass and the next one throws.
    mutable int left = 50;
    void operator()() const override {
      if (--left < 0) throw terminated("stop");
    }
  } stop;
  Fixture f;
  f.wc.set_termination_test(&stop);
  const Term_* x = f.var("x", 32);
  const Term_* y = f.var("y", 32);
  const Term_* t = f.mgr.make_bv_udiv(f.mgr.make_bv_mul(x, y), y);
  EXPECT_THROW(f.wc.bit_blast(t, &f.sink), TerminationTest::terminated);
  // Operands are cached before the term that uses them, so the exception leaves x in the cache
  // while the division was never entered.
  EXPECT_TRUE(f.wc.is_cached(x));
  EXPECT_FALSE(f.wc.is_cached(t));
}

}  // namespace
}  // namespace drvk::bv

namespace drvk::bv {
namespace {

using namespace testing;

// Conversions of every finite binary16 value to signed and unsigned
// integers of several widths, under each constant rounding mode and under
// a rounding-mode variable, against the exact reference.
TEST(WordClausifier, FloatToIntegerConversions) {
  Fixture f;
  // Five exponent and ten fraction bits, with the sign, make the 16 bits checked below.
  const Term_* x = f.mgr.make_named_variable("h", f.mgr.get_fp_type(5, 10));
  const Term_* rmv =
      f.mgr.make_named_variable("rm", f.mgr.get_fprounding_type());
  // The order is shared: index 0 to 3 is also the value assumed for the bits of the rounding-mode
  // variable and the mode passed to round_half.
  const Term_* modes[4] = {
      f.mgr.make_fprounding_even(), f.mgr.make_fprounding_zero(),
      f.mgr.make_fprounding_plus_inf(), f.mgr.make_fprounding_minus_inf()};
  struct Conv {
    const Term_* t;
    int mode;  // -1: the rounding-mode variable
    unsigned w;
    bool is_signed;
  };
  std::vector<Conv> convs;
  // Three widths, two signednesses and five modes give 30 conversions of the same x in one solver.
  for (unsigned w : {4u, 8u, 12u}) {
    for (bool s : {true, false}) {
      for (int mode = -1; mode < 4; ++mode) {
        const Term_* rm = mode < 0 ? rmv : modes[mode];
        const Term_* t =
            s ? f.mgr.make_fp_to_sbv(w, rm, x) : f.mgr.make_fp_to_ubv(w, rm, x);
        f.wc.bit_blast(t, &f.sink);
        convs.push_back({t, mode, w, s});
      }
    }
  }
  const BvLitList bx = f.bits(x), brm = f.bits(rmv);
  ASSERT_EQ(bx.size(), 16u);
  ASSERT_EQ(brm.size(), 2u);
  std::mt19937 rng(7);
  int checked = 0;
  for (std::uint32_t p = 0; p < 65536; ++p) {
    // An exponent field of all ones encodes infinities and NaNs, which have no integer value to
    // compare.
    if (((p >> 10) & 31) == 31) continue;
    // A sample of the values, with subnormals and the values next to the
    // integers 0 and 1 dense in it.
    const std::uint32_t mag = p & 0x7fff;
    // Below 0x0400 lie zero and the subnormals, of which the multiples of 64 and the four smallest
    // are taken. 0x3c00 is 1.0, so the second range reaches 16 patterns to either side of it. The
    // sign bit is masked off, so both signs are covered.
    const bool dense = mag < 0x0400 ? (mag % 64 == 0 || mag < 4)
                                    : (mag >= 0x3bf0 && mag <= 0x3c10);
    if (!dense && rng() % 48 != 0) continue;
    const int vmode = static_cast<int>(rng() % 4);
    std::vector<Lit> assume;
    Fixture::fix(bx, p, assume);
    Fixture::fix(brm, static_cast<std::uint64_t>(vmode), assume);
    // One solve per pattern gives a model from which all the conversions are read. Only that model
    // is compared; unlike forces, this does not show that no other value is possible.
    ASSERT_TRUE(f.sat.solve(assume));
    for (const Conv& c : convs) {
      const int mode = c.mode < 0 ? vmode : c.mode;
      const std::int64_t r = round_half(p, mode);
      // Width 4 holds -8 to 7 signed and 0 to 15 unsigned. SMT-LIB leaves conversions outside the
      // range unspecified, so they are skipped.
      const bool in_range = c.is_signed
                                ? (r >= -(std::int64_t{1} << (c.w - 1)) &&
                                   r < (std::int64_t{1} << (c.w - 1)))
                                : (r >= 0 && r < (std::int64_t{1} << c.w));
      if (!in_range) continue;
      ++checked;
      ASSERT_EQ(f.model_value(f.bits(c.t)),
                static_cast<std::uint64_t>(r) & mask(c.w))
          << "pattern " << p << " mode " << mode << " w " << c.w
          << (c.is_signed ? " signed" : " unsigned");
    }
  }
  // Guards against the sampling or the range test skipping so much that the loop passes without
  // real checks.
  EXPECT_GT(checked, 20000);
}

// The cases where a wrapped shift amount went wrong: tiny magnitudes round
// away from zero in the directed modes, and zeros stay zero.
TEST(WordClausifier, TinyValuesRoundByTheirSign) {
  Fixture f;
  const Term_* x = f.mgr.make_named_variable("h", f.mgr.get_fp_type(5, 10));
  const Term_* up =
      f.mgr.make_fp_to_ubv(8, f.mgr.make_fprounding_plus_inf(), x);
  const Term_* down =
      f.mgr.make_fp_to_sbv(8, f.mgr.make_fprounding_minus_inf(), x);
  f.wc.bit_blast(up, &f.sink);
  f.wc.bit_blast(down, &f.sink);
  const struct {
    std::uint32_t pattern;
    std::uint64_t up, down;
  } cases[] = {
      {0x211f, 1, 0},     // 0.01
      {0x0001, 1, 0},     // the smallest subnormal
      {0x8001, 0, 0xff},  // its negation: -1 toward -inf
      {0x0000, 0, 0},     // +0
      {0x8000, 0, 0},     // -0
      {0x3c00, 1, 1},     // 1.0 exactly
  };
  for (const auto& c : cases) {
    std::vector<Lit> assume;
    Fixture::fix(f.bits(x), c.pattern, assume);
    // The unsigned conversion stays in range even for the tiny negative input, because rounding
    // toward plus infinity takes it to 0.
    EXPECT_TRUE(f.forces(assume, f.bits(up), c.up)) << std::hex << c.pattern;
    EXPECT_TRUE(f.forces(assume, f.bits(down), c.down))
        << std::hex << c.pattern;
  }
}

}  // namespace
}  // namespace drvk::bv

namespace drvk::bv {
namespace {

using namespace testing;

// Random terms mixing the operators at wide widths, evaluated through the
// clauses at random inputs, give z3's value.
TEST(WordClausifier, RandomTermsAgreeWithZ3) {
  if (std::system("z3 -version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "z3 is not installed";
  std::mt19937_64 rng(11);
  std::string script = "(set-logic QF_BV)\n";
  int queries = 0;
  // Width 65 no longer fits a 64-bit integer, which is why inputs and results are handled as bit
  // strings here.
  for (unsigned w : {13u, 64u, 65u}) {
    Fixture f;
    RandomTerms gen{f.mgr, w, rng, {}};
    std::string decls;
    for (int i = 0; i < 3; ++i) {
      gen.vars.push_back(f.var("x" + std::to_string(i), w));
      f.wc.bit_blast(gen.vars.back(), &f.sink);
      decls += "(declare-fun x" + std::to_string(i) + " () (_ BitVec " +
               std::to_string(w) + "))\n";
    }
    // The reset drops the declarations of the previous width, so x0 to x2 can be declared again
    // with a new one.
    script += "(reset)\n(set-logic QF_BV)\n" + decls;
    for (int n = 0; n < 4; ++n) {
      auto [t, text] = gen.make(w > 16 ? 3 : 4);
      f.wc.bit_blast(t, &f.sink);
      const BvLitList bt = f.bits(t);
      for (int s = 0; s < 3; ++s) {
        std::vector<Lit> assume;
        std::string fixes;
        for (std::size_t i = 0; i < gen.vars.size(); ++i) {
          const std::string b = gen.random_bits(w);
          const BvLitList bx = f.bits(gen.vars[i]);
          for (unsigned j = 0; j < w; ++j) {
            // The string starts with the most significant bit and the literal list with the least:
            // at width 13, bx[0] is paired with b[12].
            const BvLit l = b[w - 1 - j] == '1' ? bx[j] : -bx[j];
            assume.push_back(SatSink::lit(l));
          }
          fixes += "(assert (= x" + std::to_string(i) + " #b" + b + "))\n";
        }
        ASSERT_TRUE(f.sat.solve(assume));
        const std::string value = gen.bits_text(bt, [&](BvLit l) {
          if (l == l_true || l == l_false) return l == l_true;
          return (f.sat.get_model_value(std::abs(l) - 2) == l_True) != (l < 0);
        });
        // Fixes the inputs and claims that the term differs from the value in our model. An unsat
        // answer means that z3 computes the same value.
        script += "(push 1)\n" + fixes + "(assert (distinct " + text + " " +
                  value + "))\n(check-sat)\n(pop 1)\n";
        ++queries;
      }
    }
  }
  const std::vector<std::string> answers = run_z3(script);
  // Compares the counts first, so that a missing answer cannot go unnoticed or shift the others.
  ASSERT_EQ(answers.size(), static_cast<std::size_t>(queries));
  for (std::size_t i = 0; i < answers.size(); ++i)
    EXPECT_EQ(answers[i], "unsat") << "query " << i;
}

}  // namespace
}  // namespace drvk::bv

namespace drvk::bv {
namespace {

using namespace testing;

// Random atoms get z3's sat/unsat answer, and our models satisfy them
// according to z3.
TEST(WordClausifier, RandomAtomsAgreeWithZ3) {
  if (std::system("z3 -version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "z3 is not installed";
  std::mt19937_64 rng(5);
  const unsigned w = 6;
  Fixture f;
  RandomTerms gen{f.mgr, w, rng, {}};
  std::string script = "(set-logic QF_BV)\n";
  for (int i = 0; i < 3; ++i) {
    gen.vars.push_back(f.var("x" + std::to_string(i), w));
    f.wc.bit_blast(gen.vars.back(), &f.sink);
    // The width is written out in this text, so it has to change together with `w`.
    script += "(declare-fun x" + std::to_string(i) + " () (_ BitVec 6))\n";
  }
  static const struct {
    const char* name;
    const Term_* (TermManager::*make)(const Term_*, const Term_*);
  } preds[] = {{"bvult", &TermManager::make_bv_ult},
               {"bvule", &TermManager::make_bv_ule},
               {"bvslt", &TermManager::make_bv_slt},
               {"bvsle", &TermManager::make_bv_sle},
               {"=", &TermManager::make_equal}};
  std::vector<std::string> expected;
  for (int n = 0; n < 40; ++n) {
    const auto& p = preds[rng() % 5];
    // Separate statements fix the order of the random draws; as two arguments of one call they
    // could be evaluated in either order, and the seed would not reproduce the same terms.
    auto a = gen.make(2);
    auto b = gen.make(2);
    const Term_* atom = (f.mgr.*p.make)(a.first, b.first);
    const std::string text =
        std::string("(") + p.name + " " + a.second + " " + b.second + ")";
    const BvLit l = f.wc.bit_blast(atom, &f.sink);
    std::vector<Lit> assume;
    // A constant literal is the answer already and has no solver variable to assume.
    if (l == l_false) {
      expected.push_back("unsat");
    } else if (l == l_true) {
      expected.push_back("sat");
    } else {
      assume.push_back(SatSink::lit(l));
      expected.push_back(f.sat.solve(assume) ? "sat" : "unsat");
    }
    script += "(push 1)\n(assert " + text + ")\n(check-sat)\n(pop 1)\n";
    // For a satisfiable atom a second query pins the inputs to our model and must be sat as well.
    // A constant true atom had no solve, so there is no model of its own to read.
    if (expected.back() == "sat" && l != l_true) {
      script += "(push 1)\n";
      for (std::size_t i = 0; i < gen.vars.size(); ++i) {
        const std::string v = gen.bits_text(f.bits(gen.vars[i]), [&](BvLit x) {
          return (f.sat.get_model_value(std::abs(x) - 2) == l_True) != (x < 0);
        });
        script += "(assert (= x" + std::to_string(i) + " " + v + "))\n";
      }
      script += "(assert " + text + ")\n(check-sat)\n(pop 1)\n";
      expected.push_back("sat");
    }
  }
  // Comparing whole vectors checks the number and the order of the answers too, so each check-sat
  // in the script needs exactly one entry in `expected`.
  EXPECT_EQ(run_z3(script), expected);
}

}  // namespace
}  // namespace drvk::bv

namespace drvk::bv {
namespace {

using namespace testing;

// Random push / bit-blast / retract / pop sequences, with the SAT engine
// pushed and popped in step: the atoms still told answer like a fresh
// bit-blasting of them.
TEST(WordClausifier, RandomBacktrackingSequences) {
  std::mt19937_64 rng(3);
  const unsigned w = 4;
  Fixture f;
  RandomTerms gen{f.mgr, w, rng, {}};
  for (int i = 0; i < 3; ++i) {
    gen.vars.push_back(f.var("x" + std::to_string(i), w));
    // Done before any push, so the bits of the inputs survive every pop and can be fixed at each
    // step.
    f.wc.bit_blast(gen.vars.back(), &f.sink);
  }
  // Mirrors the backtrack points: each entry lists the atoms told at that level and not retracted.
  // The first is the base level and is never popped.
  std::vector<std::vector<const Term_*>> levels(1);
  for (int step = 0; step < 120; ++step) {
    // Draws 1 and 2 fall through to bit-blasting when there is no level to pop or no atom to
    // retract.
    const unsigned op = rng() % 8;
    if (op == 0) {
      f.wc.push_backtrack_point();
      f.sat.push_backtrack_point();
      levels.emplace_back();
    } else if (op == 1 && levels.size() > 1) {
      f.wc.pop_backtrack_point();
      f.sat.pop_backtrack_point();
      levels.pop_back();
    } else if (op == 2 && !levels.back().empty()) {
      // Takes back only the latest atom of the current level, so it never reaches past a backtrack
      // point. The SAT engine is not told: clauses already emitted stay there until their level is
      // popped.
      f.wc.retract_upto(levels.back().back());
      levels.back().pop_back();
    } else {
      auto a = gen.make(2);
      auto b = gen.make(2);
      const Term_* atom = rng() % 2 ? f.mgr.make_bv_ult(a.first, b.first)
                                    : f.mgr.make_equal(a.first, b.first);
      f.wc.bit_blast(atom, &f.sink);
      levels.back().push_back(atom);
    }
    std::vector<const Term_*> told;
    for (const auto& l : levels) told.insert(told.end(), l.begin(), l.end());
    // An atom that was drawn twice and retracted once is still told, so it must still be cached.
    for (const Term_* atom : told) ASSERT_TRUE(f.wc.is_cached(atom));
    // The same atoms bit-blasted afresh give the reference answers.
    Configuration cfg;
    DpllSolver sat(&cfg.dpll, nullptr);
    SatSink sink(&sat);
    // Shares the term manager, so the same term pointers can be used, but has its own solver and
    // cache.
    WordClausifier fresh(&f.mgr, &cfg.theory.bv);
    for (const Term_* atom : told) fresh.bit_blast(atom, &sink);
    // The told atoms may not mention every input, and get_bits needs all of them below.
    for (const Term_* v : gen.vars) fresh.bit_blast(v, &sink);
    for (int sample = 0; sample < 2; ++sample) {
      std::vector<Lit> assume, fassume;
      for (const Term_* x : gen.vars) {
        const std::uint64_t v = rng() & mask(w);
        BvLitList fb;
        fresh.get_bits(x, fb);
        // The same value is fixed in both solvers, each through its own literals for x.
        Fixture::fix(f.bits(x), v, assume);
        Fixture::fix(fb, v, fassume);
      }
      ASSERT_TRUE(sat.solve(fassume));
      for (const Term_* atom : told) {
        BvLitList fb;
        fresh.get_bits(atom, fb);
        const BvLit l = fb[0];
        const bool truth =
            l == l_true || l == l_false
                ? l == l_true
                : (sat.get_model_value(std::abs(l) - 2) == l_True) != (l < 0);
        // The fresh solver supplies the truth value, and the long-lived one must force it despite
        // the clauses left over from retracted atoms.
        ASSERT_TRUE(f.forces(assume, f.bits(atom), truth ? 1 : 0))
            << "step " << step << " atom " << atom->to_shallow_str();
      }
    }
  }
}

}  // namespace
}  // namespace drvk::bv

namespace drvk::bv {
namespace {

using namespace testing;

// Cadical confirms a sample as DIMACS: the inputs as units force the
// reference output.
TEST(WordClausifier, CadicalConfirmsASample) {
  if (std::system("cadical --version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "cadical is not installed";
  std::mt19937 rng(2);
  const unsigned w = 6;
  for (const BinOp& op : binary_ops()) {
    Configuration cfg;
    TermManager mgr;
    DimacsSink sink;
    WordClausifier wc(&mgr, &cfg.theory.bv);
    const Term_* x = mgr.make_named_variable("x", mgr.get_bv_type(w));
    const Term_* y = mgr.make_named_variable("y", mgr.get_bv_type(w));
    const Term_* t = (mgr.*op.make)(x, y);
    wc.bit_blast(t, &sink);
    BvLitList bx, by, bt;
    wc.get_bits(x, bx);
    wc.get_bits(y, by);
    wc.get_bits(t, bt);
    const std::uint64_t a = rng() & mask(w), b = rng() & mask(w);
    const std::uint64_t v = op.ref(w, a, b);
    std::vector<std::vector<int>> units, other;
    for (unsigned i = 0; i < w; ++i) {
      // A single-literal clause fixes each input bit, since a DIMACS file carries no assumptions.
      units.push_back({DimacsSink::dimacs((a >> i) & 1 ? bx[i] : -bx[i])});
      units.push_back({DimacsSink::dimacs((b >> i) & 1 ? by[i] : -by[i])});
    }
    std::vector<int> differs;
    bool constant_true = false;
    for (std::size_t i = 0; i < bt.size(); ++i) {
      const BvLit l = (v >> i) & 1 ? -bt[i] : bt[i];
      if (l == l_true) constant_true = true;
      if (l != l_true && l != l_false) differs.push_back(DimacsSink::dimacs(l));
    }
    // Exit code 10 means satisfiable and 20 unsatisfiable. This run shows that the inputs alone
    // are consistent, without which the unsat answer below would prove nothing.
    EXPECT_EQ(cadical(sink, units), 10) << op.name;
    if (constant_true) continue;
    // Demands that some output bit differ from `v`, so an unsat answer means the value is forced.
    // If all output bits are constants that agree, the clause is empty and cannot be satisfied
    // either.
    units.push_back(differs);
    EXPECT_EQ(cadical(sink, units), 20) << op.name;
  }
}

}  // namespace
}  // namespace drvk::bv
