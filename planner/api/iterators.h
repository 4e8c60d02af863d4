#pragma once

// Iterator boxes: a position in a container owned by some planner object and
// a plain pointer to that container. They hold no reference to the owner.

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "planner/model/numbers.h"
#include "planner/model/scopes.h"

namespace vesko {
struct POTStep;
struct TimeTriggeredStep;
namespace model {
class ParameterImpl;
}
}  // namespace vesko

namespace vesko::api {

// Actions, fluents, constants and instances: a table by name.
template <class T>
struct NameTableIter {
  using Table = std::map<std::string, std::shared_ptr<T>>;
  typename Table::const_iterator position;
  const Table* table;
};

// Parameters: the owner's vector, whose end is read at every step.
struct ParamIter {
  std::size_t position;
  const std::vector<std::shared_ptr<model::ParameterImpl>>* parameters;
};

// Expressions: the owner's set ordered by node id, whose end is read at
// every step.
struct ExprIter {
  std::size_t position;
  const model::ExpressionScope::Expressions* expressions;
};

// Time-triggered steps: the current start time, the position in its list,
// and the plan's map.
struct TTStepIter {
  using Steps =
      std::map<rational, std::vector<std::shared_ptr<TimeTriggeredStep>>>;
  Steps::const_iterator entry;
  std::size_t position;
  const Steps* steps;
};

// Partial-order steps: a hashed set of steps.
struct POTStepIter {
  using StepSet = std::unordered_set<std::shared_ptr<POTStep>>;
  StepSet::const_iterator position;
  const StepSet* steps;
};

template <class T>
NameTableIter<T>* make_name_table_iter(
    const std::map<std::string, std::shared_ptr<T>>& table) {
  return new NameTableIter<T>{table.begin(), &table};
}

}  // namespace vesko::api
