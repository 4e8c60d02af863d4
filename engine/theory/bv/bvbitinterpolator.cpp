// Bit-level interpolation: McMillan's system over a private refutation,
// made expressible over the conflict's own terms by bit-blasting every leaf
// first (outside both groups) and forgetting A's circuits before B's
// literals are blasted, so the only variables the sides share are leaf bits.

#include "engine/theory/bv/bvbitinterpolator.h"

#include "engine/config/configuration.h"
#include "engine/dpll/clause.h"
#include "engine/dpll/dpllproof.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/preprocessing/termaig.h"
#include "engine/proofs/chainwalk.h"
#include "engine/proofs/classifier.h"
#include "engine/proofs/interpolator.h"
#include "engine/proofs/tclassifier.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/bv/aig.h"
#include "engine/theory/bv/bvinterpolator.h"
#include "engine/theory/bv/bvlazyinterface.h"
#include "engine/theory/bv/clausesink.h"
#include "engine/theory/bv/satclause.h"
#include "engine/theory/bv/wordclausifier.h"

namespace drvk::bv::lazy {

using TAC = itp::TheoryAtomClassifier;

namespace {

// The bit-blaster's clauses into the private engine, each atom and clause in
// the classifier's current group. `ok` turns false at an empty clause.
class DpllResSink : public ClauseSink {
 public:
  DpllResSink(DpllSolver* dpll, itp::AtomClassifier* c)
      : dpll_(dpll), classifier_(c) {}
  // SAT variable v travels through the bit-blaster as literal v + 2, so variable 0 becomes 2 and
  // its negation -2. get_interpolant goes back with |b| - 2, and the two must change together.
  BvLit new_atom() override { return dpll_->new_var() + 2; }
  // Answers false for each term, so no existing SAT variable is offered as a term's literal and
  // `out` stays untouched.
  bool get_proxy(const Term_* t, BvLit* out) override {
    (void)t;
    (void)out;
    return false;
  }
  // Moves the pending `lits` into the engine. Each variable is registered with the classifier
  // while the clause is converted, so a leaf bit used by both sides is registered under both
  // groups. Once `ok` is false, later clauses are dropped, since the clauses so far are already
  // contradictory.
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
    // The engine may hand back no clause object; then there is nothing to classify.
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

// Null means that the node has no partial interpolant yet, which is also how the proof walk tells
// visited nodes from new ones.
const Term_* BitInterpolator::find_in_cache(proof::Proof* p) const {
  auto it = cache_.find(p);
  return it == cache_.end() ? nullptr : it->second;
}

// Splits the conflict into A and B, blasts both into a local engine, refutes them and reads the
// interpolant off the refutation. The engine and the classifier live on the stack, so
// `classifier_` and the proof pointers that key `cache_` are valid only during this call; `done`
// clears them on each exit, thrown errors included.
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
  // `seen_` is shared by all literals of the conflict, so a leaf that occurs in several of them is
  // listed once.
  for (TheoryLit l : p->conflict) {
    stack_.assign(1, l.atom());
    while (!stack_.empty()) {
      const Term_* t = stack_.back();
      stack_.pop_back();
      if (!seen_.insert(t).second) continue;
      const SymbolTag::tag tag = mgr_->get_tag(t->get_symbol());
      // These terms end the walk. For bvadd(read(m, i), ite(c, x, y)) the leaves are the read and
      // the ite, while m, i, c, x and y are not visited.
      if (tag == SymbolTag::UNKNOWN || tag == SymbolTag::ITE ||
          tag == SymbolTag::ARRAY_READ || tag == SymbolTag::ARRAY_WRITE) {
        leaves.push_back(t);
        continue;
      }
      // Pushed last to first, so that the children are popped, and leaves found, from left to
      // right.
      for (std::size_t i = t->get_arity(); i-- > 0;)
        stack_.push_back(t->get_child(i));
    }
    // B is tested first, so a literal that could go to either side lands in B. One that fits
    // neither side cannot be placed in a two-sided split and is an error.
    const TAC::status s = c->classify_atom(l.atom());
    const bool on_B = TAC::is_B_colorable(s);
    if (!on_B && !TAC::is_A_colorable(s)) throw bad_classification(mgr_, l, s);
    (on_B ? B : A).push_back(l);
    if (itp_log_on(logger_, 4))
      (*logger_)("BV") << loglevel(4) << "TLIT: " << outtlit{mgr_, l}
                       << (on_B ? " B" : " A") << endlog;
  }
  seen_.clear();

  DpllResSink sink(&dpll, &classifier);
  WordClausifier bb(mgr_, nullptr);
  if (logger_ != nullptr) dpll.set_logger(logger_, "BVITP", "");
  bit_map_.clear();
  BvLitList bits;
  // Leaves come before both groups and before any atom, so that their bits survive the retraction
  // of A's circuits and B's circuits are built over the same variables.
  for (const Term_* leaf : leaves) {
    if (leaf->get_type() == mgr_->get_bool_type() &&
        mgr_->get_tag(leaf->get_symbol()) != SymbolTag::ITE)
      continue;  // a Boolean leaf has no bits of its own here
    bb.bit_blast(leaf, &sink);
    bits.clear();
    bb.get_bits(leaf, bits);
    for (std::size_t i = 0; i < bits.size(); ++i) {
      const BvLit b = bits[i];
      // Constant bits have no SAT variable and cannot appear in a clause of the proof, so they
      // need no way back to a term.
      if (b == l_true || b == l_false || b == l_undef) continue;
      // Keyed by SAT variable: if bit 3 of x is literal 9, variable 7 maps to {x, 3}, from which
      // make_global builds the extract of bit 3.
      bit_map_[(b < 0 ? -b : b) - 2] = {leaf, i};
    }
  }
  const int gA = classifier.new_group_index();
  const int gB = classifier.new_group_index();
  // Asserts each literal by blasting its atom and adding the output as a unit clause. A negated
  // literal whose atom has output 12 becomes the unit -12. The caller must have set
  // `current_group`, because the circuit's clauses and the unit are filed under it.
  auto blast_side = [&](const std::vector<TheoryLit>& lits, const char* side) {
    for (TheoryLit l : lits) {
      BvLit b = bb.bit_blast(l.atom(), &sink);
      if (l.negated()) b = -b;
      if (itp_log_on(logger_, 4))
        (*logger_)("BV") << loglevel(4) << "TLIT: " << outtlit{mgr_, l}
                         << " BvLit: " << to_str(b) << side << endlog;
      sink.lits.assign(1, b);
      sink.add_clause();
    }
  };
  classifier.current_group = gA;
  blast_side(A, " A");
  // A is contradictory by itself, already while its clauses are added, so false follows from A and
  // is an interpolant.
  if (!sink.ok) return mgr_->get_false_term();
  // Forgets the circuits from A's first atom onwards. If B reused one of A's inner gates, that
  // variable would count as shared without standing for a leaf bit, and make_global would reject
  // it.
  if (!A.empty()) bb.retract_upto(A.front().atom());
  classifier.current_group = gB;
  blast_side(B, " B");
  // Here B is the contradictory side, so the weakest formula, true, already conflicts with it.
  if (!sink.ok) return mgr_->get_true_term();
  // A satisfiable result means that the literals were no conflict at bit level, so there is no
  // proof to interpolate.
  if (dpll.solve(false))
    throw Interpolator::error("bit-level refutation of the conflict failed");
  // The split between the groups has to be in place before the proof walk asks the classifier
  // which side a clause or variable is on.
  classifier.set_frontier(gA);
  return get_bit_interpolant(dpll.get_unsat_proof());
}

// Computes a one-bit term for each proof node, premises first, then turns the root's term into a
// Boolean one. It relies on `classifier_` and `bit_map_` as get_interpolant left them. The root is
// retained for the duration, so the nodes used as cache keys stay alive.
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
        // Input clauses start the induction: one from A contributes its shared literals, one from
        // B contributes 1, the neutral value for "and".
        if (classifier_->is_of_A(h->clause))
          cache_[n] = make_global(h);
        else if (classifier_->is_of_B(h->clause))
          cache_[n] = one;
        else
          throw Interpolator::error(
              "Hypothesis belongs neither to A nor to B");
      },
      [&](dpll::proof::BooleanResolutionChain* ch) {
        // Folds the chain from its start clause, one pivot at a time. With partial terms p, q and
        // r, a first pivot known to B and a second local to A give (p & q) | r.
        const Term_* I = find_in_cache(ch->start);
        for (const auto& st : ch->steps) {
          // Bit 2 marks a variable seen in B, bit 1 one seen in A. B is tested first, so a shared
          // pivot (value 3) takes the "and" rule; only pivots local to A take "or".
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
  // Moves from one-bit terms to Booleans conjunct by conjunct: p & q becomes (p = 1) and (q = 1),
  // rather than one equality over the whole term.
  for (const Term_* k : conjuncts)
    result = mgr_->make_and(result, mgr_->make_equal(k, one));
  return result;
}

// Gives the disjunction of the clause's literals that B also knows, as a one-bit term. For a
// clause x[3], ~y[0], g with g local to A, the result is x[3:3] | ~y[0:0].
const Term_* BitInterpolator::make_global(const dpll::proof::ClauseHyp* h) {
  const Term_* result = nullptr;
  for (dpll::Lit l : *h->clause) {
    const int v = l.var();
    if ((classifier_->atom_side_bits(v) & 2) == 0) continue;
    auto it = bit_map_.find(v);
    // A variable shared with B must be a leaf bit; any other could not be expressed over the
    // conflict's terms.
    if (it == bit_map_.end())
      throw Interpolator::error("Unknown bit variable in hypothesis: " +
                                std::to_string(v));
    const Term_* bit = mgr_->make_bv_extract(
        it->second.second, it->second.second, it->second.first);
    if (l.sign()) bit = mgr_->make_bv_not(bit);
    result = result == nullptr ? bit : mgr_->make_bv_or(result, bit);
  }
  // With no shared literal the disjunction is empty, hence 0.
  return result == nullptr ? mgr_->make_bv_number(0, 1) : result;
}

// Splits a one-bit term at its nested top-level conjunctions and appends each distinct conjunct to
// `out`, then rewrites the new entries in simplified form. It reuses `seen_` and `stack_`, so it
// must not be called while another walk of this object is using them.
void BitInterpolator::extract_toplevel_conjuncts(
    const Term_* t, std::vector<const Term_*>& out) {
  seen_.clear();
  stack_.assign(1, t);
  // Entries already in `out` are left as they are; only those from this index on are simplified.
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
  // Both maps serve all the conjuncts, so a subterm or graph node shared between them is
  // translated once. The constants are entered beforehand, which also keeps the walk back from
  // opening them as inner nodes.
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
  // Translates with an explicit stack: a term stays on it until all its children have graph edges,
  // so deep terms do not use up the call stack.
  for (std::size_t k = first; k < out.size(); ++k) {
    std::vector<const Term_*> st{out[k]};
    while (!st.empty()) {
      const Term_* u = st.back();
      if (to_aig.find(u) != to_aig.end()) {
        st.pop_back();
        continue;
      }
      const SymbolTag::tag tag = mgr_->get_tag(u->get_symbol());
      // Only these shapes have a translation. An equality qualifies just for one-bit operands,
      // where it is plain equivalence; a wider one is kept whole as a graph variable, as are the
      // extracts of leaf bits.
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
        // The graph has only "and" and negation, so x | y | z is built as ~(~x & ~y & ~z).
        r = AigManager::aig_not(e(0));
        for (std::size_t i = 1; i < u->get_arity(); ++i)
          r = aig.aig_and(r, AigManager::aig_not(e(i)));
        r = AigManager::aig_not(r);
      } else {
        // x = y is "both or neither": ~(~(x & y) & ~(~x & ~y)).
        const Aig x = e(0), y = e(1);
        r = AigManager::aig_not(
            aig.aig_and(AigManager::aig_not(aig.aig_and(x, y)),
                        AigManager::aig_not(aig.aig_and(
                            AigManager::aig_not(x), AigManager::aig_not(y)))));
      }
      to_aig[u] = r;
    }
    // The way back to terms works like the way in: an edge stays on the stack until the edges it
    // depends on have terms.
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
        // Flipping the lowest bit gives the opposite edge, so a negated edge 7 waits for the term
        // of edge 6 and is then built as its negation.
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
        // A leaf node keeps its variable's index in `left`; there are no children to follow.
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
    // Replaced in place, so the number and order of the conjuncts stay the same, even if two of
    // them become equal.
    out[k] = to_term[to_aig[out[k]]];
  }
}

}  // namespace drvk::bv::lazy
