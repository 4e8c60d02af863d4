/*
 * Finds when a simulated effect happens by checking the shape of its timing node before unwrapping
 * it.
 */
#include "planner/model/simulated_effect.h"

#include "planner/model/errors.h"
#include "planner/model/expression_payload.h"
#include "planner/model/node.h"

namespace vesko::model {

Node* time_point(const SimulatedEffectImpl& effect) {
  const Node* t = effect.timing;
  // Order matters: the null and kind tests must pass before the payload is read as an
  // IntervalPayload.
  const bool point =
      t != nullptr && node_kind(t) == kInterval && t->arity() == 1 &&
      static_cast<const IntervalPayload*>(t->payload())->left_closed() &&
      static_cast<const IntervalPayload*>(t->payload())->right_closed();
  if (!point)
    throw InvalidParameterError()
        << "The timing of a simulated effect must be a point interval";
  return t->child(0);
}

}  // namespace vesko::model
