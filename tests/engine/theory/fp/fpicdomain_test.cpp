// The interval domain, the bounds trail, deduction, decisions and the value
// helpers of the interval solver.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/fp/fpdecdepmanager.h"
#include "engine/theory/fp/fpicabduction.h"
#include "engine/theory/fp/fpicdeduction.h"
#include "engine/theory/fp/fpicdomain.h"
#include "engine/theory/fp/fpicheuristics.h"
#include "engine/theory/fp/fpicp.h"
#include "engine/theory/fp/fpictrail.h"
#include "engine/theory/fp/fpicutils.h"
#include "engine/utils/logger.h"
#include "tests/engine/theory/fp/mpfrref.h"

namespace drvk::fp {
namespace {

const IEEEFloat::format kF32(8, 23);

IEEEFloat num(double v, IEEEFloat::format f = kF32) {
  return IEEEFloat::from_number(QNumber::from_str(std::to_string(v)), f,
                                IEEEFloat::ROUND_EVEN);
}

// nan takes precedence over inf, and with neither set the result is a zero. The sign is ignored
// for a NaN.
IEEEFloat special(bool nan, bool inf, bool negative,
                  IEEEFloat::format f = kF32) {
  IEEEFloat v(f, IEEEFloat::ROUND_EVEN);
  if (nan)
    v.self_nan();
  else if (inf)
    v.self_inf(negative);
  else
    v.self_zero(negative);
  return v;
}

class IntervalDomain : public ::testing::Test {
 protected:
  const Term_* var(const char* n) {
    return tm.make_constant(tm.make_symbol(n, tm.get_fp_type(8, 23)));
  }
  TermManager tm;
};

TEST_F(IntervalDomain, OrderOfBoundsAndRedundantBounds) {
  FpIntervalDomain d(&tm);
  const Term_* x = var("x");
  const Term_* y = var("y");
  auto lo = [&](const Term_* t, const IEEEFloat& v) {
    return d.new_element(t, true, v);
  };
  auto up = [&](const Term_* t, const IEEEFloat& v) {
    return d.new_element(t, false, v);
  };
  const IEEEFloat nan = special(true, false, false);
  const IEEEFloat minf = special(false, true, true);
  const IEEEFloat pz = special(false, false, false);
  const IEEEFloat mz = special(false, false, true);
  struct Case {
    const FpBoundElement* a;
    const FpBoundElement* b;
    bool leq;
  };
  // leq(a, b) holds when a allows no more than b does: x >= 2 lies below x >= 1, and x <= 1 below
  // x <= 2. NaN counts as less than -inf and -0 as less than +0. Bounds on different sides or
  // different terms are not comparable, while bottom lies below and top above the bounds tried
  // here.
  const Case cases[] = {
      {lo(x, num(2)), lo(x, num(1)), true},
      {lo(x, num(1)), lo(x, num(2)), false},
      {lo(x, minf), lo(x, nan), true},
      {lo(x, pz), lo(x, mz), true},
      {lo(x, mz), lo(x, pz), false},
      {up(x, num(1)), up(x, num(2)), true},
      {up(x, num(2)), up(x, num(1)), false},
      {up(x, nan), up(x, minf), true},
      {lo(x, num(1)), up(x, num(1)), false},
      {lo(x, num(1)), lo(y, num(1)), false},
      {&d.bottom, &d.top, true},
      {&d.bottom, lo(x, num(1)), true},
      {lo(x, num(1)), &d.top, true},
      {&d.top, lo(x, num(1)), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(d.leq(c.a, c.b), c.leq) << c.a->to_str() << " " << c.b->to_str();

  std::vector<const FpBoundElement*> clause{lo(x, num(3)), lo(x, num(1)),
                                            up(y, num(5)), up(x, num(0)),
                                            up(y, num(7))};
  // In a disjunction the weaker bound absorbs the stronger one, separately for each term and side.
  // x >= 3 goes in favour of x >= 1 and y <= 5 in favour of y <= 7, while x <= 0 has no rival, so
  // three of five remain.
  d.remove_redundant(clause);
  ASSERT_EQ(clause.size(), 3u);
  EXPECT_TRUE(packed_eq(clause[0]->value, num(1)) && clause[0]->is_lower());
  EXPECT_EQ(clause[1]->term(), x);
  EXPECT_EQ(clause[2]->term(), y);
  // Equal bounds all stay; a NaN lower bound is the weakest.
  std::vector<const FpBoundElement*> twice{
      lo(x, num(1)), lo(x, num(1)), lo(x, nan), up(x, num(2)), up(x, nan)};
  // x >= NaN excludes nothing and absorbs both copies of x >= 1. On the upper side NaN is the
  // tightest bound, so x <= NaN goes and x <= 2 stays.
  d.remove_redundant(twice);
  ASSERT_EQ(twice.size(), 2u);
  EXPECT_TRUE(twice[0]->value.is_nan());
  EXPECT_TRUE(packed_eq(twice[1]->value, num(2)));

  // The caller owns the constraint that get_constraint returns, hence the unique_ptr.
  std::unique_ptr<FpConstraint> empty(d.get_constraint({}));
  EXPECT_EQ(empty->to_str(), "C[ ]");
  // top belongs to no term, so printing it has to cope with a null term.
  EXPECT_EQ(d.top.to_str(), "MI(<NULL> <= " + IEEEFloat().to_str() + ")");
}

TEST_F(IntervalDomain, TrailPushesPopsAndDumps) {
  FpIntervalDomain d(&tm);
  FpBoundsTrail trail(d);
  const Term_* x = var("x");
  const Term_* c = tm.make_fp_bits_number(QNumber(0x3f800000L), 8, 23);
  FpValueInterval fresh;
  EXPECT_EQ(fresh.to_str(), "[EMPTY]");
  // A variable without any pushed bound ranges from NaN, the least value of this order, up to
  // +inf.
  EXPECT_EQ(trail.get_interval(x)->to_str(),
            "[" + special(true, false, false).to_str() + ":" +
                special(false, true, false).to_str() + "]1");
  // 0x3f800000 is 1.0 in binary32. A literal starts with both ends at its value, without any push.
  EXPECT_TRUE(trail.get_interval(c)->singleton());
  trail.push(d.new_element(x, true, num(1)));
  // The interval keeps its two entries, yet the push still takes a place on the trail and needs a
  // pop of its own, as the sequence below shows.
  trail.push(d.new_element(x, true, num(1)));  // tightens nothing
  EXPECT_EQ(trail.get_interval(x)->entries(), 2u);
  // 0.5 lies below the lower bound 1, so the interval becomes empty. The push is still carried out
  // and the trail records x as the conflict until that push is popped.
  trail.push(d.new_element(x, false, num(0.5)));
  EXPECT_EQ(trail.conflict_term, x);
  trail.pop();
  EXPECT_EQ(trail.conflict_term, nullptr);
  // Undoes the push that tightened nothing, so x >= 1 is still in force. Only the next pop brings
  // back the full range.
  trail.pop();
  EXPECT_EQ(trail.get_interval(x)->entries(), 2u);
  trail.pop();
  EXPECT_EQ(trail.get_interval(x)->entries(), 1u);
  testing::internal::CaptureStdout();
  trail.debug_dump(true);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("BEGIN VALUE DOMAIN\n x := [", 0), 0u) << out;
  EXPECT_NE(out.find("END VALUE DOMAIN\n"), std::string::npos);
  // Three lines are the header, x and the footer: the literal c was looked up above but gets no
  // line.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3);
}

TEST_F(IntervalDomain, DeductionReportsLeafBoundsOnly) {
  FpIntervalDomain d(&tm);
  FpBoundsTrail trail(d);
  FpIcp::stats st;
  FpIntervalDeductionManager ded(nullptr, d, 0);
  ded.set_stats(st);
  const Term_* x = var("x");
  const Term_* y = var("y");
  const Term_* one = tm.make_fp_bits_number(QNumber(0x3f800000L), 8, 23);
  // x = y + 1 with y in [1, 2]: x gets both bounds, the sum none.
  trail.push(d.new_element(y, true, num(1)));
  trail.push(d.new_element(y, false, num(2)));
  const FpTLitConstraint c(TheoryLit(
      tm.make_equal(x, tm.make_fp_add(tm.make_fprounding_even(), y, one)),
      false));
  // Starts with a stale element to show that a successful deduce replaces the contents.
  std::vector<const FpBoundElement*> out{&d.top};
  ASSERT_TRUE(ded.deduce(trail, c, out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(out[0]->is_lower() && out[0]->term() == x);
  // Adding 1 to y in [1, 2] gives exactly [2, 3], so no rounding widens the bounds of x.
  EXPECT_TRUE(packed_eq(out[0]->value, num(2)));
  EXPECT_TRUE(!out[1]->is_lower() && packed_eq(out[1]->value, num(3)));
  // An empty interval on the trail answers false at once.
  trail.push(d.new_element(y, false, num(0.5)));
  out.assign(1, &d.top);
  EXPECT_FALSE(ded.deduce(trail, c, out));
  EXPECT_EQ(out.size(), 1u);
  // The call that returned early is counted as well.
  EXPECT_EQ(st.calls, 2u);
  // An unsupported predicate names its tag.
  FpIntervalDomain d2(&tm);
  // A fresh trail is needed: on the old one the empty interval of y would end the call before the
  // predicate is looked at.
  FpBoundsTrail t2(d2);
  FpIntervalDeductionManager ded2(nullptr, d2, 0);
  try {
    ded2.deduce(t2, FpTLitConstraint(TheoryLit(tm.make_fp_isneg(x), false)),
                out);
    ADD_FAILURE() << "fp.isNegative accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "unsupported operation: " +
                  std::to_string(static_cast<int>(SymbolTag::FP_ISNEG)));
  }
}

// Deducing the same variable again and again is cut off once the chain
// passes the limit, and the cut is logged.
TEST_F(IntervalDomain, RepeatedDeductionsOfOneVariableAreCut) {
  FpIntervalDomain d(&tm);
  Logger logger;
  std::ostringstream out;
  logger.set_stream(&out);
  logger.set_verbosity(3);
  logger.enable_section("FPACDCL");
  FpIcp icp(&logger, d, true, 1);
  // Must be in place before the checks, as the chain builds up inside icp from one check_sat to
  // the next.
  icp.set_single_propoagation_limit(2);
  const Term_* x = var("x");
  const Term_* y = var("y");
  FpValueElement elem;
  for (const Term_* t : {x, y}) {
    // init gives the interval its term and range first; the ends are then overwritten through
    // references. The result is x in [1, 4] and, after the loop, y in [1, 2].
    FpValueInterval& I = elem[t];
    I.init(&tm, t);
    I.lower() = num(1);
    I.upper() = num(4);
  }
  elem[y].upper() = num(2);
  // x < y with y <= 2 narrows x the same way at every check.
  const FpTLitConstraint c(TheoryLit(tm.make_fp_lt(x, y), false));
  // elem is never updated with what was deduced, so each round finds the same narrowing again.
  // Three rounds are let through with a limit of 2.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(icp.check_sat(elem, c, 0, true));
    EXPECT_EQ(icp.local_intervals().find(x) != icp.local_intervals().end(),
              true)
        << i;
  }
  EXPECT_EQ(out.str().find("Not deducing"), std::string::npos);
  // The fourth check meets a chain of 3, which is over the limit. Cutting it only leaves x out of
  // the local intervals; the answer is still true, because giving up a deduction refutes nothing.
  ASSERT_TRUE(icp.check_sat(elem, c, 0, true));
  EXPECT_EQ(icp.local_intervals().find(x) == icp.local_intervals().end(), true);
  EXPECT_NE(out.str().find("Not deducing x because detected chain of size 3 "
                           "(limit is 2)"),
            std::string::npos)
      << out.str();
}

// Abduction at level 2, cheap and fair, logging at level 3.
struct AbductionRig {
  // abd receives the address of logger, which is therefore declared before it and destroyed after
  // it. st is declared last but is attached in the constructor body, when all members exist.
  explicit AbductionRig(FpIntervalDomain& d)
      : abd(&logger, d, 2, false, true, 0, false) {
    logger.set_stream(&log);
    logger.set_verbosity(3);
    // The section and the verbosity are both set because the tests read the search's messages back
    // from log.
    logger.enable_section("FPACDCL");
    abd.set_stats(st);
  }
  Logger logger;
  std::ostringstream log;
  FpIntervalAbductionManager abd;
  FpIntervalAbductionManager::stats st;
};

// The search keeps only the premises that the refutation of a literal
// needs: x in [1, 2] refutes 3 < x by its upper bound alone, and the lower
// bound is dropped and logged (the second frame: the fair order serves the
// later trail entry first).
TEST_F(IntervalDomain, SearchDropsPremisesTheConflictDoesNotNeed) {
  FpIntervalDomain d(&tm);
  FpBoundsTrail trail(d);
  AbductionRig rig(d);
  FpIntervalAbductionManager& abd = rig.abd;
  FpIntervalAbductionManager::stats& st = rig.st;
  std::ostringstream& log = rig.log;
  FpIntervalChoiceHeuristic heur(d, trail);
  const Term_* x = var("x");
  trail.push(d.new_element(x, true, num(1)));
  trail.push(d.new_element(x, false, num(2)));
  // 0x40400000 is 3.0, so the literal reads 3 < x.
  const FpTLitConstraint c(TheoryLit(
      tm.make_fp_lt(tm.make_fp_bits_number(QNumber(0x40400000L), 8, 23), x),
      false));
  std::vector<const FpBoundElement*> out;
  abd.abduce(heur, trail, 0, &d.bottom, c, false, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0]->term() == x && !out[0]->is_lower());
  EXPECT_TRUE(packed_eq(out[0]->value, num(2)));
  // One premise was given up, and one generalization is counted for it.
  EXPECT_EQ(st.search_generalizations, 1u);
  EXPECT_NE(
      log.str().find("FPABD - REMOVED: 1, MI(x >= " + num(1).to_str() + ")"),
      std::string::npos)
      << log.str();
}

// x <= 10 at trail position 3 and x <= 5 at position 7, above level 0:
// the frame holds 5 with the candidates 10, then +inf. In the cheap manner,
// with 10 keeping the conflict x > 12 and +inf not, the bound ends at 10
// after the attempts OK, FAIL, FAIL.
TEST_F(IntervalDomain, SearchFramesUndoTighteningsNewestFirst) {
  FpIntervalDomain d(&tm);
  FpBoundsTrail trail(d);
  FpIntervalChoiceHeuristic heur(d, trail);
  const Term_* x = var("x");
  const Term_* y = var("y");
  // Fillers for the trail positions not used by x. Each bound on y is tighter than the one before,
  // so none is redundant.
  const int ys[] = {-9, -8, -7, -6, -5};
  int k = 0;
  for (int pos = 1; pos <= 7; ++pos) {
    if (pos == 3)
      trail.push(d.new_element(x, false, num(10)));
    else if (pos == 7)
      trail.push(d.new_element(x, false, num(5)));
    else
      trail.push(d.new_element(y, true, num(ys[k++])));
  }
  FpValueElement elem;
  // Only x is put into the element, so a single frame comes back although y has bounds on the
  // trail too.
  elem[x].init(num(0).fmt);
  std::vector<FpIntervalSearchFrame>& F = heur.get_search_candidates(elem);
  ASSERT_EQ(F.size(), 1u);
  const FpIntervalSearchFrame& f = F[0];
  EXPECT_TRUE(packed_eq(f.value, num(5)));
  // Each limit pairs a trail position with the bound that returns when that entry is undone.
  // Undoing position 7 turns 5 back into 10, and undoing position 3 turns 10 into +inf; the entry
  // with -1 closes the list.
  ASSERT_EQ(f.limits.size(), 3u);
  EXPECT_EQ(f.limits[0].first, -1);
  EXPECT_EQ(f.limits[1].first, 3);
  EXPECT_EQ(f.limits[2].first, 7);
  EXPECT_TRUE(f.limits[0].second.is_inf() && f.limits[1].second.is_inf());
  EXPECT_TRUE(packed_eq(f.limits[2].second, num(10)));
  EXPECT_TRUE(f.max_limit_inf());
  // A copy, so that changing the budget does not disturb the frame reached through the reference
  // F.
  FpIntervalSearchFrame g = f;
  g.budget = -1;
  const std::string text = g.to_str();
  EXPECT_EQ(text.substr(text.size() - 11), ", 7, 3, -1]") << text;

  AbductionRig rig(d);
  FpIntervalAbductionManager& abd = rig.abd;
  std::ostringstream& log = rig.log;
  // 12 < x is refuted by x <= 10.
  const FpTLitConstraint c(TheoryLit(
      tm.make_fp_lt(tm.make_fp_bits_number(QNumber(0x41400000L), 8, 23), x),
      false));
  std::vector<const FpBoundElement*> out;
  abd.abduce(heur, trail, 0, &d.bottom, c, false, out);
  ASSERT_EQ(out.size(), 1u) << log.str();
  EXPECT_TRUE(out[0]->term() == x && !out[0]->is_lower());
  EXPECT_TRUE(packed_eq(out[0]->value, num(10))) << out[0]->to_str();
  std::vector<std::string> verdicts;
  std::istringstream lines(log.str());
  // Verdict lines are recognised by the four spaces after the dash; the prefix is 11 characters
  // long, and what follows it is the verdict.
  for (std::string l; std::getline(lines, l);)
    if (l.find("FPABD -    ") != std::string::npos)
      verdicts.push_back(l.substr(l.find("FPABD -    ") + 11));
  EXPECT_EQ(verdicts, (std::vector<std::string>{"OK", "FAIL", "FAIL"}))
      << log.str();
}

TEST_F(IntervalDomain, DecisionsSplitNanInfinitySignThenMidpoint) {
  FpIntervalDomain d(&tm);
  FpBoundsTrail trail(d);
  FpDecDepManager deps(&tm);
  const Term_* x = var("x");
  deps.tell_atom(tm.make_fp_isnan(x));
  // The atom is told first, so that x is part of the order from which the heuristic picks.
  deps.compute_order();
  FpIntervalDecisionHeuristic h(d, trail, deps);
  std::vector<std::string> seen;
  for (int i = 0; i < 5; ++i) {
    const FpBoundElement* e = h.decide();
    ASSERT_NE(e, &d.top);
    seen.push_back(e->to_str());
    // Each decision goes onto the trail, so the next one starts from the narrowed interval: x >=
    // -inf removes NaN, x >= -max removes -inf, an upper bound removes +inf, and then the sign is
    // split.
    trail.push(e);
    if (i == 3) {  // [-max, max] split at zero: take the positive half
      EXPECT_TRUE(e->is_lower() && e->value.is_zero() && !e->value.get_sign());
      // Narrows x to [1, 4], which has no special value and no zero inside, so the next decision
      // has to cut at a midpoint.
      trail.push(d.new_element(x, true, num(1)));
      trail.push(d.new_element(x, false, num(4)));
    }
  }
  EXPECT_EQ(seen[0], "MI(x >= " + special(false, true, true).to_str() + ")");
  EXPECT_EQ(
      seen[1], "MI(x >= " + [] {
        IEEEFloat v = utils::max_value(kF32);
        v.self_neg();
        return v.to_str();
      }() + ")");
  EXPECT_EQ(seen[2].substr(0, 8), "MI(x <= ");  // the upper infinite end
  // [1, 4] is cut at 2.5; the side follows the generator.
  EXPECT_NE(seen[4].find(num(2.5).to_str()), std::string::npos) << seen[4];

  // A new heuristic starts its generator afresh, whatever h has drawn before. The fixed outputs
  // keep decisions repeatable from run to run.
  FpIntervalDecisionHeuristic g(d, trail, deps);
  EXPECT_EQ(g.next_random(), 1059025964525u);
  EXPECT_EQ(g.next_random(), 197491923327988u);
  EXPECT_EQ((1059025964525u >> 16) & 0xffffffffu, 16159453u);
}

// Midpoints lie between their operands and max_value is the largest finite
// value, on every pair of a small format and against MPFR's encoding.
TEST(IntervalUtils, MidpointsAndExtremesOnASmallFormat) {
  using test::MpfrRef;
  for (FpFormat f : {FpFormat{3, 2}, FpFormat{4, 3}}) {
    const IEEEFloat::format g(f.e, f.m);
    const IEEEFloat mx = utils::max_value(g);
    mpfr_t big;
    mpfr_init2(big, 64);
    // The largest finite value is (2^(m+1) - 1) * 2^(bias - m). For 3 exponent and 2 fraction bits
    // that is 7 * 2^(3 - 2) = 14, and 64 bits of precision hold it exactly.
    mpfr_set_ui_2exp(big, (2u << f.m) - 1,
                     static_cast<long>(f.bias()) - static_cast<long>(f.m),
                     MPFR_RNDN);
    EXPECT_EQ(mx.get_bits(),
              QNumber(static_cast<long>(MpfrRef::encode(big, f))));
    mpfr_clear(big);
    // All bit patterns of the format: 64 for the first and 256 for the second, so at most 65536
    // pairs.
    const long n = 1L << (f.e + f.m + 1);
    for (long a = 0; a < n; ++a) {
      const IEEEFloat va = IEEEFloat::from_bits(QNumber(a), g);
      for (long b = 0; b < n; ++b) {
        const IEEEFloat vb = IEEEFloat::from_bits(QNumber(b), g);
        // A NaN has no place between two numbers, so it is skipped. Infinities stay in.
        if (va.is_nan() || vb.is_nan()) continue;
        const IEEEFloat& lo = packed_lt(vb, va) ? vb : va;
        const IEEEFloat& hi = packed_lt(vb, va) ? va : vb;
        if (!packed_lt(lo, hi)) continue;
        // Takes its operands in either order and is checked with the numeric comparison, whereas
        // pick_mid_packed gets them sorted and is checked in the packed order.
        const IEEEFloat m = utils::pick_mid_avg(va, vb);
        EXPECT_FALSE(m < lo || hi < m)
            << m.to_str() << " outside " << lo.to_str() << " " << hi.to_str();
        const IEEEFloat p = utils::pick_mid_packed(lo, hi);
        EXPECT_FALSE(packed_lt(p, lo) || packed_lt(hi, p))
            << p.to_str() << " outside " << lo.to_str() << " " << hi.to_str();
        // A split at lo would leave the interval as it was, and a search could repeat it forever.
        // The upper end is allowed, since neighbouring values have nothing between them.
        EXPECT_FALSE(packed_eq(p, lo))
            << "no step from " << lo.to_str() << " to " << hi.to_str();
      }
    }
  }
  EXPECT_TRUE(packed_eq(utils::pick_mid_avg(num(1), num(4)), num(2.5)));
  // -1.5 is the average and also lies halfway between the bit patterns: 0xBFC00000 is in the
  // middle of 0xBF800000 and 0xC0000000.
  EXPECT_TRUE(packed_eq(utils::pick_mid_packed(num(-2), num(-1)), num(-1.5)));
}

TEST(IntervalUtils, RoundingBoundaries) {
  // No term manager is needed here, as only numbers are rounded and no terms are built.
  FpIntervalDomain d(nullptr);
  FpIcp icp(nullptr, d, true, 1);
  // The sums 1 + 1 and 1 + 3 are exact and fall on powers of two, where the spacing of the floats
  // changes. With either value of the flag the boundary must be the sum itself, not a neighbour.
  EXPECT_TRUE(packed_eq(
      icp.theta_round(FpIcp::add, true, num(1), num(1), false), num(2)));
  EXPECT_TRUE(packed_eq(
      icp.theta_round(FpIcp::add, true, num(1), num(3), false), num(4)));
  EXPECT_TRUE(packed_eq(
      icp.theta_round(FpIcp::add, false, num(1), num(1), false), num(2)));
}

}  // namespace
}  // namespace drvk::fp
