/*
 * Pins down the arithmetic, conversions, text formats, rounding and hashing of the exact integer
 * and rational types. The early tests use hand-worked values, many of them at edges such as word
 * size, ties and subnormal doubles. Others compare against a second way to compute the same
 * answer: cross products for ordering, separately read parts for decimal texts, and Python's
 * fractions for random values. Error texts are compared in full, so rewording a message breaks
 * these tests.
 */
#include "planner/model/numbers.h"

#include <gtest/gtest.h>

#include <boost/rational.hpp>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesko {
namespace {

// Passes only if f throws E, or a type derived from it, with exactly this text. An exception of
// another type escapes the helper and fails the test that called it.
template <class E, class F>
void expect_throw_text(F&& f, const std::string& text) {
  try {
    f();
    ADD_FAILURE() << "no exception, expected: " << text;
  } catch (const E& e) {
    EXPECT_EQ(std::string(e.what()), text);
  }
}

rational q(long n, long d) { return rational(integer(n), integer(d)); }

TEST(Numbers, RationalsAreNormalised) {
  // Reduction divides both parts by 2 and moves the sign to the numerator: 6/-8 becomes -3/4. Code
  // that compares or prints the parts depends on this single form.
  const rational r(integer(6), integer(-8));
  EXPECT_EQ(r.numerator(), integer(-3));
  EXPECT_EQ(r.denominator(), integer(4));
  EXPECT_EQ(r.str(), "-3/4");
  // Zero has one form too, whatever denominator it was given.
  EXPECT_EQ(rational(integer(0), integer(-5)), rational());
  EXPECT_EQ(rational(integer(0), integer(-5)).str(), "0");
  EXPECT_EQ(rational(integer(-6), integer(-8)).str(), "3/4");
  EXPECT_EQ(rational("3/-4").str(), "-3/4");
  // The two-part constructor throws Boost's own type, which derives from std::domain_error. The
  // text constructor below is held only to the base type, with the same message.
  expect_throw_text<boost::bad_rational>(
      [] { rational(integer(1), integer(0)); },
      "bad rational: zero denominator");
  expect_throw_text<std::domain_error>([] { rational("3/0"); },
                                       "bad rational: zero denominator");
}

TEST(Numbers, DivisionAndErrors) {
  // Division truncates toward zero: -3.5 gives -3 from either sign arrangement, where flooring
  // would give -4.
  EXPECT_EQ(integer(7) / integer(-2), integer(-3));
  EXPECT_EQ(integer(-7) / integer(2), integer(-3));
  EXPECT_EQ(q(7, 2) / q(-1, 3), q(-21, 2));
  expect_throw_text<std::overflow_error>([] { integer(1) / integer(0); },
                                         "Integer Division by zero.");
  expect_throw_text<std::overflow_error>([] { rational(1) / rational(0); },
                                         "Divide by zero.");
  integer i(5);
  // A failed compound division must leave its left operand as it was.
  EXPECT_THROW(i /= integer(0), std::overflow_error);
  EXPECT_EQ(i, integer(5));
  EXPECT_EQ((-integer(0)).str(), "0");
  EXPECT_EQ(integer(3).pow(0), integer(1));
  EXPECT_EQ(integer(-2).pow(5), integer(-32));
  // The exponent does not fit in 32 bits. Since it is even the result is 1, while cutting it to 32
  // bits would also hide an error for other bases but not change this parity.
  EXPECT_EQ(integer(-1).pow(1UL << 33), integer(1));
}

TEST(Numbers, IncrementAndCompoundOperators) {
  integer i(1);
  EXPECT_EQ(i++, integer(1));
  EXPECT_EQ(i, integer(2));
  EXPECT_EQ(--i, integer(1));
  i *= integer(6);
  i -= integer(2);
  EXPECT_EQ(i, integer(4));
  rational r(q(1, 2));
  // Postfix increment adds a whole 1 and returns the old value: 1/2 becomes 3/2, and dividing that
  // by 3/4 then gives 2.
  EXPECT_EQ(r++, q(1, 2));
  EXPECT_EQ(r, q(3, 2));
  r /= q(3, 4);
  EXPECT_EQ(r, rational(2));
  // Self-assignment must keep the value intact.
  r = r;
  EXPECT_EQ(r, rational(2));
  EXPECT_TRUE(q(1, 3) < q(1, 2));
  EXPECT_TRUE(q(-1, 3) > q(-1, 2));
  EXPECT_TRUE(rational(2) == integer(2));
}

// The order of rationals against cross products of integers, over parts of
// one machine word (up to its largest), of several, of either sign, and
// zero: each pair compares as n1 * d2 against n2 * d1.
TEST(Numbers, RationalOrderMatchesCrossProducts) {
  // The largest value of a 64-bit word, so that products of two parts overflow a single word.
  const integer top = integer(2).pow(64) - integer(1);
  const std::vector<integer> numerators = {
      integer(0), integer(1), integer(-1), integer(3), integer(-7),
      top, -top, top - integer(2), integer(2).pow(63), -integer(2).pow(63),
      integer(2).pow(64), -integer(2).pow(70) - integer(1)};
  const std::vector<integer> denominators = {
      integer(1), integer(2), integer(3), top, top - integer(1),
      integer(2).pow(64) + integer(1)};
  std::vector<std::pair<integer, integer>> parts;
  std::vector<rational> values;
  // Twelve numerators over six denominators give 72 values. Several are equal, such as zero over
  // each denominator, so the equality branch is met by distinct entries as well.
  for (const integer& n : numerators)
    for (const integer& d : denominators) {
      values.emplace_back(n, d);
      // The parts are read back after reduction, when the denominator is positive. Cross
      // multiplication keeps the direction of the comparison only under that condition.
      parts.emplace_back(values.back().numerator(),
                         values.back().denominator());
    }
  for (std::size_t i = 0; i < values.size(); ++i)
    for (std::size_t j = 0; j < values.size(); ++j) {
      const integer left = parts[i].first * parts[j].second;
      const integer right = parts[j].first * parts[i].second;
      const rational& a = values[i];
      const rational& b = values[j];
      SCOPED_TRACE(a.str() + " vs " + b.str());
      EXPECT_EQ(a < b, left < right);
      EXPECT_EQ(a > b, right < left);
      EXPECT_EQ(a <= b, left <= right);
      EXPECT_EQ(a >= b, right <= left);
      EXPECT_EQ(a == b, left == right);
    }
}

TEST(Numbers, Conversions) {
  const integer big = integer(2).pow(40);
  // Signed conversions clamp to the nearest limit of the target type instead of wrapping.
  EXPECT_EQ(static_cast<int>(big), std::numeric_limits<int>::max());
  EXPECT_EQ(static_cast<long>(-integer(2).pow(70)),
            std::numeric_limits<long>::min());
  // The unsigned conversion keeps the low 64 bits, so 2^64 + 5 gives 5, but it refuses negative
  // values.
  EXPECT_EQ(static_cast<unsigned long>(integer(2).pow(64) + integer(5)), 5UL);
  expect_throw_text<std::range_error>(
      [] { (void)static_cast<unsigned long>(integer(-1)); },
      "Attempt to assign a negative value to an unsigned type.");
  EXPECT_EQ(static_cast<int>(q(-7, 2)), -3);
  // The fraction is truncated before the sign is checked: -1/2 becomes 0 and is accepted, while
  // -3/2 becomes -1 and throws.
  EXPECT_EQ(static_cast<unsigned long>(q(-1, 2)), 0UL);
  EXPECT_THROW((void)static_cast<unsigned long>(q(-3, 2)), std::range_error);
  EXPECT_EQ(static_cast<double>(q(1, 3)), 1.0 / 3.0);
  EXPECT_EQ(static_cast<float>(q(1, 3)), 1.0f / 3.0f);
  // 2^53 + 1 is halfway between two doubles: ties go to even.
  EXPECT_EQ(static_cast<double>(integer(2).pow(53) + integer(1)),
            9007199254740992.0);
  // 2^53 + 3 lies halfway between 2^53 + 2 and 2^53 + 4. The tie goes to the even significand,
  // here the upper neighbour.
  EXPECT_EQ(static_cast<double>(integer(2).pow(53) + integer(3)),
            9007199254740996.0);
  // 2^-1074 is the smallest subnormal double and must survive the conversion exactly.
  EXPECT_EQ(static_cast<double>(q(1, 1) / rational(integer(2).pow(1074))),
            std::numeric_limits<double>::denorm_min());
  // Just above half the smallest subnormal rounds up, exactly half to even.
  const rational half_denorm = q(1, 1) / rational(integer(2).pow(1075));
  // Far too small to show in a double next to half_denorm, yet enough to break the tie, so the
  // conversion has to look at the whole remainder.
  const rational tiny = q(1, 1) / rational(integer(2).pow(1100));
  EXPECT_EQ(static_cast<double>(half_denorm + tiny),
            std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(static_cast<double>(half_denorm), 0.0);
  // Going through double would fail here: the tiny part would be lost first, leaving an exact tie
  // at 2^-150 that rounds to zero. The float has to be rounded directly from the exact value.
  EXPECT_EQ(static_cast<float>(q(1, 1) / rational(integer(2).pow(150)) + tiny),
            std::numeric_limits<float>::denorm_min());
  // Values past the largest finite double become infinity with the matching sign, without an
  // exception.
  EXPECT_EQ(static_cast<double>(rational(integer(2).pow(1024))),
            std::numeric_limits<double>::infinity());
  EXPECT_EQ(static_cast<double>(-rational(integer(2).pow(1024))),
            -std::numeric_limits<double>::infinity());
}

TEST(Numbers, FromDoubleIsExactBinaryValue) {
  EXPECT_EQ(rational(0.25), q(1, 4));
  EXPECT_EQ(rational(0.5), q(1, 2));
  EXPECT_EQ(rational(-3.0), rational(-3));
  EXPECT_EQ(rational(0.0), rational());
  // The double nearest to 0.1 is a fraction over 2^55, hence unequal to 1/10. Only the text reader
  // yields the decimal value.
  EXPECT_EQ(rational(0.1).denominator(), integer(2).pow(55));
  EXPECT_NE(rational(0.1), rational_from_string("0.1"));
  EXPECT_EQ(rational_from_string("0.1"), q(1, 10));
  const double denorm = std::numeric_limits<double>::denorm_min();
  EXPECT_EQ(rational(denorm).denominator(), integer(2).pow(1074));
  const std::string non_finite =
      "Cannot convert a non-finite number to an integer.";
  expect_throw_text<std::runtime_error>(
      [] { (void)rational(std::numeric_limits<double>::infinity()); },
      non_finite);
  expect_throw_text<std::runtime_error>([] { rational(std::nan("")); },
                                        non_finite);
}

TEST(Numbers, IntegerReader) {
  const struct {
    const char* in;
    long out;
  } cases[] = {
      {"0", 0},     {"", 0},       {"42", 42},     {"-42", -42}, {"010", 8},
      {"0x1F", 31}, {"0Xff", 255}, {"-0x10", -16}, {"0x", 0},    {"-", 0},
  };
  // The prefix picks the base: 010 is octal 8 and 0x1F is 31. Texts without digits, such as "",
  // "-" and "0x", read as zero.
  for (const auto& c : cases)
    EXPECT_EQ(integer(std::string(c.in)), integer(c.out)) << c.in;
  const std::string unexpected =
      "Unexpected content found while parsing character string.";
  // "08" fails because the leading 0 selects octal, where 8 is no digit. A plus sign or
  // surrounding blanks are refused as well.
  for (const char* bad : {"+1", " 1", "1 ", "08", "12a", "0xg", "1.5", "--1"})
    expect_throw_text<std::runtime_error>([&] { integer(std::string(bad)); },
                                          unexpected);
  EXPECT_EQ(integer("123456789012345678901234567890").str(),
            "123456789012345678901234567890");
}

TEST(Numbers, RationalReader) {
  EXPECT_EQ(rational("3/4"), q(3, 4));
  EXPECT_EQ(rational("-6/8"), q(-3, 4));
  // The base prefix is honoured here as in the integer reader: 0x10/3 is 16/3, and 017 is 15.
  EXPECT_EQ(rational("0x10/3"), q(16, 3));
  EXPECT_EQ(rational("017"), rational(15));
  EXPECT_EQ(rational(""), rational());
  expect_throw_text<std::runtime_error>(
      [] { rational("1/2/3"); },
      "Could not parse the string \"1/2/3\" as a valid rational number.");
  expect_throw_text<std::runtime_error>(
      [] { rational("12."); },
      "Could not parse the string \"12.\" as a valid rational number.");
  // The text is the one libstdc++ gives when a std::string is built from a null pointer, so this
  // check is tied to that library.
  expect_throw_text<std::logic_error>(
      [] { rational(static_cast<const char*>(nullptr)); },
      "basic_string::_M_construct null not valid");
  expect_throw_text<std::runtime_error>(
      [] { rational("1+2"); },
      "Unexpected content found while parsing character string.");
}

TEST(Numbers, DecimalReader) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"2.50", "5/2"},
      {"007.25", "29/4"},
      {".5", "1/2"},
      {"0.05", "1/20"},
      {"4.000", "4"},
      {"0.000", "0"},
      {"10.01", "1001/100"},
      {"3", "3"},
      {"3/4", "3/4"},
      // Read in base 10 always.
      {"010", "10"},
      {"08", "8"},
      {"010/04", "5/2"},
      // The sign applies to the whole value.
      {"-2.5", "-5/2"},
      {"-0.5", "-1/2"},
      {"-.25", "-1/4"},
      {"-007.25", "-29/4"},
      {"-3", "-3"},
  };
  // In "-2.5" the sign covers the fraction too, giving -(2 + 5/10) = -5/2 and not -2 + 5/10.
  // "-0.5" shows why the sign cannot be left to the whole part, which is zero there.
  for (const auto& c : cases)
    EXPECT_EQ(rational_from_string(c.in).str(), c.out) << c.in;
  expect_throw_text<std::runtime_error>(
      [] { rational_from_string("12."); },
      "Could not parse the string \"12.\" as a valid rational number.");
  // The message quotes only the text after the point, not the whole input.
  expect_throw_text<std::runtime_error>(
      [] { rational_from_string("1.5e3"); },
      "Could not parse the string \"5e3\" as a valid rational number.");
  expect_throw_text<std::runtime_error>(
      [] { rational_from_string("1.-5"); },
      "Could not parse the string \"-5\" as a valid rational number.");
  EXPECT_THROW(rational_from_string("0x1.5"), std::runtime_error);
  EXPECT_THROW(rational_from_string("0x10"), std::runtime_error);
}

// Decimal texts of every length, short ones read with machine integers and
// long ones by the general reader, against int + frac / 10^k worked out with
// the rational operations.
TEST(Numbers, DecimalReaderAgainstParts) {
  // A fixed seed makes the same texts come up in every run.
  std::mt19937 rng(7);
  auto digits = [&](int n) {
    std::string d;
    for (int i = 0; i < n; ++i) d += static_cast<char>('0' + rng() % 10);
    return d;
  };
  // The integer reader takes a leading 0 as octal: the oracle drops it.
  auto value = [](const std::string& d) {
    // Nothing but zeros, or an empty text, gives npos and counts as 0.
    const std::size_t z = d.find_first_not_of('0');
    return z == std::string::npos ? rational(0) : rational(d.substr(z));
  };
  for (int i = 0; i < 2000; ++i) {
    const bool negative = rng() % 2 == 0;
    // Up to 15 whole digits and 11 fractional ones make texts of up to 26 digits, more than a
    // 64-bit integer can hold.
    const std::string whole = digits(static_cast<int>(rng() % 16));
    const int k = static_cast<int>(rng() % 12);
    const std::string frac = digits(k);
    // With no digits on either side the text would be empty or a lone sign, which is not a decimal
    // to check.
    if (whole.empty() && frac.empty()) continue;
    std::string text = (negative ? "-" : "") + whole;
    if (k > 0) text += "." + frac;
    rational scale(1);
    for (int j = 0; j < k; ++j) scale *= rational(10);
    // For "-7.25" this is 7 + 25/100 = 29/4, negated afterwards. Leading zeros in the fraction may
    // be dropped by value() because the scale still counts them.
    rational expected = value(whole) + value(frac) / scale;
    if (negative) expected = -expected;
    EXPECT_EQ(rational_from_string(text), expected) << text;
  }
}

TEST(Numbers, DecimalRounding) {
  const struct {
    rational in;
    unsigned long places;
    rational out;
  } cases[] = {
      {rational_from_string("2.345"), 2, q(47, 20)},
      {q(1, 3), 3, q(333, 1000)},
      {q(2, 3), 0, rational(1)},
      {rational_from_string("-2.7"), 0, rational(-3)},
      {rational_from_string("-2.5"), 0, rational(-2)},
      {rational_from_string("2.5"), 0, rational(3)},
      {rational(7), 2, rational(7)},
  };
  // Rounds to the nearest multiple of 10^-places, with ties going up: 2.5 gives 3 but -2.5 gives
  // -2. For 2.345 at two places, 234.5 rises to 235, and 235/100 is 47/20.
  for (const auto& c : cases)
    EXPECT_EQ(round(c.in, c.places), c.out) << c.in << " " << c.places;
}

TEST(Numbers, TextAndStreams) {
  EXPECT_EQ(q(-3, 4).str(), "-3/4");
  EXPECT_EQ(rational(5).str(), "5");
  const struct {
    std::ios_base::fmtflags flags;
    int width;
    const char* out;
  } cases[] = {
      {std::ios_base::dec, 6, "****42"},
      {std::ios_base::dec | std::ios_base::left, 6, "42****"},
      {std::ios_base::hex, 0, "2a"},
      {std::ios_base::hex | std::ios_base::showbase | std::ios_base::uppercase,
       0, "0X2A"},
      {std::ios_base::dec | std::ios_base::showpos, 0, "+42"},
      {std::ios_base::dec, 1, "42"},
  };
  for (const auto& c : cases) {
    std::ostringstream os;
    os.flags(c.flags);
    // The width lasts for one output only, so it is set right before the number. A width smaller
    // than the text does not cut it.
    os << std::setfill('*') << std::setw(c.width) << integer(42);
    EXPECT_EQ(os.str(), c.out);
  }
  std::ostringstream os;
  // A rational is padded as one unit: "-3/4" gets two dots to reach six characters. The width is
  // then used up, so the later items stand unpadded.
  os << std::setfill('.') << std::setw(6) << q(-3, 4) << "|" << q(1, 2);
  EXPECT_EQ(os.str(), "..-3/4|1/2");
}

TEST(Numbers, StreamInput) {
  std::istringstream in("  -17x 3/4 012");
  integer i;
  in >> i;
  EXPECT_EQ(i, integer(-17));
  // Reading stops at the first character that cannot belong to the number and leaves it in the
  // stream.
  EXPECT_EQ(in.get(), 'x');
  rational r;
  in >> r;
  EXPECT_EQ(r, q(3, 4));
  in >> r;
  // The leading 0 in "012" selects octal, hence 10, even though the stream is in its default
  // decimal mode.
  EXPECT_EQ(r, rational(10));
  in >> r;
  EXPECT_TRUE(in.fail());

  std::istringstream hex("ff");
  // Without a prefix the digits are read in the base set on the stream.
  hex >> std::hex >> i;
  EXPECT_EQ(i, integer(255));
  std::istringstream oct("17");
  oct >> std::oct >> i;
  EXPECT_EQ(i, integer(15));
  std::istringstream nothing("abc");
  nothing >> i;
  EXPECT_TRUE(nothing.fail());
}

TEST(Numbers, Hashes) {
  std::hash<rational> hr;
  std::hash<integer> hi;
  // std::hash of a rational covers only the whole part without its sign, so 7/3, 2 and -5/2 all
  // give 2. Keys that differ only in the fraction collide.
  EXPECT_EQ(hr(q(7, 3)), hr(rational(2)));
  EXPECT_EQ(hr(q(7, 3)), 2U);
  EXPECT_EQ(hr(q(1, 3)), 0U);
  EXPECT_EQ(hr(q(-5, 2)), 2U);
  EXPECT_EQ(hi(integer(-5)), hi(integer(5)));
  // Only the low 64 bits of the magnitude count, so 2^64 + 9 hashes like 9.
  EXPECT_EQ(hi(integer(2).pow(64) + integer(9)), 9U);
  RationalValueHash spread;
  // The value hashes separate what the standard ones merge, here fractions and signs, but equal
  // values must still hash alike.
  EXPECT_NE(spread(q(1, 3)), spread(q(2, 3)));
  EXPECT_EQ(spread(q(2, 6)), spread(q(1, 3)));
  EXPECT_NE(IntegerValueHash()(integer(-5)), IntegerValueHash()(integer(5)));
}

TEST(Numbers, CopiesAreIndependent) {
  integer a(3);
  integer b(a);
  // Changing a copy must not reach the original through shared storage.
  b += integer(1);
  EXPECT_EQ(a, integer(3));
  rational r(q(1, 2));
  rational s = r;
  s *= rational(4);
  EXPECT_EQ(r, q(1, 2));
  EXPECT_EQ(s, rational(2));
}

// Runs the Python script on `input` and returns its standard output.
std::string run_python(const std::string& script, const std::string& input) {
  char script_path[] = "/tmp/vesko_oracle_XXXXXX";
  char input_path[] = "/tmp/vesko_oracle_in_XXXXXX";
  // mkstemp creates the file and writes the chosen name back into its argument, so the templates
  // are writable arrays and not string constants.
  const int fs = mkstemp(script_path);
  const int fi = mkstemp(input_path);
  if (fs < 0 || fi < 0) return "";
  // The descriptors are not needed further, since the files are written and read by name.
  close(fs);
  close(fi);
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the shell command opens it.
  std::ofstream(script_path) << script;
  std::ofstream(input_path) << input;
  const std::string cmd =
      std::string("/usr/bin/python3 ") + script_path + " < " + input_path;
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  std::remove(script_path);
  std::remove(input_path);
  return out;
}

// Random values checked against Python's exact fractions: arithmetic,
// truncating division, construction from doubles and decimal texts,
// conversion to double and decimal rounding.
TEST(Numbers, AgreeWithFractionOracle) {
  // The script prints one line for each input line, in order. Python's // floors, so tdiv divides
  // absolute values and restores the sign: -7 by 2 gives -3. For rounding it picks the ceiling on
  // a tie, the same rule as round(). Doubles travel as hexadecimal text, which loses no bits.
  const char* script = R"PY(
import sys, math
from fractions import Fraction as F
def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q
for line in sys.stdin:
    w = line.split()
    op = w[0]
    if op == "arith":
        a, b = F(w[1]), F(w[2])
        r = [a + b, a - b, a * b, a / b if b else "err", int(a) if a >= 0 else -int(-a)]
        print(" ".join(str(x) for x in r))
    elif op == "cmp":
        a, b = F(w[1]), F(w[2])
        print(int(a < b), int(a > b), int(a <= b), int(a >= b))
    elif op == "idiv":
        print(tdiv(int(w[1]), int(w[2])))
    elif op == "double":
        x = float.fromhex(w[1])
        print(F(x))
    elif op == "decimal":
        print(F(w[1]))
    elif op == "todouble":
        ok = float(F(w[1])) == float.fromhex(w[2])
        print("ok" if ok else "want " + float(F(w[1])).hex())
    elif op == "round":
        x, n = F(w[1]), int(w[2])
        y = x * 10 ** n
        f, c = math.floor(y), math.ceil(y)
        print(F(f if c - y > y - f else c, 10 ** n))
)PY";
  std::mt19937_64 rng(12345);
  auto big = [&](int digits) {
    std::string s = (rng() % 2) ? "-" : "";
    // The first digit is not zero, so the text is not taken as octal and the result is nonzero.
    s += std::to_string(1 + rng() % 9);
    for (int i = 1; i < digits; ++i) s += std::to_string(rng() % 10);
    return integer(s);
  };
  auto random_rational = [&] {
    const int nd = 1 + static_cast<int>(rng() % 30);
    const int dd = 1 + static_cast<int>(rng() % 30);
    integer d = big(dd);
    if (d < integer(0)) d = -d;
    // Integers too, which sums and differences take apart.
    if (rng() % 3 == 0) d = integer(1);
    return rational(rng() % 8 == 0 ? integer(0) : big(nd), d);
  };
  std::ostringstream in;
  // Holds one entry for each line written to the input stream, in the same order. A new operation
  // has to add to both, or all later answers are matched with the wrong case.
  std::vector<std::string> expected;
  for (int i = 0; i < 300; ++i) {
    const rational a = random_rational();
    const rational b = random_rational();
    in << "arith " << a << " " << b << "\n";
    // Division by zero would throw here, so it is replaced by the word the script prints in that
    // case.
    std::string div = b == rational() ? "err" : (a / b).str();
    expected.push_back((a + b).str() + " " + (a - b).str() + " " +
                       (a * b).str() + " " + div + " " +
                       integer(a.numerator() / a.denominator()).str());
    // The order over unequal and equal denominators and equal values.
    const rational same_denominator = a + rational(big(1));
    for (const rational& c : {b, same_denominator, a}) {
      in << "cmp " << a << " " << c << "\n";
      // A bool becomes "0" or "1" here, matching the script's int() of each comparison.
      expected.push_back(std::to_string(a < c) + " " + std::to_string(a > c) +
                         " " + std::to_string(a <= c) + " " +
                         std::to_string(a >= c));
    }
    const integer x = big(1 + static_cast<int>(rng() % 40));
    // big() does not return zero, so the division below needs no guard.
    integer y = big(1 + static_cast<int>(rng() % 20));
    in << "idiv " << x << " " << y << "\n";
    expected.push_back((x / y).str());
    char hex[64];
    std::snprintf(hex, sizeof hex, "%a", static_cast<double>(a));
    in << "todouble " << a << " " << hex << "\n";
    // The script does the comparison itself and prints the value it wanted on a mismatch, which
    // then shows up in the failure.
    expected.push_back("ok");
    // Near and below the smallest normal double.
    const rational small =
        a / rational(
                integer(2).pow(1000 + static_cast<unsigned long>(rng() % 100)));
    std::snprintf(hex, sizeof hex, "%a", static_cast<double>(small));
    in << "todouble " << small << " " << hex << "\n";
    expected.push_back("ok");
    in << "round " << a << " " << i % 7 << "\n";
    expected.push_back(round(a, i % 7).str());
  }
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int i = 0; i < 200; ++i) {
    // The exponent runs from -1075 to 1024, so the values reach from the subnormals up to the top
    // of the double range.
    double d = std::ldexp(unit(rng), static_cast<int>(rng() % 2100) - 1075);
    // Every tenth value is a small multiple of the smallest subnormal, starting with that number
    // itself at i = 0.
    if (i % 10 == 0) d = std::numeric_limits<double>::denorm_min() * (i + 1);
    char hex[64];
    std::snprintf(hex, sizeof hex, "%a", d);
    in << "double " << hex << "\n";
    expected.push_back(rational(d).str());
    std::string text = (rng() % 2) ? "-" : "";
    text += std::to_string(rng() % 100000);
    text += ".";
    for (int k = static_cast<int>(rng() % 12); k > 0; --k)
      text += std::to_string(rng() % 10);
    // This last digit is added unconditionally, because the reader rejects a text that ends in a
    // point.
    text += std::to_string(rng() % 10);
    in << "decimal " << text << "\n";
    expected.push_back(rational_from_string(text).str());
  }
  // All cases go through one Python process, so the interpreter starts only once.
  const std::string out = run_python(script, in.str());
  std::istringstream lines(out);
  std::string line;
  std::size_t n = 0;
  while (std::getline(lines, line) && n < expected.size()) {
    EXPECT_EQ(line, expected[n]) << "case " << n;
    ++n;
  }
  // Catches output that ends early. If Python could not be run there are no lines, n stays 0 and
  // the test fails instead of passing with nothing compared.
  EXPECT_EQ(n, expected.size()) << "oracle output:\n" << out.substr(0, 500);
}

}  // namespace
}  // namespace vesko
