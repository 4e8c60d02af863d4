#pragma once

#include <vector>

#include "engine/preprocessing/stdtermsimplifier.h"

namespace drvk::termsimpl {

// Whether `t` is a literal value: a numeral, `true` or `false`, a
// rounding-mode constant, or a constant array of a value.
bool is_value(const TermManager* mgr, const Term_* t);

}  // namespace drvk::termsimpl
