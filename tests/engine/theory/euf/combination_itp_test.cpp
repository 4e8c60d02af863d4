// Interpolation across theory combination: a solver step that rests on an
// equality another solver derived, where that equality joins an A-local and
// a B-local term. The chain is split and interpolated through the real
// theory manager and EUF solver; z3 checks every interpolant.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "engine/config/configuration.h"
#include "engine/dpll/dpllproof.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/proofs/classifier.h"
#include "engine/proofs/eqitpmap.h"
#include "engine/proofs/tclassifier.h"
#include "engine/smtlib/smtlibtermprinter.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/euf/eufinterpolator.h"
#include "engine/theory/euf/eufproof.h"
#include "engine/theory/euf/eufsolverinterface.h"
#include "engine/theory/iesimplifier.h"
#include "engine/theory/theoryeqpropagator.h"
#include "engine/theory/theorymanager.h"
#include "tests/engine/theory/bv/bvreference.h"

namespace drvk {
namespace {

using TAC = itp::TheoryAtomClassifier;
using dpll::proof::TheoryProof;

// A: x = s. B: s2 = y, not (s = s2). EUF derived the mixed x = y from
// x = s and s = y (s = y is B's); the conflict of the start proof uses
// x = y, y = s2 and not (s = s2).
struct Rig {
  Configuration cfg;
  TermManager m;
  std::unique_ptr<DpllSolver> dpll;
  std::unique_ptr<TheoryManager> tm;
  itp::AtomClassifier ac;
  std::unique_ptr<TAC> tc;
  const Type* U = m.get_simple_type("U", false);
  const Term_* x = k("x");
  const Term_* y = k("y");
  const Term_* s = k("s");
  const Term_* s2 = k("s2");
  std::vector<const Term_*> A, B;

  Rig() {
    dpll = std::make_unique<DpllSolver>(&cfg.dpll, &m);
    tm = std::make_unique<TheoryManager>(&cfg.theory, &m, dpll.get());
    ac.dpll = dpll.get();
    ac.new_group_index();
    ac.new_group_index();
    A = {eq(x, s)};
    B = {eq(s, y), eq(y, s2), m.make_not(eq(s, s2))};
    for (int g = 0; g < 2; ++g)
      for (const Term_* l : g == 0 ? A : B) {
        const Term_* atom =
            m.get_tag(l->get_symbol()) == SymbolTag::NOT ? l->get_child(0) : l;
        int v = -1;
        dpll->make_proxy(atom, &v);
        ac.add_atom(v, g);
      }
    ac.set_A_groups({0});
    tm->set_classifier(&ac);
    tc = std::make_unique<TAC>(&ac);
    tc->add_A_atom(eq(x, s));
    for (const Term_* b : {eq(s, y), eq(y, s2), eq(s, s2)}) tc->add_B_atom(b);
  }
  ~Rig() {
    tc.reset();
    dpll.reset();
    tm.reset();
  }
  const Term_* k(const char* n) { return m.make_constant(m.make_symbol(n, U)); }
  const Term_* eq(const Term_* a, const Term_* b) {
    return make_interface_equality(&m, a, b);
  }
  euf::EqTrans* chain(const std::vector<const Term_*>& xs) {
    auto* t = new euf::EqTrans(xs.front(), xs.back());
    for (std::size_t i = 0; i + 1 < xs.size(); ++i)
      t->steps.push_back(
          new euf::EqHyp(xs[i], xs[i + 1], eq(xs[i], xs[i + 1])));
    return t;
  }
  // EUF's conflict: `atom` false, yet the chain equates its sides.
  TheoryProof* conflict(const Term_* atom, std::vector<const Term_*> via) {
    via.insert(via.begin(), atom->get_child(0));
    via.push_back(atom->get_child(1));
    return new TheoryProof(tm->get_euf_solver(),
                           new euf::EqNeq(atom, chain(via), nullptr));
  }
  TheoryProof* combination(bool with_link) {
    // s ... s2 through x and y, in the atom's orientation.
    const Term_* ss2 = eq(s, s2);
    auto* neq = new euf::EqNeq(
        ss2,
        ss2->get_child(0) == s ? chain({s, x, y, s2}) : chain({s2, y, x, s}),
        nullptr);
    auto* c = new proof::TheoryCombinationChain(
        new TheoryProof(tm->get_euf_solver(), neq));
    if (with_link) c->add_to_chain(new TheoryEq(x, y), conflict(eq(x, y), {s}));
    return new TheoryProof(tm->get_euf_solver(), c);
  }
  std::string script(const Term_* f) {
    std::ostringstream out;
    SmtLib2TermPrinter p(&m, nullptr);
    p.print_formula(out, f);
    out << "(check-sat)\n";
    return out.str();
  }
  const Term_* conj(const std::vector<const Term_*>& ls) {
    const Term_* f = m.get_true_term();
    for (const Term_* l : ls) f = m.make_and(f, l);
    return f;
  }
  // A and not I, and I and B, are unsat; I names only s and s2.
  void check(const Term_* I) {
    EXPECT_EQ(bv::testing::run_z3(script(m.make_and(conj(A), m.make_not(I)))),
              std::vector<std::string>{"unsat"});
    EXPECT_EQ(bv::testing::run_z3(script(m.make_and(conj(B), I))),
              std::vector<std::string>{"unsat"});
    const std::string text = I->to_str();
    EXPECT_EQ(text.find(" x"), std::string::npos) << text;
    EXPECT_EQ(text.find(" y"), std::string::npos) << text;
  }
};

TEST(CombinationItp, MixedLinkIsSplitAndInterpolated) {
  Rig r;
  TheoryProof* tp = r.combination(true);
  itp::EqItpMap map(&r.m);
  auto [pa, pb] = r.tm->split_mixed_proof(r.tc.get(), tp, map);
  ASSERT_NE(pa, nullptr);
  EXPECT_EQ(pb, nullptr);
  // The caller's map learns the link's split: x = s on A, y = s on B.
  const itp::EqItpInfo* rec = map.find(r.eq(r.x, r.y));
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->a, r.x);
  EXPECT_EQ(rec->b, r.y);
  EXPECT_EQ(rec->common, r.s);
  auto* chain = dynamic_cast<proof::TheoryCombinationChain*>(pa->proof);
  ASSERT_NE(chain, nullptr);
  ASSERT_EQ(chain->links.size(), 2u);
  EXPECT_EQ(r.eq(chain->links[0].first->first, chain->links[0].first->second),
            r.eq(r.x, r.s));
  EXPECT_EQ(r.eq(chain->links[1].first->first, chain->links[1].first->second),
            r.eq(r.y, r.s));
  pa->release();

  r.check(r.tm->get_theory_interpolant(r.tc.get(), tp));
  tp->release();
}

TEST(CombinationItp, ChainWithoutLinksAndErrors) {
  Rig r;
  TheoryProof* tp = r.combination(false);
  // The start alone mentions x = y, which no split recorded: EUF refuses
  // the mixed hypothesis edge.
  try {
    r.tm->get_theory_interpolant(r.tc.get(), tp);
    ADD_FAILURE() << "no error";
  } catch (const euf::Interpolator::error& e) {
    EXPECT_EQ(e.get_msg(), "AB-mixed or UNKNOWN basic edge");
  }
  itp::EqItpMap map(&r.m);
  auto [pa, pb] = r.tm->split_mixed_proof(r.tc.get(), tp, map);
  EXPECT_EQ(pb, nullptr);
  auto* chain = dynamic_cast<proof::TheoryCombinationChain*>(pa->proof);
  ASSERT_NE(chain, nullptr);
  EXPECT_TRUE(chain->links.empty());
  pa->release();

  TheoryManager bare(&r.cfg.theory, &r.m, r.dpll.get());
  for (int op = 0; op < 2; ++op) {
    try {
      if (op == 0)
        bare.get_theory_interpolant(r.tc.get(), tp);
      else
        bare.split_mixed_proof(r.tc.get(), tp, map);
      ADD_FAILURE() << "no error";
    } catch (const TheoryManager::error& e) {
      EXPECT_EQ(e.get_msg(), "no AtomClassifier available");
    }
  }
  tp->release();
}

}  // namespace
}  // namespace drvk
