/*
 * Computes an interpolant for the A and B sides of a resolution proof by giving each node a
 * partial one and returning the root's. get_interpolant walks the proof with an explicit stack:
 * hypotheses start from projections of their clause, theory lemmas ask the theory manager, and
 * chains join their premises' results by the color of each pivot. A chain whose first pivot is an
 * unregistered mixed atom goes whole to get_ie_local_interpolant, which splits the lemmas below it
 * and expects positive pivots, as IeLocalProofBuilder produces them. The algorithm decides the
 * color of shared atoms, so it is set before the walk.
 */
#include "engine/proofs/interpolator.h"

#include "engine/dpll/dpllproof.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/proofs/classifier.h"
#include "engine/proofs/eqitpmap.h"
#include "engine/proofs/tclassifier.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/iesimplifier.h"
#include "engine/theory/theorymanager.h"

namespace drvk::itp {

namespace dp = dpll::proof;

Interpolator::Interpolator(DpllSolver* dpll, TheoryManager* tm,
                           AtomClassifier* c, Algorithm algorithm)
    : dpll_(dpll), tm_(tm), classifier_(c), algorithm_(algorithm) {}

Interpolator::~Interpolator() { release_held(); }

// Each entry leaves the list before its release, so held_ at no moment contains a proof already
// given up. An empty list is fine.
void Interpolator::release_held() {
  while (!held_.empty()) {
    proof::Proof* p = held_.back();
    held_.pop_back();
    if (p != nullptr) p->release();
  }
}

// The classifier's own record wins. Only an atom it does not know is judged by its term, and one
// without a term is not of A. For a shared atom both of_A and of_B can answer true, which the
// color functions rely on.
bool Interpolator::of_A(int var) const {
  if (classifier_->atom_is_of_A(var)) return true;
  if (classifier_->atom_is_of_B(var) || classifier_->has_atom(var))
    return false;
  const Term_* t = dpll_->term_of(var);
  return t != nullptr && classifier_->term_is_A_pure(t);
}

bool Interpolator::of_B(int var) const {
  if (classifier_->atom_is_of_B(var)) return true;
  if (classifier_->atom_is_of_A(var) || classifier_->has_atom(var))
    return false;
  const Term_* t = dpll_->term_of(var);
  return t != nullptr && classifier_->term_is_B_pure(t);
}

// An atom that is of both sides gets B here; one that neither side claims falls to A.
Interpolator::Color Interpolator::color_mcmillan(int var) const {
  return of_B(var) ? B : A;
}

// The only coloring that yields AB, so the multiplexer case for pivots in get_interpolant arises
// under SYMMETRIC alone.
Interpolator::Color Interpolator::color_symmetric(int var) const {
  if (of_A(var)) return of_B(var) ? AB : A;
  return classifier_->is_btpoint_atom(var) ? A : B;
}

// Testing of_A first gives shared atoms A, the reverse of color_mcmillan.
Interpolator::Color Interpolator::color_mcmillan_prime(int var) const {
  if (of_A(var)) return A;
  return classifier_->is_btpoint_atom(var) ? A : B;
}

Interpolator::Color Interpolator::color(int var) const {
  switch (algorithm_) {
    case MCMILLAN:
      return color_mcmillan(var);
    case SYMMETRIC:
      return color_symmetric(var);
    case MCMILLAN_PRIME:
      return color_mcmillan_prime(var);
    default:
      return BOTTOM;
  }
}

// Null means not computed yet, so a stored interpolant must not be null or the walk would visit
// its node again.
const Term_* Interpolator::find_in_cache(proof::Proof* p) const {
  auto it = cache_.find(p);
  return it == cache_.end() ? nullptr : it->second;
}

// Disjunction of the clause's literals whose color is at most c. With no such literal it is the
// empty disjunction, false.
const Term_* Interpolator::get_projection(const dp::ClauseHyp* hyp, Color c) {
  TermManager* mgr = dpll_->get_term_manager();
  const Term_* result = nullptr;
  for (dpll::Lit l : *hyp->clause) {
    const int v = l.var();
    if (!leq(color(v), c)) continue;
    const Term_* t = dpll_->term_of(v);
    if (t == nullptr) {
      // An atom without a term cannot be written into an interpolant: a btpoint atom is left out,
      // while any other one is an error.
      if (classifier_->is_btpoint_atom(v)) continue;
      throw error("Invalid proxy for global atom");
    }
    const Term_* lit = l.sign() ? mgr->make_not(t) : t;
    result = result == nullptr ? lit : mgr->make_or(result, lit);
  }
  return result == nullptr ? mgr->get_false_term() : result;
}

// The untyped arguments are cast back unchecked, so callers must pass a TheoryAtomClassifier and a
// theory proof. A null answer becomes an exception, which keeps null out of the caches.
const Term_* Interpolator::theory_interpolant(void* classifier,
                                              void* theory_proof) {
  const Term_* t = tm_->get_theory_interpolant(
      static_cast<TheoryAtomClassifier*>(classifier),
      static_cast<dp::TheoryProof*>(theory_proof));
  if (t == nullptr) throw error("no interpolant for a theory lemma");
  return t;
}

const Term_* Interpolator::get_interpolant(proof::Proof* root,
                                           Algorithm algorithm) {
  algorithm_ = algorithm;
  TermManager* mgr = dpll_->get_term_manager();
  std::vector<proof::Proof*> stack{root};
  while (!stack.empty()) {
    proof::Proof* n = stack.back();
    // A shared node can be stacked several times before it is computed; later copies are dropped
    // here.
    if (find_in_cache(n) != nullptr) {
      stack.pop_back();
      continue;
    }
    if (auto* h = dynamic_cast<dp::ClauseHyp*>(n)) {
      stack.pop_back();
      if (classifier_->is_of_A(h->clause)) {
        // For an A clause p or q, with p colored A and q shared, MCMILLAN colors q B and the
        // projection leaves q.
        store_in_cache(n, get_projection(h, B));
      } else if (classifier_->is_of_B(h->clause)) {
        // If no literal of the B clause passes the filter, the projection is false and true is
        // stored.
        store_in_cache(n, mgr->make_not(get_projection(h, A)));
      } else if (dynamic_cast<dp::AssumptionHyp*>(n) != nullptr) {
        const int v = (*h->clause)[0].var();
        if (classifier_->is_btpoint_atom(v)) {
          // False is neutral in the disjunction used for btpoint pivots below, so resolving with
          // this assumption leaves the other premise's interpolant as it was.
          store_in_cache(n, mgr->get_false_term());
          continue;
        }
        switch (color(v)) {
          case B:
            store_in_cache(n, mgr->make_not(get_projection(h, A)));
            break;
          case A:
            store_in_cache(n, get_projection(h, B));
            break;
          case AB:
            throw error("Assumption literal shared by A and B");
          default:
            throw error("Unclassified assumption literal");
        }
      } else {
        throw error("Hypothesis belongs neither to A nor to B");
      }
    } else if (auto* ch = dynamic_cast<dp::BooleanResolutionChain*>(n)) {
      if (!ch->steps.empty()) {
        const int v = ch->steps.front().first.var();
        const Term_* t = dpll_->term_of(v);
        if (!classifier_->has_atom(v) && !classifier_->is_btpoint_atom(v) &&
            !classifier_->is_assumed_atom(v) && t != nullptr &&
            classifier_->term_is_mixed(t)) {
          // The node stays on the stack and is popped by the cache test on the next round. Only
          // the first pivot was examined; the callee throws if a later one is not mixed.
          store_in_cache(n, get_ie_local_interpolant(ch));
          continue;
        }
      }
      bool pushed = false;
      if (find_in_cache(ch->start) == nullptr) {
        stack.push_back(ch->start);
        pushed = true;
      }
      for (const auto& st : ch->steps) {
        if (find_in_cache(st.second) == nullptr) {
          stack.push_back(st.second);
          pushed = true;
        }
      }
      // The chain is left on the stack until its premises, now above it, are all cached.
      if (pushed) continue;
      stack.pop_back();
      const Term_* I = find_in_cache(ch->start);
      for (const auto& st : ch->steps) {
        const dpll::Lit l = st.first;
        const int v = l.var();
        const Term_* I2 = find_in_cache(st.second);
        if (classifier_->is_btpoint_atom(v)) {
          I = mgr->make_or(I, I2);
          continue;
        }
        switch (color(v)) {
          case A:
            I = mgr->make_or(I, I2);
            break;
          case B:
            I = mgr->make_and(I, I2);
            break;
          case AB: {
            const Term_* atom = dpll_->term_of(v);
            if (atom == nullptr) throw error("Invalid proxy for global atom");
            const Term_* q = l.sign() ? atom : mgr->make_not(atom);
            I = mgr->make_and(mgr->make_or(q, I),
                              mgr->make_or(mgr->make_not(q), I2));
            break;
          }
          default:
            throw error("Unclassified pivot variable");
        }
      }
      store_in_cache(n, I);
    } else if (auto* tl = dynamic_cast<dp::TheoryLemma*>(n)) {
      stack.pop_back();
      if (algorithm_ == MCMILLAN_PRIME) {
        // Shared atoms are coloured A here, so the theory must see them on
        // the A side: classify with the sides exchanged, then flip back.
        const std::vector<int> A_groups = classifier_->get_A_groups(true);
        // The old groups were copied first because this overwrites them. The swapped classifier is
        // built and filled while the exchange is in force, and the old groups return before the
        // theory is asked.
        classifier_->set_A_groups(classifier_->get_A_groups(false));
        TheoryAtomClassifier swapped(classifier_);
        swapped.add_clause(*tl->clause, false);
        TheoryAtomClassifier tc = swapped.flip();
        classifier_->set_A_groups(A_groups);
        store_in_cache(n, theory_interpolant(&tc, tl->theory_proof));
      } else {
        TheoryAtomClassifier tc(classifier_);
        tc.add_clause(*tl->clause, false);
        store_in_cache(n, theory_interpolant(&tc, tl->theory_proof));
      }
    } else {
      throw error("Unexpected proof node");
    }
  }
  const Term_* result = find_in_cache(root);
  // Entries depend on the algorithm and are keyed by raw node pointers, so they must not carry
  // over to another call.
  cache_.clear();
  return result;
}

// Same stack walk, but each node gets a pair: a split lemma has one interpolant per part, a chain
// only the first. Connectives follow the purity of the pivot's term, not color(). Leaves must be
// theory lemmas; a hypothesis throws.
const Term_* Interpolator::get_ie_local_interpolant(
    dp::BooleanResolutionChain* chain) {
  // Releases the split proofs on every way out, exceptions included.
  struct Guard {
    Interpolator* self;
    ~Guard() { self->release_held(); }
  } guard{this};
  TermManager* mgr = dpll_->get_term_manager();
  EqItpMap map(mgr);
  hsh::HashMap<proof::Proof*, std::pair<const Term_*, const Term_*>> local;
  std::vector<proof::Proof*> stack{chain};
  while (!stack.empty()) {
    proof::Proof* n = stack.back();
    if (local.find(n) != local.end()) {
      stack.pop_back();
      continue;
    }
    if (n == nullptr)
      throw error("Unexpected proof node in a ie-local subproof");
    if (auto* ch = dynamic_cast<dp::BooleanResolutionChain*>(n)) {
      bool pushed = false;
      if (local.find(ch->start) == local.end()) {
        stack.push_back(ch->start);
        pushed = true;
      }
      for (const auto& st : ch->steps) {
        const Term_* t = dpll_->term_of(st.first.var());
        if (t == nullptr || !classifier_->term_is_mixed(t) || st.first.sign())
          throw error("can't build ie-local interpolant");
        if (local.find(st.second) == local.end()) {
          stack.push_back(st.second);
          pushed = true;
        }
      }
      if (pushed) continue;
      stack.pop_back();
      const Term_* acc = local[ch->start].first;
      for (const auto& st : ch->steps) {
        // Copied, not referenced: f may be changed below, and a premise shared by several steps
        // must keep its stored pair.
        auto [f, s] = local[st.second];
        const Term_* t = dpll_->term_of(st.first.var());
        if (const EqItpInfo* e = map.find(t)) {
          // A lemma that split into one part has no second interpolant.
          if (s != nullptr) f = mgr->make_or(f, s);
          // The mixed equality belongs to neither side, so the equality between e->b and the
          // common term stands in for it in the purity tests.
          t = make_interface_equality(mgr, e->b, e->common);
        }
        // B is tested first, so a term pure in both sides takes the conjunction, in line with
        // color_mcmillan.
        if (classifier_->term_is_B_pure(t))
          acc = mgr->make_and(acc, f);
        else if (classifier_->term_is_A_pure(t))
          acc = mgr->make_or(acc, f);
        else
          throw error("cur_eq unknown to the classifier");
      }
      local[n] = {acc, nullptr};
    } else if (auto* tl = dynamic_cast<dp::TheoryLemma*>(n)) {
      stack.pop_back();
      TheoryAtomClassifier tc(classifier_);
      tc.add_clause(*tl->clause, true);
      map.set_classifier(&tc);
      auto parts = tm_->split_mixed_proof(&tc, tl->theory_proof, map);
      if (parts.first == nullptr)
        throw error("can't build ie-local interpolant");
      // Stored before the theory is asked, so the guard still releases the part if that call
      // throws.
      held_.push_back(parts.first);
      const Term_* i1 = theory_interpolant(&tc, parts.first);
      const Term_* i2 = nullptr;
      if (parts.second != nullptr) {
        held_.push_back(parts.second);
        i2 = theory_interpolant(&tc, parts.second);
      }
      local[n] = {i1, i2};
      // The map outlives tc, which ends with this block, so the pointer to it is taken back.
      map.set_classifier(nullptr);
    } else {
      throw error("Unexpected proof node in a ie-local subproof");
    }
  }
  return local[chain].first;
}

}  // namespace drvk::itp
