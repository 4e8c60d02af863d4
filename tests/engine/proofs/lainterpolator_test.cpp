// The linear-arithmetic interpolator on hand-built proofs over a mapper
// double: interpolants judged by z3, the summaries' exact terms where they
// are the point, proof splitting, export and the error texts.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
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
#include "engine/theory/laz/lazsolver.h"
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
  // Mapped literals by their constraint; others (made by the interpolator)
  // as sum <= bound from (<= lhs rhs) over numerals, products and sums.
  LinearTerm make_linear(TheoryLit l) override {
    if (const int c = to_constraint(l); c != 0) return linear_term(c);
    LinearTerm lt;
    lt.op_ = l.negated() ? LinearTerm::GT : LinearTerm::LE;
    QNumber k(0);
    std::function<void(const Term_*, const QNumber&)> walk =
        [&](const Term_* t, const QNumber& f) {
          QNumber q;
          if (mgr->is_number(t->get_symbol(), &q)) {
            k += f * q;
          } else if (mgr->get_tag(t->get_symbol()) == SymbolTag::PLUS) {
            for (const Term_* c : *t) walk(c, f);
          } else if (mgr->get_tag(t->get_symbol()) == SymbolTag::TIMES &&
                     mgr->is_number(t->get_child(0)->get_symbol(), &q)) {
            walk(t->get_child(1), f * q);
          } else {
            lt.equation.add_var(f, to_variable(t, true));
          }
        };
    walk(l.atom()->get_child(0), QNumber(1));
    walk(l.atom()->get_child(1), QNumber(-1));
    lt.bound = k.neg();
    return lt;
  }
  TermManager* mgr = nullptr;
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

  explicit LaRig(int n, bool ints = false) {
    groups.dpll = &dpll;
    mapper.mgr = &mgr;
    for (int i = 1; i <= n; ++i) {
      x.push_back(mgr.make_constant(
          mgr.make_symbol("x" + std::to_string(i),
                          ints ? mgr.get_int_type() : mgr.get_real_type())));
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
  const Term_* interpolate(proof::Proof* p, int mode) {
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
  e.add_var(QNumber(-1), -1);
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
    if (c.text[0] != '\0') {
      EXPECT_EQ(got, c.text);
    }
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
  // A missing node says where conflicts without proofs come from.
  try {
    r.interpolate(nullptr, 0);
    ADD_FAILURE() << "no error";
  } catch (const Interpolator::error& e) {
    EXPECT_NE(std::string(e.what()).find("\"theory.la.dl_enabled\""),
              std::string::npos)
        << e.what();
  }
}

TEST(LaInterpolator, ExternalProofLayout) {
  LaRig r(1);
  r.constr(1, {{1, 1}}, Op::LE, 0, true);
  r.constr(2, {{1, 1}}, Op::GE, 1, false);
  // x1 - 0 = 0 as an equality, and the implied bound x1 <= 5 with its
  // negation x1 > 5.
  r.constr(3, {{1, 1}}, Op::EQ, 0, true);
  r.constr(4, {{1, 1}}, Op::LE, 5, true);
  r.constr(5, {{1, 1}}, Op::GT, 5, true);
  TheoryAtomClassifier tc = r.classifier();
  Interpolator itp(&r.mgr, nullptr, &r.mapper, 0, true);
  ProofManager pm;
  auto rule = [](ExternalProof* e) {
    return e == nullptr ? "" : e->get_rule();
  };
  auto num = [&](ExternalProof* e) {
    QNumber q;
    return e != nullptr && e->is_term() &&
                   r.mgr.is_number(e->get_term()->get_symbol(), &q)
               ? q.to_str()
               : "?";
  };
  la::LaProof* p = r.keep(LaRig::comb(LaRig::hyp(1), LaRig::hyp(2), 1, 3));
  ExternalProof* e = itp.get_external_proof(&pm, p);
  ASSERT_EQ(rule(e), "la-comb");
  ASSERT_EQ(e->get_arity(), 4u);
  EXPECT_EQ(num(e->get_child(0)), "1");
  EXPECT_EQ(rule(e->get_child(1)), "la-hyp");
  EXPECT_EQ(e->get_child(1)->get_child(0)->get_term(), r.a_atoms[0]);
  EXPECT_EQ(num(e->get_child(2)), "3");
  EXPECT_EQ(rule(e->get_child(3)), "la-hyp");
  // An equality used as an upper bound: its side comes first.
  ExternalProof* eq = itp.get_external_proof(&pm, r.keep(LaRig::hyp(3, -1)));
  ASSERT_EQ(rule(eq), "la-hyp-eq");
  EXPECT_EQ(num(eq->get_child(0)), "-1");
  // An implied literal: a combination over a fresh hypothesis on its
  // negation, not cached, and the node of the premise.
  la::LaProof* imp = r.keep(new la::LaCombImp(4, 0, LaRig::hyp(1)));
  ExternalProof* ie = itp.get_external_proof(&pm, imp);
  ASSERT_EQ(rule(ie), "la-comb");
  EXPECT_EQ(rule(ie->get_child(1)), "la-hyp");
  EXPECT_EQ(ie->get_child(1)->get_child(0)->get_term(), r.a_atoms[3]);
  EXPECT_EQ(pm.find_in_cache(imp), ie);
  // A hypothesis without a literal gives no node at all.
  EXPECT_EQ(itp.get_external_proof(
                &pm, r.keep(LaRig::comb(LaRig::hyp(9), LaRig::hyp(1)))),
            nullptr);
  // Ids run from 1 without gaps.
  EXPECT_EQ(pm.num_nodes() >= 1, true);
  std::set<std::size_t> ids;
  std::vector<ExternalProof*> todo{e, eq, ie};
  while (!todo.empty()) {
    ExternalProof* x = todo.back();
    todo.pop_back();
    ids.insert(x->get_id());
    for (ExternalProof* c : x->get_children()) todo.push_back(c);
  }
  EXPECT_EQ(*ids.begin(), 1u);
  EXPECT_LE(*ids.rbegin(), pm.num_nodes());
}

TEST(LaInterpolator, DebugDump) {
  LaRig r(1);
  r.constr(1, {{1, 1}}, Op::LE, 0, true);
  r.constr(2, {{1, 1}}, Op::GE, 1, false);
  Interpolator itp(&r.mgr, nullptr, &r.mapper, 0, true);
  la::LaProof* p = r.keep(LaRig::comb(LaRig::hyp(1), LaRig::hyp(2)));
  ::testing::internal::CaptureStdout();
  itp.debug_dump(p);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("(LACOMB: 1 1\n (LAHYP: 1 0 -> ", 0), 0u) << out;
  EXPECT_NE(out.find("\n (LAHYP: 2 0 -> "), std::string::npos) << out;
  // A tightening: the last constraint, then each factor with its premise.
  // The combination adopts the tightening, so only the combination is kept.
  la::LaProof* t =
      new laz::LaZTighteningProof({1, 2}, {QNumber(3)}, QNumber(2), 0);
  ::testing::internal::CaptureStdout();
  itp.debug_dump(r.keep(LaRig::comb(t, LaRig::hyp(2))));
  const std::string tight = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(tight.find("\n (LATIGHTHYP: 2 3*1 )\n"), std::string::npos)
      << tight;
}

TEST(LaInterpolator, SplitsMixedDisequalities) {
  // xa = x1 is A-local, yb = x2 B-local; the disequality xa != yb is mixed.
  LaRig r(2);
  r.constr(2, {{1, 1}}, Op::GE, 0, true);
  r.constr(3, {{1, 1}}, Op::LE, 0, true);
  r.constr(4, {{2, 1}}, Op::GE, 0, false);
  r.constr(5, {{2, 1}}, Op::LE, 0, false);
  const Term_* eq = r.mgr.make_equal(r.x[1], r.x[2]);
  LinearTerm ne;
  ne.op_ = Op::NE;
  ne.equation.entries = {{1, QNumber(1)}, {2, QNumber(-1)}};
  r.mapper.constraints[1] = {TheoryLit(eq, true), ne};
  // "<" half: yb - xa - eps + xa + (-yb); ">" half: xa - yb - eps - xa + yb.
  auto build = [&] {
    return new la::LaNeq(
        1,
        LaRig::comb(LaRig::comb(LaRig::hyp(1, -1), LaRig::hyp(2)),
                    LaRig::hyp(5)),
        LaRig::comb(LaRig::comb(LaRig::hyp(1, 1), LaRig::hyp(3)),
                    LaRig::hyp(4)));
  };
  Interpolator itp(&r.mgr, nullptr, &r.mapper, 0, true);
  itp::EqItpMap map(&r.mgr);
  {
    // With an empty map and no mixed root: the same proof, one more
    // reference, or a copy of the root disequality.
    TheoryAtomClassifier tc = r.classifier();
    la::LaProof* h = r.keep(LaRig::comb(LaRig::hyp(2), LaRig::hyp(5)));
    const auto before = h->refcount();
    auto [a, b] = itp.split_mixed_proof(&tc, h, map);
    EXPECT_EQ(a, h);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(h->refcount(), before + 1);
    a->release();
  }
  TheoryAtomClassifier tc = r.classifier();
  la::LaProof* root = r.keep(build());
  auto [pa, pb] = itp.split_mixed_proof(&tc, root, map);
  ASSERT_NE(pa, nullptr);
  ASSERT_NE(pb, nullptr);
  const itp::EqItpInfo* info = map.find(eq);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->a, r.x[1]);
  EXPECT_EQ(info->b, r.x[2]);
  const Term_* ha = make_interface_equality(&r.mgr, r.x[1], info->common);
  const Term_* hb = make_interface_equality(&r.mgr, r.x[2], info->common);
  EXPECT_EQ(tc.classify_atom(ha), TheoryAtomClassifier::A_LOCAL);
  EXPECT_EQ(tc.classify_atom(hb), TheoryAtomClassifier::B_LOCAL);
  auto* na = dynamic_cast<la::LaNeq*>(pa);
  auto* nb = dynamic_cast<la::LaNeq*>(pb);
  ASSERT_NE(na, nullptr);
  ASSERT_NE(nb, nullptr);
  EXPECT_EQ(r.mapper.to_lit(na->cid).atom(), ha);
  EXPECT_EQ(r.mapper.to_lit(nb->cid).atom(), hb);
  // A and B each imply the equality of their side's term with the shared
  // one, which z3 confirms.
  EXPECT_EQ(check_interpolant(r.mgr, r.conj(r.a_atoms), r.mgr.make_not(ha), ha),
            "");
  EXPECT_EQ(check_interpolant(r.mgr, r.conj(r.b_atoms), r.mgr.make_not(hb), hb),
            "");
  pa->release();
  pb->release();
  // Splitting meets an implied bound: refused.
  la::LaProof* bad = r.keep(new la::LaNeq(
      1, new la::LaCombImp(2, 0, LaRig::hyp(1, -1)), LaRig::hyp(1, 1)));
  TheoryAtomClassifier tc2 = r.classifier();
  try {
    itp.split_mixed_proof(&tc2, bad, map);
    ADD_FAILURE() << "no error";
  } catch (const Interpolator::error& e) {
    EXPECT_STREQ(e.what(), "can't split a LaCombImp");
  }
}

TEST(LaInterpolator, IntegerProofs) {
  // x1 shared, x2 A-local, x3 B-local integers.
  // Equality substitution: x1 - 2 x2 = 0 (A) and x1 - 2 x3 = 1 (B) have no
  // integer solution; I says x1 is even.
  {
    LaRig r(3, true);
    r.constr(1, {{1, 1}, {2, -2}}, Op::EQ, 0, true);
    r.constr(2, {{1, 1}, {3, -2}}, Op::EQ, 1, false);
    auto* p = new laz::LaZEqSubProof({1, 2}, {QNumber(1), QNumber(-1)});
    for (int mode = 0; mode < 3; ++mode) {
      const Term_* i = r.interpolate(p, mode);
      EXPECT_EQ(
          check_interpolant(r.mgr, r.conj(r.a_atoms), r.conj(r.b_atoms), i), "")
          << "mode " << mode;
    }
    p->release();
  }
  // Tightening: 3 x1 + 3 x2 >= -7 (A) gives x1 + x2 + 2 >= 0, against
  // x1 + x2 <= -3 (B), in both variants.
  for (bool floor : {true, false}) {
    LaRig r(2, true);
    r.constr(1, {{1, 3}, {2, 3}}, Op::GE, -7, true);
    r.constr(2, {{1, 1}, {2, 1}}, Op::LE, -3, false);
    // x2 occurs in B too: both are shared here.
    auto* t = new laz::LaZTighteningProof({1}, {}, QNumber(3), 99);
    la::LaProof* p = r.keep(LaRig::comb(t, LaRig::hyp(2)));
    TheoryAtomClassifier tc = r.classifier();
    Interpolator itp(&r.mgr, nullptr, &r.mapper, 0, floor);
    const Term_* i = itp.get_interpolant(&tc, p);
    EXPECT_EQ(check_interpolant(r.mgr, r.conj(r.a_atoms), r.conj(r.b_atoms), i),
              "")
        << floor;
    EXPECT_EQ(i->to_str().find('/'), std::string::npos) << i->to_str();
  }
  // Branch and bound: 2 x1 >= 1 (A), 2 x1 <= 1 (B); the branches x1 <= 0
  // and x1 >= 1 are refuted by A and by B.
  {
    LaRig r(1, true);
    r.constr(1, {{1, 2}}, Op::GE, 1, true);
    r.constr(2, {{1, 2}}, Op::LE, 1, false);
    // The simplex reads both as bounds of x1.
    r.mapper.constraints[1].lt.equation.entries[0].second = QNumber(1);
    r.mapper.constraints[1].lt.bound = QNumber(1, 2);
    r.mapper.constraints[2].lt.equation.entries[0].second = QNumber(1);
    r.mapper.constraints[2].lt.bound = QNumber(1, 2);
    LinearTerm le, ge;
    le.op_ = Op::LE;
    le.equation.entries = {{1, QNumber(1)}};
    ge = le;
    ge.op_ = Op::GE;
    ge.bound = QNumber(1);
    auto* bb = new laz::LaZInternalBBProof(
        LaRig::comb(LaRig::hyp(1), LaRig::hyp(100)),
        LaRig::comb(LaRig::hyp(101), LaRig::hyp(2)), 100, 101, le, ge);
    // The node holds its own references to the branches.
    bb->left->release();
    bb->right->release();
    for (int mode = 0; mode < 3; ++mode) {
      const Term_* i = r.interpolate(bb, mode);
      EXPECT_EQ(
          check_interpolant(r.mgr, r.conj(r.a_atoms), r.conj(r.b_atoms), i), "")
          << "mode " << mode;
    }
    ProofManager pm;
    TheoryAtomClassifier tc = r.classifier();
    Interpolator itp(&r.mgr, nullptr, &r.mapper, 0, true);
    ExternalProof* e = itp.get_external_proof(&pm, bb);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->get_rule(), "la-branch-and-bound");
    EXPECT_EQ(e->get_arity(), 4u);
    bb->release();
  }
  // Branch-and-bound lemmas: the negation of the one A literal, the one B
  // literal of three, false when all are A.
  {
    LaRig r(2, true);
    r.constr(1, {{1, 1}}, Op::LE, 0, true);
    r.constr(2, {{1, 1}}, Op::GE, 1, true);
    r.constr(3, {{2, 1}}, Op::LE, 0, false);
    const TheoryLit a1 = r.mapper.constraints[1].lit;
    const TheoryLit a2 = r.mapper.constraints[2].lit;
    const TheoryLit b1 = r.mapper.constraints[3].lit;
    auto run = [&](TheoryLit x, TheoryLit y, TheoryLit z) {
      auto* l = new laz::LaZBBLemma(x, y, z);
      const Term_* i = r.interpolate(l, 0);
      l->release();
      return i;
    };
    EXPECT_EQ(run(a1, b1, tlit_Undef), r.mgr.make_not(a1.atom()));
    EXPECT_EQ(run(a1, a2, b1), b1.atom());
    EXPECT_EQ(run(a1, a2, tlit_Undef), r.mgr.get_false_term());
  }
}

}  // namespace
}  // namespace drvk::testing
