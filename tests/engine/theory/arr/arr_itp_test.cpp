#include <gtest/gtest.h>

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

// Atoms over A-only (a*), B-only (b*) and shared (c*) constants.
struct Rig {
  Configuration cfg;
  TermManager mgr;
  DpllSolver dpll{&cfg.dpll, &mgr};
  itp::AtomClassifier groups;
  itp::TheoryAtomClassifier cls{attach()};
  Interpolator itp{&mgr};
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
      // Split into A = [not aa], B = [not bb]; no substitution interpolator
      // in this build.
      {{TheoryLit(aa, false), TheoryLit(bb, false)},
       nullptr,
       "uncolorable Array proof"},
  };
  for (const auto& c : cases) {
    const std::string err = r.error_of(c.lits);
    EXPECT_EQ(err, c.error);
    if (c.itp != nullptr && err.empty()) {
      RoWProof p(c.lits);
      EXPECT_EQ(r.itp.get_interpolant(&r.cls, &p), c.itp);
    }
  }
}

TEST(ArrInterpolator, WriteConstExtAndUnknownProofs) {
  Rig r;
  const Type* at = r.mgr.get_array_type(r.u, r.u);
  auto arr = [&](const char* n) {
    return r.mgr.make_constant(r.mgr.make_symbol(n, at));
  };
  const Term_* wb = r.mgr.make_array_write(arr("bA"), r.b1, r.b2);
  const Term_* wb_atom = r.mgr.make_equal(make_read(&r.mgr, wb, r.b1), r.b2);
  r.cls.add_B_atom(wb_atom);
  WriteProof wp(wb, r.b1);
  EXPECT_EQ(r.itp.get_interpolant(&r.cls, &wp), r.mgr.get_true_term());

  const Term_* aa = r.eq(r.a1, r.a2);
  ConstProof cp(aa, r.eq(r.c1, r.c2));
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
  for (const auto& e : errors) {
    try {
      r.itp.get_interpolant(&r.cls, e.p);
      ADD_FAILURE() << "no error: " << e.msg;
    } catch (const Interpolator::error& x) {
      EXPECT_EQ(std::string(x.what()), e.msg);
    }
  }
}

}  // namespace
}  // namespace drvk::arr
