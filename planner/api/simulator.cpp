// Group 20 of the C interface: the reinforcement-learning simulator. Each
// function converts its handles in the documented order (simulator before
// state), makes one simulator call and converts the result.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "planner/api/handles.h"
#include "planner/learning/rl_simulator.h"
#include "planner/model/errors.h"
#include "planner/model/problem_instance.h"
#include "vesko/api/vesko"

using vesko::api::guarded;

namespace {

using Simulator = vesko::tp::ftp::RLSimulator;
using State = vesko::tp::ftp::SearchState<double>;

// Returns a shared pointer, which keeps the simulator alive while the calling function uses it. It
// throws on a bad handle, so it must be called inside a guarded block.
std::shared_ptr<Simulator> sim(vesko_simulator simulator) {
  return vesko::api::unbox<Simulator>(simulator.repr);
}

std::shared_ptr<State> st(vesko_state state) {
  return vesko::api::unbox<State>(state.repr);
}

// A new handle for a state; the null handle for no state.
vesko_state box(std::shared_ptr<State> state) {
  // Boxing an empty pointer would give a handle with a non-null repr, which a caller could not
  // recognise as "no state".
  if (state == nullptr) return vesko_state{nullptr};
  return vesko_state{new std::shared_ptr<State>(std::move(state))};
}

// Common body of the functions that return a size: it unboxes the simulator, runs the query on it
// and narrows the result to int. A failure gives -1, which no size can be, so 0 remains a valid
// answer.
template <class Query>
int size_of(vesko_simulator simulator, Query query) {
  return guarded(-1, [&]() -> int {
    return static_cast<int>(query(*sim(simulator)));
  });
}

}  // namespace

extern "C" {

vesko_simulator vesko_new_simulator(vesko_env env, vesko_problem problem,
                                    int max_plan_size, int fluents,
                                    int running_actions, int is_applicable,
                                    int was_applied, int will_be_applicable,
                                    int constants, int goals,
                                    int temporal_network, int heuristic,
                                    int makespan, int cache_capacity) {
  return guarded(vesko_simulator{nullptr}, [&]() -> vesko_simulator {
    // A negative int wraps around when it becomes unsigned: -1 turns into the largest unsigned
    // long. The cache capacity is converted in the same way.
    auto size = static_cast<unsigned long>(static_cast<long>(max_plan_size));
    auto capacity =
        static_cast<unsigned long>(static_cast<long>(cache_capacity));
    // The problem is converted before the environment, although env comes first in the signature,
    // so a bad problem is reported first.
    auto p = vesko::api::TO_CXX_PTR(problem);
    vesko::Environment* e = vesko::api::TO_CXX_PTR(env);
    // Each switch is compared with exactly 1. Any other value, such as 2 or -1, turns the feature
    // off instead of counting as true.
    auto simulator = std::make_shared<Simulator>(
        *e, p, size, fluents == 1, running_actions == 1, is_applicable == 1,
        was_applied == 1, will_be_applicable == 1, constants == 1, goals == 1,
        temporal_network == 1, heuristic == 1, makespan == 1, capacity);
    return vesko_simulator{
        new std::shared_ptr<Simulator>(std::move(simulator))};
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
    return box(sim(simulator)->initial_state());
  });
}

vesko_state vesko_do_step(vesko_simulator simulator, vesko_state state,
                          unsigned int action, int flag) {
  return guarded(vesko_state{nullptr}, [&]() -> vesko_state {
    auto s = sim(simulator);
    auto from = st(state);
    auto next = s->step(from, action, flag == 1);
    // The simulator signals a refused step by returning no state. It is turned into an exception
    // here, so the caller gets a null handle together with the text that refusal gives for the
    // same state and action.
    if (next == nullptr)
      throw vesko::InvalidParameterError(s->refusal(from, action));
    return box(std::move(next));
  });
}

// Index 0 is a valid result, so failure has to be tested as -1 and not as zero. The simulator is
// unboxed before the name is converted.
int vesko_simulator_get_goal_index(vesko_simulator simulator,
                                   const char* name) {
  return guarded(-1, [&]() -> int {
    auto s = sim(simulator);
    return static_cast<int>(s->get_goal_index(vesko::api::to_string(name)));
  });
}

int vesko_simulator_get_constant_index(vesko_simulator simulator,
                                       const char* name) {
  return guarded(-1, [&]() -> int {
    auto s = sim(simulator);
    return static_cast<int>(
        s->get_constant_index(vesko::api::to_string(name)));
  });
}

int vesko_get_fluent_number(vesko_simulator simulator) {
  return size_of(simulator, [](Simulator& s) { return s.fluents_number(); });
}

int vesko_get_action_number(vesko_simulator simulator) {
  return size_of(simulator, [](Simulator& s) { return s.actions_number(); });
}

int vesko_get_is_applicable_number(vesko_simulator simulator) {
  return size_of(simulator,
                 [](Simulator& s) { return s.is_applicable_number(); });
}

int vesko_get_was_applied_number(vesko_simulator simulator) {
  return size_of(simulator,
                 [](Simulator& s) { return s.was_applied_number(); });
}

int vesko_get_will_be_applicable_number(vesko_simulator simulator) {
  return size_of(simulator,
                 [](Simulator& s) { return s.will_be_applicable_number(); });
}

int vesko_get_constant_number(vesko_simulator simulator) {
  return size_of(simulator, [](Simulator& s) { return s.constants_number(); });
}

int vesko_get_goal_number(vesko_simulator simulator) {
  return size_of(simulator, [](Simulator& s) { return s.goals_number(); });
}

int vesko_get_tn_vec_size(vesko_simulator simulator) {
  return size_of(simulator, [](Simulator& s) { return s.tn_vec_size(); });
}

int vesko_get_state_size(vesko_simulator simulator) {
  return size_of(simulator, [](Simulator& s) { return s.get_state_size(); });
}

// The result does not carry its length, and count does not limit it: if the state vector has 40
// values, 40 are written even when count is 10. The array comes from new[] and has to be released
// with delete[].
float* vesko_get_state_values(vesko_simulator simulator, vesko_state state,
                              size_t count) {
  (void)count;  // the array always holds the whole vector
  return guarded(static_cast<float*>(nullptr), [&]() -> float* {
    auto s = sim(simulator);
    std::vector<float> v = s->get_state_as_float_vec(st(state));
    // An empty vector still gives a non-null pointer, because new[] with size zero does not return
    // null. A null result therefore means failure.
    auto* values = new float[v.size()];
    for (std::size_t i = 0; i < v.size(); ++i) values[i] = v[i];
    return values;
  });
}

int vesko_simulation_done(vesko_simulator simulator, vesko_state state) {
  return guarded(-1, [&]() -> int {
    auto s = sim(simulator);
    return s->done(st(state)) ? 1 : 0;
  });
}

// Needs no simulator, because is_final is a static function that looks at the state alone. The raw
// pointer stays valid during the call, since the temporary shared pointer lives until the end of
// the full expression.
int vesko_state_goal_eval(vesko_state state) {
  return guarded(-1, [&]() -> int {
    return Simulator::is_final(st(state).get()) ? 1 : 0;
  });
}

double vesko_simulation_reward(vesko_simulator simulator, vesko_state state,
                               vesko_state next_state) {
  return guarded(-1.0, [&]() -> double {
    auto s = sim(simulator);
    // next_state is converted before state, so it is the one reported when both handles are bad.
    // The reward call itself receives them in the usual order, from state to next.
    auto next = st(next_state);
    return s->reward(st(state), next);
  });
}

// The simulator is unboxed before the state, and a failure gives -1.0.
double vesko_get_heuristic_value(vesko_simulator simulator, vesko_state state) {
  return guarded(-1.0, [&]() -> double {
    auto s = sim(simulator);
    return s->heuristic_value(st(state));
  });
}

// Asks about one action in one given state. The result is 1, 0 or -1 for failure, so callers
// should compare with 1 and not test for non-zero.
int vesko_simulation_is_action_applicable(vesko_simulator simulator,
                                          vesko_state state,
                                          unsigned int action) {
  return guarded(-1, [&]() -> int {
    auto s = sim(simulator);
    return s->is_applicable(st(state), action) ? 1 : 0;
  });
}

// Takes no state, unlike vesko_simulation_is_action_applicable: the answer concerns the action in
// the simulator as a whole.
int vesko_simulation_is_action_never_applicable(vesko_simulator simulator,
                                                unsigned int action) {
  return guarded(-1, [&]() -> int {
    return sim(simulator)->is_never_applicable(action) ? 1 : 0;
  });
}

int vesko_simulation_is_action_running(vesko_simulator simulator,
                                       vesko_state state, unsigned int action) {
  return guarded(-1, [&]() -> int {
    auto s = sim(simulator);
    return s->is_running(st(state), action) ? 1 : 0;
  });
}

// Acts on the shared simulator object, so every handle to it is affected. Returns 0 on success and
// -1 on failure.
int vesko_simulator_reset(vesko_simulator simulator) {
  return guarded(-1, [&]() -> int {
    sim(simulator)->reset();
    return 0;
  });
}

// Both limits are passed on unchanged. The dump is a temporary string, so the caller receives a
// separate copy of its text, or null on failure.
char* vesko_simulator_get_memory_from_a_ftp_run(vesko_simulator simulator,
                                                size_t expanded_limit,
                                                size_t recorded_limit) {
  return guarded(static_cast<char*>(nullptr), [&]() -> char* {
    return vesko::api::copy_text(sim(simulator)->dump_memory_from_a_ftp_run(
        expanded_limit, recorded_limit));
  });
}

}  // extern "C"
