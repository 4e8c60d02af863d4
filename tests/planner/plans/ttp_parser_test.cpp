/*
 * Runs TTPParser on short texts and checks the plans it builds or the errors it throws. The
 * fixture holds one small problem; parse() sends a text through a fresh parser, and error_of()
 * turns a ParserError into its message so that faults can be compared as strings. Parameters are
 * compared as node pointers, which works because the tests and the parser take their nodes from
 * the same environment, where equal expressions are one node. Later tests print plans and read
 * them back, and feed the parser very long inputs.
 */
#include "planner/plans/ttp_parser.h"

#include <sstream>
#include <stdexcept>
#include <string>

#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/problem_instance.h"
#include "planner/plans/time_triggered_plan.h"
#include "tests/planner/plans/plan_fixture.h"

namespace vesko {
namespace {

// A problem of the fixture's objects, with noop() in place of a(), whose
// name the instance a takes.
class TTPParserTest : public PlanTest {
 protected:
  TTPParserTest() {
    auto& mf = *env.model_factory();
    noop = mf.make_action("noop", {}, false, {}, {}, {});
    // The error cases depend on what is left out here: c, r2 and r3 name nothing in this problem.
    problem = mf.make_problem_instance({noop, move, act_b}, {}, {}, {r1, obj_a},
                                       {robot}, {}, {}, {});
  }

  std::shared_ptr<TimeTriggeredPlan> parse(const std::string& text) {
    std::istringstream in(text);
    return TTPParser(env, problem).parse(in);
  }
  // The error text of reading `text`, or "" when it reads.
  std::string error_of(const std::string& text) {
    // Only ParserError is turned into text. The std::out_of_range of an oversized integer passes
    // through, so tests of that call parse() directly.
    try {
      parse(text);
    } catch (const ParserError& e) {
      return e.what();
    }
    return "";
  }

  std::shared_ptr<model::ActionImpl> noop;
  std::shared_ptr<model::ProblemInstanceImpl> problem;
};

TEST_F(TTPParserTest, EmptyAndCommentInputs) {
  for (const char* text : {"", "\n\n", "; a plan\n  ;\n\t\n", " ; x\r\n"})
    EXPECT_EQ(parse(text)->size(), 0u) << text;
}

TEST_F(TTPParserTest, ReadsSteps) {
  auto plan = parse(
      "; header\n"
      "0: noop() [0]\n"
      "1.5 : r1.move(a,3/2) [ 2 ]\r\n"
      "1.5:move(r1, 3.0)[1/3]\n"
      "0010:b(0, true)[1]\n"
      "7:b(42,false)[1]\n"
      "8: noop() \r\n");
  ASSERT_EQ(plan->size(), 6u);
  // Read as octal, 0010 would be 8 and would join the noop() step there.
  EXPECT_EQ(plan->steps.count(10), 1u);  // decimal digits
  const auto& first = plan->steps.at(0).front();
  EXPECT_EQ(first->action, noop);
  EXPECT_TRUE(first->parameters.empty());
  // "[0]" is a given duration of zero. The value alone can't tell it from a missing bracket, which
  // also leaves duration at 0, so has_duration must be checked too.
  EXPECT_TRUE(first->has_duration);
  EXPECT_EQ(first->duration, 0);
  EXPECT_EQ(first->post_condition, nullptr);
  EXPECT_EQ(first->instance, nullptr);

  // Step times are exact rationals, so the text 1.5 is found under the key 3/2, and both lines
  // that start at 1.5 share that entry.
  const auto& at15 = plan->steps.at(rational(3, 2));
  ASSERT_EQ(at15.size(), 2u);  // in line order
  EXPECT_EQ(at15[0]->instance, r1);
  EXPECT_EQ(at15[0]->action, move);
  EXPECT_EQ(at15[0]->parameters,
            (std::vector<Node*>{ref(obj_a), rat(rational(3, 2))}));
  EXPECT_EQ(at15[0]->duration, 2);
  // Without the "r1." prefix there is no instance, and r1 is an ordinary first parameter. Both
  // spellings give move two parameters.
  EXPECT_EQ(at15[1]->instance, nullptr);
  EXPECT_EQ(at15[1]->parameters, (std::vector<Node*>{ref(r1), rat(3)}));
  EXPECT_EQ(at15[1]->duration, rational(1, 3));
  ASSERT_EQ(plan->steps.count(7), 1u);
  EXPECT_EQ(plan->steps.at(7).front()->parameters,
            (std::vector<Node*>{ef().make_integer_constant(42),
                                ef().make_boolean_constant(false)}));
  // A line without a bracket is a step without a duration.
  const auto& last = plan->steps.at(8).front();
  EXPECT_FALSE(last->has_duration);
  EXPECT_EQ(last->duration, 0);
}

TEST_F(TTPParserTest, Errors) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {";\n;\n;\n0: noop() [1] ; late comment\n", "ParserError: at line 4"},
      {"0: noop() [ ]\n", "ParserError: at line 1"},
      {"0: noop( ) [1]\n", "ParserError: at line 1"},
      {"0: move( r1,1.0) [1]\n", "ParserError: at line 1"},
      {"\n1e3: noop() [1]\n", "ParserError: at line 2"},
      {"0: r2.move(a, 1.0) [1]\n", "ParserError: Object not found at line 1"},
      {"0: noop() [1]\n0: c() [1]\n",
       "ParserError: Action not found at line 2"},
      {"0: move(r3, 1.0) [1]\n",
       "ParserError: Parameter not correct: r3 at line 1"},
      {"0: move(r1, 1/) [1]\n",
       "ParserError: Action parameters not correct at line 1"},
      {"0: b(1, truex) [1]\n",
       "ParserError: Action parameters not correct at line 1"},
      {"0: b(1, 2a) [1]\n",
       "ParserError: Action parameters not correct at line 1"},
      {"0: move(r1) [1]\n",
       "ParserError: Wrong number of parameters at line 1"},
      {"0: noop(r1) [1]\n",
       "ParserError: Wrong number of parameters at line 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

TEST_F(TTPParserTest, IntegerBeyond32Bits) {
  // 2147483648 is 2^31, one more than a 32-bit int holds. The error is the standard library's own,
  // without a line number, and the value one lower still reads.
  try {
    parse("0: b(2147483648, true) [1]\n");
    FAIL() << "no error";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "stoi");
  }
  EXPECT_EQ(parse("0: b(2147483647, true) [1]\n")->size(), 1u);
}

TEST_F(TTPParserTest, ActionOfAUserTypeSortingFirst) {
  auto& mf = *env.model_factory();
  auto zeta = mf.make_user_type("zeta");
  auto alpha = mf.make_user_type("alpha");
  auto go_z = mf.make_action("go", {"zeta"}, false, {}, {}, {});
  auto go_a = mf.make_action("go", {"alpha"}, false, {}, {}, {});
  zeta->add_action(go_z);
  alpha->add_action(go_a);
  // The problem lists no actions of its own, so go can only come from a type. zeta is both created
  // and listed before alpha, so a lookup in either order would return go_z.
  auto p = mf.make_problem_instance({}, {}, {}, {r1}, {zeta, alpha, robot}, {},
                                    {}, {});
  std::istringstream in("0: r1.go() [1]\n");
  auto plan = TTPParser(env, p).parse(in);
  EXPECT_EQ(plan->steps.at(0).front()->action, go_a);
}

TEST_F(TTPParserTest, PrintedPlansReadBack) {
  auto plan = std::make_shared<TimeTriggeredPlan>(env);
  auto add = [&](rational t, std::shared_ptr<model::ActionImpl> a,
                 std::vector<Node*> ps, rational d,
                 std::shared_ptr<model::InstanceImpl> obj) {
    // The time goes in twice, as the map key and inside the step, and the two must agree.
    plan->steps[t].push_back(
        std::make_shared<TimeTriggeredStep>(t, a, ps, d, nullptr, obj));
  };
  add(0, noop, {}, 0, nullptr);
  add(rational(1, 3), move, {ref(obj_a), rat(rational(7, 4))}, 2, r1);
  add(rational(1, 3), act_b,
      {ef().make_integer_constant(0), ef().make_boolean_constant(true)},
      rational(5, 2), nullptr);
  add(12, move, {ref(r1), rat(4)}, rational(1, 7), nullptr);
  // add() always passes a duration, so this step is made directly with the constructor that takes
  // none. Its missing duration must survive printing and reading.
  plan->steps[12].push_back(std::make_shared<TimeTriggeredStep>(
      12, noop, std::vector<Node*>{}, nullptr, nullptr));
  // Exact fractions are needed for the two printed texts to match, since 1/3 has no finite
  // decimal. The rounded output further down is therefore checked only for its number of steps.
  env.configuration().set_value("rational-precision", true);
  std::ostringstream out;
  plan->print(out);
  std::istringstream in(out.str());
  auto back = TTPParser(env, problem).parse(in);
  std::ostringstream again;
  back->print(again);
  EXPECT_EQ(again.str(), out.str());
  EXPECT_FALSE(back->steps.at(12).back()->has_duration);
  // Plain decimals of the rounded format read back as well.
  env.configuration().set_value("rational-precision", false);
  std::ostringstream rounded;
  back->print(rounded);
  std::istringstream in2(rounded.str());
  EXPECT_EQ(TTPParser(env, problem).parse(in2)->size(), 5u);
}

TEST_F(TTPParserTest, LongInputs) {
  // 10^5 step lines.
  std::string text;
  for (int i = 0; i < 100000; ++i)
    text +=
        std::to_string(i) + ": r1.move(a, " + std::to_string(i) + ".5) [1]\n";
  auto plan = parse(text);
  EXPECT_EQ(plan->size(), 100000u);
  EXPECT_EQ(plan->steps.rbegin()->first, 99999);

  // Lines of 100,000 characters and more: rejected with the line number.
  std::string params;
  // Every name here is a known object, so the lookups succeed and only the count of 50,000
  // parameters is wrong.
  for (int i = 0; i < 50000; ++i) params += i ? ",a" : "a";
  EXPECT_EQ(error_of("\n0: move(" + params + ") [1]\n"),
            "ParserError: Wrong number of parameters at line 2");
  EXPECT_THROW(parse("0: b(" + std::string(100000, '1') + ", true) [1]\n"),
               std::out_of_range);
  // The message goes on to repeat the long name, so only its fixed first 35 characters are
  // compared.
  EXPECT_EQ(error_of("0: move(" + std::string(100000, 'x') + ", 1.0) [1]\n")
                .substr(0, 35),
            "ParserError: Parameter not correct:");
  // The stray x comes after the long run of spaces, so the line can be refused only once the whole
  // run has been passed.
  EXPECT_EQ(error_of("0: noop() [1]" + std::string(100000, ' ') + "x\n"),
            "ParserError: at line 1");
  // Unlike an integer parameter, a duration isn't limited to the range of int: 10,000 digits are
  // kept exactly.
  auto padded =
      parse(std::string(100000, ' ') + "\n" + "1" + std::string(100000, ' ') +
            ": noop() [" + std::string(10000, '2') + "]\n");
  ASSERT_EQ(padded->size(), 1u);
  EXPECT_EQ(padded->steps.at(1).front()->duration,
            rational(integer(std::string(10000, '2'))));
}

}  // namespace
}  // namespace vesko
