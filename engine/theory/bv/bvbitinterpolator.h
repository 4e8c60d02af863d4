#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/utils/logger.h"

namespace drvk {
class Term_;
class TermManager;
namespace proof {
class Proof;
}
namespace dpll::proof {
class ClauseHyp;
}
namespace itp {
class AtomClassifier;
class TheoryAtomClassifier;
}  // namespace itp

namespace bv::lazy {

class AtomMap;
class BvProof;

// Interpolates at bit level: the conflict is bit-blasted afresh into a
// private SAT engine that records a refutation, the leaves first (their bits
// are the only variables A and B share), then A's literals, then, after the
// bit-blaster forgot A's circuits, B's; McMillan's system over the
// refutation gives one-bit terms over leaf bits, simplified per top-level
// conjunct through an and-inverter graph.
class BitInterpolator {
 public:
  BitInterpolator(TermManager* mgr, const AtomMap* atoms,
                  bool proof_simplification);
  void set_logger(Logger* l) { logger_ = l; }

  // A Boolean interpolant of the conflict.
  const Term_* get_interpolant(itp::TheoryAtomClassifier* c, BvProof* p);
  const Term_* get_bit_interpolant(proof::Proof* root);
  const Term_* make_global(const dpll::proof::ClauseHyp* h);
  void extract_toplevel_conjuncts(const Term_* t,
                                  std::vector<const Term_*>& out);
  const Term_* find_in_cache(proof::Proof* p) const;

 private:
  TermManager* mgr_;
  const AtomMap* atoms_;
  itp::AtomClassifier* classifier_ = nullptr;
  bool proof_simplification_;
  hsh::HashMap<int, std::pair<const Term_*, std::uint64_t>> bit_map_;
  hsh::HashMap<proof::Proof*, const Term_*> cache_;
  Logger* logger_ = nullptr;
  hsh::HashSet<const Term_*> seen_;
  std::vector<const Term_*> stack_;
};

}  // namespace bv::lazy
}  // namespace drvk
