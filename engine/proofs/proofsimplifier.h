#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/dpll/lit.h"
#include "engine/proofs/proof.h"
#include "engine/proofs/prooflitset.h"
#include "engine/terms/hashmap.h"

namespace drvk::proof {

// Partial regularisation of a resolution proof: the proof becomes a graph
// of binary resolutions; a node whose pivot is resolved away on every path
// to the root anyway loses the premise that resolution would need; what is
// left is rebuilt into chains of one step each, skipping steps whose pivot
// no longer occurs. The result proves the same empty clause from a subset
// of the leaves. One simplifier serves one proof at a time.
class ProofSimplifier {
 public:
  // A binary resolution: `left` holds the negation of the positive `pivot`,
  // `right` the pivot. Lives only inside one simplify call.
  class BinRes : public Proof {
   public:
    BinRes(Proof* l, dpll::Lit p, Proof* r) : pivot(p), left(l), right(r) {}
    dpll::Lit pivot;
    Proof* left;
    Proof* right;
    std::uint32_t parents = 0;
  };

  enum SimplStatus { CHECK_LEFT = 0, CHECK_RIGHT = 1, PROPAGATE = 2, DROPPED = 3 };

  ProofSimplifier() = default;
  ProofSimplifier(const ProofSimplifier&) = delete;
  ProofSimplifier& operator=(const ProofSimplifier&) = delete;

  // The simplified proof with one reference for the caller: the root itself
  // (one more reference) when nothing was dropped or it is no chain. Throws
  // drvk::Exception "unknown proof node" on a leaf of an unknown kind.
  Proof* simplify(Proof* root);
  static void debug_dump(Proof* p);

 private:
  BinRes* make_bin(Proof* root);
  BinRes* new_binres(Proof* left, dpll::Lit pivot, Proof* right);
  bool do_simplify(BinRes* b);
  void do_step(std::size_t top);
  void update_recycled(Proof* premise, const ProofLitSet& parent_safe,
                       dpll::Lit lit, bool seen);
  void drop(Proof*& premise);
  Proof* rebuild_proof(BinRes* b);
  void init_lit_set(Proof* p);
  void update_lit_set(BinRes* n, int mode);
  void reset();
  static void debug_dump_rec(Proof* p, int indent);

  hsh::HashMap<Proof*, unsigned> visits_;
  std::vector<Proof*> stack_;
  std::vector<SimplStatus> status_;
  std::vector<std::unique_ptr<BinRes>> bins_;
  hsh::HashMap<Proof*, ProofLitSet> lits_;
  hsh::HashMap<Proof*, Proof*> rebuilt_;
  bool changed_ = false;
};

}  // namespace drvk::proof
