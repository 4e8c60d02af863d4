// The simulator's layout, encoding, steps and rewards on small problems,
// and random episodes whose plans go through the validator.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

#include "planner/model/configuration.h"
#include "planner/model/errors.h"
#include "tests/planner/learning/rl_fixture.h"

namespace vesko::tp::ftp {
namespace {

using testing::parse_anml;
using testing::simulator;
using StatePtr = RLSimulator::StatePtr;

std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(RLSimulatorLayout, SegmentsOfASmallProblem) {
  Environment env;
  auto sim = simulator(env, parse_anml(env, testing::kWorkshop));
  // Actions by name: bump, make. bump's block: start, one effect interval
  // at the end, [all] for its upper end, [start + 1, end] for both ends.
  EXPECT_EQ(sim->fluents_number(), 2u);
  EXPECT_EQ(sim->actions_number(), 3u);
  EXPECT_EQ(sim->constants_number(), 2u);
  EXPECT_EQ(sim->goals_number(), 2u);
  EXPECT_EQ(sim->tn_vec_size(), 5u + 2u);
  EXPECT_EQ(sim->is_applicable_number(), 0u);
  EXPECT_EQ(sim->get_state_size(), 16u);

  StatePtr s = sim->initial_state();
  std::vector<float> v = sim->get_state_as_float_vec(s);
  std::vector<float> expected = {
      0.0f, 0.5f,              // a = false, x = 5 in [0, 10]
      1.0f, 0.0f, 0.0f,        // the goals' event; no running action
      0.5f, 0.25f,             // c1 = 2, c2 = 1 in [0, 4]
      1.0f, 1.0f,              // goals a == true, x == 10
      0, 0, 0, 0, 0, 0, 0};    // temporal network
  EXPECT_EQ(v, expected);
  EXPECT_EQ(sim->get_goal_index("a"), 0u);
  EXPECT_EQ(sim->get_goal_index("x"), 1u);
  EXPECT_EQ(sim->get_constant_index("c1"), 0u);
  EXPECT_EQ(sim->get_constant_index("c2"), 1u);
  EXPECT_EQ(error_of([&] { sim->get_goal_index("y"); }),
            "InternalError: Found an unknown fluent: y");
  EXPECT_EQ(error_of([&] { sim->get_constant_index("c3"); }),
            "InternalError: Found an unknown constant: c3");
}

// A range of a single value normalises to 0, never to not-a-number, in the
// fluents, constants and goals segments alike.
TEST(RLSimulatorLayout, SingleValuedRangesGiveZero) {
  Environment env;
  auto sim = simulator(env, parse_anml(env, R"(
fluent integer [3, 3] x := 3;
constant integer [2, 2] c := 2;
action go() { duration := 1; [end] x := 3; };
[end] x == 3;
)"));
  std::vector<float> v = sim->get_state_as_float_vec(sim->initial_state());
  ASSERT_EQ(v.size(), sim->get_state_size());
  // x; the goals' event, go not running; c; the goal x == 3; tn.
  for (std::size_t i = 0; i < v.size(); ++i) {
    EXPECT_FALSE(std::isnan(v[i])) << i;
    if (i == 0 || i == 3 || i == 4) { EXPECT_EQ(v[i], 0.0f) << i; }
  }
}

TEST(RLSimulatorLayout, FlagsDecideTheSegments) {
  Environment env;
  auto p = parse_anml(env, testing::kWorkshop);
  auto make = [&](bool fluents, bool goals, bool heuristic, bool makespan) {
    return std::make_unique<RLSimulator>(env, p, 10, fluents, false, false,
                                         false, false, false, goals, false,
                                         heuristic, makespan, 0);
  };
  auto none = make(false, false, false, false);
  EXPECT_EQ(none->get_state_size(), 0u);
  EXPECT_TRUE(none->get_state_as_float_vec(none->initial_state()).empty());
  EXPECT_FALSE(error_of([&] { none->get_goal_index("a"); }).empty());
  EXPECT_FALSE(error_of([&] { none->get_constant_index("c1"); }).empty());

  auto two = make(false, false, true, true);
  EXPECT_EQ(two->get_state_size(), 2u);
  // Makespan, then the heuristic value; nothing evaluated the state.
  EXPECT_EQ(two->get_state_as_float_vec(two->initial_state()),
            (std::vector<float>{0.0f, 0.0f}));

  auto goals_only = make(false, true, false, false);
  EXPECT_EQ(goals_only->fluents_number(), 0u);
  EXPECT_EQ(goals_only->goals_number(), 2u);
  EXPECT_EQ(goals_only->get_state_as_float_vec(goals_only->initial_state()),
            (std::vector<float>{1.0f, 1.0f}));
}

TEST(RLSimulatorLayout, UnboundedNumericFluentsAreRefused) {
  const struct {
    const char* fluent;
    const char* message;
  } cases[] = {
      {"fluent integer x := 1;", "InvalidParameterError: No upper bound exists."},
      {"fluent integer [0, 10] x := 1; fluent float y := 1.0;",
       "InvalidParameterError: No upper bound exists."},
  };
  for (const auto& c : cases) {
    Environment env;
    auto p = parse_anml(env, std::string(c.fluent) +
                                 "action go() { duration := 1; [end] x := 2; };"
                                 "[end] x == 2;");
    EXPECT_EQ(error_of([&] { simulator(env, p); }), c.message) << c.fluent;
  }
}

class RLSimulatorSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    problem_ = parse_anml(env_, testing::kChain);
    sim_ = simulator(env_, problem_);
  }
  // Moves: 0 make_a, 1 make_b, 2 make_c, 3 + k the k-th to-do list.
  StatePtr step(const StatePtr& s, unsigned long i) {
    return sim_->step(s, i, false);
  }

  Environment env_;
  std::shared_ptr<model::ProblemInstanceImpl> problem_;
  std::unique_ptr<RLSimulator> sim_;
};

TEST_F(RLSimulatorSteps, MovesStartOrContinueActions) {
  StatePtr s0 = sim_->initial_state();
  EXPECT_TRUE(sim_->is_applicable(s0, 0));
  EXPECT_FALSE(sim_->is_applicable(s0, 1));
  EXPECT_THROW(sim_->is_applicable(s0, 99), InvalidParameterError);
  EXPECT_EQ(step(s0, 1), nullptr);  // b needs a
  EXPECT_EQ(sim_->refusal(s0, 1),
            "The move 1 cannot be made: a condition at the start of make_b "
            "does not hold");

  StatePtr s1 = step(s0, 0);
  ASSERT_NE(s1, nullptr);
  EXPECT_TRUE(sim_->is_running(s1, 0));
  EXPECT_FALSE(sim_->is_running(s1, 1));
  EXPECT_TRUE(sim_->is_running(s1, 99));
  // Fluents a b c, then the plan-level entry and one per action.
  std::vector<float> v = sim_->get_state_as_float_vec(s1);
  EXPECT_EQ(v[3], 1.0f);  // the goals' event at the end
  EXPECT_EQ(v[4], 1.0f);  // make_a still has its effect to run
  EXPECT_EQ(v[5], 0.0f);

  // The move of a running action runs its next event.
  StatePtr s2 = step(s1, 0);
  ASSERT_NE(s2, nullptr);
  EXPECT_FALSE(sim_->is_running(s2, 0));
  EXPECT_EQ(sim_->get_state_as_float_vec(s2)[0], 1.0f);  // a is true
  EXPECT_EQ(step(s1, 0), s2);  // the same successor, from the cache
  EXPECT_EQ(error_of([&] { step(s2, 3 + s2->todo_.size()); }),
            "InvalidParameterError: The move 4 is out of range: the state has "
            "4 moves (3 actions, then 1 to-do list)");
  // Applicability and the step agree on every move.
  for (unsigned long i = 0; i < 3 + s2->todo_.size(); ++i)
    EXPECT_EQ(sim_->is_applicable(s2, i), step(s2, i) != nullptr) << i;
}

TEST_F(RLSimulatorSteps, TheCacheKeysOnTheStateObject) {
  StatePtr s0 = sim_->initial_state();
  auto copy = std::make_shared<SearchState<double>>(*s0);
  EXPECT_NE(step(s0, 0), step(copy, 0));
  EXPECT_EQ(step(s0, 1), nullptr);
  EXPECT_EQ(step(s0, 1), nullptr);

  auto small = simulator(env_, problem_, 100, 1);
  StatePtr t0 = small->initial_state();
  StatePtr first = small->step(t0, 0, false);
  small->step(t0, 1, false);
  EXPECT_NE(small->step(t0, 0, false), first);  // evicted, made anew
}

TEST_F(RLSimulatorSteps, TemporalNetworkEntriesCountFromTheLastIdleMoment) {
  StatePtr s1 = step(sim_->initial_state(), 0);  // make_a starts at 0
  StatePtr s2 = step(s1, 0);                     // its effect at 1
  StatePtr s3 = step(s2, 1);                     // make_b starts after it
  ASSERT_NE(s3, nullptr);
  auto tn = [&](const StatePtr& s) { return sim_->tn_representation(s.get()); };
  ASSERT_EQ(tn(s1).size(), sim_->tn_vec_size());
  // Blocks: make_a [start, end effect], make_b [start, end effect],
  // make_c [start, end effect, end of [all]].
  EXPECT_EQ(tn(s1), std::vector<float>(7, 0.0f));
  EXPECT_EQ(tn(s2), (std::vector<float>{1, 0, 0, 0, 0, 0, 0}));
  // make_a ended at 1, so time counts from 1: its start is before, its
  // effect 1 + 0.
  EXPECT_EQ(tn(s3), (std::vector<float>{0, 1, 0, 0, 0, 0, 0}));
}

TEST(RLSimulatorEncoding, EventsPastTheirBlockAreLeftOut) {
  // first's block counts 1 for each durative condition from its start, but
  // each takes two event positions: the last one would land on second's
  // effect, which has not happened.
  Environment env;
  auto sim = simulator(env, parse_anml(env, R"(
fluent boolean p := true;
fluent boolean q := false;
fluent boolean r := false;
action first() { duration := 2; [all] p; [start, end - 1] p; [end] q := true; };
action second() { duration := 5; [end] r := true; };
[end] q == true;
[end] r == true;
)"));
  ASSERT_EQ(sim->tn_vec_size(), 4u + 2u);
  StatePtr s = sim->step(sim->initial_state(), 0, false);
  s = sim->step(s, 1, false);
  while (s && sim->is_running(s, 0)) s = sim->step(s, 0, false);
  ASSERT_NE(s, nullptr);
  s = sim->step(s, 1, false);  // second's effect at 5, the last event
  ASSERT_NE(s, nullptr);
  std::vector<float> tn = sim->tn_representation(s.get());
  EXPECT_EQ(tn[0], 1.0f);  // first's start at 0
  EXPECT_EQ(tn[1], 3.0f);  // its effect at 2
  EXPECT_EQ(tn[4], 1.0f);  // second's start at 0
  EXPECT_EQ(tn[5], 0.0f);
}

TEST_F(RLSimulatorSteps, RewardLevels) {
  StatePtr s1 = step(sim_->initial_state(), 0);
  StatePtr s2 = step(s1, 0);   // a becomes true: one goal of two
  StatePtr s3 = step(s2, 1);   // a still true
  ASSERT_NE(s3, nullptr);
  auto& config = env_.configuration();
  const struct {
    long level;
    double achieved, kept;
  } cases[] = {{0, 0, 0}, {1, 0.5e-5, 0}, {2, 0.5e-5, 0}, {3, 0.5e-5, 0.5e-5},
               {7, 0, 0}};
  for (const auto& c : cases) {
    config.set_value("subgoals-reward", std::int64_t{c.level});
    sim_->reset();
    EXPECT_DOUBLE_EQ(sim_->reward(s1, s2), c.achieved) << c.level;
    EXPECT_DOUBLE_EQ(sim_->reward(s2, s3), c.kept) << c.level;
  }
  config.set_value("subgoals-reward", std::int64_t{1});
  sim_->reset();
  EXPECT_DOUBLE_EQ(sim_->reward(s1, s2), 0.5e-5);
  EXPECT_DOUBLE_EQ(sim_->reward(s1, s2), 0.0);
  sim_->reset();
  EXPECT_DOUBLE_EQ(sim_->reward(s1, s2), 0.5e-5);
}

TEST(RLSimulatorRewards, NoGoalsGiveNoSubgoalReward) {
  Environment env;
  auto sim = simulator(env, parse_anml(env, R"(
fluent boolean a := false;
action go() { duration := 1; [end] a := true; };
[end] a;
)"));
  StatePtr s0 = sim->initial_state();
  StatePtr s1 = sim->step(s0, 0, false);
  ASSERT_NE(s1, nullptr);
  EXPECT_EQ(sim->reward(s0, s1), 0.0);
}

TEST(RLSimulatorSteps2, NeverApplicableActions) {
  Environment env;
  auto sim = simulator(env, parse_anml(env, R"(
fluent boolean a := false;
action never() { duration := 1; [start] false; [end] a := true; };
action works() { duration := 1; [end] a := true; };
[end] a == true;
)"));
  ASSERT_EQ(sim->action_list().size(), 2u);
  EXPECT_TRUE(sim->is_never_applicable(0));
  EXPECT_FALSE(sim->is_never_applicable(1));
  EXPECT_FALSE(sim->is_never_applicable(2));
}

// Plays seeded random episodes: at each state, a random move among those
// with a successor (with `tries` set, the first of that many random moves
// that has one). Checks every vector's length and that every final state
// gives a plan that the validator accepts; returns the finals reached.
int random_episodes(Environment& env,
                    const std::shared_ptr<model::ProblemInstanceImpl>& p,
                    RLSimulator& sim, int episodes, unsigned seed,
                    int tries = 0) {
  std::mt19937 rng(seed);
  unsigned long size = sim.get_state_size();
  unsigned long n = sim.action_list().size();
  int finals = 0;
  for (int e = 0; e < episodes; ++e) {
    sim.reset();
    StatePtr s = sim.initial_state();
    EXPECT_EQ(sim.get_state_as_float_vec(s).size(), size);
    while (!sim.done(s)) {
      std::vector<StatePtr> next;
      unsigned long moves = n + s->todo_.size();
      if (tries == 0) {
        for (unsigned long i = 0; i < moves; ++i)
          if (auto t = sim.step(s, i, false)) next.push_back(t);
      } else {
        for (int k = 0; k < tries && next.empty(); ++k)
          if (auto t = sim.step(s, rng() % moves, false)) next.push_back(t);
      }
      if (next.empty()) break;
      StatePtr t = next[rng() % next.size()];
      EXPECT_EQ(sim.get_state_as_float_vec(t).size(), size);
      double r = sim.reward(s, t);
      EXPECT_EQ(r == 1.0, RLSimulator::is_final(t.get()));
      s = t;
    }
    if (!RLSimulator::is_final(s.get())) continue;
    ++finals;
    auto plan = sim.build_plan(s.get());
    EXPECT_TRUE(testing::validates(env, p, plan)) << "episode " << e;
  }
  return finals;
}

TEST(RLSimulatorEpisodes, FinalStatesGiveValidPlans) {
  for (const char* text : {testing::kChain, testing::kWorkshop}) {
    Environment env;
    auto p = parse_anml(env, text);
    auto sim = std::make_unique<RLSimulator>(env, p, 40, true, true, true,
                                             true, true, true, true, true,
                                             true, true, 256);
    EXPECT_GT(random_episodes(env, p, *sim, 30, 7), 0);
  }
}

TEST(RLSimulatorEpisodes, DoneAtTheMaximumPlanSize) {
  Environment env;
  auto sim = simulator(env, parse_anml(env, testing::kChain), 2);
  StatePtr s0 = sim->initial_state();
  StatePtr s1 = sim->step(s0, 0, false);
  EXPECT_FALSE(sim->done(s1));  // g = 1
  EXPECT_TRUE(sim->done(sim->step(s1, 0, false)));  // g = 2, not final
}

TEST(RLSimulatorEpisodes, SharedDomains) {
  const char* domains[] = {"crew-planning-temporal", "floor-tile-temporal",
                           "match-cellar-temporal", "parking-temporal",
                           "peg-solitaire-temporal", "satellite-time-simple"};
  for (const char* d : domains) {
    Environment env;
    // The relaxation heuristics are not under test here.
    env.configuration().set_value("ftp-heuristic",
                                  std::vector<std::string>{"blind"});
    auto p = testing::parse_pddl_instance(env, d, 1);
    std::unique_ptr<RLSimulator> sim;
    std::string error = error_of([&] {
      sim = std::make_unique<RLSimulator>(env, p, 30, true, true, true, true,
                                          false, true, true, true, false,
                                          true, 512);
    });
    if (!sim) {
      EXPECT_EQ(error, "InvalidParameterError: No upper bound exists.") << d;
      continue;
    }
    random_episodes(env, p, *sim, 2, 11, 40);
  }
}

}  // namespace
}  // namespace vesko::tp::ftp
