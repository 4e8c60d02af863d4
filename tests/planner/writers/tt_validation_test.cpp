// The plan validator on small ANML problems: each case is a plan text with
// the verdict it must get and why, so each rule of the replay (rounding,
// duration tolerance, same-instant effects, intervals, contains conditions,
// conditions still open after the last event) has a plan that passes and
// one that fails.

#include "planner/writers/tt_validation.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "planner/compilers/empty_conditions_compiler.h"
#include "planner/compilers/free_var_params_compiler.h"
#include "planner/compilers/grounder.h"
#include "planner/compilers/partial_order_compiler.h"
#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/log.h"
#include "planner/model/problem_instance.h"
#include "planner/model/simulated_effect.h"
#include "planner/parsers/anmlparser.h"
#include "planner/parsers/pddlparser.h"
#include "planner/plans/time_triggered_plan.h"
#include "planner/plans/ttp_parser.h"

namespace vesko::testing {
namespace {

class Validation : public ::testing::Test {
 protected:
  std::shared_ptr<model::ProblemInstanceImpl> parse(const std::string& text) {
    std::istringstream in(text);
    return AnmlParser(env_).parse(in);
  }
  std::shared_ptr<TimeTriggeredPlan> plan(
      std::shared_ptr<model::ProblemInstanceImpl>& p, const std::string& text) {
    std::istringstream in(text);
    return TTPParser(env_, p).parse(in);
  }
  // Taking p by value gives plan() the lvalue its reference parameter needs, so callers may pass a
  // freshly parsed problem directly. The validator is new for each call, and its exceptions pass
  // through to the test.
  bool valid(std::shared_ptr<model::ProblemInstanceImpl> p,
             const std::string& text) {
    return TTValidator(env_, p).check_validity(plan(p, text));
  }

  // Problems, plans and validators of one test share this environment. The framework builds a new
  // fixture object per test, so nothing carries over to the next.
  Environment env_;
};

struct Case {
  const char* plan;
  bool valid;
  const char* why;
};

// x counts the ends of setx; needs_one wants x = 1 throughout its interval
// and lasts at least 3.
const char* kCounter =
    "fluent integer [0, 10] x := 0;\n"
    "action setx() { duration := 2; [end] x := x + 1; };\n"
    "action needs_one() { duration >= 3; [all] x == 1; };\n"
    "[end] x >= 1;\n";

TEST_F(Validation, CounterPlans) {
  auto p = parse(kCounter);
  // Times are rounded to five decimals: an end at 3.000004 becomes 3.00000, and a start at
  // 3.000005 becomes 3.00001. Durations are compared with a tolerance instead, which lets 2.000009
  // pass for 2 and 2.999995 for at least 3, but neither 2.00002 nor 2.99998. In the case of two
  // setx steps at 0, both read x = 0 and assign 1 at time 2, and it is the second assignment that
  // is refused, not its value.
  const Case cases[] = {
      {"0: setx() [2]\n", true, "the goal holds one unit after the end"},
      {"", false, "the goal is checked on the initial state"},
      {"0: setx() [3]\n", false, "the duration is fixed to 2"},
      {"0: setx() [2.000009]\n", true, "within the duration tolerance"},
      {"0: setx() [2.00002]\n", false, "beyond the duration tolerance"},
      {"1.000004: setx() [2]\n3.000004: needs_one() [3]\n", false,
       "both round to 3.00000: the start condition sees x before the end "
       "effect of the same instant"},
      {"1.000004: setx() [2]\n3.000005: needs_one() [3]\n", true,
       "3.000005 rounds to 3.00001, after the effect"},
      {"0: setx() [2]\n2.5: needs_one() [2.999995]\n", true,
       "at least 3 accepts 2.999995"},
      {"0: setx() [2]\n2.5: needs_one() [2.99998]\n", false,
       "at least 3 refuses 2.99998"},
      {"0: setx() [2]\n0: setx() [2]\n", false,
       "two assignments of x at one instant, even with equal values"},
      {"0: setx() [2]\n0.00001: setx() [2]\n", true,
       "the same assignments 10^-5 apart"},
      {"0: setx() [2]\n2: setx() [2]\n2.5: needs_one() [3]\n", false,
       "x becomes 2 at 4, inside needs_one's interval"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(valid(p, c.plan), c.valid) << c.plan << "(" << c.why << ")";
}

TEST_F(Validation, LeftOpenIntervalsWaitForTheirStart) {
  // The goal asks only for done, which use() sets at its end whatever hold is. A refused plan that
  // contains use() therefore fails because of the interval condition.
  const std::string base =
      "fluent boolean hold := false;\n"
      "fluent boolean done := false;\n"
      "action make_hold() { duration := 1; [end] hold := true; };\n"
      "[end] done;\n";
  auto open = parse(base +
                    "action use() { duration := 1; (start, end] hold;"
                    " [end] done := true; };\n");
  auto closed = parse(base +
                      "action use() { duration := 1; [start, end] hold;"
                      " [end] done := true; };\n");
  // The two steps meet at 1, where make_hold ends and use starts. Conditions of an instant see the
  // state before its effects, so the closed interval reads hold as false there, while the
  // left-open one is first read after the effect.
  const std::string both = "0: make_hold() [1]\n1: use() [1]\n";
  EXPECT_TRUE(valid(open, both)) << "not checked at its own start";
  EXPECT_FALSE(valid(closed, both)) << "hold becomes true only after 1";
  EXPECT_FALSE(valid(open, "1: use() [1]\n")) << "hold never holds";

  // At a duration of 0 an interval open at its start holds no instant; a
  // closed one is the instant itself.
  const std::string instant =
      "fluent boolean hold := false;\n"
      "fluent boolean done := false;\n"
      "action use() { duration := 0; %s hold; [end] done := true; };\n"
      "[end] done;\n";
  // Nothing ever sets hold here, so a plan is valid exactly when the condition is not looked at.
  // With duration 0, start and end are the same instant, and a parenthesis at the start removes
  // it.
  const std::pair<const char*, bool> intervals[] = {
      {"(all)", true}, {"(start, end]", true}, {"[all]", false},
      {"[start]", false}};
  for (const auto& [interval, holds] : intervals) {
    std::string text = instant;
    // The two characters of the placeholder are replaced in a copy, leaving instant unchanged for
    // the next interval.
    text.replace(text.find("%s"), 2, interval);
    EXPECT_EQ(valid(parse(text), "0: use() [0]\n"), holds) << interval;
  }
}

TEST_F(Validation, ConditionsOpenAfterTheLastEventAreJudgedOnTheFinalState) {
  const char* text =
      "fluent boolean flag := false;\n"
      "fluent integer [0, 10] x := 0;\n"
      "action raise() { duration := 1; [end] flag := true; };\n"
      "action bump() { duration := 2; [end] x := 1; };\n"
      "[0, 20] contains flag;\n"
      "(10, 20] x == 0;\n";
  auto p = parse(text);
  // These intervals are in absolute time and belong to the problem, so they can outlast the plan.
  // With raise and bump ending at 1 and 10, no event falls inside (10, 20], and only a look at the
  // final state finds x = 1 there. With bump started at 20, x changes at 22 and the interval is
  // already over.
  const Case cases[] = {
      {"", false, "the contains condition never becomes true"},
      {"0: raise() [1]\n", true, "flag becomes true at 1"},
      {"15: raise() [1]\n", true, "true in the final state, inside [0, 20]"},
      {"0: raise() [1]\n8: bump() [2]\n", false,
       "x changes at 10, when the left-open interval starts: the final state "
       "breaks it"},
      {"0: raise() [1]\n20: bump() [2]\n", true,
       "x changes after the interval"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(valid(p, c.plan), c.valid) << c.plan << "(" << c.why << ")";
}

// A step's contains condition is met once its body holds at some instant of
// the step, the same way as the problem's.
TEST_F(Validation, ContainsConditionsOfSteps) {
  auto p = parse(
      "fluent boolean p := false;\n"
      "fluent boolean q := false;\n"
      "action flash() { duration := 2; [start] p := true;"
      " [start + 1] p := false; };\n"
      "action watch() { duration := 4; [all] contains p; [end] q := true; };\n"
      "action glance() { duration := 4; (start, start + 1] contains p;"
      " [end] q := true; };\n"
      "[end] q;\n");
  // An effect shows only after its instant, so a flash started at s makes p true over (s, s + 1].
  // That is why flash at 0 still satisfies a watch starting at 1, the last instant at which p is
  // seen, but not one starting at 1.5. For glance the interval ends at 1, so a flash starting at 1
  // comes too late.
  const Case cases[] = {
      {"0: flash() [2]\n0.5: watch() [4]\n", true, "p holds over (0, 1]"},
      {"1: flash() [2]\n0: watch() [4]\n", true, "p holds over (1, 2]"},
      {"0: flash() [2]\n1: watch() [4]\n", true,
       "at 1 the condition sees p before flash's effect"},
      {"0: flash() [2]\n1.5: watch() [4]\n", false, "p is over by 1"},
      {"0: watch() [4]\n", false, "p never holds"},
      {"3.5: flash() [2]\n0: watch() [4]\n", true, "p holds over (3.5, 4]"},
      {"0: flash() [2]\n0: glance() [4]\n", true, "p holds over (0, 1]"},
      {"1: flash() [2]\n0: glance() [4]\n", false,
       "at 1 glance sees p before flash's effect"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(valid(p, c.plan), c.valid) << c.plan << "(" << c.why << ")";
  // A body that carries its own interval inside contains is answered with an exception, not with a
  // false verdict.
  EXPECT_THROW(valid(parse("fluent boolean p := false;\n"
                           "action a() { duration := 2;"
                           " [all] contains [1] p; };\n"),
                     "0: a() [2]\n"),
               InternalError);
}

// In PDDL no two steps may interfere at one instant: look and glance read
// free at their starts, take deletes it at its start; wait reads len at its
// start (its duration) and at its end, and stretch sets len at its start.
// Each refused plan replays without a violation in the validator's reading
// of one instant (conditions see the state before its effects).
const char* kRelay = R"(
(define (domain relay)
  (:requirements :typing :durative-actions :fluents)
  (:predicates (free) (seen) (held))
  (:functions (len))
  (:durative-action look :parameters () :duration (= ?duration 1)
    :condition (at start (free)) :effect (at end (seen)))
  (:durative-action glance :parameters () :duration (= ?duration 1)
    :condition (at start (free)) :effect (at end (held)))
  (:durative-action take :parameters () :duration (= ?duration 2)
    :condition (at start (free))
    :effect (and (at start (not (free))) (at end (free)) (at end (held))))
  (:durative-action wait :parameters () :duration (= ?duration (len))
    :condition (at end (>= (len) 0)) :effect (at end (seen)))
  (:durative-action stretch :parameters () :duration (= ?duration 1)
    :condition (at end (>= (len) 0)) :effect (at start (= (len) 3))))
(define (problem relay-1) (:domain relay)
  (:init (free) (= (len) 2))
  (:goal (seen)))
)";

TEST_F(Validation, StepsOfAPddlProblemMayNotInterfereAtOneInstant) {
  std::istringstream in(kRelay);
  // With this flag cleared, extracting characters from the stream returns blanks and newlines
  // instead of dropping them.
  in.unsetf(std::ios::skipws);
  auto p = PddlParser(env_).parse(in);
  // Plans name the steps with the prefix action_, which the domain text does not have. The length
  // of wait follows len at its start: 2 from the initial state, but 3 once stretch has run, which
  // is why the accepted plan with stretch first writes wait with [3].
  const Case cases[] = {
      {"0: action_look() [1]\n0: action_take() [2]\n", false,
       "take deletes free where look reads it"},
      {"0: action_look() [1]\n0.01: action_take() [2]\n", true,
       "the same steps epsilon apart"},
      {"0: action_look() [1]\n0: action_glance() [1]\n", true,
       "two reads of free at one instant"},
      {"0: action_wait() [2]\n2: action_stretch() [1]\n", false,
       "stretch sets len at 2, where wait's end condition reads it"},
      {"0: action_wait() [2]\n2.00001: action_stretch() [1]\n", true,
       "stretch starts after wait's end"},
      {"0: action_stretch() [1]\n0: action_wait() [2]\n", false,
       "stretch changes len, which wait's duration reads at its start"},
      {"0: action_stretch() [1]\n0.01: action_wait() [3]\n", true,
       "wait starts after the change"},
      {"0: action_look() [1]\n0: action_stretch() [1]\n"
       "0: action_stretch() [1]\n",
       false, "two assignments of len at one instant"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(valid(p, c.plan), c.valid) << c.plan << "(" << c.why << ")";

  std::ostringstream log;
  // Logging goes through static members shared by the whole process. The old values are kept
  // because the stream is about to point at a local object, which must not stay installed after
  // this test returns.
  auto* stream = Log::stream_;
  auto level = Log::reporting_level_;
  Log::stream_ = &log;
  Log::reporting_level_ = DEBUG;
  bool verdict = valid(p, "0: action_look() [1]\n0: action_take() [2]\n");
  // Restored before the checks, so their outcome has no bearing on where later messages go.
  Log::stream_ = stream;
  Log::reporting_level_ = level;
  EXPECT_FALSE(verdict);
  // The verdict alone would not show which rule refused the plan; the message ties it to the
  // interference check and names the time, both steps and the fluent.
  EXPECT_NE(log.str().find("Mutex violation at time 0: action_look() and "
                           "action_take() interfere on free!"),
            std::string::npos)
      << log.str();
}

// A compiled PDDL problem keeps the rule: each compiler's output refuses
// the interfering steps and accepts them epsilon apart.
TEST_F(Validation, CompiledPddlProblemsStillRefuseInterferingSteps) {
  std::istringstream in(kRelay);
  in.unsetf(std::ios::skipws);
  std::shared_ptr<model::ProblemInstanceImpl> p = PddlParser(env_).parse(in);
  using Make = std::function<std::shared_ptr<model::BasicTransformer>(
      const std::shared_ptr<model::ProblemInstanceImpl>&)>;
  // The order matters: the loop feeds each output to the next entry, so the partial order compiler
  // works on a problem that has been through the other three.
  const std::pair<const char*, Make> chain[] = {
      {"grounder",
       [](const auto& q) {
         return std::make_shared<model::Grounder>(q, false, true);
       }},
      {"free-variable parameters",
       [](const auto& q) {
         return std::make_shared<model::FreeVarParamsCompiler>(q);
       }},
      {"empty conditions",
       [](const auto& q) {
         return std::make_shared<model::EmptyConditionsCompiler>(q);
       }},
      {"partial order",
       [](const auto& q) {
         return std::make_shared<model::PartialOrderCompiler>(q);
       }},
  };
  for (const auto& [name, make] : chain) {
    // The plans are parsed against the compiled problem without any mapping, so the names
    // action_look and action_take have to survive each compilation as well.
    p = make(p)->output_problem();
    // The rule travels as this flag on the problem. If a compiler failed to copy it, the refused
    // plan below would be accepted, because look and take both read free as true before take
    // deletes it.
    EXPECT_TRUE(p->no_moving_targets()) << name;
    EXPECT_FALSE(valid(p, "0: action_look() [1]\n0: action_take() [2]\n"))
        << name;
    EXPECT_TRUE(valid(p, "0: action_look() [1]\n0.01: action_take() [2]\n"))
        << name;
  }
}

// A timed effect of the problem is no step: a step reading its fluent at
// its instant sees the state before it, but a step assigning that fluent
// then is a double effect.
TEST_F(Validation, TimedEffectsOfAPddlProblemMeetStepsByTheReplayRules) {
  std::istringstream in(R"(
(define (domain lamp)
  (:requirements :typing :durative-actions)
  (:predicates (light) (seen))
  (:durative-action look :parameters () :duration (= ?duration 1)
    :condition (at start (light)) :effect (at end (seen)))
  (:durative-action douse :parameters () :duration (= ?duration 1)
    :condition (at start (seen)) :effect (at start (not (light)))))
(define (problem lamp-1) (:domain lamp)
  (:init (light) (at 5 (not (light))))
  (:goal (seen)))
)");
  in.unsetf(std::ios::skipws);
  auto p = PddlParser(env_).parse(in);
  // The times 5 and 5.00001 are one rounding step apart, the smallest shift that puts look after
  // the timed effect. In the last two plans look runs first because douse needs seen, which look
  // sets at 1; what differs is only whether douse assigns light at 5 or earlier.
  const Case cases[] = {
      {"5: action_look() [1]\n", true, "look reads light before it goes out"},
      {"5.00001: action_look() [1]\n", false, "light is out"},
      {"0: action_look() [1]\n5: action_douse() [1]\n", false,
       "douse and the timed effect both assign light at 5"},
      {"0: action_look() [1]\n4.9: action_douse() [1]\n", true,
       "douse goes first"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(valid(p, c.plan), c.valid) << c.plan << "(" << c.why << ")";
}

TEST_F(Validation, AStepWithoutADurationTakesTheOneItsActionFixes) {
  // The bound of a's duration is read at its start: 5 after grow, so a
  // started at 2 ends at 7, and b, which needs g, may start only after.
  auto p = parse(
      "fluent integer [0, 9] k := 1;\n"
      "fluent boolean g := false;\n"
      "action grow() { duration := 1; [end] k := 4; };\n"
      "action a() { duration :in [1, k + 1]; [end] g := true; };\n"
      "action b() { duration := 1; [start] g; };\n");
  // There is no goal, so the verdict rests on whether g is true when b starts. From [1, k + 1] the
  // step takes the upper end: 2 while k is 1, and 5 once k is 4. The second plan would pass if the
  // initial k were used, since a would then end at 4. In the third, a starts at the instant grow
  // ends, still reads 1 and ends at 3, in time for b at 3.5.
  const Case cases[] = {
      {"0: grow() [1]\n2: a()\n7.5: b() [1]\n", true, "a ends at 7"},
      {"0: grow() [1]\n2: a()\n5: b() [1]\n", false,
       "a ends at 7, not at 4"},
      {"0: grow() [1]\n1: a()\n3.5: b() [1]\n", true,
       "at 1, a reads k before grow's end"},
      {"0: a()\n2.5: b() [1]\n", true, "without grow a lasts 2"},
      {"0: grow() [1]\n2: a() [5]\n7.5: b() [1]\n", true,
       "the duration written"},
  };
  for (const Case& c : cases) EXPECT_EQ(valid(p, c.plan), c.valid) << c.why;
}

TEST_F(Validation, ObjectsAndParameters) {
  auto p = parse(
      "type Robot;\n"
      "instance Robot r1, r2;\n"
      "fluent boolean at_goal(Robot r);\n"
      "[start] { at_goal(r1) := false; at_goal(r2) := false; };\n"
      "action go(Robot r) { duration := 5; [start] not at_goal(r);"
      " [end] at_goal(r) := true; };\n"
      "[end] at_goal(r1) and at_goal(r2);\n");
  // The two steps assign at one instant, but at_goal(r1) and at_goal(r2) are separate state
  // variables, so this is no double assignment.
  EXPECT_TRUE(valid(p, "0: go(r1) [5]\n0: go(r2) [5]\n"));
  EXPECT_FALSE(valid(p, "0: go(r1) [5]\n"));
  EXPECT_FALSE(valid(p, "0: go(r1) [5]\n6: go(r1) [5]\n"))
      << "r1 is already at its goal";
}

// Steps built by a caller rather than read from plan text: the validator
// itself checks each step against its action and the problem's time line.
TEST_F(Validation, AStepMustFitItsActionAndStartWithinTheProblem) {
  // The parameters of load cover an object type with a subtype, a second unrelated object type, a
  // bounded integer, a boolean and a bounded float, so each kind of check can be broken on its
  // own.
  auto p = parse(
      "type Vehicle;\n"
      "type Truck < Vehicle;\n"
      "type Place;\n"
      "instance Vehicle v1;\n"
      "instance Truck t1;\n"
      "instance Place home;\n"
      "fluent boolean g := false;\n"
      "action load(Vehicle v, Place at, integer [1, 3] n, boolean b,"
      " float [0.0, 1.0] w) { duration := 1; [end] g := true; };\n"
      "[end] g;\n");
  auto& ef = env_.expression_factory();
  auto object = [&](const char* name) {
    return ef.make_instance_reference(p->instances().at(name));
  };
  auto number = [&](const char* text) {
    return ef.make_rational_constant(rational_from_string(text));
  };
  Node* v1 = object("v1");
  Node* t1 = object("t1");
  Node* home = object("home");
  Node* two = ef.make_integer_constant(integer(2));
  Node* yes = ef.make_boolean_constant(true);
  Node* half = number("0.5");
  // Numbers are judged by value and not by the kind of constant: the rational 2 fits integer [1,
  // 3] and the integer 1 fits float [0, 1], bounds included, while 5/2 is refused for not being
  // whole. Messages count parameters from 1, and when two are wrong, as in load(home, v1, ...),
  // the first is reported.
  const struct {
    rational start;
    std::vector<Node*> parameters;
    const char* logged;  // null for a valid step
  } cases[] = {
      {rational(0), {v1, home, two, yes, half}, nullptr},
      {rational(0),
       {t1, home, number("2"), ef.make_boolean_constant(false),
        ef.make_integer_constant(integer(1))},
       nullptr},  // a subtype's instance, a whole rational, a bound
      {rational(0) - rational_from_string("0.000004"),
       {v1, home, two, yes, half},
       nullptr},  // starts at 0 once rounded
      {rational(0),
       {home, v1, two, yes, half},
       "Step load(home, v1, 2, true, 1/2) at time 0: parameter 1 of load "
       "takes a value of type Vehicle, not home!"},
      {rational(0),
       {v1, home, ef.make_integer_constant(integer(4)), yes, half},
       "parameter 3 of load takes a value of type integer [1, 3], not 4!"},
      {rational(0),
       {v1, home, number("2.5"), yes, half},
       "parameter 3 of load takes a value of type integer [1, 3], not 5/2!"},
      {rational(0),
       {v1, home, two, two, half},
       "parameter 4 of load takes a value of type boolean, not 2!"},
      {rational(0),
       {v1, home, two, yes, number("1.5")},
       "parameter 5 of load takes a value of type float [0, 1], not 3/2!"},
      {rational(0),
       {v1, home, two, yes, half, home},
       "load takes 5 parameters, not 6!"},
      {rational(0),
       {},
       "Step load() at time 0: load takes 5 parameters, not 0!"},
      {rational(-1),
       {v1, home, two, yes, half},
       "Step load(v1, home, 2, true, 1/2) starts at time -1, before the "
       "problem starts!"},
  };
  std::ostringstream log;
  std::ostream* saved_stream = Log::stream_;
  const auto saved_level = Log::reporting_level_;
  Log::stream_ = &log;
  Log::reporting_level_ = DEBUG;
  for (const auto& c : cases) {
    // Emptied for each case, so that a message left by an earlier step cannot satisfy the search
    // below.
    log.str("");
    auto plan = std::make_shared<TimeTriggeredPlan>(env_);
    // The start is given twice, as the key in steps and inside the step itself, and the two must
    // agree. The duration 1 is the one load fixes, so it cannot be the cause of a refusal.
    plan->steps[c.start].push_back(std::make_shared<TimeTriggeredStep>(
        c.start, p->actions().at("load"), c.parameters, rational(1), nullptr,
        nullptr));
    const bool verdict = TTValidator(env_, p).check_validity(plan);
    EXPECT_EQ(verdict, c.logged == nullptr) << log.str();
    if (c.logged != nullptr)
      EXPECT_NE(log.str().find(c.logged), std::string::npos) << log.str();
  }

  // A step before the start would escape the problem's own conditions,
  // which hold from 0.
  auto q = parse(
      "fluent boolean safe := true;\n"
      "fluent boolean g := false;\n"
      "action risky() { duration := 1; [start] safe := false;"
      " [end] safe := true; [end] g := true; };\n"
      "[all] safe;\n"
      "[end] g;\n");
  // Both starts must fail, for different reasons. From 0, safe is false over (0, 1], inside the
  // interval of [all] safe. From -3, the step is over at -2 with safe true again and g set, so
  // only the check on the start time can refuse it.
  for (int start : {0, -3}) {
    auto plan = std::make_shared<TimeTriggeredPlan>(env_);
    plan->steps[rational(start)].push_back(std::make_shared<TimeTriggeredStep>(
        rational(start), q->actions().at("risky"), std::vector<Node*>{},
        rational(1), nullptr, nullptr));
    EXPECT_FALSE(TTValidator(env_, q).check_validity(plan)) << start;
  }
  // Put back only here because the validators of the second loop may still write to log, which is
  // destroyed at the end of the test.
  Log::stream_ = saved_stream;
  Log::reporting_level_ = saved_level;
}

TEST_F(Validation, RejectsWhatItCannotReplay) {
  auto p = parse(
      "fluent boolean a := false;\n"
      "process tick() { [all] a; };\n");
  // A process is refused when the validator is constructed, before there is a plan to look at.
  EXPECT_THROW(TTValidator(env_, p), InternalError);

  // An effect on a fluent whose argument has no value assigns nothing
  // that exists.
  auto u = parse(
      "type Obj;\n"
      "instance Obj o1;\n"
      "fluent Obj loc;\n"
      "fluent boolean at(Obj x);\n"
      "[start] at(o1) := false;\n"
      "action a() { duration := 1; [end] at(loc) := true; };\n");
  // The fluent loc gets no initial value, so at(loc) names no particular state variable when a
  // ends. The replay stops with an exception, because a false verdict would suggest that the plan
  // was at fault.
  try {
    valid(u, "0: a() [1]\n");
    ADD_FAILURE() << "an effect on at(loc) was accepted";
  } catch (const InvalidParameterError& e) {
    EXPECT_STREQ(e.what(),
                 "InvalidParameterError: Unable to simplify to a constant! "
                 "loc -> loc");
  }

  auto q = parse(
      "fluent integer [0, 10] x := 0;\n"
      "fluent integer [0, 10] y := 0;\n"
      "action put() { duration := 1; [end] x := 1; };\n");
  auto& ef = env_.expression_factory();
  auto action = q->actions().at("put");
  auto effect = std::make_shared<model::SimulatedEffectImpl>();
  effect->timing = ef.make_point_interval(ef.make_end_anchor());
  effect->fluents = {
      ef.make_fluent_reference(q->fluents().at("y"), std::vector<Node*>{})};
  // A simulated effect has to return one value for each entry of its fluents, in this case one for
  // y. The empty list breaks that rule on purpose.
  effect->function = [](const SearchState*, const auto&, const auto&) {
    return std::vector<Node*>{};
  };
  // The effect is added after parsing, to the action that q holds, so the plan parsed below
  // already runs into it.
  action->add_simulated_effect(effect);
  try {
    valid(q, "0: put() [1]\n");
    ADD_FAILURE() << "a short simulated effect was accepted";
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(),
                 "InternalError: A simulated effect returned 0 values for 1 "
                 "fluents");
  }
}

TEST(Rounding, HalvesGoUpAlsoBelowZero) {
  // Rounding behaves like the floor of x + 1/2, so halves go towards positive infinity and not
  // away from zero: -1.5 gives -1, while -1.7 becomes the floor of -1.2, which is -2. Whole
  // results print without a denominator, which lets plain digits serve as the expected text.
  const struct {
    const char* x;
    const char* round;
    const char* ceil;
  } cases[] = {
      {"2.5", "3", "3"},  {"2.49999", "2", "3"}, {"7", "7", "7"},
      {"2.1", "2", "3"},  {"-1.5", "-1", "-1"},  {"-1.7", "-2", "-1"},
      {"-2", "-2", "-2"}, {"-0.2", "0", "0"},
  };
  for (const auto& c : cases) {
    // The sign is cut off before parsing and applied by subtraction from 0, so
    // rational_from_string is given unsigned text only.
    rational x = rational_from_string(c.x[0] == '-' ? c.x + 1 : c.x);
    if (c.x[0] == '-') x = rational(0) - x;
    std::ostringstream r, e;
    r << round(x);
    e << ceil(x);
    EXPECT_EQ(r.str(), c.round) << c.x;
    EXPECT_EQ(e.str(), c.ceil) << c.x;
  }
  std::ostringstream a, b;
  // With five digits the value is rounded in units of 1/100000: 1.234565 is 123456.5 units and
  // goes up to 123457, while 1.234564 is 123456.4 units and goes down to 123456. The second result
  // prints in lowest terms, after dividing both parts by 32.
  a << round(rational_from_string("1.234565"), 5);
  b << round(rational_from_string("1.234564"), 5);
  EXPECT_EQ(a.str(), "123457/100000");
  EXPECT_EQ(b.str(), "3858/3125");  // 1.23456
}

}  // namespace
}  // namespace vesko::testing
