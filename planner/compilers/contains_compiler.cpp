/*
 * Turns each contains statement into a goal that a helper action has to reach, and takes the
 * helpers out of the plan again. do_computation makes two flags and one helper per statement, then
 * rewrites the intervals and orderings that depend on labels. It records helpers and flags in two
 * sets, and map_back reads these, so it can drop something only after do_computation has run. For
 * partial-order plans, map_back also joins up orderings that ran through dropped steps; in
 * time-triggered plans the kept steps stay at their times.
 */
#include "planner/compilers/contains_compiler.h"

#include <functional>
#include <map>
#include <string>
#include <unordered_map>

#include "planner/compilers/problem_parts.h"
#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_printer.h"
#include "planner/model/model_factory.h"
#include "planner/model/problem_instance.h"
#include "planner/plans/partial_order_temporal_plan.h"
#include "planner/plans/time_triggered_plan.h"
#include "planner/timing/timing.h"

namespace vesko::model {

ContainsCompiler::ContainsCompiler(
    const std::shared_ptr<ProblemInstanceImpl>& problem)
    : BasicTransformer(problem) {}

ContainsCompiler::~ContainsCompiler() = default;

namespace {

// Whether a time point is the start itself (start, start + 0, or 0).
bool is_at_start(ExpressionFactory& f, Node* t) {
  // start + 5 yields the offset 5 and so is not the start. A point that timing() rejects with
  // InternalError also counts as not the start, which makes the caller add the closing assignment.
  try {
    const auto [at_start, offset] = timing(f, t);
    return at_start && offset == rational(0);
  } catch (const InternalError&) {
    return false;
  }
}

}  // namespace

void ContainsCompiler::do_computation() {
  const ProblemInstanceImpl& p = *input_problem_;
  Environment& env = p.env();
  ExpressionFactory& f = env.expression_factory();
  ModelFactory& mf = *env.model_factory();
  auto is_contains_statement = [&](Node* s) {
    return f.is_temporal_expression(s) && f.is_contains(s->child(0));
  };
  // The position k in this list ties the parts together: statement k owns active[k], goal[k] and
  // the action __contains_action_k.
  std::vector<Node*> contains;
  for (Node* s : p.expressions())
    if (is_contains_statement(s)) contains.push_back(s);

  std::vector<std::shared_ptr<FluentImpl>> fluents;
  std::vector<Node*> active, goal;
  // Adds the fluent to the output and also records its reference, so that filter_post_condition
  // can later recognise conditions on it.
  auto make_flag = [&](const std::string& name) {
    fluents.push_back(mf.make_fluent(name, mf.make_boolean_type(), {}, {}));
    Node* ref = f.make_fluent_reference(fluents.back(), {});
    contains_fluents_.insert(ref);
    return ref;
  };
  for (std::size_t k = 0; k < contains.size(); ++k) {
    active.push_back(make_flag("__contains_active_" + std::to_string(k)));
    goal.push_back(make_flag("__contains_goal_" + std::to_string(k)));
  }

  Node* start = f.make_start_anchor();
  Node* end = f.make_end_anchor();
  Node* yes = f.make_boolean_constant(true);
  Node* no = f.make_boolean_constant(false);
  auto at = [&](Node* t, Node* body) {
    return f.make_temporal_expression(f.make_point_interval(t), body);
  };
  std::map<std::string, Node*> labels;
  std::unordered_map<Node*, std::string> label_of;
  std::unordered_map<Node*, std::size_t> index_of;
  std::vector<Node*> statements;
  std::vector<std::shared_ptr<ActionImpl>> actions;
  for (std::size_t k = 0; k < contains.size(); ++k) {
    Node* c = contains[k];
    Node* node = c->child(0);
    Node* window = node->child(0);
    if (window->arity() != 2)
      throw InternalError("A contains window needs two bounds: ")
          << print_expression(c);
    const std::string& label = f.get_label_from_contains(node);
    labels[label] = goal[k];
    label_of[c] = label;
    index_of[c] = k;
    Node* lo = window->child(0);
    // For the window [start + 5, start + 20], active is false at the start, true from 5 and false
    // again from 20. The goal flag is false at the start, and the bare flag at the end is a
    // condition, not an assignment, so some helper must have set it by then.
    statements.push_back(at(lo, f.make_assign(active[k], yes)));
    statements.push_back(at(window->child(1), f.make_assign(active[k], no)));
    // Closing the window at the start as well as opening it there would
    // leave it shut.
    if (!is_at_start(f, lo))
      statements.push_back(at(start, f.make_assign(active[k], no)));
    statements.push_back(at(start, f.make_assign(goal[k], no)));
    statements.push_back(at(end, goal[k]));
  }
  auto goal_of_label = [&](const std::string& name) {
    auto found = labels.find(name);
    if (found == labels.end())
      throw InternalError("Found a reference to an unknown contains label: ")
          << name;
    return found->second;
  };
  auto goal_of_statement = [&](Node* s) {
    // Both maps are filled in the same loop, so a hit here guarantees that label_of.at() below
    // finds its entry.
    auto found = index_of.find(s);
    if (found == index_of.end())
      throw InternalError(
          "A label ordering names a statement that is not a "
          "contains statement: ")
          << print_expression(s);
    return goal_of_label(label_of.at(s));
  };
  // Needs a loop of its own: an ordering can make helper 0 wait for statement 1, whose label is
  // known only once the loop above has handled all statements.
  for (std::size_t k = 0; k < contains.size(); ++k) {
    Node* c = contains[k];
    // Nothing resets a goal flag after the start, so requiring it to be false lets a helper run
    // only once. With the ordering (c0, c1), the helper of c1 also requires goal[0], which only
    // the helper of c0 sets.
    std::vector<Node*> condition = {active[k], f.make_not(goal[k]),
                                    c->child(1)};
    for (const auto& [before, after] : p.labels_orderings())
      if (after == c) condition.push_back(goal_of_statement(before));
    // The condition and the effect both sit at the helper's start, so only that instant has to lie
    // in the window. With a window closing at 20, a helper may start at 19.5 and end at 20.5.
    auto action = mf.make_action(
        "__contains_action_" + std::to_string(k), {}, false, {},
        {at(start, f.make_and(condition)),
         at(start, f.make_assign(goal[k], yes)),
         f.make_assign(f.make_duration_anchor(), f.make_integer_constant(1))},
        {});
    contains_actions_.insert(action);
    actions.push_back(action);
  }

  for (Node* s : p.expressions()) {
    if (is_contains_statement(s)) continue;
    if (!f.is_temporal_expression(s) || f.is_point_interval(s->child(0)) ||
        s->child(0)->arity() != 2) {
      statements.push_back(s);
      continue;
    }
    Node* interval = s->child(0);
    Node* a = interval->child(0);
    Node* b = interval->child(1);
    std::vector<Node*> cases;
    // A label bound becomes a case in which the body need not hold. Before the goal of a lower
    // label l1 is reached, not goal(l1) is true; once the goal of an upper label l2 is reached,
    // goal(l2) is true. An interval from l1 to l2 over psi thus becomes [start, end] (not goal(l1)
    // or goal(l2) or psi), which demands psi only between the two.
    if (f.is_label_reference(a)) {
      cases.push_back(
          f.make_not(goal_of_label(f.get_name_from_label_reference(a))));
      a = start;
    }
    if (f.is_label_reference(b)) {
      cases.push_back(goal_of_label(f.get_name_from_label_reference(b)));
      b = end;
    }
    // Without a label bound the statement passes through as it is and keeps its openness.
    if (cases.empty()) {
      statements.push_back(s);
      continue;
    }
    cases.push_back(s->child(1));
    // (start(l), b) psi -> [start, b] (not goal(l) or psi), and so on: the
    // rewritten statement is closed, whatever the openness of the original.
    statements.push_back(f.make_temporal_expression(
        f.make_closed_interval(a, b), f.make_or(cases)));
  }

  ProblemParts parts = problem_symbols(p);
  fluents.insert(fluents.end(), parts.fluents.begin(), parts.fluents.end());
  // The input's action objects are reused, so a kept step can go back into an input plan with its
  // action unchanged; only the helpers have to be told apart.
  for (const auto& [name, x] : p.actions()) actions.push_back(x);
  std::vector<std::pair<Node*, Node*>> orderings;
  // The contains statements themselves are gone from the output, so the orderings now relate their
  // goal flags. An ordering that names any other statement throws.
  for (const auto& [a, b] : p.labels_orderings())
    orderings.emplace_back(goal_of_statement(a), goal_of_statement(b));
  output_problem_ = mf.make_problem_instance(
      actions, fluents, parts.constants, parts.instances, parts.user_types,
      statements, orderings, p.metrics(), input_problem_->no_moving_targets());
}

Node* ContainsCompiler::filter_post_condition(Node* post) const {
  if (post == nullptr) return nullptr;
  ExpressionFactory& f = input_problem_->env().expression_factory();
  // A post-condition that is not a conjunction is its only conjunct.
  std::vector<Node*> conjuncts(post->begin(), post->end());
  if (!f.is_and(post)) conjuncts = {post};
  std::vector<Node*> kept;
  // In a conjunct such as flag == true, child(0) is the flag's reference. The lookup compares node
  // addresses, so it relies on the factory giving one node per expression. The arity test comes
  // first because a leaf has no child(0).
  for (Node* c : conjuncts)
    if (c->arity() == 0 || !contains_fluents_.count(c->child(0)))
      kept.push_back(c);
  return f.make_and(kept);
}

std::shared_ptr<Plan> ContainsCompiler::map_back(
    std::shared_ptr<Plan> plan) const {
  auto dropped = [&](const std::shared_ptr<ActionImpl>& a) {
    return contains_actions_.count(a) != 0;
  };
  if (auto pot = std::dynamic_pointer_cast<POTPlan>(plan)) {
    auto out = std::make_shared<POTPlan>(pot->env());
    std::unordered_map<POTPlan::StepPtr, POTPlan::StepPtr> image;
    // First pass: copies the kept steps and numbers them afresh, so that steps 1, 2 and 3 with 2
    // dropped become 1 and 2. Orderings have to wait until image holds every kept step.
    for (const auto& s : pot->ordered_steps()) {
      if (dropped(s->action)) continue;
      Node* post = filter_post_condition(s->post_condition);
      POTPlan::StepPtr made =
          s->has_duration
              ? std::make_shared<POTStep>(out->size() + 1, s->delay, s->action,
                                          s->parameters, s->duration, post,
                                          s->instance)
              : std::make_shared<POTStep>(out->size() + 1, s->delay, s->action,
                                          s->parameters, post, s->instance);
      out->steps.insert(made);
      out->precedences.emplace(made, POTPlan::StepSet());
      image.emplace(s, made);
    }
    // The kept predecessors of a step, looking through dropped steps (and
    // chains of them), so that no ordering is lost.
    std::unordered_map<POTPlan::StepPtr, POTPlan::StepSet> through;
    // For a chain A, h1, h2, B with both h steps dropped, the set for B is {A}. Results are stored
    // per step, so a dropped step shared by several successors is worked out once. The recursion
    // ends only because precedences contain no cycle. It returns old steps, which the caller
    // translates through image.
    std::function<const POTPlan::StepSet&(const POTPlan::StepPtr&)>
        kept_before =
            [&](const POTPlan::StepPtr& s) -> const POTPlan::StepSet& {
      auto found = through.find(s);
      if (found != through.end()) return found->second;
      POTPlan::StepSet result;
      for (const auto& q : pot->predecessors(s)) {
        if (!dropped(q->action)) {
          result.insert(q);
        } else {
          // This reference stays valid while further results are stored, since std::unordered_map
          // never moves its elements when it grows.
          const auto& inner = kept_before(q);
          result.insert(inner.begin(), inner.end());
        }
      }
      return through[s] = std::move(result);
    };
    for (const auto& s : pot->ordered_steps()) {
      if (dropped(s->action)) continue;
      for (const auto& q : kept_before(s))
        out->add_precedence(image.at(q), image.at(s));
    }
    return out;
  }
  if (auto tt = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan)) {
    auto out = std::make_shared<TimeTriggeredPlan>(tt->env());
    // out->steps[time] is touched only for a kept step, so a time at which only helpers ran gets
    // no entry.
    for (const auto& [time, steps] : tt->steps)
      for (const auto& s : steps)
        if (!dropped(s->action))
          out->steps[time].push_back(std::make_shared<TimeTriggeredStep>(
              time, s->action, s->parameters, s->duration,
              filter_post_condition(s->post_condition), nullptr));
    return out;
  }
  // An empty plan pointer fails both casts and ends up here too.
  throw InternalError("Unknown plan kind to be converted by the transformer");
}

BasicTransformer::Step ContainsCompiler::map_back(std::shared_ptr<InstanceImpl>,
                                                  std::shared_ptr<ActionImpl>,
                                                  std::vector<Node*>) const {
  throw InternalError("Not implemented yet!");
}

std::vector<BasicTransformer::ForwardStep> ContainsCompiler::map_forward(
    std::shared_ptr<InstanceImpl>, std::shared_ptr<ActionImpl>,
    std::vector<Node*>) const {
  throw InternalError("Not implemented yet!");
}

std::shared_ptr<TimeTriggeredPlan> ContainsCompiler::map_forward(
    std::shared_ptr<TimeTriggeredPlan>) const {
  throw InternalError("Not supported!");
}

}  // namespace vesko::model
