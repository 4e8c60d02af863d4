#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/proofs/externalproof.h"
#include "engine/terms/hashmap.h"

namespace drvk {

class Term_;
namespace proof {
class Proof;
}

// Makes and owns the printable proof nodes, with one leaf per term and a
// cache from engine proof nodes to the printable nodes made for them.
class ProofManager {
 public:
  ProofManager() = default;
  ProofManager(const ProofManager&) = delete;
  ProofManager& operator=(const ProofManager&) = delete;
  virtual ~ProofManager() = default;

  // A new node with that rule and children, in order.
  ExternalProof* new_ExternalProof(const char* rule, std::size_t n,
                                   ExternalProof* const* children) {
    nodes_.push_back(std::make_unique<ExternalProof>(
        rule, std::vector<ExternalProof*>(children, children + n)));
    return nodes_.back().get();
  }
  // The leaf that stands for `t` (one per term).
  ExternalProof* get_term_proof(const Term_* t) {
    ExternalProof*& leaf = term_leaves_[t];
    if (leaf == nullptr) {
      nodes_.push_back(std::make_unique<ExternalProof>(t));
      leaf = nodes_.back().get();
    }
    return leaf;
  }
  // The node already made for `p`, or null.
  ExternalProof* find_in_cache(proof::Proof* p) const {
    auto it = cache_.find(p);
    return it == cache_.end() ? nullptr : it->second;
  }
  void store_in_cache(proof::Proof* p, ExternalProof* e) { cache_[p] = e; }

 private:
  std::vector<std::unique_ptr<ExternalProof>> nodes_;
  hsh::HashMap<const Term_*, ExternalProof*> term_leaves_;
  hsh::HashMap<proof::Proof*, ExternalProof*> cache_;
};

}  // namespace drvk
