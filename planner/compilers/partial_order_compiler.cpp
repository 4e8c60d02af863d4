/*
 * Compiles durative actions so that the order of their start-anchored and end-anchored points no
 * longer depends on the duration chosen. `compile` first gathers an action's anchor offsets and
 * duration constraints from its statements and simulated effects, then walks the duration upward
 * from its lower bound, stopping at durations where an end point meets a start point. Those stops
 * and the open ranges between them become variants, recorded in the old-to-new and new-to-old
 * tables along with their costs. `check` runs the same path with `make` false, so it raises errors
 * but leaves tables and output alone.
 */
#include "planner/compilers/partial_order_compiler.h"

#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "planner/compilers/problem_parts.h"
#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_free_vars.h"
#include "planner/model/expression_simplifier.h"
#include "planner/model/expression_substituter.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/problem_instance.h"
#include "planner/model/simulated_effect.h"
#include "planner/timing/timing.h"

namespace vesko::model {

PartialOrderCompiler::~PartialOrderCompiler() = default;

void PartialOrderCompiler::do_computation() {
  compile(input_actions(), true);
}

void PartialOrderCompiler::check(
    const std::vector<std::shared_ptr<ActionImpl>>& actions) {
  compile(actions, false);
}

void PartialOrderCompiler::compile(
    const std::vector<std::shared_ptr<ActionImpl>>& input, bool make) {
  const ProblemInstanceImpl& p = *input_problem_;
  Environment& env = p.env();
  ExpressionFactory& f = env.expression_factory();
  ModelFactory& mf = *env.model_factory();
  require_flat(p, "This phase can be only applied to flattened models!");
  if (make) reserve_names(p);
  auto [fluents, constants, instances, user_types, costs, metrics] =
      problem_parts(p, "Multiple MINIMIZE_ACTION_COST metrics");
  // Costs keyed by the output actions, carried over or made, since the input metric knows the
  // input actions alone.
  std::unordered_map<std::shared_ptr<ActionImpl>, Node*> new_costs;

  ExpressionSimplifier simplify(env);
  CheckContainsWalker has_start(env, kStartAnchor);
  CheckContainsWalker has_end(env, kEndAnchor);
  CheckContainsWalker has_duration(env, kDurationAnchor);
  Node* start = f.make_start_anchor();
  Node* end = f.make_end_anchor();
  Node* dur = f.make_duration_anchor();
  auto r = [&](const rational& v) { return f.make_rational_constant(v); };
  // Reads a numeric node as a rational. An integer constant is widened, so integer and rational
  // offsets compare alike.
  auto value = [&](Node* e) {
    if (f.is_rational_constant(e)) return f.get_rational_constant(e);
    return rational(f.get_integer_constant(e));
  };
  // Tells whether bounds leave some duration. With both values 5, the single duration 5 remains if
  // both sides are closed, and nothing remains if either is strict. Without an upper bound there
  // is nothing to contradict.
  auto admitted = [](const DurationBounds& b) {
    return !b.has_upper || b.lower.value < b.upper.value ||
           (b.lower.value == b.upper.value && !b.lower.strict &&
            !b.upper.strict);
  };
  std::vector<std::shared_ptr<ActionImpl>> actions;
  // Putting 0 for both anchors leaves the bare offset of a time point: `end - 2` becomes `0 - 2`,
  // which simplifies to -2.
  ExpressionSubstituter zero(env, {{start, r(0)}, {end, r(0)}}, {}, false);

  // Actions share their intervals: each is simplified, and its bounds'
  // offsets found and read, once.
  struct Bound {
    Node* point;
    Node* offset;  // at a start or end anchor, else null
    bool at_start;
    bool zero;    // the offset is zero
    bool number;  // the offset is a number
  };
  struct IntervalFacts {
    Node* interval;
    std::vector<Bound> bounds;
  };
  std::unordered_map<Node*, IntervalFacts> intervals;
  // Looks an interval up by its unsimplified node and fills the entry on first sight. The returned
  // reference survives later insertions, because an unordered_map does not move its elements when
  // it rehashes.
  auto facts = [&](Node* raw) -> const IntervalFacts& {
    auto [it, fresh] = intervals.try_emplace(raw);
    IntervalFacts& k = it->second;
    if (!fresh) return k;
    k.interval = simplify(raw);
    for (Node* t : *k.interval) {
      const bool at_start = has_start(t);
      Node* offset =
          at_start || has_end(t) ? simplify(zero(t)) : nullptr;
      const bool number = offset != nullptr &&
                          (f.is_rational_constant(offset) ||
                           f.is_integer_constant(offset));
      k.bounds.push_back({t, offset, at_start,
                          offset != nullptr && f.is_zero(offset), number});
    }
    return k;
  };

  // A check without costs to look up needs no steps of the durations.
  const bool stepping = make || costs != nullptr;
  // One action's offsets and constraints, kept from action to action.
  std::set<rational> start_offsets;
  // The offsets from the start as read, taken into the set only for an
  // action that is not carried over.
  std::vector<Node*> start_offset_nodes;
  std::vector<Node*> end_points;
  std::vector<Node*> constraints;
  // The statements that gave the duration constraints; variants replace
  // them by their own constraint. A check without steps makes none.
  std::unordered_set<Node*> constraint_sources;
  for (const auto& a : input) {
    // The action's entry in the tables, made once it is stepped: an action
    // carried over without one is listed nowhere. A check makes none.
    Variants* variants = nullptr;
    // Looks up the action's cost and throws when the metric has none for it. `costs` needs the
    // init capture because C++17 lambdas cannot capture a structured binding by name.
    auto cost_of = [&, &costs = costs]() -> Node* {
      auto found = costs->costs.find(a);
      if (found == costs->costs.end())
        throw InternalError("The following action does not have a cost: ")
            << a->name();
      return found->second;
    };
    // Passes the action on as the same object, mapped to itself under the condition `true` if it
    // already has a table entry. A check calls `cost_of` just for the error it may throw.
    auto carry_over = [&, &costs = costs] {
      if (!make) {
        if (costs != nullptr) cost_of();
        return;
      }
      actions.push_back(a);
      Node* yes = f.make_boolean_constant(true);
      if (variants != nullptr) {
        new_to_old_.emplace(a, a);
        variants->emplace_back(a, yes);
      }
      if (costs != nullptr) new_costs.emplace(a, cost_of());
    };

    start_offsets.clear();
    start_offset_nodes.clear();
    end_points.clear();
    constraints.clear();
    constraint_sources.clear();
    bool start_flag = false, end_flag = false;
    // Simplifying rebuilds a timed statement over its simplified interval
    // and body, and brings in no anchor: each part is simplified only where
    // it is read.
    for (Node* s : a->expressions()) {
      if (!f.is_temporal_expression(s)) {
        // Simplifying can cancel the duration out of an expression, so it is tested again
        // afterwards. One that no longer mentions it bounds nothing, and stays an ordinary
        // statement of the variants.
        Node* e = has_duration(s) ? simplify(s) : nullptr;
        if (e != nullptr && has_duration(e)) {
          constraints.push_back(e);
          if (stepping) constraint_sources.insert(s);
        }
        continue;
      }
      const IntervalFacts& k = facts(s->child(0));
      Node* interval = k.interval;
      for (const Bound& b : k.bounds) {
        if (b.at_start) {
          if (stepping) {
            // What is no number fails here, as reading it does.
            if (!b.number) value(b.offset);
            start_offset_nodes.push_back(b.offset);
          }
          // A point at the bare anchor is still collected above, as other points may cross it, but
          // it does not raise the flag.
          if (!b.zero) start_flag = true;
        } else if (b.offset != nullptr) {
          if (stepping) end_points.push_back(b.point);
          if (!b.zero) end_flag = true;
        } else if (f.is_point_interval(interval) && has_duration(s->child(1))) {
          // Reached for a point interval whose bound has neither anchor: a body that still
          // mentions the duration once simplified is a duration constraint too.
          Node* body = simplify(s->child(1));
          if (has_duration(body)) {
            constraints.push_back(body);
            if (stepping) constraint_sources.insert(s);
          }
        }
      }
    }
    for (const auto& effect : a->simulated_effects()) {
      Node* t = time_point(*effect);
      const auto [at_start, k] = timing(f, t);
      if (k <= rational(0)) continue;
      if (at_start) {
        start_offsets.insert(k);
        start_flag = true;
      } else {
        end_points.push_back(t);
        end_flag = true;
      }
    }
    // Splitting needs both a nonzero offset from the start and one from the end. With either
    // lacking, the action goes through whole and its duration bounds are not even computed.
    if (!start_flag || !end_flag) {
      carry_over();
      continue;
    }
    for (Node* o : start_offset_nodes) start_offsets.insert(value(o));
    // Folds the constraints into one pair of bounds, from which the variants' bounds are later
    // derived.
    DurationBounds bounds;
    for (Node* c : constraints) update_duration_bound(f, c, bounds);
    if (bounds.has_upper && bounds.upper.value == rational(0))
      throw InternalError("Zero-duration action not allowed!");
    if (!stepping) continue;
    if (make) variants = &old_to_new_[a];

    // Builds one variant with parameters of its own. Statements are rewritten to those parameters,
    // and so is the cost, which would otherwise still refer to the input action's parameters. The
    // statements that bounded the duration give way to a single one made from `b`, and `condition`
    // is stored beside the variant in the action's entry.
    auto make_variant = [&, &costs = costs](const DurationBounds& b,
                                            Node* condition) {
      if (!make) {
        if (costs != nullptr) cost_of();
        return;
      }
      std::vector<std::shared_ptr<ParameterImpl>> params;
      ExpressionSubstituter::NodeMap rebind;
      for (const auto& q : a->parameters()) {
        params.push_back(std::make_shared<ParameterImpl>(q->name(), q->type()));
        rebind.emplace(f.make_parameter_reference(q),
                       f.make_parameter_reference(params.back()));
      }
      ExpressionSubstituter substitute(env, rebind, {}, false);
      std::vector<Node*> statements;
      for (Node* s : a->expressions())
        if (!constraint_sources.count(s)) statements.push_back(substitute(s));
      statements.push_back(update_duration_expression(f, b));
      auto made = mf.make_action(get_action_fresh_name(a), {}, a->is_process(),
                                 params, statements, a->simulated_effects());
      actions.push_back(made);
      new_to_old_.emplace(made, a);
      variants->emplace_back(made, condition);
      if (costs != nullptr) new_costs.emplace(made, substitute(cost_of()));
    };
    auto try_range = [&](Node* range) {
      // Works on a copy, so that one candidate's narrowing does not leak into the next.
      DurationBounds b = bounds;
      update_duration_bound(f, range, b);
      if (admitted(b)) make_variant(b, range);
    };
    // Two assignments of one fluent at one instant rule a duration out.
    auto conflict_at = [&](const rational& c) {
      // Places the action's points on a line with start at 0 and end at `c`. If `start + 3` and
      // `end - 2` assign the same fluent, duration 5 puts both at 3 and the second insertion into
      // `seen` fails. Fluents are compared by node pointer.
      ExpressionSubstituter at(env, {{start, r(0)}, {end, r(c)}}, {}, false);
      std::set<std::pair<rational, Node*>> seen;
      for (Node* s : a->expressions()) {
        if (constraint_sources.count(s) || !f.is_temporal_expression(s) ||
            !f.is_assign(s->child(1)))
          continue;
        const rational t = value(simplify(at(s->child(0)->child(0))));
        if (!seen.emplace(t, s->child(1)->child(0)).second) return true;
      }
      for (const auto& effect : a->simulated_effects()) {
        const rational t = value(simplify(at(time_point(*effect))));
        for (Node* fl : effect->fluents)
          if (!seen.emplace(t, fl).second) return true;
      }
      return false;
    };
    auto try_fixed = [&](const rational& c) {
      // The neighbouring ranges are open at `c`, so skipping the fixed variant here leaves that
      // duration out of the output altogether.
      if (conflict_at(c)) return;
      DurationBounds b = bounds;
      Node* exact = f.make_equals(dur, r(c));
      update_duration_bound(f, exact, b);
      if (admitted(b)) make_variant(b, exact);
    };

    rational d = bounds.lower.value;
    bool stepped = false;
    bool first = true;
    // Take start offset 3, end point `end - 2` and bounds 4 to 10. At d = 4 the end point lies at
    // 2, the gap to 3 is 1, and the candidates are `dur < 5` and `dur = 5`. At d = 5 nothing lies
    // above, so the gap falls back to 10: the range is 5 to 15, 15 exceeds the bound, and the loop
    // ends. Without an upper bound it never runs.
    while (bounds.has_upper && d <= bounds.upper.value) {
      ExpressionSubstituter at_d(env, {{end, r(d)}}, {}, false);
      std::vector<rational> positions;
      for (Node* t : end_points) positions.push_back(value(simplify(at_d(t))));
      // The upper bound doubles as the mark for "no start point ahead of an end point".
      rational gap = bounds.upper.value;
      for (const rational& pos : positions) {
        // `upper_bound` skips a start offset equal to the position. That pair meets at the current
        // `d`, and counting it would give a gap of 0 and no progress.
        auto above = start_offsets.upper_bound(pos);
        if (above != start_offsets.end() && *above - pos < gap)
          gap = *above - pos;
      }
      bool coincidence = false;
      // Just the lower bound needs a test for points that already coincide. Later values of `d`
      // are the `next` of the round before, where their fixed variant was tried.
      if (first) {
        rational closest = bounds.upper.value;
        for (const rational& pos : positions) {
          auto at_or_above = start_offsets.lower_bound(pos);
          if (at_or_above != start_offsets.end() &&
              *at_or_above - pos < closest)
            closest = *at_or_above - pos;
        }
        if (closest == rational(0)) {
          try_fixed(d);
          coincidence = true;
        } else if (gap == bounds.upper.value) {
          // Nothing coincides at the lower bound and no crossing lies ahead, so the order is
          // already fixed; with `stepped` still false the action is carried over.
          break;
        }
      }
      const rational next = d + gap;
      // The first range needs no lower limit of its own, since the action's bounds supply it.
      // After a fixed variant at `d`, the range must exclude `d` or the two variants would
      // overlap.
      Node* range = first && !coincidence ? f.make_lt(dur, r(next))
                                          : f.make_and(f.make_gt(dur, r(d)),
                                                       f.make_lt(dur, r(next)));
      try_range(range);
      try_fixed(next);
      d = next;
      stepped = true;
      first = false;
    }
    if (!stepped) carry_over();
  }

  // A check ends here, and so does a compilation for which `keep_input_problem` returns true. Past
  // this point a new problem is built.
  if (!make || keep_input_problem(actions)) return;
  if (costs != nullptr) {
    // `problem_parts` kept the cost metric apart from `metrics`, so the rebuilt one takes its
    // place without a duplicate and goes last.
    auto m = std::make_shared<MinimizeActionCost>();
    m->costs = new_costs;
    metrics.push_back(m);
  }
  std::vector<Node*> expressions(p.expressions().begin(),
                                 p.expressions().end());
  std::vector<std::pair<Node*, Node*>> orderings(p.labels_orderings().begin(),
                                                 p.labels_orderings().end());
  output_problem_ = mf.make_problem_instance(
      actions, fluents, constants, instances, user_types, expressions,
      orderings, metrics, input_problem_->no_moving_targets());
}

}  // namespace vesko::model
