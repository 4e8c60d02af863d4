/*
 * Exercises the rewrite rules of the term normaliser one by one and, through the registry,
 * together. Typically a test builds a term, calls a rule on it, and either compares the result by
 * pointer with an expected term or lets Z3 refute that input and output differ. A rule returns
 * true and sets its out argument when it fires; declining calls are expected to leave out alone.
 * Cardinality networks are instead evaluated on all assignments. Some rules carry state: the
 * product rules share one State that a session handler ends, and the array read rule logs its
 * steps on a stack.
 */
#include "engine/preprocessing/normalizer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/preprocessing/cardmanager.h"
#include "tests/engine/preprocessing/fixture.h"

namespace drvk {
namespace {

using testing::Terms;

using Rule = TermNormalizer::norm_fun;

// Describes one generated bit-vector rule; prove_rules walks the rows and instance builds a
// matching term for each.
struct TableRow {
  const char* name;
  SymbolTag::tag tag;
  // Set for rules that must not fire when the division-by-zero mode is 1.
  bool mode0;
  // Selects the pattern in instance; a string without a branch there gets that function's last
  // pattern.
  const char* kind;
  // Allocates the rule with new, so the caller owns the result; prove_rules hands it to a
  // unique_ptr.
  std::function<Rule*(const Configuration::Theory::Bv*)> make;
};

// Turns each entry of the included table into a TableRow, with the name used both as a string and
// as the class to construct. The arguments op and sig are dropped because the row has no field for
// them. The macro must be defined before the include that expands it.
#define BV_RULE(name, head, mode0, kind, op, sig) \
  {#name, SymbolTag::head, mode0, #kind,          \
   [](const Configuration::Theory::Bv* bv) -> Rule* { return new name(bv); }},
const TableRow kRows[] = {
#include "engine/preprocessing/normalizer_bvrules.def"
};
#undef BV_RULE

// An instance of the rule's pattern at width w.
const Term_* instance(Terms& T, const TableRow& row, std::uint64_t w) {
  TermManager& tm = T.tm;
  // The width is part of each bit-vector name, so x8 and x13 are separate variables when one term
  // manager serves several widths.
  const std::string sw = std::to_string(w);
  const Term_* x = T.bv("x" + sw, w);
  const Term_* y = T.bv("y" + sw, w);
  const Term_* z = T.bv("z" + sw, w);
  const Term_* c = T.bvar("c");
  const Term_* d = T.bvar("d");
  auto n = [&](long v) { return T.bvnum(v, w); };
  // Applies the operator the rule is registered for, so one kind can serve several rules that
  // differ only in their head symbol.
  auto op = [&](const Term_* a, const Term_* b) -> const Term_* {
    switch (row.tag) {
      case SymbolTag::BV_ADD:
        return tm.make_bv_add(a, b);
      case SymbolTag::BV_MUL:
        return tm.make_bv_mul(a, b);
      case SymbolTag::BV_UDIV:
        return tm.make_bv_udiv(a, b);
      case SymbolTag::BV_SDIV:
        return tm.make_bv_sdiv(a, b);
      case SymbolTag::BV_UREM:
        return tm.make_bv_urem(a, b);
      case SymbolTag::BV_SREM:
        return tm.make_bv_srem(a, b);
      case SymbolTag::BV_LSHL:
        return tm.make_bv_lshl(a, b);
      case SymbolTag::BV_LSHR:
        return tm.make_bv_lshr(a, b);
      case SymbolTag::BV_ASHR:
        return tm.make_bv_ashr(a, b);
      case SymbolTag::BV_AND:
        return tm.make_bv_and(a, b);
      case SymbolTag::BV_OR:
        return tm.make_bv_or(a, b);
      default:
        // Tags outside the list have no binary constructor here; a kind whose branch calls op
        // therefore needs one of the tags above.
        return nullptr;
    }
  };
  const std::string k = row.kind;
  if (k == "ite_arg") {
    const Term_* i = tm.make_term_ite(c, x, y);
    // The extract takes the upper half of the bits: 7 to 4 at width 8, 12 to 6 at width 13, and
    // bit 0 alone at width 1, so the range is never empty.
    return row.tag == SymbolTag::BV_NEG ? tm.make_bv_neg(i)
                                        : tm.make_bv_extract(w - 1, w / 2, i);
  }
  // Constants in both branches let the operator move inside. For bvadd at width 8, 3 + ite(c, 5,
  // 1) has the meaning of ite(c, 8, 4).
  if (k == "const_ite") return op(n(3), tm.make_term_ite(c, n(5), n(1)));
  if (k == "ite_const") return op(tm.make_term_ite(c, n(6), n(1)), n(3));
  if (k == "ite_ite") {
    // Independent conditions c and d give four outcomes; for bvadd at width 8 they are 8, 10, 7
    // and 9.
    return op(tm.make_term_ite(c, n(3), n(2)), tm.make_term_ite(d, n(5), n(7)));
  }
  if (k == "divisor_zero_all1" || k == "by_zero_first") return op(x, n(0));
  // The divisor is the constant 1 because the rule has to see that it is not zero, and 1 is
  // nonzero at width 1 too.
  if (k == "zero_by_nonzero") return op(n(0), n(1));
  if (k == "same_nonzero_one" || k == "same_nonzero_zero")
    return op(n(1), n(1));
  if (k == "zero_first") return op(n(0), x);
  // Here a variable will do, unlike for the same_nonzero kinds above, which get a constant that is
  // visibly nonzero.
  if (k == "same_zero") return op(x, x);
  if (k == "concat_ite")
    return tm.make_bv_concat(n(1), tm.make_term_ite(c, x, y));
  if (k == "concat_eq") {
    // The constant is twice as wide as x and y, to match the concatenation. At width 2 it is 0101,
    // so both halves are 01.
    return tm.make_equal(tm.make_bv_concat(x, y), T.bvnum(5, 2 * w));
  }
  if (k == "ite_add_ite") {
    return tm.make_term_ite(
        c, tm.make_bv_add(n(3), tm.make_term_ite(d, n(1), y)), z);
  }
  // Serves the remaining kind: an addition inside each of two nested conditionals, where 3 and 2
  // can be gathered into one constant when c and d both hold.
  return tm.make_term_ite(
      c, tm.make_bv_add(n(3), tm.make_term_ite(d, tm.make_bv_add(n(2), y), z)),
      x);
}

// Every generated rule applies to its pattern and keeps its meaning, by
// z3; under division-by-zero mode 1 the mode-0 rules stay silent.
void prove_rules(const std::vector<std::uint64_t>& widths) {
  // Guards against a table that silently lost or gained entries; the number has to change along
  // with the table. ASSERT macros return from the function, which is why this helper returns void.
  ASSERT_EQ(sizeof(kRows) / sizeof(kRows[0]), 36u);
  Terms T;
  Configuration config;
  config.theory.bv.div_by_zero_mode = 1;
  testing::Z3Batch z3(&T.tm);
  for (const TableRow& row : kRows) {
    // A null configuration has to leave the mode-0 rules active, since every row is required to
    // fire on this instance.
    std::unique_ptr<Rule> rule(row.make(nullptr));
    std::unique_ptr<Rule> mode1(row.make(&config.theory.bv));
    EXPECT_EQ(rule->get_applicant(), row.tag) << row.name;
    EXPECT_EQ(rule->get_group(), 2);
    for (std::uint64_t w : widths) {
      const Term_* t = instance(T, row, w);
      const Term_* out = nullptr;
      ASSERT_TRUE((*rule)(&T.tm, t, &out)) << row.name << " width " << w;
      const Term_* ignored = nullptr;
      // The same term goes to the rule built with mode 1: it fires exactly when the row is not
      // marked mode0.
      EXPECT_EQ((*mode1)(&T.tm, t, &ignored), !row.mode0) << row.name;
      // A Boolean instance, such as the concat_eq one, is compared by equivalence and the others
      // by equality.
      const Term_* same = t->get_type() == T.tm.get_bool_type()
                              ? T.tm.make_iff(t, out)
                              : T.tm.make_equal(t, out);
      z3.add({T.tm.make_not(same)},
             std::string(row.name) + " width " + std::to_string(w));
    }
  }
  // The queries of all rows and widths are solved in one batch; the label names the rule and width
  // of a failing one.
  auto v = z3.run("QF_BV");
  for (std::size_t i = 0; i < v.size(); ++i) {
    EXPECT_EQ(v[i], "unsat") << z3.label(i);
  }
}

// Width 1 covers the smallest case, and 13 is odd, so halving the width does not come out even.
TEST(GeneratedRules, ProvenByZ3AtSmallWidths) { prove_rules({1, 2, 8, 13}); }

// Run with the long tests.
TEST(GeneratedRules, DISABLED_ProvenByZ3AtWideWidths) { prove_rules({64, 65}); }

TEST(GeneratedRules, DeclineWhatTheyDoNotMatch) {
  Terms T;
  TermManager& tm = T.tm;
  const Term_* x = T.bv("x", 4);
  const Term_* c = T.bvar("c");
  // Shared by the four calls below and still null at the end: a rule that declines must not write
  // to it. The first declines because x may be zero, in which case x divided by itself is not 1.
  const Term_* out = nullptr;
  // (bvsdiv x x) with a variable, (bvadd 3 (ite c 1 x)), (= #b1010 (concat a
  // b)).
  EXPECT_FALSE(GeneratedRewriteRule_bvsdiv_t_t_0__WITH_t_ID_t_0__TO_1()(
      &tm, tm.make_bv_sdiv(x, x), &out));
  // The else branch is the variable x, while the pattern wants constants in both branches.
  EXPECT_FALSE(
      GeneratedRewriteRule_bvadd_c1_ite_t1_c2_c3___WITH____TO_ite_t1_bvadd_c1_c2__bvadd_c1_c3__()(
          &tm,
          tm.make_bv_add(T.bvnum(3, 4), tm.make_term_ite(c, T.bvnum(1, 4), x)),
          &out));
  const Term_* a = T.bv("a", 2);
  const Term_* b = T.bv("b", 2);
  // The pattern has the concatenation on the left and the constant on the right; the swapped form
  // is not matched.
  EXPECT_FALSE(
      GeneratedRewriteRule__concat_t1_t2__EQ_c__WITH_____TO___t1_EQ_extract_mm2_w1_c___AND__t2_EQ_extract_mm1_n_1_c___()(
          &tm, tm.make_equal(T.bvnum(10, 4), tm.make_bv_concat(a, b)), &out));
  // The divisor x could be zero, so the result 0 is not certain.
  EXPECT_FALSE(GeneratedRewriteRule_bvudiv_0_t__WITH___TO_0()(
      &tm, tm.make_bv_udiv(T.bvnum(0, 4), x), &out));
  EXPECT_EQ(out, nullptr);
}

TEST(ArrayRules, StoreChainsAndReads) {
  Terms T;
  TermManager& tm = T.tm;
  const Type* I = tm.get_int_type();
  const Type* A = tm.get_array_type(I, I);
  const Term_* a = T.var("a", A);
  const Term_* b = T.var("b", A);
  const Term_* x = T.ivar("x");
  const Term_* y = T.ivar("y");
  const Term_* i = T.ivar("i");
  const Term_* j = T.ivar("j");
  const Term_* k = T.ivar("k");
  const Term_* one = T.num(1);
  const Term_* two = T.num(2);
  // The read rule keeps a pointer to this stack, so the stack is declared first and outlives it.
  RewriteStack stack;
  norm::RewriteRule_array_write_eq weq;
  norm::RewriteRule_array_write_ite wite;
  norm::RewriteRule_array_write_uf wuf;
  norm::RewriteRule_array_read read(&stack);
  // The outer write hits the same index 1 and hides x, so the chain equals short_chain.
  const Term_* overwritten =
      tm.make_array_write(tm.make_array_write(a, one, x), one, y);
  const Term_* short_chain = tm.make_array_write(a, one, y);
  const Term_* out = nullptr;
  struct Case {
    const Rule* rule;
    const Term_* in;
    const Term_* expected;  // null: not rewritten
  };
  const Term_* f_over = T.fun("f", {overwritten}, I);
  // Later code refers to entries 6 and 10 by position, so a new case belongs at the end or those
  // indices must move. Two chains that differ only in the value written at i reduce to x = y,
  // while writes at i and j stay because the indices may coincide. A read at 1 passes a write at
  // 2, but not one at the unknown index k. A read at the unknown j over a write at 1 becomes a
  // case split on j = 1.
  const Case cases[] = {
      {&wite, tm.make_term_ite(T.bvar("c"), overwritten, b),
       tm.make_term_ite(T.bvar("c"), short_chain, b)},
      {&wuf, f_over, T.fun("f", {short_chain}, I)},
      {&weq, tm.make_equal(overwritten, b), tm.make_equal(short_chain, b)},
      {&weq,
       tm.make_equal(tm.make_array_write(a, i, x),
                     tm.make_array_write(a, i, y)),
       tm.make_equal(x, y)},
      {&weq,
       tm.make_equal(tm.make_array_write(tm.make_array_write(a, i, x), j, y),
                     b),
       nullptr},
      {&weq, tm.make_equal(a, b), nullptr},
      {&read,
       tm.make_array_read(
           tm.make_array_write(tm.make_array_write(a, one, x), two, y), one),
       x},
      {&read, tm.make_array_read(tm.make_array_write(a, two, y), one),
       tm.make_array_read(a, one)},
      {&read, tm.make_array_read(tm.make_array_write(a, k, y), one), nullptr},
      {&read, tm.make_array_read(tm.make_array_write(a, one, x), j),
       tm.make_term_ite(tm.make_equal(j, one), x, tm.make_array_read(a, j))},
      {&read,
       tm.make_array_read(
           tm.make_term_ite(T.bvar("c"), tm.make_array_write(a, one, x), b),
           one),
       nullptr},  // checked by meaning below
  };
  testing::Z3Batch z3(&tm);
  for (const Case& c : cases) {
    out = nullptr;
    const bool fired = (*c.rule)(&tm, c.in, &out);
    // A null expectation means that the rule must decline, except for entry 10, which has to fire
    // and is judged by Z3 alone. Its meaning is ite(c, x, read of b at 1).
    if (c.expected == nullptr && c.in != cases[10].in) {
      EXPECT_FALSE(fired) << c.in->to_str();
      continue;
    }
    ASSERT_TRUE(fired) << c.in->to_str();
    if (c.expected != nullptr) {
      EXPECT_EQ(out, c.expected) << out->to_str();
    }
    // Also run where the pointer comparison passed, so that a wrong expected term in the table
    // shows up as well.
    z3.add({tm.make_not(c.in->get_type() == tm.get_bool_type()
                            ? tm.make_iff(c.in, out)
                            : tm.make_equal(c.in, out))},
           c.in->to_str());
  }
  auto v = z3.run();
  for (std::size_t n = 0; n < v.size(); ++n)
    EXPECT_EQ(v[n], "unsat") << z3.label(n);
  // One step per rewritten read.
  std::size_t steps = 0;
  for (auto it = stack.begin(); it != stack.end(); ++it) {
    EXPECT_FALSE((*it)->is_adhoc());
    ++steps;
  }
  // Entries 6, 7, 9 and 10 are the reads that fire; the declined read of entry 8 leaves no step
  // behind.
  EXPECT_EQ(steps, 4u);
  // Recording is optional: without a stack the rule still rewrites.
  norm::RewriteRule_array_read no_stack(nullptr);
  EXPECT_TRUE(no_stack(&tm, cases[6].in, &out));
}

TEST(MultChain, CanonicalProductsAndDistributivity) {
  Terms T;
  TermManager& tm = T.tm;
  const Type* R = tm.get_real_type();
  const Term_* a = T.rvar("a");
  const Term_* b = T.rvar("b");
  const Term_* c = T.rvar("c");
  const Term_* d = T.rvar("d");
  // The three rules and the session handler hold the same state, so ending the session affects all
  // of them at once.
  auto state = std::make_shared<norm::RewriteRule_mult_chain::State>();
  norm::RewriteRule_mult_chain_EQ eq(state);
  norm::RewriteRule_mult_chain_UNKNOWN uf(state);
  norm::RewriteRule_mult_chain_LEQ leq(state);
  norm::MultChain_session_handler session(state);
  const Term_* out = nullptr;
  auto times = [&](const Term_* x, const Term_* y) {
    return tm.make_times(x, y);
  };
  // Two spellings of one monomial become one term.
  const Term_* p1 = times(times(times(c, a), d), b);
  // The factors agree with those of p1 but differ in order and nesting. Both sides become the same
  // pointer only if the rule sorts and regroups them.
  const Term_* p2 = times(times(a, b), times(c, d));
  ASSERT_TRUE(eq(&tm, tm.make_equal(p1, p2), &out));
  EXPECT_EQ(out->get_child(0), out->get_child(1));
  // The next call starts with the state of a finished session and must still bring both spellings
  // to one term.
  session.end();
  ASSERT_TRUE(eq(&tm, tm.make_equal(times(b, a), times(a, b)), &out));
  EXPECT_EQ(out->get_child(0), out->get_child(1));
  // Linear monomials only: nothing to do.
  EXPECT_FALSE(leq(&tm, tm.make_leq(times(T.num(3), a), b), &out));
  // A chain is nested to the right: (a * a) * a becomes a * (a * a).
  ASSERT_TRUE(leq(&tm, tm.make_leq(times(times(a, a), a), b), &out));
  EXPECT_EQ(out->get_child(0), times(a, times(a, a)));
  // Numeric factors are gathered into a single leading coefficient, here 2 * 3 = 6.
  ASSERT_TRUE(leq(&tm,
                  tm.make_leq(times(T.num(2), times(T.num(3), times(a, b))), b),
                  &out));
  EXPECT_EQ(out->get_child(0), times(T.num(6), times(a, b)));
  // The same ordering is applied to products that are arguments of an uninterpreted function.
  ASSERT_TRUE(uf(&tm, T.fun("g", {times(b, a)}, R), &out));
  EXPECT_EQ(out, T.fun("g", {times(a, b)}, R));

  norm::RewriteRule_mult_distributivity dist;
  const Term_* prod = times(tm.make_plus(a, b), tm.make_plus(c, d));
  ASSERT_TRUE(dist(&tm, prod, &out));
  EXPECT_FALSE(dist(&tm, times(a, b), &out));
  // Only the meaning is fixed here; the order and nesting of the four products are left open.
  EXPECT_EQ(testing::z3_check(&tm, {tm.make_not(tm.make_equal(prod, out))}),
            "unsat");

  // A power of a sum is multiplied out only while the products stay few:
  // (a + b)^32 normalises at once instead of growing to 2^32 products.
  Configuration config;
  config.preprocessor.simplification = 16;
  TermNormalizer norm(&tm);
  register_preprocessing_normalizations(&config, &norm, nullptr);
  const Term_* s = tm.make_plus(a, b);
  const Term_* pw = s;
  // Starting from one factor, 31 multiplications give the 32nd power, nested to the left.
  for (int k = 1; k < 32; ++k) pw = times(pw, s);
  const Term_* big = tm.make_leq(pw, T.num(0));
  // Asks only that the term changed. The bound on growth shows in the test finishing at all.
  EXPECT_NE(norm(big), big);
}

// Within one session the rule keeps the products it canonicalised: later
// atoms that share them rewrite as they do in a session of their own.
TEST(MultChain, OneSessionAgreesWithFreshSessions) {
  Terms T;
  TermManager& tm = T.tm;
  std::vector<const Term_*> v;
  for (int i = 0; i < 6; ++i) v.push_back(T.rvar("v" + std::to_string(i)));
  auto state = std::make_shared<norm::RewriteRule_mult_chain::State>();
  norm::RewriteRule_mult_chain_LEQ leq(state);
  norm::MultChain_session_handler session(state);
  std::vector<const Term_*> atoms;
  // The three indices repeat with period 36, so atom 36 has the same monomial as atom 0, v0 * v0 *
  // v1, with coefficient 38 instead of 2. Within each atom, p and q spell that monomial
  // differently.
  for (int i = 0; i < 40; ++i) {
    const Term_* a = v[i % 6];
    const Term_* b = v[(i / 6) % 6];
    const Term_* c = v[(i * 5 + 1) % 6];
    const Term_* p =
        tm.make_times(tm.make_times(T.num(i + 2), c), tm.make_times(b, a));
    const Term_* q = tm.make_times(tm.make_times(a, b), c);
    atoms.push_back(tm.make_leq(tm.make_plus(p, q), v[(i + 3) % 6]));
  }
  std::vector<const Term_*> shared;
  for (const Term_* t : atoms) {
    // Preset to the input, so a call that declines would count as an unchanged atom.
    const Term_* out = t;
    leq(&tm, t, &out);
    shared.push_back(out);
  }
  session.end();
  std::size_t rewritten = 0;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    const Term_* out = atoms[i];
    leq(&tm, atoms[i], &out);
    // Ending the session after each atom makes the next call independent of the earlier ones.
    session.end();
    EXPECT_EQ(shared[i], out) << i;
    if (out != atoms[i]) ++rewritten;
  }
  // Without this, the comparison would also pass if the rule did nothing in either run.
  EXPECT_EQ(rewritten, atoms.size());
}

// Evaluates a Boolean term over and/or/not/constants under `values`.
bool eval(TermManager& tm, const Term_* t,
          const hsh::HashMap<const Term_*, bool>& values,
          hsh::HashMap<const Term_*, bool>& memo) {
  // Post-order walk: a term is pushed again with true below its children, so that it is computed
  // once their values are in memo. The memo belongs to one assignment and has to start empty for
  // the next.
  std::vector<std::pair<const Term_*, bool>> stack{{t, false}};
  while (!stack.empty()) {
    auto [u, done] = stack.back();
    stack.pop_back();
    if (!memo.empty() && memo.find(u) != memo.end()) continue;
    // Handled before the lookup of leaves because the constants have no entry in `values`.
    if (u == tm.get_true_term() || u == tm.get_false_term()) {
      memo[u] = u == tm.get_true_term();
      continue;
    }
    if (u->get_arity() == 0) {
      // Every variable of the term needs an entry in `values`; the result of find is used
      // unchecked.
      memo[u] = values.find(u)->second;
      continue;
    }
    if (!done) {
      stack.push_back({u, true});
      for (const Term_* c : *u) stack.push_back({c, false});
      continue;
    }
    const bool a = memo.find(u->get_child(0))->second;
    bool r;
    if (u->get_symbol() == tm.get_not_symbol()) {
      r = !a;
    } else {
      // Conjunctions and disjunctions are read as binary, and any symbol other than not and and is
      // taken as or.
      const bool b = memo.find(u->get_child(1))->second;
      r = u->get_symbol() == tm.get_and_symbol() ? (a && b) : (a || b);
    }
    memo[u] = r;
  }
  return memo.find(t)->second;
}

TEST(CardinalityNetworks, ExhaustiveUpToTwelveInputs) {
  Terms T;
  TermManager& tm = T.tm;
  std::vector<const Term_*> all;
  for (int i = 0; i < 12; ++i) all.push_back(T.bvar("l" + std::to_string(i)));
  for (std::size_t n = 1; n <= 12; ++n) {
    std::vector<const Term_*> lits(all.begin(), all.begin() + n);
    CardManager cm(&tm, &lits, false);
    std::vector<const Term_*> at_most;
    // All bounds for one n come from the same manager, so building one must not disturb those
    // built before.
    for (std::uint64_t k = 0; k <= n; ++k) at_most.push_back(cm.make_atmost(k));
    for (unsigned bits = 0; bits < (1u << n); ++bits) {
      // Bit i of `bits` is the value of literal i. With n = 3 and bits = 5, l0 and l2 are true, so
      // the bound 1 must fail and the bound 2 must hold. The memo is shared by all k, as the
      // assignment is the same.
      hsh::HashMap<const Term_*, bool> values, memo;
      for (std::size_t i = 0; i < n; ++i) values[lits[i]] = (bits >> i) & 1;
      const unsigned ones = __builtin_popcount(bits);
      for (std::uint64_t k = 0; k <= n; ++k) {
        ASSERT_EQ(eval(tm, at_most[k], values, memo), ones <= k)
            << "n " << n << " k " << k << " bits " << bits;
      }
    }
  }
  // Merges of any lengths keep every element.
  for (auto [p, q] : {std::pair{1, 2}, {2, 3}, {3, 3}}) {
    std::vector<const Term_*> a(all.begin(), all.begin() + p);
    std::vector<const Term_*> b(all.begin() + p, all.begin() + p + q);
    std::vector<const Term_*> out;
    CardManager cm(&tm, &a, false);
    cm.make_merge(&tm, &a, &b, out);
    EXPECT_EQ(out.size(), static_cast<std::size_t>(p + q));
  }
}

TEST(PbIteSum, CountingConstraints) {
  Terms T;
  TermManager& tm = T.tm;
  const Term_* a = T.bvar("a");
  const Term_* b = T.bvar("b");
  const Term_* c = T.bvar("c");
  // Counts x as 1 when true and 0 when false, so a sum of these is the number of true literals.
  auto one_if = [&](const Term_* x) {
    return tm.make_term_ite(x, T.num(1), T.num(0));
  };
  const Term_* ab = tm.make_plus(one_if(a), one_if(b));
  const Term_* abc = tm.make_plus(ab, one_if(c));
  norm::RewriteRule_pb_ite_sum rule;
  const Term_* out = nullptr;
  ASSERT_TRUE(rule(&tm, tm.make_leq(ab, T.num(1)), &out));
  // The literals come last summand first.
  EXPECT_EQ(out, tm.make_not(tm.make_and(b, a)));
  // A bound of 0 forces each literal to be false; the conjunction grows from the constant true,
  // hence its extra first conjunct.
  ASSERT_TRUE(rule(&tm, tm.make_leq(abc, T.num(0)), &out));
  EXPECT_EQ(
      out,
      tm.make_and(tm.make_and(tm.make_and(tm.get_true_term(), tm.make_not(c)),
                              tm.make_not(b)),
                  tm.make_not(a)));
  // Two summands never exceed 2, and the sum is never negative, so the bounds 2 and -1 give plain
  // constants.
  ASSERT_TRUE(rule(&tm, tm.make_leq(ab, T.num(2)), &out));
  EXPECT_EQ(out, tm.get_true_term());
  ASSERT_TRUE(rule(&tm, tm.make_leq(ab, T.num(-1)), &out));
  EXPECT_EQ(out, tm.get_false_term());
  // With the sum on the right the constraint is a lower bound: at least 2 of 2 means both a and b.
  ASSERT_TRUE(rule(&tm, tm.make_leq(T.num(2), ab), &out));
  EXPECT_EQ(testing::z3_equivalence(&tm, out, tm.make_and(a, b)), "unsat");
  ASSERT_TRUE(rule(&tm, tm.make_leq(T.num(0), ab), &out));
  EXPECT_EQ(out, tm.get_true_term());
  out = nullptr;
  // Three sums or bounds the rule must leave alone: a summand worth 2, the fractional bound 3/2,
  // and a free integer i. As above, out has to stay null.
  EXPECT_FALSE(
      rule(&tm,
           tm.make_leq(
               tm.make_plus(one_if(a), tm.make_term_ite(b, T.num(2), T.num(0))),
               T.num(1)),
           &out));
  EXPECT_FALSE(rule(&tm, tm.make_leq(ab, tm.make_number(QNumber(3, 2))), &out));
  EXPECT_FALSE(rule(
      &tm, tm.make_leq(tm.make_plus(one_if(a), T.ivar("i")), T.num(1)), &out));
  EXPECT_EQ(out, nullptr);
}

TEST(GlobalRules, ContradictionsAndOppositeInequalities) {
  Terms T;
  TermManager& tm = T.tm;
  const Term_* p = T.bvar("p");
  const Term_* q = T.bvar("q");
  const Term_* r = T.bvar("r");
  const Term_* x = T.ivar("x");
  const Term_* y = T.ivar("y");
  const Term_* z = T.ivar("z");
  auto no = [&](const Term_* t) { return tm.make_not(t); };
  norm::GlobalRewriteRule_contradiction_and contra;
  const Term_* out = nullptr;
  struct Case {
    const Term_* in;
    bool contradiction;
  };
  const Term_* pq = tm.make_and(p, q);
  // The rule looks through nested conjunctions and through stacked negations, where three count as
  // one. The last two cases have the same conjuncts in opposite order, and the result depends on
  // that order.
  const Case cases[] = {
      {tm.make_and(p, tm.make_and(q, no(p))), true},
      {tm.make_and(p, tm.make_and(q, no(no(no(p))))), true},
      {tm.make_and(p, no(q)), false},
      {tm.make_and(no(pq), pq), true},
      {tm.make_and(pq, no(pq)), false},
  };
  for (const Case& c : cases) {
    out = nullptr;
    EXPECT_EQ(contra(&tm, c.in, &out), c.contradiction) << c.in->to_str();
    if (c.contradiction) {
      EXPECT_EQ(out, tm.get_false_term());
    }
  }
  norm::GlobalRewriteRule_leq_geq_eq leq;
  const Term_* xy = tm.make_leq(x, y);
  const Term_* yx = tm.make_leq(y, x);
  ASSERT_TRUE(leq(&tm, tm.make_and(xy, yx), &out));
  // The pair collapses into one equality, with true left in the other place, so the conjunction
  // keeps its shape.
  EXPECT_EQ(out, tm.make_and(tm.get_true_term(), tm.make_equal(x, y)));
  EXPECT_FALSE(leq(&tm, tm.make_and(xy, tm.make_leq(y, z)), &out));
  // The opposite pair lies in one branch next to unrelated conjuncts, which must survive; the
  // exact shape is left open.
  const Term_* mixed =
      tm.make_and(tm.make_and(xy, yx), tm.make_and(r, tm.make_leq(y, z)));
  ASSERT_TRUE(leq(&tm, mixed, &out));
  EXPECT_EQ(testing::z3_equivalence(&tm, mixed, out), "unsat");
  // Neither rule has anything to do on a term that is not a conjunction.
  EXPECT_FALSE(leq(&tm, xy, &out));
  EXPECT_FALSE(contra(&tm, p, &out));
}

// The registry by option value: the normaliser applies exactly the rules of
// the chosen groups.
TEST(Registry, RulesFollowTheOptionBits) {
  Terms T;
  TermManager& tm = T.tm;
  const Term_* x = T.bv("x", 4);
  const Term_* bv_term = tm.make_bv_urem(x, T.bvnum(0, 4));  // rule 13
  const Term_* p = T.bvar("p");
  const Term_* contra = tm.make_and(p, tm.make_not(p));  // global
  const Term_* a = T.rvar("a");
  const Term_* b = T.rvar("b");
  const Term_* prod = tm.make_leq(tm.make_times(b, a), tm.make_times(a, b));
  // A single summand is at most 1 in any case, so a registered counting rule has something to
  // simplify.
  const Term_* pb =
      tm.make_leq(tm.make_term_ite(p, T.num(1), T.num(0)), T.num(1));
  struct Case {
    int bits;
    bool bv, global, arith, pbool;
  };
  // The value is a sum of bits: 8 alone turns on the global rule and 16 alone the product rules,
  // while 1 changes none of the four probes. 55 is 63 without 8, so all but the global rule apply.
  const Case cases[] = {
      {0, false, false, false, false}, {1, false, false, false, false},
      {8, false, true, false, false},  {16, false, false, true, false},
      {55, true, false, true, true},   {63, true, true, true, true}};
  for (const Case& c : cases) {
    // Rules are registered into the normaliser, so each option value needs a new one; otherwise
    // rules of earlier cases would remain active.
    Configuration config;
    config.preprocessor.simplification = c.bits;
    TermNormalizer norm(&tm);
    register_preprocessing_normalizations(&config, &norm, nullptr);
    const Term_* eq_bv = tm.make_equal(bv_term, T.bv("y", 4));
    // The remainder is nested in an equality, so a change also shows that rewriting reaches
    // subterms.
    EXPECT_EQ(norm(eq_bv) != eq_bv, c.bv) << c.bits;
    EXPECT_EQ(norm(contra) == tm.get_false_term(), c.global) << c.bits;
    EXPECT_EQ(norm(prod) != prod, c.arith) << c.bits;
    EXPECT_EQ(norm(pb) != pb, c.pbool) << c.bits;
  }
}

}  // namespace
}  // namespace drvk
