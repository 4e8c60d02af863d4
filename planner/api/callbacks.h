#pragma once

// Adaptors that turn a C call-back and its user data into the planner's
// call-back objects. The two words are kept inside the std::function.

#include <cstddef>
#include <functional>
#include <unordered_map>

#include "planner/model/simulated_effect.h"
#include "vesko/api/vesko"

namespace vesko::api {

using HeuristicFunction = std::function<double(
    const SearchState*, const std::unordered_map<Node*, std::size_t>&)>;

using CHeuristic = double (*)(vesko_classical_state, vesko_interpretation,
                              void*);
using CSimulatedEffect = void (*)(vesko_classical_state, vesko_interpretation,
                                  vesko_vector_expr, vesko_vector_expr, void*);

// Both refuse a null function with InvalidParameterError.
HeuristicFunction make_heuristic_adaptor(CHeuristic function, void* user_data);
model::SimulatedEffectImpl::Function make_simulated_effect_adaptor(
    CSimulatedEffect function, void* user_data);

}  // namespace vesko::api
