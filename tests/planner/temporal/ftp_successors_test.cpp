// Successor generation and the replay, through whole searches on small
// problems whose plans the validator checks, and through the replay's
// failure paths.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "planner/model/action.h"
#include "planner/model/configuration.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_free_vars.h"
#include "planner/model/expression_printer.h"
#include "planner/model/simulated_effect.h"
#include "planner/temporal/ftp.h"
#include "tests/planner/temporal/ftp_fixture.h"
#include "tests/planner/temporal/ftp_walk.h"

namespace vesko::tp::ftp {
namespace {

class FtpSuccessorsTest : public ::testing::Test {
 protected:
  // Parses, lets `edit` change the problem, and solves.
  std::shared_ptr<Plan> solve(
      const std::string& text,
      const std::function<void(model::ProblemInstanceImpl&)>& edit = {}) {
    problem_ = testing::parse_anml(env_, text);
    if (edit) edit(*problem_);
    FtpPlanner planner(env_, problem_, nullptr);
    return planner.solve();
  }
  std::shared_ptr<model::ActionImpl> action(const std::string& name) {
    return problem_->actions().at(name);
  }
  Node* ref(const std::string& fluent) {
    for (const auto& [name, fl] : problem_->fluents())
      if (name == fluent) return f_.make_fluent_reference(fl, {});
    throw std::runtime_error("no fluent " + fluent);
  }
  Node* at_end() { return f_.make_point_interval(f_.make_end_anchor()); }
  bool valid(const std::shared_ptr<Plan>& plan) {
    return testing::validates(env_, problem_, plan);
  }

  Environment env_;
  model::ExpressionFactory& f_ = env_.expression_factory();
  std::shared_ptr<model::ProblemInstanceImpl> problem_;
};

TEST_F(FtpSuccessorsTest, ConditionsAtStartPlusZeroAndUntimedOnesAreDecided) {
  // Each problem needs `y`, which is false; a plan would be invalid.
  const char* kAction = R"(
fluent boolean y := %s;
fluent boolean g := false;
action a() { duration := 1; %s [end] g := true; };
[end] g;
)";
  auto with = [&](const std::string& condition, bool y = false) {
    char text[512];
    std::snprintf(text, sizeof text, kAction, y ? "true" : "false",
                  condition.c_str());
    return std::string(text);
  };
  EXPECT_EQ(solve(with("[start + 0] y;")), nullptr);
  EXPECT_EQ(solve(with(""),
                  [&](model::ProblemInstanceImpl& p) {
                    p.actions().at("a")->add_expression(ref("y"));
                  }),
            nullptr);
  EXPECT_EQ(
      solve(with(""),
            [&](model::ProblemInstanceImpl& p) { p.add_expression(ref("y")); }),
      nullptr);
  // With y true the same problems have valid plans.
  auto plan =
      solve(with("[start + 0] y;", true), [&](model::ProblemInstanceImpl& p) {
        p.actions().at("a")->add_expression(ref("y"));
        p.add_expression(ref("y"));
      });
  ASSERT_NE(plan, nullptr);
  EXPECT_TRUE(valid(plan));
}

TEST_F(FtpSuccessorsTest, UntimedAssignmentOfAnActionHappensAtItsStart) {
  env_.configuration().set_value("ftp-heuristic",
                                 std::vector<std::string>{"blind"});
  auto plan = solve(R"(
fluent boolean y := false;
action a() { duration := 2; };
[end] y;
)",
                    [&](model::ProblemInstanceImpl& p) {
                      p.actions().at("a")->add_expression(f_.make_assign(
                          ref("y"), f_.make_boolean_constant(true)));
                    });
  ASSERT_NE(plan, nullptr);
  EXPECT_TRUE(valid(plan));
}

// Two simulated effects at the interval of an effect group: each assigns
// its own fluent, and the goal needs both.
TEST_F(FtpSuccessorsTest, EverySimulatedEffectAtAnEffectIntervalActs) {
  const char* kText = R"(
fluent integer [0, 5] u := 0;
fluent integer [0, 5] w := 0;
fluent boolean g := false;
action a() { duration := 1; [end] g := true; };
[end] g;
[end] u == 1;
[end] w == 2;
)";
  int calls = 0;
  auto add = [&](model::ProblemInstanceImpl& p, Node* fluent, long value,
                 std::size_t extra) {
    auto s = std::make_shared<model::SimulatedEffectImpl>();
    s->timing = at_end();
    s->fluents = {fluent};
    s->function = [this, value, extra, &calls](
                      const vesko::SearchState*,
                      const std::unordered_map<Node*, std::size_t>&,
                      const std::vector<Node*>&) {
      ++calls;
      return std::vector<Node*>(1 + extra,
                                f_.make_integer_constant(integer(value)));
    };
    p.actions().at("a")->add_simulated_effect(s);
  };
  auto plan = solve(kText, [&](model::ProblemInstanceImpl& p) {
    add(p, ref("u"), 1, 0);
    add(p, ref("w"), 2, 0);
  });
  ASSERT_NE(plan, nullptr);
  EXPECT_GE(calls, 2);
  EXPECT_TRUE(valid(plan));

  // A call-back with too many values is refused, not read past.
  EXPECT_THROW(
      solve(kText,
            [&](model::ProblemInstanceImpl& p) { add(p, ref("u"), 1, 1); }),
      InternalError);
}

// The plan ends after its timed effects, as the validator checks the goals
// after them: a goal that a timed effect undoes for good has no plan, and
// one that an action restores after it has a valid plan with that action.
TEST_F(FtpSuccessorsTest, ThePlanEndsAfterItsTimedEffects) {
  env_.configuration().set_value("ftp-heuristic",
                                 std::vector<std::string>{"blind"});
  EXPECT_EQ(solve(R"(
fluent boolean x := true;
[10] x := false;
[end] x;
)"),
            nullptr);
  auto plan = solve(R"(
fluent boolean x := true;
[10] x := false;
action fix() { duration := 1; [end] x := true; };
[end] x;
)");
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->size(), 1u);
  EXPECT_TRUE(valid(plan));
}

TEST_F(FtpSuccessorsTest, ReplayRejectingAStepNamesItAndRestoresOptions) {
  problem_ = testing::parse_anml(env_, R"(
fluent boolean y := false;
fluent boolean g := false;
action a() { duration := 1; [start] y; [end] g := true; };
[end] g;
)");
  auto& config = env_.configuration();
  config.set_value("ftp-deordering-plan", true);
  config.set_value("simultaneity", true);
  // `a` can never run: a blind search keeps it.
  config.set_value("ftp-heuristic", std::vector<std::string>{"blind"});
  FtpPlanner planner(env_, problem_, nullptr);
  auto a = planner.problem()->actions().at("a");
  Event* start = planner.start_end_events(a).first;
  std::string message;
  try {
    planner.get_plan_from_event_list({start});
  } catch (const InternalError& e) {
    message = e.what();
  }
  EXPECT_EQ(message.rfind("InternalError: The exact replay of the plan "
                          "rejects the event (START_ACTION",
                          0),
            0u)
      << message;

  // A goal state whose path the replay rejects: the options keep their
  // values when build_plan throws.
  std::unique_ptr<SearchState<double>> goal(planner.initial_state<double>());
  goal->todo_.clear();
  goal->add_to_path({start, 2});
  EXPECT_THROW(planner.build_plan(goal.get()), InternalError);
  EXPECT_TRUE(config.get_boolean_value("simultaneity"));
  EXPECT_FALSE(config.get_boolean_value("ftp-deordering"));
}

TEST_F(FtpSuccessorsTest, DeorderedPlanIsValidAndNoLonger) {
  const char* kText = R"(
fluent boolean p := false;
fluent boolean q := false;
fluent boolean r := true;
fluent boolean s := true;
action a() { duration := 2; [start] p := true; [all] r; };
action b() { duration := 3; [start] q := true; [all] s; };
[end] p;
[end] q;
)";
  auto makespan = [](const std::shared_ptr<Plan>& plan) {
    rational m(0);
    for (const auto& [t, steps] :
         std::dynamic_pointer_cast<TimeTriggeredPlan>(plan)->steps)
      for (const auto& step : steps)
        if (t + step->duration > m) m = t + step->duration;
    return m;
  };
  auto plain = solve(kText);
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(valid(plain));
  env_.configuration().set_value("ftp-deordering-plan", true);
  auto deordered = solve(kText);
  ASSERT_NE(deordered, nullptr);
  EXPECT_TRUE(valid(deordered));
  EXPECT_LE(makespan(deordered), makespan(plain));
  EXPECT_FALSE(env_.configuration().get_boolean_value("ftp-deordering"));
}

// Under deordering, an interval open at its start opens at the instant of
// the effect it follows, and an uncertain duration (compiled to such an
// interval after the end effect) plans.
TEST_F(FtpSuccessorsTest, DeorderedLeftOpenIntervalFollowsTheEffect) {
  for (const char* text : {R"(
fluent integer [0, 4] g := 1;
action a() { duration := 4; [start + 2] g := 0; (start + 2, end] g == 0; };
[end] g == 0;
)",
                           R"(
fluent integer [0, 4] f := 1;
action a() { duration :in [2, 4]; [end] f := 0; };
[end] f == 0;
)"})
    for (const char* option : {"ftp-deordering", "ftp-deordering-plan"}) {
      env_.configuration().set_value("ftp-deordering", false);
      env_.configuration().set_value("ftp-deordering-plan", false);
      env_.configuration().set_value(option, true);
      auto plan = solve(text);
      ASSERT_NE(plan, nullptr) << option << text;
      EXPECT_TRUE(valid(plan)) << option << text;
    }
}

// Under deordering, a condition opened after other starts still follows the
// newest effect on its fluent: mend's (start, end) light must come after
// lit's effect, though other's start lies between them on the path.
TEST_F(FtpSuccessorsTest, DeorderedConditionFollowsItsNewestEffect) {
  problem_ = testing::parse_anml(env_, R"(
fluent boolean ready := false;
fluent boolean light := false;
fluent boolean done := false;
action prep() { duration := 3; [end] ready := true; };
action lit() { duration := 5; [start] ready; [start] light := true; };
action other() { duration := 1; };
action mend() { duration := 2; (start, end) light; [end] done := true; };
[end] done;
)");
  env_.configuration().set_value("ftp-deordering", true);
  FtpPlanner planner(env_, problem_, nullptr);
  auto named = [&](const char* n) {
    return planner.problem()->actions().at(n);
  };
  auto start = [&](const char* n) {
    return planner.start_end_events(named(n)).first;
  };
  std::vector<Event*> path{
      start("prep"),  planner.action_events(named("prep"))[0],
      start("lit"),   planner.action_events(named("lit"))[0],
      start("other"), start("mend")};
  for (Event* e : planner.action_events(named("mend"))) path.push_back(e);
  auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(
      planner.get_plan_from_event_list(path));
  ASSERT_NE(plan, nullptr);
  std::ostringstream text;
  plan->print(text);
  EXPECT_TRUE(valid(plan)) << text.str();
}

// Every state remembers the network slot of each pending point and of each
// path point, and a step from lists and a path set from outside, whose
// slots are looked up, builds the same network.
TEST_F(FtpSuccessorsTest, PendingPointsKeepTheirSlotsAlongAPath) {
  problem_ = testing::parse_anml(env_, R"(
fluent integer n := 0;
fluent boolean g := false;
action a() { duration := 4; [start + 1] n := n + 1; [end - 1] n := n + 1; };
action b() { duration := 3; [start + 2] n := n + 2; [end] g := true; };
[7] n := 10;
[end] g;
)");
  FtpPlanner planner(env_, problem_, nullptr);
  model::ExpressionFreeVars walker(env_);
  auto& interp = planner.tn_interpreter();
  auto slots_match = [&](SearchState<double>& s) {
    ASSERT_TRUE(s.todo_slots_known());
    std::size_t at = 0;
    for (const auto& list : s.todo_)
      for (const TimePoint& k : list)
        EXPECT_EQ(s.tn_->slot_of(interp, k), s.todo_slots_[at++]);
    for (auto n = s.path_.get(); n != nullptr; n = n->parent().get())
      if (n->slot() != StatePath::kNoSlot) {
        EXPECT_EQ(s.tn_->slot_of(interp, n->event_instance()), n->slot());
      }
  };
  // The same path without its slots.
  auto unslotted = [](std::shared_ptr<StatePath> path) {
    std::vector<TimePoint> keys;
    for (auto n = path.get(); n != nullptr; n = n->parent().get())
      keys.push_back(n->event_instance());
    std::shared_ptr<StatePath> out;
    for (auto k = keys.rbegin(); k != keys.rend(); ++k)
      out = std::make_shared<StatePath>(*k, out);
    return out;
  };
  auto times = [](const SearchState<double>& s) {
    std::vector<std::pair<unsigned, double>> t;
    for (const auto& [id, time] : s.tn_->times()) t.emplace_back(id, time);
    return t;
  };
  std::unique_ptr<SearchState<double>> s(planner.initial_state<double>());
  ASSERT_NE(s, nullptr);
  slots_match(*s);
  for (const char* name : {"a", "b"}) {
    s.reset(planner.get_new_state(
        s.get(), planner.problem()->actions().at(name), walker, false));
    ASSERT_NE(s, nullptr) << name;
    slots_match(*s);
  }
  // Each pending event of the lists in turn, the first that has a
  // successor taken, until the lists are done.
  while (!s->todo_.empty()) {
    std::unique_ptr<SearchState<double>> next;
    for (const auto& list : s->todo_) {
      SearchState<double> unknown(*s);
      unknown.todo_slots_.clear();
      unknown.path_ = unslotted(unknown.path_);
      std::unique_ptr<SearchState<double>> looked_up(
          planner.get_new_state(&unknown, list.front(), walker, false));
      next.reset(planner.get_new_state(s.get(), list.front(), walker, false));
      ASSERT_EQ(looked_up == nullptr, next == nullptr);
      if (!next) continue;
      slots_match(*next);
      EXPECT_EQ(times(*looked_up), times(*next));
      break;
    }
    ASSERT_NE(next, nullptr);
    s = std::move(next);
  }
}

// The at-start conditions, and the conditions and effects of events, as
// the tests and writes of single values.
class StartTestsProbe : public FtpPlanner {
 public:
  using FtpPlanner::at_start_conditions;
  using FtpPlanner::FtpPlanner;
  using FtpPlanner::start_tests;
  // The verdict of `is_applicable`, or its error text; with `evaluated`,
  // with the conditions left to the evaluator alone.
  std::string applicable(const SearchState<double>& s, const ActionPtr& a,
                         bool evaluated) {
    StartTests kept = start_tests(a);
    if (evaluated) start_tests_[a.get()] = {{}, false, kept.fixed_duration};
    std::string verdict;
    try {
      verdict = is_applicable(&s, a) ? "true" : "false";
    } catch (const VeskoError& e) {
      verdict = e.what();
    }
    start_tests_[a.get()] = kept;
    return verdict;
  }
  // The verdict of `is_applicable` with the tests and their verdict handed
  // over, as the search hands them from the index of openings.
  std::string applicable(const SearchState<double>& s, const ActionPtr& a,
                         const StartTests& tests, Verdict decided) {
    OpeningsOf same_state(*this, &s);
    decided_ = {&s, &a, &tests, decided};
    try {
      return is_applicable(&s, a) ? "true" : "false";
    } catch (const VeskoError& e) {
      return e.what();
    }
  }
  // An event's condition decided from the values, or with `evaluated` by
  // `check`: the verdict or the error text.
  std::string holds(const SearchState<double>& s, Event* e, bool evaluated) {
    try {
      bool v = evaluated ? check(env_, s, e->expression()->child(1),
                                 fluent_index_)
                         : condition_holds(s, e);
      return v ? "true" : "false";
    } catch (const VeskoError& x) {
      return x.what();
    }
  }
  // The slots after apply_effect, or with `evaluated` after `apply`;
  // "false" when the effect is refused, or the error text.
  std::string applied(SearchState<double>& s, Event* e, bool evaluated) {
    SearchState<double> t(s);
    try {
      bool v = evaluated
                   ? apply(env_, t, e->expression()->child(1), fluent_index_)
                   : apply_effect(t, e);
      if (!v) return "false";
    } catch (const VeskoError& x) {
      return x.what();
    }
    std::ostringstream out;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (t.value(i) == nullptr)
        out << "- ";
      else
        out << print_expression(t.value(i)) << " ";
    }
    return out.str();
  }
  void agree(SearchState<double>& s, Event* e) {
    std::ostringstream text;
    text << print_expression(e->expression());
    SCOPED_TRACE(text.str());
    if (e->kind() == EventKind::CONDITION) {
      EXPECT_EQ(holds(s, e, false), holds(s, e, true));
    } else if (e->kind() == EventKind::EFFECT) {
      EXPECT_EQ(applied(s, e, false), applied(s, e, true));
    }
  }
  void agree_on_all(SearchState<double>& s) {
    for (Event* e : global_events()) agree(s, e);
    for (const auto& a : actions())
      for (Event* e : action_events(a)) agree(s, e);
  }
  // The events the search may execute next.
  void agree_on_pending(SearchState<double>& s) {
    for (const auto& list : s.todo_)
      for (const TimePoint& k : list) agree(s, k.first);
  }
};

// Along a path of every shared domain's first instance, the value tests
// and the index of openings agree with the evaluator on every action, and
// so do the conditions and effects of the pending events.
TEST(FtpStartTests, AgreeWithTheEvaluatorOnSearchedStates) {
  for (const char* domain :
       {"crew-planning-temporal", "floor-tile-temporal", "match-cellar-2014",
        "match-cellar-temporal", "parking-2014", "parking-temporal",
        "peg-solitaire-temporal", "satellite-time", "satellite-time-simple"}) {
    SCOPED_TRACE(domain);
    Environment env;
    env.configuration().set_value("ftp-heuristic",
                                  std::vector<std::string>{"blind"});
    StartTestsProbe planner(env, testing::parse_pddl_instance(env, domain, 1),
                            nullptr);
    std::vector<const ActionPtr*> actions;
    for (const auto& a : planner.actions()) actions.push_back(&a);
    FtpPlanner::OpeningIndex index(planner, actions);
    model::ExpressionFreeVars walker(env);
    std::unique_ptr<SearchState<double>> s(planner.initial_state<double>());
    ASSERT_NE(s, nullptr);
    std::size_t complete = 0;
    for (const ActionPtr* a : actions)
      if (planner.start_tests(*a).complete) ++complete;
    EXPECT_GT(complete, actions.size() / 2);
    std::vector<std::uint32_t> candidates;
    std::vector<FtpPlanner::Verdict> verdicts;
    for (int step = 0; step < 12 && s; ++step) {
      planner.agree_on_pending(*s);
      index.candidates(*s, candidates, &verdicts);
      ASSERT_EQ(verdicts.size(), candidates.size());
      std::vector<std::uint32_t> applicable;
      std::vector<std::string> truths;
      for (std::uint32_t i = 0; i < actions.size(); ++i) {
        std::string truth = planner.applicable(*s, *actions[i], true);
        ASSERT_EQ(planner.applicable(*s, *actions[i], false), truth)
            << (*actions[i])->name();
        if (truth == "true") applicable.push_back(i);
        truths.push_back(truth);
      }
      EXPECT_TRUE(std::includes(candidates.begin(), candidates.end(),
                                applicable.begin(), applicable.end()));
      for (std::size_t k = 0; k < candidates.size(); ++k) {
        std::uint32_t i = candidates[k];
        EXPECT_EQ(planner.applicable(*s, *actions[i], index.tests(i),
                                     verdicts[k]),
                  truths[i])
            << (*actions[i])->name();
      }
      // Open the applicable action in turn, else execute a pending event.
      std::unique_ptr<SearchState<double>> next;
      for (std::size_t k = 0; !next && k < applicable.size(); ++k)
        next.reset(planner.get_new_state(
            s.get(), *actions[applicable[(step + k) % applicable.size()]],
            walker, false));
      for (std::size_t k = 0; !next && k < s->todo_.size(); ++k)
        next.reset(
            planner.get_new_state(s.get(), s->todo_[k].front(), walker, false));
      s = std::move(next);
    }
  }
}

// Along a path of the first instances, an opening that the pre-check finds
// contradictory has an inconsistent network when it is built in full, and
// the pre-check finds most of those. Working out the state's part once for
// all its openings gives the same verdicts.
TEST(FtpOpenings, ThePreCheckFindsOnlyContradictoryOpenings) {
  for (const char* domain :
       {"crew-planning-temporal", "floor-tile-temporal",
        "match-cellar-temporal", "parking-temporal", "satellite-time"}) {
    SCOPED_TRACE(domain);
    Environment env;
    env.configuration().set_value("ftp-heuristic",
                                  std::vector<std::string>{"blind"});
    FtpPlanner planner(env, testing::parse_pddl_instance(env, domain, 1),
                       nullptr);
    model::ExpressionFreeVars walker(env);
    std::unique_ptr<SearchState<double>> s(planner.initial_state<double>());
    ASSERT_NE(s, nullptr);
    int found = 0, inconsistent = 0;
    for (int step = 0; step < 40 && s; ++step) {
      std::vector<const ActionPtr*> open;
      std::vector<std::pair<Event*, bool>> verdicts;
      for (const auto& a : planner.actions()) {
        if (!planner.is_applicable(s.get(), a)) continue;
        bool sure = planner.opening_contradicts(
            s.get(), planner.start_end_events(a).first, walker);
        verdicts.emplace_back(planner.start_end_events(a).first, sure);
        SearchState<double> built(*s);
        TimePoint start = planner.add_action(&built, a);
        planner.add_temporal_constraints_in_action_opening(&built, start,
                                                           walker);
        bool consistent = built.tn_->consistent;
        EXPECT_FALSE(sure && consistent) << step << " " << a->name();
        found += sure;
        inconsistent += !consistent;
        if (consistent) open.push_back(&a);
      }
      {
        FtpPlanner::OpeningsOf same_state(planner, s.get());
        for (const auto& [start, sure] : verdicts)
          EXPECT_EQ(planner.opening_contradicts(s.get(), start, walker), sure)
              << step << " " << *start;
      }
      // Open one action in turn, or else execute a pending event.
      std::unique_ptr<SearchState<double>> next;
      for (std::size_t k = 0; !next && k < open.size(); ++k)
        next.reset(planner.get_new_state(
            s.get(), *open[(step + k) % open.size()], walker, false));
      for (std::size_t k = 0; !next && k < s->todo_.size(); ++k)
        next.reset(
            planner.get_new_state(s.get(), s->todo_[k].front(), walker, false));
      s = std::move(next);
    }
    EXPECT_GT(inconsistent, 0);
    EXPECT_GE(2 * found, inconsistent);
  }
}

// Conditions that are no value tests, values of another kind and unset
// fluents are left to the evaluator, which decides or raises as before.
TEST(FtpStartTests, OtherConditionsAndValuesGoToTheEvaluator) {
  Environment env;
  auto problem = testing::parse_anml(env, R"(
type Room;
instance Room r1, r2;
fluent Room at := r1;
fluent boolean lit := true;
fluent boolean door;
fluent integer n := 3;
action go() { duration := 1; [start] at == r1; [start] not lit; [end] lit := true; };
action count() { duration := 1; [start] lit; [start] n > 2; [end] n := 0; };
action open() { duration := 1; [start] lit; [start] door; [end] door := false; };
[end] lit;
)");
  StartTestsProbe planner(env, problem, nullptr);
  auto& f = env.expression_factory();
  std::unique_ptr<SearchState<double>> s(planner.initial_state<double>());
  ASSERT_NE(s, nullptr);
  auto a = [&](const char* name) {
    return planner.problem()->actions().at(name);
  };
  EXPECT_TRUE(planner.start_tests(a("go")).complete);
  EXPECT_FALSE(planner.start_tests(a("count")).complete);
  EXPECT_EQ(planner.start_tests(a("count")).tests.size(), 1u);
  std::size_t lit = planner.start_tests(a("count")).tests[0].slot;
  std::size_t at = planner.start_tests(a("go")).tests[0].slot;
  for (const char* name : {"go", "count", "open"}) {
    SCOPED_TRACE(name);
    for (Node* lit_value :
         {f.make_boolean_constant(true), f.make_boolean_constant(false),
          f.make_integer_constant(1)}) {
      for (Node* at_value : {s->value(at), static_cast<Node*>(nullptr)}) {
        SearchState<double> t(*s);
        t.override_slot(lit, lit_value);
        t.override_slot(at, at_value);
        EXPECT_EQ(planner.applicable(t, a(name), false),
                  planner.applicable(t, a(name), true));
      }
    }
  }
}


// Unset slots, values of another kind, values out of bounds, repeated
// targets and computed values: the same verdicts, slots and errors.
TEST(FtpStartTests, EventsWithOtherValuesAndEffectsGoToTheEvaluator) {
  Environment env;
  auto problem = testing::parse_anml(env, R"(
type Room;
instance Room r1, r2;
fluent Room at := r1;
fluent boolean lit := true;
fluent boolean door;
fluent integer [0, 5] n := 3;
action go() { duration := 1; [end] at == r1; [end] not lit; [end] at := r2; [end] lit := true; };
action count() { duration := 1; [end] lit; [end] n > 2; [end] n := n + 1; };
action over() { duration := 1; [end] door; [end] n := n + 3; [end] lit := false; };
action twice() { duration := 1; [end] lit := false; [end] at := r2; };
[end] lit;
)");
  StartTestsProbe planner(env, problem, nullptr);
  auto& f = env.expression_factory();
  std::unique_ptr<SearchState<double>> s(planner.initial_state<double>());
  ASSERT_NE(s, nullptr);
  auto slot = [&](const std::string& name) {
    for (const auto& [reference, i] : planner.fluent_index()) {
      std::ostringstream text;
      text << print_expression(reference);
      if (text.str() == name) return i;
    }
    throw std::runtime_error("no fluent " + name);
  };
  for (Node* lit :
       {f.make_boolean_constant(true), f.make_boolean_constant(false),
        f.make_integer_constant(1), static_cast<Node*>(nullptr)}) {
    for (Node* at : {s->value(slot("at")), f.make_boolean_constant(true),
                     static_cast<Node*>(nullptr)}) {
      SearchState<double> t(*s);
      t.override_slot(slot("lit"), lit);
      t.override_slot(slot("at"), at);
      planner.agree_on_all(t);
    }
  }
}

// The planner with its heuristics built as a search builds them.
class HeuristicsProbe : public FtpPlanner {
 public:
  using FtpPlanner::FtpPlanner;
  void build_heuristics() { initialize_heuristic(); }
};

// Along walks that come back to the states they met before, a successor's
// f value is the one its own evaluation gives, however often the walks
// met states of its values or of its values with other actions open.
TEST(FtpHeuristicValues, RepeatedStatesKeepTheValuesOfTheirOwnEvaluation) {
  for (const char* domain :
       {"crew-planning-temporal", "match-cellar-temporal", "satellite-time"}) {
    SCOPED_TRACE(domain);
    Environment env;
    HeuristicsProbe planner(env, testing::parse_pddl_instance(env, domain, 1),
                            nullptr);
    planner.build_heuristics();
    model::ExpressionFreeVars walker(env);
    std::mt19937 random(1);
    int checked = 0;
    for (int walk = 0; walk < 6; ++walk) {
      std::unique_ptr<SearchState<double>> s(planner.initial_state<double>());
      ASSERT_NE(s, nullptr);
      for (int step = 0; step < 30 && s; ++step) {
        std::vector<std::unique_ptr<SearchState<double>>> next;
        auto keep = [&](SearchState<double>* r) {
          if (r == nullptr) return;
          next.emplace_back(r);
          auto* own = new SearchState<double>(*r);
          ASSERT_TRUE(planner.set_heuristics(own));
          EXPECT_EQ(own->f(0), r->f(0)) << step;
          delete own;
          ++checked;
        };
        each_successor(planner, s.get(), walker, keep);
        if (next.empty()) break;
        s = std::move(next[random() % next.size()]);
      }
    }
    EXPECT_GT(checked, 100);
  }
}

}  // namespace
}  // namespace vesko::tp::ftp
