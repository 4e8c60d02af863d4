// The call frame, the error tests, the release functions, iteration, the
// logging switch, environments, options and warnings.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "planner/model/environment.h"
#include "planner/model/log.h"
#include "tests/planner/api/api_fixture.h"

namespace vesko::api::testing {
namespace {

// Levels are held within 0 to 5: -7 is stored as 0 and 42 as 5, and the call reports success in
// both cases.
TEST(ApiFrame, LoggingLevelIsClamped) {
  const struct {
    int in, stored;
  } cases[] = {{-7, 0}, {0, 0}, {3, 3}, {5, 5}, {42, 5}};
  for (const auto& c : cases) {
    EXPECT_EQ(vesko_set_logging_level(c.in), 0);
    EXPECT_EQ(Log::reporting_level_, c.stored) << c.in;
    EXPECT_NE(Log::stream_, nullptr);
  }
  // The level is static state shared by the whole process, so the test leaves it at 1 and not at
  // the last value tried.
  vesko_set_logging_level(1);
}

// Callers may release whatever a failed call returned without testing it first: each destroy
// function returns 0 for a null record. The final check shows that none of them stores a message
// either.
TEST(ApiFrame, ErrorHandlesAreReleasedAsNoOps) {
  vesko_reset_error_message();
  EXPECT_EQ(vesko_env_destroy(vesko_env{nullptr}), 0);
  EXPECT_EQ(vesko_problem_destroy(vesko_problem{nullptr}), 0);
  EXPECT_EQ(vesko_type_destroy(vesko_type{nullptr}), 0);
  EXPECT_EQ(vesko_parameter_destroy(vesko_param{nullptr}), 0);
  EXPECT_EQ(vesko_fluent_destroy(vesko_fluent{nullptr}), 0);
  EXPECT_EQ(vesko_constant_destroy(vesko_constant{nullptr}), 0);
  EXPECT_EQ(vesko_function_value_destroy(vesko_function_value{nullptr}), 0);
  EXPECT_EQ(vesko_action_destroy(vesko_action{nullptr}), 0);
  EXPECT_EQ(vesko_instance_destroy(vesko_instance{nullptr}), 0);
  EXPECT_EQ(vesko_simulated_effect_destroy(vesko_simulated_effect{nullptr}), 0);
  EXPECT_EQ(vesko_ttplan_destroy(vesko_ttplan{nullptr}), 0);
  EXPECT_EQ(vesko_ttplan_step_destroy(vesko_ttplan_step{nullptr}), 0);
  EXPECT_EQ(vesko_potplan_destroy(vesko_potplan{nullptr}), 0);
  EXPECT_EQ(vesko_potplan_step_destroy(vesko_potplan_step{nullptr}), 0);
  EXPECT_EQ(vesko_simulator_destroy(vesko_simulator{nullptr}), 0);
  EXPECT_EQ(vesko_state_destroy(vesko_state{nullptr}), 0);
  EXPECT_EQ(vesko_action_iter_destroy(vesko_action_iter{nullptr}), 0);
  EXPECT_EQ(vesko_fluent_iter_destroy(vesko_fluent_iter{nullptr}), 0);
  EXPECT_EQ(vesko_constant_iter_destroy(vesko_constant_iter{nullptr}), 0);
  EXPECT_EQ(vesko_expr_iter_destroy(vesko_expr_iter{nullptr}), 0);
  EXPECT_EQ(vesko_param_iter_destroy(vesko_param_iter{nullptr}), 0);
  EXPECT_EQ(vesko_instance_iter_destroy(vesko_instance_iter{nullptr}), 0);
  EXPECT_EQ(vesko_ttplan_step_iter_destroy(vesko_ttplan_step_iter{nullptr}), 0);
  EXPECT_EQ(vesko_potplan_step_iter_destroy(vesko_potplan_step_iter{nullptr}),
            0);
  EXPECT_EQ(vesko_get_last_error_message(), nullptr);
}

TEST(ApiFrame, ErrorTestsSeeOnlyTheNullRecord) {
  int dummy = 0;
  EXPECT_EQ(vesko_env_is_error(vesko_env{nullptr}), 1);
  // The error test compares the pointer with null and does not follow it, so the address of an
  // unrelated int counts as no error.
  EXPECT_EQ(vesko_env_is_error(vesko_env{&dummy}), 0);
  EXPECT_EQ(vesko_expr_is_error(vesko_expr{nullptr}), 1);
  EXPECT_EQ(vesko_potplan_step_iter_is_error(vesko_potplan_step_iter{nullptr}),
            1);
  EXPECT_EQ(vesko_state_is_error(vesko_state{nullptr}), 1);
}

class ApiFrameTest : public ApiTest {};

TEST_F(ApiFrameTest, LastErrorSurvivesLaterSuccess) {
  EXPECT_EQ(vesko_env_set_integer_option(env, "no-such-option", 1), -1);
  const std::string failure = last_error();
  EXPECT_EQ(failure, "InvalidParameterError: Undefined option no-such-option");
  // A successful call leaves the stored text alone. Callers must therefore judge a call by its
  // return value, since a text may stem from an earlier failure.
  EXPECT_EQ(vesko_env_set_integer_option(env, "smt-max-horizon", 3), 0);
  EXPECT_EQ(last_error(), failure);
  vesko_reset_error_message();
  EXPECT_EQ(vesko_get_last_error_message(), nullptr);
}

// The error value depends on the return type: null for a text, -1 for an int and a null record for
// a handle. The stored text is the same in each case.
TEST_F(ApiFrameTest, EveryKindOfHandleFailsTheSameWayWhenNull) {
  // One function per handle conversion, each given the error handle.
  EXPECT_EQ(vesko_type_get_name(vesko_type{nullptr}), nullptr);
  EXPECT_EQ(last_error(), kDeref);
  // Without these resets a stale kDeref from the previous call would let the next check pass even
  // if nothing had been stored.
  vesko_reset_error_message();
  EXPECT_EQ(vesko_fluent_get_arity(vesko_fluent{nullptr}), -1);
  EXPECT_EQ(last_error(), kDeref);
  vesko_reset_error_message();
  EXPECT_EQ(vesko_problem_is_flat(vesko_problem{nullptr}), -1);
  EXPECT_EQ(last_error(), kDeref);
  vesko_reset_error_message();
  EXPECT_EQ(vesko_ttplan_get_size(vesko_ttplan{nullptr}), -1);
  EXPECT_EQ(last_error(), kDeref);
  vesko_reset_error_message();
  EXPECT_EQ(vesko_env_get_warnings_num(vesko_env{nullptr}), -1);
  EXPECT_EQ(last_error(), kDeref);
  vesko_reset_error_message();
  // A null iterator is a failure with a message, unlike an iterator that has merely run out, which
  // gives the same null record silently.
  EXPECT_TRUE(vesko_action_is_error(vesko_action_iter_next({nullptr})));
  EXPECT_EQ(last_error(), kDeref);
}

TEST_F(ApiFrameTest, IteratorsYieldInByteOrderThenStayAtTheEnd) {
  // Handed over as b, a, C, so that neither insertion order nor case-blind sorting would give the
  // order expected below.
  vesko_action b = action("b"), a = action("a"), C = action("C");
  vesko_problem p = problem({b, a, C}, {});
  vesko_action_iter it = vesko_problem_get_actions(p);
  std::vector<std::string> names;
  // The end is signalled by the error handle, so the loop needs no count. Each action handed out
  // belongs to the caller and is destroyed in the body.
  for (vesko_action x = vesko_action_iter_next(it); !vesko_action_is_error(x);
       x = vesko_action_iter_next(it)) {
    names.push_back(vesko_action_get_name(x));
    EXPECT_EQ(vesko_action_destroy(x), 0);
  }
  // Names compare by byte value: "C" is 67, "a" is 97 and "b" is 98, so the capital comes first.
  EXPECT_EQ(names, (std::vector<std::string>{"C", "a", "b"}));
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(vesko_action_is_error(vesko_action_iter_next(it)));
  // Reaching the end is not a failure: even repeated calls past it leave no message.
  EXPECT_EQ(vesko_get_last_error_message(), nullptr);
  EXPECT_EQ(vesko_action_iter_destroy(it), 0);
}

// Each setter searches only the options of its own type. An option that exists under another type
// is reported as undefined, with no conversion tried.
TEST_F(ApiFrameTest, OptionSettersLookOnlyAtTheirOwnKind) {
  const char* heuristics[] = {"hadd", "hmax"};
  const std::string null_text = "basic_string::_M_construct null not valid";
  // An empty error text marks a case that must succeed; the loop below derives the expected return
  // value from it.
  const struct {
    const char* what;
    std::function<int()> call;
    std::string error;
  } cases[] = {
      {"integer",
       [&] { return vesko_env_set_integer_option(env, "smt-max-horizon", 7); },
       ""},
      {"float for an integer option",
       [&] { return vesko_env_set_float_option(env, "smt-max-horizon", 7.0f); },
       "InvalidParameterError: Undefined option smt-max-horizon"},
      {"boolean",
       [&] { return vesko_env_set_boolean_option(env, "smt-optimal", 2); }, ""},
      {"negative integer",
       [&] { return vesko_env_set_integer_option(env, "ftp-diamond", -1); },
       ""},
      {"float", [&] { return vesko_env_set_float_option(env, "weight", 0.5f); },
       ""},
      {"string",
       [&] {
         // The setter stores the text without checking that it names a known heuristic, as the
         // reading further down confirms.
         return vesko_env_set_string_option(env, "tsimple-heuristic",
                                            "nonsense");
       },
       ""},
      {"list for a string option",
       [&] {
         // This option holds a single string, so the list setter does not find it.
         return vesko_env_set_vector_string_option(env, "plan-epsilon",
                                                   heuristics, 2);
       },
       "InvalidParameterError: Undefined option plan-epsilon"},
      {"list",
       [&] {
         return vesko_env_set_vector_string_option(env, "ftp-heuristic",
                                                   heuristics, 2);
       },
       ""},
      {"null name",
       [&] { return vesko_env_set_boolean_option(env, nullptr, 1); },
       null_text},
      {"null value",
       [&] {
         return vesko_env_set_string_option(env, "plan-epsilon", nullptr);
       },
       null_text},
      {"null environment",
       [&] {
         return vesko_env_set_integer_option(vesko_env{nullptr},
                                             "smt-max-horizon", 1);
       },
       kDeref},
  };
  for (const auto& c : cases) {
    vesko_reset_error_message();
    // Success is 0 with no text and failure is -1 with the listed text, both decided by whether
    // the error is empty.
    EXPECT_EQ(c.call(), c.error.empty() ? 0 : -1) << c.what;
    EXPECT_EQ(last_error(), c.error) << c.what;
  }
  // This is a reference to the environment's own configuration, not a copy, so it also shows the
  // change made after it was taken.
  const Configuration& options =
      static_cast<Environment*>(env.repr)->configuration();
  // Still 7: neither the refused float setter nor the call with a null environment touched it.
  EXPECT_EQ(options.get_integer_value("smt-max-horizon"), 7);
  // The setter was given 2, so a nonzero value other than 1 also counts as true.
  EXPECT_TRUE(options.get_boolean_value("smt-optimal"));
  EXPECT_EQ(options.get_integer_value("ftp-diamond"), -1);
  // 0.5 is exact in both float and double, so plain equality holds; a value such as 0.1 would
  // differ after widening.
  EXPECT_EQ(options.get_float_value("weight"), 0.5);
  EXPECT_EQ(options.get_string_value("tsimple-heuristic"), "nonsense");
  EXPECT_EQ(options.get_vector_string_value("ftp-heuristic"),
            (std::vector<std::string>{"hadd", "hmax"}));
  // A null array with count 0 is a valid empty list. It replaces the two earlier entries instead
  // of adding to them.
  EXPECT_EQ(
      vesko_env_set_vector_string_option(env, "ftp-heuristic", nullptr, 0), 0);
  EXPECT_TRUE(options.get_vector_string_value("ftp-heuristic").empty());
}

TEST_F(ApiFrameTest, WarningsAreKeptInOrderAndRangeChecked) {
  EXPECT_EQ(vesko_env_get_warnings_num(env), 0);
  // With no warnings yet, even index 0 is out of range. The text expected next is libstdc++'s own
  // message for a checked vector access.
  EXPECT_EQ(vesko_env_get_warning(env, 0), nullptr);
  EXPECT_EQ(last_error(),
            "vector::_M_range_check: __n (which is 0) >= this->size() (which "
            "is 0)");
  // Assigning a wider range to a bounded fluent is allowed, with a warning.
  vesko_type narrow =
      keep(vesko_integer_type_lub(env, 0, 10), vesko_type_destroy);
  vesko_type wide =
      keep(vesko_integer_type_lub(env, 5, 20), vesko_type_destroy);
  // y may hold 11 to 20, which x cannot, so assigning y to x goes beyond the bounds of x.
  vesko_fluent x = fluent("x", narrow), y = fluent("y", wide);
  // The failed reading above left its range message behind; it has to go before the check that the
  // assignment stores none.
  vesko_reset_error_message();
  ASSERT_FALSE(
      vesko_expr_is_error(vesko_expr_make_assign(env, ref(x), ref(y))));
  EXPECT_EQ(vesko_get_last_error_message(), nullptr);
  // Warnings collect in the environment, apart from the failure text: the assignment succeeds,
  // stores no error and adds one entry here.
  ASSERT_EQ(vesko_env_get_warnings_num(env), 1);
  EXPECT_STREQ(vesko_env_get_warning(env, 0),
               "Assignment operands bounds not compatible: integer [0, 10] and "
               "integer [5, 20]");
  EXPECT_EQ(vesko_env_get_warning(env, 3), nullptr);
  EXPECT_EQ(last_error(),
            "vector::_M_range_check: __n (which is 3) >= this->size() (which "
            "is 1)");
}

// Works without the fixture so that the environment itself is made and destroyed in each of the 20
// rounds, with every handle released by hand before it.
TEST(ApiEnvironment, RepeatedCreationAndDestructionIsClean) {
  for (int i = 0; i < 20; ++i) {
    vesko_env env = vesko_env_new();
    ASSERT_FALSE(vesko_env_is_error(env));
    vesko_type t = vesko_user_type_new(env, "robot");
    vesko_instance r = vesko_instance_new(env, "r1", t);
    // One handle serves as an array of length 1, so the addresses of r and t are passed with a
    // count of 1.
    vesko_problem p = vesko_problem_new(env, nullptr, 0, nullptr, 0, nullptr, 0,
                                        &r, 1, &t, 1, nullptr, 0);
    vesko_instance_iter it = vesko_problem_get_instances(p);
    vesko_instance x = vesko_instance_iter_next(it);
    EXPECT_STREQ(vesko_instance_get_name(x), "r1");
    // x is a handle of its own, although it stands for the same instance as r, so both need their
    // own release.
    vesko_instance_destroy(x);
    vesko_instance_iter_destroy(it);
    vesko_problem_destroy(p);
    vesko_instance_destroy(r);
    vesko_type_destroy(t);
    EXPECT_EQ(vesko_env_destroy(env), 0);
  }
}

}  // namespace
}  // namespace vesko::api::testing
