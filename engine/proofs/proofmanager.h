#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/proofs/externalproof.h"
#include "engine/terms/hashmap.h"

namespace drvk {

class Term_;
class TermManager;
class DpllSolver;
class TheoryManager;
namespace proof {
class Proof;
}

// Builds the printable form of an unsat proof and owns its nodes: one leaf
// per term, one node per internal proof node. The SAT layer's rules are
// "clause-hyp" (the literal leaves of an input clause), "res-chain" (the
// first premise, then per step with an atom the pivot's atom leaf and the
// step's premise) and "theory-lemma" (the literal leaves of the lemma, then
// the theory's node when it gives one).
class ProofManager {
 public:
  // A manager without a proof: only the node operations work.
  ProofManager() = default;
  // Holds one reference to `root` for its life.
  ProofManager(TermManager* mgr, DpllSolver* dpll, TheoryManager* tm,
               proof::Proof* root);
  ProofManager(const ProofManager&) = delete;
  ProofManager& operator=(const ProofManager&) = delete;
  ~ProofManager();

  // The node of the root; converted once.
  ExternalProof* get();

  // A new node with that rule and children, in order; `rule` is not copied.
  ExternalProof* new_ExternalProof(const char* rule, std::size_t n,
                                   ExternalProof* const* children);
  // The leaf that stands for `t` (one per term).
  ExternalProof* get_term_proof(const Term_* t);
  // The node already made for `p`, or null.
  ExternalProof* find_in_cache(proof::Proof* p) const {
    auto it = cache_.find(p);
    return it == cache_.end() ? nullptr : it->second;
  }
  // Takes one reference to `p` when it is new to the cache.
  void store_in_cache(proof::Proof* p, ExternalProof* e);
  std::size_t num_nodes() const { return nodes_.size(); }

 private:
  void literal_leaves(const void* clause, std::vector<ExternalProof*>& out);

  TermManager* mgr_ = nullptr;
  DpllSolver* dpll_ = nullptr;
  TheoryManager* tm_ = nullptr;
  proof::Proof* root_ = nullptr;
  std::size_t next_id_ = 1;
  hsh::HashMap<proof::Proof*, ExternalProof*> cache_;
  hsh::HashMap<const Term_*, ExternalProof*> term_leaves_;
  std::vector<std::unique_ptr<ExternalProof>> nodes_;
};

}  // namespace drvk
