#pragma once

#include <string>
#include <vector>

#include "engine/dpll/lit.h"
#include "engine/proofs/prooflitset.h"
#include "engine/terms/hashmap.h"
#include "engine/utils/exception.h"

namespace drvk {
namespace proof {
class Proof;
}
namespace dpll {
class Clause;
namespace proof {
class BooleanResolutionChain;
}
}  // namespace dpll
}  // namespace drvk

namespace drvk::itp {

class AtomClassifier;

// Rewrites a resolution proof so that every step on a mixed atom lies in a
// subproof built from leaves and further steps on mixed atoms only, the form
// the interpolator needs for them: chains that resolve on a mixed atom are
// made binary and each step on a mixed atom is raised towards the leaves
// past the steps above it; the proof above is rebuilt. Literal sets of the
// clauses let steps whose premise already subsumes the result be dropped.
// Depends only on which atoms are mixed, not on the A groups.
class IeLocalProofBuilder {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  explicit IeLocalProofBuilder(AtomClassifier* c) : classifier_(c) {}
  IeLocalProofBuilder(const IeLocalProofBuilder&) = delete;
  IeLocalProofBuilder& operator=(const IeLocalProofBuilder&) = delete;
  ~IeLocalProofBuilder() { reset(); }

  // The ie-local form of the proof, one reference for the caller: the root
  // itself when no chain resolves on a mixed atom; null when the rewritten
  // root is no chain. The input proof is not changed.
  dpll::proof::BooleanResolutionChain* make_ie_local(
      dpll::proof::BooleanResolutionChain* root);
  // Writes a proof to standard output, shared nodes once ("#" and number).
  void log_proof(proof::Proof* p, int indent);

 private:
  using Chain = dpll::proof::BooleanResolutionChain;
  using Lit = dpll::Lit;

  void reset();
  void find_subproofs_to_rewrite(proof::Proof* root, std::vector<Chain*>& out);
  void do_make_ie_local(Chain* p);
  proof::Proof* make_binary(Chain* p);
  proof::Proof* do_raise(proof::Proof* p);
  proof::Proof* stitch(proof::Proof* first, Lit pivot, proof::Proof* second,
                       proof::Proof* orig);
  Chain* new_res(proof::Proof* first);
  void set_raised(proof::Proof* p, proof::Proof* r);
  proof::Proof* get_raised(proof::Proof* p) const;
  bool is_raised(proof::Proof* p) const;
  bool must_raise(Lit l) const;
  static proof::Proof* get_first(Chain* c);
  static proof::Proof* get_second(Chain* c);
  static Lit get_pivot(Chain* c);
  static bool is_binary(proof::Proof* p);
  proof::ProofLitSet& lit_set(proof::Proof* p) { return lit_sets_[p]; }
  bool has_lit(proof::Proof* p, Lit l) { return lit_set(p).find(l); }
  bool lit_is_removed(proof::Proof* p, Lit l) { return !has_lit(p, l); }
  void update_lit_set(proof::Proof* src, proof::Proof* dst);
  void update_lit_set(proof::Proof* p, const dpll::Clause& c);
  void remove_pivot_from_lit_set(proof::Proof* p, Lit l);
  void build_lit_set(proof::Proof* p);
  bool lit_set_contained(proof::Proof* a, proof::Proof* b, Lit l,
                         proof::Proof* c);
  void rebuild(proof::Proof* root);
  void rebuild_chain(Chain* c);
  void do_log_proof(proof::Proof* p, int indent,
                    hsh::HashMap<proof::Proof*, int>& ids, int& counter);
  void log_lit(Lit l, bool pivot) const;

  AtomClassifier* classifier_;
  hsh::HashMap<proof::Proof*, proof::ProofLitSet> lit_sets_;
  hsh::HashMap<proof::Proof*, proof::Proof*> rewrite_;
  hsh::HashMap<proof::Proof*, proof::Proof*> raised_;
  hsh::HashMap<proof::Proof*, proof::Proof*> binary_;
  std::vector<Chain*> created_;
};

}  // namespace drvk::itp
