#pragma once

// Helpers shared by the time-triggered and the partial-order plan groups.

#include <memory>
#include <string>

#include "planner/api/handles.h"
#include "planner/model/numbers.h"

namespace vesko::api {

// "n" or "n/d".
inline char* rational_text(const rational& value) {
  return copy_text(value.str());
}

// The step's object as a new handle; "nothing" for a step without one.
template <class Step>
vesko_instance instance_of(const Step& step) {
  if (step.instance == nullptr) return vesko_instance{nullptr};
  return make_box<vesko_instance>(step.instance);
}

// The parameter at `index`; the error handle with a text past the end.
template <class Step>
vesko_expr parameter_of(const Step& step, unsigned int index) {
  if (index >= step.parameters.size()) {
    InvalidParameterError err;
    err << "Parameter " << index << " requested of a step with "
        << step.parameters.size() << " parameters";
    throw err;
  }
  return vesko_expr{step.parameters[index]};
}

}  // namespace vesko::api
