// Successor generation of the ftp search: the initial state, the execution
// of a pending event, and the opening of one action or of a set of actions.
//
// An event is placed in a state by giving it a fresh instance index and
// fixing its distance to its anchor (the plan's start or end, or the
// action's start or end) with two constraints of the state's network. A
// durative condition is in force from its opening event to its closing one,
// and is decided immediately before and after every effect meanwhile. With
// "simultaneity", a step goes on with the next pending event of the same
// action (or of the plan) when both events have the same time expression.

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <typeinfo>

#include "planner/compilers/grounding_helpers.h"
#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_printer.h"
#include "planner/model/fluent.h"
#include "planner/model/hash_combine.h"
#include "planner/model/problem_instance.h"
#include "planner/model/simulated_effect.h"
#include "planner/search/search_state.h"
#include "planner/temporal/ftp.h"
#include "planner/temporal/ftp_support.h"
#include "planner/temporal/tp_heuristics.h"

namespace vesko::tp::ftp {

namespace {

// Fixes t(point) = t(anchor) + d (forward) or t(anchor) - d (backward) and
// appends the new key to `list`, which goes to the end of the state's
// to-do lists, and its slot to theirs.
template <typename T>
void place(SearchState<T>* s, TimePointInterpreter& interp, Event* e,
           const TimePoint& anchor, bool forward, const T& d,
           TodoList& list) {
  TimePoint key{e, s->next_index_++};
  list.push_back(key);
  auto& tn = *s->tn_;
  unsigned k;
  // add_le_at(x, y, w) bounds t(x) - t(y) by w, so a fixed distance takes two calls. With d = 3
  // forward, a - k <= -3 and k - a <= 3 give t(k) = t(a) + 3; backward the roles swap and t(k) =
  // t(a) - 3.
  if (forward) {
    unsigned a = tn.slot_of(interp, anchor);
    k = tn.slot_of_new(interp, key);
    tn.add_le_at(a, k, -d);
    tn.add_le_at(k, a, d);
  } else {
    k = tn.slot_of_new(interp, key);
    unsigned a = tn.slot_of(interp, anchor);
    tn.add_le_at(k, a, -d);
    tn.add_le_at(a, k, d);
  }
  s->todo_slots_.push_back(k);
}

// place() against an anchor already in the network, at slot `a`.
template <typename T>
void place_at(SearchState<T>* s, TimePointInterpreter& interp, Event* e,
              unsigned a, bool forward, const T& d, TodoList& list) {
  TimePoint key{e, s->next_index_++};
  list.push_back(key);
  auto& tn = *s->tn_;
  unsigned k = tn.slot_of_new(interp, key);
  // Same pair of constraints as in place(), with the two slots swapped for a backward distance.
  tn.add_le_at(forward ? a : k, forward ? k : a, -d);
  tn.add_le_at(forward ? k : a, forward ? a : k, d);
  s->todo_slots_.push_back(k);
}

}  // namespace

// Filled on first use. Both forms of the distance are stored together, so that offset_in<double>
// can answer from the same entry without converting the rational again.
const FtpPlanner::Offset& FtpPlanner::offset(Event* e) {
  auto it = offsets_.find(e);
  if (it != offsets_.end()) return it->second.exact;
  auto& f = env_.expression_factory();
  Offset at = timing(f, time_expression(f, e));
  // Has to be read before `at` is moved into the entry below.
  double d = static_cast<double>(at.second);
  return offsets_.emplace(e, EventOffset{std::move(at), d}).first->second.exact;
}

template <>
double FtpPlanner::offset_in<double>(Event* e) {
  auto it = offsets_.find(e);
  if (it != offsets_.end()) return it->second.approximate;
  offset(e);
  return offsets_.find(e)->second.approximate;
}

template <>
FtpPlanner::DurationWeights<double> FtpPlanner::duration_weights<double>(
    const SearchState<double>* state, const ActionPtr& action) {
  auto it = double_weights_.find(action.get());
  if (it != double_weights_.end()) return it->second;
  // Bounds found in either table do not depend on the state, so their weights can be kept. Bounds
  // evaluated from fluents are computed anew on each call and must not enter the cache, whose key
  // is the action alone. For the same reason the cached weights hold for one epsilon.
  bool constant = duration_bounds_.count(action) != 0 ||
                  constant_bounds_.count(action) != 0;
  auto w = weights_of<double>(exact_duration_bounds(*state, action),
                              state->tn_->epsilon);
  if (constant) double_weights_.emplace(action.get(), w);
  return w;
}

template <>
FtpPlanner::DurationWeights<rational> FtpPlanner::duration_weights<rational>(
    const SearchState<rational>* state, const ActionPtr& action) {
  return weights_of<rational>(exact_duration_bounds(*state, action),
                              state->tn_->epsilon);
}

// Looks for state-independent bounds first and evaluates the action's constraints in `state` only
// when neither table has them. Without constraints the default DurationBounds is returned.
DurationBounds FtpPlanner::exact_duration_bounds(
    const vesko::SearchState& state, const ActionPtr& action) {
  auto fixed = duration_bounds_.find(action);
  if (fixed != duration_bounds_.end()) return fixed->second;
  auto constant = constant_bounds_.find(action);
  if (constant != constant_bounds_.end()) return constant->second;
  auto& f = env_.expression_factory();
  DurationBounds bounds;
  const auto& constraints = duration_constraints_.at(action);
  if (!constraints.empty()) {
    ExpressionEvaluator eval(env_, fluent_index_, state);
    for (Node* constraint : constraints)
      update_duration_bound(f, eval(constraint), bounds);
  }
  return bounds;
}

// Turns bounds into weights for the network: `lower` limits start - end and `upper` limits end -
// start, hence the negated lower value. A strict bound is tightened by epsilon: with eps 0.01, a
// duration in (5, 8) gives lower = -5.01 and upper = 7.99. `upper` has a meaning only when
// has_upper is set.
template <typename T>
FtpPlanner::DurationWeights<T> FtpPlanner::weights_of(
    const DurationBounds& bounds, T eps) {
  DurationWeights<T> w;
  w.lower = -from_rational<T>(bounds.lower.value);
  if (bounds.lower.strict) w.lower -= eps;
  w.has_upper = bounds.has_upper;
  if (bounds.has_upper) {
    w.upper = from_rational<T>(bounds.upper.value);
    if (bounds.upper.strict) w.upper -= eps;
  }
  return w;
}

template <>
rational FtpPlanner::offset_in<rational>(Event* e) {
  return offset(e).second;
}

// Builds the root state: the fluent values at time 0, the plan's events anchored at its start,
// then those anchored at its end. Returns null when a condition due at the start fails. The caller
// owns the result.
template <typename T>
SearchState<T>* FtpPlanner::initial_state() {
  auto& f = env_.expression_factory();
  // One slot is kept even without heuristics.
  std::size_t f_slots = heuristics_.empty() ? 1 : heuristics_.size();
  auto state = std::make_unique<SearchState<T>>(
      fluent_index_.size(), f_slots, make_event_network<T>(epsilon_));
  {
    ExpressionEvaluator eval(env_, fluent_index_, *state);
    for (Node* statement : problem_->expressions()) {
      auto effect = get_effect(f, statement, nullptr);
      if (!effect) continue;
      // Effects at a later time are not initial values. The anchor test comes first, so the time
      // expression is evaluated only when it is not the start itself.
      if (!f.is_start_anchor(effect->time) && !f.is_zero(eval(effect->time)))
        continue;
      std::vector<Node*> args;
      if (effect->fluent->arity() > 0) args = effect->arguments;
      Node* ref = f.make_fluent_reference(effect->fluent, args);
      state->set_value(fluent_index_, ref, eval(effect->value));
    }
  }

  TimePoint origin{start_plan_event_, 0};
  TodoList list;
  for (Event* e : global_events_) {
    const Offset& at = offset(e);
    bool durative = e->is_durative_condition(f);
    // Conditions due at distance 0 are decided here and get no event in the network. A durative
    // one then joins the active set, as its opening event would have done; its closing event is
    // placed like the others.
    if (at.second == 0 && e->kind() == EventKind::CONDITION &&
        (!durative || e->is_start_durative())) {
      if (!condition_holds(*state, e))
        return nullptr;
      if (durative) state->active_conditions_.insert(e);
      continue;
    }
    place(state.get(), tn_interpreter_, e, origin, true, offset_in<T>(e), list);
  }
  // Collected before `list` is moved into the state, since the keys are needed again once the end
  // events are in place.
  std::vector<TimePoint> timed_effects;
  for (const TimePoint& key : list)
    if (key.first->kind() == EventKind::EFFECT) timed_effects.push_back(key);
  if (!list.empty()) state->todo_.push_back(std::move(list));

  TimePoint end{end_plan_event_, 0};
  TodoList end_list;
  for (Event* e : global_end_events_)
    place(state.get(), tn_interpreter_, e, end, false, offset_in<T>(e),
          end_list);
  if (!global_end_events_.empty()) state->todo_.push_back(std::move(end_list));
  // The plan ends after its timed effects, so that the goals see them.
  for (const TimePoint& key : timed_effects)
    state->tn_->add_le(tn_interpreter_, key, end, -state->tn_->epsilon);
  return state.release();
}

namespace {

// The length of a duration that has one value.
const rational* fixed_length(const DurationBounds& b) {
  // [5, 5] has length 5, while [5, 5) and [5, 6] have none. The pointer returned leads into `b`,
  // which has to outlive it.
  bool fixed = b.has_upper && !b.lower.strict && !b.upper.strict &&
               b.lower.value == b.upper.value;
  return fixed ? &b.lower.value : nullptr;
}

}  // namespace

// Sorts the steps by their distance from the action's start for one known duration. The result is
// built in a new vector from pointers into `steps`, so a caller may assign it back to the vector
// it passed.
std::vector<FtpPlanner::ActionLayout::Step> FtpPlanner::in_true_order(
    const std::vector<ActionLayout::Step>& steps, const rational& duration) {
  auto& f = env_.expression_factory();
  auto at = [&](Node* time) {
    auto [from_start, c] = timing(f, time);
    // A distance from the end counts backwards. With duration 10, start + 7 lies at 7 and end - 5
    // at 5, so the step anchored at the end goes first.
    return from_start ? c : duration - c;
  };
  struct Keyed {
    rational at;
    int rank;  // reads, then writes, then openings just after them
    const ActionLayout::Step* step;
  };
  std::vector<Keyed> keyed;
  std::vector<Event*> no_instant;
  for (const auto& step : steps) {
    Event* x = step.event;
    // Maps both ends of a durative condition to its opening event, and an instantaneous step to
    // null. Once an opening is dropped, its closing step is skipped too; this relies on the
    // opening standing before the closing in `steps`.
    Event* opening = x->is_start_durative() ? x : x->start_time_point();
    if (opening != nullptr && std::find(no_instant.begin(), no_instant.end(),
                                        opening) != no_instant.end())
      continue;
    int rank = is_effect_like(x) ? 1 : 0;
    if (x->is_start_durative() && is_open_on_left(f, x)) {
      Node* interval = x->expression()->child(0);
      // For the interval (start + 3, end - 3] and duration 6 both bounds lie at 3, so the
      // condition covers no instant and is left out.
      if (at(interval->child(0)) == at(interval->child(1))) {
        no_instant.push_back(x);
        continue;
      }
      // An interval open at its start excludes its lower bound, so an effect at that very instant
      // must come before the condition is in force.
      rank = 2;
    }
    keyed.push_back({at(time_expression(f, x)), rank, &step});
  }
  // Steps with equal time and rank keep the order of the list they came from, which only a stable
  // sort ensures.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const Keyed& a, const Keyed& b) {
                     return a.at < b.at || (a.at == b.at && a.rank < b.rank);
                   });
  std::vector<ActionLayout::Step> out;
  out.reserve(keyed.size());
  for (const Keyed& k : keyed) out.push_back(*k.step);
  return out;
}

// The list's order comes from the ordering duration, which may put an event
// anchored at one end before an earlier one anchored at the other, or after
// one at the same instant where the reads precede the writes. At a duration
// of one value the steps take the order of their true times, and a
// condition over an interval open at its start whose bounds meet holds no
// instant and makes no step.
const FtpPlanner::ActionLayout& FtpPlanner::layout(const ActionPtr& action) {
  // Remembers the last action found, as successive calls often ask for the same one. The pointer
  // leads into layouts_, so entries there must stay in place while it is set.
  if (action.get() == last_layout_.first) return *last_layout_.second;
  auto it = layouts_.find(action.get());
  if (it != layouts_.end()) {
    last_layout_ = {action.get(), &it->second};
    return it->second;
  }
  auto& f = env_.expression_factory();
  ActionLayout l;
  std::tie(l.start, l.end) = start_end_events_.at(action);
  bool from_start = false, from_end = false;
  for (Event* x : action_events_.at(action)) {
    const Offset& at = offset(x);
    // In force from the opening; decided with the other conditions at the
    // start when its lower bound is the start anchor itself.
    bool in_force = x->is_start_durative() && !is_open_on_left(f, x) &&
                    at.first && at.second == 0;
    l.steps.push_back({x, in_force, at.first, offset_in<double>(x)});
    (at.first ? from_start : from_end) = true;
    // The place of such an opening, and whether it exists at all, depends on the duration even if
    // the steps share one anchor. Setting both flags makes the code below consider it.
    if (x->is_start_durative() && is_open_on_left(f, x))
      from_start = from_end = true;
  }
  // When the steps hang on one end only, the list's order does not depend on the duration and is
  // kept.
  if (from_start && from_end) {
    auto fixed = duration_bounds_.find(action);
    auto constant = constant_bounds_.find(action);
    if (fixed != duration_bounds_.end() || constant != constant_bounds_.end()) {
      const DurationBounds& b =
          fixed != duration_bounds_.end() ? fixed->second : constant->second;
      // The duration is the same in each state, so the sorted order can be stored with the layout.
      // Constant bounds that leave a range keep the list's order.
      if (const rational* d = fixed_length(b))
        l.steps = in_true_order(l.steps, *d);
    } else {
      // The duration has to be read from a state, so add_action() decides the order each time the
      // action is opened.
      l.reorder = true;
    }
  }
  return layouts_.emplace(action.get(), std::move(l)).first->second;
}

// Adds an instance of the action to `state`: its start and end points, the duration between them,
// and one to-do list with its steps. It changes the state in place and checks neither the start
// conditions nor the network's consistency; the caller does both.
template <typename T>
TimePoint FtpPlanner::add_action(SearchState<T>* state,
                                 const ActionPtr& action,
                                 unsigned* start_slot_out) {
  const ActionLayout& l = layout(action);
  std::uint64_t c = state->next_index_;
  // Start and end take two successive indices before any step does. With next_index_ at 10, the
  // start gets 10, the end 11 and the first placed step 12.
  state->next_index_ += 2;
  TimePoint s{l.start, c};
  TimePoint e{l.end, c + 1};
  auto& tn = *state->tn_;
  const T eps = tn.epsilon;
  const unsigned end_slot = tn.slot_of_new(tn_interpreter_, e);
  tn.add_le_at(end_slot, plan_slot(state, true), T(-1) - eps);

  // A duration read from the state is read once, for the weights and the
  // order of the steps.
  std::optional<DurationBounds> bounds;
  DurationWeights<T> w;
  if (l.reorder) {
    bounds = exact_duration_bounds(*state, action);
    w = weights_of<T>(*bounds, eps);
  } else {
    w = duration_weights<T>(state, action);
  }
  const unsigned start_slot = tn.slot_of_new(tn_interpreter_, s);
  if (start_slot_out != nullptr) *start_slot_out = start_slot;
  // The lower weight always applies; without an upper bound the end may lie as late as the other
  // constraints allow.
  tn.add_le_at(start_slot, end_slot, w.lower);
  if (w.has_upper) tn.add_le_at(end_slot, start_slot, w.upper);

  const std::vector<ActionLayout::Step>* steps = &l.steps;
  std::vector<ActionLayout::Step> ordered;
  if (bounds) {
    // A range of durations gives no single true order, so the layout's order stands. `ordered` is
    // declared outside this block because `steps` may point to it until the loop is done.
    if (const rational* d = fixed_length(*bounds)) {
      ordered = in_true_order(l.steps, *d);
      steps = &ordered;
    }
  }

  TodoList list;
  list.reserve(steps->size());
  for (const auto& step : *steps) {
    // No event is made for this opening: the condition is active from the start, so the first
    // effect executed afterwards already tests it.
    if (step.in_force) {
      state->active_conditions_.insert(step.event);
      continue;
    }
    T d;
    // The search on doubles takes the distance stored in the layout and spares a map lookup per
    // step; the rational one needs the exact value.
    if constexpr (std::is_same_v<T, double>)
      d = step.offset;
    else
      d = offset_in<T>(step.event);
    place_at(state, tn_interpreter_, step.event,
             step.from_start ? start_slot : end_slot, step.from_start, d,
             list);
  }
  state->todo_.push_back(std::move(list));
  return s;
}

// Goes from cheap to costly: a verdict already made for this state and action, otherwise the quick
// tests, and full evaluation of the start conditions only when these are undecided or do not cover
// all of them.
template <typename T>
bool FtpPlanner::is_applicable(const SearchState<T>* state,
                               const ActionPtr& action) {
  const bool decided = decided_for(state, action);
  const StartTests& tests = decided ? *decided_.tests : start_tests(action);
  Verdict verdict = decided ? decided_.verdict : decide(tests, *state);
  if (verdict == Verdict::kFails) return false;
  if (verdict == Verdict::kUnknown || !tests.complete)
    for (Node* c : at_start_conditions(action))
      if (!holds(*state, c)) return false;
  if (tests.fixed_duration) return true;
  // A duration that reads a fluent without a value (a function the problem
  // leaves undefined) rules the action out.
  auto& f = env_.expression_factory();
  static std::vector<Node*> stack;  // scratch: one call at a time
  const auto& constraints = duration_constraints_.at(action);
  stack.assign(constraints.begin(), constraints.end());
  // Walks the constraint trees without recursion. A ground reference is looked up and not entered;
  // other nodes only pass on their children.
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (f.is_ground_reference(n)) {
      auto slot = fluent_index_.find(n);
      if (slot == fluent_index_.end() || state->value(slot->second) == nullptr)
        return false;
      continue;
    }
    for (Node* c : *n) stack.push_back(c);
  }
  return true;
}

// Keeps one evaluator for successive conditions on equal values. It works on a private copy of the
// state, since it outlives the call and the caller's state may be gone by the next one.
bool FtpPlanner::holds(const vesko::SearchState& state, Node* condition) {
  if (!holds_values_ || !(*holds_values_ == state)) {
    // The evaluator was built on *holds_values_, so it goes before the values it reads are
    // replaced.
    holds_evaluator_.reset();
    holds_values_ = std::make_unique<vesko::SearchState>(state);
    holds_evaluator_ = std::make_unique<ExpressionEvaluator>(
        env_, fluent_index_, *holds_values_);
  }
  auto& f = env_.expression_factory();
  Node* v = (*holds_evaluator_)(condition);
  if (!f.is_boolean_constant(v))
    throw InternalError("A boolean constant was expected: ")
        << print_expression(v);
  return f.get_boolean_constant(v);
}

// Computes the heuristics and stores them in the state. Returns false and leaves `state` empty
// when the state is to be dropped. The search on doubles first looks in a memo keyed by the fluent
// values and the steps left of each open action.
template <typename T>
bool FtpPlanner::evaluate(std::unique_ptr<SearchState<T>>& state) {
  if constexpr (std::is_same_v<T, double>) {
    if (!heuristics_.empty() && memo_serves()) {
      SearchState<double>& s = *state;
      s.open_sizes(memo_.open);
      std::uint64_t key = 0;
      for (std::size_t k = 0; k < s.chunks(); ++k)
        key = hash_combine(key, s.chunk(k).hash());
      for (const auto& [a, left] : memo_.open)
        key = hash_combine(hash_combine(key, std::hash<void*>()(a)), left);
      // The table's size is a power of two, so the mask picks an entry. Different states may share
      // one; the newer then replaces the older.
      auto& e = memo_.entries[key & (memo_.entries.size() - 1)];
      // The key only filters: equal hashes do not prove equal states, so the open actions and the
      // values are compared in full.
      const bool hit =
          e.values && e.key == key && e.open == memo_.open && *e.values == s;
      if (!hit) {
        // The values are cleared first and set last. If a heuristic throws in between, the entry
        // stays without values and cannot pass for a hit.
        e.values.reset();
        e.h.clear();
        for (const auto& h : heuristics_) {
          e.h.push_back(h ? (*h)(s) : 0.0);
          // The remaining heuristics are not computed after a -1, so e.h may be shorter than
          // heuristics_ and must not be read past that value.
          if (e.h.back() == -1.0) break;
        }
        e.key = key;
        e.open = memo_.open;
        e.values = std::make_unique<vesko::SearchState>(s);
      }
      const bool alive =
          store_f(s, [&](std::size_t i, Heuristic&) { return e.h[i]; });
      memo_.hits += hit;
      if (++memo_.looked == HeuristicMemo::kProbe) {
        // After each kProbe lookups the memo is judged by its hits. If too few, it is turned off
        // and its memory released, until the heuristics change. Nothing may use `e` after this
        // point, as it refers to a freed entry.
        if (HeuristicMemo::kFewHits * memo_.hits < memo_.looked) {
          memo_.usable = false;
          std::vector<HeuristicMemo::Entry>().swap(memo_.entries);
        }
        memo_.looked = memo_.hits = 0;
      }
      if (!alive) state.reset();
      return alive;
    }
  }
  SearchState<T>* raw = state.release();
  bool alive;
  try {
    alive = set_heuristics(raw);
  } catch (...) {
    delete raw;
    throw;
  }
  if (alive) state.reset(raw);
  return alive;
}

// Tells whether the memo can be used with the present heuristics. A change among them, seen by
// comparing pointers, discards the stored values and sizes the table anew. Any heuristic whose
// exact type is not HAdd rules the memo out; a null one does not.
bool FtpPlanner::memo_serves() {
  const bool same =
      memo_.made_for.size() == heuristics_.size() &&
      std::equal(heuristics_.begin(), heuristics_.end(), memo_.made_for.begin(),
                 [](const auto& h, Heuristic* m) { return h.get() == m; });
  if (same) return memo_.usable;
  memo_.made_for.clear();
  memo_.usable = true;
  for (const auto& h : heuristics_) {
    memo_.made_for.push_back(h.get());
    if (h && typeid(*h) != typeid(tp::HAdd)) memo_.usable = false;
  }
  // Values of kMemoBytes at most, were no chunk shared.
  constexpr std::size_t kMemoBytes = std::size_t{16} << 20, kMost = 1 << 16;
  const std::size_t bytes =
      sizeof(Node*) * std::max<std::size_t>(fluent_index_.size(), 1);
  // Doubles the table while it stays within both limits. With 1000 fluents and 8-byte pointers a
  // state takes 8000 bytes: 2048 entries need 16,384,000 bytes and fit in 16 MiB, 4096 do not.
  std::size_t n = 64;
  while (2 * n <= kMost && 2 * n * bytes <= kMemoBytes) n *= 2;
  memo_.entries.clear();
  if (memo_.usable) memo_.entries.resize(n);
  return memo_.usable;
}

template <typename T>
bool FtpPlanner::active_conditions_hold(const SearchState<T>* state) {
  for (Event* c : state->active_conditions_)
    if (!condition_holds(*state, c)) return false;
  return true;
}

// Takes ownership of `raw` and returns it changed, or deletes it and returns null when a condition
// or a bound fails. Conditions only alter the active set; the other events change fluent values.
template <typename T>
SearchState<T>* FtpPlanner::check_and_apply(SearchState<T>* raw, Event* x) {
  auto& f = env_.expression_factory();
  std::unique_ptr<SearchState<T>> state(raw);
  if (x->kind() == EventKind::CONDITION) {
    if (!x->is_durative_condition(f)) {
      if (!condition_holds(*state, x)) return nullptr;
    } else if (x->start_time_point() != nullptr &&
               state->active_conditions_.count(x->start_time_point()) != 0) {
      // At the closing event the condition is decided one last time before it leaves the active
      // set.
      if (!condition_holds(*state, x)) return nullptr;
      state->active_conditions_.erase(x->start_time_point());
    } else {
      // A left-open condition need not hold at its opening instant. It only becomes active, and
      // the next effect or its closing decides it.
      if (!x->is_left_open_condition(f) && !condition_holds(*state, x))
        return nullptr;
      state->active_conditions_.insert(x);
    }
    return state.release();
  }

  if (!active_conditions_hold(state.get())) return nullptr;
  auto simulated = x->simulated_effect();
  std::vector<Node*> values;
  if (simulated) {
    // Called before apply_effect(), so the function sees the values from before this event. The
    // results are written after the ordinary effect.
    values = simulated->function(state.get(), fluent_index_, {});
    if (values.size() != simulated->fluents.size()) {
      InternalError err("A simulated effect returned ");
      err << values.size() << " values for " << simulated->fluents.size()
          << " fluents in " << *x;
      throw err;
    }
  }
  if (x->kind() == EventKind::EFFECT && !apply_effect(*state, x))
    return nullptr;
  if (simulated) {
    for (std::size_t k = 0; k < values.size(); ++k) {
      Node* ref = simulated->fluents[k];
      if (!check_bounds(env_, f.get_fluent_from_reference(ref), values[k]))
        return nullptr;
      state->override_value(fluent_index_, ref, values[k]);
    }
  }
  if (!active_conditions_hold(state.get())) return nullptr;
  return state.release();
}

// Executes one pending event on a copy of `parent`, which stays unchanged. Conditions and effects
// are tried first, then the network, and the heuristics come last, so a rejected successor does
// not pay for them. Null means there is no successor.
template <typename T>
SearchState<T>* FtpPlanner::get_new_state(SearchState<T>* parent, TimePoint key,
                                          model::ExpressionFreeVars& free_vars,
                                          bool compute_heuristics) {
  Event* x = key.first;
  // The successor's network keeps the slot.
  const unsigned key_slot = parent->todo_slot(key);
  SearchState<T>* applied = check_and_apply(new SearchState<T>(*parent, x), x);
  if (applied == nullptr) return nullptr;
  std::unique_ptr<SearchState<T>> next(applied);
  add_temporal_constraints(next.get(), key, key_slot, free_vars);
  if (!next->tn_->consistent) return nullptr;
  next->add_to_path(key, key_slot != StatePath::kNoSlot
                             ? key_slot
                             : next->tn_->slot_of(tn_interpreter_, key));
  // Each event counts one, also within a simultaneous chain: from g = 4, three events executed
  // together end at g = 7.
  next->set_g(parent->g() + 1);
  if (compute_heuristics && !evaluate(next)) return nullptr;

  if (simultaneity_) {
    auto& f = env_.expression_factory();
    Node* time = time_expression(f, x);
    // Only the first non-empty list of the same action counts. If its front event has another time
    // expression, the chain ends here. Otherwise the recursion decides the whole step: when a
    // later event of the chain fails, the result is null. `next` serves as its parent and is freed
    // on return.
    for (const auto& list : next->todo_) {
      if (list.empty()) continue;
      TimePoint first = list.front();
      if (first.first->action() != x->action()) continue;
      if (time_expression(f, first.first) != time) break;
      return get_new_state(next.get(), first, free_vars, compute_heuristics);
    }
  }
  return next.release();
}

template <typename T>
SearchState<T>* FtpPlanner::get_new_state(SearchState<T>* parent,
                                          const ActionPtr& action,
                                          model::ExpressionFreeVars& free_vars,
                                          bool compute_heuristics) {
  // An action with pending events is still open and cannot be opened a second time until they are
  // done.
  for (const auto& list : parent->todo_)
    if (belongs_to(list, action)) return nullptr;
  if (!is_applicable(parent, action)) return nullptr;
  // Most openings in total order contradict the path; those are found
  // without a copy.
  if constexpr (std::is_same_v<T, double>) {
    if (!deordering_ &&
        opening_contradicts(parent, layout(action).start, free_vars)) {
      // A duration read from the state is still read, for its errors.
      const StartTests& tests =
          decided_for(parent, action) ? *decided_.tests : start_tests(action);
      // The result is dropped on purpose; the call is made for what evaluation may throw.
      if (!tests.fixed_duration)
        exact_duration_bounds(*parent, action);
      return nullptr;
    }
  }
  auto next = std::make_unique<SearchState<T>>(*parent);
  unsigned start_slot;
  TimePoint start = add_action(next.get(), action, &start_slot);
  add_temporal_constraints_in_action_opening(next.get(), start, start_slot,
                                             free_vars);
  if (!next->tn_->consistent) return nullptr;
  const bool simultaneity = simultaneity_;
  if (!simultaneity && to_prune_for_temporal_reason(next.get(), free_vars))
    return nullptr;
  next->add_to_path(start, start_slot);
  next->set_g(parent->g() + 1);
  if (compute_heuristics && !evaluate(next)) return nullptr;

  if (simultaneity) {
    // add_action() has just pushed this list, so it is the last one. If its first event stands at
    // the action's start, opening and event form a single step.
    const auto& list = next->todo_.back();
    if (!list.empty() &&
        env_.expression_factory().is_start_anchor(
            time_expression(env_.expression_factory(), list.front().first))) {
      TimePoint first = list.front();
      return get_new_state(next.get(), first, free_vars, compute_heuristics);
    }
  }
  return next.release();
}

// Opens the actions one after another, then executes effects that are due at a start anchor. Each
// result becomes the parent of the next call, and a single failure makes the whole set fail.
// Heuristics are left out for the intermediate states of each phase. An empty set gives null.
SearchState<double>* FtpPlanner::get_new_state(
    SearchState<double>* parent, const ActionSet& actions,
    model::ExpressionFreeVars& free_vars, bool compute_heuristics) {
  if (actions.empty()) return nullptr;
  SearchState<double>* q = parent;
  // `parent` belongs to the caller and must survive; any other `q` is an intermediate state made
  // here.
  auto drop = [&] {
    if (q != parent) delete q;
  };
  std::size_t i = 0;
  for (const auto& a : actions) {
    bool last = ++i == actions.size();
    SearchState<double>* r;
    try {
      r = get_new_state(q, a, free_vars, last && compute_heuristics);
    } catch (...) {
      drop();
      throw;
    }
    drop();
    if (r == nullptr) return nullptr;
    q = r;
  }
  // The keys are copied before any is executed, because each step replaces `q` and deletes the
  // state whose lists were read.
  std::vector<TimePoint> keys;
  for (const auto& list : q->todo_) {
    if (list.empty()) continue;
    Event* y = list.front().first;
    if (y->kind() != EventKind::EFFECT) continue;
    const Offset& at = offset(y);
    if (at.first && at.second == 0) keys.push_back(list.front());
  }
  for (std::size_t k = 0; k < keys.size(); ++k) {
    bool last = k + 1 == keys.size();
    SearchState<double>* r;
    try {
      r = get_new_state(q, keys[k], free_vars, last && compute_heuristics);
    } catch (...) {
      delete q;
      throw;
    }
    // A plain delete is enough here: the set was not empty, so `q` is no longer `parent`.
    delete q;
    if (r == nullptr) return nullptr;
    q = r;
  }
  return q;
}

// The member templates are defined in this source file, so instances used by other files must be
// instantiated here for both number types.
#define VESKO_FTP_SUCCESSORS(T)                                            \
  template SearchState<T>* FtpPlanner::initial_state<T>();                 \
  template TimePoint FtpPlanner::add_action<T>(                            \
      SearchState<T>*, const ActionPtr&, unsigned*);                       \
  template bool FtpPlanner::is_applicable<T>(const SearchState<T>*,        \
                                             const ActionPtr&);            \
  template SearchState<T>* FtpPlanner::check_and_apply<T>(SearchState<T>*, \
                                                          Event*);         \
  template SearchState<T>* FtpPlanner::get_new_state<T>(                   \
      SearchState<T>*, TimePoint, model::ExpressionFreeVars&, bool);       \
  template SearchState<T>* FtpPlanner::get_new_state<T>(                   \
      SearchState<T>*, const ActionPtr&, model::ExpressionFreeVars&, bool);
VESKO_FTP_SUCCESSORS(double)
VESKO_FTP_SUCCESSORS(rational)
#undef VESKO_FTP_SUCCESSORS
// Called from the search in another file.
template bool FtpPlanner::evaluate<double>(
    std::unique_ptr<SearchState<double>>&);
template bool FtpPlanner::evaluate<rational>(
    std::unique_ptr<SearchState<rational>>&);

}  // namespace vesko::tp::ftp
