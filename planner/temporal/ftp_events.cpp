// The events of the ftp planner, built once from the compiled problem.
//
// Plan level: initial values fix the fluent index and make no event; timed
// effects are grouped per point interval into one EFFECT event, goals and
// other conditions per interval into one CONDITION event (two, opening and
// closing, for an interval with two bounds). Events are listed in time
// order, conditions before effects at one time, separately for times
// measured from the plan start and back from its end.
//
// Action level: the same grouping over an action's timed expressions, with
// the events placed on one time line per action. End-anchored events are
// placed at an ordering duration (the middle of the static duration bounds,
// or just past the largest offset) minus their offset; the search later ties
// each event to its true time against the action's start or end.
//
// Groups are ordered by the printed text of their interval and then by the
// interval's node id, so intervals that print alike keep their own groups.
// Untimed statements are read as the validator reads them: a problem's
// untimed condition holds at time 0, an action's untimed conditions and
// assignments happen at its start.

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "planner/compilers/grounding_helpers.h"
#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_free_vars.h"
#include "planner/model/expression_payload.h"
#include "planner/model/expression_printer.h"
#include "planner/model/expression_simplifier.h"
#include "planner/model/fluent.h"
#include "planner/model/problem_instance.h"
#include "planner/model/simulated_effect.h"
#include "planner/search/search_state.h"
#include "planner/temporal/ftp.h"
#include "planner/timing/timing.h"

namespace vesko::tp::ftp {

namespace {

// One stream serves every text: setting up a stream costs more than
// printing a short interval. The printer changes no format flag.
std::string text_of(Node* n) {
  thread_local std::ostringstream os;
  os.str(std::string());
  os.clear();
  os << print_expression(n);
  return os.str();
}

// The printed text of each node, made once: ground actions share their few
// intervals.
class NodeTexts {
 public:
  const std::string& operator()(Node* node) {
    auto [it, fresh] = texts_.try_emplace(node);
    if (fresh) it->second = text_of(node);
    return it->second;
  }

 private:
  std::unordered_map<Node*, std::string> texts_;
};

// Groups in the order of their interval's text, then of its node id.
// The text is the one NodeTexts keeps.
using GroupKey = std::pair<const std::string*, std::uint64_t>;
struct GroupKeyLt {
  bool operator()(const GroupKey& a, const GroupKey& b) const {
    int c = a.first->compare(*b.first);
    return c != 0 ? c < 0 : a.second < b.second;
  }
};
struct OrderedGroup {
  GroupKey key;
  Node* interval;
  Node* expression;
};
using OrderedGroups = std::vector<OrderedGroup>;

// Interval node to bodies, in statement order; the intervals keep the order
// in which they were first met so that equal texts stay deterministic.
// An action has few intervals, so they are searched in turn. Cleared, it
// keeps its lists for the next action.
struct Groups {
  std::vector<Node*> intervals;

  void add(Node* interval, Node* body) {
    const std::size_t i = index(interval);
    if (i == intervals.size()) {
      intervals.push_back(interval);
      if (bodies_.size() < intervals.size()) bodies_.emplace_back().reserve(4);
    }
    bodies_[i].push_back(body);
  }
  bool has(Node* interval) const { return index(interval) < intervals.size(); }
  // The bodies of intervals[k].
  const std::vector<Node*>& bodies(std::size_t k) const { return bodies_[k]; }
  void clear() {
    for (std::size_t k = 0; k < intervals.size(); ++k) bodies_[k].clear();
    intervals.clear();
  }

  // Into `out`, (interval, group expression) by interval text and node id;
  // the expressions are made in the order of `intervals`.
  void ordered(model::ExpressionFactory& f, NodeTexts& texts,
               OrderedGroups& out) const {
    out.clear();
    for (std::size_t k = 0; k < intervals.size(); ++k) {
      Node* i = intervals[k];
      out.push_back({{&texts(i), i->id()},
                     i,
                     f.make_temporal_expression(i, f.make_and(bodies_[k]))});
    }
    std::sort(out.begin(), out.end(),
              [](const OrderedGroup& a, const OrderedGroup& b) {
                return GroupKeyLt()(a.key, b.key);
              });
  }

 private:
  std::size_t index(Node* interval) const {
    return std::find(intervals.begin(), intervals.end(), interval) -
           intervals.begin();
  }
  std::vector<std::vector<Node*>> bodies_;
};

// Condition events and effect events at one time.
using TimeLine =
    std::map<rational, std::pair<std::vector<Event*>, std::vector<Event*>>>;

void append_line(const TimeLine& line, std::vector<Event*>& out) {
  for (const auto& [time, events] : line) {
    out.insert(out.end(), events.first.begin(), events.first.end());
    out.insert(out.end(), events.second.begin(), events.second.end());
  }
}

}  // namespace

void FtpPlanner::build_global_events() {
  auto& f = env_.expression_factory();
  start_plan_event_ = new Event(EventKind::START_PLAN, nullptr, nullptr,
                                nullptr, 0, false, nullptr);
  end_plan_event_ = new Event(EventKind::END_PLAN, nullptr, nullptr, nullptr, 0,
                              false, nullptr);

  model::ExpressionSimplifier simplifier(env_);
  // The initial values, by the text of their target: the slots follow that
  // order. The texts lie end to end in one string.
  struct InitialValue {
    std::size_t at, size;
    Node* ref;
  };
  std::vector<InitialValue> initial_values;
  std::string texts_pool;
  Groups effects, conditions;
  Node* at_start = f.make_point_interval(f.make_start_anchor());
  // The printed text of a fluent reference, from its arguments' texts each
  // printed once: the text print_expression gives it.
  NodeTexts argument_texts;
  auto add_reference_text = [&](Node* ref) {
    const std::size_t at = texts_pool.size();
    texts_pool += f.get_fluent_from_reference(ref)->name();
    if (ref->arity() > 0) {
      texts_pool += '(';
      for (std::size_t i = 0; i < ref->arity(); ++i) {
        if (i > 0) texts_pool += ", ";
        texts_pool += argument_texts(ref->child(i));
      }
      texts_pool += ')';
    }
    initial_values.push_back({at, texts_pool.size() - at, ref});
  };
  for (Node* s : problem_->expressions()) {
    Node* time = nullptr;
    // The assignment's target is the reference to the assigned fluent.
    Node* ref = effect_target(f, s, time);
    if (ref == nullptr) {
      if (f.is_temporal_expression(s))
        conditions.add(s->child(0), s->child(1));
      else
        conditions.add(at_start, s);
    } else if (f.is_start_anchor(time) || f.is_zero(simplifier(time))) {
      add_reference_text(ref);
    } else {
      effects.add(s->child(0), s->child(1));
    }
  }

  // One slot per text; a text written twice is one reference, the last.
  auto text = [&](const InitialValue& v) {
    return std::string_view(texts_pool).substr(v.at, v.size);
  };
  auto by_text = [&](const InitialValue& a, const InitialValue& b) {
    return text(a) < text(b);
  };
  // A problem mostly lists them in that order already.
  if (!std::is_sorted(initial_values.begin(), initial_values.end(), by_text))
    std::stable_sort(initial_values.begin(), initial_values.end(), by_text);
  std::size_t slot = 0;
  for (std::size_t i = 0; i < initial_values.size(); ++i) {
    if (i + 1 < initial_values.size() &&
        text(initial_values[i + 1]) == text(initial_values[i]))
      continue;
    fluent_index_[initial_values[i].ref] = slot++;
  }

  TimeLine start_table, end_table;
  std::vector<Event*> made;
  auto make = [&](EventKind kind, Node* x, std::uint64_t pos, bool opening,
                  Event* start) {
    made.push_back(new Event(kind, x, nullptr, nullptr, pos, opening, start));
    return made.back();
  };
  auto place = [&](Event* e, Node* time, bool is_effect) {
    auto [from_start, c] = timing(f, time);
    auto& at = from_start ? start_table[c] : end_table[-c];
    (is_effect ? at.second : at.first).push_back(e);
  };
  try {
    NodeTexts texts;
    OrderedGroups ordered;
    std::uint64_t p = 0;
    effects.ordered(f, texts, ordered);
    for (const OrderedGroup& group : ordered)
      place(make(EventKind::EFFECT, group.expression, p++, false, nullptr),
            group.interval->child(0), true);
    conditions.ordered(f, texts, ordered);
    for (const OrderedGroup& group : ordered) {
      Node* interval = group.interval;
      Node* x = group.expression;
      if (f.is_point_interval(interval)) {
        place(make(EventKind::CONDITION, x, p++, false, nullptr),
              interval->child(0), false);
        continue;
      }
      Event* opening = make(EventKind::CONDITION, x, p, true, nullptr);
      place(opening, interval->child(0), false);
      place(make(EventKind::CONDITION, x, p + 1, false, opening),
            interval->child(1), false);
      p += 2;
    }
  } catch (...) {
    for (Event* e : made) delete e;
    throw;
  }
  append_line(start_table, global_events_);
  append_line(end_table, global_end_events_);
}

void FtpPlanner::build_action_events() {
  auto& f = env_.expression_factory();
  Node* at_start = f.make_point_interval(f.make_start_anchor());
  model::ExpressionFreeVars free_vars(env_);
  model::CheckContainsWalker has_duration(env_, model::kDurationAnchor);
  NodeTexts texts;
  Timings timing_of(f);
  // Folds the duration constraints that read no fluent; made again after a
  // constraint that does not fold.
  std::unique_ptr<vesko::SearchState> no_values;
  std::unique_ptr<ExpressionEvaluator> fold;
  const std::size_t n = problem_->actions().size();
  start_end_events_.reserve(n);
  at_start_conditions_.reserve(n);
  action_events_.reserve(n);
  duration_bounds_.reserve(n);
  duration_constraints_.reserve(n);
  constant_bounds_.reserve(n);
  const rational zero(0), one(1);
  // Steps 1 to 3 of one action: its statements sorted, and the largest
  // offsets from either anchor (numbers that `timing_of` keeps). One is
  // kept from action to action.
  struct Sorted {
    std::vector<Node*> constraints, start_conditions;
    Groups effects, conditions;
    const rational* max_start = nullptr;
    const rational* max_end = nullptr;
    std::unordered_map<Node*, std::shared_ptr<model::SimulatedEffectImpl>>
        carried;

    void clear() {
      constraints.clear();
      start_conditions.clear();
      effects.clear();
      conditions.clear();
      carried.clear();
    }
  };
  auto sort_out = [&](const ActionPtr& a, Sorted& out) {
    out.clear();
    out.max_start = out.max_end = &zero;
    auto& [constraints, start_conditions, effects, conditions, max_start,
           max_end, carried] = out;
    // 1. Classify.
    for (Node* e : a->expressions()) {
      if (!f.is_temporal_expression(e)) {
        if (has_duration(e)) {
          constraints.push_back(e);
        } else if (f.is_assign(e)) {
          effects.add(at_start, e);
        } else {
          conditions.add(at_start, e);
          start_conditions.push_back(e);
        }
        continue;
      }
      Node* interval = e->child(0);
      Node* body = e->child(1);
      if (has_duration(body)) {
        constraints.push_back(body);
      } else if (f.is_assign(body)) {
        effects.add(interval, body);
      } else {
        conditions.add(interval, body);
        bool at_start_anchor = f.is_start_anchor(interval->child(0)) &&
                               (f.is_point_interval(interval) ||
                                !(f.is_open_interval(interval) ||
                                  f.is_left_open_interval(interval)));
        if (at_start_anchor) start_conditions.push_back(body);
      }
    }

    // One event sets a fluent once: the validator refuses every plan with
    // an action that assigns it twice at one time.
    for (std::size_t g = 0; g < effects.intervals.size(); ++g)
      for (std::size_t j = 1, n = effects.bodies(g).size(); j < n; ++j) {
        const std::vector<Node*>& bodies = effects.bodies(g);
        for (std::size_t k = 0; k < j; ++k)
          if (bodies[k]->child(0) == bodies[j]->child(0))
            throw InternalError(
                "Found two contradicting effects of the same action at the "
                "same time: in action ")
                << a->name();
      }

    // 2-3. The largest offsets from either anchor.
    auto offset = [&](Node* time) {
      const auto& [from_start, c] = timing_of(time);
      const rational*& m = from_start ? max_start : max_end;
      if (c > *m) m = &c;
    };
    for (Node* i : effects.intervals) offset(i->child(0));
    for (const auto& s : a->simulated_effects()) {
      offset(model::time_point(*s));
      carried[s->timing] = s;
    }
    for (Node* i : conditions.intervals) {
      offset(i->child(0));
      if (!f.is_point_interval(i)) offset(i->child(1));
    }
  };
  // The actions that can never run make no events, but the times their
  // events would have are checked all the same: of every timed effect and
  // condition, both bounds of a condition over an interval.
  for (const auto& a : dead_actions_) {
    for (Node* e : a->expressions()) {
      if (!f.is_temporal_expression(e)) continue;
      Node* interval = e->child(0);
      Node* body = e->child(1);
      if (has_duration(body)) continue;
      timing_of(interval->child(0));
      if (!f.is_assign(body) && !f.is_point_interval(interval))
        timing_of(interval->child(1));
    }
    for (const auto& s : a->simulated_effects())
      timing_of(model::time_point(*s));
  }
  // The ground actions of one action come in a run and share their
  // duration constraints: the bounds of the last list are kept.
  struct LastBounds {
    std::vector<Node*> constraints;
    DurationBounds bounds;
    rational ordering;
    bool known = false;
  };
  LastBounds last_static, last_folded;
  auto same_list = [](const LastBounds& last, const std::vector<Node*>& c) {
    return last.known && last.constraints == c;
  };
  auto keep = [](LastBounds& last, const std::vector<Node*>& c,
                 const DurationBounds& bounds) {
    last.constraints = c;
    last.bounds = bounds;
    last.known = true;
  };
  // The ordering duration one past the largest offset `past_of`.
  const rational* past_of = nullptr;
  rational past;
  // The places on the time line of the events that are not at their
  // offset from the start, by time expression and shift, at the ordering
  // duration `placed_at`.
  struct Placed {
    Node* time;
    bool shift;
    rational at;
  };
  std::vector<Placed> placed;
  rational placed_at;
  Sorted sorted;
  OrderedGroups ordered;
  ActionTimes<Event*> line;
  for (const auto& [name, a] : problem_->actions()) {
    sort_out(a, sorted);
    auto& [constraints, start_conditions, effects, conditions, max_start,
           max_end, carried] = sorted;

    // 4. Ordering duration, and static bounds or constraints to evaluate.
    const rational* ordering = &one;
    if (max_start->sign() > 0 && max_end->sign() > 0) {
      if (!same_list(last_static, constraints)) {
        DurationBounds bounds;
        for (Node* c : constraints) update_duration_bound(f, c, bounds);
        keep(last_static, constraints, bounds);
        last_static.ordering =
            bounds.has_upper
                ? (bounds.lower.value + bounds.upper.value) / rational(2)
                : bounds.lower.value + rational(1);
      }
      ordering = &last_static.ordering;
      duration_bounds_.insert_or_assign(a, last_static.bounds);
    } else {
      const rational* m = max_start->sign() > 0 ? max_start
                          : max_end->sign() > 0 ? max_end
                                                : nullptr;
      if (m != nullptr && m != past_of) {
        past = *m + one;
        past_of = m;
      }
      if (m != nullptr) ordering = &past;
      duration_constraints_.insert_or_assign(a, constraints);
      bool reads_fluents = false;
      for (Node* c : constraints)
        for (Node* n : free_vars(c))
          if (f.is_fluent_reference(n)) reads_fluents = true;
      if (!reads_fluents && same_list(last_folded, constraints)) {
        constant_bounds_.insert_or_assign(a, last_folded.bounds);
      } else if (!reads_fluents) {
        // A constraint that does not fold is left to the opening, which
        // reports it.
        if (!fold) {
          if (!no_values)
            no_values =
                std::make_unique<vesko::SearchState>(fluent_index_.size(), 1);
          fold = std::make_unique<ExpressionEvaluator>(env_, fluent_index_,
                                                       *no_values);
        }
        DurationBounds bounds;
        try {
          for (Node* c : constraints)
            update_duration_bound(f, (*fold)(c), bounds);
          constant_bounds_.insert_or_assign(a, bounds);
          keep(last_folded, constraints, bounds);
        } catch (const VeskoError&) {
          fold.reset();
        }
      }
    }

    // 5-6. Start condition, start and end.
    Node* start_condition = nullptr;
    if (!start_conditions.empty())
      start_condition =
          f.make_temporal_expression(at_start, f.make_and(start_conditions));
    auto& ends = start_end_events_[a];
    ends.first = new Event(EventKind::START_ACTION, start_condition, a, nullptr,
                           0, false, nullptr);
    ends.second = new Event(EventKind::END_ACTION, nullptr, a, nullptr, 0,
                            false, nullptr);
    at_start_conditions_.insert_or_assign(a, start_conditions);

    // 7-10. Intermediate events on the time line. The list owns them from
    // the moment they are made, so a failing bound frees them all.
    std::vector<Event*>& owned = action_events_[a];
    // At most one event per effect group and simulated effect, two per
    // condition group.
    owned.reserve(effects.intervals.size() + 2 * conditions.intervals.size() +
                  a->simulated_effects().size());
    line.clear();
    auto make = [&, &a = a](EventKind kind, Node* x,
                            std::shared_ptr<model::SimulatedEffectImpl> s,
                            std::uint64_t pos, bool opening, Event* start) {
      Event* e = new Event(kind, x, a, std::move(s), pos, opening, start);
      owned.push_back(e);
      return e;
    };
    auto place = [&](Event* e, Node* time, bool is_effect, bool shift) {
      const auto& [from_start, offset] = timing_of(time);
      // Most events sit at their offset from the start: no number is made.
      // The others sit alike in the ground actions of one action.
      ActionTimes<Event*>::Entry* at = nullptr;
      if (from_start && !shift) {
        at = &line.at(offset);
      } else {
        if (placed.empty() || placed_at != *ordering || placed.size() > 16) {
          placed.clear();
          placed_at = *ordering;
        }
        auto p = std::find_if(placed.begin(), placed.end(), [&](auto& x) {
          return x.time == time && x.shift == shift;
        });
        if (p == placed.end()) {
          rational c = offset;
          if (shift) c = from_start ? c + epsilon_ : c - epsilon_;
          placed.push_back({time, shift, from_start ? c : *ordering - c});
          p = placed.end() - 1;
        }
        at = &line.at(p->at);
      }
      (is_effect ? at->effects : at->conditions).push_back(e);
    };
    std::uint64_t p = 1;
    effects.ordered(f, texts, ordered);
    for (const OrderedGroup& group : ordered) {
      auto it = carried.find(group.interval);
      auto s = it == carried.end() ? nullptr : it->second;
      Event* e =
          make(EventKind::EFFECT, group.expression, s, p++, false, nullptr);
      place(e, group.interval->child(0), true, false);
    }
    conditions.ordered(f, texts, ordered);
    for (const OrderedGroup& group : ordered) {
      Node* interval = group.interval;
      Node* x = group.expression;
      if (f.is_point_interval(interval)) {
        if (f.is_start_anchor(interval->child(0))) continue;
        Event* e = make(EventKind::CONDITION, x, nullptr, p++, false, nullptr);
        place(e, interval->child(0), false, false);
        continue;
      }
      Event* opening = make(EventKind::CONDITION, x, nullptr, p, true, nullptr);
      place(opening, interval->child(0), false,
            f.is_open_interval(interval) || f.is_left_open_interval(interval));
      Event* closing =
          make(EventKind::CONDITION, x, nullptr, p + 1, false, opening);
      place(closing, interval->child(1), false, false);
      p += 2;
    }
    for (const auto& s : a->simulated_effects()) {
      // The last simulated effect at an effect group's interval rides on
      // that group's event; every other one is an event of its own.
      if (effects.has(s->timing) && carried.at(s->timing) == s) continue;
      Event* e =
          make(EventKind::SIMULATED_EFFECT, nullptr, s, p++, false, nullptr);
      place(e, model::time_point(*s), true, false);
    }

    // 11. The list in time order.
    owned.clear();
    for (const auto& at : line) {
      owned.insert(owned.end(), at.conditions.begin(), at.conditions.end());
      owned.insert(owned.end(), at.effects.begin(), at.effects.end());
    }
  }
}

}  // namespace vesko::tp::ftp
