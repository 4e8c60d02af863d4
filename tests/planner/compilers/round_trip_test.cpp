// Random plans mapped forward and back (and back and forward) through the
// grounder, the flattener and the temporal-uncertainty compiler come back
// as they were.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "planner/compilers/flattener.h"
#include "planner/compilers/grounder.h"
#include "planner/compilers/temporal_uncertainty_compiler.h"
#include "planner/model/action.h"
#include "planner/model/instance.h"
#include "planner/model/parameter.h"
#include "planner/model/user_type.h"
#include "planner/parsers/pddlparser.h"
#include "planner/plans/time_triggered_plan.h"
#include "tests/planner/compilers/compiler_fixture.h"

namespace vesko::testing {
namespace {

namespace fs = std::filesystem;
using Plan_ = std::shared_ptr<TimeTriggeredPlan>;

// Steps as text, in plan order: time, action, parameters, duration.
std::vector<std::string> steps_of(const TimeTriggeredPlan& plan) {
  // Actions, parameters and instances are printed as addresses, so two plans agree only if they
  // refer to the very same objects; equal names are not enough. The word "no" keeps a step without
  // a duration distinct from one whose duration happens to print the same.
  std::vector<std::string> out;
  for (const auto& [time, list] : plan.steps)
    for (const auto& s : list) {
      std::ostringstream line;
      line << time << " " << s->action.get() << " " << s->action->name() << "(";
      for (Node* p : s->parameters) line << p << " ";
      line << ") " << (s->has_duration ? "" : "no ") << "duration "
           << s->duration << " instance " << s->instance.get();
      out.push_back(line.str());
    }
  return out;
}

// Start times are drawn from 0 to 6, so in a longer plan several steps share a time and their
// order within that time is compared as well. Durations run from 0 to 4, which includes zero.
void add(const Plan_& plan, std::mt19937& rng,
         std::shared_ptr<model::ActionImpl> action, std::vector<Node*> params,
         bool duration, std::shared_ptr<model::InstanceImpl> instance = {}) {
  rational start(static_cast<int>(rng() % 7));
  plan->steps[start].push_back(
      duration ? std::make_shared<TimeTriggeredStep>(
                     start, action, params,
                     rational(static_cast<int>(rng() % 5)), nullptr, instance)
               : std::make_shared<TimeTriggeredStep>(start, action, params,
                                                     nullptr, instance));
}

TEST(RoundTrips, GrounderOnSharedInstances) {
  // The seed fixes the sequence of draws, but directory iteration has no specified order, so which
  // draws fall to which problem may differ between systems.
  std::mt19937 rng(7);
  int checked = 0;
  for (const auto& d :
       fs::directory_iterator(fs::path(VESKO_SHARED_DATA) / "pddl")) {
    const fs::path instance = d.path() / "instance-1.pddl";
    // Directories without a first instance are skipped; the count at the end keeps the test from
    // passing when hardly any problem was found.
    if (!fs::exists(instance)) continue;
    SCOPED_TRACE(instance.string());
    Environment env;
    // Set before the parser is created from this environment.
    env.configuration().set_value("pddl", true);
    std::ifstream dom(d.path() / "domain.pddl"), ins(instance);
    std::stringstream text;
    // The parser reads one stream, with the domain ahead of the instance that refers to it.
    text << dom.rdbuf() << ins.rdbuf();
    auto p = PddlParser(env).parse(text);
    model::Grounder grounder(p, false, true);
    auto out = grounder.output_problem();
    std::vector<std::shared_ptr<model::ActionImpl>> ground;
    for (const auto& [n, a] : out->actions()) ground.push_back(a);
    ASSERT_FALSE(ground.empty());
    auto lifted = std::make_shared<TimeTriggeredPlan>(env);
    auto flat = std::make_shared<TimeTriggeredPlan>(env);
    // Builds a lifted and a ground plan from the same choice of ground actions. Where k is a
    // multiple of 3 the step gets no duration, which is 10 of the 30 steps.
    for (int k = 0; k < 30; ++k) {
      auto g = ground[rng() % ground.size()];
      const auto& [action, values] = grounder.ground_to_lifted_action().at(g);
      add(lifted, rng, action, values, k % 3 != 0);
      add(flat, rng, g, {}, k % 3 != 0);
    }
    // Going round from both ends shows more than one direction would: neither two lifted steps nor
    // two ground actions that were drawn can have been merged into one.
    EXPECT_EQ(steps_of(*std::dynamic_pointer_cast<TimeTriggeredPlan>(
                  grounder.map_back(grounder.map_forward(lifted)))),
              steps_of(*lifted));
    EXPECT_EQ(steps_of(*grounder.map_forward(
                  std::dynamic_pointer_cast<TimeTriggeredPlan>(
                      grounder.map_back(flat)))),
              steps_of(*flat));
    ++checked;
  }
  EXPECT_GE(checked, 9);
}

class RoundTripFixtures : public CompilerTest {};

TEST_F(RoundTripFixtures, FlattenerAndUncertainty) {
  std::mt19937 rng(11);
  // move is declared inside Robot, so its steps must name the robot that performs them, while go
  // stands outside any type. Robots are places too, so r1 and r2 are valid values for x.
  auto scoped = anml(
      "type Place; type Robot < Place with {\n"
      "  fluent integer pos;\n"
      "  action move(Place x, float s) { duration := 2; [end] pos := 1; };\n"
      "};\n"
      "instance Robot r1, r2; instance Place p;\n"
      "action go(Robot r) { duration := 1; };\n");
  model::Flattener flattener(scoped);
  auto flat = flattener.output_problem();
  auto move = scoped->user_types().at("Robot")->actions().at("move");
  auto go = scoped->actions().at("go");
  auto obj = [&](const std::string& n) {
    return ef.make_instance_reference(scoped->instances().at(n));
  };
  std::vector<std::string> places{"r1", "r2", "p"};
  auto plan = std::make_shared<TimeTriggeredPlan>(env);
  // Even steps call move, on r1 when k is a multiple of 4 and otherwise on r2. Odd steps call go,
  // which carries its robot as an ordinary parameter and has no instance.
  for (int k = 0; k < 20; ++k) {
    if (k % 2 == 0)
      add(plan, rng, move,
          {obj(places[rng() % 3]), ef.make_rational_constant(rational(k))},
          true, scoped->instances().at(k % 4 == 0 ? "r1" : "r2"));
    else
      add(plan, rng, go, {obj(k % 3 == 0 ? "r1" : "r2")}, true);
  }
  EXPECT_EQ(steps_of(*std::dynamic_pointer_cast<TimeTriggeredPlan>(
                flattener.map_back(flattener.map_forward(plan)))),
            steps_of(*plan));
  // The flat plan for the opposite direction is the mapped one itself, so its steps are known to
  // use the flattened actions.
  auto forward = flattener.map_forward(plan);
  EXPECT_EQ(steps_of(*flattener.map_forward(
                std::dynamic_pointer_cast<TimeTriggeredPlan>(
                    flattener.map_back(forward)))),
            steps_of(*forward));

  // a has a duration interval and not a fixed value, so its steps below are filed without a
  // duration; those of b have one.
  auto uncertain = anml(
      "fluent integer f := 0;\n"
      "action a() { duration :in [2, 5]; [end] f := 1; };\n"
      "action b(integer [0, 3] x) { duration := 3; [start] f == x; };\n");
  model::TemporalUncertaintyCompiler compiler(uncertain);
  // Called to run the compilation before any plan is mapped; the returned problem is not needed
  // here.
  compiler.output_problem();
  auto tu = std::make_shared<TimeTriggeredPlan>(env);
  for (int k = 0; k < 20; ++k) {
    if (k % 2 == 0)
      add(tu, rng, uncertain->actions().at("a"), {}, false);
    else
      add(tu, rng, uncertain->actions().at("b"),
          {ef.make_integer_constant(integer(k % 4))}, true);
  }
  EXPECT_EQ(steps_of(*std::dynamic_pointer_cast<TimeTriggeredPlan>(
                compiler.map_back(compiler.map_forward(tu)))),
            steps_of(*tu));
}

}  // namespace
}  // namespace vesko::testing
