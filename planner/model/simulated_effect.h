#pragma once

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <vector>

namespace vesko {
class Node;
class SearchState;
}  // namespace vesko

namespace vesko::model {

// One simulated effect of an action: at the time point of `timing` the
// fluents of `fluents` take the values that `function` computes from the
// state, the map from ground fluent to value slot and the effect's
// argument list, one value per fluent in order.
struct SimulatedEffectImpl {
  using Function = std::function<std::vector<Node*>(
      const SearchState*, const std::unordered_map<Node*, std::size_t>&,
      const std::vector<Node*>&)>;

  Node* timing;
  std::vector<Node*> fluents;
  Function function;
};

// The time point at which the effect happens: the bound of its timing,
// which must be a point interval. Any other timing raises
// InvalidParameterError.
Node* time_point(const SimulatedEffectImpl& effect);

}  // namespace vesko::model
