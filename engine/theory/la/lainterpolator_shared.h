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

}  // namespace drvk::la
