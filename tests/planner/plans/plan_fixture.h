/*
 * Gives each test a fresh environment with a few model objects, and helpers that make plan
 * arguments from them and text from a plan. Types, actions and expressions all come from that one
 * environment, so they can be combined freely in its plans.
 */
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/instance.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/user_type.h"
#include "planner/plans/plan.h"

namespace vesko {

// Model objects for plans: user type robot with instances r1 and a, actions
// a(), move(x: robot, y: rational) and b(x: integer, y: boolean).
class PlanTest : public ::testing::Test {
 protected:
  // The user type comes first because both instances and the first parameter of move are typed
  // with it.
  PlanTest() {
    auto& mf = *env.model_factory();
    robot = mf.make_user_type("robot");
    r1 = mf.make_instance("r1", robot);
    obj_a = mf.make_instance("a", robot);
    act_a = mf.make_action("a", {}, false, {}, {}, {});
    move = mf.make_action(
        "move", {}, false,
        {std::make_shared<model::ParameterImpl>("x", robot),
         std::make_shared<model::ParameterImpl>("y", mf.make_rational_type())},
        {}, {});
    act_b = mf.make_action(
        "b", {}, false,
        {std::make_shared<model::ParameterImpl>("x", mf.make_integer_type()),
         std::make_shared<model::ParameterImpl>("y", mf.make_boolean_type())},
        {}, {});
  }

  model::ExpressionFactory& ef() { return env.expression_factory(); }
  Node* ref(const std::shared_ptr<model::InstanceImpl>& i) {
    return ef().make_instance_reference(i);
  }
  Node* rat(const rational& r) { return ef().make_rational_constant(r); }

  // Calls the virtual print, so it works for each plan kind.
  static std::string text(const Plan& p) {
    std::ostringstream out;
    p.print(out);
    return out.str();
  }

  // Declared before the model objects, so it is built first and destroyed after them.
  Environment env;
  std::shared_ptr<model::UserTypeImpl> robot;
  std::shared_ptr<model::InstanceImpl> r1, obj_a;
  std::shared_ptr<model::ActionImpl> act_a, move, act_b;
};

}  // namespace vesko
