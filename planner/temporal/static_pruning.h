#pragma once

#include <memory>

namespace vesko::model {
class ProblemInstanceImpl;
}

namespace vesko::tp {

// The problem without the actions that can never run: those with a timed
// condition on a boolean fluent that no action, simulated effect or timed
// problem assignment writes, and whose initial value makes the condition
// false. The relaxation never reaches such an action, so a search whose
// actions are the relaxation's reachable ones (the additive heuristics')
// expands and evaluates exactly as with them. Meant for the compiled
// problem, where a condition over an interval that may be empty is already
// gone from the variant in which it is empty. Returns `problem` itself when
// nothing goes.
std::shared_ptr<model::ProblemInstanceImpl> without_static_dead_actions(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem);

}  // namespace vesko::tp
