// The ftp search end to end: plans of small problems, checked by the
// validator, under the options that change the search.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "planner/model/action.h"
#include "planner/model/configuration.h"
#include "planner/temporal/ftp.h"
#include "tests/planner/temporal/ftp_fixture.h"

namespace vesko::tp::ftp {
namespace {

const char* kChain = R"(
fluent boolean a := false;
fluent boolean b := false;
fluent boolean c := false;
action make_a() { duration := 1; [end] a := true; };
action make_b() { duration := 2; [start] a; [end] b := true; };
action make_c() { duration := 3; [start] b; [all] a; [end] c := true; };
[end] c;
)";

class FtpSearchTest : public ::testing::Test {
 protected:
  std::shared_ptr<TimeTriggeredPlan> solve(const std::string& text) {
    problem_ = testing::parse_anml(env_, text);
    FtpPlanner planner(env_, problem_, nullptr);
    return std::dynamic_pointer_cast<TimeTriggeredPlan>(planner.solve());
  }
  Configuration& config() { return env_.configuration(); }

  Environment env_;
  std::shared_ptr<model::ProblemInstanceImpl> problem_;
};

TEST_F(FtpSearchTest, ChainPlansValidateUnderEveryOptionSet) {
  const struct {
    const char* name;
    const char* option;
    bool value;
  } cases[] = {
      {"default", nullptr, false},
      {"weak equality", "weak-equality", true},
      {"simultaneity", "simultaneity", true},
      {"deordering", "ftp-deordering", true},
      {"deordered plan", "ftp-deordering-plan", true},
  };
  for (const auto& c : cases) {
    Environment env;
    if (c.option != nullptr) env.configuration().set_value(c.option, c.value);
    auto p = testing::parse_anml(env, kChain);
    FtpPlanner planner(env, p, nullptr);
    auto plan = planner.solve();
    ASSERT_TRUE(plan) << c.name;
    EXPECT_TRUE(testing::validates(env, p, plan)) << c.name;
    EXPECT_EQ(plan->size(), 3u) << c.name;
  }
}

TEST_F(FtpSearchTest, UnsolvableProblemGivesNoPlan) {
  EXPECT_EQ(solve(R"(
fluent boolean a := false;
action noop() { duration := 1; [start] a; [end] a := true; };
[end] a;
)"),
            nullptr);
}

}  // namespace
}  // namespace vesko::tp::ftp
