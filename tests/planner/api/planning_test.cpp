// The planning entry points: arguments checked before planning, the SMT
// planner's horizon stored in the environment, no plan as a null handle
// without a message, and refusals as the last error.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "planner/model/environment.h"
#include "tests/planner/api/api_fixture.h"

namespace vesko::api::testing {
namespace {

class ApiPlanning : public ApiTest {
 protected:
  vesko_problem anml(const std::string& text) {
    std::string path = ::testing::TempDir() + "api_planning.anml";
    std::ofstream(path) << text;
    vesko_problem p = vesko_parse_anml(env, path.c_str());
    std::remove(path.c_str());
    return keep(p, vesko_problem_destroy);
  }
  std::int64_t horizon() {
    return static_cast<Environment*>(env.repr)
        ->configuration()
        .get_integer_value("smt-max-horizon");
  }
};

TEST_F(ApiPlanning, HeuristicsMustNotBeNullAndValidationNeedsAProblem) {
  vesko_problem p = problem({}, {});
  EXPECT_TRUE(vesko_potplan_is_error(
      vesko_do_tsimple_planning_with_custom_heuristic(p, nullptr, nullptr)));
  EXPECT_EQ(last_error(),
            "InvalidParameterError: The heuristic function must not be null");
  vesko_ttplan plan = keep(vesko_ttplan_new(env), vesko_ttplan_destroy);
  EXPECT_EQ(vesko_ttplan_validate(vesko_problem{nullptr}, plan), -1);
  EXPECT_EQ(last_error(), kDeref);
}

TEST_F(ApiPlanning, SmtPlanningStoresTheHorizon) {
  vesko_problem p = problem({}, {});
  // A problem without goals has the empty plan.
  vesko_ttplan plan = vesko_do_smt_planning(p, 7);
  ASSERT_FALSE(vesko_ttplan_is_error(plan)) << last_error();
  keep(plan, vesko_ttplan_destroy);
  EXPECT_EQ(horizon(), 7);
  EXPECT_EQ(vesko_ttplan_validate(p, plan), 1);
  // No horizon to try: no plan and no message.
  vesko_reset_error_message();
  EXPECT_TRUE(vesko_ttplan_is_error(vesko_do_smt_planning(p, 2)));
  EXPECT_EQ(horizon(), 2);
  EXPECT_EQ(last_error(), "");
}

TEST_F(ApiPlanning, SmtPlanningAnswersAndRefuses) {
  vesko_problem stuck = anml(R"(
fluent boolean a := false;
action noop() { duration := 1; [start] a; [end] a := true; };
[end] a;
)");
  ASSERT_FALSE(vesko_problem_is_error(stuck)) << last_error();
  EXPECT_TRUE(vesko_ttplan_is_error(vesko_do_smt_planning(stuck, 6)));
  EXPECT_EQ(last_error(), "");
  vesko_problem process = anml(R"(
fluent boolean a := false;
process p() { [start] a := true; };
[end] a;
)");
  ASSERT_FALSE(vesko_problem_is_error(process)) << last_error();
  EXPECT_TRUE(vesko_ttplan_is_error(vesko_do_smt_planning(process, 6)));
  EXPECT_EQ(last_error(), "InternalError: Processes are not supported!");
}

}  // namespace
}  // namespace vesko::api::testing
