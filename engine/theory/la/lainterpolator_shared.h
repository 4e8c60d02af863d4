#pragma once

// Helpers the real and the integer parts of the interpolator share; only
// their two sources include this.

#include "engine/proofs/tclassifier.h"
#include "engine/terms/termmanager.h"

namespace drvk::la {

using TAC = itp::TheoryAtomClassifier;

inline bool b_colourable(int s) {
  return s == TAC::B_LOCAL || s == TAC::AB_COMMON;
}
inline bool a_colourable(int s) {
  return s == TAC::A_LOCAL || s == TAC::AB_COMMON;
}

// Keeps the term manager from simplifying the terms built in a scope, so
// sums keep the shape they are built in.
class NoSimplify {
 public:
  explicit NoSimplify(TermManager* m)
      : m_(m), saved_(m->simplification_enabled) {
    m_->simplification_enabled = false;
  }
  ~NoSimplify() { m_->simplification_enabled = saved_; }
  NoSimplify(const NoSimplify&) = delete;
  NoSimplify& operator=(const NoSimplify&) = delete;

 private:
  TermManager* m_;
  bool saved_;
};

}  // namespace drvk::la
