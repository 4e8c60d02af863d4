// The ftp search end to end: plans of small problems, checked by the
// validator, under the options that change the search.

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "planner/model/action.h"
#include "planner/model/configuration.h"
#include "planner/model/log.h"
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

TEST_F(FtpSearchTest, LogsTheStartProgressAndFinalDepth) {
  // A chain of 510 steps of two events each: just over 1000 expansions.
  config().set_value("ftp-heuristic", std::vector<std::string>{"blind"});
  std::ostringstream log;
  auto* stream = Log::stream_;
  auto level = Log::reporting_level_;
  Log::stream_ = &log;
  Log::reporting_level_ = INFO;
  auto plan = solve(R"(
fluent integer [0, 1000] n := 0;
action inc() { duration := 1; [end] n := n + 1; };
[end] n == 510;
)");
  Log::stream_ = stream;
  Log::reporting_level_ = level;
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->size(), 510u);
  std::string text = log.str();
  EXPECT_NE(text.find("INFO: Start FTP\n"), std::string::npos);
  std::regex progress(
      "INFO: Avg depth: [0-9.e+]+, Open size: [0-9]+, States expanded: "
      "1000, Speed: [0-9.e+inf]+ states/s\n");
  EXPECT_EQ(
      std::distance(std::sregex_iterator(text.begin(), text.end(), progress),
                    std::sregex_iterator()),
      1)
      << text;
  EXPECT_NE(text.find("INFO: Final depth: 1021, Open size: "),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace vesko::tp::ftp
