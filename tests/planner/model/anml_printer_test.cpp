/*
 * Builds small planning models through the factories and compares the text that operator<< writes
 * for them with the expected ANML. Both tests share a fixture whose environment supplies the
 * factories and whose text() helper turns a streamable object into a string. The first test fixes
 * the order and spacing of the sections of a problem, the second the form of single declarations.
 * Most checks compare whole strings, so a changed blank line or separator in the printer fails
 * here.
 */
#include "planner/model/anml_printer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "planner/model/action.h"
#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/expression_factory.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"

namespace vesko::model {
namespace {

class AnmlPrinter : public testing::Test {
 protected:
  // Overload resolution for << uses the static type T, so the pointer type passed in decides which
  // printer runs.
  template <class T>
  std::string text(const T& object) {
    std::ostringstream out;
    out << object;
    return out.str();
  }

  // Must stay ahead of the two references: members are initialised in declaration order, and both
  // references are taken from env.
  Environment env;
  ModelFactory& mf = *env.model_factory();
  ExpressionFactory& ef = env.expression_factory();
};

TEST_F(AnmlPrinter, WholeProblem) {
  auto robot = mf.make_user_type("Robot");
  auto c = mf.make_constant(
      "c", mf.make_integer_type(), {}, {},
      {{"", std::make_shared<FunctionValueImpl>(ef.make_integer_constant(5))}});
  auto f = mf.make_fluent("f", mf.make_boolean_type(), {},
                          {std::make_shared<ParameterImpl>("r", robot)});
  auto a = mf.make_action("a", {}, false, {}, {}, {});
  auto r1 = mf.make_instance("r1", robot);
  // The arguments run actions, fluents, constants, instances, types, but the text runs constants,
  // fluents, types, actions, instances and last the constant values.
  auto p = mf.make_problem_instance({a}, {f}, {c}, {r1}, {robot}, {}, {}, {});
  EXPECT_EQ(text(p),
            "constant integer c;\n"
            "\n"
            "fluent boolean f(Robot r);\n"
            "\n"
            "type Robot;\n"
            "\n"
            "action a() {\n"
            "};\n"
            "\n"
            "instance Robot r1;\n"
            "\n"
            "c := 5;\n");

  Node* goal = ef.make_temporal_expression(
      ef.make_point_interval(ef.make_end_anchor()),
      ef.make_fluent_reference(f, {ef.make_instance_reference(r1)}));
  auto with_goal = mf.make_problem_instance({}, {}, {}, {}, {}, {goal}, {}, {});
  // Two newlines precede a goal even when nothing else is printed, while the problem holding just
  // an action starts directly with it.
  EXPECT_EQ(text(with_goal), "\n\n[end] f(r1);\n");
  EXPECT_EQ(text(mf.make_problem_instance({a}, {}, {}, {}, {}, {}, {}, {})),
            "action a() {\n};\n\n");
}

TEST_F(AnmlPrinter, Declarations) {
  auto t = mf.make_user_type("T");
  t->add_base_type(mf.make_user_type("B"));
  EXPECT_EQ(text(t), "type T < B;");

  auto robot = mf.make_user_type("Robot");
  auto k = mf.make_constant("k", mf.make_integer_type(), {}, {}, {});
  // The key is what gets printed before the dot: 3 stored under "r1" becomes "r1.k := 3;". No
  // instance of that name is created in this test.
  k->set_value(
      "r1", std::make_shared<FunctionValueImpl>(ef.make_integer_constant(3)));
  robot->add_constant(k);
  EXPECT_EQ(text(robot),
            "type Robot with {\nconstant integer k;\n};\nr1.k := 3;\n");

  // A parametric constant writes its default as "(*)" and short tuples
  // with a trailing "*".
  auto ix = mf.make_instance("x", robot);
  auto iy = mf.make_instance("y", robot);
  auto x = ef.make_instance_reference(ix);
  auto y = ef.make_instance_reference(iy);
  auto fv = std::make_shared<FunctionValueImpl>();
  fv->add_assignment({x}, ef.make_integer_constant(1));
  auto d = mf.make_constant("d", mf.make_integer_type(), {},
                            {std::make_shared<ParameterImpl>("p", robot),
                             std::make_shared<ParameterImpl>("q", robot)},
                            {{"", fv}});
  auto scope = std::make_shared<UserTypeImpl>(env, "S", false);
  scope->add_constant(d);
  EXPECT_EQ(text(scope),
            "type S with {\nconstant integer d(Robot p, Robot q);\n};\n"
            "d(x, *) := 1;\n");
  // The constant d shares fv, so assignments added after the first print show up when the same
  // scope is printed again.
  fv->add_assignment({x, y}, ef.make_integer_constant(2));
  fv->default_value(ef.make_integer_constant(0));
  const std::string all = text(scope);
  // The value lines are searched for separately, which leaves their order open.
  EXPECT_NE(all.find("d(x, y) := 2;\n"), std::string::npos) << all;
  EXPECT_NE(all.find("d(*) := 0;\n"), std::string::npos) << all;

  // A function value with neither default nor assignments produces no ":=" line, just the
  // declaration.
  auto no_value =
      mf.make_constant("n", mf.make_integer_type(), {}, {},
                       {{"", std::make_shared<FunctionValueImpl>()}});
  auto holder = std::make_shared<UserTypeImpl>(env, "H", false);
  holder->add_constant(no_value);
  EXPECT_EQ(text(holder), "type H with {\nconstant integer n;\n};\n");

  auto p = std::make_shared<ParameterImpl>("r", robot);
  auto q = std::make_shared<ParameterImpl>("n", mf.make_integer_type(0, 3));
  auto f = mf.make_fluent("at", mf.make_boolean_type(), {}, {p, q});
  EXPECT_EQ(text(f), "at(Robot r, integer [0, 3] n)");
  // Without parameters the parentheses disappear too: "g", not "g()".
  EXPECT_EQ(text(mf.make_fluent("g", mf.make_boolean_type(), {}, {})), "g");
  Node* e = ef.make_assign(
      ef.make_fluent_reference(
          f, {ef.make_parameter_reference(p), ef.make_integer_constant(1)}),
      ef.make_boolean_constant(true));
  auto act = mf.make_action("move", {}, false, {p}, {e}, {});
  EXPECT_EQ(text(act), "action move(Robot r) {\n(at(r, 1) := true);\n};");

  EXPECT_EQ(text(MINIMIZE_MAKESPAN), "MINIMIZE_MAKESPAN");
  EXPECT_EQ(text(MAXIMIZE_EXPRESSION_ON_FINAL_VALUE),
            "MAXIMIZE_EXPRESSION_ON_FINAL_VALUE");
  // The cast forces in a number instead of a named metric, and printing it must neither throw nor
  // fall back to the digits.
  EXPECT_EQ(text(static_cast<MetricKind>(9)), "");
  // The explicit conversion makes T the base pointer type; the bounds in the result show that the
  // derived type's text is still reached.
  EXPECT_EQ(text(std::shared_ptr<TypeBase>(mf.make_integer_type(0, 3))),
            "integer [0, 3]");
}

}  // namespace
}  // namespace vesko::model
