/*
 * Drives the compiler that turns a fluent holding an instance into a Boolean fluent with one more
 * parameter, so that pos := kitchen becomes one assignment per room, true for kitchen alone. A
 * small room problem feeds most tests: they compare the compiled expressions as text, match the
 * messages for refused input, and carry plans back to the input problem. Plans are built from the
 * compiled problem's actions and fluents, so output_problem is called before a plan is made.
 */
#include "planner/compilers/usertype_fluents_compiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "planner/model/action.h"
#include "planner/model/fluent.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/plans/partial_order_temporal_plan.h"
#include "planner/plans/time_triggered_plan.h"
#include "tests/planner/compilers/compiler_fixture.h"

namespace vesko::testing {
namespace {

using model::UserTypeFluentsCompiler;

// The closet box has a subtype of Room, so it must turn up among the values of pos and loc. loc
// already has a parameter, which shows the value going after it; count holds a number and must
// stay as it is. The last statement has the instance on the left, so both orders of a comparison
// are covered.
const char* kRooms =
    "type Room; type Closet < Room; type Robot;\n"
    "instance Room hall, kitchen; instance Closet box; instance Robot r1;\n"
    "fluent Room pos;\n"
    "fluent Room loc(Robot r);\n"
    "fluent integer count;\n"
    "action go() { [start] pos == hall; [end] pos := kitchen;\n"
    "              [end] loc(r1) := box; [end] count := count + 1; };\n"
    "[start] pos := hall;\n"
    "[end] kitchen == pos;\n";

class UserTypeFluents : public CompilerTest {
 protected:
  // Sorting makes the comparison independent of the order in which the scope lists its
  // expressions. The expected lists must be sorted too, which puts [end] before [start].
  std::vector<std::string> texts(const model::ExpressionScope& scope) {
    std::vector<std::string> out;
    for (Node* e : scope.expressions()) out.push_back(text(e));
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(UserTypeFluents, AssignmentsAndComparisonsBecomeConjunctions) {
  auto p = anml(kRooms);
  UserTypeFluentsCompiler compiler(p);
  auto out = compiler.output_problem();
  auto pos = out->fluents().at("pos");
  ASSERT_EQ(pos->parameters().size(), 1u);
  EXPECT_EQ(pos->parameters()[0]->name(), "ut");
  EXPECT_TRUE(pos->type()->is_boolean());
  // A fluent that holds no instance is carried over as the same object, not as an equal copy.
  EXPECT_EQ(out->fluents().at("count"), p->fluents().at("count"));
  // The value type's instances include the subtype's, in name order.
  EXPECT_EQ(texts(*out->actions().at("go")),
            (std::vector<std::string>{
                "[end] (count := (count + 1))",
                "[end] (loc(r1, box) := true)",
                "[end] (loc(r1, hall) := false)",
                "[end] (loc(r1, kitchen) := false)",
                "[end] (pos(box) := false)",
                "[end] (pos(hall) := false)",
                "[end] (pos(kitchen) := true)",
                "[start] ((pos(box) == false) and (pos(hall) == true) and "
                "(pos(kitchen) == false))",
            }));
  EXPECT_EQ(texts(*out),
            (std::vector<std::string>{
                "[end] ((pos(box) == false) and (pos(hall) == false) and "
                "(pos(kitchen) == true))",
                "[start] (pos(box) := false)",
                "[start] (pos(hall) := true)",
                "[start] (pos(kitchen) := false)",
            }));
}

TEST_F(UserTypeFluents, Errors) {
  // Expansion needs a known instance in each place: the cases break this with an action parameter,
  // an assignment from another fluent, a fluent used as an argument, and a comparison of two
  // fluents.
  const struct {
    const char* problem;
    std::string error;
  } cases[] = {
      {"type R; instance R a; fluent R pos; action go(R x) {};",
       "InternalError: UserTypeFluentsCompiler transformer only works with "
       "ground actions!"},
      {"type R; instance R a; fluent R pos; fluent R other;\n"
       "action go() { [end] pos := other; };",
       "InternalError: The UserTypeFluentsSubstituter supports only constant "
       "value as right-value assignment!"},
      {"type R; instance R a; fluent boolean b(R r); fluent R pos;\n"
       "action go() { [end] b(pos) := true; };",
       "InternalError: The UserTypeFluentsSubstituter works only with fluents "
       "with constant parameters!"},
      {"type R; instance R a; fluent R pos; fluent R other;\n"
       "[end] pos == other;",
       "InternalError: The fluent other holds instances and can only be "
       "assigned or compared with an instance: [end] (pos == other)"},
  };
  for (const auto& c : cases) {
    // Construction and output_problem both run inside the lambda below, so the message is matched
    // whichever of them throws.
    auto p = anml(c.problem);
    EXPECT_EQ(error_text([&] { UserTypeFluentsCompiler(p).output_problem(); }),
              c.error)
        << c.problem;
  }
  auto p = anml(kRooms);
  UserTypeFluentsCompiler compiler(p);
  // The three-argument overloads refuse outright, while the overload for whole plans is the one
  // that works in the next test.
  EXPECT_EQ(error_text([&] { compiler.map_back(nullptr, nullptr, {}); }),
            "InternalError: Not supported!");
  EXPECT_EQ(error_text([&] { compiler.map_forward(nullptr, nullptr, {}); }),
            "InternalError: Not supported!");
}

TEST_F(UserTypeFluents, PlansMapBack) {
  auto p = anml(kRooms);
  UserTypeFluentsCompiler compiler(p);
  auto out = compiler.output_problem();
  // Instances are looked up in the input problem, but the Boolean pos comes from the compiled one.
  auto obj = [&](const std::string& n) {
    return ef.make_instance_reference(p->instances().at(n));
  };
  auto pos = [&](const std::string& room) {
    return ef.make_fluent_reference(out->fluents().at("pos"), {obj(room)});
  };
  Node* count =
      ef.make_equals(ef.make_fluent_reference(p->fluents().at("count"), {}),
                     ef.make_integer_constant(integer(3)));
  auto plan = std::make_shared<TimeTriggeredPlan>(env);
  // The condition lists hall as false and kitchen as true and leaves box out. Mapping back drops
  // the false entry, turns the true one into pos == kitchen and passes count == 3 through.
  plan->steps[rational(1)].push_back(std::make_shared<TimeTriggeredStep>(
      rational(1), out->actions().at("go"), std::vector<Node*>{},
      ef.make_and(
          {ef.make_equals(pos("hall"), ef.make_boolean_constant(false)),
           ef.make_equals(pos("kitchen"), ef.make_boolean_constant(true)),
           count}),
      nullptr));
  auto back =
      std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler.map_back(plan));
  ASSERT_NE(back, nullptr);
  const auto& s = *back->steps.at(rational(1))[0];
  EXPECT_EQ(s.action, p->actions().at("go"));
  // go declares no duration, yet the mapped step carries an explicit one of zero.
  EXPECT_TRUE(s.has_duration);
  EXPECT_EQ(s.duration, rational(0));
  EXPECT_EQ(text(s.post_condition), "((pos == kitchen) and (count == 3))");
  // An operand whose first operand has operands names a fluent there.
  plan->steps[rational(1)][0]->post_condition = ef.make_and(
      count, ef.make_lt(ef.make_plus(ef.make_integer_constant(integer(1)),
                                     count->child(0)),
                        ef.make_integer_constant(integer(5))));
  EXPECT_EQ(error_text([&] { compiler.map_back(plan); }),
            "InvalidParameterError: A fluent reference was expected");
  auto pot = std::make_shared<POTPlan>(env);
  pot->add_step(rational(0), out->actions().at("go"), {}, rational(1), nullptr,
                nullptr);
  EXPECT_EQ(compiler.map_back(pot)->size(), 1u);
  // The cast picks the whole-plan overload; a null plan matches neither plan kind and ends in the
  // error for unknown kinds.
  EXPECT_EQ(error_text([&] { compiler.map_back(std::shared_ptr<Plan>()); }),
            "InternalError: Unknown plan kind to be converted by the usertype "
            "fluents compiler");
}

}  // namespace
}  // namespace vesko::testing
