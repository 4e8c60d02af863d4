#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/proofs/tclassifier.h"
#include "engine/theory/theorylit.h"
#include "engine/utils/exception.h"
#include "engine/utils/logger.h"

namespace drvk {
class Term_;
class TermManager;
namespace proof {
class Proof;
}
namespace itp {
class EqItpMap;
}  // namespace itp

namespace bv::lazy {

class AtomMap;
class BvProof;
class BitInterpolator;
class EqSubstInterpolator;
class LiaInterpolator;

// The literals of a conflict sorted into side A and side B: common atoms go
// to B; an atom on neither side raises "Bad classification for lit ...".
void partition_conflict(TermManager* mgr, itp::TheoryAtomClassifier* c,
                        const BvProof* p, std::vector<TheoryLit>& a_lits,
                        std::vector<TheoryLit>& b_lits, Logger* logger);

// The theory interpolant of a conflict of the lazy bit-vector solver: tries
// its methods in the order of its mode, the first term wins.
//   0: equality substitution, LIA encoding, bit-level
//   1: LIA encoding, equality substitution, bit-level
//   2: equality substitution, bit-level
//   3: LIA encoding, bit-level
//   4 (and above): bit-level
class Interpolator {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };
  using Mode = std::uint32_t;

  // The mode for a value of "theory.bv.interpolation_mode".
  static Mode mode_of_option(int value);

  Interpolator(TermManager* mgr, const AtomMap* atoms, Mode mode,
               bool proof_simplification);
  Interpolator(const Interpolator&) = delete;
  Interpolator& operator=(const Interpolator&) = delete;
  ~Interpolator();

  void set_logger(Logger* l);
  Mode get_mode() const { return mode_; }
  bool has_lia() const { return lia_ != nullptr; }
  bool has_eq_subst() const { return eq_subst_ != nullptr; }

  const Term_* get_interpolant(itp::TheoryAtomClassifier* c, BvProof* p);
  // A new conflict with every AB-mixed equality of `m` replaced by its two
  // halves; the second proof is always null.
  std::pair<proof::Proof*, proof::Proof*> split_mixed_proof(
      itp::TheoryAtomClassifier* c, BvProof* p, itp::EqItpMap& m);

  // Debug output, called by hand: "itp_query.N.smt" (an SMT-LIB 2 script
  // asking for the interpolant of the conflict), and "a_implies_itp.N.smt"
  // with "b_and_itp.N.smt", both unsat exactly when `itp` interpolates it.
  void dump_interpolation_problem(itp::TheoryAtomClassifier* c, BvProof* p);
  void dump_interpolation_check(itp::TheoryAtomClassifier* c, BvProof* p,
                                const Term_* itp);

 private:
  TermManager* mgr_;
  BitInterpolator* bit_;
  LiaInterpolator* lia_ = nullptr;
  EqSubstInterpolator* eq_subst_ = nullptr;
  Logger own_logger_;
  Logger* logger_ = nullptr;
  Mode mode_;
};

// The error for a conflict literal that the classifier puts on neither
// side: "Bad classification for lit ...".
Interpolator::error bad_classification(TermManager* mgr, TheoryLit l,
                                       itp::TheoryAtomClassifier::status s);
// The literal as a term: its atom, under a negation when negative.
const Term_* literal_term(TermManager* mgr, TheoryLit l);
// Whether a message of `level` in section "BV" reaches `l`.
bool itp_log_on(Logger* l, int level);

}  // namespace bv::lazy
}  // namespace drvk
