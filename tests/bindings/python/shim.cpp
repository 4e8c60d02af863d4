// Stand-ins for C interface functions, preloaded into a child interpreter
// by the binding's tests. The module calls these instead of its own: the
// planners call their host call-backs on made-up states, and two getters
// return text that is not valid UTF-8. What the call-backs answered is read
// back through the vesko_shim_* functions.

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "vesko/api/vesko"

namespace {

using Heuristic = double (*)(vesko_classical_state, vesko_interpretation,
                             void*);
using Effect = void (*)(vesko_classical_state, vesko_interpretation,
                        vesko_vector_expr, vesko_vector_expr, void*);

constexpr int kHeuristicCalls = 3;
double heuristic_values[kHeuristicCalls];

Effect effect_function = nullptr;
void* effect_user_data = nullptr;
void* effect_timing = nullptr;
std::vector<void*> effect_values;

// The int arguments of the last compiler or simulator call.
std::vector<long> arguments;

// Asks the heuristic for the value of three states.
void run_heuristic(Heuristic heuristic, void* user_data) {
  int state = 0;
  int interpretation = 0;
  for (double& value : heuristic_values)
    value = heuristic(vesko_classical_state{&state},
                      vesko_interpretation{&interpretation}, user_data);
}

}  // namespace

extern "C" {

char* vesko_problem_get_anml(vesko_problem) { return strdup("problem \xff;"); }

const char* vesko_fluent_get_name(vesko_fluent) { return "f\xff"; }

// Finds an empty plan, in an environment of its own.
vesko_potplan vesko_do_tsimple_planning_with_custom_heuristic(
    vesko_problem, Heuristic heuristic, void* user_data) {
  run_heuristic(heuristic, user_data);
  return vesko_potplan_new(vesko_env_new());
}

vesko_ttplan vesko_do_ftp_planning_with_custom_heuristic(vesko_problem,
                                                         Heuristic heuristic,
                                                         void* user_data) {
  run_heuristic(heuristic, user_data);
  return vesko_ttplan_new(vesko_env_new());
}

// Finds no plan.
vesko_ttplan vesko_do_ftp_planning(vesko_problem) { return {nullptr}; }

// Remembers the call-back of the last effect made.
vesko_simulated_effect vesko_simulated_effect_new(vesko_expr timing,
                                                  vesko_expr* fluents,
                                                  int fluent_count,
                                                  Effect function,
                                                  void* user_data) {
  using Make =
      vesko_simulated_effect (*)(vesko_expr, vesko_expr*, int, Effect, void*);
  auto make = reinterpret_cast<Make>(dlsym(RTLD_NEXT, __func__));
  effect_function = function;
  effect_user_data = user_data;
  effect_timing = timing.repr;
  return make(timing, fluents, fluent_count, function, user_data);
}

// Applies the last effect made twice, its argument being its timing
// expression, and finds no plan.
vesko_potplan vesko_do_iw_planning(vesko_problem) {
  int state = 0;
  int interpretation = 0;
  effect_values.clear();
  for (int k = 0; k < 2 && effect_function; ++k) {
    std::vector<void*> arguments{effect_timing};
    effect_function(vesko_classical_state{&state},
                    vesko_interpretation{&interpretation},
                    vesko_vector_expr{&arguments},
                    vesko_vector_expr{&effect_values}, effect_user_data);
  }
  return {nullptr};
}

vesko_problem vesko_problem_ground(vesko_problem, int ground_fluents,
                                   int prune_actions) {
  arguments = {ground_fluents, prune_actions};
  return {nullptr};
}

vesko_simulator vesko_new_simulator(vesko_env, vesko_problem, int max_plan_size,
                                    int fluents, int running_actions,
                                    int is_applicable, int was_applied,
                                    int will_be_applicable, int constants,
                                    int goals, int temporal_network,
                                    int heuristic, int makespan,
                                    int cache_capacity) {
  arguments = {max_plan_size, fluents,     running_actions,
               is_applicable, was_applied, will_be_applicable,
               constants,     goals,       temporal_network,
               heuristic,     makespan,    cache_capacity};
  return {nullptr};
}

// A state vector of three values.
int vesko_get_state_size(vesko_simulator) { return 3; }

float* vesko_get_state_values(vesko_simulator, vesko_state, size_t) {
  return new float[3]{0.5f, 1.5f, 0.1f};
}

int vesko_shim_argument_count(void) { return (int)arguments.size(); }

long vesko_shim_argument(int k) { return arguments[k]; }

double vesko_shim_heuristic_value(int k) { return heuristic_values[k]; }

int vesko_shim_effect_value_count(void) { return (int)effect_values.size(); }

void* vesko_shim_effect_value(int k) { return effect_values[k]; }

}  // extern "C"
