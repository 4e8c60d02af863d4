/*
 * Checks time-triggered and partial-order plans on their own and then the conversions between
 * them, mostly by comparing printed text. A partial-order plan holds delays, durations and
 * precedences; converting it solves for start times, and converting back turns those times into
 * delays. Plans are filled through add_step, or by hand where a test needs a state add_step does
 * not give. The last test compares the solver with a direct computation on random graphs.
 */
#include <algorithm>
#include <map>
#include <random>

#include "planner/model/errors.h"
#include "planner/plans/partial_order_temporal_plan.h"
#include "planner/plans/temporal_network.h"
#include "planner/plans/time_triggered_plan.h"
#include "tests/planner/plans/plan_fixture.h"

namespace vesko {
namespace {

using TTPlanTest = PlanTest;
using POTPlanTest = PlanTest;
using PlanConversionTest = PlanTest;

// Steps are grouped under their start time, and those with equal times keep the order in which
// they were filed. The key is read before the pointer is moved from.
void file(TimeTriggeredPlan& p, std::shared_ptr<TimeTriggeredStep> s) {
  p.steps[s->start_time].push_back(std::move(s));
}

TEST_F(TTPlanTest, EmptyPlan) {
  TimeTriggeredPlan p(env);
  EXPECT_EQ(p.size(), 0u);
  EXPECT_EQ(text(p), "");
  EXPECT_EQ(p.kind(), "Time-Triggered Plan");
}

// The step at time 0 is filed last yet printed first, while the two at time 2 stay in filing
// order. A null duration leaves out the bracket.
TEST_F(TTPlanTest, PrintsByTimeThenFilingOrder) {
  TimeTriggeredPlan p(env);
  file(p, std::make_shared<TimeTriggeredStep>(rational(2), act_a,
                                              std::vector<Node*>{}, rational(1),
                                              nullptr, nullptr));
  file(p, std::make_shared<TimeTriggeredStep>(
              rational(2), move, std::vector<Node*>{ref(obj_a), rat({3, 2})},
              nullptr, r1));
  file(p, std::make_shared<TimeTriggeredStep>(
              rational(0), move, std::vector<Node*>{ref(obj_a), rat({3, 2})},
              rational(2), nullptr, r1));
  // Counts steps, not start times: three steps lie under two keys.
  EXPECT_EQ(p.size(), 3u);
  EXPECT_EQ(text(p),
            "0: r1.move(a, 3/2) [2]\n"
            "2: a() [1]\n"
            "2: r1.move(a, 3/2)\n");
}

// Ties round away from zero and are judged on the exact value: 2.675 gives 2.68, although the
// nearest double lies just below the tie. Rounded output also falls to six significant digits, so
// 1234567.891 becomes 1.23457e+06.
TEST_F(TTPlanTest, NumberFormats) {
  const struct {
    rational value;
    const char* rounded;
    const char* exact;
  } cases[] = {
      {rational(1, 3), "0.33", "1/3"},
      {rational_from_string("0.005"), "0.01", "1/200"},
      {rational_from_string("0.0149"), "0.01", "149/10000"},
      {rational_from_string("2.675"), "2.68", "107/40"},
      {rational(7), "7", "7"},
      {rational_from_string("12.5"), "12.5", "25/2"},
      {rational_from_string("1234567.891"), "1.23457e+06", "1234567891/1000"},
      {rational(0), "0", "0"},
      // Rounded to nearest like every rounding here, not toward zero.
      {rational_from_string("-0.017"), "-0.02", "-17/1000"},
  };
  // Each value serves as both start time and duration, so one line of output checks both places.
  for (const auto& c : cases) {
    TimeTriggeredPlan p(env);
    file(p,
         std::make_shared<TimeTriggeredStep>(
             c.value, act_a, std::vector<Node*>{}, c.value, nullptr, nullptr));
    // Has to be set in each round, since the environment is shared by the loop and the round
    // before left the setting at true.
    env.configuration().set_value("rational-precision", false);
    EXPECT_EQ(text(p), std::string(c.rounded) + ": a() [" + c.rounded + "]\n");
    // The setting in force when print runs decides.
    env.configuration().set_value("rational-precision", true);
    EXPECT_EQ(text(p), std::string(c.exact) + ": a() [" + c.exact + "]\n");
  }
}

TEST_F(POTPlanTest, EmptyPlan) {
  POTPlan p(env);
  EXPECT_EQ(p.size(), 0u);
  EXPECT_EQ(text(p), "Steps to execute:\nSubject to:\n");
  EXPECT_EQ(p.kind(), "Partial-Order Temporal Plan");
}

// Ids count from 1 in the order of adding. A precedence line reads "step > its predecessors", with
// these sorted by id: step 4 shows "1, 3" although 3 was added first. Steps without predecessors
// get no line.
TEST_F(POTPlanTest, PrintsStepsAndPrecedences) {
  POTPlan p(env);
  auto s1 = p.add_step(1, act_a, {}, 2, nullptr, nullptr);
  auto s2 = p.add_step(0, move, {ref(obj_a), rat({3, 2})}, 0, nullptr, r1);
  // A negative delay is left out of the output just like a delay of zero. A duration of zero, as
  // in step 2, is still printed.
  auto s3 = p.add_step(-1, act_a, {}, rational(1, 3), nullptr, nullptr);
  auto s4 = p.add_step(rational(1, 2), act_a, {}, 5, nullptr, nullptr);
  EXPECT_EQ(s1->id, 1u);
  EXPECT_EQ(s4->id, 4u);
  EXPECT_TRUE(s4->has_duration);
  p.add_precedence(s3, s4);
  p.add_precedence(s1, s4);
  p.add_precedence(s1, s4);  // recorded once
  p.add_precedence(s2, s3);
  EXPECT_EQ(p.predecessors(s4).size(), 2u);
  EXPECT_EQ(text(p),
            "Steps to execute:\n"
            " 1) a() with delay 1 with duration 2\n"
            " 2) r1.move(a, 3/2) with duration 0\n"
            " 3) a() with duration 1/3\n"
            " 4) a() with delay 1/2 with duration 5\n"
            "Subject to:\n"
            " 3 > 2\n"
            " 4 > 1, 3\n");
}

TEST_F(POTPlanTest, StepWithoutDurationPrintsNoDuration) {
  POTPlan p(env);
  // A null duration clears has_duration while duration itself reads 0, so the flag is what tells
  // this step from one that really lasts 0.
  auto s = std::make_shared<POTStep>(1, rational(0), act_a,
                                     std::vector<Node*>{}, nullptr, nullptr);
  EXPECT_FALSE(s->has_duration);
  EXPECT_EQ(s->duration, 0);
  p.steps.insert(s);
  // The index operator creates an empty set of predecessors. Without that entry, printing the plan
  // would throw.
  p.precedences[s];
  EXPECT_EQ(text(p), "Steps to execute:\n 1) a()\nSubject to:\n");
}

TEST_F(POTPlanTest, ForeignStepsAreInternalErrors) {
  POTPlan p(env), other(env);
  auto s = p.add_step(0, act_a, {}, 1, nullptr, nullptr);
  // Both steps are the first of their plan and so share id 1. Membership therefore cannot be
  // judged by id.
  auto foreign = other.add_step(0, act_a, {}, 1, nullptr, nullptr);
  const char* set_msg =
      "InternalError: Trying to set the precedence of a node that does not "
      "belong to this POTPlan";
  // The foreign step is tried in either position, since both ends of a precedence must belong to
  // the plan.
  for (auto [a, b] : {std::pair{s, foreign}, std::pair{foreign, s}}) {
    try {
      p.add_precedence(a, b);
      ADD_FAILURE() << "no error";
    } catch (const InternalError& e) {
      EXPECT_STREQ(e.what(), set_msg);
    }
  }
  // The rejected calls must leave no trace in the plan's own step.
  EXPECT_TRUE(p.predecessors(s).empty());
  try {
    p.predecessors(foreign);
    ADD_FAILURE() << "no error";
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(),
                 "InternalError: Trying to access precedences of a "
                 "non-existing step!");
  }
  // A step without an entry fails wherever predecessors are read.
  auto orphan = std::make_shared<POTStep>(
      2, rational(0), act_a, std::vector<Node*>{}, nullptr, nullptr);
  // The step is now in steps but has no entry in precedences.
  p.steps.insert(orphan);
  EXPECT_THROW(text(p), InternalError);
  EXPECT_THROW(p.schedulable_steps({}), InternalError);
}

// The argument is the set of steps already done. The result holds the steps not yet done whose
// predecessors are all in that set: with only s1 done, s3 still waits for s2 and just s2 is
// returned.
TEST_F(POTPlanTest, SchedulableSteps) {
  POTPlan p(env);
  auto s1 = p.add_step(0, act_a, {}, 1, nullptr, nullptr);
  auto s2 = p.add_step(0, act_a, {}, 1, nullptr, nullptr);
  auto s3 = p.add_step(0, act_a, {}, 1, nullptr, nullptr);
  p.add_precedence(s1, s3);
  p.add_precedence(s2, s3);
  using V = std::vector<POTPlan::StepPtr>;
  EXPECT_EQ(p.schedulable_steps({}), (V{s1, s2}));
  EXPECT_EQ(p.schedulable_steps({s1}), (V{s2}));
  EXPECT_EQ(p.schedulable_steps({s1, s2}), (V{s3}));
  EXPECT_EQ(p.schedulable_steps({s1, s2, s3}), V{});
}

// A complete Plan that is neither of the two known kinds, used to reach the fallback of both
// conversions.
class OtherPlan : public Plan {
 public:
  using Plan::Plan;
  std::uint64_t size() const override { return 0; }
  std::string kind() const override { return "other"; }
  std::ostream& print(std::ostream& out) const override { return out; }
};

TEST_F(PlanConversionTest, UnknownKindsAreInternalErrors) {
  // A null pointer must end in the same error as a plan of an unknown kind, not in a crash.
  for (std::shared_ptr<Plan> p :
       {std::shared_ptr<Plan>(),
        std::shared_ptr<Plan>(std::make_shared<OtherPlan>(env))}) {
    try {
      TimeTriggeredPlan tt(p);
      ADD_FAILURE() << "no error";
    } catch (const InternalError& e) {
      EXPECT_STREQ(e.what(),
                   "InternalError: No known conversion to TimeTriggeredPlan "
                   "from the specified plan");
    }
    try {
      POTPlan pot(p);
      ADD_FAILURE() << "no error";
    } catch (const InternalError& e) {
      EXPECT_STREQ(e.what(),
                   "InternalError: No known conversion to POTPlan from the "
                   "specified plan");
    }
  }
}

TEST_F(PlanConversionTest, EmptyPlans) {
  EXPECT_EQ(TimeTriggeredPlan(std::make_shared<POTPlan>(env)).size(), 0u);
  EXPECT_EQ(POTPlan(std::make_shared<TimeTriggeredPlan>(env)).size(), 0u);
}

// Step a runs from 0 to 2, then comes the default gap of 1/100 and the delay of 1, so b starts at
// 0 + 2 + 0.01 + 1 = 301/100.
TEST_F(PlanConversionTest, SchedulesAtMinimumMakespan) {
  auto pot = std::make_shared<POTPlan>(env);
  auto a = pot->add_step(0, act_a, {}, 2, nullptr, nullptr);
  auto b = pot->add_step(1, move, {ref(obj_a), rat(1)}, 3, nullptr, r1);
  pot->add_precedence(a, b);
  TimeTriggeredPlan tt(pot);
  ASSERT_EQ(tt.size(), 2u);
  ASSERT_EQ(tt.steps.count(0), 1u);
  ASSERT_EQ(tt.steps.count(rational(301, 100)), 1u);
  const auto& sb = tt.steps.at(rational(301, 100)).front();
  EXPECT_EQ(sb->action, move);
  EXPECT_EQ(sb->duration, 3);
  EXPECT_EQ(sb->instance, r1);
  // The vectors hold pointers, so this also relies on the expression factory returning the same
  // node for an equal expression.
  EXPECT_EQ(sb->parameters, (std::vector<Node*>{ref(obj_a), rat(1)}));
  env.configuration().set_value("rational-precision", true);
  EXPECT_EQ(text(tt), "0: a() [2]\n301/100: r1.move(a, 1.0) [3]\n");

  // The gap is read at conversion time: the same plan now puts b at 2 + 0.5 + 1 = 7/2.
  env.configuration().set_value("plan-epsilon", std::string("0.5"));
  EXPECT_EQ(TimeTriggeredPlan(pot).steps.count(rational(7, 2)), 1u);
}

// The missing duration must survive the conversion as missing, not turn into a printed [0].
TEST_F(PlanConversionTest, StepWithoutDurationKeepsNone) {
  auto pot = std::make_shared<POTPlan>(env);
  auto s = std::make_shared<POTStep>(1, rational(1), act_a,
                                     std::vector<Node*>{}, nullptr, nullptr);
  pot->steps.insert(s);
  pot->precedences[s];
  TimeTriggeredPlan tt(pot);
  EXPECT_EQ(text(tt), "1: a()\n");
  EXPECT_FALSE(tt.steps.at(rational(1)).front()->has_duration);
}

// add_precedence accepts the cycle; the error comes only when the conversion looks for start
// times. Each step would have to start after the other has ended, which no schedule allows.
TEST_F(PlanConversionTest, CycleIsUnsat) {
  auto pot = std::make_shared<POTPlan>(env);
  auto a = pot->add_step(0, act_a, {}, 1, nullptr, nullptr);
  auto b = pot->add_step(0, act_a, {}, 1, nullptr, nullptr);
  pot->add_precedence(a, b);
  pot->add_precedence(b, a);
  try {
    TimeTriggeredPlan tt(pot);
    FAIL() << "no error";
  } catch (const TemporalNetworkIsUnsat& e) {
    EXPECT_STREQ(e.what(), "TemporalNetworkIsUnsat: ");
  }
}

TEST_F(PlanConversionTest, RoundTrips) {
  // Time-triggered to partial-order and back keeps every start time.
  auto tt = std::make_shared<TimeTriggeredPlan>(env);
  file(*tt, std::make_shared<TimeTriggeredStep>(rational(5, 2), act_a,
                                                std::vector<Node*>{},
                                                rational(1), nullptr, nullptr));
  file(*tt, std::make_shared<TimeTriggeredStep>(
                rational(1), move, std::vector<Node*>{ref(obj_a), rat(2)},
                rational(3), nullptr, r1));
  // Ids follow start times, not filing order, so the step at 1 becomes number 1. Each start time
  // turns into a delay and no precedences are made, which is why the way back gives equal times.
  auto pot = std::make_shared<POTPlan>(tt);
  EXPECT_EQ(text(*pot),
            "Steps to execute:\n"
            " 1) r1.move(a, 2.0) with delay 1 with duration 3\n"
            " 2) a() with delay 5/2 with duration 1\n"
            "Subject to:\n");
  EXPECT_EQ(text(TimeTriggeredPlan(pot)), text(*tt));

  // Partial-order to time-triggered and back loses the precedences.
  auto chain = std::make_shared<POTPlan>(env);
  auto a = chain->add_step(0, act_a, {}, 2, nullptr, nullptr);
  auto b = chain->add_step(1, act_a, {}, 3, nullptr, nullptr);
  chain->add_precedence(a, b);
  // The gap and the precedence are folded into the delay of b: 2 + 1/100 + 1 = 301/100.
  POTPlan back(std::make_shared<TimeTriggeredPlan>(chain));
  EXPECT_EQ(text(back),
            "Steps to execute:\n"
            " 1) a() with duration 2\n"
            " 2) a() with delay 301/100 with duration 3\n"
            "Subject to:\n");

  // Copies: time-triggered shares its steps, partial-order makes new ones.
  TimeTriggeredPlan tt_copy{std::shared_ptr<Plan>(tt)};
  // Compares pointers: a change made to a step through one plan would be seen in the other.
  EXPECT_EQ(tt_copy.steps.at(1).front(), tt->steps.at(1).front());
  // The braces matter: with parentheses this line would declare a function.
  POTPlan pot_copy{std::shared_ptr<Plan>(chain)};
  EXPECT_EQ(text(pot_copy), text(*chain));
  // The copy prints the same but does not contain the original step, so a step taken from the
  // source plan cannot be used with the copy.
  EXPECT_EQ(pot_copy.steps.count(a), 0u);
}

// Random DAGs with integer delays and durations: the schedule must equal the
// earliest start computed directly over the DAG in id order.
TEST_F(PlanConversionTest, RandomDagsMatchEarliestStarts) {
  // The fixed seed lets a failing round, named by its number in the message, be repeated with the
  // same build.
  std::mt19937 rng(3);
  // Must equal the plan-epsilon in force, which this test leaves at its default.
  const rational eps(1, 100);
  for (int k = 0; k < 40; ++k) {
    auto pot = std::make_shared<POTPlan>(env);
    int n = 1 + rng() % 25;
    std::vector<POTPlan::StepPtr> steps;
    std::vector<rational> ready(n, 0);
    for (int i = 0; i < n; ++i)
      steps.push_back(
          pot->add_step(rng() % 3, act_a, {}, rng() % 4, nullptr, nullptr));
    std::vector<std::vector<int>> preds(n);
    // Edges run only from a lower to a higher index, so the graph has no cycle and index order is
    // a valid order for computing starts. Each pair is linked with a chance of one in four.
    for (int i = 1; i < n; ++i)
      for (int j = 0; j < i; ++j)
        if (rng() % 4 == 0) {
          pot->add_precedence(steps[j], steps[i]);
          preds[i].push_back(j);
        }
    std::map<rational, int> want;  // start time -> number of steps
    std::vector<rational> start(n);
    // The predecessors of i have smaller indexes, so their starts are already final. With one
    // predecessor starting at 0 and lasting 2, a step with delay 1 starts at 3.01; without
    // predecessors it starts at its delay.
    for (int i = 0; i < n; ++i) {
      rational r = 0;
      for (int j : preds[i])
        r = std::max(r, start[j] + steps[j]->duration + eps);
      start[i] = r + steps[i]->delay;
      ++want[start[i]];
    }
    TimeTriggeredPlan tt(pot);
    std::map<rational, int> got;
    // Only the number of steps per start time is compared, so it does not matter which step is
    // which. Rationals are exact, so equal times fall under the same key.
    for (const auto& [t, list] : tt.steps) got[t] = list.size();
    EXPECT_EQ(got, want) << "instance " << k;
  }
}

}  // namespace
}  // namespace vesko
