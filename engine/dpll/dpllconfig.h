#pragma once

#include "engine/config/configuration.h"

namespace drvk::dpll {

// The configuration sections the SAT engine reads: its own DPLL section and,
// through the section's back pointer, the whole record.
using DpllConfig = Configuration::Dpll;
using EnvConfig = Configuration;

}  // namespace drvk::dpll
