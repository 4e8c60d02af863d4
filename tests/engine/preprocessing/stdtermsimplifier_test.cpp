// The standard simplifier: registry, canonical forms, folding and the
// equivalence of simplified and unsimplified construction under z3.
#include "engine/preprocessing/stdtermsimplifier.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/preprocessing/termsimplifications.h"
#include "tests/engine/preprocessing/smt2_oracle.h"

namespace drvk {
namespace {

using test_support::EquivalenceBatch;

// A term manager with the simplifier attached and switched on. tm is declared first because simp
// takes its address, and members are destroyed in reverse order, so simp goes before the manager
// it points to.
struct Env {
  TermManager tm;
  StdTermSimplifier simp{&tm};
  Env() {
    tm.simplifier = &simp;
    tm.simplification_enabled = true;
  }
  const Term_* var(const std::string& n, const Type* t) {
    return tm.make_constant(tm.make_symbol(n, t));
  }
  const Term_* num(long v) { return tm.make_number(QNumber(v)); }
  // q must not be zero. The quotient is computed on QNumber, so an integral result such as 4/2 is
  // the same numeral that num gives.
  const Term_* rat(long p, long q) {
    return tm.make_number(QNumber(p) / QNumber(q));
  }
};

// A functor that does nothing but count its own destruction, which makes ownership observable.
class Counting : public StdTermSimplifier::simpl_fun {
 public:
  explicit Counting(int* deleted) : deleted_(deleted) {}
  ~Counting() override { ++*deleted_; }

 private:
  int* deleted_;
};

TEST(StdTermSimplifier, RegistryOwnsFunctorsAndRejectsDuplicates) {
  // Declared outside the inner block because the destructor of Env still writes to it through the
  // registered functors.
  int deleted = 0;
  {
    Env e;
    auto* dup = new Counting(&deleted);
    try {
      // EQ already has a functor, so this must throw and leave dup with the caller. If the
      // registry kept the pointer as well, the delete below would free it twice.
      e.simp.register_simplification(SymbolTag::EQ, dup);
      FAIL() << "no error";
    } catch (const Exception& ex) {
      EXPECT_STREQ(ex.what(),
                   "simplification for SymbolTag::EQ already registered");
    }
    delete dup;  // stays with the caller
    EXPECT_EQ(deleted, 1);
    // The first functor is still in place.
    EXPECT_EQ(e.tm.make_equal(e.num(3), e.num(3)), e.tm.get_true_term());
    // EXP and SIN have no functor of their own, so both registrations succeed. The registry now
    // owns the two objects, and destroying Env raises the count from 1 to 3.
    e.simp.register_simplification(SymbolTag::EXP, new Counting(&deleted));
    e.simp.register_simplification(SymbolTag::SIN, new Counting(&deleted));
  }
  EXPECT_EQ(deleted, 3);
}

TEST(StdTermSimplifier, DispatchAndNormaliserStep) {
  Env e;
  TermManager& tm = e.tm;
  const Term_* x = e.var("x", tm.get_real_type());
  const Term_* p = e.var("p", tm.get_bool_type());
  // No arguments: the term manager builds the term itself.
  EXPECT_EQ(e.simp(tm.get_true_symbol(), {}), nullptr);
  // A tag without functor: plain application.
  const Term_* ex = tm.make_exp(x);
  EXPECT_EQ(ex->get_symbol(), tm.get_exp_symbol());
  EXPECT_EQ(tm.make_and(p, tm.get_true_term()), p);
  // The functor's result passes one rule step: bvneg(bvneg(b)) is b.
  const Term_* b = e.var("b", tm.get_bv_type(8));
  EXPECT_EQ(tm.make_bv_neg(tm.make_bv_neg(b)), b);
  // The counter shows that the result came through the normaliser and not from the functor alone.
  EXPECT_GT(e.simp.get_normalizer().get_single_calls(), 0u);
}

TEST(StdTermSimplifier, BooleanAndEqualityTable) {
  Env e;
  TermManager& tm = e.tm;
  const Term_* x = e.var("x", tm.get_bool_type());
  const Term_* c = e.var("c", tm.get_bool_type());
  const Term_ *T = tm.get_true_term(), *F = tm.get_false_term();
  // An uninterpreted sort, so the rows for equality and if-then-else cannot rest on arithmetic or
  // Boolean rules.
  const Type* u = tm.get_simple_type("U", false);
  const Term_* a = e.var("a", u);
  const Term_* b = e.var("b", u);
  const Type* bv = tm.get_bv_type(8);
  const Term_* v = e.var("v", bv);
  const Term_* nx = tm.make_not(x);
  // The rows are built with simplification on while the array is initialised, and the loop
  // afterwards compares pointers. That is enough because equal terms are shared: a row passes only
  // if the simplifier returns the very term wanted.
  const struct {
    const Term_* got;
    const Term_* want;
    const char* what;
  } cases[] = {
      {tm.make_not(nx), x, "not not"},
      {tm.make_not(T), F, "not true"},
      {tm.make_and(x, nx), F, "and x ~x"},
      {tm.make_and(nx, x), F, "and ~x x"},
      {tm.make_or(x, nx), T, "or x ~x"},
      {tm.make_iff(x, nx), F, "iff x ~x"},
      {tm.make_iff(x, x), T, "iff x x"},
      {tm.make_iff(x, F), nx, "iff x false"},
      {tm.make_and(x, x), x, "and x x"},
      {tm.make_and(T, F), F, "and true false"},
      {tm.make_or(F, F), F, "or false false"},
      {tm.make_term_ite(c, a, a), a, "ite c t t"},
      {tm.make_term_ite(T, a, b), a, "ite true"},
      {tm.make_term_ite(F, a, b), b, "ite false"},
      {tm.make_equal(tm.make_bv_number(1, 8), tm.make_bv_number(2, 8)), F,
       "distinct numerals"},
      {tm.make_equal(a, a), T, "a = a"},
  };
  for (const auto& k : cases) EXPECT_EQ(k.got, k.want) << k.what;
  // The counterpart of the rows above: with an open condition and two different branches no rule
  // applies, so the if-then-else must survive.
  const Term_* ite = tm.make_term_ite(c, a, b);
  EXPECT_EQ(tm.get_tag(ite->get_symbol()), SymbolTag::ITE);
  // A numeral stands second in an equality, in both orders.
  const Term_* five = tm.make_bv_number(5, 8);
  EXPECT_EQ(tm.make_equal(five, v), tm.make_equal(v, five));
  // The equality of both orders alone would also hold with the numeral first; this pins down which
  // side it takes.
  EXPECT_EQ(tm.make_equal(v, five)->get_child(1), five);
}

TEST(StdTermSimplifier, CommutativeOperatorsAndMirrorsGiveOneTerm) {
  Env e;
  TermManager& tm = e.tm;
  const Term_* p = e.var("p", tm.get_bool_type());
  const Term_* q = e.var("q", tm.get_bool_type());
  const Term_* i = e.var("i", tm.get_int_type());
  const Term_* j = e.var("j", tm.get_int_type());
  const Term_* a = e.var("a", tm.get_bv_type(16));
  const Term_* b = e.var("b", tm.get_bv_type(16));
  using Bin = std::function<const Term_*(const Term_*, const Term_*)>;
  // Each row names an operator and two variables of a fitting type; the loop builds the term in
  // both argument orders and expects one shared pointer.
  const struct {
    const char* op;
    Bin make;
    const Term_ *x, *y;
  } ops[] = {
      {"and", [&](auto x, auto y) { return tm.make_and(x, y); }, p, q},
      {"or", [&](auto x, auto y) { return tm.make_or(x, y); }, p, q},
      {"iff", [&](auto x, auto y) { return tm.make_iff(x, y); }, p, q},
      {"=", [&](auto x, auto y) { return tm.make_equal(x, y); }, i, j},
      {"= bv", [&](auto x, auto y) { return tm.make_equal(x, y); }, a, b},
      {"+", [&](auto x, auto y) { return tm.make_plus(x, y); }, i, j},
      {"*", [&](auto x, auto y) { return tm.make_times(x, y); }, i, j},
      {"bvadd", [&](auto x, auto y) { return tm.make_bv_add(x, y); }, a, b},
      {"bvmul", [&](auto x, auto y) { return tm.make_bv_mul(x, y); }, a, b},
      {"bvand", [&](auto x, auto y) { return tm.make_bv_and(x, y); }, a, b},
      {"bvor", [&](auto x, auto y) { return tm.make_bv_or(x, y); }, a, b},
      {"bvxor", [&](auto x, auto y) { return tm.make_bv_xor(x, y); }, a, b},
  };
  for (const auto& o : ops) {
    EXPECT_EQ(o.make(o.x, o.y), o.make(o.y, o.x)) << o.op;
  }
  // A linear sum in any order or grouping, and an equality and its mirror.
  const Term_* k = e.var("k", tm.get_int_type());
  // Three groupings of i + j + k. They are compared inside atoms, where the linear normal form is
  // taken, and not as bare sums.
  const Term_* s1 = tm.make_plus(tm.make_plus(i, j), k);
  const Term_* s2 = tm.make_plus(k, tm.make_plus(j, i));
  const Term_* s3 = tm.make_plus(j, tm.make_plus(k, i));
  const Term_* zero = e.num(0);
  EXPECT_EQ(tm.make_equal(s1, zero), tm.make_equal(s2, zero));
  EXPECT_EQ(tm.make_equal(s3, zero), tm.make_equal(zero, s1));
  EXPECT_EQ(tm.make_leq(s1, e.num(4)), tm.make_leq(s3, e.num(4)));
  // Here the constant sits on different sides of the plus and the atom is mirrored as well, so
  // both reorderings must work together.
  EXPECT_EQ(tm.make_equal(tm.make_plus(i, e.num(1)), j),
            tm.make_equal(j, tm.make_plus(e.num(1), i)));
}

// The functors reorder and rewrite their arguments; a caller's vector,
// which may be const, must come back as it was given.
TEST(StdTermSimplifier, CallersArgumentsStayAsGiven) {
  Env e;
  TermManager& tm = e.tm;
  const Term_* x = e.var("x", tm.get_real_type());
  const Term_* y = e.var("y", tm.get_real_type());
  const Term_* i = e.var("i", tm.get_int_type());
  const Term_* j = e.var("j", tm.get_int_type());
  // The arguments are listed as y before x and j before i, against the order of creation. For real
  // sums that is the order the simplifier does not keep, so a functor that sorted in place would
  // show.
  const struct {
    const Symbol* op;
    std::vector<const Term_*> args;
  } cases[] = {
      {tm.get_equal_rat_symbol(), {y, x}},
      {tm.get_leq_rat_symbol(), {y, x}},
      {tm.get_plus_rat_symbol(), {y, x}},
      {tm.get_times_rat_symbol(), {y, e.rat(1, 2)}},
      {tm.get_equal_int_symbol(), {j, i}},
      {tm.get_plus_int_symbol(), {j, i}},
  };
  for (const auto& c : cases) {
    // The copy is what make_term receives, and c.args stays untouched as the reference. Comparing
    // a vector with itself after the call would prove nothing.
    const std::vector<const Term_*> given = c.args;
    tm.make_term(c.op, given);
    EXPECT_EQ(given, c.args) << c.op->get_name();
  }
}

// A term said to be kept must come back from a rebuild over its own head
// and arguments; built raw, sums come in every shape.
TEST(StdTermSimplifier, KeptTermsRebuildToThemselves) {
  Env e;
  TermManager& tm = e.tm;
  const Term_* x = e.var("x", tm.get_real_type());
  const Term_* y = e.var("y", tm.get_real_type());
  const Term_* i = e.var("i", tm.get_int_type());
  const Term_* j = e.var("j", tm.get_int_type());
  const Symbol* pr = tm.get_plus_rat_symbol();
  const Symbol* pi = tm.get_plus_int_symbol();
  // do_make_term bypasses the simplifier, so the arguments stay in the order given here.
  const Term_* xy = tm.do_make_term(pr, {x, y});
  const Term_* leaves[] = {x, y, i, j, e.num(0), e.num(3), e.rat(1, 2), xy};
  // Counts the terms that were really checked. Without it the test would pass even if keeps
  // answered false for all 128 combinations of two operators and eight leaves on either side.
  int kept = 0;
  for (const Symbol* s : {pr, pi})
    for (const Term_* a : leaves)
      for (const Term_* b : leaves) {
        const std::vector<const Term_*> args{a, b};
        const Term_* t = tm.do_make_term(s, args);
        if (!e.simp.keeps(t)) continue;
        ++kept;
        EXPECT_EQ(tm.make_term(s, args), t) << t->to_str();
      }
  EXPECT_GT(kept, 0);
  EXPECT_TRUE(e.simp.keeps(xy));
  // The same sum with its arguments swapped is not the canonical one, so keeps must tell the two
  // apart.
  EXPECT_FALSE(e.simp.keeps(tm.do_make_term(pr, {y, x})));
}
TEST(StdTermSimplifier, ArithmeticExamples) {
  Env e;
  TermManager& tm = e.tm;
  const Term_* x = e.var("x", tm.get_real_type());
  const Term_* n = e.var("n", tm.get_int_type());
  const Term_* xx = tm.make_times(x, x);
  const Term_* div0 = tm.make_divide(x, e.num(0));
  // Wanted values by hand: floor rounds down, so -7/2 gives -4 and not -3. For an integer n, 2n <=
  // 3 means n <= 1.5 and tightens to n <= 1, while -2n <= 3 means n >= -1.5 and tightens to -1 <=
  // n. 2n = 3 has no integer solution, and x + 1 <= x leaves 1 <= 0.
  const struct {
    const Term_* got;
    const Term_* want;
    const char* what;
  } cases[] = {
      {tm.make_pow(x, e.num(-2)), tm.make_divide(e.num(1), xx), "pow(x, -2)"},
      {tm.make_floor(e.rat(-7, 2)), e.num(-4), "floor(-7/2)"},
      {tm.make_divide(e.num(6), e.num(4)), e.rat(3, 2), "6 / 4"},
      {tm.make_pow(x, e.num(0)), e.num(1), "pow(x, 0)"},
      {tm.make_leq(tm.make_times(e.num(2), n), e.num(3)),
       tm.make_leq(n, e.num(1)), "2n <= 3"},
      {tm.make_leq(tm.make_times(e.num(-2), n), e.num(3)),
       tm.make_leq(e.num(-1), n), "-2n <= 3"},
      {tm.make_equal(tm.make_times(e.num(2), n), e.num(3)), tm.get_false_term(),
       "2n = 3"},
      {tm.make_leq(tm.make_plus(x, e.num(1)), x), tm.get_false_term(),
       "x + 1 <= x"},
  };
  for (const auto& k : cases) EXPECT_EQ(k.got, k.want) << k.what;
  // A floor over a sum of reals keeps the whole sum, also when building
  // the summands' sum again reuses the caller's argument vector.
  const Term_* y = e.var("y", tm.get_real_type());
  // The three sums cover a repeated summand, two different ones and a nested sum.
  for (const Term_* sum : {tm.make_plus(x, x), tm.make_plus(x, y),
                           tm.make_plus(tm.make_plus(x, y), x)}) {
    const Term_* f = tm.make_floor(sum);
    EXPECT_EQ(f->get_symbol(), tm.get_floor_symbol()) << sum->to_str();
    EXPECT_EQ(f->get_child(0), sum) << sum->to_str();
  }
  // SMT-LIB leaves division by zero without a fixed value, so the term must stay as it is and not
  // fold to a numeral.
  EXPECT_EQ(div0->get_symbol(), tm.get_divide_symbol()) << "x / 0 stays";
  EXPECT_EQ(div0->get_child(1), e.num(0));
  EXPECT_TRUE(
      termsimpl::is_value(&tm, tm.make_divide(e.num(5), e.num(0)), false));
}

TEST(StdTermSimplifier, HugeAmountsAndDeepChainsReturnAtOnce) {
  Env e;
  TermManager& tm = e.tm;
  const Term_* b1 = e.var("b1", tm.get_bv_type(1));
  const Term_* b8 = e.var("b8", tm.get_bv_type(8));
  // Rotation counts modulo the width. At width 1 each amount is the identity, 10000003 mod 8 is 3,
  // and 10 mod 8 is 2; a loop over the raw amount would be noticeably slow.
  EXPECT_EQ(tm.make_bv_rotate_left(10000000, b1), b1);
  EXPECT_EQ(tm.make_bv_rotate_right(10000003, b8),
            tm.make_bv_rotate_right(3, b8));
  EXPECT_EQ(tm.make_bv_rotate_left(10, b8), tm.make_bv_rotate_left(2, b8));
  const Term_* x = e.var("x", tm.get_real_type());
  // The small exponent -2 expands into a product elsewhere in these tests; one this large must
  // stay a power, as the product would have over two billion factors.
  const Term_* big = tm.make_pow(x, e.num(2147483647));
  EXPECT_EQ(big->get_symbol(), tm.get_pow_symbol());

  // CHAIN_N overrides the chain length. Text that is not a number makes atoi return 0; the loop is
  // then skipped and the checks below still hold.
  const char* env = std::getenv("CHAIN_N");
  const int n = env != nullptr ? std::atoi(env) : 100000;
  const Term_* i = e.var("i", tm.get_int_type());
  const Term_* p = e.var("p", tm.get_bool_type());
  const Term_* sum = i;
  const Term_* bvsum = b8;
  const Term_* conj = p;
  for (int k = 0; k < n; ++k) {
    const Term_* v = e.var("v" + std::to_string(k), tm.get_bool_type());
    // After n steps this stands for (n + 1) * i.
    sum = tm.make_plus(sum, i);
    // bvsum occurs twice in each step, so code that walked the term as a tree would double its
    // work each time, though the shared graph grows only by a few nodes.
    bvsum = tm.make_bv_add(bvsum, tm.make_bv_not(bvsum));
    // A fresh variable in front of the old conjunction makes a chain nested to the right, one
    // level per step.
    conj = tm.make_and(v, conj);
  }
  // A sum that doubles itself 200 times is linear in its DAG.
  const Term_* dbl = tm.make_plus(i, e.num(1));
  for (int k = 0; k < 200; ++k) {
    // Simplification is off only while the sum is doubled, so the raw node dbl + dbl is kept and
    // nothing is collected early.
    tm.simplification_enabled = false;
    dbl = tm.make_plus(dbl, dbl);
    tm.simplification_enabled = true;
  }
  // The sum stands for 2^200 * (i + 1). Dividing by the positive factor leaves i + 1 <= 0, that is
  // i <= -1. A walk over paths instead of shared nodes would take 2^200 steps.
  EXPECT_EQ(tm.make_leq(dbl, e.num(0)), tm.make_leq(i, e.num(-1)));
  // Building an atom over the deep sum walks it without recursion.
  const Term_* atom = tm.make_leq(sum, e.num(0));
  // The coefficient n + 1 is positive, so it divides out without turning the comparison round.
  EXPECT_EQ(atom, tm.make_leq(i, e.num(0)));
  // The last two checks only state that the deep chains were built at all; the point is that
  // building them ends.
  EXPECT_NE(conj, nullptr);
  EXPECT_NE(bvsum, nullptr);
}

// Arithmetic atoms and random formulas are equivalent with and without the
// simplifier.
class RandomTerms {
 public:
  // Creates four variables of each type up front, which the recipes capture as terms. The caller's
  // fixed seed makes the drawn formulas repeat from run to run, so a failure can be reproduced.
  RandomTerms(Env& e, std::uint64_t seed) : e_(e), tm_(e.tm), rng_(seed) {
    for (int k = 0; k < 4; ++k) {
      ints_.push_back(e.var("i" + std::to_string(k), tm_.get_int_type()));
      reals_.push_back(e.var("r" + std::to_string(k), tm_.get_real_type()));
      bools_.push_back(e.var("p" + std::to_string(k), tm_.get_bool_type()));
    }
  }

  // A recipe runs twice: once with simplification on, once off.
  using Recipe = std::function<const Term_*()>;

  // Returns a value from 0 to n - 1; n must not be zero.
  std::uint64_t pick(std::uint64_t n) { return rng_() % n; }

  // All random draws happen while a recipe is composed and none when it runs. The two runs
  // therefore build the same formula, whatever the simplifier does in between. The same holds for
  // the other generators below.
  Recipe arith(bool is_int, int depth) {
    // At depth 0 only the two leaf cases remain, which ends the recursion. Otherwise 2 and 3 are
    // sums, 4 is a scaling by a numeral and 5 a product, so sums are twice as likely.
    const int k =
        depth <= 0 ? static_cast<int>(pick(2)) : static_cast<int>(pick(6));
    if (k == 0) {
      const Term_* v = is_int ? ints_[pick(4)] : reals_[pick(4)];
      return [v] { return v; };
    }
    if (k == 1) {
      // Numerators run from -4 to 4. Denominators are 1 for integers and 1 to 3 for reals, so some
      // fractions such as 2/2 still reduce to integers.
      const long n = static_cast<long>(pick(9)) - 4;
      const long d = is_int ? 1 : static_cast<long>(pick(3)) + 1;
      return [this, n, d] { return e_.rat(n, d); };
    }
    Recipe a = arith(is_int, depth - 1), b = arith(is_int, depth - 1);
    if (k <= 3) return [this, a, b] { return tm_.make_plus(a(), b()); };
    if (k == 4) {
      // The factor runs from -3 to 3, so zero and negative coefficients occur, which make terms
      // vanish or turn an inequality round.
      const long c = static_cast<long>(pick(7)) - 3;
      return [this, a, c] { return tm_.make_times(e_.num(c), a()); };
    }
    // Both factors may hold variables, so nonlinear terms occur too.
    return [this, a, b] { return tm_.make_times(a(), b()); };
  }

  // Both sides share one type, drawn first, so an atom is wholly integer or wholly real.
  Recipe atom() {
    const bool is_int = pick(2) == 0;
    Recipe a = arith(is_int, 3), b = arith(is_int, 3);
    if (pick(2) == 0) return [this, a, b] { return tm_.make_leq(a(), b()); };
    return [this, a, b] { return tm_.make_equal(a(), b()); };
  }

  Recipe bv(std::uint64_t w, int depth) {
    int k = depth <= 0 ? static_cast<int>(pick(2)) : static_cast<int>(pick(14));
    // Ordinary recursion stops at depth 0, so -2 is reached only by the explicit call in the
    // multiplication case.
    if (depth == -2) k = 1;  // a numeral
    if (k == 0) {
      // Three names per width, such as b8_0, so the same variable often meets itself and
      // cancellation rules get work. The name is fixed here, and each run looks the variable up
      // again by name.
      const std::string name =
          "b" + std::to_string(w) + "_" + std::to_string(pick(3));
      return [this, name, w] {
        return tm_.make_constant(tm_.make_symbol(name, tm_.get_bv_type(w)));
      };
    }
    if (k == 1) {
      // A quarter of the numerals are forced to zero, a value that wide random draws would almost
      // never hit.
      const std::uint64_t v = pick(4) == 0 ? 0 : rng_();
      return [this, v, w] {
        // The shift clears the top bit, so the cast to a signed 64-bit long cannot turn negative;
        // trim then cuts the number to w bits.
        QNumber q(static_cast<long>(v >> 1));
        BVNumber::trim(q, w);
        return tm_.make_bv_number(q, w);
      };
    }
    // Both operands are drawn even for the unary cases, which leave b unused.
    Recipe a = bv(w, depth - 1), b = bv(w, depth - 1);
    switch (k) {
      case 2:
        return [this, a, b] { return tm_.make_bv_add(a(), b()); };
      case 3:
        return [this, a, b] { return tm_.make_bv_sub(a(), b()); };
      case 4:
        // Wide multiplications of two variables are too hard for the
        // oracle; multiply by a numeral there.
        if (w > 16) b = bv(w, -2);
        return [this, a, b] { return tm_.make_bv_mul(a(), b()); };
      case 5:
        return [this, a, b] { return tm_.make_bv_and(a(), b()); };
      case 6:
        return [this, a, b] { return tm_.make_bv_or(a(), b()); };
      case 7:
        return [this, a, b] { return tm_.make_bv_xor(a(), b()); };
      case 8:
        return [this, a] { return tm_.make_bv_not(a()); };
      case 9:
        return [this, a] { return tm_.make_bv_neg(a()); };
      case 10:
        return [this, a, b] { return tm_.make_bv_lshr(a(), b()); };
      case 11: {
        // Amounts reach 3w - 1, so about two thirds of them exceed a full turn and test the
        // reduction modulo the width.
        const std::uint64_t n = pick(3 * w);
        return [this, a, n] { return tm_.make_bv_rotate_left(n, a()); };
      }
      case 12: {
        // The low bit l lies in 0 to w - 1 and the high bit m in l to w - 1, so the slice is valid
        // and never empty.
        const std::uint64_t l = pick(w);
        const std::uint64_t m = l + pick(w - l);
        return [this, a, m, l, w] {
          const Term_* x = tm_.make_bv_extract(m, l, a());
          // The result must have width w again to fit its parent. With w = 8, l = 2 and m = 5,
          // four bits are cut out and four zero bits added. A slice of full width needs no
          // extension.
          return m - l + 1 == w ? x
                                : tm_.make_bv_zero_extend(w - (m - l + 1), x);
        };
      }
      default:
        // The division takes the same care as the multiplication: above 16 bits an arithmetic
        // shift stands in for it.
        if (w > 16) return [this, a, b] { return tm_.make_bv_ashr(a(), b()); };
        return [this, a, b] { return tm_.make_bv_udiv(a(), b()); };
    }
  }

  // The operands are up to three operators deep; the comparison is signed, unsigned or an
  // equality.
  Recipe bv_atom(std::uint64_t w) {
    Recipe a = bv(w, 3), b = bv(w, 3);
    switch (pick(5)) {
      case 0:
        return [this, a, b] { return tm_.make_bv_ult(a(), b()); };
      case 1:
        return [this, a, b] { return tm_.make_bv_ule(a(), b()); };
      case 2:
        return [this, a, b] { return tm_.make_bv_slt(a(), b()); };
      case 3:
        return [this, a, b] { return tm_.make_bv_sle(a(), b()); };
      default:
        return [this, a, b] { return tm_.make_equal(a(), b()); };
    }
  }

  // The width selects the theory: w = 0 gives integer and real atoms, any other value gives
  // bit-vector atoms of that width.
  Recipe formula(int depth, std::uint64_t w) {
    const int k =
        depth <= 0 ? static_cast<int>(pick(3)) : static_cast<int>(pick(8));
    if (k == 0) {
      const Term_* p = bools_[pick(4)];
      return [p] { return p; };
    }
    if (k == 1) return w == 0 ? atom() : bv_atom(w);
    // Literal true and false are drawn on purpose, so that the rules for constant operands fire
    // inside larger formulas.
    if (k == 2) {
      const bool t = pick(2) == 0;
      return
          [this, t] { return t ? tm_.get_true_term() : tm_.get_false_term(); };
    }
    Recipe a = formula(depth - 1, w), b = formula(depth - 1, w);
    switch (k) {
      case 3:
        return [this, a, b] { return tm_.make_and(a(), b()); };
      case 4:
        return [this, a, b] { return tm_.make_or(a(), b()); };
      case 5:
        return [this, a, b] { return tm_.make_iff(a(), b()); };
      case 6:
        return [this, a] { return tm_.make_not(a()); };
      default:
        // An implication, written as not a or b.
        return [this, a, b] { return tm_.make_or(tm_.make_not(a()), b()); };
    }
  }

  // Builds the recipe with and without the simplifier.
  std::pair<const Term_*, const Term_*> both(const Recipe& r) {
    // The flag is set explicitly for each run and left on at the end, so its state on entry does
    // not matter. Both results come from one manager and share their variables, which an
    // equivalence query needs.
    tm_.simplification_enabled = true;
    const Term_* on = r();
    tm_.simplification_enabled = false;
    const Term_* off = r();
    tm_.simplification_enabled = true;
    return {on, off};
  }

 private:
  // The recipes capture this generator by pointer, and it refers to the Env. Both must therefore
  // outlive each recipe still to be run.
  Env& e_;
  TermManager& tm_;
  std::mt19937_64 rng_;
  std::vector<const Term_*> ints_, reals_, bools_;
};

TEST(StdTermSimplifier, ArithmeticAtomsKeepTheirMeaning) {
  Env e;
  RandomTerms gen(e, 11);
  EquivalenceBatch batch(e.tm);
  for (int k = 0; k < 150; ++k) {
    auto [on, off] = gen.both(gen.atom());
    // The label carries the index, which together with the fixed seed identifies the atom that
    // failed.
    batch.add(on, off, "atom " + std::to_string(k));
  }
  // Each string returned describes one failed pair and becomes its own test failure, so one bad
  // atom does not hide the others.
  for (const std::string& f : batch.run()) ADD_FAILURE() << f;
}

// Building an atom again, or simplifying its normal form or the mirror of
// it again, gives what a fresh simplifier gives, and the normal form itself
// comes back unchanged.
TEST(StdTermSimplifier, NormalFormsSimplifyAgainToThemselves) {
  Env e;
  TermManager& tm = e.tm;
  RandomTerms gen(e, 23);
  int polynomials = 0;
  for (int k = 0; k < 300; ++k) {
    const RandomTerms::Recipe recipe = gen.atom();
    const Term_* a = recipe();
    // The second build may be answered from what the simplifier remembers of the first, and must
    // give the same term.
    EXPECT_EQ(recipe(), a) << a->to_str();
    // Atoms that folded to true or false have no sides to rebuild or swap.
    if (a->get_arity() != 2) continue;
    const Symbol* s = a->get_symbol();
    // Counts atoms with at least one compound side, the ones where a normal form has something to
    // arrange; the check after the loop keeps the test from running on trivial atoms only.
    if (a->get_child(0)->get_arity() + a->get_child(1)->get_arity() > 0)
      ++polynomials;
    for (bool mirror : {false, true}) {
      std::vector<const Term_*> args{a->get_child(mirror ? 1 : 0),
                                     a->get_child(mirror ? 0 : 1)};
      const Term_* again = tm.make_term(s, args);
      // A new simplifier on the same manager carries nothing over from earlier atoms, so its
      // answer depends on the arguments alone.
      StdTermSimplifier fresh(&tm);
      tm.simplifier = &fresh;
      const Term_* want = tm.make_term(s, args);
      // The manager must point back to e.simp before fresh is destroyed at the end of this
      // iteration, or it would be left with a dangling pointer.
      tm.simplifier = &e.simp;
      EXPECT_EQ(again, want) << a->to_str() << (mirror ? " mirrored" : "");
      // Only the unmirrored form must be a fixed point. Swapping the sides of <= changes the
      // meaning, so there the comparison with the fresh result is all that can be asked.
      if (!mirror) { EXPECT_EQ(again, a) << a->to_str(); }
    }
  }
  EXPECT_GT(polynomials, 50);
}

// Normal forms of a growing sum share their tails: an atom that compares
// two of them cancels the shared tail, and a rational variable that
// cancels still makes the atom rational.
TEST(StdTermSimplifier, SumsThatShareATailCancelIt) {
  Env e;
  TermManager& tm = e.tm;
  const Type* I = tm.get_int_type();
  std::vector<const Term_*> xs;
  for (int k = 0; k < 40; ++k) xs.push_back(e.var("x" + std::to_string(k), I));
  const Term_* y = e.var("y", I);
  // The left side of (<= sum 7) is the sum's normal form.
  auto normal = [&](const Term_* t) {
    return tm.make_leq(t, e.num(7))->get_child(0);
  };
  std::mt19937 rng(4);
  const Term_* prev = normal(tm.make_plus(xs[0], xs[1]));
  for (int k = 2; k < 40; ++k) {
    // The variable comes from the first k, so it is often in the sum already and its coefficient
    // grows instead of a new summand appearing.
    const Term_* x = xs[rng() % k];
    const Term_* next = normal(tm.make_plus(prev, x));
    // next is the normal form of the same sum, so the difference is zero and the atom must fold to
    // true.
    EXPECT_EQ(tm.make_equal(next, tm.make_plus(prev, x)), tm.get_true_term());
    // Both sides contain prev, and cancelling it leaves x = y, whatever the length of the sum.
    EXPECT_EQ(tm.make_equal(next, tm.make_plus(prev, y)), tm.make_equal(x, y));
    prev = next;
  }
  const Term_* i = e.var("i", I);
  const Term_* r = e.var("r", tm.get_real_type());
  const Term_* half = e.rat(1, 2);
  // Cancelling r leaves i = 1/2. Treated as an integer atom this would fold to false, just as 2n =
  // 3 does.
  const Term_* a = tm.make_equal(tm.make_plus(i, r), tm.make_plus(r, half));
  EXPECT_NE(a, tm.get_false_term()) << a->to_str();
}

// Unsimplified sums and products (as substitution values hold them) give an
// atom the normal form of their linear form: products of numerals and
// nested numeral factors fold, a shared sum whose shares cancel drops out,
// and a rational leaf under cancelled shares still makes the atom rational.
TEST(StdTermSimplifier, RawSumsNormaliseByTheirLinearForm) {
  Env e;
  TermManager& tm = e.tm;
  const Type* I = tm.get_int_type();
  const Symbol* plus = tm.get_plus_int_symbol();
  const Symbol* times = tm.get_times_int_symbol();
  // Builds the node exactly as given, without the simplifier, so nested and unsorted shapes
  // survive until an atom is made over them.
  auto raw = [&](const Symbol* s, const Term_* a, const Term_* b) {
    return tm.do_make_term(s, {a, b});
  };
  // Stands for zero but is still a product node, so it has to be folded while the linear form is
  // collected.
  const Term_* zero_product = raw(times, e.num(-1), e.num(0));
  std::vector<const Term_*> xs;
  const Term_* chain = nullptr;
  const Term_* plain = nullptr;
  for (int k = 0; k < 300; ++k) {
    const Term_* x = e.var("x" + std::to_string(k), I);
    xs.push_back(x);
    // Each step adds the variable and the zero product in front, nested to the right, while plain
    // adds the same variables in simplified form, nested to the left. Both stand for x0 + ... +
    // x299.
    chain = chain == nullptr ? x : raw(plus, x, raw(plus, zero_product, chain));
    plain = plain == nullptr ? x : tm.make_plus(plain, x);
  }
  EXPECT_EQ(tm.make_leq(chain, e.num(5)), tm.make_leq(plain, e.num(5)));
  const Term_* y = e.var("y", I);
  // The factors multiply to 6y <= 7, and for an integer y that is y <= 1.
  EXPECT_EQ(tm.make_leq(raw(times, e.num(2), raw(times, y, e.num(3))),
                        e.num(7)),
            tm.make_leq(y, e.num(1)));
  const Term_* shared = raw(plus, xs[3], raw(plus, xs[7], xs[3]));
  // shared stands for 2 * x3 + x7. It is added once and subtracted once, so only y is left.
  const Term_* cancel =
      raw(plus, raw(plus, shared, y), raw(times, e.num(-1), shared));
  EXPECT_EQ(tm.make_leq(cancel, e.num(0)), tm.make_leq(y, e.num(0)));
  const Term_* r = e.var("r", tm.get_real_type());
  const Symbol* plus_rat = tm.get_plus_rat_symbol();
  const Symbol* times_rat = tm.get_times_rat_symbol();
  // 2r - 2r is zero, which leaves y = 1/2 over an integer y; the real variable r must still keep
  // this from folding to false.
  const Term_* rational =
      raw(plus_rat, y,
          raw(plus_rat, raw(times_rat, e.num(2), r),
              raw(times_rat, e.num(-2), r)));
  EXPECT_NE(tm.make_equal(rational, e.rat(1, 2)), tm.get_false_term());
}

TEST(StdTermSimplifier, RandomFormulasKeepTheirMeaning) {
  Env e;
  RandomTerms gen(e, 5);
  // Width 0 means arithmetic. The others include the smallest widths, one that is no power of two,
  // and 64 with its neighbour 65, where a value no longer fits in one machine word.
  for (std::uint64_t w : {0, 1, 2, 8, 13, 64, 65, 128}) {
    // One batch per width, because the command that starts the solver is fixed for a batch and the
    // qfbv tactic handles bit-vectors only.
    EquivalenceBatch batch(e.tm,
                           w == 0 ? "(check-sat)" : "(check-sat-using qfbv)");
    for (int k = 0; k < 40; ++k) {
      auto [on, off] = gen.both(gen.formula(3, w));
      batch.add(on, off,
                "width " + std::to_string(w) + " formula " + std::to_string(k));
    }
    for (const std::string& f : batch.run()) ADD_FAILURE() << f;
  }
}

// Folding of bit-vector operators on random and boundary numerals agrees
// with z3; division by zero is left standing.
TEST(StdTermSimplifier, BitVectorFoldingAgreesWithZ3) {
  Env e;
  TermManager& tm = e.tm;
  std::mt19937_64 rng(3);
  using Bin = const Term_* (TermManager::*)(const Term_*, const Term_*);
  const Bin ops[] = {&TermManager::make_bv_add,   &TermManager::make_bv_sub,
                     &TermManager::make_bv_mul,   &TermManager::make_bv_udiv,
                     &TermManager::make_bv_sdiv,  &TermManager::make_bv_urem,
                     &TermManager::make_bv_srem,  &TermManager::make_bv_lshl,
                     &TermManager::make_bv_lshr,  &TermManager::make_bv_ashr,
                     &TermManager::make_bv_and,   &TermManager::make_bv_or,
                     &TermManager::make_bv_xor,   &TermManager::make_bv_ult,
                     &TermManager::make_bv_slt,   &TermManager::make_bv_ule,
                     &TermManager::make_bv_sle,   &TermManager::make_bv_comp,
                     &TermManager::make_bv_concat};
  // Favours boundary values: 0, 1, all ones and the sign bit alone, which are 255 and 128 at width
  // 8.
  auto value = [&](std::uint64_t w) {
    QNumber q;
    switch (rng() % 6) {
      case 0:
        q = 0;
        break;
      case 1:
        q = 1;
        break;
      case 2:
        q = BVNumber::pow2(w) - QNumber(1);
        break;
      case 3:
        q = BVNumber::pow2(w - 1);
        break;
      case 4:
        // Small numbers from 0 to w + 1 lie around the width itself, where shifts start to push
        // out all bits.
        q = static_cast<long>(rng() % (w + 2));
        break;
      default:
        q = static_cast<long>(rng() >> 1);
        // The product of two 63-bit numbers fills widths beyond one machine word, which a single
        // draw could not.
        q *= QNumber(static_cast<long>(rng() >> 1));
    }
    // Needed for the narrow widths: at w = 1 the case above can give 2, which does not fit in one
    // bit.
    BVNumber::trim(q, w);
    return tm.make_bv_number(q, w);
  };
  for (std::uint64_t w : {1, 2, 8, 13, 64, 65, 128}) {
    EquivalenceBatch batch(tm, "(check-sat-using qfbv)");
    for (int k = 0; k < 120; ++k) {
      const Term_* a = value(w);
      const Term_* b = value(w);
      const Bin op = ops[rng() % std::size(ops)];
      const bool division = op == &TermManager::make_bv_udiv ||
                            op == &TermManager::make_bv_sdiv ||
                            op == &TermManager::make_bv_urem ||
                            op == &TermManager::make_bv_srem;
      // The zero numeral is a shared term, so comparing pointers finds it. These pairs would not
      // fold and would fail the assertion below.
      if (division && b == tm.make_bv_number(0, w)) continue;
      const Term_* folded = (tm.*op)(a, b);
      // Two numerals must give a term without arguments: a numeral, or true or false for the
      // comparisons.
      ASSERT_TRUE(folded->get_arity() == 0)
          << "not folded: " << folded->to_str();
      // With the flag off the operator is kept, so z3 computes the value itself and the folded
      // result is checked against an independent answer.
      tm.simplification_enabled = false;
      const Term_* plain = (tm.*op)(a, b);
      tm.simplification_enabled = true;
      batch.add(folded, plain, "width " + std::to_string(w));
    }
    const Term_* a = value(w);
    tm.simplification_enabled = false;
    // The unary operators are built raw first. Rotations go up to 3w - 1, extensions add 0 to 4
    // bits, and the slice takes the upper part, bits 7 down to 3 at width 8.
    const std::vector<const Term_*> unary{
        tm.make_bv_neg(a),
        tm.make_bv_not(a),
        tm.make_bv_rotate_left(rng() % (3 * w), a),
        tm.make_bv_rotate_right(rng() % (3 * w), a),
        tm.make_bv_sign_extend(rng() % 5, a),
        tm.make_bv_zero_extend(rng() % 5, a),
        tm.make_bv_extract(w - 1, (w - 1) / 2, a)};
    tm.simplification_enabled = true;
    for (const Term_* u : unary) {
      // Rebuilding from the symbol and arguments with the flag on again sends the same application
      // through the simplifier, with its parameters taken from the symbol.
      std::vector<const Term_*> args(u->begin(), u->end());
      const Term_* folded = tm.make_term(u->get_symbol(), args);
      ASSERT_EQ(folded->get_arity(), 0u) << folded->to_str();
      batch.add(folded, u, "unary width " + std::to_string(w));
    }
    for (const std::string& f : batch.run()) ADD_FAILURE() << f;
    const Term_* zero = tm.make_bv_number(0, w);
    // The pairs skipped above are covered here: even with two numerals the application must keep
    // its arguments.
    for (Bin div : {&TermManager::make_bv_udiv, &TermManager::make_bv_sdiv,
                    &TermManager::make_bv_urem, &TermManager::make_bv_srem}) {
      EXPECT_NE((tm.*div)(value(w), zero)->get_arity(), 0u)
          << "division by zero folded at width " << w;
    }
  }
}

}  // namespace
}  // namespace drvk
