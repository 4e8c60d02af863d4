#pragma once

#include <string>

#include "engine/proofs/interpolator.h"
#include "engine/utils/exception.h"

namespace drvk {
class Term_;
class TermManager;
namespace itp {
class TheoryAtomClassifier;
}
}  // namespace drvk

namespace drvk::fp {

class FpBvProof;

// Interpolants of the lazy floating-point solver's conflicts, which are
// plain lists of literals: by inlining equalities when allowed, otherwise
// by refuting the literals again with an interval solver of its own, whose
// proof it interpolates.
class FpLazyBvInterpolator {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  FpLazyBvInterpolator(TermManager* mgr, bool inline_eqs,
                       itp::Interpolator::Algorithm algorithm);

  const Term_* get_interpolant(itp::TheoryAtomClassifier* c, FpBvProof* p);
  // The interpolant by inlining equalities, or null.
  const Term_* get_eq_interpolant(FpBvProof* p);
  // The interpolant of a fresh interval solver's proof; throws error when
  // that solver finds the literals satisfiable or gives no interpolant.
  const Term_* get_interval_interpolant(FpBvProof* p);

 private:
  TermManager* mgr_;
  bool inline_eqs_;
  itp::Interpolator::Algorithm algorithm_;
  itp::TheoryAtomClassifier* classifier_ = nullptr;
};

}  // namespace drvk::fp
