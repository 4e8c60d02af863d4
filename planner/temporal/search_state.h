#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/container/flat_set.hpp>
#include <boost/container/small_vector.hpp>

#include "planner/search/search_state.h"
#include "planner/temporal/event.h"
#include "planner/temporal/temporal_network.h"

namespace vesko {

class Environment;

namespace model {
class ActionImpl;
class FluentImpl;
}  // namespace model

namespace tp {

// Per action with an open instance, its number of events still to execute.
using TodoSizes =
    std::vector<std::pair<std::shared_ptr<model::ActionImpl>, unsigned long>>;
// The same without holds on the actions.
using OpenSizes = std::vector<std::pair<model::ActionImpl*, unsigned long>>;

// A state of the temporal searches: the values, g and f values of a
// classical state, plus the actions it has started and not yet finished,
// which the subclasses keep.
class SearchState : public vesko::SearchState {
 public:
  SearchState(unsigned long slots, unsigned long heuristics)
      : vesko::SearchState(slots, heuristics) {}
  SearchState(const SearchState& other) = default;
  virtual ~SearchState() = default;

  // The number of started and unfinished action instances.
  virtual unsigned long open_actions() const = 0;
  // For each action with an open instance, its number of events still to
  // execute; each action once.
  virtual TodoSizes todo_sizes() const = 0;
  // The same into `out`, which keeps its room from call to call: for the
  // heuristics, which ask on every state.
  virtual void open_sizes(OpenSizes& out) const {
    out.clear();
    for (const auto& [action, left] : todo_sizes())
      out.emplace_back(action.get(), left);
  }
};

// The truth of `condition` in `state`. Throws InternalError "A boolean
// constant was expected: " with the evaluated result when the condition
// does not fold to a boolean constant; the evaluator's errors pass through.
bool check(Environment& env, const SearchState& state, Node* condition,
           const Interpretation& fluent_index);

// Executes an assignment, or a conjunction of assignments, on `state`.
// Every value and argument is evaluated in the state as it was on entry;
// when two conjuncts assign one fluent the later wins. Returns false, with
// the state unchanged, when a value lies outside its fluent's bounds.
// Throws InternalError "Found an unsupported effect: " for a conjunct that
// is not an assignment of a fluent.
bool apply(Environment& env, SearchState& state, Node* effect,
           const Interpretation& fluent_index);

// Whether a constant `value` lies within the inclusive bounds of the
// fluent's numeric type; true for non-numeric types.
bool check_bounds(Environment& env, std::shared_ptr<model::FluentImpl> fluent,
                  Node* value);

}  // namespace tp
}  // namespace vesko

namespace vesko::tp::ftp {

// A node of the immutable list of executed time points, newest first,
// shared by every state that descends from the state that added it.
// A node may also know the slot of its point in the networks of the states
// that share it: every network descending from the one that added the point
// keeps its slot.
class StatePath {
 public:
  static constexpr unsigned kNoSlot = ~0u;
  StatePath(const TimePoint& event_instance, std::shared_ptr<StatePath> parent,
            unsigned slot = kNoSlot)
      : event_instance_(event_instance),
        parent_(std::move(parent)),
        slot_(slot) {}

  std::shared_ptr<StatePath> parent() const { return parent_; }
  const TimePoint& event_instance() const { return event_instance_; }
  // The point's slot, or kNoSlot when it was not given.
  unsigned slot() const { return slot_; }

 private:
  TimePoint event_instance_;
  std::shared_ptr<StatePath> parent_;
  unsigned slot_;
};

// The events an open action instance (or the plan) still has to execute,
// in order, and the lists of a state. Both are short: they live in the
// state, which is made once per successor. A state with a few actions open
// is common, so up to five lists stay in it.
using TodoList = boost::container::small_vector<TimePoint, 4>;
using TodoLists = boost::container::small_vector<TodoList, 5>;

// A copy of `tn` for a new state, with its count, from the pool of its size.
template <typename T>
std::shared_ptr<EventNetwork<T>> copy_network(const EventNetwork<T>& tn) {
  return std::allocate_shared<EventNetwork<T>>(
      detail::PoolAllocator<EventNetwork<T>>(), tn);
}

// A state of the ftp search: the values of its base, the events that the
// open action instances (and the plan) still have to execute, the durative
// conditions in force, the path of executed time points and its own
// temporal network over them. T is the number type of the network: double
// for the search, rational for the exact replay of a plan.
template <typename T>
class SearchState : public tp::SearchState {
 public:
  // The initial state's shell: unset values, no lists, no path.
  SearchState(std::size_t slots, std::size_t f_slots,
              std::shared_ptr<EventNetwork<T>> tn)
      : tp::SearchState(slots, f_slots), next_index_(2), tn_(std::move(tn)) {}
  // A copy with a network of its own (the constraint lists are shared).
  SearchState(SearchState& other)
      : tp::SearchState(other),
        next_index_(other.next_index_),
        tn_(copy_network(*other.tn_)),
        todo_(other.todo_),
        active_conditions_(other.active_conditions_),
        path_(other.path_),
        todo_slots_(other.todo_slots_),
        plan_slots_{other.plan_slots_[0], other.plan_slots_[1]} {}
  // The successor after `executed`: every to-do entry of that event is
  // dropped and emptied lists with it. The caller adds the path node.
  SearchState(SearchState& other, Event* executed)
      : tp::SearchState(other),
        next_index_(other.next_index_),
        tn_(copy_network(*other.tn_)),
        active_conditions_(other.active_conditions_),
        path_(other.path_),
        plan_slots_{other.plan_slots_[0], other.plan_slots_[1]} {
    // Lists without the event are copied whole, the few that hold it
    // without its entries; the slots are copied whole and move down
    // behind the entries kept.
    const bool slots = other.todo_slots_known();
    if (slots) todo_slots_ = other.todo_slots_;
    std::size_t from = 0, to = 0;  // in the slots: read and write ends
    for (const TodoList& list : other.todo_) {
      const std::size_t n = list.size();
      std::size_t r = 0;
      while (r < n && list[r].first != executed) ++r;
      if (r == n) {
        todo_.push_back(list);
        if (slots && to != from)
          std::copy(todo_slots_.begin() + from, todo_slots_.begin() + from + n,
                    todo_slots_.begin() + to);
        from += n;
        to += n;
        continue;
      }
      TodoList& kept = todo_.emplace_back();
      for (r = 0; r < n; ++r) {
        if (list[r].first == executed) continue;
        if (slots) todo_slots_[to + kept.size()] = todo_slots_[from + r];
        kept.push_back(list[r]);
      }
      from += n;
      to += kept.size();
      if (kept.empty()) todo_.pop_back();
    }
    if (slots) todo_slots_.erase(todo_slots_.begin() + to, todo_slots_.end());
  }
  ~SearchState() override = default;

  // States and their networks are made and freed once per successor: both
  // come from pools of their size.
  static void* operator new(std::size_t size) {
    if (size != sizeof(SearchState)) return ::operator new(size);
    return detail::BlockPool<sizeof(SearchState)>::instance().get();
  }
  static void operator delete(void* p, std::size_t size) {
    if (size != sizeof(SearchState)) return ::operator delete(p);
    detail::BlockPool<sizeof(SearchState)>::instance().put(p);
  }

  unsigned long open_actions() const override { return todo_.size(); }
  // Per to-do list of an action: its length, under the action of its last
  // entry; of two lists under one action the later counts.
  TodoSizes todo_sizes() const override {
    TodoSizes sizes;
    sizes.reserve(todo_.size());
    for_each_size([&](const std::shared_ptr<model::ActionImpl>& action,
                      unsigned long left) {
      for (auto& [a, n] : sizes)
        if (a == action) {
          n = left;
          return;
        }
      sizes.emplace_back(action, left);
    });
    return sizes;
  }
  void open_sizes(OpenSizes& out) const override {
    out.clear();
    for_each_size([&](const std::shared_ptr<model::ActionImpl>& action,
                      unsigned long left) {
      for (auto& [a, n] : out)
        if (a == action.get()) {
          n = left;
          return;
        }
      out.emplace_back(action.get(), left);
    });
  }

  // `slot` is the key's slot in this state's network, when known.
  void add_to_path(TimePoint key, unsigned slot = StatePath::kNoSlot) {
    path_ = std::allocate_shared<StatePath>(detail::PoolAllocator<StatePath>(),
                                            key, std::move(path_), slot);
  }
  // The slot of a path node's point in this state's network.
  unsigned path_slot(TimePointInterpreter& interp, const StatePath& node) {
    unsigned s = node.slot();
    return s != StatePath::kNoSlot ? s
                                   : tn_->slot_of(interp, node.event_instance());
  }

  std::uint64_t next_index_;
  std::shared_ptr<EventNetwork<T>> tn_;
  TodoLists todo_;
  // Few at once, kept in the state.
  boost::container::small_flat_set<Event*, 4> active_conditions_;
  std::shared_ptr<StatePath> path_;
  // The network slot of every to-do entry, list after list, so the steps
  // that constrain the pending points need not look their keys up. Lists
  // set from outside leave it short; then the keys are looked up.
  boost::container::small_vector<unsigned, 12> todo_slots_;
  // The slots of the plan's start and end, once looked up (copies keep
  // them).
  unsigned plan_slots_[2] = {StatePath::kNoSlot, StatePath::kNoSlot};

  // Calls `f` with the action and the length of every list that has an
  // action, in list order.
  template <typename F>
  void for_each_size(F f) const {
    for (const auto& list : todo_) {
      if (list.empty()) continue;
      const auto& action = list.back().first->action();
      if (action) f(action, list.size());
    }
  }

  // The slot of the to-do entry `key`, or StatePath::kNoSlot when the
  // lists do not hold it or their slots are not known.
  unsigned todo_slot(const TimePoint& key) const {
    constexpr std::size_t kNone = ~std::size_t(0);
    std::size_t at = 0, found = kNone;
    for (const auto& list : todo_) {
      if (found == kNone)
        for (std::size_t r = 0; r < list.size(); ++r)
          if (list[r] == key) {
            found = at + r;
            break;
          }
      at += list.size();
    }
    return found != kNone && at == todo_slots_.size() ? todo_slots_[found]
                                                      : StatePath::kNoSlot;
  }

  bool todo_slots_known() const {
    std::size_t n = 0;
    for (const auto& list : todo_) n += list.size();
    return n == todo_slots_.size();
  }
};

// An entry of the search queues: the state (not owned; cleared when a queue
// takes it) with a snapshot of its f values and open-action count.
struct StateContainer {
  StateContainer(SearchState<double>* state, std::uint64_t n)
      : state_(state), f_values_(n), open_actions_(state->open_actions()) {
    for (std::uint64_t i = 0; i < n; ++i) f_values_[i] = state->f(i);
  }

  SearchState<double>* state_;
  boost::container::small_vector<double, 2> f_values_;
  std::uint64_t open_actions_;
};

// Queue order for one f slot: the top is the entry with the least f, f
// values within a single-precision 1e-7 counting as equal and then the
// entry with fewer open actions first.
struct SearchStateContainerLt {
  explicit SearchStateContainerLt(std::uint64_t index) : index_(index) {}
  bool operator()(std::shared_ptr<StateContainer> a,
                  std::shared_ptr<StateContainer> b) const {
    return ranks_below(*a, *b);
  }
  bool ranks_below(const StateContainer& a, const StateContainer& b) const {
    return ranks_below(a.f_values_[index_], a.open_actions_,
                       b.f_values_[index_], b.open_actions_);
  }
  // The same order over the snapshot of one slot: f and open actions.
  static bool ranks_below(double fa, std::uint64_t open_a, double fb,
                          std::uint64_t open_b) {
    constexpr double kTolerance = static_cast<double>(1e-7f);
    double d = fa - fb;
    if (d >= kTolerance) return true;
    if (std::abs(d) < kTolerance) return open_a > open_b;
    return false;
  }
  std::uint64_t index_;
};

// The closed set's weak equality: the same value nodes, the same number of
// to-do lists and first lists of equal length.
struct SearchStateEquality {
  bool operator()(const SearchState<double>* a,
                  const SearchState<double>* b) const {
    if (!(static_cast<const vesko::SearchState&>(*a) == *b)) return false;
    if (a->todo_.size() != b->todo_.size()) return false;
    return a->todo_.empty() || a->todo_[0].size() == b->todo_[0].size();
  }
};

// Hashes the values alone.
struct SearchStateHasher {
  std::uint64_t operator()(const SearchState<double>* s) const {
    std::uint64_t h = 0;
    for (std::size_t i = 0; i < s->size(); ++i) {
      Node* v = s->value(i);
      h ^= (h << 6) + (h >> 2) + 0x9e3779b9ULL + (v ? v->id() : 0);
    }
    return h;
  }
};

}  // namespace vesko::tp::ftp
