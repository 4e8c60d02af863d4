#include "planner/search/classical_action.h"

#include <deque>
#include <set>

#include "planner/api/simulated_effect.h"
#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_free_vars.h"
#include "planner/model/expression_printer.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/problem_instance.h"
#include "planner/model/to_dnf.h"
#include "planner/model/type_checker.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"

namespace vesko {

namespace search {

unsigned long domain_size(
    const std::map<std::string, std::shared_ptr<model::InstanceImpl>>&
        instances,
    const std::shared_ptr<model::TypeBase>& type) {
  switch (type->kind()) {
    case model::TypeBase::BOOLEAN:
      return 2;
    case model::TypeBase::INTEGER: {
      const auto& t = static_cast<const model::IntegerTypeBase&>(*type);
      const integer& lower = t.lower_bound();
      return static_cast<unsigned long>(t.upper_bound() - lower + integer(1));
    }
    case model::TypeBase::RATIONAL:
      return 1;
    case model::TypeBase::USER_DEFINED: {
      unsigned long n = 0;
      for (const auto& [name, i] : instances)
        if (i->type().get() == type.get()) ++n;
      return n;
    }
    default:
      throw InternalError("Found an undefined finite-domain type");
  }
}

}  // namespace search

namespace {

// Appends the non-and, non-or leaves of `c` breadth first.
void flatten_condition(model::ExpressionFactory& f, Node* c,
                       std::vector<Node*>& out) {
  std::deque<Node*> queue{c};
  while (!queue.empty()) {
    Node* n = queue.front();
    queue.pop_front();
    if (!f.is_and(n) && !f.is_or(n)) {
      out.push_back(n);
      continue;
    }
    for (Node* op : *n) {
      if (f.is_and(op) || f.is_or(op))
        queue.push_back(op);
      else
        out.push_back(op);
    }
  }
}

}  // namespace

ClassicalAction::ClassicalAction(
    std::shared_ptr<model::ProblemInstanceImpl> problem,
    std::shared_ptr<model::ActionImpl> action)
    : problem_(std::move(problem)), action_(std::move(action)) {
  if (action_->has_parameters())
    throw InternalError("The ftp-based planner assumes a grounded model");
  Environment& env = action_->env();
  model::ExpressionFactory& f = env.expression_factory();
  model::CheckContainsWalker has_duration(env, model::kDurationAnchor);
  std::set<model::FluentImpl*> assigned;
  Node* start = f.make_start_anchor();
  Node* end = f.make_end_anchor();

  for (Node* e : action_->expressions()) {
    if (has_duration(e)) {
      if (f.is_temporal_expression(e))
        throw InternalError(
            "Duration anchor cannot be used in temporal expression: ")
            << print_expression(e);
      continue;
    }
    std::shared_ptr<Effect> r = search::effect_of(f, e, nullptr);
    if (r != nullptr) {
      assigned.insert(r->fluent.get());
      Node* key = f.make_fluent_reference(r->fluent, r->arguments);
      auto [it, fresh] = effects_.emplace(key, r);
      if (fresh) continue;
      Node* before = it->second->time;
      if (before == r->time)
        throw InternalError(
            "Found two contradicting effects of the same action at the same "
            "time: in action ")
            << action_->name();
      if (before == start && r->time == end) {
        it->second = r;
      } else if (!(before == end && r->time == start)) {
        throw InternalError(
            "Actions with complex self-interfering effects are not "
            "supported: in action ")
            << action_->name() << " effect " << print_expression(e);
      }
      continue;
    }
    Node* c = f.is_temporal_expression(e) ? e->child(1) : e;
    conditions_.push_back(c);
    flatten_condition(f, c, predicates_conditions_);
  }

  for (const auto& s : action_->simulated_effects())
    for (Node* target : s->fluents)
      if (assigned.count(f.get_fluent_from_reference(target).get()))
        throw InternalError(
            "Actions with multiple normal and simulated effects on the same "
            "fluent are not supported in the tsimple algorithm: in action ")
            << action_->name();

  if (conditions_.empty())
    condition_ = f.make_boolean_constant(true);
  else if (conditions_.size() == 1)
    condition_ = conditions_[0];
  else
    condition_ = f.make_and(conditions_);
  if (!conditions_.empty()) {
    model::ToDNF dnf(env);
    dnf_condition_ = dnf(search::negation_normal_form(f, condition_));
  }
}

const std::vector<std::shared_ptr<model::SimulatedEffectImpl>>&
ClassicalAction::simulated_effects() const {
  return action_->simulated_effects();
}

std::unordered_set<Node*>& ClassicalAction::predicates_added(bool all_types) {
  if (!predicates_added_.empty()) return predicates_added_;
  Environment& env = action_->env();
  model::ExpressionFactory& f = env.expression_factory();
  model::ExpressionTypeChecker types(env);
  const auto& instances = problem_->instances();

  std::vector<std::pair<Node*, Node*>> pairs;
  for (const auto& [key, e] : effects_) pairs.emplace_back(key, e->value);
  for (const auto& s : action_->simulated_effects())
    for (Node* target : s->fluents) pairs.emplace_back(target, target);

  for (const auto& [ref, value] : pairs) {
    std::shared_ptr<model::FluentImpl> fluent =
        f.get_fluent_from_reference(ref);
    std::vector<unsigned long> counts;
    unsigned long n = 1;
    for (Node* a : *ref) {
      unsigned long s = 1;
      if (!f.is_constant(a) && !f.is_instance_reference(a))
        s = search::domain_size(instances, types(a));
      counts.push_back(s);
      n *= s;
    }
    if (n == 0) continue;
    std::shared_ptr<model::TypeBase> type = fluent->type();
    for (unsigned long k = 0; k < n; ++k) {
      std::vector<Node*> args;
      unsigned long rest = k;
      std::size_t i = 0;
      for (Node* a : *ref) {
        unsigned long s = counts[i++];
        if (s == 1 && (f.is_constant(a) || f.is_instance_reference(a))) {
          args.push_back(a);
          continue;
        }
        args.push_back(model::domain_item(env, instances, types(a), rest % s));
        rest /= s;
      }
      Node* g = f.make_fluent_reference(fluent, args);
      if (type->is_boolean()) {
        if (f.is_boolean_constant(value) && f.get_boolean_constant(value)) {
          predicates_added_.insert(g);
        } else if (f.is_boolean_constant(value)) {
          predicates_added_.insert(f.make_not(g));
        } else {
          predicates_added_.insert(g);
          predicates_added_.insert(f.make_not(g));
        }
      } else if (type->is_user_defined() || all_types) {
        if (f.is_constant(value) || f.is_instance_reference(value)) {
          predicates_added_.insert(f.make_equals(g, value));
          continue;
        }
        std::shared_ptr<model::TypeBase> t = types(value);
        if (!t->is_finite_domain())
          throw InternalError(t->reference_name())
              << " is not a finite domain type: heuristic value can not be "
                 "computed!";
        unsigned long size = search::domain_size(instances, t);
        for (unsigned long d = 0; d < size; ++d)
          predicates_added_.insert(
              f.make_equals(g, model::domain_item(env, instances, t, d)));
      }
    }
  }
  return predicates_added_;
}

}  // namespace vesko
