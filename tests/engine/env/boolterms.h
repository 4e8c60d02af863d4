#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/terms/termmanager.h"

namespace drvk::envtest {

// Boolean constants p0..p(n-1) of `mgr`.
std::vector<const Term_*> make_vars(TermManager& mgr, int n,
                                    const std::string& prefix = "p");

// A random formula of the connectives over `vars`, at most `depth` deep,
// reusing earlier subformulas now and then so that some are shared.
const Term_* random_formula(TermManager& mgr,
                            const std::vector<const Term_*>& vars, int depth,
                            std::mt19937& rng);

// The truth value of a formula over `vars` under bit i of `assignment`.
bool eval(const TermManager& mgr, const Term_* f,
          const std::vector<const Term_*>& vars, std::uint64_t assignment);

// Whether some assignment of `vars` satisfies every formula.
bool brute_force_sat(const TermManager& mgr,
                     const std::vector<const Term_*>& formulas,
                     const std::vector<const Term_*>& vars);

// SMT-LIB 2 text of a Boolean formula over constants.
std::string to_smt2(const TermManager& mgr, const Term_* f);

}  // namespace drvk::envtest
