/*
 * Checks what the simplifying term manager does with arrays. Fixed cases compare built terms with
 * expected ones, equalities between array values over small index sorts are compared with a read
 * at every index, and random array and floating-point terms are built twice from the same recorded
 * choices, with simplification on and off, and passed to an equivalence batch. Rewriting happens
 * while a term is made, so the simplifier and its flag have to be set before the terms they are
 * meant to affect.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/preprocessing/stdtermsimplifier.h"
#include "engine/preprocessing/termsimplifications.h"
#include "tests/engine/preprocessing/smt2_oracle.h"

namespace drvk {
namespace {

TEST(ArraySimplifications, WritesAndReads) {
  TermManager tm;
  StdTermSimplifier simp(&tm);
  tm.simplifier = &simp;
  tm.simplification_enabled = true;
  const Type* in = tm.get_int_type();
  const Type* arr = tm.get_array_type(in, in);
  const Term_* a = tm.make_constant(tm.make_symbol("a", arr));
  const Term_* i = tm.make_constant(tm.make_symbol("i", in));
  const Term_* j = tm.make_constant(tm.make_symbol("j", in));
  auto n = [&](long v) { return tm.make_number(v); };
  const Term_* zero = tm.make_array_const(arr, n(0));
  auto w = [&](const Term_* x, const Term_* k, const Term_* v) {
    return tm.make_array_write(x, k, v);
  };
  auto r = [&](const Term_* x, const Term_* k) {
    return tm.make_array_read(x, k);
  };
  // Both columns are built while this table is initialised, through the same simplifier, so the
  // loop below only compares pointers. In the reads of a value, index 1 passes the write at 2 and
  // finds 5, while index 3 matches no write and gets the default 0.
  const struct {
    const Term_* got;
    const Term_* want;
    const char* what;
  } cases[] = {
      {w(w(a, i, n(1)), i, n(2)), w(a, i, n(2)), "write over write"},
      {w(w(a, i, n(1)), i, n(1)), w(a, i, n(1)), "same write twice"},
      {w(zero, i, n(0)), zero, "default into a constant array"},
      {w(a, i, r(a, i)), a, "write back what is there"},
      {r(zero, i), n(0), "read of a constant array"},
      {r(w(w(zero, n(1), n(5)), n(2), n(7)), n(1)), n(5), "read of a value"},
      {r(w(w(zero, n(1), n(5)), n(2), n(7)), n(3)), n(0),
       "read of the default"},
      // The arithmetic index is normalised like an uninterpreted argument.
      {r(a, tm.make_plus(i, i)), r(a, tm.make_times(n(2), i)), "index form"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // Writes at different non-value indices stay.
  const Term_* two = w(w(a, i, n(1)), j, n(2));
  // i and j may or may not be equal, so the inner write can be neither dropped nor merged.
  EXPECT_EQ(two->get_child(0), w(a, i, n(1)));
  // Array values compare by content.
  const Term_* v1 = w(w(zero, n(1), n(5)), n(2), n(0));
  // v1 also writes 0 at index 2, which is the default there already, so both hold the same
  // elements.
  const Term_* v2 = w(zero, n(1), n(5));
  EXPECT_EQ(tm.make_equal(v1, v2), tm.get_true_term());
  // Both arrays hold 5 at index 1, but everywhere else one has 0 and the other 1; Int has further
  // indices, so the defaults decide.
  EXPECT_EQ(tm.make_equal(w(zero, n(1), n(5)),
                          w(tm.make_array_const(arr, n(1)), n(1), n(5))),
            tm.get_false_term());
  EXPECT_EQ(tm.make_equal(zero, tm.make_array_const(arr, n(3))),
            tm.get_false_term());
  EXPECT_TRUE(termsimpl::is_value(&tm, v1, false));
  // The variable index i keeps this from being a value, although its base and element are values.
  EXPECT_FALSE(termsimpl::is_value(&tm, w(zero, i, n(1)), false));
}

}  // namespace
}  // namespace drvk

namespace drvk {
namespace {

// Random store/select terms and floating-point expressions over variables
// and numerals mean the same built with and without the simplifier.
// Over a finite index sort the writes can cover every index, so different
// defaults alone do not tell two values apart: checked against the values
// read at every index.
TEST(ArraySimplifications, ValuesOverAFiniteIndexSortCompareEveryIndex) {
  TermManager tm;
  StdTermSimplifier simp(&tm);
  tm.simplifier = &simp;
  tm.simplification_enabled = true;
  std::mt19937 rng(11);
  // Bit-vector indices of 1 to 3 bits, and the four rounding modes.
  std::vector<std::vector<const Term_*>> sorts{
      {tm.make_fprounding_even(), tm.make_fprounding_plus_inf(),
       tm.make_fprounding_minus_inf(), tm.make_fprounding_zero()}};
  for (const std::uint64_t width : {1, 2, 3}) {
    sorts.emplace_back();
    // A width of w bits gives 2 to the power w indices, so the three sorts have 2, 4 and 8.
    for (int k = 0; k < (1 << width); ++k)
      sorts.back().push_back(tm.make_bv_number(k, width));
  }
  for (const std::vector<const Term_*>& indices : sorts) {
    const Type* arr = tm.get_array_type(indices[0]->get_type(), tm.get_bv_type(2));
    auto value = [&] {
      // Elements are drawn from 0 and 1 only, though two bits could hold more, so that equal
      // arrays turn up often enough to test both answers.
      const Term_* a = tm.make_array_const(arr, tm.make_bv_number(rng() % 2, 2));
      // Draws from 0 up to size + 1 writes, so with two indices at most 3. The upper end leaves
      // room to cover every index and to overwrite some.
      for (unsigned k = rng() % (indices.size() + 2); k > 0; --k)
        a = tm.make_array_write(a, indices[rng() % indices.size()],
                                tm.make_bv_number(rng() % 2, 2));
      return a;
    };
    // The element at i by the writes, outermost first (index values are
    // shared terms).
    auto at = [&](const Term_* a, const Term_* i) {
      // The outermost write is the latest one, so the first match from outside is the element in
      // force.
      for (; tm.is_array_write(a->get_symbol()); a = a->get_child(0))
        if (a->get_child(1) == i) return a->get_child(2);
      // With the writes used up, a is the constant array and its child is the default.
      return a->get_child(0);
    };
    for (int round = 0; round < 200; ++round) {
      const Term_* a = value();
      const Term_* b = value();
      bool same = true;
      for (const Term_* i : indices) same = same && at(a, i) == at(b, i);
      // An equality between two values has to be decided either way, not left as an equation. With
      // 1-bit indices, default 0 with 1 written at both indices equals the constant array of 1,
      // although the defaults differ.
      EXPECT_EQ(tm.make_equal(a, b), same ? tm.get_true_term() : tm.get_false_term())
          << indices[0]->to_str() << ", round " << round;
    }
  }
}

TEST(ArraySimplifications, RandomArrayAndFloatTermsKeepTheirMeaning) {
  TermManager tm;
  StdTermSimplifier simp(&tm);
  tm.simplifier = &simp;
  std::mt19937_64 rng(13);
  const Type* in = tm.get_int_type();
  const Type* arr = tm.get_array_type(in, in);
  const Term_* a = tm.make_constant(tm.make_symbol("a", arr));
  const Term_* i = tm.make_constant(tm.make_symbol("i", in));
  const Term_* x = tm.make_constant(tm.make_symbol("x", tm.get_fp_type(5, 10)));
  const Term_* y = tm.make_constant(tm.make_symbol("y", tm.get_fp_type(5, 10)));
  test_support::EquivalenceBatch batch(tm);
  for (int round = 0; round < 30; ++round) {
    // A recipe of choices replayed with simplification on and off.
    std::vector<unsigned> choices(40);
    for (unsigned& c : choices) c = static_cast<unsigned>(rng());
    auto build = [&](bool on) {
      // The path below depends on the recorded choices alone, not on the terms, and k restarts at
      // 0, so both builds make the same calls.
      tm.simplification_enabled = on;
      std::size_t k = 0;
      // One build draws at most 27 of the 40 numbers; the modulo keeps the index in range if the
      // recipe grows.
      auto next = [&] { return choices[k++ % choices.size()]; };
      auto index = [&]() -> const Term_* {
        const unsigned c = next() % 4;
        if (c == 0) return i;
        // i and i + 1 surely differ though neither is a numeral, while either may coincide with
        // one of the numerals 0 to 2.
        if (c == 1) return tm.make_plus(i, tm.make_number(1));
        return tm.make_number(static_cast<long>(next() % 3));
      };
      const Term_* base =
          next() % 2 == 0 ? a : tm.make_array_const(arr, tm.make_number(0));
      for (int d = 0; d < 4; ++d) {
        const unsigned c = next() % 3;
        // Drawn in its own statement, because C++ leaves the evaluation order of call arguments
        // open and the meaning of each choice depends on its position.
        const Term_* idx = index();
        const Term_* val = c == 0
                               ? tm.make_array_read(base, index())
                               : tm.make_number(static_cast<long>(next() % 3));
        base = tm.make_array_write(base, idx, val);
      }
      const Term_* read = tm.make_array_read(base, index());
      const Term_* rm = next() % 2 == 0 ? tm.make_fprounding_even()
                                        : tm.make_fprounding_zero();
      const Term_* one = tm.make_fp_rat_number(QNumber(1), 5, 10, rm);
      const Term_* f = tm.make_fp_add(rm, next() % 2 ? x : one, y);
      const Term_* fp_atom = next() % 2 ? tm.make_fp_lt(f, one)
                                        : tm.make_fp_isnan(tm.make_fp_neg(f));
      const Term_* r = tm.make_and(
          tm.make_equal(read, tm.make_number(static_cast<long>(next() % 3))),
          fp_atom);
      // Restored on the way out, so that a build with simplification off does not leave it off for
      // what follows.
      tm.simplification_enabled = true;
      return r;
    };
    const Term_* on = build(true);
    const Term_* off = build(false);
    batch.add(on, off, "round " + std::to_string(round));
  }
  // All 30 pairs are checked in one run, and each reported mismatch becomes a failure of its own.
  for (const std::string& f : batch.run()) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace drvk
