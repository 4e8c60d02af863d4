// The ftp search loop and the extraction of its plan.
//
// One priority queue per heuristic slot, served in turn; a new state is
// wrapped in one container that every queue holds, and the first queue to
// pop it takes the state, so the others discard the stale entry. With weak
// equality the expanded states go to a closed set; without, the search is a
// tree search. States that only wait for the plan's end are recognised by
// their values alone in both modes.
//
// Most queued states are never expanded, so a queued state keeps only the
// step that makes it from its expanded parent and is made again when it is
// taken; memory then grows with the states expanded, not with those
// generated. Entries that the queue order ranks alike go deepest first,
// then newest first.
//
// The plan comes from replaying the goal's path in exact arithmetic: the
// same steps on rational states give the same network, whose earliest times
// are the steps' start times and durations.

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <queue>
#include <unordered_set>

#include "planner/compilers/basic_transformer.h"
#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_free_vars.h"
#include "planner/model/hash_combine.h"
#include "planner/model/log.h"
#include "planner/model/problem_instance.h"
#include "planner/plans/time_triggered_plan.h"
#include "planner/temporal/blocked_vector.h"
#include "planner/temporal/ftp.h"

namespace vesko::tp::ftp {

namespace {

// Folds the chunks' own hashes, which shared chunks keep.
struct ValuesHash {
  std::size_t operator()(const vesko::SearchState& s) const {
    std::uint64_t h = 0;
    for (std::size_t k = 0; k < s.chunks(); ++k)
      h = hash_combine(h, s.chunk(k).hash());
    return static_cast<std::size_t>(h);
  }
};

struct Expanded;
using ExpandedPtr = std::shared_ptr<Expanded>;

// How a state is made from the expanded state it comes from: by executing
// the first pending event of one of its to-do lists, by opening one of the
// planner's actions or one of its openable sets. Successor generation is
// deterministic, so the state made again is the state that was evaluated.
// Its path node is made again too, unless something besides the state held
// the evaluated node (a heuristic may key on it); then that node is kept
// and given back.
struct Step {
  enum class Kind : std::uint8_t { kNone, kEvent, kAction, kActions };

  ExpandedPtr parent;
  std::shared_ptr<StatePath> path;
  std::uint32_t index = 0;  // of the list, the action or the set
  Kind kind = Kind::kNone;
};

// An expanded state that queued states are made from. Most queued states
// are never expanded, so queued states keep only their step, and memory
// grows with the states expanded. An expanded state is itself dropped once
// a few thousand others (fewer when states are large) were expanded or
// made again after it, and made again from its own step when a queued
// state needs it. Each kKeptEvery-th one on a path is kept instead, once a
// state was expanded from it, so making one again takes at most kKeptEvery
// further steps; one that only queued states come from is dropped like the
// others, since a search may expand most of its states at one depth. A
// kept state that is idle that long keeps only the values that differ from
// the initial state's, when they are few.
struct Expanded {
  static constexpr unsigned kKeptEvery = 8;

  std::unique_ptr<SearchState<double>> state;  // null while dropped
  // While idle: the slots whose values differ from the initial state's;
  // the state then holds no values.
  std::vector<std::pair<std::uint32_t, Node*>> idle_values;
  bool idle = false;
  bool extended = false;    // a state was expanded from it
  Step step;                // empty for the initial state and a kept one
  unsigned since_kept = 0;  // steps from the nearest ancestor to keep
  std::uint64_t stamp = 0;  // of its newest entry in the recent list
};

// A queued state, held by every queue; the last queue to drop it frees it.
// Its entries carry the snapshot of f values, open actions, g and queueing
// order that fixes its place in every queue. A state found by executing an
// event or opening actions is kept compact: only its step is held, and the
// state is made again, without its heuristics, when a queue takes it. The
// open set holds millions of these: the record holds nothing its entries
// hold, and the f values only when there are several slots.
struct Queued {
  Queued(SearchState<double>* built, std::size_t n)
      : state(built), refs(static_cast<std::uint32_t>(n)) {
    if (n > 1) {
      more_f.reset(new double[n]);
      for (std::size_t i = 0; i < n; ++i) more_f[i] = built->f(i);
    }
  }

  static void* operator new(std::size_t) {
    return detail::BlockPool<sizeof(Queued)>::instance().get();
  }
  static void operator delete(void* p) {
    detail::BlockPool<sizeof(Queued)>::instance().put(p);
  }

  // The f value of slot i; `f0` is that of slot 0, which an entry holds.
  double f(std::size_t i, double f0) const { return more_f ? more_f[i] : f0; }

  SearchState<double>* state;  // set while the state is built
  Step step;
  std::unique_ptr<double[]> more_f;  // every slot's, when there are several
  std::uint32_t refs;
  bool taken = false;
};
static_assert(sizeof(Queued) <= 64);

// One queue's entry: the snapshot of its slot beside the state, so the
// heap compares entries without reading the states. g counts the steps of
// the path, a whole number.
struct Entry {
  double f;
  std::uint64_t order;
  Queued* queued;
  std::uint32_t g;
  std::uint32_t open_actions;
};
static_assert(sizeof(Entry) == 32);

// The queue order for one slot. Of the entries that the snapshots rank
// alike, the one deepest on its path comes first (at equal f it is the one
// the heuristic puts nearest the goal), then the one queued last, so a
// plateau is searched depth first.
struct EntryLt {
  bool operator()(const Entry& a, const Entry& b) const {
    if (SearchStateContainerLt::ranks_below(a.f, a.open_actions, b.f,
                                            b.open_actions))
      return true;
    if (SearchStateContainerLt::ranks_below(b.f, b.open_actions, a.f,
                                            a.open_actions))
      return false;
    if (a.g != b.g) return a.g < b.g;
    return a.order < b.order;
  }
};

// The queue of heuristic slot `slot`. Its heap grows by blocks.
struct Queue : std::priority_queue<Entry, BlockedVector<Entry>, EntryLt> {
  explicit Queue(std::size_t slot) : slot(slot) {}
  // The entries in no order, for dropping them all without the heap's work.
  const BlockedVector<Entry>& entries() const { return c; }
  std::size_t slot;
};

// Drops one queue's hold on `q`, freeing it and a state still built in it
// with the last.
void release(Queued* q) {
  if (--q->refs != 0) return;
  delete q->state;
  delete q;
}

// Owns every state of one search that is not being expanded: the states
// built in the queues, and through them and the closed set the expanded
// states that queued states are made from.
struct SearchMemory {
  std::vector<Queue> queues;
  std::unordered_set<SearchState<double>*, SearchStateHasher,
                     SearchStateEquality>
      closed;
  std::vector<ExpandedPtr> closed_states;

  ~SearchMemory() {
    for (auto& q : queues)
      for (const Entry& e : q.entries()) release(e.queued);
  }
  void drop_empty_queues() {
    queues.erase(std::remove_if(queues.begin(), queues.end(),
                                [](const Queue& q) { return q.empty(); }),
                 queues.end());
  }
};

// Sets two options for a scope and gives them back their values when it
// ends, however it ends.
class OptionsForReplay {
 public:
  explicit OptionsForReplay(Configuration& config)
      : config_(config),
        simultaneity_(config.get_boolean_value("simultaneity")),
        deordering_(config.get_boolean_value("ftp-deordering")) {}
  ~OptionsForReplay() {
    config_.set_value("simultaneity", simultaneity_);
    config_.set_value("ftp-deordering", deordering_);
  }
  OptionsForReplay(const OptionsForReplay&) = delete;
  OptionsForReplay& operator=(const OptionsForReplay&) = delete;

 private:
  Configuration& config_;
  bool simultaneity_;
  bool deordering_;
};

}  // namespace

std::shared_ptr<Plan> FtpPlanner::_solve(bool weak_equality) {
  if (Log::reporting_level_ >= INFO) {
    Log line(INFO);
    *Log::stream_ << "Start FTP";
  }
  auto& f = env_.expression_factory();
  auto& config = env_.configuration();
  model::ExpressionFreeVars walker(env_);
  const std::size_t n = heuristics_.empty() ? 1 : heuristics_.size();
  SearchMemory memory;
  for (std::size_t i = 0; i < n; ++i) memory.queues.emplace_back(i);
  memo_ = HeuristicMemo{};
  std::unordered_set<vesko::SearchState, ValuesHash> finals;
  // A simulated effect calls the host, so its states are not made twice.
  bool compact = true;
  for (const auto& a : actions_)
    if (!a->simulated_effects().empty()) compact = false;
  // The actions in name order, so a queued opening names its action by
  // position.
  std::vector<const ActionPtr*> actions;
  for (const auto& a : actions_) actions.push_back(&a);
  // Only the actions whose first start test can hold are tried.
  OpeningIndex openings(*this, actions);
  std::vector<std::uint32_t> candidates;
  std::vector<Verdict> verdicts;

  std::uint64_t order = 0;
  auto enqueue = [&](SearchState<double>* built) {
    auto* queued = new Queued(built, n);
    const auto g = static_cast<std::uint32_t>(built->g());
    const auto open = static_cast<std::uint32_t>(built->open_actions());
    for (auto& q : memory.queues)
      q.push(Entry{built->f(q.slot), order, queued, g, open});
    ++order;
    return queued;
  };
  SearchState<double>* s0 = initial_state<double>();
  if (s0 == nullptr) return nullptr;
  // Shares the initial state's chunks: a kept state's chunk that is still
  // one of them holds the initial values.
  const vesko::SearchState initial_values(*s0);
  {
    std::unique_ptr<SearchState<double>> first(s0);
    if (!evaluate(first)) return nullptr;
    enqueue(first.release());
  }

  auto make = [&](SearchState<double>* parent, const Step& step) {
    std::unique_ptr<SearchState<double>> state;
    switch (step.kind) {
      case Step::Kind::kEvent:
        state.reset(get_new_state(parent, parent->todo_[step.index].front(),
                                  walker, false));
        break;
      case Step::Kind::kAction:
        state.reset(get_new_state(parent, *actions[step.index], walker, false));
        break;
      case Step::Kind::kActions:
        state.reset(
            get_new_state(parent, openable_sets_[step.index], walker, false));
        break;
      case Step::Kind::kNone:
        break;
    }
    if (!state) throw InternalError("A queued state cannot be made again");
    if (step.path) state->path_ = step.path;
    return state;
  };
  // The expanded states in full, newest last, with the stamp of the
  // entry: a state made again or woken gets a new entry, and its older ones
  // are void. Past kRecent entries, or kRecentBytes of values, the oldest
  // is dropped, or made idle when it is kept.
  constexpr std::size_t kRecent = 4096, kRecentBytes = std::size_t{64} << 20;
  const std::size_t recent_limit = std::clamp<std::size_t>(
      kRecentBytes / (sizeof(Node*) * std::max<std::size_t>(
                                          initial_values.size(), 1)),
      64, kRecent);
  std::deque<std::pair<std::weak_ptr<Expanded>, std::uint64_t>> recent;
  std::uint64_t stamp = 0;
  auto make_idle = [&](Expanded& e) {
    const vesko::SearchState& values = *e.state;
    const std::size_t most = values.size() / 4;
    constexpr std::size_t kChunk = vesko::SearchState::kChunk;
    for (std::size_t c = 0; c < values.chunks(); ++c) {
      if (values.chunk(c).same(initial_values.chunk(c))) continue;
      for (std::size_t i = c * kChunk,
                       end = std::min(values.size(), i + kChunk);
           i < end; ++i) {
        if (values.value(i) == initial_values.value(i)) continue;
        if (e.idle_values.size() == most) {
          e.idle_values.clear();
          return;
        }
        e.idle_values.emplace_back(static_cast<std::uint32_t>(i),
                                   values.value(i));
      }
    }
    e.idle_values.shrink_to_fit();
    e.state->drop_values();
    e.idle = true;
  };
  auto wake = [&](Expanded& e) {
    e.state->restore_values(initial_values);
    for (const auto& [i, v] : e.idle_values) e.state->override_slot(i, v);
    std::vector<std::pair<std::uint32_t, Node*>>().swap(e.idle_values);
    e.idle = false;
  };
  auto remember = [&](const ExpandedPtr& e) {
    e->stamp = ++stamp;
    recent.emplace_back(e, stamp);
    if (recent.size() <= recent_limit) return;
    auto [oldest, at] = recent.front();
    recent.pop_front();
    ExpandedPtr dropped = oldest.lock();
    if (!dropped || dropped->stamp != at) return;
    if (!dropped->step.parent ||
        (dropped->since_kept == 0 && dropped->extended)) {
      dropped->step = Step{};
      make_idle(*dropped);
      return;
    }
    auto& path = dropped->state->path_;
    dropped->step.path = path.use_count() > 1 ? std::move(path) : nullptr;
    dropped->state.reset();
  };
  std::function<SearchState<double>*(const ExpandedPtr&)> state_of =
      [&](const ExpandedPtr& e) {
        if (!e->state) {
          e->state = make(state_of(e->step.parent), e->step);
          e->step.path.reset();
          remember(e);
        } else if (e->idle) {
          wake(*e);
          remember(e);
        }
        return e->state.get();
      };
  // The state of a queued entry, made again when it was kept compact.
  auto take = [&](const Entry& entry) -> std::unique_ptr<SearchState<double>> {
    Queued& queued = *entry.queued;
    queued.taken = true;
    std::unique_ptr<SearchState<double>> state(queued.state);
    queued.state = nullptr;
    if (state) return state;
    state = make(state_of(queued.step.parent), queued.step);
    // With one slot the entry's f is the only one.
    for (std::size_t i = 0; i < n; ++i) state->set_f(queued.f(i, entry.f), i);
    queued.step.path.reset();
    return state;
  };
  // Expanded states may be dropped when queued states are kept compact and
  // no closed set holds them.
  const bool droppable = compact && !weak_equality;

  using Clock = std::chrono::steady_clock;
  auto last_progress = Clock::now();
  std::uint64_t k = 0;
  double depth_sum = 0;
  std::unique_ptr<SearchState<double>> goal;
  std::size_t last_open = 0;
  stages_.lap("search set-up");
  while (!memory.queues.empty()) {
    Queue& q = memory.queues[k % memory.queues.size()];
    const Entry top = q.top();
    Queued* queued = top.queued;
    q.pop();
    if (queued->taken) {
      release(queued);
      if (q.empty()) memory.drop_empty_queues();
      continue;
    }
    std::unique_ptr<SearchState<double>> s = take(top);
    Step step = std::move(queued->step);
    release(queued);

    if (s->todo_.size() == 1) {
      Event* e = s->todo_[0].front().first;
      Node* x = e->expression();
      if (!e->action() && x != nullptr && f.is_point_interval(x->child(0)) &&
          f.is_end_anchor(x->child(0)->child(0))) {
        if (!finals.emplace(*s).second) {
          memory.drop_empty_queues();
          continue;
        }
      }
    }
    if (memory.closed.count(s.get()) != 0) {
      memory.drop_empty_queues();
      continue;
    }

    ++k;
    depth_sum += s->g();
    if (k % 1000 == 0) {
      auto now = Clock::now();
      if (Log::reporting_level_ >= INFO) {
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      now - last_progress)
                      .count();
        double seconds = static_cast<double>(ns / 1000000) / 1000.0;
        Log line(INFO);
        *Log::stream_ << "Avg depth: " << depth_sum / 1000.0
                      << ", Open size: " << q.size()
                      << ", States expanded: " << k
                      << ", Speed: " << 1000.0 / seconds << " states/s";
      }
      last_progress = now;
      depth_sum = 0;
    }

    if (s->todo_.empty() && s->active_conditions_.empty()) {
      last_open = q.size();
      goal = std::move(s);
      break;
    }

    auto expanded = std::make_shared<Expanded>();
    expanded->state = std::move(s);
    if (droppable && step.parent) {
      step.parent->extended = true;
      expanded->since_kept =
          (step.parent->since_kept + 1) % Expanded::kKeptEvery;
      expanded->step = std::move(step);
    }
    step.parent.reset();
    SearchState<double>* parent = expanded->state.get();
    for (const auto& h : heuristics_)
      if (h) h->expanding(*parent);
    auto push = [&](SearchState<double>* r, Step::Kind kind,
                    std::size_t index) {
      if (r == nullptr) return;
      Queued* queued = enqueue(r);
      if (!compact) return;
      queued->step.parent = expanded;
      queued->step.kind = kind;
      queued->step.index = static_cast<std::uint32_t>(index);
      if (r->path_.use_count() > 1) queued->step.path = std::move(r->path_);
      delete r;
      queued->state = nullptr;
    };
    for (std::size_t i = 0; i < parent->todo_.size(); ++i)
      push(get_new_state(parent, parent->todo_[i].front(), walker, true),
           Step::Kind::kEvent, i);
    if (config.get_integer_value("ftp-diamond") < 0) {
      OpeningsOf same_state(*this, parent);
      openings.candidates(*parent, candidates, &verdicts);
      for (std::size_t k = 0; k < candidates.size(); ++k) {
        std::uint32_t i = candidates[k];
        decided_ = {parent, actions[i], &openings.tests(i), verdicts[k]};
        push(get_new_state(parent, *actions[i], walker, true),
             Step::Kind::kAction, i);
      }
    } else {
      for (std::size_t i = 0; i < openable_sets_.size(); ++i)
        push(get_new_state(parent, openable_sets_[i], walker, true),
             Step::Kind::kActions, i);
    }
    if (weak_equality) {
      memory.closed.insert(parent);
      memory.closed_states.push_back(std::move(expanded));
    } else if (droppable) {
      remember(expanded);
    }
    memory.drop_empty_queues();
  }
  stages_.lap("search");
  if (!goal) return nullptr;

  if (Log::reporting_level_ >= INFO) {
    Log line(INFO);
    *Log::stream_ << "Final depth: " << goal->g()
                  << ", Open size: " << last_open << ", States expanded: " << k;
  }
  std::shared_ptr<Plan> plan = build_plan(goal.get());
  stages_.lap("plan");
  return plan;
}

std::shared_ptr<Plan> FtpPlanner::build_plan(SearchState<double>* goal) {
  std::vector<Event*> events;
  for (auto node = goal->path_.get(); node != nullptr;
       node = node->parent().get())
    events.push_back(node->event_instance().first);
  std::reverse(events.begin(), events.end());

  std::shared_ptr<Plan> plan;
  {
    auto& config = env_.configuration();
    OptionsForReplay restore(config);
    config.set_value("simultaneity", false);
    if (config.get_boolean_value("ftp-deordering-plan"))
      config.set_value("ftp-deordering", true);
    plan = get_plan_from_event_list(events);
  }
  for (auto it = compilers_.rbegin(); it != compilers_.rend(); ++it)
    plan = (*it)->map_back(plan);
  return plan;
}

std::shared_ptr<Plan> FtpPlanner::get_plan_from_event_list(
    const std::vector<Event*>& events) {
  model::ExpressionFreeVars walker(env_);
  std::unique_ptr<SearchState<rational>> s(initial_state<rational>());
  if (!s) throw InternalError("The replay of the plan has no initial state");

  auto advance = [&](SearchState<rational>* next, Event* e) {
    if (next == nullptr) {
      InternalError err("The exact replay of the plan rejects the event ");
      err << *e;
      throw err;
    }
    s.reset(next);
  };
  auto replay = [&](Event* e) {
    if (e->kind() == EventKind::START_ACTION) {
      const auto& action = problem_->actions().at(e->action()->name());
      advance(get_new_state(s.get(), action, walker, false), e);
      return;
    }
    if (e->action()) {
      for (const auto& list : s->todo_) {
        if (list.empty()) continue;
        auto a = list.front().first->action();
        if (!a || a->name() != e->action()->name()) continue;
        TimePoint key = list.front();
        advance(get_new_state(s.get(), key, walker, false), e);
        return;
      }
      return;
    }
    for (const auto& list : s->todo_) {
      if (list.empty() || list.front().first != e) continue;
      TimePoint key = list.front();
      advance(get_new_state(s.get(), key, walker, false), e);
      return;
    }
    InternalError err("The exact replay of the plan finds no pending ");
    err << *e;
    throw err;
  };
  for (Event* e : events) replay(e);
  if (!s->todo_.empty()) {
    TodoList rest = s->todo_.front();
    for (const TimePoint& k : rest) replay(k.first);
  }

  auto solution = s->tn_->get_min_makespan_solution(tn_interpreter_);
  std::vector<std::pair<TimePoint, rational>> starts;
  for (const auto& [key, time] : solution)
    if (key.first->kind() == EventKind::START_ACTION)
      starts.emplace_back(key, time);
  std::sort(starts.begin(), starts.end(), [](const auto& a, const auto& b) {
    return a.first.second < b.first.second;
  });
  auto plan = std::make_shared<TimeTriggeredPlan>(env_);
  for (const auto& [key, start] : starts) {
    auto action = key.first->action();
    Event* end_event = start_end_events_.at(action).second;
    unsigned id = tn_interpreter_.get_id(TimePoint{end_event, key.second + 1});
    const rational* end_time = s->tn_->time_of(id);
    rational end = end_time == nullptr ? rational(0) : *end_time;
    plan->steps[start].push_back(std::make_shared<TimeTriggeredStep>(
        start, action, std::vector<Node*>{}, end - start, nullptr, nullptr));
  }
  return plan;
}

}  // namespace vesko::tp::ftp
