// Orderings recorded in a state's network after each step, and the pruning
// of action openings.
//
// Total order ("ftp-deordering" false): every executed event follows the
// one before it and precedes every pending one; an effect precedes by
// epsilon the pending conditions and the pending effects it interferes
// with (two events interfere when they touch a common fluent). Deordering
// keeps only the orderings between interfering events, so the plan comes
// out as parallel as the causal links allow.
//
// In total order the path is a chain (each executed point is not before the
// one before it), so an opening needs an ordering only from the newest path
// point and, by epsilon, from the newest effect-like one: the orderings
// from older points follow from the chain.
//
// For a problem read from PDDL, two happenings at one instant must not
// interfere: an event of one action that changes a fluent which an event of
// another action reads or changes at its instant follows or precedes it by
// epsilon. A read comes before such an effect when the effect was pending
// at the read (the read precedes it by epsilon at once), or when the
// effect's action opened after the read: in total order the effect, once
// executed, looks back along the path for the reads it must follow; with
// deordering the opening does so for the action's own effects.

#include <algorithm>
#include <utility>
#include <vector>

#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_free_vars.h"
#include "planner/model/simulated_effect.h"
#include "planner/temporal/ftp.h"
#include "planner/temporal/ftp_support.h"

namespace vesko::tp::ftp {

namespace {

// The slots of a state's to-do entries, read in list order: remembered
// ones, or looked up when the lists were set from outside.
template <typename T>
class PendingSlots {
 public:
  PendingSlots(SearchState<T>& state, TimePointInterpreter& interp)
      : state_(state), interp_(interp), known_(state.todo_slots_known()) {}
  unsigned next(const TimePoint& p) {
    if (known_) return state_.todo_slots_[at_++];
    return state_.tn_->slot_of(interp_, p);
  }

 private:
  SearchState<T>& state_;
  TimePointInterpreter& interp_;
  bool known_;
  std::size_t at_ = 0;
};

bool intersects(const std::set<Node*>& a, const std::set<Node*>& b) {
  auto i = a.begin();
  auto j = b.begin();
  while (i != a.end() && j != b.end()) {
    if (*i == *j) return true;
    if (*i < *j)
      ++i;
    else
      ++j;
  }
  return false;
}

}  // namespace

const std::set<Node*>& FtpPlanner::get_fluents(
    Event* e, model::ExpressionFreeVars& free_vars) {
  auto it = fluents_cache_.find(e);
  if (it != fluents_cache_.end()) return it->second;
  return fluents_cache_
      .emplace(e, e->fluent(env_.expression_factory(), free_vars))
      .first->second;
}

const FtpPlanner::Access& FtpPlanner::access(
    Event* e, model::ExpressionFreeVars& free_vars) {
  auto it = access_cache_.find(e);
  if (it != access_cache_.end()) return it->second;
  auto& f = env_.expression_factory();
  Access a;
  switch (e->kind()) {
    case EventKind::EFFECT: {
      a.touched = get_fluents(e, free_vars);
      Node* body = e->expression()->child(1);
      std::vector<Node*> assignments{body};
      if (f.is_and(body)) assignments.assign(body->begin(), body->end());
      for (Node* x : assignments)
        if (f.is_assign(x)) a.changed.insert(x->child(0));
      if (e->simulated_effect())
        a.changed.insert(e->simulated_effect()->fluents.begin(),
                         e->simulated_effect()->fluents.end());
      break;
    }
    case EventKind::SIMULATED_EFFECT:
      a.touched = get_fluents(e, free_vars);
      a.changed.insert(e->simulated_effect()->fluents.begin(),
                       e->simulated_effect()->fluents.end());
      break;
    case EventKind::START_ACTION: {
      a.touched = get_fluents(e, free_vars);
      auto d = duration_constraints_.find(e->action());
      if (d != duration_constraints_.end())
        for (Node* c : d->second)
          for (Node* n : free_vars(c))
            if (f.is_fluent_reference(n)) a.touched.insert(n);
      break;
    }
    case EventKind::CONDITION: {
      bool closed = !e->is_durative_condition(f) ||
                    (e->is_start_durative() ? !e->is_left_open_condition(f)
                                            : !e->is_right_open_condition(f));
      if (closed) a.touched = get_fluents(e, free_vars);
      break;
    }
    default:
      break;
  }
  return access_cache_.emplace(e, std::move(a)).first->second;
}

bool FtpPlanner::are_mutex(Event* a, Event* b,
                           model::ExpressionFreeVars& free_vars) {
  if (!no_moving_targets_ || !a->action() || !b->action()) return false;
  if (a != mutex_first_) {
    mutex_first_access_ = &access(a, free_vars);
    mutex_first_ = a;
  }
  const Access& x = *mutex_first_access_;
  const Access& y = access(b, free_vars);
  return intersects(x.changed, y.touched) || intersects(y.changed, x.touched);
}

template <typename T>
void FtpPlanner::add_temporal_constraints(
    SearchState<T>* state, TimePoint cur, unsigned cur_slot,
    model::ExpressionFreeVars& free_vars) {
  auto& f = env_.expression_factory();
  auto& tn = *state->tn_;
  const T zero(0);
  const T eps = -tn.epsilon;  // weight of "cur + epsilon <= p"
  Event* ce = cur.first;
  bool cur_effect = is_effect_like(ce);
  const std::set<Node*>* touched = nullptr;  // looked up once, when asked
  auto interferes = [&](Event* other) {
    if (touched == nullptr) touched = &get_fluents(ce, free_vars);
    return intersects(*touched, get_fluents(other, free_vars));
  };

  // A read precedes by epsilon the pending effects of other actions that
  // change what it reads.
  auto read_before = [&](Event* pe) {
    return !cur_effect && is_effect_like(pe) && pe->action() != ce->action() &&
           are_mutex(ce, pe, free_vars);
  };

  if (!deordering_) {
    PendingSlots<T> pending(*state, tn_interpreter_);
    const unsigned c = cur_slot != StatePath::kNoSlot
                           ? cur_slot
                           : tn.slot_of(tn_interpreter_, cur);
    if (state->path_)
      tn.add_le_at(state->path_slot(tn_interpreter_, *state->path_), c, zero);
    // Past a contradiction the network takes no more constraints.
    for (const auto& list : state->todo_)
      for (const TimePoint& p : list) {
        if (!tn.consistent) return;
        Event* pe = p.first;
        const T* w = &zero;
        if (cur_effect) {
          if (pe->kind() == EventKind::CONDITION) {
            bool loose = pe->is_start_durative() && is_open_on_left(f, pe);
            if (!loose) w = &eps;
          } else if (is_effect_like(pe) && interferes(pe)) {
            w = &eps;
          }
        } else if (read_before(pe)) {
          w = &eps;
        }
        tn.add_le_at(c, pending.next(p), *w);
      }
    if (cur_effect && no_moving_targets_ && ce->action() && tn.consistent)
      follow_past_reads(state, cur, c, free_vars);
    return;
  }

  for (const auto& list : state->todo_)
    for (const TimePoint& p : list) {
      Event* pe = p.first;
      if (cur_effect) {
        // An interval open at its start may open at the effect's instant.
        bool loose = pe->kind() == EventKind::CONDITION &&
                     pe->is_start_durative() && is_open_on_left(f, pe);
        if (interferes(pe))
          tn.add_le(tn_interpreter_, cur, p, loose ? zero : eps);
      } else if (is_effect_like(pe) && interferes(pe)) {
        tn.add_le(tn_interpreter_, cur, p, read_before(pe) ? eps : zero);
      }
    }
}

template <typename T>
void FtpPlanner::follow_past_reads(SearchState<T>* state, TimePoint cur,
                                   unsigned cur_slot,
                                   model::ExpressionFreeVars& free_vars) {
  auto& tn = *state->tn_;
  const T eps = -tn.epsilon;
  const auto& action = cur.first->action();
  // The path is a chain in time. Past an opening, the newest effect before
  // it precedes the opening, and so the executed event, by epsilon, as does
  // everything older: the walk stops there.
  bool own = true;  // still among the events of the executed one's instance
  bool opened = false;
  const unsigned c = cur_slot;
  for (auto node = state->path_.get(); node != nullptr;
       node = node->parent().get()) {
    const TimePoint& k = node->event_instance();
    Event* e = k.first;
    bool start = e->kind() == EventKind::START_ACTION;
    if (is_effect_like(e)) {
      if (opened) break;
      continue;
    }
    opened = opened || start;
    if (own && e->action() == action) {
      own = !start;
      continue;
    }
    if (are_mutex(cur.first, e, free_vars))  // symmetric
      tn.add_le_at(state->path_slot(tn_interpreter_, *node), c, eps);
  }
}

template <typename T>
void FtpPlanner::add_temporal_constraints_in_action_opening(
    SearchState<T>* state, TimePoint cur, unsigned cur_slot,
    model::ExpressionFreeVars& free_vars) {
  auto& tn = *state->tn_;
  const T zero(0);
  const T eps = -tn.epsilon;
  // The start is in the network already; the plan's start may be new.
  const unsigned c = cur_slot;
  tn.add_le_at(plan_slot(state, false), c, zero);
  // A pending effect of another action that the start must not share an
  // instant with.
  auto changes_what_start_reads = [&](Event* pe) {
    return is_effect_like(pe) && pe->action() != cur.first->action() &&
           are_mutex(cur.first, pe, free_vars);
  };

  if (!deordering_) {
    bool newest = true;
    for (auto node = state->path_.get(); node != nullptr;
         node = node->parent().get()) {
      bool effect = is_effect_like(node->event_instance().first);
      if (newest || effect)
        tn.add_le_at(state->path_slot(tn_interpreter_, *node), c,
                     effect ? eps : zero);
      newest = false;
      if (effect) break;
    }
    PendingSlots<T> pending(*state, tn_interpreter_);
    for (const auto& list : state->todo_)
      for (const TimePoint& p : list) {
        if (!tn.consistent) return;
        tn.add_le_at(c, pending.next(p),
                     changes_what_start_reads(p.first) ? eps : zero);
      }
    return;
  }

  // The newest past effect on each fluent that the start reads precedes
  // the start by epsilon.
  for (Node* fluent : get_fluents(cur.first, free_vars)) {
    for (auto node = state->path_.get(); node != nullptr;
         node = node->parent().get()) {
      const TimePoint& k = node->event_instance();
      if (!is_effect_like(k.first)) continue;
      if (get_fluents(k.first, free_vars).count(fluent) == 0) continue;
      tn.add_le(tn_interpreter_, k, cur, eps);
      break;
    }
  }

  // The past against the new action's own events: the newest past effect
  // on each fluent precedes them by epsilon; an effect of theirs also
  // follows every past event that reads its fluents. A pending condition
  // looks past the events that are not effects: stopping at the first of
  // them would let it float before the effect it reads, and the deordered
  // plan would be invalid.
  const auto& own = state->todo_.back();
  for (const TimePoint& p : own) {
    bool p_effect = is_effect_like(p.first);
    for (Node* fluent : get_fluents(p.first, free_vars)) {
      bool searching = true;
      for (auto node = state->path_.get(); node != nullptr;
           node = node->parent().get()) {
        const TimePoint& k = node->event_instance();
        bool e_effect = is_effect_like(k.first);
        bool touches = get_fluents(k.first, free_vars).count(fluent) != 0;
        // A past read that the effect p interferes with precedes it, by
        // epsilon when the two must not share an instant.
        auto read_before = [&] {
          tn.add_le(tn_interpreter_, k, p,
                    are_mutex(k.first, p.first, free_vars) ? eps : zero);
        };
        if (searching) {
          if (e_effect) {
            if (touches) {
              tn.add_le(tn_interpreter_, k, p, eps);
              searching = false;
            }
            continue;
          }
          if (p_effect && touches) read_before();
          continue;
        }
        if (!p_effect) break;
        if (e_effect) continue;
        if (touches) read_before();
      }
    }
  }

  // The start precedes the first interfering effect of every list, and by
  // epsilon the pending effects of other actions that change what it reads.
  const auto& mine = get_fluents(cur.first, free_vars);
  for (const auto& list : state->todo_) {
    bool first = true;
    for (const TimePoint& p : list) {
      if (!is_effect_like(p.first)) continue;
      if (changes_what_start_reads(p.first)) {
        tn.add_le(tn_interpreter_, cur, p, eps);
        if (!no_moving_targets_) break;
      } else if (first && intersects(mine, get_fluents(p.first, free_vars))) {
        tn.add_le(tn_interpreter_, cur, p, zero);
        first = false;
        if (!no_moving_targets_) break;
      }
    }
  }
}

// The opening orders its start after the newest path point and, by
// epsilon, after the newest effect-like one, and before every pending point
// (by epsilon before the effects that change what it reads). The start is
// at least s0, the greatest of those bounds on the path. Raising a pending
// point p to s0 plus its weight in the state's own network, if that lifts
// one of the two path points above its bound on the start, the orderings
// close a positive cycle through p and the path point, which the opening's
// network cannot satisfy whatever else it adds.
//
// The rises to s0 itself do not depend on the action: while an OpeningsOf
// lives they are tried once for all the openings of its state.
// The checks only read the network, so their order changes no verdict.
void FtpPlanner::find_opening_bounds(const SearchState<double>* state,
                                     OpeningBounds& b) {
  using Network = EventNetwork<double>;
  const Network& tn = *state->tn_;
  b.checkable = false;
  b.rises = false;
  if (!state->path_ || !tn.consistent || !state->todo_slots_known()) return;
  const double eps = tn.epsilon;
  double weight[2];
  b.watches = 0;
  b.s0 = 0;
  for (auto node = state->path_.get(); node != nullptr;
       node = node->parent().get()) {
    bool effect = is_effect_like(node->event_instance().first);
    if (b.watches == 0 || effect) {
      unsigned slot = node->slot();
      if (slot == StatePath::kNoSlot) return;
      weight[b.watches] = effect ? eps : 0.0;
      b.watch[b.watches].slot = slot;
      b.s0 = std::max(b.s0, tn.time_at(slot) + weight[b.watches]);
      ++b.watches;
    }
    if (effect) break;
  }
  for (std::size_t i = 0; i < b.watches; ++i)
    b.watch[i].level = b.s0 - weight[i];
  b.checkable = true;
  // An ordering without its epsilon is implied by the ordering, so a cycle
  // through it is tried first, without asking for the epsilon.
  for (unsigned slot : state->todo_slots_) {
    double gap = b.s0 - tn.time_at(slot);
    if (gap > tn.threshold &&
        tn.rise_passes(slot, b.s0, b.watch, b.watches, 2)) {
      b.rises = true;
      return;
    }
  }
  // A point that need not rise even by epsilon closes no cycle.
  b.raised.clear();
  std::size_t at = 0;
  for (const auto& list : state->todo_)
    for (const TimePoint& p : list) {
      unsigned slot = state->todo_slots_[at++];
      if (b.s0 - tn.time_at(slot) + eps > tn.threshold &&
          is_effect_like(p.first))
        b.raised.emplace_back(slot, p.first);
    }
}

bool FtpPlanner::opening_contradicts(const SearchState<double>* state,
                                     Event* start,
                                     model::ExpressionFreeVars& free_vars) {
  const OpeningBounds* b = &local_bounds_;
  if (state == opening_bounds_.state) {
    if (!opening_bounds_.known) {
      find_opening_bounds(state, opening_bounds_);
      opening_bounds_.known = true;
    }
    b = &opening_bounds_;
  } else {
    find_opening_bounds(state, local_bounds_);
  }
  if (!b->checkable) return false;
  if (b->rises) return true;
  const auto& tn = *state->tn_;
  const double eps = tn.epsilon;
  for (const auto& [slot, pe] : b->raised)
    if (pe->action() != start->action() && are_mutex(start, pe, free_vars) &&
        tn.rise_passes(slot, b->s0 + eps, b->watch, b->watches, 2))
      return true;
  return false;
}

bool FtpPlanner::number_effect_like_points(unsigned id) {
  while (effect_like_ids_.size() <= id) {
    auto it = tn_interpreter_.keys.find(effect_like_ids_.size());
    if (it == tn_interpreter_.keys.end()) throw InternalError("");
    Event* e = it->second.first;
    effect_like_ids_.push_back(is_effect_like(e));
    point_events_.push_back(e);
  }
  return effect_like_ids_[id] != 0;
}

template <typename T>
bool FtpPlanner::to_prune_for_temporal_reason(
    SearchState<T>* state, model::ExpressionFreeVars& free_vars) {
  const auto& tn = *state->tn_;
  if (!tn.consistent) throw TemporalNetworkIsUnsat("");
  // Only effect-like points can be tried, so only they are grouped, by
  // earliest time: (time, slot). Every pair of a group is tried, so the
  // order within a group does not matter.
  static std::vector<std::pair<T, unsigned>> points;  // scratch
  points.clear();
  // Every id the network may hold is numbered, so the loop only reads.
  if (effect_like_ids_.size() < tn_interpreter_.next_id)
    number_effect_like_points(tn_interpreter_.next_id - 1);
  const char* effect_like = effect_like_ids_.data();
  for (unsigned slot = 0, n = tn.slot_count(); slot < n; ++slot)
    if (effect_like[tn.id_at(slot)] != 0)
      points.emplace_back(tn.time_at(slot), slot);
  std::sort(points.begin(), points.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  const T eps = -tn.epsilon;
  for (std::size_t first = 0; first < points.size();) {
    std::size_t last = first + 1;
    while (last < points.size() &&
           points[last].first == points[first].first)
      ++last;
    for (std::size_t i = first; i < last; ++i)
      for (std::size_t j = i + 1; j < last; ++j) {
        unsigned sa = points[i].second, sb = points[j].second;
        if (!intersects(get_fluents(point_events_[tn.id_at(sa)], free_vars),
                        get_fluents(point_events_[tn.id_at(sb)], free_vars)))
          continue;
        if (tn.admits_le_at(sb, sa, eps)) continue;
        if (tn.admits_le_at(sa, sb, eps)) continue;
        return true;
      }
    first = last;
  }
  return false;
}

#define VESKO_FTP_CONSTRAINTS(T)                                             \
  template void FtpPlanner::add_temporal_constraints<T>(                     \
      SearchState<T>*, TimePoint, unsigned, model::ExpressionFreeVars&);     \
  template void FtpPlanner::add_temporal_constraints_in_action_opening<T>(   \
      SearchState<T>*, TimePoint, unsigned, model::ExpressionFreeVars&);     \
  template bool FtpPlanner::to_prune_for_temporal_reason<T>(                 \
      SearchState<T>*, model::ExpressionFreeVars&);                          \
  template void FtpPlanner::follow_past_reads<T>(                            \
      SearchState<T>*, TimePoint, unsigned, model::ExpressionFreeVars&);
VESKO_FTP_CONSTRAINTS(double)
VESKO_FTP_CONSTRAINTS(rational)
#undef VESKO_FTP_CONSTRAINTS

}  // namespace vesko::tp::ftp
