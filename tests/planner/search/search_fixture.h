/*
 * Splits a parsed ground problem into initial values, goals, landmarks, start conditions and
 * steps, then answers questions about plans by simulating states. The simulation rests on
 * evaluating an expression in a state: applying a step uses it, replaying a plan chains steps, and
 * both the check of a partial-order plan and the breadth-first search build on these. After
 * construction the checker's members are only read, so one checker can serve several queries. Two
 * free helpers turn ANML text into a problem and a file into a string.
 */
#pragma once

// Ground ANML problems for the search tests, and a checker of their own:
// states are maps from fluent reference to value, expressions are evaluated
// by substitution and simplification, and actions are instantaneous (every
// condition before the step, start effects then end effects).

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_simplifier.h"
#include "planner/model/expression_substituter.h"
#include "planner/model/fluent.h"
#include "planner/model/problem_instance.h"
#include "planner/model/types.h"
#include "planner/parsers/anmlparser.h"
#include "planner/plans/partial_order_temporal_plan.h"

namespace vesko::testing {

using WorldState = std::map<Node*, Node*>;

class GroundChecker {
 public:
  // Members initialize in declaration order, and `p` has been moved from by the time `env_` is
  // set, so `env_` reads `problem_`, which must stay declared before it.
  explicit GroundChecker(std::shared_ptr<model::ProblemInstanceImpl> p)
      : problem_(std::move(p)),
        env_(problem_->env()),
        f_(env_.expression_factory()) {
    for (Node* e : problem_->expressions()) {
      Node* body = e;
      Node* time = nullptr;
      if (f_.is_temporal_expression(e)) {
        time = e->child(0);
        body = e->child(1);
      }
      // An assignment counts as an initial value whatever its time, and a later one to the same
      // fluent replaces the earlier. Anything that is neither an assignment, a goal at the end
      // point nor a landmark, including an expression without a time, becomes a start condition.
      if (f_.is_assign(body)) {
        initial_[body->child(0)] = body->child(1);
      } else if (time != nullptr && f_.is_point_interval(time) &&
                 f_.is_end_anchor(time->child(0))) {
        goals_.push_back(body);
      } else if (time != nullptr && f_.is_contains(time)) {
        landmarks_.push_back(body);
      } else {
        start_conditions_.push_back(body);
      }
    }
    for (auto& [name, a] : problem_->actions()) {
      Step s{a, {}, {}, {}};
      for (Node* e : a->expressions()) {
        Node* body = e;
        Node* time = nullptr;
        if (f_.is_temporal_expression(e)) {
          time = e->child(0);
          body = e->child(1);
        }
        bool duration = (f_.is_assign(body) || f_.is_equals(body)) &&
                        f_.is_duration_anchor(body->child(0));
        // Steps take no time here, so a constraint that fixes the duration is neither a condition
        // nor an effect.
        if (duration) continue;
        if (f_.is_assign(body)) {
          bool at_end = time != nullptr && f_.is_end_anchor(time->child(0));
          (at_end ? s.end : s.start).push_back(body);
        } else {
          s.conditions.push_back(body);
        }
      }
      steps_.push_back(s);
    }
  }

  // Replaces the fluents found in `state` by their values and folds the result.
  Node* eval(const WorldState& state, Node* e) const {
    model::ExpressionSubstituter::NodeMap m(state.begin(), state.end());
    model::ExpressionSubstituter sub(env_, m, {}, false);
    model::ExpressionSimplifier simplify(env_);
    return simplify(sub(e));
  }
  bool holds(const WorldState& state, Node* e) const {
    // Compares node pointers, so it relies on the factory returning one node per constant. An
    // expression that does not fold to true counts as not holding.
    return eval(state, e) == f_.make_boolean_constant(true);
  }

  WorldState initial() const {
    WorldState s;
    // Folding the value first stores a constant node, so that equal states have equal maps.
    for (auto& [k, v] : initial_) s[k] = eval({}, v);
    return s;
  }
  bool goal(const WorldState& s) const {
    for (Node* g : goals_)
      if (!holds(s, g)) return false;
    return true;
  }

  struct Step {
    std::shared_ptr<model::ActionImpl> action;
    std::vector<Node*> conditions, start, end;
  };
  const std::vector<Step>& steps() const { return steps_; }
  const std::vector<Node*>& goal_expressions() const { return goals_; }

  // The successor, or false when a condition fails or a value leaves its
  // integer bounds.
  bool apply(const Step& s, const WorldState& in, WorldState& out) const {
    for (Node* c : s.conditions)
      if (!holds(in, c)) return false;
    // From here on a bounds failure leaves `out` equal to `in`, while a failed condition leaves it
    // untouched.
    out = in;
    WorldState after = in;
    for (const auto* list : {&s.start, &s.end})
      for (Node* e : *list) {
        Node* target = e->child(0);
        std::vector<Node*> args;
        // Arguments and values are read from `in`, never from `after`, so effects don't see each
        // other. With x = 3, a start effect x := x + 1 and an end effect x := x + 2 give 5, not 6:
        // the end effect overwrites the 4.
        for (Node* a : *target) args.push_back(eval(in, a));
        Node* ref = f_.make_fluent_reference(
            f_.get_fluent_from_reference(target), args);
        Node* v = eval(in, e->child(1));
        auto type = f_.get_fluent_from_reference(target)->type();
        if (type->is_integer() && !in_bounds(v, type)) return false;
        after[ref] = v;
      }
    out = after;
    return true;
  }

  // Every landmark holds somewhere on the path from `s`, every start
  // condition holds in the initial state.
  bool replay(
      const std::vector<std::shared_ptr<model::ActionImpl>>& plan) const {
    WorldState s = initial();
    for (Node* c : start_conditions_)
      if (!holds(s, c)) return false;
    std::vector<bool> met(landmarks_.size());
    auto mark = [&] {
      for (std::size_t i = 0; i < landmarks_.size(); ++i)
        if (holds(s, landmarks_[i])) met[i] = true;
    };
    // A landmark that already holds in the initial state counts as met. The lambda reads `s` by
    // reference, so each later call must follow the assignment to `s`.
    mark();
    for (const auto& a : plan) {
      const Step* step = nullptr;
      for (const Step& st : steps_)
        if (st.action == a) step = &st;
      // Actions are matched by pointer, so a plan must use the action objects of this checker's
      // own problem.
      if (step == nullptr) return false;
      WorldState next;
      if (!apply(*step, s, next)) return false;
      s = next;
      mark();
    }
    return goal(s) &&
           std::all_of(met.begin(), met.end(), [](bool b) { return b; });
  }

  // Every order of the steps that respects the precedences replays to the
  // goal (at most `limit` orders are tried).
  bool valid(const POTPlan& plan, int limit = 2000) const {
    std::vector<POTPlan::StepPtr> steps = plan.ordered_steps();
    std::vector<std::shared_ptr<model::ActionImpl>> order;
    std::vector<bool> done(steps.size());
    int tried = 0;
    bool ok = true;
    // Backtracking over topological orders: a step may come next once all its predecessors are
    // done. The first order that fails to replay ends the search.
    std::function<void()> extend = [&] {
      if (!ok || tried >= limit) return;
      if (order.size() == steps.size()) {
        ++tried;
        ok = replay(order);
        return;
      }
      for (std::size_t i = 0; i < steps.size(); ++i) {
        if (done[i]) continue;
        bool ready = true;
        for (const auto& p : plan.predecessors(steps[i]))
          for (std::size_t j = 0; j < steps.size(); ++j)
            if (steps[j] == p && !done[j]) ready = false;
        if (!ready) continue;
        done[i] = true;
        order.push_back(steps[i]->action);
        extend();
        order.pop_back();
        done[i] = false;
      }
    };
    extend();
    // Precedences with a cycle complete no order, so `tried` stays 0 and the plan is rejected. An
    // empty plan has one order, the empty one.
    return ok && tried > 0;
  }

  // The length of a shortest plan by breadth-first search, or -1.
  int shortest_plan(std::size_t max_states = 200000) const {
    WorldState s0 = initial();
    for (Node* c : start_conditions_)
      if (!holds(s0, c)) return -1;
    // Landmarks depend on the path taken, which a search that merges equal states would lose.
    if (!landmarks_.empty()) return -2;  // not searched here
    std::map<WorldState, int> seen{{s0, 0}};
    std::deque<WorldState> queue{s0};
    // Reaching `max_states` also ends in -1, so -1 alone does not prove that no plan exists.
    while (!queue.empty() && seen.size() < max_states) {
      WorldState s = queue.front();
      queue.pop_front();
      int d = seen[s];
      // The queue yields states in order of depth, so the first goal state taken out has the least
      // number of steps.
      if (goal(s)) return d;
      for (const Step& st : steps_) {
        WorldState n;
        if (apply(st, s, n) && seen.emplace(n, d + 1).second)
          queue.push_back(n);
      }
    }
    return -1;
  }

 private:
  bool in_bounds(Node* v, const std::shared_ptr<model::TypeBase>& type) const;

  std::shared_ptr<model::ProblemInstanceImpl> problem_;
  Environment& env_;
  model::ExpressionFactory& f_;
  std::map<Node*, Node*> initial_;
  std::vector<Node*> goals_, landmarks_, start_conditions_;
  std::vector<Step> steps_;
};

// Bounds are inclusive and a missing one does not limit: with bounds 0 and 5, 5 passes and 6
// fails. The cast needs an integer type, which the caller checks first.
inline bool GroundChecker::in_bounds(
    Node* v, const std::shared_ptr<model::TypeBase>& type) const {
  const auto& t = static_cast<const model::IntegerTypeBase&>(*type);
  // Compared as rationals, since a folded value may be a rational constant.
  rational q = f_.is_integer_constant(v) ? rational(f_.get_integer_constant(v))
                                         : f_.get_rational_constant(v);
  return !(t.has_lower_bound() && q < rational(t.lower_bound())) &&
         !(t.has_upper_bound() && q > rational(t.upper_bound()));
}

inline std::shared_ptr<model::ProblemInstanceImpl> parse_anml(
    Environment& env, const std::string& text) {
  std::istringstream in(text);
  AnmlParser parser(env);
  return parser.parse(in);
}

// A path that can't be opened gives an empty string, not an error.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace vesko::testing
