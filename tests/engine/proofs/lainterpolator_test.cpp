// The linear-arithmetic interpolator on hand-built proofs over a mapper
// double: interpolants judged by z3, the summaries' exact terms where they
// are the point, proof splitting, export and the error texts.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/proofs/classifier.h"
#include "engine/proofs/eqitpmap.h"
#include "engine/proofs/externalproof.h"
#include "engine/proofs/proofmanager.h"
#include "engine/proofs/tclassifier.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/iesimplifier.h"
#include "engine/theory/la/lainterpolator.h"
#include "engine/theory/la/laitpmapper.h"
#include "engine/theory/la/laproof.h"
#include "tests/engine/proofs/itp_oracle.h"

namespace drvk::testing {
namespace {

using itp::TheoryAtomClassifier;
using la::Equation;
using la::Interpolator;
using la::LinearTerm;

// Constraints and variables by hand; fake ids as the real mapper makes them.
class MapperDouble : public la::ItpLinearTermMapper {
 public:
  struct Constr {
    TheoryLit lit;
    LinearTerm lt;
  };
  std::map<int, Constr> constraints;
  std::map<int, const Term_*> vars;
  int next_fake_c = -2, next_fake_v = -2;

  LinearTerm linear_term(int c) override {
    auto it = constraints.find(c);
    if (it == constraints.end())
      throw Interpolator::error("unknown constraint in the ItpMapper");
    return it->second.lt;
  }
  LinearTerm make_linear(TheoryLit l) override {
    return linear_term(to_constraint(l));
  }
  int to_constraint(TheoryLit l) override {
    for (auto& [c, k] : constraints)
      if (k.lit == l) return c;
    return 0;
  }
  TheoryLit to_lit(int c) override {
    auto it = constraints.find(c);
    return it == constraints.end() ? tlit_Undef : it->second.lit;
  }
  const Term_* to_term(int v) override {
    auto it = vars.find(v);
    return it == vars.end() ? nullptr : it->second;
  }
  int to_variable(const Term_* t, bool allow_fake) override {
    for (auto& [v, u] : vars)
      if (u == t && (v > 0 || allow_fake)) return v;
    return 0;
  }
  int new_fake_constraint(TheoryLit l) override {
    const int c = next_fake_c--;
    constraints[c] = {l, {}};
    return c;
  }
  int get_fake_variable(const Term_* t) override {
    if (const int v = to_variable(t, true); v != 0) return v;
    vars[next_fake_v] = t;
    return next_fake_v--;
  }
  int get_epsilon_var() const override { return -1; }
  int get_zero_constraint() const override { return -1; }
};

// Real variables x1.. by their index; atoms sum(a_i x_i) op b.
struct LaRig {
  Configuration cfg;
  TermManager mgr;
  DpllSolver dpll{&cfg.dpll, &mgr};
  itp::AtomClassifier groups;
  MapperDouble mapper;
  std::vector<const Term_*> x{nullptr};
  std::vector<const Term_*> a_atoms, b_atoms;
  std::vector<la::LaProof*> owned;

  LaRig(int n) {
    groups.dpll = &dpll;
    for (int i = 1; i <= n; ++i) {
      x.push_back(mgr.make_constant(
          mgr.make_symbol("x" + std::to_string(i), mgr.get_real_type())));
      mapper.vars[i] = x.back();
    }
  }
  ~LaRig() {
    for (la::LaProof* p : owned) p->release();
  }
  // Constraint c: sum of coeff * x_var op bound, on side A or B.
  int constr(int c, std::vector<std::pair<int, int>> sum, LinearTerm::op op,
             int bound, bool in_a) {
    const Term_* s = nullptr;
    LinearTerm lt;
    lt.op_ = op;
    lt.bound = QNumber(bound);
    for (auto [v, k] : sum) {
      const Term_* t = mgr.make_times(mgr.make_number(k), x[v]);
      s = s == nullptr ? t : mgr.make_plus(s, t);
      lt.equation.entries.emplace_back(v, QNumber(k));
    }
    const Term_* b = mgr.make_number(bound);
    const Term_* atom;
    bool neg = false;
    switch (op) {
      case LinearTerm::LE:
        atom = mgr.make_leq(s, b);
        break;
      case LinearTerm::GE:
        atom = mgr.make_leq(b, s);
        break;
      case LinearTerm::LT:
        atom = mgr.make_leq(b, s);
        neg = true;
        break;
      case LinearTerm::GT:
        atom = mgr.make_leq(s, b);
        neg = true;
        break;
      case LinearTerm::EQ:
        atom = mgr.make_equal(s, b);
        break;
      default:
        atom = mgr.make_equal(s, b);
        neg = true;
        break;
    }
    mapper.constraints[c] = {TheoryLit(atom, neg), lt};
    (in_a ? a_atoms : b_atoms).push_back(neg ? mgr.make_not(atom) : atom);
    return c;
  }
  la::LaProof* keep(la::LaProof* p) {
    owned.push_back(p);
    return p;
  }
  static la::LaProof* hyp(int c, int side = 0) {
    return new la::LaHyp(c, side);
  }
  static la::LaProof* comb(la::LaProof* p, la::LaProof* q, int k1 = 1,
                           int k2 = 1) {
    const QNumber a(k1), b(k2);
    return new la::LaComb(k1 == 1 ? nullptr : &a, p, k2 == 1 ? nullptr : &b, q);
  }
  const Term_* conj(const std::vector<const Term_*>& v) {
    const Term_* r = mgr.get_true_term();
    for (const Term_* t : v) r = mgr.make_and(r, t);
    return r;
  }
  TheoryAtomClassifier classifier() {
    TheoryAtomClassifier tc(&groups);
    for (const Term_* t : a_atoms)
      tc.add_A_atom(t->get_arity() && t->get_symbol() == mgr.get_not_symbol()
                        ? t->get_child(0)
                        : t);
    for (const Term_* t : b_atoms)
      tc.add_B_atom(t->get_arity() && t->get_symbol() == mgr.get_not_symbol()
                        ? t->get_child(0)
                        : t);
    return tc;
  }
  const Term_* interpolate(la::LaProof* p, int mode) {
    TheoryAtomClassifier tc = classifier();
    Interpolator itp(&mgr, nullptr, &mapper, mode, true);
    return itp.get_interpolant(&tc, p);
  }
};

using Op = LinearTerm;

TEST(LaInterpolator, FarkasProofsInEveryMode) {
  struct Case {
    const char* name;
    std::function<la::LaProof*(LaRig&)> build;
  };
  const Case cases[] = {
      {"bound against bound",
       [](LaRig& r) {
         r.constr(1, {{1, 1}}, Op::LE, 0, true);
         r.constr(2, {{1, 1}}, Op::GE, 1, false);
         return LaRig::comb(LaRig::hyp(1), LaRig::hyp(2));
       }},
      {"strict, A-local variable eliminated",
       [](LaRig& r) {
         // x1 < x2 (A), x2 <= 0 (A), x1 >= 0 (B): x2 is A-local.
         r.constr(1, {{1, 1}, {2, -1}}, Op::LT, 0, true);
         r.constr(2, {{2, 1}}, Op::LE, 0, true);
         r.constr(3, {{1, 1}}, Op::GE, 0, false);
         return LaRig::comb(LaRig::comb(LaRig::hyp(1), LaRig::hyp(2)),
                            LaRig::hyp(3));
       }},
      {"scaled composite premise",
       [](LaRig& r) {
         // 2 * (x1 <= 1 + x2 <= 1) + 2 * (x1 + x2 >= 3): the factor must
         // reach both A summaries.
         r.constr(1, {{1, 1}}, Op::LE, 1, true);
         r.constr(2, {{2, 1}}, Op::LE, 1, true);
         r.constr(3, {{1, 1}, {2, 1}}, Op::GE, 3, false);
         return LaRig::comb(LaRig::comb(LaRig::hyp(1), LaRig::hyp(2)),
                            LaRig::hyp(3), 2, 2);
       }},
      {"equality used from both sides",
       [](LaRig& r) {
         // x1 - x2 = 0 (A) read as <= and as >=; x1 >= 1 (B), x2 <= 0 (B).
         r.constr(1, {{1, 1}, {2, -1}}, Op::EQ, 0, true);
         r.constr(2, {{1, 1}}, Op::GE, 1, false);
         r.constr(3, {{2, 1}}, Op::LE, 0, false);
         return LaRig::comb(LaRig::comb(LaRig::hyp(1, -1), LaRig::hyp(2)),
                            LaRig::hyp(3));
       }},
  };
  for (const Case& c : cases)
    for (int mode = 0; mode < 3; ++mode) {
      LaRig r(3);
      la::LaProof* p = r.keep(c.build(r));
      const Term_* i = r.interpolate(p, mode);
      EXPECT_EQ(
          check_interpolant(r.mgr, r.conj(r.a_atoms), r.conj(r.b_atoms), i), "")
          << c.name << " mode " << mode;
    }
}

TEST(LaInterpolator, SummaryTerms) {
  LaRig r(1);
  const Term_* x = r.x[1];
  r.constr(1, {{1, 1}}, Op::LE, 0, true);
  r.constr(2, {{1, 1}}, Op::GE, 1, false);
  r.constr(3, {{1, 1}}, Op::LT, 0, true);
  r.constr(4, {{1, 1}}, Op::GE, 2, true);
  la::LaProof* p = r.keep(LaRig::comb(LaRig::hyp(1), LaRig::hyp(2)));
  la::LaProof* strict = r.keep(LaRig::comb(LaRig::hyp(3), LaRig::hyp(2)));
  la::LaProof* all_a = r.keep(LaRig::comb(LaRig::hyp(1), LaRig::hyp(4)));
  la::LaProof* all_b = r.keep(LaRig::comb(LaRig::hyp(2), LaRig::hyp(2)));
  const Term_* minus_x = r.mgr.make_times(r.mgr.make_number(-1), x);
  EXPECT_EQ(r.interpolate(p, 0), r.mgr.make_leq(r.mgr.make_number(0), minus_x));
  EXPECT_EQ(r.interpolate(strict, 0),
            r.mgr.make_not(r.mgr.make_leq(minus_x, r.mgr.make_number(0))));
  EXPECT_EQ(r.interpolate(all_a, 0),
            r.mgr.make_leq(r.mgr.make_number(0), r.mgr.make_number(-2)));
  EXPECT_EQ(r.interpolate(all_b, 0), r.mgr.get_true_term());

  // Epsilon alone, the zero summary and a fresh zero combination.
  TheoryAtomClassifier tc = r.classifier();
  Interpolator itp(&r.mgr, nullptr, &r.mapper, 0, true);
  Equation e;
  Interpolator::add_var(e, -1, QNumber(-1));
  EXPECT_EQ(itp.build_leq_term(e, true), r.mgr.get_false_term());
  e.entries[0].second = QNumber(1);
  EXPECT_EQ(itp.build_leq_term(e, true), r.mgr.get_true_term());
  Equation* z = itp.get_comb(nullptr, itp.get_zero(), nullptr, itp.get_zero());
  EXPECT_NE(z, itp.get_zero());
  EXPECT_TRUE(z->entries.empty());
  EXPECT_EQ(itp.get_interpolant(&tc, itp.get_zero_proof()),
            r.mgr.get_true_term());
}

TEST(LaInterpolator, DisequalityRootAndSplitLemma) {
  // x1 != 0 refuted by x1 >= 0 and x1 <= 0: the disequality on either side.
  for (bool diseq_in_a : {true, false}) {
    LaRig r(1);
    r.constr(1, {{1, 1}}, Op::NE, 0, diseq_in_a);
    r.constr(2, {{1, 1}}, Op::GE, 0, !diseq_in_a);
    r.constr(3, {{1, 1}}, Op::LE, 0, !diseq_in_a);
    // "<" half: x1 < 0 against x1 >= 0; ">" half: x1 > 0 against x1 <= 0.
    la::LaProof* p =
        r.keep(new la::LaNeq(1, LaRig::comb(LaRig::hyp(1, -1), LaRig::hyp(2)),
                             LaRig::comb(LaRig::hyp(1, 1), LaRig::hyp(3))));
    for (int mode = 0; mode < 3; ++mode)
      EXPECT_EQ(check_interpolant(r.mgr, r.conj(r.a_atoms), r.conj(r.b_atoms),
                                  r.interpolate(p, mode)),
                "")
          << diseq_in_a << " mode " << mode;
  }
  // The split lemma over an equality of mixed colour.
  LaRig r(2);
  r.constr(1, {{1, 1}}, Op::LE, 0, true);
  r.constr(2, {{2, 1}}, Op::LE, 0, false);
  const Term_* eq = r.mgr.make_equal(r.x[1], r.x[2]);
  const Term_* le = r.mgr.make_leq(r.x[1], r.x[2]);
  const Term_* ge = r.mgr.make_leq(r.x[2], r.x[1]);
  la::LaProof* s = r.keep(new la::LaEqSplitLemma(eq, le, ge));
  try {
    r.interpolate(s, 0);
    ADD_FAILURE() << "no error";
  } catch (const Interpolator::error& e) {
    EXPECT_STREQ(e.what(), "AB-mixed term in LaEqSplitLemma");
  }
}

TEST(LaInterpolator, ErrorTexts) {
  LaRig r(2);
  r.constr(1, {{1, 1}}, Op::LE, 0, true);
  r.constr(2, {{2, 1}}, Op::GE, 1, false);
  // An atom over x1 and x2 is on neither side.
  const Term_* mixed = r.mgr.make_leq(r.x[1], r.x[2]);
  LinearTerm lt;
  lt.op_ = Op::LE;
  lt.equation.entries = {{1, QNumber(1)}, {2, QNumber(-1)}};
  r.mapper.constraints[3] = {TheoryLit(mixed, false), lt};
  r.mapper.constraints[4] = {TheoryLit(mixed, true), lt};
  const struct {
    la::LaProof* proof;
    const char* text;
  } cases[] = {
      {LaRig::hyp(9), "unknown constraint in LaHyp"},
      {LaRig::comb(LaRig::hyp(3), LaRig::hyp(2)), "AB-mixed term in LaHyp"},
      {new la::LaFakeHyp(-7, 0, new Equation()),
       "unknown constraint in LaFakeHyp"},
      {new la::LaCombImp(9, 0, LaRig::hyp(1)),
       "unkonwn constraint in LaCombImp"},
      {new la::LaCombImp(4, 0, LaRig::hyp(1)), "AB-mixed term in LaCombImp"},
      {new la::LaNeq(9, LaRig::hyp(1), LaRig::hyp(2)),
       "unmapped neq in a LaNeq rule"},
      {new la::LaNeq(3, LaRig::hyp(1), LaRig::hyp(2)),
       "AB-mixed neq in a LaNeq rule"},
      {new la::LaUnitLemma(TheoryLit(mixed, false)), ""},
  };
  for (const auto& c : cases) {
    r.keep(c.proof);
    std::string got;
    try {
      r.interpolate(c.proof, 0);
    } catch (const Interpolator::error& e) {
      got = e.what();
    }
    if (c.text[0] != '\0') EXPECT_EQ(got, c.text);
  }
  // A node of another kind names its type.
  struct Other : la::LaProof {};
  la::LaProof* o = r.keep(new Other());
  try {
    r.interpolate(o, 0);
    ADD_FAILURE() << "no error";
  } catch (const Interpolator::error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Unrecognized proof rule: ", 0), 0u);
  }
}

}  // namespace
}  // namespace drvk::testing
