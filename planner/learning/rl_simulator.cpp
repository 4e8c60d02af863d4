// The simulator's tables, its state-vector encoding and its episode steps.
//
// The constructor precomputes everything that does not depend on a state:
// the numbered actions, instance ordinals, the normalised goal and constant
// vectors, the value range of every fluent slot, and per action the length
// of its block in the temporal-network segment. A block holds 1 for the
// start, 1 per distinct effect interval and, per condition interval, 1 for
// its upper end plus 1 for a lower end other than the start itself. The
// block lengths fix the vector length a trained network expects, so they
// are kept even where an action's events number more positions than that;
// an event past its block is left out of the vector rather than written
// into the next block.
//
// Normalisation is (value - min) / (max - min) in single precision; a range
// with max = min gives 0.

#include "planner/learning/rl_simulator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "planner/compilers/grounding_helpers.h"
#include "planner/compilers/temporally_aware_relaxer.h"
#include "planner/learning/rl_heuristic.h"
#include "planner/model/action.h"
#include "planner/model/configuration.h"
#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_free_vars.h"
#include "planner/model/expression_payload.h"
#include "planner/model/expression_printer.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/parameter.h"
#include "planner/model/problem_instance.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"
#include "planner/search/all_values_evaluator.h"
#include "planner/search/classical_action.h"
#include "planner/search/hmax.h"
#include "planner/temporal/tp_heuristics.h"

namespace vesko::tp::ftp {

namespace {

// (value - min) / (max - min) in single precision. A range of one value
// gives 0, not the quotient's not-a-number: one such input would make every
// output of a network that reads the vector not-a-number.
float normalise(float value, const std::pair<float, float>& range) {
  // The result is not clamped: with a range of (2, 10) a value of 4 gives 0.25, while a value
  // outside the range lands outside 0 to 1.
  float span = range.second - range.first;
  if (span == 0.0f) return 0.0f;
  return (value - range.first) / span;
}

// (min, max) of a value type; `fallback` for a type without a range.
std::pair<float, float> type_range(const model::TypeBase& type,
                                   unsigned long instances,
                                   const std::pair<float, float>* fallback,
                                   bool* found) {
  *found = true;
  // Callers read `found` to tell a real range from the default branch. The fluent loop drops such
  // slots, while the constants loop passes (0, 0), which normalise turns into 0.
  switch (type.kind()) {
    case model::TypeBase::INTEGER: {
      const auto& t = static_cast<const model::IntegerTypeBase&>(type);
      float hi = static_cast<float>(t.upper_bound());
      float lo = static_cast<float>(t.lower_bound());
      return {lo, hi};
    }
    case model::TypeBase::RATIONAL: {
      const auto& t = static_cast<const model::RationalTypeBase&>(type);
      float hi = static_cast<float>(t.upper_bound());
      float lo = static_cast<float>(t.lower_bound());
      return {lo, hi};
    }
    case model::TypeBase::USER_DEFINED:
      // The upper bound is the instance count of the whole problem, because ordinals are handed
      // out across all types. With 4 instances the ordinals are 0 to 3, so the highest one
      // normalises to 0.75 and 1 is not reached.
      return {0.0f, static_cast<float>(instances)};
    case model::TypeBase::BOOLEAN:
      return {0.0f, 1.0f};
    default:
      *found = false;
      return fallback ? *fallback : std::pair<float, float>{0.0f, 0.0f};
  }
}

}  // namespace

// The blocks below depend on each other's order. The action list must exist before the
// temporal-network blocks. The instance numbers, the goal equalities and the fluent ranges must
// exist before the goal and constant values, since value_as_float looks instances up and normalise
// needs a range.
RLSimulator::RLSimulator(
    Environment& env,
    const std::shared_ptr<model::ProblemInstanceImpl>& problem,
    unsigned long max_plan_size, bool use_fluents, bool use_actions,
    bool use_is_applicable, bool use_was_applied, bool use_will_be_applicable,
    bool use_constants, bool use_goals, bool use_tn, bool use_heuristic,
    bool use_makespan, unsigned long cache_size)
    : FtpPlanner(env, problem, nullptr, true),
      input_problem_(problem),
      max_plan_size_(max_plan_size),
      use_fluents_(use_fluents),
      use_actions_(use_actions),
      use_is_applicable_(use_is_applicable),
      use_was_applied_(use_was_applied),
      use_will_be_applicable_(use_will_be_applicable),
      use_constants_(use_constants),
      use_goals_(use_goals),
      use_tn_(use_tn),
      use_heuristic_(use_heuristic),
      use_makespan_(use_makespan),
      step_cache_(cache_size),
      network_loader_(load_network_model) {
  auto& f = env_.expression_factory();

  // An action's position in action_list_ is its move number and also its index in the per-action
  // segments, so the two tables must be filled together.
  for (const auto& [name, a] : problem_->actions()) {
    action_numbers_[a.get()] = action_list_.size();
    action_list_.push_back(a);
  }

  // One counter runs over the instances of all types, so every instance gets a different number
  // whatever its type. The number is stored as a rational constant, which value_as_float unwraps
  // again.
  unsigned long ordinal = 0;
  for (const auto& [name, i] : problem_->instances())
    instance_numbers_[f.make_instance_reference(i)] =
        f.make_rational_constant(rational(ordinal++));

  // Only equalities required at exactly the end point are collected. Goals over a longer interval
  // or of another form neither appear in the goals segment nor earn a subgoal reward.
  for (Node* e : problem_->expressions()) {
    if (!f.is_temporal_expression(e)) continue;
    Node* interval = e->child(0);
    if (f.is_point_interval(interval) && f.is_end_anchor(interval->child(0)) &&
        f.is_equals(e->child(1)))
      goal_equalities_.push_back(e->child(1));
  }

  {
    model::CheckContainsWalker has_duration(env_, model::kDurationAnchor);
    unsigned long total = 0;
    for (const auto& a : action_list_) {
      // The offset is the sum of the lengths before it: blocks of 5 and 3 start at 0 and 5, and
      // tn_size_ becomes 8.
      tn_offsets_[a] = total;
      // Sets make several effects or conditions on the same interval count once. Intervals are
      // compared by node address.
      std::set<Node*> effect_intervals, condition_intervals;
      std::vector<Node*> conditions;
      for (Node* e : a->expressions()) {
        if (!f.is_temporal_expression(e)) continue;
        Node* interval = e->child(0);
        Node* body = e->child(1);
        // An expression that mentions the duration adds no interval to the block and is left out
        // of action_conditions_ as well.
        if (has_duration(body)) continue;
        if (f.is_assign(body)) {
          effect_intervals.insert(interval);
        } else {
          condition_intervals.insert(interval);
          conditions.push_back(body);
        }
      }
      // The bodies are joined whatever their intervals, so the will-be-applicable test asks about
      // all of the action's conditions together, not just those at its start.
      action_conditions_[a] = f.make_and(conditions);
      unsigned long length = 1 + effect_intervals.size();
      // Example: effects at the start and at the end, one condition over start to end and one at
      // the end point give 1 + 2 + 1 + 1 = 5. A condition at the start point adds nothing, as it
      // shares the entry of the start itself.
      for (Node* interval : condition_intervals) {
        bool at_start = f.is_start_anchor(interval->child(0));
        if (f.is_point_interval(interval))
          length += at_start ? 0 : 1;
        else
          length += at_start ? 1 : 2;
      }
      tn_lengths_[a] = length;
      total += length;
    }
    tn_size_ = total;
  }

  unsigned long instances = problem_->instances().size();
  for (const auto& [ref, slot] : fluent_index_) {
    bool found;
    auto range = type_range(*f.get_fluent_from_reference(ref)->type(),
                            instances, nullptr, &found);
    if (found) fluent_ranges_[slot] = range;
  }
  constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
  // This is a dense copy of fluent_ranges_ for the encoding loop, which then needs no hash lookup
  // per slot. NaN works as the marker for "no range" because isnan tells it from every real bound,
  // 0 included.
  slot_ranges_.assign(fluent_index_.size(), {kNone, kNone});
  for (const auto& [slot, range] : fluent_ranges_) slot_ranges_[slot] = range;

  if (use_will_be_applicable_) {
    model::TemporallyAwareRelaxer relaxer(problem_);
    auto relaxed = relaxer.output_problem();
    std::vector<Node*> goals;
    for (Node* e : relaxed->expressions()) {
      // Expressions that assign anything but the duration are skipped. Of the remaining ones, the
      // bodies of the temporal expressions become goals of the relaxed problem.
      Node* a = first_assignment(f, e);
      if (a != nullptr && !f.is_duration_anchor(a->child(0))) continue;
      if (f.is_temporal_expression(e)) goals.push_back(e->child(1));
    }
    const StageMap& stages = relaxer.get_new_fluent();
    append_stage_goals(stages, f, goals);
    std::vector<ClassicalAction> relaxed_actions;
    for (const auto& [name, a] : relaxed->actions())
      relaxed_actions.emplace_back(relaxed, a);
    will_be_applicable_heuristic_ = std::make_shared<HMax>(
        env_, stages, fluent_index_, goals, relaxed_actions);
  }

  if (use_goals_) {
    // A goal value within its fluent's range normalises to 0 to 1, so -1 can stand for "no goal on
    // this fluent" without being mistaken for a value.
    goal_values_.assign(fluent_index_.size(), -1.0f);
    for (const auto& [ref, slot] : fluent_index_) {
      std::ostringstream name;
      name << print_expression(ref);
      // The names are filled in only with the goals segment on; with it off, get_goal_index
      // rejects every name.
      goal_index_[name.str()] = slot;
    }
    for (Node* goal : goal_equalities_) {
      // A goal on something without a value slot contributes nothing.
      auto it = fluent_index_.find(goal->child(0));
      if (it == fluent_index_.end()) continue;
      auto range = fluent_ranges_.find(it->second);
      if (range == fluent_ranges_.end()) continue;
      // A goal of 5 on a fluent with range (0, 10) is stored as 0.5. If two goals name the same
      // fluent, the later one overwrites the earlier. The right-hand side has to be a constant or
      // an instance reference, otherwise value_as_float throws.
      goal_values_[it->second] =
          normalise(value_as_float(goal->child(1)), range->second);
    }
  }

  if (use_constants_) {
    for (const auto& [name, c] : problem_->constants()) {
      bool found;
      const std::pair<float, float> none{0.0f, 0.0f};
      auto range = type_range(*c->type(), instances, &none, &found);
      std::vector<unsigned long> sizes;
      // Starting at 1 gives a constant without parameters exactly one entry. A parameter whose
      // domain is empty makes the product 0, and the constant then gets none.
      unsigned long tuples = 1;
      for (const auto& p : c->parameters()) {
        if (!p->type()->is_finite_domain()) throw InternalError("");
        sizes.push_back(domain_size(p->type()));
        tuples *= sizes.back();
      }
      // The number k is read as mixed-radix digits, one per parameter, with the first parameter
      // varying fastest. With sizes 2 and 3, k = 3 gives 3 % 2 = 1, then rest = 1 and 1 % 3 = 1,
      // so the tuple takes value number 1 of both domains.
      for (unsigned long k = 0; k < tuples; ++k) {
        std::vector<Node*> args;
        unsigned long rest = k;
        for (std::size_t j = 0; j < sizes.size(); ++j) {
          args.push_back(
              domain_value(c->parameters()[j]->type(), rest % sizes[j]));
          rest /= sizes[j];
        }
        Node* ref = f.make_constant_reference(c, args);
        std::ostringstream text;
        text << print_expression(ref);
        // Each tuple must have a value, because a skipped one would shift all later positions in
        // the segment. The error names the ground constant concerned.
        Node* value = c->value() ? c->value()->assignment(args) : nullptr;
        if (value == nullptr) {
          InternalError err("Found no value of the constant ");
          err << text.str();
          throw err;
        }
        // The size before the push is the position the value is about to take, so the index has to
        // be recorded first.
        constant_index_[text.str()] = constant_values_.size();
        constant_values_.push_back(normalise(value_as_float(value), range));
      }
    }
  }
}

RLSimulator::~RLSimulator() = default;

unsigned long RLSimulator::domain_size(
    const std::shared_ptr<model::TypeBase>& type) const {
  // These counts must agree with domain_value, which has to accept every number below the size
  // returned here.
  switch (type->kind()) {
    case model::TypeBase::BOOLEAN:
      return 2;
    case model::TypeBase::INTEGER: {
      const auto& t = static_cast<const model::IntegerTypeBase&>(*type);
      // Both bounds belong to the domain: 2 to 5 gives 5 - 2 + 1 = 4 values.
      return static_cast<unsigned long>(t.upper_bound() - t.lower_bound() +
                                        integer(1));
    }
    case model::TypeBase::RATIONAL:
      // A rational domain counts as a single value, for which domain_value returns the lower
      // bound.
      return 1;
    case model::TypeBase::USER_DEFINED: {
      // An instance counts only if its type is the very same type object.
      unsigned long n = 0;
      for (const auto& [name, i] : problem_->instances())
        if (static_cast<model::TypeBase*>(i->type().get()) == type.get()) ++n;
      return n;
    }
    default:
      throw InternalError("Found an undefined finite-domain type");
  }
}

Node* RLSimulator::domain_value(const std::shared_ptr<model::TypeBase>& type,
                                unsigned long d) const {
  auto& f = env_.expression_factory();
  switch (type->kind()) {
    case model::TypeBase::BOOLEAN:
      // Value 0 is true and value 1 is false, which fixes the order in which boolean parameters
      // are enumerated.
      return f.make_boolean_constant(d == 0);
    case model::TypeBase::INTEGER: {
      const auto& t = static_cast<const model::IntegerTypeBase&>(*type);
      return f.make_integer_constant(t.lower_bound() + integer(d));
    }
    case model::TypeBase::RATIONAL:
      return f.make_rational_constant(
          static_cast<const model::RationalTypeBase&>(*type).lower_bound());
    case model::TypeBase::USER_DEFINED: {
      // Instances are visited in the same order and with the same type test as in domain_size, so
      // numbers 0 to size - 1 each hit one instance and a larger one reaches the throw.
      unsigned long n = 0;
      for (const auto& [name, i] : problem_->instances()) {
        if (static_cast<model::TypeBase*>(i->type().get()) != type.get())
          continue;
        if (n++ == d) return f.make_instance_reference(i);
      }
      throw InternalError("Required element is out-of-bounds!");
    }
    default:
      throw InternalError("Found an undefined finite-domain type");
  }
}

unsigned long RLSimulator::ground_fluents() {
  unsigned long total = 0;
  for (const auto& [name, fluent] : problem_->fluents()) {
    // A fluent with parameter domains of 3 and 2 values counts 6 times, and one without parameters
    // once. All parameters are checked for finiteness before any domain size is taken.
    unsigned long n = 1;
    for (const auto& p : fluent->parameters())
      if (!p->type()->is_finite_domain())
        throw InternalError("Infinite domain parameters not supported");
    for (const auto& p : fluent->parameters()) n *= domain_size(p->type());
    total += n;
  }
  return total;
}

unsigned long RLSimulator::fluents_number() {
  return use_fluents_ ? ground_fluents() : 0;
}
unsigned long RLSimulator::actions_number() {
  // The extra entry is the plan-level to-do length, which comes before the per-action ones.
  return use_actions_ ? action_list_.size() + 1 : 0;
}
unsigned long RLSimulator::is_applicable_number() {
  return use_is_applicable_ ? action_list_.size() : 0;
}
unsigned long RLSimulator::was_applied_number() {
  return use_was_applied_ ? action_list_.size() : 0;
}
unsigned long RLSimulator::will_be_applicable_number() {
  return use_will_be_applicable_ ? action_list_.size() : 0;
}
unsigned long RLSimulator::constants_number() {
  return use_constants_ ? constant_values_.size() : 0;
}
unsigned long RLSimulator::goals_number() {
  return use_goals_ ? ground_fluents() : 0;
}
unsigned long RLSimulator::tn_vec_size() { return use_tn_ ? tn_size_ : 0; }

unsigned long RLSimulator::get_state_size() {
  // The sum has to match what get_state_as_float_vec appends, so a new segment must be added in
  // both places. With 10 ground fluents, 3 actions and only fluents, actions and makespan on, the
  // size is 10 + 4 + 1 = 15.
  return fluents_number() + actions_number() + is_applicable_number() +
         was_applied_number() + will_be_applicable_number() +
         constants_number() + goals_number() + tn_vec_size() +
         (use_makespan_ ? 1 : 0) + (use_heuristic_ ? 1 : 0);
}

unsigned long RLSimulator::get_goal_index(const std::string& name) const {
  auto it = goal_index_.find(name);
  if (it == goal_index_.end()) {
    InternalError err("Found an unknown fluent: ");
    err << name;
    throw err;
  }
  return it->second;
}

unsigned long RLSimulator::get_constant_index(const std::string& name) const {
  // The table is filled only with the constants segment on; otherwise every name is unknown here.
  auto it = constant_index_.find(name);
  if (it == constant_index_.end()) {
    InternalError err("Found an unknown constant: ");
    err << name;
    throw err;
  }
  return it->second;
}

Node* RLSimulator::instance(Node* x) const {
  // The lookup is by node address, so `x` has to be the node the expression factory made for the
  // instance, not merely one that prints the same.
  auto it = instance_numbers_.find(x);
  if (it == instance_numbers_.end()) {
    InternalError err("Found an instance '");
    err << print_expression(x) << "' that has not been translated";
    throw err;
  }
  return it->second;
}

float RLSimulator::value_as_float(Node* v) const {
  auto& f = env_.expression_factory();
  // Booleans become 1 or 0 and an instance reference becomes its ordinal. Any other expression,
  // such as one not reduced to a constant, is an InternalError.
  if (f.is_boolean_constant(v)) return f.get_boolean_constant(v) ? 1.0f : 0.0f;
  if (f.is_integer_constant(v))
    return static_cast<float>(f.get_integer_constant(v));
  if (f.is_rational_constant(v))
    return static_cast<float>(f.get_rational_constant(v));
  if (f.is_instance_reference(v))
    return static_cast<float>(f.get_rational_constant(instance(v)));
  throw InternalError("");
}

const TodoList* RLSimulator::todo_of(const SearchState<double>* s,
                                     const ActionPtr& a) const {
  // The first event stands for its whole list. Empty lists are passed over before front() is
  // called on them.
  for (const auto& list : s->todo_)
    if (!list.empty() && list.front().first->action() == a) return &list;
  return nullptr;
}

unsigned long RLSimulator::ground_count() {
  // The number depends only on the problem's parameter domains, so it is computed once rather than
  // for every encoded state.
  if (!ground_count_known_) {
    ground_count_ = ground_fluents();
    ground_count_known_ = true;
  }
  return ground_count_;
}

std::vector<float> RLSimulator::get_state_as_float_vec(
    const SearchState<double>* s) {
  std::vector<float> v;
  // This call fills ground_count_, which both the fluents and the goals segment read directly
  // further down.
  if (use_fluents_ || use_goals_) ground_count();
  if (use_fluents_) {
    const auto& values = s->assignments();
    // Clipping here and padding below keep the segment at ground_count_ entries whatever number of
    // values the state holds: 4 values for 6 ground fluents give 4 entries and two zeros.
    std::size_t n = std::min<std::size_t>(values.size(), ground_count_);
    for (std::size_t slot = 0; slot < n; ++slot) {
      Node* x = values[slot];
      const auto& range = slot_ranges_[slot];
      // An unset fluent and one whose type has no range both read as 0.
      if (x == nullptr || std::isnan(range.first)) {
        v.push_back(0.0f);
        continue;
      }
      v.push_back(normalise(value_as_float(x), range));
    }
    v.resize(v.size() + (ground_count_ - n), 0.0f);
  }
  if (use_actions_) {
    // Lists whose first event has no action belong to the plan itself, and their lengths are added
    // up into one entry.
    unsigned long plan_level = 0;
    for (const auto& list : s->todo_)
      if (!list.empty() && !list.front().first->action())
        plan_level += list.size();
    v.push_back(static_cast<float>(plan_level));
    std::size_t first = v.size();
    v.resize(first + action_list_.size(), 0.0f);
    // One open instance per action: each list gives its action's entry.
    for (auto list = s->todo_.rbegin(); list != s->todo_.rend(); ++list) {
      if (list->empty()) continue;
      auto it = action_numbers_.find(list->front().first->action().get());
      if (it != action_numbers_.end())
        v[first + it->second] = static_cast<float>(list->size());
    }
  }
  if (use_is_applicable_)
    for (const auto& a : action_list_)
      v.push_back(FtpPlanner::is_applicable<double>(s, a) ? 1.0f : 0.0f);
  if (use_was_applied_) {
    // One event of an action anywhere on the path from this state back to the root marks it as
    // applied. Plan-level events insert a null pointer, which matches no listed action.
    std::unordered_set<model::ActionImpl*> applied;
    for (auto node = s->path_.get(); node != nullptr;
         node = node->parent().get())
      applied.insert(node->event_instance().first->action().get());
    for (const auto& a : action_list_)
      v.push_back(applied.count(a.get()) ? 1.0f : 0.0f);
  }
  if (use_will_be_applicable_) {
    // The relaxed values are computed once per state and shared by the tests of all actions.
    RelaxedValues values = will_be_applicable_heuristic_->assignments(*s);
    AllValuesEvaluator evaluator(env_, values);
    for (const auto& a : action_list_)
      v.push_back(will_be_applicable_heuristic_->can_be_true(
                      evaluator, action_conditions_.at(a))
                      ? 1.0f
                      : 0.0f);
  }
  if (use_constants_)
    v.insert(v.end(), constant_values_.begin(), constant_values_.end());
  if (use_goals_) {
    std::size_t n = std::min<std::size_t>(goal_values_.size(), ground_count_);
    v.insert(v.end(), goal_values_.begin(), goal_values_.begin() + n);
    v.resize(v.size() + (ground_count_ - n), 0.0f);
  }
  if (use_tn_) {
    std::vector<float> tn = tn_representation(s);
    v.insert(v.end(), tn.begin(), tn.end());
  }
  if (use_makespan_) {
    if (!s->tn_->consistent) throw TemporalNetworkIsUnsat("");
    // The makespan is the latest time in the network, or 0 when there is none later. It is
    // appended as it is, without normalisation.
    double makespan = 0.0;
    for (const auto& [id, t] : s->tn_->times())
      makespan = std::max(makespan, t);
    v.push_back(static_cast<float>(makespan));
  }
  if (use_heuristic_) v.push_back(static_cast<float>(heuristic_value(s)));
  return v;
}

std::vector<float> RLSimulator::tn_representation(
    const SearchState<double>* s) {
  std::vector<float> out(tn_size_, 0.0f);
  const auto& tn = *s->tn_;
  if (!tn.consistent) throw TemporalNetworkIsUnsat("");
  // Events with exactly the same time form one group, and the map yields the groups in time order,
  // which the sweep below relies on.
  std::map<double, std::vector<TimePoint>> groups;
  for (const auto& [id, t] : tn.times()) {
    auto it = tn_interpreter_.keys.find(id);
    if (it == tn_interpreter_.keys.end()) throw InternalError("");
    groups[t].push_back(it->second);
  }
  // The value becomes the time of the event executed last. It stays -1 if there is no path or the
  // network has no time for that event.
  double last = -1.0;
  if (s->path_) {
    auto id = tn_interpreter_.ids.find(s->path_->event_instance());
    if (id != tn_interpreter_.ids.end()) {
      if (const double* t = tn.time_of(id->second)) last = *t;
    }
  }
  std::unordered_map<Event*, double> recorded;
  long open = 0;
  double ref = 0.0;
  for (const auto& [t, keys] : groups) {
    // The sweep stops at the time of the last executed event; nothing at that time or later is
    // recorded.
    if (t == last) break;
    long starts = 0, ends = 0;
    for (const TimePoint& key : keys) {
      Event* e = key.first;
      // Plan-level events have no block, and they neither open nor close an action.
      if (!e->action()) continue;
      switch (e->kind()) {
        case EventKind::START_ACTION:
          ++starts;
          recorded[e] = t;
          break;
        case EventKind::CONDITION:
        case EventKind::EFFECT:
          recorded[e] = t;
          break;
        // An end is only counted; no time is recorded for it.
        case EventKind::END_ACTION:
          ++ends;
          break;
        default:
          break;
      }
    }
    // Ends are taken off before starts are added, so the reference moves whenever nothing stays
    // open across t. If A runs from 0 to 5 and B starts at 5, the group at 5 has open - ends = 1 -
    // 1 = 0, and the stretch begins anew at 5.
    if (open - ends == 0) ref = t;
    open = open - ends + starts;
  }
  constexpr double kBelow = -static_cast<double>(1e-7f);
  for (const auto& [e, t] : recorded) {
    auto offset = tn_offsets_.find(e->action());
    if (offset == tn_offsets_.end()) continue;
    if (e->pos() >= tn_lengths_.at(e->action())) continue;
    unsigned long slot = offset->second + e->pos();
    // Adding 1 sets an event at the very start of the stretch, which reads 1, apart from a slot
    // with no event or one before the stretch, which reads 0. With ref = 5, an event at 7.5 gives
    // 3.5 and one at 3 gives 0. The small tolerance keeps rounding from pushing an event at ref
    // below it.
    out[slot] = t - ref < kBelow
                    ? 0.0f
                    : static_cast<float>(t) - static_cast<float>(ref) + 1.0f;
  }
  return out;
}

RLSimulator::StatePtr RLSimulator::initial_state() {
  // Goals already rewarded are not forgotten here; a new episode also needs a call to reset().
  initialize_heuristic();
  return StatePtr(FtpPlanner::initial_state<double>());
}

const TimePoint* RLSimulator::move_key(const SearchState<double>* s,
                                       unsigned long i) const {
  // With 3 actions and 2 to-do lists, moves 0 to 2 are the actions, 3 and 4 the lists, and 5
  // throws. The pointer returned leads into the state's own to-do lists, so it is valid only while
  // that state lives unchanged.
  unsigned long n = action_list_.size();
  if (i < n) {
    const auto* list = todo_of(s, action_list_[i]);
    return list ? &list->front() : nullptr;
  }
  if (i - n >= s->todo_.size()) {
    InvalidParameterError err("The move ");
    err << i << " is out of range: the state has " << n + s->todo_.size()
        << " moves (" << n << " actions, then " << s->todo_.size()
        << (s->todo_.size() == 1 ? " to-do list)" : " to-do lists)");
    throw err;
  }
  return &s->todo_[i - n].front();
}

SearchState<double>* RLSimulator::successor(const StatePtr& s, unsigned long i,
                                            bool compute_heuristics) {
  model::ExpressionFreeVars free_vars(env_);
  // For an action that is already running, its number means "run its next event"; only without a
  // to-do list of its own is the action started. The caller owns the state returned.
  if (const TimePoint* key = move_key(s.get(), i))
    return get_new_state<double>(s.get(), *key, free_vars, compute_heuristics);
  return get_new_state<double>(s.get(), action_list_[i], free_vars,
                               compute_heuristics);
}

RLSimulator::StatePtr RLSimulator::step(const StatePtr& s, unsigned long i,
                                        bool compute_heuristics) {
  // The key holds a shared pointer, so a state stays alive while it has cached steps and its
  // address cannot pass to another state meanwhile.
  StepKey key{s, i};
  if (const StatePtr* hit = step_cache_.get(key)) return *hit;
  StatePtr result(successor(s, i, compute_heuristics));
  // A null result is stored too, so a refused move is not worked out again while it stays in the
  // cache.
  step_cache_.put(key, result);
  return result;
}

std::string RLSimulator::refusal(const StatePtr& s, unsigned long i) {
  model::ExpressionFreeVars free_vars(env_);
  std::ostringstream why;
  why << "The move " << i << " cannot be made: ";
  // A null key means the move starts its action and anything else that it runs a pending event;
  // the two cases go through different checks.
  const TimePoint* key = move_key(s.get(), i);
  // The checks of successor generation in their order; the first that
  // fails is the reason.
  if (key == nullptr) {
    const ActionPtr& a = action_list_[i];
    if (!FtpPlanner::is_applicable<double>(s.get(), a)) {
      why << "a condition at the start of " << a->name() << " does not hold";
      return why.str();
    }
    // The start is tried on a copy, so asking for a reason leaves `s` as it was.
    SearchState<double> next(*s);
    TimePoint start = add_action(&next, a);
    add_temporal_constraints_in_action_opening(&next, start, free_vars);
    if (!next.tn_->consistent) {
      why << "starting " << a->name()
          << " makes the temporal constraints inconsistent";
      return why.str();
    }
    if (!env_.configuration().get_boolean_value("simultaneity") &&
        to_prune_for_temporal_reason(&next, free_vars)) {
      why << "starting " << a->name()
          << " can only coincide with an interfering effect";
      return why.str();
    }
  } else {
    Event* x = key->first;
    std::unique_ptr<SearchState<double>> next(
        check_and_apply(new SearchState<double>(*s, x), x));
    if (next == nullptr) {
      if (x->kind() == EventKind::CONDITION)
        why << "the condition " << print_expression(x->expression())
            << " does not hold";
      else
        why << "the event " << *x
            << " breaks a condition in force or a fluent's bounds";
      return why.str();
    }
    // The constraints come after the event has been applied, so a failed condition is reported in
    // preference to an inconsistent network.
    add_temporal_constraints(next.get(), *key, free_vars);
    if (!next->tn_->consistent) {
      why << "the event " << *x
          << " makes the temporal constraints inconsistent";
      return why.str();
    }
  }
  // Without heuristics the move may go through: then a heuristic refused
  // it, in this step or in the one that filled the cache.
  std::unique_ptr<SearchState<double>> plain(successor(s, i, false));
  if (plain != nullptr)
    why << "a heuristic finds a dead end after it";
  else
    why << "an event that it runs at the same time is refused";
  return why.str();
}

bool RLSimulator::done(const StatePtr& s) const {
  if (is_final(s.get())) return true;
  // The cast drops the fraction of g: with a maximum of 5, a g of 4.9 does not end the episode
  // yet.
  return static_cast<unsigned long>(s->g()) >= max_plan_size_;
}

double RLSimulator::reward(const StatePtr& s, const StatePtr& t) {
  if (is_final(t.get())) return 1.0;
  auto& f = env_.expression_factory();
  ExpressionEvaluator before(env_, fluent_index_, *s);
  ExpressionEvaluator after(env_, fluent_index_, *t);
  auto holds = [&](ExpressionEvaluator& eval, Node* goal) {
    // A goal that does not evaluate to a boolean constant counts as not holding.
    Node* v = eval(goal);
    return f.is_boolean_constant(v) && f.get_boolean_constant(v);
  };
  long level = env_.configuration().get_integer_value("subgoals-reward");
  double sum = 0;
  for (Node* goal : goal_equalities_) {
    switch (level) {
      case 1:
        // Level 1 pays a goal once until reset(). The order of the test matters: the goal is put
        // into rewarded_goals_ only when it holds.
        if (holds(after, goal) && rewarded_goals_.insert(goal).second) sum += 1;
        break;
      case 2:
        // Level 2 pays for a change from not holding to holding, so a goal that is lost and
        // reached again pays again. Level 3 below pays in every step after which the goal holds.
        if (!holds(before, goal) && holds(after, goal)) sum += 1;
        break;
      case 3:
        if (holds(after, goal)) sum += 1;
        break;
      default:
        break;
    }
  }
  // Without this return the share would be 0 / 0.
  if (goal_equalities_.empty()) return 0.0;
  // With 2 of 4 goals counting, the reward is 1e-5 * 0.5 = 5e-6. One step pays at most 1e-5, so it
  // takes 100,000 such steps to match the 1 for a final state.
  return 1e-5 * (sum / static_cast<double>(goal_equalities_.size()));
}

bool RLSimulator::is_applicable(const StatePtr& s, unsigned long i) {
  if (const StatePtr* hit = step_cache_.get(StepKey{s, i}))
    return *hit != nullptr;
  // This is a shortcut that avoids building a successor when the start conditions already fail. It
  // is skipped for a running action, whose move runs its next event instead of starting it. Moves
  // past the actions go on to successor, which also rejects numbers out of range.
  if (i < action_list_.size() && todo_of(s.get(), action_list_[i]) == nullptr &&
      !FtpPlanner::is_applicable<double>(s.get(), action_list_[i]))
    return false;
  // The successor is built only to see whether it exists; it is freed at once and not put into the
  // cache.
  return std::unique_ptr<SearchState<double>>(successor(s, i, false)) !=
         nullptr;
}

bool RLSimulator::is_running(const StatePtr& s, unsigned long i) const {
  // Moves past the actions name a to-do list, so they count as running without a look at the state
  // or a range check.
  if (i >= action_list_.size()) return true;
  return todo_of(s.get(), action_list_[i]) != nullptr;
}

bool RLSimulator::is_never_applicable(unsigned long i) {
  if (i >= action_list_.size()) return false;
  auto& f = env_.expression_factory();
  // Only a literal false is recognised, as a whole expression or as the body of a temporal one.
  // The answer depends on no state, so false does not promise that the action can ever be applied.
  auto is_false = [&](Node* e) {
    return f.is_boolean_constant(e) && !f.get_boolean_constant(e);
  };
  for (Node* e : action_list_[i]->expressions()) {
    if (is_false(e)) return true;
    if (f.is_temporal_expression(e) && is_false(e->child(1))) return true;
  }
  return false;
}

void RLSimulator::initialize_heuristic() {
  // The base goes first so that its heuristics keep the lower slots; heuristic_value reads slot 0.
  FtpPlanner::initialize_heuristic();
  auto& config = env_.configuration();
  const std::string& model = config.get_string_value("rlftp-model");
  const auto& listed = config.get_vector_string_value("ftp-heuristic");
  std::set<std::string> names(listed.begin(), listed.end());
  if (model.empty()) return;
  // If both names are listed, "rlvalue" wins and one learned heuristic is added. The model is
  // loaded again at every call, so a loader set with set_network_loader takes effect from the next
  // initial_state().
  if (names.count("rlvalue"))
    heuristics_.push_back(std::make_shared<RLHeuristic>(
        env_, *this, network_loader_(model), true));
  else if (names.count("rldistance"))
    heuristics_.push_back(std::make_shared<RLHeuristic>(
        env_, *this, network_loader_(model), false));
}

}  // namespace vesko::tp::ftp
