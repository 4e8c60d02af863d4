// Interpolation of the lazy bit-vector solver's conflicts.
//
// The front tries up to three methods in the order of its mode. Equality
// substitution is cheap and closes conflicts that inlining equalities
// decides. The integer method encodes both sides into linear integer
// arithmetic, where a private solver refutes and interpolates them; its
// answer is translated back and checked by bit-blasting, so a wrong
// translation costs only the fallback. The bit-level method always answers:
// McMillan's system over a private refutation, made expressible over the
// conflict's own terms by bit-blasting every leaf first (outside both
// groups) and forgetting A's circuits before B's literals are blasted, so
// the only variables the sides share are leaf bits.

#include "engine/theory/bv/bvinterpolator.h"

#include <fstream>
#include <sstream>

#include "engine/api/dpllclausesink.h"
#include "engine/config/configuration.h"
#include "engine/dpll/clause.h"
#include "engine/dpll/dpllproof.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/dpll/polaritychecker.h"
#include "engine/dpll/terminationtest.h"
#include "engine/env/cnfgenerator.h"
#include "engine/preprocessing/stdtermsimplifier.h"
#include "engine/preprocessing/termaig.h"
#include "engine/proofs/chainwalk.h"
#include "engine/proofs/classifier.h"
#include "engine/proofs/classifierdpllclausesink.h"
#include "engine/proofs/eqitpmap.h"
#include "engine/proofs/eqsubstinterpolator.h"
#include "engine/proofs/interpolator.h"
#include "engine/proofs/tclassifier.h"
#include "engine/smtlib/smtlibtermprinter.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/bv/aig.h"
#include "engine/theory/bv/bvlazyinterface.h"
#include "engine/theory/bv/bvliaencoder.h"
#include "engine/theory/bv/clausesink.h"
#include "engine/theory/bv/satclause.h"
#include "engine/theory/bv/wordclausifier.h"
#include "engine/theory/iesimplifier.h"
#include "engine/theory/theorymanager.h"

namespace drvk::bv::lazy {

using TAC = itp::TheoryAtomClassifier;

namespace {

bool log_on(Logger* l, int level) {
  return l != nullptr && level <= l->get_verbosity() &&
         l->section_enabled("BV");
}

Interpolator::error bad_classification(TermManager* mgr, TheoryLit l,
                                       TAC::status s) {
  std::ostringstream text;
  text << "Bad classification for lit " << outtlit{mgr, l} << ": "
       << TAC::to_str(s);
  return Interpolator::error(text.str());
}

const Term_* literal_term(TermManager* mgr, TheoryLit l) {
  return l.negated() ? mgr->make_not(l.atom()) : l.atom();
}

}  // namespace

void partition_conflict(TermManager* mgr, TAC* c, const BvProof* p,
                        std::vector<TheoryLit>& a_lits,
                        std::vector<TheoryLit>& b_lits, Logger* logger) {
  for (TheoryLit l : p->conflict) {
    const TAC::status s = c->classify_atom(l.atom());
    if (TAC::is_B_colorable(s)) {
      b_lits.push_back(l);
      if (log_on(logger, 4)) (*logger)("BV") << loglevel(4) << " B" << endlog;
    } else if (TAC::is_A_colorable(s)) {
      a_lits.push_back(l);
      if (log_on(logger, 4)) (*logger)("BV") << loglevel(4) << " A" << endlog;
    } else {
      throw bad_classification(mgr, l, s);
    }
  }
}

// ---------------------------------------------------------------------------
// Bit-level interpolation

namespace {

// The bit-blaster's clauses into the private engine, each atom and clause in
// the classifier's current group. `ok` turns false at an empty clause.
class DpllResSink : public ClauseSink {
 public:
  DpllResSink(DpllSolver* dpll, itp::AtomClassifier* c)
      : dpll_(dpll), classifier_(c) {}
  BvLit new_atom() override { return dpll_->new_var() + 2; }
  bool get_proxy(const Term_* t, BvLit* out) override {
    (void)t;
    (void)out;
    return false;
  }
  void add_clause() override {
    if (!ok) return;
    if (!take_sat_clause(lits, scratch_, [&](dpll::Lit l) {
          classifier_->add_atom(l.var(), -1);
        }))
      return;
    if (scratch_.empty()) {
      ok = false;
      return;
    }
    dpll::Clause* c = dpll_->add_clause_inplace(scratch_, false, true);
    scratch_.clear();
    if (c != nullptr) classifier_->add_clause(c, -1);
  }
  bool ok = true;

 private:
  DpllSolver* dpll_;
  itp::AtomClassifier* classifier_;
  std::vector<dpll::Lit> scratch_;
};

}  // namespace

BitInterpolator::BitInterpolator(TermManager* mgr, const AtomMap* atoms,
                                 bool proof_simplification)
    : mgr_(mgr), atoms_(atoms), proof_simplification_(proof_simplification) {}

const Term_* BitInterpolator::find_in_cache(proof::Proof* p) const {
  auto it = cache_.find(p);
  return it == cache_.end() ? nullptr : it->second;
}

const Term_* BitInterpolator::get_interpolant(TAC* c, BvProof* p) {
  Configuration cfg;
  cfg.proof_generation = true;
  cfg.interpolation = true;
  cfg.dpll.proof_simplification = proof_simplification_;
  DpllSolver dpll(&cfg.dpll, mgr_);
  itp::AtomClassifier classifier;
  classifier.dpll = &dpll;
  classifier_ = &classifier;
  struct Done {
    BitInterpolator* self;
    ~Done() {
      self->classifier_ = nullptr;
      self->cache_.clear();
      self->seen_.clear();
    }
  } done{this};

  // Leaves (their arguments not walked) and the two sides.
  std::vector<const Term_*> leaves;
  std::vector<TheoryLit> A, B;
  seen_.clear();
  for (TheoryLit l : p->conflict) {
    stack_.assign(1, l.atom());
    while (!stack_.empty()) {
      const Term_* t = stack_.back();
      stack_.pop_back();
      if (!seen_.insert(t).second) continue;
      const SymbolTag::tag tag = mgr_->get_tag(t->get_symbol());
      if (tag == SymbolTag::UNKNOWN || tag == SymbolTag::ITE ||
          tag == SymbolTag::ARRAY_READ || tag == SymbolTag::ARRAY_WRITE) {
        leaves.push_back(t);
        continue;
      }
      for (std::size_t i = t->get_arity(); i-- > 0;)
        stack_.push_back(t->get_child(i));
    }
    const TAC::status s = c->classify_atom(l.atom());
    const bool on_B = TAC::is_B_colorable(s);
    if (!on_B && !TAC::is_A_colorable(s)) throw bad_classification(mgr_, l, s);
    (on_B ? B : A).push_back(l);
    if (log_on(logger_, 4))
      (*logger_)("BV") << loglevel(4) << "TLIT: " << outtlit{mgr_, l}
                       << (on_B ? " B" : " A") << endlog;
  }
  seen_.clear();

  DpllResSink sink(&dpll, &classifier);
  WordClausifier bb(mgr_, nullptr);
  if (logger_ != nullptr) dpll.set_logger(logger_, "BVITP", "");
  bit_map_.clear();
  BvLitList bits;
  for (const Term_* leaf : leaves) {
    if (leaf->get_type() == mgr_->get_bool_type() &&
        mgr_->get_tag(leaf->get_symbol()) != SymbolTag::ITE)
      continue;  // a Boolean leaf has no bits of its own here
    bb.bit_blast(leaf, &sink);
    bits.clear();
    bb.get_bits(leaf, bits);
    for (std::size_t i = 0; i < bits.size(); ++i) {
      const BvLit b = bits[i];
      if (b == l_true || b == l_false || b == l_undef) continue;
      bit_map_[(b < 0 ? -b : b) - 2] = {leaf, i};
    }
  }
  const int gA = classifier.new_group_index();
  const int gB = classifier.new_group_index();
  auto blast_side = [&](const std::vector<TheoryLit>& lits, const char* side) {
    for (TheoryLit l : lits) {
      BvLit b = bb.bit_blast(l.atom(), &sink);
      if (l.negated()) b = -b;
      if (log_on(logger_, 4))
        (*logger_)("BV") << loglevel(4) << "TLIT: " << outtlit{mgr_, l}
                         << " BvLit: " << to_str(b) << side << endlog;
      sink.lits.assign(1, b);
      sink.add_clause();
    }
  };
  classifier.current_group = gA;
  blast_side(A, " A");
  if (!sink.ok) return mgr_->get_false_term();
  if (!A.empty()) bb.retract_upto(A.front().atom());
  classifier.current_group = gB;
  blast_side(B, " B");
  if (!sink.ok) return mgr_->get_true_term();
  if (dpll.solve(false))
    throw Interpolator::error("bit-level refutation of the conflict failed");
  classifier.set_frontier(gA);
  return get_bit_interpolant(dpll.get_unsat_proof());
}

const Term_* BitInterpolator::get_bit_interpolant(proof::Proof* root) {
  root->retain();
  struct Release {
    proof::Proof* p;
    ~Release() { p->release(); }
  } release{root};
  const Term_* one = mgr_->make_bv_number(1, 1);
  itp::post_order(
      root, [&](proof::Proof* n) { return find_in_cache(n) != nullptr; },
      [&](proof::Proof* n) {
        auto* h = dynamic_cast<dpll::proof::ClauseHyp*>(n);
        if (h == nullptr)
          throw Interpolator::error("Unknown proof step in resolution");
        if (classifier_->is_of_A(h->clause))
          cache_[n] = make_global(h);
        else if (classifier_->is_of_B(h->clause))
          cache_[n] = one;
        else
          throw Interpolator::error(
              "Hypothesis belongs neither to A nor to B");
      },
      [&](dpll::proof::BooleanResolutionChain* ch) {
        const Term_* I = find_in_cache(ch->start);
        for (const auto& st : ch->steps) {
          const std::uint8_t sides =
              classifier_->atom_side_bits(st.first.var());
          const Term_* q = find_in_cache(st.second);
          if ((sides & 2) != 0)
            I = mgr_->make_bv_and(I, q);
          else if ((sides & 1) != 0)
            I = mgr_->make_bv_or(I, q);
          else
            throw Interpolator::error("Unclassified pivot variable");
        }
        cache_[ch] = I;
      });
  const Term_* I = find_in_cache(root);
  cache_.clear();
  std::vector<const Term_*> conjuncts;
  extract_toplevel_conjuncts(I, conjuncts);
  const Term_* result = mgr_->get_true_term();
  for (const Term_* k : conjuncts)
    result = mgr_->make_and(result, mgr_->make_equal(k, one));
  return result;
}

const Term_* BitInterpolator::make_global(const dpll::proof::ClauseHyp* h) {
  const Term_* result = nullptr;
  for (dpll::Lit l : *h->clause) {
    const int v = l.var();
    if ((classifier_->atom_side_bits(v) & 2) == 0) continue;
    auto it = bit_map_.find(v);
    if (it == bit_map_.end())
      throw Interpolator::error("Unknown bit variable in hypothesis: " +
                                std::to_string(v));
    const Term_* bit = mgr_->make_bv_extract(
        it->second.second, it->second.second, it->second.first);
    if (l.sign()) bit = mgr_->make_bv_not(bit);
    result = result == nullptr ? bit : mgr_->make_bv_or(result, bit);
  }
  return result == nullptr ? mgr_->make_bv_number(0, 1) : result;
}

void BitInterpolator::extract_toplevel_conjuncts(
    const Term_* t, std::vector<const Term_*>& out) {
  seen_.clear();
  stack_.assign(1, t);
  const std::size_t first = out.size();
  while (!stack_.empty()) {
    const Term_* u = stack_.back();
    stack_.pop_back();
    if (!seen_.insert(u).second) continue;
    if (mgr_->get_tag(u->get_symbol()) == SymbolTag::BV_AND) {
      for (std::size_t i = 0; i < u->get_arity(); ++i)
        stack_.push_back(u->get_child(i));
    } else {
      out.push_back(u);
    }
  }
  seen_.clear();
  if (out.size() == first) return;

  // Each conjunct through an and-inverter graph and back.
  TermAigSimplifier simp(mgr_);
  AigManager& aig = *simp.get_aig_manager();
  using Aig = AigManager::Aig;
  const Term_* one = mgr_->make_bv_number(1, 1);
  const Term_* zero = mgr_->make_bv_number(0, 1);
  hsh::HashMap<const Term_*, Aig> to_aig;
  to_aig[one] = aig.aig_true();
  to_aig[zero] = aig.aig_false();
  hsh::HashMap<Aig, const Term_*> to_term;
  to_term[aig.aig_true()] = one;
  to_term[aig.aig_false()] = zero;
  auto width1 = [this](const Term_* x) {
    std::uint64_t w = 0;
    return mgr_->is_bv_type(x->get_type(), &w) && w == 1;
  };
  for (std::size_t k = first; k < out.size(); ++k) {
    std::vector<const Term_*> st{out[k]};
    while (!st.empty()) {
      const Term_* u = st.back();
      if (to_aig.find(u) != to_aig.end()) {
        st.pop_back();
        continue;
      }
      const SymbolTag::tag tag = mgr_->get_tag(u->get_symbol());
      const bool structural =
          (tag == SymbolTag::BV_NOT && u->get_arity() == 1) ||
          ((tag == SymbolTag::BV_AND || tag == SymbolTag::BV_OR) &&
           u->get_arity() >= 2) ||
          (tag == SymbolTag::EQ && u->get_arity() == 2 &&
           width1(u->get_child(0)));
      if (!structural) {
        to_aig[u] = simp.aig_var(u);
        st.pop_back();
        continue;
      }
      bool pushed = false;
      for (std::size_t i = 0; i < u->get_arity(); ++i)
        if (to_aig.find(u->get_child(i)) == to_aig.end()) {
          st.push_back(u->get_child(i));
          pushed = true;
        }
      if (pushed) continue;
      st.pop_back();
      auto e = [&](std::size_t i) { return to_aig[u->get_child(i)]; };
      Aig r;
      if (tag == SymbolTag::BV_NOT) {
        r = AigManager::aig_not(e(0));
      } else if (tag == SymbolTag::BV_AND) {
        r = e(0);
        for (std::size_t i = 1; i < u->get_arity(); ++i)
          r = aig.aig_and(r, e(i));
      } else if (tag == SymbolTag::BV_OR) {
        r = AigManager::aig_not(e(0));
        for (std::size_t i = 1; i < u->get_arity(); ++i)
          r = aig.aig_and(r, AigManager::aig_not(e(i)));
        r = AigManager::aig_not(r);
      } else {
        const Aig x = e(0), y = e(1);
        r = AigManager::aig_not(
            aig.aig_and(AigManager::aig_not(aig.aig_and(x, y)),
                        AigManager::aig_not(aig.aig_and(
                            AigManager::aig_not(x), AigManager::aig_not(y)))));
      }
      to_aig[u] = r;
    }
    std::vector<Aig> es{to_aig[out[k]]};
    while (!es.empty()) {
      const Aig f = es.back();
      if (to_term.find(f) != to_term.end()) {
        es.pop_back();
        continue;
      }
      const AigManager::Aig_* node = aig.get_node(f);
      const Term_* t;
      if (AigManager::is_neg(f)) {
        auto it = to_term.find(f ^ 1);
        if (it == to_term.end()) {
          es.push_back(f ^ 1);
          continue;
        }
        const Term_* s = it->second;
        // (bvnot (bvand (bvnot x) (bvnot y))) -> (bvor x y)
        if (mgr_->get_tag(s->get_symbol()) == SymbolTag::BV_AND &&
            s->get_arity() == 2 &&
            mgr_->get_tag(s->get_child(0)->get_symbol()) == SymbolTag::BV_NOT &&
            mgr_->get_tag(s->get_child(1)->get_symbol()) == SymbolTag::BV_NOT)
          t = mgr_->make_bv_or(s->get_child(0)->get_child(0),
                               s->get_child(1)->get_child(0));
        else
          t = mgr_->make_bv_not(s);
      } else if (AigManager::is_leaf(node)) {
        t = simp.aig_term(
            static_cast<int>(static_cast<std::int64_t>(node->left)));
      } else {
        auto l = to_term.find(node->left);
        auto r = to_term.find(node->right);
        if (l == to_term.end() || r == to_term.end()) {
          if (l == to_term.end()) es.push_back(node->left);
          if (r == to_term.end()) es.push_back(node->right);
          continue;
        }
        t = mgr_->make_bv_and(l->second, r->second);
      }
      to_term[f] = t;
      es.pop_back();
    }
    out[k] = to_term[to_aig[out[k]]];
  }
}

// ---------------------------------------------------------------------------
// Equality substitution

void EqSubstInterpolator::partition(const BvProof* p,
                                    std::vector<TheoryLit>& a_lits,
                                    std::vector<TheoryLit>& b_lits) {
  partition_conflict(mgr_, classifier_, p, a_lits, b_lits, logger_);
}

const Term_* EqSubstInterpolator::get_interpolant(TAC* c, BvProof* p) {
  classifier_ = c;
  std::vector<TheoryLit> a_lits, b_lits;
  partition(p, a_lits, b_lits);
  itp::EqSubstInterpolator itp(mgr_, c);
  return itp.get_interpolant(a_lits, b_lits);
}

// ---------------------------------------------------------------------------
// Interpolation through linear integer arithmetic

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

void LiaInterpolator::reset() {
  delete encoder_;
  encoder_ = nullptr;
  if (int_mgr_ != nullptr) int_mgr_->simplifier = nullptr;
  delete simplifier_;
  simplifier_ = nullptr;
  delete int_mgr_;
  int_mgr_ = nullptr;
}

std::uint64_t LiaInterpolator::get_width(const Term_* t) const {
  std::uint64_t w = 0;
  return mgr_->is_bv_type(t->get_type(), &w) ? w : 0;
}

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
    if (TAC::is_B_colorable(s))
      B = mgr_->make_and(B, literal_term(mgr_, l));
    else if (TAC::is_A_colorable(s))
      A = mgr_->make_and(A, literal_term(mgr_, l));
    else
      throw static_cast<Exception>(bad_classification(mgr_, l, s));
  }
  trivial_ = nullptr;
  main_A_ = main_B_ = deferred_A_ = deferred_B_ = nullptr;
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

void LiaInterpolator::encode_into_lia(const Term_* a, const Term_* b) {
  std::tie(main_A_, deferred_A_) = (*encoder_)(a);
  std::vector<std::pair<const Term_*, const Term_*>> shared;
  const Type* int_type = int_mgr_->get_int_type();
  for (const auto& [k, e] : encoder_->get_cache()) {
    if (k->get_arity() == 0 || get_width(k) == 0) continue;
    if (classifier_->classify(k, false) != TAC::AB_COMMON) continue;
    const Term_* s = int_mgr_->make_constant(
        int_mgr_->make_unique_symbol(".shared", int_type));
    shared.emplace_back(k, s);
    main_A_ = int_mgr_->make_and(main_A_, int_mgr_->make_equal(s, e));
  }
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
    if (sat && !with_deferred) return nullptr;
    if (sat) {
      assert_in(deferred_A_, g2);
      assert_in(deferred_B_, g4);
      const std::uint64_t vars = dpll.next_var();
      const std::uint64_t work = dpll.get_stats().conflicts + 100 * vars;
      LiaTerminationTest limit(&dpll, work, work, vars + vars / 2);
      dpll.set_termination_test(&limit);
      tm.set_termination_test(&limit);
      try {
        sat = dpll.solve();
      } catch (const TerminationTest::terminated&) {
        sat = true;
      }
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
  cnf(mgr_->make_or(mgr_->make_and(A_, mgr_->make_not(i)),
                    mgr_->make_and(B_, i)));
  return dpll.solve_limited({}, 0, 10000000, 0, false) == l_False;
}

// ---------------------------------------------------------------------------
// The front

Interpolator::Mode Interpolator::mode_of_option(int value) {
  switch (value) {
    case 1:
      return 3;
    case 2:
      return 4;
    case 3:
      return 1;
    case 4:
      return 2;
    default:
      return 0;
  }
}

Interpolator::Interpolator(TermManager* mgr, const AtomMap* atoms, Mode mode,
                           bool proof_simplification)
    : mgr_(mgr),
      bit_(new BitInterpolator(mgr, atoms, proof_simplification)),
      mode_(mode) {
  if (mode == 0 || mode == 1 || mode == 3) lia_ = new LiaInterpolator(mgr);
  if (mode == 0 || mode == 1 || mode == 2)
    eq_subst_ = new EqSubstInterpolator(mgr);
  set_logger(&own_logger_);
}

Interpolator::~Interpolator() {
  delete eq_subst_;
  delete lia_;
  delete bit_;
}

void Interpolator::set_logger(Logger* l) {
  logger_ = l;
  bit_->set_logger(l);
  if (lia_ != nullptr) lia_->set_logger(l);
  if (eq_subst_ != nullptr) eq_subst_->set_logger(l);
}

const Term_* Interpolator::get_interpolant(TAC* c, BvProof* p) {
  auto eq = [&]() { return eq_subst_->get_interpolant(c, p); };
  auto lia = [&]() -> const Term_* {
    lia_->init(c, p);
    return lia_->get_interpolant(false);
  };
  const Term_* I = nullptr;
  switch (mode_) {
    case 0:
      if ((I = eq()) == nullptr) I = lia();
      break;
    case 1:
      if ((I = lia()) == nullptr) I = eq();
      break;
    case 2:
      I = eq();
      break;
    case 3:
      I = lia();
      break;
    default:
      break;
  }
  return I != nullptr ? I : bit_->get_interpolant(c, p);
}

std::pair<proof::Proof*, proof::Proof*> Interpolator::split_mixed_proof(
    TAC* c, BvProof* p, itp::EqItpMap& m) {
  std::vector<TheoryLit> lits;
  for (TheoryLit l : p->conflict) {
    if (const itp::EqItpInfo* r = m.find(l.atom())) {
      if (l.negated()) throw error("can't handle negated AB-mixed equality");
      lits.emplace_back(make_interface_equality(mgr_, r->a, r->common), false);
      lits.emplace_back(make_interface_equality(mgr_, r->b, r->common), false);
      continue;
    }
    const TAC::status s = c->classify(l.atom(), false);
    if (!TAC::is_A_colorable(s) && !TAC::is_B_colorable(s))
      throw error("splitting of AB-mixed terms not supported");
    lits.push_back(l);
  }
  return {new BvProof(std::move(lits)), nullptr};
}

namespace {

// Splits the conflict's literal terms into A and B as the dumps need them.
void split_terms(TermManager* mgr, TAC* c, const BvProof* p,
                 std::vector<const Term_*>& A, std::vector<const Term_*>& B) {
  for (TheoryLit l : p->conflict) {
    const TAC::status s = c->classify_atom(l.atom());
    if (TAC::is_B_colorable(s))
      B.push_back(literal_term(mgr, l));
    else if (TAC::is_A_colorable(s))
      A.push_back(literal_term(mgr, l));
    else
      throw bad_classification(mgr, l, s);
  }
}

const Term_* conjunction(TermManager* mgr,
                         const std::vector<const Term_*>& ts) {
  const Term_* f = mgr->get_true_term();
  for (const Term_* t : ts) f = mgr->make_and(f, t);
  return f;
}

}  // namespace

void Interpolator::dump_interpolation_problem(TAC* c, BvProof* p) {
  std::vector<const Term_*> A, B;
  split_terms(mgr_, c, p, A, B);
  std::vector<const Term_*> all;
  for (TheoryLit l : p->conflict) all.push_back(literal_term(mgr_, l));
  static int counter = 0;
  ++counter;
  std::ofstream out("itp_query." + std::to_string(counter) + ".smt",
                    std::ios::trunc);
  std::ostringstream text;
  {
    SmtLib2TermPrinter printer(mgr_, nullptr);
    printer.print_formula(text, conjunction(mgr_, all));
  }
  std::istringstream lines(text.str());
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, 7, "(assert") == 0) break;
    out << line << "\n";
  }
  SmtLib2TermPrinter printer(mgr_, nullptr);
  for (int side = 0; side < 2; ++side) {
    out << (side == 0 ? "; A" : "; B") << "\n";
    for (const Term_* t : side == 0 ? A : B) {
      out << "(assert (! ";
      printer.print_term(out, t, false);
      out << " :interpolation-group " << (side == 0 ? ".gA" : ".gB") << "))\n";
    }
  }
  out << "\n(check-sat)\n(get-interpolant (.gA))\n";
}

void Interpolator::dump_interpolation_check(TAC* c, BvProof* p,
                                            const Term_* itp) {
  std::vector<const Term_*> A, B;
  split_terms(mgr_, c, p, A, B);
  static int counter = 0;
  ++counter;
  const std::string n = std::to_string(counter);
  auto write = [&](const std::string& name, const Term_* side, const char* what,
                   const Term_* i) {
    std::ofstream out(name, std::ios::trunc);
    // A logic line and labels without the reserved leading dot, so that
    // every solver takes the file as it is.
    Configuration::Printer settings;
    settings.defines_prefix = "def_";
    {
      SmtLib2TermPrinter printer(mgr_, &settings, "ALL");
      printer.print_formula(out, side);
    }
    out << "; " << what << "\n(assert\n";
    SmtLib2TermPrinter printer(mgr_, &settings);
    printer.print_term(out, i, false);
    out << "\n)\n(check-sat)\n";
  };
  write("a_implies_itp." + n + ".smt", conjunction(mgr_, A),
        "negated interpolant", mgr_->make_not(itp));
  write("b_and_itp." + n + ".smt", conjunction(mgr_, B), "interpolant", itp);
}

}  // namespace drvk::bv::lazy
