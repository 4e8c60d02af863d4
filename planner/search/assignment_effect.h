#pragma once

#include <memory>
#include <vector>

#include "planner/model/node.h"

namespace vesko {

namespace model {
class ActionImpl;
class ExpressionFactory;
class FluentImpl;
}  // namespace model

namespace search {

// One assignment in normal form: at `time` the reference of `fluent` over
// `arguments` takes `value`.
struct AssignmentEffect {
  Node* time;
  std::shared_ptr<model::FluentImpl> fluent;
  Node* value;
  std::shared_ptr<model::ActionImpl> action;
  std::vector<Node*> arguments;
};

// The record of an assignment effect, bare (time: the start anchor) or
// timed over a point; empty for any other expression and for an
// assignment of the duration. Throws InternalError "Found an effect over a
// non-punctual interval" and "Found an unknown effect kind: ".
std::shared_ptr<AssignmentEffect> effect_of(
    model::ExpressionFactory& factory, Node* e,
    std::shared_ptr<model::ActionImpl> action);

// The negation normal form of a boolean expression: negations pushed down
// to the literals through and, or, not, imply and iff.
Node* negation_normal_form(model::ExpressionFactory& factory, Node* e);

}  // namespace search
}  // namespace vesko
