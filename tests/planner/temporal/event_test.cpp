/*
 * Builds events by hand from small expression trees and checks what they derive from their
 * constructor arguments: the printed form, whether a condition is durative or open at either end,
 * and the set of fluents involved. The fixture supplies one environment with two boolean fluents
 * and an action. The tests wrap a body in an interval with over() and hand the result to an event,
 * along with a kind and sometimes a simulated effect.
 */
#include "planner/temporal/event.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_free_vars.h"
#include "planner/model/model_factory.h"
#include "planner/model/simulated_effect.h"

namespace vesko::tp {
namespace {

// gtest constructs a new fixture for each test, so nodes and fluents made in one test never reach
// another.
class EventTest : public ::testing::Test {
 protected:
  EventTest() : f_(env_.expression_factory()), walker_(env_) {
    auto& mf = *env_.model_factory();
    auto boolean = mf.make_boolean_type();
    fx_ = mf.make_fluent("x", boolean, {}, {});
    fy_ = mf.make_fluent("y", boolean, {}, {});
    x_ = f_.make_fluent_reference(fx_, {});
    y_ = f_.make_fluent_reference(fy_, {});
    action_ = mf.make_action("a", {}, false, {}, {}, {});
    start_ = f_.make_start_anchor();
    end_ = f_.make_end_anchor();
  }

  std::string print(const Event& e) {
    std::ostringstream os;
    os << e;
    return os.str();
  }
  Node* over(Node* interval, Node* body) {
    return f_.make_temporal_expression(interval, body);
  }

  // Must stay declared ahead of f_ and walker_: members are initialised in declaration order, and
  // both are obtained from env_.
  Environment env_;
  model::ExpressionFactory& f_;
  model::ExpressionFreeVars walker_;
  std::shared_ptr<model::FluentImpl> fx_, fy_;
  Node* x_;
  Node* y_;
  Node* start_;
  Node* end_;
  std::shared_ptr<model::ActionImpl> action_;
};

TEST_F(EventTest, PrintsKindExpressionActionAndOpening) {
  Node* cond = over(f_.make_closed_interval(start_, end_), x_);
  Event opening(EventKind::CONDITION, cond, action_, nullptr, 3, true, nullptr);
  Event closing(EventKind::CONDITION, cond, action_, nullptr, 4, false,
                &opening);
  // The expected condition text comes from print_expression, so the checks below pin what
  // surrounds the expression, not its own notation.
  std::ostringstream body;
  body << print_expression(cond);

  EXPECT_EQ(print(Event()), "(START_PLAN)");
  // Only the event built with true as its sixth argument ends in ", start"; the closing one prints
  // the same condition and action without it.
  EXPECT_EQ(print(opening), "(CONDITION, " + body.str() + ", a, start)");
  EXPECT_EQ(print(closing), "(CONDITION, " + body.str() + ", a)");
  EXPECT_EQ(closing.start_time_point(), &opening);
  EXPECT_EQ(print(Event(EventKind::END_ACTION, nullptr, action_, nullptr, 0,
                        false, nullptr)),
            "(END_ACTION, a)");
  auto sim = std::make_shared<model::SimulatedEffectImpl>();
  EXPECT_EQ(print(Event(EventKind::SIMULATED_EFFECT, nullptr, action_, sim, 1,
                        false, nullptr)),
            "(, a)");
}

TEST_F(EventTest, ConditionTestsReadTheInterval) {
  // The last two rows reuse the open interval that yields true three times for a condition. With
  // another kind all three answers are false, so the interval alone does not decide.
  const struct {
    const char* name;
    EventKind kind;
    Node* interval;
    bool durative, left_open, right_open;
  } cases[] = {
      {"point", EventKind::CONDITION, f_.make_point_interval(start_), false,
       false, false},
      {"closed", EventKind::CONDITION, f_.make_closed_interval(start_, end_),
       true, false, false},
      {"left-open", EventKind::CONDITION,
       f_.make_left_open_interval(start_, end_), true, true, false},
      {"right-open", EventKind::CONDITION,
       f_.make_right_open_interval(start_, end_), true, false, true},
      {"open", EventKind::CONDITION, f_.make_open_interval(start_, end_), true,
       true, true},
      {"effect", EventKind::EFFECT, f_.make_open_interval(start_, end_), false,
       false, false},
      {"start", EventKind::START_ACTION, f_.make_open_interval(start_, end_),
       false, false, false},
  };
  for (const auto& c : cases) {
    Event e(c.kind, over(c.interval, x_), action_, nullptr, 1, false, nullptr);
    EXPECT_EQ(e.is_durative_condition(f_), c.durative) << c.name;
    EXPECT_EQ(e.is_left_open_condition(f_), c.left_open) << c.name;
    EXPECT_EQ(e.is_right_open_condition(f_), c.right_open) << c.name;
  }
  // A default event is given no interval at all, and the three queries must still answer false.
  Event plan_start;
  EXPECT_FALSE(plan_start.is_durative_condition(f_));
  EXPECT_FALSE(plan_start.is_left_open_condition(f_));
  EXPECT_FALSE(plan_start.is_right_open_condition(f_));
}

TEST_F(EventTest, FluentsOfExpressionAndSimulatedEffect) {
  Node* at = f_.make_point_interval(start_);
  Event both(
      EventKind::EFFECT,
      over(at, f_.make_and({f_.make_assign(x_, y_), f_.make_assign(y_, x_)})),
      action_, nullptr, 1, false, nullptr);
  // Sets of Node pointers are compared, so the result must hold the very nodes x_ and y_. Each
  // occurs twice in the body, as target and as value, yet appears once.
  EXPECT_EQ(both.fluent(f_, walker_), (std::set<Node*>{x_, y_}));

  Event none(EventKind::CONDITION, over(at, f_.make_boolean_constant(true)),
             action_, nullptr, 1, false, nullptr);
  EXPECT_TRUE(none.fluent(f_, walker_).empty());

  // The simulated effect's fluents are taken as they are listed.
  auto sim = std::make_shared<model::SimulatedEffectImpl>();
  sim->timing = at;
  sim->fluents = {y_, y_};
  Event simulated(EventKind::SIMULATED_EFFECT, nullptr, action_, sim, 2, false,
                  nullptr);
  EXPECT_EQ(simulated.fluent(f_, walker_), (std::set<Node*>{y_}));

  // Expression and simulated effect are both present: x_ comes from the assignment, y_ from sim,
  // and the result is their union even though the kind is EFFECT.
  Event carried(EventKind::EFFECT, over(at, f_.make_assign(x_, x_)), action_,
                sim, 3, false, nullptr);
  EXPECT_EQ(carried.fluent(f_, walker_), (std::set<Node*>{x_, y_}));
}

}  // namespace
}  // namespace vesko::tp
