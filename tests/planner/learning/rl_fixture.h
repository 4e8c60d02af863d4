#pragma once

// Small problems for the simulator's tests and a network that stands in for
// a trained one.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "planner/learning/rl_heuristic.h"
#include "planner/learning/rl_simulator.h"
#include "tests/planner/temporal/ftp_fixture.h"

namespace vesko::testing {

// Two booleans made in a chain, an integer pushed to its goal.
inline const char* kWorkshop = R"(
fluent boolean a := false;
fluent integer [0, 10] x := 5;
constant integer [0, 4] c2 := 1;
constant integer [0, 4] c1 := 2;
action make() { duration := 2; [start] x == 5; [end] a := true; };
action bump() { duration := 3; [start] a; [all] x >= 0; [start + 1, end] x <= 10; [end] x := 10; [end] a := true; };
[end] a == true;
[end] x == 10;
)";

// Three actions in sequence.
inline const char* kChain = R"(
fluent boolean a := false;
fluent boolean b := false;
fluent boolean c := false;
action make_a() { duration := 1; [end] a := true; };
action make_b() { duration := 2; [start] a; [end] b := true; };
action make_c() { duration := 3; [start] b; [all] a; [end] c := true; };
[end] a == true;
[end] c == true;
)";

// A network whose output is a function of its input.
class FunctionNetwork : public tp::NetworkModel {
 public:
  FunctionNetwork(std::size_t n, std::function<float(const std::vector<float>&)> f)
      : n_(n), f_(std::move(f)) {}
  std::size_t input_size() const override { return n_; }
  float predict(const std::vector<float>& input) const override {
    return f_(input);
  }

 private:
  std::size_t n_;
  std::function<float(const std::vector<float>&)> f_;
};

// A simulator with every default segment on (fluents, actions, constants,
// goals, temporal network).
inline std::unique_ptr<tp::ftp::RLSimulator> simulator(
    Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& p,
    unsigned long max_plan_size = 100, unsigned long cache = 64) {
  return std::make_unique<tp::ftp::RLSimulator>(
      env, p, max_plan_size, true, true, false, false, false, true, true, true,
      false, false, cache);
}

}  // namespace vesko::testing
