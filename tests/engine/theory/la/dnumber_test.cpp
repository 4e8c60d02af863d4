/*
 * Pins down arithmetic on values r + d*delta, where the rational part r outranks any multiple of
 * delta, and on the two infinities. Tables of cases feed the comparison and the floor, and
 * streaming the value names the failing row. The arithmetic test follows an infinity through each
 * operator, then changes a copy and checks that the source stays put.
 */
#include "engine/theory/la/dnumber.h"

#include <gtest/gtest.h>

namespace drvk::la {
namespace {

// Builds r/rden + d*delta, so dn(5, 0, 2) is 5/2 and dn(3, -1) lies just below 3.
DNumber dn(long r, long d = 0, long rden = 1) {
  return DNumber(QNumber(mpz_class(r), mpz_class(rden)), QNumber(d));
}

TEST(DNumber, OrderAndText) {
  // A delta beyond a word: word-sized rational parts that differ decide
  // alone; tied ones leave it to the deltas.
  const QNumber big(mpz_class("1000000000000000000000000"), mpz_class(1));
  struct Case {
    DNumber a, b;
    int want;
  } cases[] = {
      {dn(3, -1), dn(3), -1},
      {dn(3), dn(3, 1), -1},
      {dn(5, 0, 2), dn(3, -1), -1},
      {dn(3, 1), dn(3, 1), 0},
      {DNumber::minus_inf(), dn(-100), -1},
      {dn(-100), DNumber::minus_inf(), 1},
      {DNumber::plus_inf(), DNumber::plus_inf(), 0},
      {DNumber::minus_inf(), DNumber::plus_inf(), -1},
      {DNumber(), dn(0), 0},
      {DNumber(QNumber(2), big), dn(3, -1), -1},
      {dn(3), DNumber(QNumber(2), big), 1},
      {dn(3), DNumber(QNumber(3), big), -1},
      {DNumber(QNumber(3), big.neg()), dn(3, -1), -1},
      {DNumber(QNumber(3), big), DNumber(QNumber(3), big), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cmp(c.a, c.b), c.want) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(DNumber().to_str(), "<0,0>");
  EXPECT_EQ(dn(3, -1, 2).to_str(), "<3/2,-1>");
  EXPECT_EQ(DNumber::plus_inf().to_str(), "+INF");
  EXPECT_EQ(DNumber::minus_inf().to_str(), "-INF");
}

TEST(DNumber, InfinitiesAbsorbArithmetic) {
  auto p = DNumber::plus_inf(), m = DNumber::minus_inf();
  // The left infinity wins when opposite ones meet.
  EXPECT_TRUE((p + m).is_plus_inf());
  EXPECT_TRUE((m + p).is_minus_inf());
  EXPECT_TRUE((dn(5) - p).is_plus_inf());
  // Negation and negative factors leave an infinity's sign alone, so callers must not rely on a
  // flip.
  EXPECT_TRUE((-p).is_plus_inf());
  EXPECT_TRUE((p * QNumber(-1)).is_plus_inf());
  DNumber a = dn(1, 1);
  DNumber b = a;
  b += dn(2, -3);
  EXPECT_EQ(a, dn(1, 1));  // a copy is independent
  EXPECT_EQ(b, dn(3, -2));
  b = b;
  EXPECT_EQ(b, dn(3, -2));
}

// At an integer the delta decides: 3 - delta floors to 2, while 3 + delta stays at 3.
TEST(DNumber, Floor) {
  struct Case {
    DNumber v;
    long want;
  } cases[] = {{dn(3, -1), 2},
               {dn(3), 3},
               {dn(3, 1), 3},
               {dn(-1, 1, 2), -1},
               {dn(-5, 0, 2), -3}};
  for (const auto& c : cases) EXPECT_EQ(c.v.floor(), QNumber(c.want)) << c.v;
  mpz_class big("123456789012345678901234567890");
  // (2*big + 1)/2 is big + 1/2, so the floor must drop the half without passing through a machine
  // word.
  DNumber b(QNumber(big * 2 + 1, mpz_class(2)), QNumber(0));
  EXPECT_EQ(b.floor(), QNumber(big, mpz_class(1)));
}

}  // namespace
}  // namespace drvk::la
