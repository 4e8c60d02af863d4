#pragma once

#include "engine/config/configurationsetter.h"

namespace drvk {

// Makes the results that SMT-LIB leaves unspecified unconstrained, where
// the engine's defaults fix them: fp.min and fp.max of opposite zeros, and
// fp.to_ubv and fp.to_sbv out of range. Set before the user's options, so
// that these still override.
inline void set_smtlib_semantics(ConfigurationSetter& setter) {
  setter.set_option("theory.fp.minmax_zero_mode", "4", 0);
  setter.set_option("theory.fp.to_bv_overflow_mode", "1", 0);
}

}  // namespace drvk
