#include <gtest/gtest.h>

#include <string>

#include "engine/preprocessing/stdtermsimplifier.h"
#include "engine/preprocessing/termsimplifications.h"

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
  EXPECT_EQ(two->get_child(0), w(a, i, n(1)));
  // Array values compare by content.
  const Term_* v1 = w(w(zero, n(1), n(5)), n(2), n(0));
  const Term_* v2 = w(zero, n(1), n(5));
  EXPECT_EQ(tm.make_equal(v1, v2), tm.get_true_term());
  EXPECT_EQ(tm.make_equal(w(zero, n(1), n(5)),
                          w(tm.make_array_const(arr, n(1)), n(1), n(5))),
            tm.get_false_term());
  EXPECT_EQ(tm.make_equal(zero, tm.make_array_const(arr, n(3))),
            tm.get_false_term());
  EXPECT_TRUE(termsimpl::is_value(&tm, v1, false));
  EXPECT_FALSE(termsimpl::is_value(&tm, w(zero, i, n(1)), false));
}

}  // namespace
}  // namespace drvk
