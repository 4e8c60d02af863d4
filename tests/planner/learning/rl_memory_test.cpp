// Training memories: their text, the bounded ftp run, and the replay of a
// known plan.

#include <gtest/gtest.h>

#include <sstream>

#include "planner/model/configuration.h"
#include "planner/model/errors.h"
#include "planner/model/log.h"
#include "planner/plans/time_triggered_plan.h"
#include "tests/planner/learning/rl_fixture.h"

namespace vesko::tp::ftp {
namespace {

// The vectors of a memory line, in order.
std::vector<std::string> vectors_of(const std::string& line) {
  // Collects the text between each pair of brackets. For "[1,0];-1:None;0:[0,1];" the result is
  // "1,0" and "0,1": a successor written as None has no brackets and is skipped.
  std::vector<std::string> out;
  std::size_t at = 0;
  while ((at = line.find('[', at)) != std::string::npos) {
    std::size_t end = line.find(']', at);
    out.push_back(line.substr(at + 1, end - at - 1));
    at = end;
  }
  return out;
}

std::size_t entries(const std::string& vector) {
  // Without this case an empty vector would count as one entry, as the count is commas plus one.
  if (vector.empty()) return 0;
  return std::count(vector.begin(), vector.end(), ',') + 1;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // A closing newline adds no empty line, so the result has one element for each memory written.
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A line holds the state's vector, then value:vector for each successor, with None for an empty
// vector. Floats appear with six significant digits, so 1/3 is written 0.333333 and does not read
// back exactly.
TEST(RLMemoryText, Lines) {
  const struct {
    Memory memory;
    const char* line;
  } cases[] = {
      {{{0, 1, 0.5f}, {{0.0, {1, 1, 0}}, {1.0, {0, 0, 1}}}},
       "[0,1,0.5];0:[1,1,0];1:[0,0,1];\n"},
      {{{1, 0}, {{-1.0, {}}, {0.0, {0, 1}}}}, "[1,0];-1:None;0:[0,1];\n"},
      {{{1, 0}, {}}, "[1,0];\n"},
      {{{1.0f / 3, 1e-7f, 1e6f}, {}}, "[0.333333,1e-07,1e+06];\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    RLSimulator::dump_memory(out, {c.memory});
    EXPECT_EQ(out.str(), c.line);
  }
  std::ostringstream none;
  RLSimulator::dump_memory(none, {});
  EXPECT_EQ(none.str(), "");
}

class RLMemoryRun : public ::testing::Test {
 protected:
  void SetUp() override {
    problem_ = testing::parse_anml(env_, testing::kChain);
    sim_ = testing::simulator(env_, problem_);
  }
  Environment env_;
  std::shared_ptr<model::ProblemInstanceImpl> problem_;
  std::unique_ptr<RLSimulator> sim_;
};

TEST_F(RLMemoryRun, LimitsStopTheRun) {
  // The text has two parts separated by '|', which is written even when both are empty.
  EXPECT_EQ(sim_->dump_memory_from_a_ftp_run(10, 0), "|");
  EXPECT_EQ(sim_->dump_memory_from_a_ftp_run(1, 5), "|");
  EXPECT_EQ(sim_->dump_memory_from_a_ftp_run(0, 0), "|");
  // Only the initial state is expanded: make_a is its one successor.
  std::string one = sim_->dump_memory_from_a_ftp_run(2, 5);
  std::vector<std::string> lines = lines_of(one.substr(one.find('|') + 1));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(one.find('|'), 0u);
}

TEST_F(RLMemoryRun, GoalMemoriesEndAtTheInitialState) {
  MemoryList goals, others;
  // With these arguments the run gets as far as a goal, unlike those in the test above. The goal
  // list runs backwards: its front is the state just before the goal, its back the initial state.
  sim_->get_memory_from_a_ftp_run(0, 1, goals, others);
  ASSERT_GE(goals.size(), 3u);
  auto initial = sim_->get_state_as_float_vec(sim_->initial_state());
  EXPECT_EQ(goals.back().first, initial);
  // The first goal memory has a successor that passes the goal test.
  bool reached = false;
  for (const auto& [value, v] : goals.front().second) reached |= value == 1.0;
  EXPECT_TRUE(reached);

  std::string text = sim_->dump_memory_from_a_ftp_run(0, 1);
  ASSERT_EQ(std::count(text.begin(), text.end(), '|'), 1);
  std::size_t size = sim_->get_state_size();
  // Covers successors as well as the states themselves, since vectors_of returns both from a line.
  for (const std::string& line : lines_of(text.substr(0, text.find('|'))))
    for (const std::string& v : vectors_of(line)) EXPECT_EQ(entries(v), size);
}

class RLReplay : public RLMemoryRun {
 protected:
  // Solves the chain with the planner itself, so the replay tests follow a plan found by search,
  // not one written by hand.
  std::shared_ptr<TimeTriggeredPlan> plan() {
    FtpPlanner planner(env_, problem_, nullptr);
    auto p = std::dynamic_pointer_cast<TimeTriggeredPlan>(planner.solve());
    EXPECT_NE(p, nullptr);
    return p;
  }
};

TEST_F(RLReplay, ThePlansPathReplayedAsMovesReachesAFinalState) {
  std::unique_ptr<SearchState<double>> goal(sim_->goal_state(plan()));
  std::vector<TimePoint> path;
  // The path links each event to the one before it, so this collects them last to first and the
  // replay below walks the vector in reverse.
  for (auto n = goal->path_.get(); n != nullptr; n = n->parent().get())
    path.push_back(n->event_instance());
  ASSERT_FALSE(path.empty());
  auto s = sim_->initial_state();
  unsigned long n = sim_->action_list().size();
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    Event* e = it->first;
    // One past the last valid move stands for "not found", which the assertion after the search
    // catches. With 3 actions, the start of make_b is move 1 and the front of the first to-do list
    // is move 3.
    unsigned long move = n + s->todo_.size();
    if (e->kind() == EventKind::START_ACTION) {
      for (unsigned long i = 0; i < n; ++i)
        if (sim_->action_list()[i] == e->action()) move = i;
    } else {
      // Just the front of each list is compared, because a later event cannot run before those
      // ahead of it.
      for (unsigned long k = 0; k < s->todo_.size(); ++k)
        if (s->todo_[k].front().first == e) move = n + k;
    }
    ASSERT_LT(move, n + s->todo_.size()) << *e;
    s = sim_->step(s, move, false);
    ASSERT_NE(s, nullptr) << *e;
  }
  EXPECT_TRUE(RLSimulator::is_final(s.get()));
}

TEST_F(RLReplay, MemoriesAlongThePlan) {
  // Set to false first so that the difference shows: an empty list of goals leaves the option
  // alone, while a real replay turns it on.
  env_.configuration().set_value("simultaneity", false);
  EXPECT_TRUE(sim_->get_memory({}).empty());
  EXPECT_FALSE(env_.configuration().get_boolean_value("simultaneity"));

  SearchState<double>* goal = sim_->goal_state(plan());
  std::size_t keys = 0;
  for (auto n = goal->path_.get(); n != nullptr; n = n->parent().get()) ++keys;
  MemoryList memories = sim_->get_memory({goal});
  EXPECT_TRUE(env_.configuration().get_boolean_value("simultaneity"));
  // One memory for each event on the path. They are in plan order, so the step to the goal is at
  // the back, the opposite of the goal list from an ftp run.
  ASSERT_EQ(memories.size(), keys);
  // The last event's successor is the goal.
  bool reached = false;
  for (const auto& [value, v] : memories.back().second) reached |= value == 1.0;
  EXPECT_TRUE(reached);
  for (const Memory& m : memories) {
    EXPECT_EQ(m.first.size(), sim_->get_state_size());
    // A memory has an entry for at least each action, including those that could not be applied.
    EXPECT_GE(m.second.size(), sim_->action_list().size());
  }
}

TEST_F(RLReplay, AStateOffThePlanStopsTheReplay) {
  // The path of a state that the initial state cannot follow: a's effect
  // before make_a started.
  auto s = sim_->initial_state();
  // Move 0 starts make_a, whose end effect then waits in the newest to-do list. That effect
  // becomes the whole path of a copy of the initial state, where no to-do list offers it.
  auto a = sim_->step(s, 0, false);
  auto* odd = new SearchState<double>(*s);
  odd->add_to_path(a->todo_.back().front());
  EXPECT_THROW(sim_->get_memory({odd}), InternalError);
}

TEST_F(RLReplay, SmtRunsReplayTheSmtPlan) {
  // Horizon 2 tries nothing; a larger one finds the plan, whose replay
  // reaches the goal.
  EXPECT_EQ(sim_->dump_memory_from_a_smt_run(2), "");
  // The horizon passed to the run stays in the configuration afterwards.
  EXPECT_EQ(env_.configuration().get_integer_value("smt-max-horizon"), 2);
  MemoryList memories = sim_->get_memory_from_a_smt_run(10);
  ASSERT_FALSE(memories.empty());
  bool reached = false;
  for (const auto& [value, v] : memories.back().second) reached |= value == 1.0;
  EXPECT_TRUE(reached);
  std::string text = sim_->dump_memory_from_a_smt_run(10);
  // An smt run yields a single list of memories, so its text has no separator and one line for
  // each memory.
  EXPECT_EQ(text.find('|'), std::string::npos);
  EXPECT_EQ(lines_of(text).size(), memories.size());
  EXPECT_EQ(Log::reporting_level_, NONE);
}

}  // namespace
}  // namespace vesko::tp::ftp
