/*
 * Reads the weight option on request and forwards evaluation to the host callback, throwing when
 * none is set.
 */
#include "planner/search/heuristic.h"

#include "planner/model/configuration.h"
#include "planner/model/environment.h"

namespace vesko {

double Heuristic::weight() const {
  return env_.configuration().get_float_value("weight");
}

double HCustom::operator()(const SearchState& state) {
  if (!callback_) throw std::bad_function_call();
  return callback_(&state, interpretation_);
}

}  // namespace vesko
