/*
 * Checks which polarity is recorded for Boolean terms as formulas and literals are added.
 * Occurrences accumulate in one checker, so a term met under both signs becomes BOTH, and one
 * never met stays NONE. Popping a backtrack point restores the earlier records.
 */
#include <gtest/gtest.h>

#include "engine/dpll/polaritychecker.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"

namespace drvk {
namespace {

struct Terms {
  TermManager mgr;
  // The term initialisers call mgr, so it has to stay the first member.
  const Term_* a = mgr.make_fresh_variable(mgr.get_bool_type());
  const Term_* b = mgr.make_fresh_variable(mgr.get_bool_type());
  const Term_* x = mgr.make_fresh_variable(mgr.get_int_type());
};

TEST(PolarityChecker, CodesThroughConnectives) {
  Terms t;
  PolarityChecker pc(&t.mgr);
  EXPECT_EQ(pc(t.a), POLARITY_NONE);
  // A term that is not Boolean throws, whereas an unseen Boolean one gives NONE.
  EXPECT_THROW(pc(t.x), PolarityChecker::error);
  const Term_* na = t.mgr.make_not(t.a);
  pc.add_formula(na);
  EXPECT_EQ(pc(na), POLARITY_POSITIVE);
  EXPECT_EQ(pc(t.a), POLARITY_NEGATIVE);
  const Term_* ab = t.mgr.make_or(t.a, t.b);
  pc.add_formula(ab);
  // The negation recorded a as negative, and the disjunction now adds a positive occurrence.
  EXPECT_EQ(pc(t.a), POLARITY_BOTH);
  EXPECT_EQ(pc(t.b), POLARITY_POSITIVE);

  PolarityChecker iff(&t.mgr);
  const Term_* e = t.mgr.make_iff(t.a, t.b);
  const Term_* ne = t.mgr.make_not(e);
  iff.add_formula(ne);
  EXPECT_EQ(iff(ne), POLARITY_POSITIVE);
  EXPECT_EQ(iff(e), POLARITY_NEGATIVE);
  // An equivalence uses each side under both signs, whatever its own sign.
  EXPECT_EQ(iff(t.a), POLARITY_BOTH);
  EXPECT_EQ(iff(t.b), POLARITY_BOTH);

  // An atom is recorded with its position's sign and not entered.
  PolarityChecker atoms(&t.mgr);
  const Term_* le = t.mgr.make_leq(t.x, t.mgr.make_number(1));
  atoms.add_formula(t.mgr.make_not(le));
  EXPECT_EQ(atoms(le), POLARITY_NEGATIVE);
}

TEST(PolarityChecker, BacktrackPointsAndLiterals) {
  Terms t;
  PolarityChecker pc(&t.mgr);
  // The flag true marks a negated literal, so a starts as NEGATIVE.
  pc.add_literal(t.a, true);
  pc.push_backtrack_point();
  pc.add_formula(t.a);
  pc.add_literal(t.b, false);
  EXPECT_EQ(pc(t.a), POLARITY_BOTH);
  pc.pop_backtrack_point();
  // The pop narrows a from BOTH back to its earlier code, not to NONE.
  EXPECT_EQ(pc(t.a), POLARITY_NEGATIVE);
  EXPECT_EQ(pc(t.b), POLARITY_NONE);
  pc.set_enabled(false);
  pc.add_formula(t.b);
  EXPECT_EQ(pc(t.b), POLARITY_NONE);

  // Cleared, it is a new checker: nothing recorded, enabled, no open point.
  pc.push_backtrack_point();
  pc.clear();
  EXPECT_EQ(pc(t.a), POLARITY_NONE);
  pc.add_formula(t.b);
  EXPECT_EQ(pc(t.b), POLARITY_POSITIVE);
  pc.pop_backtrack_point();
  EXPECT_EQ(pc(t.b), POLARITY_NONE);
}

}  // namespace
}  // namespace drvk
