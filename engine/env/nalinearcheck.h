#pragma once

#include "engine/theory/na/linearcheck.h"

namespace drvk {

// The inner problem of the non-linear solver as an environment of its own.
na::LinearCheck* make_na_linear_check(TermManager* mgr);

}  // namespace drvk
