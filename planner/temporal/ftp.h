#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "planner/model/numbers.h"
#include "planner/plans/temporal_network.h"
#include "planner/temporal/event.h"
#include "planner/temporal/search_state.h"
#include "planner/temporal/tp.h"
#include "planner/timing/timing.h"

namespace vesko {
class Plan;
namespace model {
class ActionImpl;
class ExpressionFreeVars;
}  // namespace model
}  // namespace vesko

namespace vesko::tp::ftp {

using ActionPtr = std::shared_ptr<model::ActionImpl>;
using ActionSet = std::set<ActionPtr>;

// The forward temporal planner. Construction turns the compiled problem
// into events: the plan's start and end, its timed effects and conditions,
// and per action its start, end and intermediate events with its duration
// bounds or constraints; with "ftp-diamond" set, also the sets of actions
// that may start together. The search then expands states that carry
// their own simple temporal network over executed and pending events,
// one priority queue per heuristic served in turn; at a goal the path is
// replayed in exact arithmetic and the plan read off the earliest times.
//
// The planner owns every event it made; the states of a search never
// outlive the search, except in the plan they produce.
class FtpPlanner : public TpPlanner {
 public:
  FtpPlanner(Environment& env,
             const std::shared_ptr<model::ProblemInstanceImpl>& problem,
             HeuristicCallback custom_heuristic);
  ~FtpPlanner() override;
  FtpPlanner(const FtpPlanner&) = delete;
  FtpPlanner& operator=(const FtpPlanner&) = delete;

  std::string name() const override { return "FTP"; }

  // Construction steps, each run once by the constructor.
  void build_global_events();
  void build_action_events();
  void build_openable_sets();
  // Two actions are mutex when they assign a common fluent at the same
  // offset after their starts.
  bool action_mutex_relation(ActionPtr a, ActionPtr b,
                             model::ExpressionFreeVars& free_vars) const;

  // Successor generation. Every state returned is new and owned by the
  // caller; null means the step has no successor. The given state is only
  // read.
  template <typename T>
  SearchState<T>* initial_state();
  // Opens `action` in `state` (changed in place) and returns its start key;
  // its slot goes to `start_slot` when given.
  template <typename T>
  TimePoint add_action(SearchState<T>* state, const ActionPtr& action,
                       unsigned* start_slot = nullptr);
  template <typename T>
  bool is_applicable(const SearchState<T>* state, const ActionPtr& action);
  // Executes `event` on `state`, a fresh successor that this call owns:
  // returns it changed, or null after deleting it.
  template <typename T>
  SearchState<T>* check_and_apply(SearchState<T>* state, Event* event);
  template <typename T>
  SearchState<T>* get_new_state(SearchState<T>* state, TimePoint key,
                                model::ExpressionFreeVars& free_vars,
                                bool compute_heuristics);
  template <typename T>
  SearchState<T>* get_new_state(SearchState<T>* state, const ActionPtr& action,
                                model::ExpressionFreeVars& free_vars,
                                bool compute_heuristics);
  SearchState<double>* get_new_state(SearchState<double>* state,
                                     const ActionSet& actions,
                                     model::ExpressionFreeVars& free_vars,
                                     bool compute_heuristics);

  // Temporal constraints after a step, and the pruning of openings whose
  // interfering effects can only coincide.
  const std::set<Node*>& get_fluents(Event* e,
                                     model::ExpressionFreeVars& free_vars);
  template <typename T>
  void add_temporal_constraints(SearchState<T>* state, TimePoint cur,
                                model::ExpressionFreeVars& free_vars) {
    add_temporal_constraints(state, cur, StatePath::kNoSlot, free_vars);
  }
  // The same with the slot of `cur`, or StatePath::kNoSlot when not known.
  template <typename T>
  void add_temporal_constraints(SearchState<T>* state, TimePoint cur,
                                unsigned cur_slot,
                                model::ExpressionFreeVars& free_vars);
  template <typename T>
  void add_temporal_constraints_in_action_opening(
      SearchState<T>* state, TimePoint cur,
      model::ExpressionFreeVars& free_vars) {
    add_temporal_constraints_in_action_opening(
        state, cur, state->tn_->slot_of(tn_interpreter_, cur), free_vars);
  }
  // The same with the slot of `cur` known.
  template <typename T>
  void add_temporal_constraints_in_action_opening(
      SearchState<T>* state, TimePoint cur, unsigned cur_slot,
      model::ExpressionFreeVars& free_vars);
  // The slot of the plan's start or end in the state's network, numbered
  // and made when new.
  template <typename T>
  unsigned plan_slot(SearchState<T>* state, bool end) {
    unsigned& s = state->plan_slots_[end];
    if (s == StatePath::kNoSlot)
      s = state->tn_->slot_of(
          tn_interpreter_,
          TimePoint{end ? end_plan_event_ : start_plan_event_, 0});
    return s;
  }
  template <typename T>
  bool to_prune_for_temporal_reason(SearchState<T>* state,
                                    model::ExpressionFreeVars& free_vars);
  // Whether opening the action whose start is `start` in `state`, in total
  // order ("ftp-deordering" false), is sure to make the network
  // inconsistent, decided on the state's own network without changing it.
  bool opening_contradicts(const SearchState<double>* state, Event* start,
                           model::ExpressionFreeVars& free_vars);
  // While it lives, opening_contradicts works out once what it finds of
  // `state` whatever the action (`state` must not change meanwhile): the
  // search tries to open every candidate action in the state it expands.
  class OpeningsOf {
   public:
    OpeningsOf(FtpPlanner& planner, const SearchState<double>* state)
        : planner_(planner) {
      planner_.opening_bounds_.state = state;
      planner_.opening_bounds_.known = false;
    }
    ~OpeningsOf() {
      planner_.opening_bounds_.state = nullptr;
      planner_.decided_ = {};
    }
    OpeningsOf(const OpeningsOf&) = delete;
    OpeningsOf& operator=(const OpeningsOf&) = delete;

   private:
    FtpPlanner& planner_;
  };
  // What an event reads or changes at its own instant: `touched` holds
  // every such fluent, `changed` those it assigns. A condition over an
  // interval reads at an end only where the interval is closed; a start
  // reads its at-start conditions and its duration.
  struct Access {
    std::set<Node*> touched;
    std::set<Node*> changed;
  };
  const Access& access(Event* e, model::ExpressionFreeVars& free_vars);
  // Two action events that must not share an instant unless they belong to
  // one happening: one changes a fluent that the other reads or changes.
  // Only for a problem whose happenings must not interfere; plan-level
  // events never are.
  bool are_mutex(Event* a, Event* b, model::ExpressionFreeVars& free_vars);
  // In total order, after an effect of an action was executed: every past
  // read of another action that it must not share an instant with precedes
  // it by epsilon. `cur_slot` is the slot of `cur`.
  template <typename T>
  void follow_past_reads(SearchState<T>* state, TimePoint cur,
                         unsigned cur_slot,
                         model::ExpressionFreeVars& free_vars);

  // The search and the plan of a goal state.
  tp::SearchState* _initial_state() override;
  std::shared_ptr<Plan> _solve(bool weak_equality) override;
  std::shared_ptr<Plan> build_plan(SearchState<double>* goal);
  std::shared_ptr<Plan> get_plan_from_event_list(
      const std::vector<Event*>& events);

  // Read-only views for inspection.
  Event* start_plan_event() const { return start_plan_event_; }
  Event* end_plan_event() const { return end_plan_event_; }
  const std::vector<Event*>& global_events() const { return global_events_; }
  const std::vector<Event*>& global_end_events() const {
    return global_end_events_;
  }
  const std::vector<Event*>& action_events(const ActionPtr& a) const {
    return action_events_.at(a);
  }
  const std::pair<Event*, Event*>& start_end_events(const ActionPtr& a) const {
    return start_end_events_.at(a);
  }
  const std::unordered_map<ActionPtr, DurationBounds>& duration_bounds() const {
    return duration_bounds_;
  }
  const std::unordered_map<ActionPtr, std::vector<Node*>>&
  duration_constraints() const {
    return duration_constraints_;
  }
  const std::vector<ActionSet>& openable_sets() const { return openable_sets_; }
  const rational& epsilon() const { return epsilon_; }
  TimePointInterpreter& tn_interpreter() { return tn_interpreter_; }

  // An at-start condition read as the test of one value slot: it holds
  // when the slot has `value`, fails when the slot has another value of the
  // same kind (a Boolean, or an instance when `instance`), and is left to
  // the evaluator otherwise.
  struct ValueTest {
    std::size_t slot;
    Node* value;
    bool instance;
  };
  enum class Verdict : std::uint8_t { kHolds, kFails, kUnknown };
  Verdict decide(const ValueTest& test, Node* value) const;
  // Per action, worked out once: the value tests of the leading at-start
  // conditions, up to the first that is not a conjunction of Boolean
  // fluents, their negations and equalities of a fluent with a Boolean or
  // an instance; whether that covers all of them; and whether the
  // duration needs no test of the fluents it reads.
  struct StartTests {
    std::vector<ValueTest> tests;
    bool complete = false;
    bool fixed_duration = false;
  };
  const StartTests& start_tests(const ActionPtr& a);
  // The tests in order: the first that fails or is left to the evaluator
  // gives the verdict, else they all hold.
  Verdict decide(const StartTests& tests, const vesko::SearchState& state) const;
  // The search's actions, by position, grouped by the value that the first
  // test of their at-start conditions asks for.
  class OpeningIndex {
   public:
    OpeningIndex(FtpPlanner& planner,
                 const std::vector<const ActionPtr*>& actions);
    // In ascending order, every action whose tests do not fail in `state`;
    // the others are not applicable there. `verdicts`, when given, gets
    // the verdict of each one's tests.
    void candidates(const vesko::SearchState& state,
                    std::vector<std::uint32_t>& out,
                    std::vector<Verdict>* verdicts = nullptr) const;
    const StartTests& tests(std::uint32_t i) const { return *tests_[i]; }

   private:
    struct Bucket {
      Node* value;
      std::vector<std::uint32_t> actions;
    };
    struct Group {
      ValueTest key;  // its value unused
      std::vector<Bucket> buckets;  // by value
      std::vector<std::uint32_t> all;
    };
    const FtpPlanner& planner_;
    std::vector<const StartTests*> tests_;  // by position
    std::vector<Group> groups_;
    std::vector<std::uint32_t> untested_;
    // Scratch of candidates: a bit per action, all clear between calls.
    mutable std::vector<std::uint64_t> marks_;
  };

  // The most sets (listed and pending) that "ftp-diamond" may enumerate
  // before the planner gives up with an InternalError.
  static constexpr std::size_t kMaxOpenableSets = 100000;

 protected:
  // With `every_action`, the actions that can never run stay in the
  // compiled problem, which the simulator numbers whole.
  FtpPlanner(Environment& env,
             const std::shared_ptr<model::ProblemInstanceImpl>& problem,
             HeuristicCallback custom_heuristic, bool every_action);

  // The conditions decided when an action opens: those at its start anchor
  // itself (a point there, or an interval closed there) and its untimed
  // ones.
  const std::vector<Node*>& at_start_conditions(const ActionPtr& a) const;
  void delete_events();

  // (measured from the start?, offset) of an event's time expression,
  // computed once per event.
  using Offset = std::pair<bool, rational>;
  const Offset& offset(Event* e);
  // The offset of an event in the number type of a network.
  template <typename T>
  T offset_in(Event* e);
  // The weights of an action's duration in a network: t(start) - t(end) <=
  // lower and, when bounded, t(end) - t(start) <= upper. Durations that read
  // no fluent are converted once.
  template <typename T>
  struct DurationWeights {
    T lower{};
    T upper{};
    bool has_upper = false;
  };
  template <typename T>
  DurationWeights<T> duration_weights(const SearchState<T>* state,
                                      const ActionPtr& action);
  // The weights of the bounds on the network (strict bounds by `eps`).
  template <typename T>
  static DurationWeights<T> weights_of(const DurationBounds& bounds, T eps);
  // The bounds of an action's duration opened in `state`.
  DurationBounds exact_duration_bounds(const vesko::SearchState& state,
                                       const ActionPtr& action);
  // What opening an action places, worked out once per action: its start
  // and end events and, in time order, each other event either as a
  // condition in force from the start or with its anchor and its offset in
  // double.
  struct ActionLayout {
    struct Step {
      Event* event;
      bool in_force;
      bool from_start;
      double offset;
    };
    Event* start = nullptr;
    Event* end = nullptr;
    std::vector<Step> steps;
    // The steps are put in the order of their true times at each opening
    // (the duration is read from the state).
    bool reorder = false;
  };
  const ActionLayout& layout(const ActionPtr& action);
  // The steps at a duration of one value, in the order of their times.
  std::vector<ActionLayout::Step> in_true_order(
      const std::vector<ActionLayout::Step>& steps, const rational& duration);
  // Every durative condition in force holds in the state.
  template <typename T>
  bool active_conditions_hold(const SearchState<T>* state);
  // `check` of an event's condition. A conjunction of value tests whose
  // slots all hold values of the tested kinds is decided from the values;
  // anything else goes to the evaluator, which gives the same verdict or
  // error.
  bool condition_holds(const tp::SearchState& state, Event* e);
  // `apply` of an event's effect. A conjunction of assignments of constants
  // to ground references writes its slots as worked out once; anything
  // else goes through `apply`.
  bool apply_effect(tp::SearchState& state, Event* e);
  // `check` of a condition in a state, through one evaluator kept for as
  // long as the states asked about have the same values: the search asks
  // about every action of the state it expands.
  bool holds(const vesko::SearchState& state, Node* condition);
  // Sets the f values of `state`; false, with the state deleted, at a dead
  // end.
  template <typename T>
  bool evaluate(std::unique_ptr<SearchState<T>>& state);

  // The heuristic values of states evaluated lately, when every heuristic
  // is the temporal additive one or blind: those read nothing of a state
  // but its values and the events left to its open actions, so a state
  // that holds the same as one evaluated lately gets that one's values
  // (the tree search meets most states many times). One entry per hash
  // bucket, the newest kept; the entries share the states' chunks, and
  // their number is bounded by the bytes of the values. A memo that finds
  // less than one state in kFewHits of the kProbe states it last looked up
  // is dropped for the rest of the search.
  struct HeuristicMemo {
    static constexpr unsigned kProbe = 4096, kFewHits = 16;
    struct Entry {
      std::uint64_t key = 0;
      std::unique_ptr<vesko::SearchState> values;  // null while unused
      OpenSizes open;
      // Per heuristic slot its value, as far as the first dead end.
      std::vector<double> h;
    };
    // The heuristics the entries were made with; none when the memo is
    // off.
    std::vector<Heuristic*> made_for;
    bool usable = false;
    unsigned looked = 0, hits = 0;
    std::vector<Entry> entries;
    OpenSizes open;  // scratch for the state looked up
  };
  // Whether the memo serves heuristics_, set up anew when they changed.
  bool memo_serves();
  HeuristicMemo memo_;

  TimePointInterpreter tn_interpreter_;
  Event* start_plan_event_ = nullptr;
  Event* end_plan_event_ = nullptr;
  rational epsilon_;
  // Whether happenings that interfere are kept epsilon apart.
  bool no_moving_targets_ = false;
  // The options "simultaneity" and "ftp-deordering" as stored: the replay
  // of a plan and the learning code change them between steps.
  const bool& simultaneity_;
  const bool& deordering_;
  std::unordered_map<Event*, std::set<Node*>> fluents_cache_;
  std::unordered_map<Event*, Access> access_cache_;
  // The access of the first event are_mutex was last asked about: the
  // loops over pending events ask about one event against each of them.
  Event* mutex_first_ = nullptr;
  const Access* mutex_first_access_ = nullptr;
  std::unordered_map<ActionPtr, DurationBounds> duration_bounds_;
  std::unordered_map<ActionPtr, std::vector<Node*>> duration_constraints_;
  std::unordered_map<ActionPtr, std::vector<Event*>> action_events_;
  std::unordered_map<ActionPtr, std::pair<Event*, Event*>> start_end_events_;
  std::vector<Event*> global_events_;
  std::vector<Event*> global_end_events_;
  std::vector<ActionSet> openable_sets_;
  std::unordered_map<ActionPtr, std::vector<Node*>> at_start_conditions_;
  std::unordered_map<model::ActionImpl*, StartTests> start_tests_;
  // The entry asked for last, of this table and of layouts_: an opening
  // asks for its action's entry more than once in a row.
  std::pair<model::ActionImpl*, const StartTests*> last_start_tests_{};
  // Per event, what condition_holds and apply_effect worked out: the value
  // tests, or the slots and values to write (in the order `apply` writes
  // them) with whether all lie within their fluents' bounds.
  struct ConditionTests {
    std::vector<ValueTest> tests;
    bool complete = false;
  };
  std::unordered_map<Event*, ConditionTests> condition_tests_;
  struct EffectWrites {
    bool compiled = false;
    bool in_bounds = true;
    std::vector<std::pair<std::size_t, Node*>> writes;
  };
  std::unordered_map<Event*, EffectWrites> effect_writes_;
  struct EventOffset {
    Offset exact;
    double approximate;
  };
  std::unordered_map<Event*, EventOffset> offsets_;
  // Bounds of the actions whose duration constraints read no fluent: they
  // evaluate alike in every state.
  std::unordered_map<ActionPtr, DurationBounds> constant_bounds_;
  std::unordered_map<model::ActionImpl*, DurationWeights<double>>
      double_weights_;
  std::unordered_map<model::ActionImpl*, ActionLayout> layouts_;
  std::pair<model::ActionImpl*, const ActionLayout*> last_layout_{};
  // Whether each time-point id names an effect-like event, and the event
  // of each id, filled on demand in id order.
  bool is_effect_like_point(unsigned id) {
    if (id < effect_like_ids_.size()) return effect_like_ids_[id] != 0;
    return number_effect_like_points(id);
  }
  bool number_effect_like_points(unsigned id);
  std::vector<char> effect_like_ids_;
  std::vector<Event*> point_events_;
  // The start tests of an action and their verdict in a state, as the
  // candidates filter found them, for is_applicable to take up while an
  // OpeningsOf of that state lives.
  struct DecidedStart {
    const vesko::SearchState* state = nullptr;
    const ActionPtr* action = nullptr;
    const StartTests* tests = nullptr;
    Verdict verdict = Verdict::kUnknown;
  };
  DecidedStart decided_;
  bool decided_for(const vesko::SearchState* state,
                   const ActionPtr& action) const {
    return decided_.action == &action && decided_.state == state;
  }
  // What opening_contradicts finds of a state before it looks at the
  // action: whether the state can be checked, the bound s0 of any start on
  // its path with the path points that bound it, and whether raising some
  // pending point to s0 already closes a cycle; and, in list order, the
  // slots and events of the pending effect-like points that a start at s0
  // would raise by more than the tolerance.
  struct OpeningBounds {
    const SearchState<double>* state = nullptr;  // while an OpeningsOf lives
    bool known = false;
    bool checkable = false;
    bool rises = false;
    double s0 = 0;
    EventNetwork<double>::Watch watch[2];
    std::size_t watches = 0;
    std::vector<std::pair<unsigned, Event*>> raised;
  };
  void find_opening_bounds(const SearchState<double>* state,
                           OpeningBounds& bounds);
  OpeningBounds opening_bounds_;
  OpeningBounds local_bounds_;  // for a state without an OpeningsOf
  std::unique_ptr<vesko::SearchState> holds_values_;
  std::unique_ptr<ExpressionEvaluator> holds_evaluator_;
};

}  // namespace vesko::tp::ftp
