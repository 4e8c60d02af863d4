// Plans through the C interface: step fields as exact texts, the order of
// time-triggered steps, partial-order ids and predecessors, conversions and
// the plan reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/planner/api/api_fixture.h"

namespace vesko::api::testing {
namespace {

// Checks time-triggered and partial-order plans through the C interface. The fixture makes one
// action and one post condition that the steps share, so the tests vary just times, arguments and
// objects. Iterators hand out steps as handles owned by the caller: the loops read a step, destroy
// it, stop at the first error handle and then destroy the iterator. Times cross the interface as
// text, which lets the tests compare exact rationals. The data folder named here serves the last
// test, which reads a problem and then a plan for it.
const std::string kPlansData = VESKO_TEST_DATA;

class ApiPlans : public ApiTest {
 protected:
  // Both members need `env`, which the base fixture has set up by then because base classes are
  // constructed first.
  ApiPlans() : go(action("go")), post(vesko_expr_make_true(env)) {}

  // The duration can be given so that steps with equal start times can be told apart by it.
  vesko_ttplan_step step(const char* start, const char* duration = "1") {
    return keep(vesko_ttplan_step_new(start, go, nullptr, 0, duration, post),
                vesko_ttplan_step_destroy);
  }
  vesko_ttplan ttplan() {
    return keep(vesko_ttplan_new(env), vesko_ttplan_destroy);
  }
  // The start times of the plan's steps in iteration order, and whether
  // each is the given step.
  std::vector<std::string> starts(vesko_ttplan plan) {
    std::vector<std::string> out;
    vesko_ttplan_step_iter it = vesko_ttplan_get_steps(plan);
    // An error handle is the end mark, so a failing iterator would also end the loop and show up
    // as absent steps in the result.
    for (vesko_ttplan_step s = vesko_ttplan_step_iter_next(it);
         !vesko_ttplan_step_is_error(s); s = vesko_ttplan_step_iter_next(it)) {
      out.push_back(take(vesko_ttplan_step_get_start_time(s)));
      vesko_ttplan_step_destroy(s);
    }
    vesko_ttplan_step_iter_destroy(it);
    return out;
  }

  vesko_action go;
  vesko_expr post;
};

TEST_F(ApiPlans, StepTimesAreExactRationalTexts) {
  // Texts come back in lowest terms: "4/2" is returned as "2", without a denominator. A zero
  // duration and a negative start time are both accepted.
  const struct {
    const char *start, *duration, *start_out, *duration_out;
  } cases[] = {
      {"5/2", "1", "5/2", "1"},
      {"4/2", "0", "2", "0"},
      {"-3/2", "7", "-3/2", "7"},
  };
  for (const auto& c : cases) {
    vesko_ttplan_step s = step(c.start, c.duration);
    ASSERT_FALSE(vesko_ttplan_step_is_error(s)) << c.start << last_error();
    EXPECT_EQ(take(vesko_ttplan_step_get_start_time(s)), c.start_out);
    EXPECT_EQ(take(vesko_ttplan_step_get_duration(s)), c.duration_out);
  }
  // The number library's texts: a malformed part may be reported either
  // way.
  const std::string unparsable[] = {"Could not parse the string",
                                    "Unexpected content found while parsing"};
  // The rows put the bad text once in the start and once in the duration, so both are seen to be
  // parsed. Decimal notation such as "1.5" is refused; "1/0" has a proper form but fails on its
  // denominator, with a different text.
  const struct {
    const char *start, *duration;
    std::vector<std::string> prefixes;
  } bad[] = {
      {"1.5", "1", {unparsable[0], unparsable[1]}},
      {"1", "x", {unparsable[0], unparsable[1]}},
      {"1/0", "1", {"bad rational: zero denominator"}},
  };
  for (const auto& c : bad) {
    vesko_reset_error_message();
    EXPECT_TRUE(vesko_ttplan_step_is_error(
        vesko_ttplan_step_new(c.start, go, nullptr, 0, c.duration, post)));
    const std::string error = last_error();
    // rfind(p, 0) can match only at position 0, so this is a test for a prefix; whatever the
    // library adds after it is left open.
    EXPECT_TRUE(std::any_of(
        c.prefixes.begin(), c.prefixes.end(),
        [&](const std::string& p) { return error.rfind(p, 0) == 0; }))
        << c.start << ": " << error;
  }
  vesko_reset_error_message();
  // Both times are valid here, which leaves the null post condition as the sole cause of the
  // failure.
  EXPECT_TRUE(vesko_ttplan_step_is_error(
      vesko_ttplan_step_new("1", go, nullptr, 0, "1", vesko_expr{nullptr})));
  EXPECT_EQ(last_error(), kDeref);
}

TEST_F(ApiPlans, TimeTriggeredStepsComeByTimeThenInOrderAdded) {
  vesko_ttplan empty = ttplan();
  // An empty plan still gives a usable iterator, whose first step is already the end mark.
  vesko_ttplan_step_iter none = vesko_ttplan_get_steps(empty);
  EXPECT_TRUE(vesko_ttplan_step_is_error(vesko_ttplan_step_iter_next(none)));
  vesko_ttplan_step_iter_destroy(none);

  vesko_ttplan plan = ttplan();
  // The two steps that start at 1 differ only in their durations, 3 and 4, and these reveal which
  // of them comes first.
  vesko_ttplan_step at2 = step("2"), first1 = step("1", "3"),
                    second1 = step("1", "4");
  // The step at 2 is added first but must be read last, so insertion order alone would give "2+1",
  // "1+3", "1+4" and fail.
  for (vesko_ttplan_step s : {at2, first1, second1})
    ASSERT_EQ(vesko_ttplan_add_step(plan, s), 0);
  vesko_ttplan_step_iter it = vesko_ttplan_get_steps(plan);
  std::vector<std::string> durations;
  for (vesko_ttplan_step s = vesko_ttplan_step_iter_next(it);
       !vesko_ttplan_step_is_error(s); s = vesko_ttplan_step_iter_next(it)) {
    durations.push_back(take(vesko_ttplan_step_get_start_time(s)) + "+" +
                        take(vesko_ttplan_step_get_duration(s)));
    vesko_ttplan_step_destroy(s);
  }
  vesko_ttplan_step_iter_destroy(it);
  EXPECT_EQ(durations, (std::vector<std::string>{"1+3", "1+4", "2+1"}));
  // Adding the same step handle again makes a further entry: the plan is not a set, so its size
  // becomes 4 and "2" appears twice.
  ASSERT_EQ(vesko_ttplan_add_step(plan, at2), 0);
  EXPECT_EQ(vesko_ttplan_get_size(plan), 4);
  EXPECT_EQ(starts(plan), (std::vector<std::string>{"1", "1", "2", "2"}));
}

TEST_F(ApiPlans, StepFieldsReadBack) {
  vesko_type robot = user_type("robot");
  vesko_instance r1 = instance("r1", robot);
  vesko_expr arg = vesko_expr_make_instance_reference(env, r1);
  vesko_ttplan_step s =
      keep(vesko_ttplan_step_new_object_action("0", go, &arg, 1, "2", post, r1),
           vesko_ttplan_step_destroy);
  ASSERT_FALSE(vesko_ttplan_step_is_error(s)) << last_error();
  EXPECT_EQ(vesko_ttplan_step_get_num_parameters(s), 1);
  // Expressions are compared by `repr`, while the instance below comes back in a new handle and
  // needs the equality function.
  EXPECT_EQ(vesko_ttplan_step_get_parameter(s, 0).repr, arg.repr);
  vesko_reset_error_message();
  // With one argument, index 1 is the first invalid one. Unlike the absent object further down,
  // this counts as an error and leaves a text.
  EXPECT_TRUE(vesko_expr_is_error(vesko_ttplan_step_get_parameter(s, 1)));
  EXPECT_NE(vesko_get_last_error_message(), nullptr);
  EXPECT_EQ(vesko_ttplan_step_get_post_condition(s).repr, post.repr);
  vesko_instance object = vesko_ttplan_step_get_instance(s);
  EXPECT_EQ(vesko_instance_equality(object, r1), 1);
  vesko_instance_destroy(object);
  vesko_action a = vesko_ttplan_step_get_action(s);
  EXPECT_STREQ(vesko_action_get_name(a), "go");
  vesko_action_destroy(a);

  // A step without object gives "nothing": the error handle, no text.
  vesko_reset_error_message();
  vesko_instance no_object = vesko_ttplan_step_get_instance(step("0"));
  EXPECT_EQ(vesko_instance_is_error(no_object), 1);
  EXPECT_EQ(vesko_get_last_error_message(), nullptr);
  vesko_instance_destroy(no_object);
}

TEST_F(ApiPlans, PartialOrderStepsAreNumberedAndOwnTheirPredecessors) {
  vesko_potplan plan = keep(vesko_potplan_new(env), vesko_potplan_destroy);
  // This plan stays empty; it is there to be asked about a step that belongs to `plan`.
  vesko_potplan other = keep(vesko_potplan_new(env), vesko_potplan_destroy);
  std::vector<vesko_potplan_step> steps;
  for (const char* delay : {"0", "1/3", "2"})
    steps.push_back(
        keep(vesko_potplan_add_step(plan, delay, go, nullptr, 0, "1", post),
             vesko_potplan_step_destroy));
  for (long i = 0; i < 3; ++i) {
    // Ids start at 1 and follow the order of adding, so steps[0] has id 1.
    EXPECT_EQ(vesko_potplan_step_get_id(steps[i]), i + 1);
    vesko_potplan_step_iter preds =
        vesko_potplan_get_predecessors(plan, steps[i]);
    // No precedences were added, so the iterator is valid but empty. That differs from the step of
    // a foreign plan below, for which no iterator is made at all.
    EXPECT_TRUE(
        vesko_potplan_step_is_error(vesko_potplan_step_iter_next(preds)));
    vesko_potplan_step_iter_destroy(preds);
  }
  EXPECT_EQ(take(vesko_potplan_step_get_delay_time(steps[1])), "1/3");
  EXPECT_EQ(vesko_potplan_get_size(plan), 3);
  std::vector<long> ids;
  vesko_potplan_step_iter it = vesko_potplan_get_steps(plan);
  for (vesko_potplan_step s = vesko_potplan_step_iter_next(it);
       !vesko_potplan_step_is_error(s); s = vesko_potplan_step_iter_next(it)) {
    ids.push_back(vesko_potplan_step_get_id(s));
    vesko_potplan_step_destroy(s);
  }
  vesko_potplan_step_iter_destroy(it);
  // Sorting first leaves the order in which the plan iterates over its steps open; just the set of
  // ids is fixed.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<long>{1, 2, 3}));

  vesko_reset_error_message();
  EXPECT_TRUE(vesko_potplan_step_iter_is_error(
      vesko_potplan_get_predecessors(other, steps[0])));
  EXPECT_EQ(
      last_error(),
      "InternalError: Trying to access precedences of a non-existing step!");
  vesko_reset_error_message();
  vesko_instance none = vesko_potplan_step_get_instance(steps[0]);
  EXPECT_TRUE(vesko_instance_is_error(none));
  EXPECT_EQ(vesko_get_last_error_message(), nullptr);
}

TEST_F(ApiPlans, ConversionsKeepTheSteps) {
  vesko_potplan pot = keep(vesko_potplan_new(env), vesko_potplan_destroy);
  // The returned handle is destroyed at once, yet the conversion below still finds the step: the
  // plan holds it independently of the handle.
  vesko_potplan_step_destroy(
      vesko_potplan_add_step(pot, "1/2", go, nullptr, 0, "3", post));
  vesko_ttplan tt = keep(vesko_ttplan_from_potplan(pot), vesko_ttplan_destroy);
  ASSERT_FALSE(vesko_ttplan_is_error(tt)) << last_error();
  EXPECT_EQ(vesko_ttplan_get_size(tt), 1);
  // The only step has no predecessor, so its delay of 1/2 becomes its absolute start time.
  EXPECT_EQ(starts(tt), (std::vector<std::string>{"1/2"}));
  vesko_potplan back =
      keep(vesko_potplan_from_ttplan(tt), vesko_potplan_destroy);
  ASSERT_FALSE(vesko_potplan_is_error(back)) << last_error();
  EXPECT_EQ(vesko_potplan_get_size(back), 1);
  EXPECT_NE(take(vesko_potplan_get_string(back)).find("go"), std::string::npos);
  EXPECT_NE(take(vesko_ttplan_get_string(tt)).find("go"), std::string::npos);
}

TEST_F(ApiPlans, PlanFilesAreReadAgainstTheirProblem) {
  vesko_problem p =
      keep(vesko_parse_anml(env, (kPlansData + "/api/robot.anml").c_str()),
           vesko_problem_destroy);
  // Later calls take `p` as input, so a failure to parse must end the test here.
  ASSERT_FALSE(vesko_problem_is_error(p)) << last_error();
  vesko_ttplan plan =
      keep(vesko_parse_ttplan(p, (kPlansData + "/api/robot.ttplan").c_str()),
           vesko_ttplan_destroy);
  ASSERT_FALSE(vesko_ttplan_is_error(plan)) << last_error();
  EXPECT_EQ(starts(plan), (std::vector<std::string>{"0", "5/2"}));
  vesko_reset_error_message();
  EXPECT_TRUE(vesko_ttplan_is_error(vesko_parse_ttplan(p, "/no/such.plan")));
  // The path in the text is the one passed in, and the message carries no error class in front.
  EXPECT_EQ(last_error(), "File '/no/such.plan' does not exist!");
}

}  // namespace
}  // namespace vesko::api::testing
