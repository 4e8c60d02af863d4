// Group 15 of the C interface: the records lent to call-backs, their access
// functions, the call-back adaptors and simulated effects.

#include "planner/api/callbacks.h"

#include <memory>
#include <vector>

#include "planner/api/handles.h"
#include "planner/model/errors.h"
#include "planner/search/search_state.h"
#include "vesko/api/vesko"

namespace vesko::api {

// The null check happens once, when the adaptor is made. user_data is captured as a bare pointer,
// so whatever it points to must outlive the returned function.
HeuristicFunction make_heuristic_adaptor(CHeuristic function, void* user_data) {
  if (function == nullptr)
    throw InvalidParameterError("The heuristic function must not be null");
  return [function, user_data](
             const SearchState* state,
             const std::unordered_map<Node*, std::size_t>& interpretation) {
    // The handles carry non-const pointers, hence the casts. They point to the caller's own
    // objects and are meant for the duration of this call.
    return function(vesko_classical_state{const_cast<SearchState*>(state)},
                    vesko_interpretation{const_cast<void*>(
                        static_cast<const void*>(&interpretation))},
                    user_data);
  };
}

model::SimulatedEffectImpl::Function make_simulated_effect_adaptor(
    CSimulatedEffect function, void* user_data) {
  if (function == nullptr)
    throw InvalidParameterError(
        "The simulated effect function must not be null");
  return [function, user_data](
             const SearchState* state,
             const std::unordered_map<Node*, std::size_t>& interpretation,
             const std::vector<Node*>& args) {
    // The call-back delivers its values by appending to this local vector through the last handle.
    // That handle dangles once the call returns, so it must not be kept. args uses the same handle
    // type but is the caller's const vector, to be read only.
    std::vector<Node*> result;
    function(vesko_classical_state{const_cast<SearchState*>(state)},
             vesko_interpretation{
                 const_cast<void*>(static_cast<const void*>(&interpretation))},
             vesko_vector_expr{const_cast<std::vector<Node*>*>(&args)},
             vesko_vector_expr{&result}, user_data);
    return result;
  };
}

}  // namespace vesko::api

using vesko::api::guarded;
using vesko::api::TO_CXX_PTR;

extern "C" {

int vesko_vector_add_expr(vesko_vector_expr vector, vesko_expr expr) {
  return guarded(-1, [&] {
    vesko::Node* node = TO_CXX_PTR(expr);
    static_cast<std::vector<vesko::Node*>*>(vector.repr)->push_back(node);
    return 0;
  });
}

vesko_expr vesko_vector_get_expr(vesko_vector_expr vector, unsigned int index) {
  return guarded(vesko_expr{nullptr}, [&] {
    // at() checks the index, so one past the end throws inside the guarded call instead of reading
    // beyond the elements.
    return vesko_expr{
        static_cast<std::vector<vesko::Node*>*>(vector.repr)->at(index)};
  });
}

vesko_expr vesko_state_get_value(vesko_classical_state state,
                                 vesko_interpretation interpretation,
                                 vesko_expr fluent) {
  return guarded(vesko_expr{nullptr}, [&]() -> vesko_expr {
    vesko::Node* node = TO_CXX_PTR(fluent);
    if (state.repr == nullptr || interpretation.repr == nullptr)
      throw vesko::InvalidParameterError(
          "The state and the interpretation must not be null");
    // Reverses the cast made in the adaptors above. Nothing checks the type behind the void
    // pointer, so the handle must be one that points to such a map.
    const auto& slots =
        *static_cast<const vesko::Interpretation*>(interpretation.repr);
    return vesko_expr{
        static_cast<const vesko::SearchState*>(state.repr)->value(slots, node)};
  });
}

vesko_simulated_effect vesko_simulated_effect_new(
    vesko_expr timing, vesko_expr* fluents, int fluent_count,
    void (*function)(vesko_classical_state, vesko_interpretation,
                     vesko_vector_expr, vesko_vector_expr, void*),
    void* user_data) {
  return guarded(vesko_simulated_effect{nullptr}, [&] {
    std::vector<vesko::Node*> nodes =
        vesko::api::to_nodes(fluents, fluent_count);
    vesko::Node* time = TO_CXX_PTR(timing);
    // A null function makes the adaptor throw while the effect is being built, before make_box
    // runs, so no handle is created for it.
    auto effect = std::make_shared<vesko::model::SimulatedEffectImpl>(
        vesko::model::SimulatedEffectImpl{
            time, std::move(nodes),
            vesko::api::make_simulated_effect_adaptor(function, user_data)});
    return vesko::api::make_box<vesko_simulated_effect>(effect);
  });
}

int vesko_simulated_effect_destroy(vesko_simulated_effect effect) {
  // The type named here must stay the same as the one boxed in vesko_simulated_effect_new.
  return vesko::api::destroy_box<vesko::model::SimulatedEffectImpl>(
      effect.repr);
}

}  // extern "C"
