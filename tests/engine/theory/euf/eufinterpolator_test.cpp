// Splitting of EUF conflicts over equalities that mix the two sides of an
// interpolation query, and the interpolator's debug texts. Every split part
// is replayed from its hypotheses by an independent checker.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/config/configuration.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/proofs/classifier.h"
#include "engine/proofs/eqitpmap.h"
#include "engine/proofs/tclassifier.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/euf/eufinterpolator.h"
#include "engine/theory/euf/eufproof.h"
#include "engine/theory/iesimplifier.h"
#include "tests/engine/theory/eufcheck.h"

namespace drvk::euf {
namespace {

using TAC = itp::TheoryAtomClassifier;

// Constants of one sort U and the classifier of one query over them.
struct World {
  Configuration cfg;
  TermManager m;
  DpllSolver dpll{&cfg.dpll, &m};
  itp::AtomClassifier ac;
  std::unique_ptr<TAC> tc;
  const Type* U = m.get_simple_type("U", false);
  World() {
    ac.dpll = &dpll;
    tc = std::make_unique<TAC>(&ac);
  }
  const Term_* k(const char* n) { return m.make_constant(m.make_symbol(n, U)); }
  const Term_* eq(const Term_* a, const Term_* b) {
    return make_interface_equality(&m, a, b);
  }
  // A hypothesis step from x to y over the equality atom of x and y.
  EqHyp* hyp(const Term_* x, const Term_* y) {
    return new EqHyp(x, y, eq(x, y));
  }
  // A chain x0 = x1 = ... through hypotheses.
  EqTrans* chain(const std::vector<const Term_*>& xs) {
    auto* t = new EqTrans(xs.front(), xs.back());
    for (std::size_t i = 0; i + 1 < xs.size(); ++i)
      t->steps.push_back(hyp(xs[i], xs[i + 1]));
    return t;
  }
};

// a -A- s -B- b with the disequality of a and b: the mixed atom splits at
// the shared s into a = s on A and b = s on B, whichever of a and b is the
// atom's first argument.
TEST(EufSplit, MixedEqualitySplitsAtTheSharedTerm) {
  for (bool B_first : {false, true}) {
    World w;
    // Creation order decides the argument order of the canonical equality.
    const Term_* first = w.k("first");
    const Term_* second = w.k("second");
    const Term_* a = B_first ? second : first;
    const Term_* b = B_first ? first : second;
    const Term_* s = w.k("s");
    const Term_* t = w.k("t");
    w.tc->add_A_atom(w.eq(a, s));
    w.tc->add_B_atom(w.eq(s, t));
    w.tc->add_B_atom(w.eq(t, b));
    const Term_* mixed = w.eq(a, b);
    ASSERT_EQ(mixed->get_child(0), B_first ? b : a);
    auto* conflict = new EqNeq(mixed,
                               w.chain({mixed->get_child(0), B_first ? t : s,
                                        B_first ? s : t, mixed->get_child(1)}),
                               nullptr);
    Interpolator itp(&w.m, nullptr);
    itp::EqItpMap map(&w.m);
    auto [pa, pb] = itp.split_mixed_proof(w.tc.get(), conflict, map);
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pb, nullptr);
    const itp::EqItpInfo* r = map.find(mixed);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->a, a);
    EXPECT_EQ(r->b, b);
    EXPECT_EQ(r->common, s);
    auto* na = dynamic_cast<EqNeq*>(pa);
    auto* nb = dynamic_cast<EqNeq*>(pb);
    ASSERT_TRUE(na != nullptr && nb != nullptr);
    EXPECT_EQ(na->reason, w.eq(a, s));
    EXPECT_EQ(nb->reason, w.eq(b, s));
    EXPECT_EQ(w.tc->classify_atom(na->reason), TAC::A_LOCAL);
    EXPECT_EQ(w.tc->classify_atom(nb->reason), TAC::B_LOCAL);
    // Each part refutes its own side's facts and its disequality.
    std::string why;
    const std::vector<Literal> A{{w.eq(a, s), true}, {w.eq(a, s), false}};
    const std::vector<Literal> B{
        {w.eq(s, t), true}, {w.eq(t, b), true}, {w.eq(b, s), false}};
    EXPECT_TRUE(check_refutation(&w.m, na, A, &why)) << why;
    EXPECT_TRUE(check_refutation(&w.m, nb, B, &why)) << why;
    // The private engine is back where it was: a second split is the same.
    itp::EqItpMap map2(&w.m);
    auto [qa, qb] = itp.split_mixed_proof(w.tc.get(), conflict, map2);
    EXPECT_EQ(dynamic_cast<EqNeq*>(qa)->reason, na->reason);
    for (proof::Proof* p : {pa, pb, qa, qb}) p->release();
    release_proof(conflict);
  }
}

// Through congruence: f(a) on A, f(b) on B, a = s on A, s = b on B. The
// coloured path goes through the middle application f(s).
TEST(EufSplit, MixedEqualityThroughCongruence) {
  World w;
  const Symbol* f = w.m.make_symbol("f", w.m.get_function_type({w.U}, w.U));
  const Term_* a = w.k("a");
  const Term_* b = w.k("b");
  const Term_* s = w.k("s");
  const Term_* x = w.k("x");
  const Term_* y = w.k("y");
  const Term_* fa = w.m.make_term(f, {a});
  const Term_* fb = w.m.make_term(f, {b});
  // A: x = f(a), a = s; B: s = b, f(b) = y; mixed: x = y.
  w.tc->add_A_atom(w.eq(x, fa));
  w.tc->add_A_atom(w.eq(a, s));
  w.tc->add_B_atom(w.eq(s, b));
  w.tc->add_B_atom(w.eq(fb, y));
  const Term_* mixed = w.eq(x, y);
  auto* congr = new EqCongr(fa, fb);
  congr->args.push_back(w.chain({a, s, b}));
  auto* path = new EqTrans(x, y);
  path->steps.push_back(w.hyp(x, fa));
  path->steps.push_back(congr);
  path->steps.push_back(w.hyp(fb, y));
  auto* conflict = new EqNeq(mixed, path, nullptr);
  if (mixed->get_child(0) != x) std::swap(path->left, path->right);
  Interpolator itp(&w.m, nullptr);
  itp::EqItpMap map(&w.m);
  auto [pa, pb] = itp.split_mixed_proof(w.tc.get(), conflict, map);
  ASSERT_TRUE(pa != nullptr && pb != nullptr);
  const itp::EqItpInfo* r = map.find(mixed);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->a, x);
  EXPECT_EQ(r->b, y);
  EXPECT_EQ(TAC::AB_COMMON, w.tc->classify(r->common, true));
  // The halves may rest on facts of both sides, none of them mixed.
  std::string why;
  const std::vector<Literal> facts{{w.eq(x, fa), true},
                                   {w.eq(a, s), true},
                                   {w.eq(s, b), true},
                                   {w.eq(fb, y), true}};
  std::vector<Literal> A = facts, B = facts;
  A.push_back({w.eq(x, r->common), false});
  B.push_back({w.eq(y, r->common), false});
  EXPECT_TRUE(check_refutation(&w.m, static_cast<EqProof*>(pa), A, &why))
      << why;
  EXPECT_TRUE(check_refutation(&w.m, static_cast<EqProof*>(pb), B, &why))
      << why;
  pa->release();
  pb->release();
  release_proof(conflict);
}

// A later conflict over a recorded split atom is re-derived over its halves;
// one over no recorded atom comes back as it is, with one more reference.
TEST(EufSplit, RecordedSplitsAreReplacedByTheirHalves) {
  World w;
  const Term_* a = w.k("a");
  const Term_* b = w.k("b");
  const Term_* s = w.k("s");
  const Term_* d = w.k("d");
  w.tc->add_A_atom(w.eq(a, s));
  w.tc->add_B_atom(w.eq(b, s));
  w.tc->add_B_atom(w.eq(b, d));
  itp::EqItpMap map(&w.m);
  map.insert(w.eq(a, b), {a, b, s});
  Interpolator itp(&w.m, nullptr);

  // s = a = b = d against (not (= s d)), a B-side atom the classifier
  // learns from its symbols.
  const Term_* sd = w.eq(s, d);
  const bool s_first = sd->get_child(0) == s;
  auto* conflict = new EqNeq(sd,
                             w.chain({sd->get_child(0), s_first ? a : b,
                                      s_first ? b : a, sd->get_child(1)}),
                             nullptr);
  auto [p, none] = itp.split_mixed_proof(w.tc.get(), conflict, map);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(w.tc->classify_atom(sd), TAC::B_LOCAL);
  ASSERT_NE(p, conflict);
  std::string why;
  const std::vector<Literal> halves{
      {w.eq(a, s), true}, {w.eq(b, s), true}, {w.eq(b, d), true}, {sd, false}};
  EXPECT_TRUE(check_refutation(&w.m, static_cast<EqProof*>(p), halves, &why))
      << why;
  EXPECT_EQ(dynamic_cast<EqNeq*>(p)->reason, sd);
  p->release();
  release_proof(conflict);

  // Nothing recorded, nothing mixed: the same node.
  auto* plain = new EqNeq(
      w.eq(b, d), w.chain({w.eq(b, d)->get_child(0), w.eq(b, d)->get_child(1)}),
      nullptr);
  w.tc->add_B_atom(w.eq(b, d));
  auto [q, none2] = itp.split_mixed_proof(w.tc.get(), plain, map);
  EXPECT_EQ(q, plain);
  EXPECT_EQ(none2, nullptr);
  q->release();
  release_proof(plain);
}

// A numeric disequality conflict over a recorded atom comes back as the
// private engine's own numeric conflict over the halves.
TEST(EufSplit, NumericConflictOverRecordedAtom) {
  World w;
  const Type* I = w.m.get_int_type();
  auto num = [&](int v) { return w.m.make_number(v); };
  const Term_* x = w.m.make_constant(w.m.make_symbol("x", I));
  const Term_* y = w.m.make_constant(w.m.make_symbol("y", I));
  const Term_* z = w.m.make_constant(w.m.make_symbol("z", I));
  w.tc->add_A_atom(w.eq(x, num(1)));
  w.tc->add_A_atom(w.eq(x, z));
  w.tc->add_B_atom(w.eq(y, z));
  w.tc->add_B_atom(w.eq(y, num(2)));
  itp::EqItpMap map(&w.m);
  map.insert(w.eq(x, y), {x, y, z});
  auto* t = new EqTrans(num(1), num(2));
  t->steps.push_back(w.hyp(num(1), x));
  t->steps.push_back(w.hyp(x, y));
  t->steps.push_back(w.hyp(y, num(2)));
  auto* conflict = new EqNumericNeq(num(1), num(2), t);
  Interpolator itp(&w.m, nullptr);
  auto [p, none] = itp.split_mixed_proof(w.tc.get(), conflict, map);
  EXPECT_EQ(none, nullptr);
  auto* n = dynamic_cast<EqNumericNeq*>(p);
  ASSERT_NE(n, nullptr);
  std::vector<const Term_*> atoms;
  itp.extract_constraints(n->proof, atoms);
  for (const Term_* h : atoms)
    EXPECT_NE(h, w.eq(x, y)) << "the split atom is still used";
  p->release();
  release_proof(conflict);
}

TEST(EufSplit, Errors) {
  World w;
  const Term_* a = w.k("a");
  const Term_* b = w.k("b");
  const Term_* s = w.k("s");
  const Type* Bool = w.m.get_bool_type();
  const Symbol* p =
      w.m.make_symbol("p", w.m.get_function_type({w.U, w.U}, Bool));
  const Term_* pab = w.m.make_term(p, {a, b});
  w.tc->add_A_atom(w.eq(a, s));
  w.tc->add_B_atom(w.eq(b, s));
  w.tc->add_A_atom(w.m.make_term(p, {a, a}));
  w.tc->add_B_atom(w.m.make_term(p, {b, b}));
  const Term_* nobody = w.k("nobody");
  Interpolator itp(&w.m, nullptr);
  itp::EqItpMap map(&w.m);
  auto* other = new EqTrans(a, b);
  other->steps.push_back(new EqDynAck(a, b));
  struct Case {
    EqProof* proof;
    const char* msg;
  } cases[] = {
      {nullptr, "unkown proof step"},
      {new EqDynAck(a, b), "unkown proof step"},
      {new EqNeq(w.eq(a, nobody), w.hyp(a, nobody), nullptr),
       "UNKNOWN status returned by the classifier"},
      {new EqNeq(pab, new EqHyp(pab, w.m.get_true_term(), pab),
                 w.m.get_false_term()),
       "only equalities can be split"},
      {new EqNeq(w.eq(a, s), other, nullptr),
       "unexpected proof step in extract_constraints"},
  };
  for (const Case& c : cases) {
    try {
      itp.split_mixed_proof(w.tc.get(), c.proof, map);
      ADD_FAILURE() << "no error for " << c.msg;
    } catch (const Interpolator::error& e) {
      EXPECT_EQ(e.get_msg(), c.msg);
    }
    release_proof(c.proof);
  }
}

TEST(EufDebug, PathsGraphsAndProofs) {
  World w;
  const Term_* a = w.k("a");
  const Term_* b = w.k("b");
  const Term_* c = w.k("c");
  Interpolator itp(&w.m, nullptr);
  Interpolator::Path two{{a, b}, {b, c}};
  EXPECT_EQ(itp.path_to_str(nullptr), "[ ]");
  Interpolator::Path empty;
  EXPECT_EQ(itp.path_to_str(&empty), "[ ]");
  EXPECT_EQ(itp.path_to_str(&two), "[ (a -- b) (b -- c) ]");

  Interpolator::EufItpGraph g;
  g.path = new Interpolator::Path{{a, c}};
  g.parents[{a, c}] = {nullptr};
  g.colors[{a, c}] = true;
  EXPECT_EQ(itp.graph_to_str(g),
            "BEGIN GRAPH\n[ (a -- c) ]\nPARENTS\n(a -- c) := {\n    [ ]\n  }\n"
            "EDGE COLORS\n(a -- c) B\nEND GRAPH\n");

  const Symbol* f =
      w.m.make_symbol("f", w.m.get_function_type({w.U, w.U}, w.U));
  const Term_* fab = w.m.make_term(f, {a, b});
  const Term_* fac = w.m.make_term(f, {a, c});
  auto* congr = new EqCongr(fab, fac);
  congr->args.push_back(nullptr);
  congr->args.push_back(w.hyp(b, c));
  auto* neq = new EqNeq(w.eq(fab, fac), congr, nullptr);
  std::ostringstream out;
  itp.print_proof(out, neq, 0);
  const std::string l = w.m.to_shallow_str_literal(neq->get_left());
  const std::string r = w.m.to_shallow_str_literal(neq->get_right());
  const std::string fl = w.m.to_shallow_str_literal(fab);
  const std::string fr = w.m.to_shallow_str_literal(fac);
  EXPECT_EQ(out.str(), "(EQNEQ: <" + l + " : " + r + ">\n" + " (EQCONGR: <" +
                           fl + " : " + fr +
                           ">\n  (REFL)\n  (EQHYP: (= b c)))" + ")");
  std::ostringstream unknown;
  auto* ack = new EqDynAck(a, b);
  itp.print_proof(unknown, ack, 2);
  EXPECT_EQ(unknown.str().rfind("  (UNKNOWN: ", 0), 0u) << unknown.str();
  release_proof(ack);
  release_proof(neq);
}

// Two checks in a row are numbered 001 and 002; common literals go to B.
TEST(EufDebug, InterpolationCheckFiles) {
  World w;
  const Term_* a = w.k("a");
  const Term_* b = w.k("b");
  const Term_* s = w.k("s");
  w.tc->add_A_atom(w.eq(a, s));
  w.tc->add_B_atom(w.eq(s, b));
  w.tc->add_A_atom(w.eq(a, b));
  w.tc->add_B_atom(w.eq(a, b));  // common
  auto* conflict = new EqNeq(w.eq(a, b),
                             w.chain({w.eq(a, b)->get_child(0) == a ? a : b, s,
                                      w.eq(a, b)->get_child(0) == a ? b : a}),
                             nullptr);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("eufdump." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  Interpolator itp(&w.m, nullptr);
  itp.set_classifier(w.tc.get());
  itp.debug_dump_interpolation_check(conflict, w.eq(a, s));
  itp.debug_dump_interpolation_check(conflict, w.eq(a, s));
  std::filesystem::current_path(here);
  auto read = [&](const char* n) {
    std::ifstream in(dir / n);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  for (const char* n : {"euf_a_imp_itp.001.smt", "euf_b_and_itp.001.smt",
                        "euf_a_imp_itp.002.smt", "euf_b_and_itp.002.smt"})
    EXPECT_TRUE(std::filesystem::exists(dir / n)) << n;
  const std::string A = read("euf_a_imp_itp.001.smt");
  const std::string B = read("euf_b_and_itp.001.smt");
  EXPECT_NE(A.find("QF_UF"), std::string::npos) << A;
  // The negated common atom is a B literal only.
  EXPECT_EQ(A.find("((b "), std::string::npos) << A;
  EXPECT_NE(B.find("not"), std::string::npos) << B;
  std::filesystem::remove_all(dir);
  release_proof(conflict);
}

}  // namespace
}  // namespace drvk::euf
