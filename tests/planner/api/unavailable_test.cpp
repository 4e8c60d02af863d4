// The functions whose subsystems this build does not contain: each checks
// its handles, then fails with a text that says so; none of them crashes or
// reports success.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "planner/model/environment.h"
#include "tests/planner/api/api_fixture.h"

namespace vesko::api::testing {
namespace {

class ApiUnavailable : public ApiTest {};

bool says_unavailable(const std::string& error) {
  return error.rfind("InternalError: ", 0) == 0 &&
         error.find(" is not available in this build") != std::string::npos;
}

TEST_F(ApiUnavailable, FailWithAText) {
  vesko_problem p = problem({}, {});
  vesko_ttplan plan = keep(vesko_ttplan_new(env), vesko_ttplan_destroy);
  const struct {
    const char* what;
    std::function<bool()> failed;
  } cases[] = {
      {"smt planner",
       [&] { return vesko_ttplan_is_error(vesko_do_smt_planning(p, 5)); }},
  };
  for (const auto& c : cases) {
    vesko_reset_error_message();
    EXPECT_TRUE(c.failed()) << c.what;
    EXPECT_TRUE(says_unavailable(last_error()))
        << c.what << ": " << last_error();
  }
  EXPECT_EQ(vesko_ttplan_validate(vesko_problem{nullptr}, plan), -1);
  EXPECT_EQ(last_error(), kDeref);
}

TEST_F(ApiUnavailable, HeuristicsMustNotBeNullAndTheHorizonIsStored) {
  vesko_problem p = problem({}, {});
  vesko_reset_error_message();
  EXPECT_TRUE(vesko_potplan_is_error(
      vesko_do_tsimple_planning_with_custom_heuristic(p, nullptr, nullptr)));
  EXPECT_EQ(last_error(),
            "InvalidParameterError: The heuristic function must not be null");
  vesko_reset_error_message();
  EXPECT_TRUE(vesko_ttplan_is_error(vesko_do_smt_planning(p, 7)));
  EXPECT_EQ(
      static_cast<Environment*>(env.repr)->configuration().get_integer_value(
          "smt-max-horizon"),
      7);
}

}  // namespace
}  // namespace vesko::api::testing
