/*
 * Checks the interpolants that array lemmas yield when their atoms are divided between a side A
 * and a side B. A rig registers atoms with a classifier, a proof object wraps a lemma, and the
 * interpolator combines the two into a term or throws. One-sided lemmas must give true or false,
 * and a split lemma must give a formula over shared constants. That formula is printed and handed
 * to the external z3 program, if it is installed, as an independent check.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/proofs/classifier.h"
#include "engine/proofs/tclassifier.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/arr/arrinterpolator.h"
#include "engine/theory/arr/arrsolver.h"

namespace drvk::arr {
namespace {

// The output serves both as text to search for constant names and as a formula inside the z3
// scripts.
std::string outterm_str(const TermManager& m, const Term_* t) {
  std::ostringstream o;
  o << outterm{&m, t};
  return o.str();
}

// z3's first answer line for an SMT-LIB script.
std::string z3(const std::string& script) {
  // A writable array is required, because mkstemp replaces the trailing X characters with the name
  // it picked.
  char path[] = "/tmp/arr_itp_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return "";
  if (write(fd, script.data(), script.size()) < 0) script.size();
  close(fd);
  FILE* p = popen(("z3 " + std::string(path)).c_str(), "r");
  // Starts out zeroed so that a failed popen yields an empty answer, which then fails the
  // comparison with unsat.
  char buf[64] = {0};
  if (p != nullptr) {
    if (fgets(buf, sizeof buf, p) == nullptr) buf[0] = 0;
    pclose(p);
  }
  unlink(path);
  std::string out(buf);
  return out.substr(0, out.find('\n'));
}

// Atoms over A-only (a*), B-only (b*) and shared (c*) constants.
struct Rig {
  // Members are built in the order they are declared, and later ones use earlier ones: dpll needs
  // cfg and mgr, cls needs groups and dpll, and the constants need mgr and u. Reordering them
  // would use objects before they exist.
  Configuration cfg;
  TermManager mgr;
  DpllSolver dpll{&cfg.dpll, &mgr};
  itp::AtomClassifier groups;
  itp::TheoryAtomClassifier cls{attach()};
  Interpolator itp{&mgr};
  // Runs while cls is being initialised and links groups to the solver before cls receives the
  // pointer.
  itp::AtomClassifier* attach() {
    groups.dpll = &dpll;
    return &groups;
  }
  const Type* u = mgr.get_simple_type("U", false);
  const Term_* k(const char* n) {
    return mgr.make_constant(mgr.make_symbol(n, u));
  }
  const Term_* a1 = k("a1");
  const Term_* a2 = k("a2");
  const Term_* b1 = k("b1");
  const Term_* b2 = k("b2");
  const Term_* c1 = k("c1");
  const Term_* c2 = k("c2");
  // Registers each atom with its side. The equality of c1 and c2 goes to both sides, which makes
  // it shared.
  Rig() {
    cls.add_A_atom(mgr.make_equal(a1, a2));
    cls.add_A_atom(mgr.make_equal(a1, c1));
    cls.add_B_atom(mgr.make_equal(b1, b2));
    cls.add_B_atom(mgr.make_equal(b1, c2));
    cls.add_A_atom(mgr.make_equal(c1, c2));
    cls.add_B_atom(mgr.make_equal(c1, c2));
  }
  const Term_* eq(const Term_* x, const Term_* y) {
    return mgr.make_equal(x, y);
  }
  // Returns the message of the error thrown, or an empty string if an interpolant was produced.
  std::string error_of(const std::vector<TheoryLit>& lits) {
    try {
      RoWProof p(lits);
      itp.get_interpolant(&cls, &p);
    } catch (const Interpolator::error& e) {
      return e.what();
    }
    return "";
  }
};

TEST(ArrInterpolator, ReadOverWriteLemmasBySide) {
  Rig r;
  const Term_* aa = r.eq(r.a1, r.a2);
  const Term_* ac = r.eq(r.a1, r.c1);
  const Term_* bb = r.eq(r.b1, r.b2);
  const Term_* cc = r.eq(r.c1, r.c2);
  const Term_* mixed = r.eq(r.a1, r.b1);
  // The second argument of TheoryLit is true for a negated atom. A null itp marks a row that must
  // fail. Lemmas of A atoms, with or without shared ones, give false, and a lemma of B atoms gives
  // true. The atom between a1 and b1 is registered on neither side, so it can't be coloured.
  const struct {
    std::vector<TheoryLit> lits;
    const Term_* itp;
    const char* error;
  } cases[] = {
      {{TheoryLit(bb, false)}, r.mgr.get_true_term(), ""},
      {{TheoryLit(aa, false), TheoryLit(ac, true)}, r.mgr.get_false_term(), ""},
      {{TheoryLit(cc, false)}, r.mgr.get_false_term(), ""},
      {{TheoryLit(aa, false), TheoryLit(cc, true)}, r.mgr.get_false_term(), ""},
      {{TheoryLit(aa, false), TheoryLit(bb, false), TheoryLit(cc, false)},
       nullptr,
       "uncolorable Array proof"},
      {{TheoryLit(mixed, false)}, nullptr, "uncolorable Array proof"},
      {{TheoryLit(aa, false), TheoryLit(mixed, false)},
       nullptr,
       "uncolorable Array proof"},
      // Split into A = [not aa], B = [not bb], which are consistent
      // together: the substitution finds nothing.
      {{TheoryLit(aa, false), TheoryLit(bb, false)},
       nullptr,
       "uncolorable Array proof"},
  };
  for (const auto& c : cases) {
    const std::string err = r.error_of(c.lits);
    EXPECT_EQ(err, c.error);
    // Asks again for the term itself, but not after an error: the exception would leave the test
    // and hide the remaining rows.
    if (c.itp != nullptr && err.empty()) {
      RoWProof p(c.lits);
      EXPECT_EQ(r.itp.get_interpolant(&r.cls, &p), c.itp);
    }
  }
}

// A lemma over A-local and B-local atoms: the interpolant of its negation
// follows from the A facts, contradicts the B facts and speaks of shared
// constants only (z3 checks the first two).
TEST(ArrInterpolator, SplitLemmasInterpolateTheirNegation) {
  Rig r;
  TermManager& m = r.mgr;
  const Term_* a1c1 = r.eq(r.a1, r.c1);
  const Term_* a1c2 = r.eq(r.a1, r.c2);
  const Term_* b1c1 = r.eq(r.b1, r.c1);
  const Term_* b1c2 = r.eq(r.b1, r.c2);
  // The rig has already registered the equalities a1 = c1 and b1 = c2; these two complete the
  // colouring of the lemma.
  r.cls.add_A_atom(a1c2);
  r.cls.add_B_atom(b1c1);
  // not (a1 = c1) or (a1 = c2) or not (b1 = c1) or not (b1 = c2)
  const std::vector<TheoryLit> lemma{
      TheoryLit(a1c1, true), TheoryLit(a1c2, false), TheoryLit(b1c1, true),
      TheoryLit(b1c2, true)};
  // The negated lemma splits into a1 = c1 with a1 different from c2 on side A, and b1 = c1 with b1
  // = c2 on side B. A makes c1 and c2 differ while B makes them equal, so a formula over c1 and c2
  // can separate the sides.
  RoWProof rp(lemma);
  const Term_* itp = r.itp.get_interpolant(&r.cls, &rp);
  ASSERT_NE(itp, nullptr);
  for (const Term_* t : {r.a1, r.a2, r.b1, r.b2}) {
    EXPECT_EQ(outterm_str(m, itp).find(t->to_str()), std::string::npos)
        << outterm_str(m, itp);
  }
  // The check for local constants has already run by this point, so a machine without z3 still
  // tests that part.
  if (system("z3 -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no z3";
  const std::string decl =
      "(declare-sort U 0)(declare-fun a1 () U)(declare-fun a2 () U)"
      "(declare-fun b1 () U)(declare-fun b2 () U)(declare-fun c1 () U)"
      "(declare-fun c2 () U)";
  const std::string i = outterm_str(m, itp);
  // A and B restate the negated lemma by hand and must be changed together with it.
  const std::string A = "(and (= a1 c1) (not (= a1 c2)))";
  const std::string B = "(and (= b1 c1) (= b1 c2))";
  // The first query being unsat means that A implies the interpolant; the second, that the
  // interpolant contradicts B.
  for (const std::string& q :
       {"(and " + A + " (not " + i + "))", "(and " + i + " " + B + ")"}) {
    EXPECT_EQ(z3(decl + "(assert " + q + ")(check-sat)"), "unsat") << q;
  }
}

TEST(ArrInterpolator, WriteConstExtAndUnknownProofs) {
  Rig r;
  const Type* at = r.mgr.get_array_type(r.u, r.u);
  auto arr = [&](const char* n) {
    return r.mgr.make_constant(r.mgr.make_symbol(n, at));
  };
  const Term_* wb = r.mgr.make_array_write(arr("bA"), r.b1, r.b2);
  // Reading a write at its own index gives the written value. The interpolator must arrive at this
  // same atom from wp to find its colour, so it is registered on side B first.
  const Term_* wb_atom = r.mgr.make_equal(make_read(&r.mgr, wb, r.b1), r.b2);
  r.cls.add_B_atom(wb_atom);
  WriteProof wp(wb, r.b1);
  EXPECT_EQ(r.itp.get_interpolant(&r.cls, &wp), r.mgr.get_true_term());

  const Term_* aa = r.eq(r.a1, r.a2);
  ConstProof cp(aa, r.eq(r.c1, r.c2));
  // One atom belongs to A and the other is shared, so the whole lemma counts as A and gives false.
  EXPECT_EQ(r.itp.get_interpolant(&r.cls, &cp), r.mgr.get_false_term());

  const Term_* wm = r.mgr.make_array_write(arr("m"), r.a1, r.b2);
  WriteProof unknown(wm, r.a1);  // its atom is on no side
  ExtProof ep(wb, wb, r.b1);
  const struct {
    const LemmaProof* p;
    const char* msg;
  } errors[] = {{&unknown, "uncolored atom found in Array proof"},
                {&ep, "unsupported proof type arr::ExtProof"},
                {nullptr, "unknown proof type: "}};
  // A null proof is among the rows: it must end in an Interpolator error too, with nothing after
  // the colon.
  for (const auto& e : errors) {
    try {
      r.itp.get_interpolant(&r.cls, e.p);
      // Without this line a call that throws nothing would pass unnoticed.
      ADD_FAILURE() << "no error: " << e.msg;
    } catch (const Interpolator::error& x) {
      EXPECT_EQ(std::string(x.what()), e.msg);
    }
  }
}

}  // namespace
}  // namespace drvk::arr
