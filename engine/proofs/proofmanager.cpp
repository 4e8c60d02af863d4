/*
 * Turns a resolution proof into a graph of ExternalProof nodes, using an explicit stack so that a
 * deep proof needs no deep recursion here. get converts a node after its premises are in cache_,
 * which also turns a shared premise into one shared node. Literals become term leaves through
 * literal_leaves and get_term_proof, and a theory lemma can get a further child from the theory
 * manager. nodes_ owns the results, so the pointers in cache_, term_leaves_ and returned to
 * callers are valid only while the manager lives.
 */
#include "engine/proofs/proofmanager.h"

#include <cstring>

#include "engine/dpll/dpllproof.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/theorymanager.h"
#include "engine/utils/exception.h"

namespace drvk {

namespace dp = dpll::proof;

ProofManager::ProofManager(TermManager* mgr, DpllSolver* dpll,
                           TheoryManager* tm, proof::Proof* root)
    : mgr_(mgr), dpll_(dpll), tm_(tm), root_(root) {
  if (root_ != nullptr) root_->retain();
}

ProofManager::~ProofManager() {
  std::vector<proof::Proof*> held;
  held.reserve(cache_.size());
  // The keys are copied out and the map is emptied before the first release, so no entry names a
  // node that a release has deleted.
  for (const auto& e : cache_) held.push_back(e.first);
  cache_.clear();
  for (proof::Proof* p : held) p->release();
  if (root_ != nullptr) root_->release();
}

ExternalProof* ProofManager::new_ExternalProof(const char* rule, std::size_t n,
                                               ExternalProof* const* children) {
  nodes_.push_back(std::make_unique<ExternalProof>(
      next_id_++, rule, std::vector<ExternalProof*>(children, children + n)));
  return nodes_.back().get();
}

ExternalProof* ProofManager::get_term_proof(const Term_* t) {
  ExternalProof*& leaf = term_leaves_[t];
  // A null entry means that the leaf is not made yet; leaf refers to the map's slot, so the
  // assignment below is what later calls for t find.
  if (leaf == nullptr) {
    nodes_.push_back(std::make_unique<ExternalProof>(next_id_++, t));
    leaf = nodes_.back().get();
  }
  return leaf;
}

void ProofManager::store_in_cache(proof::Proof* p, ExternalProof* e) {
  ExternalProof*& slot = cache_[p];
  // The reference is taken at the first store only: replacing the node of a known p must not
  // retain again, as the destructor releases each key once.
  if (slot == nullptr) p->retain();
  slot = e;
}

void ProofManager::literal_leaves(const void* clause,
                                  std::vector<ExternalProof*>& out) {
  const auto* c = static_cast<const dpll::Clause*>(clause);
  for (dpll::Lit l : *c) {
    const Term_* t = dpll_->term_of(l.var());
    // A variable without a term gives no leaf, so the node can have fewer children than the clause
    // has literals.
    if (t == nullptr) continue;
    out.push_back(get_term_proof(l.sign() ? mgr_->make_not(t) : t));
  }
}

ExternalProof* ProofManager::get() {
  if (root_ == nullptr) return nullptr;
  if (ExternalProof* e = find_in_cache(root_)) return e;
  std::vector<proof::Proof*> stack{root_};
  std::vector<ExternalProof*> kids;
  while (!stack.empty()) {
    proof::Proof* p = stack.back();
    // A premise used several times can be pushed again before it is converted; the later copies
    // are popped here.
    if (find_in_cache(p) != nullptr) {
      stack.pop_back();
      continue;
    }
    kids.clear();
    if (auto* h = dynamic_cast<dp::ClauseHyp*>(p)) {
      stack.pop_back();
      literal_leaves(h->clause, kids);
      store_in_cache(p, new_ExternalProof("clause-hyp", kids.size(), kids.data()));
    } else if (auto* ch = dynamic_cast<dp::BooleanResolutionChain*>(p)) {
      bool ready = true;
      if (find_in_cache(ch->start) == nullptr) {
        stack.push_back(ch->start);
        ready = false;
      }
      for (const auto& st : ch->steps) {
        if (find_in_cache(st.second) == nullptr) {
          stack.push_back(st.second);
          ready = false;
        }
      }
      // The chain stays on the stack below its premises and is looked at again once they are
      // converted.
      if (!ready) continue;
      stack.pop_back();
      kids.push_back(find_in_cache(ch->start));
      for (const auto& st : ch->steps) {
        const Term_* atom = dpll_->term_of(st.first.var());
        if (atom == nullptr) {
          // A step on a literal without atom (a backtrack point's
          // activation) shows as the union of both clauses: over a first
          // clause that shows no literal, the step's clause stands for it.
          ExternalProof* first = kids.front();
          if (kids.size() == 1 && first->get_arity() == 0 &&
              std::strcmp(first->get_name(), "clause-hyp") == 0)
            kids.front() = find_in_cache(st.second);
          continue;
        }
        // Two children per step with an atom: a start s with steps (x, p) and (y, q) gives s, x,
        // p, y, q, five children in all.
        kids.push_back(get_term_proof(atom));
        kids.push_back(find_in_cache(st.second));
      }
      store_in_cache(p, new_ExternalProof("res-chain", kids.size(), kids.data()));
    } else if (auto* tl = dynamic_cast<dp::TheoryLemma*>(p)) {
      stack.pop_back();
      literal_leaves(tl->clause, kids);
      ExternalProof* th = nullptr;
      if (tm_ != nullptr && tl->theory_proof != nullptr)
        th = tm_->get_external_proof(this, tl->theory_proof);
      if (th != nullptr) kids.push_back(th);
      store_in_cache(p,
                     new_ExternalProof("theory-lemma", kids.size(), kids.data()));
    } else {
      throw Exception("unknown proof node", true);
    }
  }
  return find_in_cache(root_);
}

}  // namespace drvk
