#include "planner/search/classical_action.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <set>
#include <unordered_map>

#include "planner/compilers/finite_domain.h"
#include "planner/compilers/to_nnf.h"
#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_free_vars.h"
#include "planner/model/expression_payload.h"
#include "planner/model/expression_printer.h"
#include "planner/model/expression_simplifier.h"
#include "planner/model/expression_substituter.h"
#include "planner/model/fluent.h"
#include "planner/model/hash_order.h"
#include "planner/model/instance.h"
#include "planner/model/problem_instance.h"
#include "planner/model/simulated_effect.h"
#include "planner/model/to_dnf.h"
#include "planner/model/type_checker.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"

namespace vesko {

namespace {

// Appends the non-and, non-or leaves of `c` breadth first.
void flatten_condition(model::ExpressionFactory& f, Node* c,
                       std::vector<Node*>& out) {
  // The queue is a list read from its front; what is read stays in it.
  // Its room is kept from call to call.
  static thread_local std::vector<Node*> queue;
  queue.assign(1, c);
  for (std::size_t head = 0; head < queue.size(); ++head) {
    Node* n = queue[head];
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

// Whether the conjunction of `conditions` is a conjunction of literals that
// negation and disjunctive normal forms keep as they are: references, their
// negations and numeric comparisons, under and-nodes only. Its normal form
// is then the one disjunct of its leaves.
bool is_plain_conjunction(model::ExpressionFactory& f,
                          const std::vector<Node*>& conditions) {
  auto literal = [&](Node* n) {
    if (f.is_not(n)) n = n->child(0);
    return f.is_fluent_reference(n) || f.is_lt(n) || f.is_le(n) || f.is_gt(n) ||
           f.is_ge(n);
  };
  static thread_local std::vector<Node*> stack;
  stack.assign(conditions.begin(), conditions.end());
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (f.is_and(n))
      stack.insert(stack.end(), n->begin(), n->end());
    else if (!literal(n))
      return false;
  }
  return true;
}

using NodeMap = model::ExpressionSubstituter::NodeMap;

// The values of the action's own effects as later parts of it read them:
// `first` after the effects at start, `all` after the intermediate ones
// too, each of which reads `first`; `at` holds each intermediate value with
// its time. False when two intermediate effects set one fluent.
struct OwnValues {
  NodeMap first, all;
  std::vector<std::pair<Node*, std::pair<Node*, Node*>>> at;
};
bool own_values(Environment& env,
                const std::vector<std::pair<Node*, Node*>>& start_values,
                const std::vector<std::pair<Node*, Node*>>& later_values,
                OwnValues& out) {
  model::ExpressionFactory& f = env.expression_factory();
  for (const auto& [key, value] : start_values) out.first[key] = value;
  out.all = out.first;
  std::set<Node*> later;
  for (const auto& [time, e] : later_values) {
    Node* t = nullptr;
    Node* key = effect_target(f, e, t);
    if (!later.insert(key).second) return false;
    Node* value = effect_at(f, e, key, t, nullptr)->value;
    Node* seen = model::ExpressionSubstituter(env, out.first, {}, false)(value);
    out.all[key] = seen;
    out.at.push_back({time, {key, seen}});
  }
  return true;
}

// The walks over the action's own values, each made once per view: they
// memoise, and making one copies its map.
class OwnWalks {
 public:
  OwnWalks(Environment& env, const OwnValues& own) : env_(env), own_(own) {}
  // `e` with the values of `state` put in.
  Node* substitute(const NodeMap& state, Node* e) {
    if (&state == &own_.first) return walk(first_, state, e);
    if (&state == &own_.all) return walk(all_, state, e);
    return model::ExpressionSubstituter(env_, state, {}, false)(e);
  }
  Node* simplify(Node* e) {
    if (!simplify_) simplify_.emplace(env_);
    return (*simplify_)(e);
  }

 private:
  Node* walk(std::optional<model::ExpressionSubstituter>& w,
             const NodeMap& state, Node* e) {
    if (!w) w.emplace(env_, state, NodeMap{}, false);
    return (*w)(e);
  }
  Environment& env_;
  const OwnValues& own_;
  std::optional<model::ExpressionSubstituter> first_, all_;
  std::optional<model::ExpressionSimplifier> simplify_;
};

// The condition that `value`, assigned to `fluent`, lies within the bounds
// of its numeric type; null when the type has none.
Node* within_bounds(model::ExpressionFactory& f,
                    const model::FluentImpl& fluent, Node* value) {
  const model::TypeBase& type = *fluent.type();
  std::vector<Node*> parts;
  auto bound = [&](const auto& t, auto constant) {
    if (t.has_lower_bound())
      parts.push_back(f.make_ge(value, constant(t.lower_bound())));
    if (t.has_upper_bound())
      parts.push_back(f.make_le(value, constant(t.upper_bound())));
  };
  if (type.is_integer())
    bound(static_cast<const model::IntegerTypeBase&>(type),
          [&](const auto& v) { return f.make_integer_constant(v); });
  else if (type.is_rational())
    bound(static_cast<const model::RationalTypeBase&>(type),
          [&](const auto& v) { return f.make_rational_constant(v); });
  if (parts.empty()) return nullptr;
  return parts.size() == 1 ? parts[0] : f.make_and(parts);
}

// The condition `c` over `interval` as seen in the state before the action:
// it must hold in each state the action passes through within the interval
// (before its effects, after those at start, after the intermediate ones),
// so those effects are substituted into it, those at start first, and a
// later value reads the state after them. Two intermediate effects on one
// fluent leave `c` as it is.
Node* after_own_effects(Environment& env, Node* interval, Node* c,
                        const OwnValues& own, bool has_later,
                        OwnWalks& walks) {
  // Without own effects before the end every state checked reads `c`.
  if (own.first.empty() && own.at.empty()) return c;
  model::ExpressionFactory& f = env.expression_factory();
  Node* start = f.make_start_anchor();
  Node* end = f.make_end_anchor();
  Node* lower = interval->child(0);
  Node* upper = interval->arity() > 1 ? interval->child(1) : lower;
  const bool open =
      interval->arity() > 1 &&
      (f.is_open_interval(interval) || f.is_left_open_interval(interval));
  const NodeMap& first = own.first;
  const NodeMap& all = own.all;
  NodeMap at_lower;
  // The states checked: null stands for the one before the action.
  std::vector<const NodeMap*> states;
  if (lower == end) {
    states.push_back(&all);
  } else if (lower == start) {
    if (!open) states.push_back(nullptr);
    if (upper != start) states.push_back(&first);
  } else if (open) {
    at_lower = first;
    for (const auto& [time, seen] : own.at)
      if (time == lower) at_lower[seen.first] = seen.second;
    states.push_back(&at_lower);
  } else {
    states.push_back(&first);
  }
  if (upper == end && lower != end && has_later) states.push_back(&all);
  std::vector<Node*> parts;
  for (const NodeMap* state : states) {
    Node* part = state == nullptr || state->empty()
                     ? c
                     : walks.substitute(*state, c);
    if (std::find(parts.begin(), parts.end(), part) == parts.end())
      parts.push_back(part);
  }
  if (parts.size() == 1 && parts[0] == c) return c;
  Node* seen = parts.size() == 1 ? parts[0] : f.make_and(parts);
  return walks.simplify(seen);
}

// Whether the action's duration, as the plan takes it (its first duration
// assignment or equality among its statements), is the constant 0.
bool has_zero_duration(Environment& env, ClassicalAction::Facts statements) {
  model::ExpressionFactory& f = env.expression_factory();
  for (Node* x : statements) {
    if ((!f.is_assign(x) && !f.is_equals(x)) ||
        !f.is_duration_anchor(x->child(0)))
      continue;
    return f.is_zero(model::ExpressionSimplifier(env)(x->child(1)));
  }
  return false;
}

// Whether an interval between the action's start and end anchors is open at
// its start, so that at a duration of 0 it holds no instant.
bool holds_no_instant(model::ExpressionFactory& f, Node* interval) {
  if (!f.is_open_interval(interval) && !f.is_left_open_interval(interval))
    return false;
  for (Node* t : *interval)
    if (!f.is_start_anchor(t) && !f.is_end_anchor(t)) return false;
  return true;
}

// The orders of the hash containers that fix the views' orders, kept from
// call to call; each user has its own.
template <int kUser>
model::PointerHashOrder& hash_order() {
  static thread_local model::PointerHashOrder order;
  return order;
}

// Appends the keys of `order` in its order to `out`.
void append_in_order(const model::PointerHashOrder& order,
                     std::vector<Node*>& out) {
  for (auto e = order.first(); e != model::PointerHashOrder::kEnd;
       e = order.after(e))
    out.push_back(static_cast<Node*>(order.key(e)));
}

// `facts` in the order a fresh hash set filled with them in turn lists
// them, repeats dropped.
void hash_set_order(std::vector<Node*>& facts) {
  model::PointerHashOrder& set = hash_order<0>();
  set.clear();
  for (Node* p : facts) set.insert(p);
  facts.clear();
  append_in_order(set, facts);
}

const std::vector<std::shared_ptr<model::SimulatedEffectImpl>>
    kNoSimulatedEffects;

}  // namespace

ClassicalAction::ClassicalAction(
    std::shared_ptr<model::ProblemInstanceImpl> problem,
    std::shared_ptr<model::ActionImpl> action, bool instant_view)
    : problem_(std::move(problem)),
      env_(&action->env()),
      action_(std::move(action)),
      name_(action_->name()),
      simulated_(&action_->simulated_effects()),
      instant_(instant_view) {
  if (action_->has_parameters())
    throw InternalError("The ftp-based planner assumes a grounded model");
  const auto& statements = action_->expressions();
  build(Facts(statements.begin(), statements.end()),
        action_->simulated_effects());
}

ClassicalAction::ClassicalAction(
    std::shared_ptr<model::ProblemInstanceImpl> problem, Facts statements,
    std::string_view name, Room& room)
    : problem_(std::move(problem)),
      env_(&problem_->env()),
      name_(name),
      simulated_(&kNoSimulatedEffects) {
  if (!build_step(statements, room)) build(statements, {});
}

ClassicalAction::Room::Chunk::Chunk(std::size_t records)
    : shapes(std::make_unique<Shape[]>(kShapes)),
      entries(records),
      disjuncts(kShapes) {}

void ClassicalAction::Room::reserve(std::size_t effects) {
  if (chunk_ != nullptr && chunk_->shapes_used < kShapes &&
      chunk_->entries_used + effects <= chunk_->entries.size())
    return;
  const std::size_t records = std::max(effects, kEffects);
  chunk_ = std::make_shared<Chunk>(records);
  records_ = std::make_shared<std::vector<Effect>>(records);
}

std::shared_ptr<ClassicalAction::Shape> ClassicalAction::Room::shape() {
  return std::shared_ptr<Shape>(chunk_, &chunk_->shapes[chunk_->shapes_used++]);
}

std::pair<std::shared_ptr<Effect>, ClassicalAction::EffectEntry*>
ClassicalAction::Room::effects(std::size_t n) {
  const std::size_t at = chunk_->entries_used;
  chunk_->entries_used += n;
  return {std::shared_ptr<Effect>(records_, records_->data() + at),
          chunk_->entries.data() + at};
}

ClassicalAction::Facts* ClassicalAction::Room::disjuncts(std::size_t n) {
  if (chunk_->disjuncts_used + n > chunk_->disjuncts.size()) return nullptr;
  Facts* first = chunk_->disjuncts.data() + chunk_->disjuncts_used;
  chunk_->disjuncts_used += n;
  return first;
}

bool ClassicalAction::build_step(Facts statements, Room& room) {
  Environment& env = *env_;
  model::ExpressionFactory& f = env.expression_factory();
  model::CheckContainsWalker has_duration(env, model::kDurationAnchor);
  Node* end = f.make_end_anchor();
  // Only assignments at the end: no effect reads another and every
  // condition reads the state before the step as it is.
  std::size_t assignments = 0;
  for (Node* e : statements) {
    if (!f.is_temporal_expression(e) || has_duration(e)) return false;
    Node* body = e->child(1);
    if (!f.is_assign(body)) continue;
    if (!f.is_point_interval(e->child(0)) || e->child(0)->child(0) != end ||
        !f.is_fluent_reference(body->child(0)))
      return false;
    ++assignments;
  }
  model::PointerHashOrder& effects = hash_order<1>();
  effects.clear();
  room.reserve(assignments);
  const auto [block, entries] = room.effects(assignments);
  Effect* records = block.get();
  std::size_t filled = 0;
  bool ground_booleans = true;
  static thread_local std::vector<Node*> conditions, leaves;
  conditions.clear();
  leaves.clear();
  for (Node* e : statements) {
    Node* body = e->child(1);
    if (!f.is_assign(body)) {
      if (f.is_boolean_constant(body) && f.get_boolean_constant(body)) continue;
      conditions.push_back(body);
      flatten_condition(f, body, leaves);
      continue;
    }
    Node* key = body->child(0);
    // Two assignments of one reference at one time: the general build
    // refuses them.
    if (!effects.insert(key).second) return false;
    Effect& r = records[filled++];
    r.time = end;
    r.fluent = f.get_fluent_from_reference(key);
    r.value = body->child(1);
    if (key->arity() != 0) r.arguments.assign(key->begin(), key->end());
    ground_booleans =
        ground_booleans && r.fluent->is_boolean() && f.is_ground_reference(key);
  }
  std::shared_ptr<Shape> shape = room.shape();
  shape->ground_booleans = ground_booleans;
  // The entries of `effects` are numbered as the records were filled.
  std::size_t k = 0;
  for (auto e = effects.first(); e != model::PointerHashOrder::kEnd;
       e = effects.after(e))
    entries[k++] = {static_cast<Node*>(effects.key(e)),
                    std::shared_ptr<Effect>(block, &records[e - 1])};
  shape->effects = EffectMap(entries, k);
  set_condition(env, *shape, conditions, leaves, &room);
  shape_ = std::move(shape);
  return true;
}

void ClassicalAction::build(
    Facts statements,
    const std::vector<std::shared_ptr<model::SimulatedEffectImpl>>&
        simulated_effects) {
  Environment& env = *env_;
  model::ExpressionFactory& f = env.expression_factory();
  model::CheckContainsWalker has_duration(env, model::kDurationAnchor);
  // The fluents assigned, read only against simulated effects.
  const bool simulated = !simulated_effects.empty();
  std::set<model::FluentImpl*> assigned;
  Node* start = f.make_start_anchor();
  Node* end = f.make_end_anchor();
  auto shape = std::make_shared<Shape>();
  // The effects gather in the order of a hash map keyed by their
  // references, which the view keeps; `places` holds each one's place in
  // the block.
  model::PointerHashOrder& effects = hash_order<1>();
  effects.clear();
  static thread_local std::vector<std::size_t> places;
  places.clear();

  // Effects, by time node, before conditions: a condition checked after
  // some of the action's own effects sees their values.
  // These lists keep their room from call to call.
  static thread_local std::vector<std::pair<Node*, Node*>> start_values,
      later_values;
  static thread_local std::vector<Node*> timed_conditions;
  // Effects at start that one at the end on the same fluent replaces.
  static thread_local std::vector<std::size_t> replaced;
  start_values.clear();
  later_values.clear();
  timed_conditions.clear();
  replaced.clear();
  // The effects share one block of one slot per expression, filled in
  // place from the front.
  std::shared_ptr<Effect[]> block =
      std::make_shared<Effect[]>(statements.size());
  std::size_t filled = 0;
  // At a duration of 0 the start and the end are one instant: what the
  // action checks and assigns there reads the state before it, and an
  // assignment at each end of one fluent is two at that instant, which no
  // valid plan holds.
  const bool instant = instant_ || has_zero_duration(env, statements);
  bool twice = false;
  for (Node* e : statements) {
    if (has_duration(e)) {
      if (f.is_temporal_expression(e))
        throw InternalError(
            "Duration anchor cannot be used in temporal expression: ")
            << print_expression(e);
      continue;
    }
    Node* time = nullptr;
    // The assigned reference itself keys the effect.
    Node* key = effect_target(f, e, time);
    if (key != nullptr) {
      const std::size_t at = filled++;
      // The record effect_value_at gives, made in place.
      Node* assignment = f.is_temporal_expression(e) ? e->child(1) : e;
      Effect& r = block[at];
      r.time = time;
      r.fluent = f.get_fluent_from_reference(key);
      r.value = assignment->child(1);
      if (key->arity() != 0) r.arguments.assign(key->begin(), key->end());
      if (simulated) assigned.insert(r.fluent.get());
      if (r.time == start)
        start_values.emplace_back(key, r.value);
      else if (r.time != end)
        later_values.emplace_back(r.time, e);
      const auto [entry, fresh] = effects.insert(key);
      if (fresh) {
        places.push_back(at);
        continue;
      }
      std::size_t& place = places[entry - 1];
      Node* before = block[place].time;
      if (before == r.time)
        throw InternalError(
            "Found two contradicting effects of the same action at the same "
            "time: in action ")
            << name_;
      if (before == start && r.time == end) {
        twice = twice || instant;
        replaced.push_back(place);
        place = at;
      } else if (before == end && r.time == start) {
        twice = twice || instant;
        replaced.push_back(at);
      } else {
        throw InternalError(
            "Actions with complex self-interfering effects are not "
            "supported: in action ")
            << name_ << " effect " << print_expression(e);
      }
      continue;
    }
    timed_conditions.push_back(e);
  }

  // A later effect reads the state after the earlier ones, as the
  // conditions do; a value set at start and replaced at the end must still
  // lie within its fluent's bounds.
  OwnValues own;
  const bool own_known =
      !instant && ((start_values.empty() && later_values.empty()) ||
                   own_values(env, start_values, later_values, own));
  OwnWalks walks(env, own);
  const bool simplify = own_known && !own.all.empty();
  std::vector<EffectEntry>& entries = shape->entries;
  entries.reserve(effects.size());
  for (auto e = effects.first(); e != model::PointerHashOrder::kEnd;
       e = effects.after(e)) {
    Node* key = static_cast<Node*>(effects.key(e));
    Effect& r = block[places[e - 1]];
    if (simplify && r.time != start) {
      const NodeMap& state = r.time == end ? own.all : own.first;
      Node* value = walks.substitute(state, r.value);
      if (value != r.value) {
        entries.emplace_back(key, std::make_shared<Effect>(
                                      r.time, r.fluent, walks.simplify(value),
                                      r.action, r.arguments, r.label));
        continue;
      }
    }
    entries.emplace_back(key, std::shared_ptr<Effect>(block, &r));
  }
  shape->effects = entries;
  for (std::size_t at : replaced) {
    const Effect& r = block[at];
    if (Node* c = within_bounds(f, *r.fluent, r.value))
      timed_conditions.push_back(model::ExpressionSimplifier(env)(c));
  }
  if (twice) timed_conditions.push_back(f.make_boolean_constant(false));

  // The conditions and their leaves gather in buffers kept from call to
  // call; the view's lists lie in one vector.
  static thread_local std::vector<Node*> conditions, leaves;
  conditions.clear();
  leaves.clear();
  for (Node* e : timed_conditions) {
    if (instant && f.is_temporal_expression(e) &&
        holds_no_instant(f, e->child(0)))
      continue;
    Node* c = f.is_temporal_expression(e) ? e->child(1) : e;
    if (f.is_temporal_expression(e) && own_known)
      c = after_own_effects(env, e->child(0), c, own, !later_values.empty(),
                            walks);
    if (f.is_boolean_constant(c) && f.get_boolean_constant(c)) continue;
    conditions.push_back(c);
    flatten_condition(f, c, leaves);
  }

  for (const auto& s : simulated_effects)
    for (Node* target : s->fluents)
      if (assigned.count(f.get_fluent_from_reference(target).get()))
        throw InternalError(
            "Actions with multiple normal and simulated effects on the same "
            "fluent are not supported in the tsimple algorithm: in action ")
            << name_;

  set_condition(env, *shape, conditions, leaves);
  shape_ = std::move(shape);
}

void ClassicalAction::set_condition(Environment& env, Shape& shape,
                                    const std::vector<Node*>& conditions,
                                    const std::vector<Node*>& leaves,
                                    Room* room) {
  model::ExpressionFactory& f = env.expression_factory();
  Node*& condition = shape.condition;
  if (conditions.empty())
    condition = f.make_boolean_constant(true);
  else if (conditions.size() == 1)
    condition = conditions[0];
  else
    condition = f.make_and(conditions);
  static thread_local std::vector<Node*> nodes;
  nodes.clear();
  // Each disjunct's end in `nodes`.
  static thread_local std::vector<std::size_t> disjunct_ends;
  disjunct_ends.clear();
  if (is_plain_conjunction(f, conditions)) {
    if (leaves.size() == 1) {
      // One fact is its own disjunct.
      nodes.assign(conditions.begin(), conditions.end());
      nodes.insert(nodes.end(), 2, leaves[0]);
      disjunct_ends.push_back(nodes.size());
    } else if (!conditions.empty()) {
      // As a hash set made from the leaves lists them.
      model::PointerHashOrder& disjunct = hash_order<2>();
      disjunct.clear(true);
      for (Node* leaf : leaves) disjunct.insert(leaf);
      nodes.assign(conditions.begin(), conditions.end());
      nodes.insert(nodes.end(), leaves.begin(), leaves.end());
      append_in_order(disjunct, nodes);
      disjunct_ends.push_back(nodes.size());
    }
  } else {
    model::DnfForm dnf = model::ToDNF(env)(model::ToNNF(env)(condition));
    nodes.assign(conditions.begin(), conditions.end());
    nodes.insert(nodes.end(), leaves.begin(), leaves.end());
    for (const auto& d : dnf) {
      nodes.insert(nodes.end(), d.begin(), d.end());
      disjunct_ends.push_back(nodes.size());
    }
  }
  Node* const* base = shape.keep(nodes);
  shape.conditions = Facts(base, conditions.size());
  shape.predicates_conditions = Facts(base + conditions.size(), leaves.size());
  Facts* disjuncts =
      room != nullptr ? room->disjuncts(disjunct_ends.size()) : nullptr;
  if (disjuncts == nullptr) {
    shape.disjuncts.resize(disjunct_ends.size());
    disjuncts = shape.disjuncts.data();
  }
  std::size_t from = conditions.size() + leaves.size();
  for (std::size_t d = 0; d < disjunct_ends.size(); ++d) {
    disjuncts[d] = Facts(base + from, disjunct_ends[d] - from);
    from = disjunct_ends[d];
  }
  shape.dnf_condition = std::span<const Facts>(disjuncts, disjunct_ends.size());
}

Node* const* ClassicalAction::Shape::keep(const std::vector<Node*>& list) {
  if (list.size() <= kFew) {
    std::copy(list.begin(), list.end(), few);
    return few;
  }
  nodes.assign(list.begin(), list.end());
  return nodes.data();
}


std::unordered_set<Node*>& ClassicalAction::predicates_added(bool all_types) {
  if (!predicates_added_.empty() || none_added_[all_types])
    return predicates_added_;
  static thread_local std::vector<Node*> facts;
  facts.clear();
  added_sequence(all_types, facts);
  for (Node* p : facts) predicates_added_.insert(p);
  // The view never changes, so an empty answer stays empty.
  if (predicates_added_.empty()) none_added_[all_types] = true;
  return predicates_added_;
}

void ClassicalAction::added_facts(bool all_types,
                                  std::vector<Node*>& out) const {
  out.clear();
  added_sequence(all_types, out);
  hash_set_order(out);
}

void ClassicalAction::added_sequence(bool all_types,
                                     std::vector<Node*>& out) const {
  Environment& env = *env_;
  model::ExpressionFactory& f = env.expression_factory();
  // Needed only for a reference that is not ground or a value that is not
  // given.
  std::optional<model::ExpressionTypeChecker> checker;
  auto types = [&](Node* e) {
    if (!checker) checker.emplace(env);
    return (*checker)(e);
  };
  // The facts of a Boolean reference `g` assigned `value`.
  auto add_boolean = [&](Node* g, Node* value) {
    const auto kind = model::node_kind(value);
    if (kind == model::kTrue) {
      out.push_back(g);
    } else if (kind == model::kFalse) {
      out.push_back(f.make_not(g));
    } else {
      out.push_back(g);
      out.push_back(f.make_not(g));
    }
  };
  // Each effect is its reference's one tuple.
  if (shape_->ground_booleans) {
    for (const auto& [key, e] : shape_->effects) add_boolean(key, e->value);
    return;
  }
  // Each target with its value and fluent: an effect record has the
  // fluent already.
  struct Target {
    Node* ref;
    Node* value;
    model::FluentImpl* fluent;
  };
  // Kept from call to call.
  static thread_local std::vector<Target> pairs;
  pairs.clear();
  for (const auto& [key, e] : shape_->effects)
    pairs.push_back({key, e->value, e->fluent.get()});
  std::vector<std::shared_ptr<model::FluentImpl>> simulated;
  for (const auto& s : simulated_effects())
    for (Node* target : s->fluents) {
      simulated.push_back(f.get_fluent_from_reference(target));
      pairs.push_back({target, target, simulated.back().get()});
    }

  for (const auto& [ref, value, fluent] : pairs) {
    // The values each argument can take: itself when it is a value,
    // otherwise every value of its type. A ground reference is its one
    // tuple.
    const bool ground = f.is_ground_reference(ref);
    if (ground && fluent->is_boolean()) {
      add_boolean(ref, value);
      continue;
    }
    std::shared_ptr<model::TypeBase> type = fluent->type();
    std::vector<std::vector<Node*>> choices;
    if (!ground)
      for (Node* a : *ref) {
        if (f.is_value(a))
          choices.push_back({a});
        else
          choices.push_back(model::domain_values(env, *problem_, types(a)));
      }
    std::shared_ptr<model::FluentImpl> shared;
    if (!ground) shared = f.get_fluent_from_reference(ref);
    std::vector<std::size_t> digit(choices.size(), 0);
    bool empty = std::any_of(choices.begin(), choices.end(),
                             [](const auto& c) { return c.empty(); });
    std::vector<Node*> value_domain;
    bool value_known = f.is_value(value);
    if (!empty && !type->is_boolean() &&
        (type->is_user_defined() || all_types) && !value_known) {
      std::shared_ptr<model::TypeBase> t = types(value);
      if (!t->is_finite_domain())
        throw InternalError(t->reference_name())
            << " is not a finite domain type: heuristic value can not be "
               "computed!";
      value_domain = model::domain_values(env, *problem_, t);
    }
    while (!empty) {
      Node* g = ref;
      if (!ground) {
        std::vector<Node*> args;
        for (std::size_t i = 0; i < choices.size(); ++i)
          args.push_back(choices[i][digit[i]]);
        g = f.make_fluent_reference(shared, args);
      }
      if (type->is_boolean()) {
        add_boolean(g, value);
      } else if (type->is_user_defined() || all_types) {
        if (value_known) out.push_back(f.make_equals(g, value));
        for (Node* v : value_domain) out.push_back(f.make_equals(g, v));
      }
      // Next tuple, the first argument fastest.
      std::size_t i = 0;
      while (i < choices.size() && ++digit[i] == choices[i].size())
        digit[i++] = 0;
      if (i == choices.size()) break;
    }
  }
}

}  // namespace vesko
