// Group 3 of the C interface: environments, the logging switch and the
// option setters.

#include "planner/model/environment.h"

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "planner/api/handles.h"
#include "planner/model/log.h"
#include "vesko/api/vesko"

using vesko::api::guarded;
using vesko::api::TO_CXX_PTR;
using vesko::api::to_string;

extern "C" {

vesko_env vesko_env_new(void) {
  return guarded(vesko_env{nullptr},
                 [] { return vesko_env{new vesko::Environment()}; });
}

// Deleting a null pointer does nothing, so the null record of a failed vesko_env_new may be
// passed. The record comes in by value: the caller's copy keeps its old pointer, and
// vesko_env_is_error still gives 0 for it.
int vesko_env_destroy(vesko_env env) {
  delete static_cast<vesko::Environment*>(env.repr);
  return 0;
}

// The level and the stream are static, so the setting holds for all environments at once. Levels
// outside NONE to TRACE are clamped to the nearer end, and the result is 0 in every case.
int vesko_set_logging_level(int level) {
  vesko::Log::stream_ = &std::cerr;
  vesko::Log::reporting_level_ =
      level < vesko::NONE ? vesko::NONE
                          : (level > vesko::TRACE ? vesko::TRACE : level);
  return 0;
}

int vesko_env_set_boolean_option(vesko_env env, const char* name, int value) {
  return guarded(-1, [&] {
    TO_CXX_PTR(env)->configuration().set_value(to_string(name), value != 0);
    return 0;
  });
}

int vesko_env_set_integer_option(vesko_env env, const char* name, int value) {
  // The int is widened to 64 bits, which loses nothing; the braces would reject a narrowing type
  // at compile time.
  return guarded(-1, [&] {
    TO_CXX_PTR(env)->configuration().set_value(to_string(name),
                                               std::int64_t{value});
    return 0;
  });
}

int vesko_env_set_float_option(vesko_env env, const char* name, float value) {
  return guarded(-1, [&] {
    // Widening keeps the rounding of the float: 0.1f is stored as about 0.100000001490116, not as
    // 0.1.
    TO_CXX_PTR(env)->configuration().set_value(to_string(name),
                                               static_cast<double>(value));
    return 0;
  });
}

int vesko_env_set_string_option(vesko_env env, const char* name,
                                const char* value) {
  return guarded(-1, [&] {
    vesko::Environment* e = TO_CXX_PTR(env);
    // The name is converted before the value, so a bad name is noticed first.
    std::string key = to_string(name);
    e->configuration().set_value(key, to_string(value));
    return 0;
  });
}

int vesko_env_set_vector_string_option(vesko_env env, const char* name,
                                       const char** values, int count) {
  return guarded(-1, [&] {
    // The whole list is converted before the environment is touched, so a failure in it leaves the
    // configuration as it was.
    std::vector<std::string> list = vesko::api::to_strings(values, count);
    TO_CXX_PTR(env)->configuration().set_value(to_string(name), list);
    return 0;
  });
}

}  // extern "C"
