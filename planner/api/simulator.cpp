// Group 20 of the C interface: the reinforcement-learning simulator, which
// this build does not contain. Each function checks its handles in the
// documented order and reports that; no simulator or state can be made, so
// the release functions only ever free boxes of the error kind.

#include <cstddef>
#include <memory>

#include "planner/api/handles.h"
#include "planner/model/problem_instance.h"
#include "vesko/api/vesko"

namespace vesko::tp::ftp {
class RLSimulator;
template <class Time>
class SearchState;
}  // namespace vesko::tp::ftp

using vesko::api::guarded;
using vesko::api::not_available;

namespace {

using Simulator = vesko::tp::ftp::RLSimulator;
using State = vesko::tp::ftp::SearchState<double>;

void check(vesko_simulator simulator) {
  vesko::api::unbox<Simulator>(simulator.repr);
}

void check(vesko_state state) { vesko::api::unbox<State>(state.repr); }

[[noreturn]] void unavailable() { not_available("The simulator"); }

}  // namespace

extern "C" {

vesko_simulator vesko_new_simulator(vesko_env env, vesko_problem problem,
                                    int max_plan_size, int fluents,
                                    int running_actions, int is_applicable,
                                    int was_applied, int will_be_applicable,
                                    int constants, int goals,
                                    int temporal_network, int heuristic,
                                    int makespan, int cache_capacity) {
  (void)max_plan_size, (void)fluents, (void)running_actions,
      (void)is_applicable, (void)was_applied, (void)will_be_applicable,
      (void)constants, (void)goals, (void)temporal_network, (void)heuristic,
      (void)makespan, (void)cache_capacity;
  return guarded(vesko_simulator{nullptr}, [&]() -> vesko_simulator {
    vesko::api::TO_CXX_PTR(problem);
    vesko::api::TO_CXX_PTR(env);
    unavailable();
  });
}

int vesko_simulator_destroy(vesko_simulator simulator) {
  return vesko::api::destroy_box<Simulator>(simulator.repr);
}

int vesko_state_destroy(vesko_state state) {
  return vesko::api::destroy_box<State>(state.repr);
}

vesko_state vesko_get_initial_state(vesko_simulator simulator) {
  return guarded(vesko_state{nullptr}, [&]() -> vesko_state {
    check(simulator);
    unavailable();
  });
}

vesko_state vesko_do_step(vesko_simulator simulator, vesko_state state,
                          unsigned int action, int flag) {
  (void)action, (void)flag;
  return guarded(vesko_state{nullptr}, [&]() -> vesko_state {
    check(simulator);
    check(state);
    unavailable();
  });
}

int vesko_simulator_get_goal_index(vesko_simulator simulator,
                                   const char* name) {
  return guarded(-1, [&]() -> int {
    check(simulator);
    vesko::api::to_string(name);
    unavailable();
  });
}

int vesko_simulator_get_constant_index(vesko_simulator simulator,
                                       const char* name) {
  return guarded(-1, [&]() -> int {
    check(simulator);
    vesko::api::to_string(name);
    unavailable();
  });
}

int vesko_get_fluent_number(vesko_simulator simulator) {
  return guarded(-1, [&]() -> int {
    check(simulator);
    unavailable();
  });
}

int vesko_get_action_number(vesko_simulator simulator) {
  return guarded(-1, [&]() -> int {
    check(simulator);
    unavailable();
  });
}

int vesko_get_is_applicable_number(vesko_simulator simulator) {
  return guarded(-1, [&]() -> int {
    check(simulator);
    unavailable();
  });
}

int vesko_get_was_applied_number(vesko_simulator simulator) {
  return guarded(-1, [&]() -> int {
    check(simulator);
    unavailable();
  });
}

int vesko_get_will_be_applicable_number(vesko_simulator simulator) {
  return guarded(-1, [&]() -> int {
    check(simulator);
    unavailable();
  });
}

int vesko_get_constant_number(vesko_simulator simulator) {
  return guarded(-1, [&]() -> int {
    check(simulator);
    unavailable();
  });
}

int vesko_get_goal_number(vesko_simulator simulator) {
  return guarded(-1, [&]() -> int {
    check(simulator);
    unavailable();
  });
}

int vesko_get_tn_vec_size(vesko_simulator simulator) {
  return guarded(-1, [&]() -> int {
    check(simulator);
    unavailable();
  });
}

int vesko_get_state_size(vesko_simulator simulator) {
  return guarded(-1, [&]() -> int {
    check(simulator);
    unavailable();
  });
}

float* vesko_get_state_values(vesko_simulator simulator, vesko_state state,
                              size_t count) {
  (void)count;
  return guarded(static_cast<float*>(nullptr), [&]() -> float* {
    check(simulator);
    check(state);
    unavailable();
  });
}

int vesko_simulation_done(vesko_simulator simulator, vesko_state state) {
  return guarded(-1, [&]() -> int {
    check(simulator);
    check(state);
    unavailable();
  });
}

int vesko_state_goal_eval(vesko_state state) {
  return guarded(-1, [&]() -> int {
    check(state);
    unavailable();
  });
}

double vesko_simulation_reward(vesko_simulator simulator, vesko_state state,
                               vesko_state next_state) {
  return guarded(-1.0, [&]() -> double {
    check(simulator);
    check(next_state);
    check(state);
    unavailable();
  });
}

double vesko_get_heuristic_value(vesko_simulator simulator, vesko_state state) {
  return guarded(-1.0, [&]() -> double {
    check(simulator);
    check(state);
    unavailable();
  });
}

int vesko_simulation_is_action_applicable(vesko_simulator simulator,
                                          vesko_state state,
                                          unsigned int action) {
  (void)action;
  return guarded(-1, [&]() -> int {
    check(simulator);
    check(state);
    unavailable();
  });
}

int vesko_simulation_is_action_never_applicable(vesko_simulator simulator,
                                                unsigned int action) {
  (void)action;
  return guarded(-1, [&]() -> int {
    check(simulator);
    unavailable();
  });
}

int vesko_simulation_is_action_running(vesko_simulator simulator,
                                       vesko_state state, unsigned int action) {
  (void)action;
  return guarded(-1, [&]() -> int {
    check(simulator);
    check(state);
    unavailable();
  });
}

int vesko_simulator_reset(vesko_simulator simulator) {
  return guarded(-1, [&]() -> int {
    check(simulator);
    unavailable();
  });
}

char* vesko_simulator_get_memory_from_a_ftp_run(vesko_simulator simulator,
                                                size_t expanded_limit,
                                                size_t recorded_limit) {
  (void)expanded_limit, (void)recorded_limit;
  return guarded(static_cast<char*>(nullptr), [&]() -> char* {
    check(simulator);
    unavailable();
  });
}

}  // extern "C"
