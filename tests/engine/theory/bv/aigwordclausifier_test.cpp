/*
 * Builds bit-vector, Boolean and floating-point terms, turns them into clauses through the
 * graph-based clausifier, and checks the resulting literals. Most tests follow one path: bit-blast
 * a term, obtain its bits through the sink, pin the input bits by assumptions, solve, and compare
 * the output bits with a reference. The references are plain C++ functions, z3, cadical, or a
 * second clausifier built from scratch. A term has to be bit-blasted before its bits are
 * requested, and a model has to be read before the next solver call replaces it. The remaining
 * tests cover the caching and backtracking protocol, error reports, traces, termination and graph
 * size.
 */
#include "engine/theory/bv/aigwordclausifier.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/dpll/terminationtest.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/bv/wordclausifier.h"
#include "engine/theory/fp/fpbvcombination.h"
#include "engine/utils/logger.h"
#include "tests/engine/theory/bv/aigtestsinks.h"
#include "tests/engine/theory/bv/bvreference.h"

namespace drvk::bv {
namespace {

using namespace testing;
using dpll::Lit;
using Aig = AigWordClausifier::Aig;

// A clausifier in bit-blast mode 1 (Tseitin) or 2 (cut-based) over the SAT
// engine. Bits are read through make_bits, which works for every cached
// term.
struct Fixture {
  // The order of these members matters: the SAT engine and the clausifier take pointers into cfg,
  // the clausifier also takes one to mgr, and the sink points at sat. Construction runs top to
  // bottom and destruction bottom to top, so wc goes first while everything it refers to still
  // exists.
  Configuration cfg;
  TermManager mgr;
  DpllSolver sat{&cfg.dpll, nullptr};
  SatSink sink{&sat};
  std::unique_ptr<AigWordClausifier> wc;

  // The modes are written into cfg before the clausifier is created, so its constructor already
  // sees them; that is why wc is built in the body and not in an initializer. With `ite` true the
  // tests expect an if-then-else term to be defined by its arguments, and with the default false
  // it becomes a leaf.
  explicit Fixture(int mode, int div_mode = 0, bool ite = false) {
    cfg.theory.bv.bit_blast_mode = mode;
    cfg.theory.bv.div_by_zero_mode = div_mode;
    wc = std::make_unique<AigWordClausifier>(&mgr, &cfg.theory.bv, ite);
  }
  const Term_* var(const std::string& name, std::uint64_t w) {
    return mgr.make_named_variable(name, mgr.get_bv_type(w));
  }
  const Term_* boolvar(const std::string& name) {
    return mgr.make_named_variable(name, mgr.get_bool_type());
  }
  // Unlike get_bits, which only looks labels up, make_bits takes the sink and can label nodes, so
  // this call may add atoms and clauses. The term must already be cached; for one that is not,
  // make_bits throws.
  BvLitList bits(const Term_* t) {
    BvLitList out;
    EXPECT_TRUE(wc->make_bits(t, out, &sink));
    return out;
  }
  // Assumptions fixing `bits` to the low bits of `value`.
  static void fix(const BvLitList& bits, std::uint64_t value,
                  std::vector<Lit>& out) {
    // bits[0] is the least significant bit. For value 5 over three bits the literals are bits[0],
    // -bits[1] and bits[2]. A constant bit has no SAT variable behind it, so it must not reach
    // SatSink::lit, which subtracts 2 from the literal's magnitude.
    for (std::size_t i = 0; i < bits.size(); ++i) {
      const BvLit l = ((value >> i) & 1) != 0 ? bits[i] : -bits[i];
      if (l == l_true) continue;
      if (l == l_false) {
        // A constant bit that contradicts the wanted value cannot be expressed as an assumption.
        // Two opposite literals of variable 0 stand in for it, so the next solve with these
        // assumptions is unsatisfiable and the test notices the mismatch.
        out.push_back(Lit(0, false));
        out.push_back(Lit(0, true));
        continue;
      }
      out.push_back(SatSink::lit(l));
    }
  }
  // Reads the model of the latest successful solve, bit i of the list giving bit i of the number.
  // The list may hold at most 64 bits; the tests with wider terms build a bit string from the
  // literals instead.
  std::uint64_t model_value(const BvLitList& bits) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bits.size(); ++i)
      if (sink.value(bits[i])) v |= std::uint64_t{1} << i;
    return v;
  }
  // Whether the inputs fixed by `assume` force `out` to `value`.
  ::testing::AssertionResult forces(const std::vector<Lit>& assume,
                                    const BvLitList& out, std::uint64_t value) {
    // Two solver calls are needed. The first shows that the inputs are consistent and that the
    // model has the expected value; without it, contradictory clauses would make the second call
    // unsatisfiable and pass for a proof. The second asks for a model in which some output bit
    // differs, and there must be none.
    if (!sat.solve(assume)) return ::testing::AssertionFailure() << "unsat";
    const std::uint64_t got = model_value(out);
    if (got != value) return ::testing::AssertionFailure() << "model " << got;
    std::vector<Lit> other;
    // Each literal added here says that one output bit is wrong. For value 2 over two bits the
    // clause is {out[0], -out[1]}: bit 0 is set or bit 1 is clear. A constant bit that agrees with
    // the value cannot differ and adds no literal.
    for (std::size_t i = 0; i < out.size(); ++i) {
      const BvLit l = ((value >> i) & 1) != 0 ? -out[i] : out[i];
      if (l == l_true) return ::testing::AssertionSuccess();
      if (l != l_false) other.push_back(SatSink::lit(l));
    }
    // With every output bit constant and correct there is nothing left that could differ, so the
    // answer is known without a second solve.
    if (other.empty()) return ::testing::AssertionSuccess();
    // The clause may hold for this query only, as it contradicts the definition being tested. The
    // backtrack point removes it again, so later calls on the same solver start from the original
    // clauses. The differing value is read out before the pop.
    sat.push_backtrack_point();
    sat.add_clause_inplace(other, false, false);
    const bool open = sat.solve(assume);
    const std::uint64_t alt = open ? model_value(out) : 0;
    sat.pop_backtrack_point();
    if (open) return ::testing::AssertionFailure() << "also allows " << alt;
    return ::testing::AssertionSuccess();
  }
};

// Every binary operator at every width and input pair, in both conversions
// and both division-by-zero modes: the fixed inputs force the reference
// output of every operator (mode 1 leaves the results of a zero divisor
// open). The operators of one width share a clausifier, so one pair of
// solver calls checks them all.
TEST(AigWordClausifier, BinaryOperatorsExhaustive) {
  // Every operator of a width is built over the same x and y, so one assignment of the inputs
  // drives all of them. At width 8 that is 256 * 256 = 65536 input pairs with at most two solver
  // calls each, however many operators there are.
  const std::vector<BinOp> ops = binary_ops();
  for (int mode : {1, 2}) {
    for (int div = 0; div < 2; ++div) {
      for (unsigned w = 1; w <= 8; ++w) {
        Fixture f(mode, div);
        const Term_* x = f.var("x", w);
        const Term_* y = f.var("y", w);
        std::vector<const BinOp*> used;
        std::vector<BvLitList> outs;
        for (const BinOp& op : ops) {
          // The pass with division mode 1 repeats only the operators marked as dividing. If no
          // operator is left for a width there is nothing to compare, and the width is skipped
          // below.
          if (w > op.max_width || (div == 1 && !op.divides)) continue;
          const Term_* t = (f.mgr.*op.make)(x, y);
          f.wc->bit_blast_term(t);
          used.push_back(&op);
          outs.push_back(f.bits(t));
        }
        if (used.empty()) continue;
        const BvLitList bx = f.bits(x), by = f.bits(y);
        for (std::uint64_t a = 0; a <= mask(w); ++a) {
          for (std::uint64_t b = 0; b <= mask(w); ++b) {
            std::vector<Lit> assume;
            Fixture::fix(bx, a, assume);
            Fixture::fix(by, b, assume);
            // This one model supplies the outputs of all operators for the pair (a, b). It has to
            // be read completely in the loop below, before the second solve.
            ASSERT_TRUE(f.sat.solve(assume));
            // Some output bit differs from the reference: must be refuted.
            std::vector<Lit> differs;
            bool constant_differs = false;
            for (std::size_t k = 0; k < used.size(); ++k) {
              // The exemption covers the whole pair: for b == 0 in division mode 1 every operator
              // is passed over, `differs` stays empty and the loop moves on. Going on with an
              // empty clause would make the second solve unsatisfiable and prove nothing.
              if (div == 1 && b == 0) continue;
              const std::uint64_t want = used[k]->ref(w, a, b);
              ASSERT_EQ(f.model_value(outs[k]), want)
                  << used[k]->name << " mode=" << mode << " w=" << w
                  << " div=" << div << " a=" << a << " b=" << b;
              for (std::size_t i = 0; i < outs[k].size(); ++i) {
                const BvLit l =
                    ((want >> i) & 1) != 0 ? -outs[k][i] : outs[k][i];
                if (l == l_true) constant_differs = true;
                if (l != l_true && l != l_false)
                  differs.push_back(SatSink::lit(l));
              }
            }
            ASSERT_FALSE(constant_differs);
            if (differs.empty()) continue;
            // The clause is a disjunction over the output bits of all operators, so a single
            // unsatisfiable answer settles each of them. If the solver does find a model, the
            // message gives the mode, width and inputs but not the operator, which must then be
            // found by checking the operators one at a time.
            f.sat.push_backtrack_point();
            f.sat.add_clause_inplace(differs, false, false);
            const bool open = f.sat.solve(assume);
            f.sat.pop_backtrack_point();
            ASSERT_FALSE(open) << "mode=" << mode << " w=" << w
                               << " div=" << div << " a=" << a << " b=" << b;
          }
        }
      }
    }
  }
}

// Unary and indexed operators, if-then-else terms and Boolean connectives,
// for every input.
TEST(AigWordClausifier, UnaryTernaryAndBooleanOperators) {
  for (int mode : {1, 2}) {
    for (const UnaryOp& c : unary_ops()) {
      for (unsigned w = 1; w <= 8; ++w) {
        Fixture f(mode);
        const Term_* x = f.var("x", w);
        const Term_* t = c.make(f.mgr, x, w);
        f.wc->bit_blast_term(t);
        const BvLitList bx = f.bits(x), bt = f.bits(t);
        for (std::uint64_t a = 0; a <= mask(w); ++a) {
          std::vector<Lit> assume;
          Fixture::fix(bx, a, assume);
          ASSERT_TRUE(f.forces(assume, bt, c.ref(w, a)))
              << c.name << " mode=" << mode << " w=" << w << " a=" << a;
        }
      }
    }
    for (unsigned w = 1; w <= 4; ++w) {
      Fixture f(mode, 0, true);
      const Term_* c = f.boolvar("c");
      const Term_* x = f.var("x", w);
      const Term_* y = f.var("y", w);
      const Term_* t = f.mgr.make_term_ite(c, x, y);
      f.wc->bit_blast_term(t);
      const BvLitList bc = f.bits(c), bx = f.bits(x), by = f.bits(y),
                      bt = f.bits(t);
      // One counter runs through all inputs: the low w bits are a, the next w bits are b, and the
      // top bit is the condition, giving 2^(2w+1) rows. With w = 2 and v = 25, binary 1 10 01, a
      // is 1, b is 2 and the condition holds, so the term must equal 1.
      for (std::uint64_t v = 0; v < (std::uint64_t{2} << (2 * w)); ++v) {
        const std::uint64_t a = v & mask(w), b = (v >> w) & mask(w);
        std::vector<Lit> assume;
        Fixture::fix(bx, a, assume);
        Fixture::fix(by, b, assume);
        Fixture::fix(bc, v >> (2 * w), assume);
        ASSERT_TRUE(f.forces(assume, bt, (v >> (2 * w)) != 0 ? a : b));
      }
    }
    Fixture f(mode);
    const Term_* p = f.boolvar("p");
    const Term_* r = f.boolvar("r");
    // The lambdas capture nothing, so they convert to the plain function pointer `ref`. The entry
    // for negation ignores its second argument, which lets all four cases share one signature and
    // one loop.
    const struct {
      const Term_* t;
      bool (*ref)(bool, bool);
    } cases[] = {
        {f.mgr.make_not(p), [](bool a, bool) { return !a; }},
        {f.mgr.make_and(p, r), [](bool a, bool b) { return a && b; }},
        {f.mgr.make_or(p, r), [](bool a, bool b) { return a || b; }},
        {f.mgr.make_iff(p, r), [](bool a, bool b) { return a == b; }},
    };
    std::vector<BvLit> lits;
    // All connectives are clausified before the first solve, so their clauses coexist in one
    // engine and each is checked in the presence of the others.
    for (const auto& c : cases) lits.push_back(f.wc->bit_blast(c.t, &f.sink));
    const BvLitList bp = f.bits(p), br = f.bits(r);
    // Bit 0 of the row is p and bit 1 is r. Row 2 means p false and r true, where the four cases
    // must give true, false, true and false.
    for (int row = 0; row < 4; ++row) {
      for (std::size_t i = 0; i < lits.size(); ++i) {
        std::vector<Lit> assume;
        Fixture::fix(bp, row & 1, assume);
        Fixture::fix(br, row >> 1, assume);
        EXPECT_TRUE(f.forces(assume, BvLitList{lits[i]},
                             cases[i].ref(row & 1, row >> 1)))
            << cases[i].t->to_shallow_str() << " row " << row;
      }
    }
  }
}

// Atoms that fold to a constant touch no sink; a proxy labels the root
// node, and a second clausification ties the proxy to its own label.
TEST(AigWordClausifier, ClausifyingAtoms) {
  for (int mode : {1, 2}) {
    Fixture f(mode);
    const Term_* x = f.var("x", 3);
    EXPECT_EQ(f.wc->bit_blast(f.mgr.make_equal(x, x), &f.sink), l_true);
    EXPECT_EQ(f.wc->bit_blast(f.mgr.make_bv_ult(x, x), &f.sink), l_false);
    EXPECT_EQ(f.wc->bit_blast(f.mgr.get_false_term(), &f.sink), l_false);
    // The three counters never go down, so a sum of zero shows that each of them is still zero.
    // This has to be checked before anything in this test needs a label.
    EXPECT_EQ(f.sink.proxy_asks + f.sink.atoms + f.sink.clauses, 0);

    // Fresh inputs are numbered from 2 in bit order; before any
    // clausification their bits have no literal.
    EXPECT_EQ(f.wc->aig2str(f.wc->bit_blast(x)), "v2");
    // For a leaf that is cached but not yet labelled, get_bits succeeds and reports l_undef for
    // each bit. A caller therefore has to look at the literals as well as at the return value.
    BvLitList got;
    ASSERT_TRUE(f.wc->get_bits(x, got));
    EXPECT_EQ(got, (BvLitList{l_undef, l_undef, l_undef}));
    // 5 is binary 101, so bits 0 and 2 are true and bit 1 is false. No clause is needed for this,
    // because the bits of a numeral are the constant nodes themselves.
    const Term_* five = f.mgr.make_bv_number(5, 3);
    f.wc->bit_blast_term(five);
    ASSERT_TRUE(f.wc->get_bits(five, got));
    EXPECT_EQ(got, (BvLitList{l_true, l_false, l_true}));
    if (mode == 1) {
      // A label of the constant node is not one of FALSE, its complement:
      // a Tseitin cone that reaches TRUE as a leaf labels it.
      f.wc->push_backtrack_point();
      // The graph for p is made by hand and put into the cache in place of a fresh input.
      // aig_nosimpl_and keeps the TRUE child, which the rewriting constructor would fold away, so
      // converting p really meets the constant as a leaf.
      AigManager* m = f.wc->get_aig_manager();
      const Term_* p = f.boolvar("p");
      f.wc->add_to_cache(
          p, f.wc->new_AigList(AigWordClausifier::AigList{
                 m->aig_nosimpl_and(m->aig_var(100), m->aig_true())}));
      f.wc->bit_blast(p, &f.sink);
      ASSERT_TRUE(f.wc->get_bits(five, got));
      // Bits 0 and 2 of the numeral are the same TRUE node and therefore share its new label,
      // while bit 1 is the complemented node and must still read as l_false. The pop that follows
      // drops the label again.
      EXPECT_GE(got[0], 2);
      EXPECT_EQ(got[1], l_false);
      EXPECT_EQ(got[2], got[0]);
      f.wc->pop_backtrack_point();
    }
    const Term_* y = f.var("y", 3);
    const Term_* sum = f.mgr.make_bv_add(x, y);
    f.wc->bit_blast_term(sum);
    // Here get_bits returns false, in contrast to the unlabelled leaf above: the nodes of the sum
    // have not been converted, so there are no literals to give.
    EXPECT_FALSE(f.wc->get_bits(sum, got));
    const std::size_t len = f.wc->trail_size();
    f.wc->bit_blast_term(sum);
    // Bit-blasting a term that is already cached still records one trail entry. Calls and
    // retractions can then be paired one to one, even when a call had no new work to do.
    EXPECT_EQ(f.wc->trail_size(), len + 1);

    // A literal v stands for SAT variable v - 2, so proxy 9 needs variable 7 to exist. The ten
    // variables are made directly in the engine and not through the sink, which guarantees that
    // and leaves the sink's atom counter alone.
    for (int i = 0; i < 10; ++i) f.sat.new_var();
    f.sink.proxy = 9;
    f.sink.keep = true;
    const Term_* atom = f.mgr.make_bv_ule(sum, y);
    // The first time the proxy labels the root node: no linking clauses.
    EXPECT_EQ(f.wc->bit_blast(atom, &f.sink), 9);
    // Two things are checked over the clauses: none of them is a link of the form {-l, l}, and at
    // least one mentions variable 9. Together they show that the proxy itself serves as the root's
    // label and is not a second name joined to one.
    bool defines = false;
    for (const auto& c : f.sink.kept) {
      EXPECT_FALSE(c.size() == 2 && c[0] == -c[1]);
      for (BvLit l : c) defines = defines || std::abs(l) == 9;
    }
    EXPECT_TRUE(defines);
    f.sink.kept.clear();
    EXPECT_EQ(f.wc->bit_blast(atom, &f.sink), 9);
    // On the second call the root already has label 9 and the proxy is 9 again. The equivalence of
    // proxy and label is still written out, one clause for each direction, and with equal literals
    // both come out as {-9, 9}.
    EXPECT_EQ(f.sink.kept, (std::vector<BvLitList>{{-9, 9}, {-9, 9}}));
    f.sink.proxy = l_undef;
    // The labels of the inputs are now known.
    ASSERT_TRUE(f.wc->get_bits(y, got));
    for (BvLit l : got) EXPECT_GE(std::abs(l), 2);
  }
}

// Theory equalities: the same term on both sides is a unit clause, two
// different numerals cannot be equal, and otherwise the literal is
// equivalent to the equality.
TEST(AigWordClausifier, TheoryEquality) {
  for (int mode : {1, 2}) {
    Fixture f(mode);
    f.sink.keep = true;
    const Term_* x = f.var("x", 3);
    const Term_* y = f.var("y", 3);
    // The caller supplies the literal that is to stand for the equality, so it is created in the
    // sink before the call.
    const BvLit l = f.sink.new_atom();
    ASSERT_TRUE(f.wc->bit_blast_theory_eq(l, x, x, &f.sink));
    EXPECT_EQ(f.sink.kept, (std::vector<BvLitList>{{l}}));
    // The result false reports that the two sides can never be equal. The caller has to handle
    // that case itself, which is why the return value is asserted throughout this test.
    EXPECT_FALSE(f.wc->bit_blast_theory_eq(
        l, f.mgr.make_bv_number(1, 3), f.mgr.make_bv_number(2, 3), &f.sink));
    const BvLit m = f.sink.new_atom();
    ASSERT_TRUE(f.wc->bit_blast_theory_eq(m, x, y, &f.sink));
    // Again, now that the equality node has a label.
    const BvLit k = f.sink.new_atom();
    // The sides are swapped on purpose: y = x has to end up with the same meaning as x = y
    // although it is tied to another literal.
    ASSERT_TRUE(f.wc->bit_blast_theory_eq(k, y, x, &f.sink));
    const BvLitList bx = f.bits(x), by = f.bits(y);
    for (std::uint64_t a = 0; a < 8; ++a) {
      for (std::uint64_t b = 0; b < 8; ++b) {
        std::vector<Lit> assume;
        Fixture::fix(bx, a, assume);
        Fixture::fix(by, b, assume);
        // Reading {m, k} as a two-bit number tests both literals at once: 3 means both are true
        // and 0 means both are false. A state where only one of them followed the equality would
        // read as 1 or 2 and fail.
        ASSERT_TRUE(f.forces(assume, BvLitList{m, k}, a == b ? 3 : 0));
      }
    }
  }
}

// Imposed bits: a leaf takes them as the labels of its inputs; a compound
// term, cached or not, keeps its definition and is tied to them.
TEST(AigWordClausifier, SetBitsAndCopies) {
  for (int mode : {1, 2}) {
    Fixture f(mode);
    const Term_* x = f.var("x", 3);
    const Term_* y = f.var("y", 3);
    const Term_* sum = f.mgr.make_bv_add(x, y);
    const Term_* diff = f.mgr.make_bv_sub(x, y);
    // Only the difference is bit-blasted in advance. set_bits is thus tried on a cached compound
    // term and on the sum, which it meets for the first time.
    f.wc->bit_blast_term(diff);
    BvLitList s_bits, d_bits;
    // These atoms are fresh and appear in no clause yet. Unless set_bits ties them to the terms,
    // the solver could give them any value and the checks below would find a second solution.
    for (int i = 0; i < 3; ++i) s_bits.push_back(f.sink.new_atom());
    for (int i = 0; i < 3; ++i) d_bits.push_back(f.sink.new_atom());
    f.wc->set_bits(sum, &f.sink, s_bits);
    f.wc->set_bits(diff, &f.sink, d_bits);
    const BvLitList bx = f.bits(x), by = f.bits(y);
    for (std::uint64_t a = 0; a < 8; ++a) {
      for (std::uint64_t b = 0; b < 8; ++b) {
        std::vector<Lit> assume;
        Fixture::fix(bx, a, assume);
        Fixture::fix(by, b, assume);
        // The masks reduce the 64-bit result to three bits, which also covers a negative
        // difference: 1 - 3 wraps around in 64 bits and leaves 6, the same as the three-bit
        // result.
        ASSERT_TRUE(f.forces(assume, s_bits, (a + b) & 7));
        ASSERT_TRUE(f.forces(assume, d_bits, (a - b) & 7));
      }
    }
    const Term_* leaf = f.var("v", 3);
    f.wc->set_bits(leaf, &f.sink, s_bits);
    BvLitList got;
    ASSERT_TRUE(f.wc->get_bits(leaf, got));
    EXPECT_EQ(got, s_bits);
    // The number of imposed bits must match the width of the term: one literal for a three-bit
    // variable is refused.
    EXPECT_THROW(f.wc->set_bits(leaf, &f.sink, BvLitList{l_true}), Exception);
    const Term_* n = f.mgr.make_named_variable("n", f.mgr.get_int_type());
    try {
      f.wc->set_bits(n, &f.sink, BvLitList{l_true});
      FAIL() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.get_msg(), "not supported! " + n->to_shallow_str());
    }
    BvLitList out;
    // A term that was never bit-blasted has no cached graph, so make_bits throws here and does not
    // create one on demand.
    EXPECT_THROW(f.wc->make_bits(f.var("fresh", 2), out, &f.sink), Exception);
  }
}

// Retraction undoes cached terms, backtrack points undo labels: after a
// pop the nodes labelled since the push are clausified again.
TEST(AigWordClausifier, Backtracking) {
  Fixture f(1);
  const Term_* x = f.var("x", 4);
  const Term_* y = f.var("y", 4);
  const Term_* z = f.var("z", 4);
  const Term_* a0 = f.mgr.make_bv_ult(x, y);
  f.wc->bit_blast(a0, &f.sink);
  f.wc->push_backtrack_point();
  const Term_* sum = f.mgr.make_bv_add(x, z);
  const Term_* a = f.mgr.make_equal(sum, y);
  const Term_* b = f.mgr.make_bv_ule(z, x);
  // Only the difference in the atom counter matters. It gives the number of labels that converting
  // `a` needed beyond those `a0` had already made, and the same number is expected again after the
  // pop.
  const int before_a = f.sink.atoms;
  f.wc->bit_blast(a, &f.sink);
  const int atoms_a = f.sink.atoms - before_a;
  f.wc->bit_blast(b, &f.sink);
  // Retraction removes the latest entry, b, from the cache and leaves what was told before it.
  // Since b uses x and z, this also shows that subterms shared with the earlier atom `a` survive.
  f.wc->retract_upto(b);
  EXPECT_FALSE(f.wc->is_cached(b));
  for (const Term_* t : {a0, a, sum, x, z}) EXPECT_TRUE(f.wc->is_cached(t));
  f.wc->pop_backtrack_point();
  EXPECT_TRUE(f.wc->is_cached(a));
  const int before = f.sink.atoms;
  // The pop left `a` cached but removed the labels made since the push. Converting it again must
  // therefore create exactly as many atoms as the first time, and a further call must create none.
  f.wc->bit_blast(a, &f.sink);
  EXPECT_EQ(f.sink.atoms - before, atoms_a);
  f.wc->bit_blast(a, &f.sink);
  EXPECT_EQ(f.sink.atoms - before, atoms_a);
  // The inputs of x and y were labelled before the push and keep them.
  BvLitList bx;
  ASSERT_TRUE(f.wc->get_bits(x, bx));
  for (BvLit l : bx) EXPECT_NE(l, l_undef);

  // Breaches of the protocol raise errors and change nothing.
  const std::size_t len = f.wc->trail_size();
  EXPECT_THROW(f.wc->retract_upto(f.mgr.make_bv_neg(z)), Exception);
  EXPECT_THROW(f.wc->pop_backtrack_point(), Exception);
  EXPECT_EQ(f.wc->trail_size(), len);
  // A null argument retracts everything, down to an empty trail, including the terms told before
  // the push.
  f.wc->retract_upto(nullptr);
  EXPECT_EQ(f.wc->trail_size(), 0u);
  EXPECT_FALSE(f.wc->is_cached(a0));
}

// Leaves get free bits without their arguments; an unsupported term raises
// the error, logged under this clausifier's prefix, and what was cached
// stays usable.
TEST(AigWordClausifier, LeavesAndUnsupportedTerms) {
  Fixture f(2, 0, true);
  const Term_* c = f.boolvar("c");
  const Term_* x = f.var("x", 4);
  const Term_* y = f.var("y", 4);
  EXPECT_TRUE(f.wc->is_terminal(f.mgr.make_term_ite(c, x, y)));
  EXPECT_FALSE(f.wc->is_terminal(f.mgr.make_bv_add(x, y)));
  // In this second fixture the if-then-else flag is off. The term is then a leaf with free bits,
  // and its condition is never visited, so it must not appear in the cache.
  Fixture g(1);
  const Term_* gx = g.var("x", 4);
  const Term_* read = g.mgr.make_term_ite(g.boolvar("c"), gx, g.var("y", 4));
  g.wc->bit_blast(g.mgr.make_equal(read, gx), &g.sink);
  EXPECT_TRUE(g.wc->is_cached(read));
  EXPECT_FALSE(g.wc->is_cached(g.boolvar("c")));

  const Term_* n = f.mgr.make_named_variable("n", f.mgr.get_int_type());
  std::ostringstream log;
  Logger logger;
  logger.set_stream(&log);
  logger.set_verbosity(1);
  logger.enable_section("BV");
  f.wc->set_logger(&logger);
  // x is cached before the failing call. That gives the test something to check afterwards, namely
  // that the error does not throw away earlier work.
  f.wc->bit_blast_term(x);
  try {
    f.wc->bit_blast(f.mgr.make_equal(n, n), &f.sink);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.get_msg(), "not supported! " + n->to_shallow_str());
  }
  EXPECT_NE(log.str().find("BV:AIG Word clausifier - Trying to bitblast the "
                           "unsuported term "),
            std::string::npos);
  EXPECT_NE(log.str().find(" number:0 function:0 bv:0 bool:0"),
            std::string::npos);
  EXPECT_TRUE(f.wc->is_cached(x));
  // The clausifier must still be usable after the exception: a new atom over x and y gets a proper
  // literal, whose magnitude is at least 2, and not a constant.
  EXPECT_GE(std::abs(f.wc->bit_blast(f.mgr.make_bv_ule(x, y), &f.sink)), 2);
}

// The encoders' and helpers' traces at levels 3 and 4, per term; a right
// shift writes "word_sr " whatever its amount.
TEST(AigWordClausifier, EncoderTraces) {
  using Make = const Term_* (*)(TermManager&, const Term_*, const Term_*);
  // Each entry holds a term constructor with the fragments its log must contain and those it must
  // not. The fragments depend on the operand width of 4 used below: "stage = 3" and "width: 4
  // dividend: " would have to change along with it.
  const struct {
    const char* name;
    Make make;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  } cases[] = {
      {"and",
       [](TermManager& m, const Term_* x, const Term_* y) {
         return m.make_bv_and(x, y);
       },
       {"word_and B..", "word_and ", " & "},
       {}},
      {"add",
       [](TermManager& m, const Term_* x, const Term_* y) {
         return m.make_bv_add(x, y);
       },
       {"word_add B..", "word_add \n", "full adder ", " + "},
       {}},
      {"neg",
       [](TermManager& m, const Term_* x, const Term_*) {
         return m.make_bv_neg(x);
       },
       {"word_neg B..", "word_neg \n", "word_add \n"},
       {}},
      {"ule",
       [](TermManager& m, const Term_* x, const Term_* y) {
         return m.make_bv_ule(x, y);
       },
       {"word_ule B..", "word_ule \n", " <=u "},
       {}},
      {"ult",
       [](TermManager& m, const Term_* x, const Term_* y) {
         return m.make_bv_ult(x, y);
       },
       {"word ult ", "wordt ult ", " < "},
       {}},
      {"slt",
       [](TermManager& m, const Term_* x, const Term_* y) {
         return m.make_bv_slt(x, y);
       },
       {"word_slt ", " <s ", "wordt ult "},
       {}},
      {"udiv",
       [](TermManager& m, const Term_* x, const Term_* y) {
         return m.make_bv_udiv(x, y);
       },
       {"word_udiv ", " /u ", "stage = 0", "stage = 3", "word_and ",
        "Final unsigned quotient = ", "Final unsigned remainder = "},
       {"Final signed"}},
      {"sdiv",
       [](TermManager& m, const Term_* x, const Term_* y) {
         return m.make_bv_sdiv(x, y);
       },
       {"word_sdiv B..",
        "width: 4 dividend: ", "(4)-divisor:", "word_sdiv simple ",
        "Final signed quotient = ", "Final signed remainder = "},
       {}},
      {"lshr",
       [](TermManager& m, const Term_* x, const Term_* y) {
         return m.make_bv_lshr(x, y);
       },
       {"word_lsr..", "word_sr "},
       {}},
      {"lshr by a numeral",
       [](TermManager& m, const Term_* x, const Term_*) {
         return m.make_bv_lshr(x, m.make_bv_number(QNumber(1), 4));
       },
       {"word_lsr..", "word_sr "},
       {}},
  };
  for (const auto& c : cases) {
    // Each case gets its own clausifier and its own log. With a shared one, a fragment written for
    // an earlier term could satisfy a later case, or break an `absent` check.
    Fixture f(2);
    std::ostringstream log;
    Logger logger;
    logger.set_stream(&log);
    logger.set_verbosity(4);
    logger.enable_section("BV");
    f.wc->set_logger(&logger);
    f.wc->bit_blast_term(c.make(f.mgr, f.var("x", 4), f.var("y", 4)));
    for (const char* text : c.present)
      EXPECT_NE(log.str().find(text), std::string::npos)
          << c.name << ": " << text;
    for (const char* text : c.absent)
      EXPECT_EQ(log.str().find(text), std::string::npos)
          << c.name << ": " << text;
  }
}

// Floating-point leaves: without a combination they are collected for the
// floating-point solver; with one, their inputs take its literals.
TEST(AigWordClausifier, FloatingPointLeaves) {
  // A stub that records the terms it is told about and answers get_bits with a prepared list,
  // whatever term is asked for. It is created before the fixture and therefore outlives the
  // clausifier that keeps a pointer to it.
  struct Combination : FpBvCombination {
    std::vector<const Term_*> told;
    BvLitList lits;
    void tell_term(const Term_* t) override { told.push_back(t); }
    void get_bits(const Term_*, BvLitList& out) override { out = lits; }
    void retract_term(const Term_*) override {}
    void push_backtrack_point() override {}
    void pop_backtrack_point() override {}
  } comb;
  Fixture f(1);
  const Term_* rm =
      f.mgr.make_named_variable("rm", f.mgr.get_fprounding_type());
  const Term_* h = f.mgr.make_named_variable("h", f.mgr.get_fp_type(5, 10));
  std::vector<const Term_*> got;
  EXPECT_FALSE(f.wc->get_new_fp_terms(got));
  f.wc->bit_blast_term(f.mgr.make_fp_to_sbv(4, rm, h));
  // The rounding mode and the number are the two leaves of the conversion, hence two terms.
  // Fetching hands them over once, so the next call reports nothing new.
  ASSERT_TRUE(f.wc->get_new_fp_terms(got));
  EXPECT_EQ(got.size(), 2u);
  EXPECT_FALSE(f.wc->get_new_fp_terms(got));
  const Term_* g = f.mgr.make_named_variable("g", f.mgr.get_fp_type(5, 10));
  // A binary16 value has 1 sign, 5 exponent and 10 fraction bits, so the combination must provide
  // 16 literals for g.
  for (int i = 0; i < 16; ++i) comb.lits.push_back(f.sink.new_atom());
  f.wc->set_fp_combination(&comb);
  f.wc->bit_blast_term(g);
  EXPECT_EQ(comb.told, std::vector<const Term_*>{g});
  BvLitList bits;
  ASSERT_TRUE(f.wc->get_bits(g, bits));
  EXPECT_EQ(bits, comb.lits);
  EXPECT_FALSE(f.wc->get_new_fp_terms(got));
}

// The termination test stops a long bit-blast; what was cached stays.
TEST(AigWordClausifier, TerminationStopsTheWalk) {
  struct StopAfter : TerminationTest {
    // The counter is mutable because the test is called through a const operator. Starting from
    // 50, the first 50 calls pass and the 51st brings it to -1 and throws.
    mutable int left = 50;
    void operator()() const override {
      if (--left < 0) throw terminated("stop");
    }
  } stop;
  Fixture f(2);
  f.wc->set_termination_test(&stop);
  const Term_* x = f.var("x", 32);
  const Term_* y = f.var("y", 32);
  // A 32-bit product under a division is large enough to use up the 50 calls before the walk ends.
  // x, finished early, must remain cached, whereas the quotient t, which was not completed, must
  // not be.
  const Term_* t = f.mgr.make_bv_udiv(f.mgr.make_bv_mul(x, y), y);
  EXPECT_THROW(f.wc->bit_blast(f.mgr.make_equal(t, x), &f.sink),
               TerminationTest::terminated);
  EXPECT_TRUE(f.wc->is_cached(x));
  EXPECT_FALSE(f.wc->is_cached(t));
}

// The restoring divider is quadratic in the width: doubling the width
// about quadruples the graph and the SAT variables of its clauses (the
// ratio nears 4 from above as the folded edge rows weigh less).
TEST(AigWordClausifier, DividerSizeIsQuadraticInTheWidth) {
  double prev_nodes = 0, prev_vars = 0;
  for (std::uint64_t w : {16, 32, 64, 128}) {
    Fixture f(1);
    const Term_* x = f.var("x", w);
    const Term_* y = f.var("y", w);
    f.wc->bit_blast(f.mgr.make_equal(x, f.mgr.make_bv_udiv(x, y)), &f.sink);
    // Both sizes are held as doubles because they are compared with scaled bounds. At width 16 the
    // first bound allows 20 * 256 = 5120 nodes.
    const double nodes = f.wc->get_aig_manager()->get_num_nodes();
    const double vars = f.sat.next_var();
    EXPECT_LE(nodes, 20.0 * w * w) << w;
    EXPECT_LE(vars, nodes + 1) << w;
    // The first width has no predecessor. After that, the factor 4.4 leaves a margin over the
    // exact 4 that doubling the width gives a quadratic size; cubic growth, with a factor of 8,
    // would fail clearly.
    if (prev_nodes > 0) {
      EXPECT_LE(nodes, 4.4 * prev_nodes) << w;
      EXPECT_LE(vars, 4.4 * prev_vars) << w;
    }
    prev_nodes = nodes;
    prev_vars = vars;
  }
}

}  // namespace
}  // namespace drvk::bv

namespace drvk::bv {
namespace {

using namespace testing;
using dpll::Lit;

// Random terms mixing the operators at wide widths, evaluated through the
// clauses at random inputs, give z3's value in both conversions.
TEST(AigWordClausifier, RandomTermsAgreeWithZ3) {
  if (std::system("z3 -version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "z3 is not installed";
  // The fixed seed makes a failure repeatable. The generator is shared by both modes and all
  // widths, so changing the number of draws in one of them alters the terms of those that follow.
  std::mt19937_64 rng(13);
  std::string script = "(set-logic QF_BV)\n";
  int queries = 0;
  for (int mode : {1, 2}) {
    for (unsigned w : {13u, 64u, 65u}) {
      Fixture f(mode);
      RandomTerms gen{f.mgr, w, rng, {}};
      std::string decls;
      std::vector<BvLitList> vbits;
      for (int i = 0; i < 3; ++i) {
        gen.vars.push_back(f.var("x" + std::to_string(i), w));
        f.wc->bit_blast_term(gen.vars.back());
        vbits.push_back(f.bits(gen.vars.back()));
        decls += "(declare-fun x" + std::to_string(i) + " () (_ BitVec " +
                 std::to_string(w) + "))\n";
      }
      // The same variable names come back at another width and in the other mode. The reset
      // removes the old declarations, which z3 would otherwise reject as duplicates.
      script += "(reset)\n(set-logic QF_BV)\n" + decls;
      for (int n = 0; n < 3; ++n) {
        auto [t, text] = gen.make(w > 16 ? 3 : 4);
        f.wc->bit_blast_term(t);
        const BvLitList bt = f.bits(t);
        for (int s = 0; s < 3; ++s) {
          std::vector<Lit> assume;
          std::string fixes;
          for (std::size_t i = 0; i < gen.vars.size(); ++i) {
            // The text has the most significant bit first while the literal lists start with the
            // least significant one, hence the index w - 1 - j. At width 13, bit 0 is b[12].
            const std::string b = gen.random_bits(w);
            for (unsigned j = 0; j < w; ++j) {
              const BvLit l = b[w - 1 - j] == '1' ? vbits[i][j] : -vbits[i][j];
              assume.push_back(SatSink::lit(l));
            }
            fixes += "(assert (= x" + std::to_string(i) + " #b" + b + "))\n";
          }
          ASSERT_TRUE(f.sat.solve(assume));
          const std::string value =
              gen.bits_text(bt, [&](BvLit l) { return f.sink.value(l); });
          // z3 is asked whether the term can differ from our value under the same inputs, so
          // "unsat" is agreement. The push and pop keep the inputs of one query from meeting those
          // of the next.
          script += "(push 1)\n" + fixes + "(assert (distinct " + text + " " +
                    value + "))\n(check-sat)\n(pop 1)\n";
          ++queries;
        }
      }
    }
  }
  const std::vector<std::string> answers = run_z3(script);
  // The answers are matched to the queries by position. The count is checked first, because one
  // missing answer would shift all the later ones.
  ASSERT_EQ(answers.size(), static_cast<std::size_t>(queries));
  for (std::size_t i = 0; i < answers.size(); ++i)
    EXPECT_EQ(answers[i], "unsat") << "query " << i;
}

// Random atoms get z3's sat/unsat answer, and our models satisfy them
// according to z3.
TEST(AigWordClausifier, RandomAtomsAgreeWithZ3) {
  if (std::system("z3 -version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "z3 is not installed";
  std::mt19937_64 rng(5);
  const unsigned w = 6;
  std::string script = "(set-logic QF_BV)\n";
  // Holds z3's expected answers in the order of the check-sat commands. Every block added to the
  // script has to append exactly one entry here.
  std::vector<std::string> expected;
  static const struct {
    const char* name;
    const Term_* (TermManager::*make)(const Term_*, const Term_*);
  } preds[] = {{"bvult", &TermManager::make_bv_ult},
               {"bvule", &TermManager::make_bv_ule},
               {"bvslt", &TermManager::make_bv_slt},
               {"bvsle", &TermManager::make_bv_sle},
               {"=", &TermManager::make_equal}};
  for (int mode : {1, 2}) {
    Fixture f(mode);
    RandomTerms gen{f.mgr, w, rng, {}};
    std::vector<BvLitList> vbits;
    script += "(reset)\n(set-logic QF_BV)\n";
    for (int i = 0; i < 3; ++i) {
      gen.vars.push_back(f.var("x" + std::to_string(i), w));
      f.wc->bit_blast_term(gen.vars.back());
      vbits.push_back(f.bits(gen.vars.back()));
      script += "(declare-fun x" + std::to_string(i) + " () (_ BitVec 6))\n";
    }
    for (int n = 0; n < 30; ++n) {
      const auto& p = preds[rng() % 5];
      auto a = gen.make(2);
      auto b = gen.make(2);
      const Term_* atom = (f.mgr.*p.make)(a.first, b.first);
      const std::string text =
          std::string("(") + p.name + " " + a.second + " " + b.second + ")";
      const BvLit l = f.wc->bit_blast(atom, &f.sink);
      // A constant has no SAT variable and cannot be assumed, so its answer is taken directly. Any
      // other literal is only assumed, never added as a clause, so the atoms do not constrain one
      // another.
      if (l == l_false) {
        expected.push_back("unsat");
      } else if (l == l_true) {
        expected.push_back("sat");
      } else {
        expected.push_back(f.sat.solve({SatSink::lit(l)}) ? "sat" : "unsat");
      }
      script += "(push 1)\n(assert " + text + ")\n(check-sat)\n(pop 1)\n";
      // The second query pins the variables to our model and asks z3 whether the atom holds there.
      // When the atom folded to l_true no solve took place, so there is no model belonging to it
      // and this step is left out.
      if (expected.back() == "sat" && l != l_true) {
        script += "(push 1)\n";
        for (std::size_t i = 0; i < gen.vars.size(); ++i) {
          const std::string v =
              gen.bits_text(vbits[i], [&](BvLit x) { return f.sink.value(x); });
          script += "(assert (= x" + std::to_string(i) + " " + v + "))\n";
        }
        script += "(assert " + text + ")\n(check-sat)\n(pop 1)\n";
        expected.push_back("sat");
      }
    }
  }
  EXPECT_EQ(run_z3(script), expected);
}

// Random push / bit-blast / retract / pop sequences, with the SAT engine
// pushed and popped in step: the atoms still told answer like a fresh
// bit-blasting of them, under random inputs.
TEST(AigWordClausifier, RandomBacktrackingSequences) {
  for (int mode : {1, 2}) {
    std::mt19937_64 rng(3 + mode);
    const unsigned w = 4;
    Fixture f(mode);
    RandomTerms gen{f.mgr, w, rng, {}};
    std::vector<BvLitList> vbits;
    // The variables get their labels before the first push. They therefore survive every pop, and
    // vbits can be used to pin the inputs through the whole sequence.
    for (int i = 0; i < 3; ++i) {
      gen.vars.push_back(f.var("x" + std::to_string(i), w));
      f.wc->bit_blast_term(gen.vars.back());
      vbits.push_back(f.bits(gen.vars.back()));
    }
    // One list of atoms per open backtrack level, in the order told. The base level at index 0 is
    // never removed, so back() always exists.
    std::vector<std::vector<std::pair<const Term_*, BvLit>>> levels(1);
    for (int step = 0; step < 100; ++step) {
      const unsigned op = rng() % 8;
      if (op == 0) {
        // The clausifier and the engine must move together. If only the engine popped, the
        // clausifier would go on using labels whose defining clauses are gone.
        f.wc->push_backtrack_point();
        f.sat.push_backtrack_point();
        levels.emplace_back();
      } else if (op == 1 && levels.size() > 1) {
        f.wc->pop_backtrack_point();
        f.sat.pop_backtrack_point();
        levels.pop_back();
      } else if (op == 2 && !levels.back().empty()) {
        // Only the latest atom of the current level is retracted, so a retraction never reaches
        // back across a push. When the level is empty, or when there is no level to pop, the step
        // adds a new atom instead.
        f.wc->retract_upto(levels.back().back().first);
        levels.back().pop_back();
      } else {
        auto a = gen.make(2);
        auto b = gen.make(2);
        const Term_* atom = rng() % 2 ? f.mgr.make_bv_ult(a.first, b.first)
                                      : f.mgr.make_equal(a.first, b.first);
        levels.back().push_back({atom, f.wc->bit_blast(atom, &f.sink)});
      }
      std::vector<std::pair<const Term_*, BvLit>> told;
      for (const auto& l : levels) told.insert(told.end(), l.begin(), l.end());
      // The same atoms bit-blasted afresh give the reference answers.
      struct {
        Configuration cfg;
        DpllSolver sat{&cfg.dpll, nullptr};
        SatSink sink{&sat};
      } fresh;
      // The mode must be set before the second clausifier is created. It shares the term manager,
      // so it receives the very same terms, but its graph, labels and SAT engine are its own.
      fresh.cfg.theory.bv.bit_blast_mode = mode;
      AigWordClausifier fwc(&f.mgr, &fresh.cfg.theory.bv, false);
      std::vector<BvLit> ref;
      for (const auto& [atom, lit] : told)
        ref.push_back(fwc.bit_blast(atom, &fresh.sink));
      std::vector<BvLitList> fbits;
      for (const Term_* v : gen.vars) {
        // A variable may occur in none of the atoms still told, in which case nothing has cached
        // it yet and make_bits would throw.
        fwc.bit_blast_term(v);
        fbits.emplace_back();
        fwc.make_bits(v, fbits.back(), &fresh.sink);
      }
      for (int sample = 0; sample < 2; ++sample) {
        std::vector<Lit> assume, fassume;
        for (std::size_t i = 0; i < gen.vars.size(); ++i) {
          // The same random value goes to both engines through their separate literals, so that
          // their answers can be compared atom by atom.
          const std::uint64_t v = rng() & mask(w);
          Fixture::fix(vbits[i], v, assume);
          Fixture::fix(fbits[i], v, fassume);
        }
        ASSERT_TRUE(fresh.sat.solve(fassume));
        std::uint64_t want = 0;
        BvLitList lits;
        for (std::size_t k = 0; k < told.size(); ++k) {
          if (fresh.sink.value(ref[k])) want |= std::uint64_t{1} << k;
          lits.push_back(told[k].second);
        }
        ASSERT_TRUE(f.forces(assume, lits, want))
            << "mode " << mode << " step " << step;
      }
    }
  }
}

}  // namespace
}  // namespace drvk::bv

namespace drvk::bv {
namespace {

using namespace testing;
using dpll::Lit;

// Conversions of the finite binary16 values to signed and unsigned integers
// of several widths, under each constant rounding mode and a rounding-mode
// variable, against the exact reference, in both conversions.
TEST(AigWordClausifier, FloatToIntegerConversions) {
  for (int cmode : {1, 2}) {
    Fixture f(cmode);
    const Term_* x = f.mgr.make_named_variable("h", f.mgr.get_fp_type(5, 10));
    const Term_* rmv =
        f.mgr.make_named_variable("rm", f.mgr.get_fprounding_type());
    // The position in this array serves as the mode number throughout the test: round_half takes
    // it, and the same number is pinned as the bit pattern of the rounding-mode variable.
    // Reordering the entries would break both uses.
    const Term_* modes[4] = {
        f.mgr.make_fprounding_even(), f.mgr.make_fprounding_zero(),
        f.mgr.make_fprounding_plus_inf(), f.mgr.make_fprounding_minus_inf()};
    struct Conv {
      BvLitList bits;
      int mode;  // -1: the rounding-mode variable
      unsigned w;
      bool is_signed;
    };
    std::vector<Conv> convs;
    // Three widths, two signs and five rounding choices make 30 conversions of the same x, all
    // answered by one solve per input pattern.
    for (unsigned w : {4u, 8u, 12u}) {
      for (bool s : {true, false}) {
        for (int mode = -1; mode < 4; ++mode) {
          const Term_* rm = mode < 0 ? rmv : modes[mode];
          const Term_* t = s ? f.mgr.make_fp_to_sbv(w, rm, x)
                             : f.mgr.make_fp_to_ubv(w, rm, x);
          f.wc->bit_blast_term(t);
          convs.push_back({f.bits(t), mode, w, s});
        }
      }
    }
    const BvLitList bx = f.bits(x), brm = f.bits(rmv);
    std::mt19937 rng(7);
    int checked = 0;
    for (std::uint32_t p = 0; p < 65536; ++p) {
      // An exponent field of 31 marks infinities and NaNs, which have no integer value to compare
      // with.
      if (((p >> 10) & 31) == 31) continue;
      // Subnormals and the values next to 0 and 1 dense, others sampled.
      const std::uint32_t mag = p & 0x7fff;
      // The sign is masked off, so both signs are treated alike. Below 0x0400 this keeps 11
      // magnitudes, the multiples of 128 and 1 to 3; around 0x3c00, which is 1.0, it keeps 17. Of
      // the other patterns about one in 96 is taken.
      const bool dense = mag < 0x0400 ? (mag % 128 == 0 || mag < 4)
                                      : (mag >= 0x3bf8 && mag <= 0x3c08);
      if (!dense && rng() % 96 != 0) continue;
      const int vmode = static_cast<int>(rng() % 4);
      std::vector<Lit> assume;
      Fixture::fix(bx, p, assume);
      Fixture::fix(brm, static_cast<std::uint64_t>(vmode), assume);
      ASSERT_TRUE(f.sat.solve(assume));
      for (const Conv& c : convs) {
        const int mode = c.mode < 0 ? vmode : c.mode;
        const std::int64_t r = round_half(p, mode);
        // The conversion result is unspecified when the rounded value does not fit, so such cases
        // are not compared. At width 4 the signed range is -8 to 7 and the unsigned one 0 to 15: a
        // value of 9 is checked for the unsigned conversion only.
        const bool in_range = c.is_signed
                                  ? (r >= -(std::int64_t{1} << (c.w - 1)) &&
                                     r < (std::int64_t{1} << (c.w - 1)))
                                  : (r >= 0 && r < (std::int64_t{1} << c.w));
        if (!in_range) continue;
        ++checked;
        // Masking turns a negative integer into its two's complement pattern: -3 at width 4
        // becomes 13.
        ASSERT_EQ(f.model_value(c.bits),
                  static_cast<std::uint64_t>(r) & mask(c.w))
            << "pattern " << p << " mode " << mode << " w " << c.w
            << (c.is_signed ? " signed" : " unsigned") << " cnf " << cmode;
      }
    }
    // Guards against a test that passes because the sampling and the range filter left hardly
    // anything to compare.
    EXPECT_GT(checked, 8000);
  }
}

// z3 agrees on a sample of binary16 values and of tiny binary32 values,
// where a wrapped shift amount once rounded the wrong way.
TEST(AigWordClausifier, FloatConversionsAgreeWithZ3) {
  if (std::system("z3 -version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "z3 is not installed";
  // The names must stay in the order of `modes` below, since both arrays are indexed by the same
  // mode number.
  static const char* const rm_names[4] = {"RNE", "RTZ", "RTP", "RTN"};
  std::mt19937 rng(23);
  std::string script;
  int queries = 0;
  for (int cmode : {1, 2}) {
    for (const auto& [e, m] : {std::pair<unsigned, unsigned>{5, 10},
                               std::pair<unsigned, unsigned>{8, 23}}) {
      Fixture f(cmode);
      const Term_* x = f.mgr.make_named_variable("x", f.mgr.get_fp_type(e, m));
      struct Conv {
        BvLitList bits;
        int mode;
        bool is_signed;
      };
      std::vector<Conv> convs;
      const Term_* modes[4] = {
          f.mgr.make_fprounding_even(), f.mgr.make_fprounding_zero(),
          f.mgr.make_fprounding_plus_inf(), f.mgr.make_fprounding_minus_inf()};
      for (int mode = 0; mode < 4; ++mode) {
        for (bool s : {true, false}) {
          const Term_* t = s ? f.mgr.make_fp_to_sbv(8, modes[mode], x)
                             : f.mgr.make_fp_to_ubv(8, modes[mode], x);
          f.wc->bit_blast_term(t);
          convs.push_back({f.bits(t), mode, s});
        }
      }
      const BvLitList bx = f.bits(x);
      // The exponent bias is 15 for binary16 and 127 for binary32. Even rounds draw exponent
      // fields up to bias - 2, so the magnitude is below 0.5; odd rounds go up to bias + 5, so it
      // is below 64 and the rounded value fits eight signed bits.
      const unsigned bias = (1u << (e - 1)) - 1;
      for (int n = 0; n < 12; ++n) {
        // Magnitudes below 64: tiny ones (far below 1) in half the cases.
        const unsigned ex =
            n % 2 == 0 ? rng() % (bias - 1) : bias - 8 + rng() % 14;
        const std::uint64_t frac = rng() & ((std::uint64_t{1} << m) - 1);
        const bool neg = rng() % 2 != 0;
        // Assembles the pattern with the sign at bit e + m, the exponent above the m fraction
        // bits, and the fraction at the bottom. For binary16 the sign is bit 15.
        const std::uint64_t p =
            (std::uint64_t{neg} << (e + m)) | (std::uint64_t{ex} << m) | frac;
        std::vector<Lit> assume;
        Fixture::fix(bx, p, assume);
        ASSERT_TRUE(f.sat.solve(assume));
        std::string bits;
        for (unsigned i = e + m + 1; i-- > 0;)
          bits += ((p >> i) & 1) ? '1' : '0';
        for (const Conv& c : convs) {
          if (!c.is_signed && neg) continue;  // out of range or -0
          std::string v;
          const std::uint64_t got = f.model_value(c.bits);
          for (int i = 7; i >= 0; --i) v += ((got >> i) & 1) ? '1' : '0';
          // z3 counts the implicit leading bit in the significand width, hence m + 1 in the sort,
          // while the literal is given by its stored fields: 1 sign bit, e exponent bits and m
          // fraction bits, cut from the same string.
          script += "(push 1)\n(declare-const x (_ FloatingPoint " +
                    std::to_string(e) + " " + std::to_string(m + 1) +
                    "))\n(assert (= x (fp #b" + bits.substr(0, 1) + " #b" +
                    bits.substr(1, e) + " #b" + bits.substr(1 + e) +
                    ")))\n(assert (distinct ((_ " +
                    (c.is_signed ? "fp.to_sbv" : "fp.to_ubv") + " 8) " +
                    rm_names[c.mode] + " x) #b" + v +
                    "))\n(check-sat)\n(pop 1)\n";
          ++queries;
        }
      }
    }
  }
  const std::vector<std::string> answers = run_z3(script);
  ASSERT_EQ(answers.size(), static_cast<std::size_t>(queries));
  for (std::size_t i = 0; i < answers.size(); ++i)
    EXPECT_EQ(answers[i], "unsat") << "query " << i;
}

// Cadical confirms a sample as DIMACS in both conversions: the inputs as
// units force the reference output.
TEST(AigWordClausifier, CadicalConfirmsASample) {
  if (std::system("cadical --version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "cadical is not installed";
  std::mt19937 rng(2);
  const unsigned w = 6;
  const std::vector<BinOp> ops = binary_ops();
  for (int mode : {1, 2}) {
    // Each conversion takes every other operator.
    for (std::size_t k = static_cast<std::size_t>(mode - 1); k < ops.size();
         k += 2) {
      const BinOp& op = ops[k];
      Configuration cfg;
      cfg.theory.bv.bit_blast_mode = mode;
      TermManager mgr;
      // The clauses are collected by this sink and not passed to the built-in engine, so the
      // encoding is judged by an independent solver.
      DimacsSink sink;
      AigWordClausifier wc(&mgr, &cfg.theory.bv, false);
      const Term_* x = mgr.make_named_variable("x", mgr.get_bv_type(w));
      const Term_* y = mgr.make_named_variable("y", mgr.get_bv_type(w));
      const Term_* t = (mgr.*op.make)(x, y);
      wc.bit_blast_term(t);
      BvLitList bx, by, bt;
      wc.make_bits(x, bx, &sink);
      wc.make_bits(y, by, &sink);
      wc.make_bits(t, bt, &sink);
      const std::uint64_t a = rng() & mask(w), b = rng() & mask(w);
      const std::uint64_t v = op.ref(w, a, b);
      std::vector<std::vector<int>> units;
      for (unsigned i = 0; i < w; ++i) {
        // Inputs become unit clauses here, because cadical receives a complete formula and not a
        // list of assumptions.
        units.push_back({DimacsSink::dimacs((a >> i) & 1 ? bx[i] : -bx[i])});
        units.push_back({DimacsSink::dimacs((b >> i) & 1 ? by[i] : -by[i])});
      }
      std::vector<int> differs;
      for (std::size_t i = 0; i < bt.size(); ++i)
        differs.push_back(DimacsSink::dimacs((v >> i) & 1 ? -bt[i] : bt[i]));
      // Exit code 10 means satisfiable and 20 unsatisfiable. The first run shows that the inputs
      // are consistent with the clauses; only then does the second, with the clause that some
      // output bit differs, prove that the output is forced.
      EXPECT_EQ(cadical(sink, units), 10) << op.name;
      units.push_back(differs);
      EXPECT_EQ(cadical(sink, units), 20) << op.name;
    }
  }
}

}  // namespace
}  // namespace drvk::bv

namespace drvk::bv {
namespace {

using namespace testing;
using dpll::Lit;

// The long sweep: every finite binary16 value, every target width from 4
// to 12, signed and unsigned, under the four rounding modes, in the three
// bit-blast modes, against the exact reference.
TEST(BitBlastModes, DISABLED_EveryHalfPrecisionConversion) {
  // The DISABLED_ prefix makes googletest leave this test out of normal runs; it has to be
  // requested with --gtest_also_run_disabled_tests. Mode 0 uses the other clausifier class, so
  // everything below goes through the common interface.
  for (int mode : {0, 1, 2}) {
    Configuration cfg;
    cfg.theory.bv.bit_blast_mode = mode;
    TermManager mgr;
    DpllSolver sat(&cfg.dpll, nullptr);
    SatSink sink(&sat);
    std::unique_ptr<WordClausifierInterface> wc;
    if (mode == 0)
      wc = std::make_unique<WordClausifier>(&mgr, &cfg.theory.bv);
    else
      wc = std::make_unique<AigWordClausifier>(&mgr, &cfg.theory.bv, false);
    const Term_* x = mgr.make_named_variable("h", mgr.get_fp_type(5, 10));
    const Term_* modes[4] = {
        mgr.make_fprounding_even(), mgr.make_fprounding_zero(),
        mgr.make_fprounding_plus_inf(), mgr.make_fprounding_minus_inf()};
    struct Conv {
      BvLitList bits;
      int rm;
      unsigned w;
      bool is_signed;
    };
    std::vector<Conv> convs;
    for (unsigned w = 4; w <= 12; ++w) {
      for (bool s : {true, false}) {
        for (int rm = 0; rm < 4; ++rm) {
          const Term_* t = s ? mgr.make_fp_to_sbv(w, modes[rm], x)
                             : mgr.make_fp_to_ubv(w, modes[rm], x);
          // The term is announced through the interface before its bits are requested. The entry
          // is stored first and its bit list then filled in place.
          wc->notify_interface_term(t, &sink);
          convs.push_back({{}, rm, w, s});
          wc->make_bits(t, convs.back().bits, &sink);
        }
      }
    }
    BvLitList bx;
    wc->make_bits(x, bx, &sink);
    for (std::uint32_t p = 0; p < 65536; ++p) {
      // This leaves 65536 - 2048 = 63488 patterns, each solved once and compared with 9 widths * 2
      // signs * 4 rounding modes = 72 conversions.
      if (((p >> 10) & 31) == 31) continue;
      std::vector<Lit> assume;
      for (std::size_t i = 0; i < bx.size(); ++i)
        assume.push_back(SatSink::lit((p >> i) & 1 ? bx[i] : -bx[i]));
      ASSERT_TRUE(sat.solve(assume));
      for (const Conv& c : convs) {
        const std::int64_t r = round_half(p, c.rm);
        const bool in_range = c.is_signed
                                  ? (r >= -(std::int64_t{1} << (c.w - 1)) &&
                                     r < (std::int64_t{1} << (c.w - 1)))
                                  : (r >= 0 && r < (std::int64_t{1} << c.w));
        if (!in_range) continue;
        std::uint64_t got = 0;
        for (std::size_t i = 0; i < c.bits.size(); ++i)
          if (sink.value(c.bits[i])) got |= std::uint64_t{1} << i;
        ASSERT_EQ(got, static_cast<std::uint64_t>(r) & mask(c.w))
            << "pattern " << p << " rm " << c.rm << " w " << c.w
            << (c.is_signed ? " signed" : " unsigned") << " mode " << mode;
      }
    }
  }
}

}  // namespace
}  // namespace drvk::bv
