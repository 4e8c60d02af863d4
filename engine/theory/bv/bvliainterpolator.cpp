// Interpolation through linear integer arithmetic: both sides are encoded
// into integers, where a private solver refutes and interpolates them; the
// answer is translated back and checked by bit-blasting, so a wrong
// translation costs only the fallback.

#include "engine/theory/bv/bvliainterpolator.h"

#include "engine/api/dpllclausesink.h"
#include "engine/config/configuration.h"
#include "engine/dpll/clause.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/dpll/polaritychecker.h"
#include "engine/dpll/terminationtest.h"
#include "engine/env/cnfgenerator.h"
#include "engine/preprocessing/stdtermsimplifier.h"
#include "engine/preprocessing/termaig.h"
#include "engine/proofs/classifier.h"
#include "engine/proofs/classifierdpllclausesink.h"
#include "engine/proofs/interpolator.h"
#include "engine/proofs/tclassifier.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/bv/aig.h"
#include "engine/theory/bv/bvinterpolator.h"
#include "engine/theory/bv/bvlazyinterface.h"
#include "engine/theory/bv/bvliaencoder.h"
#include "engine/theory/bv/clausesink.h"
#include "engine/theory/theorymanager.h"

namespace drvk::bv::lazy {

using TAC = itp::TheoryAtomClassifier;

namespace {

// Stops the second solve once it has spent its share of work.
class LiaTerminationTest : public TerminationTest {
 public:
  LiaTerminationTest(DpllSolver* dpll, std::uint64_t decisions,
                     std::uint64_t conflicts, std::uint64_t vars)
      : dpll_(dpll),
        decisions_(decisions),
        conflicts_(conflicts),
        vars_(vars) {}
  // Limits are inclusive and a limit of 0 switches its check off. The exception leaves through the
  // running solve and is caught in get_interpolant, which then gives up.
  void operator()() const override {
    const DpllSolver::Stats s = dpll_->get_stats();
    if (vars_ != 0 && vars_ <= dpll_->next_var()) throw terminated("");
    if (decisions_ != 0 && decisions_ <= s.decisions) throw terminated("");
    if (conflicts_ != 0 && conflicts_ <= s.conflicts) throw terminated("");
  }

 private:
  DpllSolver* dpll_;
  std::uint64_t decisions_, conflicts_, vars_;
};

}  // namespace

LiaInterpolator::~LiaInterpolator() { reset(); }

// The order matters: the encoder and the simplifier were both built on int_mgr_, so they go first,
// and the manager's simplifier pointer is cleared before its target is deleted. The main and
// deferred terms belong to int_mgr_ and dangle afterwards until init nulls them.
void LiaInterpolator::reset() {
  delete encoder_;
  encoder_ = nullptr;
  if (int_mgr_ != nullptr) int_mgr_->simplifier = nullptr;
  delete simplifier_;
  simplifier_ = nullptr;
  delete int_mgr_;
  int_mgr_ = nullptr;
}

// 0 means "not a bit-vector", which encode_into_lia uses to skip Boolean terms.
std::uint64_t LiaInterpolator::get_width(const Term_* t) const {
  std::uint64_t w = 0;
  return mgr_->is_bv_type(t->get_type(), &w) ? w : 0;
}

// Splits the conflict into A and B and looks for an answer that needs no solver. Only when there
// is none does it build the encoder, so encoder_ stays null on the early return and
// get_interpolant has to test trivial_ first.
void LiaInterpolator::init(TAC* c, BvProof* p) {
  reset();
  int_mgr_ = new TermManager();
  simplifier_ = new StdTermSimplifier(int_mgr_);
  int_mgr_->simplifier = simplifier_;
  int_mgr_->simplification_enabled = true;
  classifier_ = c;
  const Term_* A = mgr_->get_true_term();
  const Term_* B = mgr_->get_true_term();
  for (TheoryLit l : p->conflict) {
    const TAC::status s = c->classify_atom(l.atom());
    // B is tested first, so a literal that both sides could take goes to B.
    if (TAC::is_B_colorable(s))
      B = mgr_->make_and(B, literal_term(mgr_, l));
    else if (TAC::is_A_colorable(s))
      A = mgr_->make_and(A, literal_term(mgr_, l));
    else
      throw static_cast<Exception>(bad_classification(mgr_, l, s));
  }
  trivial_ = nullptr;
  main_A_ = main_B_ = deferred_A_ = deferred_B_ = nullptr;
  // The conflict is contradictory as a whole. If A is empty, B alone is unsatisfiable and true
  // separates them; if B is empty, false does. If one side uses only symbols the other may use,
  // that side itself, or its negation for B, is the interpolant.
  if (A == mgr_->get_true_term())
    trivial_ = mgr_->get_true_term();
  else if (B == mgr_->get_true_term())
    trivial_ = mgr_->get_false_term();
  else if (TAC::is_B_colorable(c->classify(A, false)))
    trivial_ = A;
  else if (TAC::is_A_colorable(c->classify(B, false)))
    trivial_ = mgr_->make_not(B);
  if (trivial_ != nullptr) return;
  A_ = A;
  B_ = B;
  encoder_ = new BvLiaEncoder(mgr_, int_mgr_);
  encode_into_lia(A, B);
  if (main_A_ == int_mgr_->get_true_term())
    trivial_ = mgr_->get_true_term();
  else if (main_B_ == int_mgr_->get_true_term())
    trivial_ = mgr_->get_false_term();
}

// Example: if x + y occurs on both sides, A gets s = eA and B gets s = eB, where eA and eB are
// separate encodings and s is the one new variable they share. Mapping s to x + y lets make_bv
// translate it back.
void LiaInterpolator::encode_into_lia(const Term_* a, const Term_* b) {
  std::tie(main_A_, deferred_A_) = (*encoder_)(a);
  std::vector<std::pair<const Term_*, const Term_*>> shared;
  const Type* int_type = int_mgr_->get_int_type();
  for (const auto& [k, e] : encoder_->get_cache()) {
    // Uninterpreted constants and numbers need no link: their encodings survive
    // clear_nonconst_cache, so both sides already use the same ones.
    if (k->get_arity() == 0 || get_width(k) == 0) continue;
    if (classifier_->classify(k, false) != TAC::AB_COMMON) continue;
    const Term_* s = int_mgr_->make_constant(
        int_mgr_->make_unique_symbol(".shared", int_type));
    shared.emplace_back(k, s);
    main_A_ = int_mgr_->make_and(main_A_, int_mgr_->make_equal(s, e));
  }
  // Must come after the loop above, which reads the cache, and before B is encoded. Otherwise B
  // would reuse A's auxiliary variables, and these could enter the interpolant without a
  // bit-vector counterpart.
  encoder_->clear_nonconst_cache();
  std::tie(main_B_, deferred_B_) = (*encoder_)(b);
  for (const auto& [k, s] : shared) {
    auto it = encoder_->get_cache().find(k);
    if (it != encoder_->get_cache().end())
      main_B_ =
          int_mgr_->make_and(main_B_, int_mgr_->make_equal(s, it->second));
    encoder_->get_var_map()[s] = k;
  }
}

const Term_* LiaInterpolator::make_bv_interpolant(const Term_* i) {
  return encoder_->make_bv(i, true);
}

const Term_* LiaInterpolator::get_interpolant(bool with_deferred) {
  if (trivial_ != nullptr) return trivial_;
  if (encoder_ == nullptr) return nullptr;
  Configuration cfg;
  cfg.proof_generation = true;
  cfg.interpolation = true;
  cfg.theory.bv.enabled = false;
  cfg.theory.arr.enabled = false;
  cfg.theory.la.interpolation_laz_use_floor = true;
  const Term_* I = nullptr;
  {
    DpllSolver dpll(&cfg.dpll, int_mgr_);
    TheoryManager tm(&cfg.theory, int_mgr_, &dpll);
    dpll.set_theory_manager(&tm);
    PolarityChecker polarity(int_mgr_);
    tm.set_polarity_checker(&polarity);
    itp::AtomClassifier classifier;
    classifier.dpll = &dpll;
    tm.set_classifier(&classifier);
    DpllClauseSink dsink(int_mgr_, &dpll, &polarity, false);
    itp::AtomClassifierSink sink(int_mgr_, &classifier, &dsink);
    TseitinCNFGenerator<itp::AtomClassifierSink> cnf(
        int_mgr_, &sink, cfg.preprocessor.full_cnf_conversion);
    // The groups of A are created before those of B, so that the frontier at g2 separates {g1, g2}
    // from {g3, g4}, whatever the order of assertion.
    const int g1 = classifier.new_group_index();
    const int g2 = classifier.new_group_index();
    const int g3 = classifier.new_group_index();
    const int g4 = classifier.new_group_index();
    auto assert_in = [&](const Term_* f, int g) {
      if (f == int_mgr_->get_true_term()) return;
      classifier.current_group = g;
      cnf(f);
    };
    assert_in(main_A_, g1);
    assert_in(main_B_, g3);
    bool sat = dpll.solve();
    // The main constraints alone are a relaxation. If they are already contradictory, the deferred
    // definitions are never asserted and the proof does without them.
    if (sat && !with_deferred) return nullptr;
    if (sat) {
      assert_in(deferred_A_, g2);
      assert_in(deferred_B_, g4);
      // Read after the deferred constraints are asserted, so their own variables do not count as
      // growth. With 1000 variables and 50 conflicts so far, work is 50 + 100000 = 100050 and the
      // variable limit is 1500.
      const std::uint64_t vars = dpll.next_var();
      const std::uint64_t work = dpll.get_stats().conflicts + 100 * vars;
      LiaTerminationTest limit(&dpll, work, work, vars + vars / 2);
      dpll.set_termination_test(&limit);
      tm.set_termination_test(&limit);
      try {
        sat = dpll.solve();
      } catch (const TerminationTest::terminated&) {
        // An interrupted solve has no refutation, so it is handled like a satisfiable one.
        sat = true;
      }
      // `limit` is local to this block, so both solvers must drop their pointers to it before it
      // goes out of scope.
      dpll.set_termination_test(nullptr);
      tm.set_termination_test(nullptr);
      if (sat) return nullptr;
    }
    classifier.set_frontier(g2);
    itp::Interpolator itp(&dpll, &tm, &classifier);
    try {
      I = itp.get_interpolant(dpll.get_unsat_proof(),
                              itp::Interpolator::MCMILLAN);
    } catch (const Exception&) {
      // The integer solver cannot interpolate this refutation.
      return nullptr;
    }
  }
  if (I == nullptr) return nullptr;
  I = make_bv_interpolant(I);
  if (I == nullptr) return nullptr;
  TermAigSimplifier simp(mgr_);
  I = simp(I);
  return check_bv_interpolant(I) ? I : nullptr;
}

bool LiaInterpolator::check_bv_interpolant(const Term_* i) {
  Configuration cfg;
  cfg.theory.bv.enabled = true;
  cfg.theory.arr.enabled = false;
  cfg.theory.la.enabled = false;
  DpllSolver dpll(&cfg.dpll, mgr_);
  TheoryManager tm(&cfg.theory, mgr_, &dpll);
  dpll.set_theory_manager(&tm);
  PolarityChecker polarity(mgr_);
  tm.set_polarity_checker(&polarity);
  DpllClauseSink sink(mgr_, &dpll, &polarity, false);
  TseitinCNFGenerator<DpllClauseSink> cnf(mgr_, &sink,
                                          cfg.preprocessor.full_cnf_conversion);
  // One query covers both conditions: it is unsatisfiable exactly when A implies i and B
  // contradicts i.
  cnf(mgr_->make_or(mgr_->make_and(A_, mgr_->make_not(i)),
                    mgr_->make_and(B_, i)));
  // An undecided result counts as a failure, so only a proven interpolant is accepted.
  return dpll.solve_limited({}, 0, 10000000, 0, false) == l_False;
}

}  // namespace drvk::bv::lazy
