/*
 * Times two ways of arriving at a time-triggered plan: converting a generated partial-order plan
 * and parsing generated plan text. Each benchmark first builds a Fixture and its input outside the
 * timed loop, so the loop holds only the conversion or the parse. Reading the size of the result
 * keeps the compiler from dropping the work.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/instance.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/problem_instance.h"
#include "planner/model/user_type.h"
#include "planner/plans/partial_order_temporal_plan.h"
#include "planner/plans/time_triggered_plan.h"
#include "planner/plans/ttp_parser.h"

namespace {

using namespace vesko;

// A problem with one type, two instances and the action move(robot, rational).
struct Fixture {
  Fixture() {
    auto& mf = *env.model_factory();
    robot = mf.make_user_type("robot");
    r1 = mf.make_instance("r1", robot);
    a = mf.make_instance("a", robot);
    move = mf.make_action(
        "move", {}, false,
        {std::make_shared<model::ParameterImpl>("x", robot),
         std::make_shared<model::ParameterImpl>("y", mf.make_rational_type())},
        {}, {});
    problem =
        mf.make_problem_instance({move}, {}, {}, {r1, a}, {robot}, {}, {}, {});
  }
  // Declared first and so destroyed last: the pointers below let go of the model objects while the
  // environment still exists.
  Environment env;
  std::shared_ptr<model::UserTypeImpl> robot;
  std::shared_ptr<model::InstanceImpl> r1, a;
  std::shared_ptr<model::ActionImpl> move;
  std::shared_ptr<model::ProblemInstanceImpl> problem;
};

// Partial-order plan of n steps: a chain (each step after the one before)
// or a random DAG (each step after up to three random earlier steps).
std::shared_ptr<POTPlan> make_pot(Fixture& f, int n, bool chain) {
  // Fixed seed, so repeated runs of one build measure the same plan.
  std::mt19937 rng(1);
  auto plan = std::make_shared<POTPlan>(f.env);
  std::vector<POTPlan::StepPtr> steps;
  for (int i = 0; i < n; ++i) {
    steps.push_back(
        plan->add_step(rng() % 3, f.move, {}, 1 + rng() % 5, nullptr, nullptr));
    // The first step has no earlier one to follow, and rng() % i below would divide by zero.
    if (i == 0) continue;
    if (chain) {
      plan->add_precedence(steps[i - 1], steps[i]);
    } else {
      // Draws 0 to 3 predecessors, so some steps stay unordered, and the same earlier step can
      // come up twice. Edges run from a lower to a higher index, which rules out cycles.
      for (unsigned k = rng() % 4; k > 0; --k)
        plan->add_precedence(steps[rng() % i], steps[i]);
    }
  }
  return plan;
}

void BM_PotToTtChain(benchmark::State& state) {
  Fixture f;
  auto pot = make_pot(f, state.range(0), true);
  for (auto _ : state) benchmark::DoNotOptimize(TimeTriggeredPlan(pot).size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PotToTtChain)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PotToTtRandomDag(benchmark::State& state) {
  Fixture f;
  auto pot = make_pot(f, state.range(0), false);
  for (auto _ : state) benchmark::DoNotOptimize(TimeTriggeredPlan(pot).size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PotToTtRandomDag)->Arg(10000)->Unit(benchmark::kMillisecond);

// Reading a plan file of n step lines; items are lines.
void BM_ReadPlan(benchmark::State& state) {
  Fixture f;
  std::string text;
  // For i = 100 the line is "100.25: r1.move(a, 3/7) [3/2]", since 100 % 97 = 3.
  for (int i = 0; i < state.range(0); ++i)
    text += std::to_string(i) + ".25: r1.move(a, " + std::to_string(i % 97) +
            "/7) [3/2]\n";
  for (auto _ : state) {
    // Parsing consumes the stream, so each iteration wraps the text anew; that copy is part of the
    // measured time.
    std::istringstream in(text);
    benchmark::DoNotOptimize(TTPParser(f.env, f.problem).parse(in)->size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ReadPlan)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
