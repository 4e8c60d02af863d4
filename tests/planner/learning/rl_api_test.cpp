// The simulator through the C interface: settings, sizes, steps, errors and
// the memory text.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/planner/api/api_fixture.h"
#include "tests/planner/learning/rl_fixture.h"

namespace vesko::api::testing {
namespace {

// Each test parses the chain problem afresh from a temporary file, because the C call takes a
// path. Handles go to keep together with the function that destroys them.
class RLSimulatorApi : public ApiTest {
 protected:
  void SetUp() override {
    path_ = ::testing::TempDir() + "rl_api_chain.anml";
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // parser opens the file.
    std::ofstream(path_) << vesko::testing::kChain;
    problem_ = keep(vesko_parse_anml(env, path_.c_str()), vesko_problem_destroy);
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on with an error
    // handle.
    ASSERT_FALSE(vesko_problem_is_error(problem_)) << last_error();
  }
  void TearDown() override { std::remove(path_.c_str()); }

  // Only the settings that the tests vary are parameters. The call passes plain integers by
  // position, so two swapped ones would still compile.
  vesko_simulator make(int fluents, int heuristic, int makespan, int cache) {
    return keep(vesko_new_simulator(env, problem_, 50, fluents, 1, 0, 0, 0, 1,
                                    1, 1, heuristic, makespan, cache),
                vesko_simulator_destroy);
  }
  vesko_state keep_state(vesko_state s) {
    return keep(s, vesko_state_destroy);
  }

  std::string path_;
  vesko_problem problem_;
};

TEST_F(RLSimulatorApi, SettingsAndSizes) {
  // 2 counts as off.
  vesko_simulator off = make(2, 0, 0, 8);
  ASSERT_FALSE(vesko_simulator_is_error(off)) << last_error();
  EXPECT_EQ(vesko_get_fluent_number(off), 0);
  EXPECT_EQ(vesko_get_goal_number(off), 3);
  // The four are the three actions plus the to-do list, as the range message in the next test
  // spells out.
  EXPECT_EQ(vesko_get_action_number(off), 4);
  EXPECT_EQ(vesko_get_is_applicable_number(off), 0);

  vesko_simulator sim = make(1, 1, 1, 8);
  // The two extra slots are the makespan and the heuristic value, both switched on in this call.
  // They close the vector, which is why they are read at size - 2 and size - 1.
  int size = vesko_get_state_size(sim);
  EXPECT_EQ(size, vesko_get_fluent_number(sim) + vesko_get_action_number(sim) +
                      vesko_get_constant_number(sim) +
                      vesko_get_goal_number(sim) + vesko_get_tn_vec_size(sim) +
                      2);
  vesko_state s = keep_state(vesko_get_initial_state(sim));
  ASSERT_FALSE(vesko_state_is_error(s)) << last_error();
  float* values = vesko_get_state_values(sim, s, 0);
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(values[size - 2], 0.0f);  // makespan
  EXPECT_EQ(values[size - 1], 0.0f);  // heuristic value
  // The caller owns the array and must release it with the array form of delete.
  delete[] values;
  EXPECT_EQ(vesko_simulator_get_goal_index(sim, "c"), 2);
  // Indexes start at 0, so -1 cannot be mistaken for one; the reason is left in the last error.
  EXPECT_EQ(vesko_simulator_get_goal_index(sim, "d"), -1);
  EXPECT_EQ(last_error(), "InternalError: Found an unknown fluent: d");
  EXPECT_EQ(vesko_simulator_get_constant_index(sim, "k"), -1);
  EXPECT_EQ(last_error(), "InternalError: Found an unknown constant: k");
}

TEST_F(RLSimulatorApi, StepsAndTheirErrors) {
  vesko_simulator sim = make(1, 0, 0, 8);
  vesko_state s = keep_state(vesko_get_initial_state(sim));
  // Move 1 is make_b, whose start condition does not hold yet: a valid move that cannot be made
  // gives 0, whereas one out of range gives -1 and an error.
  EXPECT_EQ(vesko_simulation_is_action_applicable(sim, s, 1), 0);
  // Three actions and the to-do list of the goals at the end.
  EXPECT_EQ(vesko_simulation_is_action_applicable(sim, s, 9), -1);
  EXPECT_EQ(last_error(),
            "InvalidParameterError: The move 9 is out of range: the state has "
            "4 moves (3 actions, then 1 to-do list)");
  // These two queries follow another convention: for the same move 9 they answer 1 and 0 instead
  // of -1.
  EXPECT_EQ(vesko_simulation_is_action_running(sim, s, 9), 1);
  EXPECT_EQ(vesko_simulation_is_action_never_applicable(sim, 9), 0);

  // A refused step still returns a handle, marked as an error, so it is kept like any other.
  vesko_state none = keep_state(vesko_do_step(sim, s, 1, 0));
  EXPECT_TRUE(vesko_state_is_error(none));
  EXPECT_EQ(last_error(),
            "InvalidParameterError: The move 1 cannot be made: a condition at "
            "the start of make_b does not hold");

  vesko_state a = keep_state(vesko_do_step(sim, s, 0, 0));
  vesko_state again = keep_state(vesko_do_step(sim, s, 0, 0));
  ASSERT_FALSE(vesko_state_is_error(a));
  // repr points to a shared pointer, so this compares the state objects behind the two handles:
  // repeating a step from the same state gives the same object.
  EXPECT_EQ(*static_cast<std::shared_ptr<void>*>(a.repr),
            *static_cast<std::shared_ptr<void>*>(again.repr));
  EXPECT_EQ(vesko_simulation_done(sim, a), 0);
  EXPECT_EQ(vesko_state_goal_eval(a), 0);
  EXPECT_EQ(vesko_simulation_reward(sim, s, a), 0.0);
  EXPECT_EQ(vesko_simulator_reset(sim), 0);

  EXPECT_TRUE(vesko_state_is_error(vesko_do_step(sim, s, 3 + 5, 0)));
  // rfind with position 0 returns 0 only if the message begins with this text; what follows it is
  // left open.
  EXPECT_EQ(last_error().rfind("InvalidParameterError: The move 8 is out of "
                               "range",
                               0),
            0u)
      << last_error();
  // A reward of 0.0 is a normal answer, as above, so failure is reported as -1.0 together with the
  // last error.
  EXPECT_EQ(vesko_simulation_reward(sim, vesko_state{nullptr}, a), -1.0);
  EXPECT_EQ(last_error(), kDeref);
  EXPECT_EQ(vesko_get_state_size(vesko_simulator{nullptr}), -1);
  EXPECT_EQ(last_error(), kDeref);
}

TEST_F(RLSimulatorApi, ABadModelFileFailsCleanlyUntilTheOptionIsFixed) {
  // The simulator is made before the options are set. Its creation therefore does not depend on
  // the model file; the failure appears when a state is asked for, and the same simulator is used
  // again further down.
  vesko_simulator sim = make(1, 0, 0, 8);
  const char* heuristics[] = {"rlvalue"};
  vesko_env_set_vector_string_option(env, "ftp-heuristic", heuristics, 1);
  vesko_env_set_string_option(env, "rlftp-model", "missing-model.json");
  EXPECT_TRUE(vesko_state_is_error(vesko_get_initial_state(sim)));
  EXPECT_NE(last_error().find("missing-model.json"), std::string::npos);
  // A call that returns text reports failure as a null pointer.
  EXPECT_EQ(vesko_simulator_get_memory_from_a_ftp_run(sim, 10, 1), nullptr);
  EXPECT_NE(last_error().find("not a readable file"),
            std::string::npos);

  vesko_env_set_string_option(env, "rlftp-model", "");
  vesko_state s = keep_state(vesko_get_initial_state(sim));
  EXPECT_FALSE(vesko_state_is_error(s)) << last_error();
  std::string text =
      take(vesko_simulator_get_memory_from_a_ftp_run(sim, 0, 1));
  // Exactly one bar splits the text; since it is not at position 0, the part before it is not
  // empty.
  EXPECT_EQ(std::count(text.begin(), text.end(), '|'), 1);
  EXPECT_NE(text.find('|'), 0u);  // some goal memories
}

TEST_F(RLSimulatorApi, ProblemsItCannotTakeGiveTheSimulatorsError) {
  std::string path = ::testing::TempDir() + "rl_api_unbounded.anml";
  // x is declared without a range, so the simulator finds no upper bound for it. Parsing accepts
  // this; the refusal comes when the simulator is made.
  std::ofstream(path) << "fluent integer x := 1;\n"
                         "action go() { duration := 1; [end] x := 2; };\n"
                         "[end] x == 2;\n";
  vesko_problem p = keep(vesko_parse_anml(env, path.c_str()),
                         vesko_problem_destroy);
  // The file can go at once, as the parsed problem no longer needs it.
  std::remove(path.c_str());
  EXPECT_TRUE(vesko_simulator_is_error(vesko_new_simulator(
      env, p, 10, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 8)));
  EXPECT_EQ(last_error(), "InvalidParameterError: No upper bound exists.");
  EXPECT_TRUE(vesko_simulator_is_error(vesko_new_simulator(
      env, vesko_problem{nullptr}, 10, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 8)));
  EXPECT_EQ(last_error(), kDeref);
}

}  // namespace
}  // namespace vesko::api::testing
