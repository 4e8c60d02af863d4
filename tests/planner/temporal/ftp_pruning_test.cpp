// The pruning of action openings: an opening is refused when two pending
// effects on a common fluent can only happen at the same instant.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "planner/model/environment.h"
#include "planner/model/expression_free_vars.h"
#include "planner/model/problem_instance.h"
#include "planner/temporal/ftp.h"
#include "tests/planner/temporal/ftp_fixture.h"

namespace vesko::tp::ftp {
namespace {

// a and b assign x at their starts, c assigns y; d and e assign x one unit
// after their starts, so a later start moves their effect apart.
constexpr const char* kProblem = R"(
fluent boolean x := false;
fluent boolean y := false;
action a() { duration := 1; [start] x := true; };
action b() { duration := 1; [start] x := false; };
action c() { duration := 1; [start] y := true; };
action d() { duration := 2; [start + 1] x := true; };
action e() { duration := 2; [start + 1] x := false; };
)";

class FtpPruningTest : public ::testing::Test {
 protected:
  FtpPruningTest()
      : problem_(testing::parse_anml(env_, kProblem)),
        planner_(env_, problem_, nullptr),
        walker_(env_) {}

  // The state after `steps`: a name opens that action, "*" executes the
  // first pending event of the first to-do list.
  std::unique_ptr<SearchState<double>> after(
      const std::vector<std::string>& steps) {
    std::unique_ptr<SearchState<double>> s(planner_.initial_state<double>());
    for (const auto& step : steps) {
      if (step == "*")
        s.reset(planner_.get_new_state(s.get(), s->todo_.front().front(),
                                       walker_, false));
      else
        s.reset(planner_.get_new_state(s.get(), action(step), walker_, false));
      if (!s) throw std::runtime_error("no state after " + step);
    }
    return s;
  }
  ActionPtr action(const std::string& name) {
    return planner_.problem()->actions().at(name);
  }

  Environment env_;
  std::shared_ptr<model::ProblemInstanceImpl> problem_;
  FtpPlanner planner_;
  model::ExpressionFreeVars walker_;
};

TEST_F(FtpPruningTest, OpeningIsPrunedOnlyWhenInterferingEffectsMustCoincide) {
  struct Case {
    std::vector<std::string> before;
    std::string opened;
    bool pruned;
  };
  const Case cases[] = {
      // b starts after a and before a's pending start effect, so the two
      // effects on x fall on one instant.
      {{"a"}, "b", true},
      // The same on disjoint fluents.
      {{"a"}, "c", false},
      // With a's effect done, b's follows it by epsilon.
      {{"a", "*"}, "b", false},
      // One unit after the starts: the same earliest time, but e may start
      // later than d, which parts the effects.
      {{"d"}, "e", false},
  };
  for (const Case& c : cases) {
    std::string name = c.opened + " after";
    for (const auto& s : c.before) name += " " + s;
    std::unique_ptr<SearchState<double>> parent = after(c.before);
    // The opening's own steps, then the test.
    SearchState<double> opened(*parent);
    TimePoint start = planner_.add_action(&opened, action(c.opened));
    planner_.add_temporal_constraints_in_action_opening(&opened, start,
                                                        walker_);
    ASSERT_TRUE(opened.tn_->consistent) << name;
    EXPECT_EQ(planner_.to_prune_for_temporal_reason(&opened, walker_),
              c.pruned)
        << name;
    // The search refuses exactly the pruned openings.
    std::unique_ptr<SearchState<double>> next(planner_.get_new_state(
        parent.get(), action(c.opened), walker_, false));
    EXPECT_EQ(next == nullptr, c.pruned) << name;
  }
}

TEST_F(FtpPruningTest, NetworkWithoutPointsIsNotPruned) {
  std::unique_ptr<SearchState<double>> s = after({});
  ASSERT_TRUE(s->tn_->times().begin() == s->tn_->times().end());
  EXPECT_FALSE(planner_.to_prune_for_temporal_reason(s.get(), walker_));
}

}  // namespace
}  // namespace vesko::tp::ftp
