#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/proofs/interpolator.h"
#include "engine/terms/hashmap.h"
#include "engine/theory/fp/fpicproof.h"
#include "engine/theory/theorylit.h"
#include "engine/utils/exception.h"

namespace drvk {
class Term_;
class TermManager;
namespace itp {
class TheoryAtomClassifier;
}
}  // namespace drvk

namespace drvk::fp {

// Craig interpolants of interval proofs: hypotheses, lemmas and bounds get
// their colours from the classifier, then a labelled interpolation system
// (McMillan, symmetric or inverse McMillan) gives every node its partial
// interpolant. With `inline_eqs`, inlining the hypotheses' equalities is
// tried first.
class FpIntervalInterpolator {
 public:
  // The equality inlining and the algorithm that "theory.fp.interpolation_mode"
  // `mode` selects.
  static bool inlines_equalities(int mode) { return mode % 2 == 0; }
  static itp::Interpolator::Algorithm algorithm_of(int mode) {
    return static_cast<itp::Interpolator::Algorithm>(
        mode == 2 || mode == 3 ? 1 : (mode == 4 || mode == 5 ? 2 : 0));
  }

  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  FpIntervalInterpolator(TermManager* mgr, bool inline_eqs,
                         itp::Interpolator::Algorithm algorithm);
  FpIntervalInterpolator(const FpIntervalInterpolator&) = delete;
  FpIntervalInterpolator& operator=(const FpIntervalInterpolator&) = delete;

  // A formula over shared symbols that the proof's A hypotheses imply and
  // that contradicts its B hypotheses; throws error when there is none.
  const Term_* get_interpolant(itp::TheoryAtomClassifier* classifier,
                               FpIntervalProof* proof);
  const Term_* do_get_interpolant(FpIntervalProof* proof, bool try_eqs = true);
  // The interpolant by inlining equalities of the proof's hypotheses (and
  // the literals given for either side), or null.
  const Term_* get_eq_interpolant(
      FpIntervalProof* proof, const std::vector<TheoryLit>* more_a = nullptr,
      const std::vector<TheoryLit>* more_b = nullptr);
  void assign_colors(FpIntervalProof* proof);

  int color(TheoryLit l) const;
  int color(const FpBoundLit& l) const;
  int color(const FpIntervalProof* p) const;

  // Diagnostics, called by hand after get_interpolant: the queries
  // "a_impl_itp_<n>.smt2" (A and not itp) and "b_and__itp_<n>.smt2"
  // (B and itp), both unsat for a valid interpolant; and the proof's
  // interpolation problem as an API-call script.
  void debug_dump_interpolation_check(FpIntervalProof* proof,
                                      const Term_* itp);
  void debug_dump_interpolation_query(FpIntervalProof* proof,
                                      const char* filename);

 private:
  struct BoundKey {
    const Term_* var;
    const Term_* value;
    bool operator==(const BoundKey& o) const {
      return var == o.var && value == o.value;
    }
    std::size_t hash() const {
      return reinterpret_cast<std::uintptr_t>(var) * 31 +
             reinterpret_cast<std::uintptr_t>(value);
    }
  };

  const Term_* get_rounding_interpolant(FpIntervalSymbolicRounding* s);
  // Whether `t` is one of the four rounding-mode constants.
  bool is_rounding_constant(const Term_* t) const;
  void handle_hyp(FpIntervalHyp* h);
  void handle_lemma(FpIntervalLemma* l);
  void handle_res(FpIntervalRes* r);
  const Term_* find_in_cache(const FpIntervalProof* p) const;
  void store_in_cache(const FpIntervalProof* p, const Term_* t);
  const Term_* term_of(TheoryLit l) const;
  int project(int c, bool for_proof) const;
  // The nodes other than resolutions, depth first, each once.
  std::vector<FpIntervalProof*> leaves(FpIntervalProof* proof);
  std::vector<FpIntervalHyp*> hypotheses(FpIntervalProof* proof);

  TermManager* mgr;
  bool inline_eqs;
  itp::Interpolator::Algorithm algorithm;
  itp::TheoryAtomClassifier* classifier = nullptr;
  hsh::HashMap<const FpIntervalProof*, const Term_*> cache;
  std::vector<FpIntervalProof*> to_process;
  hsh::HashMap<const Term_*, int> lit_colors;
  hsh::HashMap<BoundKey, int, Hasher<BoundKey>> bound_colors;
  hsh::HashMap<const FpIntervalProof*, int> proof_colors;
  std::vector<const Term_*> rounding_eqs;
};

}  // namespace drvk::fp
