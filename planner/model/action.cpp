// Actions answer the feature questions that the scopes and compilers ask:
// the timing of a temporal expression is its first child, an interval or a
// contains node, whose first child (and second, when there is one) are the
// bounds looked at.

#include "planner/model/action.h"

#include <algorithm>

#include "planner/model/expression_free_vars.h"
#include "planner/model/declarations.h"
#include "planner/model/environment.h"
#include "planner/model/expression_payload.h"
#include "planner/model/hash_combine.h"
#include "planner/model/model_factory.h"

namespace vesko::model {
namespace {

bool is_anchor_bound(const Node* n) {
  const uint32_t k = node_kind(n);
  return k == kStartAnchor || k == kEndAnchor;
}

// Whether the timing's bounds are bare anchors: (first, second), with the
// second true when absent. A leaf timing (never accepted by the type
// checker) has no bounds to read and counts as anchored.
std::pair<bool, bool> anchored_bounds(const Node* timing) {
  if (timing->arity() == 0) return {true, true};
  const bool first = is_anchor_bound(timing->child(0));
  const bool second = timing->arity() < 2 || is_anchor_bound(timing->child(1));
  return {first, second};
}

bool contains_kind(Environment& env, const ActionImpl& a, uint32_t kind) {
  CheckContainsWalker walker(env, kind);
  for (Node* e : a.expressions())
    if (walker(e)) return true;
  return false;
}

}  // namespace

ActionImpl::ActionImpl(Environment& env, const std::string& name,
                       const std::vector<std::string>& path, bool process)
    : EnvObject(env),
      ExpressionScope(env),
      factory_(env.model_factory()),
      name_(name),
      path_(path),
      process_(process) {}

ActionImpl::~ActionImpl() {
  if (!shared_) return;
  if (auto factory = factory_.lock()) factory->remove_action(this);
}

void ActionImpl::add_parameter(std::shared_ptr<ParameterImpl> p) {
  append_parameter(parameters_, std::move(p), "action");
}

void ActionImpl::add_simulated_effect(std::shared_ptr<SimulatedEffectImpl> e) {
  simulated_effects_.push_back(std::move(e));
}

bool ActionImpl::is_temporally_uncertain(bool only_ranges) const {
  for (Node* e : expressions()) {
    Node* in_assign = nullptr;
    if (node_kind(e) == kInAssign) {
      in_assign = e;
    } else if (node_kind(e) == kTemporalExpression && e->arity() >= 2 &&
               node_kind(e->child(1)) == kInAssign) {
      in_assign = e->child(1);
    } else {
      continue;
    }
    if (!only_ranges) return true;
    const Node* interval = in_assign->child(1);
    return interval->arity() == 2 && interval->child(0) != interval->child(1);
  }
  return false;
}

bool ActionImpl::has_intermediate_effects() const {
  for (Node* e : expressions()) {
    if (node_kind(e) != kTemporalExpression) continue;
    auto [first, second] = anchored_bounds(e->child(0));
    if (!first || !second) return true;
  }
  return false;
}

std::unordered_set<Node*> ActionImpl::intermediate_expressions() const {
  std::unordered_set<Node*> result;
  for (Node* e : expressions()) {
    if (node_kind(e) != kTemporalExpression) continue;
    auto [first, second] = anchored_bounds(e->child(0));
    // An assignment happens at its first bound only.
    const bool assignment = node_kind(e->child(1)) == kAssign;
    if (!first || (!assignment && !second)) result.insert(e);
  }
  return result;
}

bool ActionImpl::has_continuous_change() const {
  return contains_kind(env(), *this, kTimeAnchor);
}

bool ActionImpl::has_forall() const {
  return contains_kind(env(), *this, kForall);
}

std::size_t ActionHash::operator()(const ActionImpl* a) const {
  std::uint64_t h = hash_declaration(a->name(), a->path(), a->parameters());
  for (Node* e : a->expressions())
    h = hash_combine(h, e == nullptr ? 0 : e->id());
  // The process flag and the simulated effects count too, so that actions
  // differing only there are not merged by the factory.
  h = hash_combine(h, a->is_process() ? 1 : 0);
  h = hash_combine(h, a->simulated_effects().size());
  return h;
}

bool ActionEquality::operator()(const ActionImpl* a,
                                const ActionImpl* b) const {
  if (a->name() != b->name() || a->path() != b->path() ||
      a->parameters() != b->parameters())
    return false;
  const auto& ea = a->expressions();
  const auto& eb = b->expressions();
  if (ea.size() != eb.size() || !std::equal(ea.begin(), ea.end(), eb.begin()))
    return false;
  return a->is_process() == b->is_process() &&
         a->simulated_effects() == b->simulated_effects();
}

}  // namespace vesko::model
