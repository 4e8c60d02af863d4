/*
 * Pins down how the term manager builds, names, types and recognises the symbols of the
 * bit-vector, floating-point and array theories. The tests build a symbol or term through a make_
 * call, compare its name and type, and pass the symbol to an is_ function that hands its
 * parameters back through pointers. Building the same thing twice must give the same pointer, so
 * types, symbols and terms are compared by address. Rejected input goes through message_of, which
 * runs a callable and yields the error text, or a fixed marker if nothing was raised. Those texts
 * are compared exactly, so rewording an engine message breaks these tests.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/terms/termmanager.h"
#include "tests/engine/terms/error_text.h"

namespace drvk {
namespace {

using test_support::message_of;

// GoogleTest builds a new fixture for each test, so every test starts with its own manager. That
// is why a test may switch off typecheck_enabled or bool_args_forbidden without restoring it.
class TheoriesTest : public ::testing::Test {
 protected:
  const Term_* constant(const std::string& name, const Type* t) {
    return tm.make_constant(tm.make_symbol(name, t));
  }
  TermManager tm;
};

// Follows the width parameters from the make_ calls into names and result types and back out
// through the is_ functions, then checks the errors for ill-typed arguments.
TEST_F(TheoriesTest, BitVectorFamilies) {
  const Symbol* add8 = tm.make_bv_add_symbol(8);
  EXPECT_EQ(tm.make_bv_add_symbol(8), add8);
  EXPECT_STREQ(add8->get_name(), "`bvadd_8`");
  EXPECT_EQ(tm.get_tag(add8), SymbolTag::BV_ADD);
  EXPECT_EQ(add8->get_type()->to_str(),
            "<->, <BitVec, 8, >, <BitVec, 8, >, <BitVec, 8, >, >");
  // Output slots shared by the checks below. A later call overwrites them, so each value has to be
  // checked before the next is_ call that uses the same slot.
  std::uint64_t w = 0, n = 0, lo = 0;
  EXPECT_TRUE(tm.is_bv_add(add8, &w));
  EXPECT_EQ(w, 8u);
  EXPECT_FALSE(tm.is_bv_sub(add8));

  const Term_* t8 = constant("t8", tm.get_bv_type(8));
  const Term_* t3 = constant("t3", tm.get_bv_type(3));
  const Term_* t5 = constant("t5", tm.get_bv_type(5));
  // The name carries the rotation count first and the operand width second, and is_bv_rotate_left
  // returns them in that order: 3, then 8.
  const Term_* rol = tm.make_bv_rotate_left(3, t8);
  EXPECT_STREQ(rol->get_symbol()->get_name(), "`bvrol_3_8`");
  EXPECT_TRUE(tm.is_bv_rotate_left(rol->get_symbol(), &n, &w));
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(w, 8u);
  const Term_* zext = tm.make_bv_zero_extend(4, t8);
  EXPECT_STREQ(zext->get_symbol()->get_name(), "`bvzext_4_8`");
  // Extension adds its count to the operand width: 4 + 8 = 12.
  EXPECT_EQ(zext->get_type(), tm.get_bv_type(12));
  // Both bounds of a range are inclusive, so [7:0] covers 7 - 0 + 1 = 8 bits and is the widest
  // range t8 allows.
  EXPECT_EQ(tm.make_bv_extract(7, 0, t8)->get_type(), tm.get_bv_type(8));
  const Term_* ex = tm.make_bv_extract(5, 2, t8);
  EXPECT_TRUE(tm.is_bv_extract(ex->get_symbol(), &n, &lo, &w));
  // Packs three results into one number: high bound 5, low bound 2 and operand width 8 give 500 +
  // 20 + 8 = 528. A swapped pair of outputs would change the sum.
  EXPECT_EQ(n * 100 + lo * 10 + w, 528u);
  const Term_* cat = tm.make_bv_concat(t3, t5);
  EXPECT_STREQ(cat->get_symbol()->get_name(), "`bvconcat_3_5`");
  EXPECT_EQ(cat->get_type(), tm.get_bv_type(8));
  EXPECT_EQ(tm.make_bv_ult(t8, t8)->get_type(), tm.get_bool_type());
  // Unlike make_bv_ult, which yields a Bool, make_bv_comp yields a bit-vector of width 1, so the
  // two can't stand in for each other in a term.
  EXPECT_EQ(tm.make_bv_comp(t8, t8)->get_type(), tm.get_bv_type(1));
  EXPECT_EQ(tm.make_int_from_ubv(t8)->get_type(), tm.get_int_type());
  EXPECT_STREQ(
      tm.make_int_to_bv(8, tm.make_number(3))->get_symbol()->get_name(),
      "`int2bv_8`");

  const Term_* x = constant("x", tm.get_int_type());
  const Term_* p = constant("p", tm.get_bool_type());
  // Each row pairs a failing call with its full message. The lambdas capture by reference and run
  // in the loop below, while the terms they use are still in scope.
  const struct {
    std::function<void()> f;
    const char* msg;
  } errors[] = {
      {[&] { tm.make_bv_extract(8, 0, t8); },
       "range too large in bv extraction. arg has width 8, but range is "
       "[8:0]"},
      {[&] { tm.make_bv_extract(0, 1, x); },
       "bv extraction of an empty range: [0:1]"},
      {[&] { tm.make_bv_extract(0, 0, x); },
       "type error. term x is not a bit-vector"},
      {[&] { tm.make_bv_and(x, t8); },
       "type error. term x is not a bit vector"},
      {[&] { tm.make_bv_not(x); }, "type error. term xis not a bit-vector"},
      {[&] { tm.make_bv_concat(t8, x); },
       "type error. term x is not  a bit vector"},
      {[&] { tm.make_bv_and(t8, t3); },
       "type error. term t3 has type <BitVec, 3, >, but <BitVec, 8, > was "
       "expected. (make_bv_and)"},
      {[&] { tm.make_int_to_bv(8, p); },
       "type error. term p has type Bool, but Int was expected. "
       "(make_int_to_bv)"},
  };
  // The rows with x show the order of checks in extraction: [0:1] is reported as empty although x
  // is an Int, and x is reported as ill-typed once the range [0:0] is acceptable.
  for (const auto& e : errors) EXPECT_EQ(message_of(e.f), e.msg);
}

// Width 0 and widths that overflow 64 bits are rejected.
TEST_F(TheoriesTest, BitVectorWidthLimits) {
  // This is 2^64 - 3, so adding 8 passes the 64-bit limit and would wrap around to 5 if the sum
  // weren't checked.
  const std::uint64_t big = ~std::uint64_t{0} - 2;
  const Term_* t8 = constant("t8", tm.get_bv_type(8));
  EXPECT_EQ(message_of([&] { tm.get_bv_type(0); }),
            "invalid bit-vector width: 0");
  EXPECT_EQ(message_of([&] { tm.make_bv_add_symbol(0); }),
            "invalid bit-vector width: 0");
  EXPECT_EQ(message_of([&] { tm.make_bv_concat_symbol(big, 8); }),
            "bit-vector width overflow: " + std::to_string(big) + " + 8");
  // The operand's own width comes first in the message and the extension count second.
  EXPECT_EQ(message_of([&] { tm.make_bv_zero_extend(big, t8); }),
            "bit-vector width overflow: 8 + " + std::to_string(big));
  // big + 2 is 2^64 - 1 and still fits in 64 bits. The sign bit of the format is what pushes the
  // total over, so the sum has to be checked with that bit included.
  EXPECT_NE(message_of([&] { tm.make_fp_as_ieeebv_symbol(big, 2); }),
            "<no error>");
  EXPECT_EQ(message_of([&] { tm.make_bv_extract_symbol(2, 5, 8); }),
            "bv extraction of an empty range: [2:5]");
}

// A bit-vector number is a constant whose name joins value and width, as in 5_8. The value must be
// a non-negative integer that fits in the width.
TEST_F(TheoriesTest, BitVectorNumbers) {
  const Term_* five = tm.make_bv_number(5, 8);
  EXPECT_STREQ(five->get_symbol()->get_name(), "5_8");
  EXPECT_EQ(five->get_type(), tm.get_bv_type(8));
  EXPECT_EQ(tm.make_bv_number(5, 8), five);
  QNumber v;
  EXPECT_TRUE(tm.is_number(five->get_symbol(), &v));
  EXPECT_EQ(v, QNumber(5));
  // For width 8 the limit lies between 255, the largest value accepted, and 256, the first one
  // rejected.
  EXPECT_NE(tm.make_bv_number(255, 8), nullptr);
  EXPECT_EQ(message_of([&] { tm.make_bv_number(256, 8); }),
            "the number 256 doesn't fit in 8 bits");
  EXPECT_EQ(message_of([&] { tm.make_bv_number(-1, 8); }),
            "can't make a bv number from a negative number: -1");
  EXPECT_EQ(message_of([&] { tm.make_bv_number(QNumber(1) / 2, 8); }),
            "can't make a bv number from a fractional number: 1/2");
  // 2^69 has its one set bit at position 69, so it needs 70 bits. Width 70 is accepted and width
  // 69 is not, which also shows that values beyond a machine word are handled.
  const QNumber p70 = BVNumber::pow2(69);
  EXPECT_NE(tm.make_bv_number(p70, 70), nullptr);
  EXPECT_NE(message_of([&] { tm.make_bv_number(p70, 69); }), "<no error>");
  // Names on both sides of the largest signed 64-bit word.
  const QNumber top = BVNumber::pow2(63);
  EXPECT_STREQ(tm.make_bv_number(top - 1, 64)->get_symbol()->get_name(),
               "9223372036854775807_64");
  EXPECT_STREQ(tm.make_bv_number(top, 64)->get_symbol()->get_name(),
               "9223372036854775808_64");
  EXPECT_STREQ(tm.make_bv_number(p70, 70)->get_symbol()->get_name(),
               "590295810358705651712_70");
  // With type checking off the range checks are skipped as well. The value is neither reduced
  // modulo 2^8 nor made positive, so it appears in the name as given and the caller answers for
  // its range.
  tm.typecheck_enabled = false;
  EXPECT_STREQ(tm.make_bv_number(256, 8)->get_symbol()->get_name(), "256_8");
  EXPECT_STREQ(tm.make_bv_number(-3, 8)->get_symbol()->get_name(), "-3_8");
}

// Formats are given as exponent width and mantissa width, with the sign bit left out of both. A
// format 8:23 therefore occupies 1 + 8 + 23 = 32 bits.
TEST_F(TheoriesTest, FloatingPoint) {
  const Type* f32 = tm.get_fp_type(8, 23);
  EXPECT_EQ(tm.get_fp_type(8, 23), f32);
  // Both widths sit in the name of a single component type, so a format is told apart by the text
  // 8:23 and not by two separate components.
  EXPECT_EQ(f32->get_component(1)->get_name(), "8:23");
  std::uint64_t e = 0, m = 0, w = 0, e2 = 0, m2 = 0;
  EXPECT_TRUE(tm.is_fp_type(f32, &e, &m));
  EXPECT_EQ(e * 100 + m, 823u);
  // Cleared so that the next check proves m was written again. A null pointer is accepted for a
  // width the caller doesn't need.
  m = 0;
  EXPECT_TRUE(tm.is_fp_type(f32, nullptr, &m));
  EXPECT_EQ(m, 23u);
  EXPECT_EQ(message_of([&] { tm.get_fp_type(1, 23); }),
            "too small exponent and/or mantissa width for FP numbers: 1, 23 "
            "(min is 2, 2)");

  const Symbol* isnan = tm.make_fp_isnan_symbol(8, 24);
  // The symbol depends on the operation as well as the widths: the same request returns isnan,
  // while make_fp_isinf_symbol with equal widths gives another symbol.
  EXPECT_EQ(tm.make_fp_isnan_symbol(8, 24), isnan);
  EXPECT_STREQ(isnan->get_name(), "`fpisnan_8_24`");
  EXPECT_EQ(isnan->get_type()->to_str(), "<->, <FP, 8:24, >, Bool, >");
  EXPECT_NE(tm.make_fp_isinf_symbol(8, 24), isnan);

  const Term_* rm = tm.make_fprounding_even();
  const Term_* a = tm.make_constant(tm.make_symbol("a", f32));
  const Term_* add = tm.make_fp_add(rm, a, a);
  EXPECT_STREQ(add->get_symbol()->get_name(), "`fpadd_8_23`");
  // The rounding mode is an ordinary first argument of the operation, so the operands start at
  // child 1.
  EXPECT_EQ(add->get_child(0), rm);
  EXPECT_EQ(add->get_symbol()->get_type()->to_str(),
            "<->, FPRounding, <FP, 8:23, >, <FP, 8:23, >, <FP, 8:23, >, >");
  const Term_* cast = tm.make_fp_cast(11, 52, rm, a);
  EXPECT_STREQ(cast->get_symbol()->get_name(), "`fpcast__8_23_11_52`");
  EXPECT_TRUE(tm.is_fp_cast(cast->get_symbol(), &e, &m, &e2, &m2));
  // The source format comes before the target format, both in the name and in the outputs of
  // is_fp_cast.
  EXPECT_EQ((std::vector<std::uint64_t>{e, m, e2, m2}),
            (std::vector<std::uint64_t>{8, 23, 11, 52}));
  const Term_* tosbv = tm.make_fp_to_sbv(32, rm, a);
  EXPECT_STREQ(tosbv->get_symbol()->get_name(), "`fptosbv__8_23_32`");
  EXPECT_TRUE(tm.is_fp_to_sbv(tosbv->get_symbol(), &e, &m, &w));
  EXPECT_EQ(w, 32u);
  const Term_* b32 =
      tm.make_constant(tm.make_symbol("b32", tm.get_bv_type(32)));
  const Term_* fromsbv = tm.make_fp_from_sbv(8, 23, rm, b32);
  EXPECT_STREQ(fromsbv->get_symbol()->get_name(), "`fpfromsbv__32_8_23`");
  EXPECT_TRUE(tm.is_fp_from_sbv(fromsbv->get_symbol(), &w, &e, &m));
  // Conversion from a bit-vector lists the bit-vector width before the format: 32 * 10000 + 8 *
  // 100 + 23 = 320823.
  EXPECT_EQ(w * 10000 + e * 100 + m, 320823u);
  const Term_* asbv = tm.make_fp_as_ieeebv(a);
  EXPECT_STREQ(asbv->get_symbol()->get_name(), "`fpasbv__8_23_32`");
  EXPECT_EQ(asbv->get_type(), tm.get_bv_type(32));
  EXPECT_STREQ(tm.make_fp_from_ieeebv(8, 23, b32)->get_symbol()->get_name(),
               "`fpfromieeebv__32_8_23`");
  // One bit short of the 32 that format 8:23 needs, so reading it as a floating-point pattern must
  // fail.
  const Term_* b31 =
      tm.make_constant(tm.make_symbol("b31", tm.get_bv_type(31)));
  EXPECT_EQ(message_of([&] { tm.make_fp_from_ieeebv(8, 23, b31); }),
            "type error. term b31 is not of the correct BV type");
  EXPECT_EQ(message_of([&] { tm.make_fp_add(rm, b32, a); }),
            "type error. term b32 is not a FP");
  EXPECT_EQ(message_of([&] { tm.make_fp_from_ubv(8, 23, rm, a); }),
            "type error. term a is not a BV");
  EXPECT_TRUE(tm.is_fprounding_even(tm.get_fprounding_even()));
  // Rounding modes have no tag of their own. Code that branches on get_tag can't find them and has
  // to ask is_fprounding_even or its like.
  EXPECT_EQ(tm.get_tag(tm.get_fprounding_even()), SymbolTag::UNKNOWN);
}

// Floating-point numbers are stored by bit pattern: the name holds the pattern as a decimal
// integer, followed by the two widths.
TEST_F(TheoriesTest, FloatingPointNumbers) {
  const Term_* one = tm.make_fp_bits_number(1065353216, 8, 23);
  EXPECT_STREQ(one->get_symbol()->get_name(), "1065353216_8_23");
  EXPECT_EQ(tm.make_fp_bits_number(1065353216, 8, 23), one);
  QNumber v;
  EXPECT_TRUE(tm.is_number(one->get_symbol(), &v));
  // The value returned is the bit pattern, not the number it encodes, so a caller must not use it
  // as a rational without decoding it.
  EXPECT_EQ(v, QNumber(1065353216));
  EXPECT_EQ(
      message_of([&] { tm.make_fp_bits_number(BVNumber::pow2(32), 8, 23); }),
      "the number 4294967296 doesn't fit in 32 bits");
  // Infinity has all exponent bits set and an empty mantissa: 255 * 2^23 = 2139095040. The sign
  // bit adds 2^31 for minus infinity, giving 4286578688.
  EXPECT_STREQ(tm.make_fp_plus_inf(8, 23)->get_symbol()->get_name(),
               "2139095040_8_23");
  EXPECT_STREQ(tm.make_fp_minus_inf(8, 23)->get_symbol()->get_name(),
               "4286578688_8_23");
  // Every NaN pattern is the one NaN of its format.
  const Term_* nan = tm.make_fp_nan(8, 23);
  EXPECT_STREQ(nan->get_symbol()->get_name(), "4286578689_8_23");
  // Covers both signs and several mantissas. Merging them lets NaN terms be compared by pointer;
  // the original pattern is lost.
  for (long bits : {0x7fc00000L, 0x7f800001L, 0xffffffffL, 0xff800001L}) {
    EXPECT_EQ(tm.make_fp_bits_number(QNumber(bits), 8, 23), nan) << bits;
  }
  EXPECT_EQ(tm.make_fp_nan(11, 52),
            tm.make_fp_bits_number(QNumber(0x7ff8000000000000L), 11, 52));
  // All exponent bits are set here too, but the mantissa is zero, so this is infinity and must not
  // be merged with NaN.
  EXPECT_NE(tm.make_fp_bits_number(0x7f800000L, 8, 23), nan);

  const Term_* third =
      tm.make_fp_rat_number(QNumber(1) / 3, 8, 23, tm.make_fprounding_zero());
  // Rounding 1/3 toward zero cuts the mantissa off. Rounding to nearest would give 1051372203, one
  // higher, so this value shows that the mode is respected.
  EXPECT_STREQ(third->get_symbol()->get_name(), "1051372202_8_23");
  // A constant of the rounding type has no known mode, so the rational can't be turned into bits
  // and the call has to fail.
  const Term_* user_rm =
      tm.make_constant(tm.make_symbol("rm", tm.get_fprounding_type()));
  EXPECT_EQ(
      message_of([&] { tm.make_fp_rat_number(QNumber(1), 8, 23, user_rm); }),
      "unsupported rounding mode: rm");
}

// Array symbols are determined by their index and element types, and is_array_read and
// is_array_const return those two types.
TEST_F(TheoriesTest, Arrays) {
  const Type* in = tm.get_int_type();
  const Type* re = tm.get_real_type();
  const Type* b = tm.get_bool_type();
  const Type* arr = tm.get_array_type(in, re);
  EXPECT_EQ(tm.get_array_type(in, re), arr);
  const Symbol* rd = tm.make_array_read_symbol(in, re);
  EXPECT_STREQ(rd->get_name(), "`read_int_rat`");
  EXPECT_EQ(tm.get_tag(rd), SymbolTag::ARRAY_READ);
  const Type* ti = nullptr;
  const Type* te = nullptr;
  EXPECT_TRUE(tm.is_array_read(rd, &ti, &te));
  EXPECT_EQ(ti, in);
  EXPECT_EQ(te, re);
  EXPECT_FALSE(tm.is_array_write(rd));
  const Symbol* cs = tm.make_array_const_symbol(in, re);
  EXPECT_EQ(cs->get_output_type(), arr);
  EXPECT_TRUE(tm.is_array_const(cs, &ti, &te));

  const Term_* a = tm.make_constant(tm.make_symbol("a", arr));
  const Term_* i = tm.make_constant(tm.make_symbol("i", in));
  const Term_* w = tm.make_array_write(a, i, tm.make_number(1));
  EXPECT_EQ(w->get_type(), arr);
  // The number is an Int and the elements are Real. The write accepts it through subtyping and
  // keeps it as the third child unchanged.
  EXPECT_EQ(w->get_child(2), tm.make_number(1));
  EXPECT_EQ(tm.make_array_read(w, i)->get_type(), re);

  EXPECT_EQ(message_of([&] { tm.get_array_type(b, in); }),
            "Arrays with Bool as argument are not supported");
  EXPECT_EQ(message_of([&] { tm.get_array_type(in, b); }),
            "Arrays with Bool as argument are not supported");
  EXPECT_EQ(message_of(
                [&] { tm.get_array_type(in, tm.get_function_type({in}, in)); }),
            "Arrays with functions as arguments are not supported");
  EXPECT_EQ(message_of([&] { tm.make_array_read(i, i); }),
            "type error. term i is not an array");
  EXPECT_EQ(message_of([&] { tm.make_array_const(in, i); }),
            "type error. type Int is not an array");
  // The ban on Bool is a setting that is read at each call: the same request failed above and
  // succeeds once the flag is cleared.
  tm.bool_args_forbidden = false;
  EXPECT_NE(tm.get_array_type(b, in), nullptr);
}

}  // namespace
}  // namespace drvk
