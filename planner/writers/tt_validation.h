#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "planner/model/env_object.h"
#include "planner/model/expression_simplifier.h"
#include "planner/model/numbers.h"

namespace vesko {

class Node;
class TimeTriggeredPlan;

namespace model {
class BasicTransformer;
class ProblemInstanceImpl;
struct SimulatedEffectImpl;
}  // namespace model

// One timed item of a plan replay: a condition to check over [start, end]
// (a point when both are equal), or an assignment (an effect, or a
// simulated effect computed from the state) at `start`.
struct Event {
  rational start;
  rational end;
  Node* expression = nullptr;  // the condition, or the assigned value
  Node* fluent = nullptr;      // the assigned fluent reference
  // The condition as the action states it, named in messages when binding
  // the step folded `expression` to a constant.
  Node* source = nullptr;
  std::shared_ptr<model::SimulatedEffectImpl> simulated_effect;
  bool start_included = true;  // the interval is closed on the left
  bool is_effect = false;
  bool is_contains = false;  // must hold once within [start, end]
};

// Whether `a` comes first in a replay: earlier start; at one start, a
// left-open interval first, then conditions before effects.
bool event_cmp(const Event& a, const Event& b);

// Ground fluent references to their current values.
using ValidationState = std::unordered_map<Node*, Node*>;

// The rational rounded to an integer, halves up.
rational round(const rational& x);
// The smallest integer not below `x`.
integer ceil(const rational& x);

// Fills `state` with the problem's initial values (assignments at time 0)
// and appends its timed effects and its conditions as events. A condition
// without a time is checked at 0; the end anchor stands for one time unit
// after `makespan` and the problem's timed effects. Times are rounded to
// `digits` decimals. Throws InvalidParameterError "Unsupported timing for
// expression: " for an effect at another time and InternalError
// "Unsupported contains with duration".
void fill_initial_state(const std::shared_ptr<model::ProblemInstanceImpl>& p,
                        rational makespan, unsigned long digits,
                        ValidationState& state, std::vector<Event>& events);

// The simplifier of a replay: replaces every node that is a key of
// `bindings` (after rebuilding it) by its image, then folds constants. A
// comparison whose own operand is the duration anchor accepts the duration
// within `tolerance` (a little more than 10^-5) of its bound; an assignment
// is read as an equality.
class DurSimplifier : public model::ExpressionSimplifier {
 public:
  using Bindings = std::unordered_map<Node*, Node*>;

  // `bindings` must outlive the simplifier; clear the memo after changing
  // it.
  DurSimplifier(Environment& env, const Bindings* bindings);
  ~DurSimplifier() override;

  Node* walk_equals(Node* e) const override;
  Node* walk_le(Node* e) const override;
  Node* walk_ge(Node* e) const override;
  Node* walk_assign(Node* e) const override;
  void do_memoize_value(Node* n, Node* v) const override;

 private:
  bool on_duration(Node* e) const;

  const Bindings* bindings_;
  rational tolerance_;
};

// Decides whether a time-triggered plan solves a problem. The problem is
// compiled once (flattened, quantifiers and uncertain durations removed,
// sets compiled away). Each step must start at 0 or later and give its
// action one value of each parameter's type; each plan is mapped into the
// compiled problem and replayed event by event against an exact state, each
// violation logged at DEBUG. For a problem read from PDDL, two steps must not
// interfere at one instant: neither may change there a fluent that the other
// reads or changes there.
class TTValidator : private EnvObject {
 public:
  // Throws what the compilers throw, and InternalError "Continuous change
  // is not supported!" or "Processes are not supported!".
  TTValidator(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> p);
  ~TTValidator() override;

  // True for a valid plan. Throws InvalidParameterError "Unable to simplify
  // to a constant! ..." when a condition or value does not fold, and
  // InternalError when a simulated effect returns too few values.
  bool check_validity(std::shared_ptr<TimeTriggeredPlan> plan) const;

 private:
  std::shared_ptr<model::ProblemInstanceImpl> problem_;
  std::vector<std::shared_ptr<model::BasicTransformer>> compilers_;
  bool no_moving_targets_ = false;
};

}  // namespace vesko
