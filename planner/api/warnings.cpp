// Group 9 of the C interface: the warnings an environment collected.

#include <string>
#include <vector>

#include "planner/api/handles.h"
#include "planner/model/environment.h"
#include "vesko/api/vesko"

using vesko::api::guarded;
using vesko::api::TO_CXX_PTR;

extern "C" {

// An environment without warnings gives 0, which differs from the -1 handed to guarded.
int vesko_env_get_warnings_num(vesko_env env) {
  return guarded(-1, [&] {
    return static_cast<int>(
        TO_CXX_PTR(env)->warning_manager().warnings().size());
  });
}

// at() throws std::out_of_range for an index at or past the count. The result points into the
// string itself, so the caller must not free it.
const char* vesko_env_get_warning(vesko_env env, unsigned int index) {
  return guarded(static_cast<const char*>(nullptr), [&] {
    return TO_CXX_PTR(env)->warning_manager().warnings().at(index).c_str();
  });
}

}  // extern "C"
